// Arbitrary bytes loaded as a sound (decoded whole, and kept compressed as a
// stream), played looped and rendered for 2 s through the self mixer on the
// memory output, with the streaming step between blocks.
#include <cstdint>
#include <initializer_list>

#include "FuzzHooks.h"
#include "TvHandle.h"
#include "TvSound.h"

using namespace Tovix;

namespace {

constexpr int FUZZ_BLOCK_FRAMES = 4410;
constexpr int FUZZ_BLOCKS = 20;

void StartSoundOnce() {
    static const bool started = [] {
        SoundSystem_SelectOutput(&SoundMemoryOutputTable);
        return SoundSystem_Initialize() == 0;
    }();
    (void)started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    StartSoundOnce();
    if (size > (2u << 20)) return 0;
    for (int dataType : {SOUND_DATA_TYPE_DECODED, SOUND_DATA_TYPE_MEMORY}) {
        SOUND_LOAD_PARAMS params{};
        SoundLoadParams_InitFromDefaults(&params);
        params.DataType = dataType;
        const HANDLE_ID sound = SoundHandle_LoadFromMemoryWithParams(&params, 1, -1, data, size, 1, -1, 0, nullptr);
        if (sound < 0) continue;
        if (SoundHandle_Play(sound, SOUND_PLAY_LOOP, 1) == 0) {
            for (int block = 0; block < FUZZ_BLOCKS; ++block) {
                SoundMemoryOutput_Render(FUZZ_BLOCK_FRAMES);
                StreamSound_ProcessAll();
            }
        }
        Handle_Delete(sound);
        SoundMemoryOutput_Clear();
    }
    return 0;
}

// Arbitrary bytes as the sound manager's untrusted texts: data[0] 0 reads
// the rest as a sound file's first bytes for its loop tags; 1 to 3 read the
// rest as a by-name request of the BGM, BGS or SE (file, volume, tempo and
// loop lines, "INITIALIZE") against a system database with sound types of
// fourteen entries, data[1..4] giving the fade, the volume, the tempo and
// the start position. No file loads: the data folder does not exist, and
// names that climb out of it are left out.
#include <climits>
#include <cstdint>
#include <string>

#include "FuzzHooks.h"
#include "game/message/sound/SoundDatabase.h"
#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "message/sound/SoundManager.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/GameFolders.h"

namespace {

constexpr int32_t ENTRIES = 14;
constexpr int32_t POOL = ENTRIES - SOUND_POOL_SLOTS;
constexpr int32_t TAGGED_HANDLE = 5;

void ResetWorld() {
    MakeSoundDatabase(ENTRIES);
    // Folders no file of the input can reach.
    GameFolder = "/nonexistent-fuzz-data/";
    DataFolder = GameFolder;
    InitSoundManager(SoundManager);
    SizeSoundTables(SoundManager);
}

void CheckLoopTags(const uint8_t* data, size_t size) {
    ReadLoopTags(SoundManager, TAGGED_HANDLE, data, size);
    const auto start = SoundManager.LoopStartSamples.find(TAGGED_HANDLE);
    const auto end = SoundManager.LoopEndSamples.find(TAGGED_HANDLE);
    if (start != SoundManager.LoopStartSamples.end() && start->second <= 0) __builtin_trap();
    const int32_t from = start != SoundManager.LoopStartSamples.end() ? start->second : 0;
    if (end != SoundManager.LoopEndSamples.end() && (end->second < from || end->second <= 0)) __builtin_trap();
}

void CheckRequest(const uint8_t* data, size_t size) {
    const int32_t category = data[0] - 1;
    const int32_t fade = size > 1 ? int8_t(data[1]) : 0;
    const int32_t volume = size > 2 ? data[2] : 100;
    const int32_t tempo = size > 3 ? int8_t(data[3]) * 4 : 100;
    const int32_t start = size > 4 ? data[4] * 100 : 0;
    const std::string name(reinterpret_cast<const char*>(data) + (size > 5 ? 5 : size), size > 5 ? size - 5 : 0);
    // The file layer may fold "..": no name may climb out to real files.
    if (name.find("..") != std::string::npos) return;
    for (int round = 0; round < 3; ++round) {
        const int32_t result = RunSoundOperation(SoundManager, category, fade, 0, volume, tempo, start, name);
        const bool entry = result >= POOL && result < POOL + SOUND_POOL_SLOTS;
        if (!entry && result != SOUND_OPERATION_DONE && result != SOUND_OPERATION_UNUSABLE) __builtin_trap();
        if (entry && GetDatabaseDataCount(SystemDatabase, category + 1) <= result) __builtin_trap();
        if (entry) PlayOrStopSound(SoundManager, category, result, fade, start, 0);
        UpdateSounds(SoundManager);
        const int32_t next = RuntimeState.SoundPoolNext[category];
        if (next < 0 || next >= SOUND_POOL_SLOTS) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    if (size == 0 || data[0] > 3) return 0;
    ResetWorld();
    if (data[0] == 0) CheckLoopTags(data + 1, size - 1);
    else CheckRequest(data, size);
    ResetSoundManager(SoundManager);
    return 0;
}

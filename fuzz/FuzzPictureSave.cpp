// Arbitrary bytes as the system state's part of a save and the picture list
// after it: the first byte picks the save format (96 to 139) and the second
// whether its texts are UTF-8. What was read writes, reads back and writes
// the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzHooks.h"
#include "data/SaveBuffer.h"
#include "picture/PictureList.h"
#include "picture/SystemState.h"

namespace {

constexpr int16_t OLDEST_FORMAT = 96;

template <typename Writer>
std::vector<uint8_t> Written(Writer write) {
    Game_SaveBuffer save;
    save.StartCounting();
    write(save);
    std::vector<uint8_t> bytes(size_t(save.Position));
    save.StartWriting(bytes.data(), int32_t(bytes.size()));
    write(save);
    if (save.Overrun || size_t(save.Position) != bytes.size()) std::abort();
    return bytes;
}

void CheckStateRoundTrip(const Game_SystemState& state) {
    std::vector<uint8_t> first = Written([&](Game_SaveBuffer& save) { WriteSystemStateToSave(save, state); });
    Game_SaveBuffer save;
    save.StartReading(first.data(), int32_t(first.size()), 0);
    Game_SystemState back;
    back.DrawShare = state.DrawShare;
    back.SkipMode = state.SkipMode;
    if (!ReadSystemStateFromSave(save, back, false) || size_t(save.Position) != first.size()) std::abort();
    if (Written([&](Game_SaveBuffer& again) { WriteSystemStateToSave(again, back); }) != first) std::abort();
}

void CheckPictureRoundTrip() {
    std::vector<uint8_t> first = Written([](Game_SaveBuffer& save) { WritePictureListToSave(save); });
    Game_SaveBuffer save;
    save.StartReading(first.data(), int32_t(first.size()), 0);
    if (!ReadPictureListFromSave(save, false) || size_t(save.Position) != first.size()) std::abort();
    if (Written([](Game_SaveBuffer& again) { WritePictureListToSave(again); }) != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    if (size < 2) return 0;
    ClearPictureList(true);
    PictureImageCache = Game_PictureImageCache();
    // An exact-size copy, so a read past the end is seen.
    std::vector<uint8_t> bytes(data + 2, data + size);
    Game_SaveBuffer save;
    save.FormatNumber = int16_t(OLDEST_FORMAT + data[0] % (SAVE_FORMAT_LATEST - OLDEST_FORMAT + 1));
    save.Utf8Flag = data[1] & 1;
    save.StartReading(bytes.data(), int32_t(bytes.size()), 0);
    Game_SystemState state;
    if (ReadSystemStateFromSave(save, state, false)) {
        if (save.Position > save.Bytes) std::abort();
        CheckStateRoundTrip(state);
        // Images named by the save are looked for (and not found).
        if (ReadPictureListFromSave(save, true)) CheckPictureRoundTrip();
    }
    if (save.Position > save.Bytes) std::abort();
    ClearPictureList(true);
    return 0;
}

// Arbitrary bytes as the move routes of a save file, read one after another
// until the buffer is overrun; every route read is written back and must
// read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzHooks.h"
#include "data/EventCommand.h"
#include "data/SaveBuffer.h"

namespace {

std::vector<uint8_t> Save(const Game_MoveRoute& route) {
    Game_SaveBuffer save;
    save.StartCounting();
    WriteMoveRouteToSave(save, route);
    std::vector<uint8_t> bytes(size_t(save.Position));
    save.StartWriting(bytes.data(), int32_t(bytes.size()));
    WriteMoveRouteToSave(save, route);
    if (save.Overrun || size_t(save.Position) != bytes.size()) std::abort();
    return bytes;
}

void CheckRoundTrip(Game_MoveRoute route) {
    std::vector<uint8_t> bytes = Save(route);
    // A stored text may fill all 255 bytes without a zero; a save keeps 254.
    for (Game_MoveCommand& command : route.Commands) {
        if (command.Text.size() > size_t(MOVE_COMMAND_SAVED_TEXT_BYTES)) command.Text.resize(size_t(MOVE_COMMAND_SAVED_TEXT_BYTES));
    }
    Game_SaveBuffer save;
    save.StartReading(bytes.data(), int32_t(bytes.size()), 0);
    Game_MoveRoute back;
    if (!ReadMoveRoute(save, &back) || !(back == route) || size_t(save.Position) != bytes.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    // An exact-size copy, so a read past the end is seen.
    std::vector<uint8_t> bytes(data, data + size);
    Game_SaveBuffer save;
    save.StartReading(bytes.data(), int32_t(bytes.size()), 0);
    Game_MoveRoute route;
    while (ReadMoveRoute(save, &route)) {
        if (save.Position > save.Bytes) std::abort();
        CheckRoundTrip(route);
    }
    if (!save.Overrun || save.Position > save.Bytes) std::abort();
    return 0;
}

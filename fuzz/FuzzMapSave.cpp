// Arbitrary bytes as the map parts of a save file: a character, the player
// with its party, or the active map, in a save format the first bytes pick.
// A read must stay inside the buffer; whatever reads is written back, read
// again and written again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzHooks.h"
#include "data/SaveBuffer.h"
#include "map/ActiveMap.h"
#include "map/Player.h"

namespace {

// The formats at which the map layouts change, and the newest.
constexpr int16_t FUZZ_MAP_FORMATS[] = {99, 100, 104, 105, 111, 112, 114, 115, 119, 120, 132, 133, 137, 138, 139};

enum : uint8_t { FUZZ_CHARACTER, FUZZ_PLAYER, FUZZ_ACTIVE_MAP, FUZZ_READER_COUNT };

bool ReadPart(uint8_t reader, Game_SaveBuffer& save, Game_Character& character, Game_Player& player,
              Game_ActiveMap& map) {
    switch (reader) {
        case FUZZ_CHARACTER: return ReadCharacterFromSave(save, character);
        case FUZZ_PLAYER: return ReadPlayerFromSave(save, player);
        default: return ReadActiveMapFromSave(save, map, false);
    }
}

std::vector<uint8_t> WritePart(uint8_t reader, const Game_Character& character, const Game_Player& player,
                               const Game_ActiveMap& map) {
    Game_SaveBuffer save;
    const auto write = [&] {
        switch (reader) {
            case FUZZ_CHARACTER: return WriteCharacterToSave(save, character);
            case FUZZ_PLAYER: return WritePlayerToSave(save, player);
            default: return WriteActiveMapToSave(save, map);
        }
    };
    save.StartCounting();
    write();
    std::vector<uint8_t> bytes(size_t(save.Position));
    save.StartWriting(bytes.data(), int32_t(bytes.size()));
    if (!write() || size_t(save.Position) != bytes.size()) std::abort();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    if (size < 2) return 0;
    const uint8_t reader = uint8_t(data[0] % FUZZ_READER_COUNT);
    const int16_t format = FUZZ_MAP_FORMATS[data[1] % (sizeof(FUZZ_MAP_FORMATS) / sizeof(FUZZ_MAP_FORMATS[0]))];
    // An exact-size copy, so a read past the end is seen.
    std::vector<uint8_t> bytes(data + 2, data + size);
    Game_SaveBuffer save;
    save.FormatNumber = format;
    save.StartReading(bytes.data(), int32_t(bytes.size()), 0);
    Game_Character character;
    Game_Player player;
    Game_ActiveMap map;
    const bool read = ReadPart(reader, save, character, player, map);
    if (save.Position > save.Bytes || read == save.Overrun) std::abort();
    if (!read) return 0;
    // What was read writes out in the newest format and reads back to the
    // same bytes.
    const std::vector<uint8_t> first = WritePart(reader, character, player, map);
    std::vector<uint8_t> copy = first;
    Game_SaveBuffer again;
    again.StartReading(copy.data(), int32_t(copy.size()), 0);
    Game_Character character2;
    Game_Player player2;
    Game_ActiveMap map2;
    if (!ReadPart(reader, again, character2, player2, map2) || size_t(again.Position) != copy.size()) std::abort();
    if (WritePart(reader, character2, player2, map2) != first) std::abort();
    return 0;
}

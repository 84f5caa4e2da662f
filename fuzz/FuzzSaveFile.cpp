// Arbitrary bytes as a whole save file, through the player's whole read:
// the header, the scrambling, the markers, the title and format, the seven
// parts into a save snapshot, what follows the end marker and the byte sum.
// A file the reader takes is written again with its own seeds and filler,
// read again and written again: the two writes must give the same bytes
// (what the save dump's build relies on).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzHooks.h"
#include "data/SaveFile.h"

namespace {

std::vector<uint8_t> Rewritten(const Game_SaveSnapshot& snapshot, const Game_SaveHeader& header) {
    std::vector<uint8_t> file = BuildSaveFile(snapshot, header.Title);
    FinishSaveHeaderWith(file, header.Seeds, header.Filler);
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    // An exact-size copy, so a read past the end is seen.
    std::vector<uint8_t> file(data, data + size);
    Game_SaveSnapshot read;
    Game_SaveHeader header;
    if (ReadSaveFileBytes(file, read, nullptr, false, &header) != Game_SaveReadResult::Read) return 0;
    read.StoreReplay = header.HasReplay ? 1 : 0;
    std::vector<uint8_t> first = Rewritten(read, header);
    Game_SaveSnapshot again;
    Game_SaveHeader againHeader;
    std::vector<uint8_t> copy = first;
    if (ReadSaveFileBytes(copy, again, nullptr, false, &againHeader) != Game_SaveReadResult::Read) std::abort();
    again.StoreReplay = againHeader.HasReplay ? 1 : 0;
    if (Rewritten(again, againHeader) != first) std::abort();
    return 0;
}

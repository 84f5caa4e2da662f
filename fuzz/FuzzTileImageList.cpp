// Arbitrary text as the system command's tile-image entry
// ("NAME=>N,X,Y/C,D"): the parser stays inside the text, and an entry it
// gives leaves the five lists of one length within their bound, with its
// frame count and interval at least 1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzHooks.h"
#include "picture/SystemState.h"
#include "startup/SystemCommand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    const std::string text(reinterpret_cast<const char*>(data), size);
    Game_SystemState& s = SystemState;
    s.TileImageFiles.clear();
    s.TileImageOffsetX.clear();
    s.TileImageOffsetY.clear();
    s.TileImageFrameCounts.clear();
    s.TileImageFrameIntervals.clear();
    Game_TileImageEntry entry;
    if (!ParseTileImageEntry(text, &entry)) return 0;
    if (entry.Name != text.substr(0, text.find("=>"))) std::abort();
    SetTileImageEntry(entry);
    const size_t length = s.TileImageFiles.size();
    if (length > size_t(TILE_IMAGE_LAST_ENTRY) + 1) std::abort();
    if (s.TileImageOffsetX.size() != length || s.TileImageOffsetY.size() != length ||
        s.TileImageFrameCounts.size() != length || s.TileImageFrameIntervals.size() != length) {
        std::abort();
    }
    if (length == 0) return 0;
    const size_t index = size_t(entry.Number) + 1;
    if (index >= length || s.TileImageFiles[index] != entry.Name) std::abort();
    if (s.TileImageFrameCounts[index] < 1 || s.TileImageFrameIntervals[index] < 1) std::abort();
    return 0;
}

// Arbitrary bytes as a map file: sizes, counts and texts come from the
// bytes; nothing may be read outside them nor allocated beyond the limits.
#include <cstddef>
#include <cstdint>

#include "TvChar.h"
#include "data/GameFailureHooks.h"
#include "data/MapFile.h"

namespace {
void Ignore3(const char*, const char*, const char*) {}
void Ignore2(const char*, const char*) {}
bool NoRename(const char*, const char*) { return false; }
void NoExit(int) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        Tovix::Base_SetCharCodeFormat(Tovix::CHAR_CODE_UTF8);
        FailureHooks = {Ignore3, Ignore2, NoRename, NoExit};
        return true;
    }();
    (void)ready;
    Game_MapData map;
    if (ReadMapBytes(&map, "Map.mps", data, size, "Data/Map.mps")) FindMapEventIndex(map, 0);
    return 0;
}

// Arbitrary bytes as Game.dat, plain and scrambled alike: the reader must
// stay inside the buffer and leave a usable record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "TvChar.h"
#include "data/BasicInfo.h"
#include "data/GameFailureHooks.h"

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
    BasicInfo = Game_BasicInfo();
    ReadBasicInfoBytes(data, size, "Game.dat", true);
    if (BasicInfo.Bytes.size() < 35 || BasicInfo.Shorts.size() < 22 || BasicInfo.Texts.size() < 13) std::abort();
    return 0;
}

// Arbitrary bytes as Game.ini: the reader must stay inside the text, and the
// values it gives must write a file that reads back to the same values
// (spaces are dropped from the proxy texts by the reader, so they never hold
// one; a line end inside them cannot come from a read either).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "FuzzHooks.h"
#include "startup/GameIni.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Game_IniValues values = ParseGameIniText(text.substr(0, text.find('\0')));
    if (values.Proxy.find_first_of(" \n") != std::string::npos) std::abort();
    const std::string written = FormatGameIniText(values);
    const Game_IniValues back = ParseGameIniText(written);
    // Only the numeric keys of one character may differ, when the value read
    // was longer than the one character the file keeps.
    if (back.Proxy != values.Proxy || back.Start != values.Start) std::abort();
    return 0;
}

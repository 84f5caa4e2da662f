// The full-path builder on untrusted names (a game's file names, archive
// member names, names from save data): both text widths, any base folder,
// any output size. It must answer 0 or -1, never write past the output,
// always terminate it, refuse what it cut, and build a name of plain ASCII
// the same in narrow and wide text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzByteReader.h"
#include "TvBase.h"
#include "TvChar.h"
#include "TvFile.h"
#include "TvLog.h"
#include "TvMemory.h"

using namespace Tovix;

namespace {

// The base folder as the player passes it: at most its current-folder
// buffer, 3,072 bytes.
constexpr size_t BaseMaxUnits = 3072 / 2 - 1;
// Output sizes beyond the work area (4,096 units) are asked for too.
constexpr size_t OutputMaxUnits = 5000;

template <typename Unit>
std::vector<Unit> Terminated(const std::vector<uint8_t>& bytes) {
    std::vector<Unit> text;
    for (size_t i = 0; i + sizeof(Unit) <= bytes.size(); i += sizeof(Unit)) {
        Unit unit = Unit(bytes[i]);
        if (sizeof(Unit) == 2) unit = Unit(bytes[i] | bytes[i + 1] << 8);
        if (unit == 0) break;
        text.push_back(unit);
    }
    text.push_back(0);
    return text;
}

// Builds into an output with a guard unit after it: the result, the
// output's text and whether the guard stayed.
template <typename Unit, typename BUILD>
int BuildChecked(BUILD build, const Unit* path, const Unit* base, size_t outputUnits, std::basic_string<Unit>* text) {
    constexpr Unit Guard = Unit(0x5A);
    std::vector<Unit> output(outputUnits + 1, Guard);
    const int result = build(path, outputUnits ? output.data() : nullptr, outputUnits * sizeof(Unit), base);
    if (result != 0 && result != -1) std::abort();
    if (output[outputUnits] != Guard) std::abort();  // written past the output
    if (outputUnits == 0) {
        if (result != -1) std::abort();
        return result;
    }
    size_t length = 0;
    while (length < outputUnits && output[length] != 0) ++length;
    if (length == outputUnits) std::abort();  // not terminated
    text->assign(output.data(), length);
    return result;
}

bool PlainAscii(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) {
        if (b >= 0x80) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool prepared = (Base_SetCharCodeFormat(CHAR_CODE_SHIFTJIS), Log_SetOutputEnabled(0), true);
    (void)prepared;
    // The builder's work area is a heap block; keeping one block of the heap
    // for the whole run keeps its region mapped between runs.
    static void* const keepHeap = Memory_Alloc(1, __FILE__, __LINE__);
    (void)keepHeap;
    FuzzByteReader reader{data, size, 0};
    const uint32_t flags = reader.Take(1);
    const bool nullPath = (flags & 1) != 0;
    // Output sizes: small ones near the names' lengths, or up to beyond
    // the work area.
    const size_t outputUnits = (flags & 2) ? reader.Take(2) % (OutputMaxUnits + 1) : reader.Take(1);
    size_t baseBytes = reader.Take(2);
    std::vector<uint8_t> baseRaw = reader.Bytes(baseBytes > 2 * BaseMaxUnits ? 2 * BaseMaxUnits : baseBytes);
    std::vector<uint8_t> pathRaw = reader.Bytes(size);
    // A long name built from a short input: a repeat count for the path.
    if (flags & 4) {
        const size_t repeat = pathRaw.empty() ? 0 : (flags >> 3) * 64u;
        const std::vector<uint8_t> once = pathRaw;
        for (size_t i = 0; i < repeat && pathRaw.size() < 40000; ++i) pathRaw.insert(pathRaw.end(), once.begin(), once.end());
    }

    const std::vector<char> narrowBase = Terminated<char>(baseRaw);
    const std::vector<char> narrowPath = Terminated<char>(pathRaw);
    std::string narrow;
    const int narrowResult = BuildChecked<char>(File_BuildFullPathChar, nullPath ? nullptr : narrowPath.data(),
                                                narrowBase.data(), outputUnits, &narrow);

    const std::vector<char16_t> wideBase = Terminated<char16_t>(baseRaw);
    const std::vector<char16_t> widePath = Terminated<char16_t>(pathRaw);
    std::u16string wide;
    const int wideResult = BuildChecked<char16_t>(File_BuildFullPath, nullPath ? nullptr : widePath.data(),
                                                  wideBase.data(), outputUnits, &wide);
    // A path accepted is whole: a larger output holds the same text.
    if (wideResult == 0) {
        std::u16string roomy;
        if (BuildChecked<char16_t>(File_BuildFullPath, nullPath ? nullptr : widePath.data(), wideBase.data(),
                                   OutputMaxUnits, &roomy) != 0 ||
            roomy != wide) {
            std::abort();
        }
    }

    // Plain ASCII means the same in both widths: the bytes as narrow text
    // and the same bytes, one a unit, as wide text.
    if (PlainAscii(baseRaw) && PlainAscii(pathRaw)) {
        std::u16string asWide;
        const std::vector<char16_t> wideBaseOfBytes(narrowBase.begin(), narrowBase.end());
        const std::vector<char16_t> widePathOfBytes(narrowPath.begin(), narrowPath.end());
        const int asWideResult = BuildChecked<char16_t>(File_BuildFullPath, nullPath ? nullptr : widePathOfBytes.data(),
                                                        wideBaseOfBytes.data(), outputUnits, &asWide);
        if (asWideResult != narrowResult || asWide != std::u16string(narrow.begin(), narrow.end())) std::abort();
    }
    return 0;
}

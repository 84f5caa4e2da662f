// String_Convert against glibc's iconv on 1 MiB of game-like text (Japanese
// with ASCII markup and digits), one conversion at a time, in one run; and
// on mostly-ASCII text (one Japanese character in 200), where the loops
// built for mixed text must not cost the ASCII copy its speed.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "TvChar.h"

using namespace Tovix;

namespace {

// About 1 MiB of UTF-8: a line of Japanese prose with ASCII, repeated.
const std::string& Utf8Text() {
    // Built on the first call and shared by later ones, so a case pays for its text before its
    // timed loop starts.
    static const std::string text = [] {
        const std::string line =
            "\xE5\x8B\x87\xE8\x80\x85\xE3\x81\xAF\xE6\x89\x89\xE3\x82\x92\xE9\x96\x8B\xE3\x81\x91\xE3\x81\x9F\xE3\x80\x82"
            " HP 120/150 \\C[2]\xE3\x82\xA2\xE3\x82\xA4\xE3\x83\x86\xE3\x83\xA0\\C[0]\xE3\x82\x92\xE6\x89\x8B\xE3\x81\xAB"
            "\xE5\x85\xA5\xE3\x82\x8C\xE3\x81\x9F\xEF\xBC\x81\r\n";
        // Whole lines are appended, so no character is cut: a line is 84 bytes (24 ASCII, 20
        // characters of three bytes), and 12,484 of them give 1,048,656 bytes.
        std::string all;
        while (all.size() < (1u << 20)) all += line;
        return all;
    }();
    return text;
}

// About 1 MiB of UTF-8: 200 ASCII characters and one Japanese, repeated.
const std::string& MostlyAsciiText() {
    static const std::string text = [] {
        std::string line;
        while (line.size() < 200) line += "The hero opened the door. ";
        // Eight copies of the 26-byte sentence make 208 bytes; trimming to 200 before the
        // three-byte character gives a unit of 203 bytes.
        line.resize(200);
        line += "\xE5\x8B\x87";
        std::string all;
        while (all.size() < (1u << 20)) all += line;
        return all;
    }();
    return text;
}

// Converts in two passes: the call without a destination yields the size to allocate, the second
// fills the buffer. The result keeps its terminator, which RunOurs needs because it passes -1 as
// the length.
std::vector<uint8_t> Converted(const std::string& text, int to) {
    std::vector<uint8_t> out(size_t(String_Convert(text.c_str(), -1, CHAR_CODE_UTF8, nullptr, 0x7FFFFFFF, to)));
    String_Convert(text.c_str(), -1, CHAR_CODE_UTF8, out.data(), out.size(), to);
    return out;
}

// One conversion for both runners. IconvFrom and IconvTo must name the same encodings as From and
// To, or the two timings compare different work.
struct Case {
    int From, To;
    const char* IconvFrom;
    const char* IconvTo;
    const std::string& (*Text)() = Utf8Text;
};

std::vector<uint8_t> SourceOf(const Case& c) { return Converted(c.Text(), c.From); }

void RunOurs(benchmark::State& state, const Case& c) {
    const std::vector<uint8_t> source = SourceOf(c);
    // Twice the source covers the widest growth here, ASCII from UTF-8 to UTF-16LE (one byte to
    // two); Japanese from Shift-JIS to UTF-8 grows only from two bytes to three.
    std::vector<uint8_t> out(source.size() * 2 + 16);
    for (auto _ : state) {
        benchmark::DoNotOptimize(String_Convert(source.data(), -1, c.From, out.data(), out.size(), c.To));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

void RunIconv(benchmark::State& state, const Case& c) {
    const std::vector<uint8_t> source = SourceOf(c);
    // The terminator is one unit, not one byte: two bytes when the source is UTF-16LE.
    const size_t length = source.size() - size_t(CharCode_GetUnitSize(c.From));  // without the terminator
    std::vector<char> out(source.size() * 2 + 16);
    const iconv_t converter = iconv_open(c.IconvTo, c.IconvFrom);
    if (converter == iconv_t(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    for (auto _ : state) {
        // Puts the converter back in its initial state, so no iteration inherits anything from the
        // one before.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        // iconv advances both pointers and lowers both counts, so all four are set again for each
        // iteration; it takes a non-const input pointer, hence the cast.
        char* in = const_cast<char*>(reinterpret_cast<const char*>(source.data()));
        char* to = out.data();
        size_t inLeft = length, outLeft = out.size();
        benchmark::DoNotOptimize(iconv(converter, &in, &inLeft, &to, &outLeft));
    }
    iconv_close(converter);
    // Counts the terminator too, as RunOurs does, so both throughputs rest on the same byte count.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

const Case Utf8ToUtf16{CHAR_CODE_UTF8, CHAR_CODE_UTF16LE, "UTF-8", "UTF-16LE"};
const Case ShiftJisToUtf8{CHAR_CODE_SHIFTJIS, CHAR_CODE_UTF8, "WINDOWS-31J", "UTF-8"};
const Case Utf16ToShiftJis{CHAR_CODE_UTF16LE, CHAR_CODE_SHIFTJIS, "UTF-16LE", "WINDOWS-31J"};
const Case ShiftJisToUtf8MostlyAscii{CHAR_CODE_SHIFTJIS, CHAR_CODE_UTF8, "WINDOWS-31J", "UTF-8", MostlyAsciiText};
const Case Utf16ToShiftJisMostlyAscii{CHAR_CODE_UTF16LE, CHAR_CODE_SHIFTJIS, "UTF-16LE", "WINDOWS-31J", MostlyAsciiText};

}  // namespace

// The second argument is only the label in the report; the third is the Case passed to the runner.
BENCHMARK_CAPTURE(RunOurs, Utf8ToUtf16, Utf8ToUtf16)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RunIconv, Utf8ToUtf16, Utf8ToUtf16)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RunOurs, ShiftJisToUtf8, ShiftJisToUtf8)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RunIconv, ShiftJisToUtf8, ShiftJisToUtf8)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RunOurs, Utf16ToShiftJis, Utf16ToShiftJis)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RunIconv, Utf16ToShiftJis, Utf16ToShiftJis)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RunOurs, ShiftJisToUtf8MostlyAscii, ShiftJisToUtf8MostlyAscii)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RunIconv, ShiftJisToUtf8MostlyAscii, ShiftJisToUtf8MostlyAscii)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RunOurs, Utf16ToShiftJisMostlyAscii, Utf16ToShiftJisMostlyAscii)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RunIconv, Utf16ToShiftJisMostlyAscii, Utf16ToShiftJisMostlyAscii)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

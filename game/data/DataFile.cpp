#include "data/DataFile.h"

#include <bit>
#include <cstring>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "TvFile.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "common/GameText.h"

using namespace Tovix;

const Game_DataFileHeaderLayout DataFileHeaderTable[DATA_FILE_KIND_COUNT] = {
    {10, {1, 4, 5, 7}, 8, 'M', {0, 8, 6}, -1, 9},            // Game.dat
    {10, {1, 4, 5, 7}, 8, 'M', {0, 3, 9}, 2, 6},             // TileSetData.dat
    {10, {1, 4, 5, 7}, 8, 'C', {0, 3, 9}, 2, 6},             // CommonEvent.dat
    {10, {1, 4, 5, 7}, 8, 'M', {0, 3, 9}, 2, 6},             // database files
    {20, {10, 11, 12, 13}, 14, 'M', {0, 3, 9}, 2, 16},       // map files
    {20, {-1, -1, -1, -1}, -1, 0, {0, 3, 9}, 2, 6},          // save files: never plain
};

Game_DataFileCursor DataFileCursor;

namespace {

constexpr char HeaderLetters[4] = {'Z', 'E', 'L', 'K'};

// The generator's draws are one serial chain; running it as interleaved
// lanes, each jumping ahead by the lane count, lets the draws overlap while
// giving every byte the same XOR value as the plain sequence. Lane i starts
// at the state after i + 1 draws.
struct ScrambleLanes {
    static constexpr int32_t MAX_LANES = 64;
    uint32_t States[MAX_LANES];
    uint32_t JumpMultiplier = 1;  // state after `count` more draws:
    uint32_t JumpIncrement = 0;   // JumpMultiplier * state + JumpIncrement
    ScrambleLanes(uint8_t seed, int32_t count) {
        Game_ScrambleGenerator generator;
        generator.Seed(seed);
        for (int32_t i = 0; i < count; ++i) {
            generator.Draw();
            States[i] = generator.State;
            JumpMultiplier *= Game_ScrambleGenerator::MULTIPLIER;
            JumpIncrement = JumpIncrement * Game_ScrambleGenerator::MULTIPLIER + Game_ScrambleGenerator::INCREMENT;
        }
    }
};

// The distance between the bytes of seed 0's, 1's and 2's pass.
constexpr int32_t PassSteps[3] = {1, 2, 5};

// A draw's XOR value, (State >> 16 & 0x7FFF) >> 12, is bits 28-30.
uint8_t XorValue(uint32_t state) { return uint8_t(state >> 28 & 7); }

void XorPassLanes(uint8_t* buffer, int32_t start, int32_t end, uint8_t seed, int32_t step) {
    constexpr int32_t LANES = 8;
    ScrambleLanes lanes(seed, LANES);
    const int64_t count = (int64_t(end) - start + step - 1) / step;
    uint8_t* at = buffer + start;
    int64_t n = 0;
    for (; n + LANES <= count; n += LANES) {
        for (int32_t i = 0; i < LANES; ++i) {
            at[(n + i) * step] ^= XorValue(lanes.States[i]);
            lanes.States[i] = lanes.States[i] * lanes.JumpMultiplier + lanes.JumpIncrement;
        }
    }
    for (int32_t i = 0; n < count; ++n, ++i) at[n * step] ^= XorValue(lanes.States[i]);
}

// The wrapping sum of the bytes; its low byte is the files' byte sum. Wide,
// so that sums of adjoining spans add up, and so that the loop vectorises.
uint32_t ByteSum32(const uint8_t* bytes, int64_t count) {
    uint32_t sum = 0;
    for (int64_t i = 0; i < count; ++i) sum += bytes[i];
    return sum;
}

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define TOVIX_WIDE_SCRAMBLE 1

// Eight registers of eight lanes: a draw's multiply takes several cycles
// before the next draw of its register may start, and eight independent
// registers keep the multiplier busy meanwhile.
constexpr int32_t WIDE_LANES = 64;
constexpr int64_t WIDE_CHUNK = 512;
// The spreading loads below read up to this many bytes past a chunk's values.
constexpr int64_t WIDE_VALUE_SLACK = 32;

// The XOR values (0-7) of four registers of lanes, in lane order.
__attribute__((target("avx2"))) __m256i XorBytesOf(const __m256i* s) {
    const __m256i low3 = _mm256_set1_epi8(7);
    // Packing works within 128-bit halves; this puts the lanes back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i words01 = _mm256_packs_epi32(_mm256_srli_epi32(s[0], 28), _mm256_srli_epi32(s[1], 28));
    const __m256i words23 = _mm256_packs_epi32(_mm256_srli_epi32(s[2], 28), _mm256_srli_epi32(s[3], 28));
    return _mm256_and_si256(_mm256_permutevar8x32_epi32(_mm256_packus_epi16(words01, words23), order), low3);
}

// The XOR values of the next groups x 64 draws. Unaligned loads and stores
// only: Windows x64 stacks are not 32-byte aligned.
__attribute__((target("avx2"))) void DrawXorValuesWide(uint8_t* values, int64_t groups, ScrambleLanes* lanes) {
    constexpr int32_t REGISTERS = WIDE_LANES / 8;
    const __m256i multiplier = _mm256_set1_epi32(int32_t(lanes->JumpMultiplier));
    const __m256i increment = _mm256_set1_epi32(int32_t(lanes->JumpIncrement));
    __m256i* stored = reinterpret_cast<__m256i*>(lanes->States);
    __m256i s[REGISTERS];
    for (int32_t r = 0; r < REGISTERS; ++r) s[r] = _mm256_loadu_si256(stored + r);
    for (int64_t g = 0; g < groups; ++g) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + g * WIDE_LANES), XorBytesOf(s));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + g * WIDE_LANES + 32), XorBytesOf(s + 4));
        for (int32_t r = 0; r < REGISTERS; ++r) s[r] = _mm256_add_epi32(_mm256_mullo_epi32(s[r], multiplier), increment);
    }
    for (int32_t r = 0; r < REGISTERS; ++r) _mm256_storeu_si256(stored + r, s[r]);
}

// Every byte (a step of 1): 32 values over 32 bytes at once. Returns the values laid.
__attribute__((target("avx2"))) int64_t XorEveryByteWide(uint8_t* bytes, const uint8_t* values, int64_t take) {
    int64_t i = 0;
    for (; i + 32 <= take; i += 32) {
        const __m256i drawn = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
        __m256i* at = reinterpret_cast<__m256i*>(bytes + i);
        _mm256_storeu_si256(at, _mm256_xor_si256(_mm256_loadu_si256(at), drawn));
    }
    return i;
}

// Every other byte (a step of 2): sixteen values over 32 bytes at once, each widened to a
// little-endian pair whose second byte is 0. Returns the values laid.
__attribute__((target("avx2"))) int64_t XorEveryOtherWide(uint8_t* bytes, int64_t span, const uint8_t* values, int64_t take) {
    int64_t i = 0;
    for (; i + 16 <= take && 2 * (i + 16) <= span; i += 16) {
        const __m256i pairs = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i)));
        __m256i* at = reinterpret_cast<__m256i*>(bytes + 2 * i);
        _mm256_storeu_si256(at, _mm256_xor_si256(_mm256_loadu_si256(at), pairs));
    }
    return i;
}

// Every fifth byte (a step of 5): sixteen values over 80 bytes, as five 16-byte rows. Row k holds
// the values from ceil(16k / 5) on; each row's shuffle places them at the
// row's multiples of 5 and zeros elsewhere.
__attribute__((target("avx2"))) int64_t XorEveryFifthWide(uint8_t* bytes, int64_t span, const uint8_t* values, int64_t take) {
    static const int32_t FIRST[5] = {0, 4, 7, 10, 13};
    alignas(16) static const int8_t PLACE[5][16] = {
        {0, -1, -1, -1, -1, 1, -1, -1, -1, -1, 2, -1, -1, -1, -1, 3},
        {-1, -1, -1, -1, 0, -1, -1, -1, -1, 1, -1, -1, -1, -1, 2, -1},
        {-1, -1, -1, 0, -1, -1, -1, -1, 1, -1, -1, -1, -1, 2, -1, -1},
        {-1, -1, 0, -1, -1, -1, -1, 1, -1, -1, -1, -1, 2, -1, -1, -1},
        {-1, 0, -1, -1, -1, -1, 1, -1, -1, -1, -1, 2, -1, -1, -1, -1},
    };
    int64_t i = 0;
    for (; i + 16 <= take && 5 * (i + 16) <= span; i += 16) {
        for (int32_t row = 0; row < 5; ++row) {
            const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i + FIRST[row]));
            const __m128i placed = _mm_shuffle_epi8(source, _mm_load_si128(reinterpret_cast<const __m128i*>(PLACE[row])));
            __m128i* at = reinterpret_cast<__m128i*>(bytes + 5 * i + 16 * row);
            _mm_storeu_si128(at, _mm_xor_si128(_mm_loadu_si128(at), placed));
        }
    }
    return i;
}

// Lays the pass's next `count` XOR values over at[0], at[step], ...; `span`
// bytes from `at` belong to the body. The values are drawn a chunk at a
// time. Every count but the body's last is a whole number of groups, so no
// drawn value is left unused.
__attribute__((target("avx2"))) void XorRunWide(ScrambleLanes* lanes, uint8_t* at, int64_t count, int32_t step, int64_t span) {
    uint8_t values[WIDE_CHUNK + WIDE_VALUE_SLACK] = {};
    for (int64_t n = 0; n < count; n += WIDE_CHUNK) {
        const int64_t take = count - n < WIDE_CHUNK ? count - n : WIDE_CHUNK;
        DrawXorValuesWide(values, (take + WIDE_LANES - 1) / WIDE_LANES, lanes);
        uint8_t* bytes = at + n * step;
        const int64_t left = span - n * step;
        int64_t i = 0;
        if (step == 1) i = XorEveryByteWide(bytes, values, take);
        else if (step == 2) i = XorEveryOtherWide(bytes, left, values, take);
        else if (step == 5) i = XorEveryFifthWide(bytes, left, values, take);
        for (; i < take; ++i) bytes[i * step] ^= values[i];
    }
}

// The wrapping sum of the bytes as ByteSum32 takes it: 32 bytes at a time
// summed by the byte-difference instruction into four 64-bit lanes (their
// low 32 bits wrap as ByteSum32's sum does).
__attribute__((target("avx2"))) uint32_t ByteSum32Wide(const uint8_t* bytes, int64_t count) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i lanes = zero;
    int64_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
        lanes = _mm256_add_epi64(lanes, _mm256_sad_epu8(units, zero));
    }
    // Stored rather than moved to registers: a 32-bit build has no 64-bit ones.
    uint64_t parts[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(parts),
                     _mm_add_epi64(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1)));
    return uint32_t(parts[0]) + uint32_t(parts[1]) + ByteSum32(bytes + i, count - i);
}

// All passes block by block, so that a large body is walked once while it
// is in the cache rather than once a pass. A block holds whole groups of
// values for steps 1, 2 and 5 and starts on every pass's byte.
constexpr int64_t WIDE_BLOCK = 5120;
static_assert(WIDE_BLOCK % (10 * WIDE_LANES) == 0 && WIDE_CHUNK % WIDE_LANES == 0);
static_assert(WIDE_LANES <= ScrambleLanes::MAX_LANES);

// With `sumAfter`, the bytes' sum once unscrambled is taken block by block
// too, while each block is still in the cache.
void ScrambleWide(uint8_t* buffer, int32_t start, int32_t end, int32_t passes, const uint8_t* seeds, uint32_t* sumAfter) {
    ScrambleLanes lanes[3] = {ScrambleLanes(seeds[0], WIDE_LANES), ScrambleLanes(passes >= 2 ? seeds[1] : 0, WIDE_LANES),
                              ScrambleLanes(passes >= 3 ? seeds[2] : 0, WIDE_LANES)};
    uint32_t sum = 0;
    for (int64_t block = start; block < end; block += WIDE_BLOCK) {
        const int64_t bytes = end - block < WIDE_BLOCK ? end - block : WIDE_BLOCK;
        for (int32_t pass = 0; pass < passes; ++pass) {
            const int32_t step = PassSteps[pass];
            XorRunWide(&lanes[pass], buffer + block, (bytes + step - 1) / step, step, bytes);
        }
        if (sumAfter != nullptr) sum += ByteSum32Wide(buffer + block, bytes);
    }
    if (sumAfter != nullptr) *sumAfter = sum;
}

bool WideScrambleAvailable() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}
#endif

}  // namespace

bool ScrambleWideRegistersAllowed = true;

namespace {

// The passes of the first `passes` seeds over the bytes from start to end.
// With `sumAfter`, also the wrapping sum of those bytes once unscrambled.
void ScramblePasses(uint8_t* buffer, int32_t start, int32_t end, int32_t passes, const uint8_t* seeds,
                    uint32_t* sumAfter = nullptr) {
    if (sumAfter != nullptr) *sumAfter = 0;
    if (end <= start) return;
#ifdef TOVIX_WIDE_SCRAMBLE
    if (ScrambleWideRegistersAllowed && WideScrambleAvailable()) {
        ScrambleWide(buffer, start, end, passes, seeds, sumAfter);
        return;
    }
#endif
    for (int32_t pass = 0; pass < passes; ++pass) XorPassLanes(buffer, start, end, seeds[pass], PassSteps[pass]);
    if (sumAfter != nullptr) *sumAfter = ByteSum32(buffer + start, int64_t(end) - start);
}

// The text of a stored text before its first zero byte. Most texts are
// short: one 16-byte compare, or a plain scan, costs less than the library
// call there. `readableBytes` may be read from `text` on (the buffer's end).
size_t StoredTextLength(const char* text, int32_t storedBytes, int64_t readableBytes) {
    if (storedBytes > 16) return strnlen(text, size_t(storedBytes));
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
    constexpr int32_t WIDE_SCAN_BYTES = 16;
    if (readableBytes >= WIDE_SCAN_BYTES) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
        const uint32_t zeros = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(units, _mm_setzero_si128()))) &
                               ((1u << storedBytes) - 1u);
        return zeros != 0 ? size_t(__builtin_ctz(zeros)) : size_t(storedBytes);
    }
#else
    (void)readableBytes;
#endif
    size_t textBytes = 0;
    while (textBytes < size_t(storedBytes) && text[textBytes] != 0) ++textBytes;
    return textBytes;
}

// Renames the damaged file out of the way, reports it and ends the process.
void FailDamagedFile(const char* fileName) {
    std::string newName;
    const bool renamed = MoveFileAside(fileName, ".broken", &newName);
    std::string text(LookupMessageText(u"ファイル %s が改竄されたか、破損している可能性があります。\nファイル名を変更しました。"));
    // Without a rename only the first sentence, the damage, holds.
    if (!renamed && text.find('\n') != std::string::npos) text.erase(text.find('\n'));
    ShowFatalErrorWindow(FillMessage(text.c_str(), {fileName}).c_str(), "", "");
    EndGameProcess(1);
}

}  // namespace

bool MoveFileAside(const std::string& path, const std::string& suffix, std::string* newName) {
    std::string name = path + suffix;
    for (int attempt = 0; attempt < MOVE_ASIDE_ATTEMPTS; ++attempt) {
        if (RenameGameFile(path.c_str(), name.c_str())) {
            if (newName != nullptr) *newName = name;
            return true;
        }
        if (attempt + 1 < MOVE_ASIDE_ATTEMPTS) name += "x";
    }
    if (newName != nullptr) *newName = name;
    return false;
}

bool ReadWholeGameFile(const char* path, Game_FileBytes* bytes) {
    const HANDLE_ID handle = File_OpenRead(path, 0);
    if (handle <= 0) return false;
    const int64_t fileBytes = File_GetOpenSize(handle, path);
    bool read = fileBytes >= 0 && fileBytes <= INT32_MAX;
    if (read) {
        bytes->resize(size_t(fileBytes));
        read = File_Read(bytes->data(), fileBytes, handle) == fileBytes;
    }
    File_Close(handle);
    if (!read) bytes->clear();
    return read;
}

uint8_t DataFileByteSum(const uint8_t* buffer, int32_t start, int32_t end) {
    return uint8_t(DataFileByteSum32(buffer, start, end));
}

uint32_t DataFileByteSum32(const uint8_t* buffer, int32_t start, int32_t end) {
    if (end <= start) return 0;
#ifdef TOVIX_WIDE_SCRAMBLE
    if (ScrambleWideRegistersAllowed && WideScrambleAvailable()) return ByteSum32Wide(buffer + start, int64_t(end) - start);
#endif
    return ByteSum32(buffer + start, int64_t(end) - start);
}

uint32_t UnscrambleDataFileSummed(uint8_t* buffer, int32_t start, int32_t end, const uint8_t seeds[3]) {
    if (seeds[0] == 0 && seeds[1] == 0 && seeds[2] == 0) return DataFileByteSum32(buffer, start, end);
    uint32_t sum = 0;
    ScramblePasses(buffer, start, end, 3, seeds, &sum);
    return sum;
}

bool UnscrambleDataFile(uint8_t* buffer, int32_t start, int32_t end, int32_t seedCount, const uint8_t* seeds,
                        int32_t mode, uint8_t* checksum, const char* fileName) {
    if (seedCount >= 1) {
        bool anySeed = false;
        for (int32_t i = 0; i < seedCount && i < 3; ++i) anySeed = anySeed || seeds[i] != 0;
        if (!anySeed) return true;
    }
    if (mode < 0) *checksum = DataFileByteSum(buffer, start, end);
    if (seedCount >= 1) ScramblePasses(buffer, start, end, seedCount < 3 ? seedCount : 3, seeds);
    if (mode > 0 && DataFileByteSum(buffer, start, end) != *checksum) {
        FailDamagedFile(fileName);
        return false;
    }
    return true;
}

bool Game_DataFileCursor::Load(const char* path) {
    Release();
    const HANDLE_ID handle = File_OpenRead(path, 0);
    if (handle <= 0) return false;
    const int64_t fileBytes = File_GetOpenSize(handle, path);
    if (fileBytes < 0 || fileBytes > INT32_MAX) {
        File_Close(handle);
        return false;
    }
    // Every byte is read over at once: only the final zero needs setting.
    buffer_ = static_cast<uint8_t*>(Memory_Alloc(size_t(fileBytes) + 1, __FILE__, __LINE__));
    bytes_ = int32_t(fileBytes);
    if (buffer_ != nullptr) buffer_[fileBytes] = 0;
    const bool read = buffer_ != nullptr && File_Read(buffer_, fileBytes, handle) == fileBytes;
    File_Close(handle);
    if (!read) {
        Log_AddFormatUTF16(u"データファイルを読み込めませんでした\n");
        Release();
    }
    return read;
}

void Game_DataFileCursor::Assign(const uint8_t* data, size_t bytes) {
    Release();
    if (bytes > size_t(INT32_MAX)) bytes = 0;
    buffer_ = static_cast<uint8_t*>(Memory_Alloc(bytes + 1, __FILE__, __LINE__));
    if (buffer_ == nullptr) return;
    bytes_ = int32_t(bytes);
    if (bytes > 0) std::memcpy(buffer_, data, bytes);
    buffer_[bytes] = 0;
}

void Game_DataFileCursor::Release() {
    if (buffer_ != nullptr) Memory_Free(buffer_);
    buffer_ = nullptr;
    bytes_ = 0;
    Position = 0;
    Failed = false;
    bodySummed_ = false;
}

bool Game_DataFileCursor::ReadHeader(Game_DataFileKind kind) {
    const Game_DataFileHeaderLayout& layout = DataFileHeaderTable[kind];
    Kind = kind;
    Failed = false;
    if (bytes_ < layout.Bytes) {
        Failed = true;
        return false;
    }
    bool plain = layout.KindOffset >= 0 && buffer_[layout.KindOffset] == uint8_t(layout.KindLetter);
    for (int i = 0; i < 4; ++i) {
        plain = plain && layout.LetterOffsets[i] >= 0 && buffer_[layout.LetterOffsets[i]] == uint8_t(HeaderLetters[i]);
    }
    for (int i = 0; i < 3; ++i) Seeds[i] = buffer_[layout.SeedOffsets[i]];
    Utf8Flag = buffer_[layout.Utf8Offset] == 'U' ? 1 : 0;
    if (plain) Seeds[0] = Seeds[1] = Seeds[2] = 0;
    bodySummed_ = false;
    // The body's sum is taken while it is unscrambled: the checksum then
    // needs only the bytes past what the reader read, not a second walk.
    if (!plain && (Seeds[0] != 0 || Seeds[1] != 0 || Seeds[2] != 0)) {
        ScramblePasses(buffer_, layout.Bytes, bytes_, 3, Seeds, &bodySum_);
        bodySummed_ = true;
    }
    Position = layout.Bytes;
    return true;
}

bool Game_DataFileCursor::VerifyChecksum(const char* fileName) {
    const Game_DataFileHeaderLayout& layout = DataFileHeaderTable[Kind];
    if (layout.ChecksumOffset < 0 || (Seeds[0] == 0 && Seeds[1] == 0 && Seeds[2] == 0)) return true;
    if (!bodySummed_ || Position < layout.Bytes || Position > bytes_) {
        return UnscrambleDataFile(buffer_, layout.Bytes, Position, 0, Seeds, 1, &buffer_[layout.ChecksumOffset], fileName);
    }
    const uint32_t unread = DataFileByteSum32(buffer_, Position, bytes_);
    if (uint8_t(bodySum_ - unread) == buffer_[layout.ChecksumOffset]) return true;
    FailDamagedFile(fileName);
    return false;
}

std::string Game_DataFileCursor::ReadText(int32_t maxBytes, bool keepCodes) {
    const char* stored = nullptr;
    int32_t storedBytes = 0;
    size_t textBytes = 0;
    if (!TakeStoredText(maxBytes, &stored, &storedBytes, &textBytes) || textBytes == 0) return std::string();
    if (Utf8Flag != 0) return std::string(stored, textBytes);
    return ConvertedText(stored, storedBytes, textBytes, keepCodes);
}

void Game_DataFileCursor::ReadStoredTextInto(std::string* text, int32_t maxBytes, bool keepCodes) {
    const char* stored = nullptr;
    int32_t storedBytes = 0;
    size_t textBytes = 0;
    // Most stored texts are empty and land in empty strings: leaving those
    // untouched spares writing to the records' memory.
    if (!TakeStoredText(maxBytes, &stored, &storedBytes, &textBytes) || textBytes == 0) {
        if (!text->empty()) text->clear();
        return;
    }
    if (Utf8Flag != 0) text->assign(stored, textBytes);
    else *text = ConvertedText(stored, storedBytes, textBytes, keepCodes);
}

void Game_DataFileCursor::AppendText(std::vector<std::string>* texts, int32_t maxBytes, bool keepCodes) {
    const char* stored = nullptr;
    int32_t storedBytes = 0;
    size_t textBytes = 0;
    if (!TakeStoredText(maxBytes, &stored, &storedBytes, &textBytes) || textBytes == 0) texts->emplace_back();
    else if (Utf8Flag != 0) texts->emplace_back(stored, textBytes);
    else texts->push_back(ConvertedText(stored, storedBytes, textBytes, keepCodes));
}

bool Game_DataFileCursor::TakeStoredText(int32_t maxBytes, const char** stored, int32_t* storedBytes, size_t* textBytes) {
    // The count and the bytes it counts are checked at once; on failure the
    // position stays before the count.
    if (Failed || Remaining() < 4) {
        Failed = true;
        return false;
    }
    const int32_t count = LittleInt32(buffer_ + Position);
    if (count < 0 || count > maxBytes || count > Remaining() - 4) {
        Failed = true;
        return false;
    }
    *stored = reinterpret_cast<const char*>(buffer_ + Position + 4);
    *storedBytes = count;
    // The buffer holds one zero byte past the file's last.
    *textBytes = StoredTextLength(*stored, count, int64_t(bytes_) + 1 - (Position + 4));
    Position += 4 + count;
    return true;
}

std::string Game_DataFileCursor::ConvertedText(const char* stored, int32_t storedBytes, size_t textBytes, bool keepCodes) const {
    // A text without its final zero byte is copied to get one.
    const std::string unterminated = textBytes == size_t(storedBytes) ? std::string(stored, textBytes) : std::string();
    const char* terminated = textBytes == size_t(storedBytes) ? unterminated.c_str() : stored;
    return keepCodes ? CodePageToUtf8KeepCodes(terminated, GameLocale()) : CodePageToUtf8(terminated, nullptr, GameLocale());
}

bool Game_DataFileCursor::ReadInt32Run(int32_t* values, int32_t count) {
    if (count < 0 || count > INT32_MAX / 4 || !Take(count * 4)) {
        Failed = true;
        return false;
    }
    const uint8_t* at = buffer_ + Position;
    if constexpr (std::endian::native == std::endian::little) {
        if (count > 0) std::memcpy(values, at, size_t(count) * 4);
    } else {
        for (int32_t i = 0; i < count; ++i, at += 4) {
            values[i] = int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
        }
    }
    Position += count * 4;
    return true;
}

bool Game_DataFileCursor::ReadBytes(uint8_t* destination, int32_t bytes) {
    if (!Take(bytes)) return false;
    if (bytes > 0) std::memcpy(destination, buffer_ + Position, size_t(bytes));
    Position += bytes;
    return true;
}

void Game_DataFileCursor::Skip(int64_t bytes) {
    if (bytes < 0 || bytes > Remaining()) {
        Failed = true;
        return;
    }
    Position += int32_t(bytes);
}

bool Game_DataFileCursor::CanHold(int64_t count, int64_t itemBytes) {
    if (Failed || count < 0 || count * itemBytes > Remaining()) {
        Failed = true;
        return false;
    }
    return true;
}

// The conventions every binary data file shares: read whole into one buffer,
// walked with one position; little-endian numbers; texts as an int32 byte
// count with a final zero byte; a short header naming the file's kind, its
// text encoding, up to three seed bytes and a checksum byte; a body that may
// be scrambled with a seeded XOR stream and carries an 8-bit byte sum.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <emmintrin.h>
#endif

enum Game_DataFileKind : int {
    DATA_FILE_GAME,
    DATA_FILE_TILESET,
    DATA_FILE_COMMON_EVENT,
    DATA_FILE_DATABASE,
    DATA_FILE_MAP,
    DATA_FILE_SAVE,
    DATA_FILE_KIND_COUNT,
};

// Where a kind's header keeps its bytes; -1 where it has none.
struct Game_DataFileHeaderLayout {
    int32_t Bytes;  // of the whole header
    int32_t LetterOffsets[4];  // "Z", "E", "L", "K"
    int32_t KindOffset;
    char KindLetter;
    int32_t SeedOffsets[3];  // in seed order
    int32_t ChecksumOffset;
    int32_t Utf8Offset;  // holds "U" when the texts are UTF-8
};

extern const Game_DataFileHeaderLayout DataFileHeaderTable[DATA_FILE_KIND_COUNT];

// The data files' XOR stream: the platform C runtime's generator formula,
// seeded with one byte; each XOR value is a draw shifted right by 12 (0-7).
struct Game_ScrambleGenerator {
    static constexpr uint32_t MULTIPLIER = 214013u;
    static constexpr uint32_t INCREMENT = 2531011u;
    uint32_t State = 0;
    void Seed(uint8_t seed) { State = seed; }
    uint32_t Draw() {
        State = State * MULTIPLIER + INCREMENT;
        return (State >> 16) & 0x7FFF;
    }
    uint8_t NextXor() { return uint8_t(Draw() >> 12); }
};

// Mode below 0: store the byte sum at `checksum`, then scramble. Mode 0:
// (un)scramble only. Mode above 0: unscramble, then verify the sum against
// `checksum`; a mismatch renames the file (`fileName`, UTF-8) and ends the
// process. Returns false only when that end did not happen (an intercepted
// process end), so the reader fails instead of going on.
bool UnscrambleDataFile(uint8_t* buffer, int32_t start, int32_t end, int32_t seedCount, const uint8_t* seeds,
                        int32_t mode, uint8_t* checksum, const char* fileName);

// The ways unscrambling can run, narrowest first: a byte at a time, or
// with the processor's 256-bit or 512-bit registers where it has them.
enum class Game_ScramblePath : int { Plain, Wide256, Wide512 };
// The widest way this processor can take.
Game_ScramblePath WidestScramblePath();
// The widest way unscrambling may take (by default the widest there is);
// tests lower it to check the narrower ways as well.
extern Game_ScramblePath ScramblePathLimit;

// Moving a file out of the way tries the suffix, then one more "x" a try:
// a file in an archive or a read-only folder cannot be renamed at all, so
// the tries are bounded.
constexpr int MOVE_ASIDE_ATTEMPTS = 32;
// Renames the file to its path and the suffix, adding "x" while that name is
// taken (a bounded number of times). True when it was renamed; the name it
// has (or was last tried) goes to `newName`.
bool MoveFileAside(const std::string& path, const std::string& suffix, std::string* newName);

// Storage for a file's bytes that a read fills: a vector of plain bytes
// would write zeros over every byte first, a pass as long as the read.
template <typename Value>
struct Game_UnfilledAllocator : std::allocator<Value> {
    template <typename Other>
    struct rebind {
        using other = Game_UnfilledAllocator<Other>;
    };
    Game_UnfilledAllocator() = default;
    template <typename Other>
    Game_UnfilledAllocator(const Game_UnfilledAllocator<Other>&) noexcept {}
    // A new element is left as it is; any other construction as usual.
    template <typename Element>
    void construct(Element* at) noexcept {
        ::new (static_cast<void*>(at)) Element;
    }
    template <typename Element, typename... Arguments>
    void construct(Element* at, Arguments&&... arguments) {
        ::new (static_cast<void*>(at)) Element(std::forward<Arguments>(arguments)...);
    }
};
using Game_FileBytes = std::vector<uint8_t, Game_UnfilledAllocator<uint8_t>>;

// Reads a whole file through the file layer (archives included); false when
// it cannot be opened or read.
bool ReadWholeGameFile(const char* path, Game_FileBytes* bytes);

// The 8-bit wrapping sum of the bytes from start to end (exclusive).
uint8_t DataFileByteSum(const uint8_t* buffer, int32_t start, int32_t end);
// Unscrambles the bytes from start to end with three seeds (nothing when all
// are 0) and returns the 32-bit wrapping sum of the bytes as they are then,
// taken in the same walk. The byte sum of a leading part of them is that sum
// less DataFileByteSum32 of the rest.
uint32_t UnscrambleDataFileSummed(uint8_t* buffer, int32_t start, int32_t end, const uint8_t seeds[3]);
uint32_t DataFileByteSum32(const uint8_t* buffer, int32_t start, int32_t end);

// A stored text's end is looked for a block of this many bytes at a time.
constexpr int32_t DATA_FILE_TEXT_BLOCK_BYTES = 16;
// The length before the first zero among a text's first `count` bytes (at
// most a block's), with one compare where the processor has 16-byte
// registers; a whole block at `text` must be readable.
inline size_t DataFileTextBlockLength(const char* text, int32_t count) {
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const uint32_t zeros = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(units, _mm_setzero_si128())));
    // The bit past the count stands for the end where no zero comes first.
    return size_t(__builtin_ctz(zeros | 1u << count));
#else
    int32_t length = 0;
    while (length < count && text[length] != 0) ++length;
    return size_t(length);
#endif
}

// The one cursor all data-file readers share. Every read is bounded by the
// buffer: a read past its end returns a zero value (an empty text), leaves
// the position where it was and sets Failed, which stays set until the next
// load; readers test it and fail as their format reports a damaged file.
class Game_DataFileCursor {
public:
    ~Game_DataFileCursor() { Release(); }

    // Reads a whole file through the file layer (archives included); false
    // when it cannot be opened or read.
    bool Load(const char* path);
    // Copies bytes held in memory, as though read from a file.
    void Assign(const uint8_t* data, size_t bytes);
    void Release();

    // Reads the kind's header: sets the UTF-8 flag, keeps the seeds and
    // checksum byte and unscrambles the body when the file is not plain.
    // False when the file is shorter than its header.
    bool ReadHeader(Game_DataFileKind kind);
    // Verifies the byte sum of the body read so far (header end to the
    // position) when any seed byte is nonzero. False when the reader must
    // fail (see UnscrambleDataFile).
    bool VerifyChecksum(const char* fileName);

    // Defined here: every record reader calls these for each field, and a
    // call costs more than the read.
    int32_t ReadInt32() {
        if (!Take(4)) return 0;
        const int32_t value = LittleInt32(buffer_ + Position);
        Position += 4;
        return value;
    }
    int16_t ReadInt16() {
        if (!Take(2)) return 0;
        const uint8_t* at = buffer_ + Position;
        Position += 2;
        return int16_t(uint16_t(at[0] | at[1] << 8));
    }
    uint8_t ReadByte() {
        if (!Take(1)) return 0;
        return buffer_[Position++];
    }
    // A text whose stored byte count (zero byte included) is at most
    // `maxBytes`; a longer or negative count fails. Converted from the
    // game's code page when the file is not UTF-8; `keepCodes` keeps
    // internal control codes through that conversion.
    std::string ReadText(int32_t maxBytes, bool keepCodes = false);
    // The same into an existing string, reusing its storage; a failed read
    // leaves it empty. Most stored texts are empty (a count of 1 and the
    // zero byte) or a few bytes of a UTF-8 file: those are read here,
    // without a call, and an empty one leaves an empty string untouched.
    void ReadTextInto(std::string* text, int32_t maxBytes, bool keepCodes = false) {
        const char* stored = nullptr;
        size_t textBytes = 0;
        if (!TakeEmptyText(maxBytes) && !TakeShortText(maxBytes, &stored, &textBytes)) {
            ReadStoredTextInto(text, maxBytes, keepCodes);
        } else if (textBytes == 0) {
            if (!text->empty()) text->clear();
        } else {
            text->assign(stored, textBytes);
        }
    }
    // The same appended to a list of texts as a new string made from the
    // stored bytes at once (a failed read appends an empty one).
    template <typename Texts>
    void AppendText(Texts* texts, int32_t maxBytes, bool keepCodes = false) {
        const char* stored = nullptr;
        size_t textBytes = 0;
        if (TakeShortText(maxBytes, &stored, &textBytes)) texts->emplace_back(stored, textBytes);
        else ReadStoredTextInto(&texts->emplace_back(), maxBytes, keepCodes);
    }
    // A run of `count` int32 values with one bounds check; on failure
    // nothing is written and the position stays. Records read most runs a
    // few values long (a command's arguments), where a call costs as much
    // as the copy.
    bool ReadInt32Run(int32_t* values, int32_t count) {
        if (count < 0 || count > INT32_MAX / 4 || !Take(count * 4)) {
            Failed = true;
            return false;
        }
        const uint8_t* at = buffer_ + Position;
        if constexpr (std::endian::native == std::endian::little) {
            if (count > 0) std::memcpy(values, at, size_t(count) * 4);
        } else {
            for (int32_t i = 0; i < count; ++i) values[i] = LittleInt32(at + size_t(i) * 4);
        }
        Position += count * 4;
        return true;
    }
    // A run of raw bytes, bounded the same way.
    bool ReadBytes(uint8_t* destination, int32_t bytes);
    // Skips bytes; fails when they run past the end.
    void Skip(int64_t bytes);
    // Whether `count` items of `itemBytes` each can still be read; a
    // negative or larger count sets Failed. Readers test a stored count
    // with it before allocating for it.
    bool CanHold(int64_t count, int64_t itemBytes) {
        if (Failed || count < 0 || count * itemBytes > Remaining()) {
            Failed = true;
            return false;
        }
        return true;
    }

    const uint8_t* Data() const { return buffer_; }
    uint8_t* MutableData() { return buffer_; }
    int32_t Size() const { return bytes_; }
    int32_t Remaining() const { return bytes_ - Position; }

    int32_t Position = 0;
    int32_t Utf8Flag = 0;
    bool Failed = false;
    Game_DataFileKind Kind = DATA_FILE_GAME;
    uint8_t Seeds[3] = {};

private:
    bool Take(int32_t bytes) {
        if (Failed || bytes < 0 || bytes > bytes_ - Position) {
            Failed = true;
            return false;
        }
        return true;
    }
    static int32_t LittleInt32(const uint8_t* at) {
        if constexpr (std::endian::native == std::endian::little) {
            int32_t value;
            std::memcpy(&value, at, sizeof(value));
            return value;
        } else {
            return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
        }
    }
    // An empty stored text (in any encoding): true when taken, the position
    // past it; else the cursor as it was.
    bool TakeEmptyText(int32_t maxBytes) {
        constexpr int32_t EMPTY_TEXT_BYTES = 5;
        if (Failed || maxBytes < 1 || Remaining() < EMPTY_TEXT_BYTES || LittleInt32(buffer_ + Position) != 1 ||
            buffer_[Position + 4] != 0) {
            return false;
        }
        Position += EMPTY_TEXT_BYTES;
        return true;
    }
    // Most texts are a few bytes of a UTF-8 file: a stored text of up to
    // this many bytes finds its end in one block compare.
    static constexpr int32_t SHORT_TEXT_BYTES = DATA_FILE_TEXT_BLOCK_BYTES;
    // A stored text of a UTF-8 file that is short, taken when a whole
    // short text's bytes follow its count (within the buffer): the position
    // is then past it and `stored`, `textBytes` its text. False for any
    // other (the cursor as it was): the general read takes it, failures
    // included.
    bool TakeShortText(int32_t maxBytes, const char** stored, size_t* textBytes) {
        if (Failed || Utf8Flag == 0 || Remaining() < 4 + SHORT_TEXT_BYTES) return false;
        const int32_t count = LittleInt32(buffer_ + Position);
        if (count < 0 || count > maxBytes || count > SHORT_TEXT_BYTES) return false;
        *stored = reinterpret_cast<const char*>(buffer_ + Position + 4);
        *textBytes = DataFileTextBlockLength(*stored, count);
        Position += 4 + count;
        return true;
    }
    // A stored text's count and bytes: false (the cursor failed, the
    // position where it was) when they cannot be read; else the position is
    // past them and `textBytes` is the text's length before its first zero.
    void ReadStoredTextInto(std::string* text, int32_t maxBytes, bool keepCodes);
    bool TakeStoredText(int32_t maxBytes, const char** stored, int32_t* storedBytes, size_t* textBytes);
    // A stored text of the game's code page as UTF-8.
    std::string ConvertedText(const char* stored, int32_t storedBytes, size_t textBytes, bool keepCodes) const;
    uint8_t* buffer_ = nullptr;
    int32_t bytes_ = 0;
    // The wrapping sum of the body from the header's end to the buffer's
    // end, taken as ReadHeader unscrambled it.
    uint32_t bodySum_ = 0;
    bool bodySummed_ = false;
};

extern Game_DataFileCursor DataFileCursor;

// Lengthens a record list to a count read from a file (never shortens it:
// fields past the count keep their defaults). The count was checked first.
template <typename T>
void Game_GrowTo(std::vector<T>& list, int32_t count) {
    if (count > 0 && size_t(count) > list.size()) list.resize(size_t(count));
}

/*
 * Moves numbers and texts between memory and a little-endian byte block through one cursor,
 * Position. The write methods serve two passes: after StartCounting they only advance Position,
 * which then gives the size needed, and after StartWriting the same calls store the bytes. Reads
 * ask Take for room first and then advance Position themselves. The first request that does not
 * fit sets Overrun, which makes later reads fail until one of the Start methods clears it.
 */
#include "data/SaveBuffer.h"

#include <algorithm>
#include <bit>
#include <compare>
#include <iterator>
#include <cmath>
#include <cstring>

#include "common/GameText.h"

// One shared cursor: starting a new pass drops the position and flags of the one before.
Game_SaveBuffer SaveBuffer;

namespace {

// Lowest byte first whatever the machine's order: 0x1234 at width 2 is stored as 34 12.
void StoreLittleEndian(uint8_t* at, uint32_t value, int32_t width) {
    for (int32_t i = 0; i < width; ++i) at[i] = uint8_t(value >> (8 * i));
}

uint32_t LoadLittleEndian(const uint8_t* at, int32_t width) {
    uint32_t value = 0;
    for (int32_t i = 0; i < width; ++i) value |= uint32_t(at[i]) << (8 * i);
    return value;
}

// Stored little-endian numbers walked as the source of a list's new
// elements: the list is filled from them as it grows.
class StoredInt32s {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = int32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const int32_t*;
    using reference = int32_t;

    explicit StoredInt32s(const uint8_t* at) : at_(at) {}
    // The stored bytes may lie at any address, so the value is copied out rather than read through
    // an int32_t pointer. It is returned by value, as no int32_t object exists there to refer to.
    int32_t operator*() const {
        if constexpr (std::endian::native == std::endian::little) {
            int32_t value;
            std::memcpy(&value, at_, 4);
            return value;
        }
        return int32_t(LoadLittleEndian(at_, 4));
    }
    int32_t operator[](difference_type i) const { return *(*this + i); }
    StoredInt32s& operator++() { at_ += 4; return *this; }
    StoredInt32s operator++(int) { StoredInt32s was = *this; at_ += 4; return was; }
    StoredInt32s& operator--() { at_ -= 4; return *this; }
    StoredInt32s operator--(int) { StoredInt32s was = *this; at_ -= 4; return was; }
    StoredInt32s& operator+=(difference_type n) { at_ += 4 * n; return *this; }
    StoredInt32s& operator-=(difference_type n) { at_ -= 4 * n; return *this; }
    friend StoredInt32s operator+(StoredInt32s it, difference_type n) { return it += n; }
    friend StoredInt32s operator+(difference_type n, StoredInt32s it) { return it += n; }
    friend StoredInt32s operator-(StoredInt32s it, difference_type n) { return it -= n; }
    // Counts numbers, not bytes. The list's insert uses this distance to make room once for the
    // whole range.
    friend difference_type operator-(StoredInt32s a, StoredInt32s b) { return (a.at_ - b.at_) / 4; }
    friend auto operator<=>(StoredInt32s a, StoredInt32s b) = default;

private:
    const uint8_t* at_;
};

// The length of the longest start of the text, at most `limit` bytes, that
// ends on a UTF-8 character boundary.
size_t CutAtCharacterBoundary(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text.size();
    // text[length] is the first byte left out; while it continues a character, the cut moves back.
    // With a limit of 4, "abc" and a two-byte character (5 bytes) are cut to 3, dropping that
    // character whole.
    size_t length = limit;
    while (length > 0 && (uint8_t(text[length]) & 0xC0) == 0x80) --length;
    return length;
}

}  // namespace

void Game_SaveBuffer::StartCounting() {
    Data = nullptr;
    Bytes = 0;
    Position = 0;
    // Nothing is stored in this mode, so Data may stay null. Reads fail, since Bytes is 0.
    CountOnly = 1;
    Overrun = false;
}

void Game_SaveBuffer::StartWriting(uint8_t* data, int32_t bytes) {
    Data = data;
    Bytes = bytes;
    Position = 0;
    CountOnly = 0;
    Overrun = false;
}

void Game_SaveBuffer::StartReading(uint8_t* data, int32_t bytes, int32_t position) {
    StartWriting(data, bytes);
    // Set after StartWriting, which puts the position at 0.
    Position = position;
}

// Checks that the bytes fit from Position on but does not move it; the caller does after using
// them. The room is worked out in 64 bits, so a huge request cannot wrap around and seem to fit. A
// request for 0 bytes at the very end succeeds.
bool Game_SaveBuffer::Take(int64_t bytes) {
    if (Overrun || bytes < 0 || Position < 0 || bytes > int64_t(Bytes) - Position) {
        Overrun = true;
        return false;
    }
    LastWidth = int32_t(bytes);
    return true;
}

void Game_SaveBuffer::Put(const uint8_t* data, int32_t bytes) {
    // A negative size would move the position back over bytes already counted, so it only sets the
    // flag.
    if (bytes < 0) {
        Overrun = true;
        return;
    }
    // A store that does not fit sets the overrun flag and the file is
    // refused; the position still counts every byte.
    if (CountOnly == 0 && Take(bytes) && bytes > 0) std::memcpy(Data + Position, data, size_t(bytes));
    Position += bytes;
    LastWidth = bytes;
}

void Game_SaveBuffer::WriteByte(uint8_t value) { Put(&value, 1); }

void Game_SaveBuffer::WriteInt16(int16_t value) {
    uint8_t bytes[2];
    StoreLittleEndian(bytes, uint16_t(value), 2);
    Put(bytes, 2);
}

void Game_SaveBuffer::WriteInt32(int32_t value) {
    uint8_t bytes[4];
    StoreLittleEndian(bytes, uint32_t(value), 4);
    Put(bytes, 4);
}

void Game_SaveBuffer::WriteInt32Run(const int32_t* values, int32_t count) {
    const int64_t bytes = int64_t(count) * 4;
    // 536870911 numbers take 2147483644 bytes and pass; one more would no longer fit the 32-bit
    // position.
    if (count < 0 || bytes > INT32_MAX) {
        Overrun = true;
        return;
    }
    if (CountOnly == 0 && Take(bytes)) {
        uint8_t* at = Data + Position;
        if constexpr (std::endian::native == std::endian::little) {
            if (count > 0) std::memcpy(at, values, size_t(bytes));
        } else {
            for (int32_t i = 0; i < count; ++i) StoreLittleEndian(at + 4 * i, uint32_t(values[i]), 4);
        }
    }
    Position += int32_t(bytes);
    // The width of one number here, while ReadInt32Run leaves the bytes of the whole run.
    LastWidth = 4;
}

void Game_SaveBuffer::WriteBytes(const void* data, int32_t bytes) { Put(static_cast<const uint8_t*>(data), bytes); }

uint8_t Game_SaveBuffer::ReadByte() {
    // A failed read gives 0, the same as a stored 0; only Overrun tells them apart. The other
    // number reads do likewise.
    if (!Take(1)) return 0;
    return Data[Position++];
}

int16_t Game_SaveBuffer::ReadInt16() {
    if (!Take(2)) return 0;
    // The cast brings the sign back: the bytes FE FF load as 0xFFFE and become -2.
    const int16_t value = int16_t(LoadLittleEndian(Data + Position, 2));
    Position += 2;
    return value;
}

int32_t Game_SaveBuffer::ReadInt32() {
    if (!Take(4)) return 0;
    const int32_t value = int32_t(LoadLittleEndian(Data + Position, 4));
    Position += 4;
    return value;
}

bool Game_SaveBuffer::ReadInt32Run(int32_t* values, int32_t count) {
    if (!Take(int64_t(count) * 4)) return false;
    if constexpr (std::endian::native == std::endian::little) {
        if (count > 0) std::memcpy(values, Data + Position, size_t(count) * 4);
    } else {
        for (int32_t i = 0; i < count; ++i) values[i] = int32_t(LoadLittleEndian(Data + Position + 4 * i, 4));
    }
    Position += count * 4;
    return true;
}

// Reads over the entries the list has and appends the rest straight from the block, so new entries
// are not zero-filled first. With 5 entries and a count of 8, five are overwritten and three
// appended; with 10 entries, the last two keep their old values.
bool Game_SaveBuffer::ReadInt32Over(std::vector<int32_t>* values, int32_t count) {
    // The whole count is checked before the list is touched. This also refuses a negative count
    // before it is turned into a size.
    if (!Take(int64_t(count) * 4)) return false;
    const size_t kept = std::min(values->size(), size_t(count));
    if (!ReadInt32Run(values->data(), int32_t(kept))) return false;
    const StoredInt32s stored(Data + Position);
    values->insert(values->end(), stored, stored + (count - int32_t(kept)));
    Position += (count - int32_t(kept)) * 4;
    // ReadInt32Run left only the width of the kept part, so the width of the whole run is set
    // again.
    LastWidth = count * 4;
    return true;
}

bool Game_SaveBuffer::ReadBytes(uint8_t* destination, int32_t bytes) {
    if (!Take(bytes)) return false;
    if (bytes > 0) std::memcpy(destination, Data + Position, size_t(bytes));
    Position += bytes;
    return true;
}

// Checks a stored count against the bytes left before a list is sized by it, so a damaged count
// cannot demand a huge allocation. Neither Position nor LastWidth changes, but a failure sets
// Overrun.
bool Game_SaveBuffer::CanHold(int64_t count, int64_t itemBytes) {
    if (Overrun || count < 0 || Position < 0 || count * itemBytes > int64_t(Bytes) - Position) {
        Overrun = true;
        return false;
    }
    return true;
}

void Game_SaveBuffer::WriteFloat32(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    // The bit pattern is stored, not a rounded number, so the value reads back exactly.
    WriteInt32(int32_t(bits));
}

void Game_SaveBuffer::WriteFloat64(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    // The low half goes first, which makes the eight bytes one little-endian number, as
    // ReadFloat64 expects.
    WriteInt32(int32_t(uint32_t(bits)));
    WriteInt32(int32_t(uint32_t(bits >> 32)));
}

int32_t SaturateToInt32(double value) {
    // NaN fails both comparisons below, and converting it to an integer is undefined. Other values
    // in range lose their fraction: 2.9 gives 2 and -2.9 gives -2, while 3e9 gives 2147483647.
    if (std::isnan(value)) return 0;
    if (value >= double(INT32_MAX)) return INT32_MAX;
    if (value <= double(INT32_MIN)) return INT32_MIN;
    return int32_t(value);
}

void Game_SaveBuffer::WriteInt32Saturated(double value) { WriteInt32(SaturateToInt32(value)); }

void Game_SaveBuffer::WriteShortText(const std::string& text) {
    const size_t bytes = CutAtCharacterBoundary(text, size_t(SAVE_SHORT_TEXT_MAX_BYTES));
    // The stored length includes the zero byte: "abc" is stored as 4, the three letters and a
    // zero, 6 bytes in all. Length plus one must fit a positive int16_t, as ReadText refuses
    // lengths below 1.
    WriteInt16(int16_t(bytes + 1));
    WriteBytes(text.data(), int32_t(bytes));
    WriteByte(0);
}

void Game_SaveBuffer::WriteLongText(const std::string& text) {
    // Texts never come near 2 GB; a larger one is cut like a short one.
    const size_t bytes = CutAtCharacterBoundary(text, size_t(INT32_MAX - 1));
    WriteInt32(int32_t(bytes + 1));
    WriteBytes(text.data(), int32_t(bytes));
    WriteByte(0);
}

void Game_SaveBuffer::WriteTextList(const std::vector<std::string>& texts) {
    WriteInt32(int32_t(texts.size()));
    for (const std::string& text : texts) WriteLongText(text);
}

void Game_SaveBuffer::WriteInt32List(const std::vector<int32_t>& values) {
    WriteInt32(int32_t(values.size()));
    WriteInt32Run(values.data(), int32_t(values.size()));
}

float Game_SaveBuffer::ReadFloat32() {
    const uint32_t bits = uint32_t(ReadInt32());
    float value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}

double Game_SaveBuffer::ReadFloat64() {
    if (!Take(8)) return 0.0;
    const uint64_t bits =
        uint64_t(LoadLittleEndian(Data + Position, 4)) | uint64_t(LoadLittleEndian(Data + Position + 4, 4)) << 32;
    Position += 8;
    double value = 0.0;
    std::memcpy(&value, &bits, 8);
    return value;
}

bool Game_SaveBuffer::ReadText(int32_t length, std::string* text) {
    // Even an empty text stores a length of 1 for its zero byte. A length that could not be read
    // arrives as 0 and is refused here too.
    if (length < 1) {
        Overrun = true;
        return false;
    }
    if (!Take(length)) return false;
    const char* start = reinterpret_cast<const char*>(Data + Position);
    // The text ends at its zero byte (the last of the L bytes).
    const void* end = std::memchr(start, 0, size_t(length - 1));
    // Without an earlier zero the text is length - 1 bytes, whatever the last byte holds. A length
    // of 4 over "ab", a zero and one more byte gives "ab", and the position still moves by 4.
    const size_t bytes = end == nullptr ? size_t(length - 1) : size_t(static_cast<const char*>(end) - start);
    Position += length;
    LastWidth = length;
    if (Utf8Flag != 0) {
        text->assign(start, bytes);
    } else {
        *text = CodePageToUtf8KeepCodes(std::string(start, bytes).c_str(), GameLocale());
    }
    return true;
}

bool Game_SaveBuffer::ReadShortText(std::string* text) { return ReadText(ReadInt16(), text) && !Overrun; }

bool Game_SaveBuffer::ReadLongText(std::string* text) { return ReadText(ReadInt32(), text) && !Overrun; }

bool Game_SaveBuffer::ReadTextList(std::vector<std::string>* texts) {
    const int32_t count = ReadInt32();
    // Each text takes at least its length and its zero byte.
    if (Overrun || !CanHold(count, 5)) return false;
    // The list only grows: reading 3 texts into a list of 10 leaves the last seven as they were.
    // The stored count is not returned, so the list's size does not reveal it.
    if (size_t(count) > texts->size()) texts->resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        if (!ReadLongText(&(*texts)[size_t(i)])) return false;
    }
    return true;
}

bool Game_SaveBuffer::ReadInt32List(std::vector<int32_t>* values) {
    const int32_t count = ReadInt32();
    // Checked before the resize; with 40 bytes left, a count above 10 is refused. As with the text
    // list, entries past the count stay.
    if (Overrun || !CanHold(count, 4)) return false;
    if (size_t(count) > values->size()) values->resize(size_t(count));
    return ReadInt32Run(values->data(), count);
}

bool Game_SaveBuffer::Skip(int32_t bytes) {
    // Take refuses a negative amount, so this cannot step backwards.
    if (!Take(bytes)) return false;
    Position += bytes;
    return true;
}

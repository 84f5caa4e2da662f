// The one byte buffer every save-file part writer and reader shares. A file
// is written in two passes over the same writers: first only counting bytes,
// then storing them into a buffer sized from the count. Reads are bounded by
// the loaded size: a read past it stores nothing, leaves the position where
// it was and sets the overrun flag, after which every read fails at once, so
// a damaged save is refused as a whole without being read past its end.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The most bytes a text with a 16-bit length holds (its zero byte not
// counted).
constexpr int32_t SAVE_SHORT_TEXT_MAX_BYTES = 32766;
// The format number a newly written save carries.
constexpr int16_t SAVE_FORMAT_LATEST = 139;

struct Game_SaveBuffer {
    // Owned by the writer or loader that set it up; released by it when done.
    uint8_t* Data = nullptr;
    // The next byte to write or read, from the start of the file.
    int32_t Position = 0;
    // The bytes that may be read (the loaded file) or written (the buffer).
    int32_t Bytes = 0;
    // 1 during the counting pass: steps only move the position.
    int32_t CountOnly = 0;
    bool Overrun = false;
    // The width in bytes of the last read or write step.
    int32_t LastWidth = 0;
    // Set while the changeable database's tables are written to or read from
    // this buffer instead of a data file.
    bool DatabaseFlag = false;
    // The save's format number: readers take an item only from the format
    // that brought it in.
    int16_t FormatNumber = SAVE_FORMAT_LATEST;
    // 1 when the save's texts are UTF-8; 0 when they are in the game's code
    // page, converted as they are read.
    int32_t Utf8Flag = 1;

    // The two writing passes and a read each start with a clear overrun flag.
    void StartCounting();
    void StartWriting(uint8_t* data, int32_t bytes);
    void StartReading(uint8_t* data, int32_t bytes, int32_t position);

    // Write steps. A storing step that would pass the size stores nothing
    // and sets the overrun flag (the buffer was sized from another count).
    void WriteByte(uint8_t value);
    void WriteInt16(int16_t value);
    void WriteInt32(int32_t value);
    // `count` int32 values in one step (a negative count is an overrun).
    void WriteInt32Run(const int32_t* values, int32_t count);
    // One write step of `bytes` (0 or more) the caller stores itself: where
    // to store them, or null in the counting pass and when they do not fit
    // (the overrun flag is then set). The position moves on either way.
    // Inline: every number of every record takes this step.
    uint8_t* WriteStep(int32_t bytes) {
        uint8_t* at = nullptr;
        if (CountOnly == 0) {
            if (!Overrun && Position >= 0 && bytes <= Bytes - Position) {
                at = Data + Position;
            } else {
                Overrun = true;
            }
        }
        Position += bytes;
        LastWidth = bytes;
        return at;
    }
    void WriteBytes(const void* data, int32_t bytes);
    // The bytes of a read step of `bytes` taken whole, `width` bytes a value:
    // where they start, the position moved past them. Null, and nothing
    // changed, when they do not all lie before the end: the caller then
    // reads value by value up to the overrun. Inline: runs of numbers of
    // every record take this step.
    const uint8_t* ReadStep(int32_t bytes, int32_t width) {
        if (Overrun || Position < 0 || bytes < 0 || bytes > Bytes - Position) return nullptr;
        const uint8_t* at = Data + Position;
        Position += bytes;
        LastWidth = width;
        return at;
    }
    void WriteFloat32(float value);
    void WriteFloat64(double value);
    // A number held as a double, stored as an int32 saturated to its range
    // (NaN as 0).
    void WriteInt32Saturated(double value);
    // A 16-bit length L (bytes + 1) and the text with its zero byte. A text
    // over SAVE_SHORT_TEXT_MAX_BYTES is cut at the last UTF-8 character
    // boundary that fits.
    void WriteShortText(const std::string& text);
    // The same with a 32-bit length.
    void WriteLongText(const std::string& text);
    // A 32-bit count and that many long texts, or that many int32.
    void WriteTextList(const std::vector<std::string>& texts);
    void WriteInt32List(const std::vector<int32_t>& values);

    // Read steps: a zero value (false) on an overrun.
    uint8_t ReadByte();
    int16_t ReadInt16();
    int32_t ReadInt32();
    bool ReadInt32Run(int32_t* values, int32_t count);
    // `count` numbers over the list's first ones; a shorter list grows by the
    // stored numbers themselves (nothing is zeroed first), a longer one keeps
    // its elements past `count`. On an overrun the list is as it was.
    bool ReadInt32Over(std::vector<int32_t>* values, int32_t count);
    bool ReadBytes(uint8_t* destination, int32_t bytes);
    float ReadFloat32();
    double ReadFloat64();
    // Texts as written above; a length below 1 or past the end fails (an
    // overrun) and leaves the text as it was. Converted from the game's code
    // page, control codes kept, when the save is not UTF-8.
    bool ReadShortText(std::string* text);
    bool ReadLongText(std::string* text);
    // A list grows to the saved count when shorter and is never shrunk; the
    // count is checked against the bytes left before anything is allocated,
    // and a list that fails part-way keeps its old entries past the failure.
    bool ReadTextList(std::vector<std::string>* texts);
    bool ReadInt32List(std::vector<int32_t>* values);
    // Steps over bytes; an overrun when they run past the end.
    bool Skip(int32_t bytes);
    // Whether `count` items of at least `itemBytes` each can still be read;
    // a negative or larger count is an overrun. Readers test a stored count
    // with it before allocating for it.
    bool CanHold(int64_t count, int64_t itemBytes);

private:
    bool ReadText(int32_t length, std::string* text);
    // Whether `bytes` can be read (or stored) at the position; sets the
    // overrun flag when not.
    bool Take(int64_t bytes);
    // Stores (unless counting) and advances.
    void Put(const uint8_t* data, int32_t bytes);
};

// A double as the int32 a save stores for it: truncated, saturated to the
// int32 range, NaN as 0.
int32_t SaturateToInt32(double value);

// The process-wide buffer; one file is written or read at a time.
extern Game_SaveBuffer SaveBuffer;

// The one byte buffer every save-file part writer and reader shares. A file
// is written in two passes over the same writers: first only counting bytes,
// then storing them into a buffer sized from the count. Reads are bounded by
// the loaded size: a read past it stores nothing, leaves the position where
// it was and sets the overrun flag, after which every read fails at once, so
// a damaged save is refused as a whole without being read past its end.
#pragma once
#include <cstdint>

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
    // The save's format number (a new save is written in the latest) and
    // whether its texts are UTF-8 (else in the game's code page).
    int16_t FormatNumber = SAVE_FORMAT_LATEST;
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
    void WriteBytes(const void* data, int32_t bytes);

    // Read steps: a zero value (false) on an overrun.
    uint8_t ReadByte();
    int16_t ReadInt16();
    int32_t ReadInt32();
    bool ReadInt32Run(int32_t* values, int32_t count);
    bool ReadBytes(uint8_t* destination, int32_t bytes);
    // Whether `count` items of at least `itemBytes` each can still be read;
    // a negative or larger count is an overrun. Readers test a stored count
    // with it before allocating for it.
    bool CanHold(int64_t count, int64_t itemBytes);

private:
    // Whether `bytes` can be read (or stored) at the position; sets the
    // overrun flag when not.
    bool Take(int64_t bytes);
    // Stores (unless counting) and advances.
    void Put(const uint8_t* data, int32_t bytes);
};

// The process-wide buffer; one file is written or read at a time.
extern Game_SaveBuffer SaveBuffer;

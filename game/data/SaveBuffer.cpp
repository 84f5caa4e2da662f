#include "data/SaveBuffer.h"

#include <cstring>

Game_SaveBuffer SaveBuffer;

namespace {

void StoreLittleEndian(uint8_t* at, uint32_t value, int32_t width) {
    for (int32_t i = 0; i < width; ++i) at[i] = uint8_t(value >> (8 * i));
}

uint32_t LoadLittleEndian(const uint8_t* at, int32_t width) {
    uint32_t value = 0;
    for (int32_t i = 0; i < width; ++i) value |= uint32_t(at[i]) << (8 * i);
    return value;
}

}  // namespace

void Game_SaveBuffer::StartCounting() {
    Data = nullptr;
    Bytes = 0;
    Position = 0;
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
    Position = position;
}

bool Game_SaveBuffer::Take(int64_t bytes) {
    if (Overrun || bytes < 0 || Position < 0 || bytes > int64_t(Bytes) - Position) {
        Overrun = true;
        return false;
    }
    LastWidth = int32_t(bytes);
    return true;
}

void Game_SaveBuffer::Put(const uint8_t* data, int32_t bytes) {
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

void Game_SaveBuffer::WriteBytes(const void* data, int32_t bytes) { Put(static_cast<const uint8_t*>(data), bytes); }

uint8_t Game_SaveBuffer::ReadByte() {
    if (!Take(1)) return 0;
    return Data[Position++];
}

int16_t Game_SaveBuffer::ReadInt16() {
    if (!Take(2)) return 0;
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
    for (int32_t i = 0; i < count; ++i) values[i] = int32_t(LoadLittleEndian(Data + Position + 4 * i, 4));
    Position += count * 4;
    return true;
}

bool Game_SaveBuffer::ReadBytes(uint8_t* destination, int32_t bytes) {
    if (!Take(bytes)) return false;
    if (bytes > 0) std::memcpy(destination, Data + Position, size_t(bytes));
    Position += bytes;
    return true;
}

bool Game_SaveBuffer::CanHold(int64_t count, int64_t itemBytes) {
    if (Overrun || count < 0 || Position < 0 || count * itemBytes > int64_t(Bytes) - Position) {
        Overrun = true;
        return false;
    }
    return true;
}

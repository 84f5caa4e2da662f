// What the image loaders share: exact reads from a loader's stream, the
// stream's size, little- and big-endian fields, and a pixel buffer that
// frees itself unless handed to the image.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "TvBaseImage.h"
#include "TvFile.h"
#include "TvMemory.h"

namespace Tovix {

// Reads exactly `bytes` bytes; a short read fails as an empty one does.
inline bool Stream_ReadExact(STREAM_DATA* stream, void* buffer, size_t bytes) {
    if (bytes == 0) return true;
    return stream->Functions.Read(buffer, 1, bytes, stream->Data) == bytes;
}

inline int64_t Stream_TellPosition(STREAM_DATA* stream) { return stream->Functions.Tell(stream->Data); }
inline void Stream_SeekTo(STREAM_DATA* stream, int64_t position) { stream->Functions.Seek(stream->Data, position, 0); }

// Bytes from the current position to the end; the position is kept.
inline int64_t Stream_BytesLeft(STREAM_DATA* stream) {
    const int64_t position = Stream_TellPosition(stream);
    stream->Functions.Seek(stream->Data, 0, 2);
    const int64_t end = Stream_TellPosition(stream);
    Stream_SeekTo(stream, position);
    return end > position ? end - position : 0;
}

// The memory stream behind a loader's stream, or null for any other kind.
inline const MEM_STREAM* Stream_AsMemory(const STREAM_DATA* stream) {
    if (stream->Functions.Read != File_GetMemStreamOps()->Read) return nullptr;
    return static_cast<const MEM_STREAM*>(stream->Data);
}

inline uint32_t ReadLe16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// A sample of 1 or 2 bytes, high byte first (PNG's order).
inline int ReadSampleBe(const uint8_t* p, int bytes) { return bytes == 2 ? p[0] << 8 | p[1] : p[0]; }
inline uint32_t ReadBe32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The most entries a palette of the loaders' formats holds (8 bits a pixel).
inline constexpr int PALETTE_ENTRIES = 256;
inline constexpr uint8_t PngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// The levels of a full mipmap chain down to one pixel.
inline int MaxLevels(int width, int height) {
    int levels = 1;
    for (int side = width > height ? width : height; side > 1; side >>= 1) ++levels;
    return levels;
}

// A library allocation that is freed at the end of its scope unless taken.
class OwnedBuffer {
public:
    OwnedBuffer() = default;
    explicit OwnedBuffer(size_t bytes, const char* file, int line)
        : data_(static_cast<uint8_t*>(Memory_Alloc(bytes == 0 ? 1 : bytes, file, line))) {}
    OwnedBuffer(const OwnedBuffer&) = delete;
    OwnedBuffer& operator=(const OwnedBuffer&) = delete;
    ~OwnedBuffer() { Memory_Free(data_); }
    uint8_t* get() const { return data_; }
    explicit operator bool() const { return data_ != nullptr; }
    uint8_t* release() {
        uint8_t* data = data_;
        data_ = nullptr;
        return data;
    }
    void reset(uint8_t* data) {
        Memory_Free(data_);
        data_ = data;
    }

private:
    uint8_t* data_ = nullptr;
};

}  // namespace Tovix

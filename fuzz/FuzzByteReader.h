// The fuzz input read as little-endian values of one to four bytes; past the
// end every value reads 0.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct FuzzByteReader {
    const uint8_t* Data;
    size_t Size, At;
    uint32_t Take(int bytes) {
        uint32_t value = 0;
        for (int i = 0; i < bytes && At < Size; ++i) value |= uint32_t(Data[At++]) << (8 * i);
        return value;
    }
    bool More() const { return At < Size; }
    // Up to count bytes as they come.
    std::vector<uint8_t> Bytes(size_t count) {
        std::vector<uint8_t> out;
        while (out.size() < count && At < Size) out.push_back(Data[At++]);
        return out;
    }
};

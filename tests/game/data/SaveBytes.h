// Save parts as bytes for tests: one part written in its two passes, and a
// digest that pins a part's bytes. A round trip alone cannot see a writer
// and a reader that change together; the pinned digest of a record whose
// saved fields all differ does, and so keeps saves already written
// readable.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "data/SaveBuffer.h"

// `write` is called with the buffer once counting and once storing.
template <typename Write>
std::vector<uint8_t> SavePartBytes(Write write) {
    Game_SaveBuffer save;
    save.StartCounting();
    write(save);
    std::vector<uint8_t> bytes(size_t(save.Position));
    save.StartWriting(bytes.data(), int32_t(bytes.size()));
    write(save);
    EXPECT_FALSE(save.Overrun);
    EXPECT_EQ(save.Position, int32_t(bytes.size()));
    return bytes;
}

// 64-bit FNV-1a.
inline uint64_t SaveBytesDigest(const std::vector<uint8_t>& bytes) {
    uint64_t digest = 0xCBF29CE484222325ull;
    for (uint8_t byte : bytes) digest = (digest ^ byte) * 0x100000001B3ull;
    return digest;
}

// Reads bytes of the newest format whole: `read` is called with the buffer.
template <typename Read>
bool ReadSavePart(std::vector<uint8_t>& bytes, Read read) {
    Game_SaveBuffer save;
    save.StartReading(bytes.data(), int32_t(bytes.size()), 0);
    const bool whole = read(save);
    EXPECT_EQ(save.Position, int32_t(bytes.size()));
    return whole;
}

// Pins the bytes of `saved` (their count and digest), reads them into a
// fresh record and expects that to write the same bytes again.
template <typename Record, typename Write, typename Read>
void ExpectPinnedSavePart(const Record& saved, size_t count, uint64_t digest, Write write, Read read) {
    std::vector<uint8_t> bytes = SavePartBytes([&](Game_SaveBuffer& save) { write(save, saved); });
    EXPECT_EQ(bytes.size(), count);
    EXPECT_EQ(SaveBytesDigest(bytes), digest);
    Record back;
    ASSERT_TRUE(ReadSavePart(bytes, [&](Game_SaveBuffer& save) { return read(save, back); }));
    EXPECT_EQ(SavePartBytes([&](Game_SaveBuffer& save) { write(save, back); }), bytes);
}

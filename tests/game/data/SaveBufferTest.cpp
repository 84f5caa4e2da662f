#include "data/SaveBuffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "data/Database.h"

namespace {

void WriteSample(Game_SaveBuffer& save) {
    save.WriteByte(0x19);
    save.WriteInt32(-2);
    save.WriteBytes("ab", 2);
}

TEST(SaveBufferTest, CountingPassSizesTheStoringPass) {
    Game_SaveBuffer save;
    save.StartCounting();
    WriteSample(save);
    EXPECT_EQ(save.Position, 7);
    EXPECT_EQ(save.LastWidth, 2);
    std::vector<uint8_t> bytes(size_t(save.Position));
    save.StartWriting(bytes.data(), int32_t(bytes.size()));
    WriteSample(save);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x19, 0xFE, 0xFF, 0xFF, 0xFF, 'a', 'b'}));
    EXPECT_FALSE(save.Overrun);
    // A buffer sized from another count is never written past.
    std::vector<uint8_t> small(3, 0);
    save.StartWriting(small.data(), int32_t(small.size()));
    WriteSample(save);
    EXPECT_TRUE(save.Overrun);
    EXPECT_EQ(save.Position, 7);
    EXPECT_EQ(small, (std::vector<uint8_t>{0x19, 0, 0}));
}

TEST(SaveBufferTest, ReadsStopAtTheSizeAndStayStopped) {
    std::vector<uint8_t> bytes = {0xFF, 0x01, 0x02, 0x03, 0x84, 0x09};
    Game_SaveBuffer save;
    save.StartReading(bytes.data(), 5, 1);
    EXPECT_EQ(save.ReadInt32(), int32_t(0x84030201));
    EXPECT_EQ(save.LastWidth, 4);
    EXPECT_EQ(save.ReadInt32(), 0);  // only 0 bytes left of 5
    EXPECT_TRUE(save.Overrun);
    EXPECT_EQ(save.Position, 5);
    save.StartReading(bytes.data(), 6, 4);
    EXPECT_FALSE(save.CanHold(3, 1));
    EXPECT_EQ(save.ReadByte(), 0);  // the flag holds: the part is given up
    save.StartReading(bytes.data(), 6, 4);
    uint8_t two[2] = {};
    EXPECT_TRUE(save.ReadBytes(two, 2));
    EXPECT_EQ(two[1], 0x09);
    save.StartReading(bytes.data(), 6, 0);
    int32_t values[2] = {};
    EXPECT_FALSE(save.ReadInt32Run(values, 2));
    EXPECT_FALSE(save.ReadBytes(two, -1));
    EXPECT_EQ(save.Position, 0);
}

TEST(SaveBufferTest, NewDatabaseClearsTheDatabaseFlag) {
    SaveBuffer.DatabaseFlag = true;
    Game_Database database;
    EXPECT_FALSE(SaveBuffer.DatabaseFlag);
}

}  // namespace

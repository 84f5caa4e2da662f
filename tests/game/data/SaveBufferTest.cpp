/*
 * Exercises Game_SaveBuffer, a cursor over bytes the caller owns that counts, stores or reads
 * depending on which Start call came last. Writing takes two passes: a writer runs after
 * StartCounting, the resulting Position sizes a vector, and the same writer runs again after
 * StartWriting. Reads must follow the order of the writes, because the bytes carry no field tags.
 * A value that does not fit sets Overrun, which stays set and makes later reads fail until the
 * buffer is started again. One test looks at the global SaveBuffer instead of a local one.
 */
#include "data/SaveBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "data/Database.h"

namespace {

// Writes 1 + 4 + 2 = 7 bytes; the mixed widths let a limit of 3 fall inside the int32.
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
    // LastWidth is the size of the latest access, here the two bytes of "ab", not a running total.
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
    // The int32 would cover offsets 1 to 4 of a 3-byte buffer, so it is dropped whole and offsets
    // 1 and 2 keep their zeros. Position still advances by each full width, so it ends at the size
    // that was needed.
    EXPECT_TRUE(save.Overrun);
    EXPECT_EQ(save.Position, 7);
    EXPECT_EQ(small, (std::vector<uint8_t>{0x19, 0, 0}));
}

TEST(SaveBufferTest, ReadsStopAtTheSizeAndStayStopped) {
    std::vector<uint8_t> bytes = {0xFF, 0x01, 0x02, 0x03, 0x84, 0x09};
    Game_SaveBuffer save;
    save.StartReading(bytes.data(), 5, 1);
    // Starting at offset 1 skips the 0xFF; the next four bytes are joined low byte first, and the
    // high bit of 0x84 makes the result negative.
    EXPECT_EQ(save.ReadInt32(), int32_t(0x84030201));
    EXPECT_EQ(save.LastWidth, 4);
    EXPECT_EQ(save.ReadInt32(), 0);  // only 0 bytes left of 5
    EXPECT_TRUE(save.Overrun);
    EXPECT_EQ(save.Position, 5);
    save.StartReading(bytes.data(), 6, 4);
    // From offset 4 of 6 only two bytes remain, so three 1-byte elements do not fit. The question
    // itself sets Overrun when the answer is no, which is why the next read gives 0 although a
    // byte is there.
    EXPECT_FALSE(save.CanHold(3, 1));
    EXPECT_EQ(save.ReadByte(), 0);  // the flag holds: the part is given up
    // Starting again clears Overrun; without it the two remaining bytes could not be read.
    save.StartReading(bytes.data(), 6, 4);
    uint8_t two[2] = {};
    EXPECT_TRUE(save.ReadBytes(two, 2));
    EXPECT_EQ(two[1], 0x09);
    save.StartReading(bytes.data(), 6, 0);
    int32_t values[2] = {};
    // A run is read all or nothing: two numbers need 8 bytes and 6 are there, so not even the
    // first is consumed.
    EXPECT_FALSE(save.ReadInt32Run(values, 2));
    EXPECT_FALSE(save.ReadBytes(two, -1));
    EXPECT_EQ(save.Position, 0);
}

TEST(SaveBufferTest, NumbersReadOverAListGrowItOrKeepItsTail) {
    // Three stored numbers, the last one starting at an odd byte.
    std::vector<uint8_t> bytes = {0x7F, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x00};
    struct Case {
        std::vector<int32_t> list;
        int32_t count;
        int32_t bytes;
        bool read;
        std::vector<int32_t> after;
    };
    // Starting at offset 1, a size of 13 leaves 12 bytes, exactly three numbers, while a size of
    // 12 leaves 11 and refuses all three. A count of 0 succeeds without touching the list; a
    // negative count is a failure.
    const Case cases[] = {
        {{}, 3, 13, true, {1, -2, 256}},
        {{9}, 3, 13, true, {1, -2, 256}},
        {{9, 9, 9}, 2, 13, true, {1, -2, 9}},
        {{9, 9, 9, 9, 9}, 3, 13, true, {1, -2, 256, 9, 9}},
        {{9}, 0, 13, true, {9}},
        {{9}, 3, 12, false, {9}},
        {{}, 3, 12, false, {}},
        {{9}, -1, 13, false, {9}},
    };
    for (const Case& c : cases) {
        Game_SaveBuffer save;
        save.StartReading(bytes.data(), c.bytes, 1);
        std::vector<int32_t> list = c.list;
        EXPECT_EQ(save.ReadInt32Over(&list, c.count), c.read) << c.count << " " << c.list.size();
        EXPECT_EQ(list, c.after) << c.count << " " << c.list.size();
        // Two numbers end at 1 + 8 = 9; a refused call leaves the position at the start offset.
        EXPECT_EQ(save.Position, c.read ? 1 + 4 * c.count : 1);
        EXPECT_EQ(save.Overrun, !c.read);
    }
}

TEST(SaveBufferTest, NewDatabaseClearsTheDatabaseFlag) {
    SaveBuffer.DatabaseFlag = true;
    // Constructing a Game_Database resets shared state, so a flag set on the global before that
    // point is lost.
    Game_Database database;
    EXPECT_FALSE(SaveBuffer.DatabaseFlag);
}


// Writes with both passes and gives the bytes.
template <typename Writer>
std::vector<uint8_t> SaveBufferWritten(Writer write) {
    // The writer runs twice and must emit the same bytes each time: more in the second pass sets
    // Overrun, fewer leaves zeros at the end.
    Game_SaveBuffer save;
    save.StartCounting();
    write(save);
    std::vector<uint8_t> bytes(size_t(save.Position));
    save.StartWriting(bytes.data(), int32_t(bytes.size()));
    write(save);
    EXPECT_FALSE(save.Overrun);
    return bytes;
}

TEST(SaveBufferTest, NumbersTextsAndListsHaveTheirByteLayout) {
    const std::vector<uint8_t> bytes = SaveBufferWritten([](Game_SaveBuffer& save) {
        save.WriteInt16(-2);
        save.WriteFloat32(1.0f);
        save.WriteFloat64(-2.5);
        save.WriteShortText("ab");
        save.WriteLongText("");
        save.WriteTextList({"x"});
        save.WriteInt32List({5, -1});
    });
    // Numbers are stored low byte first. A text's length L includes its closing zero, so even an
    // empty text has L = 1. Short texts use a two-byte length and long texts a four-byte one;
    // lists begin with a four-byte count, and a text list holds long texts.
    const std::vector<uint8_t> expected = {
        0xFE, 0xFF,                                      // int16
        0x00, 0x00, 0x80, 0x3F,                          // float 1.0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0,  // double -2.5
        0x03, 0x00, 'a', 'b', 0x00,                      // short text, L = 3
        0x01, 0x00, 0x00, 0x00, 0x00,                    // long text, L = 1
        0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 'x', 0x00,
        0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
    };
    EXPECT_EQ(bytes, expected);

    std::vector<uint8_t> copy = bytes;
    Game_SaveBuffer save;
    save.StartReading(copy.data(), int32_t(copy.size()), 0);
    EXPECT_EQ(save.ReadInt16(), -2);
    EXPECT_EQ(save.ReadFloat32(), 1.0f);
    EXPECT_EQ(save.ReadFloat64(), -2.5);
    std::string a, b;
    EXPECT_TRUE(save.ReadShortText(&a));
    EXPECT_TRUE(save.ReadLongText(&b));
    EXPECT_EQ(a, "ab");
    EXPECT_EQ(b, "");
    // Lists grow to the saved count and are never shrunk.
    std::vector<std::string> texts = {"old", "kept"};
    std::vector<int32_t> values;
    EXPECT_TRUE(save.ReadTextList(&texts));
    EXPECT_TRUE(save.ReadInt32List(&values));
    // The one stored text replaces "old" and leaves "kept", so the list's size afterwards is not
    // the stored count.
    EXPECT_EQ(texts, (std::vector<std::string>{"x", "kept"}));
    EXPECT_EQ(values, (std::vector<int32_t>{5, -1}));
    EXPECT_EQ(save.Position, int32_t(copy.size()));
    EXPECT_FALSE(save.Overrun);
}

TEST(SaveBufferTest, EveryTruncationFailsAndNothingIsReadPastTheEnd) {
    std::vector<uint8_t> bytes = SaveBufferWritten([](Game_SaveBuffer& save) {
        save.WriteShortText("text");
        save.WriteTextList({"one", "two"});
        save.WriteInt32List({1, 2, 3});
        save.WriteFloat64(3.0);
        save.WriteInt16(9);
    });
    for (size_t size = 0; size < bytes.size(); ++size) {
        // A copy of exactly that size, so a read past it is an error the
        // sanitizer sees.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
        Game_SaveBuffer save;
        save.StartReading(cut.data(), int32_t(size), 0);
        std::string text;
        std::vector<std::string> texts;
        std::vector<int32_t> values;
        const bool read = save.ReadShortText(&text) && save.ReadTextList(&texts) && save.ReadInt32List(&values);
        // These run even when the chain above stopped early. With 46 of the 53 bytes, the lists
        // are whole but only 3 bytes remain: the double fails, and Overrun must survive the int16
        // read after it.
        save.ReadFloat64();
        save.ReadInt16();
        EXPECT_FALSE(read && !save.Overrun) << size;
        EXPECT_TRUE(save.Overrun) << size;
    }
}

TEST(SaveBufferTest, DamagedLengthsAndCountsAreRefused) {
    struct Case {
        std::vector<uint8_t> Bytes;
        const char* Why;
    };
    const Case cases[] = {
        {{0x00, 0x00}, "short text of length 0"},
        {{0xFF, 0xFF, 0x00}, "short text of length -1"},
        {{0x05, 0x00, 'a', 0x00}, "short text longer than the rest"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.Bytes;
        Game_SaveBuffer save;
        save.StartReading(bytes.data(), int32_t(bytes.size()), 0);
        std::string text = "before";
        EXPECT_FALSE(save.ReadShortText(&text)) << c.Why;
        // A refused text leaves the target string as it was.
        EXPECT_EQ(text, "before") << c.Why;
        EXPECT_TRUE(save.Overrun) << c.Why;
    }
    // A count the rest cannot hold is refused before anything is allocated.
    std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x00, 0x00};
    Game_SaveBuffer save;
    save.StartReading(huge.data(), int32_t(huge.size()), 0);
    std::vector<std::string> texts;
    // The count is 2147483647 with 4 bytes left, while a single stored text takes at least 5: its
    // length and a zero byte.
    EXPECT_FALSE(save.ReadTextList(&texts));
    EXPECT_TRUE(texts.empty());
    save.StartReading(huge.data(), int32_t(huge.size()), 0);
    std::vector<int32_t> values = {4};
    EXPECT_FALSE(save.ReadInt32List(&values));
    EXPECT_EQ(values, std::vector<int32_t>{4});
    std::vector<uint8_t> negative = {0xFE, 0xFF, 0xFF, 0xFF};
    save.StartReading(negative.data(), 4, 0);
    // The stored count is -2.
    EXPECT_FALSE(save.ReadInt32List(&values));
    // A text whose zero byte comes early ends there.
    std::vector<uint8_t> early = {0x04, 0x00, 'a', 0x00, 'b', 0x00};
    save.StartReading(early.data(), 6, 0);
    std::string text;
    EXPECT_TRUE(save.ReadShortText(&text));
    EXPECT_EQ(text, "a");
    // The position moves by the stored length, 2 + 4, not by the shorter text, so a following
    // field would still be found.
    EXPECT_EQ(save.Position, 6);
}

TEST(SaveBufferTest, WritersKeepWithinTheFormat) {
    // A short text over 32,766 bytes is cut at a character boundary.
    std::string text(32765, 'a');
    text += "\xE3\x81\x82";  // a three-byte character across the limit
    std::vector<uint8_t> bytes = SaveBufferWritten([&](Game_SaveBuffer& save) { save.WriteShortText(text); });
    // The text has 32768 bytes. Cutting at 32766 would keep one byte of the last character, so the
    // whole character goes and 32765 bytes remain, plus the length and the zero.
    ASSERT_EQ(bytes.size(), 2u + 32765u + 1u);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 32766);
    std::string exact(32766, 'b');
    bytes = SaveBufferWritten([&](Game_SaveBuffer& save) { save.WriteShortText(exact + "c"); });
    // Here the full 32766 bytes fit; with the zero that gives 32767, the largest int16, and only
    // the "c" is lost.
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 32767);
    EXPECT_EQ(bytes[bytes.size() - 2], 'b');

    struct Case {
        double Value;
        int32_t Stored;
    };
    // Fractions are cut toward zero, values outside int32 take the nearest limit and NaN becomes
    // 0. A plain cast of such a value would be undefined behavior in C++.
    const Case cases[] = {
        {1.9, 1}, {-1.9, -1}, {3e9, INT32_MAX}, {-3e9, INT32_MIN}, {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), INT32_MAX},
    };
    for (const Case& c : cases) {
        bytes = SaveBufferWritten([&](Game_SaveBuffer& save) { save.WriteInt32Saturated(c.Value); });
        Game_SaveBuffer save;
        save.StartReading(bytes.data(), 4, 0);
        EXPECT_EQ(save.ReadInt32(), c.Stored) << c.Value;
    }
}

TEST(SaveBufferTest, CodePageTextsAreConvertedWhenTheSaveIsNotUtf8) {
    std::vector<uint8_t> bytes = {0x05, 0x00, 0x82, 0xA0, 0x01, 0x03, 0x00};
    Game_SaveBuffer save;
    // The flag is set before StartReading and survives it. With 0, the Shift-JIS pair 0x82 0xA0
    // becomes three UTF-8 bytes, so the string can be longer than what was stored.
    save.Utf8Flag = 0;
    save.StartReading(bytes.data(), int32_t(bytes.size()), 0);
    std::string text;
    EXPECT_TRUE(save.ReadShortText(&text));
    // The control code's bytes stay as they are.
    EXPECT_EQ(text, "\xE3\x81\x82\x01\x03");
    save.Utf8Flag = 1;
    save.StartReading(bytes.data(), int32_t(bytes.size()), 0);
    EXPECT_TRUE(save.ReadShortText(&text));
    // With the flag at 1 the bytes are taken unchanged, even though this pair is not valid UTF-8.
    EXPECT_EQ(text, "\x82\xA0\x01\x03");
}

}  // namespace

/*
 * Checks the ring buffer that holds typed UTF-16 units and the counting of characters in a string.
 * Units go in one at a time and come out as whole characters, one or two units long, with the
 * return value giving the number of units. The ring is a global, so the fixture empties it before
 * and after each test.
 */
#include <gtest/gtest.h>

#include "TvInputString.h"

using namespace Tovix;

namespace {

class InputCharBufferTest : public ::testing::Test {
protected:
    void SetUp() override { InputCharBuffer = INPUT_CHAR_BUFFER{}; }
    void TearDown() override { InputCharBuffer = INPUT_CHAR_BUFFER{}; }
};

TEST_F(InputCharBufferTest, HoldsOneThousandTwentyFourUnitsWhereverTheRingStands) {
    for (int start : {0, 1, 700, 1024}) {
        // Equal read and write positions mean an empty ring, wherever they stand.
        InputCharBuffer.Read = InputCharBuffer.Write = start;
        for (int i = 0; i < 1024; ++i) ASSERT_EQ(InputCharBuffer_Stock(char16_t(0x41 + i % 26)), 0) << start;
        EXPECT_EQ(InputCharBuffer_IsFull(), 1) << start;
        // A refused unit must leave the ring alone; the loop below still finds the 1024 stocked
        // units in order.
        EXPECT_EQ(InputCharBuffer_Stock(u'X'), -1) << start;
        char16_t out[2];
        for (int i = 0; i < 1024; ++i) {
            ASSERT_EQ(InputCharBuffer_Take(out, 1), 1);
            ASSERT_EQ(out[0], char16_t(0x41 + i % 26)) << start << " " << i;
        }
        EXPECT_EQ(InputCharBuffer_Take(out, 1), 0);
        EXPECT_EQ(out[0], 0);
    }
}

TEST_F(InputCharBufferTest, SurrogatePairsAreTakenWholeAndPeeksLeaveThem) {
    char16_t out[2] = {1, 1};
    ASSERT_EQ(InputCharBuffer_Stock(0xD83D), 0);
    EXPECT_EQ(InputCharBuffer_Take(out, 1), 0);  // the partner has not arrived
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    ASSERT_EQ(InputCharBuffer_Stock(0xDE00), 0);
    ASSERT_EQ(InputCharBuffer_Stock(u'a'), 0);
    // A second argument of 0 only peeks, so the next call gets the same pair again.
    EXPECT_EQ(InputCharBuffer_Take(out, 0), 2);
    EXPECT_EQ(InputCharBuffer_Take(out, 1), 2);
    EXPECT_EQ(out[0], 0xD83D);
    EXPECT_EQ(out[1], 0xDE00);
    EXPECT_EQ(InputCharBuffer_Take(out, 1), 1);
    EXPECT_EQ(out[0], u'a');
    EXPECT_EQ(out[1], 0);

    // A pair split by the ring's end.
    InputCharBuffer.Read = InputCharBuffer.Write = INPUT_CHAR_BUFFER_SLOTS - 1;
    InputCharBuffer_Stock(0xD83D);
    InputCharBuffer_Stock(0xDE01);
    EXPECT_EQ(InputCharBuffer_Take(out, 1), 2);
    EXPECT_EQ(out[1], 0xDE01);
    // The first half sat in the last slot and the second in slot 0, so reading goes on at 1.
    EXPECT_EQ(InputCharBuffer.Read, 1);
}

TEST(KeyInputCountChars, PairsCountOnceAndZeroEnds) {
    const char16_t text[] = {u'a', 0xD83D, 0xDE00, u'b', 0, u'c'};
    EXPECT_EQ(KeyInput_CountChars(text, 0), 0);
    EXPECT_EQ(KeyInput_CountChars(text, 3), 2);
    // Counting stops at the zero unit: a, the pair and b make 3, and c is not reached.
    EXPECT_EQ(KeyInput_CountChars(text, 6), 3);
    const char16_t lone[] = {0xD83D, u'x', 0};
    // A high surrogate without its partner counts as a character of its own.
    EXPECT_EQ(KeyInput_CountChars(lone, 2), 2);
}

}  // namespace

/*
 * Checks a list of 32-bit integers against std::vector as its model. The same operations are
 * applied to both, over pairs of sample lists of different lengths, and the contents are compared
 * after each change. Because each pair is tried both ways round, storage of one size is
 * overwritten, grown, shrunk, copied and moved into storage of another.
 */
#include "data/DatabaseInts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

// Lists short enough to stay in the entry and long enough to need the heap.
std::vector<std::vector<int32_t>> SampleLists() {
    std::vector<int32_t> longer;
    for (int32_t i = 0; i < int32_t(DATABASE_INLINE_INTS) * 3 + 1; ++i) longer.push_back(i * -7 + 3);
    // Exactly at the limit, so the next push_back is the one that goes past the inline room.
    std::vector<int32_t> filled(DATABASE_INLINE_INTS, 9);
    return {{}, {42}, filled, longer};
}

Game_DatabaseInts Made(const std::vector<int32_t>& values) {
    Game_DatabaseInts ints;
    ints.assign(values.begin(), values.end());
    return ints;
}

// Every change a vector can take gives the vector's values, whether the list
// starts in the entry or on the heap and whether it moves between them.
TEST(DatabaseIntsTest, ChangesGiveTheVectorsValues) {
    for (const std::vector<int32_t>& start : SampleLists()) {
        for (const std::vector<int32_t>& other : SampleLists()) {
            Game_DatabaseInts ints = Made(start);
            std::vector<int32_t> expected = start;
            ints.push_back(-1);
            expected.push_back(-1);
            EXPECT_EQ(ints, expected);
            // The push above leaves at least one value, so this never grows the list.
            ints.resize(1);
            expected.resize(1);
            // At least 2, so it always grows: {42, -1} cut to {42} must become {42, 0}, not show
            // the old -1 again.
            ints.resize(other.size() + 2);
            expected.resize(other.size() + 2);
            EXPECT_EQ(ints, expected) << "a list grown again is zero past its old end";
            ints = Made(other);
            EXPECT_EQ(ints, other);
            ints.assign(start.size(), 5);
            EXPECT_EQ(ints, std::vector<int32_t>(start.size(), 5));
        }
    }
}

TEST(DatabaseIntsTest, CopiesAndMovesKeepTheValues) {
    for (const std::vector<int32_t>& from : SampleLists()) {
        for (const std::vector<int32_t>& into : SampleLists()) {
            const Game_DatabaseInts source = Made(from);
            Game_DatabaseInts copied = Made(into);
            copied = source;
            EXPECT_EQ(copied, from);
            EXPECT_EQ(source, from);
            Game_DatabaseInts moved = Made(into);
            // The source is const, so a copy is made to be moved from.
            Game_DatabaseInts taken = source;
            moved = std::move(taken);
            EXPECT_EQ(moved, from);
            EXPECT_TRUE(taken.empty());
            Game_DatabaseInts constructed(std::move(moved));
            EXPECT_EQ(constructed, from);
            if (from.empty()) continue;
            copied[0] = from[0] + 1;
            EXPECT_EQ(source, from) << "a copy shares no values";
        }
    }
}

TEST(DatabaseIntsTest, ComparesByValues) {
    EXPECT_EQ(Game_DatabaseInts({1, 2}), (Game_DatabaseInts{1, 2}));
    EXPECT_FALSE(Game_DatabaseInts({1, 2}) == (Game_DatabaseInts{1, 2, 0}));
    EXPECT_FALSE(Game_DatabaseInts({1, 2}) == (std::vector<int32_t>{1, 3}));
    // Parentheses give a count, here three zeros; braces would list values.
    EXPECT_EQ(Game_DatabaseInts(3), (std::vector<int32_t>{0, 0, 0}));
}

}  // namespace

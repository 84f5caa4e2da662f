#include "data/FixedList.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using ThreeTexts = Game_FixedList<std::string, 3>;

// Reading never makes the storage, and an unmade list compares as the
// values it shows: a record read with its texts unmade equals one made
// with every text empty.
TEST(FixedListTest, ReadsShowEmptyValuesWithoutMakingThem) {
    const ThreeTexts unmade;
    EXPECT_EQ(unmade.size(), 3u);
    for (const std::string& text : unmade) EXPECT_EQ(text, "");
    EXPECT_EQ(unmade[2], "");
    EXPECT_FALSE(unmade.IsMade());

    ThreeTexts written;
    written[1] = "";
    EXPECT_TRUE(written.IsMade());
    EXPECT_EQ(written, unmade);
    written[1] = "b";
    EXPECT_FALSE(written == unmade);
    written.Clear();
    EXPECT_FALSE(written.IsMade());
    EXPECT_EQ(written, unmade);
}

TEST(FixedListTest, CopiesOwnTheirValues) {
    ThreeTexts original;
    original[0] = "a";
    ThreeTexts copy = original;
    copy[0] = "changed";
    EXPECT_EQ(original[0], "a");
    ThreeTexts assigned;
    assigned = original;
    EXPECT_EQ(assigned, original);
    assigned = ThreeTexts();
    EXPECT_FALSE(assigned.IsMade());
    ThreeTexts moved = std::move(original);
    EXPECT_EQ(moved[0], "a");
}

}  // namespace

#include "data/FixedList.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

using ThreeNumbers = Game_DefaultList<int, 3>;
using TwoLists = Game_DefaultList<std::vector<int>, 2>;

// An unmade list shows its starting values and equals a made one holding
// just those; any write makes it, and it may then take any length.
TEST(DefaultListTest, ShowsStartingValuesUntilWritten) {
    const ThreeNumbers unmade;
    EXPECT_FALSE(unmade.IsMade());
    EXPECT_EQ(unmade.Shown(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(unmade.size(), 3u);
    EXPECT_EQ(unmade[2], 0);

    ThreeNumbers written;
    written[0] = 0;
    EXPECT_TRUE(written.IsMade());
    EXPECT_EQ(written, unmade);
    written.resize(5);
    EXPECT_FALSE(written == unmade);
    written = {0, 0, 0};
    EXPECT_EQ(written, unmade);
    written.assign(1, 4);
    EXPECT_EQ(written.Shown(), std::vector<int>{4});

    TwoLists lists;
    lists.Made()[1] = {7};
    TwoLists copy = lists;
    copy[1].push_back(8);
    EXPECT_EQ(lists[1], std::vector<int>{7});
    EXPECT_EQ(copy[1], (std::vector<int>{7, 8}));
}

// A reset brings back the starting values; a made list stays made and keeps
// its storage for the next read over it, an unmade one stays unmade.
TEST(DefaultListTest, ResetRestoresStartingValuesInPlace) {
    TwoLists lists;
    lists.Reset();
    EXPECT_FALSE(lists.IsMade());
    lists = {{1, 2}, {}, {3}};
    const int* kept = lists[0].data();
    lists.Reset();
    EXPECT_TRUE(lists.IsMade());
    EXPECT_EQ(lists, TwoLists());
    EXPECT_EQ(lists.Shown()[0].capacity(), 2u);
    EXPECT_EQ(lists.Shown()[0].data(), kept);

    ThreeNumbers numbers;
    numbers = {5};
    numbers.Reset();
    EXPECT_EQ(numbers.Shown(), (std::vector<int>{0, 0, 0}));
}

}  // namespace

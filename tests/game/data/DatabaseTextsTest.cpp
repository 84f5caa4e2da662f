#include "data/DatabaseTexts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string LONG_TEXT(40, 'x');  // past any short-string buffer

std::vector<std::vector<std::string>> SampleTextLists() {
    return {{}, {""}, {"Potion", LONG_TEXT}, {"a", "b", "c", LONG_TEXT + "d", "e"}};
}

// A list of the texts in room lent by a block (`room` keeps it), or in a
// block of its own.
Game_DatabaseTexts MadeTexts(const std::vector<std::string>& texts, Game_DatabaseTextRoom* room) {
    Game_DatabaseTexts list;
    if (room != nullptr) room->Lend(list, texts.size());
    for (const std::string& text : texts) list.push_back(text);
    return list;
}

// Every change a vector can take gives the vector's texts, whether the list
// starts in lent room or its own, and whether it grows out of lent room.
TEST(DatabaseTextsTest, ChangesGiveTheVectorsTexts) {
    for (const bool lent : {false, true}) {
        for (const std::vector<std::string>& start : SampleTextLists()) {
            for (const std::vector<std::string>& other : SampleTextLists()) {
                Game_DatabaseTextRoom room(64);
                Game_DatabaseTexts texts = MadeTexts(start, lent ? &room : nullptr);
                std::vector<std::string> expected = start;
                EXPECT_EQ(texts, expected);
                if (!start.empty()) {
                    // At full room: the text copied is one that moves.
                    texts.push_back(texts[0]);
                    expected.push_back(expected[0]);
                }
                texts.emplace_back(LONG_TEXT, 1, 5);
                expected.emplace_back(LONG_TEXT, 1, 5);
                EXPECT_EQ(texts, expected);
                texts.resize(1);
                expected.resize(1);
                texts.resize(other.size() + 2);
                expected.resize(other.size() + 2);
                EXPECT_EQ(texts, expected) << "a list grown again has empty texts past its old end";
                texts = Game_DatabaseTexts(MadeTexts(other, lent ? &room : nullptr));
                EXPECT_EQ(texts, other);
                const size_t room_before = texts.capacity();
                texts.clear();
                EXPECT_EQ(texts.capacity(), room_before) << "clearing keeps the room";
                texts.assign(start.size(), LONG_TEXT);
                EXPECT_EQ(texts, std::vector<std::string>(start.size(), LONG_TEXT));
                texts = {"one", LONG_TEXT};
                EXPECT_EQ(texts, (std::vector<std::string>{"one", LONG_TEXT}));
            }
        }
    }
}

TEST(DatabaseTextsTest, CopiesAndMovesKeepTheTexts) {
    for (const std::vector<std::string>& from : SampleTextLists()) {
        for (const std::vector<std::string>& into : SampleTextLists()) {
            auto room = std::make_unique<Game_DatabaseTextRoom>(16);
            const Game_DatabaseTexts source = MadeTexts(from, room.get());
            Game_DatabaseTexts copied = MadeTexts(into, room.get());
            copied = source;
            Game_DatabaseTexts moved = MadeTexts(into, nullptr);
            Game_DatabaseTexts taken = source;
            moved = std::move(taken);
            EXPECT_TRUE(taken.empty());
            Game_DatabaseTexts constructed(std::move(moved));
            room.reset();  // the lists still hold the block
            EXPECT_EQ(copied, from);
            EXPECT_EQ(constructed, from);
            EXPECT_EQ(source, from);
            if (from.empty()) continue;
            copied[0] += "!";
            EXPECT_EQ(source, from) << "a copy shares no texts";
        }
    }
}

// The block goes with the last list holding room in it, whatever the order
// (the sanitizer build reports a block freed twice, used after it goes or
// never freed).
TEST(DatabaseTextsTest, LentRoomOutlivesTheRoomAndGoesWithTheLastList) {
    std::vector<Game_DatabaseTexts> lists(4);
    {
        Game_DatabaseTextRoom room(7);
        for (size_t i = 0; i < lists.size(); ++i) {
            room.Lend(lists[i], 2);
            lists[i].push_back(LONG_TEXT + std::to_string(i));
        }
        EXPECT_EQ(lists[1].data(), lists[0].data() + 2) << "lists take the block's slots in turn";
        EXPECT_EQ(lists[3].capacity(), 2u) << "past the block's end a list gets room of its own";
    }
    lists.erase(lists.begin() + 1);
    std::vector<Game_DatabaseTexts> moved = std::move(lists);
    moved.insert(moved.begin(), moved.back());
    ASSERT_EQ(moved.size(), 4u);
    EXPECT_EQ(moved[0][0], LONG_TEXT + "3");
    EXPECT_EQ(moved[1][0], LONG_TEXT + "0");
    EXPECT_EQ(moved[2][0], LONG_TEXT + "2");
    moved.pop_back();
    moved[1].resize(5);  // out of the block into room of its own
    EXPECT_EQ(moved[1][0], LONG_TEXT + "0");
    Game_DatabaseTextRoom unused(0);
    Game_DatabaseTexts none;
    unused.Lend(none, 0);
    EXPECT_EQ(none.capacity(), 0u);
}

TEST(DatabaseTextsTest, ComparesByTexts) {
    EXPECT_EQ(Game_DatabaseTexts({"a", "b"}), (Game_DatabaseTexts{"a", "b"}));
    EXPECT_FALSE(Game_DatabaseTexts({"a", "b"}) == (Game_DatabaseTexts{"a", "b", ""}));
    EXPECT_FALSE(Game_DatabaseTexts({"a", "b"}) == (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(Game_DatabaseTexts(2), (std::vector<std::string>{"", ""}));
}

}  // namespace

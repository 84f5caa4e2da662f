// The variable store's part of a save file: its layout by hand, how the
// reader sizes the store (banks never shrink, the common-event lists cover
// the running game's common events), older formats' text lengths and
// control codes, code-page texts, the seed of a live load and damage.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "data/SaveFields.h"
#include "game/data/SaveBytes.h"
#include "game/interpreter/VariableTestWorld.h"
#include "interpreter/VariableStore.h"
#include "message/TextControlCodes.h"
#include "common/GameRandom.h"

namespace {

class VariableStoreSaveTest : public VariableTestWorld {
protected:
    static std::vector<uint8_t> Write(const Game_VariableStore& store) {
        return SavePartBytes([&](Game_SaveBuffer& save) { WriteVariableStoreToSave(save, store); });
    }
    static bool Read(std::vector<uint8_t>& bytes, Game_VariableStore& store, int16_t format = SAVE_FORMAT_LATEST,
                     bool restoreSeed = false, int32_t utf8 = 1, Game_SaveBuffer* out = nullptr) {
        Game_SaveBuffer save;
        save.FormatNumber = format;
        save.Utf8Flag = utf8;
        save.StartReading(bytes.data(), int32_t(bytes.size()), 0);
        const bool read = ReadVariableStoreFromSave(save, store, restoreSeed);
        if (out != nullptr) *out = save;
        return read;
    }
    // Little-endian bytes.
    static void Put32(std::vector<uint8_t>& bytes, int32_t value) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(uint32_t(value) >> (8 * i)));
    }
    static void PutText(std::vector<uint8_t>& bytes, const std::string& text, bool shortLength) {
        const int32_t length = int32_t(text.size() + 1);
        if (shortLength) {
            bytes.push_back(uint8_t(length));
            bytes.push_back(uint8_t(length >> 8));
        } else {
            Put32(bytes, length);
        }
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }
    // A whole part of one string variable and no other lists.
    static std::vector<uint8_t> OneText(const std::string& text, bool shortLength) {
        std::vector<uint8_t> bytes;
        Put32(bytes, 5);   // seed
        Put32(bytes, 0);   // maps
        Put32(bytes, 0);   // banks
        Put32(bytes, 1);   // strings
        PutText(bytes, text, shortLength);
        Put32(bytes, 0);
        Put32(bytes, 0);
        return bytes;
    }
};

TEST_F(VariableStoreSaveTest, AFreshStoreByHand) {
    Game_VariableStore store;
    store.VariableBanks.assign(10, std::vector<int32_t>(100, 0));
    store.CommonSelfIntegers.assign(3, std::vector<int32_t>(100, 0));
    store.CommonSelfStrings.assign(3, std::vector<std::string>(5));
    store.SavedSeed = 0x01020304;
    const std::vector<uint8_t> bytes = Write(store);
    // Seed, M, B, ten banks of 100, S, C with three lists of a byte and 100
    // values, C2 with three lists of a byte and five texts of one byte.
    EXPECT_EQ(bytes.size(), 4u + 4 + 4 + 10 * (4 + 400) + 4 + 4 + 3 * (1 + 400) + 4 + 3 * (1 + 5 * 5));
    const std::vector<uint8_t> start = {4, 3, 2, 1, 0, 0, 0, 0, 10, 0, 0, 0, 100, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16), start);
    const std::vector<uint8_t> end = {5, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - std::ptrdiff_t(end.size()), bytes.end()), end);
}

TEST_F(VariableStoreSaveTest, BanksKeepTheirLengthAndCommonListsCoverTheGame) {
    Game_VariableStore saved;
    saved.VariableBanks = {std::vector<int32_t>(50, 7)};
    saved.CommonSelfIntegers.assign(2, std::vector<int32_t>(100, 3));
    saved.CommonSelfStrings.assign(2, std::vector<std::string>(5, "s"));
    std::vector<uint8_t> bytes = Write(saved);
    Game_VariableStore store = VariableStore;  // bank 0 of 100, five common events
    for (int32_t& value : store.VariableBanks[0]) value = 9;
    ASSERT_TRUE(Read(bytes, store));
    ASSERT_EQ(store.VariableBanks.size(), 1u);
    ASSERT_EQ(store.VariableBanks[0].size(), 100u);
    EXPECT_EQ(store.VariableBanks[0][49], 7);
    EXPECT_EQ(store.VariableBanks[0][50], 0);
    EXPECT_EQ(store.VariableBanks[0][99], 0);
    ASSERT_EQ(store.CommonSelfIntegers.size(), 5u);
    EXPECT_EQ(store.CommonSelfIntegers[1], std::vector<int32_t>(100, 3));
    EXPECT_EQ(store.CommonSelfIntegers[4], std::vector<int32_t>(100, 0));
    ASSERT_EQ(store.CommonSelfStrings.size(), 5u);
    EXPECT_EQ(store.CommonSelfStrings[1], std::vector<std::string>(5, "s"));
    EXPECT_EQ(store.CommonSelfStrings[4], std::vector<std::string>(5));
}

TEST_F(VariableStoreSaveTest, OlderFormatsAndCodePageTexts) {
    // Format 110: 16-bit lengths.
    std::vector<uint8_t> old = OneText("abc", true);
    Game_VariableStore store = VariableStore;
    ASSERT_TRUE(Read(old, store, 110));
    EXPECT_EQ(store.StringVariables, std::vector<std::string>{"abc"});
    // Format 124: the two-byte control codes become three; 125 keeps them.
    const std::string twoByte = std::string("a\x01\x02") + "b";
    std::vector<uint8_t> upgraded = OneText(twoByte, false);
    ASSERT_TRUE(Read(upgraded, store, 124));
    EXPECT_EQ(store.StringVariables[0], UpgradeControlCodes(twoByte));
    ASSERT_TRUE(Read(upgraded, store, 125));
    EXPECT_EQ(store.StringVariables[0], twoByte);
    // Not UTF-8: converted from the game's code page (Shift-JIS "あ").
    std::vector<uint8_t> codePage = OneText("\x82\xA0", false);
    ASSERT_TRUE(Read(codePage, store, SAVE_FORMAT_LATEST, false, 0));
    EXPECT_EQ(store.StringVariables[0], "あ");
}

TEST_F(VariableStoreSaveTest, OnlyALiveLoadTakesTheSeed) {
    Game_VariableStore saved;
    saved.SavedSeed = 4242;
    std::vector<uint8_t> bytes = Write(saved);
    GameRandom(GAME_RANDOM_SET_SEED, 99);
    Game_VariableStore store;
    ASSERT_TRUE(Read(bytes, store));
    EXPECT_EQ(store.SavedSeed, 4242);
    EXPECT_EQ(GameRandom(GAME_RANDOM_CURRENT), 99);
    ASSERT_TRUE(Read(bytes, store, SAVE_FORMAT_LATEST, true));
    EXPECT_EQ(GameRandom(GAME_RANDOM_CURRENT), 4242);
}

TEST_F(VariableStoreSaveTest, DamageStopsTheReadAndKeepsWhatWasRead) {
    Game_VariableStore saved;
    saved.MapSelfVariables = {{{1, 2}}};
    saved.VariableBanks = {{5, 6}};
    saved.StringVariables = {"first", "second"};
    const std::vector<uint8_t> bytes = Write(saved);
    // Cut inside the second string: the maps and banks are read.
    const size_t cut = 4 + 4 + 4 + 1 + 8 + 4 + 4 + 8 + 4 + 10 + 4 + 3;
    std::vector<uint8_t> shortBytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
    Game_VariableStore store;
    Game_SaveBuffer save;
    EXPECT_FALSE(Read(shortBytes, store, SAVE_FORMAT_LATEST, false, 1, &save));
    EXPECT_TRUE(save.Overrun);
    EXPECT_EQ(store.MapSelfVariables, saved.MapSelfVariables);
    EXPECT_EQ(store.VariableBanks, saved.VariableBanks);
    EXPECT_EQ(store.StringVariables[0], "first");
    // Counts out of their ranges are damage as well.
    struct Case {
        size_t At;
        int32_t Value;
    };
    for (const Case c : {Case{4, -1}, Case{4 + 4 + 4 + 1 + 8, 10000}, Case{4 + 4 + 4 + 1 + 8 + 4, -2}}) {
        std::vector<uint8_t> damaged = bytes;
        std::memcpy(&damaged[c.At], &c.Value, 4);
        Game_VariableStore other;
        EXPECT_FALSE(Read(damaged, other, SAVE_FORMAT_LATEST, false, 1, &save)) << c.At;
        EXPECT_TRUE(save.Overrun) << c.At;
    }
}

TEST_F(VariableStoreSaveTest, ShortListsAreWrittenWithTheirByteCount) {
    Game_VariableStore store;
    store.MapSelfVariables = {{std::vector<int32_t>(300, 1)}};
    std::vector<uint8_t> bytes = Write(store);
    Game_VariableStore read;
    ASSERT_TRUE(Read(bytes, read));
    // At most 255 values a list: the count and the values stay in step.
    EXPECT_EQ(read.MapSelfVariables[0][0], std::vector<int32_t>(255, 1));
}

}  // namespace

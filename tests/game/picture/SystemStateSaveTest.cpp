/*
 * Checks how the system state is written to a save and read back, for the latest format and for
 * older ones. A record goes through WriteSystemSave, which yields exactly the bytes of the current
 * format, and Read turns such bytes into a fresh record under a chosen format number. Older
 * formats are tried on the same bytes, since they end earlier in the same layout. A live read also
 * changes things outside the record, such as the language, the cursor and the filter screen, so
 * TearDown restores the globals. Sound ids depend on the size of the database tables, which SetUp
 * therefore fixes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "TvWindow.h"
#include "data/Database.h"
#include "data/SaveBuffer.h"
#include "game/data/SaveBytes.h"
#include "game/picture/FakeGraphics.h"
#include "lang/MessageLookup.h"
#include "picture/SystemState.h"

namespace {

// A record with every saved field away from its initial value.
Game_SystemState SystemSaveSample() {
    // DrawShare and SkipMode are left alone here, since a read does not take them over. Some
    // arrays get only one or two new elements; the pinned bytes test at the end fills them
    // completely.
    Game_SystemState s;
    s.ReservedBytes[0] = 7;
    s.ReservedBytes[1] = 8;
    s.PlayTime = 3600;
    s.ReservedValue = -4;
    s.CurrentBgmId = 2;
    s.CurrentBgsId = 3;
    for (int32_t i = 0; i < MESSAGE_VALUE_COUNT; ++i) s.MessageValues[i] = 10 + i;
    for (int16_t i = 0; i < 3; ++i) {
        s.ToneCurrent[i] = int16_t(-10 - i);
        s.ToneTarget[i] = int16_t(20 + i);
        s.ToneStart[i] = int16_t(-200 + i);
        // Flash channels may exceed 255, so 300 to 302 also show that they are saved with more
        // than one byte.
        s.FlashColor[i] = int16_t(300 + i);
    }
    s.ToneFramesLeft = 5;
    s.ToneFrames = 9;
    s.FlashFramesLeft = 2;
    s.FlashFrames = 4;
    s.FontSize = 18;
    s.Panorama[0] = 4;
    s.Panorama[2] = 6;
    s.Fog[0] = 1;
    s.Fog[4] = 100;
    s.LockOverride = 1;
    s.PlayerShadow = -3;
    s.InputTiming[1] = 9;
    s.MessageWindowValues[0] = 111;
    s.MessageWindowValues[1] = 112;
    s.TextInputPosition[0] = 113;
    s.TextInputPosition[1] = -114;
    s.TextDisplayValues[1] = 55;
    s.ChoiceFlag = 0;
    s.ScrollLock = 1;
    s.MessageValue = 21;
    s.WindowModeValue = 1;
    s.TransitionImageNumber = 4;
    s.TransitionOptionValue = 33;
    s.TransitionFlag = 1;
    s.SavedPartyNames = {"hero.png", "", "mage.png"};
    s.PartyShadowNumbers = {1, -1, -2, 4, 5, 6};
    s.ChoiceValue = 1;
    s.PanoramaFollowDivisor = 2;
    s.FogFollowDivisor = -999;
    s.KeyInputValues[0] = 59;
    s.KeyInputValues[1] = 60;
    s.KeyCodes[1] = 200;
    s.PadBits[2] = 128;
    s.FollowerSpacing = 3;
    s.SystemStrings[0] = "first";
    s.SystemStrings[1] = "second";
    s.FrameValue = 28;
    s.Volumes[2] = 50;
    s.BgmFileName = "bgm.ogg";
    s.BgmValues[0] = 80;
    s.BgsFileName = "rain.ogg";
    s.BgsValues[2] = 7;
    s.PanoramaFile = "sky.png";
    s.FogFile = "fog.png";
    s.CursorVisible = 0;
    s.FollowFlag = 0;
    s.ReservedTexts[2] = "r";
    s.CharacterValue = 49;
    s.TextInputFontType = 3;
    s.ExtraRouteStep = 1;
    s.LineSpacing = 7;
    s.TileMode = 1;
    s.PictureShowValue = 1;
    s.TextValue = 9;
    s.LayerMode = 1;
    s.MapSaveValue = 127;
    s.MoveScales[0] = 70;
    s.ScrollOffset[1] = -32;
    s.InputFlags[0] = 0;
    s.InputFlags[1] = 0;
    s.DrawOrderMode = 1;
    s.ScreenFilter.Enabled = 1;
    s.ScreenFilter.GroupA.HsbMode = 1;
    s.ScreenFilter.GroupB.HsbMode = 1;
    // The running number gives each filter field a value of its own: group A takes 1 to 12 and
    // group B 13 to 24. Two swapped fields or groups would therefore show up.
    int32_t value = 1;
    for (Game_ScreenFilterGroup* g : {&s.ScreenFilter.GroupA, &s.ScreenFilter.GroupB}) {
        for (int32_t i = 0; i < 3; ++i) {
            g->HsbEnd[i] = value++;
            g->HsbStart[i] = value++;
        }
        for (int32_t* field : {&g->BlurEnd, &g->BlurStart, &g->HsbTicksLeft, &g->HsbTicks, &g->BlurTicksLeft,
                               &g->BlurTicks}) {
            *field = value++;
        }
    }
    s.MapEffectFlag = 1;
    s.ChoiceOffsets[0] = 14;
    s.ChoiceOffsets[1] = 7;
    // The initial value is -1, so 0 counts as changed here.
    s.LanguageOverride = 0;
    s.SaveNote = "note";
    s.FontNames = {"a", "b", "c", "d", "e", "f"};
    return s;
}

std::vector<uint8_t> WriteSystemSave(const Game_SystemState& state) {
    Game_SaveBuffer save;
    // Writing takes two passes with the same function. The counting pass moves only the position,
    // which then gives the size of the buffer for the real pass. Both passes must see the same
    // state, or the size would be wrong and Overrun could be set.
    save.StartCounting();
    WriteSystemStateToSave(save, state);
    std::vector<uint8_t> bytes(size_t(save.Position));
    save.StartWriting(bytes.data(), int32_t(bytes.size()));
    EXPECT_TRUE(WriteSystemStateToSave(save, state));
    EXPECT_FALSE(save.Overrun);
    return bytes;
}

class SystemStateSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Twenty BGM and BGS entries: ids below 10 are saved as they are.
        SystemDatabase.tables.resize(3);
        SystemDatabase.types.resize(3);
        SystemDatabase.tables[1].entries.resize(20);
        SystemDatabase.tables[2].entries.resize(20);
    }
    void TearDown() override {
        SystemDatabase = Game_Database();
        InterfaceLanguage = INTERFACE_LANGUAGE_ENGLISH;
        Tovix::Window_SetCursorVisible(1);
        // The fixture frees no graphs, so a test that makes a live read has to delete the filter
        // screen itself.
        EXPECT_EQ(FakeGraphics::LiveGraphs(), 0);
    }
    // Reads the bytes as a save of that format into a constructed record.
    bool Read(std::vector<uint8_t>& bytes, int16_t format, Game_SystemState* state, bool live = false,
              int32_t* position = nullptr) {
        Game_SaveBuffer save;
        // The format number decides where the reader stops, so it is set before the reading
        // starts.
        save.FormatNumber = format;
        save.StartReading(bytes.data(), int32_t(bytes.size()), 0);
        const bool read = ReadSystemStateFromSave(save, *state, live);
        // The position is handed out after a failed read too, so callers should look at the result
        // first.
        if (position != nullptr) *position = save.Position;
        return read;
    }
    FakeGraphics graphics_;
};

TEST_F(SystemStateSaveTest, EverySavedFieldComesBack) {
    const Game_SystemState sample = SystemSaveSample();
    std::vector<uint8_t> bytes = WriteSystemSave(sample);
    Game_SystemState read;
    // Both differ from the values in the bytes, so a reader that stored the saved ones would be
    // noticed.
    read.DrawShare = 0.5f;
    read.SkipMode = 2;
    int32_t position = 0;
    ASSERT_TRUE(Read(bytes, SAVE_FORMAT_LATEST, &read, false, &position));
    // Reaching the exact end shows that no field is left over, and that the saved draw share and
    // skip mode are stepped over rather than left out.
    EXPECT_EQ(position, int32_t(bytes.size()));
    // What was read writes the same bytes again, but for the draw share and
    // the skip mode, which stay as the running program has them.
    EXPECT_EQ(read.DrawShare, 0.5f);
    EXPECT_EQ(read.SkipMode, 2);
    read.DrawShare = sample.DrawShare;
    read.SkipMode = sample.SkipMode;
    // Comparing the written bytes covers each field the writer knows without naming it. A field
    // missing from the writer itself would not be noticed here.
    EXPECT_EQ(WriteSystemSave(read), bytes);
    EXPECT_EQ(read.FontNames, sample.FontNames);
    EXPECT_EQ(read.PartyShadowNumbers, sample.PartyShadowNumbers);
    // Fields that are not saved keep their initial values.
    const Game_SystemState fresh;
    EXPECT_EQ(read.PlayTimeRemainder, fresh.PlayTimeRemainder);
    EXPECT_EQ(read.LastSaveSlot, -1);
    EXPECT_EQ(read.FrameDrawFlag, 1);
    EXPECT_EQ(read.FontNameValues, fresh.FontNameValues);
    EXPECT_EQ(read.ScreenFilter.Screen, -1);  // a snapshot makes no screen
}

TEST_F(SystemStateSaveTest, TheLayoutByHand) {
    Game_SystemState state;
    // Four different bytes make the order visible: the lowest comes first, so 0x01020304 is stored
    // as 4, 3, 2, 1.
    state.PlayTime = 0x01020304;
    std::vector<uint8_t> bytes = WriteSystemSave(state);
    const std::vector<uint8_t> start = {
        0, 0,                    // reserved bytes
        4, 3, 2, 1,              // play time
        0, 0, 0, 0,              // reserved
        0xFF, 0xFF, 0xFF, 0xFF,  // BGM -1
        0xFF, 0xFF, 0xFF, 0xFF,  // BGS -1
        0, 0, 0x80, 0x3F,        // draw share 1.0
        0, 0, 0, 0,              // skip mode
        0, 0, 0, 0,              // sv 0
    };
    ASSERT_GT(bytes.size(), start.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(start.size())), start);
    // The scroll lock follows the choice flag at byte 162.
    EXPECT_EQ(bytes[161], 1);
}

TEST_F(SystemStateSaveTest, SoundIdsInTheTemporaryEntriesAreSavedAsMinusThree) {
    struct Case {
        int32_t Entries, Id, Saved;
    };
    // An id is saved as -3 when it is at least the entry count less ten. With 20 entries the limit
    // is 10, so 9 stays and 10 does not. With 5 entries the limit is -5 and with none it is -10,
    // so even -1 lies above it and is saved as -3.
    const Case cases[] = {{20, 9, 9}, {20, 10, -3}, {20, 19, -3}, {20, -1, -1}, {0, -1, -3}, {5, -1, -3}};
    for (const Case& c : cases) {
        SystemDatabase.tables[1].entries.resize(size_t(c.Entries));
        Game_SystemState state;
        state.CurrentBgmId = c.Id;
        std::vector<uint8_t> bytes = WriteSystemSave(state);
        Game_SystemState read;
        ASSERT_TRUE(Read(bytes, SAVE_FORMAT_LATEST, &read));
        EXPECT_EQ(read.CurrentBgmId, c.Saved) << c.Entries << " " << c.Id;
    }
}

TEST_F(SystemStateSaveTest, OlderFormatsEndEarlier) {
    const Game_SystemState sample = SystemSaveSample();
    // Supplies the initial values that fields beyond the end of an older format must still have.
    const Game_SystemState fresh;
    using Check = std::function<bool(const Game_SystemState&)>;
    struct Row {
        int16_t Format;
        Check Read;     // the last item the format carries
        Check Unread;   // the first item it does not
    };
    // A row marks the end of its format from both sides. For format 102 the follower spacing is
    // read as 3, while the first system string, which comes later, is still empty. This works
    // because the sample differs from the initial value in the fields that are checked. A new
    // format needs a row with the last item it reads and the first one it leaves out.
    const Row rows[] = {
        {97, [&](auto& s) { return s.ScrollLock == sample.ScrollLock; },
         [&](auto& s) { return s.MessageValue == fresh.MessageValue; }},
        {99, [&](auto& s) { return s.WindowModeValue == sample.WindowModeValue; },
         [&](auto& s) { return s.TransitionImageNumber == -1 && s.SavedPartyNames.empty(); }},
        {100, [&](auto& s) { return s.KeyInputValues[1] == 60 && s.PartyShadowNumbers.size() == 6; },
         [&](auto& s) { return s.KeyCodes[1] == 145; }},
        {101, [&](auto& s) { return s.PadBits[2] == 128; }, [&](auto& s) { return s.FollowerSpacing == 2; }},
        {102, [&](auto& s) { return s.FollowerSpacing == 3; }, [&](auto& s) { return s.SystemStrings[0].empty(); }},
        {103, [&](auto& s) { return s.SystemStrings[1] == "second"; }, [&](auto& s) { return s.FrameValue == 0; }},
        {105, [&](auto& s) { return s.FrameValue == 28; }, [&](auto& s) { return s.Volumes[2] == 100; }},
        {107, [&](auto& s) { return s.Volumes[2] == 50; }, [&](auto& s) { return s.BgmFileName.empty(); }},
        {108, [&](auto& s) { return s.BgsValues[2] == 7; }, [&](auto& s) { return s.PanoramaFile.empty(); }},
        {109, [&](auto& s) { return s.CursorVisible == 0; }, [&](auto& s) { return s.FollowFlag == 1; }},
        {118, [&](auto& s) { return s.FollowFlag == 0; }, [&](auto& s) { return s.ReservedTexts[2].empty(); }},
        {120, [&](auto& s) { return s.ReservedTexts[2] == "r"; }, [&](auto& s) { return s.CharacterValue == 0; }},
        {121, [&](auto& s) { return s.CharacterValue == 49; }, [&](auto& s) { return s.TextInputFontType == 1; }},
        {123, [&](auto& s) { return s.TextInputFontType == 3; }, [&](auto& s) { return s.ExtraRouteStep == 0; }},
        {125, [&](auto& s) { return s.ExtraRouteStep == 1; }, [&](auto& s) { return s.LineSpacing == 0; }},
        {127, [&](auto& s) { return s.LineSpacing == 7; }, [&](auto& s) { return s.TileMode == 0; }},
        {128, [&](auto& s) { return s.TileMode == 1; }, [&](auto& s) { return s.TextValue == 5; }},
        {129, [&](auto& s) { return s.TextValue == 9; }, [&](auto& s) { return s.LayerMode == 0; }},
        {130, [&](auto& s) { return s.LayerMode == 1; }, [&](auto& s) { return s.MapSaveValue == 0; }},
        {131, [&](auto& s) { return s.MapSaveValue == 127; }, [&](auto& s) { return s.MoveScales[0] == 100; }},
        {133, [&](auto& s) { return s.ScrollOffset[1] == -32; }, [&](auto& s) { return s.InputFlags[0] == 1; }},
        {135, [&](auto& s) { return s.InputFlags[0] == 0; }, [&](auto& s) { return s.InputFlags[1] == 1; }},
        {136, [&](auto& s) { return s.InputFlags[1] == 0; }, [&](auto& s) { return s.DrawOrderMode == 0; }},
        {137, [&](auto& s) { return s.ScreenFilter.GroupB.BlurTicks == sample.ScreenFilter.GroupB.BlurTicks; },
         [&](auto& s) { return s.MapEffectFlag == 0 && s.LanguageOverride == -1 && s.SaveNote.empty(); }},
    };
    std::vector<uint8_t> bytes = WriteSystemSave(sample);
    for (const Row& row : rows) {
        // A new record for each row, or a value read under another format could pass for one that
        // was read here.
        Game_SystemState read;
        // The bytes of the current format are longer than the older save:
        // the reader stops where the older format ended.
        int32_t position = 0;
        EXPECT_TRUE(Read(bytes, row.Format, &read, false, &position)) << row.Format;
        EXPECT_TRUE(row.Read(read)) << row.Format;
        EXPECT_TRUE(row.Unread(read)) << row.Format;
        // Cut exactly there, the older save still reads whole.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + position);
        Game_SystemState again;
        EXPECT_TRUE(Read(cut, row.Format, &again)) << row.Format;
    }
}

TEST_F(SystemStateSaveTest, Format96SkipsTheOldFieldBeforeTheScrollLock) {
    const Game_SystemState sample = SystemSaveSample();
    const std::vector<uint8_t> current = WriteSystemSave(sample);
    // The first 162 bytes run up to and including the choice flag and are the same in both
    // layouts.
    std::vector<uint8_t> bytes(current.begin(), current.begin() + 162);
    // Four bytes that match no expected value stand for the old field. If they were not skipped,
    // they would be read as the scroll lock.
    bytes.insert(bytes.end(), {0xAA, 0xBB, 0xCC, 0xDD});
    bytes.insert(bytes.end(), current.begin() + 162, current.begin() + 166);
    Game_SystemState read;
    int32_t position = 0;
    ASSERT_TRUE(Read(bytes, 96, &read, false, &position));
    // 162 bytes, 4 skipped and 4 of the scroll lock make 170. Format 96 has nothing after it.
    EXPECT_EQ(position, 170);
    EXPECT_EQ(read.ScrollLock, sample.ScrollLock);
    EXPECT_EQ(read.ChoiceFlag, sample.ChoiceFlag);
}

TEST_F(SystemStateSaveTest, EveryTruncationFails) {
    const int32_t languageBefore = InterfaceLanguage.load();
    const int mouseShownBefore = Tovix::Window_GetMouseDispFlag();
    std::vector<uint8_t> bytes = WriteSystemSave(SystemSaveSample());
    // Runs from an empty buffer to one byte short of the whole, so the end of data falls at each
    // possible place, also in the middle of a number or a string.
    for (size_t size = 0; size < bytes.size(); ++size) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
        Game_SystemState read;
        // The read is live on purpose. The sample hides the cursor, overrides the language and has
        // its filter on, so a reader that applied these before the end was reached would leave a
        // trace. A filter screen made by a failed read would show in the graph count of TearDown.
        EXPECT_FALSE(Read(cut, SAVE_FORMAT_LATEST, &read, true)) << size;
    }
    // A damaged live read changes nothing outside the record.
    EXPECT_EQ(InterfaceLanguage.load(), languageBefore);
    EXPECT_EQ(Tovix::Window_GetMouseDispFlag(), mouseShownBefore);
}

TEST_F(SystemStateSaveTest, OnlyALiveLoadTouchesTheGame) {
    Game_SystemState sample = SystemSaveSample();
    struct Case {
        int32_t Override;
        bool Live;
        int32_t Language;
    };
    // Each case starts from language 1. A live override of 0 gives 0, -7 ends as 0 as well, 5 ends
    // as 1, and -1 leaves the 1 in place. The last case repeats the override 0 without the live
    // flag, and the language stays 1.
    const Case cases[] = {{5, true, 1}, {0, true, 0}, {-7, true, 0}, {-1, true, 1}, {0, false, 1}};
    for (const Case& c : cases) {
        InterfaceLanguage = INTERFACE_LANGUAGE_ENGLISH;
        Tovix::Window_SetCursorVisible(1);
        sample.LanguageOverride = c.Override;
        std::vector<uint8_t> bytes = WriteSystemSave(sample);
        Game_SystemState read;
        ASSERT_TRUE(Read(bytes, SAVE_FORMAT_LATEST, &read, c.Live));
        EXPECT_EQ(InterfaceLanguage.load(), c.Language) << c.Override;
        // The sample saves a hidden cursor, so a live load turns the display flag from 1 to 0.
        EXPECT_EQ(Tovix::Window_GetMouseDispFlag(), c.Live ? 0 : 1) << c.Override;
        // The enabled filter gets its screen on a live load only.
        EXPECT_EQ(read.ScreenFilter.Screen != -1, c.Live) << c.Override;
        // The record does not free its screen when it goes out of scope, so the graph has to be
        // deleted here.
        if (read.ScreenFilter.Screen != -1) GraphicsCalls.DeleteGraph(read.ScreenFilter.Screen);
    }
}

TEST_F(SystemStateSaveTest, DamagedListCountsAreRefused) {
    Game_SystemState sample;
    std::vector<uint8_t> bytes = WriteSystemSave(sample);
    // The party-name count follows the transition flag: 162 + 4 (scroll
    // lock) + 8 + 8 + 1.
    ASSERT_EQ(bytes[183], 0);
    // Byte 186 is the highest of the four count bytes. With 0x7F the count is 2130706432, far more
    // than the data can hold; with 0xFF it is negative. Both must be refused before the list is
    // made larger.
    for (uint8_t high : {0x7F, 0xFF}) {
        std::vector<uint8_t> damaged = bytes;
        damaged[186] = high;
        Game_SystemState read;
        EXPECT_FALSE(Read(damaged, SAVE_FORMAT_LATEST, &read));
        EXPECT_TRUE(read.SavedPartyNames.empty());
    }
}

// The bytes of a record whose saved fields all differ are pinned, so saves
// written before read the same; what is read writes them again.
TEST_F(SystemStateSaveTest, SavedBytesArePinned) {
    Game_SystemState s;
    s.CurrentBgmId = 3;  // below the temporary entries: saved as they are
    s.CurrentBgsId = 5;
    int32_t value = 10;
    Game_ScreenFilterGroup& a = s.ScreenFilter.GroupA;
    Game_ScreenFilterGroup& b = s.ScreenFilter.GroupB;
    // These fields take the values from 10 on in the order listed, so PlayTime gets 10 and
    // LanguageOverride 49. The order is part of the pinned result: moving a field here, or adding
    // one in the middle, changes the digest although the save layout is the same.
    for (int32_t* field :
         {&s.PlayTime, &s.ReservedValue, &s.SkipMode, &s.FontSize, &s.ScrollLock, &s.MessageValue,
          &s.WindowModeValue, &s.TransitionImageNumber, &s.TransitionOptionValue, &s.ChoiceValue,
          &s.PanoramaFollowDivisor, &s.FogFollowDivisor, &s.FrameValue, &s.CharacterValue, &s.TextInputFontType,
          &s.ExtraRouteStep, &s.LineSpacing, &s.TileMode, &s.PictureShowValue, &s.TextValue, &s.LayerMode,
          &s.MapSaveValue, &s.DrawOrderMode, &s.ScreenFilter.Enabled, &a.HsbMode, &b.HsbMode, &a.BlurEnd,
          &a.BlurStart, &a.HsbTicksLeft, &a.HsbTicks, &a.BlurTicksLeft, &a.BlurTicks, &b.BlurEnd, &b.BlurStart,
          &b.HsbTicksLeft, &b.HsbTicks, &b.BlurTicksLeft, &b.BlurTicks, &s.MapEffectFlag, &s.LanguageOverride}) {
        *field = value++;
    }
    // Every element of an array in turn.
    const auto fill = [&](auto& array) {
        // The cast follows the element type, so one helper serves the arrays of bytes, of 16-bit
        // and of 32-bit numbers.
        for (auto& element : array) element = std::remove_reference_t<decltype(element)>(value++);
    };
    fill(s.MessageValues);
    fill(s.Panorama);
    fill(s.Fog);
    fill(s.InputTiming);
    fill(s.TextDisplayValues);
    fill(s.KeyInputValues);
    fill(s.KeyCodes);
    fill(s.PadBits);
    fill(s.Volumes);
    fill(s.BgmValues);
    fill(s.BgsValues);
    fill(s.MoveScales);
    fill(s.ScrollOffset);
    fill(s.ChoiceOffsets);
    fill(a.HsbEnd);
    fill(a.HsbStart);
    fill(b.HsbEnd);
    fill(b.HsbStart);
    fill(s.ToneCurrent);
    fill(s.ToneTarget);
    fill(s.ToneStart);
    fill(s.FlashColor);
    fill(s.MessageWindowValues);
    fill(s.TextInputPosition);
    fill(s.ReservedBytes);
    fill(s.InputFlags);
    // The narrower single fields need loops of their own, since an initializer list of pointers
    // can hold only one type.
    for (int16_t* field : {&s.ToneFramesLeft, &s.ToneFrames, &s.FlashFramesLeft, &s.FlashFrames, &s.PlayerShadow,
                           &s.FollowerSpacing}) {
        *field = int16_t(value++);
    }
    for (uint8_t* field : {&s.LockOverride, &s.ChoiceFlag, &s.TransitionFlag, &s.CursorVisible, &s.FollowFlag}) {
        *field = uint8_t(value++);
    }
    s.DrawShare = 0.25f;
    s.SavedPartyNames = {"p0", "p1", "p2", "p3", "p4", "p5"};
    // The six numbers go on from the running value without raising it; nothing after this line
    // uses it again.
    s.PartyShadowNumbers = {value, value + 1, value + 2, value + 3, value + 4, value + 5};
    s.SystemStrings[0] = "s0";
    s.SystemStrings[1] = "s1";
    s.BgmFileName = "bgm.ogg";
    s.BgsFileName = "bgs.ogg";
    s.PanoramaFile = "panorama.png";
    s.FogFile = "fog.png";
    s.ReservedTexts[0] = "r0";
    s.ReservedTexts[1] = "r1";
    s.ReservedTexts[2] = "r2";
    s.SaveNote = "note";
    s.FontNames = {"f0", "f1", "f2", "f3", "f4", "f5"};
    std::vector<uint8_t> bytes = WriteSystemSave(s);
    EXPECT_EQ(bytes.size(), 652u);
    // The digest stands for the whole content, while the size above tells a longer or shorter
    // layout from changed values. If either differs with the field setup above unchanged, the
    // writer no longer produces the same bytes.
    EXPECT_EQ(SaveBytesDigest(bytes), 0x801DD0E91841CE7Cull);
    Game_SystemState read;
    read.DrawShare = s.DrawShare;  // kept as the running program has them
    read.SkipMode = s.SkipMode;
    int32_t position = 0;
    ASSERT_TRUE(Read(bytes, SAVE_FORMAT_LATEST, &read, false, &position));
    EXPECT_EQ(position, int32_t(bytes.size()));
    // The digest alone checks only the writer. Writing the record that was read ties the reader to
    // the same bytes.
    EXPECT_EQ(WriteSystemSave(read), bytes);
}

}  // namespace

#include "map/PartyScrollCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/Database.h"
#include "game/map/MapTestWorld.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "interpreter/VariableCommands.h"
#include "interpreter/VariableStore.h"
#include "lang/MessageLookup.h"
#include "picture/SystemState.h"

namespace {

constexpr int32_t STRING_VARIABLE = 3000000;

class PartyScrollCommandTest : public MapTestWorld {
protected:
    PartyScrollCommandTest() {
        // Normal variables (type 14) and two string variables (type 4).
        SystemDatabase.tables.assign(16, Game_DatabaseTable());
        SystemDatabase.tables[14].entries.assign(4, Game_DatabaseData());
        SystemDatabase.tables[4].entries.assign(2, Game_DatabaseData());
        SystemDatabase.types.assign(16, Game_DatabaseType());
        InitVariableStore();
        RegisterVariableCommandHandlers();
        SystemState = Game_SystemState();
    }
    ~PartyScrollCommandTest() override {
        SystemDatabase = Game_Database();
        SystemState = Game_SystemState();
    }

    uint8_t Run(int32_t code, std::vector<int32_t> arguments, const std::string& text = "") {
        command_.Arguments = std::move(arguments);
        command_.Arguments.insert(command_.Arguments.begin(), code);
        command_.Texts = {text};
        runner_.CurrentCommand = &command_;
        return code == PARTY_CODE ? RunPartyCommand(runner_) : RunScrollScreenCommand(runner_);
    }
    static void SetSlots(const std::vector<std::string>& names) {
        SetCharacterGraphic(Player, names[0]);
        for (size_t i = 1; i < names.size(); ++i) SetCharacterGraphic(Player.Party[i - 1], names[i]);
    }
    static std::vector<std::string> Slots() {
        std::vector<std::string> names{Player.GraphicName};
        for (const Game_Character& member : Player.Party) names.push_back(member.GraphicName);
        return names;
    }

    Game_EventRunner runner_;
    Game_EventCommand command_;
};

using Names = std::vector<std::string>;

TEST_F(PartyScrollCommandTest, SlotOperationsInsertReplaceAndRemove) {
    SetSlots({"P", "A", "B", "C", "D", "E"});
    // Insert at 1: everyone moves down a slot, the last name is lost.
    EXPECT_EQ(Run(PARTY_CODE, {1, 1}, "N"), COMMAND_DONE);
    EXPECT_EQ(Slots(), (Names{"N", "P", "A", "B", "C", "D"}));
    // Insert at 6 replaces slot 6.
    Run(PARTY_CODE, {1, 6}, "Z");
    EXPECT_EQ(Slots(), (Names{"N", "P", "A", "B", "C", "Z"}));
    Run(PARTY_CODE, {2, 3}, "R");
    Run(PARTY_CODE, {0, 2});
    EXPECT_EQ(Slots(), (Names{"N", "", "R", "B", "C", "Z"}));
    // Removal by name empties every slot that has it, whatever slot is named.
    SetCharacterGraphic(Player.Party[3], "R");
    Run(PARTY_CODE, {3, 99}, "R");
    EXPECT_EQ(Slots(), (Names{"N", "", "", "B", "", "Z"}));
    EXPECT_TRUE(MapFakes().Errors.empty());
}

TEST_F(PartyScrollCommandTest, SlotsOutsideOneToSixAreReportedAndChangeNothingElse) {
    SetSlots({"P", "A", "B", "C", "D", "E"});
    SystemState.PlayerShadow = 0x1203;
    for (Game_Character& member : Player.Party) member.AppliedShadow = 7;
    Run(PARTY_CODE, {2, 0}, "X");
    Run(PARTY_CODE, {1, 7}, "X");
    Run(PARTY_CODE, {0, -4});
    EXPECT_EQ(Slots(), (Names{"P", "A", "B", "C", "D", "E"}));
    ASSERT_EQ(MapFakes().Errors.size(), 3u);
    EXPECT_EQ(MapFakes().Errors[0].rfind(std::string(LookupMessageText(u"キャラ操作エラー：「0」人目以下の値が指定されました")) +
                                             "|" + LookupMessageText(u"この指定は「1」人目以上でなければなりません") + "|",
                                         0),
              0u);
    EXPECT_NE(MapFakes().Errors[1].find(LookupMessageText(u"この指定は「6」人目以下でなければなりません")), std::string::npos);
    // Every follower's shadow is loaded again all the same.
    for (const Game_Character& member : Player.Party) {
        EXPECT_EQ(member.AppliedShadow, -1);
        EXPECT_EQ(member.RangeBytes[0], 0x03);
    }
}

TEST_F(PartyScrollCommandTest, WholePartyOperations) {
    // Compacting keeps the order of the names that are there.
    SetSlots({"A", "", "B", "", "", ""});
    Run(PARTY_CODE, {4 | 0 << 4});
    EXPECT_EQ(Slots(), (Names{"A", "B", "", "", "", ""}));
    // Restoring before anything was saved empties every slot; save then
    // restore brings the six back.
    Run(PARTY_CODE, {4 | 8 << 4});
    EXPECT_EQ(Slots(), (Names{"", "", "", "", "", ""}));
    SetSlots({"1", "2", "3", "4", "5", "6"});
    Run(PARTY_CODE, {4 | 7 << 4});
    EXPECT_EQ(SystemState.SavedPartyNames.size(), 6u);
    Run(PARTY_CODE, {4 | 1 << 4});
    EXPECT_EQ(Slots(), (Names{"", "", "", "", "", ""}));
    Run(PARTY_CODE, {4 | 8 << 4});
    EXPECT_EQ(Slots(), (Names{"1", "2", "3", "4", "5", "6"}));
    // Opacity, trail and follow switches.
    Run(PARTY_CODE, {4 | 5 << 4});
    EXPECT_EQ(Player.Opacity, 0);
    EXPECT_EQ(Player.Party[4].Opacity, 0);
    Run(PARTY_CODE, {4 | 6 << 4});
    EXPECT_EQ(Player.Party[2].Opacity, 255);
    Player.PausedStepDirection = 6;
    Run(PARTY_CODE, {4 | 3 << 4});
    EXPECT_EQ(Player.TrailPaused, 1);
    EXPECT_EQ(Player.PausedStepDirection, 0);
    Run(PARTY_CODE, {4 | 10 << 4});
    EXPECT_EQ(SystemState.FollowFlag, 0);
    Run(PARTY_CODE, {4 | 9 << 4});
    EXPECT_EQ(SystemState.FollowFlag, 1);
}

TEST_F(PartyScrollCommandTest, NamesFromStringVariablesLoseTheirDoubledBackslashes) {
    WriteVariableString(STRING_VARIABLE + 1, "Chara\\\\hero.png");
    Run(PARTY_CODE, {2 | 1 << 8, 1, STRING_VARIABLE + 1});
    EXPECT_EQ(Player.GraphicName, "Chara\\hero.png");
    // A normal variable naming the string variable by its number.
    WriteVariableInt(2000000, STRING_VARIABLE + 1);
    Run(PARTY_CODE, {2 | 1 << 8, 2, 2000000});
    EXPECT_EQ(Player.Party[0].GraphicName, "Chara\\hero.png");
    // The text's backslash code is a backslash too.
    Run(PARTY_CODE, {2, 3}, "a\x01\x02\x01" "b.png");
    EXPECT_EQ(Player.Party[1].GraphicName, "a\\b.png");
}

TEST_F(PartyScrollCommandTest, ScrollByDistanceLockAndBackToThePlayer) {
    LoadEmptyMap(40, 30);
    // Three pixels with the pixel bit: 12 quarter pixels; cells otherwise.
    Run(SCROLL_SCREEN_CODE, {0 | 1 << 9, 3, 0});
    EXPECT_EQ(ActiveMap.ScrollRemainX, 12);
    EXPECT_EQ(runner_.WaitScroll, 0);
    Run(SCROLL_SCREEN_CODE, {0 | 1 << 8, -2, 1});
    EXPECT_EQ(ActiveMap.ScrollRemainX, 2 * 32 * 4);
    EXPECT_EQ(ActiveMap.ScrollDirectionX, 4);
    EXPECT_EQ(ActiveMap.ScrollRemainY, 32 * 4);
    EXPECT_EQ(runner_.WaitScroll, 1);
    Run(SCROLL_SCREEN_CODE, {2});
    EXPECT_EQ(SystemState.ScrollLock, 1);
    Run(SCROLL_SCREEN_CODE, {3});
    EXPECT_EQ(SystemState.ScrollLock, 0);
    // Back to the player at cell (25, 20): the view's corner 15 cells left
    // and 12.5 up, in quarter pixels, from where it stands.
    SetCharacterPosition(Player, 25, 20, false);
    ActiveMap.ScrollX = 100;
    Run(SCROLL_SCREEN_CODE, {1 | 1 << 8});
    EXPECT_EQ(ActiveMap.ScrollRemainX, 2 * (32 * 51 - 640) - 100);
    EXPECT_EQ(ActiveMap.ScrollRemainY, 2 * (32 * 41 - 480));
    EXPECT_EQ(runner_.WaitScroll, 1);
    // Already there: nothing to scroll and nothing to wait for.
    ActiveMap.ScrollX = 2 * (32 * 51 - 640);
    ActiveMap.ScrollY = 2 * (32 * 41 - 480);
    runner_.WaitScroll = 0;
    Run(SCROLL_SCREEN_CODE, {1 | 1 << 8});
    EXPECT_EQ(ActiveMap.ScrollRemainX, 0);
    EXPECT_EQ(ActiveMap.ScrollRemainY, 0);
    EXPECT_EQ(runner_.WaitScroll, 0);
}

TEST_F(PartyScrollCommandTest, BackToThePlayerKeepsToTheMapUnlessItLoops) {
    // A map 20 cells wide that does not loop always gives 0.
    for (int32_t cell : {0, 19, 39}) EXPECT_EQ(PlayerScrollTarget(cell, 640, 0, 20, 20, false), 0) << cell;
    // On a wider map the far edge holds it: 20 cells of view, whatever the screen.
    EXPECT_EQ(PlayerScrollTarget(2 * 39, 800, 0, 30, 20, false), 10 * 32 * 4);
    // A looping map takes the centred place, beyond the edges too; the
    // scroll offset moves it.
    EXPECT_EQ(PlayerScrollTarget(0, 640, 0, 20, 20, true), 2 * (32 - 640));
    EXPECT_EQ(PlayerScrollTarget(0, 640, 5, 20, 20, true), 2 * (32 - 640 - 10));
}

}  // namespace

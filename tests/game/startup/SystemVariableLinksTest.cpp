// The system variables as the game installs them: the active map's view,
// the player between cells, and the key configuration of the state the
// accessed store names; a saved game's store changes that save alone.
#include <string>
#include <vector>

#include "TvGraphics.h"
#include "data/GameFailureHooks.h"
#include "game/map/MapTestWorld.h"
#include "interpreter/SystemVariables.h"
#include "interpreter/VariableStore.h"
#include "lang/MessageLookup.h"
#include "picture/SystemState.h"
#include "startup/GameLinks.h"

namespace {

class SystemVariableMapLinks : public MapTestWorld {
protected:
    void SetUp() override {
        InstallInterpreterLinks();
        keptState_ = VariableStore.SystemState;
        VariableStore.SystemState = &SystemState;
        LoadMap("width 30\nheight 20\n");
    }
    void TearDown() override {
        VariableStore.SystemState = keptState_;
        InstallIdleLinks();
        SystemState = Game_SystemState();
    }
    Game_SystemState* keptState_ = nullptr;
};

// A map 30 cells wide and 20 high, tiles of 32 pixels.
TEST_F(SystemVariableMapLinks, MapViewScrollsTheActiveMapWithinItsEdges) {
    WriteSystemVariable(104, -100);
    EXPECT_EQ(ActiveMap.ScrollX, 0);
    WriteSystemVariable(104, 1000);
    EXPECT_EQ(ActiveMap.ScrollX, 320 * 4);
    EXPECT_EQ(ReadSystemVariable(104), 320);
    WriteSystemVariable(105, 1000);
    EXPECT_EQ(ActiveMap.ScrollY, (5 * 32 + 1) * 4);
    EXPECT_EQ(ReadSystemVariable(105), 161);
    // A looping map reads a view near its right edge as left of 0, and
    // lets the view start left of 0.
    ActiveMap.LoopX = 1;
    ActiveMap.ScrollX = (30 * 32 - 16) * 4;
    EXPECT_EQ(ReadSystemVariable(104), -16);
    WriteSystemVariable(104, -1000);
    EXPECT_EQ(ActiveMap.ScrollX, (1 - 10 * 32) * 4);
    // A saved game's store moves nothing on screen.
    Game_SystemState savedState;
    Game_VariableStore saved;
    saved.SystemState = &savedState;
    {
        Game_AccessedStoreScope scope(saved);
        WriteSystemVariable(104, 100);
        EXPECT_EQ(ReadSystemVariable(104), 0);
    }
    EXPECT_EQ(ActiveMap.ScrollX, (1 - 10 * 32) * 4);
    ActiveMap.MapId = MAP_NO_MAP;
    EXPECT_EQ(ReadSystemVariable(104), 0);
}

TEST_F(SystemVariableMapLinks, PlayerBetweenCellsIsReadAndKept) {
    PlaceAt(Player, 4, 6);
    EXPECT_EQ(ReadSystemVariable(35), 0);
    Player.FineY += 8;
    EXPECT_EQ(ReadSystemVariable(35), 1);
    EXPECT_EQ(Player.Moving, 1);
}

// 85 reads 1 when the drawing is not accelerated: before the library
// starts, as the renderer asked for.
TEST_F(SystemVariableMapLinks, RendererFlagIsTheLibrarys) {
    const int kept = Tovix::Graphics_IsHardwareAccelerated();
    ASSERT_EQ(Tovix::Graphics_SetHardwareRenderingFlag(1), 0);
    EXPECT_EQ(ReadSystemVariable(85), 0);
    Tovix::Graphics_SetHardwareRenderingFlag(0);
    EXPECT_EQ(ReadSystemVariable(85), 1);
    Tovix::Graphics_SetHardwareRenderingFlag(kept);
}

// The key configuration through the installed record: the store's own
// state, the swap, pad codes up to 320, and the range messages in test play.
std::vector<std::string> SysVarLinkErrors;

TEST_F(SystemVariableMapLinks, KeyConfigurationChangesTheAccessedStoresState) {
    SysVarLinkErrors.clear();
    FailureHooks.ShowErrorWindow = [](const char* line, const char*, const char*) { SysVarLinkErrors.push_back(line); };
    const int32_t keptTestPlay = TestPlayFlag, keptLanguage = InterfaceLanguage;
    TestPlayFlag = 1;
    InterfaceLanguage = 0;
    SystemState.KeyCodes[0] = 110;
    SystemState.KeyCodes[1] = 120;
    WriteSystemVariable(52, 120);
    EXPECT_EQ(SystemState.KeyCodes[0], 120);
    EXPECT_EQ(SystemState.KeyCodes[1], 110);
    // Confirm and cancel never end on one button: cancel takes confirm's.
    WriteSystemVariable(56, 301);
    EXPECT_EQ(ReadSystemVariable(55), 302);
    EXPECT_EQ(ReadSystemVariable(56), 301);
    // 316-320 are stored, and read back as no button of 1-15.
    WriteSystemVariable(57, 320);
    EXPECT_EQ(SystemState.PadBits[2], 0x400000);
    EXPECT_EQ(ReadSystemVariable(57), 0);
    SystemState.PadBits[2] = 0x800;
    EXPECT_EQ(ReadSystemVariable(57), 308);
    WriteSystemVariable(55, 321);
    WriteSystemVariable(52, 99);
    ASSERT_EQ(SysVarLinkErrors.size(), 2u);
    EXPECT_NE(SysVarLinkErrors[0].find("(301～320外)"), std::string::npos) << SysVarLinkErrors[0];
    EXPECT_NE(SysVarLinkErrors[1].find("(100～355外)"), std::string::npos) << SysVarLinkErrors[1];
    TestPlayFlag = 0;
    WriteSystemVariable(55, 300);
    EXPECT_EQ(SysVarLinkErrors.size(), 2u);
    // A saved game's store: that save's configuration alone.
    Game_SystemState savedState;
    Game_VariableStore saved;
    saved.SystemState = &savedState;
    {
        Game_AccessedStoreScope scope(saved);
        WriteSystemVariable(55, 303);
        WriteSystemVariable(53, 200);
        EXPECT_EQ(ReadSystemVariable(55), 303);
        EXPECT_EQ(ReadSystemVariable(53), 200);
    }
    EXPECT_EQ(savedState.PadBits[0], 0x40);
    EXPECT_EQ(savedState.PadBits[2], 0x10);
    EXPECT_EQ(savedState.KeyCodes[1], 200);
    EXPECT_EQ(SystemState.PadBits[0], 0x20);
    EXPECT_EQ(SystemState.KeyCodes[1], 110);
    FailureHooks = DefaultFailureHooks;
    TestPlayFlag = keptTestPlay;
    InterfaceLanguage = keptLanguage;
}

}  // namespace

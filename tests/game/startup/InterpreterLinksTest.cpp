// The interpreter's records as the game fills them, answered from the active
// map, its events and the player.
#include <tuple>

#include "game/map/MapTestWorld.h"
#include "interpreter/CommandTable.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/SoundCommand.h"
#include "interpreter/VariableCommands.h"
#include "interpreter/VariableStore.h"
#include "map/MoveRoute.h"
#include "picture/SystemState.h"
#include "startup/GameIni.h"
#include "startup/GameLinks.h"
#include "startup/SystemCommand.h"

namespace {

class InterpreterLinks : public MapTestWorld {
protected:
    void SetUp() override {
        InstallInterpreterLinks();
        // Event 3: page 0 (two commands) holds; page 1 (none) does not.
        LoadMap("width 20\nheight 20\nevent 2\n  id 3\n  x 2\n  y 2\n  page 2\n    graphic a.png\n"
                "    options 0 3 3 3 0 2\n    command 2\n      arguments 101\n      arguments 0\n"
                "    graphic b.png\n    conditions 33 0 0 0\n    left 1500001 0 0 0\n    right 1 0 0 0\n"
                "    command 0\n  id 9\n  x 8\n  y 2\n");
    }
    void TearDown() override {
        InstallIdleLinks();
        SystemState = Game_SystemState();
    }
};

TEST_F(InterpreterLinks, TheInterpreterSeesEventsCommandsAndRuns) {
    const Game_InterpreterMap& map = InterpreterMap;
    EXPECT_EQ(map.CurrentMapId(), 1);
    EXPECT_EQ(map.MapEventCount(), 2);
    EXPECT_EQ(map.MapEventIdAt(1), 9);
    EXPECT_FALSE(map.MapEventExists(4));
    ASSERT_NE(map.MapEventCommands(3), nullptr);
    EXPECT_EQ(map.MapEventCommands(3)->size(), 2u);
    EXPECT_EQ(map.MapEventPageCount(3), 2);
    EXPECT_EQ(map.MapEventPageCommands(3, 1)->size(), 0u);
    EXPECT_EQ(map.MapEventPageCommands(3, 2), nullptr);
    // Facing the player for a run, and back afterwards.
    Game_Event& e = EventById(3);
    e.Direction = 8;
    PlaceAt(Player, 4, 8);
    map.TurnMapEventForRun(3);
    EXPECT_EQ(e.Direction, 2);
    EXPECT_EQ(e.DirectionBeforeRun, 8);
    map.TurnMapEventForRun(3);
    EXPECT_EQ(e.DirectionBeforeRun, 8);
    map.RestoreMapEventDirection(3);
    EXPECT_EQ(e.Direction, 8);
    EXPECT_EQ(e.FacingPlayerForRun, 0);
    // Erasing at once and over frames.
    e.Opacity = 200;
    map.StartMapEventErase(3, 10);
    EXPECT_EQ(e.EraseFadeOpacity, 200);
    EXPECT_TRUE(map.MapEventErasing(3));
    map.StartMapEventErase(9, 0);
    EXPECT_EQ(EventById(9).Opacity, 0);
    // Forced routes, one extra step with the system setting.
    EXPECT_FALSE(map.AnyForcedRouteActive());
    SystemState.ExtraRouteStep = 1;
    map.GiveForcedRoute(-3, Game_MoveRoute{{0, 3, 3, 3, 3, 0}, {{ROUTE_HEIGHT, {4}, ""}, {ROUTE_WAIT, {3}, ""}}});
    EXPECT_EQ(Player.Party[0].Height, 4);
    EXPECT_TRUE(map.AnyForcedRouteActive());
    EXPECT_TRUE(map.CharacterRouteActive(-3));
    EXPECT_EQ(map.CharacterNumber(-4), -4);
    // Tiles and shake.
    ActiveMap.TileFlagsOriginal = {0, 5};
    ActiveMap.TileFlags = ActiveMap.TileFlagsOriginal;
    map.SetTileFlag(1, 9);
    map.SetTileFlag(7, 9);
    EXPECT_EQ(ActiveMap.TileFlags, (std::vector<int32_t>{0, 9}));
    map.RestoreTileFlags();
    EXPECT_EQ(ActiveMap.TileFlags[1], 5);
    map.StartMapShake(1, 4, 8, 11);
    EXPECT_EQ(ActiveMap.MapShakeAmplitudeX, 4);
    EXPECT_EQ(ActiveMap.MapShakeFramesX, 11);
    map.StopMapShake();
    EXPECT_EQ(ActiveMap.MapShakeFramesX, 0);
}

TEST_F(InterpreterLinks, CharacterFieldsForTheVariableAccess) {
    Game_Character* e = VariableAccessHooks.FindMapEvent(3);
    ASSERT_EQ(e, &EventById(3));
    EXPECT_EQ(VariableAccessHooks.FindPartyMember(0), &Player);
    EXPECT_EQ(VariableAccessHooks.FindPartyMember(5), &Player.Party[4]);
    EXPECT_EQ(VariableAccessHooks.FindPartyMember(6), nullptr);
    e->CellX = 9;
    e->PixelOffsetY = 3;
    const int32_t expected[] = {4, 2, 9, 4, 0, 0, 2, 0, 3, 0};
    for (int32_t field = 0; field < 10; ++field) EXPECT_EQ(VariableAccessHooks.ReadCharacterField(e, field), expected[field]);
    VariableAccessHooks.WriteCharacterField(e, true, 3, 0, 6);
    EXPECT_EQ(e->CellX, 12);
    e->EightDirections = 0;
    VariableAccessHooks.WriteCharacterField(e, true, 3, 6, 9);
    EXPECT_EQ(e->Direction, 2);
    Player.EightDirections = 0;
    VariableAccessHooks.WriteCharacterField(&Player, false, 0, 6, 7);
    EXPECT_EQ(Player.Direction, 8);
    Player.EightDirections = 1;
    VariableAccessHooks.WriteCharacterField(&Player, false, 0, 6, 55);
    EXPECT_EQ(Player.Direction, 9);
    VariableAccessHooks.WriteCharacterField(&Player, false, 0, 6, 5);
    EXPECT_EQ(Player.Direction, 2);
    VariableAccessHooks.WriteCharacterField(&Player, false, 0, 5, 300);
    EXPECT_EQ(Player.RangeBytes[0], 44);
    EXPECT_EQ(SystemState.PlayerShadow, 300);
    VariableAccessHooks.WriteCharacterField(&Player.Party[1], false, 2, 5, 7);
    EXPECT_EQ(SystemState.PartyShadowNumbers[1], 7);
    PlaceAt(Player, 4, 4);
    VariableAccessHooks.WriteCharacterField(&Player, false, 0, 7, 20);
    EXPECT_EQ(Player.CellX, 5);
    EXPECT_EQ(Player.PixelOffsetX, 4);
    VariableAccessHooks.WriteGraphicName(e, "b$.png");
    EXPECT_EQ(VariableAccessHooks.ReadGraphicName(e), "b$.png");
    EXPECT_EQ(e->GraphicKind, GRAPHIC_KIND_DOLLAR);
}

}  // namespace

namespace {

TEST_F(InterpreterLinks, TileCellsOfTheActiveMap) {
    const Game_InterpreterMap& map = InterpreterMap;
    map.SetMapCellValue(1, 3, 4, 400214);
    EXPECT_EQ(ActiveMap.MapData.Layers[1][3][4], 400214);
    EXPECT_EQ(map.MapCellValue(1, 3, 4), 400214);
    // Outside the map and its three layers nothing is read or written.
    const auto layers = ActiveMap.MapData.Layers;
    for (const auto& [layer, x, y] : {std::tuple{0, 20, 0}, {0, 0, -1}, {3, 0, 0}, {-1, 0, 0}}) {
        map.SetMapCellValue(layer, x, y, 7);
        EXPECT_EQ(map.MapCellValue(layer, x, y), 0);
    }
    EXPECT_EQ(ActiveMap.MapData.Layers, layers);
}

// System strings 20 and 21 are Game.ini's own proxy values, which the
// download worker reads: a game that sets a proxy downloads through it.
TEST_F(InterpreterLinks, ProxySystemStringsAreTheGameIniValues) {
    const std::string keptProxy = Proxy, keptPort = ProxyPort;
    Game_SystemState* const keptState = VariableStore.SystemState;
    VariableStore.SystemState = &SystemState;
    Proxy = "ini-host";
    ProxyPort = "81";
    EXPECT_EQ(ReadSystemString(20), "ini-host");
    EXPECT_EQ(ReadSystemString(21), "81");
    WriteSystemString(20, "NO");
    WriteSystemString(21, "8080");
    EXPECT_EQ(Proxy, "NO");
    EXPECT_EQ(ProxyPort, "8080");
    VariableStore.SystemState = keptState;
    Proxy = keptProxy;
    ProxyPort = keptPort;
}

// File names go through the value-only expansion: the backslashes of a path
// stay (a full expansion read "\E" and "\N" as escapes and dropped them), a
// value escape is replaced, and a map event's self variable is that of the
// map on screen.
TEST_F(InterpreterLinks, FileNamesKeepTheirBackslashesAndTakeTheirValues) {
    InitVariableStore();
    RegisterVariableCommandHandlers();
    VariableStore.MapNumberOverride = 1;
    WriteVariableInt(VARIABLE_ID_MAP_SELF + 3 * 10, 42);
    Game_EventRunner runner;
    runner.EventId = 3;
    runner.JobMapId = 5;  // the event's own map is not the one on screen
    static std::vector<std::string> names;
    names.clear();
    InterpreterSound.RunSoundOperation = [](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const std::string& name) {
        names.push_back(name);
        return -10;
    };
    Game_EventCommand command;
    command.Arguments = {140, 2 << 24, 0, 0, 0, 0, 0, 0};
    runner.CurrentCommand = &command;
    for (const char* text : {"SE\\Explosion.ogg", "BGM\\Night.ogg", "BGM/\\self[0].ogg"}) {
        command.Texts = {text};
        RunSoundCommand(runner);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"SE\\Explosion.ogg", "BGM\\Night.ogg", "BGM/42.ogg"}));
    // The system command's tile-image entry keeps its path the same way.
    command.Arguments = {SYSTEM_COMMAND_CODE, 20};
    command.Texts = {"Tile\\Night.png=>1,0,0/1,1"};
    RunSystemCommand(runner);
    ASSERT_EQ(SystemState.TileImageFiles.size(), 3u);
    EXPECT_EQ(SystemState.TileImageFiles[2], "Tile\\Night.png");
    InitVariableStore();
    RegisterVariableCommandHandlers();
}

}  // namespace

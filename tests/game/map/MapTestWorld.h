// A small map world for the map tests: a map built from the game-data text
// form with tile flags given per test, the player and events built from it,
// and fakes for everything the map reads from the rest of the game (state
// values, the main runner's job, input, random numbers, variables, sound,
// error windows). Everything goes back to its default on destruction.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "GameDataText.h"
#include "data/BasicInfo.h"
#include "data/GameFailureHooks.h"
#include "data/SaveBuffer.h"
#include "interpreter/EventRunner.h"
#include "interpreter/VariableStore.h"
#include "map/ActiveMap.h"
#include "map/MapHooks.h"
#include "map/MapSettings.h"
#include "map/Player.h"
#include "common/GameGlobals.h"
#include "startup/GameLinks.h"

// Gives every saved field of the character a value of its own, counting up
// from `seed`, so that two saved fields that change places change the
// bytes. Speeds and the step size stay inside the ranges a read keeps.
inline void FillSavedCharacterFields(Game_Character& c, int32_t seed) {
    int32_t value = seed;
    for (int32_t* field : {&c.Id, &c.CellX, &c.CellY, &c.Height, &c.TileGraphic, &c.CycleColor, &c.CyclePeriod,
                           &c.CyclePhase, &c.CycleMode, &c.FadeTarget, &c.FadeDuration, &c.FadeFrames,
                           &c.PatternOverride, &c.PixelOffsetX, &c.PixelOffsetY, &c.KeepAnimating}) {
        *field = value++;
    }
    for (int16_t* field : {&c.Opacity, &c.BlendMode, &c.Direction, &c.Pattern, &c.MoveType, &c.Frequency,
                           &c.RouteIndex, &c.SavedRouteIndex}) {
        *field = int16_t(value++);
    }
    for (uint8_t* field : {&c.Erased, &c.ForcedRouteActive, &c.PassThrough, &c.DirectionFixed, &c.AlwaysOnTop,
                           &c.FacingPlayerForRun, &c.WalkAnimation, &c.StepAnimation, &c.SpriteFlag}) {
        *field = uint8_t(value++);
    }
    c.Speed = int16_t(seed % 3 + 4);
    c.AnimationSpeed = int16_t(seed % 3 + 1);
    c.StepSize = 2;
    c.ExtraValues = {value, -value, value + 1};
    SetCharacterGraphic(c, "chara" + std::to_string(seed) + "$.png");
    for (uint8_t& option : c.Route.Options) option = uint8_t(value++);
    c.Route.Commands = {Game_MoveCommand{21, {value, value + 1}, "route"}, Game_MoveCommand{3, {}, ""}};
    c.SavedRoute.Options[3] = uint8_t(value++);
    c.SavedRoute.Commands = {Game_MoveCommand{47, {-value}, "saved"}};
    SetCharacterOverlayGraphic(c, "over" + std::to_string(seed) + ".png", 2);
    SetCharacterOverlayGraphic(c, "top.png", 4);
}

struct MapTestFakes {
    Game_MapSystemValues Values;
    bool MainRunnerJob = false;
    bool HeldByScreen = false;
    Game_MapInput Input;
    // Drawn in order; 0 once empty.
    std::deque<int32_t> RandomNumbers;
    std::vector<std::string> Errors;
    std::vector<std::pair<int32_t, int32_t>> VariableWrites;
    std::vector<std::vector<int32_t>> Sounds;
    std::vector<int32_t> SceneStates;
    int32_t VariableValue = 0;
    // Called instead of a parallel runner's frame.
    void (*RunnerFrame)(Game_EventRunner&) = nullptr;
    int32_t RunnerFrames = 0;
};

inline MapTestFakes& MapFakes() {
    static MapTestFakes fakes;
    return fakes;
}

class MapTestWorld : public ::testing::Test {
protected:
    MapTestWorld() {
        MapFakes() = MapTestFakes();
        BasicInfo = Game_BasicInfo();
        TileSize = 32;
        ScreenWidth = 640;
        ScreenHeight = 480;
        ScreenMagnification = 1;
        FrameStep = 1;
        // A game run earlier in the process may leave soft mode on, which
        // draws the panorama at 254 and caps the fog's opacity there.
        SoftModeFlag = 0;
        EventStopFlag = false;
        KeepCharacterSettings = false;
        ResetAnimationThresholds();
        // The game's record, with fakes over what the tests watch.
        InstallMapLinks();
        MapHooks.SystemValues = [] { return MapFakes().Values; };
        MapHooks.MainRunnerHasJob = [] { return MapFakes().MainRunnerJob; };
        MapHooks.PlayerHeldByScreen = [] { return MapFakes().HeldByScreen; };
        MapHooks.Input = [] { return MapFakes().Input; };
        MapHooks.Random = [] {
            std::deque<int32_t>& numbers = MapFakes().RandomNumbers;
            if (numbers.empty()) return 0;
            const int32_t next = numbers.front();
            numbers.pop_front();
            return next;
        };
        MapHooks.ReadVariable = [](int32_t identifier) {
            return identifier < 1000000 ? identifier : MapFakes().VariableValue;
        };
        MapHooks.WriteVariable = [](int32_t identifier, int32_t value) {
            MapFakes().VariableWrites.push_back({identifier, value});
        };
        MapHooks.PlayOrStopSound = [](int32_t kind, int32_t number, int32_t fade, int32_t start, int32_t selector) {
            MapFakes().Sounds.push_back({kind, number, fade, start, selector});
        };
        MapHooks.SetSceneState = [](int32_t state) { MapFakes().SceneStates.push_back(state); };
        MapHooks.RunRunnerFrame = [](Game_EventRunner& runner) {
            ++MapFakes().RunnerFrames;
            if (MapFakes().RunnerFrame) MapFakes().RunnerFrame(runner);
        };
        MapHooks.EventLocation = [] { return std::string("location"); };
        FailureHooks.ShowErrorWindow = [](const char* line1, const char* line2, const char* line3) {
            MapFakes().Errors.push_back(std::string(line1) + "|" + line2 + "|" + line3);
        };
        ActiveMap = Game_ActiveMap();
        Player = Game_Player();
        SaveBuffer = Game_SaveBuffer();
    }
    ~MapTestWorld() override {
        MapHooks = IdleMapHooks;
        FailureHooks = DefaultFailureHooks;
        ActiveMap = Game_ActiveMap();
        Player = Game_Player();
        BasicInfo = Game_BasicInfo();
        SaveBuffer = Game_SaveBuffer();
        VariableStore = Game_VariableStore();
        EventStopFlag = false;
        ResetAnimationThresholds();
    }

    // Builds the active map from the text form; every tile index gets the
    // flags given (index 0 the empty tile), others none. Events are built
    // as a map load builds them.
    static void LoadMap(const std::string& text, std::vector<int32_t> flags = {0}) {
        std::string error;
        Game_MapData data;
        ASSERT_TRUE(GameDataWriter::MapFromText(text, &data, &error)) << error;
        ActiveMap.MapId = 1;
        ActiveMap.MapData = std::move(data);
        ActiveMap.TileFlags = std::move(flags);
        ActiveMap.TileTags.assign(ActiveMap.TileFlags.size(), 0);
        ActiveMap.Events.clear();
        for (const Game_MapEventData& record : ActiveMap.MapData.Events) ActiveMap.Events.emplace_back(1, record);
    }

    // An empty map of the size (no events).
    static void LoadEmptyMap(int32_t width, int32_t height, std::vector<int32_t> flags = {0}) {
        LoadMap("width " + std::to_string(width) + "\nheight " + std::to_string(height) + "\n", std::move(flags));
    }

    // Sets one cell (cell coordinates) of a layer to the tile index: 0 the
    // empty tile, 1-31 an autotile, 32 on the tile set's tiles.
    static void SetTile(int32_t layer, int32_t x, int32_t y, int32_t tileIndex) {
        const int32_t cell = tileIndex < 32 ? (tileIndex + 1) * MAP_EMPTY_CELL : tileIndex - 32;
        ActiveMap.MapData.Layers[size_t(layer)][size_t(x)][size_t(y)] = cell;
    }

    static Game_Event& EventById(int32_t id) {
        const int32_t index = FindActiveMapEventIndex(ActiveMap, id);
        EXPECT_GE(index, 0);
        return ActiveMap.Events[size_t(index)];
    }

    static void PlaceAt(Game_Character& c, int32_t halfX, int32_t halfY) {
        c.CellX = halfX;
        c.CellY = halfY;
        c.FineX = CharacterTargetFineX(c);
        c.FineY = CharacterTargetFineY(c);
    }

    // Runs frames of character movement until it stands (at most `limit`).
    static int32_t GlideToRest(Game_Character& c, int32_t limit = 200) {
        int32_t frames = 0;
        while (frames < limit && (IsCharacterBetweenCells(c) || IsCharacterJumping(c))) {
            UpdateCharacterMovement(c);
            ++frames;
        }
        return frames;
    }
};

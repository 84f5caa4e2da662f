// The map's view of the system and run-time state: the values it reads, the
// panorama an operation stores, when the screen holds the player, and the
// live events a loaded save drops.
#include <gtest/gtest.h>

#include "map/ActiveMap.h"
#include "map/MapSystemState.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"

namespace {

TEST(MapSystemState, TheValuesAreTheStatesAndMissingPartyShadowsAreNone) {
    Game_SystemState state;
    state.MoveScales[0] = 70;
    state.MoveScales[1] = 80;
    state.ScrollOffset[0] = -3;
    state.ScrollOffset[1] = 4;
    state.PlayerShadow = 2;
    state.PartyShadowNumbers = {5, 6};
    state.LayerMode = 1;
    state.MapSaveValue = 1;
    state.CurrentBgsId = 9;
    const Game_MapSystemValues values = MapSystemValuesOf(state);
    EXPECT_EQ(values.DiagonalSpeedPercentX, 70);
    EXPECT_EQ(values.DiagonalSpeedPercentY, 80);
    EXPECT_EQ(values.CameraOffsetX, -3);
    EXPECT_EQ(values.CameraOffsetY, 4);
    EXPECT_EQ(values.PlayerShadow, 2);
    const int32_t shadows[5] = {5, 6, -1, -1, -1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(values.PartyShadows[i], shadows[i]) << i;
    EXPECT_EQ(values.ExtraRowsSetting, 1);
    EXPECT_EQ(values.LeaveCellsOutOfSaves, 1);
    EXPECT_EQ(values.CurrentBgs, 9);
}

TEST(MapSystemState, APanoramaKeepsWhatWasNotGivenAndHoldsTheDivisorWithin999) {
    Game_SystemState state;
    Game_RuntimeState runtime;
    state.PanoramaFile = "old.png";
    Game_MapPanorama panorama;
    panorama.Number = 4;
    panorama.FileText = "new.png";
    panorama.SpeedX = 3;
    panorama.SpeedY = -2;
    panorama.FollowDivisor = 5000;
    panorama.TextChanged = 1;
    StoreMapPanorama(state, runtime, panorama, true, false);
    EXPECT_EQ(state.Panorama[0], 4);
    EXPECT_EQ(state.PanoramaFile, "old.png") << "no text given";
    EXPECT_EQ(runtime.PanoramaTextChanged, 0);
    StoreMapPanorama(state, runtime, panorama, false, true);
    EXPECT_EQ(state.PanoramaFile, "new.png");
    EXPECT_EQ(state.Panorama[1], 3);
    EXPECT_EQ(state.Panorama[2], -2);
    EXPECT_EQ(state.PanoramaFollowDivisor, 999);
    EXPECT_EQ(runtime.PanoramaTextChanged, 1);
    panorama.FollowDivisor = -5000;
    StoreMapPanorama(state, runtime, panorama, false, true);
    EXPECT_EQ(state.PanoramaFollowDivisor, -999);
}

TEST(MapSystemState, AMessageOrATransitionHoldsThePlayer) {
    Game_RuntimeState runtime;
    EXPECT_FALSE(ScreenHoldsPlayer(runtime));
    runtime.BusyFlag = 1;
    EXPECT_TRUE(ScreenHoldsPlayer(runtime));
    runtime.BusyFlag = 0;
    runtime.SetTransitionRunning(true);
    EXPECT_TRUE(ScreenHoldsPlayer(runtime));
}

// A save loaded into the running game drops the map's live events under a
// new generation, so that a reference taken before finds them gone.
TEST(MapSystemState, ALoadedSaveDropsTheLiveEventsUnderANewGeneration) {
    Game_ActiveMap map;
    map.Events.resize(3);
    map.ParallelCommonEvents.resize(2);
    const uint32_t generation = map.EventsGeneration;
    DropActiveMapEvents(map);
    EXPECT_TRUE(map.Events.empty());
    EXPECT_TRUE(map.ParallelCommonEvents.empty());
    EXPECT_EQ(map.EventsGeneration, generation + 1);
}

}  // namespace

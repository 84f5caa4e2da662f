/*
 * Drives the player through UpdatePlayer with faked input and checks the steps taken, the
 * followers, the events started, the wrap on a looping map and the save bytes. The fixture loads
 * an empty map and its tests work on shared globals: MapFakes() supplies input and holds,
 * ActiveMap the tiles and events, and Player the result. Player positions count half cells while
 * events and tiles are placed in whole cells, so an event at x 5 stands at half cell 10.
 */
#include "MapTestWorld.h"
#include "game/data/SaveBytes.h"
#include "map/MoveRoute.h"

namespace {

constexpr int32_t PLAYER_TEST_COUNTER = 40;

class MapPlayer : public MapTestWorld {
protected:
    void SetUp() override {
        std::vector<int32_t> table(PLAYER_TEST_COUNTER + 1, 0);
        // 0xF blocks the tile in every direction, so the player can reach across it but never
        // stand on it.
        table[PLAYER_TEST_COUNTER] = 0x80 | 0xF;
        LoadEmptyMap(30, 30, table);
        Player.GraphicName = "hero.png";
    }
    // Holds the direction until the player has taken `steps` more steps.
    static void WalkSteps(int32_t direction, int32_t steps) {
        MapFakes().Input.Direction8 = direction;
        // The frame limit ends the loop when the way is blocked and no step ever comes.
        for (int32_t frame = 0; frame < 1000 && steps > 0; ++frame) {
            const int32_t x = Player.CellX;
            const int32_t y = Player.CellY;
            UpdatePlayer(Player, true, true);
            // The cell changes as soon as a step begins and the glide follows, so a changed cell
            // counts one step.
            if (Player.CellX != x || Player.CellY != y) --steps;
        }
        // The direction is released before the glide is run out; otherwise the next step would
        // start as soon as this one ends.
        MapFakes().Input.Direction8 = 0;
        while (IsCharacterBetweenCells(Player)) UpdatePlayer(Player, true, true);
    }
};

TEST_F(MapPlayer, InputStepsUnlessAJobOrAWindowHoldsThePlayer) {
    PlaceAt(Player, 10, 10);
    MapFakes().Input.Direction8 = 6;
    UpdatePlayer(Player, true, false);
    EXPECT_EQ(Player.CellX, 11);
    EXPECT_EQ(Player.Direction, 6);
    UpdatePlayer(Player, true, false);  // still gliding: no new step
    EXPECT_EQ(Player.CellX, 11);
    PlaceAt(Player, 10, 10);
    MapFakes().MainRunnerJob = true;
    UpdatePlayer(Player, true, true);
    EXPECT_EQ(Player.CellX, 10);
    // The forced route still runs during a job.
    StartForcedMoveRoute(Player, Game_MoveRoute{{0, 3, 3, 3, 3, 0}, {{ROUTE_WAIT, {1}, ""}, {2, {}, ""}}});
    // Two updates are needed because the route opens with a wait of 1 before the step from 10 to
    // 11.
    UpdatePlayer(Player, true, true);
    UpdatePlayer(Player, true, true);
    EXPECT_EQ(Player.CellX, 11);
    MapFakes().MainRunnerJob = false;
    MapFakes().HeldByScreen = true;
    // The glide must be over first, since a gliding player takes no new step anyway and the hold
    // would go untested.
    GlideToRest(Player);
    UpdatePlayer(Player, true, true);
    UpdatePlayer(Player, true, true);
    EXPECT_EQ(Player.CellX, 11);
}

TEST_F(MapPlayer, InputLocksTurnADiagonalIntoItsOpenPart) {
    PlaceAt(Player, 10, 10);
    MapFakes().Input.Direction8 = 1;
    MapFakes().Input.KeyEnabled[1] = 0;  // left locked
    // Direction 1 is down-left; with left locked only down remains, so (10, 10) becomes (10, 11).
    UpdatePlayer(Player, true, false);
    EXPECT_EQ(Player.CellX, 10);
    EXPECT_EQ(Player.CellY, 11);
    GlideToRest(Player);
    MapFakes().Input.KeyEnabled[0] = 0;  // and down
    UpdatePlayer(Player, true, false);
    EXPECT_EQ(Player.CellY, 11);
    // Four movement directions read the four-way input.
    BasicInfo.Bytes[BASIC_BYTE_MOVE_DIRECTIONS] = 4;
    // Replaces the whole input, key locks included, with its defaults.
    MapFakes().Input = Game_MapInput();
    MapFakes().Input.Direction8 = 9;
    // The two inputs disagree on purpose: from (10, 11) the 9 would lead to (11, 10), the 8 leads
    // to (10, 10).
    MapFakes().Input.Direction4 = 8;
    UpdatePlayer(Player, true, false);
    EXPECT_EQ(Player.CellX, 10);
    EXPECT_EQ(Player.CellY, 10);
}

TEST_F(MapPlayer, FollowersRepeatTheTrailAtTheirSpacing) {
    PlaceAt(Player, 10, 10);
    SyncPartyPositions(Player);
    EXPECT_EQ(Player.Trail.size(), 100u);
    std::vector<int32_t> secondMemberSteps;
    const std::vector<int32_t> walk = {6, 6, 6, 2, 2, 4, 4};
    for (int32_t direction : walk) {
        const int32_t x = Player.Party[1].CellX;
        const int32_t y = Player.Party[1].CellY;
        WalkSteps(direction, 1);
        const Game_Character& member = Player.Party[1];
        // LastStepDirection keeps its old value while a member stands still, so 0 is recorded
        // unless the cell changed.
        secondMemberSteps.push_back(member.CellX != x || member.CellY != y ? member.LastStepDirection : 0);
    }
    // Spacing 2: member 2 repeats the player's step from four steps before.
    EXPECT_EQ(secondMemberSteps, (std::vector<int32_t>{0, 0, 0, 0, 6, 6, 6}));
    // Seven steps later the trail is no longer than before, so its length stays fixed while
    // walking.
    EXPECT_EQ(Player.Trail.size(), 100u);
    // The first member trails by two steps: after step 7 it has repeated step 5, which went down
    // (2).
    EXPECT_EQ(Player.Party[0].LastStepDirection, 2);
    EXPECT_EQ(Player.Party[0].Speed, Player.Speed);
}

TEST_F(MapPlayer, ContactRangeOfAnEventTouchEvent) {
    LoadMap("width 30\nheight 30\nevent 1\n  id 1\n  x 5\n  y 5\n  page 1\n    graphic e.png\n    trigger 4\n"
            "    options 0 3 3 3 0 2\n    extra 0 1 1\n");
    Game_Event& e = EventById(1);
    // The event stands at half cell (10, 10). It answers up to two half cells away sideways but
    // only one up or down.
    const std::tuple<int32_t, int32_t, bool> cases[] = {
        {12, 10, true}, {8, 10, true}, {13, 10, false}, {7, 10, false}, {10, 11, true}, {10, 9, true}, {10, 12, false},
    };
    for (const auto& [x, y, starts] : cases) {
        // Started would otherwise stay 1 from an earlier case and spoil the next one.
        e.Started = 0;
        PlaceAt(Player, x, y);
        // The table is indexed by trigger, so only entry 4 is set to match the event's trigger 4.
        EXPECT_EQ(StartEventsAtPlayer(Player, Game_TriggerTable{{0, 0, 0, 0, 1}}), starts) << x << "," << y;
        EXPECT_EQ(e.Started, starts ? 1 : 0);
    }
    MapFakes().MainRunnerJob = true;
    // This spot is well within range, which leaves the running job as the only reason to refuse.
    PlaceAt(Player, 10, 10);
    EXPECT_FALSE(StartEventsAtPlayer(Player, Game_TriggerTable{{0, 0, 0, 0, 1}}));
}

TEST_F(MapPlayer, ActionKeyStartsTheEventUnderfootAndTheOneInFront) {
    LoadMap("width 30\nheight 30\nevent 3\n  id 1\n  x 5\n  y 5\n"
            "  id 2\n  x 5\n  y 4\n  page 1\n    graphic e.png\n    options 0 3 3 3 0 2\n"
            "  id 3\n  x 8\n  y 3\n  page 1\n    graphic e.png\n    options 0 3 3 3 0 2\n",
            std::vector<int32_t>(PLAYER_TEST_COUNTER + 1, 0));
    // The map was loaded with an all-zero flag table, so the counter's flags have to be set again.
    ActiveMap.TileFlags[PLAYER_TEST_COUNTER] = 0x80 | 0xF;
    Player.StepSize = 2;  // whole-cell steps: the spot in front is a cell away
    PlaceAt(Player, 10, 10);
    Player.Direction = 8;
    MapFakes().Input.DecidePressed = 1;
    UpdatePlayer(Player, true, false);
    EXPECT_EQ(EventById(1).Started, 1);
    EXPECT_EQ(EventById(2).Started, 1);
    EXPECT_EQ(EventById(3).Started, 0);
    // Across a counter (flag 0x80) the event one cell beyond answers.
    SetTile(0, 8, 4, PLAYER_TEST_COUNTER);  // half cells (16-17, 8-9)
    PlaceAt(Player, 16, 10);
    // The player still faces up from (16, 10): the counter is at row 8 and event 3 behind it at
    // row 6.
    EXPECT_TRUE(StartEventInFront(Player, Game_TriggerTable{{1, 0, 0, 0, 0}}));
    EXPECT_EQ(EventById(3).Started, 1);
    // A locked decide key starts nothing.
    EventById(3).Started = 0;
    MapFakes().Input.KeyEnabled[4] = 0;
    UpdatePlayer(Player, true, false);
    EXPECT_EQ(EventById(3).Started, 0);
}

TEST_F(MapPlayer, LoopingMapBringsThePlayerBackWithTheView) {
    ActiveMap.LoopX = 1;
    // The map is 30 cells or 60 half cells wide, so 59 is the last column and a step right wraps
    // to 0.
    PlaceAt(Player, 59, 10);
    ActiveMap.ScrollX = 50 * 32 * 2;
    MapFakes().Input.Direction8 = 6;
    // One step covers 64 quarter pixels at 8 a frame, so eight frames end it exactly and no second
    // step begins.
    for (int32_t frame = 0; frame < 8; ++frame) UpdatePlayer(Player, true, true);
    EXPECT_EQ(Player.CellX, 0);
    EXPECT_EQ(Player.FineX, 0);
    // The view moves back by the same map width as the player, 30 * 32 * 4 = 3840, from 3200 to
    // -640. Without this the picture would jump at the seam.
    EXPECT_EQ(ActiveMap.ScrollX, 50 * 32 * 2 - 30 * 32 * 4);
}

TEST_F(MapPlayer, SaveRoundTripAndRefusals) {
    PlaceAt(Player, 6, 8);
    Player.TrailPaused = 1;
    Player.Trail = {2, 4, 6};
    Player.StepLogA = {3, -4};
    Player.StepLogB = {5, 6};
    Player.Party[2].Direction = 4;
    // The counting pass stores nothing but yields the size, so the buffer for the real write fits
    // exactly.
    SaveBuffer.StartCounting();
    WritePlayerToSave(SaveBuffer, Player);
    std::vector<uint8_t> bytes(size_t(SaveBuffer.Position));
    SaveBuffer.StartWriting(bytes.data(), int32_t(bytes.size()));
    ASSERT_TRUE(WritePlayerToSave(SaveBuffer, Player));
    Game_Player read;
    SaveBuffer.StartReading(bytes.data(), int32_t(bytes.size()), 0);
    ASSERT_TRUE(ReadPlayerFromSave(SaveBuffer, read));
    EXPECT_EQ(read.CellX, 6);
    EXPECT_EQ(read.TrailPaused, 1);
    EXPECT_EQ(read.Trail, Player.Trail);
    EXPECT_EQ(read.StepLogA, Player.StepLogA);
    EXPECT_EQ(read.StepLogB, Player.StepLogB);
    EXPECT_EQ(read.Party.size(), 5u);
    EXPECT_EQ(read.Party[2].Direction, 4);
    EXPECT_EQ(read.Party[2].Id, -5);
    // Any party count but five, and every truncation, are refused.
    for (size_t size = 0; size < bytes.size(); size += 7) {
        SaveBuffer.StartReading(bytes.data(), int32_t(size), 0);
        EXPECT_FALSE(ReadPlayerFromSave(SaveBuffer, read)) << size;
    }
    SaveBuffer.StartCounting();
    WriteCharacterToSave(SaveBuffer, Player);
    // The player's own character fields are written first, so their counted length is the offset
    // of the party count.
    const size_t partyCountAt = size_t(SaveBuffer.Position);
    // Stops the test if the layout has moved, before the wrong byte gets patched.
    ASSERT_EQ(bytes[partyCountAt], 5);
    std::vector<uint8_t> six = bytes;
    six[partyCountAt] = 6;
    SaveBuffer.StartReading(six.data(), int32_t(six.size()), 0);
    EXPECT_FALSE(ReadPlayerFromSave(SaveBuffer, read));
}

// The bytes of a player whose saved fields all differ, its party's too, are
// pinned; what is read writes them again.
TEST_F(MapPlayer, SavedBytesArePinned) {
    Game_Player saved;
    FillSavedCharacterFields(saved, 1);
    for (size_t member = 0; member < saved.Party.size(); ++member) {
        // Members get the seeds 100, 200 and so on, so that fields swapped between characters
        // change the bytes.
        FillSavedCharacterFields(saved.Party[member], int32_t(100 * (member + 1)));
    }
    saved.TrailPaused = 1;
    saved.TrailUpdated = 2;
    saved.Trail = {2, 4, 6, 8};
    saved.StepLogA = {3, -4, 5};
    saved.StepLogB = {-6, 7, -8};
    // The pinned numbers belong to exactly the values set above; changing a seed, a list entry or
    // the save layout breaks the match.
    ExpectPinnedSavePart(saved, 1340u, 0xEDC0C6B88C7EC8C8ull, WritePlayerToSave, ReadPlayerFromSave);
}

}  // namespace

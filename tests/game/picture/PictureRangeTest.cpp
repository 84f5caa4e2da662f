/*
 * Checks commands that act on a range of picture IDs, along with drawing by band, the removal of
 * erased pictures, image reloads, the mask screen's history and the watch log. Range calls insert
 * into or overwrite the shared PictureList, and UpdateAllPictures later removes erased slots and
 * frees images no longer shown. Most tests compare the list's IDs in order, as one slot per ID in
 * ascending order is the rule the range code must keep. Graph counts and recorded calls from the
 * fake library show what was loaded, drawn or left behind.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "game/picture/PictureFixture.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "picture/MaskScreen.h"

namespace {

class PictureRangeTest : public PictureFixture {
protected:
    void SetUp() override {
        PictureFixture::SetUp();
        WriteImage("a.png", 40, 20);
        WriteImage("b.png", 8, 8);
        WriteImage("m.png", 64, 32);
    }
    void TearDown() override {
        // The mask state is global; its history and recording flag would otherwise carry over into
        // the next test.
        MaskScreenState = Game_MaskScreenState();
        PictureFixture::TearDown();
    }
    static std::vector<int32_t> Ids() {
        std::vector<int32_t> ids;
        for (const Game_PictureSlot& slot : PictureList.slots) ids.push_back(slot.pictureId);
        return ids;
    }
};

TEST_F(PictureRangeTest, RangeShowsAndTheirWidthCheck) {
    // A range whose end lies before its start is empty: no slot is added and no error reported.
    ShowPicturesFromFile(5, 3, "a.png", Show(0, 0, 0));
    EXPECT_TRUE(PictureList.slots.empty());
    EXPECT_TRUE(FakeGraphics::Errors().empty());
    ShowPicturesFromFile(2, 4, "a.png", Show(0, 0, 0));
    ShowPicturesFromFile(1, 3, "a.png", Show(0, 0, 0));
    // The second range overlaps the first at 2 and 3. Those slots are reused and 1 goes in front,
    // so no ID appears twice.
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3, 4}));
    // Every picture of a range shares the cached image.
    EXPECT_EQ(PictureImageCache.names.size(), 1u);
    ClearPictureList(true);
    Game_PictureShowArgs square = Show(0, 0, 0);
    square.kind = PICTURE_KIND_WINDOW;
    // Both ends count, so 0 to 9999 is 10000 pictures, the widest range without a report. One more
    // is reported but still shown.
    ShowPicturesFromFile(0, 9999, "<SQUARE>", square);
    EXPECT_TRUE(FakeGraphics::Errors().empty());
    EXPECT_EQ(PictureList.slots.size(), 10000u);
    ClearPictureList(true);
    ShowPicturesFromFile(0, 10000, "<SQUARE>", square);
    EXPECT_EQ(FakeGraphics::Errors().size(), 1u);
    EXPECT_EQ(PictureList.slots.size(), 10001u);
    EXPECT_NE(FakeGraphics::Errors()[0].find("|0 - 10000|@"), std::string::npos);
    // A range over more IDs than any game could show is reported and left.
    ClearPictureList(true);
    // The width here is 4000000001, which does not fit in an int32_t, so it has to be worked out
    // in a wider type before it is compared.
    ShowPicturesFromFile(-2000000000, 2000000000, "<SQUARE>", square);
    EXPECT_TRUE(PictureList.slots.empty());
    EXPECT_EQ(FakeGraphics::Errors().size(), 2u);
}

TEST_F(PictureRangeTest, BandsDrawTheirIdsOnly) {
    // The IDs sit on both sides of each band border. The borders are not a plain floor division by
    // 100000, which would put -100000 in band -1 and not in -2.
    const int32_t ids[] = {-100001, -100000, -99999, -1, 0, 99999, 100000};
    for (int32_t id : ids) ShowPictureFromFile(Slot(id), Show(0, 0, 0), "a.png");
    const auto band = [&](int32_t code) {
        // -1 is the reset value of drawnOpacity, so after the draw a slot with another value is
        // one this band drew.
        for (Game_PictureSlot& slot : PictureList.slots) slot.drawnOpacity = -1;
        DrawPictureBand(code);
        std::vector<int32_t> drawn;
        for (const Game_PictureSlot& slot : PictureList.slots) {
            if (slot.drawnOpacity != -1) drawn.push_back(slot.pictureId);
        }
        return drawn;
    };
    EXPECT_EQ(band(-2), (std::vector<int32_t>{-100001, -100000}));
    EXPECT_EQ(band(-1), (std::vector<int32_t>{-99999, -1}));
    EXPECT_EQ(band(0), (std::vector<int32_t>{0, 99999}));
    EXPECT_EQ(band(1), (std::vector<int32_t>{100000}));
    EXPECT_TRUE(band(2).empty());
}

TEST_F(PictureRangeTest, CopiesKeepOnePicturePerId) {
    for (int32_t id : {1, 10, 11, 12, 20}) ShowPictureFromFile(Slot(id), Show(id, 0, 0), id == 1 ? "a.png" : "b.png");
    // Effect 15 copies picture 1 over 10 to 12. The copies take its file and its x of 1 but keep
    // their own IDs, which the list order depends on.
    RunPictureEffectRange(10, 12, 15, 1, 0, 0, 0);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 10, 11, 12, 20}));
    for (int32_t id : {10, 11, 12}) {
        EXPECT_EQ(Slot(id).sourceName, "a.png");
        EXPECT_EQ(Slot(id).x, 1);
    }
    UpdateAllPictures();
    // b.png is shown only by picture 20 now.
    EXPECT_EQ(PictureImageCache.names.size(), 2u);
    // A move into a range holding the source still copies.
    RunPictureEffectRange(0, 2, 16, 1, 0, 0, 0);
    UpdateAllPictures();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{0, 1, 2, 10, 11, 12, 20}));
    EXPECT_EQ(Slot(1).isErased, 0);
    EXPECT_EQ(Slot(1).sourceName, "a.png");
    // Nothing to copy from.
    RunPictureEffectRange(30, 31, 15, 99, 0, 0, 0);
    // Source 99 does not exist, so slots 30 and 31 are not added and the list stays at 7.
    EXPECT_EQ(PictureList.slots.size(), 7u);
}

// Range shows and copies over lists holding pictures inside, around and
// between the range's IDs: afterwards the list holds one picture per ID in
// ascending order, each ID of the range shows the new picture, shown from
// the current location, and every other picture is as it was.
TEST_F(PictureRangeTest, RangesOverExistingPicturesKeepOnePerIdInOrder) {
    // The fixed seed repeats the same lists in each run. The engine's raw output is used with %,
    // because the standard fixes that sequence but not the results of its distributions.
    std::mt19937 random(31);
    for (int32_t round = 0; round < 40; ++round) {
        ClearPictureList(true);
        std::map<int32_t, int32_t> expected;  // ID -> x
        for (int32_t id = 0; id < 24; ++id) {
            if (random() % 3 != 0) continue;
            ShowPictureFromFile(Slot(id), Show(id, 0, 0), "b.png");
            expected[id] = id;
        }
        // from is at most 23 and to at most 30, so the copy source, picture 50, is never inside
        // the range.
        const int32_t from = int32_t(random() % 24), to = from + int32_t(random() % 8);
        CurrentLine = round + 1;
        // Even rounds show a file over the range and odd rounds copy picture 50 over it; both must
        // leave the same kind of list.
        if (round % 2 == 0) {
            ShowPicturesFromFile(from, to, "a.png", Show(100, 0, 0));
        } else {
            ShowPictureFromFile(Slot(50), Show(100, 0, 0), "a.png");
            expected[50] = 100;
            RunPictureEffectRange(from, to, 15, 50, 0, 0, 0);
        }
        for (int32_t id = from; id <= to; ++id) expected[id] = 100;
        std::vector<int32_t> ids;
        for (const auto& entry : expected) ids.push_back(entry.first);
        // A map iterates in ascending key order, so this one comparison covers order, duplicates
        // and missing IDs. ASSERT also makes sure that expected[] below finds an entry for each
        // slot and does not add one.
        ASSERT_EQ(Ids(), ids) << round;
        for (const Game_PictureSlot& slot : PictureList.slots) {
            const bool inRange = slot.pictureId >= from && slot.pictureId <= to;
            EXPECT_EQ(slot.x, expected[slot.pictureId]) << round << " " << slot.pictureId;
            EXPECT_EQ(slot.sourceName, inRange || slot.pictureId == 50 ? "a.png" : "b.png") << round;
            // Only the range calls record a location. Pictures shown directly keep the reset value
            // -1, even picture 50, which is shown while CurrentLine is already set.
            EXPECT_EQ(slot.shownAt.line, inRange ? round + 1 : -1) << round << " " << slot.pictureId;
        }
    }
    CurrentLine = 0;
}

TEST_F(PictureRangeTest, MaskSwitchesAndEffectsOverARange) {
    for (int32_t id : {0, 1, 2, 3, 4}) ShowPictureFromFile(Slot(id), Show(0, 0, 0), "a.png");
    RunPictureEffectRange(1, 3, 1001, 0, 0, 0, 0);
    // Both ends of the range are switched; pictures 0 and 4 lie just outside it and keep mode 0.
    for (int32_t id : {0, 1, 2, 3, 4}) EXPECT_EQ(Slot(id).maskMode, id >= 1 && id <= 3 ? 1 : 0) << id;
    RunPictureEffectRange(2, 9, 3, 5, 6, 7, 10);
    // The range runs to 9 although the last picture shown is 4. The shake count is the third
    // effect argument, 7, and pictures 0 and 1 are left alone.
    for (int32_t id : {0, 1, 2, 3, 4}) EXPECT_EQ(Slot(id).effects.shakeCount, id >= 2 ? 7 : 0) << id;
}

TEST_F(PictureRangeTest, UpdateRemovesErasedPicturesInRuns) {
    for (int32_t id : {1, 2, 3, 4, 5}) ShowPictureFromFile(Slot(id), Show(0, 0, 0), "a.png");
    // 2 and 3 are neighbours and 5 stands alone at the end, so the removal has to handle a run of
    // two, a kept slot and a run of one.
    ErasePicture(Slot(2), 0, 0, PICTURE_KEEP_COLOR);
    ErasePicture(Slot(3), 0, 0, PICTURE_KEEP_COLOR);
    ErasePicture(Slot(5), 0, 0, PICTURE_KEEP_COLOR);
    // A queued command keeps an erased picture in the list.
    ErasePicture(Slot(4), 0, 0, PICTURE_KEEP_COLOR);
    MovePicture(Slot(4), [] {
        Game_PictureMoveArgs move;
        move.delay = 5;
        return move;
    }());
    UpdateAllPictures();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 4}));
    // The lookup has to be right at once after the update, without a rebuild by the caller.
    EXPECT_EQ(FindPictureIndex(4), 1);
    for (int32_t id : {1, 4}) ErasePicture(Slot(id), 0, 0, PICTURE_KEEP_COLOR);
    // With its queue empty, nothing holds picture 4 in the list any more.
    Slot(4).delayedCommandArgs.clear();
    UpdateAllPictures();
    EXPECT_TRUE(PictureList.slots.empty());
    // The last picture of a.png has gone, and so has its image.
    EXPECT_TRUE(PictureImageCache.names.empty());
}

TEST_F(PictureRangeTest, ReloadKeepsTheGraphCountFlat) {
    ShowPictureFromFile(Slot(1), Show(0, 0, 0), "a.png");
    Game_PictureShowArgs split = Show(0, 0, 0);
    split.splitX = 8, split.splitY = 2;
    ShowPictureFromFile(Slot(2), split, "a.png");
    ShowPictureFromFile(Slot(3), Show(0, 0, 0), "<SQUARE>");
    // Effect 24 adds a filter, so picture 1 also owns a filtered image, which each reload has to
    // replace and not add to.
    ApplyPictureEffect(Slot(1), 24, 0, 0, 0, 0);
    const int32_t graphs = FakeGraphics::LiveGraphs();
    // Alternates the flag between 0 and 1. A single graph left behind in each round would raise
    // the count by 10.
    for (int32_t round = 0; round < 10; ++round) ReloadAllPictureImages(round % 2);
    EXPECT_EQ(FakeGraphics::LiveGraphs(), graphs);
    EXPECT_EQ(Slot(2).pieceHandles.size(), 16u);
    // The last of the 8 x 2 = 16 pieces, checked because a list of the right size could still hold
    // old handles.
    EXPECT_TRUE(FakeGraphics::IsLive(Slot(2).pieceHandles[15]));
    EXPECT_NE(Slot(1).filteredImageHandle, -1);
    EXPECT_EQ(Slot(1).filterList.size(), 1u);
    // A missing file is reported and the rest go on.
    std::remove((folder_ + "a.png").c_str());
    ReloadAllPictureImages(1);
    EXPECT_FALSE(FakeGraphics::Errors().empty());
}

TEST_F(PictureRangeTest, MaskHistoryAndRestore) {
    LoadMaskScreen(0, 0, 0, 0, "m.png");
    LoadMaskScreen(5, 5, 1, 0, "m.png");
    ClearMaskScreens();
    LoadMaskScreen(-20000, 7, 1, 0, "m.png");
    // A reference, not a copy, so the checks below see each later change to the global.
    const Game_MaskScreenState& state = MaskScreenState;
    // The clear drops the earlier entries and leaves one of its own, x -9999 with an empty name. A
    // mask's x is held at -9998 or above, so -20000 cannot be mistaken for a clear.
    EXPECT_EQ(state.history, (std::vector<std::vector<int32_t>>{{-9999, -1, 0}, {-9998, 7, 1}}));
    EXPECT_EQ(state.historyNames, (std::vector<std::string>{"", "m.png"}));
    // Centred on (100, 100), a 64 x 32 mask starts at (68, 84).
    FakeGraphics::Calls().clear();
    LoadMaskScreen(100, 100, 0, 1, "m.png");
    // 100 - 64 / 2 = 68 and 100 - 32 / 2 = 84. There is no load call, since the mask of m.png is
    // still held from before.
    EXPECT_EQ(FakeGraphics::Calls(), (std::vector<std::string>{"MaskDraw(68,84,mask,0)"}));
    // Mode 2 neither draws nor records.
    FakeGraphics::Calls().clear();
    LoadMaskScreen(0, 0, 2, 0, "m.png");
    EXPECT_TRUE(FakeGraphics::Calls().empty());
    EXPECT_EQ(state.history.size(), 3u);
    FakeGraphics::Calls().clear();
    RestoreMaskScreens();
    // The restore deletes the loaded masks, so m.png is loaded again, but once for its two draws.
    // The clear comes back as the fill with 0.
    const std::vector<std::string> replay = {
        "MaskDeleteScreen()", "MaskDeleteAll()", "MaskCreateScreen()", "MaskFillScreen(0)",
        "MaskLoadFile(" + folder_ + "m.png)", "MaskDraw(-9998,7,mask,1)", "MaskDraw(68,84,mask,0)"};
    EXPECT_EQ(FakeGraphics::Calls(), replay);
    // The replay goes through without adding entries; otherwise each restore would lengthen the
    // history. Recording is on again afterwards.
    EXPECT_EQ(state.history.size(), 3u);
    EXPECT_EQ(state.recording, 1);
    // A missing mask file is reported; the draw goes on with no mask.
    FakeGraphics::Calls().clear();
    LoadMaskScreen(0, 0, 0, 0, "none.png");
    EXPECT_EQ(FakeGraphics::Errors().size(), 1u);
    EXPECT_EQ(FakeGraphics::Calls().back(), "MaskDraw(0,0,none,0)");
    // So is an empty name, which names the data folder itself.
    LoadMaskScreen(0, 0, 0, 0, "");
    EXPECT_EQ(FakeGraphics::Errors().size(), 2u);
    EXPECT_EQ(FakeGraphics::Calls().back(), "MaskDraw(0,0,none,0)");
    ClearMaskScreens();
    EXPECT_EQ(FakeGraphics::LiveMasks(), 0);
}

TEST_F(PictureRangeTest, WatchLogLines) {
    // A static can be used in the lambda without a capture, so the test can close the log later by
    // changing it.
    static bool logOpen;
    logOpen = true;
    InterpreterHost.DebugLogOpen = [] { return logOpen; };
    PictureWatchSet = {5, 12};
    // Slot() may insert into the list, which moves the slots: each is looked
    // up where it is used.
    CurrentEventId = 3, CurrentCommonId = -1, CurrentLine = 15;
    // A common event ID of -1 is left out of the location, and so is an event ID of -1 further
    // down, where only the line remains.
    EXPECT_EQ(LogPictureWatch(Slot(12), PICTURE_WATCH_MOVE), "# PictureWatch=> 12 <Move/D>\r\n     -->[MapEv3/Line15]");
    CurrentCommonId = 4;
    EXPECT_EQ(LogPictureWatch(Slot(5), PICTURE_WATCH_NEW), "# PictureWatch=> 5 <New/D>\r\n     -->[MapEv3/Common4/Line15]");
    CurrentEventId = -1, CurrentCommonId = -1, CurrentLine = 2;
    EXPECT_EQ(LogPictureWatch(Slot(5), PICTURE_WATCH_DELETE), "# PictureWatch=> 5 <Delete/D>\r\n     -->[Line2]");
    // Picture 6 is not in the watch set, so it gives an empty text even with the log open.
    EXPECT_EQ(LogPictureWatch(Slot(6), PICTURE_WATCH_NEW), "");
    logOpen = false;
    EXPECT_EQ(LogPictureWatch(Slot(12), PICTURE_WATCH_MOVE), "");
    // The globals are put back at the end of the test. EXPECT does not stop a test, so a failed
    // check above does not skip these lines.
    PictureWatchSet.clear();
    CurrentLine = 0;
    InterpreterHost = IdleInterpreterHost;
}

}  // namespace

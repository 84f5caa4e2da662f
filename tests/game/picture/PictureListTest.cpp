/*
 * Checks the picture list, its image cache and the showing of files against a fake graphics
 * library that counts live graphs and records calls and errors. Slot finds or adds a list entry,
 * ShowPictureFromFile fills it and takes up a cache entry, and FinishPictureErase gives the
 * picture up. ReleaseUnusedPictureImages then drops entries whose file no picture in the list
 * still names, so the tests erase first and release second. List, cache and fake are shared state,
 * so an expected count depends on the order of the shows before it.
 */
#include <gtest/gtest.h>

#include "data/MessageFormat.h"
#include "game/picture/PictureFixture.h"
#include "lang/MessageLookup.h"
#include "picture/ScreenTone.h"

namespace {

using PictureListTest = PictureFixture;

TEST_F(PictureListTest, LookupGivesTheLowerBoundEvenWithStaleSamples) {
    // An empty list gives 0, which is both its size and the place where a first picture would go.
    EXPECT_EQ(FindPictureIndex(5), 0);
    for (int32_t id = 0; id < 64; ++id) Slot(id);
    RebuildPictureSamples();
    // With IDs 0 to 63 the fresh samples lie two IDs apart: sample 0 holds 2 and sample 1 holds 4.
    // The direct changes to the slots further down do not touch this table, which is how it
    // becomes stale.
    for (int32_t sample = 0; sample < PICTURE_SAMPLE_COUNT; ++sample) {
        EXPECT_EQ(PictureList.sampledIds[sample], 2 * (sample + 1));
    }
    struct Case {
        int32_t Id, Index;
    };
    // The result is the first index whose ID is not below the one asked for. So 100 gives 64, the
    // list size, and -5 gives 0; a caller has to compare the ID found there before taking it as a
    // match.
    for (const Case& c : {Case{63, 63}, Case{100, 64}, Case{-5, 0}, Case{0, 0}, Case{31, 31}}) {
        EXPECT_EQ(FindPictureIndex(c.Id), c.Index) << c.Id;
    }
    // Slots removed without a rebuild: the samples overshoot, the result
    // does not.
    PictureList.slots.erase(PictureList.slots.begin(), PictureList.slots.begin() + 40);
    // IDs 40 to 63 are left at indexes 0 to 23, so 50 gives 50 - 40 = 10 and 1000 gives the new
    // size, 24.
    for (const Case& c : {Case{63, 23}, Case{50, 10}, Case{0, 0}, Case{1000, 24}}) {
        EXPECT_EQ(FindPictureIndex(c.Id), c.Index) << c.Id;
    }
    // Inserted without a rebuild.
    Game_PictureSlot slot;
    InitPictureSlot(slot);
    slot.pictureId = 39;
    // The raw inserts keep the IDs ascending, 39 before 40 and 1000 after 63. A lower bound has no
    // meaning on an unsorted list.
    PictureList.slots.insert(PictureList.slots.begin(), slot);
    slot.pictureId = 1000;
    PictureList.slots.push_back(slot);
    // Each remaining slot moved up by one, so 40 is at 1 and 63 at 24. No slot has ID 64, so it
    // gives 25, the place of 1000, while 1001 gives the size, 26.
    for (const Case& c : {Case{39, 0}, Case{40, 1}, Case{63, 24}, Case{64, 25}, Case{1000, 25}, Case{1001, 26}}) {
        EXPECT_EQ(FindPictureIndex(c.Id), c.Index) << c.Id;
    }
}

TEST_F(PictureListTest, AConstructedSlotHasItsResetValues) {
    Game_PictureSlot slot;
    // Many fields do not reset to zero: handles and sources start at -1, the hidden and filled
    // flags at 1 and zooms at 100. Filling a slot with zero bytes would therefore not give a reset
    // slot.
    InitPictureSlot(slot);
    EXPECT_EQ(slot.pictureId, -1);
    EXPECT_EQ(slot.pattern, 1);
    EXPECT_EQ(slot.isHidden, 1);
    EXPECT_EQ(slot.zoomYFrom, 100.0);
    EXPECT_EQ(slot.drawnBottom, -100.0);
    // The value 100 in each of three bytes, 6579300 in all.
    EXPECT_EQ(slot.effects.colorStart, 100 * 65536 + 100 * 256 + 100);
    EXPECT_EQ(slot.effects.zoomYTarget, 100);
    EXPECT_EQ(slot.shownAt.line, -1);
    EXPECT_EQ(slot.shapeKind, -1);
    EXPECT_EQ(slot.shapeFilled, 1);
    EXPECT_EQ(slot.screenshotSource, -1);
    EXPECT_EQ(slot.filteredImageHandle, -1);
    EXPECT_EQ(slot.drawnOpacity, -1);
}

TEST_F(PictureListTest, CopiesShareImagesAndDestroyingOneDeletesNothing) {
    WriteImage("a.png", 64, 64);
    ShowPictureFromFile(Slot(1), Show(0, 0, 0), "a.png");
    // Taken after the show, so the count includes the graphs of a.png and would reveal a delete as
    // well as a leak.
    const int32_t live = FakeGraphics::LiveGraphs();
    // The copy holds the same handles as the slot in the list. If destroying a slot deleted them,
    // picture 1 would be left with a dead image.
    Game_PictureSlot copy = Slot(1);
    DestroyPictureSlot(copy);
    EXPECT_EQ(FakeGraphics::LiveGraphs(), live);
    EXPECT_TRUE(FakeGraphics::IsLive(Slot(1).imageHandle));
    // Without its images flag the clear leaves the cache alone.
    ClearPictureList(false);
    EXPECT_EQ(FakeGraphics::LiveGraphs(), live);
    ClearPictureList(true);
    EXPECT_EQ(FakeGraphics::LiveGraphs(), 0);
}

TEST_F(PictureListTest, CacheEntriesLiveWhileAPictureShowsTheirFile) {
    WriteImage("a.png", 64, 64);
    ShowPictureFromFile(Slot(1), Show(0, 0, 0), "a.png");
    ShowPictureFromFile(Slot(2), Show(0, 0, 0), "a.png");
    // Both shows ask for the same file and division, so two pictures share one entry and one
    // handle.
    EXPECT_EQ(PictureImageCache.names.size(), 1u);
    EXPECT_EQ(Slot(1).imageHandle, Slot(2).imageHandle);
    // Picture 2 still shows a.png, so the release has to leave the entry; deleting it would take
    // the image from a visible picture.
    FinishPictureErase(Slot(1));
    ReleaseUnusedPictureImages();
    EXPECT_EQ(PictureImageCache.names.size(), 1u);
    FinishPictureErase(Slot(2));
    // Picture 1 is erased but still in the list, where its name would go on counting as a use of
    // a.png.
    Slot(1).sourceName.clear();  // as the list update would remove it
    ReleaseUnusedPictureImages();
    EXPECT_TRUE(PictureImageCache.names.empty());
    EXPECT_EQ(FakeGraphics::LiveGraphs(), 0);
}

TEST_F(PictureListTest, ANameHandedInAndShownAgainInOneFrameStays) {
    WriteImage("a.png", 32, 32);
    WriteImage("b.png", 32, 32);
    ShowPictureFromFile(Slot(1), Show(0, 0, 0), "a.png");
    ShowPictureFromFile(Slot(1), Show(0, 0, 0), "b.png");  // hands a.png in
    // Showing b.png only notes a.png as a candidate. Nothing is deleted until the release, which
    // leaves room for another show in the same frame.
    EXPECT_EQ(PictureImageCache.releaseCandidates.count("a.png"), 1u);
    ShowPictureFromFile(Slot(2), Show(0, 0, 0), "a.png");  // takes it up again
    EXPECT_EQ(PictureImageCache.releaseCandidates.count("a.png"), 0u);
    ReleaseUnusedPictureImages();
    // The second show took a.png off the candidates, so the release keeps both files.
    EXPECT_EQ(PictureImageCache.names.size(), 2u);
}

TEST_F(PictureListTest, TwoDivisionsAreTwoEntriesReleasedTogether) {
    WriteImage("a.png", 64, 32);
    ShowPictureFromFile(Slot(1), [] {
        Game_PictureShowArgs args = Show(0, 0, 0);
        args.splitX = 2;
        args.splitY = 2;
        return args;
    }(), "a.png");
    ShowPictureFromFile(Slot(2), Show(0, 0, 0), "a.png");
    ShowPictureFromFile(Slot(1), Show(0, 0, 0), "a.png");  // the 1 x 1 entry is found
    // Picture 1 now uses the 1 x 1 entry that picture 2 made. No picture uses the 2 x 2 entry any
    // more, but a new show alone does not free it.
    EXPECT_EQ(PictureImageCache.names.size(), 2u);
    // Seven graphs: one whole image for each of the two entries, four pieces for the 2 x 2
    // division and one piece for the 1 x 1.
    EXPECT_EQ(FakeGraphics::LiveGraphs(), 2 + 4 + 1);
    FinishPictureErase(Slot(1));
    FinishPictureErase(Slot(2));
    Slot(1).sourceName.clear();
    Slot(2).sourceName.clear();
    ReleaseUnusedPictureImages();
    EXPECT_TRUE(PictureImageCache.names.empty());
}

TEST_F(PictureListTest, SplitsBeyondTheImageAreOnePiece) {
    WriteImage("wide.png", 64, 32);
    WriteImage("small.png", 16, 16);
    Game_PictureShowArgs args = Show(0, 0, 0);
    args.splitX = 3;
    args.splitY = 2;
    ShowPictureFromFile(Slot(1), args, "wide.png");
    // Piece sizes round down: 64 / 3 is 21 and 32 / 2 is 16. Three pieces cover 63 pixels, so one
    // column of the image is in no piece.
    EXPECT_EQ(Slot(1).pieceWidth, 21);
    EXPECT_EQ(Slot(1).pieceHeight, 16);
    EXPECT_EQ(Slot(1).pieceHandles.size(), 6u);
    args.splitX = 32;
    args.splitY = 1;
    // 32 columns over 16 pixels would give pieces 16 / 32 = 0 wide, so the whole image becomes the
    // only piece.
    for (int32_t id : {2, 3}) {
        ShowPictureFromFile(Slot(id), args, "small.png");
        EXPECT_EQ(Slot(id).pieceHandles.size(), 1u);
        EXPECT_EQ(Slot(id).pieceWidth, 16);
        // The slot gets the single piece's division: no pattern points past it.
        EXPECT_EQ(Slot(id).splitCountX, 1);
    }
    // Two pictures asked for the same impossible division, yet it is reported once. ASSERT ends
    // the test if the list is empty, since the next check reads element 0.
    ASSERT_EQ(FakeGraphics::Errors().size(), 1u);
    // Only the text before the first | is compared; the message arguments are the split counts and
    // then the image size.
    EXPECT_EQ(FakeGraphics::Errors()[0].substr(0, FakeGraphics::Errors()[0].find('|')),
              FillMessage(LookupMessageText(u"分割数が画像サイズより大きすぎます！ 横%d分割 縦%d分割  サイズX=%d Y=%d"),
                          {"32", "1", "16", "16"}));
}

TEST_F(PictureListTest, FileNamesOfPictures) {
    WriteImage("a.png", 8, 8);
    ShowPictureFromFile(Slot(3), Show(0, 0, 0), "a.png");
    // The fields are set directly, which is enough to make the slot answer with its source text
    // where a file picture gives its name.
    Slot(4).isTextPicture = 1;
    Slot(4).textDrawer.sourceText = "hello";
    EXPECT_EQ(GetPictureFileName(3), "a.png");
    EXPECT_EQ(GetPictureFileName(4), "hello");
    EXPECT_EQ(GetPictureFileName(5), "<<NotFound>>");
    EXPECT_EQ(GetPictureFileName(-7), "<<NotFound>>");
}

TEST_F(PictureListTest, MissingAndSpecialNames) {
    const size_t live = size_t(FakeGraphics::LiveGraphs());
    ShowPictureFromFile(Slot(1), Show(0, 0, 0), "");
    ShowPictureFromFile(Slot(2), Show(0, 0, 0), "<<ERROR>>");
    // The empty name and <<ERROR>> both leave without a report, unlike a name that is looked for
    // on disk and not found.
    EXPECT_TRUE(FakeGraphics::Errors().empty());
    EXPECT_EQ(Slot(1).isErased, 1);
    // A "<" name that is no screenshot is a file name.
    ShowPictureFromFile(Slot(3), Show(0, 0, 0), "<OTHER>");
    ShowPictureFromFile(Slot(4), Show(0, 0, 0), "gone.png");
    // One error comes from <OTHER> and one from gone.png. The text is a heading, the message with
    // the full path, and a location after @, which is empty here.
    ASSERT_EQ(FakeGraphics::Errors().size(), 2u);
    EXPECT_EQ(FakeGraphics::Errors()[1], std::string(LookupMessageText(u"【ピクチャ表示】ファイル読み込みエラー")) + "|" +
                                             FillMessage(LookupMessageText(u"%s が見つかりません"), {folder_ + "gone.png"}) +
                                             "|@");
    EXPECT_EQ(Slot(4).isErased, 1);
    EXPECT_EQ(size_t(FakeGraphics::LiveGraphs()), live);
}

TEST_F(PictureListTest, MoviesLoopByTheirNameAndTestPlayReadsStillsThroughMemory) {
    WriteImage("a_loop.ogv", 32, 32, true);
    WriteImage("b_Loop.ogv", 32, 32, true);
    WriteImage("c.png", 32, 32);
    SystemState.Volumes[0] = 50;
    TestPlayFlag = 1;
    ShowPictureFromFile(Slot(1), Show(0, 0, 0), "a_loop.ogv");
    ShowPictureFromFile(Slot(2), Show(0, 0, 0), "b_Loop.ogv");
    ShowPictureFromFile(Slot(3), Show(0, 0, 0), "c.png");
    EXPECT_EQ(Slot(1).isMovie, 1);
    // The mark in the name is matched by case: _loop makes a movie loop and _Loop does not.
    EXPECT_EQ(Slot(1).movieLoops, 1);
    EXPECT_EQ(Slot(2).movieLoops, 0);
    EXPECT_EQ(Slot(3).isMovie, 0);
    // 10000 - 50^3 / 100.
    EXPECT_EQ(FakeGraphics::Movies()[Slot(1).imageHandle].Volume, 8750);
    // The cube is taken of the distance from full volume: 100 gives 10000 - 0, and 0 gives 10000 -
    // 100^3 / 100 = 0.
    EXPECT_EQ(MovieLibraryVolume(100), 10000);
    EXPECT_EQ(MovieLibraryVolume(0), 0);
    int32_t byPath = 0, fromMemory = 0;
    for (const std::string& call : FakeGraphics::Calls()) {
        // rfind with position 0 can match only at the start, so this tests for a prefix. The two
        // movies load by path and the still from memory.
        byPath += call.rfind("LoadGraphFile", 0) == 0 ? 1 : 0;
        fromMemory += call.rfind("GraphFromMemory", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(byPath, 2);
    EXPECT_EQ(fromMemory, 1);

    // A looping movie starts again from 0 at its end; another one stops.
    for (int32_t id : {1, 2}) {
        // Puts both movies in the state of having stopped at 900, which the next Frame reads back
        // into the slots.
        FakeGraphics::Movies()[Slot(id).imageHandle].Position = 900;
        FakeGraphics::Movies()[Slot(id).imageHandle].Playing = 0;
    }
    Frame();
    EXPECT_EQ(Slot(1).moviePlaying, 1);
    EXPECT_EQ(Slot(1).moviePosition, 0);
    EXPECT_EQ(FakeGraphics::Movies()[Slot(1).imageHandle].Position, 0);
    EXPECT_EQ(Slot(2).moviePlaying, 0);
    EXPECT_EQ(Slot(2).moviePosition, 900);
}

TEST_F(PictureListTest, ScreenshotsAreTheSystemStatesAndCapturedOncePerFrame) {
    ShowPictureFromFile(Slot(1), Show(0, 0, 0), "<SCREENSHOT>");
    ShowPictureFromFile(Slot(2), Show(0, 0, 0), "<SCREENSHOT>");
    const Tovix::HANDLE_ID capture = SystemState.ScreenshotGraphs[SCREENSHOT_SOURCE_SCREEN];
    EXPECT_EQ(Slot(1).imageHandle, capture);
    EXPECT_EQ(Slot(2).imageHandle, capture);
    EXPECT_EQ(Slot(1).screenshotSource, 2);
    int32_t captures = 0;
    for (const std::string& call : FakeGraphics::Calls()) captures += call.rfind("GraphFromSoftImage", 0) == 0 ? 1 : 0;
    // Picture 2 takes the capture made for picture 1, though both shows asked for one.
    EXPECT_EQ(captures, 1);
    // The next frame's show captures again: every picture of the name gets
    // the new capture, and the old one goes with the system state's graph.
    UpdateScreenTone(SystemState);
    ShowPictureFromFile(Slot(3), Show(0, 0, 0), "<SCREENSHOT>");
    const Tovix::HANDLE_ID second = SystemState.ScreenshotGraphs[SCREENSHOT_SOURCE_SCREEN];
    EXPECT_NE(second, capture);
    // Picture 1 was not shown again, yet its handle has to follow; the old one would name a graph
    // that is gone.
    EXPECT_EQ(Slot(1).imageHandle, second);
    EXPECT_EQ(Slot(3).imageHandle, second);
    // Releasing the entry leaves the capture to the system state.
    for (int32_t id : {1, 2, 3}) {
        FinishPictureErase(Slot(id));
        Slot(id).sourceName.clear();
    }
    ReleaseUnusedPictureImages();
    EXPECT_TRUE(PictureImageCache.names.empty());
    // The release drops the cache entry only. Deleting the graph too would leave a dead handle in
    // SystemState.ScreenshotGraphs.
    EXPECT_TRUE(FakeGraphics::IsLive(second));
}

}  // namespace

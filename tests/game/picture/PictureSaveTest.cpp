#include <gtest/gtest.h>

#include <vector>

#include "data/SaveBuffer.h"
#include "game/data/SaveBytes.h"
#include "game/picture/PictureFixture.h"

namespace {

class PictureSaveTest : public PictureFixture {
protected:
    void SetUp() override {
        PictureFixture::SetUp();
        WriteImage("a.png", 64, 32);
    }
    static std::vector<uint8_t> WriteList() {
        Game_SaveBuffer save;
        save.StartCounting();
        WritePictureListToSave(save);
        std::vector<uint8_t> bytes(size_t(save.Position));
        save.StartWriting(bytes.data(), int32_t(bytes.size()));
        WritePictureListToSave(save);
        EXPECT_FALSE(save.Overrun);
        return bytes;
    }
    static bool ReadList(std::vector<uint8_t>& bytes, int16_t format, bool reload = true) {
        Game_SaveBuffer save;
        save.FormatNumber = format;
        save.StartReading(bytes.data(), int32_t(bytes.size()), 0);
        return ReadPictureListFromSave(save, reload);
    }
    // A picture with every saved field away from its constructed value.
    void ShowSample(int32_t id) {
        Game_PictureShowArgs args = Show(12, -34, 40);
        args.splitX = 2;
        args.pattern = 2;
        args.opacity = 77;
        args.blendFlags = 3 | PICTURE_FLAG_TILE_WINDOW;
        args.zoomX = 150;
        args.zoomY = 75;
        args.angle = -450;
        args.anchor = 4;
        args.colorWord = 150 * 65536 + 50 * 256 + 120;
        ShowPictureFromFile(Slot(id), args, "a.png");
        Game_PictureSlot& s = Slot(id);
        int32_t value = 1;
        Game_PictureEffects& e = s.effects;
        for (int32_t* field : {&e.colorTarget, &e.colorStart, &e.colorRemaining, &e.offsetXStart, &e.pointZoomStart,
                               &e.pulsePhase, &e.swingLimit, &e.animationPattern, &e.pivotYStart, &e.zoomXTarget,
                               &e.angleRemaining, &e.opacityStart}) {
            *field = value++;
        }
        s.shownAt = {1, 2, 3, 4};
        s.movedAt = {5, 6, 7, 8};
        s.followsMapScroll = 1;
        for (int32_t corner = 0; corner < 4; ++corner) s.cornerX[corner] = 10 * corner + 0.7;
        s.moviePosition = 1234;
        s.filterList = {{5, 1, 2, 3, 4}};
        s.maskMode = 1;
    }
};

TEST_F(PictureSaveTest, TheRecordLayoutByHand) {
    Slot(-5).isErased = 0;
    const std::vector<uint8_t> bytes = WriteList();
    ASSERT_GE(bytes.size(), 2u + 13u);
    const std::vector<uint8_t> start = {
        1, 0,                    // one picture
        0xFB, 0xFF, 0xFF, 0xFF,  // ID -5
        0, 0,                    // erase flags
        0, 0,                    // anchor
        0, 0,                    // text and window flags
        1, 0, 0,                 // L = 1 and the zero byte
    };
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(start.size())), start);
    // 12 + L bytes, then 379 bytes to the filter count, a count of 0 and
    // seven values.
    EXPECT_EQ(bytes.size(), 2u + 13u + 379u + 4u + 28u);
}

TEST_F(PictureSaveTest, EveryFieldComesBackAndWritesTheSameBytes) {
    ShowSample(3);
    Slot(4).isTextPicture = 1;
    Slot(4).isHidden = 0;
    Slot(4).textDrawer.sourceText = "text";
    std::vector<uint8_t> bytes = WriteList();
    ClearPictureList(false);
    ASSERT_TRUE(ReadList(bytes, SAVE_FORMAT_LATEST));
    ASSERT_EQ(PictureList.slots.size(), 2u);
    const Game_PictureSlot& s = Slot(3);
    EXPECT_EQ(s.sourceName, "a.png");
    EXPECT_EQ(s.x, 12);
    EXPECT_EQ(s.anchorFrom, 4);
    EXPECT_EQ(s.cornerX[3], 30);  // stored truncated
    EXPECT_EQ(s.movieStateRestorePending, 1);
    EXPECT_EQ(s.shownAt.mapId, -1);  // map IDs are not saved
    EXPECT_EQ(s.shownAt.line, 4);
    EXPECT_EQ(s.isHidden, 0);
    EXPECT_EQ(Slot(4).textDrawer.sourceText, "text");
    EXPECT_EQ(WriteList(), bytes);
}

// A text picture read into the running game reveals as a shown one does:
// at the game's text-picture speed (by default all at once), from the start.
TEST_F(PictureSaveTest, ReadTextPictureRevealsAtTheTextPictureSpeed) {
    SystemState.TextDisplayValues[1] = 60;
    Slot(4).isTextPicture = 1;
    Slot(4).textDrawer.sourceText = "text";
    Slot(4).textDrawer.progress = 3;
    std::vector<uint8_t> bytes = WriteList();
    ClearPictureList(false);
    ASSERT_TRUE(ReadList(bytes, SAVE_FORMAT_LATEST));
    const Game_TextDrawer& drawer = Slot(4).textDrawer;
    EXPECT_EQ(drawer.speed, 60);
    EXPECT_FALSE(drawer.showAll);
    EXPECT_EQ(drawer.progress, 0);
    EXPECT_GT(Slot(4).pieceWidth, 0);
}

TEST_F(PictureSaveTest, FormatGatesAndEveryTruncation) {
    ShowSample(3);
    std::vector<uint8_t> bytes = WriteList();
    // A format 104 save carries the picture without its effects: here the
    // current bytes cut after the colours.
    const size_t colours = 2 + 4 + 1 + 1 + 2 + 1 + 1 + 2 + 6 + 4 * 12 + 24;
    std::vector<uint8_t> old(bytes.begin(), bytes.begin() + std::ptrdiff_t(colours));
    ClearPictureList(false);
    ASSERT_TRUE(ReadList(old, 104));
    EXPECT_EQ(Slot(3).opacity, 77);
    EXPECT_EQ(Slot(3).colorR, 127);
    EXPECT_EQ(Slot(3).effects.colorTarget, 100 * 65536 + 100 * 256 + 100);
    EXPECT_EQ(Slot(3).followsMapScroll, 0);
    EXPECT_TRUE(Slot(3).filterList.empty());

    // Any shorter save fails and keeps the list as it was.
    const std::vector<uint8_t> whole = bytes;
    for (size_t size = 0; size < whole.size(); ++size) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(size));
        EXPECT_FALSE(ReadList(cut, SAVE_FORMAT_LATEST)) << size;
        ASSERT_EQ(PictureList.slots.size(), 1u) << size;
        EXPECT_EQ(Slot(3).opacity, 77) << size;
        ReleaseUnusedPictureImages();
    }
}

TEST_F(PictureSaveTest, ErasedScreenshotAndDamagedRecords) {
    ShowPictureFromFile(Slot(1), Show(0, 0, 0), "a.png");
    ShowPictureFromFile(Slot(2), Show(0, 0, 0), "a.png");
    ErasePicture(Slot(2), 0, 0, PICTURE_KEEP_COLOR);
    ShowPictureFromFile(Slot(3), Show(0, 0, 0), "<SCREENSHOT>");
    Slot(4).isHidden = 0;  // no name: erased when read
    // A picture after the erased ones keeps its place and its values.
    ShowPictureFromFile(Slot(5), Show(0, 7, 0), "a.png");
    std::vector<uint8_t> bytes = WriteList();
    ClearPictureList(false);
    ASSERT_TRUE(ReadList(bytes, SAVE_FORMAT_LATEST));
    ASSERT_EQ(PictureList.slots.size(), 2u);
    EXPECT_EQ(PictureList.slots[0].pictureId, 1);
    EXPECT_EQ(PictureList.slots[1].pictureId, 5);
    EXPECT_EQ(PictureList.slots[1].sourceName, "a.png");
    EXPECT_EQ(PictureList.slots[1].y, 7.0);
    PictureList.slots.pop_back();
    ReleaseUnusedPictureImages();

    // A negative count, a huge count and a filter count past the data fail.
    std::vector<uint8_t> negative = {0xFF, 0xFF};
    EXPECT_FALSE(ReadList(negative, SAVE_FORMAT_LATEST));
    std::vector<uint8_t> huge = {0xFF, 0x7F, 0, 0};
    EXPECT_FALSE(ReadList(huge, SAVE_FORMAT_LATEST));
    std::vector<uint8_t> damaged = WriteList();
    const size_t filterCount = 2 + 12 + 6 + 379;  // "a.png": L = 6
    damaged[filterCount + 3] = 0x7F;
    EXPECT_FALSE(ReadList(damaged, SAVE_FORMAT_LATEST));
    EXPECT_EQ(PictureList.slots.size(), 1u);
    // A filter entry with fewer values than five reads the rest as 0.
    std::vector<uint8_t> shortFilter(damaged.begin(), damaged.begin() + std::ptrdiff_t(filterCount));
    for (int32_t value : {1, 2, 5, 9}) {
        for (int shift = 0; shift < 32; shift += 8) shortFilter.push_back(uint8_t(value >> shift));
    }
    shortFilter.insert(shortFilter.end(), 28, 0);
    ASSERT_TRUE(ReadList(shortFilter, SAVE_FORMAT_LATEST));
    EXPECT_EQ(PictureList.slots[0].filterList, (std::vector<std::vector<int32_t>>{{5, 9, 0, 0, 0}}));
    // A count of 0 empties the list.
    std::vector<uint8_t> none = {0, 0};
    ASSERT_TRUE(ReadList(none, SAVE_FORMAT_LATEST));
    EXPECT_TRUE(PictureList.slots.empty());
}

TEST_F(PictureSaveTest, CutsShrinkThePiecesAndOldTextsAreUpgraded) {
    ShowPictureFromFile(Slot(1), Show(0, 0, 0), "<CUT/X4-20/Y2-12>a.png");
    std::vector<uint8_t> bytes = WriteList();
    ClearPictureList(false);
    ASSERT_TRUE(ReadList(bytes, SAVE_FORMAT_LATEST));
    EXPECT_EQ(Slot(1).pieceWidth, 16);
    EXPECT_EQ(Slot(1).previousPieceHeight, 10);
    // Without reload nothing is loaded and the picture stays hidden.
    ClearPictureList(false);
    ASSERT_TRUE(ReadList(bytes, SAVE_FORMAT_LATEST, false));
    EXPECT_EQ(Slot(1).isHidden, 1);
    EXPECT_EQ(Slot(1).imageHandle, 0);
}

// A filtered copy and its pieces belong to the slot: every way a slot goes
// gives them back, so the graphs in use come back to the plain image's.
TEST_F(PictureSaveTest, FilteredCopiesGoWithTheirSlot) {
    const auto filtered = [this](int32_t id) {
        ShowPictureFromFile(Slot(id), Show(0, 0, 0), "a.png");
        const int32_t plain = FakeGraphics::LiveGraphs();
        ApplyPictureEffect(Slot(id), 24, 0, 0, 0, 0);
        EXPECT_GT(FakeGraphics::LiveGraphs(), plain);
        return plain;
    };
    // A show that fails marks the slot erased, and it stays listed until the
    // update: a filter on it still makes a copy.
    ShowPictureFromFile(Slot(1), Show(0, 0, 0), "a.png");
    ShowPictureFromFile(Slot(1), Show(0, 0, 0), "gone.png");
    ASSERT_EQ(Slot(1).isErased, 1);
    ApplyPictureEffect(Slot(1), 24, 0, 0, 0, 0);
    ASSERT_NE(Slot(1).filteredImageHandle, -1);
    UpdateAllPictures();
    EXPECT_TRUE(PictureList.slots.empty());
    EXPECT_EQ(FakeGraphics::LiveGraphs(), 0);  // a.png went with its last picture
    // A save read over the list.
    std::vector<uint8_t> none = {0, 0};
    int32_t plain = filtered(2);
    ASSERT_TRUE(ReadList(none, SAVE_FORMAT_LATEST));
    EXPECT_EQ(FakeGraphics::LiveGraphs(), plain);
    // The list cleared (a reload keeps the cache).
    plain = filtered(3);
    ClearPictureList(false);
    EXPECT_EQ(FakeGraphics::LiveGraphs(), plain);
}

// The bytes of pictures whose saved fields all differ are pinned, so saves
// written before read the same; what is read writes them again.
TEST_F(PictureSaveTest, SavedBytesArePinned) {
    int32_t value = 1;
    for (int32_t id : {3, 7}) {
        Game_PictureSlot& s = Slot(id);
        Game_PictureEffects& e = s.effects;
        for (int32_t* field :
             {&s.splitCountX, &s.splitCountY, &s.pattern, &s.opacity, &s.blendMode, &s.transitionRemaining,
              &s.transitionDuration, &s.angle, &s.colorR, &s.colorG, &s.colorB, &s.colorRFrom, &s.colorGFrom,
              &s.colorBFrom, &e.colorTarget, &e.colorStart, &e.colorRemaining, &e.colorDuration, &e.offsetXTarget,
              &e.offsetYTarget, &e.offsetXStart, &e.offsetYStart, &e.offsetRemaining, &e.offsetDuration,
              &e.pointXTarget, &e.pointXStart, &e.pointYTarget, &e.pointYStart, &e.pointRemaining, &e.pointDuration,
              &e.pointZoomTarget, &e.pointZoomStart, &e.pulseColor, &e.pulseFrames, &e.pulsePhase, &e.pulseMode,
              &e.swingX, &e.swingY, &e.swingCountdown, &e.swingPeriod, &e.swingLimit, &e.animationFrom,
              &e.animationTo, &e.animationCountdown, &e.animationInterval, &e.animationMode, &e.animationPattern,
              &s.shownAt.eventId, &s.shownAt.commonId, &s.shownAt.line, &s.movedAt.eventId, &s.movedAt.commonId,
              &s.movedAt.line, &s.shapeKind, &s.shapeParam, &s.shapeFilled, &e.pivotXTarget, &e.pivotXStart,
              &e.pivotYTarget, &e.pivotYStart, &e.pivotDuration, &e.pivotRemaining, &e.zoomXTarget, &e.zoomXStart,
              &e.zoomYTarget, &e.zoomYStart, &e.zoomDuration, &e.zoomRemaining, &e.angleTarget, &e.angleStart,
              &e.angleDuration, &e.angleRemaining, &s.nearestSampling, &e.opacityTarget, &e.opacityStart,
              &e.opacityDuration, &e.opacityRemaining, &s.moviePosition, &s.moviePlaying, &s.movieLoops,
              &s.movieVolume, &s.movieSpeed, &s.maskMode, &s.cutActive, &s.cutX, &s.cutWidth, &s.cutY,
              &s.cutHeight}) {
            *field = value++;
        }
        for (double* field : {&s.x, &s.y, &s.zoomX, &s.zoomY, &s.cornerX[0], &s.cornerX[1], &s.cornerX[2],
                              &s.cornerX[3], &s.cornerY[0], &s.cornerY[1], &s.cornerY[2], &s.cornerY[3]}) {
            *field = -(value++);
        }
        for (uint8_t* field : {&s.eraseWhenDone, &s.isWindowPicture, &s.followsMapScroll, &s.windowDrawVariant,
                               &s.hasFourCorners}) {
            *field = uint8_t(value++);
        }
        s.anchor = int16_t(value++);
        s.screenshotSource = -(value++);  // 1 and above come back erased
        s.filterList = {{value, 1, 2, 3, 4}, {value + 1, 5, 6, 7, 8, 9}};
        s.sourceName = "image" + std::to_string(id) + ".png";
    }
    Slot(7).isTextPicture = 1;
    Slot(7).textDrawer.sourceText = "text";
    std::vector<uint8_t> bytes = WriteList();
    EXPECT_EQ(bytes.size(), 968u);
    EXPECT_EQ(SaveBytesDigest(bytes), 0x5B94C4D570722949ull);
    ClearPictureList(false);
    ASSERT_TRUE(ReadList(bytes, SAVE_FORMAT_LATEST, false));
    EXPECT_EQ(WriteList(), bytes);
}

}  // namespace

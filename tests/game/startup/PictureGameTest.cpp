// Pictures as a running game meets them: the sample game with common events
// of its own that show a shape, an image moved by the offset effect, a text
// picture that waits for the decide key, filtered screenshot and image
// pictures and a mask screen from a file, save the game and load it again;
// the mouse and the decide key come through the library's input.
#include <gtest/gtest.h>

#include <vector>

#include "SampleCopyGame.h"
#include "TvInput.h"
#include "picture/MaskScreen.h"
#include "startup/DebugLogWindow.h"

namespace {

constexpr int32_t PG_MOUSE_FRAME = 10, PG_DECIDE_FRAME = 20;
constexpr size_t PG_DECIDE_KEY = 44;  // Z, the decide key
constexpr size_t PG_DEBUG_LOG_KEY = 61;  // F3 opens the debug log in test play

const char* const PgCommonEvents =
    "common 4\n"
    // Shows everything once, saves to slot 1, then waits.
    "  id 0\n  name shower\n  trigger 3\n  variable 2000000\n  value 0\n  command 14\n"
    // 1: a 200 x 100 square at (100, 100) (window kind, the size in the
    // split counts)
    "    arguments 150 48 1 0 200 100 1 255 100 100 100 0 0 6579300 0\n    indent 0\n"
    "    texts 1\n      - <SQUARE>\n"
    // 2: the 64 x 64 sun at (0, 0), moved 300 to the right by the offset
    // effect (type 2) at once
    "    arguments 150 0 2 0 1 1 1 255 0 0 100 0 0 6579300 0\n    indent 0\n"
    "    texts 1\n      - Picture/sun.png\n"
    "    arguments 290 32 0 2 2 300 0 0\n    indent 0\n"
    // 3: a text that waits for a key in its middle
    "    arguments 150 32 3 0 1 1 1 255 16 400 100 0 0 6579300 0\n    indent 0\n"
    "    texts 1\n      - A\\\\!B\n"
    // 5: the screen, inverted (filter type 24); 6: the screen again a
    // frame later (within one frame the screen is taken only once)
    "    arguments 150 0 5 0 1 1 1 255 0 0 100 0 0 6579300 0\n    indent 0\n"
    "    texts 1\n      - <SCREENSHOT>\n"
    "    arguments 290 384 0 5 5 0 0 0\n    indent 0\n"
    "    arguments 180 1\n    indent 0\n"
    "    arguments 150 0 6 0 1 1 1 255 0 0 100 0 0 6579300 0\n    indent 0\n"
    "    texts 1\n      - <SCREENSHOT>\n"
    // 7: the sun blurred (filter type 23), kept in the save
    "    arguments 150 0 7 0 1 1 1 255 400 300 100 0 0 6579300 0\n    indent 0\n"
    "    texts 1\n      - Picture/sun.png\n"
    "    arguments 290 368 0 7 7 3 0 0\n    indent 0\n"
    // the mask screen drawn from Mask\new.png (category 3, sub-type 5): a
    // file name, whose "\n" is no line break
    "    arguments 290 83 0 0 0 0 0 0\n    indent 0\n"
    "    texts 1\n      - Mask\\\\new.png\n"
    "    arguments 220 0 1\n    indent 0\n"
    "    arguments 180 10000\n    indent 0\n"
    "    arguments 0\n    indent 0\n"
    // Reads the mouse-over of 1 and 2 and the text's end into its self
    // variables 30-32 every frame, and counts frames in 33 (a load sets the
    // count back).
    "  id 1\n  name reader\n  trigger 3\n  variable 2000000\n  value 0\n  command 5\n"
    "    arguments 124 1600030 16384 1 8\n    indent 0\n"
    "    arguments 124 1600031 16384 2 8\n    indent 0\n"
    "    arguments 124 1600032 16384 3 10\n    indent 0\n"
    "    arguments 121 1600033 1 0 256\n    indent 0\n"
    "    arguments 0\n    indent 0\n"
    // After 30 frames the main runner loads slot 1 (common event 3).
    "  id 2\n  name later\n  trigger 3\n  variable 2000000\n  value 0\n  command 4\n"
    "    arguments 180 30\n    indent 0\n"
    "    arguments 211 500003\n    indent 0\n"
    "    arguments 180 10000\n    indent 0\n"
    "    arguments 0\n    indent 0\n"
    "  id 3\n  name loader\n  trigger 0\n  variable 2000000\n  value 0\n  command 2\n"
    "    arguments 220 1 1\n    indent 0\n"
    "    arguments 0\n    indent 0\n";

struct PgFrame {
    int32_t overSquare, overSun, textShown, count;
    // The filtered copies of pictures 5 and 7 (-1 none, or no picture), and
    // the plain image of 5 (a new one when the screen is taken again).
    int32_t screenCopy, blurCopy, screenImage;
};
std::vector<PgFrame> PgFrames;

const Game_PictureSlot* PgPicture(int32_t id) {
    const int32_t index = FindPictureIndex(id);
    if (index < 0 || size_t(index) >= PictureList.slots.size()) return nullptr;
    const Game_PictureSlot& slot = PictureList.slots[size_t(index)];
    return slot.pictureId == id ? &slot : nullptr;
}

int32_t PgFilteredCopy(int32_t id) {
    const Game_PictureSlot* slot = PgPicture(id);
    return slot ? int32_t(slot->filteredImageHandle) : -1;
}

void PgRecord(void*, int32_t) {
    const std::vector<int32_t>& v = VariableStore.CommonSelfIntegers.at(1);
    const Game_PictureSlot* screen = PgPicture(5);
    PgFrames.push_back({v.at(30), v.at(31), v.at(32), v.at(33), PgFilteredCopy(5), PgFilteredCopy(7),
                        screen ? int32_t(screen->imageHandle) : -1});
}

class PictureGame : public SampleCopyGame {
protected:
    void SetUp() override {
        SampleCopyGame::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        WriteCommonEvents(PgCommonEvents);
        std::filesystem::create_directories(Folder / "Data/Mask");
        std::filesystem::copy_file(Folder / "Data/Picture/sun.png", Folder / "Data/Mask/new.png");
        PgFrames.clear();
    }
    void TearDown() override {
        MaskScreenState = Game_MaskScreenState();
        SampleCopyGame::TearDown();
    }
    static void Input(void*, int32_t frame) {
        // Over the square (and where the sun was), then over the moved sun.
        if (frame < PG_MOUSE_FRAME) {
            Tovix::Mouse_SetPosition(250, 150);
        } else {
            Tovix::Mouse_SetPosition(320, 20);
        }
        // Held at first, as the start-up tests hold it, so that an error
        // window closes; then up, and pressed once.
        HeldKeys[PG_DECIDE_KEY] = frame < PG_DECIDE_FRAME - 4 || frame == PG_DECIDE_FRAME ? 1 : 0;
    }
};

TEST_F(PictureGame, ShowsWhatAGameReadsOfItsPictures) {
    FrameDriver.BeforePoll = Input;
    FrameDriver.AfterFrame = PgRecord;
    FrameDriver.FrameLimit = 45;
    ASSERT_EQ(RunGame(""), GAME_EXIT_NORMAL) << (Boxes.empty() ? "" : Boxes[0]);
    EXPECT_TRUE(Boxes.empty()) << Boxes[0];
    EXPECT_TRUE(Ends.empty()) << "the game ended itself";
    ASSERT_EQ(PgFrames.size(), 45u);
    // The mouse is over the square at its own size, and over the sun where
    // the offset effect drew it, not where it stands.
    EXPECT_EQ(PgFrames[PG_MOUSE_FRAME - 2].overSquare, 1);
    EXPECT_EQ(PgFrames[PG_MOUSE_FRAME - 2].overSun, 0);
    EXPECT_EQ(PgFrames[PG_MOUSE_FRAME + 2].overSun, 1);
    EXPECT_EQ(PgFrames[PG_MOUSE_FRAME + 2].overSquare, 0);
    // The text waits at its key until the decide key goes down.
    EXPECT_EQ(PgFrames[PG_DECIDE_FRAME - 2].textShown, 0);
    EXPECT_EQ(PgFrames[PG_DECIDE_FRAME + 4].textShown, 1);
    // The inverted screen keeps its own copy when the screen is taken again
    // for picture 6 (its plain image is then a new one).
    EXPECT_NE(PgFrames[5].screenImage, PgFrames[0].screenImage);
    EXPECT_NE(PgFrames[5].screenCopy, -1);
    // After the load (the frame count falls back) the blurred sun shows its
    // filter again.
    size_t loaded = 0;
    for (size_t f = 1; f < PgFrames.size() && loaded == 0; ++f) {
        if (PgFrames[f].count < PgFrames[f - 1].count) loaded = f;
    }
    ASSERT_NE(loaded, 0u) << "no load seen";
    // The mask file was found under its own name.
    const auto mask = MaskScreenState.cache.find("Mask\\new.png");
    ASSERT_NE(mask, MaskScreenState.cache.end());
    EXPECT_NE(mask->second, -1);
    EXPECT_NE(PgFrames[loaded - 1].blurCopy, -1);
    // The first frame after the load shows the list as read (the screenshot
    // came back erased): the shower runs again from its start and filters
    // the sun anew only a few frames later.
    EXPECT_EQ(PgFrames[loaded].screenImage, -1);
    EXPECT_NE(PgFrames[loaded].blurCopy, -1);
}

// In test play with the debug log open, a watched picture's delayed show
// and move write their watch lines when they run, not only when queued.
const char* const PgWatchEvents =
    "common 1\n"
    "  id 0\n  name watcher\n  trigger 3\n  variable 2000000\n  value 0\n  command 6\n"
    "    arguments 180 5\n    indent 0\n"
    "    arguments 106\n    indent 0\n    texts 1\n      - PictureWatch:ON=8\n"
    // picture 8 shown after 3 frames, then moved after 3 more
    "    arguments 150 0 8 0 1 1 1 255 0 0 100 0 0 6579300 3\n    indent 0\n"
    "    texts 1\n      - Picture/sun.png\n"
    "    arguments 150 1 8 0 1 1 1 255 50 50 100 0 0 6579300 6\n    indent 0\n"
    "    arguments 180 10000\n    indent 0\n"
    "    arguments 0\n    indent 0\n";

std::string PgDebugLog;

class PictureWatchGame : public SampleCopyGame {
protected:
    void SetUp() override {
        SampleCopyGame::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        WriteCommonEvents(PgWatchEvents);
        PgDebugLog.clear();
    }
    static void Input(void*, int32_t frame) { HeldKeys[PG_DEBUG_LOG_KEY] = frame == 1 ? 1 : 0; }
    static void Record(void*, int32_t) { PgDebugLog = PendingDebugLogText; }
};

TEST_F(PictureWatchGame, DelayedCommandsWriteTheirWatchLinesWhenTheyRun) {
    FrameDriver.BeforePoll = Input;
    FrameDriver.AfterFrame = Record;
    FrameDriver.FrameLimit = 25;
    ASSERT_EQ(RunGame("Test_Of_Main"), GAME_EXIT_NORMAL) << (Boxes.empty() ? "" : Boxes[0]);
    EXPECT_TRUE(Ends.empty()) << "the game ended itself";
    // Queued: "New(D3)" and "Move(D6)"; run: "New/D" and "Move/D".
    EXPECT_NE(PgDebugLog.find("# PictureWatch=> 8 <New(D3)>"), std::string::npos) << PgDebugLog;
    EXPECT_NE(PgDebugLog.find("# PictureWatch=> 8 <New/D>"), std::string::npos) << PgDebugLog;
    EXPECT_NE(PgDebugLog.find("# PictureWatch=> 8 <Move/D>"), std::string::npos) << PgDebugLog;
    EXPECT_LT(PgDebugLog.find("<New/D>"), PgDebugLog.find("<Move/D>"));
}

}  // namespace

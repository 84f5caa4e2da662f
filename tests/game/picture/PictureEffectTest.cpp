/*
 * Starts picture effects in two ways, by calling ApplyPictureEffect on a slot and by running the
 * picture and effect commands with packed argument lists, and checks what they leave behind.
 * Effects write into the slot's effect fields, which the updates advance and the draw adds to the
 * picture's own values. Filters instead swap the slot's image for a private copy until they are
 * removed. The commands also reach global state: the picture list, the mask screen, the debug log
 * and the system state.
 */
#include <gtest/gtest.h>

#include "game/picture/FakeGraphics.h"
#include "game/picture/PictureFixture.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "picture/MaskScreen.h"
#include "picture/PictureCommands.h"

namespace {

class PictureEffectTest : public PictureFixture {
protected:
    void SetUp() override {
        PictureFixture::SetUp();
        WriteImage("a.png", 40, 20);
        WriteImage("m.png", 64, 32);
    }
    // The mask state and SoftModeFlag are not among the globals that the base tear-down restores,
    // so they are put back here.
    void TearDown() override {
        MaskScreenState = Game_MaskScreenState();
        SoftModeFlag = 0;
        PictureFixture::TearDown();
    }
    Game_PictureSlot& Shown(int32_t id) {
        ShowPictureFromFile(Slot(id), Show(0, 0, 0), "a.png");
        return Slot(id);
    }
    uint8_t Run(uint8_t (*handler)(Game_EventRunner&), std::vector<int32_t> arguments,
                std::vector<std::string> texts = {}) {
        // The runner holds a pointer to command_, so its contents must be in place before the
        // handler runs. The default empty texts replace those left by an earlier command.
        command_.Arguments = std::move(arguments);
        command_.Texts = std::move(texts);
        runner_.CurrentCommand = &command_;
        return handler(runner_);
    }
    Game_EventRunner runner_;
    Game_EventCommand command_;
};

TEST_F(PictureEffectTest, ColourParametersAndFrameSteps) {
    struct Case {
        int32_t Parameter, Channel;
    };
    // The channels fit 100 + parameter / 2 held to 0 to 200: 250 gives 225 and is cut to 200, -250
    // gives -25 and becomes 0, -100 gives 50.
    for (const Case& c : {Case{200, 200}, Case{250, 200}, Case{-250, 0}, Case{1, 100}, Case{-100, 50}}) {
        Game_PictureSlot& slot = Shown(1);
        ApplyPictureEffect(slot, 0, c.Parameter, 0, 0, 1);
        EXPECT_EQ(slot.effects.flashColor >> 16, c.Channel) << c.Parameter;
        EXPECT_EQ(slot.effects.flashDuration, 1);
    }
    // Durations are stored in updates, not frames: 60 frames at step 2 are 30.
    FrameStep = 2;
    ApplyPictureEffect(Slot(1), 0, 0, 0, 0, 60);
    EXPECT_EQ(Slot(1).effects.flashDuration, 30);
    // Shake with no frames still swings.
    ApplyPictureEffect(Slot(1), 3, 5, 6, 7, 0);
    EXPECT_EQ(Slot(1).effects.shakeHalfPeriod, 1);
    EXPECT_EQ(Slot(1).effects.shakeCountdown, 2);
}

TEST_F(PictureEffectTest, RestartsContinueFromTheValueShown) {
    Game_PictureSlot& slot = Shown(1);
    ApplyPictureEffect(slot, 1, 200, 0, 0, 10);
    // Five of ten frames take red from 100 to 150. The new effect has to start there, not at 100
    // or 200, or the colour would jump.
    for (int32_t frame = 0; frame < 5; ++frame) UpdatePicture(slot);
    ApplyPictureEffect(slot, 1, 0, 0, 0, 10);
    // Half-way from 100 to 200.
    EXPECT_EQ(slot.effects.colorStart >> 16, 150);
    ApplyPictureEffect(slot, 2, 100, 0, 0, 4);
    UpdatePicture(slot);
    ApplyPictureEffect(slot, 2, 0, 0, 0, 4);
    EXPECT_EQ(slot.effects.offsetXStart, 25);
    // Reset leaves the picture's own values.
    slot.x = 33;
    ApplyPictureEffect(slot, 25, 0, 0, 0, 0);
    EXPECT_EQ(slot.effects.offsetXStart, 0);
    EXPECT_EQ(slot.effects.colorTarget, 0x646464);
    EXPECT_EQ(slot.x, 33);
    // Copies and unknown types do nothing here.
    const Game_PictureEffects before = slot.effects;
    ApplyPictureEffect(slot, 16, 1, 2, 3, 4);
    ApplyPictureEffect(slot, 99, 1, 2, 3, 4);
    EXPECT_EQ(std::memcmp(&before, &slot.effects, sizeof before), 0);
}

TEST_F(PictureEffectTest, EffectsMoveTheDrawnPicture) {
    Game_PictureSlot& slot = Shown(1);
    ApplyPictureEffect(slot, 2, 10, -4, 0, 0);
    DrawPicture(slot, false);
    EXPECT_EQ(slot.drawnLeft, 10);
    EXPECT_EQ(slot.drawnTop, -4);
    ApplyPictureEffect(slot, 25, 0, 0, 0, 0);
    ApplyPictureEffect(slot, 14, -255, 0, 0, 0);
    UpdatePicture(slot);
    // A marker outside the opacity range. The effect has brought the opacity to 255 - 255 = 0, and
    // the draw returns before it stores a new value.
    slot.drawnOpacity = -1;
    DrawPicture(slot, true);
    EXPECT_EQ(slot.drawnOpacity, -1);
}

TEST_F(PictureEffectTest, FiltersWorkOnAPrivateCopy) {
    Game_PictureSlot& slot = Shown(1);
    const Tovix::HANDLE_ID shared = slot.imageHandle;
    FakeGraphics::Calls().clear();
    // An amount of 190 is passed on as 190 - 360 = -170, while -190 goes through as it is. Level
    // bounds are held to 0 to 255: -5 becomes 0 and 300 becomes 255.
    ApplyPictureEffect(slot, 21, 190, 10, 20, 0);
    ApplyPictureEffect(slot, 21, -190, 0, 0, 0);
    ApplyPictureEffect(slot, 23, 20, 0, 0, 0);
    ApplyPictureEffect(slot, 23, 0, 0, 0, 0);
    ApplyPictureEffect(slot, 26, -5, 300, 10, 300);
    // The five filters work on this one handle, so a copy is made once and the shared image stays
    // unfiltered.
    const Tovix::HANDLE_ID copy = slot.filteredImageHandle;
    ASSERT_NE(copy, -1);
    const std::string c = std::to_string(copy);
    const std::vector<std::string> filters = {"FilterHsb(" + c + ",0,-170,10,20)", "FilterHsb(" + c + ",0,-190,0,0)",
                                              "FilterGauss(" + c + ",32,3360)", "FilterGauss(" + c + ",8,0)",
                                              "FilterLevels(" + c + ",0,255,100,10,255)"};
    std::vector<std::string> seen;
    for (const std::string& call : FakeGraphics::Calls()) {
        if (call.rfind("Filter", 0) == 0) seen.push_back(call);
    }
    EXPECT_EQ(seen, filters);
    EXPECT_EQ(slot.unfilteredImageHandle, shared);
    EXPECT_EQ(slot.filterList.size(), 5u);
    // Removing the filters gives the shared image and pieces back.
    ApplyPictureEffect(slot, 27, 0, 0, 0, 0);
    EXPECT_EQ(slot.imageHandle, shared);
    EXPECT_EQ(slot.filteredImageHandle, -1);
    EXPECT_FALSE(FakeGraphics::IsLive(copy));
    EXPECT_EQ(ReleaseFilteredPictureImage(slot), 0);
    // Shapes take no filter.
    Game_PictureShowArgs square = Show(0, 0, 0);
    square.kind = PICTURE_KIND_WINDOW;
    ShowPictureFromFile(Slot(2), square, "<SQUARE>");
    ApplyPictureEffect(Slot(2), 24, 0, 0, 0, 0);
    EXPECT_TRUE(Slot(2).filterList.empty());
}

TEST_F(PictureEffectTest, SoftwareFiltersLoadTheFileAgain) {
    SoftModeFlag = 1;
    Game_PictureSlot& slot = Shown(1);
    // Copied because the filter replaces the slot's piece handles; the release must put these same
    // handles back, still live.
    const std::vector<Tovix::HANDLE_ID> shared = slot.pieceHandles;
    ApplyPictureEffect(slot, 24, 0, 0, 0, 0);
    EXPECT_NE(slot.filteredImageHandle, -1);
    EXPECT_EQ(slot.unfilteredPieceHandles, shared);
    EXPECT_NE(slot.pieceHandles, shared);
    ReleaseFilteredPictureImage(slot);
    EXPECT_EQ(slot.pieceHandles, shared);
    EXPECT_TRUE(FakeGraphics::IsLive(shared[0]));
}

TEST_F(PictureEffectTest, PictureCommandShowsMovesAndErasesRanges) {
    command_.Texts = {"a.png"};
    // Show over 10..5 (the range end below the start), opacity 255.
    std::vector<int32_t> show(16, 0);
    show[0] = 150, show[1] = 1 << 24, show[2] = 10, show[4] = 1, show[5] = 1, show[6] = 1, show[7] = 255;
    // Index 2 is one end of the range and 15 the other, with bit 24 of index 1 turning the range
    // on. IDs 5 to 10 make six slots, kept in ID order although 10 is given first.
    show[8] = 3, show[9] = 4, show[10] = 100, show[13] = 6579300, show[15] = 5;
    EXPECT_EQ(Run(RunPictureCommand, show, {"a.png"}), COMMAND_DONE);
    ASSERT_EQ(PictureList.slots.size(), 6u);
    EXPECT_EQ(PictureList.slots.front().pictureId, 5);
    EXPECT_EQ(Slot(7).x, 3);
    // The colour word is taken as stored (6579300 is neutral), not read as
    // a variable identifier (that range reads 0: black).
    EXPECT_EQ(Slot(7).colorR, 0);
    EXPECT_EQ(Slot(7).colorG, 0);
    EXPECT_EQ(Slot(7).colorB, 0);
    // Move 6..7 with zoom mode 1 (zoom x 100, zoom y from the argument).
    std::vector<int32_t> move(16, 0);
    // The low four bits of index 1 pick the operation: 0 shows, 1 moves, 2 erases. Bit 20 sets
    // zoom mode 1, and bit 24 the range.
    move[0] = 150, move[1] = 1 | 15 << 8 | 1 << 20 | 1 << 24, move[2] = 6, move[6] = 1, move[7] = 255;
    move[8] = 50, move[10] = 300, move[13] = 6579300, move[15] = 7;
    CurrentLine = 9;
    Run(RunPictureCommand, move);
    EXPECT_EQ(Slot(6).zoomY, 300);
    EXPECT_EQ(Slot(6).zoomX, 100);
    EXPECT_EQ(Slot(6).movedAt.line, 9);
    EXPECT_EQ(Slot(8).x, 3);
    // Erase 5..8 with the range end in argument 6.
    Run(RunPictureCommand, {150, 2 | 1 << 24, 5, 0, 0, 0, 8});
    // The erase is given no frames, and the slots are gone from the list after this update: of 5
    // to 10, pictures 9 and 10 remain.
    UpdateAllPictures();
    EXPECT_EQ(PictureList.slots.size(), 2u);
    // Kind 5 or more shows nothing and is still done.
    EXPECT_EQ(Run(RunPictureCommand, {150, 5 << 4, 20}), COMMAND_DONE);
    EXPECT_EQ(PictureList.slots.size(), 2u);
    CurrentLine = 0;
}

TEST_F(PictureEffectTest, EffectCommandCategories) {
    // Lambdas without captures can reach a static local but not an automatic one. It keeps its
    // text between runs, so it is cleared first.
    static std::string logText;
    logText.clear();
    InterpreterHost.DebugLogOpen = [] { return true; };
    InterpreterHost.AppendDebugText = [](const std::string& text) { logText += text; };
    PictureWatchSet = {15, 30};
    for (int32_t id : {10, 15, 20}) Shown(id);
    // This is sub-type 3 of category 0 over the range 8 to 20, in which 10, 15 and 20 exist.
    // Picture 30 is watched too but lies outside, so it must not appear in the log.
    Run(RunEffectCommand, {290, 3 << 4, 8, 20, 10, 4, 5, 6});
    for (int32_t id : {10, 15, 20}) EXPECT_EQ(Slot(id).effects.shakeCount, 6);
    EXPECT_NE(logText.find("# PictureWatch=> 15 <Effect>"), std::string::npos);
    EXPECT_EQ(logText.find("30"), std::string::npos);
    // Mask fill creates the screen once; the load draws; masking on 10..15.
    Run(RunEffectCommand, {290, 3 | 3 << 4});
    Run(RunEffectCommand, {290, 3 | 4 << 4});
    Run(RunEffectCommand, {290, 3 | 5 << 4, 0, 0, 0, 100, 100, 1}, {"m.png"});
    Run(RunEffectCommand, {290, 3 | 1 << 4, 0, 15, 10});
    EXPECT_EQ(MaskScreenState.maskingState, 1);
    // The two fills leave a single row. The image is 64 x 32 and centred on (100,100), which gives
    // 100 - 32 = 68 and 100 - 16 = 84.
    EXPECT_EQ(MaskScreenState.history, (std::vector<std::vector<int32_t>>{{-9999, -1, 1}, {68, 84, 0}}));
    EXPECT_EQ(Slot(10).maskMode + Slot(15).maskMode + Slot(20).maskMode, 2);
    int32_t creations = 0;
    for (const std::string& call : FakeGraphics::Calls()) creations += call == "MaskCreateScreen()";
    EXPECT_EQ(creations, 1);
    // Sub-type 0 clears every picture's mask and the screen.
    Run(RunEffectCommand, {290, 3});
    EXPECT_EQ(Slot(10).maskMode + Slot(15).maskMode, 0);
    EXPECT_EQ(MaskScreenState.history, (std::vector<std::vector<int32_t>>{{-9999, -1, 0}}));
    Run(RunEffectCommand, {290, 3 | 9 << 4});
    EXPECT_EQ(SystemState.MapEffectFlag, 1);
    // Sub-type 11 does nothing.
    Run(RunEffectCommand, {290, 3 | 11 << 4});
    EXPECT_EQ(SystemState.MapEffectFlag, 1);
    // Neither the watch set nor the host hooks are restored by the tear-down, so a later test
    // would go on logging.
    PictureWatchSet.clear();
    InterpreterHost = IdleInterpreterHost;
}

}  // namespace

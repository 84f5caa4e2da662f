/*
 * Sets up the whole-game runtime state and, working on it, runs the screen transition and keeps
 * the mouse cursor inside the game area. The old screen is captured into screen A;
 * SetTransitionImage picks how the next transition looks, DrawScreenTransition lays A over the new
 * frame according to the ticks left, and AdvanceScreenTransition lowers those ticks.
 * RecreateTransitionScreens has to make the two screens before a capture can fill them. The
 * selected and the running blend image are separate handles that may name the same graph, so the
 * two are compared before either is deleted.
 */
#include "picture/RuntimeState.h"

#include <algorithm>

#include "TvWindow.h"
#include "data/BasicInfo.h"
#include "data/DataVersions.h"
#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "picture/GraphicsCalls.h"
#include "common/GameGlobals.h"

using namespace Tovix;

Game_RuntimeState RuntimeState;

namespace {

// The system database's type of transition images (field 0 the file).
constexpr int32_t TRANSITION_IMAGE_TYPE = 11;
constexpr int32_t TRANSITION_IMAGE_KEEP = -2;
constexpr int32_t TRANSITION_BORDER_RANGE = 64;
// The lowest the transition counters fall to.
constexpr int32_t TRANSITION_COUNTER_FLOOR = -10;

// A full-screen size cut to whole magnified pixels.
int32_t WholeMagnifiedPixels(int32_t length) {
    // With a magnification of 3, 641 becomes 639. The lower bound of 1 prevents a division by
    // zero.
    const int32_t scale = std::max(ScreenMagnification, 1);
    return scale * (length / scale);
}

// ticks left x 255 / ticks total, in 64 bits so long transitions cannot
// overflow.
int32_t TransitionShare(int32_t ticksLeft, int32_t ticksTotal) {
    // 15 of 20 ticks left gives 191. The total must not be 0, which DrawScreenTransition checks
    // first.
    return int32_t(int64_t(ticksLeft) * 255 / ticksTotal);
}

}  // namespace

void InitRuntimeState(Game_RuntimeState& state) {
    // Has to come before the version query, whose answers it would otherwise wipe.
    state = Game_RuntimeState();
    Game_OsVersion& version = state.OsVersion;
    Window_GetSystemVersion(&version.Major, &version.Minor, &version.Build, &version.PlatformId);
    if (DataVersion() <= DATA_VERSION_LAST_OLD_TEXT_LAYOUT) {
        state.OldLayoutFlag = 1;
        state.TextLayoutValue = -1;
    }
}

void DestroyRuntimeState(Game_RuntimeState& state) {
    // The graphs are the reload's to delete; only the texts go.
    state.MessageText.clear();
    state.TransitionFileName.clear();
    for (std::string& text : state.ExtraTexts) text.clear();
    for (std::string& text : state.ChoiceItemTexts) text.clear();
    state.LastErrorText.clear();
    state.SpareText.clear();
}

void CaptureScreenForFreeze() {
    GraphicsCalls.CopyDrawScreenRectToGraph(0, 0, ScreenWidth, ScreenHeight, RuntimeState.TransitionScreenB);
}

void CaptureScreenForTransition() {
    GraphicsCalls.CopyDrawScreenRectToGraph(0, 0, ScreenWidth, ScreenHeight, RuntimeState.TransitionScreenA);
}

void RecreateTransitionScreens(Game_RuntimeState& state) {
    // The initial 0 names no graph.
    if (state.TransitionScreenA > 0) GraphicsCalls.DeleteGraph(state.TransitionScreenA);
    if (state.TransitionScreenB > 0) GraphicsCalls.DeleteGraph(state.TransitionScreenB);
    state.ReservedCommonEvent = -1;
    const int32_t width = WholeMagnifiedPixels(ScreenWidth), height = WholeMagnifiedPixels(ScreenHeight);
    state.TransitionScreenA = GraphicsCalls.CreateEmptyGraph(width, height);
    state.TransitionScreenB = GraphicsCalls.CreateEmptyGraph(width, height);
}

void SetTransitionImage(Game_RuntimeState& state, int32_t imageNumber, int32_t ticks, uint8_t option) {
    // A blend image the running transition still uses is left alone here; DrawScreenTransition
    // deletes it when that transition ends.
    if (state.TransitionImage != state.TransitionBlendImageRunning && state.TransitionImage >= 1) {
        GraphicsCalls.DeleteGraph(state.TransitionImage);
    }
    state.TransitionImage = 0;
    if (imageNumber >= 0) {
        state.TransitionFileName =
            DataFolderPrefix + GetDatabaseString(SystemDatabase, TRANSITION_IMAGE_TYPE, imageNumber, 0);
        state.TransitionImage = GraphicsCalls.LoadBlendImageFile(state.TransitionFileName.c_str());
        state.TransitionKind = TRANSITION_KIND_BLEND_IMAGE;
    } else if (imageNumber == TRANSITION_IMAGE_KEEP) {
        if (!state.TransitionFileName.empty()) {
            state.TransitionImage = GraphicsCalls.LoadBlendImageFile(state.TransitionFileName.c_str());
        }
        // Returns early so that a reload leaves the kind, length and option as they were.
        return;
    } else {
        state.TransitionFileName.clear();
        state.TransitionKind = TRANSITION_KIND_FADE;
    }
    state.TransitionTicks = ticks;
    state.TransitionOption = option;
}

// While ticks are left it draws and returns, so a capture request waits until they have run out
// and then starts the count over. Without a request the transition ends. When no transition is
// running, a request stays pending.
void DrawScreenTransition(Game_RuntimeState& state) {
    if (!state.TransitionRunning()) return;
    GraphicsCalls.SetBrightness(255, 255, 255);
    if (state.TransitionTicksLeft >= 0 && state.TransitionTicksTotal > 0) {
        const int32_t share = TransitionShare(state.TransitionTicksLeft, state.TransitionTicksTotal);
        if (state.TransitionKindRunning != TRANSITION_KIND_BLEND_IMAGE) {
            // The old screen fades out over the new one.
            GraphicsCalls.SetBlendMode(GAME_BLEND_ALPHA, share);
            GraphicsCalls.DrawImageAt(0, 0, state.TransitionScreenA, 0);
        } else {
            GraphicsCalls.SetBlendMode(GAME_BLEND_ALPHA, 255);
            // This value rises as the share falls: a share of 191 gives 64, and no ticks left
            // gives 255.
            GraphicsCalls.DrawImageWithBlendImage(0, 0, state.TransitionScreenA, 0, state.TransitionBlendImageRunning,
                                                  255 - share, TRANSITION_BORDER_RANGE);
        }
        return;
    }
    if (state.CaptureRequest != 0) {
        // A map transfer shows its own transition over the screen it left.
        state.CaptureRequest = 0;
        GraphicsCalls.CopyDrawScreenRectToGraph(0, 0, ScreenWidth, ScreenHeight, state.TransitionScreenA);
        state.CaptureHeld = 0;
        state.SetTransitionRunning(true);
        state.TransitionPhase = state.TransitionTicksLeft = state.TransitionTicksTotal;
        return;
    }
    state.SetTransitionRunning(false);
    state.TransitionKindRunning = TRANSITION_KIND_IDLE;
    // An image that is still selected is kept, handle included, for the next transition.
    if (state.TransitionBlendImageRunning != state.TransitionImage) {
        if (state.TransitionBlendImageRunning >= 1) GraphicsCalls.DeleteGraph(state.TransitionBlendImageRunning);
        state.TransitionBlendImageRunning = -1;
    }
}

void AdvanceScreenTransition(Game_RuntimeState& state) {
    // The phase drops first and the ticks left are taken from the lowered phase: a phase of 20
    // with a FrameStep of 1 gives 19 and 18.
    state.TransitionPhase = std::max(TRANSITION_COUNTER_FLOOR, state.TransitionPhase - FrameStep);
    state.TransitionTicksLeft = std::max(TRANSITION_COUNTER_FLOOR, state.TransitionPhase - FrameStep);
}

void ClipCursorToWindow(Game_RuntimeState& state, int32_t setting) {
    // -1 keeps the stored choice, so a caller can apply the clip afresh after the window has
    // changed.
    if (setting != -1) state.CursorClip = std::clamp(setting, 0, 1);
    if (WindowModeFlag == 0 || state.CursorClip != 1 || state.CursorClipAllowed == 0) {
        Window_ClipCursor(nullptr);
        return;
    }
    WINDOW_RECT client{};
    Window_GetClientRectWithToolBar(&client);
    double rateX = 1.0, rateY = 1.0;
    Window_GetExtendRate(&rateX, &rateY);
    // Just the top left corner of the client rectangle is used. The size comes from the game
    // screen, 640 wide at a rate of 1.5 giving 960.
    const WINDOW_RECT clip{client.Left, client.Top, client.Left + int(ScreenWidth * rateX),
                           client.Top + int(ScreenHeight * rateY)};
    Window_ClipCursor(&clip);
}

bool TextInputRunning() { return RuntimeState.TextInputValue != 0; }

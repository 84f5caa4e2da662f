// The unsaved whole-game state: the scene state that drives the scene loop,
// the message and choice windows' state the frame loop and the system
// strings read (their inbox is message/MessageInbox.h), the pending map
// transfer,
// the screen transition, frame-timing figures and the flags commands leave
// for the frame loop. One global instance, replaced by a freshly constructed
// one at every reload of the game; never written to a save file.
#pragma once
#include <cstdint>
#include <string>

#include "TvHandle.h"
#include "interpreter/RunnerRef.h"

struct Game_EventRunner;

enum : int32_t {
    SCENE_STATE_QUIT = -1,
    SCENE_STATE_RELOAD = 0,
    SCENE_STATE_PLAY = 1,
};

enum : int32_t {
    TRANSITION_KIND_BLEND_IMAGE = 0,
    TRANSITION_KIND_FADE = 1,
    TRANSITION_KIND_IDLE = -1,
};

// Indexes into Game_RuntimeState::FlagBytes.
enum : int32_t {
    RUNTIME_FLAG_TRANSITION_RUNNING = 5,
    RUNTIME_FLAG_BYTE_COUNT = 8,
};

// Indexes into Game_RuntimeState::TransferValues: the pending map transfer.
enum : int32_t {
    TRANSFER_VALUE_MAP = 0,
    TRANSFER_VALUE_X = 1,  // half cells
    TRANSFER_VALUE_Y = 2,  // half cells
    TRANSFER_VALUE_DIRECTION = 3,
    TRANSFER_VALUE_COUNT = 10,
};

// The map-draw bounds before the tile drawing has cached any.
constexpr int32_t MAP_DRAW_BOUND_UNSET = -99999;

// The operating system's version as its query reports it; -1 when unknown.
struct Game_OsVersion {
    int32_t Major = -1;
    int32_t Minor = -1;
    int32_t Build = -1;
    int32_t PlatformId = -1;
};

struct Game_RuntimeState {
    // SCENE_STATE_*: read by the scene loop.
    int32_t SceneState = SCENE_STATE_RELOAD;
    // Kept by the message command: the text of the last message shown
    // (system string 25).
    std::string MessageText;
    // The file of the selected transition's blend image; re-loaded after the
    // graphics device was rebuilt.
    std::string TransitionFileName;
    // Positions and counters of the message and choice windows.
    int32_t MessageChoiceValues[10] = {-1, 99, 0, 0, 0, -1, -1, 99, 0, 0};
    // The common event reserved by a command, taken first by the main
    // runner's next job; -1 none.
    int32_t ReservedCommonEvent = -1;
    // A message or choice window is on the screen: the player does not take
    // input, and transfers and screen captures wait.
    uint8_t BusyFlag = 0;
    // Window and transfer flags; RUNTIME_FLAG_TRANSITION_RUNNING among them.
    uint8_t FlagBytes[RUNTIME_FLAG_BYTE_COUNT] = {};
    // The pending map transfer (TRANSFER_VALUE_*); 7 and 8 belong to the
    // message and choice windows.
    int32_t TransferValues[TRANSFER_VALUE_COUNT] = {};
    uint8_t WindowFlags[2] = {};
    // The screen was captured into screen A by the transition command and
    // has not been used yet.
    uint8_t CaptureHeld = 0;
    // Selected transition: its option, kind (TRANSITION_KIND_*), length and
    // blend image (0 or -1 none).
    uint8_t TransitionOption = 0;
    uint8_t TransitionKind = TRANSITION_KIND_FADE;
    int32_t TransitionPhase = 20;
    int32_t TransitionTicks = 20;
    Tovix::HANDLE_ID TransitionImage = 0;
    // Holds the captured screen the transition draws over the new one.
    Tovix::HANDLE_ID TransitionScreenA = 0;
    // Set by the map transfer and the runner: capture the screen at the next
    // transition draw and run the transition again over it.
    uint8_t CaptureRequest = 0;
    // A loaded save or a reset is about to replace the game state.
    uint8_t LoadPending = 0;
    Tovix::HANDLE_ID TransitionScreenB = 0;
    // Read by the message and choice windows, the frame loop, the graphics
    // restore and the system command.
    int32_t WindowValue = 0;
    int32_t MessageShowingValue = 0;  // system variable 12
    uint8_t WindowLoopBytesA[2] = {};
    int32_t WindowLoopValue = 0;
    int32_t ChoiceCursorValue = -1;  // system variable 20
    uint8_t WindowLoopBytesB[2] = {};
    int32_t LoopValue = 0;
    uint8_t LoopByte = 0;
    // Shown by the test-play overlay.
    int32_t FrameTimingFigures[20] = {};
    Game_OsVersion OsVersion;
    // The third is a system string read by the message command.
    std::string ExtraTexts[3];
    // Read by the character-sprite loader, the string write and the frame
    // loop: the character graphics are refreshed while it is set.
    uint8_t CharacterRefreshByte = 0;
    // The items of the current choice (system strings 40-49).
    std::string ChoiceItemTexts[10];
    // 1 while a string command's text input runs (one at a time).
    int32_t TextInputValue = 0;
    // Read by the BGM play; MidiPaused: the MIDI BGM is paused because its
    // volume is 0.
    int32_t SoundValue = -1;
    uint8_t MidiPaused = 0;
    // System variables 69 and 70.
    int32_t SystemValues[2] = {};
    int32_t SoundFigures[6] = {};
    // Raised when a panorama or fog setting text was replaced.
    uint8_t PanoramaTextChanged = 0;
    uint8_t FogTextChanged = 0;
    // The entry volumes in percent of the current BGM and BGS (0 read as
    // 100), from which master-volume changes work out the targets.
    int32_t CurrentSoundVolumes[2] = {};
    // Commands stepped in the current frame by all runners.
    int32_t FrameStepCount = 0;
    // Read by the text drawing; the first is 1 for games of data version 202
    // or older (their older text layout), the second then -1.
    int32_t OldLayoutFlag = 0;
    int32_t TextLayoutValue = 0;
    // The volume in effect for the latest sound request by file name.
    int32_t SoundOperationVolume = 0;
    // 1: keep the mouse cursor inside the client area, applied only while
    // CursorClipAllowed is not 0.
    int32_t CursorClip = 1;
    int32_t CursorClipAllowed = 0;
    int32_t DownloadValue = 0;
    uint8_t MapByte = 0;
    // The last error text of the error window.
    std::string LastErrorText;
    // Set when tiles changed; the tile drawing rebuilds and clears it.
    uint8_t TileByte = 1;
    // The runner whose command is being dispatched.
    Game_EventRunner* CurrentRunner = nullptr;
    std::string SpareText;
    int32_t MapDrawValues[2] = {};
    int32_t MapDrawBounds[6] = {MAP_DRAW_BOUND_UNSET, MAP_DRAW_BOUND_UNSET, MAP_DRAW_BOUND_UNSET,
                                MAP_DRAW_BOUND_UNSET, MAP_DRAW_BOUND_UNSET, MAP_DRAW_BOUND_UNSET};
    int32_t FrameCounterValue = 0;
    // The running transition.
    int32_t TransitionKindRunning = TRANSITION_KIND_IDLE;
    Tovix::HANDLE_ID TransitionBlendImageRunning = -1;
    int32_t TransitionTicksLeft = -1;
    int32_t TransitionTicksTotal = -1;
    // A hotkey value and two values of the sprite rebuild.
    int32_t HotkeyValue = 0;
    int32_t SpriteRebuildValues[2] = {};
    // The frame loop's requests and marks: a pending map transfer (target in
    // TransferValues); draw only the transition; the screen image drawn in
    // place of the map (-1 none); two countdowns; reload the map at a reload;
    // clear the screen once after a reload.
    uint8_t TransferRequested = 0;
    uint8_t TransitionOnly = 0;
    Tovix::HANDLE_ID StoredScreenImage = -1;
    int32_t Countdowns[2] = {};
    uint8_t MapLoadOnReload = 0;
    uint8_t ClearScreenRequest = 0;
    // The last ten records of each sound kind (BGM, BGS, SE) of the system
    // database are the pool for sounds played by file name: the pool's
    // first entry (the kind's record count at start-up - 10; -11 without
    // records) and the pool slot the next request takes (0-9).
    int32_t SoundPoolBase[3] = {};
    int32_t SoundPoolNext[3] = {};
    // The status overlay: 1 shown, 0 hidden, -10 hidden outside test play.
    int32_t OverlayState = -10;
    int32_t ReloadMarker = 0;
    // Rows the draw order starts above the map (0 or less) and the lowest
    // picture band the map drawing has reached.
    int32_t RowLead = 0;
    int32_t LowestDrawnBand = 0;
    bool TransitionRunning() const { return FlagBytes[RUNTIME_FLAG_TRANSITION_RUNNING] != 0; }
    void SetTransitionRunning(bool running) { FlagBytes[RUNTIME_FLAG_TRANSITION_RUNNING] = running ? 1 : 0; }
};

extern Game_RuntimeState RuntimeState;

// Constructs in place with the initial values, the version record filled
// from the operating system; the data version decides the text layout values.
void InitRuntimeState(Game_RuntimeState& state);
// Releases the texts. Deletes no graph: a reload keeps the handles only as
// values, and the reload's own release deletes every graph.
void DestroyRuntimeState(Game_RuntimeState& state);

// Deletes transition screens A and B and makes both again as blank graphs of
// the screen's size, cut to whole magnified pixels; clears the reserved
// common event.
void RecreateTransitionScreens(Game_RuntimeState& state);
// Selects the transition image: a number of 0 or more loads that entry of
// the system database's transition images as the blend image; -2 loads the
// kept file again (after the graphics device was rebuilt); any other
// negative number selects the fade.
void SetTransitionImage(Game_RuntimeState& state, int32_t imageNumber, int32_t ticks, uint8_t option);
// The draw screen copied into transition screen B, which a frozen screen
// shows, or into screen A, which the transition draws over the new one.
void CaptureScreenForFreeze();
void CaptureScreenForTransition();
// Draws the running transition over the frame, or starts it again over a
// newly captured screen, or ends it.
void DrawScreenTransition(Game_RuntimeState& state);
// Advances the running transition by one frame.
void AdvanceScreenTransition(Game_RuntimeState& state);
// A setting other than -1 becomes the cursor clip (0 or 1); then the cursor
// is kept inside the window's game area while the game runs in a window with
// the clip on and allowed, and let go otherwise.
void ClipCursorToWindow(Game_RuntimeState& state, int32_t setting);
// Whether a text input runs (RuntimeState's flag).
bool TextInputRunning();

// The saved whole-game state that belongs to no map, character or picture:
// the main event runner, play time, the current BGM and BGS, screen tone and
// flash, panorama and fog, the message and choice settings behind many
// system variables, key configuration, volumes, the screen filter, the two
// screenshot sources and the font names. One global instance, built at every
// reload of the game data; every save snapshot holds a copy. Plain record,
// copied by value with every field, the runner included.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "TvHandle.h"
#include "interpreter/EventRunner.h"

struct Game_SaveBuffer;
template <typename Record>
struct Game_SaveField;

// One group of the screen filter: a hue-saturation-brightness change and a
// blur change, each from its start values to its end values over its ticks.
struct Game_ScreenFilterGroup {
    // 0: hue kept in -180..180; 1: in 0..360, and applied even at zero.
    int32_t HsbMode = 0;
    int32_t HsbEnd[3] = {};  // hue, saturation, brightness
    int32_t HsbStart[3] = {};
    int32_t BlurEnd = 0;
    int32_t BlurStart = 0;
    int32_t HsbTicksLeft = 0;
    int32_t HsbTicks = 0;
    int32_t BlurTicksLeft = 0;
    int32_t BlurTicks = 0;
};

// The screen filter: the frame is drawn into the work screen while it is on;
// group A filters the map scene, group B the whole frame.
struct Game_ScreenFilter {
    Tovix::HANDLE_ID Screen = -1;
    int32_t Enabled = 0;
    Game_ScreenFilterGroup GroupA;
    Game_ScreenFilterGroup GroupB;
};

enum : int32_t {
    // Index of a screenshot source: 0 holds "<MAP_SCREENSHOT>" (the map
    // scene), 1 "<SCREENSHOT>" (the screen at a picture's show).
    SCREENSHOT_SOURCE_MAP = 0,
    SCREENSHOT_SOURCE_SCREEN = 1,
    SCREENSHOT_SOURCE_COUNT = 2,
};

// Slots of MessageValues, in the order of their system variables.
enum : int32_t {
    MESSAGE_VALUE_SV0 = 0,
    MESSAGE_VALUE_MESSAGE_X = 1,  // sv 1
    MESSAGE_VALUE_MESSAGE_Y = 2,  // sv 2
    MESSAGE_VALUE_CHOICE_X = 3,   // sv 3
    MESSAGE_VALUE_CHOICE_Y = 4,   // sv 4
    MESSAGE_VALUE_SV17 = 5,
    MESSAGE_VALUE_SV18 = 6,
    MESSAGE_VALUE_SV19 = 7,
    MESSAGE_VALUE_CHOICE_CURSOR = 8,  // sv 7
    MESSAGE_VALUE_COUNT = 9,
};

constexpr int32_t PARTY_SHADOW_COUNT = 5;
constexpr int32_t FONT_NAME_SLOT_COUNT = 5;
constexpr int32_t LANGUAGE_OVERRIDE_NONE = -1;

struct Game_SystemState {
    // Share of a drawn frame added per frame: 1.0, 0.5, 0.25 for skip modes
    // 0, 1, 2 (saved, ignored on reading).
    float DrawShare = 1.0f;
    // Runs started map events and auto-start and reserved common events.
    Game_EventRunner MainRunner;
    uint8_t ReservedBytes[2] = {};
    // Whole 1,000-ms steps (sv 29).
    int32_t PlayTime = 0;
    int32_t ReservedValue = 0;
    // Milliseconds since the last whole step (not saved).
    int32_t PlayTimeRemainder = 0;
    // System-database BGM and BGS entries playing; -1 none.
    int32_t CurrentBgmId = -1;
    int32_t CurrentBgsId = -1;
    // Frames counted in the last second (sv 31) and the status overlay's
    // figure (sv 32); not saved.
    int32_t FrameRate = 0;
    int32_t StatusFigure = 0;
    // System variables 0, 1, 2, 3, 4, 17, 18, 19 and 7 (MESSAGE_VALUE_*).
    int32_t MessageValues[MESSAGE_VALUE_COUNT] = {0, -1, -1, -1, -1, -1, -1, -1, 0};
    // Screen tone per channel R, G, B: -255..255, 0 neutral.
    int16_t ToneCurrent[3] = {};
    int16_t ToneTarget[3] = {};
    int16_t ToneStart[3] = {};
    // 60-Hz ticks left in the tone change (-1 none running) and its length.
    int16_t ToneFramesLeft = -1;
    int16_t ToneFrames = -1;
    // Flash colour 0..510 per channel (clamped to 0..255 when drawn), ticks
    // left (drawn while above 0) and length.
    int16_t FlashColor[3] = {};
    int16_t FlashFramesLeft = -1;
    int16_t FlashFrames = -1;
    int32_t SystemVariable24 = 0;
    // 0 no skip, 1, 2 (sv 33); saved, ignored on reading.
    int32_t SkipMode = 0;
    // Default text size of messages and debug windows (sv 8).
    int32_t FontSize = 0;
    // Panorama image number (-1 none) and two scroll values (sv 66-68).
    int32_t Panorama[3] = {-1, 0, 0};
    // Fog image number (-1 none), two scroll values, blend mode, opacity
    // (sv 61-65).
    int32_t Fog[5] = {-1, 0, 0, 0, 255};
    // The shadow drawn under the player (sv 36).
    int16_t PlayerShadow = 0;
    // Two input timings in 60-Hz ticks (sv 15, 16).
    int32_t InputTiming[2] = {16, 5};
    // Slot of the last save or load (sv 25; not saved).
    int32_t LastSaveSlot = -1;
    // 1: the player's own route and the events' autonomous moves go on
    // while the main runner has a job.
    uint8_t LockOverride = 0;
    // Read by the message window drawing (sv 5, 6).
    int16_t MessageWindowValues[2] = {};
    // Cleared and set by commands; the frame update draws the scene while it
    // is set (not saved).
    uint8_t FrameDrawFlag = 1;
    // Spacing of the party followers (sv 37).
    int16_t FollowerSpacing = 2;
    // -1 after a text input ended, 1 while one runs (sv 39; not saved).
    int32_t TextInputState = 0;
    // x and y of the text-input line in game pixels (sv 40, 41).
    int16_t TextInputPosition[2] = {};
    // Read by the message update, the text drawing and text pictures; the
    // middle one is the text-picture speed (sv 9, 11, 10).
    int32_t TextDisplayValues[3] = {120, 1000000, 1};
    // Read by the choice window (sv 14).
    uint8_t ChoiceFlag = 1;
    // 1: the map view is locked by the scroll command.
    int32_t ScrollLock = 0;
    // Read by the text drawing (sv 21).
    int32_t MessageValue = 0;
    // Message and choice windows test it for 1 (sv 73).
    int32_t WindowModeValue = 0;
    // The values last given to the transition image selection; applied
    // again after a load.
    int32_t TransitionImageNumber = -1;
    int32_t TransitionOptionValue = 20;
    uint8_t TransitionFlag = 0;
    // The six party graphic names kept by the party command.
    std::vector<std::string> SavedPartyNames;
    // The party members' shadows: -1 takes the player's, below -1 none
    // (sv 87-91).
    std::vector<int32_t> PartyShadowNumbers = std::vector<int32_t>(PARTY_SHADOW_COUNT, -1);
    // Read by the choice drawing (sv 22).
    int32_t ChoiceValue = 0;
    // The panorama's and the fog's follow divisors: 0 does not follow the
    // map scroll, otherwise the scroll divided by it.
    int32_t PanoramaFollowDivisor = 0;
    int32_t FogFollowDivisor = 0;
    // Read by the key-input command (sv 59, 60).
    int32_t KeyInputValues[2] = {};
    // The three configurable keys: keyboard codes (100-355) and pad button
    // bits (sv 52-57).
    int32_t KeyCodes[3] = {144, 145, 146};
    int32_t PadBits[3] = {16, 32, 64};
    // Read by the frame update (sv 28).
    int32_t FrameValue = 0;
    // Read by the message command and the system-string access.
    std::string SystemStrings[2];
    // Per-cent volumes: BGM and movie pictures, BGS and SE, and the one BGM
    // play tests (sv 100-102).
    int32_t Volumes[3] = {100, 100, 100};
    // Files of the BGM and the BGS playing.
    std::string BgmFileName;
    std::string BgsFileName;
    // Play values of the BGM and the BGS playing; the first is the volume
    // per cent (sv 95, 97).
    int32_t BgmValues[3] = {};
    int32_t BgsValues[3] = {};
    std::string PanoramaFile;
    std::string FogFile;
    // Mouse cursor shown (sv 74).
    uint8_t CursorVisible = 1;
    // Party members follow the player.
    uint8_t FollowFlag = 1;
    std::string ReservedTexts[3];
    // Read by the sprite drawing (sv 49).
    int32_t CharacterValue = 0;
    // Font type 0-3 of the text-input line (sv 42).
    int32_t TextInputFontType = 1;
    // Not 0: the move-route command runs one step at once, and route steps
    // also run while the character jumps or is between cells (sv 50).
    int32_t ExtraRouteStep = 0;
    // Read by the text drawing (sv 23).
    int32_t LineSpacing = 0;
    // The tile drawing and the tile change command test it for 1 (sv 121).
    int32_t TileMode = 0;
    // The tile-image list of the system command (not saved): file names, X
    // and Y offsets and frame counts here, frame intervals below.
    std::vector<std::string> TileImageFiles;
    std::vector<int32_t> TileImageOffsetX;
    std::vector<int32_t> TileImageOffsetY;
    std::vector<int32_t> TileImageFrameCounts;
    // Copied into each picture at its show; 1 draws it with nearest
    // sampling (sv 123).
    int32_t PictureShowValue = 0;
    // The map drawing tests it for 1 (sv 122).
    int32_t LayerMode = 0;
    // Read by the text drawing and the string command (sv 125).
    int32_t TextValue = 5;
    // Tested by the map writer (sv 127).
    int32_t MapSaveValue = 0;
    // Diagonal speed percentages X and Y (sv 129, 130).
    int32_t MoveScales[2] = {100, 100};
    // Camera offsets X and Y in pixels (sv 131, 132).
    int32_t ScrollOffset[2] = {};
    // Read by the input poll (sv 134, 135).
    uint8_t InputFlags[2] = {1, 1};
    // The rest of the tile-image list (not saved).
    std::vector<int32_t> TileImageFrameIntervals;
    std::vector<int32_t> TileImageSpare;
    // Tested for 1 by the character draw order.
    int32_t DrawOrderMode = 0;
    Game_ScreenFilter ScreenFilter;
    // The two capture images (SCREENSHOT_SOURCE_*; not saved): soft images,
    // graphs made from them, refresh requests and captured-this-frame flags.
    Tovix::HANDLE_ID ScreenshotSoftImages[SCREENSHOT_SOURCE_COUNT] = {-1, -1};
    Tovix::HANDLE_ID ScreenshotGraphs[SCREENSHOT_SOURCE_COUNT] = {-1, -1};
    int32_t ScreenshotRefresh[SCREENSHOT_SOURCE_COUNT] = {};
    int32_t ScreenshotCaptured[SCREENSHOT_SOURCE_COUNT] = {};
    // Set by the effect command, read by the map drawing.
    int32_t MapEffectFlag = 0;
    // Read by the choice window (sv 26, 27).
    int32_t ChoiceOffsets[2] = {};
    std::string SaveNote;
    // Font-name slots of the font set-up; only FontNames is saved.
    std::vector<std::string> FontNames = std::vector<std::string>(FONT_NAME_SLOT_COUNT);
    std::string FontNameExtra;
    std::vector<int32_t> FontNameValues = std::vector<int32_t>(FONT_NAME_SLOT_COUNT, 0);
    // LANGUAGE_OVERRIDE_NONE, or the interface language to use.
    int32_t LanguageOverride = LANGUAGE_OVERRIDE_NONE;
    // Read by the frame draw and the map-scene draw (not saved): the map
    // scene is drawn while MapShown is set (else the stored screen image);
    // the two draw-range switches and the smoothing switch of the map
    // drawing; 1 reloads the tile-set images with the tile-map refresh; the
    // reload marker the frame update sets after a reload.
    uint8_t MapShown = 1;
    int32_t DrawRangeA = 0;
    int32_t DrawRangeB = 0;
    int32_t SmoothingSwitch = 0;
    int32_t TilesetImageReload = 0;
    int32_t ReloadMarker = 0;
};

extern Game_SystemState SystemState;
// The saved fields in file order, with the formats that have them
// (SystemStateSave.cpp).
extern const std::span<const Game_SaveField<Game_SystemState>> SystemStateSaveFields;

// Constructs the record in place: every field as initialised above, the
// main runner constructed and started, then the defaults.
void InitSystemState(Game_SystemState& state);
// Deletes the screenshot soft images and graphs and the filter screen when
// they exist (the record owns them), and releases texts, lists and the
// runner.
void DestroySystemState(Game_SystemState& state);
// Forgets the capture images and the filter screen without deleting them:
// for a copy (a save snapshot) whose graphics stay with the record copied.
void DetachSystemStateGraphics(Game_SystemState& state);
// The defaults that depend on the screen, the tile size, the data version
// and the skip setting; run at the end of construction and again by the
// start-up once those are known.
void SetSystemStateDefaults(Game_SystemState& state);
// Writes (or, in the counting pass, counts) the record's save part; true.
bool WriteSystemStateToSave(Game_SaveBuffer& save, const Game_SystemState& state);
// Reads the save part of the save's format into a freshly constructed
// record; false when the buffer ends early (the fields read keep their new
// values). Only a live load (not a snapshot) shows the cursor as saved, sets
// the interface language and makes the filter screen.
bool ReadSystemStateFromSave(Game_SaveBuffer& save, Game_SystemState& state, bool liveLoad);
// The draw share of a skip mode: 1.0, 0.5 or 0.25 for 0, 1, 2.
float DrawShareOfSkipMode(int32_t skipMode);

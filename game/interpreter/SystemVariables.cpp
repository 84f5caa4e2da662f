// System variables (9000000 + n) and system strings (9900000 + n): numbered
// windows onto the system state and the running program.
#include "interpreter/SystemVariables.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "data/BasicInfo.h"
#include "data/DataVersions.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/VariableStore.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/GameFolders.h"
#include "common/GameGlobals.h"
#include "common/GameRandom.h"
#include "common/TextHelpers.h"

// Translates system variable and string numbers into fields of the accessed store's system state,
// values of the running program, or calls through SystemVariableHooks. The four public functions
// at the end check that a state is attached and then dispatch on the number; numeric reads and
// writes go through ReadListed and WriteListed. The accessed state may belong to a saved game, so
// several cases compare it with the global state before touching the running program. Reads and
// writes of a number are not symmetrical: some are read-only, some are clamped when written, and a
// few are adjusted only when read.
int32_t ClockMode = 0;
int32_t ClockOffsetSeconds = 0;

namespace {

constexpr int32_t UNLISTED_VALUE = -1;
// Writes above this number are dropped before the dispatch, while reads are not limited: 143 can
// still be read.
constexpr int32_t LAST_WRITABLE_NUMBER = 138;
// Applied on reading only. A stored remainder of 2500 stays 2500 in the state and reads as 1999.
constexpr int32_t PLAY_TIME_REMAINDER_MAX = 1999;
// View widths in cells that the map view keeps on screen.
constexpr int32_t VIEW_CELLS_X = 20;
// Half of the 15 visible rows, which is why the vertical limits are worked out in floating point;
// the horizontal half is a whole 10 cells.
constexpr double VIEW_HALF_CELLS_Y = 7.5;
constexpr int32_t VIEW_CELLS_Y = 15;
constexpr int32_t VIEW_HALF_CELLS_X = 10;

// Reporting no map makes ReadMapView return 0 and WriteMapView do nothing.
bool NoMap(Game_MapView*) { return false; }
void IgnoreScroll(int32_t, int32_t) {}
int32_t Zero() { return 0; }
int32_t One() { return 1; }
void IgnoreNumber(int32_t) {}
void IgnoreTwo(int32_t, int32_t) {}
void IgnoreKeyConfig(int32_t, int32_t, bool, Game_SystemState*) {}
int32_t NoKeyConfig(int32_t, bool, const Game_SystemState*) { return 0; }
std::string NoKeyName(int32_t, bool) { return std::string(); }
void IgnoreFlag(bool) {}
void Nothing() {}
int32_t HundredPercent() { return 100; }
int32_t NoDownloadValue(int32_t) { return 0; }
int32_t DefaultFrequency(int32_t) { return 100; }
// Memory behind the idle proxy hooks. Masking the selector with 1 keeps the index inside the two
// entries.
std::string ProxyTexts[2];
std::string StoredProxy(int32_t which) { return ProxyTexts[which & 1]; }
void StoreProxy(int32_t which, const std::string& text) { ProxyTexts[which & 1] = text; }

// Requires an attached state. The public functions test the pointer before they reach this, and a
// new caller must do the same.
Game_SystemState& State() { return *AccessedVariableStore().SystemState; }
// A saved game's store changes that save alone: what reaches the running
// program (pad, cursor, mouse, window, fog and panorama, sound) follows the
// global state only.
bool IsGlobalState() { return AccessedVariableStore().SystemState == &SystemState; }
// Never below 1, because screen sizes and the default choice position are divided by it.
int32_t Scale() { return std::max(ScreenMagnification, 1); }

// Mode 1 gives UTC and any other mode local time, both shifted by the offset: 3600 moves the clock
// one hour ahead. The parts are copied because the library returns a pointer to storage that a
// later call may overwrite. If the conversion fails, the zeroed parts read as year 1900, month 1
// and day 0.
std::tm ClockTime() {
    const std::time_t now = std::time(nullptr) + ClockOffsetSeconds;
    const std::tm* parts = ClockMode == 1 ? std::gmtime(&now) : std::localtime(&now);
    return parts != nullptr ? *parts : std::tm();
}

// Gives the view position on one axis, at a quarter of the stored scroll value. It is 0 for a
// saved game's state or when no map is available.
int32_t ReadMapView(bool vertical) {
    Game_MapView view;
    if (!IsGlobalState() || !SystemVariableHooks.GetMapView(&view)) return 0;
    const int32_t tile = TileSize;
    const int32_t cells = vertical ? view.Height : view.Width;
    // A map without cells has no view to wrap.
    if (cells <= 0 || tile <= 0) return 0;
    // Computed in 64 bits, since cells times tile size could exceed 32 bits on a very large map.
    const int64_t span = int64_t(cells) * tile;
    // The division comes first, then the remainder. The remainder keeps the sign of the scroll, so
    // a negative position stays negative.
    int64_t position = int64_t(vertical ? view.ScrollY : view.ScrollX) / 4 % span;
    // Positions beyond the limit are shown as negative ones. With 40 cells of 16 and a scroll of
    // 2000, the position is 500; the limit is 30 * 16 = 480, so the result is 500 - 640 = -140. On
    // a map narrower than half the view the limit is itself negative, and several steps may be
    // needed.
    if (vertical) {
        while (double(position) > (cells - VIEW_HALF_CELLS_Y) * tile) position -= span;
    } else {
        while (position > int64_t(cells - VIEW_HALF_CELLS_X) * tile) position -= span;
    }
    return int32_t(position);
}

// The counterpart of ReadMapView: limits the position to what the map allows, scales it back by
// four and sets one axis.
void WriteMapView(bool vertical, int32_t value) {
    Game_MapView view;
    if (!IsGlobalState() || !SystemVariableHooks.GetMapView(&view)) return;
    const int64_t tile = TileSize;
    int64_t low = 0, high = 0;
    if (!vertical) {
        // For 40 cells of 16 a looping map allows -159 to 480, which is exactly the range
        // ReadMapView produces. Without looping the upper limit is (40 - 20) * 16 = 320 and the
        // lower one 0.
        if (view.LoopsX) low = 1 - VIEW_HALF_CELLS_X * tile, high = (view.Width - VIEW_HALF_CELLS_X) * tile;
        else high = (view.Width - VIEW_CELLS_X) * tile;
    } else {
        // For 30 rows of 16 a looping map allows -121 to 361; without looping the range is 0 to
        // 241.
        if (view.LoopsY) low = -int64_t(VIEW_HALF_CELLS_Y * double(tile)) - 1, high = int64_t((view.Height - VIEW_HALF_CELLS_Y) * double(tile) + 1.0);
        else high = (view.Height - VIEW_CELLS_Y) * tile + 1;
    }
    // A map smaller than the view clamps to its one position.
    high = std::max(high, low);
    // Clamped before the multiplication, and multiplied in 64 bits, so a large map cannot overflow
    // here; the next line narrows the product to 32 bits.
    const int64_t position = std::clamp<int64_t>(value, low, high) * 4;
    const int32_t clamped = int32_t(std::clamp<int64_t>(position, INT32_MIN, INT32_MAX));
    // The hook takes both axes, so the one not being written is passed back as it was read.
    if (vertical) SystemVariableHooks.SetMapScroll(view.ScrollX, clamped);
    else SystemVariableHooks.SetMapScroll(clamped, view.ScrollY);
}

int32_t ScreenSizeSetting() {
    // A settings list too short to hold the height gives -1, the same answer as a size that is not
    // one of the three below.
    if (BasicInfo.Shorts.size() <= size_t(BASIC_SHORT_SCREEN_HEIGHT)) return -1;
    const int32_t width = BasicInfo.Shorts[BASIC_SHORT_SCREEN_WIDTH], height = BasicInfo.Shorts[BASIC_SHORT_SCREEN_HEIGHT];
    if (width == 320 && height == 240) return 0;
    if (width == 640 && height == 480) return 1;
    if (width == 800 && height == 600) return 2;
    return -1;
}

// Numbers without a case, such as 34, 38 or 58, read as UNLISTED_VALUE. Neighbouring numbers that
// share an array subtract the first number of the group to get the index, so a group must stay
// contiguous.
int32_t ReadListed(int32_t n) {
    Game_SystemState& s = State();
    switch (n) {
        case 0: return s.MessageValues[MESSAGE_VALUE_SV0];
        case 1: return s.MessageValues[MESSAGE_VALUE_MESSAGE_X];
        case 2: return s.MessageValues[MESSAGE_VALUE_MESSAGE_Y];
        case 3: return s.MessageValues[MESSAGE_VALUE_CHOICE_X];
        case 4: return s.MessageValues[MESSAGE_VALUE_CHOICE_Y];
        case 5: case 6: return s.MessageWindowValues[n - 5];
        case 7: return s.MessageValues[MESSAGE_VALUE_CHOICE_CURSOR];
        case 8: return s.FontSize;
        case 9: return s.TextDisplayValues[0];
        case 10: return s.TextDisplayValues[2];
        // Numbers 10 and 11 use elements 2 and 1, in crossed order; WriteListed crosses them the
        // same way.
        case 11: return s.TextDisplayValues[1];
        case 12: return RuntimeState.MessageShowingValue;
        // This and the message value above come from the running program, even while a saved
        // game's state is being accessed.
        case 13: return SystemState.MainRunner.List.IsSet() ? 1 : 0;
        // The byte is read as signed, so a -1 written through WriteListed comes back as -1 and not
        // as 255.
        case 14: return int8_t(s.ChoiceFlag);
        case 15: case 16: return s.InputTiming[n - 15];
        case 17: return s.MessageValues[MESSAGE_VALUE_SV17];
        case 18: return s.MessageValues[MESSAGE_VALUE_SV18];
        case 19: return s.MessageValues[MESSAGE_VALUE_SV19];
        case 20: return RuntimeState.ChoiceCursorValue;
        case 21: return s.MessageValue;
        case 22: return s.ChoiceValue;
        case 23: return s.LineSpacing;
        case 24: return s.SystemVariable24;
        case 25: return s.LastSaveSlot;
        case 26: case 27: return s.ChoiceOffsets[n - 26];
        case 28: return s.FrameValue;
        case 29: return s.PlayTime;
        case 30: return std::min(s.PlayTimeRemainder, PLAY_TIME_REMAINDER_MAX);
        case 31: return s.FrameRate;
        case 32: return s.StatusFigure;
        case 33: return s.SkipMode;
        case 35: return SystemVariableHooks.PlayerBetweenCells();
        case 36: return s.PlayerShadow;
        case 37: return s.FollowerSpacing;
        case 39: return s.TextInputState;
        case 40: case 41: return s.TextInputPosition[n - 40];
        case 42: return s.TextInputFontType;
        case 43: case 44: case 45: case 46: case 47: case 48: return SystemVariableHooks.DownloadValue(n - 43);
        case 49: return s.CharacterValue;
        case 50: return s.ExtraRouteStep;
        case 51: return SystemVariableHooks.DownloadStatus();
        // The flag separates the two groups of three numbers, and the accessed state is passed
        // along so that the hook can work on a saved game too.
        case 52: case 53: case 54: return SystemVariableHooks.KeyConfig(n - 52, true, &s);
        case 55: case 56: case 57: return SystemVariableHooks.KeyConfig(n - 55, false, &s);
        case 59: case 60: return s.KeyInputValues[n - 59];
        case 61: case 62: case 63: case 64: case 65: return s.Fog[n - 61];
        case 66: case 67: case 68: return s.Panorama[n - 66];
        case 69: case 70: return RuntimeState.SystemValues[n - 69];
        case 71: return InterpreterInput.Reading().MouseX;
        case 72: return InterpreterInput.Reading().MouseY;
        case 73: return s.WindowModeValue;
        case 74: return s.CursorVisible;
        case 75: return ClockMode;
        // The library uses a negative value for unknown daylight saving time, which counts as 0
        // here.
        case 76: return ClockTime().tm_isdst > 0 ? 1 : 0;
        // The library counts years from 1900 and months from 0, so 124 and 0 read as 2024 and 1.
        case 77: return ClockTime().tm_year + 1900;
        case 78: return ClockTime().tm_mon + 1;
        case 79: return ClockTime().tm_mday;
        case 80: return ClockTime().tm_hour;
        case 81: return ClockTime().tm_min;
        case 82: return ClockTime().tm_sec;
        case 83: return ClockOffsetSeconds;
        case 84: return ScreenSizeSetting();
        // The sense is reversed: 0 while the hook reports acceleration as 1, otherwise 1.
        case 85: return SystemVariableHooks.HardwareAccelerated() == 1 ? 0 : 1;
        case 87: case 88: case 89: case 90: case 91:
            // A list shorter than five entries reads as -1 past its end, and writes there are
            // ignored.
            return size_t(n - 87) < s.PartyShadowNumbers.size() ? s.PartyShadowNumbers[size_t(n - 87)] : -1;
        case 95: return s.BgmValues[0];
        case 96: return SystemVariableHooks.SoundFrequency(0);
        case 97: return s.BgsValues[0];
        case 98: return SystemVariableHooks.SoundFrequency(1);
        case 100: case 101: case 102: return s.Volumes[n - 100];
        case 104: return ReadMapView(false);
        case 105: return ReadMapView(true);
        case 108: return RuntimeState.FrameStepCount;
        // Reading asks the generator for its current value; writing the same number sets the seed.
        case 110: return GameRandom(GAME_RANDOM_CURRENT);
        case 111: return SystemVariableHooks.WindowActive();
        case 112: return TestPlayFlag != 0 ? 1 : 0;
        case 113: case 114: case 143: return 0;
        case 115: return PROGRAM_VERSION;
        // Reported in unmagnified pixels: a width of 640 at magnification 2 reads as 320.
        case 116: return ScreenWidth / Scale();
        case 117: return ScreenHeight / Scale();
        case 119: return Scale();
        case 120: return RuntimeState.HotkeyValue;
        case 121: return s.TileMode;
        case 122: return s.LayerMode;
        case 123: return s.PictureShowValue;
        case 125: return s.TextValue;
        case 127: return s.MapSaveValue;
        case 129: case 130: return s.MoveScales[n - 129];
        case 131: case 132: return s.ScrollOffset[n - 131];
        case 134: case 135: return int8_t(s.InputFlags[n - 134]);
        case 137: return SystemVariableHooks.WindowScalePercent();
        case 138: return SystemVariableHooks.WindowMode();
        default: return UNLISTED_VALUE;
    }
}

void WriteSkipMode(int32_t value) {
    // The raw value goes in first. If the accessed state is the global one, the clamped mode then
    // replaces it, so 5 ends as 2; a saved game's state keeps the 5.
    State().SkipMode = value;
    const int32_t mode = std::clamp(value, 0, 2);
    SystemState.SkipMode = mode;
    SkipModeSetting = mode;
    // Derived from the clamped mode, so it has to be refreshed whenever the mode changes.
    SystemState.DrawShare = DrawShareOfSkipMode(mode);
}

void WriteSound(int32_t n, int32_t v) {
    Game_SystemState& s = State();
    switch (n) {
        case 95: case 97:
            (n == 95 ? s.BgmValues : s.BgsValues)[0] = v;
            // The accessed state has taken the volume by now; only the global state also passes it
            // on to the playing sound.
            if (IsGlobalState()) SystemVariableHooks.SetSoundVolume(n == 95 ? 0 : 1, v);
            break;
        // The frequencies live in the sound manager alone.
        case 96: case 98:
            if (IsGlobalState()) SystemVariableHooks.SetSoundFrequency(n == 96 ? 0 : 1, v);
            break;
        case 100: case 101:
            // Called while Volumes still holds the old value, and given the new value before the
            // floor of 0 is applied.
            if (IsGlobalState()) SystemVariableHooks.ScaleSoundVolume(n - 100, v);
            s.Volumes[n - 100] = std::max(v, 0);
            break;
        default: break;
    }
}

// Limits values field by field and passes on those the running program must act on. Numbers
// without a case, such as 12, 13 or 31, are read-only and the write is ignored.
void WriteListed(int32_t n, int32_t v) {
    Game_SystemState& s = State();
    const int32_t tile = TileSize;
    switch (n) {
        case 0: s.MessageValues[MESSAGE_VALUE_SV0] = v; break;
        // A -1 asks for the default position in this and the next three cases. With tiles of 16
        // that is 8 and 152 for the message, and 160 across for the choice.
        case 1: s.MessageValues[MESSAGE_VALUE_MESSAGE_X] = v == -1 ? tile / 2 : v; break;
        case 2: s.MessageValues[MESSAGE_VALUE_MESSAGE_Y] = v == -1 ? int32_t(tile * 9.5) : v; break;
        case 3: s.MessageValues[MESSAGE_VALUE_CHOICE_X] = v == -1 ? tile * 10 : v; break;
        // The default is divided by the magnification: 170 becomes 85 at magnification 2.
        case 4: s.MessageValues[MESSAGE_VALUE_CHOICE_Y] = v == -1 ? 170 / Scale() : v; break;
        // Only 16 bits are kept, so values outside -32768 to 32767 do not survive the write.
        case 5: case 6: s.MessageWindowValues[n - 5] = int16_t(v); break;
        case 7: s.MessageValues[MESSAGE_VALUE_CHOICE_CURSOR] = v; break;
        case 8: s.FontSize = v; break;
        case 9: s.TextDisplayValues[0] = v; break;
        case 10: s.TextDisplayValues[2] = v; break;
        case 11: s.TextDisplayValues[1] = v; break;
        case 14: s.ChoiceFlag = uint8_t(v); break;
        case 15: case 16: s.InputTiming[n - 15] = std::max(v, 1); break;
        case 17: s.MessageValues[MESSAGE_VALUE_SV17] = v; break;
        case 18: s.MessageValues[MESSAGE_VALUE_SV18] = v; break;
        case 19: s.MessageValues[MESSAGE_VALUE_SV19] = v; break;
        case 21: s.MessageValue = v; break;
        case 22: s.ChoiceValue = std::clamp(v, 0, 3); break;
        case 23: s.LineSpacing = std::max(v, 0); break;
        case 25: s.LastSaveSlot = v; break;
        // With data older than this version the write is ignored and the offsets keep their
        // values.
        case 26: case 27: if (DataVersion() >= DATA_VERSION_CHOICE_OFFSETS) s.ChoiceOffsets[n - 26] = v; break;
        case 28: s.FrameValue = v; break;
        case 29: s.PlayTime = v; break;
        case 30: s.PlayTimeRemainder = v; break;
        case 33: WriteSkipMode(v); break;
        case 36: s.PlayerShadow = int16_t(v); break;
        case 37: s.FollowerSpacing = int16_t(v); break;
        case 40: case 41: s.TextInputPosition[n - 40] = int16_t(v); break;
        case 42: s.TextInputFontType = std::clamp(v, 0, 3); break;
        // The only write accepted for the download numbers: -1 aborts, and other values do
        // nothing.
        case 48: if (v == -1) SystemVariableHooks.AbortDownload(); break;
        case 52: case 53: case 54: SystemVariableHooks.SetKeyConfig(v, n - 52, true, &s); break;
        case 55: case 56: case 57: SystemVariableHooks.SetKeyConfig(v, n - 55, false, &s); break;
        case 59: case 60: s.KeyInputValues[n - 59] = v; break;
        // The number is stored first because LoadFog takes no argument; the panorama case below
        // follows the same order.
        case 61: s.Fog[0] = v; if (IsGlobalState()) SystemVariableHooks.LoadFog(); break;
        case 62: case 63: case 64: case 65: s.Fog[n - 61] = v; break;
        case 66: s.Panorama[0] = v; if (IsGlobalState()) SystemVariableHooks.LoadPanorama(); break;
        case 67: case 68: s.Panorama[n - 66] = v; break;
        // The hook sets both coordinates, so the other one is taken from the present input
        // reading.
        case 71: if (IsGlobalState()) SystemVariableHooks.SetMousePosition(v, InterpreterInput.Reading().MouseY); break;
        case 72: if (IsGlobalState()) SystemVariableHooks.SetMousePosition(InterpreterInput.Reading().MouseX, v); break;
        case 73: s.WindowModeValue = v; break;
        case 74:
            s.CursorVisible = v != 0 ? 1 : 0;
            if (IsGlobalState()) SystemVariableHooks.ApplyCursorVisible(v != 0);
            break;
        case 75: ClockMode = v; break;
        case 83: ClockOffsetSeconds = v; break;
        case 87: case 88: case 89: case 90: case 91:
            if (size_t(n - 87) < s.PartyShadowNumbers.size()) s.PartyShadowNumbers[size_t(n - 87)] = v;
            break;
        case 95: case 96: case 97: case 98: case 100: case 101: WriteSound(n, v); break;
        // Unlike the first two volumes, this one is stored as given, with no floor and no call to
        // the sound manager.
        case 102: s.Volumes[2] = v; break;
        case 104: WriteMapView(false, v); break;
        case 105: WriteMapView(true, v); break;
        case 110: GameRandom(GAME_RANDOM_SET_SEED, v); break;
        case 120: RuntimeState.HotkeyValue = std::clamp(v, 0, 2); break;
        case 122: s.LayerMode = std::clamp(v, 0, 1); break;
        case 123: s.PictureShowValue = std::clamp(v, 0, 1); break;
        case 125: {
            const int32_t value = std::clamp(v, 1, 10);
            // Compared after clamping, so writing 50 when the value is already 10 does not throw
            // the font caches away.
            if (value != s.TextValue) SystemVariableHooks.ClearFontCaches();
            s.TextValue = value;
            break;
        }
        case 127: s.MapSaveValue = std::clamp(v, 0, 1); break;
        case 129: case 130: s.MoveScales[n - 129] = std::clamp(v, 0, 10000); break;
        case 131: case 132: s.ScrollOffset[n - 131] = std::clamp(v, -99999, 99999); break;
        // Stored strictly as 0 or 1; zero and negative values both clear the flag.
        case 134: case 135: s.InputFlags[n - 134] = v > 0 ? 1 : 0; break;
        case 137: if (IsGlobalState()) SystemVariableHooks.SetWindowScale(v); break;
        case 138: if (IsGlobalState()) SystemVariableHooks.SetWindowMode(v); break;
        default: break;
    }
}

// Internal backslash codes become "/", then doubled separators one.
std::string CleanGraphicName(std::string name) {
    while (name.find("\x01\x02\x01") != std::string::npos) name = ReplaceAll(name, "\x01\x02\x01", "/");
    while (name.find("//") != std::string::npos) name = ReplaceAll(name, "//", "/");
    // Backslashes have to be converted first, since two in a row become "//", which the second
    // loop then reduces to a single separator.
    return name;
}

}  // namespace

// Matched by position with the fields of Game_SystemVariableHooks, so a new hook needs its idle
// form at the same place in this list.
const Game_SystemVariableHooks IdleSystemVariableHooks = {
    NoMap, IgnoreScroll, Zero, Nothing, Nothing, IgnoreTwo, IgnoreFlag, One, Zero, HundredPercent,
    IgnoreNumber, Zero, IgnoreNumber, NoDownloadValue, Zero, Nothing, DefaultFrequency, IgnoreTwo, IgnoreTwo,
    IgnoreTwo, Nothing, IgnoreKeyConfig, NoKeyConfig, NoKeyName, StoredProxy, StoreProxy,
};
// Starts as a copy of the idle record, so a call made before the hooks are replaced still finds a
// function.
Game_SystemVariableHooks SystemVariableHooks = IdleSystemVariableHooks;

// Without an attached state the answer is 0, not the -1 given for an unlisted number.
int32_t ReadSystemVariable(int32_t number) {
    if (AccessedVariableStore().SystemState == nullptr) return 0;
    return ReadListed(number);
}

// Without an attached state the write is dropped silently, as is one above the last writable
// number.
void WriteSystemVariable(int32_t number, int32_t value) {
    if (AccessedVariableStore().SystemState == nullptr || number > LAST_WRITABLE_NUMBER) return;
    WriteListed(number, value);
}

// Returns empty text for unlisted numbers, for a missing party member and when no state is
// attached.
std::string ReadSystemString(int32_t number) {
    if (AccessedVariableStore().SystemState == nullptr) return std::string();
    Game_SystemState& s = State();
    switch (number) {
        case 1: case 2: case 3: return SystemVariableHooks.KeyConfigName(number - 1, true);
        case 4: case 5: case 6: return SystemVariableHooks.KeyConfigName(number - 4, false);
        case 10: case 11: case 12: case 13: case 14: case 15: {
            // Numbers 10 to 15 stand for party members 0 to 5. The lookup can give null, which is
            // tested before the name is read.
            Game_Character* member = VariableAccessHooks.FindPartyMember(number - 10);
            return member != nullptr ? VariableAccessHooks.ReadGraphicName(member) : std::string();
        }
        case 20: case 21: return SystemVariableHooks.ProxySetting(number - 20);
        case 25: return RuntimeState.MessageText;
        case 26: case 27: return s.SystemStrings[number - 26];
        case 30: return s.PanoramaFile;
        case 31: return s.FogFile;
        case 33: return s.BgmFileName;
        case 34: return s.BgsFileName;
        case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 47: case 48: case 49:
            return RuntimeState.ChoiceItemTexts[number - 40];
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. With the game folder "C:/g/", the prefix "C:/g/Data/" reads as "Data/"; a data
        // folder elsewhere is returned whole.
        case 52: return DataFolderPrefix.rfind(GameFolder, 0) == 0 ? DataFolderPrefix.substr(GameFolder.size()) : DataFolderPrefix;
        case 54: return RuntimeState.LastErrorText;
        case 55: return GetEventCallStackText(RuntimeState.CurrentRunner, true);
        default: return std::string();
    }
}

// Accepts fewer numbers than ReadSystemString: the sound file names, message text and choice
// texts, among others, are read-only and fall through to the default.
void WriteSystemString(int32_t number, const std::string& text) {
    if (AccessedVariableStore().SystemState == nullptr) return;
    Game_SystemState& s = State();
    switch (number) {
        case 10: case 11: case 12: case 13: case 14: case 15: {
            Game_Character* member = VariableAccessHooks.FindPartyMember(number - 10);
            // The name is tidied before it is handed over, so a path written with backslashes
            // arrives with single forward slashes.
            if (member != nullptr) VariableAccessHooks.WriteGraphicName(member, CleanGraphicName(text));
            break;
        }
        case 20: case 21: SystemVariableHooks.SetProxySetting(number - 20, text); break;
        case 26: case 27: s.SystemStrings[number - 26] = text; break;
        // Nothing is loaded here, unlike a write to system variable 66: the name is stored and a
        // flag is raised for the running program. The fog name works the same way.
        case 30: s.PanoramaFile = text; RuntimeState.PanoramaTextChanged = 1; break;
        case 31: s.FogFile = text; RuntimeState.FogTextChanged = 1; break;
        default: break;
    }
}

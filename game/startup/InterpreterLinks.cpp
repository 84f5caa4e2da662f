// The interpreter's records as the game fills them, each entry bound to the
// subsystem that owns what it asks: the map and its characters
// (map/MapQueries.h), the message and choice windows' inbox and the texts
// expanded in a runner's context (message/MessageInbox.h,
// message/RunnerTexts.h), the input record (startup/InputRecord.h), the
// program around the interpreter (debug log, title, screen captures, the
// end), the variable access (map/CharacterFields.h), the variable operation
// plus with the pictures and the sound manager (message/sound/GameSounds.h),
// the system variables' window and scene (startup/SystemKeys.h,
// startup/GameScene.h), the program's memory (the library's window module).
#include "TvGraphics.h"
#include "TvInputString.h"
#include "TvWindow.h"
#include "common/GameFolders.h"
#include "common/GameGlobals.h"
#include "common/TextHelpers.h"
#include "data/SaveManager.h"
#include "interpreter/DownloadCommand.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/SoundCommand.h"
#include "interpreter/SystemVariables.h"
#include "interpreter/VariableCommands.h"
#include "interpreter/VariableStore.h"
#include "map/CharacterFields.h"
#include "map/MapQueries.h"
#include "message/GameFonts.h"
#include "message/MessageInbox.h"
#include "message/RunnerTexts.h"
#include "message/TextControlCodes.h"
#include "message/download/Download.h"
#include "message/sound/GameSounds.h"
#include "picture/PictureList.h"
#include "picture/RuntimeState.h"
#include "startup/DebugLogWindow.h"
#include "startup/FrameLoop.h"
#include "startup/GameClock.h"
#include "startup/GameIni.h"
#include "startup/GameLinks.h"
#include "startup/GameMain.h"
#include "startup/GameScene.h"
#include "startup/InputRecord.h"
#include "startup/InputState.h"
#include "startup/SystemKeys.h"
#include "startup/TextInputField.h"

namespace {

// Adapters of form only: the records' argument types on the owners' calls.
int32_t PressedKeyCode(bool reset, bool waiting, int32_t* last, int32_t option) {
    // The bools turn into 1 or 0 on their way into the uint8_t parameters. Mind the names: what
    // the record calls waiting arrives as keep, and option arrives as query. The last pointer goes
    // through untouched, so its storage stays the caller's.
    return GetPressedKeyCode(reset, waiting, last, option);
}
// Must keep the same argument order as PressedKeyCode, since both fill neighbouring entries of
// InterpreterInput and a swapped reset and waiting would still compile.
int32_t PressedPadCode(bool reset, bool waiting, int32_t* last, int32_t option) {
    return GetPressedPadCode(reset, waiting, last, option);
}
// Takes the text by const reference and hands back a new string, so the caller's own text keeps
// its control codes.
std::string PlainText(const std::string& text) { return ControlCodesToEscapes(text); }
// Here key is the slot: 0 confirm, 1 cancel, 2 sub. A call with code 100, key 0 and keyboard true
// becomes SetKeyConfig(100, 0, 1, state). A null state is passed on as it is and means the global
// system state, and a slot already holding the code swaps.
void KeyConfigOfState(int32_t code, int32_t key, bool keyboard, Game_SystemState* state) {
    SetKeyConfig(code, key, keyboard ? 1 : 0, state);
}
// The reading side of KeyConfigOfState: it must pass key and the keyboard flag in the same way, or
// a value stored in one table would be looked up in the other.
int32_t KeyConfigOf(int32_t key, bool keyboard, const Game_SystemState* state) {
    return GetKeyConfig(key, keyboard ? 1 : 0, state);
}
// Despite its name, GetPadButtonName is asked for keyboard names too; the flag tells which. Unlike
// the two adapters above it takes no state, so a name cannot be asked for a particular
// Game_SystemState.
std::string KeyConfigName(int32_t key, bool keyboard) { return GetPadButtonName(key, keyboard ? 1 : 0); }

// The game's globals and the library's calls, as the records name them.
bool DebugLogShown() { return DebugLogWindowOpen != 0; }
// An array parameter is only a pointer, so the bound in the brackets is not checked. The caller
// must supply KEY_INPUT_COLOUR_ARGUMENTS values.
void SetKeyInputColours(const int64_t colours[Tovix::KEY_INPUT_COLOUR_ARGUMENTS]) {
    Tovix::KeyInput_SetColours(colours);
}
// With its input method's candidates.
void DrawKeyInputField(int32_t x, int32_t y, int32_t handle) { Tovix::KeyInput_Draw(x, y, handle, 1); }
// The library gets a C string, so a title with a zero character inside would end there. The
// pointer belongs to title and is good only for the length of the call.
void SetTitle(const std::string& title) { Tovix::Window_SetTitle(title.c_str()); }
// The record's entry returns nothing, so a caller learns from it only that the call has come back.
void PumpOnce() { Tovix::System_PumpMessages(); }
// The reason is the run-time mode value the hot keys keep (system variable
// 120, 0-2).
void KeepReloadReason(int32_t reason) { RuntimeState.HotkeyValue = reason; }
// An atomic load, so the status can be read while another thread stores a new one. Two calls in a
// row may differ; code that tests the value twice should keep its own copy.
int32_t LastHttpStatus() { return lastHttpStatus.load(); }
// Supplies the one shared TextResources, which lets the hook in SystemVariableHooks be called
// without arguments.
void ClearMessageFonts() { ClearFontCaches(TextResources); }

}  // namespace

// Fills the interpreter's global records, so it has to run before a command calls through them.
// Nearly every block assigns a whole record at once, which discards earlier contents; a second
// call therefore gives the same bindings again. Nothing here locks, so no other thread may be
// using the records meanwhile.
void InstallInterpreterLinks() {
    // Designated initializers must follow the order in which the struct declares its members, so a
    // new entry goes at its declared place. An entry left out does not keep its old value: it
    // takes the member's default, or zero if it has none.
    InterpreterMap = {
        .CurrentMapId = CurrentMapNumber,
        .SetPageRefreshRequested = RequestMapPageRefresh,
        .PageRefreshRequested = MapPageRefreshPending,
        .RefreshMapEventPages = RefreshActiveMapPages,
        .MapEventCount = ActiveMapEventCount,
        .MapEventIdAt = ActiveMapEventIdAt,
        .MapEventExists = ActiveMapEventExists,
        .MapEventStarted = ActiveMapEventStarted,
        .SetMapEventStarted = SetActiveMapEventStarted,
        .MapEventTrigger = ActiveMapEventTrigger,
        .MapEventErasing = ActiveMapEventErasing,
        .TurnMapEventForRun = TurnActiveMapEventForRun,
        .RestoreMapEventDirection = RestoreActiveMapEventDirection,
        .MapEventCommands = ActiveMapEventCommands,
        .MapEventPageCount = ActiveMapEventPageCount,
        .MapEventPageCommands = ActiveMapEventPageCommands,
        .StartMapEventErase = StartActiveMapEventErase,
        .CharacterExists = MapCharacterExists,
        .CharacterNumber = MapCharacterNumber,
        .CharacterRouteActive = MapCharacterRouteActive,
        .SetCharacterPosition = PlaceMapCharacter,
        .CharacterDirection = MapCharacterDirection,
        .AnyForcedRouteActive = AnyForcedRouteActive,
        .GiveForcedRoute = GiveMapCharacterRoute,
        .RestoreTileFlags = RestoreActiveMapTileFlags,
        .TileFlagCount = ActiveMapTileFlagCount,
        .SetTileFlag = SetActiveMapTileFlag,
        .MarkTileFlagsChanged = MarkActiveMapTileFlagsChanged,
        .ConvertChipNumber = ConvertChipNumber,
        .TilesetCount = ActiveMapTilesetCount,
        .ChangeTileset = ChangeActiveMapTilesetTo,
        .StartMapShake = StartActiveMapShake,
        .StopMapShake = StopActiveMapShake,
        .ScrollRunning = ActiveMapScrollRunning,
        .CharacterValue = MapCharacterValue,
        .MapSize = ActiveMapSize,
        .MapQuery = ActiveMapQuery,
        .EventAtScreenPoint = ActiveMapEventAtScreenPoint,
        .CurrentTileset = ActiveMapTileset,
        .MapCellValue = ActiveMapCellValue,
        .SetMapCellValue = SetActiveMapCellValue,
    };
    // Most owners match the entries directly; only ControlCodesToEscapes goes through an adapter,
    // PlainText.
    InterpreterMessages = {
        .WindowsBusy = MessageWindowsHaveTexts,
        .ShowMessage = LeaveMessageForWindow,
        .ShowChoices = LeaveChoicesForWindow,
        .ClearChoiceText = ClearWaitingChoices,
        .SetMessageClosesByItself = RequestMessageClose,
        .SetChoiceClosesByItself = RequestChoiceClose,
        .SetChoiceAttach = AttachChoiceToMessage,
        .ExpandEscapeCodes = ExpandInRunnerContext,
        .ExpandMessageText = ExpandMessageInRunnerContext,
        .ControlCodesToEscapes = PlainText,
        .ExpandFileName = ExpandFileNameInContext,
        .CopyMessageToClipboard = CopyMessageToClipboard,
    };
    // The Force entries do not change the current frame's reading: what they leave is taken up by
    // the next poll. The enables are likewise requests to the poll. The KeyInput entries are split
    // between the text input field, for state, text and deletion, and the library, for colours and
    // drawing.
    InterpreterInput = {
        .Reading = ReadInputRecord,
        .GetPressedKeyCode = PressedKeyCode,
        .GetPressedPadCode = PressedPadCode,
        .TouchCount = TouchPointCount,
        .TouchPoint = ReadTouchPoint,
        .SetForcedInputPending = MarkForcedInput,
        .ForceBasicKey = ForceBasicInput,
        .ForceKeyCode = ForceKeyInput,
        .ForceMouseButton = ForceMouseButton,
        .ForceMousePosition = ForceMousePosition,
        .ForceWheel = ForceWheelValue,
        .SetBasicKeyEnables = EnableBasicInput,
        .SetKeyCodeEnable = EnableKeyCode,
        .SetMouseEnable = EnableMouseInput,
        .SetDeviceEnable = EnablePadInput,
        .KeyInputState = TextInputFieldState,
        .KeyInputText = TextInputFieldText,
        .DeleteKeyInput = DeleteTextInputField,
        .SetKeyInputColours = SetKeyInputColours,
        .DrawKeyInput = DrawKeyInputField,
    };
    // StepTrace is copied from the idle host, so a tracer set before this call is replaced and
    // must be set again afterwards. IdleInterpreterHost has to be initialized by then, which rules
    // out calling this from another file's static initializer.
    InterpreterHost = {
        .FrameElapsedMicroseconds = FrameElapsedMicroseconds,
        .DebugLogOpen = DebugLogShown,
        .AppendDebugText = AddDebugLogText,
        .ClearDebugText = ClearDebugLogText,
        .SetWindowTitle = SetTitle,
        .PumpMessages = PumpOnce,
        .Wait = ClockWait,
        .CaptureScreenForFreeze = CaptureScreenForFreeze,
        .CaptureScreenForTransition = CaptureScreenForTransition,
        .SetReloadReason = KeepReloadReason,
        .ShutdownGame = EndGameByCommand,
        // No tracer in the game: the tests' tracers watch here.
        .StepTrace = IdleInterpreterHost.StepTrace,
    };
    // ActiveMapNumber is bound to the same function as InterpreterMap.CurrentMapId, so variable
    // access and map commands agree on the current map.
    VariableAccessHooks = {
        .ActiveMapNumber = CurrentMapNumber,
        .FindMapEvent = FindMapEventForVariables,
        .FindPartyMember = FindPartyMemberForVariables,
        .ReadCharacterField = ReadCharacterField,
        .WriteCharacterField = WriteCharacterField,
        .ReadGraphicName = ReadCharacterGraphicName,
        .WriteGraphicName = WriteCharacterGraphicName,
    };
    // The two memory queries go straight to the library's window module, with no adapter between.
    VariablePlusSources = {
        .OtherValue = SoundOrOtherValue,
        .ProcessMemory = Tovix::Window_GetProcessMemory,
        .AvailableMemory = Tovix::Window_GetAvailableMemory,
        .PictureProperty = ListedPictureProperty,
    };
    // The sound frequency entries are answered by the tempo functions. The three key config
    // entries use the adapters above and must agree on slot and keyboard flag.
    SystemVariableHooks = {
        .GetMapView = ActiveMapView,
        .SetMapScroll = SetActiveMapScroll,
        .PlayerBetweenCells = PlayerBetweenCells,
        .LoadFog = LoadSceneFog,
        .LoadPanorama = LoadScenePanorama,
        .SetMousePosition = MoveMouseTo,
        .ApplyCursorVisible = ApplyCursorSetting,
        .WindowActive = Tovix::Window_GetActiveFlag,
        .HardwareAccelerated = Tovix::Graphics_IsHardwareAccelerated,
        .WindowScalePercent = WindowScalePercent,
        .SetWindowScale = SetWindowScalePercent,
        .WindowMode = WindowModeNumber,
        .SetWindowMode = ChangeWindowMode,
        .DownloadValue = PublishedDownloadValue,
        .DownloadStatus = LastHttpStatus,
        .AbortDownload = AbortDownload,
        .SoundFrequency = GameSoundTempo,
        .SetSoundFrequency = SetGameSoundTempo,
        .SetSoundVolume = SetGameSoundVolume,
        .ScaleSoundVolume = ScaleGameSoundVolume,
        .ClearFontCaches = ClearMessageFonts,
        .SetKeyConfig = KeyConfigOfState,
        .KeyConfig = KeyConfigOf,
        .KeyConfigName = KeyConfigName,
        .ProxySetting = ProxySetting,
        .SetProxySetting = SetProxySetting,
    };
    // Only the start of a download is bound here; its value, status and abort are in
    // SystemVariableHooks.
    DownloadCommandHooks = {
        .ExpandValues = ExpandValuesInRunnerContext,
        .StartDownload = StartDownload,
    };
    // Playing, loading and releasing are bound here, while tempo and volume go through
    // SystemVariableHooks.
    InterpreterSound = {
        .PlayOrStopSound = PlayGameSound,
        .LoadDatabaseSound = LoadGameDatabaseSound,
        .ReleaseSoundEntry = ReleaseGameSound,
        .StopIdleSounds = StopIdleGameSounds,
        .RunSoundOperation = RunGameSoundOperation,
    };
    // This record starts as a copy of the idle hooks, so entries not assigned below keep their
    // idle behaviour. The copy must stay first: placed later, it would wipe the bindings made
    // before it.
    StringCommandHooks = IdleStringCommandHooks;
    // File names and written texts with their codes turned back into
    // escapes; the queries answered by the map, the pictures, the sound
    // files and the common events' name index.
    StringCommandHooks.RestoreEscapeCodes = RestoreEscapeCodes;
    // Both sides count in milliseconds, so no conversion is needed.
    StringCommandHooks.SoundLengthMs = SoundFileLengthMs;
    // Event names are looked up on the active map, so the same name can give another id after a
    // map change. Common events have their own lookup below.
    StringCommandHooks.MapEventIdFromName = ActiveMapEventIdByName;
    StringCommandHooks.MapEventNameFromId = ActiveMapEventNameById;
    StringCommandHooks.CommonEventIdFromName = CommonEventNumberByName;
    StringCommandHooks.PictureText = ListedPictureName;
    StringCommandHooks.TileFileName = ActiveMapTilesetImage;
    StringCommandHooks.MapEventGraphic = ActiveMapEventGraphicAt;
    // Belongs with BeginTextInput and the KeyInput entries of InterpreterInput; a change to the
    // text field has to suit both records.
    StringCommandHooks.TextInputRunning = TextInputRunning;
    StringCommandHooks.BeginTextInput = BeginTextInput;
    StringCommandHooks.IsTestPlay = InTestPlay;
    StringCommandHooks.ProgramFolder = CurrentProgramFolder;
    // Whole saves and single values are separate entries, the latter split into number and string.
    // Each Read must stay paired with the Write of its own type.
    InterpreterSaves = {
        .FlushPendingSaves = FlushPendingSaves,
        .SaveGame = SaveGame,
        .LoadSaveFile = LoadSaveFile,
        .ReadNumber = ReadSaveFileNumber,
        .ReadString = ReadSaveFileString,
        .WriteNumber = WriteSaveFileNumber,
        .WriteString = WriteSaveFileString,
    };
}

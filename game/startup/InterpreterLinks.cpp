// The interpreter's records as the game fills them, each entry bound to the
// subsystem that owns what it asks: the map and its characters
// (map/MapQueries.h), the message and choice windows' inbox and the texts
// expanded in a runner's context (message/MessageInbox.h,
// message/RunnerTexts.h), the input record (startup/InputRecord.h), the
// program around the interpreter (debug log, title, screen captures, the
// end), the variable access (map/CharacterFields.h), the variable operation
// plus with the pictures and the sound manager (message/sound/GameSounds.h).
// The system variables' memory sources have no owner in the player yet: their
// record stays idle until they do, but for the font-cache clear.
#include "TvInputString.h"
#include "TvWindow.h"
#include "common/TextHelpers.h"
#include "data/SaveManager.h"
#include "interpreter/DownloadCommand.h"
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
#include "startup/InputRecord.h"
#include "startup/InputState.h"

namespace {

// Adapters of form only: the records' argument types on the owners' calls.
int32_t PressedKeyCode(bool reset, bool waiting, int32_t* last, int32_t option) {
    return GetPressedKeyCode(reset, waiting, last, option);
}
int32_t PressedPadCode(bool reset, bool waiting, int32_t* last, int32_t option) {
    return GetPressedPadCode(reset, waiting, last, option);
}
std::string PlainText(const std::string& text) { return ControlCodesToEscapes(text); }

// The game's globals and the library's calls, as the records name them.
bool DebugLogShown() { return DebugLogWindowOpen != 0; }
void SetKeyInputColours(const int64_t colours[Tovix::KEY_INPUT_COLOUR_ARGUMENTS]) {
    Tovix::KeyInput_SetColours(colours);
}
// With its input method's candidates.
void DrawKeyInputField(int32_t x, int32_t y, int32_t handle) { Tovix::KeyInput_Draw(x, y, handle, 1); }
void SetTitle(const std::string& title) { Tovix::Window_SetTitle(title.c_str()); }
void PumpOnce() { Tovix::System_PumpMessages(); }
// The reason is the run-time mode value the hot keys keep (system variable
// 120, 0-2).
void KeepReloadReason(int32_t reason) { RuntimeState.HotkeyValue = reason; }
int32_t LastHttpStatus() { return lastHttpStatus.load(); }
void ClearMessageFonts() { ClearFontCaches(TextResources); }

}  // namespace

void InstallInterpreterLinks() {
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
    InterpreterInput = {
        .Reading = ReadInputRecord,
        .GetPressedKeyCode = PressedKeyCode,
        .GetPressedPadCode = PressedPadCode,
        // No touch input and no key-input fields in the player yet.
        .TouchCount = IdleInterpreterInput.TouchCount,
        .TouchPoint = IdleInterpreterInput.TouchPoint,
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
        .KeyInputState = IdleInterpreterInput.KeyInputState,
        .KeyInputText = IdleInterpreterInput.KeyInputText,
        .DeleteKeyInput = IdleInterpreterInput.DeleteKeyInput,
        .SetKeyInputColours = SetKeyInputColours,
        .DrawKeyInput = DrawKeyInputField,
    };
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
    VariableAccessHooks = {
        .ActiveMapNumber = CurrentMapNumber,
        .FindMapEvent = FindMapEventForVariables,
        .FindPartyMember = FindPartyMemberForVariables,
        .ReadCharacterField = ReadCharacterField,
        .WriteCharacterField = WriteCharacterField,
        .ReadGraphicName = ReadCharacterGraphicName,
        .WriteGraphicName = WriteCharacterGraphicName,
    };
    VariablePlusSources = {
        .OtherValue = SoundOrOtherValue,
        .ProcessMemory = Tovix::Window_GetProcessMemory,
        .AvailableMemory = Tovix::Window_GetAvailableMemory,
        .PictureProperty = ListedPictureProperty,
    };
    SystemVariableHooks = IdleSystemVariableHooks;
    SystemVariableHooks.ClearFontCaches = ClearMessageFonts;
    SystemVariableHooks.SoundFrequency = GameSoundTempo;
    SystemVariableHooks.SetSoundFrequency = SetGameSoundTempo;
    SystemVariableHooks.SetSoundVolume = SetGameSoundVolume;
    SystemVariableHooks.ScaleSoundVolume = ScaleGameSoundVolume;
    SystemVariableHooks.DownloadValue = PublishedDownloadValue;
    SystemVariableHooks.DownloadStatus = LastHttpStatus;
    SystemVariableHooks.AbortDownload = AbortDownload;
    SystemVariableHooks.ProxySetting = ProxySetting;
    SystemVariableHooks.SetProxySetting = SetProxySetting;
    DownloadCommandHooks = {
        .ExpandValues = ExpandValuesInRunnerContext,
        .StartDownload = StartDownload,
    };
    InterpreterSound = {
        .PlayOrStopSound = PlayGameSound,
        .LoadDatabaseSound = LoadGameDatabaseSound,
        .ReleaseSoundEntry = ReleaseGameSound,
        .StopIdleSounds = StopIdleGameSounds,
        .RunSoundOperation = RunGameSoundOperation,
    };
    StringCommandHooks = IdleStringCommandHooks;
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

#include "interpreter/InterpreterSeams.h"

#include "data/IdleAnswers.h"

namespace {

using Commands = const std::vector<Game_EventCommand>*;

// Used where a number is translated into another: with no map to consult, the number stands for
// itself.
int32_t SameNumber(int32_t number) { return number; }

// A game without a map: positions hold no event and no tile.
int32_t NoMapQuery(int32_t query, int32_t, int32_t, bool) { return query == 1 || query >= 11 ? -1 : 0; }

// Escape codes stay in the text as typed, so a condition or label is compared in its raw form
// while these are in place.
std::string SameText(const std::string& text, const Game_EventRunner&) { return text; }
std::string SameCodes(const std::string& text) { return text; }
std::string SameName(const std::string& text, const Game_EventRunner&, int32_t) { return text; }

// Reading returns a reference, so the object has to outlive the call; the static one does. Its
// defaults are all released and zero, except for the hat angle and four-way hat, which are -1 for
// centred.
const Game_InputReading& NothingPressed() {
    static const Game_InputReading idle;
    return idle;
}

}  // namespace

// Entries must stand in the order of the struct's fields, and one left out would be a null pointer
// that crashes when called. Absence is answered with false, null, 0 or -1 as each entry's contract
// asks. The direction is 2, down on the numeric keypad, because 0 is no direction. When
// CharacterValue or MapSize answers false, the caller must not use its output variables.
const Game_InterpreterMap IdleInterpreterMap = {
    .CurrentMapId = IdleAnswer<0>,
    .SetPageRefreshRequested = IdleNothing<bool>,
    .PageRefreshRequested = IdleAnswer<false>,
    .RefreshMapEventPages = IdleNothing<>,
    .MapEventCount = IdleAnswer<0>,
    .MapEventIdAt = IdleAnswer<-1, int32_t>,
    .MapEventExists = IdleAnswer<false, int32_t>,
    .MapEventStarted = IdleAnswer<false, int32_t>,
    .SetMapEventStarted = IdleNothing<int32_t, bool>,
    .MapEventTrigger = IdleAnswer<0, int32_t>,
    .MapEventErasing = IdleAnswer<false, int32_t>,
    .TurnMapEventForRun = IdleNothing<int32_t>,
    .RestoreMapEventDirection = IdleNothing<int32_t>,
    .MapEventCommands = IdleAnswer<Commands(nullptr), int32_t>,
    .MapEventPageCount = IdleAnswer<0, int32_t>,
    .MapEventPageCommands = IdleAnswer<Commands(nullptr), int32_t, int32_t>,
    .StartMapEventErase = IdleNothing<int32_t, int32_t>,
    .CharacterExists = IdleAnswer<false, int32_t>,
    .CharacterNumber = SameNumber,
    .CharacterRouteActive = IdleAnswer<false, int32_t>,
    .SetCharacterPosition = IdleNothing<int32_t, int32_t, int32_t, bool>,
    .CharacterDirection = IdleAnswer<2, int32_t>,
    .AnyForcedRouteActive = IdleAnswer<false>,
    .GiveForcedRoute = IdleNothing<int32_t, const Game_MoveRoute&>,
    .RestoreTileFlags = IdleNothing<>,
    .TileFlagCount = IdleAnswer<0>,
    .SetTileFlag = IdleNothing<int32_t, int32_t>,
    .MarkTileFlagsChanged = IdleNothing<>,
    .ConvertChipNumber = SameNumber,
    .TilesetCount = IdleAnswer<0>,
    .ChangeTileset = IdleNothing<int32_t>,
    .StartMapShake = IdleNothing<int32_t, int32_t, int32_t, int32_t>,
    .StopMapShake = IdleNothing<>,
    .ScrollRunning = IdleAnswer<false>,
    .CharacterValue = IdleAnswer<false, const Game_EventRunner&, int32_t, int32_t, int32_t*>,
    .MapSize = IdleAnswer<false, int32_t*, int32_t*>,
    .MapQuery = NoMapQuery,
    .EventAtScreenPoint = IdleAnswer<-1, int32_t, int32_t>,
    .CurrentTileset = IdleAnswer<0>,
    .MapCellValue = IdleAnswer<0, int32_t, int32_t, int32_t>,
    .SetMapCellValue = IdleNothing<int32_t, int32_t, int32_t, int32_t>,
};

// Never busy, so message and choice commands go straight through. Nothing here stores a branch
// state or clears the runner's WaitMessage, so a test that needs an answered choice has to supply
// its own ShowChoices.
const Game_InterpreterMessages IdleInterpreterMessages = {
    .WindowsBusy = IdleAnswer<false>,
    .ShowMessage = IdleNothing<Game_EventRunner&, const std::string&>,
    .ShowChoices = IdleNothing<Game_EventRunner&, const Game_ChoiceSetup&>,
    .ClearChoiceText = IdleNothing<>,
    .SetMessageClosesByItself = IdleNothing<bool>,
    .SetChoiceClosesByItself = IdleNothing<bool>,
    .SetChoiceAttach = IdleNothing<uint8_t, uint8_t>,
    .ExpandEscapeCodes = SameText,
    .ExpandMessageText = SameText,
    .ControlCodesToEscapes = SameCodes,
    .ExpandFileName = SameName,
    .CopyMessageToClipboard = IdleNothing<const std::string&>,
};

// KeyInputText is a lambda because a std::string cannot be a template argument; having no capture,
// it converts to a plain function pointer.
const Game_InterpreterInput IdleInterpreterInput = {
    .Reading = NothingPressed,
    .GetPressedKeyCode = IdleAnswer<0, bool, bool, int32_t*, int32_t>,
    .GetPressedPadCode = IdleAnswer<0, bool, bool, int32_t*, int32_t>,
    .TouchCount = IdleAnswer<0>,
    .TouchPoint = IdleAnswer<false, int32_t, Game_TouchPoint*>,
    .SetForcedInputPending = IdleNothing<>,
    .ForceBasicKey = IdleNothing<int32_t>,
    .ForceKeyCode = IdleNothing<int32_t>,
    .ForceMouseButton = IdleNothing<int32_t>,
    .ForceMousePosition = IdleNothing<int32_t, int32_t>,
    .ForceWheel = IdleNothing<int32_t>,
    .SetBasicKeyEnables = IdleNothing<int32_t, bool, bool>,
    .SetKeyCodeEnable = IdleNothing<int32_t, bool>,
    .SetMouseEnable = IdleNothing<bool>,
    .SetDeviceEnable = IdleNothing<bool>,
    .KeyInputState = IdleAnswer<0, int32_t>,
    .KeyInputText = [](int32_t) { return std::string(); },
    .DeleteKeyInput = IdleNothing<int32_t>,
    .SetKeyInputColours = IdleNothing<const int64_t*>,
    .DrawKeyInput = IdleNothing<int32_t, int32_t, int32_t>,
};

// The zero is written as int64_t so that the function's return type matches the field. With
// DebugLogOpen false, debug texts are dropped before they are expanded. ShutdownGame returns here,
// so the end-game command runs on to its own return.
const Game_InterpreterHost IdleInterpreterHost = {
    .FrameElapsedMicroseconds = IdleAnswer<int64_t(0)>,
    .DebugLogOpen = IdleAnswer<false>,
    .AppendDebugText = IdleNothing<const std::string&>,
    .ClearDebugText = IdleNothing<>,
    .SetWindowTitle = IdleNothing<const std::string&>,
    .PumpMessages = IdleNothing<>,
    .Wait = IdleNothing<int32_t>,
    .CaptureScreenForFreeze = IdleNothing<>,
    .CaptureScreenForTransition = IdleNothing<>,
    .SetReloadReason = IdleNothing<int32_t>,
    .ShutdownGame = IdleNothing<>,
    .StepTrace = IdleNothing<const Game_EventRunner&, int32_t, int32_t>,
};

// A game without save files: nothing is written or read.
const Game_InterpreterSaves IdleInterpreterSaves = {
    .FlushPendingSaves = IdleAnswer<true>,
    .SaveGame = IdleAnswer<false, int32_t, const std::string&>,
    .LoadSaveFile = IdleAnswer<false, int32_t, bool, bool, const std::string&>,
    .ReadNumber = IdleAnswer<0, int32_t, int32_t, const std::string&>,
    .ReadString = [](int32_t, int32_t, const std::string&) { return std::string(); },
    .WriteNumber = IdleNothing<int32_t, int32_t, int32_t, const std::string&>,
    .WriteString = IdleNothing<int32_t, int32_t, const std::string&, const std::string&>,
};

// These are copies, so replacing entries leaves the idle records intact, and a test can restore a
// record by assigning the idle one again. They have to stay below the idle records: variables in
// one source file are initialised in the order of their definitions, and a copy taken earlier
// could hold null pointers.
Game_InterpreterMap InterpreterMap = IdleInterpreterMap;
Game_InterpreterMessages InterpreterMessages = IdleInterpreterMessages;
Game_InterpreterInput InterpreterInput = IdleInterpreterInput;
Game_InterpreterHost InterpreterHost = IdleInterpreterHost;
// While idle, saving and loading report failure and reads give 0 or an empty text, but flushing
// reports success, since no save is waiting.
Game_InterpreterSaves InterpreterSaves = IdleInterpreterSaves;

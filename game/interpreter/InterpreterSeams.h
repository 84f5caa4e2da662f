// What the event interpreter asks of its neighbours: the map and its
// characters, the message and choice windows, the input record and the
// program around it (debug log, clipboard, window, test play). Each is one
// record of functions: the game's start-up fills every entry
// (startup/InterpreterLinks.cpp), tests fill fakes. The idle records stand
// for a game with no map, no windows and no input: nothing exists, nothing
// is pressed, nothing waits. They are in place until the game starts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/EventCommand.h"

struct Game_EventRunner;

// The map and its characters. Characters are named by target number: -2 the
// player, -3 - n party member n, 0 and above the map event of that number on
// the current map.
struct Game_InterpreterMap {
    int32_t (*CurrentMapId)();
    // Set before every dispatch; the next job choice refreshes the pages
    // first when it is set.
    void (*SetPageRefreshRequested)(bool requested);
    bool (*PageRefreshRequested)();
    void (*RefreshMapEventPages)();

    // Map events in the order of the map's event list.
    int32_t (*MapEventCount)();
    int32_t (*MapEventIdAt)(int32_t index);
    bool (*MapEventExists)(int32_t eventId);
    bool (*MapEventStarted)(int32_t eventId);
    void (*SetMapEventStarted)(int32_t eventId, bool started);
    // The trigger of the event's active page (1 autorun).
    int32_t (*MapEventTrigger)(int32_t eventId);
    // An erase fade runs (its duration is not -1).
    bool (*MapEventErasing)(int32_t eventId);
    // Before a started event runs: unless it already faces the player for
    // this run, keep its direction and turn it toward the player.
    void (*TurnMapEventForRun)(int32_t eventId);
    // After its run: give back the direction kept before it (unless the
    // event's direction is fixed).
    void (*RestoreMapEventDirection)(int32_t eventId);
    // The commands of the event's active page; null when none.
    const std::vector<Game_EventCommand>* (*MapEventCommands)(int32_t eventId);
    int32_t (*MapEventPageCount)(int32_t eventId);
    const std::vector<Game_EventCommand>* (*MapEventPageCommands)(int32_t eventId, int32_t page);
    // Starts the erase fade over `frames` frames (0: at once).
    void (*StartMapEventErase)(int32_t eventId, int32_t frames);

    bool (*CharacterExists)(int32_t target);
    // The character's own number (its Id), which this-event identifiers in
    // its move route name.
    int32_t (*CharacterNumber)(int32_t target);
    bool (*CharacterRouteActive)(int32_t target);
    // Puts the character on (x, y), in cells or half cells.
    void (*SetCharacterPosition)(int32_t target, int32_t x, int32_t y, bool inHalfCells);
    // The direction the character faces (numeric-keypad numbering).
    int32_t (*CharacterDirection)(int32_t target);
    // Whether the player, a party member or any map event runs a forced route.
    bool (*AnyForcedRouteActive)();
    // Gives the character a forced route: keeps its own route when none is
    // kept yet, takes the new one from its start with no route wait and no
    // remembered direction, and runs one route step at once (two when the
    // system state's extra-route-step setting is not 0).
    void (*GiveForcedRoute)(int32_t target, const Game_MoveRoute& route);

    // Tile flags, tileset and shake of the active map.
    void (*RestoreTileFlags)();
    int32_t (*TileFlagCount)();
    void (*SetTileFlag)(int32_t index, int32_t value);
    void (*MarkTileFlagsChanged)();
    int32_t (*ConvertChipNumber)(int32_t chip);
    int32_t (*TilesetCount)();
    void (*ChangeTileset)(int32_t tileset);
    // Kind 0 vertical, 1 horizontal.
    void (*StartMapShake)(int32_t kind, int32_t amplitude, int32_t speed, int32_t frames);
    void (*StopMapShake)();
    // Whether the scroll command still has distance left on either axis.
    bool (*ScrollRunning)();

    // What the variable operation plus reads of the map. Field 0-22 of the
    // character with that target number; false when there is none.
    bool (*CharacterValue)(const Game_EventRunner& runner, int32_t target, int32_t field, int32_t* value);
    // The current map's size in cells; false without a map.
    bool (*MapSize)(int32_t* width, int32_t* height);
    // Map-position query 0-19 at (x, y) (half cells when halfCells); tile
    // numbers as stored (the old-tile rule is applied by the caller).
    int32_t (*MapQuery)(int32_t query, int32_t x, int32_t y, bool halfCells);
    // The map event drawn under a screen point in game pixels (the smallest
    // id among several); -1 when none.
    int32_t (*EventAtScreenPoint)(int32_t x, int32_t y);
    // The tileset number of the current map's data.
    int32_t (*CurrentTileset)();
    // The stored value of a cell of a layer (0-2) of the current map, by
    // column and row; 0 for a cell outside the map. Writes outside it are
    // dropped.
    int32_t (*MapCellValue)(int32_t layer, int32_t x, int32_t y);
    void (*SetMapCellValue)(int32_t layer, int32_t x, int32_t y, int32_t value);
};

// The settings of one choice window, as the choice command opens it.
struct Game_ChoiceSetup {
    int32_t OptionCount = 0;
    std::vector<std::string> Options;  // expanded, at most ten
    std::string Text;                  // the options, each followed by "\n"
    int32_t CancelValue = 0;
    int32_t OptionFlags = 0;
    int32_t Indent = 0;
};

// The message and choice windows and the message text expansion.
struct Game_InterpreterMessages {
    // A message or a choice is shown (their texts are not empty).
    bool (*WindowsBusy)();
    // Opens the message window for the runner with the expanded text (and
    // keeps it as the last message); clears its other text.
    void (*ShowMessage)(Game_EventRunner& runner, const std::string& text);
    // Opens the choice window; it stores the chosen item + 2 (or the cancel
    // value + 2) into the runner's branch state at the indent when it closes.
    void (*ShowChoices)(Game_EventRunner& runner, const Game_ChoiceSetup& setup);
    // Empties the choice window's text (all options empty).
    void (*ClearChoiceText)();
    void (*SetMessageClosesByItself)(bool closes);
    void (*SetChoiceClosesByItself)(bool closes);
    // The choice window's two attach flags (0, 1: attached to a message).
    void (*SetChoiceAttach)(uint8_t first, uint8_t second);
    // Escape codes expanded in the runner's context (event, common event,
    // map).
    std::string (*ExpandEscapeCodes)(const std::string& text, const Game_EventRunner& runner);
    // The message command's text expanded the same way, framed by the
    // message prefix and suffix (system strings 26 and 27) and with its "@"
    // header line read into system variable 0.
    std::string (*ExpandMessageText)(const std::string& text, const Game_EventRunner& runner);
    // Internal control codes turned back into escape text.
    std::string (*ControlCodesToEscapes)(const std::string& text);
    // A file name written with escapes: the value escapes replaced for the
    // runner's event and common event and the given map (a map event's self
    // variables are that map's), every other escape left as typed (so the
    // backslashes of "SE\Explosion.ogg" stay), and internal codes that the
    // values brought turned back into escape text.
    std::string (*ExpandFileName)(const std::string& text, const Game_EventRunner& runner, int32_t map);
    // The message text to the clipboard when the settings ask for it.
    void (*CopyMessageToClipboard)(const std::string& text);
};

// The values of the frame's input record that the key commands read.
struct Game_InputReading {
    // Basic keys: held and pressed in this frame.
    bool DecideHeld = false, DecidePressed = false;
    bool CancelHeld = false, CancelPressed = false;
    bool SubHeld = false, SubPressed = false;
    bool AuxDecide = false, AuxCancel = false;
    // Numpad-style direction codes (0 none): eight-way and four-way held,
    // the two further readings, and the per-frame press values of the same.
    int32_t Direction8 = 0, Direction4 = 0, DirectionExtra1 = 0, DirectionExtra2 = 0;
    int32_t Direction8Pressed = 0, Direction4Pressed = 0, DirectionExtra1Pressed = 0, DirectionExtra2Pressed = 0;
    bool UpHeld = false, DownHeld = false, LeftHeld = false, RightHeld = false;
    bool UpPressed = false, DownPressed = false, LeftPressed = false, RightPressed = false;
    // Mouse buttons: left, right, middle.
    bool MouseHeld[3] = {}, MousePressed[3] = {};
    int32_t MouseX = 0, MouseY = 0, MouseWheel = 0;
    // How far the mouse moved since the previous frame, in game pixels.
    int32_t MouseMoveX = 0, MouseMoveY = 0;
    // Pad: the two sticks' axes, the triggers (0-255), the further value,
    // the hat angle in hundredths of a degree (-1 centred), the four-way
    // hat (a diagonal read as the straight direction not held last), the
    // button word.
    int32_t Stick1[2] = {}, Stick2[2] = {};
    int32_t Triggers[2] = {};
    int32_t PadExtra = 0;
    int32_t HatAngle = -1;
    int32_t HatFourWay = -1;
    int32_t PadButtons = 0;
    // A text input is ended by the player (end request) or finished.
    bool TextInputEndRequest = false;
    bool TextInputFinished = false;
};

struct Game_TouchPoint {
    int32_t X = 0, Y = 0, Extra = 0;
};

// The input record and the key-input fields.
struct Game_InterpreterInput {
    const Game_InputReading& (*Reading)();
    // The code (100 + key index) of a pressed key, 0 none; keeps *last.
    int32_t (*GetPressedKeyCode)(bool reset, bool waiting, int32_t* last, int32_t option);
    // The code (301-315) of a pressed pad button, 0 none; keeps *last.
    int32_t (*GetPressedPadCode)(bool reset, bool waiting, int32_t* last, int32_t option);
    int32_t (*TouchCount)();
    bool (*TouchPoint)(int32_t index, Game_TouchPoint* point);

    // Forced input, consumed by the next input poll.
    void (*SetForcedInputPending)();
    void (*ForceBasicKey)(int32_t slot);
    void (*ForceKeyCode)(int32_t keyIndex);
    void (*ForceMouseButton)(int32_t slot);
    void (*ForceMousePosition)(int32_t x, int32_t y);
    void (*ForceWheel)(int32_t value);
    // Input locks.
    void (*SetBasicKeyEnables)(int32_t slot, bool enableA, bool enableB);
    void (*SetKeyCodeEnable)(int32_t keyIndex, bool enable);
    void (*SetMouseEnable)(bool enable);
    void (*SetDeviceEnable)(bool enable);

    // Key-input fields of a text input.
    int32_t (*KeyInputState)(int32_t handle);
    std::string (*KeyInputText)(int32_t handle);
    void (*DeleteKeyInput)(int32_t handle);
    // Their drawing: the fields' 17 colour arguments (-1 leaves a colour as
    // it is), and one field drawn at (x, y) in screen pixels.
    void (*SetKeyInputColours)(const int64_t colours[17]);
    void (*DrawKeyInput)(int32_t x, int32_t y, int32_t handle);
};

// The program around the interpreter.
struct Game_InterpreterHost {
    // Microseconds since the current frame started.
    int64_t (*FrameElapsedMicroseconds)();
    // The debug log window and its pending text (UTF-8; the host converts it
    // to the locale's code page).
    bool (*DebugLogOpen)();
    void (*AppendDebugText)(const std::string& text);
    void (*ClearDebugText)();
    // The window title, message pump and a pause, used while preparing lists.
    void (*SetWindowTitle)(const std::string& title);
    void (*PumpMessages)();
    void (*Wait)(int32_t milliseconds);
    // Frame draw: copies the whole draw screen into transition screen B or
    // A (177, 161).
    void (*CaptureScreenForFreeze)();
    void (*CaptureScreenForTransition)();
    // The reason the game goes back to the title (2: the title command).
    void (*SetReloadReason)(int32_t reason);
    // Ends the program (175); does not return in the game.
    void (*ShutdownGame)();
    // Told of every command about to run (its line and code): a tracer of
    // the dispatch, such as a test's, watches here.
    void (*StepTrace)(const Game_EventRunner& runner, int32_t line, int32_t code);
};

// The save files: saving the running game, loading a save into it, and
// single values read from and written into save files. A file is named by a
// slot and a text as the save manager names it (slot 0: the text is the
// file name).
struct Game_InterpreterSaves {
    // Writes every save waiting to be written.
    bool (*FlushPendingSaves)();
    bool (*SaveGame)(int32_t slot, const std::string& name);
    // `live`: the saved game replaces the running one; `replayStart`: the
    // save's input replay starts and the game restarts from the title. True
    // when the file was read.
    bool (*LoadSaveFile)(int32_t slot, bool live, bool replayStart, const std::string& name);
    int32_t (*ReadNumber)(int32_t slot, int32_t identifier, const std::string& name);
    std::string (*ReadString)(int32_t slot, int32_t identifier, const std::string& name);
    void (*WriteNumber)(int32_t slot, int32_t identifier, int32_t value, const std::string& name);
    void (*WriteString)(int32_t slot, int32_t identifier, const std::string& value, const std::string& name);
};

extern Game_InterpreterMap InterpreterMap;
extern Game_InterpreterMessages InterpreterMessages;
extern Game_InterpreterInput InterpreterInput;
extern Game_InterpreterHost InterpreterHost;
extern Game_InterpreterSaves InterpreterSaves;

extern const Game_InterpreterMap IdleInterpreterMap;
extern const Game_InterpreterMessages IdleInterpreterMessages;
extern const Game_InterpreterInput IdleInterpreterInput;
extern const Game_InterpreterHost IdleInterpreterHost;
extern const Game_InterpreterSaves IdleInterpreterSaves;

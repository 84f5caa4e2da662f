// What the event interpreter asks of its neighbours: the map and its
// characters, the message and choice windows, the input record and the
// program around it (debug log, clipboard, window, test play). Each is one
// narrow interface; the owner of the real thing installs an implementation,
// tests install fakes. The defaults behave as a game with no map, no windows
// and no input: nothing exists, nothing is pressed, nothing waits.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/EventCommand.h"

struct Game_EventRunner;

// The map and its characters. Characters are named by target number: -2 the
// player, -3 - n party member n, 0 and above the map event of that number on
// the current map.
class Game_InterpreterMap {
public:
    virtual ~Game_InterpreterMap() = default;

    virtual int32_t CurrentMapId() const { return 0; }
    // Set before every dispatch; the next job choice refreshes the pages
    // first when it is set.
    virtual void SetPageRefreshRequested(bool requested) {}
    virtual bool PageRefreshRequested() const { return false; }
    virtual void RefreshMapEventPages() {}

    // Map events in the order of the map's event list.
    virtual int32_t MapEventCount() const { return 0; }
    virtual int32_t MapEventIdAt(int32_t index) const { return -1; }
    virtual bool MapEventExists(int32_t eventId) const { return false; }
    virtual bool MapEventStarted(int32_t eventId) const { return false; }
    virtual void SetMapEventStarted(int32_t eventId, bool started) {}
    // The trigger of the event's active page (1 autorun).
    virtual int32_t MapEventTrigger(int32_t eventId) const { return 0; }
    // An erase fade runs (its duration is not -1).
    virtual bool MapEventErasing(int32_t eventId) const { return false; }
    // Before a started event runs: unless it already faces the player for
    // this run, keep its direction and turn it toward the player.
    virtual void TurnMapEventForRun(int32_t eventId) {}
    // After its run: give back the direction kept before it (unless the
    // event's direction is fixed).
    virtual void RestoreMapEventDirection(int32_t eventId) {}
    // The commands of the event's active page; null when none.
    virtual const std::vector<Game_EventCommand>* MapEventCommands(int32_t eventId) const { return nullptr; }
    virtual int32_t MapEventPageCount(int32_t eventId) const { return 0; }
    virtual const std::vector<Game_EventCommand>* MapEventPageCommands(int32_t eventId, int32_t page) const {
        return nullptr;
    }
    // Starts the erase fade over `frames` frames (0: at once).
    virtual void StartMapEventErase(int32_t eventId, int32_t frames) {}

    virtual bool CharacterExists(int32_t target) const { return false; }
    // The character's own number (its Id), which this-event identifiers in
    // its move route name.
    virtual int32_t CharacterNumber(int32_t target) const { return target; }
    virtual bool CharacterRouteActive(int32_t target) const { return false; }
    // Puts the character on (x, y), in cells or half cells.
    virtual void SetCharacterPosition(int32_t target, int32_t x, int32_t y, bool inHalfCells) {}
    // The direction the character faces (numeric-keypad numbering).
    virtual int32_t CharacterDirection(int32_t target) const { return 2; }
    // Whether the player, a party member or any map event runs a forced route.
    virtual bool AnyForcedRouteActive() const { return false; }
    // Gives the character a forced route: keeps its own route when none is
    // kept yet, takes the new one from its start with no route wait and no
    // remembered direction, and runs one route step at once (two when the
    // system state's extra-route-step setting is not 0).
    virtual void GiveForcedRoute(int32_t target, const Game_MoveRoute& route) {}

    // Tile flags, tileset and shake of the active map.
    virtual void RestoreTileFlags() {}
    virtual int32_t TileFlagCount() const { return 0; }
    virtual void SetTileFlag(int32_t index, int32_t value) {}
    virtual void MarkTileFlagsChanged() {}
    virtual int32_t ConvertChipNumber(int32_t chip) const { return chip; }
    virtual int32_t TilesetCount() const { return 0; }
    virtual void ChangeTileset(int32_t tileset) {}
    // Kind 0 vertical, 1 horizontal.
    virtual void StartMapShake(int32_t kind, int32_t amplitude, int32_t speed, int32_t frames) {}
    virtual void StopMapShake() {}
    // Whether the scroll command still has distance left on either axis.
    virtual bool ScrollRunning() const { return false; }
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
class Game_InterpreterMessages {
public:
    virtual ~Game_InterpreterMessages() = default;

    // A message or a choice is shown (their texts are not empty).
    virtual bool WindowsBusy() const { return false; }
    // Opens the message window for the runner with the expanded text (and
    // keeps it as the last message); clears its other text.
    virtual void ShowMessage(Game_EventRunner& runner, const std::string& text) {}
    // Opens the choice window; it stores the chosen item + 2 (or the cancel
    // value + 2) into the runner's branch state at the indent when it closes.
    virtual void ShowChoices(Game_EventRunner& runner, const Game_ChoiceSetup& setup) {}
    // Empties the choice window's text (all options empty).
    virtual void ClearChoiceText() {}
    virtual void SetMessageClosesByItself(bool closes) {}
    virtual void SetChoiceClosesByItself(bool closes) {}
    // The choice window's two attach flags (0, 1: attached to a message).
    virtual void SetChoiceAttach(uint8_t first, uint8_t second) {}
    // Escape codes expanded in the runner's context (event, common event,
    // map).
    virtual std::string ExpandEscapeCodes(const std::string& text, const Game_EventRunner& runner) { return text; }
    // Internal control codes turned back into escape text.
    virtual std::string ControlCodesToEscapes(const std::string& text) { return text; }
    // The message text to the clipboard when the settings ask for it.
    virtual void CopyMessageToClipboard(const std::string& text) {}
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
    // Pad: the two sticks' axes, the triggers (0-255), the further value,
    // the hat angle in hundredths of a degree (-1 centred), the button word.
    int32_t Stick1[2] = {}, Stick2[2] = {};
    int32_t Triggers[2] = {};
    int32_t PadExtra = 0;
    int32_t HatAngle = -1;
    int32_t PadButtons = 0;
    // A text input is ended by the player (end request) or finished.
    bool TextInputEndRequest = false;
    bool TextInputFinished = false;
};

struct Game_TouchPoint {
    int32_t X = 0, Y = 0, Extra = 0;
};

// The input record and the key-input fields.
class Game_InterpreterInput {
public:
    virtual ~Game_InterpreterInput() = default;

    virtual const Game_InputReading& Reading() const {
        static const Game_InputReading idle;
        return idle;
    }
    // The code (100 + key index) of a pressed key, 0 none; keeps *last.
    virtual int32_t GetPressedKeyCode(bool reset, bool waiting, int32_t* last, int32_t option) { return 0; }
    // The code (301-315) of a pressed pad button, 0 none; keeps *last.
    virtual int32_t GetPressedPadCode(bool reset, bool waiting, int32_t* last, int32_t option) { return 0; }
    virtual int32_t TouchCount() const { return 0; }
    virtual bool TouchPoint(int32_t index, Game_TouchPoint* point) const { return false; }

    // Forced input, consumed by the next input poll.
    virtual void SetForcedInputPending() {}
    virtual void ForceBasicKey(int32_t slot) {}
    virtual void ForceKeyCode(int32_t keyIndex) {}
    virtual void ForceMouseButton(int32_t slot) {}
    virtual void ForceMousePosition(int32_t x, int32_t y) {}
    virtual void ForceWheel(int32_t value) {}
    // Input locks.
    virtual void SetBasicKeyEnables(int32_t slot, bool enableA, bool enableB) {}
    virtual void SetKeyCodeEnable(int32_t keyIndex, bool enable) {}
    virtual void SetMouseEnable(bool enable) {}
    virtual void SetDeviceEnable(bool enable) {}

    // Key-input fields of a text input.
    virtual int32_t KeyInputState(int32_t handle) { return 0; }
    virtual std::string KeyInputText(int32_t handle) { return {}; }
    virtual void DeleteKeyInput(int32_t handle) {}
};

// The program around the interpreter.
class Game_InterpreterHost {
public:
    virtual ~Game_InterpreterHost() = default;

    // Microseconds since the current frame started.
    virtual int64_t FrameElapsedMicroseconds() const { return 0; }
    // The debug log window and its pending text (UTF-8; the host converts it
    // to the locale's code page).
    virtual bool DebugLogOpen() const { return false; }
    virtual void AppendDebugText(const std::string& text) {}
    virtual void ClearDebugText() {}
    // The window title, message pump and a pause, used while preparing lists.
    virtual void SetWindowTitle(const std::string& title) {}
    virtual void PumpMessages() {}
    virtual void Wait(int32_t milliseconds) {}
    // Frame draw: copies the whole draw screen into transition screen B or
    // A (177, 161).
    virtual void CaptureScreenForFreeze() {}
    virtual void CaptureScreenForTransition() {}
    // The reason the game goes back to the title (2: the title command).
    virtual void SetReloadReason(int32_t reason) {}
    // Ends the program (175); does not return in the game.
    virtual void ShutdownGame() {}
};

extern Game_InterpreterMap* InterpreterMap;
extern Game_InterpreterMessages* InterpreterMessages;
extern Game_InterpreterInput* InterpreterInput;
extern Game_InterpreterHost* InterpreterHost;

// Puts the do-nothing defaults back.
void ResetInterpreterSeams();

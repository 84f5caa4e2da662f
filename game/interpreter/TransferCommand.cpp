#include "interpreter/TransferCommand.h"

#include "data/DatabaseAccess.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/VariableStore.h"
#include "picture/GraphicsCalls.h"
#include "picture/RuntimeState.h"
#include "picture/ScreenCommands.h"
#include "common/GameGlobals.h"

namespace {

constexpr int32_t TRANSFER_CODE = 130;
// Who moves (integer 1): the literal player and this event, a location
// entry of the system database, and the least variable value that moves
// anything.
constexpr int32_t MOVER_PLAYER = -1;
constexpr int32_t MOVER_THIS_EVENT = -2;
constexpr int32_t MOVER_LOCATION_ENTRY = -10001;
constexpr int32_t MOVER_LOWEST = -999;
constexpr int32_t CURRENT_MAP = -1;
// The option word (integer 5) is read only from commands of six integers.
constexpr size_t OPTION_WORD_ARGUMENTS = 6;
constexpr int32_t OPTION_HALF_CELLS = 0x1;
constexpr int32_t TRANSITION_START = 1;
constexpr int32_t TRANSITION_START_AND_CAPTURE = 2;
// The system database's locations: type 7, fields map, x, y (in cells).
constexpr int32_t LOCATION_TYPE = 7;

int32_t Resolve(const Game_EventRunner& runner, size_t index) {
    return ResolveIntArgument(runner, CommandArgument(RunningCommand(runner), index));
}

bool HasOptionWord(const Game_EventCommand& command) { return CommandArgumentCount(command) >= OPTION_WORD_ARGUMENTS; }

int32_t OptionWord(const Game_EventCommand& command) {
    return HasOptionWord(command) ? CommandArgument(command, 5) : 0;
}

// The transition part, on both paths: 1 starts the selected transition, 2
// also asks for the screen to be captured again over the new map.
void StartTransferTransition(const Game_EventCommand& command) {
    if (!HasOptionWord(command)) return;
    const int32_t kind = (OptionWord(command) >> 4) & 0xF;
    Game_RuntimeState& state = RuntimeState;
    if (kind == TRANSITION_START_AND_CAPTURE) state.CaptureRequest = 1;
    if (kind != TRANSITION_START && kind != TRANSITION_START_AND_CAPTURE) return;
    if (state.BusyFlag != 0 || state.TransitionRunning()) return;
    GraphicsCalls.CopyDrawScreenRectToGraph(0, 0, ScreenWidth, ScreenHeight, state.TransitionScreenA);
    StartSelectedTransition();
}

// Asks the frame loop to move the player; false while another transfer or
// a transition is still pending.
bool RequestPlayerTransfer(Game_EventRunner& runner, int32_t mover, bool throughVariable) {
    Game_RuntimeState& state = RuntimeState;
    if (state.TransferRequested != 0 || state.TransitionRunning()) return false;
    state.TransferRequested = 1;
    const Game_EventCommand& command = RunningCommand(runner);
    int32_t map, x, y;
    if (mover == MOVER_LOCATION_ENTRY) {
        const int32_t entry = Resolve(runner, 2);
        map = ResolveIntArgument(runner, GetDatabaseInt(SystemDatabase, LOCATION_TYPE, entry, 0));
        x = 2 * ResolveIntArgument(runner, GetDatabaseInt(SystemDatabase, LOCATION_TYPE, entry, 1));
        y = 2 * ResolveIntArgument(runner, GetDatabaseInt(SystemDatabase, LOCATION_TYPE, entry, 2));
    } else {
        const int32_t mapArgument = CommandArgument(command, 4);
        map = (mapArgument == CURRENT_MAP || throughVariable) ? InterpreterMap.CurrentMapId() : Resolve(runner, 4);
        // Cells are doubled into half cells unless the option says half cells.
        const int32_t scale = (OptionWord(command) & OPTION_HALF_CELLS) ? 1 : 2;
        x = Resolve(runner, 2) * scale;
        y = Resolve(runner, 3) * scale;
    }
    state.TransferValues[TRANSFER_VALUE_MAP] = map;
    state.TransferValues[TRANSFER_VALUE_X] = x;
    state.TransferValues[TRANSFER_VALUE_Y] = y;
    state.TransferValues[TRANSFER_VALUE_DIRECTION] = InterpreterMap.CharacterDirection(CHARACTER_PLAYER);
    runner.WaitCounter = 1;
    return true;
}

}  // namespace

uint8_t RunTransferCommand(Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    const int32_t mover = CommandArgument(command, 1);
    if (mover == MOVER_PLAYER || mover == MOVER_LOCATION_ENTRY) {
        if (!RequestPlayerTransfer(runner, mover, false)) return COMMAND_NOT_DONE;
        StartTransferTransition(command);
        return COMMAND_DONE;
    }
    // The literal -2 is this event; a value read from a variable follows the
    // character numbering, where -2 is the player.
    const int32_t value = mover == MOVER_THIS_EVENT ? -1 : ResolveIntArgument(runner, mover);
    if (value < MOVER_LOWEST) return COMMAND_DONE;
    if (value == CHARACTER_PLAYER) {
        if (!RequestPlayerTransfer(runner, value, true)) return COMMAND_NOT_DONE;
        StartTransferTransition(command);
        return COMMAND_DONE;
    }
    const int32_t target = FindCharacterById(runner, value);
    if (target == CHARACTER_NONE) return COMMAND_DONE;
    const bool halfCells = (OptionWord(command) & OPTION_HALF_CELLS) != 0;
    InterpreterMap.SetCharacterPosition(target, Resolve(runner, 2), Resolve(runner, 3), halfCells);
    StartTransferTransition(command);
    return COMMAND_DONE;
}

void RegisterTransferCommandHandler() { SetEventCommandHandler(TRANSFER_CODE, RunTransferCommand); }

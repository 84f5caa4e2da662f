/*
 * Carries out event command 140 by unpacking one option word and passing the request to the
 * InterpreterSound function table. The sound number is settled first, from the word itself, a
 * variable or a file name, and only then is the operation chosen. A file name goes through
 * RunSoundOperation, which may report the work as finished and end the command early. The table
 * starts as a set of functions that do nothing, so calls have a target before a real one is put in
 * place.
 */
#include "interpreter/SoundCommand.h"

#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/VariableStore.h"

namespace {

constexpr int32_t SOUND_CODE = 140;
// The option word (integer 1): operation, kind, number and its source.
constexpr int32_t OPERATION_MASK = 0xF;
// As an example, 0x520 is operation 0 (play), kind 2 (sound effect), number 5 and source 0, the
// number in the word.
constexpr int32_t KIND_SHIFT = 4;
constexpr int32_t KIND_MASK = 0xF;
constexpr int32_t NUMBER_SHIFT = 8;
constexpr int32_t NUMBER_MASK = 0xFFFF;
constexpr int32_t SOURCE_SHIFT = 24;
constexpr int32_t SOURCE_MASK = 0xF;
enum : int32_t { SOURCE_NUMBER = 0, SOURCE_VARIABLE = 1, SOURCE_FILE = 2 };
enum : int32_t { OPERATION_PLAY = 0, OPERATION_LOAD = 1, OPERATION_RELEASE = 2, OPERATION_STOP_ALL = 3 };
enum : int32_t { KIND_BGM = 0, KIND_BGS = 1, KIND_SE = 2 };
// The start position is read from commands of five integers, a sound
// effect's key from commands of eight.
constexpr size_t START_POSITION_ARGUMENTS = 5;
constexpr size_t EFFECT_KEY_ARGUMENTS = 8;
constexpr int32_t NO_SOUND = -1;
// A number that plays and loads nothing.
constexpr int32_t NUMBER_IGNORED = -2;
// RunSoundOperation's answer that nothing is left to do; any other result is used as a sound
// number.
constexpr int32_t OPERATION_DONE = -10;

int32_t Resolve(const Game_EventRunner& runner, size_t index) {
    return ResolveIntArgument(runner, CommandArgument(RunningCommand(runner), index));
}

// A volume or tempo of 0 stands for 100.
int32_t PercentOr100(int32_t value) { return value == 0 ? 100 : value; }

int32_t SoundFromFile(Game_EventRunner& runner, int32_t kind, int32_t startMs) {
    const Game_EventCommand& command = RunningCommand(runner);
    // A map event's self variables in the name are those of the map on
    // screen, whichever map the runner's event came from.
    const std::string name =
        InterpreterMessages.ExpandFileName(CommandText(command, 1), runner, InterpreterMap.CurrentMapId());
    // Argument 7 is the loop setting for music and background sounds; for a sound effect
    // RunSoundCommand reads it as the key.
    const int32_t loop = kind == KIND_BGM || kind == KIND_BGS ? Resolve(runner, 7) : 0;
    return InterpreterSound.RunSoundOperation(kind, Resolve(runner, 2), loop, PercentOr100(Resolve(runner, 5)),
                                              PercentOr100(Resolve(runner, 6)), startMs, name);
}

}  // namespace

uint8_t RunSoundCommand(Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    const int32_t option = CommandArgument(command, 1);
    const int32_t operation = option & OPERATION_MASK;
    const int32_t kind = (option >> KIND_SHIFT) & KIND_MASK;
    const int32_t source = (option >> SOURCE_SHIFT) & SOURCE_MASK;
    const int32_t startMs = CommandArgumentCount(command) >= START_POSITION_ARGUMENTS ? Resolve(runner, 4) : 0;
    // Stays at -1 when the source is none of the three known ones.
    int32_t number = NO_SOUND;
    if (source == SOURCE_NUMBER) {
        // The mask limits this to 0 to 65535, so a number in the word can never match the negative
        // markers.
        number = (option >> NUMBER_SHIFT) & NUMBER_MASK;
    } else if (source == SOURCE_VARIABLE) {
        number = Resolve(runner, 3);
        // A variable holding -1 names no sound, so there is nothing to release.
        if (operation == OPERATION_RELEASE && number == NO_SOUND) return 1;
    } else if (source == SOURCE_FILE) {
        number = SoundFromFile(runner, kind, startMs);
        if (number == OPERATION_DONE) return 1;
    }
    switch (operation) {
        case OPERATION_PLAY:
            if (number != NUMBER_IGNORED) {
                // Shorter commands have no key argument, so they pass 0.
                const bool keyed = kind == KIND_SE && CommandArgumentCount(command) >= EFFECT_KEY_ARGUMENTS;
                InterpreterSound.PlayOrStopSound(kind, number, Resolve(runner, 2), startMs, keyed ? Resolve(runner, 7) : 0);
            }
            break;
        case OPERATION_LOAD:
            if (number != NUMBER_IGNORED) InterpreterSound.LoadDatabaseSound(kind, number);
            break;
        case OPERATION_RELEASE: InterpreterSound.ReleaseSoundEntry(kind, number); break;
        case OPERATION_STOP_ALL: InterpreterSound.StopIdleSounds(); break;
        default: break;
    }
    return 1;
}

void RegisterSoundCommandHandler() { SetEventCommandHandler(SOUND_CODE, RunSoundCommand); }

namespace {

void NoSound(int32_t, int32_t, int32_t, int32_t, int32_t) {}
bool NothingLoaded(int32_t, int32_t) { return true; }
bool NothingReleased(int32_t, int32_t) { return false; }
void NothingStopped() {}
// Answering OPERATION_DONE makes a file request end at once instead of going on to play a number.
int32_t NothingPlayed(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const std::string&) { return OPERATION_DONE; }

}  // namespace

const Game_InterpreterSound IdleInterpreterSound = {
    .PlayOrStopSound = NoSound,
    .LoadDatabaseSound = NothingLoaded,
    .ReleaseSoundEntry = NothingReleased,
    .StopIdleSounds = NothingStopped,
    .RunSoundOperation = NothingPlayed,
};
// A changeable copy; assigning IdleInterpreterSound to it again silences the command.
Game_InterpreterSound InterpreterSound = IdleInterpreterSound;

// The library's process-wide system flags and its last-error record.
#pragma once
#include <cstdint>

namespace Tovix {

constexpr int LAST_ERROR_TEXT_BYTES = 8192;

struct SYSTEM_STATE {
    int Initialised;
    int Initialising;
    int EndRequested;
    int UseASyncLoad;
    int LastErrorCode;
    char16_t LastErrorText[LAST_ERROR_TEXT_BYTES / 2];
};
extern SYSTEM_STATE LibraryState;

// The asynchronous-loading switch every loader consults; off at start.
void System_SetUseASyncLoadFlag(int flag);
int System_GetUseASyncLoadFlag();

// Stores the code and a bounded copy of the text (empty when null).
void System_SetLastErrorText(int code, const char16_t* text);

// Error codes of a failed start.
constexpr int SYSTEM_ERROR_24BIT_DISPLAY = 0x1010001;
constexpr int SYSTEM_ERROR_SECOND_INSTANCE = 0x1010002;
constexpr int SYSTEM_ERROR_WINDOW_CREATION = 0x1010003;
constexpr int SYSTEM_ERROR_LOADER_THREADS = 0x1010004;

// Library start and end, each inside the library-wide lock.
int System_Initialize();
int System_Terminate();
int System_InitializeCore();
int System_TerminateAll();
void System_RequestEnd();
void System_ClearEndRequest();
int System_GetEndRequest();
// Fatal stop: logs the text, ends the library and the process (code -1).
[[noreturn]] void System_ErrorExit(const char16_t* text);
int System_ErrorExitUTF16(const char16_t* text);
int System_ErrorExitFormat(const char16_t* format, ...);

// The start and end steps of the subsystems built on top of this core
// (input, sound, images, graphics, models, Live2D). The start runs the start
// steps in this order, the end runs the end steps in theirs. The step table in
// TvSystem.cpp gives, for each start step, the end steps that undo it and
// whether its failure (a negative result) fails the start; a start that fails
// half-way runs only the end steps of the start steps it began, the failed one
// included. Each subsystem installs its functions; an empty slot is skipped.
enum SYSTEM_START_STEP {
    SYSTEM_START_RESET_RESTORE,      // default graph-restore function
    SYSTEM_START_INPUT,              // input devices
    SYSTEM_START_SOUND_CONVERT,      // sound conversion
    SYSTEM_START_SOUND,              // sound output
    SYSTEM_START_BASE_IMAGES,        // image layer
    SYSTEM_START_SOFT_IMAGE_TYPE,    // soft-image handle type
    SYSTEM_START_MOVIES,             // movie handle type
    SYSTEM_START_GRAPHICS,           // graphics system
    SYSTEM_START_INPUT_CHAR_BUFFER,  // text input buffer
    SYSTEM_START_SCREEN,             // foreground, screen log, draw screen
    SYSTEM_START_MODELS,             // model handle types
    SYSTEM_START_LIVE2D,             // Live2D
    SYSTEM_START_STEP_COUNT
};
enum SYSTEM_END_STEP {
    SYSTEM_END_SOFT_IMAGES,
    SYSTEM_END_SCREEN_LOG,
    SYSTEM_END_NETWORK,
    SYSTEM_END_LIVE2D,
    SYSTEM_END_MIDI,
    SYSTEM_END_MODELS,
    SYSTEM_END_GRAPHICS,
    SYSTEM_END_BASE_IMAGES,
    SYSTEM_END_SOFT_IMAGE_TYPE,
    SYSTEM_END_MOVIES,
    SYSTEM_END_INPUT,
    SYSTEM_END_INPUT_CHAR_BUFFER,
    SYSTEM_END_SOUND,
    SYSTEM_END_SOUND_CONVERT,
    SYSTEM_END_STEP_COUNT
};
using SYSTEM_STEP_FUNCTION = int (*)();
// Installs a step's function (null empties the slot). The text-input buffer's
// steps, part of this core, are installed from the start.
void System_SetStartStep(SYSTEM_START_STEP step, SYSTEM_STEP_FUNCTION function);
void System_SetEndStep(SYSTEM_END_STEP step, SYSTEM_STEP_FUNCTION function);
// Puts back the library's own step functions, for tests that installed
// their own.
void System_ResetSteps();

}  // namespace Tovix

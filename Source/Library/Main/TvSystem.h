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
extern SYSTEM_STATE SystemState;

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
// (input, sound, images, graphics, models, Live2D). Each subsystem installs
// its functions; an empty slot is skipped. A start step returning a negative
// value fails the start.
enum SYSTEM_START_STEP {
    SYSTEM_START_RESET_RESTORE,         // default graph-restore function
    SYSTEM_START_INPUT,                 // input devices
    SYSTEM_START_SOUND,                 // sound conversion and output
    SYSTEM_START_IMAGES_AND_GRAPHICS,   // images, soft images, movies, graphics
    SYSTEM_START_INPUT_CHAR_BUFFER,     // text input buffer
    SYSTEM_START_SCREEN,                // foreground, screen log, draw screen
    SYSTEM_START_MODELS,                // models and Live2D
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
void System_SetStartStep(SYSTEM_START_STEP step, SYSTEM_STEP_FUNCTION function);
void System_SetEndStep(SYSTEM_END_STEP step, SYSTEM_STEP_FUNCTION function);

}  // namespace Tovix

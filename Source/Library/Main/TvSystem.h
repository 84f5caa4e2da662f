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

}  // namespace Tovix

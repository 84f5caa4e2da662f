// The library's text log "Log.txt": UTF-8 with a byte-order mark, every line
// stamped with the milliseconds since the file was created and indented by
// one tab per nesting level.
#pragma once
#include <cstdarg>
#include <cstddef>

#include "TvThread.h"

namespace Tovix {

constexpr int LOG_FOLDER_BYTES = 3072;

struct LOG_STATE {
    int OutputDisabled;
    int FileReady;
    char16_t Folder[LOG_FOLDER_BYTES / 2];
    char16_t FileName[16];
    int IndentLevel;
    int Continuation;
    int StartTime;
    LOCK_RECORD Lock;
};
extern LOG_STATE LogState;

int Log_AddText(const char* text);
int Log_AddErrorText(const char* text);
int Log_AddTextShiftJIS(const char* text);
int Log_AddTextUTF16(const char16_t* text);
int Log_AddTextWide(const char16_t* text);
int Log_AddTextWithErrorCode(int code, const char16_t* text);
int Log_AddFormatShiftJIS(const char* format, ...);
int Log_AddFormatUTF16(const char16_t* format, ...);
int Log_AddFormatWide(const char16_t* format, ...);
int Log_AddFormatWithErrorCode(int code, const char16_t* format, ...);

int Log_AddTextCore(int code, const char16_t* text);
int Log_IndentIn();
int Log_IndentOut();
int Log_SetOutputEnabled(int flag);
int Log_InitializeFile();
int Log_TerminateFile();
void Log_BuildFilePath(char16_t* buffer, size_t bytes);

// The on-screen log is never switched on; these keep its (empty) state.
int Log_GetScreenDrawFlag();
int Log_InitializeScreenLog();
int Log_TerminateScreenLog();

}  // namespace Tovix

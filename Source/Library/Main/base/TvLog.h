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
    int LogOutputDisabled;
    int LogFileReady;
    char16_t LogFolder[LOG_FOLDER_BYTES / 2];
    char16_t LogFileName[16];
    int LogIndentLevel;
    int LogContinuation;
    int LogStartTime;
    LOCK_RECORD LogLock;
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

// The on-screen log: while it is switched on, the last lines written to the
// log are kept and every flip draws them over the frame with the default
// font. The library and the player never switch it on.
constexpr int LOG_SCREEN_LINES = 64;
constexpr int LOG_SCREEN_LINE_UNITS = 160;

int Log_GetScreenDrawFlag();
int Log_SetScreenDrawFlag(int flag);
int Log_InitializeScreenLog();
int Log_TerminateScreenLog();
// The kept lines, oldest first, at most `maxLines` of the newest; each line
// zero-terminated in LOG_SCREEN_LINE_UNITS units. Returns the line count.
int Log_CopyScreenLines(char16_t (*lines)[LOG_SCREEN_LINE_UNITS], int maxLines);
int Log_DrawScreenLog();
// Called by the log's core with every text it writes.
void Log_KeepScreenText(const char16_t* text);

}  // namespace Tovix

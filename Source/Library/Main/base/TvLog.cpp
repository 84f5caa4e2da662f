/*
 * Writes texts to a log file and keeps the newest lines in a ring for showing on screen. The
 * public adders format or convert their text to the default wide format and meet in
 * Log_AddTextCore, which feeds the ring, stamps the line with time and indent, and appends it to
 * the file as UTF-8. The file is opened by the first text if nobody has done so before, whereas
 * the ring keeps nothing until it has been initialised and its draw flag set. File and ring have a
 * lock each, and the ring's is released before the file's is taken.
 */
#include "TvLog.h"

#include <atomic>

#include "TvBase.h"
#include "TvChar.h"
#include "TvFile.h"
#include "TvMemory.h"
#include "TvPlatform.h"
#include "TvSystem.h"
#include "TvTimer.h"

namespace Tovix {

LOG_STATE LogState;

namespace {

const char LogSourcePath[] = "Source/Library/Main/TvLog";
constexpr int STACK_TEXT_UNITS = 512;

// A working buffer on the stack for short texts, from the library heap for
// long ones.
template <typename UNIT, size_t STACK_UNITS>
class ScratchBuffer {
public:
    // The limit is in bytes, not units. If the allocation fails, Data() returns null, which the
    // caller has to test.
    explicit ScratchBuffer(size_t bytes, int line) {
        if (bytes <= sizeof stack_) {
            data_ = stack_;
        } else {
            heap_ = static_cast<UNIT*>(Memory_Alloc(bytes, LogSourcePath, line));
            data_ = heap_;
        }
    }
    ~ScratchBuffer() { Memory_Free(heap_); }
    // data_ may point into the object's own stack_, so a copy would refer to the wrong object's
    // array.
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;
    UNIT* Data() const { return data_; }

private:
    UNIT stack_[STACK_UNITS];
    UNIT* heap_ = nullptr;
    UNIT* data_ = nullptr;
};
using TextBuffer = ScratchBuffer<char16_t, 1024>;
// The file holds UTF-8. Short lines (all the heap's own reports) are
// converted on the stack, so that logging never allocates from a heap that
// is reporting on itself.
using Utf8Buffer = ScratchBuffer<char, 4096>;

// Converts a text to the wide format, then hands it to the core.
int AddConvertedText(int code, const void* text, int textFormat) {
    // The default must be known before the comparison below, which lets text already in the wide
    // format through without a copy.
    if (DefaultWideFormat == 0) CharCode_SetDefaultFormats();
    if (textFormat == DefaultWideFormat) return Log_AddTextCore(code, static_cast<const char16_t*>(text));
    const int textUnits = String_Length(textFormat, text);
    const size_t bytes = size_t(textUnits) * 2 + 32;
    char16_t stack[STACK_TEXT_UNITS + 16];
    char16_t* buffer = stack;
    // The size given to the converter is the text's units plus 16, two bytes each. A text of 496
    // units asks for 1024 bytes and stays on the stack; one of 497 goes to the heap.
    if (textUnits + 16 > STACK_TEXT_UNITS) {
        buffer = static_cast<char16_t*>(Memory_Alloc(bytes, LogSourcePath, __LINE__));
        if (buffer == nullptr) return -1;
    }
    String_Convert(text, -1, textFormat, buffer, bytes, DefaultWideFormat);
    const int result = Log_AddTextCore(code, buffer);
    if (buffer != stack) Memory_Free(buffer);
    return result;
}

// Appends a line feed within the buffer's byte size, for the format adders.
void AppendLineFeed(void* buffer, int format, size_t bytes) {
    const int unitBytes = CharCode_GetUnitSize(format);
    auto* p = static_cast<uint8_t*>(buffer);
    const size_t used = size_t(String_Length(format, buffer)) * size_t(unitBytes);
    // Needs room for the line feed and a new terminating zero, otherwise the text stays as it is.
    // In a UTF-16 buffer of 2048 bytes, 1022 units still get their line feed and 1023 do not.
    if (used + 2 * size_t(unitBytes) > bytes) return;
    CharCode_PutBounded('\n', format, p + used, size_t(unitBytes));
    Base_MemFill(p + used + unitBytes, 0, size_t(unitBytes));
}

// The buffer must hold 1024 units, as both limits below are fixed: 1024 units for the formatter,
// 2048 bytes for the line feed.
int FormatUTF16(char16_t* buffer, const char16_t* format, va_list args) {
    if (DefaultWideFormat == 0) CharCode_SetDefaultFormats();
    String_FormatV(CHAR_CODE_UTF16LE, 1, DefaultCharFormat, CHAR_CODE_UTF16LE, buffer, 1024, format, args);
    AppendLineFeed(buffer, CHAR_CODE_UTF16LE, 2048);
    return 0;
}

}  // namespace

int Log_AddText(const char* text) {
    if (DefaultCharFormat == 0) CharCode_SetDefaultFormats();
    return AddConvertedText(0, text, DefaultCharFormat);
}

// Returns -1 whatever the logging did, so a caller can log and fail in one statement. The text
// goes in with code 0 and therefore does not become the last error.
int Log_AddErrorText(const char* text) {
    Log_AddText(text);
    return -1;
}

int Log_AddTextShiftJIS(const char* text) { return AddConvertedText(0, text, CHAR_CODE_SHIFTJIS); }
int Log_AddTextUTF16(const char16_t* text) { return AddConvertedText(0, text, CHAR_CODE_UTF16LE); }
int Log_AddTextWide(const char16_t* text) { return Log_AddTextCore(0, text); }

// A nonzero code turns the result into -1 even when the text was logged.
int Log_AddTextWithErrorCode(int code, const char16_t* text) {
    const int result = AddConvertedText(code, text, CHAR_CODE_UTF16LE);
    return code != 0 ? -1 : result;
}

int Log_AddFormatShiftJIS(const char* format, ...) {
    // The default wide format is an argument of the formatter below, so it has to be set first.
    if (DefaultWideFormat == 0) CharCode_SetDefaultFormats();
    char buffer[2048];
    va_list args;
    va_start(args, format);
    String_FormatV(CHAR_CODE_SHIFTJIS, 0, CHAR_CODE_SHIFTJIS, DefaultWideFormat, buffer, sizeof buffer, format, args);
    va_end(args);
    AppendLineFeed(buffer, CHAR_CODE_SHIFTJIS, sizeof buffer);
    return Log_AddTextShiftJIS(buffer);
}

int Log_AddFormatUTF16(const char16_t* format, ...) {
    char16_t buffer[1024];
    va_list args;
    va_start(args, format);
    FormatUTF16(buffer, format, args);
    va_end(args);
    return Log_AddTextUTF16(buffer);
}

// The text is already in the wide format, so it goes to the core without a conversion.
int Log_AddFormatWide(const char16_t* format, ...) {
    char16_t buffer[2048];
    va_list args;
    va_start(args, format);
    WideString_FormatNV(buffer, 2048, format, args);
    va_end(args);
    AppendLineFeed(buffer, DefaultWideFormat, sizeof buffer);
    return Log_AddTextCore(0, buffer);
}

int Log_AddFormatWithErrorCode(int code, const char16_t* format, ...) {
    char16_t buffer[1024];
    va_list args;
    va_start(args, format);
    FormatUTF16(buffer, format, args);
    va_end(args);
    return Log_AddTextWithErrorCode(code, buffer);
}

namespace {

int AppendLine(const char16_t* path, const char16_t* line, char* converted, size_t bytes) {
    // The count less one leaves out the terminating zero; a count of 1 or less passes a length of
    // 0.
    const int written = String_Convert(line, -1, DefaultWideFormat, converted, bytes, CHAR_CODE_UTF8);
    return LogPlatform_AppendLine(path, line, converted, written > 1 ? size_t(written - 1) : 0);
}

}  // namespace

int Log_AddTextCore(int code, const char16_t* text) {
    const int failure = code != 0 ? -1 : 0;
    // Comes before the output switch is tested, so the last error is recorded even while logging
    // is off.
    if (code != 0) System_SetLastErrorText(code, text);
    if (LogState.LogOutputDisabled) return failure;
    // The ring gets the bare text, without time or tabs, and gets it before the file is opened, so
    // a file that cannot be created does not keep the text off the screen.
    Log_KeepScreenText(text);
    if (!LogState.LogFileReady && Log_InitializeFile() != 0) return -1;

    // Both buffers are taken before the log lock: a failing allocation holds
    // the allocator's lock while it logs its dump, so an allocation under the
    // log lock would take the two locks the other way round.
    const int textUnits = WideString_Length(text);
    // Read once: the same value sizes the buffer and counts the tabs, so an indent changed by
    // another thread in between cannot overrun the line.
    const int indent = LogState.LogIndentLevel;
    // Twice the text's length covers a text made of line feeds alone, each of which gains a
    // carriage return. The extra 16 units hold the time stamp and the terminating zero.
    const size_t units = size_t(indent) + 2 * (size_t(textUnits) + 8);
    const size_t lineUnits = units <= 1023 ? 1024 : units;
    TextBuffer line(lineUnits * 2, __LINE__);
    Utf8Buffer converted(lineUnits * 8 + 8, __LINE__);
    char16_t* out = line.Data();
    if (out == nullptr || converted.Data() == nullptr) return -1;
    CriticalSection_Lock(&LogState.LogLock, LogSourcePath, __LINE__);
    int n = 0;
    // Only the start of a line gets time and tabs. "abc" followed by "def\n" gives one stamped
    // line ending in "abcdef".
    if (!LogState.LogContinuation) {
        n = WideString_FormatN(out, 16, u"%d:", Timer_GetMilliseconds() - LogState.LogStartTime);
        for (int i = 0; i < indent; ++i) out[n++] = u'\t';
    }
    for (int i = 0; i < textUnits; ++i) {
        // A lone line feed becomes a carriage return and line feed; a pair already in the text is
        // left alone.
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) out[n++] = u'\r';
        out[n++] = text[i];
    }
    out[n] = 0;
    // Tells the next call whether the file ends in the middle of a line. It is set under the same
    // lock as the write, so the flag and the file's end agree.
    LogState.LogContinuation = (n == 0 || out[n - 1] != u'\n') ? 1 : 0;

    char16_t path[LOG_FOLDER_BYTES / 2];
    Log_BuildFilePath(path, sizeof path);
    AppendLine(path, out, converted.Data(), lineUnits * 8 + 8);
    CriticalSection_Unlock(&LogState.LogLock);
    return failure;
}

int Log_IndentIn() {
    LogState.LogIndentLevel += 1;
    return 0;
}

int Log_IndentOut() {
    if (LogState.LogIndentLevel > 0) LogState.LogIndentLevel -= 1;
    return 0;
}

// The state holds the opposite of the flag: 0 disables the output, anything else enables it.
int Log_SetOutputEnabled(int flag) {
    LogState.LogOutputDisabled = flag == 0 ? 1 : 0;
    return 0;
}

// The size is in bytes. With no folder set, the current directory is stored as the folder on the
// first call, so a later change of directory does not move the log. A missing separator is added:
// "C:\Work" becomes "C:\Work\Log.txt".
void Log_BuildFilePath(char16_t* buffer, size_t bytes) {
    if (LogState.LogFolder[0] == 0) {
        Stream_GetCurrentDirectory(buffer, bytes);
        WideString_CopySafe(LogState.LogFolder, sizeof LogState.LogFolder, buffer);
    } else {
        WideString_CopySafe(buffer, bytes, LogState.LogFolder);
    }
    const int pathUnits = WideString_Length(buffer);
    if (pathUnits == 0 || (buffer[pathUnits - 1] != u'\\' && buffer[pathUnits - 1] != u'/')) {
        WideString_ConcatSafe(buffer, bytes, u"\\");
    }
    WideString_ConcatSafe(buffer, bytes, LogState.LogFileName);
}

int Log_InitializeFile() {
    if (LogState.LogFileReady || LogState.LogOutputDisabled) return 0;
    // The name must be in place before the path is built from it.
    WideString_CopySafe(LogState.LogFileName, sizeof LogState.LogFileName, u"Log.txt");
    char16_t path[1024];
    Log_BuildFilePath(path, sizeof path);
    CriticalSection_Initialize(&LogState.LogLock);
    if (LogPlatform_CreateFile(path) < 0) return -1;
    LogState.LogIndentLevel = 0;
    LogState.LogContinuation = 0;
    LogState.LogStartTime = Timer_GetMilliseconds();
    // Set last, so a file that could not be created leaves the log not ready and the next text
    // tries again.
    LogState.LogFileReady = 1;
    return 0;
}

// With the flag cleared, the next text logged while output is on goes through Log_InitializeFile
// again.
int Log_TerminateFile() {
    if (LogState.LogFileReady) CriticalSection_Delete(&LogState.LogLock);
    LogState.LogFileReady = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// The lines of the on-screen log, a ring of the newest lines. Texts reach
// the log from any thread; the flip reads them on the main thread.

namespace {

struct LOG_SCREEN_STATE {
    // Read without the lock by every thread that logs.
    std::atomic<int> DrawFlag{0};
    // Tested without the lock as a quick way out, then again under it; changed only with the lock
    // held.
    std::atomic<int> Ready{0};
    int LockMade = 0;
    int Newest = 0;      // ring index of the line being written
    int Count = 0;       // lines held, the one being written included
    int LineOpen = 0;    // the newest line has not ended yet
    char16_t Lines[LOG_SCREEN_LINES][LOG_SCREEN_LINE_UNITS] = {};
    LOCK_RECORD Lock{};
};
LOG_SCREEN_STATE ScreenLog;

// The slot may still hold the oldest line, so it is emptied before use. Count stops at the ring's
// size, and from then on each new line replaces the oldest.
void StartScreenLine() {
    ScreenLog.Newest = (ScreenLog.Newest + 1) % LOG_SCREEN_LINES;
    ScreenLog.Lines[ScreenLog.Newest][0] = 0;
    if (ScreenLog.Count < LOG_SCREEN_LINES) ScreenLog.Count += 1;
    ScreenLog.LineOpen = 1;
}

// Appends a text to the ring: line feeds end lines, carriage returns are
// dropped, and a line longer than the ring's lines is cut.
void KeepScreenText(const char16_t* text) {
    for (const char16_t* c = text; *c != 0; ++c) {
        if (*c == u'\r') continue;
        // A line is opened by the next character, not by the line feed before it, so a text ending
        // in a line feed leaves no empty line behind. A line feed with no line open does make a
        // blank one.
        if (!ScreenLog.LineOpen) StartScreenLine();
        if (*c == u'\n') {
            ScreenLog.LineOpen = 0;
            continue;
        }
        char16_t* line = ScreenLog.Lines[ScreenLog.Newest];
        const int units = WideString_Length(line);
        // One unit stays reserved for the terminating zero.
        if (units + 1 < LOG_SCREEN_LINE_UNITS) {
            line[units] = *c;
            line[units + 1] = 0;
        }
    }
}

}  // namespace

void Log_KeepScreenText(const char16_t* text) {
    if (!ScreenLog.Ready || !ScreenLog.DrawFlag) return;
    CriticalSection_Lock(&ScreenLog.Lock, LogSourcePath, __LINE__);
    // Tested again because Log_TerminateScreenLog may have run between the first test and the
    // lock.
    if (ScreenLog.Ready) KeepScreenText(text);
    CriticalSection_Unlock(&ScreenLog.Lock);
}

int Log_GetScreenDrawFlag() { return ScreenLog.Ready && ScreenLog.DrawFlag ? 1 : 0; }

// Switching the flag off stops new texts from being kept but leaves the held lines in the ring.
int Log_SetScreenDrawFlag(int flag) {
    ScreenLog.DrawFlag = flag != 0 ? 1 : 0;
    return 0;
}

// The lock is made once and kept: a thread may still be logging while the
// library ends.
int Log_InitializeScreenLog() {
    if (ScreenLog.Ready) return 0;
    if (!ScreenLog.LockMade) {
        CriticalSection_Initialize(&ScreenLog.Lock);
        ScreenLog.LockMade = 1;
    }
    CriticalSection_Lock(&ScreenLog.Lock, LogSourcePath, __LINE__);
    // The line texts need no clearing, since StartScreenLine empties each slot before it is used.
    ScreenLog.Newest = ScreenLog.Count = ScreenLog.LineOpen = 0;
    ScreenLog.Ready = 1;
    CriticalSection_Unlock(&ScreenLog.Lock);
    return 0;
}

int Log_TerminateScreenLog() {
    if (!ScreenLog.Ready) return 0;
    CriticalSection_Lock(&ScreenLog.Lock, LogSourcePath, __LINE__);
    ScreenLog.Ready = 0;
    ScreenLog.Newest = ScreenLog.Count = ScreenLog.LineOpen = 0;
    CriticalSection_Unlock(&ScreenLog.Lock);
    return 0;
}

// Copies the newest lines, oldest first, and returns how many; the caller provides at least
// maxLines rows. A line still being written counts as one.
int Log_CopyScreenLines(char16_t (*lines)[LOG_SCREEN_LINE_UNITS], int maxLines) {
    if (!ScreenLog.Ready || maxLines <= 0) return 0;
    CriticalSection_Lock(&ScreenLog.Lock, LogSourcePath, __LINE__);
    const int held = ScreenLog.Ready ? ScreenLog.Count : 0;
    const int count = held < maxLines ? held : maxLines;
    for (int i = 0; i < count; ++i) {
        // Adding the ring's size keeps the value from going negative. If the ring had 8 lines,
        // with Newest at 1 and three lines to copy, the indexes would be 7, 0 and 1.
        const int index = (ScreenLog.Newest - (count - 1 - i) + LOG_SCREEN_LINES) % LOG_SCREEN_LINES;
        WideString_CopySafe(lines[i], sizeof lines[i], ScreenLog.Lines[index]);
    }
    CriticalSection_Unlock(&ScreenLog.Lock);
    return count;
}

}  // namespace Tovix

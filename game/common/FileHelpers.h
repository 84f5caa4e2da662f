// Files and folders below the game folder: making the folders of a relative
// path, moving a folder's contents, writing a text file, and the check that a path a
// script supplies stays below the game folder. Paths are UTF-8. Also the
// program's own folder, the clipboard, the main window's message hook and
// the monitor the game starts on.
#pragma once
#include <cstdint>
#include <string>

#include "TvWindow.h"

// The longest program path read, in UTF-16 units.
constexpr size_t PROGRAM_PATH_UNITS = 1024;
// The running program's folder (drive and folders of its path, with the
// final separator); empty when the path cannot be read.
std::u16string GetExeFolderWide();
std::string GetExeFolderUtf8();

// Creates every folder of the relative `path` below `base` (UTF-8, "/" or "\"
// separators, ".." removed) and returns the part after the last "/" (the file
// name). The current directory is `base` before and after.
std::string CreateFolderPath(const std::string& path, const std::string& base);
// True when a folder stands at the path (UTF-8).
bool FolderExistsAt(const std::string& path);
// Writes the text with each "\n" as "\r\n" (created or truncated). False after
// a message box when the file cannot be opened.
bool WriteTextFile(const std::string& text, const std::string& path);
// True when a script's path may be used below the game folder: no "..", no
// leading "/" or "\", no drive or other ":", no "%", no "./" or ".\".
// `level` changes no result.
bool IsSafeRelativePath(int32_t level, const std::string& path);
// The level the script commands check their paths at.
inline constexpr int32_t SAFE_PATH_LEVEL = 1;
// Moves the contents of folder `from` into `to` (created when missing); 1, or
// 0 at the first failure (what was moved stays moved). Paths over 259 bytes
// are refused.
int32_t CopyOrRemoveFolder(const std::string& from, const std::string& to);

// Start-up: files fetched into "_NetDownloadData" in the game folder during
// the last run move into the game folder; the staging folder goes.
void RemoveDownloadFolder();
// Puts the text on the clipboard as Unicode text; false for an empty text or
// when the clipboard cannot be had.
bool SetClipboardText(const std::string& text);

// 1 after the main window was maximised by its system command, 0 after it
// was restored; kept by MainWindowMessageHook.
extern int32_t WindowMaximised;
// The library's message hook on the main window (start-up registers it):
// keeps WindowMaximised and returns 0, so the window handles every message
// as usual.
intptr_t MainWindowMessageHook(void* window, uint32_t message, uintptr_t first, intptr_t second);

// The monitor list EnumMonitorProc fills: rectangles up to the capacity.
struct Game_MonitorList {
    Tovix::WINDOW_RECT* Rects = nullptr;
    int32_t Count = 0;
    int32_t Capacity = 0;
};
// The monitor enumeration's callback: appends the rectangle while the list
// has room; always 1 (the enumeration goes on).
int EnumMonitorProc(void* monitor, void* deviceContext, const Tovix::WINDOW_RECT* rectangle, void* list);
// The monitor the game starts on: all 0 until FindGameMonitor finds it.
extern Tovix::WINDOW_RECT GameMonitorRect;
// Start-up, when no display is chosen in Game.ini: the monitor nearest the
// mouse cursor, taken from the system's list, becomes GameMonitorRect
// (unchanged when it is not in the list).
void FindGameMonitor();

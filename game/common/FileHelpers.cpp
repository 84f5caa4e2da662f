/*
 * Makes, moves and writes files and folders for the game, tests script paths, and keeps two pieces
 * of window state. Paths arrive as UTF-8 and go through PathOf; the filesystem calls take an error
 * code, so a failure becomes false, 0 or a skipped step rather than an exception. The download
 * clean-up goes through CopyOrRemoveFolder, which checks both folders before the recursive
 * MoveFolderContents touches anything. FindGameMonitor lends a list on its own stack to
 * EnumMonitorProc and leaves the match in GameMonitorRect, while the message hook updates
 * WindowMaximised.
 */
#include "common/FileHelpers.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "TvToolWindow.h"
#include "TvWindow.h"
#include "common/GameFolders.h"
#include "common/GameText.h"
#include "common/TextHelpers.h"

namespace fs = std::filesystem;

namespace {

// Start-up reads at most this many monitors.
constexpr int32_t MONITOR_LIST_CAPACITY = 32;

// The longest folder path the move accepts, as the platform's short paths.
constexpr size_t FOLDER_PATH_MAX_BYTES = 259;

// The char8_t string makes the library read the bytes as UTF-8; a plain std::string would be read
// in the platform's narrow encoding, which on Windows is a code page.
fs::path PathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Works depth first: a subfolder is emptied by the recursive call before its own removal is tried.
// A false result leaves the files already moved in the target.
bool MoveFolderContents(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::create_directories(to, error);
    if (!fs::is_directory(to, error)) return false;
    // The increment runs before the condition and resets the error code, so only a failure to open
    // or advance the listing ends the loop here.
    for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
        const fs::path name = it->path().filename();
        // Dot names, "." and ".." among them, stay where they are.
        if (name.native().empty() || name.native()[0] == '.') continue;
        if (it->is_directory(error)) {
            if (!MoveFolderContents(it->path(), to / name)) return false;
            // Fails when dot names were left in the subfolder. That does not count as a failed
            // move, because the next increment overwrites the error.
            fs::remove(it->path(), error);
        } else {
            // The target goes first: the Windows runtime's overwrite takes
            // any two files for the same one and refuses.
            fs::remove(to / name, error);
            if (!fs::copy_file(it->path(), to / name, error)) return false;
            // The source goes only after its copy succeeded; a file that cannot be deleted ends
            // the move with both copies in place.
            if (!fs::remove(it->path(), error)) return false;
        }
    }
    return !error;
}

}  // namespace

std::u16string GetExeFolderWide() {
    char16_t path[PROGRAM_PATH_UNITS] = {};
    // The size is passed in bytes, not in UTF-16 units.
    if (Tovix::System_GetProgramPath(path, sizeof path) != 0) return {};
    const std::u16string text(path);
    // Either separator counts: "C:\Game\play.exe" gives "C:\Game\", and a path without a separator
    // gives an empty text.
    const size_t last = text.find_last_of(u"\\/");
    return last == std::u16string::npos ? std::u16string() : text.substr(0, last + 1);
}

// The std::string result copies the text out of WideToUtf8's ring, so later conversions cannot
// change it.
std::string GetExeFolderUtf8() { return WideToUtf8(GetExeFolderWide().c_str()); }

// With base "Data/", the path "save\sub/a.txt" creates "Data/save/" and then "Data/save/sub/", and
// returns "a.txt". The parts are appended straight to the base, so it must end with a separator.
std::string CreateFolderPath(const std::string& path, const std::string& base) {
    const std::string relative = ReplaceAll(ReplaceAll(path, "\\", "/"), "..", "");
    std::string folder = ReplaceAll(base, "//", "/");
    size_t partStart = 0;
    if (relative.size() > 1) {
        for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', partStart)) {
            folder += relative.substr(partStart, slash - partStart) + "/";
            std::error_code error;
            // Makes one level at a time, so parents must come first. The error is ignored, and a
            // folder that already exists is no obstacle.
            fs::create_directory(PathOf(folder), error);
            partStart = slash + 1;
        }
    }
    return relative.substr(partStart);
}

bool WriteTextFile(const std::string& text, const std::string& path) {
    // Binary mode keeps the stream from translating line ends itself; on Windows the "\r\n" made
    // below would otherwise become "\r\r\n".
    std::ofstream file(PathOf(path), std::ios::binary | std::ios::trunc);
    if (!file) {
        const std::string message = FillMessage(LookupMessageText(u"%sに書き込めませんでした。\r\nアクセス権限などをご確認下さい。"), {path});
        ShowGameMessageBox(message.c_str(), LookupMessageText(u"書き込みエラー"));
        return false;
    }
    // Text mode on the platform the files are made for: CR LF on every build.
    const std::string lines = ReplaceAll(text.substr(0, text.find('\0')), "\n", "\r\n");
    file.write(lines.data(), std::streamsize(lines.size()));
    return true;
}

bool IsSafeRelativePath(int32_t level, const std::string& path) {
    // Anything that could leave the game folder: a parent step anywhere, a
    // root or network start, a drive or stream colon, a variable expansion,
    // a current-folder step.
    if (StartsWith(path, "/") || StartsWith(path, "\\")) return false;
    if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') return false;
    // These are substring tests, so a name such as "a..b.txt" is refused too. An empty path
    // passes.
    for (const char* refused : {"..", ":", "%", "./", ".\\"}) {
        if (path.find(refused) != std::string::npos) return false;
    }
    return true;
}

int32_t CopyOrRemoveFolder(const std::string& from, const std::string& to) {
    // The limit counts UTF-8 bytes, so a Japanese character usually uses up three of the 259.
    if (from.size() > FOLDER_PATH_MAX_BYTES || to.size() > FOLDER_PATH_MAX_BYTES) return 0;
    std::error_code error;
    const fs::path source = PathOf(from);
    const fs::path target = PathOf(to);
    if (!fs::is_directory(source, error)) return 0;
    // Moving a folder onto itself must stop here: MoveFolderContents deletes the target name
    // before copying, which would delete the source file.
    if (fs::exists(target, error) && fs::equivalent(source, target, error)) return 0;
    return MoveFolderContents(source, target) ? 1 : 0;
}

void RemoveDownloadFolder() {
    static constexpr const char* STAGING_FOLDER = "_NetDownloadData";
    // The game folder ends with "/" (empty: the program's folder).
    const std::string game = GameFolder.empty() ? std::string("./") : GameFolder;
    const std::string staging = game + STAGING_FOLDER;
    std::error_code error;
    if (!fs::is_directory(PathOf(staging), error)) return;
    // Drops the final "/": "Data/_NetDownloadData" is moved into "Data", and "./_NetDownloadData"
    // into ".".
    CopyOrRemoveFolder(staging, game.substr(0, game.size() - 1));
    // Fails harmlessly when something could not be moved.
    fs::remove(PathOf(staging), error);
}

bool SetClipboardText(const std::string& text) {
    if (text.empty()) return false;
    // Utf8ToWide returns a slot of a ring shared between calls, so this belongs on the main
    // thread.
    return Tovix::Clipboard_SetText(Utf8ToWide(text.c_str())) == 0;
}

int32_t WindowMaximised = 0;

intptr_t MainWindowMessageHook(void*, uint32_t message, uintptr_t first, intptr_t) {
    if (message != Tovix::WINDOW_MESSAGE_SYSTEM_COMMAND) return 0;
    // The low four bits of a system command are the system's own.
    const uint32_t command = uint32_t(first) & 0xFFF0u;
    // Other system commands leave the flag at its last value.
    if (command == Tovix::WINDOW_COMMAND_RESTORE) WindowMaximised = 0;
    if (command == Tovix::WINDOW_COMMAND_MAXIMISE) WindowMaximised = 1;
    return 0;
}

Tovix::WINDOW_RECT GameMonitorRect = {0, 0, 0, 0};

int EnumMonitorProc(void*, void*, const Tovix::WINDOW_RECT* rectangle, void* list) {
    auto* monitors = static_cast<Game_MonitorList*>(list);
    // Rectangles beyond the capacity are dropped without notice.
    if (monitors->Count < monitors->Capacity) monitors->Rects[monitors->Count++] = *rectangle;
    return 1;
}

void FindGameMonitor() {
    int x = 0, y = 0;
    Tovix::WINDOW_RECT chosen{};
    // The second call needs the x and y of the first, so it runs only after that one succeeded.
    // Either failure leaves GameMonitorRect as it was.
    if (Tovix::Display_GetCursorPosition(&x, &y) != 0 || Tovix::Display_GetNearestMonitorRect(x, y, &chosen) != 0) {
        return;
    }
    Tovix::WINDOW_RECT rects[MONITOR_LIST_CAPACITY] = {};
    Game_MonitorList list{rects, 0, MONITOR_LIST_CAPACITY};
    Tovix::Display_EnumMonitors(EnumMonitorProc, &list);
    for (int32_t i = 0; i < list.Count; ++i) {
        const Tovix::WINDOW_RECT& r = rects[i];
        // The list entry must agree with the nearest monitor on all four edges.
        if (r.Left == chosen.Left && r.Top == chosen.Top && r.Right == chosen.Right && r.Bottom == chosen.Bottom) {
            GameMonitorRect = r;
            return;
        }
    }
}

bool FolderExistsAt(const std::string& path) {
    std::error_code error;
    return fs::is_directory(PathOf(path), error);
}

// TvAnswerBoxes <program> [arguments...]
// Starts the program, closes each message box it shows with OK and prints
// "box: <caption> | <texts of the box's parts>" in UTF-8 for each. Ends with
// the program's exit code, or 124 when the program has not ended within
// the time limit (it is then ended).
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The time limit is counted in these waits, 120000 / 20 = 6000 of them, so time spent answering
// boxes comes on top.
constexpr DWORD POLL_MS = 20;
constexpr DWORD LIMIT_MS = 120000;
constexpr int EXIT_TIMED_OUT = 124;

struct BoxSearch {
    DWORD processId;
    HWND found;
};

std::string Utf8(const std::wstring& text) {
    // A length of zero makes WideCharToMultiByte fail, so empty text is dealt with before the
    // call.
    if (text.empty()) return {};
    // Passing the length instead of -1 keeps the terminating null out of the count, so the string
    // gets just the text's bytes.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), bytes, nullptr, nullptr);
    return out;
}

std::wstring WindowText(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

BOOL CALLBACK FindBox(HWND window, LPARAM search) {
    auto* s = reinterpret_cast<BoxSearch*>(search);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    // #32770 is the window class Windows gives its dialogs, message boxes included. TRUE moves on
    // to the next window, and FALSE below stops at the first match.
    if (owner != s->processId || std::wstring(className) != L"#32770" || !IsWindowVisible(window)) return TRUE;
    s->found = window;
    return FALSE;
}

BOOL CALLBACK AppendPart(HWND part, LPARAM text) {
    const std::wstring line = WindowText(part);
    if (!line.empty()) reinterpret_cast<std::wstring*>(text)->append(L" | ").append(line);
    return TRUE;
}

void AnswerBox(HWND box) {
    std::wstring text = WindowText(box);
    EnumChildWindows(box, AppendPart, LPARAM(&text));
    std::printf("box: %s\n", Utf8(text).c_str());
    std::fflush(stdout);
    // Posting returns at once, where sending would wait for the other program to handle the
    // message.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
}

std::wstring CommandLineOf(int argc, wchar_t** argv) {
    std::wstring line;
    for (int i = 1; i < argc; ++i) line += (i > 1 ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
    return line;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 2) {
        std::fprintf(stderr, "usage: TvAnswerBoxes <program> [arguments...]\n");
        return 2;
    }
    std::wstring line = CommandLineOf(argc, argv);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer. With no
    // application name given, it takes the program from the first quoted argument.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "TvAnswerBoxes: the program could not be started (%lu)\n", GetLastError());
        return 2;
    }
    HWND answered = nullptr;
    for (DWORD waited = 0; WaitForSingleObject(process.hProcess, POLL_MS) == WAIT_TIMEOUT; waited += POLL_MS) {
        if (waited >= LIMIT_MS) {
            TerminateProcess(process.hProcess, EXIT_TIMED_OUT);
            // TerminateProcess only starts the ending; without this wait the exit code read below
            // could still be STILL_ACTIVE.
            WaitForSingleObject(process.hProcess, INFINITE);
            break;
        }
        BoxSearch search{process.dwProcessId, nullptr};
        EnumWindows(FindBox, LPARAM(&search));
        // A box is told once, however long it takes to close.
        if (search.found != nullptr && search.found != answered) AnswerBox(search.found);
        // Becomes null on a poll that finds no box, so a later box is answered even if it gets the
        // same handle.
        answered = search.found;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(code);
}

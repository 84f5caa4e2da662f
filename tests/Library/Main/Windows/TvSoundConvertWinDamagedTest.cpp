// Damaged files through the system's own media graphs. On such a file the
// system's parser may never come back (under Wine its GStreamer parser now
// and then waits for ever on an AVI header); the converter gives it up, but
// the stuck call keeps a thread of the process inside the system for good,
// and Wine ends such a process with a crash. So the files are fed in a child
// test program of their own, whose report the test here reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Library/Main/Windows/SoundConvertWinFixture.h"
#include "Support/TestLog.h"
#include "Windows/TvBoundedCallWin.h"
#include "Windows/TvSoundWinInterfaces.h"

using namespace Tovix;
using namespace SoundConvertWin;

namespace {

constexpr DWORD ConvWinDamagedBoundMs = 2000;
constexpr DWORD ConvWinDamagedChildMs = 120000;

std::vector<uint8_t> ConvWinDamagedCut(const std::vector<uint8_t>& file, size_t bytes) {
    return std::vector<uint8_t>(file.begin(), file.begin() + std::min(bytes, file.size()));
}

// Each file through one system kind, or through every kind: the set-up ends
// within its bounds, refuses the file or decodes no more than the whole file
// gives, and a refusal of the graph names its step.
TEST_F(SoundConvertWinTest, DISABLED_DamagedFilesEndInTimeInAChildProcess) {
    MediaGraphBounds = {ConvWinDamagedBoundMs, ConvWinDamagedBoundMs};
    const std::vector<uint8_t> mp3 = ConvWinRead("sine.mp3");
    // The whole file's decode, and a codec frame a decoder may add.
    const int64_t wholeBytes = int64_t(ConvWinRead("sine-mp3.raw").size()) + 1152 * 4;
    const std::vector<uint8_t> aviHeader = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '};
    struct Case {
        const char* Name;
        std::vector<uint8_t> File;
        int Mask;
        bool Refused;
    };
    const Case cases[] = {
        {"AVI header, DirectShow", aviHeader, ConvWinOnlyDirectShow, true},
        {"AVI header, Media Foundation", aviHeader, ConvWinOnlyMediaFoundation, true},
        {"AVI header, every kind", aviHeader, 0, true},
        {"MP3 of 4 bytes, DirectShow", ConvWinDamagedCut(mp3, 4), ConvWinOnlyDirectShow, true},
        {"MP3 of 4 bytes, Media Foundation", ConvWinDamagedCut(mp3, 4), ConvWinOnlyMediaFoundation, true},
        {"MP3 cut in its first frame, DirectShow", ConvWinDamagedCut(mp3, 300), ConvWinOnlyDirectShow, false},
        {"MP3 cut in its first frame, Media Foundation", ConvWinDamagedCut(mp3, 300), ConvWinOnlyMediaFoundation, false},
        {"MP3 cut in half, DirectShow", ConvWinDamagedCut(mp3, mp3.size() / 2), ConvWinOnlyDirectShow, false},
        {"MP3 cut in half, Media Foundation", ConvWinDamagedCut(mp3, mp3.size() / 2), ConvWinOnlyMediaFoundation, false},
    };
    for (const Case& c : cases) {
        TestLog log("ConvWinDamaged");
        const int givenUp = BoundedCall_GivenUpCount();
        const ULONGLONG started = GetTickCount64();
        const int result = Open(c.File, c.Mask);
        int64_t decoded = 0;
        if (result == 0) decoded = int64_t(DecodeAll().size()) * 2;
        const ULONGLONG took = GetTickCount64() - started;
        std::printf("[ DAMAGED  ] %s: %d, %lld bytes decoded, %llu ms%s\n", c.Name, result,
                    static_cast<long long>(decoded), took,
                    BoundedCall_GivenUpCount() != givenUp ? ", the system's graph given up" : "");
        EXPECT_LT(took, 3 * ConvWinDamagedBoundMs + 2000) << c.Name;
        if (c.Refused) {
            EXPECT_EQ(result, -1) << c.Name;
        }
        EXPECT_LE(decoded, wholeBytes) << c.Name << ": more than the whole file";
        const std::string text = log.Text();
        if (result != 0 && c.Mask == ConvWinOnlyDirectShow) {
            EXPECT_FALSE(text.empty()) << c.Name << ": no step named";
        }
        Close();
        // A graph given up keeps the file copy it was handed for as long as
        // the system holds it.
        if (BoundedCall_GivenUpCount() != givenUp) allocations_ = Memory_GetAllocCount();
    }
    MediaGraph_ResetBounds();
}

// Moves what the child has written so far into the output.
void ConvWinDamagedDrain(HANDLE pipe, std::string* output) {
    DWORD available = 0, got = 0;
    char buffer[4096];
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
           ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        output->append(buffer, got);
    }
}

// Runs the child with its output in a pipe until it ends, or for a little
// while once its tests have ended (its end may crash or stall under Wine),
// or until the time given is out; the child is ended then.
void ConvWinDamagedRun(const std::wstring& commandLine, std::string* output) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = writeEnd;
    PROCESS_INFORMATION child{};
    std::wstring line = commandLine;
    // The child's own output names where it stops; its steps stay out of
    // this program's progress file.
    wchar_t progress[MAX_PATH] = {};
    const DWORD progressLength = GetEnvironmentVariableW(L"TOVIX_TEST_PROGRESS", progress, MAX_PATH);
    SetEnvironmentVariableW(L"TOVIX_TEST_PROGRESS", nullptr);
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
    if (progressLength > 0 && progressLength < MAX_PATH) SetEnvironmentVariableW(L"TOVIX_TEST_PROGRESS", progress);
    CloseHandle(writeEnd);
    if (started) {
        const ULONGLONG deadline = GetTickCount64() + ConvWinDamagedChildMs;
        ULONGLONG testsEnded = 0;
        while (WaitForSingleObject(child.hProcess, 20) == WAIT_TIMEOUT && GetTickCount64() < deadline &&
               (testsEnded == 0 || GetTickCount64() < testsEnded + 5000)) {
            ConvWinDamagedDrain(readEnd, output);
            if (testsEnded == 0 && output->find(" ran. (") != std::string::npos) testsEnded = GetTickCount64();
        }
        ConvWinDamagedDrain(readEnd, output);
        TerminateProcess(child.hProcess, 1);
        CloseHandle(child.hProcess);
        CloseHandle(child.hThread);
    }
    CloseHandle(readEnd);
    ASSERT_TRUE(started);
}

TEST_F(SoundConvertWinTest, DamagedFilesThroughTheSystemGraphsEndInTime) {
    wchar_t program[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
    std::string output;
    ConvWinDamagedRun(std::wstring(L"\"") + program +
                                             L"\" --gtest_also_run_disabled_tests"
                                             L" --gtest_filter=SoundConvertWinTest.DISABLED_DamagedFilesEndInTimeInAChildProcess",
                                         &output);
    size_t at = 0;
    while ((at = output.find("[ DAMAGED  ]", at)) != std::string::npos) {
        const size_t end = output.find('\n', at);
        std::printf("%s\n", output.substr(at, end - at).c_str());
        at = end;
    }
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

}  // namespace

/*
 * Runs the log against a real file in a temporary folder and compares the bytes that arrive there,
 * then does the same for the in-memory ring of screen lines. The fixture opens a new log for each
 * test, and texts go in through the various adders. Since time stamps differ from run to run, most
 * comparisons use a copy of the file in which they are replaced by a fixed mark. Log settings live
 * in the global LogState, so the fixture puts back the indent and folder after each test.
 */
#include "TvLog.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Support/TestPlatform.h"
#include "TvChar.h"
#include "TvSystem.h"
#include "TvTimer.h"

using namespace Tovix;

namespace {

class LogTest : public ::testing::Test {
protected:
    // The old file is closed before the folder changes, and the folder is set before the new file
    // is opened, since the path is settled at that point. The narrow character format is set to
    // UTF-8 because Log_AddText converts from it.
    void SetUp() override {
        Base_SetCharCodeFormat(CHAR_CODE_UTF8);
        directory_ = TestPlatform_MakeTempDirectory("log");
        Log_TerminateFile();
        Log_SetOutputEnabled(1);
        UseFolder(directory_);
        ASSERT_EQ(Log_InitializeFile(), 0);
    }

    void TearDown() override {
        Log_TerminateFile();
        LogState.LogIndentLevel = 0;
        LogState.LogFolder[0] = 0;
    }

    static void UseFolder(const std::filesystem::path& folder) {
        WideString_CopySafe(LogState.LogFolder, sizeof LogState.LogFolder, folder.u16string().c_str());
    }

    std::string Contents() const { return TestPlatform_ReadFile(directory_ / "Log.txt"); }

    // The file without its byte-order mark, with every time stamp at a line
    // start replaced by "T:".
    std::string Unstamped() const {
        // Skips the three bytes of the byte-order mark; substr throws if the file holds fewer than
        // three.
        std::string text = Contents().substr(3);
        std::string result;
        bool lineStart = true;
        for (size_t i = 0; i < text.size(); ++i) {
            if (lineStart && text[i] >= '0' && text[i] <= '9') {
                size_t end = i;
                while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
                // Digits count as a stamp only when a colon follows, so a line that merely begins
                // with a number is copied unchanged. Setting i to the colon lets the loop's
                // increment step past it: "12:ab" becomes "T:ab".
                if (end < text.size() && text[end] == ':') {
                    result += "T:";
                    i = end;
                    lineStart = false;
                    continue;
                }
            }
            result += text[i];
            lineStart = text[i] == '\n';
        }
        return result;
    }

    std::filesystem::path directory_;
};

TEST_F(LogTest, FileStartsWithByteOrderMarkAndLinesHaveStampTabsAndCrLf) {
    EXPECT_EQ(Contents(), "\xEF\xBB\xBF");
    LogState.LogIndentLevel = 2;
    // Moving the start time back by 1500 ms makes the stamp at least 1500, and the bounds below
    // leave 100 ms for the write itself.
    LogState.LogStartTime = Timer_GetMilliseconds() - 1500;
    EXPECT_EQ(Log_AddTextUTF16(u"abc\n"), 0);
    const std::string text = Contents();
    // Three bytes of byte-order mark, five for a stamp such as "1500:", two tabs, and five for
    // "abc" with CR and LF.
    ASSERT_GE(text.size(), 3u + 5 + 2 + 5);
    const int stamp = std::stoi(text.substr(3));
    EXPECT_GE(stamp, 1500);
    EXPECT_LT(stamp, 1600);
    EXPECT_EQ(text.substr(text.find(':')), ":\t\tabc\r\n");
}

TEST_F(LogTest, TextWithoutLineFeedIsContinuedWithoutStamp) {
    Log_AddTextUTF16(u"ab");
    Log_IndentIn();  // the open line gets no tabs either
    Log_AddTextUTF16(u"c\n");
    Log_IndentOut();
    Log_AddTextUTF16(u"d\n");
    EXPECT_EQ(Unstamped(), "T:abc\r\nT:d\r\n");
}

TEST_F(LogTest, LineFeedsInsideTextBecomeCrLfWithOneStamp) {
    Log_IndentIn();
    // The lines b and c come from the same call, so they get neither stamp nor tab. The line feed
    // that already has a carriage return must not gain a second one.
    Log_AddTextUTF16(u"a\nb\r\nc\n");
    EXPECT_EQ(Unstamped(), "T:\ta\r\nb\r\nc\r\n");
}

TEST_F(LogTest, IndentOutStopsAtZero) {
    Log_IndentOut();
    EXPECT_EQ(LogState.LogIndentLevel, 0);
    Log_IndentIn();
    Log_IndentIn();
    Log_IndentOut();
    EXPECT_EQ(LogState.LogIndentLevel, 1);
}

TEST_F(LogTest, TextsOfEveryFormatArriveAsUtf8) {
    Log_AddText("utf8 \xE3\x81\x82\n");                    // narrow default (UTF-8)
    Log_AddTextUTF16(u"utf16 \u3042\n");
    Log_AddTextWide(u"wide \u3042\n");
    Log_AddTextShiftJIS("sjis ascii\n");
    Log_AddFormatUTF16(u"%d-%s", 42, u"\u3042");          // the format adders end the line
    // %05.1f pads 3.1 with zeros to five characters, giving 003.1, and %-3d pads 7 with two blanks
    // on the right.
    Log_AddFormatWide(u"%05.1f|%-3d|", 3.14159, 7);
    EXPECT_EQ(Unstamped(),
              "T:utf8 \xE3\x81\x82\r\nT:utf16 \xE3\x81\x82\r\nT:wide \xE3\x81\x82\r\nT:sjis ascii\r\n"
              "T:42-\xE3\x81\x82\r\nT:003.1|7  |\r\n");
}

TEST_F(LogTest, LongTextIsWrittenWhole) {
    std::u16string longText(3000, u'x');
    // The second line feed makes an empty line, which gets no stamp of its own.
    longText += u"\n\n";
    Log_AddTextUTF16(longText.c_str());
    EXPECT_EQ(Unstamped(), "T:" + std::string(3000, 'x') + "\r\n\r\n");
}

TEST_F(LogTest, ErrorCodeIsRecordedAndReturnedEvenWhileOutputIsOff) {
    Log_SetOutputEnabled(0);
    EXPECT_EQ(Log_AddTextWithErrorCode(5, u"broken"), -1);
    EXPECT_EQ(LibraryState.LastErrorCode, 5);
    EXPECT_EQ(std::u16string(LibraryState.LastErrorText), u"broken");
    EXPECT_EQ(Log_AddTextWithErrorCode(0, u"fine"), 0);
    EXPECT_EQ(Log_AddFormatWithErrorCode(7, u"code %d", 7), -1);
    EXPECT_EQ(LibraryState.LastErrorCode, 7);
    // The format version stores its text with the line feed it adds, while the plain version above
    // stores "broken" exactly as given.
    EXPECT_EQ(std::u16string(LibraryState.LastErrorText), u"code 7\n");
    EXPECT_EQ(Log_AddErrorText("always"), -1);
    Log_SetOutputEnabled(1);
    EXPECT_EQ(Contents(), "\xEF\xBB\xBF");  // nothing was written
}

TEST_F(LogTest, RecreatingTheFileKeepsOnlyLaterLines) {
    Log_AddTextUTF16(u"first\n");
    Log_TerminateFile();
    Log_AddTextUTF16(u"second\n");  // the first line written creates the file anew
    EXPECT_EQ(Unstamped(), "T:second\r\n");
}

TEST_F(LogTest, FolderIsFixedByTheFirstPath) {
    const std::filesystem::path other = TestPlatform_MakeTempDirectory("log-other");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(other);
    Log_AddTextUTF16(u"stays\n");
    // The working directory belongs to the whole process, so it is restored before the checks.
    std::filesystem::current_path(previous);
    EXPECT_FALSE(std::filesystem::exists(other / "Log.txt"));
    EXPECT_EQ(Unstamped(), "T:stays\r\n");
}

// Each thread logs its numbered lines "thread T line I".
void LogTestWriteFromThreads(int threads, int linesPerThread) {
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t, linesPerThread] {
            char16_t line[64];
            for (int i = 0; i < linesPerThread; ++i) {
                WideString_FormatN(line, 64, u"thread %d line %d\n", t, i);
                Log_AddTextUTF16(line);
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
}

TEST_F(LogTest, LinesFromManyThreadsStayWhole) {
    constexpr int threads = 4, linesPerThread = 50;
    LogTestWriteFromThreads(threads, linesPerThread);
    const std::string text = Unstamped();
    size_t lines = 0;
    // Advancing by one after each hit makes the next search start beyond it. A second "T:" between
    // a hit and its line end would mean that another thread's line had been written into the
    // middle of this one.
    for (size_t at = 0; (at = text.find("T:thread ", at)) != std::string::npos; ++at) {
        const size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(text.substr(at, end - at).find("T:", 2), std::string::npos);
        ++lines;
    }
    EXPECT_EQ(lines, size_t(threads * linesPerThread));
}


TEST_F(LogTest, ScreenLinesKeepTheNewestWholeLinesFromEveryThread) {
    ASSERT_EQ(Log_InitializeScreenLog(), 0);
    // Static storage keeps this array off the test's stack.
    static char16_t lines[LOG_SCREEN_LINES][LOG_SCREEN_LINE_UNITS];
    Log_AddTextUTF16(u"before the switch\n");
    EXPECT_EQ(Log_GetScreenDrawFlag(), 0);
    Log_SetScreenDrawFlag(1);
    EXPECT_EQ(Log_GetScreenDrawFlag(), 1);
    constexpr int threads = 4, linesPerThread = 50;  // more than the ring holds
    LogTestWriteFromThreads(threads, linesPerThread);
    ASSERT_EQ(Log_CopyScreenLines(lines, LOG_SCREEN_LINES), LOG_SCREEN_LINES);
    for (const auto& line : lines) {
        int thread = -1, index = -1;
        char16_t expected[64];
        const std::u16string text(line);
        ASSERT_EQ(text.rfind(u"thread ", 0), 0u) << "a whole line";
        // "thread " fills positions 0 to 6, so the digit is at 7 and the line number starts at 14,
        // after " line ". This holds for thread numbers of one digit.
        thread = text[7] - u'0';
        index = std::stoi(std::string(text.begin() + 14, text.end()));
        // stoi ignores trailing characters, so the line is rebuilt from both numbers and compared
        // whole; leftovers of a longer line would show up here.
        WideString_FormatN(expected, 64, u"thread %d line %d", thread, index);
        EXPECT_EQ(text, std::u16string(expected));
    }
    // The newest line is one of the threads' last.
    const std::u16string newest(lines[LOG_SCREEN_LINES - 1]);
    EXPECT_NE(newest.find(u"line 49"), std::u16string::npos);
    // Fewer asked: the newest of them, oldest first.
    ASSERT_EQ(Log_CopyScreenLines(lines, 2), 2);
    EXPECT_EQ(std::u16string(lines[1]), newest);
    Log_SetScreenDrawFlag(0);
    // With the flag off the ring takes no new lines, so the newest one stays as it was.
    Log_AddTextUTF16(u"after the switch\n");
    ASSERT_EQ(Log_CopyScreenLines(lines, 1), 1);
    EXPECT_EQ(std::u16string(lines[0]), newest);
    // The flag is switched on again so that the check below can see Log_TerminateScreenLog clear
    // it.
    Log_SetScreenDrawFlag(1);
    ASSERT_EQ(Log_TerminateScreenLog(), 0);
    EXPECT_EQ(Log_GetScreenDrawFlag(), 0);
    EXPECT_EQ(Log_CopyScreenLines(lines, LOG_SCREEN_LINES), 0);
    Log_SetScreenDrawFlag(0);
}

}  // namespace

// The download against a real HTTP server on 127.0.0.1 (tools/http-test-server.py)
// through the platform's client: libcurl natively, WinINet under Wine.
// Natively the suite starts the server itself; under Wine ctest starts it
// beside the test program (the port in "http-test-server.port") and the suite
// skips when it is not there.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Support/TestLog.h"
#include "Support/TestPlatform.h"
#include "Support/HttpTestServer.h"
#include "TvThread.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "message/download/Download.h"
#include "common/FileHelpers.h"

namespace {

namespace fs = std::filesystem;

// Used only in the _WIN32 branch of SetUpTestSuite, joined to the test program's own folder; the
// other branch takes its port from the server it starts.
constexpr const char SERVER_PORT_FILE[] = "http-test-server.port";

// The hook lambdas in SetUp capture nothing, so what they answer and what they record live at
// namespace level. SetUp resets all five, so a test may change them freely before its request.
std::string ServerTestFolder;
std::string ServerTestProxy;
std::string ServerTestProxyPort;
std::vector<std::string> ServerTestWindows;
std::string ServerTestResult;

// One server serves the whole suite, while each test gets its own temporary folder and hooks. Most
// tests go through Fetch, which starts a request and polls it to its end on the test's thread;
// tests that need other request fields call StartDownload themselves.
class DownloadServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
#ifdef _WIN32
        port_ = ReadHttpTestServerPort(fs::path(GetExeFolderUtf8()) / SERVER_PORT_FILE);
#else
        std::error_code error;
        // The script is looked for beside the executable, whatever the current folder is. With the
        // error_code overload a failed read gives an empty path instead of an exception, which
        // leaves the bare relative script name.
        const fs::path script = fs::read_symlink("/proc/self/exe", error).parent_path() / "http-test-server.py";
        server_ = StartHttpTestServer(script, "http");
        port_ = server_.Port;
#endif
    }
    static void TearDownTestSuite() {
#ifndef _WIN32
        StopHttpTestServer(server_);
#endif
    }
#ifndef _WIN32
    static inline HttpTestServer server_;
#endif
    // Zero stands for no server: SetUp then skips the test and TearDown has nothing to undo.
    static inline int port_ = 0;

    void SetUp() override {
        if (port_ == 0) GTEST_SKIP() << "no test server (ctest starts it beside the test program)";
        folderBefore_ = fs::current_path();
        root_ = TestPlatform_MakeTempDirectory("dlserver-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        ServerTestFolder = root_.generic_string() + "/";
        ServerTestProxy = "NO";
        ServerTestProxyPort.clear();
        ServerTestWindows.clear();
        ServerTestResult.clear();
        DownloadHooks.GameFolder = [] { return ServerTestFolder; };
        DownloadHooks.Proxy = [] { return ServerTestProxy; };
        DownloadHooks.ProxyPort = [] { return ServerTestProxyPort; };
        DownloadHooks.PlayTimeSeconds = [] { return int32_t(0); };
        DownloadHooks.IsTestPlay = [] { return false; };
        DownloadHooks.EventLocation = [] { return std::string(); };
        DownloadHooks.ToUtf8 = [](const std::string& text) { return text; };
        // The variable id is dropped and only the last text is kept.
        DownloadHooks.WriteResult = [](int32_t, const std::string& text) { ServerTestResult = text; };
        FailureHooks.ShowErrorWindow = [](const char* a, const char* b, const char* c) {
            ServerTestWindows.push_back(std::string(a) + "|" + b + "|" + c);
        };
        InitDownloadState();
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a skip in SetUp, when neither the hooks nor the
        // folders were set.
        if (port_ == 0) return;
        // The abort comes first, so a download that a failed assertion left running ends while its
        // hooks and its folder still exist.
        AbortDownload();
        InitDownloadState();
        DownloadState.publishedStatus = DownloadState.publishedReceived = DownloadState.publishedTotal = 0;
        DownloadState.publishedRate = DownloadState.publishedElapsed = DownloadState.publishedRemaining = 0;
        // The test of the refused name expects 0 here as its sign that no request was made, so an
        // earlier test's 200 must not stay behind.
        lastHttpStatus = 0;
        DownloadHooks = IdleDownloadHooks;
        FailureHooks = DefaultFailureHooks;
        // The current folder is put back before the removal, because Windows does not remove a
        // folder that is some process's current one.
        fs::current_path(folderBefore_);
        fs::remove_all(root_);
    }
    std::string Url(const std::string& path) const { return "http://localhost:" + std::to_string(port_) + path; }
    // Runs one request to its end as the frame loop would; its published status.
    int32_t Fetch(const std::string& path, const std::string& destination, int32_t resultId = 0, bool textOnly = false) {
        Game_DownloadRequest request;
        request.Url = Url(path);
        request.Destination = destination;
        request.ResultVariableId = resultId;
        request.TextOnly = textOnly ? 1 : 0;
        // -100 marks a request that did not start, apart from the published 1 and -1 that the
        // tests expect.
        if (!StartDownload(request)) return -100;
        PollToEnd();
        return PublishedDownloadValue(5);
    }
    void PollToEnd() {
        // The bound keeps a stuck download from hanging the suite: 20000 rounds of 1 ms are at
        // least 20 seconds.
        for (int i = 0; i < 20000 && DownloadState.busy; ++i) {
            PollDownload();
            if (DownloadState.busy) Tovix::Thread_Sleep(1);
        }
        // A request that is no longer busy when the loop is reached gets its only poll here.
        PollDownload();
    }
    std::string Read(const std::string& name) {
        // Binary mode keeps Windows from translating line ends. A missing file reads as an empty
        // string.
        std::ifstream in(root_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path root_;
    fs::path folderBefore_;
};

const char SERVER_TEXT[] = "Hello from the test server.\n";

TEST_F(DownloadServerTest, BodiesArriveWithAndWithoutAnAnnouncedLength) {
    struct Case {
        const char* path;
        int32_t total;
    };
    // sizeof counts the closing zero, so the announced length is 28. Chunked bodies and bodies
    // ended by closing the connection carry no length, and their total is published as -1.
    const Case cases[] = {{"/files/a.txt", int32_t(sizeof(SERVER_TEXT) - 1)}, {"/chunked/a.txt", -1}, {"/close/a.txt", -1}};
    for (const Case& c : cases) {
        // The destination ends in a slash and so names a folder; the file name a.txt comes from
        // the URL.
        ASSERT_EQ(Fetch(c.path, "Saved/", 3000001), 1) << c.path;
        EXPECT_EQ(Read("Saved/a.txt"), SERVER_TEXT) << c.path;
        EXPECT_EQ(ServerTestResult, SERVER_TEXT) << c.path;
        EXPECT_EQ(PublishedDownloadValue(0), int32_t(sizeof(SERVER_TEXT) - 1)) << c.path;
        EXPECT_EQ(PublishedDownloadValue(1), c.total) << c.path;
        EXPECT_EQ(lastHttpStatus.load(), 200);
        EXPECT_FALSE(fs::exists(root_ / "a.txt_tmp"));
    }
    EXPECT_EQ(Fetch("/agent/who", "", 3000001, true), 1);
    EXPECT_EQ(ServerTestResult, DOWNLOAD_USER_AGENT);
    EXPECT_TRUE(ServerTestWindows.empty());
}

TEST_F(DownloadServerTest, ErrorStatusesEndSilently) {
    for (int32_t code : {404, 500}) {
        EXPECT_EQ(Fetch("/status/" + std::to_string(code), "s.txt"), -1);
        EXPECT_EQ(lastHttpStatus.load(), code);
        EXPECT_FALSE(fs::exists(root_ / "s.txt"));
    }
    EXPECT_TRUE(ServerTestWindows.empty());
}

TEST_F(DownloadServerTest, PostsCarryTheirContentTypeAndBody) {
    Game_DownloadRequest request;
    request.Url = Url("/echo");
    request.TextOnly = 1;
    request.ResultVariableId = 3000002;
    request.IsPost = 1;
    // The part between the markers becomes the content type and leaves the body. The second
    // request has no markers and goes out with the form type.
    request.PostText = "<<CONTENT>>text/plain<<CONTENT_END>>name=value";
    ASSERT_TRUE(StartDownload(request));
    PollToEnd();
    EXPECT_EQ(ServerTestResult, "text/plain\nname=value");
    request.PostText = "a=1&b=2";
    ASSERT_TRUE(StartDownload(request));
    PollToEnd();
    EXPECT_EQ(ServerTestResult, "application/x-www-form-urlencoded\na=1&b=2");
}

TEST_F(DownloadServerTest, AZeroByteCutsTheTextButNotTheFile) {
    ASSERT_EQ(Fetch("/nul/n.bin", "n.bin", 3000003), 1);
    EXPECT_EQ(ServerTestResult, "before");
    // The explicit length is needed because a plain literal would stop at the zero byte: 6 + 1 + 5
    // = 12.
    EXPECT_EQ(Read("n.bin"), std::string("before\0after", 12));
}

TEST_F(DownloadServerTest, ASlowBodyIsAbortedAndTheNextRequestWorks) {
    int32_t waitFlag = 0;
    Game_DownloadRequest request;
    request.Url = Url("/slow/big.bin");
    request.Destination = "big.bin";
    // The request holds the address of a local, so the download must be over before the test
    // returns.
    request.WaitFlag = &waitFlag;
    ASSERT_TRUE(StartDownload(request));
    // Waits until 8192 of the 1048576 bytes have arrived, so that the abort hits a transfer under
    // way.
    for (int i = 0; i < 5000 && PublishedDownloadValue(0) < 8192; ++i) {
        PollDownload();
        Tovix::Thread_Sleep(2);
    }
    EXPECT_GE(PublishedDownloadValue(0), 8192);
    EXPECT_EQ(PublishedDownloadValue(1), 1024 * 1024);
    const auto before = std::chrono::steady_clock::now();
    AbortDownload();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_EQ(DownloadState.busy, 0);
    EXPECT_EQ(waitFlag, 0);
    EXPECT_EQ(DownloadState.publishedStatus, -1);
    EXPECT_FALSE(fs::exists(root_ / "big.bin_tmp"));
    EXPECT_FALSE(fs::exists(root_ / "big.bin"));
    EXPECT_EQ(Fetch("/files/after.txt", "after.txt"), 1);
    EXPECT_EQ(Read("after.txt"), SERVER_TEXT);
}

// The worker's clock running 300 times as fast as the real one: the trickle
// server's 1 KB every 50 ms is then 2 KB every 30 s, enough for the stall
// window, so the body would take for ever at a real server's pace.
int32_t ServerTestFastClockMs() {
    // The clock starts at the first call. At 300 times real time the int32_t lasts for nearly two
    // hours of real running, far beyond PollToEnd's bound.
    static const auto start = std::chrono::steady_clock::now();
    const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return int32_t(real.count() * 300);
}

// A server that sends just enough to pass the stall window kept a download
// running for ever: it now fails once its average rate is too low, and the
// file that was there stays.
TEST_F(DownloadServerTest, ABodyTooSlowOnAverageFailsAndKeepsTheOldFile) {
    TestLog log("download-too-slow");
    DownloadHooks.NowMs = ServerTestFastClockMs;
    // The temporary stream closes at the end of the statement, so the old file is complete on disk
    // before the download starts.
    std::ofstream(root_ / "slow.bin", std::ios::binary) << "old";
    EXPECT_EQ(Fetch("/trickle/200000/slow.bin", "slow.bin"), -1);
    // At its real pace the whole body would take about 10 seconds, within PollToEnd's bound, so a
    // short count shows that the download was given up early.
    EXPECT_LT(PublishedDownloadValue(0), 200000);
    EXPECT_EQ(Read("slow.bin"), "old");
    EXPECT_FALSE(fs::exists(root_ / "slow.bin_tmp"));
    const std::string stalled =
        FillMessage(LookupMessageText(u"ファイル %s のダウンロードが途中中断されてしまいました"), {"slow.bin"});
    EXPECT_EQ(log.Count(stalled), 1u) << log.Text();
}

// A request that saves a file and fills a text was refused whole above the
// text limit: the file is saved, and only the text is left empty.
TEST_F(DownloadServerTest, AFileWithATextResultIsSavedBeyondTheTextLimit) {
    TestLog log("download-file-and-text");
    const int64_t bytes = TEXT_BODY_LIMIT_BYTES + 5000;
    // A text other than empty is put in first, so the empty result below proves that it was
    // written and not just left from SetUp.
    ServerTestResult = "before";
    ASSERT_EQ(Fetch("/bytes/" + std::to_string(bytes) + "/big.bin", "big.bin", 3000005), 1);
    const std::string file = Read("big.bin");
    ASSERT_EQ(file.size(), size_t(bytes));
    // The server's byte at position i is i % 256. With the limit of 4194304 the last position is
    // 4199303, which gives 135; without the cast a signed char would read as -121.
    EXPECT_EQ(uint8_t(file[bytes - 1]), (bytes - 1) % 256);
    EXPECT_EQ(ServerTestResult, "");
    EXPECT_EQ(log.Count("ファイル big.bin は 4194304 byte を超えるため結果の文字列に入れません"), 1u) << log.Text();
    // Within the limit both are filled, as before.
    ASSERT_EQ(Fetch("/files/small.txt", "small.txt", 3000005), 1);
    EXPECT_EQ(ServerTestResult, SERVER_TEXT);
    EXPECT_EQ(Read("small.txt"), SERVER_TEXT);
}

TEST_F(DownloadServerTest, AProxyOnLoopbackCarriesTheRequest) {
    ServerTestProxy = "127.0.0.1";
    // The test server plays the proxy as well, on the same port, and its answer tells which way
    // the request came.
    ServerTestProxyPort = std::to_string(port_);
    ASSERT_EQ(Fetch("/whoami/w", "", 3000004, true), 1);
    EXPECT_EQ(ServerTestResult, "proxy");
    // The port stays set, so "NO" alone has to turn the proxy off, and the change must count from
    // the next request.
    ServerTestProxy = "NO";
    ASSERT_EQ(Fetch("/whoami/w", "", 3000004, true), 1);
    EXPECT_EQ(ServerTestResult, "direct");
}

TEST_F(DownloadServerTest, ACopyThatCannotReplaceItsTargetIsReported) {
    // A folder under the target's name is what keeps the finished file from taking its place.
    fs::create_directories(root_ / "busy.txt");
    EXPECT_EQ(Fetch("/files/busy.txt", "busy.txt"), -1);
    ASSERT_EQ(ServerTestWindows.size(), 1u);
    EXPECT_NE(ServerTestWindows[0].find("busy.txt"), std::string::npos);
    EXPECT_EQ(PublishedDownloadValue(0), -1);
    EXPECT_EQ(PublishedDownloadValue(1), -1);
    EXPECT_FALSE(fs::exists(root_ / "busy.txt_tmp"));
}

TEST_F(DownloadServerTest, ANameThatClimbsOutIsRefusedBeforeAnyRequest) {
    // The name taken from this URL would be "..", which leads out of "dir/". The expected -1
    // instead of -100 means that StartDownload accepted the call and the refusal came through the
    // published status.
    EXPECT_EQ(Fetch("/files/..", "dir/"), -1);
    EXPECT_EQ(lastHttpStatus.load(), 0) << "no request was made";
    EXPECT_EQ(ServerTestWindows.size(), 1u);
    EXPECT_FALSE(fs::exists(root_ / "dir"));
}

}  // namespace

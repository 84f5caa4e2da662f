// The download's start, worker and poll over a fake connection and a fake
// clock: names, refusals, pacing, body handling, the abort and what the poll
// publishes. The exchange with a real server is in DownloadServerTest.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include "Support/TestPlatform.h"
#include "TvChar.h"
#include "TvThread.h"
#include "data/GameFailureHooks.h"
#include "lang/MessageLookup.h"
#include "message/download/Download.h"

namespace {

namespace fs = std::filesystem;

// What the fake connection answers.
struct DownloadFakeResponse {
    int32_t status = 200;
    const char* contentLength = nullptr;  // none
    std::vector<std::string> pieces;
    bool blockUntilCancel = false;
    // Fake milliseconds each read takes.
    int32_t msPerRead = 0;
    // The temporary file's size and the body block's size as each read
    // began.
    std::vector<std::pair<uintmax_t, size_t>> tempSeen;
    // The fake clock and the published byte count as each read began.
    std::vector<std::pair<int32_t, int32_t>> readsSeen;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> reading{false};
    // Requests opened and closed, and a cancel that came after a close.
    std::atomic<int> requestOpens{0};
    std::atomic<int> requestCloses{0};
    std::atomic<bool> cancelledAfterClose{false};
    size_t next = 0;
    std::string lastHeaders, lastBody, lastVerb, lastPath, lastAgent, lastProxy;
    int lastAccess = -1;
};
DownloadFakeResponse* DownloadFake = nullptr;
std::atomic<int32_t> DownloadFakeNow{0};
std::vector<int32_t> DownloadFakeMainWaits;
std::vector<std::string> DownloadFakeWindows;
std::string DownloadFakeFolder;
std::string DownloadFakeProxy;
bool DownloadFakeTestPlay = false;
int32_t DownloadFakeResultId = 0;
std::string DownloadFakeResult;
// The temporary file's size at each sleep of the worker (-1: none).
std::vector<uintmax_t> DownloadFakeTempSizesAtSleep;

int DownloadFakeSplit(const char* url, Tovix::HTTP_URL_PARTS* parts) {
    const std::string text(url);
    const size_t scheme = text.find("://");
    if (scheme == std::string::npos) return -1;
    const std::string name = text.substr(0, scheme);
    parts->Scheme = name == "http" ? Tovix::HTTP_SCHEME_HTTP : name == "https" ? Tovix::HTTP_SCHEME_HTTPS : 0;
    const size_t path = text.find('/', scheme + 3);
    snprintf(parts->HostName, sizeof parts->HostName, "%s", text.substr(scheme + 3, path - scheme - 3).c_str());
    snprintf(parts->UrlPath, sizeof parts->UrlPath, "%s", path == std::string::npos ? "/" : text.substr(path).c_str());
    parts->Port = 80;
    return 0;
}
void* DownloadFakeOpen(const char* agent, int access, const char* proxy) {
    DownloadFake->lastAgent = agent;
    DownloadFake->lastAccess = access;
    DownloadFake->lastProxy = proxy;
    return DownloadFake;
}
void* DownloadFakeConnect(void* session, const char*, uint16_t) { return session; }
void* DownloadFakeRequest(void* connection, const char* verb, const char* path, int) {
    DownloadFake->requestOpens += 1;
    DownloadFake->lastVerb = verb;
    DownloadFake->lastPath = path;
    return connection;
}
int DownloadFakeSend(void*, const char* headers, const void* body, size_t bytes) {
    DownloadFake->lastHeaders = headers;
    DownloadFake->lastBody = body != nullptr ? std::string(static_cast<const char*>(body), bytes) : "";
    return 0;
}
int DownloadFakeStatus(void*, int32_t* status) {
    *status = DownloadFake->status;
    return 0;
}
int DownloadFakeLength(void*, char* text, size_t bytes) {
    if (DownloadFake->contentLength == nullptr) return -1;
    snprintf(text, bytes, "%s", DownloadFake->contentLength);
    return 0;
}
int DownloadFakeRead(void*, void* buffer, uint32_t bytes, uint32_t* read) {
    *read = 0;
    DownloadFake->reading = true;
    DownloadFake->readsSeen.emplace_back(DownloadFakeNow.load(), DownloadState.receivedBytes.load());
    std::error_code error;
    DownloadFake->tempSeen.emplace_back(fs::file_size(DownloadState.tempPath, error), DownloadState.body.capacityBytes);
    while (DownloadFake->blockUntilCancel && !DownloadFake->cancelled) Tovix::Thread_Sleep(1);
    if (DownloadFake->cancelled) return -1;
    DownloadFakeNow += DownloadFake->msPerRead;
    if (DownloadFake->next == DownloadFake->pieces.size()) return 0;
    const std::string& piece = DownloadFake->pieces[DownloadFake->next++];
    const uint32_t count = std::min<uint32_t>(bytes, uint32_t(piece.size()));
    std::memcpy(buffer, piece.data(), count);
    *read = count;
    return 0;
}
void DownloadFakeCancel(void*) {
    if (DownloadFake->requestCloses >= DownloadFake->requestOpens) DownloadFake->cancelledAfterClose = true;
    DownloadFake->cancelled = true;
}
void DownloadFakeClose(void*) {}
void DownloadFakeCloseRequest(void*) { DownloadFake->requestCloses += 1; }

const Tovix::HTTP_CLIENT DownloadFakeClient = {
    DownloadFakeSplit, DownloadFakeOpen,   DownloadFakeConnect, DownloadFakeRequest, DownloadFakeSend,
    DownloadFakeStatus, DownloadFakeLength, DownloadFakeRead,   DownloadFakeCancel,  DownloadFakeCloseRequest,
    DownloadFakeClose,  DownloadFakeClose,
};

class DownloadFakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The library's start sets its text formats before any thread runs;
        // without it the worker's first log line would set them while the
        // main thread reads them.
        Tovix::CharCode_SetDefaultFormats();
        folderBefore_ = fs::current_path();
        root_ = TestPlatform_MakeTempDirectory("download-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        DownloadFakeFolder = root_.generic_string() + "/";
        DownloadFake = &response_;
        DownloadFakeNow = 0;
        DownloadFakeMainWaits.clear();
        DownloadFakeWindows.clear();
        DownloadFakeProxy.clear();
        DownloadFakeTestPlay = false;
        DownloadFakeResultId = 0;
        DownloadFakeResult.clear();
        DownloadHooks = {
            [] { return &DownloadFakeClient; },
            [] { return DownloadFakeNow.load(); },
            [](int32_t ms) { DownloadFakeMainWaits.push_back(ms); DownloadFakeNow += ms; },
            [](int32_t ms) { DownloadFakeNow += ms; },
            [] { return int32_t(100); },
            [] { return DownloadFakeFolder; },
            [] { return DownloadFakeProxy; },
            [] { return std::string("8080"); },
            [] { return DownloadFakeTestPlay; },
            [] { return std::string("location"); },
            [](const std::string& text) { return "utf8:" + text; },
            [](int32_t id, const std::string& text) { DownloadFakeResultId = id; DownloadFakeResult = text; },
        };
        FailureHooks.ShowErrorWindow = [](const char* a, const char* b, const char* c) {
            DownloadFakeWindows.push_back(std::string(a) + "|" + b + "|" + c);
        };
        InitDownloadState();
        ClearPublished();
        lastHttpStatus = 0;
    }
    void TearDown() override {
        AbortDownload();
        InitDownloadState();
        ClearPublished();
        lastHttpStatus = 0;
        DownloadHooks = IdleDownloadHooks;
        FailureHooks = DefaultFailureHooks;
        DownloadFake = nullptr;
        fs::current_path(folderBefore_);
        fs::remove_all(root_);
    }
    // The values a fresh process publishes. A game's frame publishes the idle
    // status, -1, so a suite that ran frames leaves that behind.
    static void ClearPublished() {
        DownloadState.publishedStatus = DownloadState.publishedReceived = DownloadState.publishedTotal = 0;
    }
    // Polls like the frame loop until the request has left the busy state.
    void PollToEnd() {
        for (int i = 0; i < 5000 && DownloadState.busy; ++i) {
            PollDownload();
            if (DownloadState.busy) Tovix::Thread_Sleep(1);
        }
        PollDownload();
    }
    static Game_DownloadRequest Request(const std::string& url, const std::string& destination) {
        Game_DownloadRequest request;
        request.Url = url;
        request.Destination = destination;
        return request;
    }
    std::string Read(const std::string& name) {
        std::ifstream in(root_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    DownloadFakeResponse response_;
    fs::path root_;
    fs::path folderBefore_;
};

TEST(DownloadNames, FileNamesComeFromTheAddressAndStayInTheGameFolder) {
    struct Case {
        const char* url;
        bool ok;
        const char* name;
    };
    const Case cases[] = {
        {"http://host/dir/file.png", true, "file.png"},
        {"http://host/dir/file.txt?a=1/b", true, "file.txt"},
        {"http://host/dir/", true, "index.htm"},
        {"x", true, "index.htm"},
        {"abc", true, ""},
        {"/abc", true, ""},
        {"http://host/a/x..y", false, "x..y"},
        {"http://host/a\\b", false, "a\\b"},
        // What stands after the last slash but names no file.
        {"http://host/a/..", true, ""},
        {"http://host/a/.", true, ""},
        {"http://localhost:8080", true, ""},
        {"http://host/c:evil", true, ""},
    };
    for (const Case& c : cases) {
        std::string name;
        EXPECT_EQ(UrlFileName(c.url, &name), c.ok) << c.url;
        EXPECT_EQ(name, c.name) << c.url;
    }
    std::string name;
    EXPECT_TRUE(UrlFileName("http://h/" + std::string(URL_FILE_NAME_BYTES - 1, 'a'), &name));
    EXPECT_FALSE(UrlFileName("http://h/" + std::string(URL_FILE_NAME_BYTES, 'a'), &name));
}

TEST_F(DownloadFakeTest, AFileDownloadLandsUnderItsDestinationAndThePollFinishesIt) {
    response_.contentLength = "11";
    response_.pieces = {"hello ", "world"};
    int32_t waitFlag = 0;
    Game_DownloadRequest request = Request("http://localhost/files/a.txt", "Got/Deep/");
    request.WaitFlag = &waitFlag;
    request.ResultVariableId = 3000005;
    request.ConvertResult = 1;
    PollDownload();
    EXPECT_EQ(PublishedDownloadValue(5), -1);
    ASSERT_TRUE(StartDownload(request));
    EXPECT_EQ(waitFlag, 1);
    EXPECT_FALSE(StartDownload(request)) << "one request at a time";
    PollToEnd();
    EXPECT_EQ(waitFlag, 0);
    EXPECT_EQ(Read("Got/Deep/a.txt"), "hello world");
    EXPECT_FALSE(fs::exists(root_ / "a.txt_tmp"));
    EXPECT_EQ(DownloadFakeResultId, 3000005);
    EXPECT_EQ(DownloadFakeResult, "utf8:hello world");
    EXPECT_EQ(PublishedDownloadValue(0), 11);
    EXPECT_EQ(PublishedDownloadValue(1), 11);
    EXPECT_EQ(PublishedDownloadValue(5), 1);
    EXPECT_EQ(lastHttpStatus.load(), 200);
    EXPECT_EQ(response_.lastVerb, "GET");
    EXPECT_EQ(response_.lastHeaders, "Accept: */*\r\n\r\n");
    EXPECT_EQ(response_.lastAgent, "Zelk");
    EXPECT_EQ(response_.lastAccess, Tovix::HTTP_ACCESS_SYSTEM);
    EXPECT_TRUE(DownloadFakeWindows.empty());
    EXPECT_EQ(fs::current_path(), root_);
}

TEST_F(DownloadFakeTest, RefusedRequestsReleaseTheirWaiterAndReportWhereTheyShould) {
    const std::string longName = "http://localhost/" + std::string(3000, 'n');
    struct Case {
        const char* url;
        const char* destination;
        bool testPlay;
        const char* window;  // the first line, empty for none
    };
    const Case cases[] = {
        {"http://localhost/a.txt", "../up.txt", false, ""},
        {"http://localhost/a.txt", "C:/x.txt", true, "[ダウンロード]"},
        {"abc", "x.txt", false, LookupMessageText(u"URLにファイル名が指定されていません")},
        {"http://localhost/a/..", "dir/", false, LookupMessageText(u"URLにファイル名が指定されていません")},
        {"http://localhost:8080", "", false, LookupMessageText(u"URLにファイル名が指定されていません")},
        {"http://localhost/a\\..\\b", "", false, LookupMessageText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)")},
        // A name too long for its field says so, not that it leaves the folder.
        {longName.c_str(), "", false, "[ダウンロード] URLのファイル名が長すぎます (2559 byte まで)"},
    };
    for (const Case& c : cases) {
        DownloadFakeWindows.clear();
        DownloadFakeTestPlay = c.testPlay;
        int32_t waitFlag = 0;
        Game_DownloadRequest request = Request(c.url, c.destination);
        request.WaitFlag = &waitFlag;
        EXPECT_TRUE(StartDownload(request)) << c.url;
        EXPECT_EQ(DownloadState.busy, 0) << c.url;
        EXPECT_EQ(DownloadState.status.load(), -1) << c.url;
        EXPECT_EQ(waitFlag, 0) << c.url;
        if (c.window[0] == '\0') {
            EXPECT_TRUE(DownloadFakeWindows.empty()) << c.url;
        } else {
            ASSERT_EQ(DownloadFakeWindows.size(), 1u) << c.url;
            EXPECT_EQ(DownloadFakeWindows[0].rfind(c.window, 0), 0u) << DownloadFakeWindows[0];
        }
    }
    EXPECT_FALSE(fs::exists(root_.parent_path() / "up.txt"));
}

TEST_F(DownloadFakeTest, QuickRequestsToOrdinaryHostsArePacedAndLoopbackOnesAreNot) {
    response_.contentLength = "1";
    const int32_t expected[] = {0, 200, 400, 400, 1400, 2400};
    for (int32_t n = 0; n < 6; ++n) {
        DownloadFakeMainWaits.clear();
        response_.next = 0;
        response_.pieces = {"x"};
        ASSERT_TRUE(StartDownload(Request("http://example.invalid/f.txt", "f.txt")));
        int32_t waited = 0;
        for (int32_t ms : DownloadFakeMainWaits) waited += ms;
        EXPECT_EQ(waited, expected[n]) << "request " << n + 1;
        PollToEnd();
    }
    DownloadFakeMainWaits.clear();
    response_.next = 0;
    const int32_t stampsBefore = DownloadState.requestStamps[5];
    ASSERT_TRUE(StartDownload(Request("http://localhost:8000/f.txt", "f.txt")));
    EXPECT_TRUE(DownloadFakeMainWaits.empty());
    EXPECT_EQ(DownloadState.requestStamps[5], stampsBefore);
    PollToEnd();
}

TEST_F(DownloadFakeTest, BodiesAreNeverTrustedToTheirAnnouncedLength) {
    struct Case {
        const char* length;
        std::vector<std::string> pieces;
        int32_t publishedTotal;
        std::string text;
    };
    const Case cases[] = {
        {"-5", {"negative"}, -1, "negative"},
        {nullptr, {"no length"}, -1, "no length"},
        {"11", {std::string("cut\0here", 8), "\x01\x05x"}, 11, "cut"},
        {"4", {"\x01\x02" "ok"}, 4, "??ok"},
    };
    for (const Case& c : cases) {
        response_.contentLength = c.length;
        response_.pieces = c.pieces;
        response_.next = 0;
        Game_DownloadRequest request = Request("http://localhost/b.bin", "b.bin");
        request.ResultVariableId = 3000001;
        ASSERT_TRUE(StartDownload(request));
        PollToEnd();
        std::string whole;
        for (const std::string& piece : c.pieces) whole += piece;
        EXPECT_EQ(Read("b.bin"), whole);
        EXPECT_EQ(PublishedDownloadValue(1), c.publishedTotal);
        EXPECT_EQ(DownloadFakeResult, c.text);
    }
}

TEST_F(DownloadFakeTest, FailuresEndSilentlyOrWithTheirWindow) {
    response_.status = 404;
    ASSERT_TRUE(StartDownload(Request("http://localhost/missing.txt", "m.txt")));
    PollToEnd();
    EXPECT_EQ(lastHttpStatus.load(), 404);
    EXPECT_EQ(PublishedDownloadValue(5), -1);
    EXPECT_EQ(PublishedDownloadValue(0), -1);
    EXPECT_TRUE(DownloadFakeWindows.empty());
    EXPECT_FALSE(fs::exists(root_ / "missing.txt_tmp"));
    // A destination that is a folder cannot take the copy.
    response_.status = 200;
    response_.pieces = {"data"};
    fs::create_directories(root_ / "taken");
    ASSERT_TRUE(StartDownload(Request("http://localhost/x.txt", "taken")));
    PollToEnd();
    ASSERT_EQ(DownloadFakeWindows.size(), 1u);
    EXPECT_NE(DownloadFakeWindows[0].find(DownloadFakeFolder + "taken"), std::string::npos);
    EXPECT_EQ(PublishedDownloadValue(5), -1);
    EXPECT_FALSE(fs::exists(root_ / "x.txt_tmp"));
}

TEST_F(DownloadFakeTest, PostTextsCarryTheirContentType) {
    struct Case {
        const char* text;
        const char* headers;
        const char* body;
    };
    const Case cases[] = {
        {"<<CONTENT>>text/plain<<CONTENT_END>>a=1", "Content-Type: text/plain", "a=1"},
        {"drop<<CONTENT>>application/json<<CONTENT_END>>{}", "Content-Type: application/json", "{}"},
        {"<<CONTENT>>text/plain a=1", "Content-Type: application/x-www-form-urlencoded", "<<CONTENT>>text/plain a=1"},
    };
    for (const Case& c : cases) {
        response_.next = 0;
        Game_DownloadRequest request = Request("http://localhost/post", "");
        request.TextOnly = 1;
        request.IsPost = 1;
        request.PostText = c.text;
        ASSERT_TRUE(StartDownload(request));
        PollToEnd();
        EXPECT_EQ(response_.lastVerb, "POST");
        EXPECT_EQ(response_.lastHeaders, c.headers);
        EXPECT_EQ(response_.lastBody, c.body);
    }
    EXPECT_TRUE(fs::is_empty(root_)) << "a text-only request writes no file";
}

TEST_F(DownloadFakeTest, ProxySettingsChooseTheAccess) {
    const std::pair<const char*, int> cases[] = {
        {"NO", Tovix::HTTP_ACCESS_DIRECT}, {"", Tovix::HTTP_ACCESS_SYSTEM}, {"proxy.example", Tovix::HTTP_ACCESS_PROXY}};
    for (const auto& [proxy, access] : cases) {
        DownloadFakeProxy = proxy;
        response_.next = 0;
        ASSERT_TRUE(StartDownload(Request("http://localhost/p.txt", "p.txt")));
        PollToEnd();
        EXPECT_EQ(response_.lastAccess, access) << proxy;
    }
    EXPECT_EQ(response_.lastProxy, "proxy.example:8080");
}

TEST_F(DownloadFakeTest, AnAbortWaitsForTheWorkerAndLeavesNothingBehind) {
    AbortDownload();
    EXPECT_EQ(DownloadState.publishedStatus, 0) << "no worker: nothing changes";
    response_.contentLength = "100";
    response_.blockUntilCancel = true;
    int32_t waitFlag = 0;
    Game_DownloadRequest request = Request("http://localhost/slow.bin", "slow.bin");
    request.WaitFlag = &waitFlag;
    ASSERT_TRUE(StartDownload(request));
    while (!response_.reading) Tovix::Thread_Sleep(1);
    EXPECT_TRUE(fs::exists(root_ / "slow.bin_tmp"));
    AbortDownload();
    EXPECT_TRUE(response_.cancelled);
    EXPECT_EQ(DownloadState.busy, 0);
    EXPECT_EQ(DownloadState.status.load(), -1);
    EXPECT_EQ(DownloadState.publishedStatus, -1);
    EXPECT_EQ(waitFlag, 0);
    EXPECT_FALSE(fs::exists(root_ / "slow.bin_tmp"));
    EXPECT_FALSE(fs::exists(root_ / "slow.bin"));
    PollDownload();
    EXPECT_EQ(PublishedDownloadValue(5), -1);
    // The next request works.
    response_.blockUntilCancel = false;
    response_.cancelled = false;
    response_.contentLength = "2";
    response_.pieces = {"ok"};
    ASSERT_TRUE(StartDownload(Request("http://localhost/next.txt", "next.txt")));
    PollToEnd();
    EXPECT_EQ(Read("next.txt"), "ok");
}

// An abort that meets the worker at any point of a quick request, its own
// end included: an opened request is closed exactly once, and never
// cancelled after it was closed (which frees it in the real clients).
TEST_F(DownloadFakeTest, AnAbortAtAnyPointClosesTheRequestOnceAndNeverCancelsAClosedOne) {
    response_.contentLength = "2";
    for (int round = 0; round < 60; ++round) {
        response_.next = 0;
        response_.pieces = {"o", "k"};
        response_.cancelled = false;
        response_.requestOpens = response_.requestCloses = 0;
        ASSERT_TRUE(StartDownload(Request("http://localhost/quick.txt", "quick.txt"))) << round;
        for (int spin = 0; spin < round * 50; ++spin) std::atomic_signal_fence(std::memory_order_seq_cst);
        AbortDownload();
        PollToEnd();
        EXPECT_EQ(response_.requestCloses.load(), response_.requestOpens.load()) << round;
        EXPECT_FALSE(response_.cancelledAfterClose.load()) << round;
        EXPECT_EQ(DownloadState.busy, 0) << round;
    }
}

// A body that ends short of its announced length, or a delivery that fails,
// leaves the old file as it was; only a whole body replaces it.
TEST_F(DownloadFakeTest, OnlyAWholeBodyReplacesTheOldFile) {
    {
        std::ofstream(root_ / "keep.txt") << "old";
    }
    response_.contentLength = "100";
    response_.pieces = {"only part"};
    ASSERT_TRUE(StartDownload(Request("http://localhost/keep.txt", "keep.txt")));
    PollToEnd();
    EXPECT_EQ(PublishedDownloadValue(5), -1);
    EXPECT_EQ(Read("keep.txt"), "old");
    response_.next = 0;
    response_.contentLength = "5";
    response_.pieces = {"new", "er"};
    ASSERT_TRUE(StartDownload(Request("http://localhost/keep.txt", "keep.txt")));
    PollToEnd();
    EXPECT_EQ(DownloadState.tempPath, DownloadFakeFolder + "keep.txt_tmp") << "beside its target";
    EXPECT_EQ(PublishedDownloadValue(5), 1);
    EXPECT_EQ(Read("keep.txt"), "newer");
    EXPECT_FALSE(fs::exists(root_ / "keep.txt_tmp"));
}

// Pieces of a few megabytes, read by read, and the body they make.
std::vector<std::string> LargeBodyPieces(std::string* whole) {
    std::vector<std::string> pieces;
    for (int i = 0; whole->size() < 5 * 1024 * 1024 / 2; ++i) {
        pieces.push_back(std::string(READ_SIZE - i % 7, char('a' + i % 26)));
        *whole += pieces.back();
    }
    return pieces;
}

// A body of several megabytes arrives whole whether its length was
// announced, missing (the body grows as it arrives) or announced far larger
// than what comes (the request then fails as a short body, the old file
// kept), and whether it also serves a text result (held whole in memory
// while it goes to the file) or not.
TEST_F(DownloadFakeTest, LargeBodiesArriveWholeWhateverLengthIsAnnounced) {
    std::string whole;
    const std::vector<std::string> pieces = LargeBodyPieces(&whole);
    const std::string exact = std::to_string(whole.size());
    struct Case {
        const char* length;
        int32_t status;
        int32_t resultId;
    };
    const Case cases[] = {{nullptr, 1, 0}, {exact.c_str(), 1, 0}, {"200000000", -1, 0}, {nullptr, 1, 3000001},
                          {exact.c_str(), 1, 3000001}};
    for (const Case& c : cases) {
        const std::string name = std::string(c.length ? c.length : "no length") + " text " + std::to_string(c.resultId);
        {
            std::ofstream(root_ / "big.bin") << "old";
        }
        response_.contentLength = c.length;
        response_.pieces = pieces;
        response_.next = 0;
        DownloadFakeResult.clear();
        Game_DownloadRequest request = Request("http://localhost/big.bin", "big.bin");
        request.ResultVariableId = c.resultId;
        ASSERT_TRUE(StartDownload(request));
        PollToEnd();
        EXPECT_EQ(PublishedDownloadValue(5), c.status) << name;
        EXPECT_TRUE(Read("big.bin") == (c.status == 1 ? whole : "old")) << name;
        EXPECT_TRUE(DownloadFakeResult == (c.resultId > 0 ? whole : "")) << name;
        EXPECT_TRUE(DownloadState.body.empty());
    }
}

// A body for a file alone goes to the temporary file as it arrives and is
// never held whole in memory.
TEST_F(DownloadFakeTest, ALargeBodyReachesTheTemporaryFileAsItArrives) {
    std::string whole;
    response_.pieces = LargeBodyPieces(&whole);
    response_.contentLength = nullptr;
    ASSERT_TRUE(StartDownload(Request("http://localhost/big.bin", "big.bin")));
    PollToEnd();
    EXPECT_EQ(PublishedDownloadValue(5), 1);
    EXPECT_TRUE(Read("big.bin") == whole);
    ASSERT_FALSE(response_.tempSeen.empty());
    EXPECT_GE(response_.tempSeen.back().first, whole.size() / 2) << "written before the body's end";
    for (const auto& seen : response_.tempSeen) ASSERT_LT(seen.second, whole.size() / 2) << "held whole";
}

#ifndef _WIN32
// A write that fails while the body still arrives (a full disk, here a file
// size limit) fails the download as a failed write at its end does: the
// body is read to its end, the window names the target, the old file stays
// and no temporary file is left.
TEST_F(DownloadFakeTest, AWriteThatFailsWhileTheBodyArrivesKeepsTheOldFile) {
    {
        std::ofstream(root_ / "full.bin") << "old";
    }
    std::string whole;
    response_.pieces = LargeBodyPieces(&whole);
    response_.contentLength = nullptr;
    rlimit before = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    limited.rlim_cur = whole.size() / 2;
    void (*signalBefore)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    ASSERT_TRUE(StartDownload(Request("http://localhost/full.bin", "full.bin")));
    PollToEnd();
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, signalBefore);
    EXPECT_EQ(PublishedDownloadValue(5), -1);
    EXPECT_EQ(response_.next, response_.pieces.size()) << "the body is read to its end";
    ASSERT_EQ(DownloadFakeWindows.size(), 1u);
    EXPECT_NE(DownloadFakeWindows[0].find(DownloadFakeFolder + "full.bin"), std::string::npos);
    EXPECT_EQ(Read("full.bin"), "old");
    EXPECT_FALSE(fs::exists(root_ / "full.bin_tmp"));
}
#endif

// A server sending more than it announced is read to the announced end; an
// announced length beyond the body limit is refused before any read.
TEST_F(DownloadFakeTest, ReadingStopsAtTheAnnouncedLengthAndTheLimits) {
    response_.contentLength = "2";
    response_.pieces = {"more than", " announced"};
    Game_DownloadRequest request = Request("http://localhost/b.bin", "b.bin");
    request.ResultVariableId = 3000001;
    ASSERT_TRUE(StartDownload(request));
    PollToEnd();
    EXPECT_EQ(Read("b.bin"), "mo");
    EXPECT_EQ(DownloadFakeResult, "mo");
    EXPECT_EQ(response_.next, 1u) << "nothing read after the announced end";
    response_.next = 0;
    response_.contentLength = "99999999";
    request.TextOnly = 1;
    ASSERT_TRUE(StartDownload(request));
    PollToEnd();
    EXPECT_EQ(PublishedDownloadValue(5), -1);
    EXPECT_EQ(response_.next, 0u) << "too long for a text: refused before reading";
}

// A text download without an announced length stops at the text limit.
TEST_F(DownloadFakeTest, ATextDownloadFailsCleanlyAtItsLimit) {
    response_.pieces.assign(size_t(TEXT_BODY_LIMIT_BYTES / READ_SIZE) + 1, std::string(READ_SIZE, 'a'));
    Game_DownloadRequest request = Request("http://localhost/t.txt", "");
    request.TextOnly = 1;
    request.ResultVariableId = 3000001;
    ASSERT_TRUE(StartDownload(request));
    PollToEnd();
    EXPECT_EQ(PublishedDownloadValue(5), -1);
    EXPECT_EQ(DownloadFakeResultId, 0);
    EXPECT_TRUE(DownloadFakeWindows.empty());
    EXPECT_TRUE(DownloadState.body.empty());
}

// A body of no announced length that saves a file and fills a text goes on
// past the text limit: the file is whole, the text left empty.
TEST_F(DownloadFakeTest, AFileWithATextResultOutgrowsTheTextLimitIntoTheFile) {
    response_.pieces.assign(size_t(TEXT_BODY_LIMIT_BYTES / READ_SIZE) + 3, std::string(READ_SIZE, 'a'));
    response_.pieces.back() = "end";
    Game_DownloadRequest request = Request("http://localhost/t.bin", "t.bin");
    request.ResultVariableId = 3000001;
    ASSERT_TRUE(StartDownload(request));
    PollToEnd();
    EXPECT_EQ(PublishedDownloadValue(5), 1);
    const std::string file = Read("t.bin");
    EXPECT_EQ(file.size(), size_t(TEXT_BODY_LIMIT_BYTES) + 2 * READ_SIZE + 3);
    EXPECT_EQ(file.substr(file.size() - 4), "aend");
    EXPECT_EQ(DownloadFakeResultId, 3000001);
    EXPECT_EQ(DownloadFakeResult, "");
    EXPECT_TRUE(DownloadFakeWindows.empty());
}

// A body that drips a byte a second fails once a stall window has passed.
TEST_F(DownloadFakeTest, ADrippingBodyFailsAfterTheStallWindow) {
    response_.msPerRead = 1000;
    response_.pieces.assign(120, "x");
    int32_t waitFlag = 0;
    Game_DownloadRequest request = Request("http://localhost/drip.bin", "drip.bin");
    request.WaitFlag = &waitFlag;
    ASSERT_TRUE(StartDownload(request));
    PollToEnd();
    EXPECT_EQ(PublishedDownloadValue(5), -1);
    EXPECT_EQ(waitFlag, 0);
    EXPECT_LT(response_.next, 40u);
    EXPECT_FALSE(fs::exists(root_ / "drip.bin"));
}

// The body is read while the half-second pause after the head runs, but
// nothing of it is published before the pause has passed.
TEST_F(DownloadFakeTest, TheBodyIsReadDuringThePauseAfterTheHeadAndPublishedAfterIt) {
    response_.contentLength = "32";
    response_.msPerRead = 100;
    response_.pieces.assign(8, "abcd");
    ASSERT_TRUE(StartDownload(Request("http://localhost/pause.bin", "pause.bin")));
    PollToEnd();
    EXPECT_EQ(PublishedDownloadValue(5), 1);
    EXPECT_EQ(Read("pause.bin"), "abcdabcdabcdabcdabcdabcdabcdabcd");
    const std::vector<std::pair<int32_t, int32_t>>& reads = response_.readsSeen;
    ASSERT_EQ(reads.size(), 8u);
    EXPECT_EQ(reads[0].first, 0) << "the first read waits for nothing";
    for (const auto& [clock, published] : reads) {
        if (clock < 500) EXPECT_EQ(published, 0) << "at " << clock;
        else EXPECT_EQ(published, 4 * (clock / 100)) << "at " << clock;
    }
    EXPECT_EQ(PublishedDownloadValue(0), 32);
}

// A body whole before the pause is over is written to the temporary file
// while the pause runs; the target appears only at the end.
TEST_F(DownloadFakeTest, AWholeBodyIsWrittenToTheTemporaryFileWhileThePauseRuns) {
    response_.contentLength = "8";
    response_.pieces = {"abcd", "efgh"};
    DownloadFakeTempSizesAtSleep.clear();
    DownloadHooks.Sleep = [](int32_t ms) {
        std::error_code error;
        DownloadFakeTempSizesAtSleep.push_back(fs::file_size(DownloadState.tempPath, error));
        DownloadFakeNow += ms;
    };
    ASSERT_TRUE(StartDownload(Request("http://localhost/early.bin", "early.bin")));
    PollToEnd();
    EXPECT_EQ(PublishedDownloadValue(5), 1);
    EXPECT_EQ(Read("early.bin"), "abcdefgh");
    ASSERT_FALSE(DownloadFakeTempSizesAtSleep.empty());
    EXPECT_EQ(DownloadFakeTempSizesAtSleep.front(), 8u) << "the body is on disk before the pause's first sleep";
    EXPECT_FALSE(fs::exists(root_ / "early.bin_tmp"));
}

// Backslashes in a destination are folder separators on every platform.
TEST_F(DownloadFakeTest, ABackslashDestinationLandsInItsFolder) {
    const std::pair<const char*, const char*> cases[] = {{"Sub\\name.txt", "Sub/name.txt"}, {"Sub\\In\\", "Sub/In/f.txt"}};
    for (const auto& [destination, where] : cases) {
        response_.next = 0;
        response_.contentLength = "2";
        response_.pieces = {"ok"};
        ASSERT_TRUE(StartDownload(Request("http://localhost/f.txt", destination)));
        PollToEnd();
        EXPECT_EQ(PublishedDownloadValue(5), 1) << destination;
        EXPECT_EQ(Read(where), "ok") << destination;
    }
    EXPECT_TRUE(DownloadFakeWindows.empty());
}

}  // namespace

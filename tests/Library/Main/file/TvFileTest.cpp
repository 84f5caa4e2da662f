#include "TvFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "Support/TestLog.h"
#include "Support/TestPlatform.h"
#include "TvASyncLoad.h"
#include "TvChar.h"
#include "TvMemory.h"
#include "TvPlatform.h"
#include "TvSystem.h"
#include "TvThread.h"

using namespace Tovix;

namespace {

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Other tests read files too and may leave the file layer running
        // with handles of their own; every test here starts from none.
        File_Terminate();
        Base_SetCharCodeFormat(CHAR_CODE_UTF8);
        folder_ = TestPlatform_MakeTempDirectory("file");
        Stream_SetFunctions(nullptr);
    }
    void TearDown() override {
        File_Terminate();
        File_SetUseArchive(1);
        Stream_SetFunctions(nullptr);
    }
    std::string Write(const std::string& name, const std::string& data) {
        const auto path = folder_ / name;
        std::ofstream(path, std::ios::binary).write(data.data(), std::streamsize(data.size()));
        return path.string();
    }
    std::filesystem::path folder_;
};

std::u16string Wide(const std::string& text) { return std::filesystem::path(text).u16string(); }

TEST_F(FileTest, MemoryStreamCountsPartialElements) {
    const char data[] = "0123456789";
    MEM_STREAM* stream = MemStream_Open(data, 10);
    ASSERT_NE(stream, nullptr);
    char buffer[64];
    EXPECT_EQ(MemStream_Read(buffer, 4, 1, stream), 1u);
    // 10 elements of 4 bytes with 6 bytes left: one whole element is read.
    EXPECT_EQ(MemStream_Read(buffer, 4, 10, stream), 1u);
    EXPECT_EQ(MemStream_Tell(stream), 8);
    // Less than one element left: the rest is copied and counted as one.
    EXPECT_EQ(MemStream_Read(buffer, 4, 10, stream), 1u);
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(MemStream_Read(buffer, 4, 10, stream), 0u);
    EXPECT_NE(MemStream_Eof(stream), 0);
    MemStream_Seek(stream, -3, 2);
    EXPECT_EQ(MemStream_Eof(stream), 0);
    EXPECT_EQ(MemStream_Tell(stream), 7);
    MemStream_Seek(stream, -100, 1);
    EXPECT_EQ(MemStream_Tell(stream), 0);
    MemStream_Seek(stream, 5, 9);  // an unknown origin means position 0
    EXPECT_EQ(MemStream_Tell(stream), 0);
    MemStream_Seek(stream, 100, 0);
    EXPECT_EQ(MemStream_Tell(stream), 10);
    const STREAM_FUNCTIONS* ops = File_GetMemStreamOps();
    EXPECT_EQ(ops->IdleCheck(stream), 1);
    ops->Close(stream);
}

TEST_F(FileTest, PlainStreamClampsSeeksAndSetsTheEndFlag) {
    const std::u16string path = Wide(Write("plain.bin", "abcdefghij"));
    const FILE_STREAM stream = PlainStream_Open(path.c_str(), 0, 1, 0);
    ASSERT_NE(stream, 0u);
    char buffer[16];
    EXPECT_EQ(PlainStream_Read(buffer, 3, 2, stream), 2u);
    EXPECT_EQ(std::string(buffer, 6), "abcdef");
    EXPECT_EQ(PlainStream_Read(buffer, 3, 5, stream), 1u);  // only whole elements
    EXPECT_EQ(PlainStream_Tell(stream), 9);
    EXPECT_EQ(PlainStream_Seek(stream, 100, 0), 0);
    EXPECT_EQ(PlainStream_Tell(stream), 10);
    EXPECT_EQ(PlainStream_Read(buffer, 1, 1, stream), 0u);
    EXPECT_EQ(PlainStream_Eof(stream), -1);
    EXPECT_EQ(PlainStream_Seek(stream, -4, 2), 0);
    EXPECT_EQ(PlainStream_Eof(stream), 0);
    EXPECT_EQ(PlainStream_Read(buffer, 1, 16, stream), 4u);
    EXPECT_EQ(std::string(buffer, 4), "ghij");
    EXPECT_EQ(PlainStream_Seek(stream, 0, 7), -1);
    EXPECT_EQ(PlainStream_Close(stream), 0);
    EXPECT_EQ(PlainStream_Open(Wide((folder_ / "missing").string()).c_str(), 0, 1, 0), 0u);
}

TEST_F(FileTest, FileHandlesReadThroughTheInstalledTable) {
    const std::string path = Write("handle.dat", "handle contents");
    const std::string empty = Write("empty.dat", "");
    EXPECT_EQ(File_GetSize(path.c_str()), 15);
    EXPECT_EQ(File_GetSize(empty.c_str()), 0);
    EXPECT_EQ(File_GetSize((folder_ / "missing.dat").string().c_str()), -1);
    EXPECT_EQ(File_OpenRead((folder_ / "missing.dat").string().c_str(), 0), 0);

    const HANDLE_ID handle = File_OpenRead(path.c_str(), 0);
    ASSERT_GT(handle, 0);
    EXPECT_EQ((handle >> 26) & 31, HANDLE_TYPE_FILE);
    char buffer[32];
    EXPECT_EQ(File_Read(buffer, 6, handle), 6);
    EXPECT_EQ(File_Read(buffer + 6, 100, handle), 9);
    EXPECT_EQ(std::string(buffer, 15), "handle contents");
    {
        TestLog log("filedump");
        File_DumpHandle(Handle_GetInfo(handle));
        char expected[96];
        std::snprintf(expected, sizeof expected, "Handle:0x%08x Type:Normal    FileSize:15 CurrentPos:15\r\n", unsigned(handle));
        EXPECT_NE(log.Text().find(expected), std::string::npos) << log.Text();
    }
    EXPECT_EQ(File_Close(handle), 0);
    EXPECT_EQ(File_Read(buffer, 1, handle), -1);  // a closed handle is bad
    EXPECT_EQ(File_Read(buffer, 1, 12345), -1);
}

// An open file's size comes from the file open under the handle, not from
// opening its path again: a file put in its place since is not asked, and
// the handle still reads from the start.
TEST_F(FileTest, AnOpenFilesSizeIsTheOpenFilesOwn) {
    // The path given beside the handle names another file: an open handle's
    // size is its own stream's (a file open here cannot be replaced on every
    // system, so the other file stands in for one written over it).
    const std::string path = Write("open.dat", "the file as opened");
    const std::string other = Write("other.dat", "another");
    const HANDLE_ID handle = File_OpenRead(path.c_str(), 0);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(File_GetOpenSize(handle, other.c_str()), 18);
    char buffer[32];
    EXPECT_EQ(File_Read(buffer, sizeof buffer, handle), 18);
    EXPECT_EQ(std::string(buffer, 18), "the file as opened");
    EXPECT_EQ(File_Close(handle), 0);
    EXPECT_EQ(File_GetOpenSize(handle, other.c_str()), 7);  // a closed handle: by path
}

TEST_F(FileTest, FileHandlesRefuseStaleAndForeignHandles) {
    const std::string path = Write("stale.dat", "stale");
    char buffer[8];
    // Closed: the slot is free, or holds a handle with another check value.
    const HANDLE_ID closed = File_OpenRead(path.c_str(), 0);
    ASSERT_GT(closed, 0);
    ASSERT_EQ(File_Close(closed), 0);
    EXPECT_EQ(File_Close(closed), -1);
    const HANDLE_ID reopened = File_OpenRead(path.c_str(), 0);
    ASSERT_GT(reopened, 0);
    EXPECT_NE(reopened, closed);
    EXPECT_EQ(File_Read(buffer, 1, closed), -1);
    EXPECT_EQ(File_GetHandleStream(closed), nullptr);

    // A live handle of another type in the same slot is not a File handle.
    struct OTHER_RECORD {
        HANDLE_HEADER Header;
    };
    ASSERT_EQ(Handle_InitializeType(HANDLE_TYPE_GRAPH, sizeof(OTHER_RECORD), 4, nullptr, nullptr, nullptr, u"Graph"), 0);
    const HANDLE_ID graph = Handle_Add(HANDLE_TYPE_GRAPH, 0, Handle_Compose(HANDLE_TYPE_GRAPH, Handle_GetCheckValue(reopened), 0));
    ASSERT_NE(graph, HANDLE_NONE);
    EXPECT_EQ(File_Read(buffer, 1, graph), -1);
    EXPECT_EQ(File_GetHandleStream(graph), nullptr);
    EXPECT_EQ(File_Close(graph), -1);
    EXPECT_NE(Handle_GetInfo(graph), nullptr);
    Handle_TerminateType(HANDLE_TYPE_GRAPH);
    EXPECT_EQ(File_Read(buffer, 1, 0), -1);
    EXPECT_EQ(File_Read(buffer, 1, -1), -1);

    // Ending the layer closes its handles; none of them is taken for one of
    // the next start.
    EXPECT_EQ(File_Initialize(), -1);
    EXPECT_EQ(File_Terminate(), 0);
    EXPECT_EQ(File_Terminate(), -1);
    EXPECT_EQ(File_Read(buffer, 1, reopened), -1);
    EXPECT_EQ(File_Initialize(), 0);
    const HANDLE_ID next = File_OpenRead(path.c_str(), 0);
    ASSERT_GT(next, 0);
    EXPECT_NE(next, reopened);
    EXPECT_EQ(File_Read(buffer, 1, reopened), -1);
    EXPECT_EQ(File_Read(buffer, 5, next), 5);
    EXPECT_EQ(std::string(buffer, 5), "stale");
}

TEST_F(FileTest, FileHandlesStopAtTheirLimit) {
    ASSERT_EQ(File_Initialize(), 0);
    EXPECT_EQ(HandleTables[HANDLE_TYPE_FILE].MaxCount, 32768);
    // Records without a stream fill the table as far as the limit.
    for (int i = 0; i < 32768; ++i) ASSERT_NE(Handle_Add(HANDLE_TYPE_FILE, 0, HANDLE_NONE), HANDLE_NONE) << i;
    const std::string path = Write("limit.dat", "x");
    TestLog log("filelimit");
    EXPECT_EQ(File_OpenRead(path.c_str(), 0), 0);
    EXPECT_NE(log.Text().find("Fileハンドルの数が限界数( 32768 )に達していて新たなハンドルを作成できません"), std::string::npos);
    EXPECT_EQ(File_Terminate(), 0);
    const HANDLE_ID handle = File_OpenRead(path.c_str(), 0);
    EXPECT_GT(handle, 0);
}

// Opens and reads with the library's asynchronous-loading switch on.
class ASyncFileTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        allocations_ = Memory_GetAllocCount();
        ASSERT_EQ(ASyncLoad_Initialize(Thread_GetCurrentId()), 0);
        ASSERT_EQ(ASyncLoad_SetupThreads(4), 0);
        System_SetUseASyncLoadFlag(1);
    }
    void TearDown() override {
        System_SetUseASyncLoadFlag(0);
        ASyncLoad_CloseThreads();
        EXPECT_EQ(ASyncLoad_GetDataCount(), 0);
        ASyncLoad_Terminate();
        FileTest::TearDown();
        EXPECT_EQ(Memory_GetAllocCount(), allocations_);
    }
    static int LastResult(HANDLE_ID handle) { return Handle_GetInfo(handle)->OwnerValue; }
    int allocations_ = 0;
};

TEST_F(ASyncFileTest, OpensAndReadsRunOnLoaderThreads) {
    const std::string data = "asynchronous contents";
    const std::string path = Write("async.dat", data);
    const HANDLE_ID handle = File_OpenRead(path.c_str(), 0);
    ASSERT_GT(handle, 0);
    ASSERT_EQ(Handle_WaitASyncLoad(handle), 0);
    EXPECT_EQ(LastResult(handle), 0);
    char buffer[64] = {};
    EXPECT_EQ(File_Read(buffer, 6, handle), 0);  // queued
    ASSERT_EQ(Handle_WaitASyncLoad(handle), 0);
    EXPECT_EQ(LastResult(handle), 6);
    // Reads queued back to back run in their order.
    EXPECT_EQ(File_Read(buffer + 6, 4, handle), 0);
    EXPECT_EQ(File_Read(buffer + 10, 100, handle), 0);
    ASSERT_EQ(Handle_WaitASyncLoad(handle), 0);
    EXPECT_EQ(LastResult(handle), int(data.size()) - 10);
    EXPECT_EQ(std::string(buffer), data);
    EXPECT_EQ(File_Close(handle), 0);

    // A read right after the open finishes the open first.
    const HANDLE_ID second = File_OpenRead(path.c_str(), 0);
    ASSERT_GT(second, 0);
    char again[64] = {};
    EXPECT_EQ(File_Read(again, 100, second), 0);
    ASSERT_EQ(Handle_WaitASyncLoad(second), 0);
    EXPECT_EQ(std::string(again), data);
    EXPECT_EQ(File_Close(second), 0);
}

TEST_F(ASyncFileTest, AFailedOpenDeletesItsHandle) {
    const HANDLE_ID handle = File_OpenRead((folder_ / "missing.dat").string().c_str(), 0);
    ASSERT_GT(handle, 0);  // known only once the loader has tried
    // The read finishes the open first, which deletes the handle.
    char buffer[4];
    EXPECT_EQ(File_Read(buffer, 1, handle), -1);
    EXPECT_EQ(Handle_GetInfo(handle), nullptr);
    EXPECT_EQ(File_Close(handle), -1);
}

// Whoever sees a failed open's load finished must find the handle gone, not
// one the loader thread is about to free.
TEST_F(ASyncFileTest, AFailedOpenIsGoneWhenItsLoadIsSeenFinished) {
    const std::string missing = (folder_ / "missing.dat").string();
    for (int i = 0; i < 200; ++i) {
        const HANDLE_ID handle = File_OpenRead(missing.c_str(), 0);
        ASSERT_GT(handle, 0);
        int state;
        // Waits as the main loop does: it serves the loader, which also
        // wakes a worker whose wake-up came before it had gone to sleep.
        while ((state = Handle_IsASyncLoading(handle)) == 1) {
            ASyncLoad_ProcessMainThreadRequests();
            Thread_Sleep(0);
        }
        ASSERT_EQ(state, -1) << i;
        ASSERT_EQ(Handle_GetInfo(handle), nullptr) << i;
    }
}

TEST_F(ASyncFileTest, ClosingWhileTheOpenIsPendingLosesNothing) {
    const std::string path = Write("pending.dat", "pending");
    for (int i = 0; i < 50; ++i) {
        const HANDLE_ID handle = File_OpenRead(path.c_str(), 0);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(File_Close(handle), 0);
        EXPECT_EQ(Handle_GetInfo(handle), nullptr);
    }
}

TEST_F(FileTest, FullPathsFollowTheWindowsRules) {
    const struct {
        const char16_t* Path;
        const char16_t* Base;
        const char16_t* Expected;
    } cases[] = {
        {u"a/./b/../c", u"C:\\x\\", u"C:\\x\\a\\c"},
        {u"/y", u"C:\\x\\", u"C:\\y"},
        {u"D:z", u"C:\\x\\", u"D:\\z"},
        {u"D:\\..\\z", u"C:\\x", u"D:\\z"},
        {u"..\\..\\..\\q", u"C:\\x\\y", u"C:\\q"},
        {u"\\\\server\\share\\f", u"C:\\x", u"\\\\server\\share\\f"},
        {u"a\\..", u"C:\\x", u"C:\\x\\a\\.."},  // a last component is kept as it is
        {u"a//b", u"C:\\x", u"C:\\x\\a\\b"},
        {nullptr, u"C:\\x", u"C:\\x"},
        {u"/tmp/f", u"/home/u", u"\\tmp\\f"},  // a base without a drive (headless)
    };
    for (const auto& c : cases) {
        char16_t out[256];
        ASSERT_EQ(File_BuildFullPath(c.Path, out, sizeof out, c.Base), 0);
        EXPECT_EQ(std::u16string(out), std::u16string(c.Expected)) << std::filesystem::path(c.Path ? c.Path : u"(null)");
    }
    char16_t small[6];
    EXPECT_EQ(File_BuildFullPath(u"abcdef", small, sizeof small, u"C:"), -1);
    EXPECT_EQ(std::u16string(small), u"C:\\ab");  // cut, terminated and refused
    // A component is at most 1,535 units; a longer one is refused, not cut.
    char16_t out[2048];
    EXPECT_EQ(File_BuildFullPath(std::u16string(1535, u'c').c_str(), out, sizeof out, u"C:"), 0);
    EXPECT_EQ(File_BuildFullPath(std::u16string(1536, u'c').c_str(), out, sizeof out, u"C:"), -1);

    char narrow[256];
    // 0x95 0x5C is one Shift-JIS character whose second byte is a backslash.
    File_BuildFullPathChar("\x95\x5C\\..\\b", narrow, sizeof narrow, "C:\\x");
    EXPECT_EQ(std::string(narrow), "C:\\x\\b");
    File_BuildFullPathChar("\x95\x5C\\b", narrow, sizeof narrow, "C:\\x");
    EXPECT_EQ(std::string(narrow), "C:\\x\\\x95\x5C\\b");
}

TEST_F(FileTest, SplitPathAndExtension) {
    char16_t name[64], directory[64], extension[64];
    File_SplitPath(u"Data\\BasicData/Game.dat", name, sizeof name, directory, sizeof directory);
    EXPECT_EQ(std::u16string(name), u"Game.dat");
    EXPECT_EQ(std::u16string(directory), u"Data\\BasicData");
    File_SplitPath(u"C:file", name, sizeof name, directory, sizeof directory);
    EXPECT_EQ(std::u16string(directory), u"C");
    File_SplitPath(u"plain", name, sizeof name, directory, sizeof directory);
    EXPECT_EQ(std::u16string(name), u"plain");
    EXPECT_EQ(std::u16string(directory), u"");
    File_SplitExtension(u"My.Game/Data.tar.zelk", name, sizeof name, extension, sizeof extension);
    EXPECT_EQ(std::u16string(name), u"Data.tar");
    EXPECT_EQ(std::u16string(extension), u"zelk");
    File_SplitExtension(u"My.Game/Data", name, sizeof name, extension, sizeof extension);
    EXPECT_EQ(std::u16string(name), u"Data");
    EXPECT_EQ(std::u16string(extension), u"");
}

FILE_STREAM CountingOpen(const char*, int, int, int) { return 0; }

TEST_F(FileTest, CallersTableSurvivesArchiveSwitching) {
    EXPECT_EQ(Stream_IsDefaultTable(), 1);
    File_SetUseArchive(0);
    EXPECT_EQ(Stream_GetTable()->Open, PlainStreamTable.Open);
    File_SetUseArchive(1);
    EXPECT_NE(Stream_GetTable()->Open, PlainStreamTable.Open);

    FILE_STREAM_TABLE_CHAR own{};
    own.Open = CountingOpen;
    own.Close = PlainStreamTable.Close;
    Stream_SetCharFunctions(&own);
    EXPECT_EQ(Stream_IsDefaultTable(), 0);
    const FILE_STREAM_TABLE installed = *Stream_GetTable();
    File_SetUseArchive(0);
    File_SetUseArchive(1);
    EXPECT_EQ(Stream_GetTable()->Open, installed.Open);
    Stream_SetCharFunctions(nullptr);
    EXPECT_EQ(Stream_IsDefaultTable(), 1);
}

TEST_F(FileTest, DirectorySearchListsFilesWithSizes) {
    Write("one.txt", "1");
    Write("two.txt", "22");
    Write("skip.bin", "333");
    std::filesystem::create_directory(folder_ / "sub");
    FIND_INFO info;
    const std::u16string pattern = (folder_ / "*.txt").u16string();
    const FIND_HANDLE find = PlainStream_FindFirst(pattern.c_str(), &info);
    ASSERT_NE(find, -1);
    std::map<std::u16string, int64_t> found;
    do found[info.Name] = info.Size;
    while (PlainStream_FindNext(find, &info) == 0);
    PlainStream_FindClose(find);
    EXPECT_EQ(found, (std::map<std::u16string, int64_t>{{u"one.txt", 1}, {u"two.txt", 2}}));
    FIND_INFO_CHAR narrow;
    const FIND_HANDLE dirs = Stream_FindFirstChar((folder_ / "su?").string().c_str(), &narrow);
    ASSERT_NE(dirs, -1);
    EXPECT_EQ(std::string(narrow.Name), "sub");
    EXPECT_EQ(narrow.IsDirectory, 1);
    Stream_FindClose(dirs);
    EXPECT_EQ(PlainStream_FindFirst((folder_ / "none*").u16string().c_str(), &info), -1);
}

// Game paths are written for Windows: a path that differs from the disk only
// in letter case opens the file on disk, whatever the spelling.
TEST_F(FileTest, PlainOpensIgnoreLetterCase) {
    std::filesystem::create_directory(folder_ / "MapData");
    std::ofstream(folder_ / "MapData" / "Map001.mps", std::ios::binary) << "map";
    std::ofstream(folder_ / "MapData" / "tiles.DAT", std::ios::binary) << "tiles!";
    const struct {
        const char* Path;
        int64_t Size;
    } cases[] = {
        {"MapData/Map001.mps", 3}, {"MAPDATA/MAP001.MPS", 3}, {"mapdata/map001.mps", 3}, {"mAPdATA/mAP001.mPS", 3},
        {"MAPDATA/TILES.DAT", 6},  {"mapdata/Tiles.dat", 6},  {"MapData/Map002.mps", -1}, {"Missing/Map001.mps", -1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Path);
        int64_t size = -1;
        const intptr_t file = FilePlatform_OpenRaw((folder_ / test.Path).u16string().c_str(), &size);
        EXPECT_EQ(file != -1, test.Size >= 0);
        if (file == -1) continue;
        EXPECT_EQ(size, test.Size);
        FilePlatform_CloseRaw(file);
    }
    // A folder found before and then moved away is looked for again.
    std::filesystem::rename(folder_ / "MapData", folder_ / "OldMaps");
    std::filesystem::create_directory(folder_ / "mapdata");
    std::ofstream(folder_ / "mapdata" / "Map001.mps", std::ios::binary) << "new map";
    int64_t size = -1;
    const intptr_t moved = FilePlatform_OpenRaw((folder_ / "MAPDATA/MAP001.MPS").u16string().c_str(), &size);
    ASSERT_NE(moved, -1);
    EXPECT_EQ(size, 7);
    FilePlatform_CloseRaw(moved);
}

TEST_F(FileTest, WriteOnlyAndTemporaryFiles) {
    const std::u16string path = (folder_ / "out.bin").u16string();
    Write("out.bin", "old contents that are longer");
    void* file = File_OpenWrite(path.c_str());
    ASSERT_NE(file, nullptr);
    size_t written = 0;
    EXPECT_EQ(File_Write(file, "hello", 5, &written), 0);
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(File_SeekWrite(file, 1, 0), 0);
    EXPECT_EQ(File_Write(file, "E", 1, nullptr), 0);
    EXPECT_EQ(File_CloseWrite(file), 0);
    EXPECT_EQ(TestPlatform_ReadFile(folder_ / "out.bin"), "hEllo");
    EXPECT_EQ(File_Delete(path.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "out.bin"));

    char16_t temporary[1024];
    void* temp = FilePlatform_CreateTemporaryFile(temporary, sizeof temporary, u"png");
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(File_Write(temp, "x", 1, nullptr), 0);
    File_CloseWrite(temp);
    const std::filesystem::path created(std::u16string{temporary});
    EXPECT_EQ(created.extension(), ".png");
    EXPECT_EQ(created.filename().string().rfind("tmp", 0), 0u);
    EXPECT_EQ(TestPlatform_ReadFile(created), "x");
    std::filesystem::remove(created);
}

TEST_F(FileTest, ReplacingWritesLeaveTheOldFileOnFailure) {
    const std::u16string path = (folder_ / "settings.ini").u16string();
    Write("settings.ini", "old");
    EXPECT_EQ(File_WriteWholeReplacing(path.c_str(), "new\r\n", 5), 0);
    EXPECT_EQ(TestPlatform_ReadFile(folder_ / "settings.ini"), "new\r\n");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "settings.ini.tmp"));
    EXPECT_EQ(File_WriteWholeReplacing(path.c_str(), "", 0), 0);
    EXPECT_EQ(TestPlatform_ReadFile(folder_ / "settings.ini"), "");

    // A folder in the way of the rename: the write fails, the folder stays,
    // the temporary file is gone.
    std::filesystem::create_directory(folder_ / "busy");
    std::filesystem::create_directory(folder_ / "busy" / "inner");
    const std::u16string busy = (folder_ / "busy").u16string();
    EXPECT_EQ(File_WriteWholeReplacing(busy.c_str(), "x", 1), -1);
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "busy" / "inner"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "busy.tmp"));
    // A missing folder: nothing can be made.
    const std::u16string missing = (folder_ / "none" / "a.ini").u16string();
    EXPECT_EQ(File_WriteWholeReplacing(missing.c_str(), "x", 1), -1);
}


std::string Pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = char(uint8_t(i * 7 + i / 251));
    return data;
}

// Thread mode: with the cache flag (read-ahead) and with the asynchronous
// flag (no cache, reads polled through the idle check).
TEST_F(FileTest, AccessThreadReadsWhatDirectAccessReads) {
    const std::string data = Pattern(300000);
    const std::u16string path = Wide(Write("thread.bin", data));
    for (int cache : {1, 0}) {
        SCOPED_TRACE(cache);
        const FILE_STREAM stream = PlainStream_Open(path.c_str(), cache, 1, cache ? 0 : 1);
        ASSERT_NE(stream, 0u);
        EXPECT_EQ(reinterpret_cast<PLAIN_STREAM*>(stream)->Platform.ThreadMode, 1);
        std::string back(data.size(), '\0');
        size_t at = 0;
        // Small sequential reads, served from the cache once it is filled ahead.
        while (at < 1000) {
            ASSERT_EQ(PlainStream_Read(back.data() + at, 1, 100, stream), 100u);
            while (PlainStream_IdleCheck(stream) == 0) Thread_Sleep(1);
            at += 100;
        }
        Thread_Sleep(150);  // lets the read-ahead run
        ASSERT_EQ(PlainStream_Read(back.data() + at, 1, 50000, stream), 50000u);
        while (PlainStream_IdleCheck(stream) == 0) Thread_Sleep(1);
        EXPECT_EQ(back.substr(0, at + 50000), data.substr(0, at + 50000));
        // After a seek the bytes at the new position, not cached ones from before.
        ASSERT_EQ(PlainStream_Seek(stream, 250000, 0), 0);
        char buffer[1000];
        ASSERT_EQ(PlainStream_Read(buffer, 1, sizeof buffer, stream), sizeof buffer);
        while (PlainStream_IdleCheck(stream) == 0) Thread_Sleep(1);
        EXPECT_EQ(std::string(buffer, sizeof buffer), data.substr(250000, sizeof buffer));
        ASSERT_EQ(PlainStream_Seek(stream, 1000, 0), 0);
        ASSERT_EQ(PlainStream_Read(buffer, 1, sizeof buffer, stream), sizeof buffer);
        while (PlainStream_IdleCheck(stream) == 0) Thread_Sleep(1);
        EXPECT_EQ(std::string(buffer, sizeof buffer), data.substr(1000, sizeof buffer));
        EXPECT_EQ(PlainStream_Close(stream), 0);
    }
}

TEST_F(FileTest, AccessThreadOfAMissingFileFailsAndEnds) {
    const std::u16string missing = Wide((folder_ / "missing.bin").string());
    EXPECT_EQ(PlainStream_Open(missing.c_str(), 1, 1, 0), 0u);
    EXPECT_EQ(PlainStream_Open(missing.c_str(), 0, 1, 1), 0u);
}

}  // namespace

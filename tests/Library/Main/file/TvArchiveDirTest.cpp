#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "ArchiveWriter.h"
#include "Support/TestPlatform.h"
#include "TvASyncLoad.h"
#include "TvArchive.h"
#include "TvChar.h"
#include "TvFile.h"
#include "TvMemory.h"
#include "TvSystem.h"
#include "TvThread.h"

using namespace Tovix;
using namespace TovixTools;

namespace {

// A game folder with Data.zelk beside an (almost empty) Data folder.
class ArchiveDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        Base_SetCharCodeFormat(CHAR_CODE_UTF8);
        Stream_SetFunctions(nullptr);
        ArchiveDir_Terminate();
        ArchiveDir_Initialize();
        folder_ = TestPlatform_MakeTempDirectory("archive-dir");
        File_SetArchiveExtension("zelk");
        File_SetArchiveKeyString("GameKey");
        File_SetPlainFileFirst(0);
        ArchiveWriterOptions options;
        options.KeyText = "GameKey";
        options.LZ = true;
        WriteArchive("Data.zelk", {{"BasicData/Game.dat", "from the archive"},
                                   {"BasicData/Only.dat", "only in the archive"},
                                   {"Map/Map001.mps", std::string(10000, 'm')}}, options);
        std::filesystem::create_directories(folder_ / "Data" / "BasicData");
        Write("Data/BasicData/Game.dat", "from the disk");
        Write("Data/BasicData/Disk.dat", "only on disk");
    }
    void TearDown() override {
        ArchiveDir_Terminate();
        File_SetArchiveExtension(nullptr);
        File_SetArchiveKeyString(nullptr);
        File_SetPlainFileFirst(0);
    }
    void Write(const std::string& name, const std::string& data) {
        std::ofstream(folder_ / name, std::ios::binary).write(data.data(), std::streamsize(data.size()));
    }
    void WriteArchive(const std::string& name, const std::vector<ArchiveWriterEntry>& entries,
                      const ArchiveWriterOptions& options) {
        Write(name, ArchiveWriter_Build(entries, options));
    }
    // relative: UTF-8.
    std::u16string Path(const std::string& relative) const {
        return (folder_ / std::u8string(relative.begin(), relative.end())).u16string();
    }
    // Reads a whole file through the installed table; "<none>" when it does not open.
    std::string Read(const std::string& relative, int* inArchive = nullptr) {
        const FILE_STREAM stream = Stream_Open(Path(relative).c_str(), 0, 1, 0);
        if (stream == 0) return "<none>";
        if (inArchive) *inArchive = Stream_IsArchiveFile(stream);
        std::string data;
        char buffer[4096];
        size_t got;
        while ((got = Stream_Read(buffer, 1, sizeof buffer, stream)) > 0) data.append(buffer, got);
        EXPECT_NE(Stream_Eof(stream), 0);
        Stream_Close(stream);
        return data;
    }
    std::filesystem::path folder_;
};

TEST_F(ArchiveDirTest, ArchiveStandsInForItsFolderInTheOrderSet) {
    int inArchive = -1;
    EXPECT_EQ(Read("Data/BasicData/Game.dat", &inArchive), "from the archive");
    EXPECT_EQ(inArchive, 1);
    EXPECT_EQ(Read("data/basicdata/ONLY.DAT"), "only in the archive");
    EXPECT_EQ(Read("Data/BasicData/Disk.dat", &inArchive), "only on disk");  // missing member: the disk
    EXPECT_EQ(inArchive, 0);
    EXPECT_EQ(Read("Data/Map/Map001.mps"), std::string(10000, 'm'));
    EXPECT_EQ(Read("Data/BasicData/None.dat"), "<none>");
    EXPECT_EQ(Read("Nowhere/Game.dat"), "<none>");

    File_SetPlainFileFirst(1);
    EXPECT_EQ(Read("Data/BasicData/Game.dat", &inArchive), "from the disk");
    EXPECT_EQ(inArchive, 0);
    EXPECT_EQ(Read("Data/BasicData/Only.dat"), "only in the archive");
}

// A folder's candidate archive found absent is skipped while the folder is
// unchanged; an archive put there later is found at the next read.
TEST_F(ArchiveDirTest, AnArchiveAddedBesideASettledFolderIsFound) {
    std::filesystem::create_directories(folder_ / "Late" / "Sub");
    Write("Late/Sub/File.dat", "from the disk");
    const auto settled = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    // A folder's time cannot be set everywhere (the Windows build's runtime
    // opens a folder as a file for it, which Wine refuses): without it every
    // folder here has just changed and no absence is remembered at all.
    std::error_code timeError;
    std::filesystem::last_write_time(folder_, settled, timeError);
    if (timeError) GTEST_SKIP() << "a folder's time cannot be set here: " << timeError.message();
    std::filesystem::last_write_time(folder_ / "Late", settled);
    for (int read = 0; read < 3; ++read) EXPECT_EQ(Read("Late/Sub/File.dat"), "from the disk");
    ArchiveWriterOptions options;
    options.KeyText = "GameKey";
    WriteArchive("Late.zelk", {{"Sub/File.dat", "from the archive"}}, options);
    int inArchive = -1;
    EXPECT_EQ(Read("Late/Sub/File.dat", &inArchive), "from the archive");
    EXPECT_EQ(inArchive, 1);
    ArchiveDir_Terminate();  // forgets the last archive that answered
    ArchiveDir_Initialize();
    std::filesystem::last_write_time(folder_, settled);
    EXPECT_EQ(Read("Late/Sub/File.dat"), "from the archive");
    std::filesystem::remove(folder_ / "Late.zelk");
    ArchiveDir_Terminate();
    ArchiveDir_Initialize();
    std::filesystem::last_write_time(folder_, settled);
    for (int read = 0; read < 2; ++read) EXPECT_EQ(Read("Late/Sub/File.dat"), "from the disk");
}

TEST_F(ArchiveDirTest, FileHandlesAndSizesSeeArchiveMembers) {
    const std::string path = (folder_ / "Data/BasicData/Only.dat").string();
    EXPECT_EQ(File_GetSize(path.c_str()), 19);
    const HANDLE_ID handle = File_OpenRead(path.c_str(), 0);
    ASSERT_GT(handle, 0);
    char buffer[32];
    EXPECT_EQ(File_Read(buffer, 32, handle), 19);
    EXPECT_EQ(std::string(buffer, 19), "only in the archive");
    File_Close(handle);
}

TEST_F(ArchiveDirTest, ExtensionSettingsAndWrongKeys) {
    File_SetArchiveExtension(std::string(64, 'z').c_str());  // too long: the default "TVA"
    EXPECT_EQ(Read("Data/BasicData/Only.dat"), "<none>");
    WriteArchive("Other.TVA", {{"f.txt", "default extension"}}, {});
    File_SetArchiveKeyString(nullptr);
    EXPECT_EQ(Read("Other/f.txt"), "default extension");
    File_SetArchiveExtension("zelk");
    File_SetArchiveKeyString("NotTheKey");
    ArchiveDir_CloseUnused(1);
    EXPECT_EQ(Read("Data/BasicData/Only.dat"), "<none>");  // a wrong key: no archive
    EXPECT_EQ(Read("Data/BasicData/Game.dat"), "from the disk");
}

// A path too long for the full-path work area is no archive path: it is
// refused whole, whatever its length, never cut to a shorter path that may
// name another member (here the cut lands just after "Game.dat").
TEST_F(ArchiveDirTest, APathTooLongForTheFullPathIsRefusedNotCut) {
    char16_t full[1536];
    ASSERT_EQ(File_BuildFullPath(Path("Deep/").c_str(), full, sizeof full, nullptr), 0);
    // The full path up to "Deep", and room for the chain of folders that
    // makes "Deep/<chain>/Game.dat" fill the 1,535 units the resolution holds.
    const size_t chainUnits = 1535 - std::u16string(full).size() - std::string("/").size() -
                              std::string("/Game.dat").size();
    // Folders of at most 200 letters, joined by "/".
    const size_t pieces = (chainUnits + 1 + 200) / 201;
    const size_t letters = chainUnits - (pieces - 1);
    std::string chain;
    for (size_t i = 0; i < pieces; ++i) chain += (i > 0 ? "/" : "") + std::string(letters / pieces + (i < letters % pieces), 'd');
    ASSERT_EQ(chain.size(), chainUnits);
    ArchiveWriterOptions options;
    options.KeyText = "GameKey";
    WriteArchive("Deep.zelk", {{chain + "/Game.dat", "the member"}}, options);
    EXPECT_EQ(Read("Deep/" + chain + "/Game.dat"), "the member");
    EXPECT_EQ(Read("Deep/" + chain + "/Game.datX"), "<none>");
    EXPECT_EQ(Read("Deep/" + chain + "/Game.dat/more"), "<none>");
    // A name of 20,000 characters of separators, or with one component of
    // them, costs no more than the work area.
    EXPECT_EQ(Read(std::string(20000, '/')), "<none>");
    EXPECT_EQ(Read("Data/" + std::string(20000, 'a') + "/Game.dat"), "<none>");
    int index = 0;
    char inner[1536];
    const std::u16string slashes(20000, u'/');
    EXPECT_EQ(ArchiveDir_ResolvePath(slashes.c_str(), &index, inner, sizeof inner), -1);
}

TEST_F(ArchiveDirTest, ArchivesStayOpenUntilReleased) {
    const FILE_STREAM stream = Stream_Open(Path("Data/BasicData/Game.dat").c_str(), 0, 1, 0);
    ASSERT_NE(stream, 0u);
    char16_t full[1024];
    File_BuildFullPath(Path("Data.zelk").c_str(), full, sizeof full, nullptr);
    for (char16_t* p = full; *p; ++p) {
        if (*p >= u'a' && *p <= u'z') *p = char16_t(*p - 32);
    }
    const int index = ArchiveDir_FindOpenArchive(full, nullptr);
    ASSERT_GE(index, 0);
    EXPECT_EQ(ArchiveDir_GetReferenceCount(index), 1);
    const std::string archivePath = (folder_ / "Data.zelk").string();
    ASSERT_EQ(ArchiveDir_PreLoad(archivePath.c_str(), 0), 0);
    EXPECT_EQ(ArchiveDir_GetReferenceCount(index), 2);
    Stream_Close(stream);
    EXPECT_EQ(ArchiveDir_GetReferenceCount(index), 1);
    // Releasing the pre-load while a member is open leaves the archive open.
    const FILE_STREAM again = Stream_Open(Path("Data/BasicData/Only.dat").c_str(), 0, 1, 0);
    ArchiveDir_ReleasePreLoad(archivePath.c_str());
    EXPECT_EQ(ArchiveDir_GetReferenceCount(index), 1);
    Stream_Close(again);
    EXPECT_EQ(ArchiveDir_GetReferenceCount(index), 0);  // cached while unused
    EXPECT_EQ(ArchiveDir_CloseUnused(0), 1);
    EXPECT_EQ(ArchiveDir_GetReferenceCount(index), -1);
}

TEST_F(ArchiveDirTest, ListingLooksInsideTheArchive) {
    FIND_INFO info;
    const FIND_HANDLE find = Stream_FindFirst(Path("Data/BasicData/*.dat").c_str(), &info);
    ASSERT_NE(find, -1);
    std::vector<std::u16string> names;
    do names.push_back(info.Name);
    while (Stream_FindNext(find, &info) == 0);
    Stream_FindClose(find);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Game.dat", u"Only.dat"}));
    EXPECT_EQ(Stream_FindFirst(Path("Data/Nothing/*").c_str(), &info), -1);
}


TEST_F(ArchiveDirTest, NamesInEveryUnicodeCodePage) {
    for (uint32_t codePage : {65001u, 1200u, 1201u, 32766u}) {
        SCOPED_TRACE(codePage);
        ArchiveDir_CloseUnused(1);
        ArchiveWriterOptions options;
        options.KeyText = "GameKey";
        options.CodePage = codePage;
        WriteArchive("Uni.zelk", {{"Bild/\xC3\x9C" "ber.txt", "umlaut"}, {"Bild/abc.TXT", "ascii"}}, options);
        EXPECT_EQ(Read("Uni/bild/\xC3\x9C" "BER.TXT"), "umlaut");
        EXPECT_EQ(Read("Uni/BILD/ABC.txt"), "ascii");
        FIND_INFO info;
        const FIND_HANDLE find = Stream_FindFirst(Path("Uni/Bild/*.txt").c_str(), &info);
        ASSERT_NE(find, -1);
        EXPECT_EQ(std::u16string(info.Name), u"\u00DCber.txt");
        Stream_FindClose(find);
    }
}


TEST_F(ArchiveDirTest, EndingTheLayerClosesOpenFilesAndArchives) {
    const FILE_STREAM member = Stream_Open(Path("Data/BasicData/Only.dat").c_str(), 0, 1, 0);
    const FILE_STREAM disk = Stream_Open(Path("Data/BasicData/Disk.dat").c_str(), 0, 1, 0);
    ASSERT_NE(member, 0u);
    ASSERT_NE(disk, 0u);
    EXPECT_EQ(ArchiveDir_Terminate(), 0);
    EXPECT_EQ(ArchiveDir_Close(member), -1);  // already closed
    EXPECT_EQ(ArchiveDir_Terminate(), -1);
    EXPECT_EQ(Read("Data/BasicData/Only.dat"), "only in the archive");  // the first open starts it again
}

// With asynchronous loading on, members are opened and read on the loader
// threads while the main thread opens the next ones.
TEST_F(ArchiveDirTest, LoaderThreadsReadMembersAndDiskFiles) {
    ASSERT_EQ(ASyncLoad_Initialize(Thread_GetCurrentId()), 0);
    ASSERT_EQ(ASyncLoad_SetupThreads(4), 0);
    System_SetUseASyncLoadFlag(1);
    const std::string names[] = {"Data/BasicData/Only.dat", "Data/Map/Map001.mps", "Data/BasicData/Disk.dat"};
    const std::string expected[] = {"only in the archive", std::string(10000, 'm'), "only on disk"};
    HANDLE_ID handles[12];
    std::string buffers[12];
    for (int i = 0; i < 12; ++i) {
        handles[i] = File_OpenRead((folder_ / names[i % 3]).string().c_str(), 0);
        ASSERT_GT(handles[i], 0);
        buffers[i].assign(20000, '\0');
        EXPECT_EQ(File_Read(buffers[i].data(), 20000, handles[i]), 0);
    }
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(Handle_WaitASyncLoad(handles[i]), 0);
        const int read = Handle_GetInfo(handles[i])->OwnerValue;
        EXPECT_EQ(buffers[i].substr(0, size_t(read)), expected[i % 3]) << i;
        EXPECT_EQ(File_Close(handles[i]), 0);
    }
    System_SetUseASyncLoadFlag(0);
    ASyncLoad_CloseThreads();
    ASyncLoad_Terminate();
}

// The start and end of the file modules in the library's order, twice over,
// with File handles on a member and on a disk file still open at the end.
TEST_F(ArchiveDirTest, FileModulesStartAndEndInTheLibrarysOrder) {
    ArchiveDir_Terminate();
    File_Terminate();
    const int allocations = Memory_GetAllocCount();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(Memory_Initialize(), 0);
        EXPECT_EQ(ArchiveDir_Initialize(), 0);
        EXPECT_EQ(Stream_SetCharFunctions(nullptr), 0);
        EXPECT_EQ(Stream_IsDefaultTable(), 1);
        ASSERT_EQ(ASyncLoad_Initialize(Thread_GetCurrentId()), 0);
        ASSERT_EQ(File_Initialize(), 0);
        ASSERT_EQ(ASyncLoad_SetupThreads(2), 0);

        const HANDLE_ID member = File_OpenRead((folder_ / "Data/BasicData/Only.dat").string().c_str(), 0);
        const HANDLE_ID disk = File_OpenRead((folder_ / "Data/BasicData/Disk.dat").string().c_str(), 0);
        ASSERT_GT(member, 0);
        ASSERT_GT(disk, 0);
        char buffer[4];
        EXPECT_EQ(File_Read(buffer, 4, member), 4);
        EXPECT_EQ(File_Read(buffer, 4, disk), 4);

        EXPECT_EQ(ASyncLoad_CloseThreads(), 0);
        EXPECT_EQ(File_Terminate(), 0);
        EXPECT_EQ(ASyncLoad_Terminate(), 0);
        EXPECT_EQ(ArchiveDir_Terminate(), 0);
        EXPECT_EQ(File_Read(buffer, 1, member), -1);
        EXPECT_EQ(File_Terminate(), -1);
        EXPECT_EQ(ASyncLoad_Terminate(), -1);
        EXPECT_EQ(ArchiveDir_Terminate(), -1);
        EXPECT_EQ(Memory_GetAllocCount(), allocations);
    }
}

}  // namespace

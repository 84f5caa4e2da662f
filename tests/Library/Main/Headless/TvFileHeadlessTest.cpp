// The headless file layer as Windows programs expect it. The directory
// search takes its wildcards as the Windows search does:
// "?" is one character, but a run of "?" before the dot (or at the end)
// also stands for fewer, down to none; "?" never takes the dot itself.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>

#include "Support/TestPlatform.h"
#include "TvChar.h"
#include "TvFile.h"
#include "TvPlatform.h"

using namespace Tovix;

namespace {

std::set<std::u16string> HeadlessSearch(const std::filesystem::path& folder, const char* pattern) {
    std::set<std::u16string> found;
    FIND_INFO info;
    const FIND_HANDLE find = PlainStream_FindFirst((folder / pattern).u16string().c_str(), &info);
    if (find == -1) return found;
    do found.insert(info.Name);
    while (PlainStream_FindNext(find, &info) == 0);
    PlainStream_FindClose(find);
    return found;
}

TEST(FileHeadless, QuestionMarksBeforeTheDotMayStandForFewerCharacters) {
    Base_SetCharCodeFormat(CHAR_CODE_UTF8);
    const std::filesystem::path folder = TestPlatform_MakeTempDirectory("wildcards");
    for (const char* name : {"a.txt", "ab.txt", "abc.txt", "abcd.txt", "b.txt", "a.b.txt", "ab", "aé.txt"})
        std::ofstream(folder / std::filesystem::u8path(name)) << "1";
    EXPECT_EQ(HeadlessSearch(folder, "a??.txt"), (std::set<std::u16string>{u"a.txt", u"ab.txt", u"abc.txt", u"aé.txt"}));
    EXPECT_EQ(HeadlessSearch(folder, "a?"), (std::set<std::u16string>{u"ab"}));
    EXPECT_EQ(HeadlessSearch(folder, "?b.txt"), (std::set<std::u16string>{u"ab.txt"}));
    EXPECT_EQ(HeadlessSearch(folder, "A?.TXT"), (std::set<std::u16string>{u"a.txt", u"ab.txt", u"aé.txt"}));
}

// Names match without regard to letter case by a listing of the folder,
// kept while the folder is unchanged; a name added since, even one that
// leaves the folder's modification time as it was, is found.
TEST(FileHeadless, LetterCaseMatchSeesNamesAddedAfterAListing) {
    Base_SetCharCodeFormat(CHAR_CODE_UTF8);
    const std::filesystem::path parent = TestPlatform_MakeTempDirectory("lettercase");
    const std::filesystem::path folder = parent / "Settled";
    std::filesystem::create_directory(folder);
    std::ofstream(folder / "Old.dat", std::ios::binary) << "old";
    const auto settled = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(folder, settled);
    auto sizeOf = [&](const char* path) {
        int64_t size = -1;
        const intptr_t file = FilePlatform_OpenRaw((parent / path).u16string().c_str(), &size);
        if (file == -1) return int64_t(-1);
        FilePlatform_CloseRaw(file);
        return size;
    };
    EXPECT_EQ(sizeOf("SETTLED/NEW.DAT"), -1);
    EXPECT_EQ(sizeOf("SETTLED/OLD.DAT"), 3);
    std::ofstream(folder / "New.Dat", std::ios::binary) << "new!";
    std::filesystem::last_write_time(folder, settled);
    EXPECT_EQ(sizeOf("SETTLED/NEW.DAT"), 4);
    EXPECT_EQ(sizeOf("settled/old.DAT"), 3);
}

TEST(FileHeadless, FolderStampHoldsUntilAnEntryChanges) {
    Base_SetCharCodeFormat(CHAR_CODE_UTF8);
    const std::filesystem::path parent = TestPlatform_MakeTempDirectory("folderstamp");
    const std::filesystem::path folder = parent / "Settled";
    std::filesystem::create_directory(folder);
    const std::u16string given = (parent / "SETTLED").u16string();  // found letter case aside
    uint64_t first = 0, second = 0;
    EXPECT_EQ(FilePlatform_GetFolderStamp(given.c_str(), &first), -1);  // changed just now
    const auto settled = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(folder, settled);
    ASSERT_EQ(FilePlatform_GetFolderStamp(given.c_str(), &first), 0);
    ASSERT_EQ(FilePlatform_GetFolderStamp(given.c_str(), &second), 0);
    EXPECT_EQ(first, second);
    std::ofstream(folder / "New.dat", std::ios::binary) << "new";
    EXPECT_EQ(FilePlatform_GetFolderStamp(given.c_str(), &second), -1);
    std::filesystem::last_write_time(folder, settled);  // the same time again: the change time differs
    ASSERT_EQ(FilePlatform_GetFolderStamp(given.c_str(), &second), 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(FilePlatform_GetFolderStamp((parent / "Missing").u16string().c_str(), &second), -1);
    EXPECT_EQ(FilePlatform_GetFolderStamp((folder / "New.dat").u16string().c_str(), &second), -1);
}

// A folder's spelling found once is used until the folder is not there under
// it: renamed to another spelling, it is found again, as are its files.
TEST(FileHeadless, AFolderFoundOnceIsFoundAgainUnderANewSpelling) {
    Base_SetCharCodeFormat(CHAR_CODE_UTF8);
    const std::filesystem::path parent = TestPlatform_MakeTempDirectory("folderspelling");
    std::filesystem::create_directory(parent / "Settled");
    std::ofstream(parent / "Settled" / "File.dat", std::ios::binary) << "file";
    const std::u16string given = (parent / "SETTLED").u16string();
    const auto settle = [&](const char* name) {
        const auto settled = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        std::filesystem::last_write_time(parent / name, settled);
    };
    uint64_t before = 0, after = 0;
    settle("Settled");
    ASSERT_EQ(FilePlatform_GetFolderStamp(given.c_str(), &before), 0);
    std::filesystem::rename(parent / "Settled", parent / "settled");
    settle("settled");
    ASSERT_EQ(FilePlatform_GetFolderStamp(given.c_str(), &after), 0);
    EXPECT_NE(before, after);  // renaming changes the folder's change time
    int64_t size = -1;
    const intptr_t file = FilePlatform_OpenRaw((parent / "SETTLED" / "FILE.DAT").u16string().c_str(), &size);
    ASSERT_NE(file, -1);
    FilePlatform_CloseRaw(file);
    EXPECT_EQ(size, 4);
    std::filesystem::remove_all(parent / "settled");
    EXPECT_EQ(FilePlatform_GetFolderStamp(given.c_str(), &after), -1);
}

}  // namespace

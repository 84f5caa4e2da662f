// The headless directory search as the Windows search takes its wildcards:
// "?" is one character, but a run of "?" before the dot (or at the end)
// also stands for fewer, down to none; "?" never takes the dot itself.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "Support/TestPlatform.h"
#include "TvChar.h"
#include "TvFile.h"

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

}  // namespace

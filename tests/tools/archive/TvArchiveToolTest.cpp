// The archive tool run as a user runs it, on archives built here: hostile
// member names, damaged archives and unusable targets.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ArchiveWriter.h"
#include "Support/TestPlatform.h"
#include "TvArchive.h"

using namespace TovixTools;
namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int ExitCode;
    std::string Output;  // standard output and error
};

// The tool as the build lays it out beside the test program.
std::string ToolPath() {
    return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "archive" / "TvArchiveTool")
        .string();
}

// Runs the tool in `folder` (so a log it left would be found there).
ToolRun RunTool(const fs::path& folder, const std::string& arguments) {
    const std::string command = "cd '" + folder.string() + "' && '" + ToolPath() + "' " + arguments + " 2>&1";
    ToolRun run{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.Output.append(buffer, got);
    const int status = pclose(pipe);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Every file and folder below a folder, relative and in '/' form.
std::vector<std::string> Contents(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(fs::relative(entry.path(), folder).generic_string() + (entry.is_directory() ? "/" : ""));
    }
    std::sort(names.begin(), names.end());
    return names;
}

ArchiveWriterOptions PlainInfo() {
    ArchiveWriterOptions options;
    options.InfoPlain = true;
    options.Scramble = false;
    return options;
}

}  // namespace

// Names that climb out of the target, absolute names and drives are refused
// one by one, named, and the rest is extracted; nothing lands outside.
TEST(ArchiveToolTest, ExtractionStaysInsideTheTarget) {
    const fs::path work = TestPlatform_MakeTempDirectory("archive-tool-escape");
    const std::string absoluteFile = (work / "abs" / "file.txt").string();
    const std::string absoluteFolder = (work / "absdir").string() + "/";
    const std::vector<ArchiveWriterEntry> entries = {
        {"good/ok.txt", "ok"},
        {"../Data/payload.txt", "payload", true},
        {"..\\Back\\x", "back"},  // one name; the library reads it as a path
        {"good\\..\\..\\up.txt", "up"},
        {absoluteFile, "absolute", true},
        {"C:drive.txt", "drive", true},
        {"../x/", "", true},
        {absoluteFolder, "", true},
    };
    WriteFile(work / "Hostile.zelk", ArchiveWriter_Build(entries, PlainInfo()));
    const fs::path target = work / "in" / "out";
    const ToolRun run = RunTool(work, "extract Hostile.zelk in/out");
    EXPECT_EQ(run.ExitCode, 1);
    for (const std::string& refused : {std::string("../Data/payload.txt"), std::string("..\\Back\\x"),
                                       std::string("good\\..\\..\\up.txt"), absoluteFile, std::string("C:drive.txt"),
                                       std::string("../x/"), absoluteFolder}) {
        EXPECT_NE(run.Output.find("refused member " + refused + ":"), std::string::npos) << refused << "\n" << run.Output;
    }
    EXPECT_EQ(Contents(target), (std::vector<std::string>{"good/", "good/ok.txt"}));
    EXPECT_EQ(Contents(work), (std::vector<std::string>{"Hostile.zelk", "in/", "in/out/", "in/out/good/",
                                                        "in/out/good/ok.txt"}));
    // Listing refuses them too (a folder "../x" would list the disk).
    EXPECT_EQ(RunTool(work, "list Hostile.zelk").ExitCode, 1);
}

// A damaged archive is refused whole, the damage named, before anything is
// listed or written: a flipped bit in the header's file-table offset, a link
// back up the tree, an empty name, a cut archive.
TEST(ArchiveToolTest, DamagedArchivesAreNamedAndNothingIsWritten) {
    const fs::path work = TestPlatform_MakeTempDirectory("archive-tool-damaged");
    const std::string good = ArchiveWriter_Build({{"d/e/x.txt", "x"}, {"good.txt", "good"}}, PlainInfo());
    uint64_t infoOffset, fileTable;
    std::memcpy(&infoOffset, good.data() + 16, 8);
    std::memcpy(&fileTable, good.data() + 24, 8);
    std::string flipped = good;
    flipped[24] = char(flipped[24] ^ 0x10);
    // e (the third file record: d and good.txt come first) links back to the root.
    std::string cycle = good;
    std::memset(cycle.data() + infoOffset + fileTable + 2 * Tovix::ARCHIVE_FILE_RECORD_BYTES + 40, 0, 8);
    const struct {
        const char* Name;
        std::string Image;
        const char* Damage;
    } cases[] = {
        {"Flipped.zelk", flipped, "the header's offsets and sizes disagree"},
        {"Cycle.zelk", cycle, "the directory and file records disagree"},
        {"EmptyName.zelk", ArchiveWriter_Build({{"good.txt", "good"}, {"/", "", true}}, PlainInfo()),
         "a name entry is damaged"},
        {"Cut.zelk", good.substr(0, good.size() - 1), "the archive is cut short"},
    };
    for (const auto& c : cases) {
        WriteFile(work / c.Name, c.Image);
        for (const std::string command : {"list ", "extract "}) {
            const ToolRun run = RunTool(work, command + c.Name + (command == "list " ? "" : " out"));
            EXPECT_EQ(run.ExitCode, 1) << command << c.Name;
            EXPECT_EQ(run.Output, "cannot read " + std::string(c.Name) + ": " + c.Damage + "\n") << command << c.Name;
        }
    }
    EXPECT_FALSE(fs::exists(work / "out") && !fs::is_empty(work / "out"));
    EXPECT_FALSE(fs::exists(work / "Log.txt"));
}

// Each failure says what is wrong; none leaves a log in the current folder.
TEST(ArchiveToolTest, MessagesSayWhatIsWrong) {
    const fs::path work = TestPlatform_MakeTempDirectory("archive-tool-messages");
    ArchiveWriterOptions keyed;
    keyed.KeyText = "Right";
    keyed.LZ = true;
    const std::string archive = ArchiveWriter_Build({{"a.txt", std::string(3000, 'a')}, {"b.txt", "b"}}, keyed);
    WriteFile(work / "Keyed.zelk", archive);
    WriteFile(work / "Empty.zelk", "");
    fs::create_directory(work / "Folder.zelk");
    // The information block's Huffman weights changed: nothing decodes.
    std::string damagedInfo = archive;
    uint64_t infoOffset;
    std::memcpy(&infoOffset, archive.data() + 16, 8);
    damagedInfo[size_t(infoOffset) + 12] ^= 0x5A;
    WriteFile(work / "DamagedInfo.zelk", damagedInfo);
    std::string absurdSize = archive;
    std::memset(absurdSize.data() + 4, 0xF0, 4);
    WriteFile(work / "AbsurdSize.zelk", absurdSize);
    // a.txt's packed data starts the data area: an escape byte with a
    // back reference to before the start.
    std::string damagedMember = ArchiveWriter_Build({{"a.txt", std::string(3000, 'a')}, {"b.txt", "b"}}, [] {
        ArchiveWriterOptions options = PlainInfo();
        options.LZ = true;
        return options;
    }());
    damagedMember[64 + 9] = damagedMember[64 + 8];
    damagedMember[64 + 10] = char(0xFE);
    WriteFile(work / "DamagedMember.zelk", damagedMember);
    WriteFile(work / "File", "a file");

    const struct {
        const char* Arguments;
        const char* Message;
    } cases[] = {
        {"list Missing.zelk", "cannot open Missing.zelk: there is no such file"},
        {"list Folder.zelk", "cannot open Folder.zelk: it is a folder"},
        {"list Empty.zelk", "Empty.zelk is not an archive"},
        {"list Keyed.zelk", "cannot read Keyed.zelk: the information block does not decode: it is damaged, or the key is another"},
        {"list Keyed.zelk --key Wrong", "cannot read Keyed.zelk: the information block does not decode"},
        {"list DamagedInfo.zelk --key Right", "cannot read DamagedInfo.zelk: the information block does not decode"},
        {"list AbsurdSize.zelk --key Right", "cannot read AbsurdSize.zelk: the header's offsets and sizes disagree"},
        {"extract DamagedMember.zelk out", "damaged member a.txt: it could not be read whole"},
        {"extract Keyed.zelk File/out --key Right", "cannot create the folder File/out: "},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunTool(work, c.Arguments);
        EXPECT_EQ(run.ExitCode, 1) << c.Arguments;
        EXPECT_EQ(run.Output.rfind(c.Message, 0), 0u) << c.Arguments << "\n" << run.Output;
    }
    EXPECT_EQ(TestPlatform_ReadFile(work / "out" / "b.txt"), "b");  // the rest of the damaged archive
    EXPECT_FALSE(fs::exists(work / "Log.txt"));
    EXPECT_EQ(RunTool(work, "list Keyed.zelk --key Right").ExitCode, 0);
}

// Nothing that is there is written over unless --force asks for it; an
// earlier archive lying in the packed folder is not packed into the new
// one; each command says what it wrote.
TEST(ArchiveToolTest, WritesOverNothingUnlessForcedAndNeverPacksItself) {
    const fs::path work = TestPlatform_MakeTempDirectory("archive-tool-force");
    fs::create_directories(work / "Data" / "Sub");
    WriteFile(work / "Data" / "a.txt", "first");
    WriteFile(work / "Data" / "Sub" / "b.txt", "b");

    ToolRun run = RunTool(work, "pack Data Data/Data.zelk --plain");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("packed 2 files of Data into Data/Data.zelk"), std::string::npos) << run.Output;
    const std::string packed = TestPlatform_ReadFile(work / "Data" / "Data.zelk");
    run = RunTool(work, "pack Data Data/Data.zelk --plain");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Output.rfind("Data/Data.zelk is there already: nothing written (--force replaces it)", 0), 0u)
        << run.Output;
    EXPECT_EQ(TestPlatform_ReadFile(work / "Data" / "Data.zelk"), packed);
    // Forced, the old archive in the folder stays out of the new one.
    run = RunTool(work, "pack Data Data/Data.zelk --plain --force");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(TestPlatform_ReadFile(work / "Data" / "Data.zelk"), packed);

    run = RunTool(work, "extract Data/Data.zelk out");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("extracted 2 files into out"), std::string::npos) << run.Output;
    EXPECT_EQ(Contents(work / "out"), (std::vector<std::string>{"Sub/", "Sub/b.txt", "a.txt"}));
    WriteFile(work / "out" / "a.txt", "changed");
    run = RunTool(work, "extract Data/Data.zelk out");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Output.find("refused member a.txt: out/a.txt is there (--force replaces it)"), std::string::npos)
        << run.Output;
    EXPECT_EQ(TestPlatform_ReadFile(work / "out" / "a.txt"), "changed");
    run = RunTool(work, "extract Data/Data.zelk out --force");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(TestPlatform_ReadFile(work / "out" / "a.txt"), "first");
}

// A game folder may hold both forms: Foo.zelk beside the folder Foo that
// holds A.zelk. The archive named is the one listed and extracted.
TEST(ArchiveToolTest, AnArchiveBesideAFolderOfItsNameIsNotTakenForIt) {
    const fs::path work = TestPlatform_MakeTempDirectory("archive-tool-beside");
    fs::create_directories(work / "Foo");
    WriteFile(work / "Foo.zelk", ArchiveWriter_Build({{"A/other.txt", "the outer archive's"}}, PlainInfo()));
    WriteFile(work / "Foo" / "A.zelk", ArchiveWriter_Build({{"inner.txt", "inner"}}, PlainInfo()));
    ToolRun run = RunTool(work, "list Foo/A.zelk");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("inner.txt"), std::string::npos) << run.Output;
    EXPECT_EQ(run.Output.find("other.txt"), std::string::npos) << run.Output;
    run = RunTool(work, "extract Foo/A.zelk out");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("extracted 1 files into out"), std::string::npos) << run.Output;
    EXPECT_EQ(TestPlatform_ReadFile(work / "out" / "inner.txt"), "inner");
}

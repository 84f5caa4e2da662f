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

// Links back up the tree and empty or dot names end in no endless walk: the
// damaged entries are left out, the rest is extracted.
TEST(ArchiveToolTest, DamagedDirectoriesEndTheWalk) {
    const fs::path work = TestPlatform_MakeTempDirectory("archive-tool-cycle");
    std::string image = ArchiveWriter_Build({{"d/e/x.txt", "x"}, {"good.txt", "good"}, {"/", "", true}}, PlainInfo());
    // e (the fourth file record: d, good.txt and the empty name come first)
    // links back to the root.
    uint64_t infoOffset, fileTable;
    std::memcpy(&infoOffset, image.data() + 16, 8);
    std::memcpy(&fileTable, image.data() + 24, 8);
    const uint64_t root = 0;
    std::memcpy(image.data() + infoOffset + fileTable + 3 * Tovix::ARCHIVE_FILE_RECORD_BYTES + 40, &root, 8);
    WriteFile(work / "Cycle.zelk", image);
    const ToolRun list = RunTool(work, "list Cycle.zelk");
    EXPECT_EQ(list.ExitCode, 0) << list.Output;
    EXPECT_EQ(RunTool(work, "extract Cycle.zelk out").ExitCode, 0);
    EXPECT_EQ(Contents(work / "out"), (std::vector<std::string>{"d/", "good.txt"}));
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
        {"list Keyed.zelk", "cannot read Keyed.zelk: wrong key or damaged information block"},
        {"list Keyed.zelk --key Wrong", "cannot read Keyed.zelk: wrong key or damaged information block"},
        {"list DamagedInfo.zelk --key Right", "cannot read DamagedInfo.zelk: wrong key or damaged information block"},
        {"list AbsurdSize.zelk --key Right", "cannot read AbsurdSize.zelk: wrong key or damaged information block"},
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

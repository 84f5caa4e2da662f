/*
 * These tests run command 122, the string operation, on string and number variables, on text input
 * and on files in a temporary folder. Run packs a target, an option word, a third integer and
 * texts into a command, and the outcome is read back from the variable store, the error list and
 * the recorded inputs. The option word holds the source in its low bits, the indirect target flag
 * in bit 4 and the operation from bit 8 up. The table covers pure text work; the file fixture adds
 * a program folder on top of the same setup. Hooks replace what the game would supply, and
 * TearDown sets them back to idle.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Support/TestPlatform.h"
#include "data/BasicInfo.h"
#include "game/interpreter/VariableTestWorld.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "interpreter/VariableCommands.h"
#include "message/TextControlCodes.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"

namespace {

// The first three are values of the low four bits and exclude each other; a value of 0 takes the
// command's first text. SC_INDIRECT_TARGET is a separate flag that may be joined to them.
constexpr int32_t SC_SOURCE_VARIABLE = 1, SC_SOURCE_INDIRECT = 2, SC_SOURCE_INPUT = 3, SC_INDIRECT_TARGET = 0x10;

class StringCommandTest : public VariableTestWorld {
protected:
    // Event 3, common event 2 and map 5 give the runner an identity. The common event number
    // matters for self variables: 1600007 ends up in 15000207, which is 15000000 + 2 * 100 + 7.
    void SetUp() override {
        VariableTestWorld::SetUp();
        runner_.EventId = 3;
        runner_.CommonId = 2;
        runner_.JobMapId = 5;
        Messages().Expand = [](const std::string& text) {
            // One expansion a call, so a twice-expanded text shows it.
            const size_t at = text.find("\\E");
            // Only the first \E is taken out and the whole text is bracketed. "\E\Ex" becomes
            // "[\Ex]" after one pass and "[[x]]" after two, so the brackets count the passes that
            // found something.
            return at == std::string::npos ? text : "[" + text.substr(0, at) + text.substr(at + 2) + "]";
        };
        StringCommandHooks.IsTestPlay = [] { return testPlay_; };
        testPlay_ = true;
        inputs_.clear();
        inputRunning_ = false;
        StringCommandHooks.TextInputRunning = [] { return inputRunning_; };
        StringCommandHooks.RestoreEscapeCodes = RestoreEscapeCodes;
        StringCommandHooks.BeginTextInput = [](int32_t length, bool cancel, const std::string* initial) {
            inputs_.push_back({length, cancel, initial ? *initial : std::string("<none>")});
            return int32_t(77);
        };
    }
    // The global input states are cleared here because the text input test leaves both at 1. The
    // base class is torn down last, in reverse of SetUp.
    void TearDown() override {
        StringCommandHooks = IdleStringCommandHooks;
        RuntimeState.TextInputValue = 0;
        SystemState.TextInputState = 0;
        VariableTestWorld::TearDown();
    }
    // The integers in more follow the third one, so more[0] is the fifth integer of the command;
    // the file writing test uses it to ask for a signature.
    uint8_t Run(int32_t target, int32_t option, int32_t third, std::vector<std::string> texts = {}, std::vector<int32_t> more = {}) {
        command_.Arguments = {122, target, option, third};
        command_.Arguments.insert(command_.Arguments.end(), more.begin(), more.end());
        command_.Texts = std::move(texts);
        runner_.CurrentCommand = &command_;
        return RunStringOperationCommand(runner_);
    }
    struct Input {
        int32_t Length;
        bool Cancel;
        std::string Initial;
    };
    Game_EventRunner runner_;
    Game_EventCommand command_;
    // These are static because the hook lambdas capture nothing and so cannot reach a fixture
    // object. SetUp must therefore reset them for each test.
    static inline bool testPlay_ = true;
    static inline bool inputRunning_ = false;
    static inline std::vector<Input> inputs_;
};

// Third is the variable id read by sources 1 and 2. Start becomes the whole string bank, so a
// target beyond its end also tests that the bank grows. After is compared entry by entry from
// string variable 0, which shows what a cutting operation left in its source.
struct StringCommandRow {
    const char* Name;
    int32_t Option;
    int32_t Third;
    std::vector<std::string> Texts;
    std::vector<std::string> Start;     // string variables 0, 1, ...
    int32_t Target;
    std::string Expected;               // the target's text (or decimal value)
    std::vector<std::string> After;     // string variables afterwards (empty: unchecked)
    int32_t Errors;
};

const std::string SC_HIRAGANA = "\xE3\x81\x82";  // one three-byte character

// The cutting rows check both halves: 0x301 on "a\r\nb\nc" gives "a" and leaves "b\nc", with \r\n
// taken as one line end. A control code such as \x01\x02\x01 is cut as one character, while the
// stray byte 0x80 is cut alone and reports an error. Replaced text is not searched again, so
// "banana" with a to aa ends as "baanaanaa". In "search skips codes" the first A belongs to the
// code, so the match is the last A. Bit 0x40000 alone restores escapes; with operation 1 it cuts
// the last character.
const StringCommandRow STRING_COMMAND_ROWS[] = {
    {"assign text", 0x000, 0, {"abc"}, {}, 3000000, "abc", {}, 0},
    {"assign expands once more at the end", 0x000, 0, {"\\E\\Ex"}, {}, 3000000, "[[x]]", {}, 0},
    {"assign into a number", 0x000, 0, {"12abc"}, {}, 2000000, "12", {}, 0},
    {"assign letters into a number", 0x000, 0, {"abc"}, {}, 2000000, "0", {}, 0},
    {"append", 0x100, 0, {"cd"}, {"ab"}, 3000000, "abcd", {}, 0},
    {"append loaded", 0xF00, 0, {"cd"}, {"ab"}, 3000000, "abcd", {}, 0},
    {"append expands once more at the end", 0x100, 0, {"\\E\\Ex"}, {"ab"}, 3000000, "ab[[x]]", {}, 0},
    {"append a variable to itself", 0x101, 3000000, {}, {"ab"}, 3000000, "abab", {"abab"}, 0},
    {"append past the bank's end", 0x100, 0, {"cd"}, {"ab"}, 3000003, "cd", {"ab", "", "", "cd"}, 0},
    {"append to an indirect target", SC_INDIRECT_TARGET | 0x100, 2000005, {"via"}, {"x"}, 2000006, "xvia", {}, 0},
    {"source variable", 0x001, 3000001, {}, {"", "from1"}, 3000000, "from1", {}, 0},
    {"source indirect", 0x002, 2000005, {}, {"", "", "two"}, 3000000, "two", {}, 0},
    {"source indirect by text", 0x002, 3000002, {}, {"", "", "two"}, 3000000, "two", {}, 0},
    {"unknown source is empty", 0x005, 3000001, {}, {"old", "x"}, 3000000, "", {}, 0},
    {"first line", 0x201, 3000001, {}, {"", "a\r\nb"}, 3000000, "a", {"a", "a\r\nb"}, 0},
    {"cut first line", 0x301, 3000001, {}, {"", "a\r\nb\nc"}, 3000000, "a", {"a", "b\nc"}, 0},
    {"cut the only line", 0x301, 3000001, {}, {"", "abc"}, 3000000, "abc", {"abc", ""}, 0},
    {"cut first line from text leaves nothing", 0x300, 0, {"x\ny"}, {}, 3000000, "x", {"x"}, 0},
    {"cut first character", 0x401, 3000001, {}, {"", SC_HIRAGANA + "bc"}, 3000000, SC_HIRAGANA, {SC_HIRAGANA, "bc"}, 0},
    {"cut first character of empty", 0x401, 3000001, {}, {"", ""}, 3000000, "", {"", ""}, 0},
    {"cut first character of a code", 0x401, 3000001, {}, {"", "\x01\x02\x01z"}, 3000000, "\x01\x02\x01", {"\x01\x02\x01", "z"}, 0},
    {"cut first character of a bad byte", 0x401, 3000001, {}, {"", "\x80z"}, 3000000, "\x80", {"\x80", "z"}, 1},
    {"cut last character", 0x40101, 3000001, {}, {"", "abc"}, 3000000, "c", {"c", "ab"}, 0},
    {"cut last character wide", 0x40101, 3000001, {}, {"", "a" + SC_HIRAGANA}, 3000000, SC_HIRAGANA, {SC_HIRAGANA, "a"}, 0},
    {"cut last character of empty", 0x40101, 3000001, {}, {"", ""}, 3000000, "", {"", ""}, 0},
    {"cut last character indirect", 0x40102, 2000005, {}, {"", "", "xy"}, 3000000, "y", {"y", "", "x"}, 0},
    {"delete", 0x800, 0, {"a"}, {"banana"}, 3000000, "bnn", {}, 0},
    {"delete empty", 0x800, 0, {""}, {"banana"}, 3000000, "banana", {}, 0},
    {"replace", 0x900, 0, {"a", "aa"}, {"banana"}, 3000000, "baanaanaa", {}, 0},
    {"replace expands the replacement", 0x900, 0, {"n", "\\EN"}, {"banana"}, 3000000, "ba[N]a[N]a", {}, 0},
    {"before", 0xA00, 0, {"n"}, {"banana"}, 3000000, "ba", {}, 0},
    {"after", 0xB00, 0, {"n"}, {"banana"}, 3000000, "ana", {}, 0},
    {"before not found", 0xA00, 0, {"x"}, {"banana"}, 3000000, "<<NotFound>>", {}, 0},
    {"after empty", 0xB00, 0, {""}, {"banana"}, 3000000, "<<NotFound>>", {}, 0},
    {"before line end", 0xA00, 0, {"\r\n"}, {"ab\ncd"}, 3000000, "ab", {}, 0},
    {"search skips codes", 0xA00, 0, {"A"}, {std::string("\x01\x03\x05" "AxA")}, 3000000, std::string("\x01\x03\x05" "Ax"), {}, 0},
    {"to escapes", 0x40000, 0, {std::string("a\x01\x02\x01" "b")}, {}, 3000000, "a\\b", {}, 0},
    {"other operation assigns", 0xC00, 0, {"q"}, {"old"}, 3000000, "q", {}, 0},
    {"indirect target", SC_INDIRECT_TARGET, 2000005, {"via"}, {}, 2000006, "via", {}, 0},
    {"common self text", 0x000, 0, {"mine"}, {}, 1600007, "mine", {}, 0},
};

TEST_F(StringCommandTest, Rows) {
    for (const StringCommandRow& row : STRING_COMMAND_ROWS) {
        SCOPED_TRACE(row.Name);
        // Each row starts from a fresh store, so no row sees variables written by an earlier one
        // and the rows can be reordered.
        InitVariableStore();
        RegisterVariableCommandHandlers();
        VariableStore.StringVariables = row.Start;
        // 2000005 points to string 2 for the indirect source rows, and 2000006 points to string 0
        // for the indirect target rows.
        WriteVariableInt(2000005, 3000002);
        WriteVariableInt(2000006, 3000000);
        // Cleared after the preparing writes, so the count compared below belongs to the command
        // alone.
        Errors().clear();
        int32_t target = row.Target;
        // Indirect rows go through 2000006 and are checked at 3000000, the variable it points to.
        // Their source is the text, so the third integer is passed as 0.
        if (row.Option & SC_INDIRECT_TARGET) {
            EXPECT_EQ(Run(2000006, row.Option, 0, row.Texts), COMMAND_DONE);
            target = 3000000;
        } else {
            EXPECT_EQ(Run(row.Target, row.Option, row.Third, row.Texts), COMMAND_DONE);
        }
        EXPECT_EQ(int32_t(Errors().size()), row.Errors);
        // The common self id is only valid inside the runner's common event, so the result is read
        // under its full id.
        if (target == 1600007) target = 15000207;
        // Number targets are compared as decimal text, which lets one Expected field serve both
        // kinds: "12abc" stored in a number reads back as "12".
        if (IsNumericVariableId(target)) EXPECT_EQ(std::to_string(ReadVariableInt(target)), row.Expected);
        else EXPECT_EQ(ReadVariableString(target), row.Expected);
        for (size_t i = 0; i < row.After.size(); ++i) EXPECT_EQ(ReadVariableString(3000000 + int32_t(i)), row.After[i]) << i;
    }
}

// An input is begun only when none is running, and its outcome is kept on the runner. Appending
// (0x100) passes the target's present text as the initial text with codes turned back to escapes,
// while the runner keeps the text with its codes. Without it there is no initial text and
// TextInputKeepsOnEnd is 0.
TEST_F(StringCommandTest, TextInputStartsOnceAndWaitsForAnother) {
    BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = 250;
    VariableStore.StringVariables = {std::string("pre\x01\x02\x01")};
    EXPECT_EQ(Run(3000000, SC_SOURCE_INPUT | 0x100 | 0x2000, 2), COMMAND_DONE);
    ASSERT_EQ(inputs_.size(), 1u);
    // The length handed on is not the third integer itself. At data version 250 a 2 gives 4 and
    // 10000 gives 5000; at version 229, set further down, 100 gives 150.
    EXPECT_EQ(inputs_[0].Length, 4);
    EXPECT_FALSE(inputs_[0].Cancel);
    EXPECT_EQ(inputs_[0].Initial, "pre\\");
    EXPECT_EQ(runner_.TextInputHandle, 77);
    EXPECT_EQ(runner_.TextInputTarget, 3000000);
    EXPECT_EQ(runner_.TextInputText, std::string("pre\x01\x02\x01"));
    EXPECT_EQ(runner_.TextInputKeepsOnEnd, 1);
    EXPECT_EQ(RuntimeState.TextInputValue, 1);
    EXPECT_EQ(SystemState.TextInputState, 1);
    // Until the input ends the target holds the empty text.
    EXPECT_EQ(VariableStore.StringVariables[0], "");
    // While an input runs the command answers COMMAND_NOT_DONE and begins nothing, so the count of
    // inputs stays at one.
    inputRunning_ = true;
    EXPECT_EQ(Run(3000000, SC_SOURCE_INPUT, 10), COMMAND_NOT_DONE);
    EXPECT_EQ(inputs_.size(), 1u);
    inputRunning_ = false;
    // Option 0x1000 lets the input be cancelled; the first run, with 0x2000 in its place, did not.
    EXPECT_EQ(Run(3000000, SC_SOURCE_INPUT | 0x1000, 10000), COMMAND_DONE);
    EXPECT_EQ(inputs_.back().Length, 5000);
    EXPECT_TRUE(inputs_.back().Cancel);
    EXPECT_EQ(inputs_.back().Initial, "<none>");
    EXPECT_EQ(runner_.TextInputKeepsOnEnd, 0);
    BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = 229;
    Run(3000000, SC_SOURCE_INPUT, 100);
    EXPECT_EQ(inputs_.back().Length, 150);
}

TEST_F(StringCommandTest, Registered) {
    RegisterVariableCommandHandlers();
    EXPECT_EQ(FindCommandRow(122)->Handler, &RunStringOperationCommand);
}

// ---- Files, folders and queries in a temporary program folder ---------------

class StringFileCommandTest : public StringCommandTest {
protected:
    void SetUp() override {
        StringCommandTest::SetUp();
        // The folder carries the name of the running test, so tests of this fixture do not share
        // files.
        folder_ = TestPlatform_MakeTempDirectory("stringfile-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The hook hands out the folder with forward slashes and one at the end. It reads a static
        // copy, since its lambda captures nothing.
        programFolder_ = folder_.generic_string() + "/";
        StringCommandHooks.ProgramFolder = [] { return programFolder_; };
    }
    void TearDown() override {
        std::filesystem::remove_all(folder_);
        StringCommandTest::TearDown();
    }
    // Missing parent folders are made first, and binary mode keeps "\n" and zero bytes as given on
    // every platform.
    void Put(const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories((folder_ / name).parent_path());
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string, so an expected text should not be
    // empty if the test is to prove that the file exists.
    std::string Get(const std::string& name) {
        std::ifstream in(folder_ / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::filesystem::path folder_;
    static inline std::string programFolder_;
};

// Operation 0x500 reads a file as text: a UTF-8 signature is dropped and the text ends at the
// first zero byte. A missing file or an unknown query yields "<NoFile>" without an error.
TEST_F(StringFileCommandTest, ReadsTextFiles) {
    Put("a.txt", "line1\nline2");
    Put("bom.txt", "\xEF\xBB\xBF" "utf");
    // The length 7 is given because the literal has a zero byte inside; without it the string
    // would stop after "be".
    Put("zero.txt", std::string("be\0fore", 7));
    Put("esc.txt", "\\Einner");
    Run(3000000, 0x500, 0, {"a.txt"});
    EXPECT_EQ(VariableStore.StringVariables[0], "line1\nline2");
    Run(3000000, 0x500, 0, {"bom.txt"});
    EXPECT_EQ(VariableStore.StringVariables[0], "utf");
    Run(3000000, 0x500, 0, {"zero.txt"});
    EXPECT_EQ(VariableStore.StringVariables[0], "be");
    Run(3000000, 0x500, 0, {"esc.txt"});  // escape codes in the file take effect
    EXPECT_EQ(VariableStore.StringVariables[0], "[inner]");
    Run(3000000, 0x500, 0, {"missing.txt"});
    EXPECT_EQ(VariableStore.StringVariables[0], "<NoFile>");
    Run(3000000, 0x500, 0, {"<<NO_SUCH_QUERY>>"});
    EXPECT_EQ(VariableStore.StringVariables[0], "<NoFile>");
    // Operation 0xE00 encodes the raw bytes as Base64, so the same file is not cut at its zero
    // byte: "be\0", "for" and "e" become YmUA, Zm9y and ZQ==.
    Run(3000000, 0xE00, 0, {"zero.txt"});
    EXPECT_EQ(VariableStore.StringVariables[0], "YmUAZm9yZQ==");
    EXPECT_TRUE(Errors().empty());
}

// Any ".." part is refused, even in "a/../b.txt", which would stay inside the folder. A refusal
// leaves the target as it was, unlike a missing file, which overwrites it with "<NoFile>".
TEST_F(StringFileCommandTest, ReadRefusesPathsOutsideTheFolder) {
    VariableStore.StringVariables = {"kept"};
    for (const char* path : {"../a.txt", "C:/a.txt", "/etc/passwd", "\\x.txt", "a/../b.txt"}) {
        Errors().clear();
        Run(3000000, 0x500, 0, {path});
        EXPECT_EQ(VariableStore.StringVariables[0], "kept") << path;
        EXPECT_EQ(Errors().size(), 1u) << path;
        Run(3000000, 0xE00, 0, {path});
        EXPECT_EQ(VariableStore.StringVariables[0], "kept") << path;
    }
    // Outside test play the refusal is silent.
    testPlay_ = false;
    Errors().clear();
    Run(3000000, 0x500, 0, {"../a.txt"});
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(VariableStore.StringVariables[0], "kept");
}

// Operation 0x600 writes the target's text to the named file and makes missing folders. Each "\n"
// goes out as "\r\n", and a fifth integer of 1 puts the UTF-8 signature in front.
TEST_F(StringFileCommandTest, WritesWithCrLfAndSignature) {
    VariableStore.StringVariables = {"a\nb"};
    Run(3000000, 0x600, 0, {"out/sub/w.txt"});
    EXPECT_EQ(Get("out/sub/w.txt"), "a\r\nb");
    EXPECT_EQ(VariableStore.StringVariables[0], "a\nb");  // the target is left alone
    Run(3000000, 0x600, 0, {"bom.txt"}, {1});
    EXPECT_EQ(Get("bom.txt"), "\xEF\xBB\xBF" "a\r\nb");
    Run(3000000, 0x600, 0, {"BasicData/x.txt"});
    EXPECT_EQ(Get("BasicData/x.txt"), "a\r\nb");
    EXPECT_TRUE(Errors().empty());
}

// Refusals differ in when they report. An empty path, a leading slash or backslash, a % name and
// the protected BasicData files report an error even outside test play; "../" and a drive letter
// are silent there. The BasicData check ignores case and also finds the folder deeper in the path,
// yet an ordinary name such as BasicData/x.txt can be written.
TEST_F(StringFileCommandTest, WriteRefusals) {
    VariableStore.StringVariables = {"content"};
    struct Row {
        const char* Path;
        bool TestPlay;
        size_t Errors;
    };
    const Row rows[] = {
        {"", true, 1}, {"", false, 1}, {"../x.txt", true, 1}, {"../x.txt", false, 0}, {"C:x.txt", false, 0},
        {"/x.txt", false, 1}, {"\\x.txt", false, 1}, {"%TEMP%x", false, 1},
        {"basicdata/Game.dat", false, 1}, {"New/BASICDATA/a.Project", false, 1},
    };
    for (const Row& row : rows) {
        testPlay_ = row.TestPlay;
        Errors().clear();
        Run(3000000, 0x600, 0, {row.Path});
        EXPECT_EQ(Errors().size(), row.Errors) << row.Path;
    }
    // Nothing was written and no folder was made for a refused path.
    EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

// Operation 0x700 joins the names of files and folders with "\n". b.txt is made before a.txt, so
// the expected order is that of the names and not of creation. An empty path lists the program
// folder itself. Naming a file gives "<<ERROR>>", whereas a missing or refused folder reports an
// error and keeps the target.
TEST_F(StringFileCommandTest, ListsFolders) {
    Put("list/b.txt", "");
    Put("list/a.txt", "");
    std::filesystem::create_directories(folder_ / "list/dir");
    std::filesystem::create_directories(folder_ / "empty");
    // The working directory is compared afterwards, since a listing that changed it would disturb
    // later relative paths.
    const auto before = std::filesystem::current_path();
    Run(3000000, 0x700, 0, {"list"});
    EXPECT_EQ(VariableStore.StringVariables[0], "a.txt\nb.txt\ndir");
    EXPECT_EQ(std::filesystem::current_path(), before);
    Run(3000000, 0x700, 0, {"empty"});
    EXPECT_EQ(VariableStore.StringVariables[0], "");
    Run(3000000, 0x700, 0, {""});
    EXPECT_EQ(VariableStore.StringVariables[0], "empty\nlist");
    Run(3000000, 0x700, 0, {"list/a.txt"});
    EXPECT_EQ(VariableStore.StringVariables[0], "<<ERROR>>");
    EXPECT_TRUE(Errors().empty());
    VariableStore.StringVariables[0] = "kept";
    Run(3000000, 0x700, 0, {"nothing"});
    EXPECT_EQ(Errors().size(), 1u);
    Run(3000000, 0x700, 0, {"../"});
    EXPECT_EQ(Errors().size(), 2u);
    EXPECT_EQ(VariableStore.StringVariables[0], "kept");
}

TEST_F(StringFileCommandTest, Queries) {
    Put("here.txt", "x");
    StringCommandHooks.MapEventIdFromName = [](const std::string& name) { return name == "door" ? 7 : -1; };
    StringCommandHooks.MapEventNameFromId = [](int32_t id, std::string* name) {
        if (id != 7) return false;
        *name = "door";
        return true;
    };
    // This hook accepts any index, so the "<<NotFound>>" expected for 32 and -1 must come from the
    // command's own range check.
    StringCommandHooks.TileFileName = [](int32_t index, std::string* name) {
        *name = "tile" + std::to_string(index);
        return true;
    };
    // Position 0 is a tile, position 1 has file names and anything above 1 fails. Tile 5 is
    // reported as "<TILE>37", which is 5 + 32.
    StringCommandHooks.MapEventGraphic = [](int32_t position, int32_t* tile, std::string* names) {
        if (position > 1) return false;
        *tile = position == 0 ? 5 : -1;
        *names = "chara.png\nover.png";
        return true;
    };
    StringCommandHooks.SoundLengthMs = [](const std::string& path) { return path == "bgm.ogg" ? 1234 : -1; };
    StringCommandHooks.CommonEventIdFromName = [](const std::string& name) { return name == "walk" ? 3 : -1; };
    struct Row {
        const char* Query;
        const char* Answer;
    };
    // Queries share operation 0x500 with file reading; the part after >> is their argument. In the
    // width row, a counts 1, the three-byte character 2, the backslash 1 and b 1, which makes 5.
    const Row rows[] = {
        {"<<GET_FILE_EXIST>>here.txt", "1"},
        {"<<GET_FILE_EXIST>>none.txt", "0"},
        {"<<GET_FILE_EXIST>>../here.txt", "0"},
        {"<<GET_FILE_EXIST>>/here.txt", "0"},
        {"<<GET_SOUNDTIME>>bgm.ogg", "1234"},
        {"<<GET_SOUNDTIME>>none.ogg", "-1"},
        {"<<GET_SOUNDTIME>>C:/bgm.ogg", "-1"},
        {"<<GET_MAPEVENT_ID_FROM_NAME>>door", "7"},
        {"<<GET_MAPEVENT_ID_FROM_NAME>>wall", "-1"},
        {"<<GET_MAPEVENT_NAME_FROM_ID>>7", "door"},
        {"<<GET_MAPEVENT_NAME_FROM_ID>>8", "<<NotFound>>"},
        {"<<GET_COMMONEVENT_ID_FROM_NAME>>walk", "3"},
        {"<<GET_COMMONEVENT_ID_FROM_NAME>>run", "-1"},
        {"<<GET_FILENAME_FROM_PICTURE>>3", "<<NotFound>>"},
        {"<<GET_TILE_FILENAME>>31", "tile31"},
        {"<<GET_TILE_FILENAME>>32", "<<NotFound>>"},
        {"<<GET_TILE_FILENAME>>-1", "<<NotFound>>"},
        {"<<GET_MAPEV_FILENAME>>0", "<TILE>37"},
        {"<<GET_MAPEV_FILENAME>>1", "chara.png\nover.png"},
        {"<<GET_MAPEV_FILENAME>>2", "<<NotFound>>"},
        // Backslashes count as one column, line ends as none.
        {"<<GET_STRING_WIDTH_COUNT>>a\xE3\x81\x82\\\r\nb\n", "5"},
        {"<<GET_STRING_WIDTH_COUNT>>\x01\x02\x01", "1"},
    };
    for (const Row& row : rows) {
        Run(3000000, 0x500, 0, {row.Query});
        EXPECT_EQ(VariableStore.StringVariables[0], row.Answer) << row.Query;
    }
    // An answer can also go into a number variable, where the text "-1" is stored as -1.
    Run(2000000, 0x500, 0, {"<<GET_SOUNDTIME>>none.ogg"});
    EXPECT_EQ(ReadVariableInt(2000000), -1);
    EXPECT_TRUE(Errors().empty());
}

}  // namespace

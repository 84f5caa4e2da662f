// Saving and loading through the save manager on a small game folder: file
// names, the cache by path, single values, files of another game, of a newer
// format and damaged ones, a write that fails at any step (the old save
// stays whole), the disk's free space, the flush, and loads into the
// running game and as a replay.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Support/TestPlatform.h"
#include "data/BasicInfo.h"
#include "data/DatabaseLoad.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "data/SaveHooks.h"
#include "data/SaveManager.h"
#include "game/data/FailureRecorder.h"
#include "game/data/SaveSample.h"
#include "game/startup/StartupTestGame.h"
#include "interpreter/VariableCommands.h"
#include "lang/MessageLookup.h"
#include "common/GameGlobals.h"
#include "common/GameRandom.h"

namespace fs = std::filesystem;

namespace {

// Identifiers count up from here through the first variable bank: NORMAL_VARIABLE_0 + 3 reaches
// VariableBanks[0][3] of the save that is asked.
constexpr int32_t NORMAL_VARIABLE_0 = 2000000;
// Reads 1 for a slot that holds a save and 0 for one that is missing or was found damaged.
constexpr int32_t SAVED_DATA_FLAG = 9000024;
constexpr const char* PREFIX = SAVE_FILE_DEFAULT_PREFIX;

// What the save manager's neighbours were asked to do, in order.
std::vector<std::string>& HookCalls() {
    // A local static, because the hooks in RecordHooks capture nothing and need a place they can
    // reach. It outlives each test, so SetUp empties it, and a test that loads more than once
    // empties it in between.
    static std::vector<std::string> calls;
    return calls;
}

// The file calls counted and failed on demand.
struct SaveFileFaults {
    // Counts attempts, not successes: Open raises it before it decides whether to fail, so a
    // refused open still counts as one.
    static inline int32_t Opens = 0;
    // The one step that is to fail, by the names used below: "open", "write", "flush", "close" or
    // "replace".
    static inline const char* Failing = "";
    // What FreeBytes answers. With the -1 that SetUp leaves here saves go through, so a negative
    // answer does not count as a full disk.
    static inline int64_t Free = -1;
    // Compared as a std::string, so the characters decide and not the address of the literal.
    static bool Fails(const char* step) { return std::string(Failing) == step; }
    static void* Open(const std::string& path) {
        ++Opens;
        return Fails("open") ? nullptr : LibrarySaveFileCalls.OpenWrite(path);
    }
    // A failed write still puts half the bytes in the temporary file.
    static bool Write(void* file, const void* data, size_t bytes) {
        if (!Fails("write")) return LibrarySaveFileCalls.Write(file, data, bytes);
        // Half of the bytes really reach the disk, so that a check for a leftover temporary file
        // has something to find. A block of 1000 bytes leaves 500.
        LibrarySaveFileCalls.Write(file, data, bytes / 2);
        return false;
    }
    static bool Flush(void* file) { return !Fails("flush") && LibrarySaveFileCalls.Flush(file); }
    // The library closes the file first and the failure is reported afterwards. With the operands
    // the other way round a failing close would leave the handle open, and the temporary file
    // might then not be removable.
    static bool Close(void* file) { return LibrarySaveFileCalls.Close(file) && !Fails("close"); }
    // A failing step never reaches the library, so the file under the final name is not touched.
    static bool Replace(const std::string& from, const std::string& to) {
        return !Fails("replace") && LibrarySaveFileCalls.Replace(from, to);
    }
    // The folder of the latest question. SetUp does not reset it, so it means something only right
    // after a save.
    static inline std::string FreeAskedFor;
    static int64_t FreeBytes(const std::string& folder) {
        FreeAskedFor = folder;
        return Free;
    }
    static uint32_t Seconds() { return 123456; }
};

// Stands in for a started game: the save manager works on global state, so SetUp builds a small
// game folder and fills those globals from it, and TearDown puts them back for the suites that
// follow. Between the two, file calls go through SaveFileFaults and messages through the recorder.
class SaveManagerTest : public StartupTestGame {
protected:
    void SetUp() override {
        StartupTestGame::SetUp();
        WriteGame();
        // Relative names such as "Data/BasicData/Game.dat" below are looked up from here, so this
        // comes before the first read.
        fs::current_path(Folder);
        // The slash at the end matters: PathOf appends the name directly.
        ProgramFolder = Folder.generic_string() + "/";
        GameFolder = "Data/";
        DataFolder = ProgramFolder + GameFolder;
        // Brings in the game's title, which PutSave writes into its files and the reader compares
        // with the one in a save.
        ReadBasicInfoFile("Data/BasicData/Game.dat", false);
        LoadAllDatabases(false);
        // Ten normal variables.
        SystemDatabase.tables[VARIABLE_BANK_FIRST_TYPE].entries.resize(10);
        BuildDatabaseNameIndex();
        ResizeCommonEventList(2);
        InstallGameLinks();
        InitSystemState(SystemState);
        // From here on the tests index VariableBanks[0] directly, up to entry 4, so the ten normal
        // variables have to be set up before this call.
        InitVariableStore();
        RegisterVariableCommandHandlers();
        // A new manager holds no cached saves, no remembered missing files and nothing pending.
        // Tests do the same halfway through to force the next read to the disk.
        SaveManager = Game_SaveManager();
        // Made before RenameFile is set below, so that nothing its constructor does can undo that
        // setting.
        Recorder = std::make_unique<FailureRecorder>();
        // Renames go to the disk.
        FailureHooks.RenameFile = DefaultFailureHooks.RenameFile;
        SaveFileFaults::Opens = 0;
        SaveFileFaults::Failing = "";
        SaveFileFaults::Free = -1;
        // Filled by position, so the order has to follow the fields of the struct. Remove stays
        // the library's own: the checks that no temporary file is left depend on a real removal.
        SaveFileCalls = {SaveFileFaults::FreeBytes, SaveFileFaults::Open,  SaveFileFaults::Write,
                         SaveFileFaults::Flush,     SaveFileFaults::Close, SaveFileFaults::Replace,
                         LibrarySaveFileCalls.Remove, SaveFileFaults::Seconds};
        HookCalls().clear();
    }
    void TearDown() override {
        // The library's calls come back before anything else is taken down, so later file work is
        // neither counted nor failed.
        SaveFileCalls = LibrarySaveFileCalls;
        SaveManager = Game_SaveManager();
        Recorder.reset();
        DestroySystemState(SystemState);
        // Set up again after being destroyed, so the next suite finds a usable state and not a
        // released one.
        InitSystemState(SystemState);
        VariableStore = Game_VariableStore();
        ActiveMap = Game_ActiveMap();
        Player = Game_Player();
        ClearPictureList(true);
        SystemDatabase = UserDatabase = ChangeableDatabase = Game_Database();
        BasicInfo = Game_BasicInfo();
        InputReplay = Game_InputReplay();
        TestPlayFlag = 0;
        StartupTestGame::TearDown();
    }

    static std::string PathOf(const std::string& name) { return ProgramFolder + name; }
    static std::string Bytes(const std::string& name) { return TestPlatform_ReadFile(PathOf(name)); }
    // Takes a name relative to the game folder, unlike FileBytes, which wants the whole path.
    void PutFile(const std::string& name, const std::vector<uint8_t>& bytes) { Write(name, bytes); }
    static std::vector<std::string> Errors() { return FailureRecorder::Errors(); }
    // A save of this game's title written by the writer itself.
    void PutSave(const std::string& name, Game_SaveSnapshot snapshot, const std::string& title = "") {
        // Without a title the one read from Game.dat is used, which the reader accepts; passing
        // another makes a save of another game. The fixed clock value of 1000 keeps the header the
        // same from run to run.
        PutFile(name, SaveSampleFile(snapshot, 1000, title.empty() ? BasicInfo.Texts[BASIC_TEXT_TITLE] : title));
    }
    // Every hook records its name; the other steps are the game's.
    static void RecordHooks() {
        // Filled by position: two entries of the same type in the wrong order would still compile
        // and record each other's names. The last one hands back a text and records nothing, so it
        // never shows up in HookCalls.
        SaveHooks = {
            [] { HookCalls().push_back("DropMapEvents"); },
            [] { HookCalls().push_back("ForgetRunningInterpreter"); },
            [] { HookCalls().push_back("StopMusic"); },
            [] { HookCalls().push_back("ReleaseGraphics"); },
            [] { HookCalls().push_back("RequestSceneRebuild"); },
            [] { HookCalls().push_back("ResetFonts"); },
            [] { HookCalls().push_back("ReloadCommonEvents"); },
            [](int32_t, int32_t) { HookCalls().push_back("ReleaseSavedSounds"); },
            [] { HookCalls().push_back("ApplyLoadedState"); },
            [] { HookCalls().push_back("RestartFromTitle"); },
            [] { return std::string("location"); },
        };
    }
    // A pointer, so that the recorder lives from SetUp to TearDown and not as long as the fixture
    // object.
    std::unique_ptr<FailureRecorder> Recorder;
};

// The default prefix takes the slot as at least two digits, so 3 becomes 03 and 12 stays 12. A
// name of one's own is used as it is, below the program folder.
TEST_F(SaveManagerTest, FileNames) {
    EXPECT_EQ(SaveFilePath(3, PREFIX), PathOf("Save/SaveData03.sav"));
    EXPECT_EQ(SaveFilePath(12, PREFIX), PathOf("Save/SaveData12.sav"));
    EXPECT_EQ(SaveFilePath(0, "a/b.dat"), PathOf("a/b.dat"));
    EXPECT_EQ(SaveFilePath(-1, PREFIX), "");
    // The longest name taken has 255 characters; at 256 the path comes back empty, as it does for
    // a negative slot.
    EXPECT_EQ(SaveFilePath(0, std::string(256, 'a')), "");
    EXPECT_EQ(SaveFilePath(0, std::string(255, 'a')), PathOf(std::string(255, 'a')));
    // Saving takes a negative slot into the name.
    ASSERT_TRUE(SaveGame(-1, PREFIX));
    // The two places are already filled by "-1", so no zero is added.
    EXPECT_TRUE(fs::exists(PathOf("Save/SaveData-1.sav")));
}

// The file of a save as bytes.
std::vector<uint8_t> FileBytes(const std::string& path) {
    // Expects a whole path, as PathOf gives it.
    const std::string bytes = TestPlatform_ReadFile(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST_F(SaveManagerTest, SavingMakesTheFolderAndAWholeFile) {
    VariableStore.VariableBanks[0][3] = 33;
    ASSERT_TRUE(SaveGame(1, PREFIX));
    EXPECT_EQ(SystemState.LastSaveSlot, 1);
    std::vector<uint8_t> file = FileBytes(PathOf("Save/SaveData01.sav"));
    Game_SaveSnapshot read;
    // Decoded straight from the bytes, without the manager, so that its cache cannot hide a wrong
    // file.
    ASSERT_EQ(ReadSaveFileBytes(file, read, &BasicInfo.Texts[BASIC_TEXT_TITLE], false, nullptr), Game_SaveReadResult::Read);
    EXPECT_EQ(read.Variables.VariableBanks[0][3], 33);
    EXPECT_FALSE(fs::exists(PathOf("Save/SaveData01.sav.tmp")));
    // Read back through the manager from the disk.
    SaveManager = Game_SaveManager();
    EXPECT_EQ(ReadSaveFileNumber(1, NORMAL_VARIABLE_0 + 3, PREFIX), 33);
    EXPECT_EQ(ReadSaveFileNumber(1, SAVED_DATA_FLAG, PREFIX), 1);
    // Slot 2 was never saved, which shows that the 1 above comes from the file and not from the
    // identifier.
    EXPECT_EQ(ReadSaveFileNumber(2, SAVED_DATA_FLAG, PREFIX), 0);
}

TEST_F(SaveManagerTest, NamesLeavingTheGameFolderAreRefused) {
    // A step up at the start, a drive letter, and a step up in the middle, which is refused even
    // though it would end inside the game folder.
    for (const char* name : {"../x.sav", "C:/x.sav", "a/../x.sav"}) {
        EXPECT_FALSE(SaveGame(0, name)) << name;
    }
    // Outside test play the refusal is silent; with TestPlayFlag set the same refusal gives one
    // message.
    EXPECT_TRUE(Errors().empty());
    TestPlayFlag = 1;
    RecordHooks();
    EXPECT_FALSE(SaveGame(0, "../x.sav"));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], LookupMessageText(u"[セーブ処理] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"));
    // The name is refused before the file is opened, so no call above got as far as the disk.
    EXPECT_EQ(SaveFileFaults::Opens, 0);
}

// The save reports success all the same, so a replayed game sees the same result as the recorded
// one would from a save that worked. Not even the folder is made.
TEST_F(SaveManagerTest, DuringAReplaySavingWritesNothing) {
    ReplayMode = 1;
    EXPECT_TRUE(SaveGame(1, PREFIX));
    EXPECT_FALSE(fs::exists(PathOf("Save")));
}

// A write to a save changes the copy in the cache and marks it pending; reads are answered from
// that copy, and FlushPendingSaves later writes the file once, however many values changed.
TEST_F(SaveManagerTest, ValuesWrittenToAMissingSaveAreReadAtOnceAndWrittenAtTheFlush) {
    WriteSaveFileNumber(7, NORMAL_VARIABLE_0, 5, PREFIX);
    WriteSaveFileNumber(7, NORMAL_VARIABLE_0 + 1, 6, PREFIX);
    WriteSaveFileString(7, VARIABLE_ID_STRING + 2, "text", PREFIX);
    EXPECT_EQ(ReadSaveFileNumber(7, NORMAL_VARIABLE_0, PREFIX), 5);
    EXPECT_EQ(ReadSaveFileString(7, VARIABLE_ID_STRING + 2, PREFIX), "text");
    EXPECT_FALSE(fs::exists(PathOf("Save/SaveData07.sav")));
    EXPECT_TRUE(FlushPendingSaves());
    // Three writes, one file write.
    EXPECT_EQ(SaveFileFaults::Opens, 1);
    EXPECT_TRUE(fs::exists(PathOf("Save/SaveData07.sav")));
    EXPECT_EQ(ReadSaveFileNumber(7, SAVED_DATA_FLAG, PREFIX), 1);
    // The saved values, read from the disk again; nothing left to write.
    SaveManager = Game_SaveManager();
    // The value 6 can only come from the file now, since the manager was replaced.
    EXPECT_EQ(ReadSaveFileNumber(7, NORMAL_VARIABLE_0 + 1, PREFIX), 6);
    EXPECT_TRUE(FlushPendingSaves());
    EXPECT_EQ(SaveFileFaults::Opens, 1);
    // The live game is untouched by all of it.
    EXPECT_EQ(VariableStore.VariableBanks[0][0], 0);
    EXPECT_TRUE(VariableStore.StringVariables.empty());
}

// Both outcomes of a read are kept: the contents of a file that was there, and the fact that one
// was not.
TEST_F(SaveManagerTest, TheCacheReadsAFileOnceAndRemembersAMissingOne) {
    VariableStore.VariableBanks[0][1] = 10;
    ASSERT_TRUE(SaveGame(1, PREFIX));
    // Drops whatever the save itself left in the cache, so that the next read has to open the
    // file.
    SaveManager = Game_SaveManager();
    EXPECT_EQ(ReadSaveFileNumber(1, NORMAL_VARIABLE_0 + 1, PREFIX), 10);
    // Gone from the disk: the nine reads that follow come from the cache.
    const std::vector<uint8_t> saved = FileBytes(PathOf("Save/SaveData01.sav"));
    fs::remove(PathOf("Save/SaveData01.sav"));
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(ReadSaveFileNumber(1, NORMAL_VARIABLE_0 + 1, PREFIX), 10);
    // A missing file stays missing until a load into the game clears the
    // cache.
    EXPECT_EQ(ReadSaveFileNumber(2, NORMAL_VARIABLE_0 + 1, PREFIX), 0);
    // The file appears after slot 2 was noted as missing, so the read below still gives 0 and even
    // a load that is not into the running game fails.
    PutFile("Save/SaveData02.sav", saved);
    EXPECT_EQ(ReadSaveFileNumber(2, NORMAL_VARIABLE_0 + 1, PREFIX), 0);
    EXPECT_FALSE(LoadSaveFile(2, false, false, PREFIX));
    // Forgets the note about slot 2; the next read finds the copied file and its 10.
    SaveManager.Clear();
    EXPECT_EQ(ReadSaveFileNumber(2, NORMAL_VARIABLE_0 + 1, PREFIX), 10);
}

TEST_F(SaveManagerTest, ChangeableCellsAreTheSavesOwn) {
    constexpr int32_t CELL = VARIABLE_ID_CHANGEABLE_DATABASE;  // type 0, entry 0, field 0
    ChangeableDatabase.tables[0].fieldCodes = {1000};
    // A single entry whose first number is 41, the cell that CELL stands for.
    ChangeableDatabase.tables[0].entries = {{{41}, {}}};
    ASSERT_TRUE(SaveGame(1, PREFIX));
    // Changed in the running game after the save, so a read that looked there by mistake would
    // give 0 and not 41.
    ChangeableDatabase.tables[0].entries[0].ints[0] = 0;
    SaveManager = Game_SaveManager();
    EXPECT_EQ(ReadSaveFileNumber(1, CELL, PREFIX), 41);
    WriteSaveFileNumber(1, CELL, 42, PREFIX);
    EXPECT_EQ(ReadSaveFileNumber(1, CELL, PREFIX), 42);
    EXPECT_EQ(ChangeableDatabase.tables[0].entries[0].ints[0], 0);
}

// A negative slot reads as 0, or as an error text where a string is asked for, and a write to it
// is dropped.
TEST_F(SaveManagerTest, RefusedSlotsAndIdentifiers) {
    EXPECT_EQ(ReadSaveFileNumber(-1, NORMAL_VARIABLE_0, PREFIX), 0);
    EXPECT_EQ(ReadSaveFileString(-1, VARIABLE_ID_STRING, PREFIX),
              std::string(LookupMessageText(u"ERROR -1番目以下のデータを読みに行っています")));
    EXPECT_FALSE(LoadSaveFile(-1, false, false, PREFIX));
    // The running event's self variables mean nothing in a save.
    WriteSaveFileNumber(3, 1100005, 9, PREFIX);
    WriteSaveFileNumber(3, 1600001, 9, PREFIX);
    WriteSaveFileString(3, 1600005, "x", PREFIX);
    WriteSaveFileNumber(-1, NORMAL_VARIABLE_0, 9, PREFIX);
    EXPECT_EQ(ReadSaveFileNumber(3, 1100005, PREFIX), 0);
    EXPECT_EQ(ReadSaveFileString(3, 1600005, PREFIX), "");
    FlushPendingSaves();
    // A refused write marks nothing as pending. If one did, this flush would create a save file
    // for slot 3.
    EXPECT_EQ(SaveFileFaults::Opens, 0);
    EXPECT_FALSE(fs::exists(PathOf("Save")));
}

TEST_F(SaveManagerTest, ASaveOfAnotherGameOrANewerFormatIsRenamed) {
    PutSave("Save/SaveData01.sav", SaveSampleSnapshot(), "Other Title");
    // Takes the name the refused save would get, so the rename has to move on to the next free
    // one, which has an x added.
    PutFile("Save/SaveData01.sav.anotherGame", {1});
    EXPECT_FALSE(LoadSaveFile(1, false, false, PREFIX));
    EXPECT_TRUE(fs::exists(PathOf("Save/SaveData01.sav.anotherGamex")));
    EXPECT_FALSE(fs::exists(PathOf("Save/SaveData01.sav")));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], LookupMessageText(u"【セーブエラー】"));
    // A newer format: the same suffix.
    std::vector<uint8_t> plain = SaveSampleUnscrambled(SaveSampleFile(SaveSampleSnapshot(), 1000, BasicInfo.Texts[0]));
    // The low byte of the format. The title's length stands at 21 and 22, the title begins at 23
    // and ends with a zero byte: for a title of 4 bytes this is 21 + 2 + 4 + 1 = 28. The value 140
    // is one above the current format, 139.
    plain[21 + 2 + BasicInfo.Texts[0].size() + 1] = 140;
    PutFile("Save/SaveData02.sav", SaveSampleRescrambled(plain));
    EXPECT_FALSE(LoadSaveFile(2, false, false, PREFIX));
    EXPECT_TRUE(fs::exists(PathOf("Save/SaveData02.sav.anotherGame")));
    EXPECT_EQ(Errors().size(), 2u);
}

TEST_F(SaveManagerTest, ADamagedSaveIsReportedRenamedAndTheGameGoesOn) {
    const std::vector<uint8_t> good = SaveSampleFile(SaveSampleSnapshot(), 1000, BasicInfo.Texts[0]);
    std::vector<uint8_t> flipped = good;
    // One bit in the middle changes while the length stays, so the damage has to be found from the
    // contents.
    flipped[good.size() / 2] ^= 0x04;
    const std::vector<uint8_t> truncated(good.begin(), good.end() - 40);
    // Cut short where the reader once gave up in silence: the end marker,
    // the title (its length damaged), the header.
    const std::vector<uint8_t> lastByteGone(good.begin(), good.end() - 1);
    // The length field has to be changed in the plain bytes; scrambling them again afterwards
    // gives a file whose one oddity is that length, now at least 0xFF00 = 65280.
    std::vector<uint8_t> plain = SaveSampleUnscrambled(good);
    plain[22] = 0xFF;  // the high byte of the title length
    const std::vector<uint8_t> titleTooLong = SaveSampleRescrambled(plain);
    // Exactly the 20 header bytes: the start marker at position 20 is already gone.
    const std::vector<uint8_t> headerCut(good.begin(), good.begin() + 20);
    int32_t slot = 1;
    // Each kind of damage gets a slot of its own, 1 to 5, so no case meets the .broken file or the
    // cached result of the one before.
    for (const std::vector<uint8_t>& damaged : {flipped, truncated, lastByteGone, titleTooLong, headerCut}) {
        const std::string name = "Save/SaveData0" + std::to_string(slot) + ".sav";
        PutFile(name, damaged);
        // Emptied for each case, so that the count of one below belongs to this load alone.
        FailureRecorder::Errors().clear();
        EXPECT_FALSE(LoadSaveFile(slot, false, false, PREFIX)) << slot;
        EXPECT_TRUE(fs::exists(PathOf(name + ".broken"))) << slot;
        ASSERT_EQ(Errors().size(), 1u) << slot;
        EXPECT_EQ(Errors()[0], LookupMessageText(u"セーブデータが破損しています、.brokenファイルに置き換えました"));
        EXPECT_EQ(ReadSaveFileNumber(slot, SAVED_DATA_FLAG, PREFIX), 0) << slot;
        ++slot;
    }
    // A damaged save is reported but does not end the program.
    EXPECT_TRUE(FailureRecorder::ExitCodes().empty());
    // Over 2 GiB (sparse): there, and damaged, not missing.
    PutFile("Save/SaveData08.sav", good);
    // 2147483649 bytes, more than a signed 32-bit length can hold. A length forced into 32 bits
    // would turn negative here.
    fs::resize_file(PathOf("Save/SaveData08.sav"), (uintmax_t(1) << 31) + 1);
    FailureRecorder::Errors().clear();
    EXPECT_FALSE(LoadSaveFile(8, false, false, PREFIX));
    EXPECT_TRUE(fs::exists(PathOf("Save/SaveData08.sav.broken")));
    EXPECT_EQ(Errors().size(), 1u);
    fs::remove(PathOf("Save/SaveData08.sav.broken"));
    // A folder where the file should be was passed over in silence.
    fs::create_directories(PathOf("Save/SaveData09.sav/inside"));
    FailureRecorder::Errors().clear();
    EXPECT_FALSE(LoadSaveFile(9, false, false, PREFIX));
    // The rename moves the folder with its contents; nothing inside is deleted.
    EXPECT_TRUE(fs::is_directory(PathOf("Save/SaveData09.sav.broken/inside")));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], LookupMessageText(u"セーブデータが破損しています、.brokenファイルに置き換えました"));
    // Works because the rename has freed the name; a folder still standing there would block the
    // new file.
    EXPECT_TRUE(SaveGame(9, PREFIX)) << "the slot can be saved again";
}

// A damaged save that cannot be renamed (a read-only folder) is not said to
// have been replaced; it keeps its name.
TEST_F(SaveManagerTest, ADamagedSaveThatCannotBeRenamedIsReportedAsSuch) {
    std::vector<uint8_t> damaged = SaveSampleFile(SaveSampleSnapshot(), 1000, BasicInfo.Texts[0]);
    damaged[damaged.size() / 2] ^= 0x04;
    PutFile("Save/SaveData01.sav", damaged);
    // Takes the place of the rename that SetUp let through to the disk; the next SetUp puts that
    // one back.
    FailureHooks.RenameFile = [](const char*, const char*) { return false; };
    EXPECT_FALSE(LoadSaveFile(1, false, false, PREFIX));
    EXPECT_TRUE(fs::exists(PathOf("Save/SaveData01.sav")));
    ASSERT_EQ(Errors().size(), 1u);
    // The general save error, not the text that says the file was replaced by a .broken one.
    EXPECT_EQ(Errors()[0], LookupMessageText(u"【セーブエラー】"));
}

// A save is written to a temporary file first and takes the final name in the last step, so a
// failure at any point before that has to leave the old bytes and no temporary file.
TEST_F(SaveManagerTest, AWriteThatFailsAtAnyStepLeavesTheOldSaveWhole) {
    VariableStore.VariableBanks[0][0] = 1;
    ASSERT_TRUE(SaveGame(1, PREFIX));
    const std::vector<uint8_t> old = FileBytes(PathOf("Save/SaveData01.sav"));
    // Differs from the saved 1, so a new file that slipped through would not match the old bytes.
    VariableStore.VariableBanks[0][0] = 2;
    for (const char* step : {"open", "write", "flush", "close", "replace"}) {
        SaveFileFaults::Failing = step;
        FailureRecorder::Errors().clear();
        EXPECT_FALSE(SaveGame(1, PREFIX)) << step;
        EXPECT_EQ(FileBytes(PathOf("Save/SaveData01.sav")), old) << step;
        EXPECT_FALSE(fs::exists(PathOf("Save/SaveData01.sav.tmp"))) << step;
        ASSERT_EQ(Errors().size(), 1u) << step;
        EXPECT_EQ(Errors()[0], LookupMessageText(u"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください"));
    }
    SaveFileFaults::Failing = "";
    ASSERT_TRUE(SaveGame(1, PREFIX));
    SaveManager = Game_SaveManager();
    // The failed attempts leave nothing behind that stops a later save: the value 2 is read back
    // from the disk.
    EXPECT_EQ(ReadSaveFileNumber(1, NORMAL_VARIABLE_0, PREFIX), 2);
}

TEST_F(SaveManagerTest, FreeSpaceMustHoldTheWholeFile) {
    ASSERT_TRUE(SaveGame(1, PREFIX));
    // Slot 1 serves as the measure for slot 2, since the same state is saved to both. One byte
    // less than this is refused, exactly this much is enough.
    const int64_t length = int64_t(FileBytes(PathOf("Save/SaveData01.sav")).size());
    SaveFileFaults::Free = length - 1;
    EXPECT_FALSE(SaveGame(2, PREFIX));
    EXPECT_EQ(SaveFileFaults::FreeAskedFor, PathOf("Save/")) << "the disk of the save's folder";
    EXPECT_FALSE(fs::exists(PathOf("Save/SaveData02.sav")));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], LookupMessageText(u"セーブ処理エラー：ハードディスク容量が足りませんでした"));
    SaveFileFaults::Free = length;
    EXPECT_TRUE(SaveGame(2, PREFIX));
}

TEST_F(SaveManagerTest, AFailedFlushForgetsItsPendingSave) {
    SaveFileFaults::Failing = "open";
    WriteSaveFileNumber(4, NORMAL_VARIABLE_0, 8, PREFIX);
    // True although the write failed: the result does not tell the caller about it, the recorded
    // message does.
    EXPECT_TRUE(FlushPendingSaves());
    EXPECT_EQ(SaveFileFaults::Opens, 1);
    EXPECT_EQ(Errors().size(), 1u);
    // The failed save is no longer pending. Otherwise each later flush would try again and show
    // the message again; the count of opens staying at 1 shows that it does not.
    EXPECT_TRUE(SaveManager.PendingFlags.empty());
    SaveFileFaults::Failing = "";
    EXPECT_TRUE(FlushPendingSaves());
    EXPECT_EQ(SaveFileFaults::Opens, 1);
    // The value stays cached; a later change writes the file.
    EXPECT_EQ(ReadSaveFileNumber(4, NORMAL_VARIABLE_0, PREFIX), 8);
    // A new change marks the save as pending again, and the flush then writes the whole cached
    // copy, the earlier 8 included.
    WriteSaveFileNumber(4, NORMAL_VARIABLE_0 + 1, 9, PREFIX);
    FlushPendingSaves();
    EXPECT_TRUE(fs::exists(PathOf("Save/SaveData04.sav")));
}

TEST_F(SaveManagerTest, MorePicturesThanASaveCountsAreRefused) {
    // One more than a save can count; the message below has to name the limit, 32767.
    PictureList.slots.resize(SAVE_PICTURE_COUNT_MAX + 1);
    for (size_t i = 0; i < PictureList.slots.size(); ++i) PictureList.slots[i].pictureId = int32_t(i);
    EXPECT_FALSE(SaveGame(1, PREFIX));
    EXPECT_FALSE(fs::exists(PathOf("Save/SaveData01.sav")));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("32767"), std::string::npos);
    // Emptied here, so TearDown's ClearPictureList does not have to deal with these bare slots.
    PictureList.slots.clear();
}

TEST_F(SaveManagerTest, ALoadIntoTheRunningGameTakesItsStepsInOrder) {
    VariableStore.VariableBanks[0][2] = 22;
    SystemState.PlayTime = 77;
    SystemState.PlayerShadow = 3;
    GameRandom(GAME_RANDOM_SET_SEED, 1234);
    ASSERT_TRUE(SaveGame(1, PREFIX));
    VariableStore.VariableBanks[0][2] = 0;
    SystemState.PlayTime = 0;
    // Another seed than the saved one, so the 1234 found after the load can only have come from
    // the file.
    GameRandom(GAME_RANDOM_SET_SEED, 99);
    // Leaves a note about a missing file in the manager. Without it the check that MissingFlags is
    // empty after the load would prove nothing.
    ReadSaveFileNumber(2, NORMAL_VARIABLE_0, PREFIX);
    RecordHooks();
    ASSERT_TRUE(LoadSaveFile(1, true, false, PREFIX));
    // The first step comes before the save is accepted, as a damaged save also gets that far; the
    // rest follow once it has been read, and ApplyLoadedState is last because it works on what the
    // others have made ready.
    EXPECT_EQ(HookCalls(), (std::vector<std::string>{"ForgetRunningInterpreter", "DropMapEvents", "StopMusic",
                                                     "ReleaseGraphics", "RequestSceneRebuild", "ResetFonts",
                                                     "ReleaseSavedSounds", "ApplyLoadedState"}));
    EXPECT_EQ(VariableStore.VariableBanks[0][2], 22);
    // Has to point at the running game's state. A pointer copied along from the loaded snapshot
    // would lead to that snapshot's own state.
    EXPECT_EQ(VariableStore.SystemState, &SystemState);
    EXPECT_EQ(SystemState.PlayTime, 77);
    EXPECT_EQ(GameRandom(GAME_RANDOM_CURRENT), 1234);
    EXPECT_EQ(SystemState.LastSaveSlot, 1);
    // The cache is emptied: the next read goes to the disk again.
    EXPECT_TRUE(SaveManager.Cache.empty());
    EXPECT_TRUE(SaveManager.MissingFlags.empty());
    // In test play the common events are read again too.
    TestPlayFlag = 1;
    // Emptied so that the count below covers the second load alone.
    HookCalls().clear();
    ASSERT_TRUE(LoadSaveFile(1, true, false, PREFIX));
    EXPECT_EQ(std::count(HookCalls().begin(), HookCalls().end(), "ReloadCommonEvents"), 1);
}

TEST_F(SaveManagerTest, ADamagedSaveLeavesTheRunningGameAsItWas) {
    std::vector<uint8_t> damaged = SaveSampleFile(SaveSampleSnapshot(), 1000, BasicInfo.Texts[0]);
    // Close to the end, so much of the file lies before the damage; still nothing of it may reach
    // the running game.
    damaged[damaged.size() - 30] ^= 0x01;
    PutFile("Save/SaveData01.sav", damaged);
    VariableStore.VariableBanks[0][2] = 5;
    RecordHooks();
    EXPECT_FALSE(LoadSaveFile(1, true, false, PREFIX));
    // The load stops before the steps that drop events, music and graphics, so play can go on.
    EXPECT_EQ(HookCalls(), std::vector<std::string>{"ForgetRunningInterpreter"});
    EXPECT_EQ(VariableStore.VariableBanks[0][2], 5);
}

// Every read of a save takes the changeable database's descriptions again:
// without them the load fails with the missing-file message, the save keeps
// its name and the running game (and the process) go on as they were.
TEST_F(SaveManagerTest, ALoadWithoutTheDatabaseDescriptionsFailsAndTheGameGoesOn) {
    PutSave("Save/SaveData01.sav", SaveSampleSnapshot());
    fs::remove(PathOf("Data/BasicData/CDataBase.project"));
    VariableStore.VariableBanks[0][2] = 5;
    RecordHooks();
    FailureRecorder::Boxes().clear();
    EXPECT_FALSE(LoadSaveFile(1, true, false, PREFIX));
    EXPECT_FALSE(LoadSaveFile(1, false, false, PREFIX));
    // This failure comes even before ForgetRunningInterpreter, earlier than for a damaged save.
    EXPECT_TRUE(HookCalls().empty());
    EXPECT_EQ(VariableStore.VariableBanks[0][2], 5);
    // One box for each load, whether into the running game or not.
    ASSERT_EQ(FailureRecorder::Boxes().size(), 2u);
    EXPECT_NE(FailureRecorder::Boxes()[0].find("CDataBase.project"), std::string::npos);
    EXPECT_NE(FailureRecorder::Boxes()[0].find(FillMessage(LookupMessageText(u"データファイル %s がありません"),
                                                           {"Data/BasicData/CDataBase.project"})),
              std::string::npos)
        << "the box speaks of no end: play goes on";
    EXPECT_TRUE(FailureRecorder::ExitCodes().empty());
    EXPECT_TRUE(fs::exists(PathOf("Save/SaveData01.sav")));
}

// A database file missing or damaged since start-up fails a live load with
// its message; the process goes on, and the running game keeps its
// databases and state, the save its name.
TEST_F(SaveManagerTest, ADatabaseGoneSinceStartUpFailsTheLoadAndTheGameGoesOn) {
    PutSave("Save/SaveData01.sav", SaveSampleSnapshot());
    // Copies to compare with after each failed load.
    const Game_Database user = UserDatabase, changeable = ChangeableDatabase;
    VariableStore.VariableBanks[0][2] = 5;
    // Each pair is a file and how it is spoiled: false removes it, true leaves its first half.
    const std::pair<const char*, bool> cases[] = {{"Data/BasicData/DataBase.dat", false},
                                                  {"Data/BasicData/SysDataBase.project", false},
                                                  {"Data/BasicData/CDataBase.dat", true}};
    for (const auto& [file, damage] : cases) {
        const std::vector<uint8_t> kept = FileBytes(PathOf(file));
        fs::remove(PathOf(file));
        if (damage) PutFile(file, std::vector<uint8_t>(kept.begin(), kept.begin() + kept.size() / 2));
        RecordHooks();
        FailureRecorder::Boxes().clear();
        EXPECT_FALSE(LoadSaveFile(1, true, false, PREFIX)) << file;
        EXPECT_TRUE(FailureRecorder::ExitCodes().empty()) << file;
        EXPECT_FALSE(FailureRecorder::Boxes().empty()) << file;
        EXPECT_EQ(HookCalls(), std::vector<std::string>{"ForgetRunningInterpreter"}) << file;
        EXPECT_EQ(VariableStore.VariableBanks[0][2], 5) << file;
        EXPECT_EQ(UserDatabase.tables, user.tables) << file;
        EXPECT_EQ(ChangeableDatabase.tables, changeable.tables) << file;
        EXPECT_TRUE(fs::exists(PathOf("Save/SaveData01.sav"))) << file;
        // A damaged file may have been renamed; what is left of it goes before the next case.
        // Where there is none, remove simply returns false.
        fs::remove(PathOf(std::string(file) + ".broken"));
        PutFile(file, kept);
        HookCalls().clear();
    }
    // With the files back in place the same save loads, so the failures above came from the
    // databases and not from the save.
    ASSERT_TRUE(LoadSaveFile(1, true, false, PREFIX));
}

TEST_F(SaveManagerTest, ALiveLoadOfASaveWithoutDatabaseKeepsTheCurrentOne) {
    // A save made from a value alone: no map, no changeable database.
    WriteSaveFileNumber(3, NORMAL_VARIABLE_0 + 4, 44, PREFIX);
    FlushPendingSaves();
    const Game_Database before = ChangeableDatabase;
    // Were the database empty to begin with, the comparison below would hold without showing
    // anything.
    ASSERT_FALSE(before.tables.empty());
    RecordHooks();
    ASSERT_TRUE(LoadSaveFile(3, true, false, PREFIX));
    EXPECT_EQ(ChangeableDatabase.tables, before.tables);
    EXPECT_EQ(VariableStore.VariableBanks[0][4], 44);
    // The save's lack of a map is taken over, unlike its lack of a database.
    EXPECT_EQ(ActiveMap.MapId, MAP_NO_MAP);
    EXPECT_TRUE(FailureRecorder::ExitCodes().empty());
}

TEST_F(SaveManagerTest, AReplayStartTakesTheSavesRecording) {
    Game_SaveSnapshot snapshot = SaveSampleSnapshot();
    // Without this the writer leaves the recording out, and the load would have nothing to play.
    snapshot.StoreReplay = 1;
    snapshot.Replay.Codes = {REPLAY_CODE_SEED, 5};
    snapshot.Replay.Values = {31, REPLAY_BIT_UP};
    PutSave("Save/SaveData01.sav", snapshot);
    RecordHooks();
    // The third argument asks for the replay instead of a load into the running game.
    ASSERT_TRUE(LoadSaveFile(1, false, true, PREFIX));
    EXPECT_EQ(ReplayMode, 1);
    EXPECT_EQ(ReplayStopRequest, 0);
    EXPECT_EQ(InputReplay.Codes, snapshot.Replay.Codes);
    EXPECT_EQ(InputReplay.Values, snapshot.Replay.Values);
    // The restart comes last, after the recording is in place, so that the game begins again with
    // it.
    EXPECT_EQ(HookCalls().back(), "RestartFromTitle");
}

}  // namespace

namespace {

// A save and a load into the running game inside the player's own frame
// loop, with every step the game links in.
class SaveInRunningGame : public StartupTestGame {
protected:
    static inline std::vector<int32_t> Seen;
    static inline Game_MapLayers LayersSaved, LayersAtEnd;
    static inline std::string FontNameAtEnd;
    static inline int32_t FontValueAtEnd = 0;
    // Called after each frame, and static because the frame driver takes a plain function. Frame 2
    // saves, frame 3 spoils what was saved, frame 4 loads it again, and the later frames show that
    // play goes on.
    static void AfterFrame(void*, int32_t frame) {
        std::vector<int32_t>& bank = VariableStore.VariableBanks[0];
        if (frame == 2) {
            bank[0] = 5;
            // The save leaves the map's cells out: the load reads them again.
            SystemState.MapSaveValue = 1;
            // A font name the machine does not have: the load asks for it
            // again and notes that it was not found.
            SystemState.FontNames[1] = "NoSuchFontName";
            LayersSaved = ActiveMap.MapData.Layers;
            EXPECT_TRUE(SaveGame(1, SAVE_FILE_DEFAULT_PREFIX));
        }
        // Taken anew in every frame, before the changes of frames 3 and 4 below, so the values
        // that remain are those the last frame left.
        LayersAtEnd = ActiveMap.MapData.Layers;
        FontNameAtEnd = SystemState.FontNames[1];
        FontValueAtEnd = SystemState.FontNameValues[1];
        // Changes the variable and empties the font name and its value, so their return can only
        // be the work of the load.
        if (frame == 3) {
            bank[0] = 9;
            SystemState.FontNames[1].clear();
            SystemState.FontNameValues[1] = 0;
        }
        if (frame == 4) {
            EXPECT_TRUE(LoadSaveFile(1, true, false, SAVE_FILE_DEFAULT_PREFIX));
        }
        // Noted after this frame's changes: 0 before the save, 5 in frame 2, 9 in frame 3, and 5
        // again from the load in frame 4 on.
        Seen.push_back(bank.empty() ? -1 : bank[0]);
    }
};

TEST_F(SaveInRunningGame, ALoadPutsTheSavedGameBackAndPlayGoesOn) {
    WriteGame();
    // A map whose cells are not empty.
    Game_MapData map;
    map.Header.Width = 20;
    map.Header.Height = 15;
    ResizeMapLayers(&map);
    map.Layers[0][3][4] = 5;
    // The far corner of the last layer, x 19 of 20 and y 14 of 15: cells read short or with the
    // axes swapped would miss it.
    map.Layers[2][19][14] = 100007;
    Write("Data/MapData/Map000.mps", GameDataWriter::WriteMap(map, GameDataWriter::FileOptions()));
    WriteIni("SoftModeFlag=1\r\n");
    Seen.clear();
    FrameDriver.AfterFrame = AfterFrame;
    // Ends the run by itself, four frames after the load.
    FrameDriver.FrameLimit = 8;
    EXPECT_EQ(RunGame(""), GAME_EXIT_NORMAL) << (Boxes.empty() ? "" : Boxes[0]);
    EXPECT_EQ(Seen, (std::vector<int32_t>{0, 5, 9, 5, 5, 5, 5, 5}));
    EXPECT_EQ(LayersAtEnd, LayersSaved);
    EXPECT_EQ(LayersAtEnd[2][19][14], 100007);
    EXPECT_EQ(FontNameAtEnd, "NoSuchFontName");
    EXPECT_EQ(FontValueAtEnd, -1);
    EXPECT_TRUE(std::filesystem::exists(Folder / "Save/SaveData01.sav"));
    EXPECT_FALSE(std::filesystem::exists(Folder / "Game_ErrorLog.txt"))
        << TestPlatform_ReadFile(Folder / "Game_ErrorLog.txt");
    EXPECT_EQ(ActiveMap.MapId, 0);
    // This fixture has no TearDown of its own for the manager, so its cached saves are dropped
    // here for the suites that follow.
    SaveManager = Game_SaveManager();
}

}  // namespace

#include "data/SaveManager.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "TvFile.h"
#include "TvLog.h"
#include "data/BasicInfo.h"
#include "data/DataFile.h"
#include "data/DatabaseLoad.h"
#include "data/DatabaseSave.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "data/SaveFile.h"
#include "data/SaveHooks.h"
#include "lang/MessageLookup.h"
#include "common/FileHelpers.h"
#include "common/GameFolders.h"
#include "common/GameGlobals.h"
#include "common/GameRandom.h"
#include "common/TextHelpers.h"

Game_SaveManager SaveManager;

namespace {

constexpr const char* SAVE_FILE_EXTENSION = ".sav";
constexpr const char* TEMPORARY_SUFFIX = ".tmp";
constexpr const char* OTHER_GAME_SUFFIX = ".anotherGame";
constexpr const char* BROKEN_SUFFIX = ".broken";

// ---- names ------------------------------------------------------------------

// The slot in two or more digits ("03", "12", "-1").
std::string SlotDigits(int32_t slot) {
    const std::string digits = std::to_string(slot);
    return slot >= 0 && slot < 10 ? "0" + digits : digits;
}

// The file name below the program folder; empty when over the limit.
std::string SaveFileName(int32_t slot, const std::string& text) {
    const std::string name = slot == 0 ? text : text + SlotDigits(slot) + SAVE_FILE_EXTENSION;
    return name.size() > SAVE_FILE_NAME_MAX_BYTES ? std::string() : name;
}

bool LeavesProgramFolder(const std::string& name) {
    return name.find(':') != std::string::npos || name.find("..") != std::string::npos;
}

const std::string& GameTitle() {
    static const std::string none;
    return size_t(BASIC_TEXT_TITLE) < BasicInfo.Texts.size() ? BasicInfo.Texts[BASIC_TEXT_TITLE] : none;
}

void ShowLines(const std::string& line1, const std::string& line2 = "", const std::string& line3 = "") {
    ShowErrorWindow(line1.c_str(), line2.c_str(), line3.c_str());
}

// ---- the running game and the snapshots --------------------------------------

void CopyLiveGame(Game_SaveSnapshot& snapshot) {
    snapshot.Variables = VariableStore;
    snapshot.Variables.SavedSeed = GameRandom(GAME_RANDOM_CURRENT);
    snapshot.System = SystemState;
    DetachSystemStateGraphics(snapshot.System);
    snapshot.Map = ActiveMap;
    snapshot.Player = Player;
    snapshot.Pictures = PictureList;
    for (Game_PictureSlot& slot : snapshot.Pictures.slots) DetachPictureSlotGraphics(slot);
    snapshot.Database = ChangeableDatabase;
    snapshot.Variables.SystemState = &snapshot.System;
}

// Every part fresh and the saved-data flag 0; the recording stays (a file
// without one leaves it as it was).
void ResetSnapshot(Game_SaveSnapshot& snapshot) {
    Game_InputReplay replay = std::move(snapshot.Replay);
    snapshot = Game_SaveSnapshot();
    snapshot.Replay = std::move(replay);
}

// The path's snapshot, fresh: one made for this path just now is fresh
// already, and making it anew would build every part twice.
Game_SaveSnapshot& FreshSnapshot(const std::string& path) {
    const auto [entry, made] = SaveManager.Cache.try_emplace(path);
    if (!made) ResetSnapshot(entry->second);
    return entry->second;
}

Game_SaveTargets LiveTargets() {
    return {&ActiveMap, &SystemState, &VariableStore, &Player, &PictureList, &ChangeableDatabase, &InputReplay,
            true, true};
}

// The running game made ready for a saved one: the sounds stop, graphics,
// fonts and the records are made anew, the databases read again.
// The three databases as their files hold them now, with the changeable
// one's layout.
struct Game_HeldDatabases {
    Game_Database System, User, Changeable;
    std::vector<std::vector<int32_t>> FieldKinds, FieldDefaults;
    std::vector<int32_t> DataCounts;
};

Game_HeldDatabases TakeDatabases() {
    return {std::move(SystemDatabase), std::move(UserDatabase), std::move(ChangeableDatabase),
            ChangeableFieldKinds,      ChangeableFieldDefaults, ChangeableDataCountsAtLoad};
}

void PutBackDatabases(Game_HeldDatabases& held) {
    SystemDatabase = std::move(held.System);
    UserDatabase = std::move(held.User);
    ChangeableDatabase = std::move(held.Changeable);
    ChangeableFieldKinds = std::move(held.FieldKinds);
    ChangeableFieldDefaults = std::move(held.FieldDefaults);
    ChangeableDataCountsAtLoad = std::move(held.DataCounts);
    BuildDatabaseNameIndex();
}

bool DatabaseReadEnded = false;
void NoteDatabaseReadEnd(int) { DatabaseReadEnded = true; }

// The databases are read again from their files into `fresh` before the
// running game is touched; the running game's stay in place. A file missing
// or damaged since start-up would end the process at start-up; here its
// message is shown and the load fails, leaving the running game as it was.
bool ReadDatabasesAside(Game_HeldDatabases* fresh) {
    if (!AllDatabaseFilesPresent()) return false;
    Game_HeldDatabases running = TakeDatabases();
    const Game_FailureHooks hooks = FailureHooks;
    DatabaseReadEnded = false;
    FailureHooks.EndProcess = NoteDatabaseReadEnd;
    const bool read = LoadAllDatabases(false);
    FailureHooks.EndProcess = hooks.EndProcess;
    *fresh = TakeDatabases();
    PutBackDatabases(running);
    return read && !DatabaseReadEnded;
}

void PrepareLiveLoad(Game_HeldDatabases& fresh) {
    SaveHooks.DropMapEvents();
    SaveHooks.StopMusic();
    SaveHooks.ReleaseGraphics();
    SaveHooks.RequestSceneRebuild();
    ResetActiveMap(ActiveMap);
    SaveHooks.ResetFonts();
    DestroySystemState(SystemState);
    InitSystemState(SystemState);
    ResizeVariableStore(VariableStore);
    VariableStore.SystemState = &SystemState;
    Player = Game_Player();
    ClearPictureList(true);
    if (TestPlayFlag) SaveHooks.ReloadCommonEvents();
    SkipModeSetting = std::clamp(SkipModeSetting, 0, 2);
    SystemState.SkipMode = SkipModeSetting;
    SystemState.DrawShare = DrawShareOfSkipMode(SkipModeSetting);
    SaveHooks.ReleaseSavedSounds(SystemState.CurrentBgmId, SystemState.CurrentBgsId);
    PutBackDatabases(fresh);
}

// A save without a changeable database (made from values alone) keeps the
// game's current one rather than leaving it without tables.
void KeepDatabaseUnlessSaved(Game_Database& kept) {
    if (!ChangeableDatabase.tables.empty()) return;
    ChangeableDatabase = std::move(kept);
    BuildDatabaseNameIndex();
    Tovix::Log_AddText(LookupMessageText(u"可変DBが保存されていないセーブデータのため、現在の可変DBをそのまま使います\n"));
}

// ---- writing ------------------------------------------------------------------

// The free space of the disk that holds the save's folder (which need not be
// the program folder's); unknown free space lets the write itself find out.
bool RoomFor(const std::string& path, size_t bytes) {
    const int64_t free = SaveFileCalls.FreeBytes(path.substr(0, path.find_last_of('/') + 1));
    return free < 0 || free >= int64_t(bytes);
}

bool ShowDiskFull() {
    ShowLines(LookupMessageText(u"セーブ処理エラー：ハードディスク容量が足りませんでした"),
              LookupMessageText(u"不要なデータを削除して、ファイル容量を増やしてください"));
    return false;
}

void ShowWriteRefused(const std::string& path) {
    ShowLines(LookupMessageText(u"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください"), path);
}

// The bytes go to a temporary file beside the save, are flushed to the disk
// and renamed over it: a failure at any step leaves the old save whole.
bool ReplaceFileWith(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string temporary = path + TEMPORARY_SUFFIX;
    void* file = SaveFileCalls.OpenWrite(temporary);
    if (file == nullptr) return false;
    bool written = SaveFileCalls.Write(file, bytes.data(), bytes.size()) && SaveFileCalls.Flush(file);
    written = SaveFileCalls.Close(file) && written;
    if (written && SaveFileCalls.Replace(temporary, path)) return true;
    SaveFileCalls.Remove(temporary);
    return false;
}

bool PicturesFit(const Game_SaveSnapshot& snapshot, const std::string& path) {
    if (snapshot.Pictures.slots.size() <= SAVE_PICTURE_COUNT_MAX) return true;
    ShowLines(FillMessage(LookupMessageText(u"セーブ処理エラー：ピクチャが%d枚を超えているため保存できません（%d枚）"),
                          {MessageNumber(int32_t(SAVE_PICTURE_COUNT_MAX)),
                           MessageNumber(int32_t(std::min<size_t>(snapshot.Pictures.slots.size(), INT32_MAX)))}),
              path);
    return false;
}

bool WriteSaveFile(const std::string& path) {
    Game_SaveSnapshot& snapshot = SaveManager.Snapshot(path);
    if (!PicturesFit(snapshot, path)) return false;
    std::vector<uint8_t> bytes = BuildSaveFile(snapshot, GameTitle());
    FinishSaveHeader(bytes, SaveFileCalls.Seconds());
    snapshot.SetSavedDataFlag(1);
    CreateFolderPath(ReplaceAll(path, ProgramFolder, ""), ProgramFolder);
    if (!RoomFor(path, bytes.size())) return ShowDiskFull();
    if (!ReplaceFileWith(path, bytes)) {
        // A disk that filled up while writing is named as such.
        if (!RoomFor(path, bytes.size())) return ShowDiskFull();
        ShowWriteRefused(path);
        return false;
    }
    SaveManager.CachedFlags[path] = 1;
    SaveManager.MissingFlags[path] = 0;
    SaveManager.PendingFlags.erase(path);
    return true;
}

// ---- reading ------------------------------------------------------------------

void ReportOtherGame(const std::string& title, const std::string& newName) {
    ShowLines(LookupMessageText(u"【セーブエラー】"),
              FillMessage(LookupMessageText(u"異なるゲーム「%s」のセーブデータをロードしようとしました。セーブファイル名を変更します"), {title}),
              FillMessage(LookupMessageText(u"ファイル 「%s」 を削除して下さい"), {newName}));
}

void ReportNewerFormat(const std::string& newName) {
    ShowLines(LookupMessageText(u"【セーブエラー】"),
              LookupMessageText(u"新しい実行ファイルで生成されたセーブデータをロードしようとしました。\n読み込めないためセーブファイル名を変更します。"),
              FillMessage(LookupMessageText(u"ファイル 「%s」 を削除して下さい"), {newName}));
}

// A file the loader refuses goes out of the way under a new name; its
// snapshot is fresh again. A file that cannot be renamed (a read-only
// folder) keeps its name, and the message says so and names the file as it
// is. False for the loader to return.
bool RefuseFile(const std::string& path, Game_SaveReadResult result, const Game_SaveHeader& header) {
    FreshSnapshot(path);
    std::string newName;
    const bool damaged = result != Game_SaveReadResult::OtherGame && result != Game_SaveReadResult::NewerFormat;
    const bool moved = MoveFileAside(path, damaged ? BROKEN_SUFFIX : OTHER_GAME_SUFFIX, &newName);
    if (!moved) newName = path;
    if (result == Game_SaveReadResult::OtherGame) ReportOtherGame(header.Title, newName);
    if (result == Game_SaveReadResult::NewerFormat) ReportNewerFormat(newName);
    if (damaged && moved) ShowLines(LookupMessageText(u"セーブデータが破損しています、.brokenファイルに置き換えました"), path);
    // Not renamed: the file is named as it is, to be deleted by hand.
    if (damaged && !moved) {
        ShowLines(LookupMessageText(u"【セーブエラー】"), path,
                  FillMessage(LookupMessageText(u"ファイル 「%s」 を削除して下さい"), {path}));
    }
    return false;
}

// A file too large for any save (the reader takes at most 2 GiB), or a
// folder where the file should be, is there but damaged, not missing.
bool DamagedButThere(const std::string& path) {
    return Tovix::File_GetSize(path.c_str()) > INT32_MAX || FolderExistsAt(path);
}

// The file read whole into the path's snapshot and, for a live load, into
// the running game (only once it proved whole).
Game_SaveReadResult ReadIntoGame(const std::string& path, std::span<uint8_t> bytes, bool live,
                                 Game_SaveHeader* header) {
    Game_SaveSnapshot& snapshot = FreshSnapshot(path);
    Game_SaveFileReader reader(SaveBuffer, bytes);
    Game_SaveReadResult result = reader.Open(&GameTitle());
    if (result == Game_SaveReadResult::Read) {
        SaveHooks.ForgetRunningInterpreter();
        reader.ReadParts(SaveSnapshotTargets(snapshot, true));
        result = reader.Finish();
    }
    *header = reader.Header();
    if (result != Game_SaveReadResult::Read || !live) return result;
    Game_HeldDatabases fresh;
    if (!ReadDatabasesAside(&fresh)) return Game_SaveReadResult::GameDataFailed;
    Game_Database kept = ChangeableDatabase;
    PrepareLiveLoad(fresh);
    reader.ReadPartsAgain(LiveTargets());
    KeepDatabaseUnlessSaved(kept);
    SaveHooks.ApplyLoadedState();
    return result;
}

// The changeable database's descriptions held for the length of one load.
struct HeldDescriptionsScope {
    HeldDescriptionsScope() = default;
    HeldDescriptionsScope(const HeldDescriptionsScope&) = delete;
    HeldDescriptionsScope& operator=(const HeldDescriptionsScope&) = delete;
    ~HeldDescriptionsScope() { ReleaseSavedDatabaseDescriptions(); }
};

bool LoadFile(int32_t slot, bool live, bool replayStart, const std::string& text) {
    Game_SaveManager& manager = SaveManager;
    const std::string path = SaveFilePath(slot, text);
    if (path.empty()) return false;
    if (!live && !replayStart) {
        if (manager.CachedFlags[path] == 1) return true;
        if (manager.MissingFlags[path] == 1) return false;
    }
    manager.LastPath = path;
    SaveBuffer.Overrun = false;
    Game_FileBytes bytes;
    if (!ReadWholeGameFile(path.c_str(), &bytes)) {
        if (DamagedButThere(path)) return RefuseFile(path, Game_SaveReadResult::Damaged, Game_SaveHeader());
        manager.MissingFlags[path] = 1;
        return false;
    }
    manager.MissingFlags[path] = 0;
    // A game folder without the descriptions fails the load; the running
    // game and the save stay as they are.
    const HeldDescriptionsScope descriptionsHeld;
    if (!HoldSavedDatabaseDescriptions()) return false;
    Game_SaveHeader header;
    const Game_SaveReadResult result = ReadIntoGame(path, bytes, live, &header);
    // A file cut short (at its header, its title or its end marker) is as
    // damaged as any other: it is reported and moved aside, never passed
    // over in silence.
    // The game's own data failed (reported): the save is not to blame.
    if (result == Game_SaveReadResult::GameDataFailed) return false;
    if (result != Game_SaveReadResult::Read) return RefuseFile(path, result, header);
    Game_SaveSnapshot& snapshot = manager.Snapshot(path);
    snapshot.Variables.SystemState = &snapshot.System;
    snapshot.SetSavedDataFlag(1);
    manager.CachedFlags[path] = 1;
    if (replayStart) {
        SaveHooks.RestartFromTitle();
        ReplayMode = 1;
        ReplayStopRequest = 0;
        InputReplay = snapshot.Replay;
        return true;
    }
    if (live) {
        SystemState.LastSaveSlot = slot;
        manager.Clear();
    }
    return true;
}

// ---- values ---------------------------------------------------------------------

bool InRange(int32_t identifier, int32_t first, int32_t end) { return identifier >= first && identifier < end; }

// The self variables of the running event mean nothing in a save file.
bool RefusedNumberIdentifier(int32_t identifier) {
    return InRange(identifier, VARIABLE_ID_THIS_MAP_SELF, VARIABLE_ID_THIS_MAP_SELF_END) ||
           InRange(identifier, VARIABLE_ID_THIS_COMMON_SELF, VARIABLE_ID_THIS_COMMON_SELF_END);
}

bool RefusedTextIdentifier(int32_t identifier) {
    return InRange(identifier, VARIABLE_ID_THIS_COMMON_SELF, VARIABLE_ID_THIS_COMMON_SELF_END);
}

// The snapshot a value write changes: the cached file, or a new save of the
// default state when the file is missing or was refused.
Game_SaveSnapshot& SnapshotForWrite(int32_t slot, const std::string& text, std::string* path) {
    LoadFile(slot, false, false, text);
    *path = SaveFilePath(slot, text);
    Game_SaveSnapshot& snapshot = SaveManager.Snapshot(*path);
    if (SaveManager.CachedFlags[*path] != 1) snapshot = Game_SaveSnapshot();
    return snapshot;
}

void MarkWritten(const std::string& path) {
    SaveManager.PendingFlags[path] = 1;
    SaveManager.MissingFlags[path] = 0;
    SaveManager.CachedFlags[path] = 1;
}

}  // namespace

Game_SaveSnapshot& Game_SaveManager::Snapshot(const std::string& path) { return Cache.try_emplace(path).first->second; }

void Game_SaveManager::Clear() {
    Cache.clear();
    CachedFlags.clear();
    MissingFlags.clear();
}

std::string SaveFilePath(int32_t slot, const std::string& text) {
    if (slot < 0) return std::string();
    const std::string name = SaveFileName(slot, text);
    return name.empty() ? std::string() : ProgramFolder + name;
}

bool SaveGame(int32_t slot, const std::string& text) {
    if (ReplayMode) return true;
    if (slot == 0 && LeavesProgramFolder(text)) {
        if (TestPlayFlag) {
            ShowLines(LookupMessageText(u"[セーブ処理] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
                      LookupMessageText(u"ゲームフォルダ外部にはファイル出力できません。"), SaveHooks.EventLocation());
        }
        return false;
    }
    const std::string name = SaveFileName(slot, text);
    if (name.empty()) {
        ShowWriteRefused(text);
        return false;
    }
    const std::string path = ProgramFolder + name;
    CopyLiveGame(SaveManager.Snapshot(path));
    SystemState.LastSaveSlot = slot;
    return WriteSaveFile(path);
}

bool LoadSaveFile(int32_t slot, bool live, bool replayStart, const std::string& text) {
    return LoadFile(slot, live, replayStart, text);
}

bool FlushPendingSaves() {
    // Taken out first: an error window shown while writing flushes again.
    const std::map<std::string, int32_t> pending = std::move(SaveManager.PendingFlags);
    SaveManager.PendingFlags.clear();
    for (const auto& [path, flag] : pending) {
        if (flag != 1 || WriteSaveFile(path)) continue;
        // Not tried again until a command changes the file again.
        Tovix::Log_AddText(FillMessage(LookupMessageText(u"保留中のセーブデータ %s を書き込めませんでした\n"), {path}).c_str());
    }
    return true;
}

int32_t ReadSaveFileNumber(int32_t slot, int32_t identifier, const std::string& text) {
    if (slot < 0 || RefusedNumberIdentifier(identifier) || !LoadFile(slot, false, false, text)) return 0;
    Game_SaveSnapshot& snapshot = SaveManager.Snapshot(SaveFilePath(slot, text));
    Game_AccessedStoreScope scope(snapshot.Variables);
    return ReadVariableInt(identifier, &snapshot.Database);
}

std::string ReadSaveFileString(int32_t slot, int32_t identifier, const std::string& text) {
    if (slot < 0) return LookupMessageText(u"ERROR -1番目以下のデータを読みに行っています");
    if (RefusedTextIdentifier(identifier) || !LoadFile(slot, false, false, text)) return std::string();
    Game_SaveSnapshot& snapshot = SaveManager.Snapshot(SaveFilePath(slot, text));
    Game_AccessedStoreScope scope(snapshot.Variables);
    return ReadVariableString(identifier, &snapshot.Database);
}

void WriteSaveFileNumber(int32_t slot, int32_t identifier, int32_t value, const std::string& text) {
    if (slot < 0 || RefusedNumberIdentifier(identifier) || SaveFilePath(slot, text).empty()) return;
    std::string path;
    Game_SaveSnapshot& snapshot = SnapshotForWrite(slot, text, &path);
    {
        Game_AccessedStoreScope scope(snapshot.Variables);
        WriteVariableInt(identifier, value, &snapshot.Database);
    }
    MarkWritten(path);
}

void WriteSaveFileString(int32_t slot, int32_t identifier, const std::string& value, const std::string& text) {
    if (slot < 0 || RefusedTextIdentifier(identifier) || SaveFilePath(slot, text).empty()) return;
    std::string path;
    Game_SaveSnapshot& snapshot = SnapshotForWrite(slot, text, &path);
    {
        Game_AccessedStoreScope scope(snapshot.Variables);
        WriteVariableString(identifier, value, &snapshot.Database);
    }
    MarkWritten(path);
}

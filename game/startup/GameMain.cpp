#include "startup/GameMain.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <system_error>

#include "TvArchive.h"
#include "TvBase.h"
#include "TvChar.h"
#include "TvFile.h"
#include "TvFont.h"
#include "TvGraphics.h"
#include "TvLog.h"
#include "TvMask.h"
#include "TvSound.h"
#include "TvSystem.h"
#include "TvThread.h"
#include "TvWindow.h"
#include "data/BasicInfo.h"
#include "data/CommonEvent.h"
#include "data/DataFile.h"
#include "data/DataVersions.h"
#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "data/DatabaseFile.h"
#include "data/DatabaseLoad.h"
#include "data/GameDataLocator.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "data/SaveManager.h"
#include "data/Tileset.h"
#include "interpreter/DownloadCommand.h"
#include "interpreter/EventCompile.h"
#include "interpreter/EventRunner.h"
#include "interpreter/SoundCommand.h"
#include "interpreter/TransferCommand.h"
#include "interpreter/VariableStore.h"
#include "lang/MessageLookup.h"
#include "map/ActiveMap.h"
#include "map/PartyScrollCommands.h"
#include "map/Player.h"
#include "message/download/Download.h"
#include "message/GameFonts.h"
#include "message/sound/MidiLibrary.h"
#include "message/IconList.h"
#include "message/MessageInbox.h"
#include "message/sound/SoundManager.h"
#include "picture/GraphicLoad.h"
#include "picture/MaskScreen.h"
#include "picture/PictureCommands.h"
#include "picture/PictureList.h"
#include "picture/RuntimeState.h"
#include "picture/ScreenCommands.h"
#include "picture/SystemState.h"
#include "startup/CommandHandlers.h"
#include "startup/DataArchiveProbe.h"
#include "startup/DebugLogWindow.h"
#include "startup/ErrorWindow.h"
#include "common/FileHelpers.h"
#include "startup/FrameLoop.h"
#include "startup/GameClock.h"
#include "common/GameFolders.h"
#include "common/GameGlobals.h"
#include "startup/GameIni.h"
#include "startup/GameLinks.h"
#include "common/GameRandom.h"
#include "startup/GameScene.h"
#include "common/GameText.h"
#include "startup/GraphicsRestore.h"
#include "startup/InputReplay.h"
#include "startup/InputState.h"
#include "startup/SystemCalls.h"
#include "startup/SystemCommand.h"
#include "common/TextHelpers.h"
#include "startup/WindowCaption.h"

using namespace Tovix;

namespace {

constexpr size_t COMMAND_WORDS_TAKEN = 50;
constexpr size_t COMMAND_WORDS_EXAMINED = 40;
constexpr size_t COMMAND_WORD_BYTES = 255;
constexpr int32_t STARTUP_WAITS = 11;
constexpr int32_t STARTUP_WAIT_MS = 16;
constexpr uint64_t PRELOAD_MAX_BYTES = 134217728;
constexpr uint64_t PRELOAD_BUDGET_CAP = 3145728000ull;
constexpr int32_t SHUTDOWN_SLEEP_MS = 100;
constexpr int32_t KEY_SETTING_FIRST = 22;
constexpr int32_t KEY_SETTING_LAST = 31;
constexpr int32_t MIN_FONT_SETTING = 4;
constexpr const char* ERROR_CAPTION = "Error!";

enum : int32_t {
    BYTE_MIDI = 3,
    BYTE_MIDI_DEVICE = 6,
    BYTE_MOVE_A = 7,
    BYTE_SCALING_FILTER = 18,
    BYTE_FONT_A = 15,
    BYTE_FONT_B = 16,
    SYSTEM_DB_START = 7,
    BASIC_TEXT_PLAYER_GRAPHIC = 7,
};

// What start-up did, so the end undoes that and no more.
struct StartedParts {
    bool Library = false;
    bool IniRead = false;
    std::vector<std::string> PrivateFonts;
    std::vector<std::string> PreloadedArchives;
    bool Midi = false;
};
StartedParts Started;

std::filesystem::path NativePath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Name(const std::filesystem::path& path) {
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

void SetCurrentFolder(const std::string& folder) { Platform_SetCurrentDirectory(Utf8ToWide(folder.c_str())); }

// A start-up error: the message box; GameMain then ends.
int32_t StartupError(MessageKey key, std::initializer_list<std::string> values) {
    ShowGameMessageBox(FillMessage(LookupMessageText(key), values).c_str(), ERROR_CAPTION);
    return GAME_MAIN_STARTUP_FAILED;
}

// Files of the folder whose names end with the extension, in name order.
std::vector<std::string> FilesWithExtension(const std::string& folder, const std::string& extension) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(NativePath(folder), error)) {
        if (!entry.is_regular_file(error)) continue;
        const std::string name = Utf8Name(entry.path());
        if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool IsCodedArchive(int32_t probe) { return probe >= 10 && probe <= 2005; }

// The folder scan: every archive of the data folder is probed; the kinds
// must agree. Hands on the accepted archives' code (0 when none) and their
// paths.
int32_t ScanDataArchives(int32_t* probe, std::vector<std::string>* acceptedPaths) {
    int32_t accepted = 0;
    std::string acceptedName;
    for (const std::string& name : FilesWithExtension(DataFolder, ArchiveExtension)) {
        const int32_t code = ProbeDataArchive((DataFolder + name).c_str());
        if (code == PROBE_NOT_ARCHIVE) continue;
        if (code == PROBE_NEWER_TOOL) {
            return StartupError(u"以下の暗号化データは、現在の Game.exe では\r\n動作させられない未知のバージョンのため読み込めません。\r\n起動を中断します。\r\n\r\n %s", {name});
        }
        if (code == PROBE_OLD_VERSION) {
            return StartupError(u"以下の暗号化データは、古すぎるフォーマットのため\r\n読み込むことができませんでした。\r\n起動を中断します。\r\n\r\n %s", {name});
        }
        if (!IsCodedArchive(code)) continue;
        if (IsCodedArchive(accepted) && accepted != code) {
            return StartupError(u"以下の2つの暗号化データの種類が異なります。\r\n暗号化のバージョンが統一されていなければデータを読み込むことはできません。\r\n起動を中断します。\r\n\r\n %s\r\n\r\n %s", {acceptedName, name});
        }
        accepted = code;
        acceptedName = name;
        acceptedPaths->push_back(DataFolder + name);
    }
    *probe = accepted;
    return 0;
}

// The first of the game's archives whose own structure shows damage (the
// library refuses such an archive, and every file in it would look
// missing); empty when all are whole.
std::string FirstDamagedArchive(const std::vector<std::string>& paths, const std::string& key) {
    for (const std::string& path : paths) {
        auto archive = std::make_unique<ARCHIVE>();
        Archive_ClearRecord(archive.get());
        if (Archive_OpenFromFile(archive.get(), Utf8ToWide(path.c_str()), key.c_str()) == 0) {
            Archive_Close(archive.get());
        } else if (archive->Damage != ARCHIVE_DAMAGE_NONE) {
            return path;
        }
    }
    return {};
}

// Finds the data and hands the archive settings to the library.
int32_t SetUpDataAccess() {
    // The key file's names are taken in the current folder, the program's:
    // a folder text would be cut to its first 50 bytes, and from a deeper
    // folder the key file would never be found.
    std::string key = LocateGameData("", -1, &ArchiveExtension);
    const std::string archive = ProgramFolder + GameFolder.substr(0, GameFolder.size() - 1) + ArchiveExtension;
    int32_t probe = ProbeDataArchive(archive.c_str());
    if (probe == PROBE_NOTHING) {
        return StartupError(u"以下のゲームデータのフォルダが見つかりませんでした、起動を中止します。\r\n\r\n %s", {DataFolder});
    }
    if (probe == PROBE_NEWER_TOOL) {
        return StartupError(u"以下のゲームデータの読み込みに失敗しました。起動を中止します。\r\n\r\n %s", {archive});
    }
    std::vector<std::string> archives;
    if (probe == PROBE_FOLDER) {
        const std::string folderKey = LocateGameData(GameFolder, 0, &ArchiveExtension);
        if (!folderKey.empty()) key = folderKey;
        if (ScanDataArchives(&probe, &archives) < 0) return GAME_MAIN_STARTUP_FAILED;
    } else if (IsCodedArchive(probe)) {
        archives.push_back(archive);
    }
    if (probe == PROBE_NOT_ARCHIVE || probe == PROBE_OLD_VERSION) {
        return StartupError(u"以下のゲームデータが古すぎるバージョンで読み込めないか、\r\nゲームデータと認識できませんでした。起動を中止します。\r\n\r\n %s", {archive});
    }
    key = ArchiveKeyForProbe(probe, key);
    const std::string damaged = FirstDamagedArchive(archives, key);
    if (!damaged.empty()) {
        return StartupError(u"以下の暗号化データは壊れているため読み込めません。\r\n起動を中断します。\r\n\r\n %s", {damaged});
    }
    File_SetArchiveExtension(ArchiveExtension.substr(1).c_str());
    File_SetArchiveKeyString(key.c_str());
    File_SetPlainFileFirst(0);
    // The key is not left in memory. Its bytes come from a generator of
    // their own: the game's random numbers may already be seeded (a replay
    // driver seeds them before the start), and a packed game would draw
    // other numbers than the same game unpacked.
    std::random_device entropy;
    for (char& c : key) c = char(entropy());
    return 0;
}

void ChooseScreen() {
    for (int32_t setting : {BYTE_FONT_A, BYTE_FONT_B}) {
        if (size_t(setting) < BasicInfo.Bytes.size() && BasicInfo.Bytes[size_t(setting)] < MIN_FONT_SETTING) {
            BasicInfo.Bytes[size_t(setting)] = MIN_FONT_SETTING;
        }
    }
    const int32_t tile = BasicByte(BASIC_BYTE_TILE_SIZE);
    if (tile == 48 || tile == 40 || tile == 32 || tile == 16) TileSize = tile;
    ChooseScreenSize(BasicShort(BASIC_SHORT_SCREEN_WIDTH), BasicShort(BASIC_SHORT_SCREEN_HEIGHT),
                     BasicByte(BASIC_BYTE_FREE_SCREEN_SIZE) >= 1, &ScreenWidth, &ScreenHeight, &ScreenMagnification);
    for (int32_t setting = KEY_SETTING_FIRST; setting <= KEY_SETTING_LAST; ++setting) {
        if (size_t(setting) < BasicInfo.Bytes.size()) BasicInfo.Bytes[size_t(setting)] = 1;
    }
}

// Registered by their paths from the program folder, the current folder
// here and at the end, where the same paths remove them.
void RegisterFontsOf(const std::string& folder, const std::string& listPrefix) {
    for (const char* extension : {".ttf", ".ttc"}) {
        for (const std::string& name : FilesWithExtension(folder, extension)) {
            if (SystemCalls.AddPrivateFont(listPrefix + name)) Started.PrivateFonts.push_back(listPrefix + name);
        }
    }
}

uint64_t FileBytes(const std::string& path) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(NativePath(path), error);
    return error ? 0 : uint64_t(bytes);
}

void PreloadArchives() {
    uint64_t budget = std::min<uint64_t>(SystemCalls.AvailablePhysicalMemory() / 10 * 6, PRELOAD_BUDGET_CAP);
    // The single archive: the game folder with every "/" made ".zelk".
    const std::string single = ProgramFolder + ReplaceAll(GameFolder, "/", ".zelk");
    const uint64_t singleBytes = FileBytes(single);
    if (singleBytes != 0) {
        if (singleBytes < PRELOAD_MAX_BYTES && singleBytes < budget && ArchiveDir_PreLoad(single.c_str(), 0) >= 0) {
            Started.PreloadedArchives.push_back(single);
        }
        return;
    }
    for (const std::string& name : FilesWithExtension(DataFolder, ".zelk")) {
        const std::string path = DataFolder + name;
        const uint64_t bytes = FileBytes(path);
        if (bytes == 0 || bytes >= PRELOAD_MAX_BYTES || bytes >= budget) continue;
        budget -= bytes;
        if (ArchiveDir_PreLoad(path.c_str(), 0) >= 0) Started.PreloadedArchives.push_back(path);
        System_PumpMessages();
    }
}

// The optional MIDI player library beside the program. Without it the game
// goes on without MIDI, whichever button the box is closed with.
void LoadMidi() {
    if (BasicByte(BYTE_MIDI) != 1) return;
    if (!Started.Midi) {
        if (!SystemCalls.LoadMidiLibrary(ProgramFolder + MIDI_LIBRARY_FILE_NAME)) {
            const char* text = LookupMessageText(u"実行ファイルの場所に「 GuruGuruSMF4.dll 」が見つかりませんでした。\r\nMIDI再生なしで起動します。");
            const char* caption = LookupMessageText(u"初期化失敗");
            Log_AddText(text);
            Log_AddText("\n");
            Window_MessageBox(text, caption, MESSAGE_BOX_OK_CANCEL);
            MidiAvailable = 0;
            return;
        }
        Started.Midi = true;
    }
    EnsureMidiMarker();
    MidiOpenDevice(BasicByte(BYTE_MIDI_DEVICE) == 0 ? MIDI_DEVICE_DEFAULT : MIDI_DEVICE_LIBRARY);
}

// "Use_Debug_Window" among the command line's words opens the debug log
// window, in window mode only.
void OpenDebugWindowWhenAsked(const std::vector<std::string>& words) {
    for (const std::string& word : words) {
        if (word.empty()) break;
        if (word == "Use_Debug_Window" && WindowModeFlag != 0) CreateDebugLogWindow(WindowState.ModuleHandle);
    }
}

// Start-up up to the library's start and what follows it.
int32_t StartUp(const char* commandLine) {
    CommandLineText = commandLine ? commandLine : "";
    TestPlayFlag = 0;
    const std::vector<std::string> words = SplitCommandLine(commandLine);
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "Test_Of_Main") TestPlayFlag = 1;
        if (words[i] == "-f" && i + 1 < words.size()) GameFolder = words[++i] + "/";
    }
    Log_SetOutputEnabled(TestPlayFlag);
    Base_SetCharCodeFormat(CHAR_CODE_UTF8);
    // Asked for before anything can start the library; an output chosen by
    // other means (a selected output table) is not touched by the request.
    SoundSystem_SetUseXAudio2(1);
    InterfaceLanguage = SystemCalls.LocaleLanguageName() == "Japanese" ? 0 : 1;
    const int32_t desktopBits = SystemCalls.DesktopColorBits();
    if (TestPlayFlag) Log_AddText(LookupMessageText(u"Main 初期化開始\n"));
    InputSystem_SetUseDirectInput(1);
    Window_SetIconID(100);
    Graphics_SetHardwareRenderingFlag(1);
    std::string folder = SystemCalls.ExeFolder();
    for (size_t i = 4; i < folder.size(); ++i) {
        if (folder[i] == '\\') folder[i] = '/';
    }
    ProgramFolder = folder;
    DataFolder = ProgramFolder + GameFolder;
    if (TestPlayFlag && std::filesystem::exists(NativePath(ProgramFolder + "Game_PosErrorStop.txt"))) {
        PosErrorStopFlag |= 1;
    }
    // What follows names files from the program folder (the download
    // folder's clean-up, the key file).
    SetCurrentFolder(ProgramFolder);
    File_SetUseArchive(1);
    RemoveDownloadFolder();
    if (SetUpDataAccess() < 0) return GAME_MAIN_STARTUP_FAILED;
    ReadBasicInfoFile((ProgramFolder + GameFolder + "BasicData/Game.dat").c_str(), true);
    Graphics_SetImageCreateFlagA(0);
    SoundSystem_SetOldVolumeCurve(DataVersion() <= DATA_VERSION_LAST_OLD_VOLUME_CURVE ? 1 : 0);
    Window_SetAlwaysRunFlag(1);
    MidiAvailable = 1;
    ChooseScreen();
    if (TestPlayFlag) Log_AddText(LookupMessageText(u"ゲーム基本情報ファイル読み込み完了\n"));
    const int32_t colorBits = desktopBits == 16 ? 16 : 32;
    Graphics_SetScreenMode(ScreenWidth, ScreenHeight, colorBits, 60);
    Window_SetSizeChangeEnable(1, 1);
    Graphics_SetFullScreenScalingFilter(BasicByte(BYTE_SCALING_FILTER) == 1 ? 0 : 1, 0);
    FrameStep = FrameStepOfRateByte(BasicByte(BASIC_BYTE_FRAME_RATE));
    SetSystemStateDefaults(SystemState);

    int32_t startMarker = 0, sound = 3, frameSkip = 0;
    ReadGameIni(&startMarker, &SoftModeFlag, &WindowModeFlag, &sound, &frameSkip);
    Started.IniRead = true;
    SEandBGM = sound;
    SkipModeSetting = frameSkip;
    if (desktopBits == 24 && WindowModeFlag == 1) {
        WindowModeFlag = 0;
        ShowGameMessageBox(LookupMessageText(u"24ビットカラーの画面モードでは、\r\nウィンドウモードでの起動ができません。\r\n強制的に全画面で起動します。"),
                           LookupMessageText(u"画面モード調整"));
    }
    Graphics_GetDisplayCount();
    if (Display_Number > 0) {
        Graphics_SelectDisplay(Display_Number - 1);
    } else {
        Graphics_SelectDisplay(-1);
        FindGameMonitor();
    }
    Window_ChangeMode(WindowModeFlag == 1 ? 1 : 0);
    if (Old_DirectX_Use == 1) Graphics_SetDeviceKind(1);
    if (startMarker == 1) {
        WindowModeFlag = 1;
        Window_ChangeMode(1);
        ShowGameMessageBox(LookupMessageText(u"前回の起動失敗を検知しました。\r\nこのあと起動に失敗した場合は、【ゲームを閉じた後】、以下のどちらかをお試しください。\r\n\r\n-「Config」を起動し「グラフィック表示モード」を「ソフトウェアモード」にする。\r\n\r\n- または「Game.ini」を開き「SoftModeFlag」の行を「SoftModeFlag=1」に書き替える。"),
                           LookupMessageText(u"起動中です、初期化処理を行っています"));
    }
    if (SoftModeFlag == 1) {
        Graphics_SetHardwareRenderingFlag(0);
        Graphics_AllowDirect3D11(0);
        Graphics_SetImageCreateFlagB(0);
    } else {
        WriteGameIni(1, SkipModeSetting);
    }
    Window_SetStyleMode(7);
    UpdateWindowCaption(CAPTION_GAME);
    Window_SetExtendRate(1.0, -1.0);
    if (System_Initialize() != 0) {
        ShowGameMessageBox(LookupMessageText(u"起動に失敗しました。\r\nすでにGame.exeが実行されている可能性があります。\r\n\r\n※タスクバー上にもGameを確認できない場合は、\r\n　Ctrl+Alt+Delの「タスクマネージャ」からGameプロセスを切ってください。"),
                           LookupMessageText(u"エラー"));
        WriteGameIni(0, SkipModeSetting);
        return GAME_MAIN_STARTUP_FAILED;
    }
    Started.Library = true;
    UpdateWindowCaption(0);
    for (int32_t i = 0; i < STARTUP_WAITS; ++i) ClockWait(STARTUP_WAIT_MS);

    SetCurrentFolder(ProgramFolder);
    RegisterFontsOf(ProgramFolder, "");
    RegisterFontsOf(DataFolder, GameFolder);
    PreloadArchives();
    SetCurrentFolder(ProgramFolder);
    Graphics_SetImageLoadFlagC(0);
    std::error_code error;
    std::filesystem::remove(NativePath(ERROR_LOG_FILE_NAME), error);
    Window_SetMessageHook(MainWindowMessageHook);
    Window_SetHookHandledFlag(0);
    UpdateWindowCaption(1);
    OpenDebugWindowWhenAsked(words);
    LoadMidi();
    WriteGameIni(0, SkipModeSetting);
    return 0;
}

// ---- The reload loop ----

void ReleaseGraphicsForReload(Game_Scene& scene) {
    Graphics_SelectDrawScreen(-2);
    ReleaseAllGraphics();
    Graphics_DeleteAllGraphs();
    SoftImage_DeleteAll();
    ClearMaskScreens();
    RecreateTransitionScreens(RuntimeState);
    ClearPictureList(true);
    ResetSceneWindows(scene);
}

// False when CommonEvent.dat cannot be read.
bool ReadCommonEvents() {
    CommonEventNameIndex.clear();
    InsertedCommonFileTable.clear();
    CommonEventList.clear();
    ResizeCommonEventList(1);
    if (ReadCommonEventFile(COMMON_EVENT_FILE_NAME) == 0) return false;
    RebuildCommonEventNameIndex();
    return true;
}

// Every pass of the reload loop: the sounds stop, their fades run out, and
// a fresh sound manager takes the old one's place.
void ResetSounds() {
    for (int32_t kind : {SOUND_KIND_BGM, SOUND_KIND_BGS, SOUND_KIND_SE}) PlayOrStopSound(SoundManager, kind, -1, 0, 0, -1);
    for (int i = 0; i < 3; ++i) UpdateSounds(SoundManager);
    SoundHandle_DeleteAll();
    Game_SoundManager fresh;
    InitSoundManager(fresh);
    SoundManager = fresh;
    ResetSoundManager(fresh);
    SizeSoundTables(SoundManager);
    UpdateSounds(SoundManager);
}

void NewGameState() {
    DestroyRuntimeState(RuntimeState);
    InitRuntimeState(RuntimeState);
    ResetMessageInbox();
    for (int32_t kind = 0; kind < 3; ++kind) {
        RuntimeState.SoundPoolBase[kind] = FirstReservedSoundIndex(GetDatabaseDataCount(SystemDatabase, kind + 1));
        RuntimeState.SoundPoolNext[kind] = 0;
    }
    ChangeableDatabase = Game_Database();
    LoadDatabaseFiles(&ChangeableDatabase, "BasicData/CDataBase");
    DestroySystemState(SystemState);
    InitSystemState(SystemState);
    InitVariableStore();
    Player = Game_Player();
    SetCharacterGraphic(Player, size_t(BASIC_TEXT_PLAYER_GRAPHIC) < BasicInfo.Texts.size()
                                    ? BasicInfo.Texts[BASIC_TEXT_PLAYER_GRAPHIC]
                                    : std::string());
    ActiveMap = Game_ActiveMap();
    ClearPictureList(true);
    ResetSystemCommandState();
    for (int32_t n = 1; n <= 4; ++n) WriteSystemVariable(n, -1);
    ApplyCharacterSystemSettings(Player);
    SkipModeSetting = std::clamp(SkipModeSetting, 0, 2);
    SystemState.SkipMode = SkipModeSetting;
    SystemState.DrawShare = DrawShareOfSkipMode(SkipModeSetting);
    SaveManager = Game_SaveManager();
    RuntimeState.SceneState = SCENE_STATE_PLAY;
    EventStopFlag = false;
    ActiveMap.MapId = MAP_NO_MAP;
    RuntimeState.TransferRequested = 0;
    RuntimeState.TransferValues[TRANSFER_VALUE_MAP] = GetDatabaseInt(SystemDatabase, SYSTEM_DB_START, 0, 0);
    RuntimeState.TransferValues[TRANSFER_VALUE_X] = 2 * GetDatabaseInt(SystemDatabase, SYSTEM_DB_START, 0, 1);
    RuntimeState.TransferValues[TRANSFER_VALUE_Y] = 2 * GetDatabaseInt(SystemDatabase, SYSTEM_DB_START, 0, 2);
}

// One pass of the reload loop; false when the program must end.
bool ReloadPass(Game_Scene& scene, bool firstPass) {
    if (TestPlayFlag) Log_AddText(LookupMessageText(u"タイトル処理開始\n"));
    ReleaseGraphicsForReload(scene);
    if (ReadBasicInfoFile((ProgramFolder + GameFolder + "BasicData/Game.dat").c_str(), false) == 0) {
        ReadBasicInfoFile((ProgramFolder + "Game.dat").c_str(), true);
    }
    NormalSamplingMode = BasicByte(BYTE_SCALING_FILTER);
    Window_SetAlwaysRunFlag(BasicByte(BASIC_BYTE_ALWAYS_RUN));
    Window_SetCursorVisible(SystemState.CursorVisible);
    if (!ReadCommonEvents()) return false;
    UpdateWindowCaption(2);
    ResetSounds();
    StateLoadedFlag = 0;
    EventStopFlag = false;
    if (!ReplayMode) {
        InputReplay.Destroy();
        InputReplay = Game_InputReplay();
    } else if (!InputReplay.Values.empty()) {
        GameRandom(GAME_RANDOM_SET_SEED, InputReplay.Values.front());
    }
    if (!firstPass || TestPlayFlag) LoadAllDatabases(false);
    SetUpFonts(TextResources);
    LoadIconList();
    RecreateTransitionScreens(RuntimeState);
    NewGameState();
    RecreateTransitionScreens(RuntimeState);
    ActiveMap.TilesetList.ReadTilesetFile();
    if (TestPlayFlag) BuildDatabaseNameIndex();
    RuntimeState.OverlayState = TestPlayFlag ? 1 : -10;
    UpdateWindowCaption(3);
    PrecompileCommonEvents();
    UpdateWindowCaption(4);
    StartEventRunner(SystemState.MainRunner, 1);
    // The pass read the changeable database anew (and on a return to the
    // title the other two): without their references a type that borrows
    // its data names from another database names nothing.
    LinkDatabases();
    return true;
}

void DestroyScene(Game_Scene& scene) {
    DestroyChoiceWindow(scene.ChoiceWindow);
    DestroyMessageWindow(scene.MessageWindow);
    ReleaseSceneMembers(scene);
}

// The library's restore callback type returns a result.
int RestoreCallback() {
    RestoreGameGraphics();
    return 0;
}

void RunPlayScene(Game_Scene& scene) { RunFrameLoop(scene); }
void NoOperation(Game_Scene&) {}

int32_t RunLoops() {
    LoadAllDatabases(false);
    BuildDatabaseNameIndex();
    auto scene = std::make_unique<Game_Scene>();
    InitMessageWindow(scene->MessageWindow);
    SetUpMessageWindow(scene->MessageWindow);
    InitChoiceWindow(scene->ChoiceWindow);
    SetUpChoiceWindow(scene->ChoiceWindow);
    ActiveChoiceWindow = &scene->ChoiceWindow;
    ActiveMessageWindow = &scene->MessageWindow;
    scene->SceneTable[0] = NoOperation;
    scene->SceneTable[1] = RunPlayScene;
    Graphics_SetGraphRestoreFunction(RestoreCallback);
    int32_t result = GAME_MAIN_ENDED;
    bool firstPass = true;
    bool reload = true;
    while (reload) {
        reload = false;
        if (!ReloadPass(*scene, firstPass)) {
            result = GAME_MAIN_DATA_FAILED;
            break;
        }
        firstPass = false;
        while (System_PumpMessages() == 0) {
            // Any state other than title and quit plays.
            const int32_t state = RuntimeState.SceneState;
            scene->SceneTable[state == SCENE_STATE_RELOAD ? 0 : 1](*scene);
            if (RuntimeState.SceneState == SCENE_STATE_RELOAD) {
                ReloadedFlag = 1;
                reload = true;
                break;
            }
            if (RuntimeState.SceneState == SCENE_STATE_QUIT) break;
        }
    }
    DestroyScene(*scene);
    ActiveChoiceWindow = nullptr;
    ActiveMessageWindow = nullptr;
    // The game's restore remakes the scene's screens and pictures: with the
    // scene gone, a restore from here on (the end's own, or one by whoever
    // drives the library next) refills the library's graphs instead of
    // making screens for a scene that no longer is.
    Graphics_SetGraphRestoreFunction(nullptr);
    FlushPendingSaves();
    return result;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const char* commandLine) {
    std::vector<std::string> words;
    if (commandLine == nullptr) return words;
    std::istringstream in(commandLine);
    std::string word;
    while (words.size() < COMMAND_WORDS_TAKEN && in >> word) words.push_back(word.substr(0, COMMAND_WORD_BYTES));
    if (words.size() > COMMAND_WORDS_EXAMINED) words.resize(COMMAND_WORDS_EXAMINED);
    return words;
}

void ChooseScreenSize(int32_t width, int32_t height, bool snap, int32_t* screenWidth, int32_t* screenHeight,
                      int32_t* scale) {
    if (snap) {
        static const int32_t sizes[11][2] = {{320, 240}, {640, 480}, {800, 600}, {848, 480},  {854, 480}, {960, 720},
                                             {960, 540}, {1024, 768}, {1024, 576}, {1280, 960}, {1280, 720}};
        int32_t best = 99999;
        int32_t chosenWidth = width, chosenHeight = height;
        for (const auto& size : sizes) {
            const int32_t distance = std::abs(size[0] - width) + std::abs(size[1] - height);
            if (distance < best) {
                best = distance;
                chosenWidth = size[0];
                chosenHeight = size[1];
            }
        }
        width = chosenWidth;
        height = chosenHeight;
    }
    *scale = width == 320 && height == 240 ? 2 : 1;
    *screenWidth = width * *scale;
    *screenHeight = height * *scale;
}

int32_t FirstReservedSoundIndex(int32_t records) { return (records <= 0 ? -1 : records) - SOUND_POOL_SLOTS; }

std::string ArchiveKeyForProbe(int32_t probe, const std::string& locatedKey) {
    switch (probe) {
        case PROBE_CODE_0: return "TovixArchiveKeyOfTheFirstKind!";  // 30 characters
        case PROBE_CODE_300: return "TovixArchiveKeyOfTheSecondKind-Version40";  // 40
        case PROBE_CODE_314: {
            std::string key;
            uint32_t state = 314159;
            for (int i = 0; i < 45; ++i) {
                state = state * 1103515245u + 12345u;
                const char c = char(0x21 + (state >> 16) % 94);
                key += c == 0 ? ' ' : c;
            }
            return key;
        }
        default: return locatedKey;
    }
}

int32_t FrameStepOfRateByte(int32_t rate) { return std::max(FrameStepForRate(rate), 1); }

int32_t GameMain(const char* commandLine) {
    Started = StartedParts();
    if (StartUp(commandLine) < 0) return GAME_MAIN_STARTUP_FAILED;
    InstallGameLinks();
    RegisterCommandHandlers();
    // The game's windows take the place of the logging defaults; a window
    // installed before the run (a driver watching the game) stays, and
    // shows the game's own from within.
    const Game_FailureHooks before = FailureHooks;
    if (before.ShowErrorWindow == DefaultFailureHooks.ShowErrorWindow) {
        FailureHooks.ShowErrorWindow = ShowGameErrorWindow;
    }
    if (before.ShowFatalErrorWindow == DefaultFailureHooks.ShowFatalErrorWindow) {
        FailureHooks.ShowFatalErrorWindow = ShowGameFatalErrorWindow;
    }
    const int32_t result = RunLoops();
    FailureHooks.ShowErrorWindow = before.ShowErrorWindow;
    FailureHooks.ShowFatalErrorWindow = before.ShowFatalErrorWindow;
    return result;
}

int32_t ShutdownGame(int32_t gameMainResult) {
    if (DebugLogWindowOpen) DestroyDebugLogWindow();
    AbortDownload();
    for (const std::string& path : Started.PreloadedArchives) ArchiveDir_ReleasePreLoad(path.c_str());
    Started.PreloadedArchives.clear();
    if (Started.Library) {
        Mask_DeleteScreen();
        Graphics_DeleteAllGraphs();
        SoftImage_DeleteAll();
        SoundHandle_DeleteAll();
        // The shared reader's file is library memory: a process that ends
        // from inside a read (a damaged file) would free it at its exit,
        // into the heap the library's end below has given back.
        DataFileCursor.Release();
    }
    if (Started.Midi && MidiAvailable == 1) {
        EnsureMidiMarker();
        MidiClearList();
    }
    if (Started.IniRead) WriteGameIni(0, SkipModeSetting);
    if (Started.Library) ClockWait(SHUTDOWN_SLEEP_MS);
    if (!ProgramFolder.empty()) SetCurrentFolder(ProgramFolder);
    for (const std::string& font : Started.PrivateFonts) SystemCalls.RemovePrivateFont(font);
    Started.PrivateFonts.clear();
    if (Started.Library) System_Terminate();
    Started = StartedParts();
    return gameMainResult == GAME_MAIN_ENDED ? GAME_EXIT_NORMAL : GAME_EXIT_FAILURE;
}

namespace {

// Stops the scenes and the events and writes the saves still pending.
void StopTheRun() {
    RuntimeState.SceneState = SCENE_STATE_QUIT;
    EventStopFlag = true;
    FlushPendingSaves();
}

}  // namespace

// A reader that finds a damaged file ends the process from deep inside the
// run. The game's end comes first, as for the end command: without it the
// library's sound threads and streams would still run while the process
// exits (a looping BGM's decoder was left open). Ending twice is harmless:
// the end undoes only what is still started.
void EndProcessAfterTheGame(int code) {
    StopTheRun();
    ShutdownGame(GAME_MAIN_ENDED);
    DefaultFailureHooks.EndProcess(code);
}

int32_t RunGame(const char* commandLine) {
    // The player sees its message boxes from the first start-up step to the
    // last write of the end; a box installed before the run (a driver
    // watching the game) stays.
    const bool systemBox = FailureHooks.ShowMessageBox == DefaultFailureHooks.ShowMessageBox;
    if (systemBox) FailureHooks.ShowMessageBox = ShowSystemMessageBox;
    // Only the real end is wrapped: a hook installed before the run (a test,
    // a driver) returns, so that the reader fails and the run goes on, which
    // it cannot once the library has ended.
    const bool processEnd = FailureHooks.EndProcess == DefaultFailureHooks.EndProcess;
    if (processEnd) FailureHooks.EndProcess = EndProcessAfterTheGame;
    const int32_t result = ShutdownGame(GameMain(commandLine));
    if (processEnd) FailureHooks.EndProcess = DefaultFailureHooks.EndProcess;
    if (systemBox) FailureHooks.ShowMessageBox = DefaultFailureHooks.ShowMessageBox;
    return result;
}

void EndGameByCommand() {
    StopTheRun();
    EndGameProcess(ShutdownGame(GAME_MAIN_ENDED));
}

void RestartGame() {
    StopTheRun();
    // The library, Game.ini and the private fonts are done with before the
    // new process starts.
    const int32_t code = ShutdownGame(GAME_MAIN_ENDED);
    SystemCalls.StartProgramAgain(CommandLineText);
    EndGameProcess(code);
}

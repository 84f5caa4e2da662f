// The replay frame test's driver (a test program, never a player option).
// It plays the sample game through the player's own GameMain on a fake
// clock with software drawing, feeds it the input of a script, and keeps
// chosen frames as PNG files beside a line of game values for each, so
// that two runs (native and Windows, folder and archive, recorded and
// replayed) can be compared:
//
//   TvReplayFrames play <game folder> <script> <out folder> [--live | --recording FILE | --here | --hold]
//                       [--saves FOLDER] [--d3d9 | --d3d9ex | --d3d11] [--no-shaders] [--clip FILE]
//                       [--clip-framework NAME]
//                       [--server PORTFILE]
//   TvReplayFrames clip-compare <native folder> <other folder> --area L,T,R,B --mean M --peak P [--any-frame]
//   TvReplayFrames compare <out folder A> <out folder B> [--except LEFT,TOP,RIGHT,BOTTOM]... [--tolerance N]
//                          [--allow LEFT,TOP,RIGHT,BOTTOM,COUNT]... [--within LEFT,TOP,RIGHT,BOTTOM,N]...
//                          [--only NAME.png]... [--skip NAME.png]...
//   TvReplayFrames ini <Game.ini path> [--d3d9 | --d3d9ex | --d3d11]
//                                         (the player's own Game.ini with
//                                          software drawing, or the device's)
//
// play copies the game (its Data folder or Data.zelk) into <out>/game, the
// program's folder for the run, writes a Game.ini there with software
// drawing, and runs the game until the script ends. When the game folder
// holds FontImages (font data images, <size>.fntf), the platform's fonts
// are switched off and every font the game makes is made from the image of
// the nearest size, so that every platform draws the same glyphs. The input goes in as a
// recording in replay mode (the default), as held keys that the game polls
// and records itself (--live; the recording is kept
// as <out>/recording.txt), or as a recording kept by a live run
// (--recording). Each "save NAME" of the script writes <out>/NAME.png and
// a line to <out>/values.txt; every message box and error window goes to
// <out>/messages.txt as it shows. --here plays the game folder itself as
// the program's folder, with whatever Game.ini it holds, on live keys (for
// damaged copies): the exit code is then the game's own. --hold plays the
// recording like the default and holds every kept frame in the game's
// window for an outside screenshot: once the frame is shown it writes
// <out>/NAME.holding ("left top width height" of the window's client area
// on the screen) and waits, pumping the window's messages, until
// <out>/NAME.captured exists (picture-window.sh takes the screenshot).
// The sound engine plays into its memory output (its own mixer, the same
// on every platform): after each frame the driver mixes one frame's time
// (735 samples at 44,100 Hz) and keeps every sample of the run as
// <out>/sound.wav, 16-bit stereo. The MIDI player library is a recording
// one; its calls go to <out>/midi.txt.
// compare checks that both folders hold the same frames pixel for pixel,
// the same values, the same mixed samples, the same MIDI calls and the same
// save files (<out>/game/Save) byte for byte; it names every difference.
// --except leaves a rectangle out of the pixels (a replayed run shows the
// replay clock where a live run shows the game; it may be given more than
// once). --tolerance N lets pixels differ by up to N per channel and prints
// for each frame how many differ and by how much (a device's run against
// the software frames). --allow lets up to COUNT pixels of a rectangle pass
// the tolerance in each frame (may be given more than once). --within gives
// a rectangle a tolerance of its own (the first that holds a pixel counts).
// --only compares the frames named (one a time) and no other, --skip leaves
// a frame out; the values, sound, MIDI calls and saves are compared either way.
// --d3d9 and --d3d11 play the game on that device, as its Game.ini asks
// (Old_DirectX_Use for Direct3D 9, hardware drawing for Direct3D 11, which
// start-up tries first); the run fails when start-up took another back end.
// Old_DirectX_Use gives the plain Direct3D 9 device; the extended one is
// what start-up falls back to when Direct3D 11 does not start: --d3d9ex
// asks for hardware drawing as --d3d11 does, on a machine without Direct3D
// 11 (the caller switches its library off, e.g. WINEDLLOVERRIDES=d3d11=d),
// and fails unless the extended Direct3D 9 device draws. A --d3d9 run fails
// on the extended one.
// A device's run says whether it draws with shaders; with --no-shaders it
// fails when it does (the device was meant to report none, so that the
// fixed-function stages draw every frame).
//
// The driver watches the saves and loads the game makes (the sample game's
// save and load commands) and carries out those a script asks for at the
// end of a frame. After the first save to a slot the next frame is kept as
// after-save-<slot>, after its first load into the running game as
// after-load-<slot>; every such load also saves
// what it loaded to Save/Loaded<slot>.sav, which must hold the loaded file's
// bytes (the header's seeds and filler apart). At the end the two frames of
// a slot must be the same pixel for pixel. Saves take their header from a
// clock of their own, so two runs write the same bytes. --saves FOLDER
// copies the save files of FOLDER (a run's out folder) into the program's
// Save folder before the run (a save made elsewhere, to load).
//
// --server PORTFILE gives the game the address of the test's HTTP server
// (http-test-server-ctl.sh writes the port file): the sample game's
// download event reads it from Server.txt. A running download holds the
// end of its frame until it has ended (ReplayDownloads.h).
//
// The script's lines are told in ReplayScript.h.
//
// The game's own end comes back to the driver (its process end is the
// driver's), so the results of the run are still written; any other end (a
// damaged file) ends the driver with the game's code, as it ends the player.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ReplayClipScene.h"
#include "ReplayCompare.h"
#include "ReplayDownloads.h"
#include "ReplayFilterScene.h"
#include "ReplayImageFonts.h"
#include "ReplayPictureScene.h"
#include "ReplaySaveSide.h"
#include "ReplayScript.h"
#include "TvBaseImage.h"
#include "TvChar.h"
#include "TvD3D9.h"
#include "TvFont.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvMovie.h"
#include "TvSound.h"
#include "TvThread.h"
#include "TvWindow.h"
#include "data/GameFailureHooks.h"
#include "interpreter/VariableStore.h"
#include "map/ActiveMap.h"
#include "map/Player.h"
#include "MidiRecorder.h"
#include "picture/GraphicsCalls.h"
#include "startup/ErrorWindow.h"
#include "startup/FrameLoop.h"
#include "startup/GameClock.h"
#include "common/GameFolders.h"
#include "common/GameGlobals.h"
#include "startup/GameIni.h"
#include "startup/GameMain.h"
#include "common/GameRandom.h"
#include "startup/InputReplay.h"
#include "startup/InputState.h"
#include "startup/SystemCalls.h"
#include "startup/SystemKeys.h"

namespace fs = std::filesystem;

namespace {

// ---- the run ----

// The driver's own failure, told apart from the game's exit codes.
constexpr int DRIVER_FAILED = 100;

// Time stands still except where the player waits or reads the clock, so
// every run takes the same steps and no frame is ever late or skipped.
uint64_t FakeMicroseconds = 0;
constexpr uint64_t CLOCK_READ_STEP_US = 250;

// The mix: 44,100 Hz 16-bit stereo, one frame's time after each frame.
constexpr int MIX_RATE = 44100;
constexpr int MIX_FRAMES_PER_FRAME = MIX_RATE / 60;
constexpr int MIX_CHANNELS = 2;
constexpr int MIX_BITS = 16;

// The device a run asks for is a back end (GRAPHICS_API_*) or this: the
// extended Direct3D 9 device, which no Game.ini setting names (start-up
// takes it when Direct3D 11 does not start).
constexpr int DEVICE_D3D9_EXTENDED = 3;

int BackEndOf(int device) { return device == DEVICE_D3D9_EXTENDED ? Tovix::GRAPHICS_API_D3D9 : device; }

struct RunState {
    ReplayScript Script;
    std::vector<uint8_t> Mixed;
    fs::path Out;
    bool Live = false;
    bool Hold = false;
    // The frame kept last, held for its screenshot once it is shown.
    std::string PendingHold;
    size_t NextSave = 0;
    size_t NextError = 0;
    bool InErrorWindow = false;
    bool ErrorFrameKept = false;
    std::ofstream Values;
    std::ofstream Messages;
    std::vector<std::string> Failures;
    // The code of the process end the game asked for; -1 none.
    int EndCode = -1;
    ReplaySaveSide* Saves = nullptr;
    // The device the run asked for (GRAPHICS_API_* or DEVICE_D3D9_EXTENDED;
    // -1 whatever the game's own Game.ini asks), checked once the game has
    // started.
    int Api = -1;
    bool NoShaders = false;
    bool BackEndChecked = false;
};

RunState* Run = nullptr;

// Device key codes (DirectInput numbering) of the keys the live input
// holds: the arrows, space (confirm), escape (cancel) and the left shift
// key (sub).
constexpr struct {
    uint8_t Bit;
    int Key;
} LIVE_KEYS[] = {{REPLAY_BIT_UP, 200},   {REPLAY_BIT_DOWN, 208},   {REPLAY_BIT_LEFT, 203},
                 {REPLAY_BIT_RIGHT, 205}, {REPLAY_BIT_CONFIRM, 57}, {REPLAY_BIT_CANCEL, 1},
                 {REPLAY_BIT_SUB, 42}};
constexpr int KEY_DOWN_BIT = 0x80;

// The drawn frame, taken as the screenshot key takes it, moved to its name.
bool KeepFrame(const std::string& name) {
    Tovix::DATEDATA stamp{};
    stamp.Year = 2000;
    stamp.Mon = 1;
    stamp.Day = 1;
    const std::string shot = SaveScreenshot(stamp);
    std::error_code error;
    if (shot.empty()) return false;
    fs::rename(fs::path(ProgramFolder) / shot, Run->Out / (name + ".png"), error);
    return !error;
}

// Every normal variable of the game that is not 0, whatever game is played
// (the sample game's are 0-4).
void KeepValues(const std::string& name, int32_t frame) {
    Run->Values << name << " frame=" << frame << " map=" << ActiveMap.MapId << " x=" << Player.CellX
                << " y=" << Player.CellY << " direction=" << Player.Direction << " seed=" << GameRandom(1);
    const std::vector<int32_t> none;
    const std::vector<int32_t>& normal = VariableStore.VariableBanks.empty() ? none : VariableStore.VariableBanks[0];
    for (size_t v = 0; v < normal.size(); ++v) {
        if (normal[v] != 0) Run->Values << " v" << v << '=' << normal[v];
    }
    Run->Values << '\n';
}

int32_t FakeMilliseconds() { return int32_t((FakeMicroseconds += CLOCK_READ_STEP_US) / 1000); }
uint64_t FakeMicrosecondsRead() { return FakeMicroseconds += CLOCK_READ_STEP_US; }
// Movies read the time at every draw: they see it without moving it, so a
// movie on the screen does not change the game's own pacing.
uint64_t FakeMicrosecondsSeen() { return FakeMicroseconds; }

// Waits pass at once. A wait inside the error window is where its frame
// stands drawn: it is kept once, then the held confirm key ends the window.
void FakeWait(int32_t milliseconds) {
    FakeMicroseconds += uint64_t(std::max(milliseconds, 0)) * 1000;
    if (Run->InErrorWindow && !Run->ErrorFrameKept) {
        Run->ErrorFrameKept = true;
        if (Run->NextError < Run->Script.ErrorFrames.size()) {
            const std::string& name = Run->Script.ErrorFrames[Run->NextError++];
            if (!KeepFrame(name)) Run->Failures.push_back(name + ": the error window's frame was not written");
        }
    }
}

const Game_FailureHooks* PlayerHooks = nullptr;

// Written at once: a damaged file may end the process inside the reader.
void KeepMessage(const std::string& kind, const char* first, const char* second, const char* third = "") {
    Run->Messages << kind << ": " << first << " | " << second << " | " << third << '\n';
    Run->Messages.flush();
}

void MessageBoxDuringRun(const char* text, const char* caption) {
    KeepMessage("box", caption, text);
    PlayerHooks->ShowMessageBox(text, caption);
}

// The game's window (plain or fatal) with the live keys answering it.
void ShowErrorDuringRun(void (*show)(const char*, const char*, const char*), const char* line1, const char* line2,
                        const char* line3) {
    KeepMessage("error", line1, line2, line3);
    if (!Run->Live) {
        // No one could confirm the window in a replay: the run fails instead
        // of waiting for ever, and the game goes on as after a confirm.
        Run->Failures.push_back(std::string("error window: ") + line1);
        return;
    }
    Run->InErrorWindow = true;
    Run->ErrorFrameKept = false;
    show(line1, line2, line3);
    Run->InErrorWindow = false;
}

void ErrorDuringRun(const char* line1, const char* line2, const char* line3) {
    ShowErrorDuringRun(PlayerHooks->ShowErrorWindow, line1, line2, line3);
}

void FatalErrorDuringRun(const char* line1, const char* line2, const char* line3) {
    ShowErrorDuringRun(PlayerHooks->ShowFatalErrorWindow, line1, line2, line3);
}

// A damaged file's end goes the player's way: the game shuts down before
// the process exits, so a leak reported after it is the player's.
void EndDuringRun(int code) {
    if (code != GAME_EXIT_NORMAL) EndProcessAfterTheGame(code);
    Run->EndCode = code;
}

// The live keyboard: the keys the script holds in the current frame. In the
// error window the player lets go of every key until the window's frame is
// kept (its first wait), then presses confirm: a key still held from play
// would close the window at its first poll, before any wait.
int32_t LiveFrame = 0;
uint8_t LiveCode() {
    if (!Run->InErrorWindow) return ReplayScriptCodeAt(Run->Script, LiveFrame);
    return Run->ErrorFrameKept ? uint8_t(REPLAY_BIT_CONFIRM) : uint8_t(0);
}
int LiveKeys(uint8_t* table) {
    std::fill(table, table + 256, uint8_t(0));
    const uint8_t code = LiveCode();
    for (const auto& key : LIVE_KEYS) {
        if (code & key.Bit) table[key.Key] = KEY_DOWN_BIT;
    }
    return 0;
}
int NoPadBits(int) { return 0; }
int AlwaysActive() { return 1; }

// ---- holding a frame for its screenshot ----

constexpr int32_t HOLD_POLL_MS = 50;
constexpr int32_t HOLD_LIMIT_MS = 120000;

// The frame kept last stands in the game's window (it was flipped just
// now): the capture is told where the client area lies on the screen and
// waited for, with the window's messages pumped meanwhile.
void HoldForCapture(const std::string& name) {
    Tovix::WINDOW_RECT client{};
    Tovix::Window_GetClientRectWithToolBar(&client);
    const fs::path holding = Run->Out / (name + ".holding"), written = Run->Out / (name + ".holding.next");
    std::ofstream(written) << client.Left << ' ' << client.Top << ' ' << client.Width() << ' ' << client.Height()
                           << '\n';
    std::error_code error;
    fs::rename(written, holding, error);
    const fs::path captured = Run->Out / (name + ".captured");
    for (int32_t waited = 0; !fs::exists(captured); waited += HOLD_POLL_MS) {
        if (waited >= HOLD_LIMIT_MS) {
            Run->Failures.push_back(name + ": no screenshot was taken while the frame was held");
            return;
        }
        Tovix::System_PumpMessages();
        Tovix::Thread_Sleep(HOLD_POLL_MS);
    }
}

// A device that fails to start leaves the game drawing in software, whose
// frames would pass for the device's: the run names the back end it got,
// and on Direct3D 9 which kind of device.
void CheckBackEnd() {
    if (Run->BackEndChecked) return;
    Run->BackEndChecked = true;
    static const char* const names[] = {"software", "Direct3D 9", "Direct3D 11"};
    const int api = Tovix::GraphicsState.Api;
    std::printf("TvReplayFrames: drawn with %s\n", api >= 0 && api <= 2 ? names[api] : "an unknown back end");
    const int asked = BackEndOf(Run->Api);
    if (Run->Api >= 0 && api != asked) {
        Run->Failures.push_back(std::string("start-up took ") + names[api < 0 || api > 2 ? 0 : api] + ", not " +
                                names[asked]);
    }
    if (api == Tovix::GRAPHICS_API_SOFTWARE) return;
    if (api == Tovix::GRAPHICS_API_D3D9) {
        const bool extended = Tovix::D3D9Api_Direct3D9ExExists() != 0;
        std::printf("TvReplayFrames: the %s Direct3D 9 device\n", extended ? "extended" : "plain");
        if (Run->Api == DEVICE_D3D9_EXTENDED && !extended)
            Run->Failures.push_back("start-up took the plain Direct3D 9 device, not the extended one");
        if (Run->Api == Tovix::GRAPHICS_API_D3D9 && extended)
            Run->Failures.push_back("start-up took the extended Direct3D 9 device, not the plain one");
    }
    const bool shaders = Tovix::GraphicsState.ShadersUsable != 0;
    std::printf("TvReplayFrames: %s\n", shaders ? "shaders used" : "no shaders, the fixed-function stages draw");
    if (Run->NoShaders && shaders) Run->Failures.push_back("the device drew with shaders, asked for none");
}

// The script's next frame to keep is due by the given frame count.
bool NextFrameToKeepBy(int32_t frame) {
    const auto& saves = Run->Script.Saves;
    return Run->NextSave < saves.size() && saves[Run->NextSave].first <= frame;
}

void BeforePoll(void*, int32_t frame) {
    CheckBackEnd();
    LiveFrame = frame;
    Run->Saves->BeforeFrame();
    for (const int32_t at : Run->Script.PictureScenes) {
        if (at == frame) ReplayPictures_Start();
    }
    for (const int32_t at : Run->Script.FilterScenes) {
        if (at == frame) ReplayFilters_Start();
    }
    for (const int32_t at : Run->Script.ClipScenes) {
        if (at != frame) continue;
        const std::string failure = ReplayClip_Start();
        if (!failure.empty()) Run->Failures.push_back(failure);
    }
    // The turn about to be played ends with a kept frame (its frame count is
    // then one more).
    if (NextFrameToKeepBy(frame + 1)) ReplayClip_AwaitNewPicture();
}

void Presented(void*, int32_t) {
    if (Run->PendingHold.empty()) return;
    HoldForCapture(Run->PendingHold);
    Run->PendingHold.clear();
}

// One frame's time of sound, mixed and kept.
void MixFrame() {
    Tovix::SoundMemoryOutput_Render(MIX_FRAMES_PER_FRAME);
    size_t bytes = 0;
    const uint8_t* data = Tovix::SoundMemoryOutput_GetData(&bytes);
    if (data != nullptr) Run->Mixed.insert(Run->Mixed.end(), data, data + bytes);
    Tovix::SoundMemoryOutput_Clear();
}

// A clip on a clock of its own (real time) sees a game frame's time pass.
constexpr int32_t REAL_FRAME_MS = 16;

void AfterFrame(void*, int32_t frame) {
    WaitForReplayDownload(&Run->Failures);
    MixFrame();
    if (ReplayClip_PlaysInRealTime()) Tovix::Thread_Sleep(REAL_FRAME_MS);
    const std::string afterSaveOrLoad = Run->Saves->TakeFrameToKeep();
    if (!afterSaveOrLoad.empty()) {
        if (!KeepFrame(afterSaveOrLoad)) Run->Failures.push_back(afterSaveOrLoad + ": the frame was not written");
        KeepValues(afterSaveOrLoad, frame);
    }
    while (NextFrameToKeepBy(frame)) {
        const std::string& name = Run->Script.Saves[Run->NextSave++].second;
        if (!KeepFrame(name)) Run->Failures.push_back(name + ": the frame was not written");
        KeepValues(name, frame);
        if (Run->Hold) Run->PendingHold = name;
    }
    Run->Saves->AfterFrame(frame, Run->Script.SaveSteps);
}

// The run draws in software, or through the device the game's own settings
// ask for.
// The extended Direct3D 9 device gets the settings of Direct3D 11: hardware
// drawing, and not the old device.
bool WriteSoftwareIni(const fs::path& path, int device = Tovix::GRAPHICS_API_SOFTWARE) {
    Game_IniValues ini;
    ini.SoftModeFlag = device == Tovix::GRAPHICS_API_SOFTWARE ? 1 : 0;
    ini.Old_DirectX_Use = device == Tovix::GRAPHICS_API_D3D9 ? 1 : 0;
    std::ofstream file(path, std::ios::binary);
    file << FormatGameIniText(ini);
    return bool(file);
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

bool WriteMixedSound(const fs::path& path, const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> file;
    const uint32_t blockAlign = MIX_CHANNELS * MIX_BITS / 8;
    for (const char c : std::string("RIFF")) file.push_back(uint8_t(c));
    Put32(file, uint32_t(36 + samples.size()));
    for (const char c : std::string("WAVEfmt ")) file.push_back(uint8_t(c));
    Put32(file, 16);
    Put32(file, 1 | MIX_CHANNELS << 16);
    Put32(file, MIX_RATE);
    Put32(file, MIX_RATE * blockAlign);
    Put32(file, blockAlign | MIX_BITS << 16);
    for (const char c : std::string("data")) file.push_back(uint8_t(c));
    Put32(file, uint32_t(samples.size()));
    file.insert(file.end(), samples.begin(), samples.end());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return bool(out);
}

// The MIDI player library the run plays through: it records every call.
bool LoadRecordingMidiLibrary(const std::string&) {
    FillRecordingMidiEntries(MidiEntries);
    return true;
}

// The sound engine on its memory output, streamed by the message pump: no
// thread of its own, so that every run mixes the same samples.
void SelectMemoryOutput() {
    Tovix::SoundMemoryOutput_SetFormat(nullptr);
    Tovix::SoundMemoryOutput_SetRenderPerPump(0);
    Tovix::SoundMemoryOutput_SetStreamThread(0);
    Tovix::SoundSystem_SelectOutput(&Tovix::SoundMemoryOutputTable);
}

bool CopyGame(const fs::path& from, const fs::path& program) {
    std::error_code error;
    fs::remove_all(program, error);
    fs::create_directories(program, error);
    bool copied = false;
    for (const char* name : {"Data", "Data.zelk"}) {
        if (!fs::exists(from / name)) continue;
        fs::copy(from / name, program / name, fs::copy_options::recursive, error);
        if (error) return false;
        copied = true;
    }
    return copied;
}

struct PlayOptions {
    std::string Mode, Recording, Saves, ServerPortFile;
    int Api = Tovix::GRAPHICS_API_SOFTWARE;
    bool NoShaders = false;
};

int Play(const fs::path& game, const std::string& scriptPath, const fs::path& out, const PlayOptions& options) {
    const std::string& mode = options.Mode;
    const std::string& recordingPath = options.Recording;
    const std::string& savesFrom = options.Saves;
    const int api = options.Api;
    RunState run;
    Run = &run;
    std::string error;
    if (!ReadReplayScript(scriptPath, &run.Script, &error)) {
        std::fprintf(stderr, "TvReplayFrames: %s\n", error.c_str());
        return 2;
    }
    const bool here = mode == "--here";
    run.Live = mode == "--live" || here;
    run.Hold = mode == "--hold";
    std::error_code ignored;
    fs::create_directories(out, ignored);
    for (const auto& entry : fs::directory_iterator(out, ignored)) {
        if (entry.path().extension() == ".png" || entry.path().filename() == "values.txt") fs::remove(entry.path(), ignored);
    }
    const fs::path program = here ? game : out / "game";
    if (!here && !CopyGame(game, program)) {
        std::fprintf(stderr, "TvReplayFrames: no Data folder or Data.zelk in %s\n", game.string().c_str());
        return 2;
    }
    if (!savesFrom.empty() && !CopyReplaySaves(savesFrom, program)) {
        std::fprintf(stderr, "TvReplayFrames: the saves of %s cannot be copied\n", savesFrom.c_str());
        return 2;
    }
    if (!options.ServerPortFile.empty() && !WriteReplayServerAddress(program, options.ServerPortFile, &error)) {
        std::fprintf(stderr, "TvReplayFrames: %s\n", error.c_str());
        return 2;
    }
    run.Out = fs::absolute(out);
    run.Values.open(run.Out / "values.txt", std::ios::binary);
    run.Messages.open(run.Out / "messages.txt", std::ios::binary);

    // The program's folder is the copy; the drawing is software unless the
    // run asks for a device.
    static std::string programFolder;
    programFolder = fs::absolute(program).generic_string() + "/";
    SystemCalls.ExeFolder = [] { return programFolder; };
    if (!here) WriteSoftwareIni(program / "Game.ini", api);
    run.Api = here ? -1 : api;
    run.NoShaders = options.NoShaders;

    // The devices read nothing but what the run gives; the window counts as
    // active, so a window in the background of a desktop plays on.
    InputDevices.WindowActive = AlwaysActive;
    InputDevices.PadButtonBits = NoPadBits;
    if (run.Live) {
        InputDevices.CopyKeys = LiveKeys;
        ReplayMode = 0;
        // The recording the game starts takes this seed, as a replay would.
        GameRandom(GAME_RANDOM_SET_SEED, run.Script.Seed);
    } else {
        Game_InputReplay replay = ReplayScriptRecording(run.Script);
        if (!recordingPath.empty()) {
            std::ifstream in(recordingPath, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            if (!ReplayFromText(text.str(), replay, &error)) {
                std::fprintf(stderr, "TvReplayFrames: %s: %s\n", recordingPath.c_str(), error.c_str());
                return 2;
            }
        }
        InputReplay = replay;
        ReplayMode = 1;
        ReplayStopRequest = 0;
    }
    if (!here && ReplayFonts_Load(game / "FontImages")) {
        Tovix::Font_SetPlatformFontsDisabled(1);
        GraphicsCalls.CreateFont = ReplayFonts_Create;
    }
    GameClock = {FakeMilliseconds, FakeMicrosecondsRead, FakeWait};
    Tovix::Movie_SetClock(FakeMicrosecondsSeen);
    SelectMemoryOutput();
    SystemCalls.LoadMidiLibrary = LoadRecordingMidiLibrary;
    MidiRecordedCalls().clear();
    ReplaySaveSide saves(&run.Failures);
    run.Saves = &saves;
    static Game_FailureHooks playerHooks;
    PlayerHooks = &playerHooks;
    FrameDriver = {BeforePoll, Presented, AfterFrame, nullptr, run.Script.TotalFrames};
    // The driver's windows are in before start-up, so that the errors of
    // loading are kept and answered too; each shows the game's own window.
    playerHooks = FailureHooks;
    playerHooks.ShowErrorWindow = ShowGameErrorWindow;
    playerHooks.ShowFatalErrorWindow = ShowGameFatalErrorWindow;
    FailureHooks.ShowErrorWindow = ErrorDuringRun;
    FailureHooks.ShowFatalErrorWindow = FatalErrorDuringRun;
    FailureHooks.ShowMessageBox = MessageBoxDuringRun;
    FailureHooks.EndProcess = EndDuringRun;

    const int32_t exitCode = RunGame("");
    GameClock = LibraryClock;
    Tovix::Movie_SetClock(nullptr);
    Tovix::SoundSystem_SelectOutput(nullptr);
    if (!WriteMixedSound(run.Out / "sound.wav", run.Mixed)) run.Failures.push_back("sound.wav was not written");
    std::ofstream midi(run.Out / "midi.txt", std::ios::binary);
    for (const std::string& call : MidiRecordedCalls()) midi << call << '\n';
    saves.CheckLoadsShowTheSaves(run.Out, ReplaySameFrames);

    if (run.Live) {
        // The run still being held is stored when the input changes; the
        // recording kept ends with it.
        Game_InputReplay recording = InputReplay;
        if (recording.RunLength > 0) {
            recording.Codes.push_back(uint8_t(recording.RunLength));
            recording.Values.push_back(recording.CurrentCode);
        }
        std::ofstream(run.Out / "recording.txt", std::ios::binary) << ReplayToText(recording);
    }
    for (size_t i = run.NextSave; i < run.Script.Saves.size(); ++i) {
        run.Failures.push_back(run.Script.Saves[i].second + ": the game ended before this frame");
    }
    for (size_t i = run.NextError; i < run.Script.ErrorFrames.size(); ++i) {
        run.Failures.push_back(run.Script.ErrorFrames[i] + ": no error window was shown");
    }
    if (run.Script.EndedWithin >= 0 && (run.EndCode != GAME_EXIT_NORMAL || FrameLoopTurns >= run.Script.EndedWithin)) {
        run.Failures.push_back("the game did not end itself within " + std::to_string(run.Script.EndedWithin) +
                               " frames (process end " + std::to_string(run.EndCode) + ", " +
                               std::to_string(FrameLoopTurns) + " frames played)");
    }
    for (const std::string& failure : run.Failures) std::fprintf(stderr, "TvReplayFrames: %s\n", failure.c_str());
    std::printf("TvReplayFrames: %d frames played, exit code %d, %zu frames kept in %s\n", FrameLoopTurns, exitCode,
                run.NextSave, run.Out.string().c_str());
    // A damaged copy may end the game before any frame: its exit code is
    // the result then.
    if (here && exitCode != GAME_EXIT_NORMAL) return exitCode;
    if (!run.Failures.empty()) return DRIVER_FAILED;
    return exitCode == GAME_EXIT_NORMAL ? 0 : DRIVER_FAILED;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: TvReplayFrames play <game folder> <script> <out folder> [--live | --recording FILE | --here | --hold]\n"
                 "                           [--saves FOLDER] [--d3d9 | --d3d9ex | --d3d11] [--no-shaders] [--clip FILE]\n"
                 "                           [--clip-framework NAME]\n"
                 "                           [--server PORTFILE]\n"
                 "       TvReplayFrames clip-compare <native folder> <other folder> --area L,T,R,B --mean M\n"
                 "                           --peak P [--any-frame]\n"
                 "       TvReplayFrames compare <out folder A> <out folder B> [--except LEFT,TOP,RIGHT,BOTTOM]...\n"
                 "                           [--tolerance N] [--allow LEFT,TOP,RIGHT,BOTTOM,COUNT]...\n"
                 "                           [--within LEFT,TOP,RIGHT,BOTTOM,N]... [--only NAME.png]... [--skip NAME.png]...\n"
                 "       TvReplayFrames ini <Game.ini path> [--d3d9 | --d3d9ex | --d3d11]\n");
    return 2;
}

// The device an option asks for, or -1.
int DeviceOption(const std::string& option) {
    if (option == "--d3d9") return Tovix::GRAPHICS_API_D3D9;
    if (option == "--d3d9ex") return DEVICE_D3D9_EXTENDED;
    if (option == "--d3d11") return Tovix::GRAPHICS_API_D3D11;
    return -1;
}

int PlayWithOptions(const std::vector<std::string>& args) {
    PlayOptions options;
    std::string clip = "Picture/clip_loop.ogv", framework;
    for (size_t i = 4; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (const int device = DeviceOption(args[i]); device >= 0 && options.Api == Tovix::GRAPHICS_API_SOFTWARE) {
            options.Api = device;
        } else if ((args[i] == "--live" || args[i] == "--here" || args[i] == "--hold") && options.Mode.empty()) {
            options.Mode = args[i];
        } else if (args[i] == "--recording" && hasValue && options.Recording.empty()) {
            options.Recording = args[++i];
        } else if (args[i] == "--saves" && hasValue && options.Saves.empty()) {
            options.Saves = args[++i];
        } else if (args[i] == "--server" && hasValue && options.ServerPortFile.empty()) {
            options.ServerPortFile = args[++i];
        } else if (args[i] == "--no-shaders") {
            options.NoShaders = true;
        } else if (args[i] == "--clip" && hasValue) {
            clip = args[++i];
        } else if (args[i] == "--clip-framework" && hasValue) {
            framework = args[++i];
        } else {
            return Usage();
        }
    }
    const bool noShadersWithoutDevice = options.NoShaders && options.Api == Tovix::GRAPHICS_API_SOFTWARE;
    if ((!options.Mode.empty() && !options.Recording.empty()) || noShadersWithoutDevice ||
        !ReplayClip_Configure(clip, framework)) {
        return Usage();
    }
    return Play(args[1], args[2], args[3], options);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 3 && args[0] == "compare") {
        const int result = ReplayCompareWithOptions(args);
        return result >= 0 ? result : Usage();
    }
    if (args.size() >= 3 && args[0] == "clip-compare") {
        const int result = ReplayClip_Compare(args);
        return result == 2 ? Usage() : result;
    }
    if (args.size() == 2 && args[0] == "ini") return WriteSoftwareIni(args[1]) ? 0 : 1;
    if (args.size() == 3 && args[0] == "ini" && DeviceOption(args[2]) >= 0) {
        return WriteSoftwareIni(args[1], DeviceOption(args[2])) ? 0 : 1;
    }
    if (args.size() >= 4 && args[0] == "play") return PlayWithOptions(args);
    return Usage();
}

// One frame's update and drawing, and the map transfer.
#include <algorithm>
#include <iterator>

#include "TvGraphics.h"
#include "TvWindow.h"
#include "data/BasicInfo.h"
#include "data/CommonEvent.h"
#include "data/DataVersions.h"
#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "data/DatabaseLoad.h"
#include "data/SaveManager.h"
#include "interpreter/EventRunner.h"
#include "interpreter/TextInputDraw.h"
#include "interpreter/VariableStore.h"
#include "map/ActiveMap.h"
#include "map/MapHooks.h"
#include "map/Player.h"
#include "message/download/Download.h"
#include "message/GameFonts.h"
#include "message/MessageWindow.h"
#include "message/sound/SoundManager.h"
#include "picture/GraphicLoad.h"
#include "picture/GraphicsCalls.h"
#include "picture/PictureList.h"
#include "picture/RuntimeState.h"
#include "picture/ScreenTone.h"
#include "picture/SystemState.h"
#include "startup/DebugLogWindow.h"
#include "startup/FrameLoop.h"
#include "startup/FrameUpdate.h"
#include "startup/GameClock.h"
#include "common/GameFolders.h"
#include "common/GameGlobals.h"
#include "startup/GameScene.h"
#include "startup/StatusOverlay.h"

using namespace Tovix;

namespace {

// FrameValue runs from 0 to 9999999 and then starts again at 0.
constexpr int32_t FRAME_COUNTER_WRAP = 10000000;
// Stops a countdown that has run out from sinking further with every frame.
constexpr int32_t COUNTDOWN_FLOOR = -10;
constexpr int32_t SOUND_ID_STOPPED = -100;
constexpr int32_t SOUND_ID_BY_NAME = -3;
constexpr int32_t SOUND_ID_NONE = -1;
constexpr int32_t RELOAD_FADE = 20;

// A sound to resume after a reload: played by name from the first pool
// entry, or by its database number.
int32_t ResumeSound(int32_t kind, int32_t id, const std::string& file, const int32_t values[3]) {
    Game_RuntimeState& rt = RuntimeState;
    // Ids below the pool's base pass through unchanged, and with a base of 50 that covers record
    // 12 as well as the markers -1 and -100. An id of 57 lies in the pool, so its sound is
    // registered again from the file name at entry 50.
    if (id != SOUND_ID_BY_NAME && id < rt.SoundPoolBase[kind]) return id;
    if (file.empty()) return SOUND_ID_NONE;
    // A negative first index means the type has too few records to reserve
    // any: nothing is registered or resumed.
    const int32_t index = rt.SoundPoolBase[kind];
    if (index < 0) return SOUND_ID_NONE;
    // Sound kinds count from 0 and their database types from 1. Field 0 of the record takes the
    // file name and fields 1 to 3 the three values.
    const int32_t type = kind + 1;
    SetDatabaseString(SystemDatabase, type, index, 0, file);
    for (int32_t i = 0; i < 3; ++i) SetDatabaseInt(SystemDatabase, type, index, i + 1, values[i]);
    LoadSoundFile(SoundManager, kind, index, file);
    // The handle is looked up after the load, under the file's full path; a file that is not in
    // the cache gets handle 0. Two neighbouring kinds share one cache, since kinds 0 and 1 both
    // give index 0.
    const auto cached = SoundNameCache[kind / 2].find(SoundFullPath(file));
    SoundManager.EntryHandles[kind][index] = cached != SoundNameCache[kind / 2].end() ? cached->second : 0;
    rt.SoundPoolNext[kind] = (rt.SoundPoolNext[kind] + 1) % SOUND_POOL_SLOTS;
    return index;
}

// Brings the scene back in line with newly loaded data. Graphics are released first, then the map
// sprites and both windows are set up again, the sounds resumed, and the databases, common events
// and map layers restored before the main runner starts. UpdateAndDrawFrame calls this before the
// frame's update, so the steps already see the new state.
void FinishReload(Game_Scene& scene) {
    RuntimeState.ReloadMarker = 0;
    SystemState.ReloadMarker = -1;
    if (ActiveChoiceWindow) CloseChoiceWindow(*ActiveChoiceWindow);
    ReleaseAllGraphics();
    RebuildMapSprites(scene);
    SetUpChoiceWindow(scene.ChoiceWindow);
    CloseMessageWindow(scene.MessageWindow);
    SetUpMessageWindow(scene.MessageWindow);

    // Both ids are copied before the fields are set to -100; otherwise ResumeSound would receive
    // the stopped marker instead of the sound to bring back.
    const int32_t bgm = SystemState.CurrentBgmId;
    const int32_t bgs = SystemState.CurrentBgsId;
    SystemState.CurrentBgmId = SystemState.CurrentBgsId = SOUND_ID_STOPPED;
    // These flags must be down before the update of this same frame, because StopCheckStep ends
    // the frame while one of them is set.
    ReloadedFlag = 0;
    StateLoadedFlag = 0;
    EventStopFlag = false;
    const int32_t bgmId = ResumeSound(SOUND_KIND_BGM, bgm, SystemState.BgmFileName, SystemState.BgmValues);
    const int32_t bgsId = ResumeSound(SOUND_KIND_BGS, bgs, SystemState.BgsFileName, SystemState.BgsValues);
    PlayOrStopSound(SoundManager, SOUND_KIND_BGM, bgmId, RELOAD_FADE, 0, -1);
    PlayOrStopSound(SoundManager, SOUND_KIND_BGS, bgsId, RELOAD_FADE, 0, -1);

    // A loaded save replaced the changeable database.
    LinkDatabases();
    // An empty list is given one entry before the file is read, and the events are compiled after
    // that.
    if (CommonEventList.empty()) {
        ResizeCommonEventList(1);
        ReadCommonEventFile(COMMON_EVENT_FILE_NAME);
        MapHooks.PrecompileCommonEvents();
    }
    // A loaded save whose map cells were left out flags its map.
    if (RuntimeState.MapLoadOnReload || ActiveMap.LayersNeedReload) ReloadMapLayers(ActiveMap, ActiveMap.MapId);
    StartEventRunner(SystemState.MainRunner, 1);
    UpdateActiveMap(ActiveMap);
    // Clears and presents at once, without waiting for the loop's own flip, and drops the request
    // so that it happens a single time.
    if (RuntimeState.ClearScreenRequest) {
        Graphics_ClearDrawScreenArea(nullptr);
        Graphics_FlipScreen();
        RuntimeState.ClearScreenRequest = 0;
    }
}

}  // namespace

bool UpdateMapStep(Game_Scene&) {
    UpdateActiveMap(ActiveMap);
    return true;
}

// UpdatePlayer takes the input switch second and the movement switch third, so this step and
// PlayerInputStep together cover what PlayerInputAndAdvanceStep does in one call.
bool PlayerAdvanceStep(Game_Scene&) {
    UpdatePlayer(Player, false, true);
    return true;
}

bool PlayerInputStep(Game_Scene&) {
    UpdatePlayer(Player, true, false);
    return true;
}

bool PlayerInputAndAdvanceStep(Game_Scene&) {
    UpdatePlayer(Player, true, true);
    return true;
}

bool LayerScrollStep(Game_Scene& scene) {
    UpdatePanoramaScroll(scene.Panorama);
    UpdateFogScroll(scene.Fog);
    return true;
}

bool DownloadPollStep(Game_Scene&) {
    PollDownload();
    return true;
}

bool MainRunnerStep(Game_Scene&) {
    RunEventRunnerFrame(SystemState.MainRunner);
    return true;
}

// Runs the first runner of each entry for one frame. A runner without a command list is reset and
// started again on its common event, which makes a parallel event repeat as long as it stays in
// the list.
bool ParallelCommonEventsStep(Game_Scene&) {
    for (Game_ParallelCommonEvent& entry : ActiveMap.ParallelCommonEvents) {
        if (entry.Runners.empty()) continue;
        Game_EventRunner& runner = entry.Runners.front();
        if (GetRunnerList(runner) == nullptr) {
            ResetEventRunner(runner);
            // An index outside the common event list starts no job; the runner still gets its
            // frame, in the reset state.
            if (entry.CommonIndex >= 0 && size_t(entry.CommonIndex) < CommonEventList.size()) {
                StartRunnerJob(runner, Game_CommandListRef::Common(entry.CommonIndex), -1, entry.CommonIndex);
                ClearBranchStates(runner);
            }
        }
        RunEventRunnerFrame(runner);
    }
    return true;
}

// Stands after both runner steps in either order, so a load or reload caused by a command ends the
// frame before the player's input, the transfer and the windows work on replaced data.
bool StopCheckStep(Game_Scene&) {
    // A save loaded by a command stops the frame as a state loaded here does.
    return !StateLoadedFlag && !EventStopFlag && !ReloadedFlag && RuntimeState.SceneState != SCENE_STATE_QUIT;
}

// Comes after the stop check and the player's input in both orders. PerformMapTransfer takes the
// request back itself, so it is served once.
bool TransferCheckStep(Game_Scene& scene) {
    if (RuntimeState.TransferRequested) PerformMapTransfer(scene);
    return true;
}

bool WindowsStep(Game_Scene& scene) {
    UpdateChoiceWindow(scene.ChoiceWindow);
    UpdateMessageWindow(scene.MessageWindow);
    return true;
}

bool PicturesSoundStep(Game_Scene&) {
    UpdateAllPictures();
    UpdateSounds(SoundManager);
    return true;
}

bool CountdownStep(Game_Scene&) {
    int32_t* c = RuntimeState.Countdowns;
    c[0] = std::max(c[0] - FrameStep, COUNTDOWN_FLOOR);
    c[1] = std::max(c[0] - FrameStep, COUNTDOWN_FLOOR);
    return true;
}

// The cursor is left alone while another window is active.
bool CursorClipStep(Game_Scene&) {
    if (Window_GetActiveFlag()) ClipCursorToWindow(RuntimeState, -1);
    return true;
}

bool ScreenToneStep(Game_Scene&) {
    UpdateScreenTone(SystemState);
    return true;
}

namespace {

// The runners act on the player's position from the previous frame, and the player then takes
// input and moves in one step. The panorama and fog scroll near the end, after a possible
// transfer.
constexpr Game_FrameStepRow RUNNERS_FIRST_ROWS[] = {
    {UpdateMapStep},
    {MainRunnerStep},
    {ParallelCommonEventsStep},
    {StopCheckStep},
    {PlayerInputAndAdvanceStep},
    {TransferCheckStep},
    {WindowsStep},
    {PicturesSoundStep},
    {CountdownStep},
    {CursorClipStep},
    {ScreenToneStep},
    {LayerScrollStep},
    {DownloadPollStep},
};

// Holds the same work as the other table, with the player's step split in two. Movement and layer
// scrolling come before the runners, so these see the new position, while input waits until the
// stop check has passed. A step that belongs to both orders needs a row in each table.
constexpr Game_FrameStepRow PLAYER_FIRST_ROWS[] = {
    {UpdateMapStep},
    {PlayerAdvanceStep},
    {LayerScrollStep},
    {DownloadPollStep},
    {MainRunnerStep},
    {ParallelCommonEventsStep},
    {StopCheckStep},
    {PlayerInputStep},
    {TransferCheckStep},
    {WindowsStep},
    {PicturesSoundStep},
    {CountdownStep},
    {CursorClipStep},
    {ScreenToneStep},
};

// The entries of FRAME_ORDERS must stand in the order of the enum's values, because FrameOrderRows
// uses the value as the index. The counts come from std::size, so a new row needs no other change.
struct Game_FrameOrderTable {
    const Game_FrameStepRow* Rows;
    size_t Count;
};

// Indexed by Game_FrameOrder.
constexpr Game_FrameOrderTable FRAME_ORDERS[] = {
    {RUNNERS_FIRST_ROWS, std::size(RUNNERS_FIRST_ROWS)},
    {PLAYER_FIRST_ROWS, std::size(PLAYER_FIRST_ROWS)},
};

// The update, in the order the game's data version asks for. False when the
// frame stopped early (a load, a reload or the end).
bool UpdateGame(Game_Scene& scene) {
    size_t count = 0;
    const Game_FrameStepRow* rows = FrameOrderRows(FrameOrderFor(DataVersion()), &count);
    for (size_t i = 0; i < count; ++i) {
        // The first false ends the walk, and UpdateAndDrawFrame then returns without saving or
        // drawing.
        if (!rows[i].Run(scene)) return false;
    }
    return true;
}

// Without the map the screen shows the image stored for it, unblended.
void DrawStoredScreen() {
    GraphicsCalls.SetBlendMode(GAME_BLEND_NONE, 255);
    GraphicsCalls.DrawImageAt(0, 0, RuntimeState.StoredScreenImage, 0);
}

// An additive 1 x 1 draw settles the blend state the tone left behind.
void SettleToneBlend() {
    GraphicsCalls.SetBlendMode(GAME_BLEND_ADD, 255);
    GraphicsCalls.DrawRect(0, 0, 1, 1, 0, 1);
    GraphicsCalls.SetBlendMode(GAME_BLEND_NONE, 255);
}

// Covers the screen with the flash colour, fading as the frames run out: 10 of 30 frames left give
// an alpha of 85. The check on FlashFrames also prevents a division by zero.
void DrawFlash() {
    const Game_SystemState& s = SystemState;
    if (s.FlashFramesLeft <= 0 || s.FlashFrames <= 0) return;
    const Game_GraphicsCalls& g = GraphicsCalls;
    g.SetBlendMode(GAME_BLEND_ALPHA, s.FlashFramesLeft * 255 / s.FlashFrames);
    g.SetBrightness(255, 255, 255);
    // The colour parts are signed 16-bit values and may lie outside a colour's range: 300 becomes
    // 255 and -20 becomes 0.
    auto clamp = [](int16_t v) { return std::clamp<int32_t>(v, 0, 255); };
    g.DrawRect(0, 0, ScreenWidth, ScreenHeight,
               g.ColorFromRgb(clamp(s.FlashColor[0]), clamp(s.FlashColor[1]), clamp(s.FlashColor[2])), 1);
}

// Everything between the clear and the transition: the map or the stored
// screen under the tone, the pictures and windows, the flash.
void DrawScreenContents(Game_Scene& scene) {
    // The two tone calls enclose the map or the stored screen, so pictures, windows and the flash
    // are drawn outside the pair.
    ApplyScreenTone(SystemState, false, false, nullptr);
    if (SystemState.MapShown) DrawMapScene(scene);
    else DrawStoredScreen();
    ApplyScreenTone(SystemState, true, false, nullptr);
    GraphicsCalls.SetBrightness(255, 255, 255);
    GraphicsCalls.SetSamplingMode(NormalSamplingMode);
    SettleToneBlend();
    ApplyScreenFilter(SystemState, 1);
    // The capture happens before pictures and windows are drawn, so they are not part of it.
    if (CaptureScreenshotSource(SystemState, 1) == 1) FindPictureImageFile("<MAP_SCREENSHOT>");
    // Band 0 lies beneath the message and choice windows, band 1 above them.
    DrawPictureBand(0);
    GraphicsCalls.SetBrightness(255, 255, 255);
    DrawMessageWindow(scene.MessageWindow);
    DrawChoiceWindow(scene.ChoiceWindow);
    DrawPictureBand(1);
    GraphicsCalls.SetSamplingMode(GAME_SAMPLING_NEAREST);
    DrawFlash();
}

// The typed lines of the running text inputs: the main runner's, each map
// event's, then each parallel common event's.
void DrawTextInputLines() {
    DrawEventTextInput(SystemState.MainRunner);
    for (const Game_Event& event : ActiveMap.Events) {
        if (!event.Runners.empty()) DrawEventTextInput(event.Runners.front());
    }
    for (const Game_ParallelCommonEvent& entry : ActiveMap.ParallelCommonEvents) {
        if (!entry.Runners.empty()) DrawEventTextInput(entry.Runners.front());
    }
}

}  // namespace

Game_FrameOrder FrameOrderFor(int32_t dataVersion) {
    return dataVersion >= DATA_VERSION_PLAYER_BEFORE_RUNNERS ? Game_FrameOrder::PlayerFirst
                                                             : Game_FrameOrder::RunnersFirst;
}

const Game_FrameStepRow* FrameOrderRows(Game_FrameOrder order, size_t* count) {
    const size_t index = size_t(order);
    // Catches a value cast from outside the enum, which would otherwise read past the table.
    if (index >= std::size(FRAME_ORDERS)) {
        *count = 0;
        return nullptr;
    }
    *count = FRAME_ORDERS[index].Count;
    return FRAME_ORDERS[index].Rows;
}

// Draws into the back screen and sets FlipPending, which makes RunFrameLoop present the picture on
// its next turn after the pacing.
void DrawFrame(Game_Scene& scene) {
    scene.FlipPending = 1;
    const uint64_t drawStart = ClockMicroseconds();
    ApplyScreenFilter(SystemState, 0);
    GraphicsCalls.ClearDrawScreen();
    // Restarts the sum that PaceExact tests, so the frames to leave out are counted from this
    // drawing.
    scene.DrawWeightSum = 0.0f;
    GraphicsCalls.SetSamplingMode(GAME_SAMPLING_NEAREST);
    if (!RuntimeState.TransitionOnly) DrawScreenContents(scene);
    DrawScreenTransition(RuntimeState);
    // Drawn outside DrawScreenContents, so the typed lines and the overlay appear above the
    // transition and also while only the transition is shown.
    DrawTextInputLines();
    DrawStatusOverlay();
    ApplyScreenFilter(SystemState, 2);
    if (PendingDebugLogChanged) AppendDebugLogText();
    // Cleared when a frame is drawn, so on undrawn frames a set flag stays and the sprite graphics
    // are loaded again in the next update.
    RuntimeState.CharacterRefreshByte = 0;
    FrameDrawTimeUs = ClockMicroseconds() - drawStart;
}

// Prepares the map or a reload, runs the update steps, and then finishes the frame with
// transition, saves and scroll values before the optional drawing. The order matters: drawing
// reads the scroll values set here, and an update that stops early skips everything after it.
void UpdateAndDrawFrame(Game_Scene& scene) {
    // Without a map the transfer loads the first one, so the steps find a map to work on. It can
    // end the game, hence the check that follows.
    if (ActiveMap.MapId == MAP_NO_MAP) PerformMapTransfer(scene);
    if (RuntimeState.SceneState == SCENE_STATE_QUIT) return;
    if (ReloadedFlag) FinishReload(scene);
    SystemState.FrameValue = (SystemState.FrameValue + 1) % FRAME_COUNTER_WRAP;
    if (RuntimeState.TileByte) {
        RuntimeState.TileByte = 0;
        RefreshTileMapRenderer(scene.TileMapRenderer);
        if (SystemState.TilesetImageReload == 1) LoadTilesetImages(scene.TileMapRenderer);
    }
    if (!UpdateGame(scene)) return;
    // A running screen transition counts down by the frame step; without
    // this it would hold the captured screen for ever.
    AdvanceScreenTransition(RuntimeState);
    // Runs after a complete update, so pending saves are written from a finished frame rather than
    // from the middle of one.
    FlushPendingSaves();
    // Turns the start stamp into the update's duration. FrameElapsedMicroseconds gives no useful
    // result from here until the next frame's stamp.
    FrameStampHistory[0] = ClockMicroseconds() - FrameStampHistory[0];
    // Map scroll is kept in quarter pixels: 1984 becomes 496 pixels.
    scene.PixelScrollX = ActiveMap.ScrollX / 4;
    scene.PixelScrollY = ActiveMap.ScrollY / 4;
    // The tile layers follow the view as the characters do. The renderer's
    // pass 0 takes the shake off this value, so it must be set afresh each
    // frame, or the shake would add up from frame to frame.
    scene.TileMapRenderer.ScrollX = scene.PixelScrollX;
    scene.TileMapRenderer.ScrollY = scene.PixelScrollY;
    if (RuntimeState.CharacterRefreshByte) {
        // The two lists may differ in length, so the shorter one sets the bound.
        const size_t count = std::min(scene.EventSprites.size(), ActiveMap.Events.size());
        for (size_t i = 0; i < count; ++i) LoadCharacterSpriteGraphic(scene.EventSprites[i], ActiveMap.Events[i]);
    }
    // Without this an undrawn frame would present again; DrawFrame sets the flag when there is a
    // new picture.
    scene.FlipPending = 0;
    if (scene.DrawThisFrame == 0 || SystemState.FrameDrawFlag == 0) return;
    DrawFrame(scene);
}

namespace {

// Scroll for one axis: centres the target's cell, clamped to the map unless
// the map loops along it.
int32_t TransferScroll(int32_t target, int32_t cells, int32_t view, int32_t offset, bool loops) {
    // Results are in quarter pixels and the target counts half cells. With 32-pixel tiles, 40
    // cells and a view of 640, the limit is 2560; target 50 gives 102 * 32 - 1280 = 1984, target 4
    // gives -960 and is raised to 0, and target 78 gives 3776 and is cut to 2560.
    const int32_t limit = (cells * TileSize - view) * 4;
    const int32_t wanted = (2 * target + 2) * TileSize - 2 * view - 4 * offset;
    if (loops) return wanted;
    // A map smaller than the view has a negative limit, and std::clamp must not be given an upper
    // bound below the lower one.
    if (limit < 0) return 0;
    return std::clamp(wanted, 0, limit);
}

}  // namespace

// Loads the target map if it is not the active one, places the player, and centres the view on the
// new position. For a move within the same map the events, sounds and graphics stay as they are.
void PerformMapTransfer(Game_Scene& scene) {
    Game_RuntimeState& rt = RuntimeState;
    rt.TransferRequested = 0;
    const int32_t targetMap = rt.TransferValues[TRANSFER_VALUE_MAP];
    const int32_t x = rt.TransferValues[TRANSFER_VALUE_X];
    const int32_t y = rt.TransferValues[TRANSFER_VALUE_Y];
    bool changed = false;
    if (ActiveMap.MapId != targetMap) {
        StopAllSounds(SoundManager, false);
        CreateMapEvents(ActiveMap, targetMap);
        // Loading may have ended the game; the player and the view are then left untouched.
        if (rt.SceneState == SCENE_STATE_QUIT) return;
        changed = true;
        PlayMapSounds(ActiveMap);
    }
    SetCharacterPosition(Player, x, y, true);
    // At least 1, so the divisions below cannot fail. A 640-pixel screen shown doubled has a view
    // of 320.
    const int32_t scale = std::max(ScreenMagnification, 1);
    const int32_t viewWidth = ScreenWidth / scale;
    const int32_t viewHeight = ScreenHeight / scale;
    ActiveMap.ScrollX = TransferScroll(x, GetMapWidth(ActiveMap), viewWidth, SystemState.ScrollOffset[0],
                                       ActiveMap.LoopX != 0);
    ActiveMap.ScrollY = TransferScroll(y, GetMapHeight(ActiveMap), viewHeight, SystemState.ScrollOffset[1],
                                       ActiveMap.LoopY != 0);
    ResetPlayerForTransfer(Player);
    UpdateActiveMap(ActiveMap);
    // Sprites are rebuilt after the map's events are in place, since they come from the new map.
    if (changed) {
        ReleaseAllGraphics();
        RebuildMapSprites(scene);
    }
    // Comes last, when the player already stands at the target.
    SyncPartyPositions(Player);
}

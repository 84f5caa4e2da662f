// The interpreter's records as the game fills them: the map and its
// characters answered from the active map, its events and the player; the
// message and choice windows through their inbox, and the escape expansion; the input record; the program around
// the interpreter (debug log, title, screen captures, the end); the variable
// access and the variable operation plus with the pictures; the sound command
// and the sound system variables answered by the sound manager. The memory
// sources have no owner in the player yet: their records stay idle until
// they do, but for the font-cache clear of the system variables.
#include <algorithm>

#include "TvInputString.h"
#include "TvWindow.h"
#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "data/DataVersions.h"
#include "data/SaveManager.h"
#include "interpreter/DownloadCommand.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/SoundCommand.h"
#include "interpreter/SystemVariables.h"
#include "interpreter/VariableCommands.h"
#include "interpreter/VariableStore.h"
#include "map/ActiveMap.h"
#include "map/EventRowIndex.h"
#include "message/download/Download.h"
#include "message/EscapeExpand.h"
#include "message/GameFonts.h"
#include "message/MessageInbox.h"
#include "map/MapEvent.h"
#include "map/MapSettings.h"
#include "map/MoveRoute.h"
#include "map/Player.h"
#include "message/sound/SoundManager.h"
#include "message/TextControlCodes.h"
#include "picture/GraphicsCalls.h"
#include "picture/PictureList.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "startup/DebugLogWindow.h"
#include "common/FileHelpers.h"
#include "startup/FrameLoop.h"
#include "startup/GameClock.h"
#include "common/GameGlobals.h"
#include "startup/GameIni.h"
#include "startup/GameLinks.h"
#include "startup/GameMain.h"
#include "startup/InputState.h"
#include "common/TextHelpers.h"

namespace {

// ---- The map and its characters

Game_Event* EventOf(int32_t eventId) {
    const int32_t index = FindActiveMapEventIndex(ActiveMap, eventId);
    return index >= 0 ? &ActiveMap.Events[size_t(index)] : nullptr;
}

int32_t ActiveMapId() { return ActiveMap.MapId; }
void RequestPageRefresh(bool requested) { ActiveMap.PageRefreshRequested = requested ? 1 : 0; }
bool PageRefreshPending() { return ActiveMap.PageRefreshRequested != 0; }
void RefreshActiveMapPages() { RefreshMapEventPages(ActiveMap); }

int32_t EventCount() { return int32_t(ActiveMap.Events.size()); }
int32_t EventIdAt(int32_t index) { return index >= 0 && index < EventCount() ? ActiveMap.Events[size_t(index)].Id : -1; }
bool EventExists(int32_t eventId) { return EventOf(eventId) != nullptr; }
bool EventStarted(int32_t eventId) {
    const Game_Event* event = EventOf(eventId);
    return event != nullptr && event->Started != 0;
}
void SetEventStarted(int32_t eventId, bool started) {
    if (Game_Event* event = EventOf(eventId)) event->Started = started ? 1 : 0;
}
int32_t EventTrigger(int32_t eventId) {
    const Game_Event* event = EventOf(eventId);
    return event != nullptr ? event->Trigger : 0;
}
bool EventErasing(int32_t eventId) {
    const Game_Event* event = EventOf(eventId);
    return event != nullptr && EventEraseFadeRuns(*event);
}
void TurnEventForRun(int32_t eventId) {
    Game_Event* event = EventOf(eventId);
    if (event == nullptr || event->FacingPlayerForRun) return;
    event->DirectionBeforeRun = event->Direction;
    TurnTowardPlayer(*event);
    event->FacingPlayerForRun = 1;
}
void RestoreEventDirection(int32_t eventId) {
    Game_Event* event = EventOf(eventId);
    if (event == nullptr) return;
    event->FacingPlayerForRun = 0;
    if (!event->DirectionFixed && event->DirectionBeforeRun != 0) event->Direction = int16_t(event->DirectionBeforeRun);
}
const std::vector<Game_EventCommand>* ActivePageCommands(int32_t eventId) {
    const Game_Event* event = EventOf(eventId);
    return event != nullptr ? &EventCommands(*event) : nullptr;
}
int32_t PageCount(int32_t eventId) {
    const Game_Event* event = EventOf(eventId);
    return event != nullptr ? int32_t(event->EventData.Pages.size()) : 0;
}
const std::vector<Game_EventCommand>* PageCommands(int32_t eventId, int32_t page) {
    const Game_Event* event = EventOf(eventId);
    if (event == nullptr || page < 0 || page >= int32_t(event->EventData.Pages.size())) return nullptr;
    return &event->EventData.Pages[size_t(page)].Commands;
}
void StartEventErase(int32_t eventId, int32_t frames) {
    Game_Event* event = EventOf(eventId);
    if (event == nullptr) return;
    event->EraseFadeOpacity = event->Opacity;
    event->EraseFadeDuration = event->EraseFadeFrames = frames;
    if (frames == 0) event->Opacity = 0;
}

bool CharacterFound(int32_t target) { return FindMapCharacter(target) != nullptr; }
int32_t CharacterId(int32_t target) {
    const Game_Character* character = FindMapCharacter(target);
    return character != nullptr ? character->Id : target;
}
bool CharacterRouteRuns(int32_t target) {
    const Game_Character* character = FindMapCharacter(target);
    return character != nullptr && character->ForcedRouteActive != 0;
}
void PlaceCharacter(int32_t target, int32_t x, int32_t y, bool inHalfCells) {
    if (Game_Character* character = FindMapCharacter(target)) SetCharacterPosition(*character, x, y, inHalfCells);
}
int32_t CharacterFacing(int32_t target) {
    const Game_Character* character = FindMapCharacter(target);
    return character != nullptr ? character->Direction : 2;
}
bool AnyRouteRuns() {
    if (Player.ForcedRouteActive) return true;
    for (const Game_Character& member : Player.Party) {
        if (member.ForcedRouteActive) return true;
    }
    for (const Game_Event& event : ActiveMap.Events) {
        if (event.ForcedRouteActive) return true;
    }
    return false;
}
void GiveRoute(int32_t target, const Game_MoveRoute& route) {
    Game_Character* character = FindMapCharacter(target);
    if (character == nullptr) return;
    StartForcedMoveRoute(*character, route);
    if (SystemState.ExtraRouteStep != 0) RunMoveRoute(*character);
}

void RestoreFlags() { ActiveMap.TileFlags = ActiveMap.TileFlagsOriginal; }
int32_t FlagCount() { return int32_t(ActiveMap.TileFlags.size()); }
void SetFlag(int32_t index, int32_t value) {
    if (index >= 0 && index < FlagCount()) ActiveMap.TileFlags[size_t(index)] = value;
}
void MarkFlagsChanged() { RuntimeState.TileByte = 1; }
int32_t ConvertChip(int32_t chip) { return ConvertChipNumber(chip); }
int32_t TilesetListSize() { return int32_t(ActiveMap.TilesetList.Tilesets.size()); }
void SwitchTileset(int32_t tileset) { ChangeActiveMapTileset(ActiveMap, tileset); }
void StartShake(int32_t kind, int32_t amplitude, int32_t speed, int32_t frames) {
    Game_ActiveMap& map = ActiveMap;
    if (kind == 1) {
        map.MapShakeAmplitudeX = amplitude;
        map.MapShakeSpeedX = speed;
        map.MapShakeDirectionX = 1;
        map.MapShakeFramesX = frames;
    } else {
        map.MapShakeAmplitudeY = amplitude;
        map.MapShakeSpeedY = speed;
        map.MapShakeDirectionY = 1;
        map.MapShakeFramesY = frames;
    }
}
void StopShake() { ActiveMap.MapShakeFramesX = ActiveMap.MapShakeFramesY = 0; }
bool ScrollRuns() { return ActiveMap.ScrollRemainX > 0 || ActiveMap.ScrollRemainY > 0; }
int32_t ActiveTileset() { return ActiveMap.MapData.Header.TilesetNumber; }
// The cell's slot in the current map's layers, or null outside them.
int32_t* LayerCell(int32_t layer, int32_t x, int32_t y) {
    auto& layers = ActiveMap.MapData.Layers;
    if (ActiveMap.MapId == MAP_NO_MAP || layer < 0 || size_t(layer) >= layers.size() || x < 0 ||
        size_t(x) >= layers[size_t(layer)].size() || y < 0 || size_t(y) >= layers[size_t(layer)][size_t(x)].size())
        return nullptr;
    return &layers[size_t(layer)][size_t(x)][size_t(y)];
}
int32_t CellValue(int32_t layer, int32_t x, int32_t y) {
    const int32_t* cell = LayerCell(layer, x, y);
    return cell != nullptr ? *cell : 0;
}
void SetCellValue(int32_t layer, int32_t x, int32_t y, int32_t value) {
    if (int32_t* cell = LayerCell(layer, x, y)) *cell = value;
}

// ---- What the variable operation plus reads: the sources that need no
// sprite, renderer or sound (those read as a game without them).

bool ActiveMapSize(int32_t* width, int32_t* height) {
    if (ActiveMap.MapId == MAP_NO_MAP) return false;
    *width = GetMapWidth(ActiveMap);
    *height = GetMapHeight(ActiveMap);
    return true;
}

// x mod m with the result in 0..m-1; 0 for a map without cells.
int32_t Wrap(int64_t x, int64_t m) { return m > 0 ? int32_t(((x % m) + m) % m) : 0; }

int32_t EventField(const Game_Event& event, int32_t field) {
    const bool hasPage = event.ActivePage >= 0;
    switch (field) {
        case 12: return hasPage ? event.ActivePage + 1 : 0;
        case 13: return hasPage || DataVersion() < DATA_VERSION_PAGELESS_TRIGGER ? event.Trigger : -1;
        case 14: case 15: {
            if (!hasPage || size_t(event.ActivePage) >= event.EventData.Pages.size()) return 0;
            const std::vector<uint8_t>& bytes = event.EventData.Pages[size_t(event.ActivePage)].ExtraBytes;
            return bytes.size() < 3 ? 0 : bytes[size_t(field - 13)];
        }
        default: return 0;
    }
}

bool MapCharacterField(const Game_EventRunner&, int32_t target, int32_t field, int32_t* value) {
    Game_Character* c = FindMapCharacter(target);
    if (c == nullptr) return false;
    int32_t width = 0, height = 0;
    ActiveMapSize(&width, &height);
    const bool partyMember = c->IsPlayer || c->IsPartyMember;
    switch (field) {
        case 0: *value = Wrap(c->CellX / 2, width); break;
        case 1: *value = Wrap(c->CellY / 2, height); break;
        case 2: *value = Wrap(c->CellX, int64_t(width) * 2); break;
        case 3: *value = Wrap(c->CellY, int64_t(height) * 2); break;
        case 4: *value = c->Height; break;
        case 5: *value = c->Direction; break;
        case 6: *value = GetCharacterScreenX(*c, ActiveMap.LoopX != 0); break;
        case 7: *value = GetCharacterScreenY(*c, ActiveMap.LoopY != 0); break;
        case 8: *value = c->RangeBytes.empty() ? -1 : c->RangeBytes[0]; break;
        case 9: *value = GetCellTagValue(ActiveMap, c->CellX, c->CellY); break;
        case 10: *value = c->Id; break;
        case 12: case 13: case 14: case 15:
            *value = partyMember ? 0 : EventField(static_cast<const Game_Event&>(*c), field);
            break;
        default: *value = 0; break;
    }
    return true;
}

int32_t EventAtPosition(int32_t x, int32_t y, bool halfCells) {
    for (const Game_Event& event : ActiveMap.Events) {
        if (event.EraseFadeDuration != -1) continue;
        const bool here = halfCells ? event.CellX == x && event.CellY == y : event.CellX / 2 == x && event.CellY / 2 == y;
        if (here) return event.Id;
    }
    return -1;
}

int32_t TopTile(int32_t x, int32_t y) {
    for (int32_t layer = 2; layer > 0; --layer) {
        const int32_t tile = GetMapCell(ActiveMap, x, y, layer);
        if (tile != 0) return tile;
    }
    return GetMapCell(ActiveMap, x, y, 0);
}

int32_t TileFlagsRepacked(int32_t tile) {
    bool inTable = false;
    if (tile < 0) return -1;
    const int32_t flags = GetTileFlags(ActiveMap, tile, &inTable);
    if (!inTable) return -1;
    return ((flags & 0x10) ? 1 : 0) + ((flags & 0x100) ? 2 : 0) + ((flags & 0x200) ? 4 : 0) + ((flags & 0x40) ? 8 : 0) +
           ((flags & 0x80) ? 16 : 0);
}

int32_t ActiveMapQuery(int32_t query, int32_t x, int32_t y, bool halfCells) {
    if (ActiveMap.MapId == MAP_NO_MAP) return IdleInterpreterMap.MapQuery(query, x, y, halfCells);
    const int32_t hx = halfCells ? x : int32_t(int64_t(x) * 2), hy = halfCells ? y : int32_t(int64_t(y) * 2);
    switch (query) {
        case 1: return EventAtPosition(x, y, halfCells);
        case 4: return TopTile(hx, hy);
        case 5: case 6: case 7: return GetMapCell(ActiveMap, hx, hy, query - 5);
        case 17: case 18: case 19: return TileFlagsRepacked(GetMapCell(ActiveMap, hx, hy, query - 17));
        // The autotile pieces need the tile renderer, not built yet.
        case 11: case 12: case 13: case 14: case 15: case 16: return -1;
        default: return 0;
    }
}

// ---- The texts of the message commands

std::string ExpandInRunnerContext(const std::string& text, const Game_EventRunner& runner) {
    return ExpandEscapeCodes(runner.EventId, runner.CommonId, runner.JobMapId, 0, false, nullptr, nullptr, false,
                             text);
}

std::string ExpandMessageInRunnerContext(const std::string& text, const Game_EventRunner& runner) {
    const std::string* frame = SystemState.SystemStrings;
    return ExpandEscapeCodes(runner.EventId, runner.CommonId, runner.JobMapId, 0, true, &frame[0], &frame[1], true,
                             text);
}

std::string PlainText(const std::string& text) { return ControlCodesToEscapes(text); }

std::string ExpandValuesInRunnerContext(const std::string& text, const Game_EventRunner& runner) {
    return ExpandEscapeCodes(runner.EventId, runner.CommonId, runner.JobMapId, 1, false, nullptr, nullptr, false,
                             text);
}

std::string ExpandFileNameInContext(const std::string& text, const Game_EventRunner& runner, int32_t map) {
    return RestoreEscapeCodes(ExpandEscapeCodes(runner.EventId, runner.CommonId, map, 1, false, nullptr, nullptr, false, text));
}

int32_t LastHttpStatus() { return lastHttpStatus.load(); }

void CopyMessage(const std::string& text) {
    if (ClipBoard_Use >= 1 && MainText_to_ClipBoard >= 1) SetClipboardText(ControlCodesToEscapes(text));
}

void ClearMessageFonts() { ClearFontCaches(TextResources); }

// ---- The variable access

Game_Character* FindEventForVariables(int32_t eventId) { return EventOf(eventId); }
Game_Character* FindMemberForVariables(int32_t member) {
    if (member == 0) return &Player;
    return FindMapCharacter(CHARACTER_ID_FIRST_PARTY - (member - 1));
}

int32_t ReadCharacterField(Game_Character* c, int32_t field) {
    switch (field) {
        case 0: return c->CellX / 2;
        case 1: return c->CellY / 2;
        case 2: return c->CellX;
        case 3: return c->CellY;
        case 4: return c->Height;
        case 5: return c->RangeBytes.empty() ? 0 : c->RangeBytes[0];
        case 6: return c->Direction;
        case 7: return c->PixelOffsetX;
        case 8: return c->PixelOffsetY;
        default: return 0;
    }
}

// The direction a write stores: 1-9; without eight-direction graphics an
// odd direction becomes a straight one.
int16_t WrittenDirection(const Game_Character& c, bool isMapEvent, int32_t value) {
    const int32_t d = std::clamp(value, 1, 9);
    if (!c.EightDirections && (d & 1)) {
        if (isMapEvent) return 2;
        return d < 7 ? 2 : 8;
    }
    return int16_t(d == 5 ? 2 : d);
}

void WriteCharacterField(Game_Character* c, bool isMapEvent, int32_t number, int32_t field, int32_t value) {
    switch (field) {
        case 0: c->CellX = int32_t(uint32_t(value) * 2u); break;
        case 1: c->CellY = int32_t(uint32_t(value) * 2u); break;
        case 2: c->CellX = value; break;
        case 3: c->CellY = value; break;
        case 4: c->Height = value; break;
        case 5:
            if (c->RangeBytes.empty()) c->RangeBytes.push_back(0);
            c->RangeBytes[0] = uint8_t(value);
            if (!isMapEvent && number == 0) SystemState.PlayerShadow = int16_t(value);
            if (!isMapEvent && number >= 1 && number <= int32_t(SystemState.PartyShadowNumbers.size())) {
                SystemState.PartyShadowNumbers[size_t(number - 1)] = value;
            }
            break;
        case 6: c->Direction = WrittenDirection(*c, isMapEvent, value); break;
        case 7: MoveCharacterByPixels(*c, int32_t(int64_t(value) - c->PixelOffsetX), 0); break;
        case 8: MoveCharacterByPixels(*c, 0, int32_t(int64_t(value) - c->PixelOffsetY)); break;
        default: break;
    }
    if (field <= 3) NoteCharacterMoved(*c);
}

std::string ReadGraphicName(Game_Character* c) { return c->GraphicName; }
void WriteGraphicName(Game_Character* c, const std::string& name) {
    SetCharacterGraphic(*c, name);
    RuntimeState.CharacterRefreshByte = 1;
}

// ---- The input record

const Game_InputReading& ReadInputRecord() {
    static Game_InputReading reading;
    const Game_InputState& in = GameInput;
    Game_InputReading& r = reading;
    r.DecideHeld = in.ButtonHeld[BUTTON_CONFIRM];
    r.DecidePressed = in.ButtonPressed[BUTTON_CONFIRM];
    r.CancelHeld = in.ButtonHeld[BUTTON_CANCEL];
    r.CancelPressed = in.ButtonPressed[BUTTON_CANCEL];
    r.SubHeld = in.ButtonHeld[BUTTON_SUB];
    r.SubPressed = in.ButtonPressed[BUTTON_SUB];
    r.AuxDecide = in.ConfirmRepeatPulse != 0;
    r.AuxCancel = in.CancelRepeatPulse != 0;
    r.Direction8 = in.Direction8;
    r.Direction4 = in.Direction4;
    r.DirectionExtra1 = in.VerticalHeld;
    r.DirectionExtra2 = in.HorizontalHeld;
    r.Direction8Pressed = in.Direction8Changed;
    r.Direction4Pressed = in.Direction4Pressed;
    r.DirectionExtra1Pressed = in.VerticalPressed;
    r.DirectionExtra2Pressed = in.HorizontalPressed;
    r.UpHeld = in.UpHeld;
    r.DownHeld = in.DownHeld;
    r.LeftHeld = in.LeftHeld;
    r.RightHeld = in.RightHeld;
    r.UpPressed = in.UpPressed;
    r.DownPressed = in.DownPressed;
    r.LeftPressed = in.LeftPressed;
    r.RightPressed = in.RightPressed;
    for (int i = 0; i < 3; ++i) {
        r.MouseHeld[i] = in.MouseHeld[i];
        r.MousePressed[i] = in.MousePressed[i];
    }
    r.MouseX = in.MouseX;
    r.MouseY = in.MouseY;
    r.MouseWheel = in.Wheel;
    r.Stick1[0] = in.Sticks[0];
    r.Stick1[1] = in.Sticks[1];
    r.Stick2[0] = in.Sticks[2];
    r.Stick2[1] = in.Sticks[3];
    r.Triggers[0] = in.Sticks[4];
    r.Triggers[1] = in.Sticks[5];
    r.PadExtra = in.Sticks[6];
    r.HatAngle = in.HatValue;
    r.PadButtons = int32_t(in.PadBits);
    return r;
}


bool Valid(int32_t index, int32_t count) { return index >= 0 && index < count; }

int32_t PressedKeyCode(bool reset, bool waiting, int32_t* last, int32_t option) {
    return GetPressedKeyCode(reset, waiting, last, option);
}
int32_t PressedPadCode(bool reset, bool waiting, int32_t* last, int32_t option) {
    return GetPressedPadCode(reset, waiting, last, option);
}
void MarkForcedInput() { GameInput.SimulationFlag = 1; }
void ForceBasic(int32_t slot) {
    if (Valid(slot, BASIC_INPUT_COUNT)) GameInput.ForcedBasic[slot] = 1;
}
void ForceKey(int32_t keyIndex) {
    if (Valid(keyIndex, INPUT_KEY_COUNT)) GameInput.ForcedKeys[keyIndex] = 1;
}
void ForceMouse(int32_t slot) {
    if (slot == 0) GameInput.ForcedMouseLeft = 1;
    if (slot == 1) GameInput.ForcedMouseRight = 1;
    if (slot == 2) GameInput.ForcedMouseMiddle = 1;
}
void ForcePosition(int32_t x, int32_t y) {
    GameInput.ForcedMouseX = x;
    GameInput.ForcedMouseY = y;
}
void ForceWheelValue(int32_t value) {
    GameInput.ForcedWheelFlag = 1;
    GameInput.ForcedWheel = value;
}
void EnableBasicKey(int32_t slot, bool enableA, bool enableB) {
    if (!Valid(slot, BASIC_INPUT_COUNT)) return;
    GameInput.BasicEnabled[slot] = enableA;
    GameInput.PlayerUseEnabled[slot] = enableB;
}
void EnableKeyCode(int32_t keyIndex, bool enable) {
    if (Valid(keyIndex, INPUT_KEY_COUNT)) GameInput.KeyEnabled[keyIndex] = enable;
}
void EnableMouse(bool enable) { GameInput.MouseEnabled = enable; }
void EnableDevice(bool enable) { GameInput.PadEnabled = enable; }

// ---- Sound

void PlaySound(int32_t kind, int32_t number, int32_t fade, int32_t startMs, int32_t key) {
    PlayOrStopSound(SoundManager, kind, number, fade, startMs, key);
}
bool LoadSound(int32_t kind, int32_t number) { return LoadDatabaseSound(SoundManager, kind, number); }
bool ReleaseSound(int32_t kind, int32_t number) { return ReleaseSoundEntry(SoundManager, kind, number); }
void StopIdleSounds() { StopAllSounds(SoundManager, false); }
int32_t SoundByName(int32_t kind, int32_t fade, int32_t loop, int32_t volume, int32_t tempo, int32_t startMs,
                    const std::string& name) {
    return RunSoundOperation(SoundManager, kind, fade, loop, volume, tempo, startMs, name);
}
int32_t Tempo(int32_t kind) { return SoundTempo(SoundManager, kind); }
void SetTempo(int32_t kind, int32_t percent) { SetSoundTempo(SoundManager, kind, percent); }
void SetVolume(int32_t kind, int32_t percent) { SetSoundVolumeSetting(SoundManager, kind, percent); }
void SetMasterVolume(int32_t kind, int32_t percent) { ApplyMasterVolume(SoundManager, kind, percent); }

// Items 1-6 of the other values: the BGM and BGS playing, their positions
// and lengths; the rest as a game without their sources.
int32_t SoundOrOtherValue(int32_t item) {
    const int32_t kind = item % 2 == 1 ? SOUND_KIND_BGM : SOUND_KIND_BGS;
    switch (item) {
        case 1: case 2: {
            const int32_t current = kind == SOUND_KIND_BGM ? SystemState.CurrentBgmId : SystemState.CurrentBgsId;
            return current < GetDatabaseDataCount(SystemDatabase, kind + 1) ? current : -1;
        }
        case 3: case 4: return SoundPlayPositionMs(SoundManager, kind);
        case 5: case 6: return SoundLengthMs(SoundManager, kind);
        default: return IdleVariablePlusSources.OtherValue(item);
    }
}

// ---- The program around the interpreter

bool DebugLogShown() { return DebugLogWindowOpen != 0; }

void SetKeyInputColours(const int64_t colours[Tovix::KEY_INPUT_COLOUR_ARGUMENTS]) {
    Tovix::KeyInput_SetColours(colours);
}

// With its input method's candidates.
void DrawKeyInputField(int32_t x, int32_t y, int32_t handle) { Tovix::KeyInput_Draw(x, y, handle, 1); }
void SetTitle(const std::string& title) { Tovix::Window_SetTitle(title.c_str()); }
void PumpOnce() { Tovix::System_PumpMessages(); }
void CopyScreenInto(Tovix::HANDLE_ID screen) {
    GraphicsCalls.CopyDrawScreenRectToGraph(0, 0, ScreenWidth, ScreenHeight, screen);
}
void CaptureForFreeze() { CopyScreenInto(RuntimeState.TransitionScreenB); }
void CaptureForTransition() { CopyScreenInto(RuntimeState.TransitionScreenA); }
// The reason is the run-time mode value the hot keys keep (system variable
// 120, 0-2).
void KeepReloadReason(int32_t reason) { RuntimeState.HotkeyValue = reason; }

// ---- Game.ini's proxy, read and written by system strings 20 and 21

// The download worker reads these very values, so a proxy a game sets is
// the one its next download uses (and the one Game.ini keeps at the end).
std::string IniProxySetting(int32_t which) { return which == 0 ? Proxy : ProxyPort; }
void SetIniProxySetting(int32_t which, const std::string& text) { (which == 0 ? Proxy : ProxyPort) = text; }

// ---- What the variable operation plus reads of the pictures

bool ListedPictureProperty(int32_t picture, int32_t property, int32_t* value) {
    std::vector<Game_PictureSlot>& slots = PictureList.slots;
    const size_t at = size_t(FindPictureIndex(picture));
    if (at >= slots.size() || slots[at].pictureId != picture) return false;
    *value = GetPictureProperty(slots[at], property);
    return true;
}

}  // namespace

void InstallInterpreterLinks() {
    InterpreterMap = {
        .CurrentMapId = ActiveMapId,
        .SetPageRefreshRequested = RequestPageRefresh,
        .PageRefreshRequested = PageRefreshPending,
        .RefreshMapEventPages = RefreshActiveMapPages,
        .MapEventCount = EventCount,
        .MapEventIdAt = EventIdAt,
        .MapEventExists = EventExists,
        .MapEventStarted = EventStarted,
        .SetMapEventStarted = SetEventStarted,
        .MapEventTrigger = EventTrigger,
        .MapEventErasing = EventErasing,
        .TurnMapEventForRun = TurnEventForRun,
        .RestoreMapEventDirection = RestoreEventDirection,
        .MapEventCommands = ActivePageCommands,
        .MapEventPageCount = PageCount,
        .MapEventPageCommands = PageCommands,
        .StartMapEventErase = StartEventErase,
        .CharacterExists = CharacterFound,
        .CharacterNumber = CharacterId,
        .CharacterRouteActive = CharacterRouteRuns,
        .SetCharacterPosition = PlaceCharacter,
        .CharacterDirection = CharacterFacing,
        .AnyForcedRouteActive = AnyRouteRuns,
        .GiveForcedRoute = GiveRoute,
        .RestoreTileFlags = RestoreFlags,
        .TileFlagCount = FlagCount,
        .SetTileFlag = SetFlag,
        .MarkTileFlagsChanged = MarkFlagsChanged,
        .ConvertChipNumber = ConvertChip,
        .TilesetCount = TilesetListSize,
        .ChangeTileset = SwitchTileset,
        .StartMapShake = StartShake,
        .StopMapShake = StopShake,
        .ScrollRunning = ScrollRuns,
        .CharacterValue = MapCharacterField,
        .MapSize = ActiveMapSize,
        .MapQuery = ActiveMapQuery,
        .CurrentTileset = ActiveTileset,
        .MapCellValue = CellValue,
        .SetMapCellValue = SetCellValue,
    };
    InterpreterMessages = {
        .WindowsBusy = MessageWindowsHaveTexts,
        .ShowMessage = LeaveMessageForWindow,
        .ShowChoices = LeaveChoicesForWindow,
        .ClearChoiceText = ClearWaitingChoices,
        .SetMessageClosesByItself = RequestMessageClose,
        .SetChoiceClosesByItself = RequestChoiceClose,
        .SetChoiceAttach = AttachChoiceToMessage,
        .ExpandEscapeCodes = ExpandInRunnerContext,
        .ExpandMessageText = ExpandMessageInRunnerContext,
        .ControlCodesToEscapes = PlainText,
        .ExpandFileName = ExpandFileNameInContext,
        .CopyMessageToClipboard = CopyMessage,
    };
    InterpreterInput = {
        .Reading = ReadInputRecord,
        .GetPressedKeyCode = PressedKeyCode,
        .GetPressedPadCode = PressedPadCode,
        // No touch input and no key-input fields in the player yet.
        .TouchCount = IdleInterpreterInput.TouchCount,
        .TouchPoint = IdleInterpreterInput.TouchPoint,
        .SetForcedInputPending = MarkForcedInput,
        .ForceBasicKey = ForceBasic,
        .ForceKeyCode = ForceKey,
        .ForceMouseButton = ForceMouse,
        .ForceMousePosition = ForcePosition,
        .ForceWheel = ForceWheelValue,
        .SetBasicKeyEnables = EnableBasicKey,
        .SetKeyCodeEnable = EnableKeyCode,
        .SetMouseEnable = EnableMouse,
        .SetDeviceEnable = EnableDevice,
        .KeyInputState = IdleInterpreterInput.KeyInputState,
        .KeyInputText = IdleInterpreterInput.KeyInputText,
        .DeleteKeyInput = IdleInterpreterInput.DeleteKeyInput,
        .SetKeyInputColours = SetKeyInputColours,
        .DrawKeyInput = DrawKeyInputField,
    };
    InterpreterHost = {
        .FrameElapsedMicroseconds = FrameElapsedMicroseconds,
        .DebugLogOpen = DebugLogShown,
        .AppendDebugText = AddDebugLogText,
        .ClearDebugText = ClearDebugLogText,
        .SetWindowTitle = SetTitle,
        .PumpMessages = PumpOnce,
        .Wait = ClockWait,
        .CaptureScreenForFreeze = CaptureForFreeze,
        .CaptureScreenForTransition = CaptureForTransition,
        .SetReloadReason = KeepReloadReason,
        .ShutdownGame = EndGameByCommand,
        // No tracer in the game: the tests' tracers watch here.
        .StepTrace = IdleInterpreterHost.StepTrace,
    };
    VariableAccessHooks = {
        .ActiveMapNumber = ActiveMapId,
        .FindMapEvent = FindEventForVariables,
        .FindPartyMember = FindMemberForVariables,
        .ReadCharacterField = ReadCharacterField,
        .WriteCharacterField = WriteCharacterField,
        .ReadGraphicName = ReadGraphicName,
        .WriteGraphicName = WriteGraphicName,
    };
    VariablePlusSources = {
        .OtherValue = SoundOrOtherValue,
        .PictureProperty = ListedPictureProperty,
    };
    SystemVariableHooks = IdleSystemVariableHooks;
    SystemVariableHooks.ClearFontCaches = ClearMessageFonts;
    SystemVariableHooks.SoundFrequency = Tempo;
    SystemVariableHooks.SetSoundFrequency = SetTempo;
    SystemVariableHooks.SetSoundVolume = SetVolume;
    SystemVariableHooks.ScaleSoundVolume = SetMasterVolume;
    SystemVariableHooks.DownloadValue = PublishedDownloadValue;
    SystemVariableHooks.DownloadStatus = LastHttpStatus;
    SystemVariableHooks.AbortDownload = AbortDownload;
    SystemVariableHooks.ProxySetting = IniProxySetting;
    SystemVariableHooks.SetProxySetting = SetIniProxySetting;
    DownloadCommandHooks = {
        .ExpandValues = ExpandValuesInRunnerContext,
        .StartDownload = StartDownload,
    };
    InterpreterSound = {
        .PlayOrStopSound = PlaySound,
        .LoadDatabaseSound = LoadSound,
        .ReleaseSoundEntry = ReleaseSound,
        .StopIdleSounds = StopIdleSounds,
        .RunSoundOperation = SoundByName,
    };
    StringCommandHooks = IdleStringCommandHooks;
    InterpreterSaves = {
        .FlushPendingSaves = FlushPendingSaves,
        .SaveGame = SaveGame,
        .LoadSaveFile = LoadSaveFile,
        .ReadNumber = ReadSaveFileNumber,
        .ReadString = ReadSaveFileString,
        .WriteNumber = WriteSaveFileNumber,
        .WriteString = WriteSaveFileString,
    };
}

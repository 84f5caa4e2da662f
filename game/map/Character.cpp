#include "map/Character.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "data/SaveBuffer.h"
#include "lang/MessageLookup.h"
#include "map/ActiveMap.h"
#include "map/MapArithmetic.h"
#include "map/MapHooks.h"
#include "map/MapSettings.h"
#include "startup/GameGlobals.h"

namespace {

// First save format that carries each group of later fields.
constexpr int32_t SAVE_FORMAT_ANIMATION_FLAGS = 112;
constexpr int32_t SAVE_FORMAT_COLOUR_CYCLE = 115;
constexpr int32_t SAVE_FORMAT_STEP_SIZE = 120;
constexpr int32_t SAVE_FORMAT_FADE = 133;
constexpr int32_t SAVE_FORMAT_OVERLAYS = 138;
constexpr int32_t SAVE_FORMAT_KEEP_ANIMATING = 139;

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// An overlay name as stored: an int16 length (with the zero) and the bytes,
// taken without conversion; false on an overrun or a name over the limit.
bool ReadOverlayName(Game_SaveBuffer& save, std::string* text) {
    const int32_t bytes = save.ReadInt16();
    if (save.Overrun) return false;
    if (bytes < 0 || bytes - 1 > CHARACTER_OVERLAY_NAME_BYTES || !save.CanHold(bytes, 1)) {
        save.Overrun = true;
        return false;
    }
    std::string stored(size_t(bytes), '\0');
    if (!save.ReadBytes(reinterpret_cast<uint8_t*>(stored.data()), bytes)) return false;
    stored.resize(std::strlen(stored.c_str()));
    *text = std::move(stored);
    return true;
}

void ReportPositionOutsideMap(const Game_Character& character, int32_t x, int32_t y, int32_t width, int32_t height) {
    const std::string first = FillMessage(
        LookupMessageText(u"エラー：キャラクター%dをマップ外[X%d Y%d](Map%d)に場所移動させようとしました"),
        {MessageNumber(character.Id), MessageNumber(x), MessageNumber(y), MessageNumber(ActiveMap.MapId)});
    const std::string second = FillMessage(LookupMessageText(u"強制的にマップ内におさめます、このマップ最大位置は[%d,%d]です"),
                                           {MessageNumber(width - 1), MessageNumber(height - 1)});
    const std::string location = MapHooks.EventLocation();
    ShowErrorWindow(first.c_str(), second.c_str(), location.c_str());
}

// The top limit of screen rows: raised by the tile drawing's extra rows.
int64_t ScreenTopLimit() {
    const Game_MapSystemValues values = MapHooks.SystemValues();
    if (values.ExtraRowsSetting < 1) return 0;
    return std::min<int64_t>(0, (int64_t(values.FirstDrawnRow) + 1) * TileSize * 4);
}

}  // namespace

Game_Character::Game_Character() {
    EightDirections = BasicByte(BASIC_BYTE_GRAPHIC_DIRECTIONS) == 8 ? 1 : 0;
    Pattern = PatternCount() == 5 ? 2 : 1;
    ApplyCharacterSystemSettings(*this);
}

void ApplyCharacterSystemSettings(Game_Character& character) {
    character.TwoRowBody = BasicByte(BASIC_BYTE_PLAYER_TWO_ROWS) == 1 ? 1 : 0;
    character.StepSize = FullCellSteps() ? 2 : 1;
    if (PatternCount() == 3) character.PatternCentre = character.StandPattern = 1;
    if (PatternCount() == 5) character.PatternCentre = character.StandPattern = 2;
}

void SetCharacterGraphic(Game_Character& character, const std::string& name) {
    character.GraphicName = name;
    character.GraphicKind = GRAPHIC_KIND_PLAIN;
    if (Contains(name, "T.png") || Contains(name, "T.PNG")) character.GraphicKind = GRAPHIC_KIND_T;
    if (Contains(name, "TX.png") || Contains(name, "TX.PNG")) character.GraphicKind = GRAPHIC_KIND_TX;
    if (Contains(name, "$.png") || Contains(name, "$.PNG")) character.GraphicKind = GRAPHIC_KIND_DOLLAR;
}

void SetCharacterOverlayGraphic(Game_Character& character, const std::string& name, int32_t slot) {
    slot = std::clamp(slot, 1, CHARACTER_MAX_OVERLAYS);
    std::vector<std::string>& names = character.OverlayNames;
    if (int32_t(names.size()) < slot) names.resize(size_t(slot));
    names[size_t(slot - 1)] = name;
    character.OverlaysChanged = 1;
    while (!names.empty() && names.back().empty()) names.pop_back();
}

void SetCharacterPosition(Game_Character& character, int32_t x, int32_t y, bool inHalfCells) {
    const int32_t unit = inHalfCells ? 2 : 1;
    const int32_t width = GetMapWidth(ActiveMap);
    const int32_t height = GetMapHeight(ActiveMap);
    if (width >= 1 && height >= 1) {
        if (x < 0 || y < 0 || x / unit >= width || y / unit >= height) {
            ReportPositionOutsideMap(character, x, y, width, height);
            x = std::clamp(x, 0, (width - 1) * unit);
            y = std::clamp(y, 0, (height - 1) * unit);
        }
        x = WrapInto(x, 2 * width);
        y = WrapInto(y, 2 * height);
    }
    character.CellX = Saturate32(int64_t(x) * (3 - unit));
    character.CellY = Saturate32(int64_t(y) * (3 - unit));
    character.FineX = HalfCellsToFine(character.CellX);
    character.FineY = HalfCellsToFine(character.CellY);
    character.PixelOffsetX = 0;
    character.PixelOffsetY = 0;
    character.DirectionBeforeRun = 0;
}

int32_t CharacterTargetFineX(const Game_Character& character) {
    return Saturate32((int64_t(character.CellX) * TileSize + 2 * int64_t(character.PixelOffsetX)) * 2);
}

int32_t CharacterTargetFineY(const Game_Character& character) {
    return Saturate32((int64_t(character.CellY) * TileSize + 2 * int64_t(character.PixelOffsetY)) * 2);
}

bool IsCharacterBetweenCells(Game_Character& character) {
    const bool between = character.FineX != CharacterTargetFineX(character) ||
                         character.FineY != CharacterTargetFineY(character);
    character.Moving = between ? 1 : 0;
    return between;
}

bool IsCharacterJumping(const Game_Character& character) { return character.JumpFrames >= 1; }

bool CharacterShowsSomething(const Game_Character& character) {
    return !character.GraphicName.empty() || character.TileGraphic != -1;
}

int32_t GetCharacterScreenX(const Game_Character& character, bool wrap) {
    const Game_ActiveMap& map = ActiveMap;
    const int64_t span = int64_t(GetMapWidth(map)) * TileSize;
    int64_t x = CeilQuarter(int64_t(character.FineX) - map.ScrollX) + TileSize / 2;
    if (map.LoopX && span > 0) {
        if (wrap && x < 0) x += ((-x + span - 1) / span) * span;
        const int64_t visible = ScreenWidth / std::max(1, ScreenMagnification);
        const int64_t margin = (span - visible) / 2;
        if (x > visible + std::max<int64_t>(margin, 0)) x -= span;
    }
    return Saturate32(x + character.ShakeOffsetX);
}

int32_t GetCharacterScreenY(const Game_Character& character, bool wrap) {
    const Game_ActiveMap& map = ActiveMap;
    const int64_t span = int64_t(GetMapHeight(map)) * TileSize;
    const int64_t fromMiddle = std::llabs(int64_t(character.JumpFrames) - character.JumpHalf);
    const int64_t half = character.JumpHalf;
    const int64_t arc = (fromMiddle * fromMiddle - half * half) * 3 / std::max(1, 160 / TileSize);
    const int64_t limit = ScreenTopLimit();
    int64_t y = arc + CeilQuarter(int64_t(character.FineY) - map.ScrollY) - character.Height + TileSize;
    if (map.LoopY && span > 0) {
        if (wrap && y < limit) y += ((limit - y + span - 1) / span) * span;
        if (y > span) y -= span;
        if (y <= limit) y += span;
    }
    return Saturate32(y + character.ShakeOffsetY);
}

int32_t GetCharacterScreenZ(const Game_Character& character) {
    const Game_ActiveMap& map = ActiveMap;
    const int64_t span = int64_t(GetMapHeight(map)) * TileSize;
    const int64_t limit = ScreenTopLimit();
    int64_t z = CeilQuarter(int64_t(character.FineY) - map.ScrollY) + TileSize;
    if (map.LoopY && span > 0) {
        if (z < limit) z += ((limit - z + span - 1) / span) * span;
        if (z > span - map.ScrollY / 4) z -= span;
        if (z <= limit) z += span;
        if (z > span) z -= span;
    }
    return Saturate32(z + character.ShakeOffsetY);
}

bool WriteCharacterToSave(Game_SaveBuffer& save, const Game_Character& c) {
    save.WriteInt32(c.Id);
    save.WriteInt32(c.CellX);
    save.WriteInt32(c.CellY);
    save.WriteInt32(c.Height);
    save.WriteByte(c.Erased);
    save.WriteInt32(c.TileGraphic);
    save.WriteShortText(c.GraphicName);
    for (int16_t value : {c.Opacity, c.BlendMode, c.Direction, c.Pattern}) save.WriteInt16(value);
    save.WriteByte(c.ForcedRouteActive);
    save.WriteByte(c.PassThrough);
    WriteMoveRouteToSave(save, c.Route);
    WriteMoveRouteToSave(save, c.SavedRoute);
    for (int16_t value : {c.MoveType, c.Speed, c.Frequency, c.AnimationSpeed, c.RouteIndex, c.SavedRouteIndex}) {
        save.WriteInt16(value);
    }
    save.WriteByte(c.DirectionFixed);
    save.WriteByte(c.AlwaysOnTop);
    save.WriteByte(c.FacingPlayerForRun);
    save.WriteInt32(int32_t(c.ExtraValues.size()));
    for (int32_t value : c.ExtraValues) save.WriteInt32(value);
    save.WriteByte(c.WalkAnimation);
    save.WriteByte(c.StepAnimation);
    for (int32_t value : {c.CycleColor, c.CyclePeriod, c.CyclePhase, c.CycleMode}) save.WriteInt32(value);
    save.WriteInt32(c.StepSize);
    for (int32_t value : {c.FadeTarget, c.FadeDuration, c.FadeFrames}) save.WriteInt32(value);
    const int32_t overlays = std::min<int32_t>(int32_t(c.OverlayNames.size()), CHARACTER_MAX_OVERLAYS);
    save.WriteInt16(int16_t(overlays));
    for (int32_t i = 0; i < overlays; ++i) {
        const std::string& name = c.OverlayNames[size_t(i)];
        save.WriteShortText(name.substr(0, CHARACTER_OVERLAY_NAME_BYTES));
    }
    save.WriteInt32(c.PatternOverride);
    save.WriteByte(c.SpriteFlag);
    save.WriteInt32(c.PixelOffsetX);
    save.WriteInt32(c.PixelOffsetY);
    save.WriteInt32(c.KeepAnimating);
    return !save.Overrun;
}

namespace {

bool ReadCharacterGraphic(Game_SaveBuffer& save, Game_Character& c) {
    std::string name;
    if (!save.ReadShortText(&name)) return false;
    SetCharacterGraphic(c, name);
    return true;
}

bool ReadCharacterOverlays(Game_SaveBuffer& save, Game_Character& c) {
    const int32_t count = save.ReadInt16();
    if (save.Overrun || count < 0 || count > CHARACTER_MAX_OVERLAYS) {
        save.Overrun = true;
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        if (!ReadOverlayName(save, &name)) return false;
        SetCharacterOverlayGraphic(c, name, i + 1);
    }
    return true;
}

bool ReadInt16Fields(Game_SaveBuffer& save, std::initializer_list<int16_t*> fields) {
    for (int16_t* field : fields) *field = save.ReadInt16();
    return !save.Overrun;
}

bool ReadInt32Fields(Game_SaveBuffer& save, std::initializer_list<int32_t*> fields) {
    for (int32_t* field : fields) *field = save.ReadInt32();
    return !save.Overrun;
}

bool ReadByteFields(Game_SaveBuffer& save, std::initializer_list<uint8_t*> fields) {
    for (uint8_t* field : fields) *field = save.ReadByte();
    return !save.Overrun;
}

}  // namespace

bool ReadCharacterFromSave(Game_SaveBuffer& save, Game_Character& c) {
    if (!ReadInt32Fields(save, {&c.Id, &c.CellX, &c.CellY, &c.Height})) return false;
    if (!ReadByteFields(save, {&c.Erased})) return false;
    c.FineX = HalfCellsToFine(c.CellX);
    c.FineY = HalfCellsToFine(c.CellY);
    if (!ReadInt32Fields(save, {&c.TileGraphic})) return false;
    if (!ReadCharacterGraphic(save, c)) return false;
    if (!ReadInt16Fields(save, {&c.Opacity, &c.BlendMode, &c.Direction, &c.Pattern})) return false;
    if (!ReadByteFields(save, {&c.ForcedRouteActive, &c.PassThrough})) return false;
    if (!ReadMoveRoute(save, &c.Route) || !ReadMoveRoute(save, &c.SavedRoute)) return false;
    if (!ReadInt16Fields(save, {&c.MoveType, &c.Speed, &c.Frequency, &c.AnimationSpeed, &c.RouteIndex,
                                &c.SavedRouteIndex})) {
        return false;
    }
    SetCharacterSpeed(c, c.Speed);
    SetCharacterAnimationSpeed(c, c.AnimationSpeed);
    if (!ReadByteFields(save, {&c.DirectionFixed, &c.AlwaysOnTop, &c.FacingPlayerForRun})) return false;
    const int32_t extraCount = save.ReadInt32();
    if (!save.CanHold(extraCount, 4)) return false;
    c.ExtraValues.resize(size_t(extraCount));
    if (!save.ReadInt32Run(c.ExtraValues.data(), extraCount)) return false;
    const int32_t format = save.FormatNumber;
    if (format >= SAVE_FORMAT_ANIMATION_FLAGS && !ReadByteFields(save, {&c.WalkAnimation, &c.StepAnimation})) {
        return false;
    }
    if (format >= SAVE_FORMAT_COLOUR_CYCLE &&
        !ReadInt32Fields(save, {&c.CycleColor, &c.CyclePeriod, &c.CyclePhase, &c.CycleMode})) {
        return false;
    }
    if (format >= SAVE_FORMAT_STEP_SIZE) {
        if (!ReadInt32Fields(save, {&c.StepSize})) return false;
        // Steps are one or two half cells; nothing else moves on the grid.
        c.StepSize = std::clamp(c.StepSize, 1, 2);
    }
    if (format >= SAVE_FORMAT_FADE && !ReadInt32Fields(save, {&c.FadeTarget, &c.FadeDuration, &c.FadeFrames})) {
        return false;
    }
    if (format >= SAVE_FORMAT_OVERLAYS) {
        if (!ReadCharacterOverlays(save, c)) return false;
        if (!ReadInt32Fields(save, {&c.PatternOverride})) return false;
        if (!ReadByteFields(save, {&c.SpriteFlag})) return false;
        if (!ReadInt32Fields(save, {&c.PixelOffsetX, &c.PixelOffsetY})) return false;
        c.FineX = Saturate32(int64_t(c.FineX) + 4 * int64_t(c.PixelOffsetX));
        c.FineY = Saturate32(int64_t(c.FineY) + 4 * int64_t(c.PixelOffsetY));
    }
    if (format >= SAVE_FORMAT_KEEP_ANIMATING && !ReadInt32Fields(save, {&c.KeepAnimating})) return false;
    return true;
}

void SetCharacterSpeed(Game_Character& character, int32_t speed) {
    character.Speed = int16_t(std::clamp(speed, 0, CHARACTER_SPEED_COUNT - 1));
}

void SetCharacterAnimationSpeed(Game_Character& character, int32_t speed) {
    character.AnimationSpeed = int16_t(std::clamp(speed, 0, CHARACTER_SPEED_COUNT - 1));
}

/*
 * Places a map character and turns its stored position into screen coordinates. The half-cell
 * position comes first, SetCharacterPosition sets the drawn position in quarter pixels from it,
 * and the screen x, y and z follow from the drawn position less the map's scroll. Map size, scroll
 * and looping are read from the shared ActiveMap, so they must be current before a call. Other
 * setters bound their input or keep paired fields in step, such as a graphic's name and its kind.
 */
#include "map/Character.h"

#include <algorithm>
#include <cstdlib>

#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "map/ActiveMap.h"
#include "map/EventRowIndex.h"
#include "map/MapArithmetic.h"
#include "map/MapHooks.h"
#include "map/MapSettings.h"
#include "common/GameGlobals.h"

namespace {

// The kind a graphic's name marks: "$.png" over "TX.png" over "T.png",
// anywhere in the name, with the extension in small or capital letters. One
// walk over the name's dots (every event of a loaded save takes this step).
int16_t GraphicKindOf(const std::string& name) {
    bool t = false;
    bool tx = false;
    bool dollar = false;
    for (size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1)) {
        const std::string_view extension = std::string_view(name).substr(dot + 1, 3);
        // A dot at the very start has no character before it that could be a mark.
        if (dot == 0 || (extension != "png" && extension != "PNG")) continue;
        const char mark = name[dot - 1];
        t = t || mark == 'T';
        // "HeroTX.png" sets tx but not t, as the character right before the dot is X.
        tx = tx || (mark == 'X' && dot >= 2 && name[dot - 2] == 'T');
        dollar = dollar || mark == '$';
    }
    return dollar ? GRAPHIC_KIND_DOLLAR : tx ? GRAPHIC_KIND_TX : t ? GRAPHIC_KIND_T : GRAPHIC_KIND_PLAIN;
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
    // Never above 0: with 32-pixel tiles, a FirstDrawnRow of -3 gives -2 * 32 * 4 = -256, while -1
    // or more gives 0.
    return std::min<int64_t>(0, (int64_t(values.FirstDrawnRow) + 1) * TileSize * 4);
}

}  // namespace

Game_RangeBytes::Game_RangeBytes(std::span<const uint8_t> bytes) {
    // An empty list gives a count of 0, unlike the default constructor, which holds one byte.
    count_ = uint8_t(std::min(bytes.size(), HELD_BYTES));
    for (size_t i = 0; i < count_; ++i) bytes_[i] = bytes[i];
}

void Game_RangeBytes::resize(size_t count) {
    const size_t held = std::min(count, HELD_BYTES);
    // Shrinking leaves the old bytes in place, so growing must clear them again: after 3, 1, 2 the
    // second byte is 0, not its former value.
    for (size_t i = count_; i < held; ++i) bytes_[i] = 0;
    count_ = uint8_t(held);
}

void Game_RangeBytes::push_back(uint8_t value) {
    const size_t at = count_;
    resize(at + 1);
    if (at < HELD_BYTES) bytes_[at] = value;
}

Game_Character::Game_Character() {
    EightDirections = BasicByte(BASIC_BYTE_GRAPHIC_DIRECTIONS) == 8 ? 1 : 0;
    Pattern = PatternCount() == 5 ? 2 : 1;
    ApplyCharacterSystemSettings(*this);
}

void ApplyCharacterSystemSettings(Game_Character& character) {
    character.TwoRowBody = BasicByte(BASIC_BYTE_PLAYER_TWO_ROWS) == 1 ? 1 : 0;
    character.StepSize = FullCellSteps() ? 2 : 1;
    // Pattern counts other than 3 and 5 leave both fields as they were.
    if (PatternCount() == 3) character.PatternCentre = character.StandPattern = 1;
    if (PatternCount() == 5) character.PatternCentre = character.StandPattern = 2;
}

void SetCharacterGraphic(Game_Character& character, const std::string& name) {
    character.GraphicName = name;
    character.GraphicKind = GraphicKindOf(name);
}

void SetCharacterOverlayGraphic(Game_Character& character, const std::string& name, int32_t slot) {
    slot = std::clamp(slot, 1, CHARACTER_MAX_OVERLAYS);
    std::vector<std::string>& names = character.OverlayNames;
    // Slots skipped by growing get empty names, so a name keeps its slot number. The trim at the
    // end undoes needless growth: clearing slot 3 while one name is held grows the list to 3 and
    // cuts it back to 1.
    if (int32_t(names.size()) < slot) names.resize(size_t(slot));
    names[size_t(slot - 1)] = name;
    character.OverlaysChanged = 1;
    while (!names.empty() && names.back().empty()) names.pop_back();
}

void SetCharacterPosition(Game_Character& character, int32_t x, int32_t y, bool inHalfCells) {
    const int32_t unit = inHalfCells ? 2 : 1;
    const int32_t width = GetMapWidth(ActiveMap);
    const int32_t height = GetMapHeight(ActiveMap);
    // Without a map size there is nothing to check against, and the clamps below would get an
    // upper bound under 0.
    if (width >= 1 && height >= 1) {
        // The sign needs its own test, since -1 / 2 is 0 and would pass as inside.
        if (x < 0 || y < 0 || x / unit >= width || y / unit >= height) {
            ReportPositionOutsideMap(character, x, y, width, height);
            x = std::clamp(x, 0, (width - 1) * unit);
            y = std::clamp(y, 0, (height - 1) * unit);
        }
        x = WrapInto(x, 2 * width);
        y = WrapInto(y, 2 * height);
    }
    // The factor is 2 for cells and 1 for half cells: cell 5 becomes 10, half cell 5 stays 5.
    character.CellX = Saturate32(int64_t(x) * (3 - unit));
    character.CellY = Saturate32(int64_t(y) * (3 - unit));
    NoteCharacterMoved(character);
    // The drawn position is set with the cell, so the character does not glide over from its old
    // place.
    character.FineX = HalfCellsToFine(character.CellX);
    character.FineY = HalfCellsToFine(character.CellY);
    character.PixelOffsetX = 0;
    character.PixelOffsetY = 0;
    character.DirectionBeforeRun = 0;
}

int32_t CharacterTargetFineX(const Game_Character& character) {
    // With 32-pixel tiles, CellX 10 and an offset of 3 pixels give (320 + 6) * 2 = 652 quarter
    // pixels, which is pixel 163, or 5 * 32 + 3.
    return Saturate32((int64_t(character.CellX) * TileSize + 2 * int64_t(character.PixelOffsetX)) * 2);
}

int32_t CharacterTargetFineY(const Game_Character& character) {
    return Saturate32((int64_t(character.CellY) * TileSize + 2 * int64_t(character.PixelOffsetY)) * 2);
}

bool IsCharacterBetweenCells(Game_Character& character) {
    const bool between = character.FineX != CharacterTargetFineX(character) ||
                         character.FineY != CharacterTargetFineY(character);
    // Asking also stores the answer in Moving, which is why the character is not const here.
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
        // Half of the map's width that lies off screen; it is negative when the map is narrower
        // than the screen, hence the 0 below. On a 1280-pixel map with 640 visible it is 320, so x
        // = 1000 moves to -280. With wrap, -400 becomes 880 and stays, while -10 becomes 1270 and
        // returns to -10.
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
    // The arc is 0 at JumpFrames 0 and at twice JumpHalf, and highest midway: a half of 10 with
    // 32-pixel tiles gives -100 * 3 / 5 = -60 pixels.
    const int64_t arc = (fromMiddle * fromMiddle - half * half) * 3 / std::max(1, 160 / TileSize);
    const int64_t limit = ScreenTopLimit();
    int64_t y = arc + CeilQuarter(int64_t(character.FineY) - map.ScrollY) - character.Height + TileSize;
    if (map.LoopY && span > 0) {
        if (wrap && y < limit) y += ((limit - y + span - 1) / span) * span;
        if (y > span) y -= span;
        // A y exactly on the limit moves down too: with a limit of 0 and a span of 960, 0 becomes
        // 960.
        if (y <= limit) y += span;
    }
    return Saturate32(y + character.ShakeOffsetY);
}

int32_t GetCharacterScreenZ(const Game_Character& character) {
    const Game_ActiveMap& map = ActiveMap;
    const int64_t span = int64_t(GetMapHeight(map)) * TileSize;
    const int64_t limit = ScreenTopLimit();
    // Height and the jump arc are left out, so a character in the air keeps the z of the ground
    // below it.
    int64_t z = CeilQuarter(int64_t(character.FineY) - map.ScrollY) + TileSize;
    if (map.LoopY && span > 0) {
        if (z < limit) z += ((limit - z + span - 1) / span) * span;
        if (z > span - map.ScrollY / 4) z -= span;
        if (z <= limit) z += span;
        if (z > span) z -= span;
    }
    return Saturate32(z + character.ShakeOffsetY);
}

void SetCharacterSpeed(Game_Character& character, int32_t speed) {
    // Clamping comes before narrowing to 16 bits, so 70000 gives 6 and not a wrapped number.
    character.Speed = int16_t(std::clamp(speed, 0, CHARACTER_SPEED_COUNT - 1));
}

void SetCharacterAnimationSpeed(Game_Character& character, int32_t speed) {
    character.AnimationSpeed = int16_t(std::clamp(speed, 0, CHARACTER_SPEED_COUNT - 1));
}

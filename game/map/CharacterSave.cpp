// Characters and the player in save files: one field table for a character
// (every map event, the player and each party member) and one for what the
// player adds, walked by the generic writer and reader.
#include <algorithm>
#include <cstring>

#include "data/SaveFields.h"
#include "map/MapArithmetic.h"
#include "map/Player.h"

namespace {

// First save format that carries each group of later fields.
constexpr int16_t SAVE_FORMAT_ANIMATION_FLAGS = 112;
// The numbers are part of the file layout. CHARACTER_FIELDS and PLAYER_FIELDS attach them to their
// later rows, so a changed number makes old saves be read with fields they do not hold.
constexpr int16_t SAVE_FORMAT_COLOUR_CYCLE = 115;
constexpr int16_t SAVE_FORMAT_STEP_SIZE = 120;
constexpr int16_t SAVE_FORMAT_FADE = 133;
constexpr int16_t SAVE_FORMAT_OVERLAYS = 138;
constexpr int16_t SAVE_FORMAT_KEEP_ANIMATING = 139;
// Used in the player's table only. It equals SAVE_FORMAT_OVERLAYS but gates a different record, so
// the two stay separate constants.
constexpr int16_t SAVE_FORMAT_STEP_LOGS = 138;
// Bytes of one step-log entry: its X and its Y move.
constexpr int32_t STEP_LOG_ENTRY_BYTES = 8;

// The character stands on its saved cell; the pixel offsets come later.
void PlaceOnSavedCell(Game_Character& c, bool) {
    // Needs CellX and CellY, so its row follows theirs in CHARACTER_FIELDS. It overwrites the fine
    // position, which is why ApplySavedPixelOffsets has to run after it and not before.
    c.FineX = HalfCellsToFine(c.CellX);
    c.FineY = HalfCellsToFine(c.CellY);
}

// The name is set to itself: the kind follows from it without a copy.
void ApplySavedGraphic(Game_Character& c, bool) { SetCharacterGraphic(c, c.GraphicName); }

// Passes the values just read back through the setters, so both speed rows must come earlier in
// the table than this step.
void ApplySavedSpeeds(Game_Character& c, bool) {
    SetCharacterSpeed(c, c.Speed);
    SetCharacterAnimationSpeed(c, c.AnimationSpeed);
}

// Steps are one or two half cells; nothing else moves on the grid.
void ClampSavedStepSize(Game_Character& c, bool) { c.StepSize = std::clamp(c.StepSize, 1, 2); }

// Adds the saved offsets to the position PlaceOnSavedCell has set. One pixel is four fine units,
// so an offset of 3 moves the character by 12. The sum is taken in 64 bits and then saturated,
// since a damaged save may hold values whose 32-bit sum would overflow.
void ApplySavedPixelOffsets(Game_Character& c, bool) {
    c.FineX = Saturate32(int64_t(c.FineX) + 4 * int64_t(c.PixelOffsetX));
    c.FineY = Saturate32(int64_t(c.FineY) + 4 * int64_t(c.PixelOffsetY));
}

// The member pointer is a template argument, so Route and SavedRoute share this code while each
// instance remains a plain function that a table row can hold.
template <Game_MoveRoute Game_Character::*Route>
bool ReadSavedRoute(Game_SaveBuffer& save, Game_Character& c, bool) {
    return ReadMoveRoute(save, &(c.*Route));
}

template <Game_MoveRoute Game_Character::*Route>
void WriteSavedRoute(Game_SaveBuffer& save, const Game_Character& c) {
    WriteMoveRouteToSave(save, c.*Route);
}

// An overlay name as stored: an int16 length (with the zero) and the bytes,
// taken without conversion; false on an overrun or a name over the limit.
bool ReadOverlayName(Game_SaveBuffer& save, std::string* text) {
    const int32_t bytes = save.ReadInt16();
    if (save.Overrun) return false;
    // The length counts the closing zero, hence the minus one: a name of exactly
    // CHARACTER_OVERLAY_NAME_BYTES bytes is still accepted. Setting Overrun marks the whole buffer
    // as failed, not just this name.
    if (bytes < 0 || bytes - 1 > CHARACTER_OVERLAY_NAME_BYTES || !save.CanHold(bytes, 1)) {
        save.Overrun = true;
        return false;
    }
    std::string stored(size_t(bytes), '\0');
    if (!save.ReadBytes(reinterpret_cast<uint8_t*>(stored.data()), bytes)) return false;
    // Cuts at the first zero: the three bytes "ab" and zero become a string of length 2. A length
    // of 0, or bytes without a zero, also work, because c_str() ends in a zero of its own.
    stored.resize(std::strlen(stored.c_str()));
    *text = std::move(stored);
    return true;
}

// Accepts 0 to CHARACTER_MAX_OVERLAYS names. They are applied one at a time, so a failure at the
// third leaves the first two already set on the character; the caller must drop the character when
// this returns false.
bool ReadOverlays(Game_SaveBuffer& save, Game_Character& c, bool) {
    const int32_t count = save.ReadInt16();
    if (save.Overrun || count < 0 || count > CHARACTER_MAX_OVERLAYS) {
        save.Overrun = true;
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        if (!ReadOverlayName(save, &name)) return false;
        // Overlay slots are numbered from 1 here, while OverlayNames is indexed from 0 when
        // written.
        SetCharacterOverlayGraphic(c, name, i + 1);
    }
    return true;
}

// At most the five overlays and the name length a reader takes.
void WriteOverlays(Game_SaveBuffer& save, const Game_Character& c) {
    const int32_t overlays = std::min<int32_t>(int32_t(c.OverlayNames.size()), CHARACTER_MAX_OVERLAYS);
    save.WriteInt16(int16_t(overlays));
    for (int32_t i = 0; i < overlays; ++i) {
        save.WriteShortText(c.OverlayNames[size_t(i)].substr(0, CHARACTER_OVERLAY_NAME_BYTES));
    }
}

// Puts the route into a record of its own under the key, so the two routes of a character can use
// the same inner keys. BeginRecord and End must stay paired.
void DescribeRoute(Game_SaveTextIo& io, const char* key, Game_MoveRoute& route) {
    io.BeginRecord(key);
    DescribeMoveRouteText(io, route);
    io.End();
}

// The describe column of a table row takes no key, so each route gets a small function that
// supplies its own.
void DescribeRouteRow(Game_SaveTextIo& io, Game_Character& c) { DescribeRoute(io, "Route", c.Route); }
void DescribeSavedRouteRow(Game_SaveTextIo& io, Game_Character& c) { DescribeRoute(io, "SavedRoute", c.SavedRoute); }

// The overlay names are given in slot order, as the reader sets them.
void DescribeOverlays(Game_SaveTextIo& io, Game_Character& c) {
    DescribeSaveTexts(io, "OverlayNames", c.OverlayNames, CHARACTER_MAX_OVERLAYS);
}

using C = Game_Character;

// The row order is the byte order of a character in the save; moving a row breaks existing files.
// Steps work on fields read before them: FinePosition on the cell, GraphicKind on the name, Speeds
// on both speeds, StepSizeRange on the step size, PixelOffsets on the offsets and the fine
// position. New fields belong at the end, with the format number that first carries them.
constexpr Game_SaveField<C> CHARACTER_FIELDS[] = {
    SaveField<&C::Id>("Id"),
    SaveField<&C::CellX>("CellX"),
    SaveField<&C::CellY>("CellY"),
    SaveField<&C::Height>("Height"),
    SaveField<&C::Erased>("Erased"),
    SaveStep<C>("FinePosition", PlaceOnSavedCell),
    SaveField<&C::TileGraphic>("TileGraphic"),
    SaveShortText<&C::GraphicName>("GraphicName"),
    SaveStep<C>("GraphicKind", ApplySavedGraphic),
    SaveField<&C::Opacity>("Opacity"),
    SaveField<&C::BlendMode>("BlendMode"),
    SaveField<&C::Direction>("Direction"),
    SaveField<&C::Pattern>("Pattern"),
    SaveField<&C::ForcedRouteActive>("ForcedRouteActive"),
    SaveField<&C::PassThrough>("PassThrough"),
    SaveCustom<C>("Route", ReadSavedRoute<&C::Route>, WriteSavedRoute<&C::Route>, DescribeRouteRow),
    SaveCustom<C>("SavedRoute", ReadSavedRoute<&C::SavedRoute>, WriteSavedRoute<&C::SavedRoute>,
                  DescribeSavedRouteRow),
    SaveField<&C::MoveType>("MoveType"),
    SaveField<&C::Speed>("Speed"),
    SaveField<&C::Frequency>("Frequency"),
    SaveField<&C::AnimationSpeed>("AnimationSpeed"),
    SaveField<&C::RouteIndex>("RouteIndex"),
    SaveField<&C::SavedRouteIndex>("SavedRouteIndex"),
    SaveStep<C>("Speeds", ApplySavedSpeeds),
    SaveField<&C::DirectionFixed>("DirectionFixed"),
    SaveField<&C::AlwaysOnTop>("AlwaysOnTop"),
    SaveField<&C::FacingPlayerForRun>("FacingPlayerForRun"),
    SaveField<&C::ExtraValues>("ExtraValues", SAVE_FORMAT_FIRST, SAVE_FIELD_EXACT_COUNT),
    SaveField<&C::WalkAnimation>("WalkAnimation", SAVE_FORMAT_ANIMATION_FLAGS),
    SaveField<&C::StepAnimation>("StepAnimation", SAVE_FORMAT_ANIMATION_FLAGS),
    SaveField<&C::CycleColor>("CycleColor", SAVE_FORMAT_COLOUR_CYCLE),
    SaveField<&C::CyclePeriod>("CyclePeriod", SAVE_FORMAT_COLOUR_CYCLE),
    SaveField<&C::CyclePhase>("CyclePhase", SAVE_FORMAT_COLOUR_CYCLE),
    SaveField<&C::CycleMode>("CycleMode", SAVE_FORMAT_COLOUR_CYCLE),
    SaveField<&C::StepSize>("StepSize", SAVE_FORMAT_STEP_SIZE),
    SaveStep<C>("StepSizeRange", ClampSavedStepSize, SAVE_FORMAT_STEP_SIZE),
    SaveField<&C::FadeTarget>("FadeTarget", SAVE_FORMAT_FADE),
    SaveField<&C::FadeDuration>("FadeDuration", SAVE_FORMAT_FADE),
    SaveField<&C::FadeFrames>("FadeFrames", SAVE_FORMAT_FADE),
    SaveCustom<C>("OverlayNames", ReadOverlays, WriteOverlays, DescribeOverlays, SAVE_FORMAT_OVERLAYS),
    SaveField<&C::PatternOverride>("PatternOverride", SAVE_FORMAT_OVERLAYS),
    SaveField<&C::SpriteFlag>("SpriteFlag", SAVE_FORMAT_OVERLAYS),
    SaveField<&C::PixelOffsetX>("PixelOffsetX", SAVE_FORMAT_OVERLAYS),
    SaveField<&C::PixelOffsetY>("PixelOffsetY", SAVE_FORMAT_OVERLAYS),
    SaveStep<C>("PixelOffsets", ApplySavedPixelOffsets, SAVE_FORMAT_OVERLAYS),
    SaveField<&C::KeepAnimating>("KeepAnimating", SAVE_FORMAT_KEEP_ANIMATING),
};

// The player's own character part.
bool ReadPlayerCharacter(Game_SaveBuffer& save, Game_Player& player, bool) {
    // The player is passed as a plain Game_Character, so its character part has the same layout as
    // a map event.
    return ReadCharacterFromSave(save, player);
}

void WritePlayerCharacter(Game_SaveBuffer& save, const Game_Player& player) { WriteCharacterToSave(save, player); }

// Walks the same rows as the binary form, under the key "Character".
void DescribePlayerCharacter(Game_SaveTextIo& io, Game_Player& player) {
    DescribeSaveRecord<Game_Character>(io, "Character", CHARACTER_FIELDS, player);
}

bool ReadParty(Game_SaveBuffer& save, Game_Player& player, bool) {
    const int32_t count = save.ReadInt32();
    if (save.Overrun) return false;
    // The party is always five; any other count is a damaged save.
    if (count != CHARACTER_PARTY_SIZE) {
        // Also marks the buffer, so that code testing only Overrun sees the failure too.
        save.Overrun = true;
        return false;
    }
    player.Party.resize(size_t(count));
    for (Game_Character& member : player.Party) {
        // Stops at the first member that fails; members before it are already overwritten.
        if (!ReadCharacterFromSave(save, member)) return false;
    }
    return true;
}

// Writes the actual size, so the party must hold CHARACTER_PARTY_SIZE members when saved:
// ReadParty refuses any other count.
void WriteParty(Game_SaveBuffer& save, const Game_Player& player) {
    save.WriteInt32(int32_t(player.Party.size()));
    for (const Game_Character& member : player.Party) WriteCharacterToSave(save, member);
}

void DescribeParty(Game_SaveTextIo& io, Game_Player& player) {
    DescribeSaveList(io, "Party", player.Party, CHARACTER_PARTY_SIZE, [&](Game_Character& member) {
        DescribeSaveRecord<Game_Character>(io, "Member", CHARACTER_FIELDS, member);
    });
    // The text form is held to the same count that ReadParty demands of the binary form.
    io.Require(player.Party.size() == size_t(CHARACTER_PARTY_SIZE), "the party is always five");
}

// The pixel-step logs as pairs: X move, Y move.
bool ReadStepLogs(Game_SaveBuffer& save, Game_Player& player, bool) {
    const int32_t count = save.ReadInt32();
    // Checked before the resize, so a damaged count cannot ask for a huge allocation: 10 entries
    // need 80 bytes left in the buffer.
    if (!save.CanHold(count, STEP_LOG_ENTRY_BYTES)) return false;
    player.StepLogA.resize(size_t(count));
    player.StepLogB.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        player.StepLogA[size_t(i)] = save.ReadInt32();
        player.StepLogB[size_t(i)] = save.ReadInt32();
    }
    return !save.Overrun;
}

// The text form keeps two separate lists where the binary form interleaves them, so equal lengths
// must be required here explicitly.
void DescribeStepLogs(Game_SaveTextIo& io, Game_Player& player) {
    DescribeSaveNumbers(io, "StepLogX", player.StepLogA);
    DescribeSaveNumbers(io, "StepLogY", player.StepLogB);
    io.Require(player.StepLogA.size() == player.StepLogB.size(), "the step logs hold as many X as Y moves");
}

void WriteStepLogs(Game_SaveBuffer& save, const Game_Player& player) {
    // Only complete pairs are written: with 5 X moves and 4 Y moves, 4 pairs go out and the fifth
    // X is dropped.
    const size_t logs = std::min(player.StepLogA.size(), player.StepLogB.size());
    save.WriteInt32(int32_t(logs));
    for (size_t i = 0; i < logs; ++i) {
        save.WriteInt32(player.StepLogA[i]);
        save.WriteInt32(player.StepLogB[i]);
    }
}

using P = Game_Player;

// Again the row order is the byte order: the player's own character, the five members, the trail,
// and the step logs last, for saves that carry them.
constexpr Game_SaveField<P> PLAYER_FIELDS[] = {
    SaveCustom<P>("Character", ReadPlayerCharacter, WritePlayerCharacter, DescribePlayerCharacter),
    SaveCustom<P>("Party", ReadParty, WriteParty, DescribeParty),
    SaveField<&P::TrailPaused>("TrailPaused"),
    SaveFieldOf<P, &P::TrailUpdated>("TrailUpdated"),
    SaveFieldOf<P, &P::Trail>("Trail", SAVE_FORMAT_FIRST, SAVE_FIELD_EXACT_COUNT),
    SaveCustom<P>("StepLogs", ReadStepLogs, WriteStepLogs, DescribeStepLogs, SAVE_FORMAT_STEP_LOGS),
};

}  // namespace

// The read and write functions below go through these two tables, so both directions follow one
// row order and cannot drift apart.
const Game_SaveFieldTable<Game_Character> CharacterSaveFields = CHARACTER_FIELDS;
const Game_SaveFieldTable<Game_Player> PlayerSaveFields = PLAYER_FIELDS;

// The row writers return nothing, so success is taken from the buffer's flag after the whole walk.
bool WriteCharacterToSave(Game_SaveBuffer& save, const Game_Character& character) {
    WriteSaveFields<Game_Character>(save, CharacterSaveFields, character);
    return !save.Overrun;
}

bool ReadCharacterFromSave(Game_SaveBuffer& save, Game_Character& character) {
    return ReadSaveFields<Game_Character>(save, CharacterSaveFields, character, false);
}

bool WritePlayerToSave(Game_SaveBuffer& save, const Game_Player& player) {
    WriteSaveFields<Game_Player>(save, PlayerSaveFields, player);
    return !save.Overrun;
}

// On false the player may be partly overwritten, since rows are applied as they are read.
bool ReadPlayerFromSave(Game_SaveBuffer& save, Game_Player& player) {
    return ReadSaveFields<Game_Player>(save, PlayerSaveFields, player, false);
}

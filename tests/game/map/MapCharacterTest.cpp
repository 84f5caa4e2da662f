/*
 * Drives single characters: graphic name marks, overlay slots, placement, screen positions and the
 * bytes of a save. Placement and screen positions need a loaded map, since they depend on its
 * size, scroll and loop. A character keeps its place twice, as a half cell and in quarter pixels,
 * and reading a save builds the second from the first. The save tests share one fully set
 * character, whose bytes are read whole, shortened for older formats or damaged at places counted
 * from the end, so a text or list of another length in MapCharacterFull moves those places.
 */
#include <cstring>

#include "MapTestWorld.h"
#include "game/data/SaveBytes.h"

namespace {

using MapCharacter = MapTestWorld;

// A mark is T, TX or $ directly before .png or .PNG. The mark's case matters, and so does the
// ending's: herot.png and heroT.Png are plain. In a$.PNG/bT.png both marks occur and $ wins over
// T; in aT.png.TX.PNG TX does.
TEST_F(MapCharacter, GraphicKindFromTheNameEndings) {
    const std::pair<const char*, int16_t> cases[] = {
        {"hero.png", GRAPHIC_KIND_PLAIN},  {"heroT.png", GRAPHIC_KIND_T},   {"heroT.PNG", GRAPHIC_KIND_T},
        {"heroTX.PNG", GRAPHIC_KIND_TX},   {"heroTX.png", GRAPHIC_KIND_TX}, {"hero$.png", GRAPHIC_KIND_DOLLAR},
        {"herot.png", GRAPHIC_KIND_PLAIN}, {"heroT.Png", GRAPHIC_KIND_PLAIN}, {"a$.PNG/bT.png", GRAPHIC_KIND_DOLLAR},
        // The marks count anywhere in the name; the strongest wins.
        {"T.png", GRAPHIC_KIND_T},         {".png", GRAPHIC_KIND_PLAIN},    {"heroT.pngx", GRAPHIC_KIND_T},
        {"heroX.png", GRAPHIC_KIND_PLAIN}, {"heroT.pn", GRAPHIC_KIND_PLAIN}, {"aT.png.TX.PNG", GRAPHIC_KIND_TX},
        {"TX.png", GRAPHIC_KIND_TX},       {"a.b$.png.c", GRAPHIC_KIND_DOLLAR},
    };
    for (const auto& [name, kind] : cases) {
        Game_Character c;
        SetCharacterGraphic(c, name);
        EXPECT_EQ(c.GraphicKind, kind) << name;
        EXPECT_EQ(c.GraphicName, name);
    }
}

// Slots count from 1, so slot 3 grows the list to three names with two blank ones before it.
// Clearing the last name drops the blank ones at the end too, here all three. Slot 9 is brought
// down to 5 and slot -4 up to 1.
TEST_F(MapCharacter, OverlaySlotsGrowClampAndShrink) {
    Game_Character c;
    SetCharacterOverlayGraphic(c, "c.png", 3);
    EXPECT_EQ(c.OverlayNames, (std::vector<std::string>{"", "", "c.png"}));
    EXPECT_EQ(c.OverlaysChanged, 1);
    SetCharacterOverlayGraphic(c, "", 3);
    EXPECT_TRUE(c.OverlayNames.empty());
    SetCharacterOverlayGraphic(c, "z.png", 9);
    EXPECT_EQ(c.OverlayNames.size(), 5u);
    SetCharacterOverlayGraphic(c, "a.png", -4);
    EXPECT_EQ(c.OverlayNames[0], "a.png");
}

TEST_F(MapCharacter, PlacementInsideTheMapAndClampedOutside) {
    LoadEmptyMap(20, 15);
    Game_Character c;
    c.Id = 7;
    c.PixelOffsetX = 5;
    c.DirectionBeforeRun = 4;
    // With false the position is in whole cells: 3 becomes half cell 6, and FineX has 64 quarter
    // pixels for each half cell, 384. The placement also clears the pixel offset and
    // DirectionBeforeRun.
    SetCharacterPosition(c, 3, 4, false);
    EXPECT_EQ(c.CellX, 6);
    EXPECT_EQ(c.CellY, 8);
    EXPECT_EQ(c.FineX, 6 * 32 * 2);
    EXPECT_EQ(c.PixelOffsetX, 0);
    EXPECT_EQ(c.DirectionBeforeRun, 0);
    EXPECT_TRUE(MapFakes().Errors.empty());

    SetCharacterPosition(c, 20, 0, false);
    EXPECT_EQ(c.CellX, 38);
    ASSERT_EQ(MapFakes().Errors.size(), 1u);
    EXPECT_NE(MapFakes().Errors[0].find("[X20 Y0](Map1)"), std::string::npos) << MapFakes().Errors[0];
    EXPECT_NE(MapFakes().Errors[0].find("[19,14]"), std::string::npos);
    EXPECT_NE(MapFakes().Errors[0].find("|location"), std::string::npos);

    // With true the position is in half cells, 0 to 39. 40 is brought back to 38, the start of the
    // last whole cell, and not to 39.
    SetCharacterPosition(c, 40, 0, true);
    EXPECT_EQ(c.CellX, 38);
    SetCharacterPosition(c, 39, 29, true);  // the last half cells are inside
    EXPECT_EQ(c.CellX, 39);
    EXPECT_EQ(c.CellY, 29);
    EXPECT_EQ(MapFakes().Errors.size(), 2u);
    // A negative position is reported and clamped like a large one.
    SetCharacterPosition(c, -1, 3, false);
    EXPECT_EQ(c.CellX, 0);
    EXPECT_EQ(c.CellY, 6);
    EXPECT_EQ(MapFakes().Errors.size(), 3u);
}

TEST_F(MapCharacter, BetweenCellsCountsThePixelOffset) {
    LoadEmptyMap(20, 15);
    Game_Character c;
    c.CellX = 4;
    c.PixelOffsetX = 3;
    // The rest position is 64 quarter pixels for each half cell and 4 for each pixel of offset:
    // 256 + 12. One more counts as between cells. The check also stores its answer in Moving.
    c.FineX = 4 * 32 * 2 + 12;
    EXPECT_FALSE(IsCharacterBetweenCells(c));
    EXPECT_EQ(c.Moving, 0);
    c.FineX += 1;
    EXPECT_TRUE(IsCharacterBetweenCells(c));
    EXPECT_EQ(c.Moving, 1);
}

TEST_F(MapCharacter, ScreenPositionsJumpArcAndLoopWrap) {
    LoadEmptyMap(30, 20);
    Game_Character c;
    c.JumpHalf = 10;
    c.JumpFrames = 10;
    EXPECT_EQ(GetCharacterScreenY(c, false), -60 + 32);  // (0 - 100) x 3 / 5, raised by T
    c.JumpFrames = 0;
    c.FineX = 4 * 32 * 4 + 3;  // a quarter pixel over rounds up
    c.FineY = 5 * 32 * 4;
    c.Height = 6;
    c.ShakeOffsetY = 2;
    EXPECT_EQ(GetCharacterScreenX(c, false), 4 * 32 + 1 + 16);
    EXPECT_EQ(GetCharacterScreenY(c, false), 5 * 32 - 6 + 32 + 2);
    // The height of 6 is taken off the screen Y above but not off Z, which stays with the ground
    // position.
    EXPECT_EQ(GetCharacterScreenZ(c), 5 * 32 + 32 + 2);
    ActiveMap.ScrollX = 8 * 32 * 4;
    c.FineX = 0;
    EXPECT_EQ(GetCharacterScreenX(c, false), -8 * 32 + 16);
    ActiveMap.LoopX = 1;
    // The scroll of 1024 quarter pixels is 256 pixels and puts the character at -240; the looping
    // map's width of 960 brings it back to 720.
    EXPECT_EQ(GetCharacterScreenX(c, true), -8 * 32 + 16 + 30 * 32);
    // Far right of the visible width (640 + (960 - 640) / 2) comes back one map width.
    ActiveMap.ScrollX = 0;
    // 850 + 16 is 866, past the limit of 800, so the character is shown at -94.
    c.FineX = 850 * 4;
    EXPECT_EQ(GetCharacterScreenX(c, false), 850 + 16 - 960);
}

// A character with every saved field set, as a save stores it.
Game_Character MapCharacterFull() {
    Game_Character c;
    c.Id = 12;
    c.CellX = 7;
    c.CellY = 9;
    c.Height = -3;
    c.Erased = 1;
    c.TileGraphic = 55;
    SetCharacterGraphic(c, "chara$.png");
    c.Opacity = 200;
    c.BlendMode = 2;
    c.Direction = 6;
    c.Pattern = 0;
    c.ForcedRouteActive = 1;
    c.PassThrough = 1;
    c.Route.Options[0] = 1;
    c.Route.Commands.push_back(Game_MoveCommand{21, {2, 3}, "t"});
    c.SavedRoute.Commands.push_back(Game_MoveCommand{47, {30}, ""});
    c.MoveType = 2;
    c.Speed = 5;
    c.Frequency = 4;
    c.AnimationSpeed = 1;
    c.RouteIndex = 1;
    c.SavedRouteIndex = 0;
    c.DirectionFixed = 1;
    c.AlwaysOnTop = 1;
    c.FacingPlayerForRun = 1;
    c.ExtraValues = {4, -5, 6};
    c.WalkAnimation = 0;
    c.StepAnimation = 1;
    c.CycleColor = 123;
    c.CyclePeriod = 10;
    c.CyclePhase = 3;
    c.CycleMode = 1;
    c.StepSize = 2;
    c.FadeTarget = 40;
    c.FadeDuration = 20;
    c.FadeFrames = 7;
    // Slot 2 leaves a blank first name, so the list is stored with count 2, which the damage test
    // looks for.
    SetCharacterOverlayGraphic(c, "over.png", 2);
    c.PatternOverride = 3;
    c.SpriteFlag = 1;
    c.PixelOffsetX = 5;
    c.PixelOffsetY = 6;
    c.KeepAnimating = 1;
    return c;
}

std::vector<uint8_t> MapCharacterSaved(const Game_Character& c) {
    SaveBuffer.StartCounting();
    WriteCharacterToSave(SaveBuffer, c);
    std::vector<uint8_t> bytes(size_t(SaveBuffer.Position));
    SaveBuffer.StartWriting(bytes.data(), int32_t(bytes.size()));
    EXPECT_TRUE(WriteCharacterToSave(SaveBuffer, c));
    EXPECT_EQ(SaveBuffer.Position, int32_t(bytes.size()));
    return bytes;
}

TEST_F(MapCharacter, SaveRoundTripKeepsEverySavedField) {
    LoadEmptyMap(20, 15);
    const Game_Character saved = MapCharacterFull();
    std::vector<uint8_t> bytes = MapCharacterSaved(saved);
    SaveBuffer.StartReading(bytes.data(), int32_t(bytes.size()), 0);
    Game_Character read;
    ASSERT_TRUE(ReadCharacterFromSave(SaveBuffer, read));
    EXPECT_EQ(SaveBuffer.Position, int32_t(bytes.size()));
    EXPECT_EQ(read.Id, 12);
    // The saved character's FineX was never set, so 468 has to come from the reader: 7 x 64 for
    // the cell and 5 x 4 for the offset.
    EXPECT_EQ(read.FineX, 7 * 64 + 20);  // the cell, then the pixel offset
    EXPECT_EQ(read.FineY, 9 * 64 + 24);
    EXPECT_EQ(read.GraphicKind, GRAPHIC_KIND_DOLLAR);
    EXPECT_EQ(read.Route, saved.Route);
    EXPECT_EQ(read.SavedRoute, saved.SavedRoute);
    EXPECT_EQ(read.ExtraValues, saved.ExtraValues);
    EXPECT_EQ(read.OverlayNames, saved.OverlayNames);
    // Puts the plain numbers in one list, so that a single comparison covers them. A new saved
    // number is checked only once it is added here.
    const auto fields = [](const Game_Character& c) {
        return std::vector<int32_t>{c.Height, c.Erased, c.TileGraphic, c.Opacity, c.BlendMode, c.Direction, c.Pattern,
                                    c.ForcedRouteActive, c.PassThrough, c.MoveType, c.Speed, c.Frequency,
                                    c.AnimationSpeed, c.RouteIndex, c.SavedRouteIndex, c.DirectionFixed, c.AlwaysOnTop,
                                    c.FacingPlayerForRun, c.WalkAnimation, c.StepAnimation, c.CycleColor,
                                    c.CyclePeriod, c.CyclePhase, c.CycleMode, c.StepSize, c.FadeTarget,
                                    c.FadeDuration, c.FadeFrames, c.PatternOverride, c.SpriteFlag, c.PixelOffsetX,
                                    c.PixelOffsetY, c.KeepAnimating};
    };
    EXPECT_EQ(fields(read), fields(saved));
}

// An old save stops before the later rows, and a reader of that format
// leaves those fields as they were.
TEST_F(MapCharacter, OlderFormatsLeaveLaterFieldsAlone) {
    LoadEmptyMap(20, 15);
    std::vector<uint8_t> bytes = MapCharacterSaved(MapCharacterFull());
    struct Case {
        int16_t Format;
        int32_t DroppedTail;  // bytes of the rows that format lacks
    };
    // Rows 14-20 are 2, 16, 4, 12, (2 + 2 + 1 + 2 + 9), 13 and 4 bytes.
    const Case cases[] = {{138, 4}, {133, 4 + 13 + 16}, {120, 4 + 13 + 16 + 12}, {115, 4 + 13 + 16 + 12 + 4},
                          {112, 4 + 13 + 16 + 12 + 4 + 16}, {111, 4 + 13 + 16 + 12 + 4 + 16 + 2}};
    for (const Case& c : cases) {
        // The bytes are written in the current layout and then cut, and the format number alone
        // tells the reader where to stop.
        SaveBuffer.FormatNumber = c.Format;
        const int32_t size = int32_t(bytes.size()) - c.DroppedTail;
        SaveBuffer.StartReading(bytes.data(), size, 0);
        Game_Character read;
        // The save holds 1 in both fields, so a 9 shows that the reader left them alone.
        // KeepAnimating lies in the last row, which all six formats lack, and StepAnimation in the
        // earliest of these rows, which format 111 alone lacks.
        read.KeepAnimating = 9;
        read.StepAnimation = 9;
        ASSERT_TRUE(ReadCharacterFromSave(SaveBuffer, read)) << c.Format;
        EXPECT_EQ(SaveBuffer.Position, size) << c.Format;
        EXPECT_EQ(read.KeepAnimating, 9) << c.Format;
        EXPECT_EQ(read.StepAnimation, c.Format >= 112 ? 1 : 9) << c.Format;
    }
}

TEST_F(MapCharacter, DamagedSavesAreRefusedAtEveryLength) {
    LoadEmptyMap(20, 15);
    std::vector<uint8_t> bytes = MapCharacterSaved(MapCharacterFull());
    for (size_t size = 0; size < bytes.size(); ++size) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + ptrdiff_t(size));
        SaveBuffer.StartReading(cut.data(), int32_t(cut.size()), 0);
        Game_Character read;
        EXPECT_FALSE(ReadCharacterFromSave(SaveBuffer, read)) << size;
        EXPECT_TRUE(SaveBuffer.Overrun);
    }
    // Six overlays, or an overlay name over 259 bytes, are refused.
    Game_Character many = MapCharacterFull();
    many.OverlayNames.clear();
    // Counts back from the end over the last two rows, 4 and 13 bytes, and the 16 of the overlay
    // row. The assert after it stops the test if the layout has moved.
    const size_t overlayCountAt = bytes.size() - 4 - 13 - 16;
    ASSERT_EQ(bytes[overlayCountAt], 2);
    std::vector<uint8_t> six = bytes;
    six[overlayCountAt] = 6;
    SaveBuffer.StartReading(six.data(), int32_t(six.size()), 0);
    EXPECT_FALSE(ReadCharacterFromSave(SaveBuffer, many));
    Game_Character longName = MapCharacterFull();
    longName.OverlayNames = {std::string(300, 'n')};
    std::vector<uint8_t> written = MapCharacterSaved(longName);  // the writer keeps 259 bytes
    SaveBuffer.StartReading(written.data(), int32_t(written.size()), 0);
    Game_Character read;
    ASSERT_TRUE(ReadCharacterFromSave(SaveBuffer, read));
    EXPECT_EQ(read.OverlayNames[0].size(), 259u);
    // 262 is a 2-byte length, the 259 bytes kept and a terminator, so the stored length is 260.
    const size_t nameLengthAt = written.size() - 4 - 13 - 262;
    ASSERT_EQ(written[nameLengthAt], 4);  // 260 = 0x0104, low byte first
    written[nameLengthAt] = 5;            // 261: one byte too many
    SaveBuffer.StartReading(written.data(), int32_t(written.size()), 0);
    EXPECT_FALSE(ReadCharacterFromSave(SaveBuffer, read));
    // An absurd extra-value count is refused before anything is allocated.
    std::vector<uint8_t> absurd = bytes;
    // The last 16 are the count and its three numbers, 4 bytes each. Setting the count's high byte
    // then turns 3 into 0x7F000003.
    const size_t extraCountAt = bytes.size() - 4 - 13 - 16 - 12 - 4 - 16 - 2 - 16;
    ASSERT_EQ(absurd[extraCountAt], 3);
    absurd[extraCountAt + 3] = 0x7F;
    SaveBuffer.StartReading(absurd.data(), int32_t(absurd.size()), 0);
    EXPECT_FALSE(ReadCharacterFromSave(SaveBuffer, read));
}

// The bytes of a character whose saved fields all differ are pinned, so
// saves written before read the same; what is read writes them again.
TEST_F(MapCharacter, SavedBytesArePinned) {
    LoadEmptyMap(20, 15);
    Game_Character saved;
    FillSavedCharacterFields(saved, 11);
    ExpectPinnedSavePart(saved, 213u, 0xFA3B6713DEDD2810ull, WriteCharacterToSave, ReadCharacterFromSave);
}

}  // namespace

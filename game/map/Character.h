// A thing that stands and moves on the map: the player, the party members
// and every map event. Positions count half cells (map cell (x, y) is
// (2x, 2y)); the drawn position counts quarter pixels and glides toward
// (cell x T + 2 x pixel offset) x 2.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "data/EventCommand.h"

struct Game_CharacterSprite;
struct Game_SaveBuffer;
template <typename Record>
struct Game_SaveField;

constexpr int32_t CHARACTER_ID_PLAYER = -2;
constexpr int32_t CHARACTER_ID_FIRST_PARTY = -3;
constexpr int32_t CHARACTER_PARTY_SIZE = 5;
constexpr int32_t CHARACTER_MAX_OVERLAYS = 5;
// An overlay name in a save holds at most this many bytes before its zero.
constexpr int32_t CHARACTER_OVERLAY_NAME_BYTES = 259;
constexpr int32_t CHARACTER_SPEED_COUNT = 7;
// Shake counts from here on never end.
constexpr int32_t CHARACTER_ENDLESS_SHAKE = 100000;

enum : int16_t {
    GRAPHIC_KIND_PLAIN = 0,
    GRAPHIC_KIND_T = 1,
    GRAPHIC_KIND_TX = 2,
    GRAPHIC_KIND_DOLLAR = -1,
};

enum : int16_t {
    MOVE_TYPE_NONE = 0,
    MOVE_TYPE_CUSTOM = 1,
    MOVE_TYPE_RANDOM = 2,
    MOVE_TYPE_APPROACH = 3,
};

// Option bytes of a move route.
enum : int32_t {
    ROUTE_OPTION_MOVE_TYPE = 0,
    ROUTE_OPTION_ANIMATION_SPEED = 1,
    ROUTE_OPTION_SPEED = 2,
    ROUTE_OPTION_FREQUENCY = 3,
    ROUTE_OPTION_FLAGS = 4,
    ROUTE_OPTION_ROUTE_FLAGS = 5,
};
constexpr uint8_t ROUTE_FLAG_REPEAT = 0x1;
constexpr uint8_t ROUTE_FLAG_SKIP_BLOCKED = 0x2;

// A character's range bytes: [0] the shadow number (255 none), [1] wider
// and [2] deeper contact area. Held in the character itself, as a save read
// makes a character for every map event and a block of their own for each
// would cost more than their three bytes. A page's longer list keeps its
// first three, all a character reads: a list of three or more says "three".
class Game_RangeBytes {
public:
    static constexpr size_t HELD_BYTES = 3;

    // One byte 0, as every character starts.
    Game_RangeBytes() = default;
    // A page's list as the map file stores it.
    explicit Game_RangeBytes(std::span<const uint8_t> bytes);
    Game_RangeBytes(std::initializer_list<uint8_t> bytes) : Game_RangeBytes(std::span(bytes.begin(), bytes.size())) {}

    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    uint8_t& operator[](size_t index) { return bytes_[index]; }
    uint8_t operator[](size_t index) const { return bytes_[index]; }
    // New bytes are 0; past the third none are kept.
    void resize(size_t count);
    void push_back(uint8_t value);

private:
    uint8_t bytes_[HELD_BYTES] = {0, 0, 0};
    uint8_t count_ = 1;
};

// A character's link to the sprite that draws it. No copy carries it: a
// character copied (into a saved snapshot, or moved with its list) has no
// sprite until one draws it again, so a link never outlives its sprite.
struct Game_CharacterSpriteLink {
    const Game_CharacterSprite* To = nullptr;
    Game_CharacterSpriteLink() = default;
    Game_CharacterSpriteLink(const Game_CharacterSpriteLink&) {}
    Game_CharacterSpriteLink& operator=(const Game_CharacterSpriteLink&) {
        To = nullptr;
        return *this;
    }
};

class Game_Character {
public:
    Game_Character();
    virtual ~Game_Character() = default;
    Game_Character(const Game_Character&) = default;
    Game_Character& operator=(const Game_Character&) = default;
    Game_Character(Game_Character&&) = default;
    Game_Character& operator=(Game_Character&&) = default;

    // The one overridable step: nothing here; the player restores its
    // opacity, an event re-chooses its page.
    virtual void Refresh() {}

    // Saved numbers that follow each other in the save's field list
    // (CharacterSave.cpp) lie next to each other here, so that a save read
    // copies each run of them in one piece.
    std::string GraphicName;
    int32_t Id = CHARACTER_ID_PLAYER;
    int32_t CellX = 0;
    int32_t CellY = 0;
    int32_t Height = 0;
    uint8_t Erased = 0;
    int32_t FineX = 0;
    int32_t FineY = 0;
    int32_t TileGraphic = -1;
    int16_t Opacity = 255;
    int16_t BlendMode = 0;
    int16_t Direction = 2;
    int16_t Pattern = 1;
    uint8_t ForcedRouteActive = 0;
    uint8_t PassThrough = 0;
    int16_t StandPattern = 1;
    int16_t PageDirection = 2;
    int16_t GraphicKind = GRAPHIC_KIND_PLAIN;
    uint8_t IsPlayer = 0;
    uint8_t EightDirections = 1;
    int16_t MoveType = MOVE_TYPE_NONE;
    int16_t Speed = 3;
    int16_t Frequency = 6;
    int16_t AnimationSpeed = 2;
    int16_t RouteIndex = 0;
    int16_t SavedRouteIndex = 0;
    int16_t AnimationStep = 0;
    int16_t PatternCentre = 1;
    int32_t IdleFrames = 0;
    int32_t JumpFrames = 0;
    int32_t JumpHalf = 0;
    int32_t WaitFrames = 0;
    int32_t DirectionBeforeRun = 0;
    Game_MoveRoute Route;
    Game_MoveRoute SavedRoute;
    uint8_t WalkAnimation = 1;
    uint8_t StepAnimation = 0;
    uint8_t DirectionFixed = 0;
    uint8_t AlwaysOnTop = 0;
    uint8_t FacingPlayerForRun = 0;
    uint8_t TwoRowBody = 0;
    uint8_t SlideOnDiagonal = 0;
    uint8_t SlideTowardTarget = 0;
    int16_t AppliedShadow = -1;
    uint8_t IsPartyMember = 0;
    uint8_t TrailUpdated = 0;
    uint8_t Moving = 0;
    uint8_t MovingLastFrame = 0;
    std::vector<int32_t> ExtraValues;
    int32_t CellWidth = 0;
    int32_t CellHeight = 0;
    int32_t FlashColor = 0;
    int32_t FlashDuration = 1;
    int32_t FlashFrames = 0;
    int32_t ShakeAmplitudeX = 0;
    int32_t ShakeAmplitudeY = 0;
    int32_t ShakeCount = 0;
    int32_t ShakeHalfPeriod = 1;
    int32_t ShakePhase = 0;
    int32_t ShakeOffsetX = 0;
    int32_t ShakeOffsetY = 0;
    int32_t CycleColor = 0;
    int32_t CyclePeriod = 0;
    int32_t CyclePhase = 0;
    int32_t CycleMode = 0;
    int32_t StepSize = 1;
    int32_t LastStepDirection = 0;
    uint8_t MovingTwoFramesAgo = 0;
    Game_RangeBytes RangeBytes;
    std::vector<int32_t> Trail;
    int32_t FadeTarget = 0;
    int32_t FadeDuration = 0;
    int32_t FadeFrames = 0;
    int32_t FadeStart = 0;
    std::vector<std::string> OverlayNames;
    int32_t PatternOverride = 0;
    uint8_t SpriteFlag = 0;
    int32_t KeepAnimating = 0;
    int32_t OverlaysChanged = 0;
    // The sprite that draws the character, written by the sprite every frame
    // it is updated; empty while none exists. The scene links its sprites
    // again when it rebuilds them and unlinks them when it drops them.
    Game_CharacterSpriteLink Sprite;
    int32_t PixelOffsetX = 0;
    int32_t PixelOffsetY = 0;
    int32_t PixelMoving = 0;
    int32_t PixelCellCrossed = 0;
    int32_t PixelRequestX = 0;
    int32_t PixelRequestY = 0;
    int32_t PixelMovedX = 0;
    int32_t PixelMovedY = 0;
    int32_t PixelMovedXPrev = 0;
    int32_t PixelMovedXPrev2 = 0;
    int32_t PixelMovedYPrev = 0;
    int32_t PixelMovedYPrev2 = 0;
    std::vector<int32_t> StepLogA;
    std::vector<int32_t> StepLogB;
    uint8_t PixelStepLogged = 0;
    double AnimationTimer = 0.0;
};

// The game settings that decide a character's step length, body height and
// stand pattern.
void ApplyCharacterSystemSettings(Game_Character& character);
void SetCharacterGraphic(Game_Character& character, const std::string& name);
// Slot 1-5 (others are clamped).
void SetCharacterOverlayGraphic(Game_Character& character, const std::string& name, int32_t slot);
// In half cells when inHalfCells, else in cells. A position outside the map
// is reported and clamped to the last cell.
void SetCharacterPosition(Game_Character& character, int32_t x, int32_t y, bool inHalfCells);
bool IsCharacterBetweenCells(Game_Character& character);
bool IsCharacterJumping(const Game_Character& character);
// Where the drawn position glides to, in quarter pixels.
int32_t CharacterTargetFineX(const Game_Character& character);
int32_t CharacterTargetFineY(const Game_Character& character);
// Whether the character shows a graphic file or a tile.
bool CharacterShowsSomething(const Game_Character& character);
int32_t GetCharacterScreenX(const Game_Character& character, bool wrap);
int32_t GetCharacterScreenY(const Game_Character& character, bool wrap);
int32_t GetCharacterScreenZ(const Game_Character& character);

// The saved fields in file order, with the formats that have them
// (CharacterSave.cpp).
extern const std::span<const Game_SaveField<Game_Character>> CharacterSaveFields;
bool WriteCharacterToSave(Game_SaveBuffer& save, const Game_Character& character);
bool ReadCharacterFromSave(Game_SaveBuffer& save, Game_Character& character);

// Movement: half-cell positions, numpad directions.
bool CanCharacterStep(const Game_Character& character, int32_t x, int32_t y, int32_t direction);
void StepCharacter(Game_Character& character, int32_t direction, bool turnFirst);
void StepDown(Game_Character& character, bool turnFirst);
void StepLeft(Game_Character& character, bool turnFirst);
void StepRight(Game_Character& character, bool turnFirst);
void StepUp(Game_Character& character, bool turnFirst);
void StepDownLeft(Game_Character& character, bool turnFirst);
void StepDownRight(Game_Character& character, bool turnFirst);
void StepUpLeft(Game_Character& character, bool turnFirst);
void StepUpRight(Game_Character& character, bool turnFirst);
void RouteStepRandom(Game_Character& character);
void RouteStepTowardPlayer(Game_Character& character);
void RouteStepAwayFromPlayer(Game_Character& character);
void RouteStepTowardTarget(Game_Character& character, bool byCharacter, int32_t a, int32_t b);
void RouteStepBackward(Game_Character& character);
void JumpCharacter(Game_Character& character, int32_t dx, int32_t dy);
void TurnClockwise(Game_Character& character);
void TurnCounterClockwise(Game_Character& character);
void TurnTowardPlayer(Game_Character& character);
void TurnAwayFromPlayer(Game_Character& character);
void FaceTowardVector(Game_Character& character, int32_t dx, int32_t dy);
// Faces a direction as the route's facing commands do (a diagonal without
// eight-direction graphics takes the 4-way rule); nothing while fixed.
void FaceDirection(Game_Character& character, int32_t direction);
void MoveCharacterByPixels(Game_Character& character, int32_t dx, int32_t dy);
void UpdateCharacterMovement(Game_Character& character);
void AdvanceCharacterStep(Game_Character& character);
// Clamped to 0-6, as every setter of these values does.
void SetCharacterSpeed(Game_Character& character, int32_t speed);
void SetCharacterAnimationSpeed(Game_Character& character, int32_t speed);

// The animation threshold table in frames (adjusted once for five
// patterns); tests put it back with the reset.
int32_t AnimationThreshold(int32_t index);
void ResetAnimationThresholds();

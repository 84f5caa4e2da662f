// The data versions (Game.dat, times 100; DataVersion()) at which the player
// changes behaviour for games made with older tools. Each behaviour has one
// name here, used wherever that behaviour is decided; the comment says which
// side of the threshold behaves how.
#pragma once
#include <cstdint>

// ---- Values of the setting itself

// A Game.dat that names no version: every newer behaviour.
constexpr int32_t DATA_VERSION_DEFAULT = 10000;
// A Game.dat stored in a code page (not UTF-8) that claims this default or
// more comes from an older tool: it reads as DATA_VERSION_OF_CODE_PAGE_GAMES.
constexpr int32_t DATA_VERSION_OF_CODE_PAGE_GAMES = 229;

// ---- Up to and including the version: the older behaviour

// Text lays out the older way: line breaks before anything is placed add no
// height, glyphs sit in the older line layout, position codes count as
// placed elements (and the run-time state's layout values say so).
constexpr int32_t DATA_VERSION_LAST_OLD_TEXT_LAYOUT = 202;
// A half-cell tag query reads the top tagged layer at the position itself,
// not the larger tag of the two cells below it.
constexpr int32_t DATA_VERSION_LAST_OLD_HALF_CELL_TAG = 202;
// The player's end request ends every text input; later versions end only
// inputs that do not keep their text on an end request.
constexpr int32_t DATA_VERSION_LAST_TEXT_INPUT_ENDS_ON_REQUEST = 202;
// Sound volumes follow the older volume curve: percentages pass to the sound
// library 1:1 (2.5 times above it) and MIDI volumes at or below zero halve.
constexpr int32_t DATA_VERSION_LAST_OLD_VOLUME_CURVE = 210;

// ---- From the version on: the newer behaviour

// Characters that move in eight directions step away from and face the
// player diagonally.
constexpr int32_t DATA_VERSION_DIAGONAL_TOWARD_PLAYER = 220;
// Font sizes in text are not capped before their table, and an absolute y
// code clears the line's running height.
constexpr int32_t DATA_VERSION_TEXT_SIZE_RULES = 220;
// A choice window of the older geometry on 40-pixel tiles draws its frame
// lower.
constexpr int32_t DATA_VERSION_CHOICE_TALL_FRAME = 228;
// Tile numbers count without the older gap of 16: before it, tile flag
// numbers from 16 on are 16 further, and a tile read back is 16 less.
constexpr int32_t DATA_VERSION_TILE_NUMBERS_WITHOUT_GAP = 230;
constexpr int32_t OLD_TILE_NUMBER_GAP = 16;
// The move-route command gives the character its route with the variables
// of its commands resolved for the running event.
constexpr int32_t DATA_VERSION_ROUTES_RESOLVED = 230;
// The trigger of an event without an active page reads -1 (before: the
// trigger it last had).
constexpr int32_t DATA_VERSION_PAGELESS_TRIGGER = 230;
// Test play warns once of a position outside the map.
constexpr int32_t DATA_VERSION_POSITION_WARNING = 230;
// Text-input lengths count as given (before: one and a half times).
constexpr int32_t DATA_VERSION_INPUT_LENGTH_AS_GIVEN = 230;
// Choice windows take the newer geometry: the option block is measured as
// laid out and placed by offsets that start from the newer default and that
// system variables 26 and 27 set (before: offsets from a table by tile
// size).
constexpr int32_t DATA_VERSION_CHOICE_OFFSETS = 230;
// The mouse test of turned and four-corner pictures follows their drawn
// shape (before: the upright rectangle).
constexpr int32_t DATA_VERSION_EXACT_PICTURE_MOUSE_TEST = 230;
// Turned pictures are drawn about their centre with both zooms (before:
// turned about their point with one zoom).
constexpr int32_t DATA_VERSION_TURN_ABOUT_ANCHOR = 230;
// Text is turned by its owner's angle, and a ruby base is revealed byte by
// byte.
constexpr int32_t DATA_VERSION_TEXT_TURN_AND_RUBY = 230;
// The player moves before the event runners as well as after them.
constexpr int32_t DATA_VERSION_PLAYER_BEFORE_RUNNERS = 231;
// A stand pattern set by a move route also shows at once.
constexpr int32_t DATA_VERSION_STAND_PATTERN_SHOWN = 306;
// A dark screen tone also darkens the pictures of negative number.
constexpr int32_t DATA_VERSION_TONE_DARKENS_NEGATIVE_PICTURES = 306;
// A four-corner show ends upright: turned by 0 at zoom 100.
constexpr int32_t DATA_VERSION_FOUR_CORNERS_UPRIGHT = 312;

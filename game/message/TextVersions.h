// The data versions at which the text rules change, named once here.
#pragma once
#include <cstdint>

#include "data/BasicInfo.h"

// Up to this version: line breaks before anything is placed add no height,
// glyphs sit in the older line layout, and position codes count as placed
// elements.
constexpr int32_t TEXT_OLD_LAYOUT_LAST_VERSION = 202;
// From this version: font sizes are not capped before their table, and an
// absolute y code clears the line's running height.
constexpr int32_t TEXT_SIZE_RULES_VERSION = 220;
// From this version: text is turned by its owner's angle, and a ruby base
// is revealed byte by byte.
constexpr int32_t TEXT_TURN_AND_RUBY_VERSION = 230;

// The game's data version (Game.dat).
inline int32_t TextDataVersion() {
    return BasicInfo.Shorts.size() > size_t(BASIC_SHORT_DATA_VERSION) ? BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] : 0;
}

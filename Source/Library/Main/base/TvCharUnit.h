// Code-unit access shared by the text modules: strings of 1-, 2- or 4-byte
// units read and written without caring for their alignment.
#pragma once
#include <cstdint>
#include <cstring>

#include "TvChar.h"

namespace Tovix {

inline uint32_t CharUnit_Load(const void* string, int unitBytes, size_t index) {
    const auto* p = static_cast<const uint8_t*>(string) + index * size_t(unitBytes);
    if (unitBytes == 1) return *p;
    if (unitBytes == 2) {
        uint16_t unit;
        std::memcpy(&unit, p, 2);
        return unit;
    }
    uint32_t unit;
    std::memcpy(&unit, p, 4);
    return unit;
}

inline void CharUnit_Store(void* string, int unitBytes, size_t index, uint32_t unit) {
    auto* p = static_cast<uint8_t*>(string) + index * size_t(unitBytes);
    if (unitBytes == 1) {
        *p = uint8_t(unit);
    } else if (unitBytes == 2) {
        const uint16_t u = uint16_t(unit);
        std::memcpy(p, &u, 2);
    } else {
        std::memcpy(p, &unit, 4);
    }
}

inline bool CharCode_IsWhitespace(uint32_t code) { return code == 0x09 || code == 0x0A || code == 0x0D || code == 0x20; }

// The defaults, chosen on first need.
inline void CharCode_EnsureDefaults() {
    if (DefaultCharFormat == 0 || DefaultWideFormat == 0) CharCode_SetDefaultFormats();
}

// Source path given to the allocator by the text modules.
inline constexpr char CharSourcePath[] = "Source/Library/Main/TvChar";

}  // namespace Tovix

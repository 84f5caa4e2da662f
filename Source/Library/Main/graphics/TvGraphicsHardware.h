// What the two Direct3D back ends share, written once in the library's own
// terms. The front end reaches a back end through the renderer interface
// (the back-end table, TvGraphicsBackend.h); these device-neutral helpers
// sit beside it, so that a rule both devices follow lives here and each
// device's files only map it to the device's own enums and objects.
#pragma once
#include <cstdint>

#include "TvGraphics.h"

namespace Tovix {

// ---------------------------------------------------------------------------
// Blend modes.

// A blend factor. The order is also the code a custom blend names a factor
// by (the draw settings' UserBlendFactors), so a custom code is a factor as it
// is.
enum HARDWARE_BLEND_FACTOR : uint8_t {
    HW_FACTOR_ZERO,
    HW_FACTOR_ONE,
    HW_FACTOR_SOURCE_COLOUR,
    HW_FACTOR_INVERSE_SOURCE_COLOUR,
    HW_FACTOR_SOURCE_ALPHA,
    HW_FACTOR_INVERSE_SOURCE_ALPHA,
    HW_FACTOR_TARGET_COLOUR,
    HW_FACTOR_INVERSE_TARGET_COLOUR,
    HW_FACTOR_TARGET_ALPHA,
    HW_FACTOR_INVERSE_TARGET_ALPHA,
    HW_FACTOR_SOURCE_ALPHA_SATURATED,
    HW_FACTOR_COUNT
};

// How the weighted source and target combine; the order is the custom code.
enum HARDWARE_BLEND_OPERATION : uint8_t {
    HW_OP_ADD,
    HW_OP_SUBTRACT,  // source - target
    HW_OP_REVERSE_SUBTRACT,  // target - source
    HW_OP_MIN,
    HW_OP_MAX,
    HW_OP_COUNT
};

// What the colour becomes from the texel and the vertex colour before it is
// blended: the pixel-shader group on Direct3D 11, the texture-stage set (or
// base shader) on Direct3D 9.
enum HARDWARE_COLOUR_FORMULA : int8_t {
    HW_COLOUR_PLAIN,
    HW_COLOUR_FADE_TO_WHITE,  // towards white as the alpha falls
    HW_COLOUR_INVERT,
    HW_COLOUR_BRIGHT,  // four times the colour
    HW_COLOUR_BY_ALPHA,  // premultiplied by the alpha
    HW_COLOUR_INVERT_BY_ALPHA,
    HW_COLOUR_BRIGHT_BY_ALPHA,
};

// The target's blend: off, or the colour's and the alpha's factors and
// operations.
struct HARDWARE_BLEND {
    uint8_t Enable;
    uint8_t Source, Target, Operation;  // HARDWARE_BLEND_FACTOR, _OPERATION
    uint8_t SourceAlpha, TargetAlpha, OperationAlpha;
};

// One row of the blend-mode table: the colour formula, the target's blend
// and whether the mode cuts out transparent texels by default.
struct HARDWARE_BLEND_MODE_ROW {
    int8_t Formula;  // HARDWARE_COLOUR_FORMULA
    HARDWARE_BLEND Blend;
    int8_t DefaultAlphaTest;
};

// The mode that takes its blend from the user's factors; its row is the
// alpha blend a device uses where it reads no factors.
constexpr int HW_BLEND_MODE_CUSTOM = GRAPHICS_BLEND_MODE_COUNT - 1;

// The row of a blend mode; a mode outside the table reads as mode 0.
const HARDWARE_BLEND_MODE_ROW& Hardware_BlendModeRow(int mode);
// The blend of the custom mode from its seven codes: enable, then source,
// target and operation of the colour, then of the alpha. A code outside its
// table reads as the first entry (zero, add).
HARDWARE_BLEND Hardware_CustomBlend(const int32_t codes[7]);

// How a blend graph mixes into a textured draw.
enum : int {
    HW_BLEND_MIX_RATIO = 0,  // by a ratio
    HW_BLEND_MIX_BORDER = 1,  // as a wipe: its alpha against a border
    HW_BLEND_MIX_ALPHA = 2,  // its alpha multiplies, no constants
};

}  // namespace Tovix

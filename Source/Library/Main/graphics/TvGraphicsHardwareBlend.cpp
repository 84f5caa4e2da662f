// The blend-mode table both Direct3D back ends draw by, in the library's
// own terms (each device maps a row to its own blend enums), and where a
// blend graph lies under a draw.
#include "TvGraphicsHardware.h"

#include "TvGraphicsBackend.h"

namespace Tovix {

namespace {

// Short names so that a row reads as one line.
constexpr uint8_t ZERO = HW_FACTOR_ZERO, ONE = HW_FACTOR_ONE, SC = HW_FACTOR_SOURCE_COLOUR,
                  ISC = HW_FACTOR_INVERSE_SOURCE_COLOUR, SA = HW_FACTOR_SOURCE_ALPHA,
                  ISA = HW_FACTOR_INVERSE_SOURCE_ALPHA, TC = HW_FACTOR_TARGET_COLOUR,
                  ITC = HW_FACTOR_INVERSE_TARGET_COLOUR, ITA = HW_FACTOR_INVERSE_TARGET_ALPHA;
// The table needs these two operations alone. Subtract, min and max reach a device through the
// custom codes of Hardware_CustomBlend.
constexpr uint8_t ADD = HW_OP_ADD, RSUB = HW_OP_REVERSE_SUBTRACT;
constexpr int8_t PLAIN = HW_COLOUR_PLAIN, FADE = HW_COLOUR_FADE_TO_WHITE, INVERT = HW_COLOUR_INVERT,
                 BRIGHT = HW_COLOUR_BRIGHT, BY_ALPHA = HW_COLOUR_BY_ALPHA, INV_BY_ALPHA = HW_COLOUR_INVERT_BY_ALPHA,
                 BRIGHT_BY_ALPHA = HW_COLOUR_BRIGHT_BY_ALPHA;

// Lets a row be written flat: formula, enable, the colour's source, target and operation, then the
// same three for the alpha, and last the default alpha test.
constexpr HARDWARE_BLEND_MODE_ROW Row(int8_t formula, uint8_t enable, uint8_t source, uint8_t target,
                                      uint8_t operation, uint8_t sourceAlpha, uint8_t targetAlpha,
                                      uint8_t operationAlpha, int8_t alphaTest) {
    // The braces fill the fields by position, and most of them are plain bytes. Reordering the
    // fields of HARDWARE_BLEND would still compile and would change every row.
    return {formula, {enable, source, target, operation, sourceAlpha, targetAlpha, operationAlpha}, alphaTest};
}

// Indexed by the blend mode (MEMIMG_BLEND_* and the modes beyond them).
constexpr HARDWARE_BLEND_MODE_ROW BLEND_MODES[GRAPHICS_BLEND_MODE_COUNT] = {
    Row(PLAIN, 0, ONE, ZERO, ADD, ONE, ZERO, ADD, 1),  // 0: none
    Row(PLAIN, 1, SA, ISA, ADD, SA, ISA, ADD, 1),  // 1: alpha
    Row(PLAIN, 1, SA, ONE, ADD, SA, ONE, ADD, 1),  // 2: add
    Row(PLAIN, 1, ITC, ZERO, ADD, ITA, ZERO, ADD, 1),  // 3: subtract, by reversing the target
    Row(PLAIN, 1, ZERO, SC, ADD, ZERO, SA, ADD, 0),  // 4: multiply
    Row(PLAIN, 1, SA, ONE, ADD, SA, ONE, ADD, 1),  // 5
    Row(PLAIN, 0, ONE, ZERO, ADD, ONE, ZERO, ADD, 1),  // 6
    Row(PLAIN, 0, ONE, ZERO, ADD, ONE, ZERO, ADD, 1),  // 7
    Row(PLAIN, 1, ZERO, ONE, ADD, ZERO, ONE, ADD, 0),  // 8
    Row(PLAIN, 1, ITC, ZERO, ADD, ITA, ZERO, ADD, 0),  // 9
    Row(INVERT, 1, SA, ISA, ADD, SA, ISA, ADD, 1),  // 10: inverted source
    Row(FADE, 1, ZERO, SC, ADD, ZERO, SA, ADD, 1),  // 11: multiply by alpha
    Row(BRIGHT, 1, SA, ISA, ADD, SA, ISA, ADD, 1),  // 12
    Row(BRIGHT, 1, SA, ONE, ADD, SA, ONE, ADD, 1),  // 13
    Row(PLAIN, 1, ONE, ZERO, ADD, ONE, ZERO, ADD, 0),  // 14: copy, alpha included
    Row(PLAIN, 1, ONE, ISA, ADD, ONE, ISA, ADD, 0),  // 15
    Row(PLAIN, 1, SA, ONE, RSUB, SA, ONE, RSUB, 1),  // 16: subtract by the device
    Row(BY_ALPHA, 1, ONE, ISA, ADD, ONE, ISA, ADD, 1),  // 17
    Row(BY_ALPHA, 1, ONE, ONE, ADD, ONE, ONE, ADD, 1),  // 18
    Row(BY_ALPHA, 1, ONE, ONE, RSUB, ONE, ONE, RSUB, 1),  // 19
    Row(INV_BY_ALPHA, 1, ONE, ISA, ADD, ONE, ISA, ADD, 1),  // 20
    Row(BRIGHT_BY_ALPHA, 1, ONE, ISA, ADD, ONE, ISA, ADD, 1),  // 21
    Row(BRIGHT_BY_ALPHA, 1, ONE, ONE, ADD, ONE, ONE, ADD, 1),  // 22
    Row(PLAIN, 1, ZERO, ZERO, ADD, ZERO, ZERO, ADD, 0),  // 23
    Row(PLAIN, 1, ONE, ISA, ADD, ONE, ISA, ADD, 0),  // 24
    Row(PLAIN, 1, ONE, ONE, ADD, ZERO, ONE, ADD, 0),  // 25
    Row(PLAIN, 1, TC, ISA, ADD, ZERO, ONE, ADD, 0),  // 26
    Row(PLAIN, 1, ZERO, ISC, ADD, ZERO, ISA, ADD, 0),  // 27
    Row(PLAIN, 1, SA, ISA, ADD, ONE, ISA, ADD, 0),  // 28
    Row(PLAIN, 1, SA, ONE, ADD, ONE, ONE, ADD, 0),  // 29
    Row(PLAIN, 1, TC, ISA, ADD, ISA, ISA, ADD, 0),  // 30
    Row(PLAIN, 1, ONE, ISC, ADD, ISC, ISC, ADD, 0),  // 31
    Row(PLAIN, 1, SA, ISA, ADD, SA, ISA, ADD, 0),  // 32: the user's factors
};

// The value of BlendGraphPositionMode that pins the blend graph to the screen; any other value
// takes the graph's own coordinates.
constexpr int SCREEN_POSITION_MODE = 1;

// The range is checked on the full 32-bit code, before it is narrowed: 257 cut to a byte would
// read as 1 (one), but here it gives zero.
uint8_t Factor(int32_t code) { return uint8_t(code >= 0 && code < HW_FACTOR_COUNT ? code : HW_FACTOR_ZERO); }
// Same check as Factor: -1 or 5 gives add.
uint8_t Operation(int32_t code) { return uint8_t(code >= 0 && code < HW_OP_COUNT ? code : HW_OP_ADD); }

}  // namespace

// Returns a reference into the constant table, so the row stays valid for the whole run and needs
// no copy. Mode -1 gives row 0: blending off, alpha test on by default.
const HARDWARE_BLEND_MODE_ROW& Hardware_BlendModeRow(int mode) {
    return BLEND_MODES[mode >= 0 && mode < GRAPHICS_BLEND_MODE_COUNT ? mode : 0];
}

// Any enable code but 0 turns blending on. The codes 1, 4, 5, 0, 1, 5, 0 give source alpha,
// inverse source alpha, add for the colour and one, inverse source alpha, add for the alpha, which
// is the blend of row 28.
HARDWARE_BLEND Hardware_CustomBlend(const int32_t codes[7]) {
    return {uint8_t(codes[0] != 0), Factor(codes[1]), Factor(codes[2]), Operation(codes[3]),
            Factor(codes[4]), Factor(codes[5]), Operation(codes[6])};
}

// `piece` is not checked against either graph, so it must be a valid piece of `graph`; `graph`
// itself must not be null once the blend graph has pieces.
const GRAPH_DRAW_PIECE* Hardware_PairedBlendPiece(const GRAPH_HANDLE* graph, const GRAPH_HANDLE* blendGraph,
                                                  int piece) {
    if (blendGraph == nullptr || blendGraph->DrawPieceCount <= 0) return nullptr;
    // With four pieces on both sides piece 2 pairs with piece 2; against a blend graph of one
    // piece it pairs with piece 0.
    const int paired = blendGraph->DrawPieceCount == graph->DrawPieceCount ? piece : 0;
    return &blendGraph->DrawPieces[paired];
}

// Turns a distance in pixels from the piece's first corner into a texture coordinate by
// multiplying with the reciprocal size. Nothing is clamped, so a corner beyond the blend graph
// gives a value below 0 or above 1.
void Hardware_BlendCoordinates(const HARDWARE_BLEND_PLACE& place, float screenX, float screenY, float graphX,
                               float graphY, float* u, float* v) {
    const DRAW_SETTINGS& d = GraphicsState.Draw;
    const float ox = float(d.BlendGraphX), oy = float(d.BlendGraphY);
    // The offset changes sign between the modes. With an offset of 10, a first corner at 0 and a
    // width of 100, screen x 60 gives (60 - 10) / 100 = 0.5, while in graph mode graph x 40 gives
    // (40 + 10) / 100 = 0.5.
    if (d.BlendGraphPositionMode == SCREEN_POSITION_MODE) {
        *u = (screenX - place.FirstX - ox) * place.ReciprocalWidth;
        *v = (screenY - place.FirstY - oy) * place.ReciprocalHeight;
        return;
    }
    *u = (graphX - place.FirstX + ox) * place.ReciprocalWidth;
    *v = (graphY - place.FirstY + oy) * place.ReciprocalHeight;
}

}  // namespace Tovix

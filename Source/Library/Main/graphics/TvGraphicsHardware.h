// What the two Direct3D back ends share, written once in the library's own
// terms. The front end reaches a back end through the renderer interface
// (the back-end table, TvGraphicsBackend.h); these device-neutral helpers
// sit beside it, so that a rule both devices follow lives here and each
// device's files only map it to the device's own enums and objects.
#pragma once
#include <cstddef>
#include <cstdint>

#include "TvGraphics.h"
#include "TvGraphicsShapeWalk.h"
#include "TvHandle.h"

namespace Tovix {

// The draw-flag word every hardware draw hands to its back end's draw
// preparation: what the draw is (textured, with which transparency, shaded
// how) and which of the front end's settings it takes.
enum : uint32_t {
    DRAWPREP_TRANSPARENT = 0x00001,
    DRAWPREP_ALPHA_TEST_OK = 0x00002,  // whole-pixel positions: a cut-out keeps its edge
    DRAWPREP_SMOOTH_SHADE = 0x00008,
    DRAWPREP_VERTEX_COLOUR = 0x00020,
    DRAWPREP_VERTEX_ALPHA = 0x00040,
    DRAWPREP_FOG = 0x00080,
    DRAWPREP_NO_BLEND_SETTING = 0x00100,
    DRAWPREP_LIGHTING = 0x00200,
    DRAWPREP_SPECULAR = 0x00400,
    DRAWPREP_DEPTH_SET2 = 0x00800,
    DRAWPREP_SAMPLER_ADDRESS = 0x01000,
    DRAWPREP_KEEP_SHADERS = 0x02000,
    DRAWPREP_CULLING = 0x04000,
    DRAWPREP_TEXTURED = 0x08000,
    DRAWPREP_TEXTURE_ALPHA = 0x10000,
    DRAWPREP_TEXTURE_ALPHA_TEST = 0x20000,
};

// ---------------------------------------------------------------------------
// Device changes.

// Calls `action` with the record of every handle of a type, each pending
// asynchronous load finished first: around a device change the load may
// still be making the handle's objects.
template <typename RECORD, typename ACTION>
void Hardware_ForEachHandle(int type, ACTION action) {
    HANDLE_TYPE_TABLE& table = HandleTables[type];
    if (!table.Initialised) return;
    for (int index = table.LowestIndex; index <= table.HighestIndex; ++index) {
        auto* record = reinterpret_cast<RECORD*>(table.Slots[index]);
        if (record == nullptr) continue;
        Handle_WaitASyncLoad(record->Header.Handle);
        action(record);
    }
}

// The same over the shared image of every graph that has one.
template <typename ACTION>
void Hardware_ForEachGraphImage(ACTION action) {
    Hardware_ForEachHandle<GRAPH_HANDLE>(HANDLE_TYPE_GRAPH, [&](GRAPH_HANDLE* graph) {
        if (graph->Shared != nullptr) action(graph->Shared);
    });
}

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

// The blend graph's piece that goes with piece `piece` of a graph: the same
// piece when both have as many pieces, else the blend graph's first; null
// when the blend graph has none.
const GRAPH_DRAW_PIECE* Hardware_PairedBlendPiece(const GRAPH_HANDLE* graph, const GRAPH_HANDLE* blendGraph,
                                                  int piece);

// Where the paired blend piece lies: its first corner, and the reciprocals
// of its texture's size.
struct HARDWARE_BLEND_PLACE {
    float FirstX, FirstY;
    float ReciprocalWidth, ReciprocalHeight;
};
// The blend graph's coordinates at a corner of the draw, from the corner's
// screen position (before the pixel-centre shift) and its point in the
// graph. Screen mode: the blend graph lies on the screen at its offset;
// graph mode: it lies on the graph, moved by the offset (and does not
// follow a stretch).
void Hardware_BlendCoordinates(const HARDWARE_BLEND_PLACE& place, float screenX, float screenY, float graphX,
                               float graphY, float* u, float* v);

// ---------------------------------------------------------------------------
// Curves.

// Where a curve's points and runs sit inside their pixels, so that the
// device's rasteriser lands them on the software renderer's pixels.
struct HARDWARE_CURVE_PLACEMENT {
    float PointX, PointY;  // added to a point's pixel
    float RunLeft, RunRight;  // added to a run's first pixel and to the pixel after its last
    float RunY;  // added to a run's row
};

// Collects a curve walk (TvGraphicsShapeWalk.h) as vertex positions, clipped
// to the draw area: points outside it are dropped, runs clamped to it, and
// with a row map a row takes only its first run (its widest). A device
// writes the positions into its own vertices and draws them a chunk at a
// time; the chunk is even, so both ends of a run go out together.
class HardwareCurveCollector : public ShapeWalkSink {
public:
    static constexpr int CHUNK_VERTICES = 2000;
    // `rowMap` (one zeroed byte per row from 0 to the area's bottom) or null.
    HardwareCurveCollector(const HARDWARE_CURVE_PLACEMENT& placement, uint8_t* rowMap);
    void Point(int x, int y) override;
    void Run(int row, int left, int right) override;
    // Sends what is left; -1 when any chunk failed to draw.
    int Finish();

protected:
    ~HardwareCurveCollector() = default;
    // Writes position `index` of the chunk; draws the chunk's first `count`.
    virtual void Put(int index, float x, float y) = 0;
    virtual int Draw(int count) = 0;

private:
    void Add(float x, float y);
    void Send();

    HARDWARE_CURVE_PLACEMENT placement_;
    int left_, top_, right_, bottom_;  // the draw area, right and bottom exclusive
    uint8_t* rowMap_;
    int count_ = 0;
    bool failed_ = false;
};

// The walk of a circle or an ellipse into a sink: an outline as points, a
// filled shape as runs. -1 for an ellipse with a zero radius.
int Hardware_WalkCircle(int cx, int cy, int radius, int fill, ShapeWalkSink& sink);
int Hardware_WalkOval(int cx, int cy, int radiusX, int radiusY, int fill, ShapeWalkSink& sink);

// Whether a filled triangle goes out as P1, P3, P2 rather than P1, P2, P3:
// the front end's cull mode (1 culls counter-clockwise faces, 2 clockwise
// ones) keeps the winding it does not remove; other modes keep the order.
bool Hardware_TriangleSwapsLastTwo(int x1, int y1, int x2, int y2, int x3, int y3);

// The front end's work buffer 1 grown to `bytesPerRow` a row for the rows
// from 0 to the draw area's bottom, and cleared: a filled curve's row map
// (a byte a row) or a thick outline's span records. Null when the memory
// cannot be had.
uint8_t* Hardware_ClearedRowBuffer(unsigned bytesPerRow);

// ---------------------------------------------------------------------------
// Built-in shader code.

// Takes or refuses an unpacked shader image: indexes or opens it.
using HARDWARE_SHADER_IMAGE_CHECK = bool (*)(uint8_t* image, size_t bytes, void* context);
// The image of a back end's built-in shader text (Archive_UnpackBuiltInText)
// when `accept` takes it; null for missing text, a failed unpack or a
// refused image, and nothing is kept then.
uint8_t* Hardware_UnpackShaderText(const char* text, HARDWARE_SHADER_IMAGE_CHECK accept, void* context);
// The size table of an unpacked shader set (16-bit sizes, little-endian)
// into its entries' code and sizes (an entry of size 0 has no code); false
// when the image does not hold exactly the entries it announces.
bool Hardware_IndexShaderEntries(const uint8_t* image, size_t bytes, int count, const uint8_t** code,
                                 uint32_t* codeBytes);
// The same for a set where every entry must have code.
bool Hardware_IndexFullShaderEntries(const uint8_t* image, size_t bytes, int count, const uint8_t** code,
                                     uint32_t* codeBytes);

// ---------------------------------------------------------------------------
// The full-brightness volume: for each colour (two steps a texel on each
// axis, red along x, green along y, blue along z) the same hue at full
// brightness, which the shaders look up. Both devices upload the same texels.

constexpr int HW_FULL_BRIGHT_SIDE = 128;  // texels a side
constexpr int HW_FULL_BRIGHT_ROW_BYTES = HW_FULL_BRIGHT_SIDE * 4;
constexpr int HW_FULL_BRIGHT_SLICE_BYTES = HW_FULL_BRIGHT_ROW_BYTES * HW_FULL_BRIGHT_SIDE;
constexpr size_t HW_FULL_BRIGHT_BYTES = size_t(HW_FULL_BRIGHT_SLICE_BYTES) * HW_FULL_BRIGHT_SIDE;

// A colour (channels above 255 taken as 255) at full brightness; black and
// greys become white.
void RGBToFullBrightRGB(int red, int green, int blue, uint8_t* outRed, uint8_t* outGreen, uint8_t* outBlue);
// The volume's texels (blue, green, red, 255 each; one row and slice after
// the other) into HW_FULL_BRIGHT_BYTES bytes.
void Hardware_FillFullBrightVolume(uint8_t* data);

// ---------------------------------------------------------------------------
// A batch flush asked for on a loader thread. Each device is made for one
// thread, so the flush is handed to the main thread and the loader waits
// for it; both devices post theirs the same way.

struct ASYNC_MAIN_REQUEST;
using HW_POSTED_FLUSH = int (*)(ASYNC_MAIN_REQUEST* request);

// True when the flush was run on the main thread for the calling loader
// thread (the post flag set and the caller not the main thread): *result
// is then what `posted` returned. `value` travels with the request.
bool Hardware_FlushOnMainThread(int postFlag, HW_POSTED_FLUSH posted, int32_t value, int* result);
// The value a posted flush was handed.
int32_t Hardware_PostedFlushValue(const ASYNC_MAIN_REQUEST* request);

}  // namespace Tovix

// The model system's built-in textures: the two toon ramps a toon material
// without its own gradation texture uses, and the white and black blanks
// that stand in for a missing texture. They are graphs like any other, made
// on first use and again after they were deleted (a device reset deletes
// them).
#include <array>
#include <cstddef>

#include "TvBaseImage.h"
#include "TvGraphics.h"
#include "TvModel.h"

namespace Tovix {

namespace {

// The images are run-length TGA files, built here byte by byte.
constexpr int TGA_HEADER_BYTES = 18;
constexpr int TGA_FOOTER_BYTES = 26;
constexpr uint8_t TGA_RLE_TRUE_COLOR = 10;
constexpr uint8_t TGA_RUN_PACKET = 0x80;
constexpr char TGA_SIGNATURE[] = "TRUEVISION-XFILE.";
constexpr int RAMP_WIDTH = 256;
constexpr int RAMP_HEIGHT = 8;
constexpr int RAMP_STEPS = 4;
constexpr uint8_t RAMP_LEVELS[RAMP_STEPS] = {0x00, 0x55, 0xAA, 0xFF};
constexpr int BLANK_SIZE = 8;
constexpr int TOON_RAMP_BYTES = 172;
constexpr int WHITE_BLANK_BYTES = 84;
constexpr int BLACK_BLANK_BYTES = 76;
constexpr uint32_t BLANK_TRANSPARENT_COLOR = 0xFF00FF;
// The file sizes as the format lays them out: the header, per run a count
// byte and one colour, the footer.
static_assert(TGA_HEADER_BYTES + RAMP_HEIGHT * RAMP_STEPS * (1 + 3) + TGA_FOOTER_BYTES == TOON_RAMP_BYTES);
static_assert(TGA_HEADER_BYTES + BLANK_SIZE * (1 + 4) + TGA_FOOTER_BYTES == WHITE_BLANK_BYTES);
static_assert(TGA_HEADER_BYTES + BLANK_SIZE * (1 + 3) + TGA_FOOTER_BYTES == BLACK_BLANK_BYTES);

template <size_t N>
struct TGA_WRITER {
    std::array<uint8_t, N> Bytes{};
    size_t At = 0;

    constexpr void Byte(uint8_t value) { Bytes[At++] = value; }
    constexpr void Word(int value) {
        Byte(uint8_t(value & 0xFF));
        Byte(uint8_t(value >> 8));
    }
    constexpr void Header(int width, int height, int bits, int alphaBits) {
        Byte(0);  // no image id
        Byte(0);  // no colour map
        Byte(TGA_RLE_TRUE_COLOR);
        for (int i = 0; i < 5; ++i) Byte(0);  // colour map first entry, length and entry size: none
        Word(0);  // x origin
        Word(0);  // y origin
        Word(width);
        Word(height);
        Byte(uint8_t(bits));
        Byte(uint8_t(alphaBits));
    }
    // One run of a colour given as blue, green, red (and alpha) bytes.
    constexpr void Run(int pixels, const uint8_t* color, int colorBytes) {
        Byte(uint8_t(TGA_RUN_PACKET | (pixels - 1)));
        for (int i = 0; i < colorBytes; ++i) Byte(color[i]);
    }
    constexpr void Footer() {
        for (int i = 0; i < 8; ++i) Byte(0);  // no extension or developer area
        for (char c : TGA_SIGNATURE) Byte(uint8_t(c));
    }
};

// 256 x 8, 24 bits: every row four runs of 64 pixels, the four grey steps.
constexpr auto ToonRampTga = [] {
    TGA_WRITER<TOON_RAMP_BYTES> w;
    w.Header(RAMP_WIDTH, RAMP_HEIGHT, 24, 0);
    for (int row = 0; row < RAMP_HEIGHT; ++row) {
        for (uint8_t level : RAMP_LEVELS) {
            const uint8_t color[3] = {level, level, level};
            w.Run(RAMP_WIDTH / RAMP_STEPS, color, 3);
        }
    }
    w.Footer();
    return w;
}();
static_assert(ToonRampTga.At == TOON_RAMP_BYTES, "the toon ramp file is 172 bytes");

template <int BYTES>
constexpr TGA_WRITER<BYTES> BlankTga(int bits, int alphaBits, const uint8_t* color) {
    TGA_WRITER<BYTES> w;
    w.Header(BLANK_SIZE, BLANK_SIZE, bits, alphaBits);
    for (int row = 0; row < BLANK_SIZE; ++row) w.Run(BLANK_SIZE, color, bits / 8);
    w.Footer();
    return w;
}
constexpr uint8_t OPAQUE_WHITE[4] = {0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t BLACK[3] = {0, 0, 0};
constexpr auto WhiteBlankTga = BlankTga<WHITE_BLANK_BYTES>(32, 8, OPAQUE_WHITE);
constexpr auto BlackBlankTga = BlankTga<BLACK_BLANK_BYTES>(24, 0, BLACK);
static_assert(WhiteBlankTga.At == WHITE_BLANK_BYTES, "the white blank file is 84 bytes");
static_assert(BlackBlankTga.At == BLACK_BLANK_BYTES, "the black blank file is 76 bytes");

// Ramps: the front end's load defaults with colour keying on, set up as
// 32-bit graphs with alpha.
GRAPH_LOAD_PARAMS RampParams() {
    GRAPH_LOAD_PARAMS params;
    Graphics_Image_InitGraphLoadParams(&params);
    params.ColorKeyOff = 0;
    Graphics_Image_InitGraphSetupParams(&params.Create, 32, 1, 0);
    return params;
}

// Blanks: colour keying and the image's own transparent colour off, so that
// no pixel of a blank turns transparent.
GRAPH_LOAD_PARAMS BlankParams() {
    GRAPH_LOAD_PARAMS params = RampParams();
    params.ColorKeyOff = 1;
    params.Image.UseTransparentColor = 0;
    params.Create.TransparentColor = BLANK_TRANSPARENT_COLOR;
    return params;
}

// A graph the system keeps: its global returns to -1 when the graph is
// deleted, and a device reset deletes it (it is made again on request).
int KeepGraph(int handle, int32_t* global) {
    *global = handle;
    if (handle < 0) return -1;
    Handle_SetLostFlagPointer(handle, global);
    Graphics_SetGraphDeleteOnDeviceReset(handle, 1);
    return handle;
}

int GraphFromImage(const GRAPH_LOAD_PARAMS& params, MODEL_BUILTIN_IMAGE image) {
    return Graphics_Image_GraphFromMemoryWithParams(&params, 0, -1, image.Bytes, image.Size, nullptr, 0, 1, 0, 0);
}

int32_t& RampGlobal(int kind) { return ModelSystem.ToonRamp[kind == -1 ? 0 : 1]; }

}  // namespace

MODEL_BUILTIN_IMAGE MDL_ToonRampImage() { return {ToonRampTga.Bytes.data(), TOON_RAMP_BYTES}; }

MODEL_BUILTIN_IMAGE MDL_WhiteBlankImage() { return {WhiteBlankTga.Bytes.data(), WHITE_BLANK_BYTES}; }

MODEL_BUILTIN_IMAGE MDL_BlackBlankImage() { return {BlackBlankTga.Bytes.data(), BLACK_BLANK_BYTES}; }

int MDL_MakeGreyRampGraph() {
    BASEIMAGE image;
    if (BaseImage_CreateXrgb8(RAMP_WIDTH, RAMP_HEIGHT, &image) < 0) return -1;
    for (int y = 0; y < RAMP_HEIGHT; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + size_t(y) * size_t(image.Pitch));
        for (uint32_t x = 0; x < uint32_t(RAMP_WIDTH); ++x) row[x] = x << 16 | x << 8 | x;
    }
    const GRAPH_LOAD_PARAMS params = RampParams();
    const int handle = Graphics_Image_GraphFromBaseImageWithParams(&params, 0, -1, &image, nullptr, 1, 0, 0, nullptr);
    BaseImage_Release(&image);
    return handle;
}

int MDL_GetBuiltInToonRamp(int kind) {
    if (kind != -1 && kind != -2) return -1;
    int32_t& global = RampGlobal(kind);
    if (global >= 0) return global;
    const int handle = kind == -1 ? GraphFromImage(RampParams(), MDL_ToonRampImage()) : MDL_MakeGreyRampGraph();
    return KeepGraph(handle, &global);
}

int MDL_MakeBlankTextureGraphs() {
    const GRAPH_LOAD_PARAMS params = BlankParams();
    if (ModelSystem.WhiteTexture < 0) KeepGraph(GraphFromImage(params, MDL_WhiteBlankImage()), &ModelSystem.WhiteTexture);
    if (ModelSystem.BlackTexture < 0) KeepGraph(GraphFromImage(params, MDL_BlackBlankImage()), &ModelSystem.BlackTexture);
    return ModelSystem.WhiteTexture >= 0 && ModelSystem.BlackTexture >= 0 ? 0 : -1;
}

}  // namespace Tovix

namespace Tovix {

int MDL_TextureGraph(const MODEL_TEXTURE* texture) {
    if (texture == nullptr) return -1;
    if (texture->UserGraphSet) return texture->UserGraph;
    if (texture->OwnGraphLoaded && texture->Graph >= 0) return texture->Graph;
    const MODEL_BASE_TEXTURE* base = texture->Base;
    if (base == nullptr) return -1;
    return base->UseAlternative ? base->AlternativeGraph : base->Graph;
}

}  // namespace Tovix

// Direct3D 9 start-up: the device with its size and depth fall-backs, its
// capabilities, the texture format of every image kind, the depth buffer, and
// the end of the back end.
#include <cstring>

#include "TvChar.h"
#include "TvD3D9.h"
#include "TvGraphicsD3D9State3D.h"
#include "TvGraphicsShared.h"
#include "TvLog.h"
#include "TvMemImg.h"
#include "TvModelD3D9.h"
#include "TvPlatform.h"
#include "TvWindow.h"

namespace Tovix {

namespace {

using GraphicsShared::Screen;

constexpr int MAX_RENDER_TARGETS = 8;
constexpr int UNKNOWN_TEXTURE_SIZE = 256;
constexpr int SHADER_LEVEL_2 = 200;
constexpr int SHADER_LEVEL_3 = 300;

// The sizes start-up falls back to when the asked size cannot be had.
struct FALLBACK_SIZE {
    int Width, Height;
};
constexpr FALLBACK_SIZE FALLBACK_SIZES[] = {{800, 600}, {1024, 768}};

struct FORMAT_NAME {
    uint32_t Format;
    const char16_t* Name;
};
constexpr FORMAT_NAME FORMAT_NAMES[] = {
    {D9FMT_R8G8B8, u"D3DFMT_R8G8B8"}, {D9FMT_A8R8G8B8, u"D3DFMT_A8R8G8B8"}, {D9FMT_X8R8G8B8, u"D3DFMT_X8R8G8B8"},
    {D9FMT_R5G6B5, u"D3DFMT_R5G6B5"}, {D9FMT_X1R5G5B5, u"D3DFMT_X1R5G5B5"}, {D9FMT_A1R5G5B5, u"D3DFMT_A1R5G5B5"},
    {D9FMT_A4R4G4B4, u"D3DFMT_A4R4G4B4"}, {D9FMT_G16R16, u"D3DFMT_G16R16"},
    {D9FMT_A16B16G16R16, u"D3DFMT_A16B16G16R16"}, {D9FMT_L8, u"D3DFMT_L8"}, {D9FMT_A8L8, u"D3DFMT_A8L8"},
    {D9FMT_L16, u"D3DFMT_L16"}, {D9FMT_R16F, u"D3DFMT_R16F"}, {D9FMT_G16R16F, u"D3DFMT_G16R16F"},
    {D9FMT_A16B16G16R16F, u"D3DFMT_A16B16G16R16F"}, {D9FMT_R32F, u"D3DFMT_R32F"},
    {D9FMT_G32R32F, u"D3DFMT_G32R32F"}, {D9FMT_A32B32G32R32F, u"D3DFMT_A32B32G32R32F"}, {D9FMT_D16, u"D3DFMT_D16"},
    {D9FMT_D24X8, u"D3DFMT_D24X8"}, {D9FMT_D32, u"D3DFMT_D32"}, {D9FMT_DXT1, u"D3DFMT_DXT1"},
    {D9FMT_DXT2, u"D3DFMT_DXT2"}, {D9FMT_DXT3, u"D3DFMT_DXT3"}, {D9FMT_DXT4, u"D3DFMT_DXT4"},
    {D9FMT_DXT5, u"D3DFMT_DXT5"},
};

const char16_t* FormatName16(uint32_t format) {
    for (const FORMAT_NAME& n : FORMAT_NAMES)
        if (n.Format == format) return n.Name;
    return u"D3DFMT_UNKNOWN";
}

// One probed row of the texture-format table: the candidates in order (0
// ends the list), whether finding none stops start-up, the line naming the
// choice and the line of failure. A null log line logs nothing.
struct FORMAT_ROW {
    int Entry;
    uint32_t Candidates[4];
    bool Stop;
    const char16_t* Line;
    const char16_t* Failure;
    bool Drawable;
};

constexpr FORMAT_ROW FORMAT_ROWS[] = {
    {6, {D9FMT_R5G6B5, D9FMT_X1R5G5B5}, true, u"16bit カラーフォーマットは %s です",
     u"使用できる 16bit カラーフォーマットが見つかりませんでした\n", false},
    {8, {D9FMT_A4R4G4B4, D9FMT_A8R8G8B8}, true, u"アルファ付き 16bit カラーフォーマットは %s です",
     u"使用できるアルファ付き 16bit カラーフォーマットが見つかりませんでした\n", false},
    {9, {D9FMT_A8R8G8B8, D9FMT_A4R4G4B4}, true, u"アルファ付き 32bit カラーフォーマットは %s です",
     u"使用できるアルファ付き 32bit カラーフォーマットが見つかりませんでした\n", false},
    {10, {D9FMT_A1R5G5B5, D9FMT_A8R8G8B8, D9FMT_A4R4G4B4}, true, u"アルファテスト用 16bit カラーフォーマットは %s です",
     u"使用できるアルファテスト用 16bit カラーフォーマットが見つかりませんでした\n", false},
    {11, {D9FMT_A8R8G8B8, D9FMT_A1R5G5B5, D9FMT_A4R4G4B4}, true,
     u"アルファテスト用 32bit カラーフォーマットは %s です",
     u"使用できるアルファテスト用 32bit カラーフォーマットが見つかりませんでした\n", false},
    {24, {D9FMT_A16B16G16R16}, false, u"ABGR 整数 16 ビット型カラーフォーマットは %s です",
     u"使用できるABGR整数16ビット型カラーフォーマットがありませんでした\n", false},
    {25, {D9FMT_A16B16G16R16F}, false, u"ABGR 浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できるABGR浮動小数点16ビット型カラーフォーマットがありませんでした\n", false},
    {26, {D9FMT_A32B32G32R32F, D9FMT_A16B16G16R16F}, false, u"ABGR 浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できるABGR浮動小数点32ビット型カラーフォーマットがありませんでした\n", false},
    {27, {D9FMT_A8R8G8B8}, false, u"１チャンネル整数 8 ビット型カラーフォーマットは %s です",
     u"使用できる１チャンネル整数8ビット型カラーフォーマットがありませんでした\n", false},
    {28, {D9FMT_G16R16, D9FMT_A16B16G16R16}, false, u"１チャンネル整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる１チャンネル整数16ビット型カラーフォーマットがありませんでした\n", false},
    {29, {D9FMT_R16F, D9FMT_G16R16F, D9FMT_A16B16G16R16F, D9FMT_A32B32G32R32F}, false,
     u"１チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる１チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n", false},
    {30, {D9FMT_R32F, D9FMT_G32R32F, D9FMT_A32B32G32R32F, D9FMT_A16B16G16R16F}, false,
     u"１チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる１チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n", false},
    {31, {D9FMT_A8R8G8B8}, false, u"２チャンネル整数 8 ビット型カラーフォーマットは %s です",
     u"使用できる２チャンネル整数8ビット型カラーフォーマットがありませんでした\n", false},
    {32, {D9FMT_G16R16, D9FMT_A16B16G16R16}, false, u"２チャンネル整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる２チャンネル整数16ビット型カラーフォーマットがありませんでした\n", false},
    {33, {D9FMT_G16R16F, D9FMT_A16B16G16R16F, D9FMT_A32B32G32R32F}, false,
     u"２チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる２チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n", false},
    {34, {D9FMT_G32R32F, D9FMT_A32B32G32R32F, D9FMT_A16B16G16R16F}, false,
     u"２チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる２チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n", false},
    {36, {D9FMT_X8R8G8B8, D9FMT_R5G6B5, D9FMT_X1R5G5B5}, false, u"描画用 32bit カラーフォーマットは %s です",
     u"使用できる描画用 32bit カラーフォーマットがありませんでした\n", true},
    {37, {D9FMT_A8R8G8B8, D9FMT_A4R4G4B4}, false, u"描画用アルファ付き 32bit カラーフォーマットは %s です",
     u"使用できる描画用アルファ付き 32bit カラーフォーマットがありませんでした\n", true},
    {38, {D9FMT_A16B16G16R16}, false, u"描画用 ABGR 整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用ABGR整数16ビット型カラーフォーマットがありませんでした\n", true},
    {39, {D9FMT_A16B16G16R16F}, false, u"描画用 ABGR 浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用ABGR浮動小数点16ビット型カラーフォーマットがありませんでした\n", true},
    {40, {D9FMT_A32B32G32R32F, D9FMT_A16B16G16R16F}, false,
     u"描画用 ABGR 浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる描画用ABGR浮動小数点32ビット型カラーフォーマットがありませんでした\n", true},
    {41, {D9FMT_L8, D9FMT_A8L8, D9FMT_A8R8G8B8}, false, u"描画用１チャンネル整数 8 ビット型カラーフォーマットは %s です",
     u"使用できる描画用１チャンネル整数8ビット型カラーフォーマットがありませんでした\n", true},
    {42, {D9FMT_L16, D9FMT_G16R16, D9FMT_A16B16G16R16}, false,
     u"描画用１チャンネル整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用１チャンネル整数16ビット型カラーフォーマットがありませんでした\n", true},
    {43, {D9FMT_R16F, D9FMT_G16R16F, D9FMT_A16B16G16R16F, D9FMT_A32B32G32R32F}, false,
     u"描画用１チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用１チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n", true},
    {44, {D9FMT_R32F, D9FMT_G32R32F, D9FMT_A32B32G32R32F, D9FMT_A16B16G16R16F}, false,
     u"描画用１チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる描画用１チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n", true},
    {45, {D9FMT_A8L8, D9FMT_A8R8G8B8}, false, u"描画用２チャンネル整数 8 ビット型カラーフォーマットは %s です",
     u"使用できる描画用２チャンネル整数8ビット型カラーフォーマットがありませんでした\n", true},
    {46, {D9FMT_G16R16, D9FMT_A16B16G16R16}, false, u"描画用２チャンネル整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用２チャンネル整数16ビット型カラーフォーマットがありませんでした\n", true},
    {47, {D9FMT_G16R16F, D9FMT_A16B16G16R16F, D9FMT_A32B32G32R32F}, false,
     u"描画用２チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用２チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n", true},
    {48, {D9FMT_G32R32F, D9FMT_A32B32G32R32F, D9FMT_A16B16G16R16F}, false,
     u"描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる描画用２チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n", true},
};

// The compressed kinds: their own format when the device has it, else the
// alpha kind that a conversion fills.
struct DXT_ROW {
    int Entry;
    uint32_t Format;
    int Fallback;
    const char16_t* Line;
    const char16_t* Found;
};
constexpr DXT_ROW DXT_ROWS[] = {
    {12, D9FMT_DXT1, 10, u"ＤＸＴ１テクスチャフォーマットは%s", u"D3DFMT_DXT1 です"},
    {13, D9FMT_DXT2, 9, u"ＤＸＴ２テクスチャフォーマットは%s", u"D3DFMT_DXT2 です"},
    {14, D9FMT_DXT3, 9, u"ＤＸＴ３テクスチャフォーマットは%s", u"D3DFMT_DXT3 です"},
    {15, D9FMT_DXT4, 9, u"ＤＸＴ４テクスチャフォーマットは%s", u"D3DFMT_DXT4 です"},
    {16, D9FMT_DXT5, 9, u"ＤＸＴ５テクスチャフォーマットは%s", u"D3DFMT_DXT5 です"},
};

bool TextureFormatUsable(uint32_t format, bool drawable) {
    return D3D9Api_Get()->CheckDeviceFormat(D3D9Objects.Direct3D, D3D9Objects.Adapter, D9DEVTYPE_HAL,
                                            D3D9Objects.BackBufferFormat, drawable ? D9USAGE_RENDERTARGET : 0,
                                            D9RTYPE_TEXTURE, format) >= 0;
}

uint32_t FirstUsable(const uint32_t* candidates, int count, bool drawable) {
    for (int i = 0; i < count && candidates[i] != 0; ++i)
        if (TextureFormatUsable(candidates[i], drawable)) return candidates[i];
    return 0;
}

// The two-channel 8-bit kinds hold their channels in an A8R8G8B8 texture but
// name the order they read them in.
const char16_t* RowFormatName(int entry, uint32_t format) {
    if ((entry == 31 || entry == 45) && format == D9FMT_A8R8G8B8) return u"D3DFMT_A8B8G8R8";
    if ((entry == 35 || entry == 36) && format == D9FMT_X1R5G5B5) return u"D3DFMT_R5G5B5";
    return FormatName16(format);
}

int ProbeRow(const FORMAT_ROW& row, uint32_t* table) {
    const uint32_t format = FirstUsable(row.Candidates, 4, row.Drawable);
    table[row.Entry] = format;
    if (format == 0) {
        Log_AddTextUTF16(row.Failure);
        return row.Stop ? -1 : 0;
    }
    Log_AddFormatUTF16(row.Line, RowFormatName(row.Entry, format));
    return 0;
}

// The drawable 16-bit kind prefers the back buffer's own 16-bit format.
void ProbeDrawable16(uint32_t* table) {
    const bool own565 = D3D9Objects.BackBufferFormat == D9FMT_R5G6B5;
    const FORMAT_ROW row{35,
                         {own565 ? D9FMT_R5G6B5 : D9FMT_X1R5G5B5, own565 ? D9FMT_X1R5G5B5 : D9FMT_R5G6B5,
                          D9FMT_X8R8G8B8},
                         false,
                         u"描画用 16bit カラーフォーマットは %s です",
                         u"使用できる描画用 16bit カラーフォーマットがありませんでした\n",
                         true};
    ProbeRow(row, table);
}

void ProbeDxt(uint32_t* table) {
    for (const DXT_ROW& row : DXT_ROWS) {
        const bool usable = TextureFormatUsable(row.Format, false);
        table[row.Entry] = usable ? row.Format : table[row.Fallback];
        Log_AddFormatUTF16(row.Line, usable ? row.Found : u"使えません");
    }
}

// Entries that follow another entry by the screen's depth.
void FillScreenDepthEntries(uint32_t* table) {
    const bool screen16 = Screen().ColorBits == 16;
    table[0] = table[1] = table[screen16 ? 6 : 7];
    table[2] = table[3] = table[screen16 ? 8 : 9];
    table[4] = table[5] = table[screen16 ? 10 : 11];
    table[17] = table[18] = table[9];
    table[49] = table[screen16 ? 35 : 36];
    table[50] = table[screen16 ? 10 : 11];
}

}  // namespace

const char* Graphics_D3D9_FormatName(uint32_t format) {
    static char names[sizeof FORMAT_NAMES / sizeof FORMAT_NAMES[0]][32];
    for (size_t i = 0; i < sizeof FORMAT_NAMES / sizeof FORMAT_NAMES[0]; ++i) {
        if (FORMAT_NAMES[i].Format != format) continue;
        for (int c = 0; c < 31 && FORMAT_NAMES[i].Name[c] != 0; ++c) names[i][c] = char(FORMAT_NAMES[i].Name[c]);
        return names[i];
    }
    return "D3DFMT_UNKNOWN";
}

namespace {

int BuildFormatTable() {
    uint32_t* table = D3D9Objects.TextureFormats;
    std::memset(table, 0, sizeof D3D9Objects.TextureFormats);
    for (const FORMAT_ROW& row : FORMAT_ROWS) {
        if (row.Entry == 36) ProbeDrawable16(table);
        if (ProbeRow(row, table) != 0) return -1;
        if (row.Entry == 6) {
            // The 32-bit colour kind falls back on the 16-bit one.
            table[7] = TextureFormatUsable(D9FMT_X8R8G8B8, false) ? D9FMT_X8R8G8B8 : table[6];
            Log_AddFormatUTF16(u"32bit カラーフォーマットは %s です", FormatName16(table[7]));
        }
    }
    ProbeDxt(table);
    FillScreenDepthEntries(table);
    return 0;
}

uint32_t FirstDepthFormat(const uint32_t* candidates, int count) {
    for (int i = 0; i < count; ++i) {
        if (D3D9Api_CheckDepthStencilFormat(D3D9Objects.Adapter, D9DEVTYPE_HAL, D3D9Objects.BackBufferFormat,
                                            D3D9Objects.BackBufferFormat, candidates[i]) == 0) {
            return candidates[i];
        }
    }
    return 0;
}

// Each depth kind takes the first format the device pairs with the back
// buffer; a kind with none takes 16 bits, so that no entry is left without a
// format a depth surface can be made in.
void ChooseDepthFormats() {
    const uint32_t d16[] = {D9FMT_D16};
    const uint32_t d24[] = {D9FMT_D24X8, D9FMT_D32, D9FMT_D16};
    const uint32_t d32[] = {D9FMT_D32, D9FMT_D24X8, D9FMT_D16};
    const uint32_t* lists[] = {d16, d24, d32};
    const int counts[] = {1, 3, 3};
    const char16_t* lines[] = {u"16bit Zバッファフォーマットは %s です", u"24bit Zバッファフォーマットは %s です",
                               u"32bit Zバッファフォーマットは %s です"};
    for (int i = 0; i < 3; ++i) {
        uint32_t format = FirstDepthFormat(lists[i], counts[i]);
        if (format == 0) format = D9FMT_D16;
        D3D9Objects.DepthFormats[i] = format;
        Log_AddFormatUTF16(lines[i], FormatName16(format));
    }
}

void ReadCapabilities() {
    D3D9_CAPS& caps = D3D9Objects.Caps;
    D3D9Api_Get()->DevGetDeviceCaps(D3D9Objects.Device, &caps);
    D3D9Objects.TextureBlendStages = int32_t(caps.MaxTextureBlendStages);
    const int targets = int(caps.NumSimultaneousRTs);
    GraphicsState.RenderTargetCount = targets < MAX_RENDER_TARGETS ? targets : MAX_RENDER_TARGETS;
    D3D9Objects.TempRegister = (caps.PrimitiveMiscCaps & D9PMISCCAPS_TSSARGTEMP) != 0;
    D3D9Objects.BlendOperations = (caps.PrimitiveMiscCaps & D9PMISCCAPS_BLENDOP) != 0;
    GraphicsState.SubtractBlend = D3D9Objects.BlendOperations;
    // Pixel centres lie on whole coordinates: the 2D draws shift by half a
    // pixel (a Direct3D 11 start that failed may have left its word).
    GraphicsState.IntegerPixelCentres = 0;
    const uint32_t vs = caps.VertexShaderVersion & D3D9_SHADER_VERSION_MASK;
    const uint32_t ps = caps.PixelShaderVersion & D3D9_SHADER_VERSION_MASK;
    D3D9Objects.VertexShader2 = vs >= D3D9_SHADER_2;
    D3D9Objects.PixelShader2 = ps >= D3D9_SHADER_2;
    const bool both3 = vs >= D3D9_SHADER_3 && ps >= D3D9_SHADER_3;
    D3D9Objects.VertexShader3 = D3D9Objects.PixelShader3 = both3;
    GraphicsState.PowerOfTwoTextures = (caps.TextureCaps & D9PTEXTURECAPS_POW2) != 0;
    GraphicsState.SquareTextures = (caps.TextureCaps & D9PTEXTURECAPS_SQUAREONLY) != 0;
    GraphicsState.NonPowerOfTwoAllowed = (caps.TextureCaps & D9PTEXTURECAPS_NONPOW2CONDITIONAL) != 0;
    GraphicsState.SeparateAlphaBlend = (caps.PrimitiveMiscCaps & D9PMISCCAPS_SEPARATEALPHABLEND) != 0;
    GraphicsState.FormatFlags[0] = 1;
    GraphicsState.FormatFlags[1] = 0;
    GraphicsState.FormatFlags[2] = 1;
    // Every device stretches one surface into a render target.
    GraphicsState.MovieSurfaceCopy = 1;
    const int width = caps.MaxTextureWidth != 0 ? int(caps.MaxTextureWidth) : UNKNOWN_TEXTURE_SIZE;
    const int height = caps.MaxTextureHeight != 0 ? int(caps.MaxTextureHeight) : UNKNOWN_TEXTURE_SIZE;
    GraphicsState.MaxTextureWidth = width;
    GraphicsState.MaxTextureHeight = height;
    GraphicsState.MaxSquareTexture = width < height ? width : height;
    GraphicsState.MaxPrimitives = int32_t(caps.MaxPrimitiveCount);
    GraphicsState.MaxVertexIndex = int32_t(caps.MaxVertexIndex);
}

// Whether a vertex shader can read each common colour format; only told in
// the log, for whoever reads it on a user's machine.
struct VERTEX_FETCH_LINE {
    uint32_t Format;
    const char16_t* Usable;
    const char16_t* Unusable;
};
constexpr VERTEX_FETCH_LINE VERTEX_FETCH_LINES[] = {
    {D9FMT_A8R8G8B8, u"A8R8G8B8 カラーフォーマットは頂点テクスチャフェッチに使用できます\n",
     u"A8R8G8B8 カラーフォーマットは頂点テクスチャフェッチに使用できません\n"},
    {D9FMT_X8R8G8B8, u"X8R8G8B8 カラーフォーマットは頂点テクスチャフェッチに使用できます\n",
     u"X8R8G8B8 カラーフォーマットは頂点テクスチャフェッチに使用できません\n"},
    {D9FMT_R5G6B5, u"R5G6B5 カラーフォーマットは頂点テクスチャフェッチに使用できます\n",
     u"R5G6B5 カラーフォーマットは頂点テクスチャフェッチに使用できません\n"},
    {D9FMT_A1R5G5B5, u"A1R5G5B5 カラーフォーマットは頂点テクスチャフェッチに使用できます\n",
     u"A1R5G5B5 カラーフォーマットは頂点テクスチャフェッチに使用できません\n"},
    {D9FMT_X1R5G5B5, u"X1R5G5B5 カラーフォーマットは頂点テクスチャフェッチに使用できます\n",
     u"X1R5G5B5 カラーフォーマットは頂点テクスチャフェッチに使用できません\n"},
};

void LogVertexTextureFetch() {
    for (const VERTEX_FETCH_LINE& line : VERTEX_FETCH_LINES) {
        const bool usable =
            D3D9Api_Get()->CheckDeviceFormat(D3D9Objects.Direct3D, D3D9Objects.Adapter, D9DEVTYPE_HAL,
                                             D3D9Objects.BackBufferFormat, D9USAGE_QUERY_VERTEXTEXTURE,
                                             D9RTYPE_TEXTURE, line.Format) >= 0;
        Log_AddTextUTF16(usable ? line.Usable : line.Unusable);
    }
}

// A device that processes vertices in software reports the emulation's
// version; the card's own then comes from the adapter.
void LogShaderVersions() {
    const D3D9_CAPS& caps = D3D9Objects.Caps;
    if (D3D9Objects.ShadersUsable) {
        Log_AddFormatUTF16(u"ハードウェア頂点シェーダーバージョンコード：%x", caps.VertexShaderVersion);
        Log_AddFormatUTF16(u"エミュレーション頂点シェーダーバージョンコード：エミュレーション無し");
    } else {
        D3D9_CAPS adapter{};
        D3D9Api_Get()->GetDeviceCaps(D3D9Objects.Direct3D, D3D9Objects.Adapter, D9DEVTYPE_HAL, &adapter);
        Log_AddFormatUTF16(u"ハードウェア頂点シェーダーバージョンコード：%x",
                           adapter.VertexShaderVersion & D3D9_SHADER_VERSION_MASK);
        Log_AddFormatUTF16(u"エミュレーション頂点シェーダーバージョンコード：%x", caps.VertexShaderVersion);
    }
    Log_AddFormatUTF16(u"ピクセルシェーダーバージョンコード：%x", caps.PixelShaderVersion);
}

void LogDeviceLimits() {
    const D3D9_CAPS& caps = D3D9Objects.Caps;
    Log_AddFormatUTF16(u"一度に描画できるプリミティブの最大数:%d", GraphicsState.MaxPrimitives);
    Log_AddFormatUTF16(u"対応している最大頂点インデックス:%d", GraphicsState.MaxVertexIndex);
    Log_AddFormatUTF16(u"同時にレンダリングできるバッファの数:%d", int(caps.NumSimultaneousRTs));
    Log_AddFormatUTF16(u"最大テクスチャサイズ　幅:%d 高さ:%d", GraphicsState.MaxTextureWidth,
                       GraphicsState.MaxTextureHeight);
    Log_AddFormatUTF16(u"テクスチャステージテンポラリレジスタ：%s", D3D9Objects.TempRegister ? u"使用可" : u"使用不可");
    Log_AddFormatUTF16(u"減算合成のハードウェア対応：%s", D3D9Objects.BlendOperations ? u"ネイティブ" : u"エミュレート");
    LogShaderVersions();
}

void LogAdapter() {
    D3D9_ADAPTER_IDENTIFIER id{};
    D3D9Api_Get()->GetAdapterIdentifier(D3D9Objects.Direct3D, D3D9Objects.Adapter, &id);
    id.Driver[D3D9_ADAPTER_TEXT_BYTES - 1] = id.Description[D3D9_ADAPTER_TEXT_BYTES - 1] = 0;
    char16_t driver[D3D9_ADAPTER_TEXT_BYTES], description[D3D9_ADAPTER_TEXT_BYTES];
    for (int i = 0; i < D3D9_ADAPTER_TEXT_BYTES; ++i) {
        driver[i] = char16_t(uint8_t(id.Driver[i]));
        description[i] = char16_t(uint8_t(id.Description[i]));
    }
    Log_AddFormatUTF16(u"Driver:%s  Description:%s", driver, description);
    WideString_CopySafe(GraphicsState.DriverName, sizeof GraphicsState.DriverName, driver);
    WideString_CopySafe(GraphicsState.DeviceName, sizeof GraphicsState.DeviceName, description);
}

void LogBackBufferFormat() {
    const uint32_t f = D3D9Objects.BackBufferFormat;
    if (f == D9FMT_X8R8G8B8 || f == D9FMT_R5G6B5 || f == D9FMT_X1R5G5B5) {
        Log_AddFormatUTF16(u"画面のフォーマットは %s です", FormatName16(f));
    } else {
        Log_AddFormatUTF16(u"バックバッファが対応していないフォーマット %d です", int(f));
    }
}

// The asked mode, then a 32-bit screen, then the fall-back sizes.
int CreateDeviceWithFallbacks() {
    int result = D3D9Api_CreateDevice();
    if (result != -1) return result;
    Screen().ColorBits = 32;
    MemImg_SetDefaultKind(1);
    if ((result = D3D9Api_CreateDevice()) != -1) return result;
    for (const FALLBACK_SIZE& size : FALLBACK_SIZES) {
        Log_AddFormatUTF16(u"画面サイズを %d x %d に変更して再試行します", size.Width, size.Height);
        Graphics_SetMainScreenSize(size.Width, size.Height);
        if ((result = D3D9Api_CreateDevice()) != -1) return result;
    }
    return -1;
}

}  // namespace

int Graphics_D3D9_SetupDevice() {
    if (D3D9Objects.Direct3D == nullptr) return -1;
    D3D9Api_ReleaseDevice();
    D3D9State.SceneOpen = 0;
    // Below shader model 2 the screen is not multisampled.
    if (Graphics_D3D9_GetShaderModelLevel() < SHADER_LEVEL_2)
        Screen().MultiSampleType = Screen().MultiSampleQuality = 0;
    const int created = CreateDeviceWithFallbacks();
    if (created != 0) return created;
    // The vertical-blank object made before the device is not tied to the
    // window (see the platform's tie): the device's window would lose its
    // frames under Wine, and the blank waits need no cooperative level.
    Graphics_DDraw_MeasureVSyncPeriod();
    D3D9State.Fvf = 0;
    D3D9Api_Get()->GetBackBuffer(D3D9Objects.Device, 0, 0, &D3D9Objects.BackBuffer);
    Log_AddTextUTF16(u"成功\n");
    ReadCapabilities();
    LogAdapter();
    LogBackBufferFormat();
    ChooseDepthFormats();
    if (BuildFormatTable() != 0) return -1;
    LogVertexTextureFetch();
    LogDeviceLimits();
    return Graphics_D3D9_MeasureBackBufferRead();
}

namespace {

int NextPowerOfTwo(int value) {
    int power = 1;
    while (power < value) power <<= 1;
    return power;
}

}  // namespace

int Graphics_D3D9_DepthBuffer_Create() {
    if (D3D9Objects.Device == nullptr) return -1;
    D3D9Api_ReleaseObject(&D3D9Objects.DepthSurface);
    Log_AddTextUTF16(u"Ｚバッファを作成します.... ");
    D3D9Objects.DepthWidth = NextPowerOfTwo(Screen().Width);
    D3D9Objects.DepthHeight = NextPowerOfTwo(Screen().Height);
    const D3D9_API* api = D3D9Api_Get();
    if (api->CreateDepthStencilSurface(D3D9Objects.Device, uint32_t(D3D9Objects.DepthWidth),
                                       uint32_t(D3D9Objects.DepthHeight), D3D9Objects.DepthFormats[0],
                                       uint32_t(Screen().MultiSampleType),
                                       uint32_t(Screen().MultiSampleQuality), 1,
                                       &D3D9Objects.DepthSurface) < 0) {
        D3D9Objects.DepthSurface = nullptr;
        Log_AddTextUTF16(u"Ｚバッファの作成に失敗しました\n");
        return -1;
    }
    api->SetDepthStencilSurface(D3D9Objects.Device, D3D9Objects.DepthSurface);
    api->Clear(D3D9Objects.Device, nullptr, D9CLEAR_ZBUFFER, 0, 1.0f, 0);
    Log_AddTextUTF16(u"成功\n");
    return 0;
}

namespace {

// The sub back buffer as a render-target texture: 0 with or without one
// (its failure is logged and the caller makes a plain surface), -1 when its
// surface cannot be had.
int MakeSubBackBufferTexture(int width, int height) {
    const D3D9_API* api = D3D9Api_Get();
    if (api->CreateTexture(D3D9Objects.Device, uint32_t(width), uint32_t(height), 1, D9USAGE_RENDERTARGET,
                           D3D9Objects.BackBufferFormat, D9POOL_DEFAULT, &D3D9Objects.SubBackBufferTexture) < 0) {
        D3D9Objects.SubBackBufferTexture = nullptr;
        Log_AddFormatUTF16(u"サブバックバッファ用テクスチャの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n",
                           int(D3D9Objects.BackBufferFormat), width, height);
    } else if (api->TexGetSurfaceLevel(D3D9Objects.SubBackBufferTexture, 0, &D3D9Objects.SubBackBuffer) < 0) {
        Log_AddTextUTF16(u"サブバックバッファ用テクスチャのサーフェスアドレスの取得に失敗しました\n");
        D3D9Api_ReleaseObject(&D3D9Objects.SubBackBufferTexture);
        return -1;
    }
    return 0;
}

}  // namespace

int Graphics_D3D9_SubBackBuffer_Create() {
    if (D3D9Objects.SubBackBuffer != nullptr) return 0;
    if (D3D9Objects.Device == nullptr) return -1;
    Graphics_D3D9_FlushVertexBatch(0);
    Graphics_D3D9_EndScene();
    const D3D9_API* api = D3D9Api_Get();
    int width = Screen().Width, height = Screen().Height;
    if (Graphics_TexturesMustBePowerOfTwo()) {
        width = NextPowerOfTwo(width);
        height = NextPowerOfTwo(height);
    }
    // A multisampled screen draws into a multisampled surface: no texture.
    if (Screen().MultiSampleType == 0 && MakeSubBackBufferTexture(width, height) != 0) return -1;
    if (D3D9Objects.SubBackBuffer == nullptr) {
        width = Screen().Width;
        height = Screen().Height;
        if (api->CreateRenderTarget(D3D9Objects.Device, uint32_t(width), uint32_t(height),
                                    D3D9Objects.BackBufferFormat, uint32_t(Screen().MultiSampleType),
                                    uint32_t(Screen().MultiSampleQuality), 0, &D3D9Objects.SubBackBuffer) < 0) {
            D3D9Objects.SubBackBuffer = nullptr;
            Log_AddTextUTF16(u"サブバックバッファの作成に失敗しました\n");
            return -1;
        }
    }
    D3D9Objects.SubBackBufferWidth = width;
    D3D9Objects.SubBackBufferHeight = height;
    const D3D9_RECT whole{0, 0, Screen().Width, Screen().Height};
    api->StretchRect(D3D9Objects.Device, D3D9Objects.BackBuffer, &whole, D3D9Objects.SubBackBuffer, &whole,
                     D9TEXF_NONE);
    api->ColorFill(D3D9Objects.Device, D3D9Objects.BackBuffer, nullptr, 0);
    const int force = D3D9State.Force;
    D3D9State.Force = 1;
    Graphics_D3D9_StateCache_SetRenderTarget(D3D9Objects.SubBackBuffer, 0);
    D3D9State.Force = force;
    // The binding set the viewport and the scissor rectangle to the whole
    // surface: the draws that follow are clipped to the draw area again.
    Graphics_D3D9_ApplyDrawArea();
    return 0;
}

namespace {

void ReleaseScreenSurfaces() {
    D3D9Api_ReleaseObject(&D3D9Objects.FullBrightVolume);
    D3D9Api_ReleaseObject(&D3D9Objects.DepthSurface);
    D3D9Api_ReleaseObject(&D3D9Objects.SubBackBuffer);
    D3D9Api_ReleaseObject(&D3D9Objects.SubBackBufferTexture);
    D3D9Api_ReleaseObject(&D3D9Objects.BackBuffer);
}

// A failed start leaves nothing behind: the front end then tries the next
// back end on a clean slate.
int FailStart() {
    Graphics_D3D9_ReleaseDrawPath();
    Graphics_D3D9_SysMemPools_ReleaseAll();
    ReleaseScreenSurfaces();
    D3D9Api_ReleaseDevice();
    D3D9State.SceneOpen = 0;
    D3D9Api_ReleaseDirect3D9();
    D3D9Api_FreeD3D9Dll();
    GraphicsPlatform_ReleaseVSync();
    return -1;
}

}  // namespace

int Graphics_D3D9_InitBackEnd() {
    GraphicsState.HardwareInUse = 0;
    if (D3D9Api_LoadD3D9Dll() != 0) return FailStart();
    // Without DirectDraw the frame could not be paced while minimised: the
    // start fails as a whole.
    if (Graphics_DDraw_CreateForVSync() != 0) return FailStart();
    for (;;) {
        if (D3D9Api_CreateDirect3D9() != 0) return FailStart();
        const int result = Graphics_D3D9_SetupDevice();
        if (result == -2) continue;
        if (result != 0) return FailStart();
        break;
    }
    if (Graphics_D3D9_DepthBuffer_Create() != 0) return FailStart();
    Graphics_D3D9_CreateDrawPath(D3D9Objects.KeepConstants);
    // The shaders' volume: a device that draws through the stages has no use
    // for it, and a failure leaves the device as it is.
    if (GraphicsState.ShadersUsable) Graphics_D3D9_CreateMaxBrightnessVolumeTexture();
    if (Graphics_IsFullScreenWithModeChange()) Graphics_D3D9_SubBackBuffer_Create();
    D3D9Objects.NotExLoggedOnce = 0;
    GraphicsState.HardwareInUse = 1;
    return 0;
}

int Graphics_D3D9_Start() {
    if (D3D9Api_Get() == nullptr) {
        Log_AddTextUTF16(u"d3d9.dll の読み込みに失敗しました\n");
        return -1;
    }
    if (Graphics_D3D9_InitBackEnd() != 0) return -1;
    Graphics_D3D9_State3D_Reset();
    return 0;
}

int Graphics_D3D9_SelectAsRenderer(int extendedFlag) {
    if (Graphics_SetHardwareAndD3D9(1) != 0) return -1;
    Graphics_AllowDirect3D11(0);
    if (extendedFlag == 0) D3D9Objects.NoEx = 1;
    return 0;
}

// The staging pools' entries outlive a restore (only their objects go with
// the device, TearDownForRestore); the end empties them.
int Graphics_D3D9_ShutdownBackEnd() {
    GraphicsState.MovieSurfaceCopy = 0;
    // Models hold buffers of this device; a restore builds them again on the
    // next one.
    MDL_ReleaseAllVertexBuffers();
    Graphics_D3D9_ReleaseDrawPath();
    Graphics_D3D9_SysMemPools_ReleaseObjects();
    Graphics_Win_RestoreChangedDisplayMode();
    ReleaseScreenSurfaces();
    std::memset(D3D9State.Textures, 0, sizeof D3D9State.Textures);
    std::memset(D3D9State.RenderTargets, 0, sizeof D3D9State.RenderTargets);
    D3D9Api_ReleaseDevice();
    D3D9State.SceneOpen = 0;
    D3D9Api_ReleaseDirect3D9();
    GraphicsPlatform_ReleaseVSync();
    D3D9Api_FreeD3D9Dll();
    // The monitors may change before the device is made again (a new
    // resolution, a display plugged in): the next start reads them anew.
    Graphics_ReleaseDisplayInfo();
    return 0;
}

// The shader archive stays unpacked across a restore; the end frees it.
int Graphics_D3D9_EndGraphics() {
    Graphics_D3D9_ShutdownBackEnd();
    Graphics_D3D9_SysMemPools_ReleaseAll();
    Graphics_D3D9_ShaderCode_Free();
    Graphics_D3D9_ModelShaderCode_Free();
    return 0;
}

int Graphics_D3D9_GetShaderModelLevel() {
    if (!GraphicsState.ShadersUsable) return 0;
    return D3D9Objects.VertexShader3 ? SHADER_LEVEL_3 : SHADER_LEVEL_2;
}

int Graphics_D3D9_IsDeviceReady() { return D3D9Api_DeviceExists(); }

int Graphics_D3D9_SetDialogBoxMode(int flag) {
    if (D3D9Objects.Device == nullptr) return 0;
    Graphics_D3D9_EndScene();
    D3D9Api_Get()->SetDialogBoxMode(D3D9Objects.Device, flag);
    return 0;
}

}  // namespace Tovix

// Graph handles and their textures: the entry lookup, the layout of an image
// over texture pieces, the draw pieces of each graph, blank, drawable and
// derived graphs, and the delete and dump callbacks.
#include <cstring>
#include <initializer_list>

#include "TvASyncLoad.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvGraphicsShared.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvSystem.h"
#include "TvWindow.h"

namespace Tovix {

namespace {

// Magenta as 0xRRGGBB: red 255, green 0, blue 255. The two setup initialisers below use it in
// place of the current Screen() colour, so their graphs do not depend on that setting.
constexpr uint32_t DEFAULT_SETUP_TRANSPARENT_COLOR = 0xFF00FF;
// Block formats get piece sizes that are multiples of this edge: it is the smallest piece
// Graphics_Image_ListTextureSizes hands out for them, and a single piece is rounded up to it.
constexpr int BLOCK_EDGE = 4;

using GraphicsShared::Screen;
using GraphicsShared::RoundUpTo4;
using GraphicsShared::GraphRecordOf;
using GraphicsShared::WaitWhileInactive;

}  // namespace

// ---------------------------------------------------------------------------
// Entry lookup.

GRAPH_HANDLE* Graphics_GetGraphEntry(int handle, void* asyncData) {
    // An invalid handle is turned away before any waiting. A null asyncData means the caller is
    // not a loader job and may wait; a loader job passes its own data and gets the record as it
    // stands, loaded or not.
    if (GraphRecordOf(handle) == nullptr) return nullptr;
    // Every draw asks: while no graph loads, the answer needs no lock.
    if (asyncData == nullptr && Handle_TypeHasPendingLoads(HANDLE_TYPE_GRAPH) == 1 &&
        Handle_IsASyncLoading(handle) == 1) {
        // If the load still has a queue entry it is processed here and now instead of being waited
        // for. A negative result gives the caller null.
        const int loadDataIndex = Handle_GetASyncLoadDataIndex(handle);
        if (loadDataIndex >= 0 && ASyncLoad_ProcessDataNow(loadDataIndex) < 0) return nullptr;
        Handle_WaitASyncLoad(handle);
    }
    // The record is looked up a second time because the load may have resized it or marked it for
    // deletion, so a pointer taken before the wait must not be used.
    return GraphRecordOf(handle);
}

int Graphics_IsGraphReady(int handle) { return Graphics_GetGraphEntry(handle, nullptr) != nullptr ? 1 : 0; }

// Accepts the front and back screens, shadow maps and graphs. Either output pointer may be null,
// and on failure neither output is written. For a graph still loading, the lookup waits, so the
// size is final.
int Graphics_QueryGraphSize(int handle, int* width, int* height) {
    int w = 0, h = 0;
    if (handle == GRAPHICS_SCREEN_FRONT || handle == GRAPHICS_SCREEN_BACK) {
        w = Screen().Width;
        h = Screen().Height;
    } else if (Handle_GetType(handle) == HANDLE_TYPE_SHADOWMAP && handle >= 0) {
        const SHADOWMAP_HANDLE* shadowMap = Graphics_GetShadowMapEntry(handle, nullptr);
        if (shadowMap == nullptr) return -1;
        w = shadowMap->Width;
        h = shadowMap->Height;
    } else {
        const GRAPH_HANDLE* graph = Graphics_GetGraphEntry(handle, nullptr);
        if (graph == nullptr) return -1;
        w = graph->Width;
        h = graph->Height;
    }
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    return 0;
}

// Gives the size of the first texture piece, which can exceed the graph. With power-of-two
// textures and a limit of 1024, a 100x100 image reports 128x128. A software graph has no pieces
// and reports its own size, and an image split over several pieces reports only the first one.
int Graphics_GetGraphTextureSize(int handle, int* width, int* height) {
    if (handle >= 0 && Handle_GetType(handle) == HANDLE_TYPE_SHADOWMAP) return Graphics_QueryGraphSize(handle, width, height);
    const GRAPH_HANDLE* graph = Graphics_GetGraphEntry(handle, nullptr);
    if (graph == nullptr) return -1;
    int w = graph->Width, h = graph->Height;
    const GRAPH_SHARED_IMAGE* shared = graph->Shared;
    if (shared != nullptr && shared->Format.HardwareTexture && shared->PieceCount > 0) {
        w = shared->Pieces[0].TextureWidth;
        h = shared->Pieces[0].TextureHeight;
    }
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    return 0;
}

// The table's count is read only once the table is initialised; before that the answer is 0.
int Graphics_GetGraphHandleCount() {
    const HANDLE_TYPE_TABLE& table = HandleTables[HANDLE_TYPE_GRAPH];
    return table.Initialised ? table.Count : 0;
}

// True only for a hardware texture with a multisample count. Graphics_Image_SetupFormatDesc fills
// that count in for drawable hardware graphs alone, so other graphs answer 0, as does a handle
// without an image.
int Graphics_Image_HasTextureOption(int handle) {
    const GRAPH_HANDLE* graph = Graphics_GetGraphEntry(handle, nullptr);
    if (graph == nullptr || graph->Shared == nullptr) return 0;
    const GRAPH_FORMAT_DESC& format = graph->Shared->Format;
    return format.HardwareTexture && format.MultiSampleCount != 0 ? 1 : 0;
}

int Graphics_DeleteGraphHandle(int handle) { return Handle_Delete(handle); }

// Returns 1 to spare the graph. The Keep mark is ignored during shutdown, so kept graphs are let
// go then too.
int Graphics_KeepGraphOnDeleteAll(HANDLE_HEADER* record) {
    const auto* graph = reinterpret_cast<const GRAPH_HANDLE*>(record);
    return graph->Keep && !GraphicsState.ShuttingDown ? 1 : 0;
}

// Uses the plain record lookup, so setting the flag does not wait for a graph that is still
// loading. Any nonzero flag is stored as 1.
int Graphics_SetGraphDeleteOnDeviceReset(int handle, int flag) {
    GRAPH_HANDLE* graph = GraphRecordOf(handle);
    if (graph == nullptr) return -1;
    graph->DeleteOnDeviceReset = flag != 0 ? 1 : 0;
    return 0;
}

// Stores the caller's pointer itself, not a copy of the int. The int must outlive the graph, or be
// replaced by another pointer or null, because Graphics_Image_OnDeleteGraph writes 1 through it.
// It is cleared here so that a 1 seen later means the graph is gone.
int Graphics_SetGraphLostFlagPointer(int handle, int* flag) {
    GRAPH_HANDLE* graph = Graphics_GetGraphEntry(handle, nullptr);
    if (graph == nullptr) return -1;
    graph->LostFlag = flag;
    if (flag != nullptr) *flag = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Create parameters.

int Graphics_Image_InitGraphCreateParams(GRAPH_CREATE_PARAMS* params) {
    *params = GRAPH_CREATE_PARAMS{};
    // The values read from Screen() are taken at this moment; changing those settings later does
    // not affect parameters already filled in.
    params->TransparentColor = Screen().TransparentColor;
    params->TransColorAlpha = 1;
    params->BlendImage = Screen().CreateBlendImage;
    params->ManagedTexture = 1;
    params->DrawableDepth = 1;
    params->NoAlphaFile = Screen().NoAlphaFile;
    params->NoPalette = Screen().NoPalette;
    params->Keep = Screen().KeepGraphs;
    return 0;
}

int Graphics_Image_InitGraphSetupParams(GRAPH_CREATE_PARAMS* params, int bits, int alpha, int transColorAlpha) {
    *params = GRAPH_CREATE_PARAMS{};
    // Unlike Graphics_Image_InitGraphCreateParams, nothing here comes from Screen(): the caller
    // states depth and alpha, and the rest is fixed, so the same arguments always give the same
    // parameters.
    params->TransparentColor = DEFAULT_SETUP_TRANSPARENT_COLOR;
    params->ColorBits = bits;
    params->AlphaChannel = alpha;
    params->TransColorAlpha = transColorAlpha;
    params->ManagedTexture = 1;
    params->MipLevels = 1;
    params->NoAlphaFile = 1;
    return 0;
}

int Graphics_Image_InitRenderTargetSetupParams(GRAPH_CREATE_PARAMS* params, int bits, int alpha) {
    *params = GRAPH_CREATE_PARAMS{};
    params->TransparentColor = DEFAULT_SETUP_TRANSPARENT_COLOR;
    params->ColorBits = bits;
    // Alpha is stored twice because it is read in two places: hardware drawable formats take
    // DrawableAlpha, while Graphics_Image_CreateBlankGraph passes AlphaChannel on as the alpha of
    // the image, which a software image uses.
    params->AlphaChannel = alpha;
    params->DrawableAlpha = alpha;
    params->Drawable = 1;
    params->MipLevels = 1;
    params->NoAlphaFile = 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Texture formats.

int Graphics_Image_SetupFormatDesc(GRAPH_FORMAT_DESC* desc, const GRAPH_CREATE_PARAMS* params, int width, int height,
                                   int alpha, int paletteFlag, int paletteBits, int blockKind, int mipCount) {
    *desc = GRAPH_FORMAT_DESC{};
    // The description is built in layers: common fields first, then the drawable or ordinary
    // choice, then the software or hardware rules. Later steps override earlier ones, so their
    // order matters.
    const bool hardware = GraphicsState.HardwareInUse != 0;
    desc->HardwareTexture = hardware ? 1 : 0;
    desc->ManagedTexture = uint8_t(params->ManagedTexture);
    desc->CubeMap = uint8_t(params->CubeMap);
    desc->BlockKind = uint8_t(blockKind);
    // A mipCount of -1 means the caller has no count of its own and the one in params applies. A
    // count of 0 from either source becomes 1, the base level alone.
    int mips = mipCount != -1 ? mipCount : params->MipLevels;
    desc->MipLevels = uint8_t(mips == 0 ? 1 : mips);
    if (params->Drawable) {
        desc->Drawable = 1;
        desc->AlphaChannel = uint8_t(params->DrawableAlpha);
        desc->MipLevels = 1;
    } else {
        desc->AlphaChannel = uint8_t(alpha);
        desc->TransColorAlpha = uint8_t(params->TransColorAlpha);
        desc->BlendImage = uint8_t(params->BlendImage);
    }
    const int screenBits = Graphics_QueryColorBits();
    // Software graphs have no block formats, cube maps, mip levels, multisampling or separate
    // channels, so whatever was set above for them is cleared before returning.
    if (!hardware) {
        desc->BlockKind = 0;
        desc->ColorBits = uint8_t(params->ColorBits != 0 ? params->ColorBits : screenBits);
        desc->PaletteImage = uint8_t(paletteFlag);
        desc->ChannelCount = desc->ChannelBits = desc->TransColorAlpha = desc->FloatChannels = 0;
        desc->SoftwareImage = 1;
        desc->ManagedTexture = 0;
        desc->CubeMap = 0;
        // Every software graph but a blend image can be drawn into.
        desc->Drawable = desc->BlendImage ? 0 : 1;
        desc->MipLevels = 0;
        desc->MultiSampleCount = desc->MultiSampleQuality = 0;
        return 0;
    }
    int bits = params->ColorBits;
    // With no depth requested, an image whose alpha is 1 gets 32 bits; otherwise the graph follows
    // the screen depth.
    if (bits == 0) bits = alpha == 1 ? 32 : screenBits;
    desc->ColorBits = uint8_t(bits);
    desc->ChannelCount = uint8_t(params->ChannelCount);
    // ChannelBits counts only together with a channel count here. Otherwise
    // Graphics_Image_GetTextureFormatIndex would take a leftover value above 8 for a 16-bit
    // channel format.
    desc->ChannelBits = uint8_t(params->ChannelCount > 0 ? params->ChannelBits : 0);
    desc->FloatChannels = uint8_t(params->FloatChannels);
    desc->SoftwareImage = 0;
    // A real alpha channel takes precedence over alpha made from the transparent colour; the two
    // are never both set in a hardware description.
    if (desc->AlphaChannel) desc->TransColorAlpha = 0;
    // A blend image is forced to 32 bits with alpha, whatever depth was asked for.
    if (desc->BlendImage) {
        desc->ColorBits = 32;
        desc->TransColorAlpha = 0;
        desc->AlphaChannel = 1;
        desc->Drawable = 0;
    }
    // Drawable graphs have their own mip, channel and float parameters, which replace the ordinary
    // ones set above. ChannelBits is taken even without a channel count, so a drawable graph with
    // 16 bits per channel reaches format 38.
    if (desc->Drawable) {
        desc->MipLevels = uint8_t(params->DrawableMipLevels > 1 ? params->DrawableMipLevels : 1);
        desc->ChannelCount = uint8_t(params->DrawableChannelCount);
        desc->ChannelBits = uint8_t(params->ChannelBits);
        desc->FloatChannels = uint8_t(params->DrawableFloat);
        desc->MultiSampleCount = uint8_t(params->MultiSampleCount);
        desc->MultiSampleQuality = uint8_t(params->MultiSampleQuality);
        desc->ManagedTexture = 0;
    }
    // Palette depth comes last so that it overrides the depths chosen above. A value of 4 stays 4
    // and anything else becomes 8; the format index recognises palette images by these two depths.
    if (paletteFlag) desc->ColorBits = uint8_t(paletteBits == 4 ? 4 : 8);
    desc->PaletteImage = uint8_t(paletteFlag);
    return 0;
}

namespace {

// One or two channels: 8-bit, 16-bit, 16-bit float, 32-bit float at base,
// base + 1, base + 2, base + 3.
int ChannelFormatIndex(const GRAPH_FORMAT_DESC* d, int base, int integerLimit, int floatLimit) {
    // The bits compared are those of one channel when ChannelBits is given, else the whole pixel,
    // for which the limit doubles with two channels. Two integer channels with ColorBits 16
    // compare 16 < 32 and give base; with ColorBits 32 they give base + 1.
    const bool byChannel = d->ChannelBits != 0;
    const int b = byChannel ? d->ChannelBits : d->ColorBits;
    const int scale = byChannel || d->ChannelCount == 1 ? 1 : 2;
    if (d->FloatChannels) return base + (b < floatLimit * scale ? 2 : 3);
    return base + (b < integerLimit * scale ? 0 : 1);
}

// Four float channels: 16-bit float at base, 32-bit at base + 1.
int FloatFormatIndex(const GRAPH_FORMAT_DESC* d, int base) {
    // Without ChannelBits the pixel depth decides: only 128, four times 32, selects the 32-bit
    // format. Any other depth falls back to 16-bit float.
    if (d->ChannelBits == 0) return d->ColorBits == 128 ? base + 1 : base;
    return d->ChannelBits < 32 ? base : base + 1;
}

}  // namespace

// The first match wins, so the order of tests is part of the result: block kind, one or two
// channels, palette depth, then drawable before ordinary formats. A four-channel description
// passes the channel tests and is settled by its float flag and channel bits. Kind 1 gives 12, and
// kind 11 gives 22.
int Graphics_Image_GetTextureFormatIndex(const GRAPH_FORMAT_DESC* d) {
    if (d->BlockKind >= 1 && d->BlockKind <= 11) return 11 + d->BlockKind;
    if (d->ChannelCount == 1) return ChannelFormatIndex(d, d->Drawable ? 41 : 27, 16, 32);
    if (d->ChannelCount == 2) return ChannelFormatIndex(d, d->Drawable ? 45 : 31, 16, 32);
    if (d->ColorBits == 4) return d->AlphaChannel ? 2 : d->TransColorAlpha ? 4 : 0;
    if (d->ColorBits == 8) return d->AlphaChannel ? 3 : d->TransColorAlpha ? 5 : 1;
    // Drawable formats have their own indices. A 32-bit drawable graph with alpha gives 37, while
    // the same description without Drawable gives 9. Depth 16 matters only for drawable graphs
    // without alpha, as the alpha test comes first.
    if (d->Drawable) {
        if (d->FloatChannels) return FloatFormatIndex(d, 39);
        if (d->ChannelBits > 8) return 38;
        if (d->AlphaChannel || d->TransColorAlpha) return 37;
        return d->ColorBits == 16 ? 35 : 36;
    }
    if (d->FloatChannels) return FloatFormatIndex(d, 25);
    if (d->ChannelBits > 8) return 24;
    if (d->ColorBits == 16) return d->AlphaChannel ? 8 : d->TransColorAlpha ? 10 : 6;
    // Every depth other than 4, 8 and 16 ends here and is treated as 32 bits.
    return d->AlphaChannel ? 9 : d->TransColorAlpha ? 11 : 7;
}

namespace {

// Indexed by the result of Graphics_Image_GetTextureFormatIndex. The numbers in that function and
// the slots filled in BuildTextureFormatTable must be changed together.
PIXEL_FORMAT TextureFormatTable[GRAPH_TEXTURE_FORMAT_COUNT];
bool TextureFormatTableBuilt = false;

// Describes a format by channel count and width, with all colour masks zero. Four channels of 16
// bits make a 64-bit pixel.
void SetupChannels(PIXEL_FORMAT* f, int channels, int bits, int isFloat) {
    PixelFormat_Setup(f, channels * bits, 0, 0, 0, 0, channels, bits, isFloat);
}

// Later entries are copies of earlier ones, so each source must be filled before it is copied.
void BuildTextureFormatTable() {
    PIXEL_FORMAT* t = TextureFormatTable;
    PixelFormat_Setup(&t[6], 16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0);
    PixelFormat_Setup(&t[7], 32, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0);
    PixelFormat_Setup(&t[8], 16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0, 0, 0);
    PixelFormat_Setup(&t[9], 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, 0, 0);
    // One bit of alpha, at the top, is enough here: this is the 16-bit format for a transparent
    // colour, where a pixel is either shown or not. The 16-bit format with an alpha channel, index
    // 8, has four bits per channel instead.
    PixelFormat_Setup(&t[10], 16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0, 0, 0);
    // At 32 bits the transparent colour and the alpha channel share one layout, with eight bits of
    // alpha.
    t[11] = t[9];
    // Block formats take the masks of the 32-bit alpha format and add their kind. ColorBits is the
    // average storage per pixel: 4 for kind 1 and 8 for the others.
    for (int kind = 1; kind <= 11; ++kind) {
        PIXEL_FORMAT& f = t[11 + kind];
        f = t[9];
        f.Kind = uint8_t(kind);
        f.ColorBits = uint8_t(kind == 1 ? 4 : 8);
    }
    SetupChannels(&t[24], 4, 16, 0);
    SetupChannels(&t[25], 4, 16, 1);
    SetupChannels(&t[26], 4, 32, 1);
    // Base 27 holds the one-channel formats and base 31 the two-channel ones. The order within
    // each group of four must match the offsets ChannelFormatIndex returns.
    for (int base : {27, 31}) {
        const int channels = base == 27 ? 1 : 2;
        SetupChannels(&t[base], channels, 8, 0);
        SetupChannels(&t[base + 1], channels, 16, 0);
        SetupChannels(&t[base + 2], channels, 16, 1);
        SetupChannels(&t[base + 3], channels, 32, 1);
    }
    // Drawable formats repeat ordinary layouts under their own indices: 35 to 37 from 6, 7 and 9,
    // then 38 to 40 from 24 to 26, and 41 to 48 from 27 to 34.
    t[35] = t[6];
    t[36] = t[7];
    t[37] = t[9];
    for (int i = 0; i < 3; ++i) t[38 + i] = t[24 + i];
    for (int i = 0; i < 8; ++i) t[41 + i] = t[27 + i];
    TextureFormatTableBuilt = true;
}

}  // namespace

// The table is filled on the first call. The pointer returned leads into that static table, so it
// stays valid and must not be freed; an index outside the table gives null.
const PIXEL_FORMAT* Graphics_Image_BuildTextureColorFormatTable(int index) {
    if (!TextureFormatTableBuilt) BuildTextureFormatTable();
    if (index < 0 || index >= GRAPH_TEXTURE_FORMAT_COUNT) return nullptr;
    return &TextureFormatTable[index];
}

// All fields not set here stay zero, so only the plain 16-bit and 32-bit formats can result: 6 to
// 11, or 35 to 37 when drawable. Alpha with bits32 and no drawable gives 9.
const PIXEL_FORMAT* Graphics_Image_GetTextureColorFormat(int alpha, int transColorAlpha, int bits32, int drawable) {
    GRAPH_FORMAT_DESC desc{};
    desc.AlphaChannel = uint8_t(alpha);
    desc.TransColorAlpha = uint8_t(transColorAlpha);
    desc.ColorBits = uint8_t(bits32 ? 32 : 16);
    desc.Drawable = uint8_t(drawable);
    return Graphics_Image_BuildTextureColorFormatTable(Graphics_Image_GetTextureFormatIndex(&desc));
}

// ---------------------------------------------------------------------------
// The texture layout.

int Graphics_Image_ListTextureSizes(int size, int16_t* sizes, int maxSize, int blockFlag) {
    // Splits one axis of an image into texture sizes and returns how many there are, or -1 if the
    // size is not positive or needs too many pieces. A maxSize of 0 or less means the device's own
    // limit.
    const int limit = maxSize > 0 ? maxSize : GraphicsState.MaxTextureWidth;
    const int minimum = blockFlag ? BLOCK_EDGE : 1;
    int pieces[GRAPH_MAX_PIECES_PER_AXIS];
    int count = 0;
    auto append = [&](int piece) {
        if (count == GRAPH_MAX_PIECES_PER_AXIS) return false;
        pieces[count++] = piece;
        return true;
    };
    if (limit <= 0 || size <= 0) return -1;
    // A device that takes any size needs just one piece, as long as it fits. An axis above the
    // limit is split into halved sizes below, even on such a device.
    if (!Graphics_TexturesMustBePowerOfTwo() && size <= limit) {
        append(blockFlag ? RoundUpTo4(size) : size);
    } else if (size <= minimum) {
        append(minimum);
    } else {
        // Halves the limit until it is no larger than the axis. If the next size up still fits the
        // limit, one piece is enough: for 100 with a limit of 1024, e stops at 64 and the piece is
        // 128.
        int e = limit;
        while (e > minimum && e > size) e /= 2;
        if (2 * e <= limit) {
            append(e < size ? 2 * e : e);
        } else {
            // Takes the largest piece that fits, then smaller ones for the rest. With a limit of
            // 1024, an axis of 1200 becomes 1024, 128, 32 and 16, provided that many pieces are
            // allowed.
            int left = size;
            for (;;) {
                if (!append(e)) return -1;
                left -= e;
                // Stops early when the rest would fill more than three quarters of another piece
                // this size; the last piece is doubled instead. For 1500 the pieces are 1024 and
                // 256, and as the remaining 220 exceeds 192, the 256 becomes 512. A piece already
                // at the limit cannot be doubled, hence the first test.
                if (left <= 0 || (e < limit && left > 3 * e / 4)) break;
                while (e > left && e > minimum) e /= 2;
            }
            if (left > 0) pieces[count - 1] = 2 * e;
            // Merges two equal pieces at the end when the doubled size is allowed. This happens at
            // the block minimum: 1029 with blockFlag and a limit of 1024 gives 1024, 4, 4, which
            // becomes 1024, 8.
            if (count >= 2 && pieces[count - 1] == pieces[count - 2] && limit >= 2 * pieces[count - 1]) {
                pieces[count - 2] *= 2;
                count -= 1;
            }
        }
    }
    // With a null sizes array only the count is returned.
    if (sizes != nullptr) {
        for (int i = 0; i < count; ++i) sizes[i] = int16_t(pieces[i]);
    }
    return count;
}

namespace {

// Holds the layout until the number of pieces is known, since the shared image is allocated for
// exactly that many. Entry i of each array belongs to the same piece.
struct PIECE_LAYOUT {
    int Count;
    int X[GRAPH_MAX_TEXTURE_PIECES], Y[GRAPH_MAX_TEXTURE_PIECES];
    int Width[GRAPH_MAX_TEXTURE_PIECES], Height[GRAPH_MAX_TEXTURE_PIECES];
};

bool AddPiece(PIECE_LAYOUT* layout, int x, int y, int width, int height) {
    if (layout->Count == GRAPH_MAX_TEXTURE_PIECES) return false;
    const int i = layout->Count++;
    layout->X[i] = x;
    layout->Y[i] = y;
    layout->Width[i] = width;
    layout->Height[i] = height;
    return true;
}

// Rows of pieces, y outer, x inner; on a device that takes only square
// textures each oblong piece keeps its first square and the others follow
// after the existing pieces. False when the layout holds too many pieces.
bool LayOutPieces(PIECE_LAYOUT* layout, int width, int height, int maxSize, int blockFlag, bool drawable) {
    int16_t widths[GRAPH_MAX_PIECES_PER_AXIS], heights[GRAPH_MAX_PIECES_PER_AXIS];
    const int columns = Graphics_Image_ListTextureSizes(width, widths, maxSize, blockFlag);
    const int rows = Graphics_Image_ListTextureSizes(height, heights, maxSize, blockFlag);
    // The product is checked before any piece is added, so the AddPiece calls in the loops below
    // cannot run out of room. A drawable graph must fit in a single texture, as it is bound as one
    // render target.
    if (columns <= 0 || rows <= 0 || columns * rows > GRAPH_MAX_TEXTURE_PIECES) return false;
    if (drawable && columns * rows > 1) return false;
    layout->Count = 0;
    int y = 0;
    for (int j = 0; j < rows; ++j) {
        int x = 0;
        for (int i = 0; i < columns; ++i) {
            AddPiece(layout, x, y, widths[i], heights[j]);
            x += widths[i];
        }
        y += heights[j];
    }
    if (!GraphicsState.SquareTextures) return true;
    // The count is fixed before the loop so that the squares appended below are not themselves
    // visited.
    const int laidOut = layout->Count;
    for (int p = 0; p < laidOut; ++p) {
        const int w = layout->Width[p], h = layout->Height[p];
        if (w == h) continue;
        // A 256x64 piece has side 64 and three extra squares: it shrinks to 64x64 in place, and
        // the others go in at x + 64, x + 128 and x + 192. A tall piece is cut the same way along
        // y.
        const int side = w < h ? w : h;
        const int extra = (w < h ? h : w) / side - 1;
        layout->Width[p] = layout->Height[p] = side;
        for (int k = 1; k <= extra; ++k) {
            const int x = w > h ? layout->X[p] + k * side : layout->X[p];
            const int yy = w > h ? layout->Y[p] : layout->Y[p] + k * side;
            if (!AddPiece(layout, x, yy, side, side)) return false;
        }
    }
    return true;
}

int Min(int a, int b) { return a < b ? a : b; }

GRAPH_SHARED_IMAGE* AllocateSharedImage(int pieceCount) {
    // One zeroed block holds the image, then its pieces, then the backend pointers of all pieces,
    // so a single Memory_Free releases everything. A software image passes 0 pieces and gets the
    // header alone.
    const size_t bytes = sizeof(GRAPH_SHARED_IMAGE) + size_t(pieceCount) * sizeof(GRAPH_TEXTURE_PIECE) +
                         size_t(pieceCount) * GRAPH_BACKEND_TEXTURE_SLOTS * sizeof(void*);
    auto* image = static_cast<GRAPH_SHARED_IMAGE*>(Memory_AllocZeroed(bytes, __FILE__, __LINE__));
    if (image == nullptr) return nullptr;
    image->Pieces = reinterpret_cast<GRAPH_TEXTURE_PIECE*>(image + 1);
    auto* backend = reinterpret_cast<void**>(image->Pieces + pieceCount);
    // Each piece owns its own run of slots: piece 0 starts at slot 0 and piece 1 at
    // GRAPH_BACKEND_TEXTURE_SLOTS.
    for (int i = 0; i < pieceCount; ++i) image->Pieces[i].BackendTexture = backend + i * GRAPH_BACKEND_TEXTURE_SLOTS;
    image->PieceCount = pieceCount;
    return image;
}

int SetupSoftwareImage(GRAPH_SHARED_IMAGE* image, int width, int height, int alpha) {
    const GRAPH_FORMAT_DESC& f = image->Format;
    // A blend image is kept as a single grey value per pixel and needs neither transparent colour
    // nor alpha.
    if (f.BlendImage) {
        if (MemImg_Setup(&image->Image, width, height, -1, 0, MEMIMG_KIND_GREY8, 0, 0, 0, nullptr) != 0) {
            Log_AddTextUTF16(u"ブレンド画像用メモリイメージの作成に失敗しました\n");
            return -1;
        }
        return 0;
    }
    const bool bits16 = f.ColorBits == 16;
    const int kind = bits16 ? MEMIMG_KIND_RGB565 : MEMIMG_KIND_XRGB8888;
    // For software graphs this field holds a GRAPH_SOFT_FORMAT value, not an index into the
    // texture format table.
    image->TextureFormatIndex =
        bits16 ? (alpha ? GRAPH_SOFT_FORMAT_16_ALPHA : GRAPH_SOFT_FORMAT_16)
               : (alpha ? GRAPH_SOFT_FORMAT_32_ALPHA : GRAPH_SOFT_FORMAT_32);
    const uint32_t r = (image->TransparentColor >> 16) & 255, g = (image->TransparentColor >> 8) & 255,
                   b = image->TransparentColor & 255;
    // The transparent colour is converted to the pixel format of the image, so that it can be
    // compared with stored pixels. A palette image gets a fixed value instead, since its pixels
    // are not colours.
    const uint32_t transparent =
        f.PaletteImage ? 0xFFFFu
                       : ColorCode_FromRgbaForFormat(MemImg_GetKindColorData(kind, 0, 0), int(r), int(g), int(b), 255);
    if (MemImg_Setup(&image->Image, width, height, -1, transparent, kind, f.PaletteImage, alpha, 1, nullptr) != 0) {
        Log_AddTextUTF16(u"メモリイメージの作成に失敗しました\n");
        return -1;
    }
    return 0;
}

// Any depth other than 24 or 32 gives kind 0.
int DepthKindOf(int depthBits) { return depthBits == 24 ? 1 : depthBits == 32 ? 2 : 0; }

}  // namespace

int Graphics_Image_SetupGraphTextures(const GRAPH_CREATE_PARAMS* params, int handle, int width, int height,
                                      int textureFlag, int alpha, int paletteFlag, int paletteBits, int blockKind,
                                      int mipCount, void* asyncData) {
    // Gives an existing handle its image: format, piece layout, shared image, textures and finally
    // draw pieces. The plain lookup is used because this also runs inside the loader job that is
    // filling this very handle. On failure the handle remains, and its callers delete it or mark
    // it for deletion.
    GRAPH_HANDLE* graph = GraphRecordOf(handle);
    if (graph == nullptr || width <= 0 || height <= 0) return -1;
    GRAPH_FORMAT_DESC desc;
    Graphics_Image_SetupFormatDesc(&desc, params, width, height, alpha, paletteFlag, paletteBits, blockKind, mipCount);
    const bool hardware = GraphicsState.HardwareInUse != 0;
    // Block kinds 1 to 7 need piece sizes in multiples of four; the other kinds are laid out like
    // plain images.
    const int blockFlag = blockKind >= 1 && blockKind <= 7 ? 1 : 0;

    PIECE_LAYOUT layout{};
    PIECE_LAYOUT* pieces = &layout;
    if (hardware) {
        // An external texture already exists at its own size, so it is taken as one piece without
        // splitting or rounding. A software graph skips this whole step and has no pieces.
        if (params->ExternalTexture != 0) {
            AddPiece(pieces, 0, 0, width, height);
        } else if (!LayOutPieces(pieces, width, height, params->MaxTextureSize, blockFlag, desc.Drawable != 0)) {
            Log_AddFormatUTF16(u"テクスチャの分割数が多すぎます( %dx%d )\n", width, height);
            return -1;
        }
    }
    GRAPH_SHARED_IMAGE* image = AllocateSharedImage(pieces->Count);
    if (image == nullptr) {
        Log_AddTextUTF16(u"グラフィックのオリジナル画像データ保存用メモリの確保に失敗しました\n");
        return -1;
    }
    // The block is zeroed and 0 is not the mark for "no movie", so -1 must be set here;
    // ReleaseSharedImage deletes any other value as a handle.
    image->Movie = -1;
    image->Format = desc;
    image->TransparentColor = params->TransparentColor;
    image->ExternalTexture = params->ExternalTexture;
    image->Width = width;
    image->Height = height;
    // The image is attached with one reference before the textures are made. If a later step
    // fails, deleting the handle then finds the image and releases it.
    image->ReferenceCount = 1;
    graph->Shared = image;
    graph->Keep = params->Keep;
    graph->ImageX = graph->ImageY = 0;
    graph->ImageXF = graph->ImageYF = 0.0f;
    graph->Width = width;
    graph->Height = height;
    graph->WidthF = float(width);
    graph->HeightF = float(height);

    if (hardware) {
        image->TextureFormatIndex = Graphics_Image_GetTextureFormatIndex(&desc);
        image->MipLevels = desc.MipLevels;
        for (int i = 0; i < pieces->Count; ++i) {
            GRAPH_TEXTURE_PIECE& piece = image->Pieces[i];
            piece.X = pieces->X[i];
            piece.Y = pieces->Y[i];
            piece.TextureWidth = pieces->Width[i];
            piece.TextureHeight = pieces->Height[i];
            // The used size is the part of the texture the image covers. For a width of 1500, the
            // second piece starts at 1024 in a 512 texture and uses 476. On a device with square
            // textures a piece may lie wholly past the image; its used size is then zero or less,
            // and Graphics_Image_SetupDrawPieces passes over it.
            piece.UsedWidth = Min(piece.TextureWidth, width - piece.X);
            piece.UsedHeight = Min(piece.TextureHeight, height - piece.Y);
        }
        // Depth belongs to drawable graphs only, and must be recorded before the textures are
        // created from this image.
        if (desc.Drawable && params->DrawableDepth) {
            image->DepthBuffer = 1;
            image->DepthBufferKind = DepthKindOf(params->DepthBits);
        }
        if (Graphics_Hw_CreateGraphTexture(image, asyncData) == -1) return -1;
    } else if (SetupSoftwareImage(image, width, height, alpha) != 0) {
        return -1;
    }
    return Graphics_Image_SetupDrawPieces(handle, 0, asyncData);
}

// ---------------------------------------------------------------------------
// Draw pieces.

namespace {

struct AXIS_PART {
    float Start, TextureStart, Length;
};

// The part of a piece [piece, piece + used) a graph span [graph, graph +
// length) shows, relative to the graph and to the piece's texture.
AXIS_PART OverlapOnAxis(float piece, float used, float graph, float length) {
    // Take a graph span from 1000, 100 long, over pieces [0, 1024) and [1024, 1500). The first
    // gives start 0, texture start 1000 and length 24; the second gives start 24, texture start 0
    // and length 76. The lengths add up to the span again.
    AXIS_PART part;
    if (piece > graph) {
        part.Start = piece - graph;
        part.TextureStart = 0.0f;
        part.Length = used;
        if (piece + used > graph + length) part.Length = graph + length - piece;
    } else {
        part.Start = 0.0f;
        part.TextureStart = graph - piece;
        part.Length = length;
        if (graph + length > piece + used) part.Length = piece + used - graph;
    }
    return part;
}

// Integer width of a float part: the fraction dropped counts as a pixel when
// above 0.01, and the part stays inside the piece's used size.
int IntegerLength(float textureStart, float length, int used) {
    // Counts from the whole pixel the part starts in. Texture start 2.5 and length 3 end 3.5
    // pixels after pixel 2, so the width is 4; if the piece uses only 5 pixels, it is cut to 3.
    const int start = int(textureStart);
    const float end = textureStart + length - float(start);
    int whole = int(end);
    if (end - float(whole) > 0.01f) whole += 1;
    if (start + whole > used) whole = used - start;
    return whole;
}

void SetCorners(GRAPH_DRAW_PIECE* p, const GRAPH_HANDLE* graph) {
    const GRAPH_TEXTURE_PIECE* t = p->TexturePiece;
    const float xs[2] = {p->XF, p->XF + p->WidthF}, ys[2] = {p->YF, p->YF + p->HeightF};
    // Texture coordinates divide by the full texture size, not the used size: 100 pixels in a 128
    // texture end at 0.78125.
    const float us[2] = {p->TextureXF / float(t->TextureWidth), (p->TextureXF + p->WidthF) / float(t->TextureWidth)};
    const float vs[2] = {p->TextureYF / float(t->TextureHeight),
                         (p->TextureYF + p->HeightF) / float(t->TextureHeight)};
    for (int c = 0; c < 4; ++c) {
        // Bit 0 of the corner number picks left or right and bit 1 top or bottom, so the order is
        // top left, top right, bottom left, bottom right.
        const int ix = c & 1, iy = c >> 1;
        p->Corners[c] = {xs[ix], ys[iy], us[ix], vs[iy]};
        // Marks corners on or above the diagonal from the graph's bottom left to its top right. In
        // a 100x50 graph drawn from one piece, the limit is 50 at x = 0 and 0 at x = 100, so only
        // the bottom right corner gets 0.
        const float limit = graph->HeightF - xs[ix] * graph->HeightF / graph->WidthF;
        p->CornerOnDiagonal[c] = ys[iy] <= limit ? 1 : 0;
    }
}

}  // namespace

int Graphics_Image_SetupDrawPieces(int handle, int floatFlag, void* asyncData) {
    // Rebuilds the draw pieces from the graph's position and size within its shared image, so it
    // must run again whenever those change. A loader job takes the record directly, since waiting
    // would mean waiting for itself.
    GRAPH_HANDLE* graph = asyncData != nullptr ? GraphRecordOf(handle) : Graphics_GetGraphEntry(handle, nullptr);
    if (graph == nullptr || graph->Shared == nullptr) return -1;
    GRAPH_SHARED_IMAGE* image = graph->Shared;
    if (!image->Format.HardwareTexture) {
        // A software graph draws through a view of its part of the image. The old view is released
        // first, so repeated calls do not leave one behind.
        MemImg_Release(&graph->View);
        MemImg_MakeSubImage(&graph->View, &image->Image, graph->ImageX, graph->ImageY, graph->Width, graph->Height);
        return 0;
    }
    const float gx = floatFlag ? graph->ImageXF : float(graph->ImageX);
    const float gy = floatFlag ? graph->ImageYF : float(graph->ImageY);
    const float gw = floatFlag ? graph->WidthF : float(graph->Width);
    const float gh = floatFlag ? graph->HeightF : float(graph->Height);
    // The overlapping pieces are gathered before anything is written, because their number decides
    // whether the record must grow. Touching edges do not count as overlap, so no piece of zero
    // width is chosen.
    int selected[GRAPH_MAX_TEXTURE_PIECES];
    int count = 0;
    for (int i = 0; i < image->PieceCount; ++i) {
        const GRAPH_TEXTURE_PIECE& t = image->Pieces[i];
        const bool overlapX = float(t.X) < gx + gw && gx < float(t.X + t.UsedWidth);
        const bool overlapY = float(t.Y) < gy + gh && gy < float(t.Y + t.UsedHeight);
        if (overlapX && overlapY) selected[count++] = i;
    }
    if (count == 0) {
        Log_AddTextUTF16(u"テクスチャ描画情報の作成に失敗しました\n");
        return -1;
    }
    // The record has room for GRAPH_INLINE_DRAW_PIECES entries at its end, and only a larger count
    // needs a resize. A record that is already big enough is left as it is.
    if (count > GRAPH_INLINE_DRAW_PIECES) {
        const int bytes = int(sizeof(GRAPH_HANDLE) + (count - GRAPH_INLINE_DRAW_PIECES) * sizeof(GRAPH_DRAW_PIECE));
        if (graph->Header.RecordBytes < bytes && Handle_ResizeInfo(handle, bytes) != 0) {
            Log_AddTextUTF16(u"画像描画情報格納用メモリの確保に失敗しました\n");
            return -1;
        }
        // Resizing can move the record, so the old pointer must not be used past this point. The
        // image pointer stays good, as the shared image is a separate allocation.
        graph = GraphRecordOf(handle);
    }
    graph->DrawPieceCount = count;
    for (int k = 0; k < count; ++k) {
        GRAPH_TEXTURE_PIECE* t = &image->Pieces[selected[k]];
        GRAPH_DRAW_PIECE* p = &graph->DrawPieces[k];
        p->TexturePiece = t;
        const AXIS_PART x = OverlapOnAxis(float(t->X), float(t->UsedWidth), gx, gw);
        const AXIS_PART y = OverlapOnAxis(float(t->Y), float(t->UsedHeight), gy, gh);
        p->XF = x.Start;
        p->YF = y.Start;
        p->TextureXF = x.TextureStart;
        p->TextureYF = y.TextureStart;
        p->WidthF = x.Length;
        p->HeightF = y.Length;
        p->X = int(x.Start);
        p->Y = int(y.Start);
        p->TextureX = int(x.TextureStart);
        p->TextureY = int(y.TextureStart);
        // A float graph may start or end inside a pixel, so its integer size is rounded by
        // IntegerLength. Otherwise all the values are whole numbers and a cast loses nothing.
        if (floatFlag) {
            p->Width = IntegerLength(x.TextureStart, x.Length, t->UsedWidth);
            p->Height = IntegerLength(y.TextureStart, y.Length, t->UsedHeight);
        } else {
            p->Width = int(x.Length);
            p->Height = int(y.Length);
        }
        // Reads the float position and size of the piece, so it comes after they are stored.
        SetCorners(p, graph);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Blank and drawable graphs.

namespace {

// The caller already holds the handle when a queued job fails, so the failure is recorded in the
// handle and a delete is requested instead of returning -1 to it. The load count drops last, so
// that anyone waiting on it finds the result already stored.
int FinishLoaderJob(int handle, int result) {
    if (GRAPH_HANDLE* graph = GraphRecordOf(handle)) {
        graph->Header.OwnerValue = result;
        if (result < 0) graph->Header.DeleteRequest = 1;
    }
    Handle_DecASyncLoadCount(handle);
    return result;
}

// Travels to the loader as raw bytes, so it must stay free of pointers and of members that need a
// constructor.
struct BLANK_GRAPH_ARGS {
    int32_t Handle, Width, Height, TextureFlag, PaletteFlag, PaletteBits, Alpha;
};

int SetupBlankGraph(const GRAPH_CREATE_PARAMS* params, const BLANK_GRAPH_ARGS& a, void* asyncData) {
    // Passes block kind 0, for no block format, and mip count -1, so that the count in params is
    // used.
    return Graphics_Image_SetupGraphTextures(params, a.Handle, a.Width, a.Height, a.TextureFlag ? 0 : 1, a.Alpha,
                                             a.PaletteFlag, a.PaletteBits, 0, -1, asyncData);
}

// Gives the callback the typed signature that the load data expects; the public function takes a
// void pointer.
void CreateBlankGraphOnLoader(ASYNC_LOAD_DATA* data) { Graphics_Image_CreateBlankGraphASyncCallback(data); }

}  // namespace

int Graphics_Image_CreateBlankGraphASyncCallback(void* loadData) {
    auto* data = static_cast<ASYNC_LOAD_DATA*>(loadData);
    const uint8_t* packed = ASyncLoad_GetDataBuffer(data);
    int offset = 0, bytes = 0;
    GRAPH_CREATE_PARAMS params;
    // The structures come out in the order Graphics_Image_CreateBlankGraph packed them, parameters
    // first and arguments second. Changing one side means changing the other.
    std::memcpy(&params, ASyncLoad_UnpackStruct(packed, &offset, &bytes), sizeof params);
    BLANK_GRAPH_ARGS a;
    std::memcpy(&a, ASyncLoad_UnpackStruct(packed, &offset, &bytes), sizeof a);
    // Passing the load data as asyncData tells the setup it runs inside a loader job, so it does
    // not wait for the handle it is filling.
    return FinishLoaderJob(a.Handle, SetupBlankGraph(&params, a, data));
}

// Works in one of three ways: at once on the calling thread, at once inside a loader job that is
// already running, or queued for the loader. Returns the new handle, or -1 with the handle deleted
// again.
int Graphics_Image_CreateBlankGraph(const GRAPH_CREATE_PARAMS* params, int width, int height, int textureFlag,
                                    int paletteFlag, int paletteBits, int asyncFlag, void* asyncData) {
    WaitWhileInactive(asyncData);
    const int handle = Handle_Add(HANDLE_TYPE_GRAPH, asyncData != nullptr ? 1 : 0, -1);
    if (handle == -1) return -1;
    const BLANK_GRAPH_ARGS a{handle, width, height, textureFlag, paletteFlag, paletteBits, params->AlphaChannel};
    // A call from within a loader job is not queued a second time, even when asyncFlag is set. The
    // handle was then added with a load count, which is dropped here on success and failure alike.
    if (!asyncFlag || asyncData != nullptr) {
        const int result = SetupBlankGraph(params, a, asyncData);
        if (asyncData != nullptr) Handle_DecASyncLoadCount(handle);
        if (result == 0) return handle;
        Handle_Delete(handle);
        return -1;
    }
    // Packing into null only adds up the size. The second pass below must pack the same structures
    // in the same order, or the buffer would not match.
    int bytes = 0;
    ASyncLoad_PackStruct(nullptr, &bytes, params, sizeof *params);
    ASyncLoad_PackStruct(nullptr, &bytes, &a, sizeof a);
    ASYNC_LOAD_DATA* data = ASyncLoad_AllocData(bytes);
    if (data != nullptr) {
        int offset = 0;
        ASyncLoad_PackStruct(ASyncLoad_GetDataBuffer(data), &offset, params, sizeof *params);
        ASyncLoad_PackStruct(ASyncLoad_GetDataBuffer(data), &offset, &a, sizeof a);
        data->Callback = CreateBlankGraphOnLoader;
        // Success returns the handle while its image is still to be made. Code that needs the
        // image goes through Graphics_GetGraphEntry, which waits for it.
        if (Handle_QueueASyncLoad(handle, data) == 0) return handle;
    }
    Handle_Delete(handle);
    return -1;
}

int Graphics_Image_CreateEmptyGraph(int width, int height, int textureFlag) {
    GRAPH_CREATE_PARAMS params;
    Graphics_Image_InitGraphCreateParams(&params);
    return Graphics_Image_CreateBlankGraph(&params, width, height, textureFlag, 0, 0, System_GetUseASyncLoadFlag(),
                                           nullptr);
}

// Alpha in a drawable graph needs hardware; without it the call fails before a handle is made. The
// size must also fit one texture, as LayOutPieces refuses to split drawable graphs.
int Graphics_Image_CreateDrawableScreen(int width, int height, int alpha) {
    if (alpha && !GraphicsState.HardwareInUse) return -1;
    GRAPH_CREATE_PARAMS params;
    Graphics_Image_InitGraphCreateParams(&params);
    params.Drawable = 1;
    params.DrawableAlpha = alpha;
    return Graphics_Image_CreateBlankGraph(&params, width, height, 1, 0, 0, System_GetUseASyncLoadFlag(), nullptr);
}

// ---------------------------------------------------------------------------
// Derived graphs.

int Graphics_DeriveGraphCore(int target, int floatFlag, int x, float xf, int y, float yf, int width, float widthf,
                             int height, float heightf, int source, void* asyncData) {
    // The target must be a fresh handle: its Shared pointer is overwritten below without releasing
    // an image it might already hold.
    GRAPH_HANDLE* to = asyncData != nullptr ? GraphRecordOf(target) : Graphics_GetGraphEntry(target, nullptr);
    GRAPH_HANDLE* from = asyncData != nullptr ? GraphRecordOf(source) : Graphics_GetGraphEntry(source, nullptr);
    if (to == nullptr || from == nullptr || from->Shared == nullptr) return -1;
    to->Shared = from->Shared;
    // Both graphs now share one image, and the count keeps it alive when the source is deleted
    // first. If a later step fails, deleting the target gives this reference back.
    to->Shared->ReferenceCount += 1;
    Graphics_Image_SetRestoreName(target, nullptr, 0, 0, 0, source, asyncData);
    // Both records are looked up again, so the rest does not rely on pointers taken before the
    // call above.
    to = GraphRecordOf(target);
    from = GraphRecordOf(source);
    if (to == nullptr || from == nullptr) return -1;
    to->SourceX = from->SourceX + x;
    to->SourceY = from->SourceY + y;
    to->SourceXF = from->SourceXF + xf;
    to->SourceYF = from->SourceYF + yf;
    // Positions add up, because the source may itself be derived: a graph at x 20 of one that
    // starts at 100 starts at 120 in the shared image.
    to->ImageX = from->ImageX + x;
    to->ImageY = from->ImageY + y;
    to->ImageXF = from->ImageXF + xf;
    to->ImageYF = from->ImageYF + yf;
    to->Width = width;
    to->Height = height;
    to->WidthF = widthf;
    to->HeightF = heightf;
    to->Keep = from->Keep;
    return Graphics_Image_SetupDrawPieces(target, floatFlag, asyncData);
}

// The top left corner must lie inside the source, or the call fails; a size that reaches past the
// edge is cut instead. From a source 100 wide, x 80 and width 50 give a width of 20. Integer and
// float values are checked and cut separately, since both are stored whatever floatFlag says.
int Graphics_DeriveGraphClipped(int target, int floatFlag, int x, float xf, int y, float yf, int width, float widthf,
                                int height, float heightf, int source, void* asyncData) {
    const GRAPH_HANDLE* from = asyncData != nullptr ? GraphRecordOf(source) : Graphics_GetGraphEntry(source, nullptr);
    if (from == nullptr) return -1;
    if (x < 0 || y < 0 || x >= from->Width || y >= from->Height) return -1;
    if (xf < 0.0f || yf < 0.0f || xf >= from->WidthF || yf >= from->HeightF) return -1;
    if (x + width > from->Width) width = from->Width - x;
    if (xf + widthf > from->WidthF) widthf = from->WidthF - xf;
    if (y + height > from->Height) height = from->Height - y;
    if (yf + heightf > from->HeightF) heightf = from->HeightF - yf;
    return Graphics_DeriveGraphCore(target, floatFlag, x, xf, y, yf, width, widthf, height, heightf, source, asyncData);
}

int Graphics_DeriveGraphF(int floatFlag, int x, float xf, int y, float yf, int width, float widthf, int height,
                          float heightf, int source, void* asyncData) {
    const int handle = Handle_Add(HANDLE_TYPE_GRAPH, asyncData != nullptr ? 1 : 0, -1);
    if (handle == -1) return -1;
    const int result = Graphics_DeriveGraphClipped(handle, floatFlag, x, xf, y, yf, width, widthf, height, heightf,
                                                   source, asyncData);
    // Inside a loader job the new handle was added with a load count, which must drop whether or
    // not the derivation worked.
    if (asyncData != nullptr) Handle_DecASyncLoadCount(handle);
    if (result == 0) return handle;
    Handle_Delete(handle);
    return -1;
}

// The float values repeat the integer ones, so both sets describe the same rectangle and pass the
// same checks.
int Graphics_DeriveGraph(int x, int y, int width, int height, int source) {
    return Graphics_DeriveGraphF(0, x, float(x), y, float(y), width, float(width), height, float(height), source,
                                 nullptr);
}

// ---------------------------------------------------------------------------
// Delete and dump callbacks.

namespace {

// Each graph on the image gives back one reference and only the last frees anything. With an
// original and two derived graphs, the third deletion releases the pixels, whatever the order.
void ReleaseSharedImage(GRAPH_SHARED_IMAGE* image) {
    if (--image->ReferenceCount > 0) return;
    if (image->Movie != -1) Handle_Delete(image->Movie);
    if (image->Format.HardwareTexture) {
        Graphics_Hw_ReleaseGraphTexture(image);
    } else {
        MemImg_Release(&image->Image);
    }
    // Must come last: the pieces and their backend pointers live in this same block and are needed
    // for the release above.
    Memory_Free(image);
}

// A render target that shows the graph goes back to the front screen (the
// draw screen) or to none.
void LeaveRenderTargets(int handle) {
    DRAW_SETTINGS& d = GraphicsState.Draw;
    // Slot 0 is looked at even when no render target is counted, since it stands for the draw
    // screen.
    const int targets = GraphicsState.RenderTargetCount > 0 ? GraphicsState.RenderTargetCount : 1;
    for (int slot = 0; slot < targets && slot < GRAPHICS_RENDER_TARGETS; ++slot) {
        if (d.RenderTargets[slot] != handle) continue;
        if (slot == 0) {
            // Slot 0 must always have somewhere to draw, so it is switched to the front screen;
            // the further slots are simply emptied.
            Graphics_SelectDrawScreen(GRAPHICS_SCREEN_FRONT);
        } else if (GraphicsState.HardwareInUse) {
            d.RenderTargets[slot] = -1;
            d.RenderTargetSurfaces[slot] = 0;
            d.RenderTargetMips[slot] = 0;
            Graphics_Hw_UpdateAlphaTargetFlag();
            Graphics_Hw_SetRenderTarget(slot, -1, 0, 0);
        }
    }
}

}  // namespace

// The order matters: render targets let go of the graph while its texture still exists, and a
// software view is released before the image it was made from.
int Graphics_Image_OnDeleteGraph(HANDLE_HEADER* record) {
    auto* graph = reinterpret_cast<GRAPH_HANDLE*>(record);
    LeaveRenderTargets(record->Handle);
    if (graph->Shared != nullptr) {
        if (!graph->Shared->Format.HardwareTexture) MemImg_Release(&graph->View);
        ReleaseSharedImage(graph->Shared);
        graph->Shared = nullptr;
    }
    Graphics_Image_KeepRestoreSource(nullptr, record->Handle, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                     0, nullptr, nullptr, 0, 0, 0, -1, nullptr);
    // Tells the owner of the flag that the graph is gone. The pointer set with
    // Graphics_SetGraphLostFlagPointer must still be valid here.
    if (graph->LostFlag != nullptr) *graph->LostFlag = 1;
    return 0;
}

// Reads the record directly without waiting for a load, so a graph still loading is logged with
// the values it has so far. A graph with no restore source or no file name shows "None".
void Graphics_Image_DumpGraph(HANDLE_HEADER* record) {
    const auto* graph = reinterpret_cast<const GRAPH_HANDLE*>(record);
    const GRAPH_RESTORE_SOURCE* source = graph->RestoreSource;
    const char16_t* file = source != nullptr && source->FileName != nullptr ? source->FileName : u"None";
    Log_AddFormatWide(u"Handle:0x%08x Size:%dx%d UsePos:%d,%d File:%s", unsigned(record->Handle), graph->Width,
                      graph->Height, graph->ImageX, graph->ImageY, file);
}

}  // namespace Tovix

// Pass planning, work textures, pass targets and the result copy of the
// hardware filter layer: what both Direct3D back ends decide alike.
#include "TvGraphFilterHwPlan.h"

#include <algorithm>
#include <climits>

#include "TvGraphicsBackend.h"
#include "TvHandle.h"
#include "TvLog.h"

namespace Tovix {

// Works out how many passes a filter call needs, where each pass writes and which rectangle is
// finally brought to the destination, while the back end lends the drawing as callbacks. For each
// pass the source and target handles are resolved first, then a target is chosen, and a source in
// several pieces is joined in a work texture. Work textures live in these two tables between
// calls, found by format, size exponents and slot. The tables must be set to -1 before the first
// lookup, because a zero entry would be tried as a cached handle.
int32_t FilterWorkTexturesD3D9[FILTER_WORK_D3D9_COUNT];
int32_t FilterWorkTexturesD3D11[FILTER_WORK_D3D11_COUNT];

namespace {

// One row of the pass-planning table: the pass count and work-image flag of
// each column. Direct3D 9 keeps a work image in every case.
struct PASS_ROW {
    int32_t D3D9Count;
    int32_t D3D11Count, D3D11Work;
    int32_t SoftCount, SoftWork;
};

constexpr PASS_ROW PASS_ROW_BLEND{1, 1, 0, 1, 0};
constexpr PASS_ROW PASS_ROW_GAUSS{2, 2, 1, 2, 1};
constexpr PASS_ROW PASS_ROW_HSB{2, 1, 0, 1, 0};
// With three passes and the work flag set, passes 0 and 2 write the pass target (or slot 1) and
// pass 1 writes work slot 0, so neighbouring passes never share a texture.
constexpr PASS_ROW PASS_ROW_SSAO{1, 3, 1, 1, 0};
constexpr PASS_ROW PASS_ROW_OTHER{1, 1, 0, 1, 0};
constexpr int HSB_ABSOLUTE_HUE = 1;  // one Direct3D 9 pass locks the hue

// IsBlend is tested before Type, so a blend call takes the blend row whatever number its Type
// holds.
const PASS_ROW& RowOf(const FILTER_INFO* info) {
    if (info->IsBlend) return PASS_ROW_BLEND;
    switch (info->Type) {
        case FILTER_GAUSS: return PASS_ROW_GAUSS;
        case FILTER_HSB:
        case FILTER_HSB + FILTER_PREMULTIPLIED_OFFSET: return PASS_ROW_HSB;
        case FILTER_SSAO: return PASS_ROW_SSAO;
        default: return PASS_ROW_OTHER;
    }
}

// Compares the row's address, not its contents, so the plain and the premultiplied HSB types both
// match and a blend call never does.
bool IsHsb(const FILTER_INFO* info) { return &RowOf(info) == &PASS_ROW_HSB; }

// The key is a mixed-radix number: float flag, width exponent, height exponent, slot. For float
// flag 0, 256 x 100 and slot 1 the exponents are 8 and 7, giving (8 * 18 + 7) * 2 + 1 = 303. Each
// part is range-checked first, since one part out of range would land on another texture's entry.
int IndexOf(int floatFlag, int width, int height, int slot) {
    const int we = Filter_WorkTextureExponent(width), he = Filter_WorkTextureExponent(height);
    if (we < 0 || he < 0 || (floatFlag != 0 && floatFlag != 1) || slot < 0 || slot >= FILTER_WORK_SLOT_COUNT)
        return -1;
    return ((floatFlag * FILTER_WORK_EXPONENT_COUNT + we) * FILTER_WORK_EXPONENT_COUNT + he) *
               FILTER_WORK_SLOT_COUNT + slot;
}

void LogWorkTextureFailure(int width, int height) {
    Log_AddFormatUTF16(u"作業用描画可能テクスチャの作成に失敗しました Size:%dx%d\n", width, height);
}

// The size a failed lookup reports: the power of two where there is one.
int ReportedSize(int size) {
    // A size past the tables has no exponent and is logged as it is; 100 is logged as 128, the
    // size that would have been created.
    const int exponent = Filter_WorkTextureExponent(size);
    return exponent < 0 ? size : 1 << exponent;
}

int CreateWorkTexture(int floatFlag, int bitsPerChannel, int width, int height) {
    GRAPH_CREATE_PARAMS params;
    Graphics_Image_InitRenderTargetSetupParams(&params, 32, 1);
    if (floatFlag) {
        params.DrawableFloat = 1;
        params.FloatChannels = 1;
        // With a bit count of 0 the channel count and depth stay as the parameter setup left them.
        // For a graph without float channels the bit count is ignored altogether.
        if (bitsPerChannel != 0) {
            params.DrawableChannelCount = 4;
            params.ChannelCount = 4;
            params.ChannelBits = bitsPerChannel;
        }
    }
    return Graphics_Image_CreateBlankGraph(&params, width, height, 1, 0, 0, 0, nullptr);
}

// A resolved end of a pass: its graph record, or a shadow map, or the screen.
struct PASS_END {
    GRAPH_HANDLE* Graph = nullptr;
    bool ShadowMap = false;
    bool Screen = false;
    int FloatFlag = 0;
    int Bits = 0;
};

// Only 32 selects the separate 32-bit-float block of the Direct3D 9 table, so work textures made
// for a shadow map stay in the ordinary float block.
constexpr int SHADOW_MAP_CHANNEL_BITS = 16;

// Tries the screen, then a graph, then a shadow map, and fills in the format that a work texture
// standing in for this end must have. The screen is accepted only where the caller allows it,
// which is for the target and not for the source.
bool ResolveEnd(int handle, bool screenAllowed, PASS_END* end) {
    if (screenAllowed && handle == GRAPHICS_SCREEN_BACK) {
        end->Screen = true;
        end->Bits = Graphics_QueryColorBits();
        return true;
    }
    if (GRAPH_HANDLE* graph = Graphics_GetGraphEntry(handle, nullptr)) {
        end->Graph = graph;
        // A graph without a shared image still resolves, with float flag and bits left at 0.
        if (graph->Shared != nullptr) {
            end->FloatFlag = graph->Shared->Format.FloatChannels;
            end->Bits = graph->Shared->Format.ChannelBits;
        }
        return true;
    }
    if (Graphics_GetShadowMapEntry(handle, nullptr) != nullptr) {
        end->ShadowMap = true;
        end->FloatFlag = 1;
        end->Bits = SHADOW_MAP_CHANNEL_BITS;
        return true;
    }
    return false;
}

// True when graph coordinates and texture coordinates agree, so a pass can sample the texture
// directly. A single piece that starts elsewhere in its texture fails the test, and a graph with
// no pieces passes it.
bool IsOneTexture(const GRAPH_HANDLE* graph) {
    if (graph->DrawPieceCount > 1) return false;
    return graph->DrawPieceCount == 0 || (graph->DrawPieces[0].TextureX == 0 && graph->DrawPieces[0].TextureY == 0);
}

// The screen comes out as not drawable here because it has no graph record;
// Filter_ChoosePassTarget therefore checks TargetIsScreen as well.
bool IsDrawable(const PASS_END& end) {
    return end.ShadowMap || (end.Graph != nullptr && end.Graph->Shared != nullptr && end.Graph->Shared->Format.Drawable);
}

// The destination graph's right or bottom edge; no limit without a graph
// record (the screen and shadow maps clip their own draws).
int64_t ResultEdge(const FILTER_INFO* info, bool across) {
    // The limit is 64-bit so that it can be compared with position plus size before anything is
    // narrowed to 32 bits.
    if (info->DestRecord == nullptr) return INT32_MAX;
    return across ? info->DestRecord->Width : info->DestRecord->Height;
}

// A scaled result larger than its source needs a work texture that holds it.
void WidenForScaledResult(const FILTER_INFO* info, int* width, int* height) {
    // Passes draw at the destination position even in a work texture, so the position counts
    // towards the size. A 256 x 256 source scaled to 600 x 300 at (10, 0) needs 610 x 300. The
    // sums are made in 64 bits and capped at INT_MAX, a size the exponent lookup then refuses.
    if (info->ScaledWidth <= 0 || info->ScaledHeight <= 0) return;
    *width = int(std::min<int64_t>(std::max<int64_t>(*width, int64_t(info->DestX) + info->ScaledWidth), INT_MAX));
    *height = int(std::min<int64_t>(std::max<int64_t>(*height, int64_t(info->DestY) + info->ScaledHeight), INT_MAX));
}

}  // namespace

FILTER_PASS_PLAN Filter_PlanPasses(int api, const FILTER_INFO* info, const FILTER_PARAMS* params, int shadersUsable) {
    const PASS_ROW& row = RowOf(info);
    FILTER_PASS_PLAN plan{};
    if (api == GRAPHICS_API_D3D9) {
        // The hue type is read only for HSB on Direct3D 9; no other case touches params.
        plan.PassCount = IsHsb(info) && params->HsbHueType == HSB_ABSOLUTE_HUE ? 1 : row.D3D9Count;
        if (!shadersUsable) plan.PassCount = 1;
        plan.WorkImageFlag = 1;
    } else if (api == GRAPHICS_API_D3D11) {
        plan = {row.D3D11Count, row.D3D11Work};
    } else {
        plan = {row.SoftCount, row.SoftWork};
    }
    // A result that lands away from its source origin raises the work flag on every back end, even
    // where the row has 0.
    if (info->DestX != info->SourceX1 || info->DestY != info->SourceY1) plan.WorkImageFlag = 1;
    return plan;
}

int Filter_WorkTextureExponent(int size) {
    if (size < 0) return -1;
    // Sizes 0 and 1 give 0, 100 gives 7 and 131072 gives 17. For 131073 the loop ends at 18, which
    // is turned into -1.
    int exponent = 0;
    while (exponent <= FILTER_WORK_MAX_EXPONENT && (1 << exponent) < size) ++exponent;
    return exponent <= FILTER_WORK_MAX_EXPONENT ? exponent : -1;
}

int Filter_WorkTextureIndexD3D9(int floatFlag, int bitsPerChannel, int width, int height, int slot) {
    const int index = IndexOf(floatFlag, width, height, slot);
    if (index < 0) return -1;
    const int float32 = floatFlag == 1 && bitsPerChannel == 32 ? 1 : 0;
    // The 32-bit-float flag sits between the float flag and the exponents.
    const int perFloat32 = FILTER_WORK_EXPONENT_COUNT * FILTER_WORK_EXPONENT_COUNT * FILTER_WORK_SLOT_COUNT;
    // IndexOf has already placed the float flag above this block of 648 entries, so the remainder
    // strips it before both flags are put back. A 32-bit float texture of 256 x 100 in slot 1 has
    // index 951, remainder 303 and final index 3 * 648 + 303 = 2247.
    const int withinFloat = index % perFloat32;
    return (floatFlag * 2 + float32) * perFloat32 + withinFloat;
}

int Filter_WorkTextureIndexD3D11(int floatFlag, int width, int height, int slot) {
    return IndexOf(floatFlag, width, height, slot);
}

void Filter_ClearWorkTextures() {
    // This forgets the handles without deleting the graphs they name.
    for (int32_t& entry : FilterWorkTexturesD3D9) entry = -1;
    for (int32_t& entry : FilterWorkTexturesD3D11) entry = -1;
}

int Filter_GetWorkTextureAt(const FILTER_WORK_TABLE* table, int index, int floatFlag, int bitsPerChannel, int width,
                            int height) {
    // The index must have been computed from this same width and height: a valid index is what
    // guarantees that both exponents used for the shifts below are not negative.
    if (index < 0 || index >= table->Count) {
        // A size past the tables is refused, never looked up.
        LogWorkTextureFailure(ReportedSize(width), ReportedSize(height));
        return -1;
    }
    int32_t& entry = table->Entries[index];
    // The handle must still resolve to a graph; otherwise the entry is filled again below.
    if (entry >= 0 && Graphics_GetGraphEntry(entry, nullptr) != nullptr) return entry;
    const int w = 1 << Filter_WorkTextureExponent(width), h = 1 << Filter_WorkTextureExponent(height);
    entry = CreateWorkTexture(floatFlag, bitsPerChannel, w, h);
    if (entry < 0) {
        entry = -1;
        LogWorkTextureFailure(w, h);
        return -1;
    }
    // What is registered is the address of the table element itself, so the table must outlive the
    // graphs it names.
    Handle_SetLostFlagPointer(entry, &entry);
    return entry;
}

FILTER_PASS_CHOICE Filter_ChoosePassTarget(const FILTER_INFO* info, const FILTER_PASS_ENDS* ends) {
    // A work texture is needed when the pass would write the handle it reads or a target that
    // cannot be drawn to. A shadow map source or a screen target rules this out, though not the
    // intermediate case below.
    const bool toWork = !ends->SourceIsShadowMap && !ends->TargetIsScreen &&
                        (ends->SameHandle || !ends->TargetIsDrawable);
    // Parity counts back from the end: with two passes pass 0 is intermediate, with three it is
    // pass 1. The last pass never matches, so a single pass is unaffected by the flag.
    const bool intermediate = info->WorkImageFlag == 1 && info->PassIndex % 2 == info->PassCount % 2;
    FILTER_PASS_CHOICE choice{};
    // Only the first pass can meet a source in pieces that needs joining; later passes leave the
    // source as it is.
    choice.CopySource = !ends->SourceIsShadowMap && info->PassIndex == 0 && !ends->SourceIsOneTexture ? 1 : 0;
    choice.WholeSourceSize = choice.CopySource;
    if (intermediate) {
        // The copy always gets the slot the target does not use, so a pass never samples the
        // texture it is writing, even when both have the same format and size.
        choice.TargetSlot = 0;
        choice.CopySlot = 1;
    } else if (toWork) {
        choice.TargetSlot = 1;
        choice.CopySlot = 0;
    } else {
        choice.TargetSlot = -1;
        choice.CopySlot = 0;
    }
    return choice;
}

int Filter_PreparePassTargetWith(const FILTER_PASS_DEVICE* device, FILTER_INFO* info, int* passSource,
                                 int* passTarget) {
    PASS_END source, target;
    // Both handles are resolved before either output is written, so a failure here leaves the
    // caller's values untouched.
    if (!ResolveEnd(*passSource, false, &source) || !ResolveEnd(info->PassTarget, true, &target)) return -1;
    FILTER_PASS_ENDS ends{};
    ends.SourceIsShadowMap = source.ShadowMap;
    ends.SourceIsOneTexture = source.Graph == nullptr || IsOneTexture(source.Graph);
    ends.TargetIsScreen = target.Screen;
    ends.TargetIsDrawable = IsDrawable(target);
    // A target the pass also reads as its second texture counts as the
    // source: the pass writes a work texture and the result copy brings it.
    ends.SameHandle = *passSource == info->PassTarget || (info->SideGraph >= 0 && info->SideGraph == info->PassTarget);
    const FILTER_PASS_CHOICE choice = Filter_ChoosePassTarget(info, &ends);
    *passTarget = info->PassTarget;
    if (choice.TargetSlot >= 0) {
        int w = 0, h = 0;
        // The pass will read the joined copy, so the graph's full size counts and not that of the
        // texture behind one piece. A pieced source always has a graph record, which makes the
        // access valid.
        if (choice.WholeSourceSize) {
            w = source.Graph->Width;
            h = source.Graph->Height;
        } else if (Graphics_GetGraphTextureSize(*passSource, &w, &h) != 0) {
            return -1;
        }
        WidenForScaledResult(info, &w, &h);
        *passTarget = device->GetWorkTexture(target.FloatFlag, target.Bits, w, h, choice.TargetSlot);
        if (*passTarget < 0) return -1;
    }
    if (choice.CopySource) {
        // The copy takes the source's format, whereas the target work texture above takes the
        // target's. The source handle is replaced only once every piece has been copied.
        const int copy = device->GetWorkTexture(source.FloatFlag, source.Bits, source.Graph->Width,
                                                source.Graph->Height, choice.CopySlot);
        if (copy < 0 || device->CopyPieces(*passSource, copy) != 0) return -1;
        *passSource = copy;
    }
    return 0;
}

int Filter_WalkDrawPieces(int sourceGraph, FILTER_PIECE_COPY copy, void* context) {
    const GRAPH_HANDLE* graph = Graphics_GetGraphEntry(sourceGraph, nullptr);
    if (graph == nullptr) return -1;
    // A graph without pieces succeeds without a single callback. A piece 64 wide at texture x 16
    // and graph x 128 is read from 16 to 80 and placed from 128 to 192.
    for (int i = 0; i < graph->DrawPieceCount; ++i) {
        const GRAPH_DRAW_PIECE& piece = graph->DrawPieces[i];
        const int32_t fromRect[4] = {piece.TextureX, piece.TextureY, piece.TextureX + piece.Width,
                                     piece.TextureY + piece.Height};
        const int32_t toRect[4] = {piece.X, piece.Y, piece.X + piece.Width, piece.Y + piece.Height};
        if (piece.TexturePiece == nullptr || copy(&piece, fromRect, toRect, context) != 0) return -1;
    }
    return 0;
}

void Filter_ResultRect(const FILTER_INFO* info, int32_t* rect) {
    // A divisor of 0 or less counts as 1. A source 100 wide with divisor 4 and destination x 20
    // gives a right edge of 20 + 100 / 4 = 45.
    const int divisor = info->ScaleDivisor > 0 ? info->ScaleDivisor : 1;
    rect[0] = info->DestX;
    rect[1] = info->DestY;
    // Both scaled sizes must be positive for this branch, and the divisor is then ignored. A
    // result 300 wide at x 500 on a destination 640 wide ends at 640, not 800.
    if (info->ScaledWidth > 0 && info->ScaledHeight > 0) {
        // A scaled result is as large as asked, cut at the destination's edge.
        rect[2] = int32_t(std::min<int64_t>(int64_t(info->DestX) + info->ScaledWidth, ResultEdge(info, true)));
        rect[3] = int32_t(std::min<int64_t>(int64_t(info->DestY) + info->ScaledHeight, ResultEdge(info, false)));
        return;
    }
    rect[2] = info->DestX + (info->SourceX2 - info->SourceX1) / divisor;
    rect[3] = info->DestY + (info->SourceY2 - info->SourceY1) / divisor;
}

int Filter_CopyResultCommon(const FILTER_INFO* info, int lastTarget, int lastResult) {
    if (lastResult < 0 || lastTarget == info->PassTarget) return 0;
    int32_t rect[4];
    Filter_ResultRect(info, rect);
    // The rectangle's left and top are passed again as the destination position, because the last
    // pass drew its result at the same coordinates it has in the destination.
    Graphics_CopyScreenRectToGraphCore(lastTarget, 0, 0, rect[0], rect[1], rect[2], rect[3], rect[0], rect[1],
                                       info->PassTarget);
    return 0;
}

}  // namespace Tovix

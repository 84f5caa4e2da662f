// The Direct3D 11 back end's formats: the texture format of every image kind,
// probed on the device at start-up, the depth formats, the format names of
// the log and the CPU-side pixel format of each texture format.
#include "TvBaseImage.h"
#include "TvD3D11.h"
#include "TvLog.h"

namespace Tovix {

namespace {

// Asks the device which formats it can use and records the answers in D3D11State, as one texture
// format per row number and one triple per depth kind. For textures, each line of FormatRows goes
// through Probe, then takes its fall-back if nothing was accepted, and LogRow reports the outcome;
// a fall-back may copy an earlier row, so the order of the lines matters. Depth kinds build on
// each other in the same way, from 16 bits up. The device must exist before either setup function
// runs. The last part is independent of the probing: it maps a texture format to a CPU-side pixel
// description, built on first use.
constexpr uint32_t NEED_TEXTURE = D3D11_FORMAT_SUPPORT_TEXTURE2D_;
// Both bits are demanded together, so a format that can be sampled but not drawn into is refused
// for the drawable rows.
constexpr uint32_t NEED_TARGET = D3D11_FORMAT_SUPPORT_TEXTURE2D_ | D3D11_FORMAT_SUPPORT_RENDER_TARGET_;
// Row 0 is a real row, so "no row" has to be a negative number.
constexpr int NO_ROW = -1;

// How a row's outcome is written to the log.
enum ROW_LOG : int {
    ROW_LOG_NAME,  // the success line with the chosen format's name, or the failure line
    ROW_LOG_WORD,  // the line with " <name> です" or "使えません"
    ROW_LOG_FIXED,  // the success line as it stands
};

// One line of the probing table. A line is settled by the first accepted candidate, else by the
// value of FallbackRow, else by Fallback. When the last is 0 the row stays at 0, which is DXGI's
// unknown format and means that the device offers nothing for this kind.
struct FORMAT_ROW {
    // Index into D3D11State.TextureFormats, not the position in this table: the numbers jump from
    // 18 to 24.
    int Row;
    // A line may fill all four places, as rows 29 and 43 do, and then has no closing 0. Later
    // candidates may be wider than the kind asked for: row 27 wants one 8-bit channel but accepts
    // two or four channels when R8 is refused.
    uint32_t Candidates[4];  // tried in order; 0 ends the list
    uint32_t Need;
    uint32_t Fallback;  // stored when no candidate is accepted
    // Takes precedence over Fallback. It must name a row that stands earlier in the table, or one
    // below PLAIN_ROWS, because its value is read while the table is still being filled.
    int FallbackRow;  // or the value of this row, when not NO_ROW
    ROW_LOG Log;
    // A format string with exactly one %s for ROW_LOG_NAME and ROW_LOG_WORD, and with none for
    // ROW_LOG_FIXED, which passes no argument.
    const char16_t* Success;
    const char16_t* Failure;  // null: the success line names the fall-back
};

// clang-format off
constexpr FORMAT_ROW FormatRows[] = {
    {6, {DXGI_FMT_B5G6R5_UNORM, DXGI_FMT_B5G5R5A1_UNORM}, NEED_TEXTURE, DXGI_FMT_R8G8B8A8_UNORM, NO_ROW, ROW_LOG_NAME, u"16bit カラーフォーマットは %s です", nullptr},
    {7, {DXGI_FMT_B8G8R8X8_UNORM}, NEED_TEXTURE, 0, 6, ROW_LOG_NAME, u"32bit カラーフォーマットは %s です", nullptr},
    {8, {DXGI_FMT_B4G4R4A4_UNORM}, NEED_TEXTURE, DXGI_FMT_R8G8B8A8_UNORM, NO_ROW, ROW_LOG_NAME, u"アルファ付き 16bit カラーフォーマットは %s です", nullptr},
    {9, {}, NEED_TEXTURE, DXGI_FMT_R8G8B8A8_UNORM, NO_ROW, ROW_LOG_NAME, u"アルファ付き 32bit カラーフォーマットは %s です", nullptr},
    {10, {DXGI_FMT_B5G5R5A1_UNORM}, NEED_TEXTURE, DXGI_FMT_R8G8B8A8_UNORM, NO_ROW, ROW_LOG_NAME, u"アルファテスト用 16bit カラーフォーマットは %s です", nullptr},
    {11, {}, NEED_TEXTURE, DXGI_FMT_R8G8B8A8_UNORM, NO_ROW, ROW_LOG_NAME, u"アルファテスト用 32bit カラーフォーマットは %s です", nullptr},
    {12, {DXGI_FMT_BC1_UNORM}, NEED_TEXTURE, 0, 10, ROW_LOG_WORD, u"ＤＸＴ１テクスチャフォーマットは%s", nullptr},
    {13, {}, NEED_TEXTURE, 0, 9, ROW_LOG_FIXED, u"ＤＸＴ２テクスチャフォーマットは使えません", nullptr},
    {14, {DXGI_FMT_BC2_UNORM}, NEED_TEXTURE, 0, 9, ROW_LOG_WORD, u"ＤＸＴ３テクスチャフォーマットは%s", nullptr},
    {15, {}, NEED_TEXTURE, 0, 9, ROW_LOG_FIXED, u"ＤＸＴ４テクスチャフォーマットは使えません", nullptr},
    {16, {DXGI_FMT_BC3_UNORM}, NEED_TEXTURE, 0, 9, ROW_LOG_WORD, u"ＤＸＴ５テクスチャフォーマットは%s", nullptr},
    {17, {DXGI_FMT_BC7_UNORM}, NEED_TEXTURE, 0, 9, ROW_LOG_WORD, u"BC7_UNORM テクスチャフォーマットは%s", nullptr},
    {18, {DXGI_FMT_BC7_UNORM_SRGB}, NEED_TEXTURE, 0, 9, ROW_LOG_WORD, u"BC7_UNORM_SRGB テクスチャフォーマットは%s", nullptr},
    {24, {DXGI_FMT_R16G16B16A16_UNORM}, NEED_TEXTURE, 0, NO_ROW, ROW_LOG_NAME, u"ABGR 整数 16 ビット型カラーフォーマットは %s です", u"使用できる ABGR 整数 16 ビット型カラーフォーマットがありませんでした\\n"},
    {25, {DXGI_FMT_R16G16B16A16_FLOAT}, NEED_TEXTURE, 0, NO_ROW, ROW_LOG_NAME, u"ABGR 浮動小数点 16 ビット型カラーフォーマットは %s です", u"使用できるABGR 浮動小数点 16 ビット型カラーフォーマットがありませんでした\\n"},
    {26, {DXGI_FMT_R32G32B32A32_FLOAT, DXGI_FMT_R16G16B16A16_FLOAT}, NEED_TEXTURE, 0, NO_ROW, ROW_LOG_NAME, u"ABGR 浮動小数点 32 ビット型カラーフォーマットは %s です", u"使用できるABGR 浮動小数点 32 ビット型カラーフォーマットがありませんでした\\n"},
    {27, {DXGI_FMT_R8_UNORM, DXGI_FMT_R8G8_UNORM, DXGI_FMT_R8G8B8A8_UNORM}, NEED_TEXTURE, 0, NO_ROW, ROW_LOG_NAME, u"１チャンネル整数 8 ビット型カラーフォーマットは %s です", u"使用できる１チャンネル整数 8 ビット型カラーフォーマットがありませんでした\\n"},
    {28, {DXGI_FMT_R16_UNORM, DXGI_FMT_R16G16_UNORM, DXGI_FMT_R16G16B16A16_UNORM}, NEED_TEXTURE, 0, NO_ROW, ROW_LOG_NAME, u"１チャンネル整数 16 ビット型カラーフォーマットは %s です", u"使用できる１チャンネル整数 16 ビット型カラーフォーマットがありませんでした\\n"},
    {29, {DXGI_FMT_R16_FLOAT, DXGI_FMT_R16G16_FLOAT, DXGI_FMT_R16G16B16A16_FLOAT, DXGI_FMT_R32G32B32A32_FLOAT}, NEED_TEXTURE, 0, NO_ROW, ROW_LOG_NAME, u"１チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です", u"使用できる１チャンネル浮動小数点 16 ビット型カラーフォーマットがありませんでした\\n"},
    {30, {DXGI_FMT_R32_FLOAT, DXGI_FMT_R32G32_FLOAT, DXGI_FMT_R32G32B32A32_FLOAT, DXGI_FMT_R16G16B16A16_FLOAT}, NEED_TEXTURE, 0, NO_ROW, ROW_LOG_NAME, u"１チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です", u"使用できる１チャンネル浮動小数点 32 ビット型カラーフォーマットがありませんでした\\n"},
    {31, {DXGI_FMT_R8G8_UNORM, DXGI_FMT_R8G8B8A8_UNORM}, NEED_TEXTURE, 0, NO_ROW, ROW_LOG_NAME, u"２チャンネル整数 8 ビット型カラーフォーマットは %s です", u"使用できる２チャンネル整数 8 ビット型カラーフォーマットがありませんでした\\n"},
    {32, {DXGI_FMT_R16G16_UNORM, DXGI_FMT_R16G16B16A16_UNORM}, NEED_TEXTURE, 0, NO_ROW, ROW_LOG_NAME, u"２チャンネル整数 16 ビット型カラーフォーマットは %s です", u"使用できる２チャンネル整数 16 ビット型カラーフォーマットがありませんでした\\n"},
    {33, {DXGI_FMT_R16G16_FLOAT, DXGI_FMT_R16G16B16A16_FLOAT, DXGI_FMT_R32G32B32A32_FLOAT}, NEED_TEXTURE, 0, NO_ROW, ROW_LOG_NAME, u"２チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です", u"使用できる２チャンネル浮動小数点 16 ビット型カラーフォーマットがありませんでした\\n"},
    {34, {DXGI_FMT_R32G32_FLOAT, DXGI_FMT_R32G32B32A32_FLOAT, DXGI_FMT_R16G16B16A16_FLOAT}, NEED_TEXTURE, 0, NO_ROW, ROW_LOG_NAME, u"２チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です", u"使用できる２チャンネル浮動小数点 32 ビット型カラーフォーマットがありませんでした\\n"},
    {35, {DXGI_FMT_B5G6R5_UNORM, DXGI_FMT_B8G8R8X8_UNORM, DXGI_FMT_R8G8B8A8_UNORM}, NEED_TARGET, 0, NO_ROW, ROW_LOG_NAME, u"描画用 16bit カラーフォーマットは %s です", u"使用できる 16bit 描画可能カラーフォーマットが見つかりませんでした\n"},
    {36, {DXGI_FMT_B8G8R8X8_UNORM, DXGI_FMT_R8G8B8A8_UNORM}, NEED_TARGET, 0, NO_ROW, ROW_LOG_NAME, u"描画用 32bit カラーフォーマットは %s です", u"使用できる 32bit 描画可能カラーフォーマットが見つかりませんでした\n"},
    {37, {DXGI_FMT_R8G8B8A8_UNORM}, NEED_TARGET, 0, NO_ROW, ROW_LOG_NAME, u"描画用アルファ付き 32bit カラーフォーマットは %s です", u"使用できるアルファ付き 32bit 描画可能カラーフォーマットが見つかりませんでした\n"},
    {38, {DXGI_FMT_R16G16B16A16_UNORM}, NEED_TARGET, 0, NO_ROW, ROW_LOG_NAME, u"描画用 ABGR 整数 16 ビット型カラーフォーマットは %s です", u"使用できる描画用 ABGR 整数 16 ビット型カラーフォーマットがありませんでした\n"},
    {39, {DXGI_FMT_R16G16B16A16_FLOAT}, NEED_TARGET, 0, NO_ROW, ROW_LOG_NAME, u"描画用 ABGR 浮動小数点 16 ビット型カラーフォーマットは %s です", u"使用できる描画用 ABGR 浮動小数点 16 ビット型カラーフォーマットがありませんでした\n"},
    {40, {DXGI_FMT_R32G32B32A32_FLOAT, DXGI_FMT_R16G16B16A16_FLOAT}, NEED_TARGET, 0, NO_ROW, ROW_LOG_NAME, u"描画用 ABGR 浮動小数点 32 ビット型カラーフォーマットは %s です", u"使用できる描画用 ABGR 浮動小数点 32 ビット型カラーフォーマットがありませんでした\n"},
    {41, {DXGI_FMT_R8_UNORM, DXGI_FMT_R8G8_UNORM, DXGI_FMT_R8G8B8A8_UNORM}, NEED_TARGET, 0, NO_ROW, ROW_LOG_NAME, u"描画用１チャンネル整数 8 ビット型カラーフォーマットは %s です", u"使用できる描画用１チャンネル整数 8 ビット型カラーフォーマットがありませんでした\n"},
    {42, {DXGI_FMT_R16_UNORM, DXGI_FMT_R16G16_UNORM, DXGI_FMT_R16G16B16A16_UNORM}, NEED_TARGET, 0, NO_ROW, ROW_LOG_NAME, u"描画用１チャンネル整数 16 ビット型カラーフォーマットは %s です", u"使用できる描画用１チャンネル整数 16 ビット型カラーフォーマットがありませんでした\n"},
    {43, {DXGI_FMT_R16_FLOAT, DXGI_FMT_R16G16_FLOAT, DXGI_FMT_R16G16B16A16_FLOAT, DXGI_FMT_R32G32B32A32_FLOAT}, NEED_TARGET, 0, NO_ROW, ROW_LOG_NAME, u"描画用１チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です", u"使用できる描画用１チャンネル浮動小数点 16 ビット型カラーフォーマットがありませんでした\n"},
    {44, {DXGI_FMT_R32_FLOAT, DXGI_FMT_R32G32_FLOAT, DXGI_FMT_R32G32B32A32_FLOAT, DXGI_FMT_R16G16B16A16_FLOAT}, NEED_TARGET, 0, NO_ROW, ROW_LOG_NAME, u"描画用１チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です", u"使用できる描画用１チャンネル浮動小数点 32 ビット型カラーフォーマットがありませんでした\n"},
    {45, {DXGI_FMT_R8G8_UNORM, DXGI_FMT_R8G8B8A8_UNORM}, NEED_TARGET, 0, NO_ROW, ROW_LOG_NAME, u"描画用２チャンネル整数 8 ビット型カラーフォーマットは %s です", u"使用できる描画用２チャンネル整数 8 ビット型カラーフォーマットがありませんでした\n"},
    {46, {DXGI_FMT_R16G16_UNORM, DXGI_FMT_R16G16B16A16_UNORM}, NEED_TARGET, 0, NO_ROW, ROW_LOG_NAME, u"描画用２チャンネル整数 16 ビット型カラーフォーマットは %s です", u"使用できる描画用２チャンネル整数 16 ビット型カラーフォーマットがありませんでした\n"},
    {47, {DXGI_FMT_R16G16_FLOAT, DXGI_FMT_R16G16B16A16_FLOAT, DXGI_FMT_R32G32B32A32_FLOAT}, NEED_TARGET, 0, NO_ROW, ROW_LOG_NAME, u"描画用２チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です", u"使用できる描画用２チャンネル浮動小数点 16 ビット型カラーフォーマットがありませんでした\n"},
    {48, {DXGI_FMT_R32G32_FLOAT, DXGI_FMT_R32G32B32A32_FLOAT, DXGI_FMT_R16G16B16A16_FLOAT}, NEED_TARGET, 0, NO_ROW, ROW_LOG_NAME, u"描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です", u"使用できる描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットがありませんでした\n"},
};
// clang-format on

constexpr int PLAIN_ROWS = 6;  // rows 0 to 5 are not probed

// Pairs a format with the text shown for it in the log.
struct FORMAT_NAME {
    uint32_t Format;
    const char16_t* Name;
};
// Covers each format that FormatRows and the depth kinds can choose. A format added there needs an
// entry here too, or the log reports it as unknown although it works.
constexpr FORMAT_NAME FormatNames[] = {
    {DXGI_FMT_R32G32B32A32_FLOAT, u"DXGI_FORMAT_R32G32B32A32_FLOAT"},
    {DXGI_FMT_R16G16B16A16_FLOAT, u"DXGI_FORMAT_R16G16B16A16_FLOAT"},
    {DXGI_FMT_R16G16B16A16_UNORM, u"DXGI_FORMAT_R16G16B16A16_UNORM"},
    {DXGI_FMT_R32G32_FLOAT, u"DXGI_FORMAT_R32G32_FLOAT"},
    {DXGI_FMT_R8G8B8A8_UNORM, u"DXGI_FORMAT_R8G8B8A8_UNORM"},
    {DXGI_FMT_R16G16_FLOAT, u"DXGI_FORMAT_R16G16_FLOAT"},
    {DXGI_FMT_R16G16_UNORM, u"DXGI_FORMAT_R16G16_UNORM"},
    {DXGI_FMT_D32_FLOAT, u"DXGI_FORMAT_D32_FLOAT"},
    {DXGI_FMT_R32_FLOAT, u"DXGI_FORMAT_R32_FLOAT"},
    {DXGI_FMT_D24_UNORM_S8_UINT, u"DXGI_FORMAT_D24_UNORM_S8_UINT"},
    {DXGI_FMT_R8G8_UNORM, u"DXGI_FORMAT_R8G8_UNORM"},
    {DXGI_FMT_R16_FLOAT, u"DXGI_FORMAT_R16_FLOAT"},
    {DXGI_FMT_D16_UNORM, u"DXGI_FORMAT_D16_UNORM"},
    {DXGI_FMT_R16_UNORM, u"DXGI_FORMAT_R16_UNORM"},
    {DXGI_FMT_R8_UNORM, u"DXGI_FORMAT_R8_UNORM"},
    {DXGI_FMT_BC1_UNORM, u"DXGI_FORMAT_BC1_UNORM"},
    {DXGI_FMT_BC2_UNORM, u"DXGI_FORMAT_BC2_UNORM"},
    {DXGI_FMT_BC3_UNORM, u"DXGI_FORMAT_BC3_UNORM"},
    {DXGI_FMT_B5G6R5_UNORM, u"DXGI_FORMAT_B5G6R5_UNORM"},
    {DXGI_FMT_B5G5R5A1_UNORM, u"DXGI_FORMAT_B5G5R5A1_UNORM"},
    {DXGI_FMT_B8G8R8A8_UNORM, u"DXGI_FORMAT_B8G8R8A8_UNORM"},
    {DXGI_FMT_B8G8R8X8_UNORM, u"DXGI_FORMAT_B8G8R8X8_UNORM"},
    {DXGI_FMT_BC7_UNORM, u"DXGI_FORMAT_BC7_UNORM"},
    {DXGI_FMT_BC7_UNORM_SRGB, u"DXGI_FORMAT_BC7_UNORM_SRGB"},
    {DXGI_FMT_B4G4R4A4_UNORM, u"DXGI_FORMAT_B4G4R4A4_UNORM"},
};

// Copies a text behind `at` within `end` (terminated); the new end.
char16_t* AppendUnits(char16_t* at, char16_t* end, const char16_t* text) {
    while (*text != 0 && at + 1 < end) *at++ = *text++;
    *at = 0;
    // Points at the terminator, not behind it, so a following call overwrites it and the pieces
    // join into one string.
    return at;
}

// A failed query counts as no support. Every bit in `need` has to be present, hence the comparison
// with `need` rather than a test for non-zero.
bool Supports(uint32_t format, uint32_t need) {
    uint32_t support = 0;
    return D3D11Api_DevCheckFormatSupport(format, &support) == 0 && (support & need) == need;
}

// The first accepted candidate, or 0.
uint32_t Probe(const FORMAT_ROW& row) {
    for (uint32_t candidate : row.Candidates) {
        // Ends short lists. For rows 9, 11, 13 and 15 the first entry is already 0, so the device
        // is not asked and the fall-back is certain.
        if (candidate == 0) break;
        if (Supports(candidate, row.Need)) return candidate;
    }
    // Cannot be confused with an accepted format, since a candidate of 0 is never tested.
    return 0;
}

// `chosen` is the value already stored in the row, fall-back included; `accepted` tells whether it
// came from a candidate. Both are needed, because a fall-back gives a usable format that the log
// may still have to report as a refusal.
void LogRow(const FORMAT_ROW& row, uint32_t chosen, bool accepted) {
    switch (row.Log) {
        case ROW_LOG_FIXED:
            Log_AddFormatUTF16(row.Success);
            return;
        case ROW_LOG_WORD: {
            if (!accepted) {
                // The fall-back is not named here: if BC1 is refused, row 12 holds row 10's
                // format, but the line only says that the compressed format is unusable.
                Log_AddFormatUTF16(row.Success, u"使えません");
                return;
            }
            // Ample for the names in use: " DXGI_FORMAT_BC7_UNORM_SRGB です" takes 30 units with its
            // terminator. A longer name would be cut by AppendUnits, not written past the end.
            char16_t word[64];
            AppendUnits(AppendUnits(AppendUnits(word, word + 64, u" "), word + 64, Graphics_D3D11_FormatName(chosen)),
                        word + 64, u" です");
            Log_AddFormatUTF16(row.Success, word);
            return;
        }
        case ROW_LOG_NAME:
            // Lines with a failure text have no fall-back, so there is no format to name. Those
            // without one go on to the success line, which then names the fall-back.
            if (!accepted && row.Failure != nullptr) {
                Log_AddTextUTF16(row.Failure);
                return;
            }
            Log_AddFormatUTF16(row.Success, Graphics_D3D11_FormatName(chosen));
            return;
    }
}

// Depth kind `bits` takes `format` when the device can draw depth into it,
// else the triple of the kind below.
void SetupDepthKind(int kind, uint32_t format, D3D11_DEPTH_FORMAT triple, const char16_t* line) {
    // `kind` must be at least 1, and the kind below must already be set, since its slot is read on
    // the next line.
    D3D11_DEPTH_FORMAT& slot = D3D11State.DepthFormats[kind];
    // Refusals carry upward: if the device refuses both D24_UNORM_S8_UINT and D32_FLOAT, kind 1
    // copies the 16-bit triple and kind 2 copies it again from kind 1.
    slot = Supports(format, D3D11_FORMAT_SUPPORT_DEPTH_STENCIL_) ? triple : D3D11State.DepthFormats[kind - 1];
    // Names what the slot really holds, so after a refusal the 32-bit line can show a 24-bit or
    // 16-bit format.
    Log_AddFormatUTF16(line, Graphics_D3D11_FormatName(slot.DepthView));
}

}  // namespace

// Never returns null, so the result can go straight into a %s. The texts are literals and need no
// release.
const char16_t* Graphics_D3D11_FormatName(uint32_t format) {
    for (const FORMAT_NAME& name : FormatNames) {
        if (name.Format == format) return name.Name;
    }
    // Also the answer for 0, the value of a row without a usable format.
    return u"DXGI_FORMAT_UNKNOWN";
}

int Graphics_D3D11_SetupDepthFormats() {
    // Kind 0 is stored without a probe, as the base on which the other kinds fall back; it has to
    // come first.
    D3D11State.DepthFormats[0] = {DXGI_FMT_D16_UNORM, DXGI_FMT_R16_UNORM, DXGI_FMT_D16_UNORM};
    Log_AddFormatUTF16(u"16bit Zバッファフォーマットは %s です", Graphics_D3D11_FormatName(DXGI_FMT_D16_UNORM));
    SetupDepthKind(1, DXGI_FMT_D24_UNORM_S8_UINT,
                   {DXGI_FMT_R24G8_TYPELESS, DXGI_FMT_R24_UNORM_X8_TYPELESS, DXGI_FMT_D24_UNORM_S8_UINT},
                   u"24bit Zバッファフォーマットは %s です");
    // Must follow kind 1, whose triple it takes when D32_FLOAT is refused.
    SetupDepthKind(2, DXGI_FMT_D32_FLOAT, {DXGI_FMT_R32_TYPELESS, DXGI_FMT_R32_FLOAT, DXGI_FMT_D32_FLOAT},
                   u"32bit Zバッファフォーマットは %s です");
    return 0;
}

// Returns 0 whatever the device accepts. A kind without a usable format shows only as a 0 in its
// row, so that is what a reader of the table has to test.
int Graphics_D3D11_SetupTextureFormats() {
    uint32_t* table = D3D11State.TextureFormats;
    // Clears every row first, so that a second run starts afresh and a row absent from FormatRows
    // reads as 0 instead of an old value.
    for (int row = 0; row < D3D11_TEXTURE_FORMAT_ROWS; ++row) table[row] = row < PLAIN_ROWS ? uint32_t(DXGI_FMT_R8G8B8A8_UNORM) : 0u;
    for (const FORMAT_ROW& row : FormatRows) {
        const uint32_t probed = Probe(row);
        // Reads the value just settled for the other row. If B8G8R8X8 is refused for row 7 and row
        // 6 took B5G6R5, row 7 becomes B5G6R5 as well. Rows 13 to 18 fall back on row 9, which is
        // always R8G8B8A8.
        const uint32_t fallback = row.FallbackRow != NO_ROW ? table[row.FallbackRow] : row.Fallback;
        table[row.Row] = probed != 0 ? probed : fallback;
        LogRow(row, table[row.Row], probed != 0);
    }
    // The screen's colour depth has to be known by now: the choice is made once here and does not
    // follow a later change. Any depth other than 32 counts as 16.
    const int screenBits = GraphicsState.Screen.ColorBits;
    // Copies a finished row, so it belongs after the loop.
    table[D3D11_ROW_SCREEN_DEPTH] = table[screenBits == 32 ? D3D11_ROW_DRAWABLE_32 : D3D11_ROW_DRAWABLE_16];
    // Set outright, without a probe or a log line.
    table[D3D11_ROW_MASK] = DXGI_FMT_R8_UNORM;
    return 0;
}

// ---------------------------------------------------------------------------
// The CPU-side pixel format of a texture format.

namespace {

// Describes a format in one of two ways. Packed formats give ColorBits and a mask per colour, with
// the channel fields at 0; formats of equal channels give count, width and the float flag, with
// ColorBits and the masks at 0.
struct PIXEL_FORMAT_SOURCE {
    uint32_t Format;
    int ColorBits;
    uint32_t Red, Green, Blue, Alpha;
    int ChannelCount, ChannelBits, IsFloat;
};
// DXGI names start at the lowest bits, so R8G8B8A8 has red in 0x000000FF while B8G8R8X8 has blue
// there. The X8 byte holds no alpha, hence its mask of 0. Block-compressed and depth formats have
// no entry.
constexpr PIXEL_FORMAT_SOURCE PixelFormatSources[] = {
    {DXGI_FMT_B5G6R5_UNORM, 16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0},
    {DXGI_FMT_B5G5R5A1_UNORM, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0, 0, 0},
    {DXGI_FMT_B4G4R4A4_UNORM, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0, 0, 0},
    {DXGI_FMT_R8G8B8A8_UNORM, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, 0, 0, 0},
    {DXGI_FMT_B8G8R8X8_UNORM, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, 0, 0, 0},
    {DXGI_FMT_B8G8R8A8_UNORM, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, 0, 0, 0},
    {DXGI_FMT_R16G16B16A16_UNORM, 0, 0, 0, 0, 0, 4, 16, 0},
    {DXGI_FMT_R16G16B16A16_FLOAT, 0, 0, 0, 0, 0, 4, 16, 1},
    {DXGI_FMT_R32G32B32A32_FLOAT, 0, 0, 0, 0, 0, 4, 32, 1},
    {DXGI_FMT_R8_UNORM, 0, 0, 0, 0, 0, 1, 8, 0},
    {DXGI_FMT_R16_UNORM, 0, 0, 0, 0, 0, 1, 16, 0},
    {DXGI_FMT_R16_FLOAT, 0, 0, 0, 0, 0, 1, 16, 1},
    {DXGI_FMT_R32_FLOAT, 0, 0, 0, 0, 0, 1, 32, 1},
    {DXGI_FMT_R8G8_UNORM, 0, 0, 0, 0, 0, 2, 8, 0},
    {DXGI_FMT_R16G16_UNORM, 0, 0, 0, 0, 0, 2, 16, 0},
    {DXGI_FMT_R16G16_FLOAT, 0, 0, 0, 0, 0, 2, 16, 1},
    {DXGI_FMT_R32G32_FLOAT, 0, 0, 0, 0, 0, 2, 32, 1},
};
// Taken from the table, so that an added entry enlarges PixelFormats with it.
constexpr int PIXEL_FORMAT_COUNT = int(sizeof PixelFormatSources / sizeof PixelFormatSources[0]);

// Runs parallel to PixelFormatSources: the same index describes the same format in both, which the
// lookup relies on.
PIXEL_FORMAT PixelFormats[PIXEL_FORMAT_COUNT];
bool PixelFormatsBuilt = false;

// Expands each source entry through PixelFormat_Setup; the results depend only on the constant
// table, so once is enough.
void BuildPixelFormats() {
    for (int i = 0; i < PIXEL_FORMAT_COUNT; ++i) {
        const PIXEL_FORMAT_SOURCE& s = PixelFormatSources[i];
        PixelFormat_Setup(&PixelFormats[i], s.ColorBits, s.Red, s.Green, s.Blue, s.Alpha, s.ChannelCount,
                          s.ChannelBits, s.IsFloat);
    }
    // Set after the loop, when all entries are filled.
    PixelFormatsBuilt = true;
}

}  // namespace

// Returns a pointer into the static table, which stays valid and must not be freed. The caller has
// to expect null, for instance for BC1 or D32_FLOAT.
const PIXEL_FORMAT* Graphics_D3D11_GetDXGIFormatPixelFormat(uint32_t format) {
    if (!PixelFormatsBuilt) BuildPixelFormats();
    for (int i = 0; i < PIXEL_FORMAT_COUNT; ++i) {
        // Compares with the source table, because that is where the DXGI number is kept, and
        // returns the built entry at the same index.
        if (PixelFormatSources[i].Format == format) return &PixelFormats[i];
    }
    return nullptr;
}

}  // namespace Tovix

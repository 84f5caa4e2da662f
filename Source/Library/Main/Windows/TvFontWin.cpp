// The GDI glyph source: system fonts created for font records (supersampled
// for the high anti-aliasing qualities, corrected for internal leading), their
// metrics, Unicode coverage and kerning pairs, one glyph at a time through
// GetGlyphOutline (or TextOut for fonts without outlines), and the installed
// font names.
#include <windows.h>
#include <usp10.h>

#include <algorithm>
#include <cstring>

#include "TvChar.h"
#include "TvFont.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvPlatform.h"
#include "TvWinAPI.h"

namespace Tovix {

namespace {

// Room for the 40-byte bitmap header and 256 palette entries of 4 bytes, which take 1064 bytes
// together.
constexpr int DIB_HEADER_BYTES = 1068;
constexpr int ENUM_STACK_NAMES = 16;
const wchar_t DefaultFace[] = L"ＭＳ ゴシック";

// The one glyph-drawing context: a memory DC with the font selected.
struct GLYPH_DRAW_STATE {
    HDC Dc;
    HGDIOBJ OldFont;
    HGDIOBJ OldBitmap;
    TEXTMETRICW Metrics;
};
// Shared by all fonts, so only one font can be drawing at a time: FontPlatform_BeginGlyphDraw
// fills it, FontPlatform_GetGlyph reads it and FontPlatform_EndGlyphDraw empties it.
GLYPH_DRAW_STATE GlyphDraw;

// Indexed by the record's character set masked with 7, so the table must keep eight entries. Index
// 0 is the default set, to which CreateForRecord falls back.
const BYTE CharSets[8] = {DEFAULT_CHARSET, SHIFTJIS_CHARSET, HANGEUL_CHARSET, CHINESEBIG5_CHARSET, GB2312_CHARSET,
                          ANSI_CHARSET, ANSI_CHARSET, DEFAULT_CHARSET};

FONT_PLATFORM_DATA& Data(FONT_HANDLE* font) { return *font->Platform; }
HFONT FontOf(FONT_HANDLE* font) { return static_cast<HFONT>(Data(font).SystemFont); }

// How many times larger than wanted the GDI font is made. FontPlatform_GetGlyph switches on the
// same type values to name the matching bitmap kind, so the two lists must agree.
int SupersamplingOf(int type) {
    switch (type) {
    case 0x12: case 0x13: return 4;
    case 0x22: case 0x23: return 8;
    case 0x32: case 0x33: return 16;
    default: return 1;
    }
}

// Thickness is in hundreds of the GDI weight: 4 gives 400, normal, and 7 gives 700, bold. GDI
// takes a positive height as the cell height, internal leading included, which is why
// FontPlatform_Create needs its correction.
HFONT MakeFont(int height, int thickness, int italic, BYTE charSet, const wchar_t* face) {
    return WinAPI_CreateFont(height, 0, 0, 0, thickness * 100, DWORD(italic != 0), FALSE, FALSE, charSet,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, FIXED_PITCH, face);
}

// The font must not be selected into a device context at this point, as GDI objects in use are not
// to be deleted; callers put the old object back first.
void DeleteFontObject(FONT_HANDLE* font) {
    if (Data(font).SystemFont != nullptr) WinAPI.DeleteObjectFunc(static_cast<HGDIOBJ>(Data(font).SystemFont));
    Data(font).SystemFont = nullptr;
}

// Used by the failure paths as well as by the normal release. Each pointer is cleared after it is
// freed, so a repeated call finds nothing left to free twice.
void ReleaseAll(FONT_HANDLE* font) {
    DeleteFontObject(font);
    FONT_PLATFORM_DATA& data = Data(font);
    if (data.CacheSurface != nullptr) WinAPI.DeleteObjectFunc(static_cast<HGDIOBJ>(data.CacheSurface));
    data.CacheSurface = nullptr;
    data.CachePixels = nullptr;
    Memory_Free(data.UnicodeRanges);
    data.UnicodeRanges = nullptr;
    Memory_Free(data.GlyphBuffer);
    data.GlyphBuffer = nullptr;
    data.GlyphBufferBytes = 0;
}

// Whether the face exists in the font's character set; the per-set list is
// on the stack for a few names, else on the heap.
bool FaceInCharSet(const char16_t* face, int charSet) {
    // The first call passes no buffer and only asks for the number of names; the second fills a
    // buffer of that size.
    const int count = FontName_EnumForHandle(nullptr, 0, face, charSet);
    if (count <= 0) return false;
    char16_t stack[ENUM_STACK_NAMES * FONT_ENUM_NAME_UNITS];
    char16_t* names = stack;
    if (count > ENUM_STACK_NAMES) {
        names = static_cast<char16_t*>(
            Memory_Alloc(size_t(count) * FONT_ENUM_NAME_UNITS * sizeof(char16_t), __FILE__, __LINE__));
        if (names == nullptr) return false;
    }
    const int found = FontName_EnumForHandle(names, count, face, charSet);
    bool present = false;
    for (int i = 0; i < found && !present; ++i)
        present = WideString_Compare(names + size_t(i) * FONT_ENUM_NAME_UNITS, face) == 0;
    if (names != stack) Memory_Free(names);
    return present;
}

// May change the record: the character set drops to 0 when the face is not found in it, and the
// name is cleared when it was empty on entry. The caller owns the returned font; null means every
// fallback failed.
HFONT CreateForRecord(FONT_HANDLE* font, int height, int checkCharSet) {
    const char16_t* name = font->Name;
    const int thickness = font->Metrics.Thickness, italic = font->Metrics.Italic;
    if (name[0] != 0) {
        // A leading @ selects the vertical variant of a face. The enumeration skips such names, so
        // the check uses the bare name while the font is created with the full one.
        const char16_t* face = name[0] == u'@' ? name + 1 : name;
        if (checkCharSet && !FaceInCharSet(face, font->Metrics.CharSet)) font->Metrics.CharSet = 0;
        const auto* wide = reinterpret_cast<const wchar_t*>(name);
        HFONT made = MakeFont(height, thickness, italic, CharSets[font->Metrics.CharSet & 7], wide);
        // The fallbacks keep the face and loosen only the character set, first to the default and
        // then to Shift-JIS.
        if (made == nullptr) made = MakeFont(height, thickness, italic, DEFAULT_CHARSET, wide);
        if (made == nullptr) made = MakeFont(height, thickness, italic, SHIFTJIS_CHARSET, wide);
        if (made == nullptr) Log_AddTextUTF16(u"指定のフォントの作成に失敗しました\n");
        return made;
    }
    HFONT made = MakeFont(height, thickness, italic, CharSets[font->Metrics.CharSet & 7], DefaultFace);
    // Without a name the fallbacks give up italics first and the face last, leaving the choice to
    // GDI.
    if (made == nullptr) made = MakeFont(height, thickness, 0, DEFAULT_CHARSET, DefaultFace);
    if (made == nullptr) made = MakeFont(height, thickness, 0, DEFAULT_CHARSET, nullptr);
    std::memset(font->Name, 0, sizeof font->Name);
    if (made == nullptr) Log_AddTextUTF16(u"フォントの作成に失敗しました\n");
    return made;
}

// Copies the face name held by the font object into the record, so that an unnamed record gets a
// name and the second pass of FontPlatform_Create asks for that face.
void StoreUsedFace(FONT_HANDLE* font, HFONT made) {
    LOGFONTW described{};
    if (WinAPI.GetObjectWFunc != nullptr && WinAPI.GetObjectWFunc(made, sizeof described, &described) != 0) {
        std::memset(font->Name, 0, sizeof font->Name);
        // The copy leaves the last unit of the name untouched, and the zeroing before it makes
        // that unit the terminator.
        std::memcpy(font->Name, described.lfFaceName,
                    std::min(sizeof described.lfFaceName, sizeof font->Name - sizeof(char16_t)));
    }
}

bool ReadUnicodeRanges(FONT_HANDLE* font, HDC dc) {
    // A system without the call, or a font that reports nothing, is no error: the ranges stay null
    // and InUnicodeRanges then accepts every character.
    if (WinAPI.GetFontUnicodeRangesFunc == nullptr) return true;
    const DWORD bytes = WinAPI.GetFontUnicodeRangesFunc(dc, nullptr);
    if (bytes == 0) return true;
    void* block = Memory_Alloc(bytes, __FILE__, __LINE__);
    if (block == nullptr) {
        Log_AddTextUTF16(u"フォントが持つ文字の情報を格納するメモリの確保に失敗しました");
        return false;
    }
    WinAPI.GetFontUnicodeRangesFunc(dc, static_cast<LPGLYPHSET>(block));
    Data(font).UnicodeRanges = block;
    return true;
}

// Builds a table sorted by first and then second character. A font without pairs succeeds with a
// null table and a count of 0; only failed allocations return false.
bool ReadKerning(FONT_HANDLE* font, HDC dc, int s) {
    font->Metrics.KerningCount = 0;
    font->Kerning = nullptr;
    if (WinAPI.GetKerningPairsWFunc == nullptr) return true;
    const DWORD count = WinAPI.GetKerningPairsWFunc(dc, 0, nullptr);
    if (count == 0) return true;
    auto* pairs = static_cast<KERNINGPAIR*>(Memory_Alloc(sizeof(KERNINGPAIR) * count, __FILE__, __LINE__));
    if (pairs == nullptr) {
        Log_AddTextUTF16(u"カーニングペア情報を一時的に格納するメモリの確保に失敗しました in CFont");
        return false;
    }
    auto* table =
        static_cast<FONT_KERNING_PAIR*>(Memory_AllocZeroed(sizeof(FONT_KERNING_PAIR) * count, __FILE__, __LINE__));
    if (table == nullptr) {
        Memory_Free(pairs);
        Log_AddTextUTF16(u"カーニングペア情報を格納するメモリの確保に失敗しました in CFont");
        return false;
    }
    const DWORD read = WinAPI.GetKerningPairsWFunc(dc, count, pairs);
    for (DWORD i = 0; i < read; ++i) {
        // Amounts are measured on the enlarged font and scaled back. With s = 4 an amount of 6
        // becomes (6 + 1) / 4 = 1 and 7 becomes 2; with s = 1 the amount is unchanged.
        FONT_KERNING_PAIR pair{pairs[i].wFirst, pairs[i].wSecond, (pairs[i].iKernAmount + s / 4) / s, 0};
        // Insertion sort: the first i entries are already in order, the place for the new pair is
        // found by binary search, and the tail moves up by one. The table has room for count
        // pairs, so the move stays inside it.
        FONT_KERNING_PAIR* at = std::upper_bound(table, table + i, pair, [](const auto& a, const auto& b) {
            return (uint64_t(a.First) << 16 | a.Second) < (uint64_t(b.First) << 16 | b.Second);
        });
        std::memmove(at + 1, at, sizeof(FONT_KERNING_PAIR) * size_t(table + i - at));
        *at = pair;
    }
    Memory_Free(pairs);
    font->Kerning = table;
    font->Metrics.KerningCount = read;
    return true;
}

// Accepts everything when the check is off or no ranges were read. Each range covers cGlyphs codes
// from wcLow: low 0x41 with 26 glyphs accepts 0x41 to 0x5A.
bool InUnicodeRanges(const FONT_HANDLE* font, uint32_t code) {
    const auto* ranges = static_cast<const GLYPHSET*>(font->Platform->UnicodeRanges);
    if (!font->RangeCheck || ranges == nullptr) return true;
    for (DWORD i = 0; i < ranges->cRanges; ++i) {
        const uint32_t low = ranges->ranges[i].wcLow;
        if (code >= low && code < low + ranges->ranges[i].cGlyphs) return true;
    }
    return false;
}

// The glyph index of a character beyond the basic plane or with a variation
// selector; 0 with a logged line when it cannot be had.
bool GlyphIndexOf(const wchar_t* text, int units, uint32_t variation, WORD* index) {
    // The index belongs to the font selected in GlyphDraw, so drawing must have begun. A selector
    // needs Uniscribe, which shapes the base character and selector together; without one the
    // simpler placement call is enough.
    if (variation != 0) {
        if (WinAPI.ScriptItemizeFunc == nullptr || WinAPI.ScriptShapeFunc == nullptr) {
            Log_AddTextUTF16(u"Win32API ScriptShape 又は Win32 ScriptItemize が使用できませんでした\n");
            return false;
        }
        // One entry more than the limit of 2 passed below, since ScriptItemize adds a closing item
        // after the last real one.
        SCRIPT_ITEM items[3];
        int itemCount = 0;
        SCRIPT_CACHE cache = nullptr;
        // The usual estimate for shaping is 1.5 glyphs per unit plus 16. A character and selector
        // that are both surrogate pairs make 4 units, hence 22.
        WORD glyphs[22], clusters[8];
        SCRIPT_VISATTR attributes[22];
        int glyphCount = 0;
        if (WinAPI.ScriptItemizeFunc(text, units, 2, nullptr, nullptr, items, &itemCount) != S_OK ||
            WinAPI.ScriptShapeFunc(GlyphDraw.Dc, &cache, text, units, 22, &items[0].a, glyphs, clusters, attributes,
                                   &glyphCount) != S_OK ||
            glyphCount < 1) {
            Log_AddTextUTF16(u"Win32API ScriptShape による異体字のグリフインデックスの取得に失敗しました\n");
            return false;
        }
        *index = glyphs[0];
        return true;
    }
    wchar_t glyphs[2] = {};
    GCP_RESULTSW results{};
    // The structure size must be set before the call, and lpGlyphs is what makes it return glyph
    // indices.
    results.lStructSize = sizeof results;
    results.lpGlyphs = reinterpret_cast<LPWSTR>(glyphs);
    results.nGlyphs = 2;
    if (WinAPI_GetCharacterPlacement(GlyphDraw.Dc, text, units, 0, &results, GCP_GLYPHSHAPE) == 0) {
        Log_AddTextUTF16(u"Win32API GetCharacterPlacement が失敗しました\n");
        return false;
    }
    *index = WORD(glyphs[0]);
    return true;
}

// Draws with TextOut into the 8-bit bitmap that FontPlatform_BeginGlyphDraw selected, then hands
// its pixels to the cache.
int DrawWithoutOutlines(FONT_HANDLE* font, FONT_GLYPH* slot, uint32_t code, uint32_t variation, int updateFlag) {
    char16_t text[16] = {};
    // Two bytes are held back so the zeroed array always ends in a terminator. The result is in
    // bytes, so bytes / 2 is the number of units and the place where the selector goes.
    int bytes = CharCode_Put(code, CHAR_CODE_UTF16LE, text, sizeof text - 2);
    if (variation != 0) bytes += CharCode_Put(variation, CHAR_CODE_UTF16LE, text + bytes / 2, sizeof text - 2 - bytes);
    const auto* wide = reinterpret_cast<const wchar_t*>(text);
    SIZE size{};
    WinAPI_GetTextExtentPoint32(GlyphDraw.Dc, wide, bytes / 2, &size);
    WinAPI_TextOut(GlyphDraw.Dc, 0, 0, wide, bytes / 2);
    const int cell = font->Metrics.CellSize;
    return FontCache_RenderGlyph(font, slot, code, variation, 0, FONT_GLYPH_KIND_BYTE_SET, Data(font).CachePixels,
                                 std::min<int>(size.cx, cell), std::min<int>(size.cy, cell), Data(font).CachePitch, 0, 0,
                                 size.cx, updateFlag);
}

}  // namespace

// Creates the font up to twice: the first pass measures the leading and the second asks for a
// height that makes up for it. After that the context of the last pass serves for metrics, the
// outline test, coverage and kerning. Any failure releases everything held in the platform data
// and returns -1.
int FontPlatform_Create(const FONT_CREATE_SETTINGS* settings, FONT_HANDLE* font, int systemCharSet) {
    if (font->DataImage) return 0;
    WinAPI_EnsureLoaded();
    const int s = SupersamplingOf(font->Type);
    const int base = font->Metrics.Size * s;
    int correction = 0, firstHeight = 0;
    bool corrected = false;
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
    TEXTMETRICW metrics{};
    for (int pass = 0; pass < 2; ++pass) {
        DeleteFontObject(font);
        // The first pass always checks the character set; the second repeats that only when
        // systemCharSet is set.
        HFONT made = CreateForRecord(font, base + correction, pass == 0 || systemCharSet);
        if (made == nullptr) {
            ReleaseAll(font);
            return -1;
        }
        Data(font).SystemFont = made;
        StoreUsedFace(font, made);
        dc = WinAPI.CreateCompatibleDCFunc(nullptr);
        if (dc == nullptr) {
            Log_AddTextUTF16(u"デバイスコンテキストの取得に失敗しました\n");
            ReleaseAll(font);
            return -1;
        }
        old = WinAPI.SelectObjectFunc(dc, made);
        WinAPI_GetTextMetrics(dc, &metrics);
        const int leading = metrics.tmInternalLeading + metrics.tmExternalLeading;
        // The break leaves dc alive with the font selected, which the code after the loop relies
        // on. A font without leading needs no second pass.
        if (pass == 1 || leading <= 0) break;
        firstHeight = metrics.tmHeight;
        // Equals base * height / (height - leading) - base. With base 32, height 32 and leading 4
        // it is -32 + 32 / 0.875 = 4.57, cut to 4, so the second pass asks for height 36.
        correction = int(-base - base / (double(leading) / firstHeight - 1.0));
        corrected = true;
        // The font must leave the context before the next pass deletes it.
        WinAPI.SelectObjectFunc(dc, old);
        WinAPI.DeleteDCFunc(dc);
        dc = nullptr;
    }
    // How much taller the corrected font is, in final pixels: heights of 36 and 32 with s = 1 give
    // 4.
    font->Metrics.TopAdjust = uint16_t(corrected ? (metrics.tmHeight - firstHeight) / s : 0);
    // The cell adds 4 pixels to the widest character, and italics get 1.35 times that for their
    // slant. A width of 32 with s = 1 gives 36 upright and (4320 + 540) / 100 = 48 in italics.
    font->Metrics.CellSize = uint16_t(font->Metrics.Italic ? (metrics.tmMaxCharWidth * 135 / s + 540) / 100
                                                           : metrics.tmMaxCharWidth / s + 4);
    font->Metrics.Height = uint16_t(metrics.tmHeight / s + 1);
    font->Metrics.Ascent = int16_t((metrics.tmAscent + s / 2) / s);
    GLYPHMETRICS glyph{};
    // Each entry is a fixed-point number with its fraction first, so {0, 1} is 1.0 and the matrix
    // leaves the glyph unchanged.
    const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    // Asking for the metrics of a space is a cheap test: it fails for fonts without outlines. The
    // flag set here decides whether FontPlatform_CreateCacheDIB makes a bitmap and which way
    // FontPlatform_GetGlyph draws.
    if (WinAPI_GetGlyphOutline(dc, u' ', GGO_METRICS, &glyph, 0, nullptr, &identity) == GDI_ERROR) {
        Data(font).NoOutlines = 1;
    }
    const bool ok = ReadUnicodeRanges(font, dc) && ReadKerning(font, dc, s);
    // This comes before the failure check because ReleaseAll deletes the font, which must not be
    // selected by then.
    WinAPI.SelectObjectFunc(dc, old);
    WinAPI.DeleteDCFunc(dc);
    if (!ok) {
        ReleaseAll(font);
        return -1;
    }
    return 0;
}

int FontPlatform_Terminate(FONT_HANDLE* font) {
    DeleteFontObject(font);
    return 0;
}

// Goes further than FontPlatform_Terminate: besides the font object it frees the bitmap, the
// coverage table and the glyph buffer.
int FontPlatform_ReleaseCache(FONT_HANDLE* font) {
    ReleaseAll(font);
    return 0;
}

// Needed only by fonts without outlines, so it must run after FontPlatform_Create has set
// NoOutlines. Other fonts get null pointers and success.
int FontPlatform_CreateCacheDIB(const FONT_CREATE_SETTINGS*, FONT_HANDLE* font, void*) {
    FONT_PLATFORM_DATA& data = Data(font);
    if (font->DataImage || !data.NoOutlines) {
        data.CacheSurface = nullptr;
        data.CachePixels = nullptr;
        data.CachePitch = 0;
        return 0;
    }
    // TextOut with this font gives no grey levels, so an anti-aliased type is reduced to its edge
    // bit. The change stays in the record.
    if (font->Type & FONT_TYPE_ANTIALIAS_BIT) font->Type &= FONT_TYPE_EDGE_BIT;
    HDC dc = WinAPI.CreateCompatibleDCFunc(nullptr);
    if (dc == nullptr) {
        Log_AddTextUTF16(u"デバイスコンテキストの取得に失敗しました\n");
        ReleaseAll(font);
        return -1;
    }
    HGDIOBJ old = WinAPI.SelectObjectFunc(dc, FontOf(font));
    auto* header = static_cast<BITMAPINFO*>(Memory_AllocZeroed(DIB_HEADER_BYTES, __FILE__, __LINE__));
    bool ok = header != nullptr;
    if (!ok) Log_AddTextUTF16(u"メモリの確保に失敗しました in CFont");
    if (ok) {
        const int side = font->Metrics.CellSize;
        header->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        header->bmiHeader.biWidth = side;
        // A negative height puts the top row first in memory, matching the row order in which the
        // pixels are read.
        header->bmiHeader.biHeight = -side;
        header->bmiHeader.biPlanes = 1;
        header->bmiHeader.biBitCount = 8;
        header->bmiHeader.biCompression = BI_RGB;
        header->bmiHeader.biSizeImage = DWORD(side * side);
        // Entry 0 is the only black one and entry 255 is the nearest to white, so white text on
        // black leaves 255 for ink and 0 for background.
        for (int i = 0; i < 256; ++i) header->bmiColors[i] = {BYTE(i), 0, BYTE(i), 0};
        void* bits = nullptr;
        HBITMAP bitmap = WinAPI.CreateDIBSectionFunc(dc, header, DIB_RGB_COLORS, &bits, nullptr, 0);
        ok = bitmap != nullptr;
        if (!ok) {
            Log_AddTextUTF16(u"フォントキャッシュ用の DIB の作成に失敗しました in CFont");
        } else {
            BITMAP described{};
            WinAPI.GetObjectAFunc(bitmap, sizeof described, &described);
            data.CacheSurface = bitmap;
            data.CachePixels = static_cast<uint8_t*>(bits);
            // The pitch is read back because bitmap rows are padded to 4 bytes: a side of 30 has a
            // pitch of 32.
            data.CachePitch = described.bmWidthBytes;
        }
        // The bitmap keeps its own copy of the palette, so the header can go at once.
        Memory_Free(header);
    }
    WinAPI.SelectObjectFunc(dc, old);
    WinAPI.DeleteDCFunc(dc);
    if (!ok) ReleaseAll(font);
    return ok ? 0 : -1;
}

// Must come before FontPlatform_GetGlyph and be paired with FontPlatform_EndGlyphDraw. On failure
// Dc is null, which turns the closing call into a no-op.
int FontPlatform_BeginGlyphDraw(FONT_HANDLE* font) {
    GlyphDraw.Dc = WinAPI.CreateCompatibleDCFunc(nullptr);
    if (GlyphDraw.Dc == nullptr || FontOf(font) == nullptr) {
        if (GlyphDraw.Dc != nullptr) WinAPI.DeleteDCFunc(GlyphDraw.Dc);
        GlyphDraw.Dc = nullptr;
        Log_AddTextUTF16(u"テキストキャッシュサーフェスのデバイスコンテキストの取得に失敗しました");
        return -1;
    }
    GlyphDraw.OldFont = WinAPI.SelectObjectFunc(GlyphDraw.Dc, FontOf(font));
    // Null doubles as the mark that no bitmap was selected, which FontPlatform_EndGlyphDraw tests
    // before restoring one.
    GlyphDraw.OldBitmap = nullptr;
    WinAPI_GetTextMetrics(GlyphDraw.Dc, &GlyphDraw.Metrics);
    if (Data(font).NoOutlines && Data(font).CacheSurface != nullptr) {
        GlyphDraw.OldBitmap = WinAPI.SelectObjectFunc(GlyphDraw.Dc, static_cast<HGDIOBJ>(Data(font).CacheSurface));
        WinAPI.SetTextColorFunc(GlyphDraw.Dc, RGB(255, 255, 255));
        WinAPI.SetBkColorFunc(GlyphDraw.Dc, RGB(0, 0, 0));
        WinAPI.SetBkModeFunc(GlyphDraw.Dc, OPAQUE);
    }
    return 0;
}

// The old objects go back before the context is deleted, which frees the font and bitmap for
// deletion or another context. The state is then cleared, so a second call does nothing.
int FontPlatform_EndGlyphDraw(FONT_HANDLE*) {
    if (GlyphDraw.Dc == nullptr) return 0;
    if (GlyphDraw.OldBitmap != nullptr) WinAPI.SelectObjectFunc(GlyphDraw.Dc, GlyphDraw.OldBitmap);
    WinAPI.SelectObjectFunc(GlyphDraw.Dc, GlyphDraw.OldFont);
    WinAPI.DeleteDCFunc(GlyphDraw.Dc);
    GlyphDraw = GLYPH_DRAW_STATE{};
    return 0;
}

// Asks for the size and metrics first, then fetches the bitmap into the font's own buffer and
// passes it to the cache. Returns -1 when the font lacks the character or GDI or memory fails.
int FontPlatform_GetGlyph(FONT_HANDLE* font, FONT_GLYPH* slot, uint32_t code, uint32_t variation, int updateFlag) {
    // The ASCII and the ideographic space skip the coverage check; in outline fonts they are
    // stored without pixels, for their advance width alone.
    const bool blank = code == 0x20 || code == 0x3000;
    if (!blank && !InUnicodeRanges(font, code)) return -1;
    if (Data(font).NoOutlines) return DrawWithoutOutlines(font, slot, code, variation, updateFlag);
    UINT format = GGO_BITMAP;
    int kind = FONT_GLYPH_KIND_BIT1;
    switch (font->Type) {
    case 0x12: case 0x13: kind = FONT_GLYPH_KIND_BIT1_X4; break;
    case 0x22: case 0x23: kind = FONT_GLYPH_KIND_BIT1_X8; break;
    case 0x32: case 0x33: kind = FONT_GLYPH_KIND_BIT1_X16; break;
    case 0x02: case 0x03:
        // 8-bit grey outlines only feed a 32-bit texture cache.
        if (font->TextureCache && font->CacheColorBits == 32) {
            format = GGO_GRAY8_BITMAP;
            kind = FONT_GLYPH_KIND_LEVEL64;
        } else {
            format = GGO_GRAY4_BITMAP;
            kind = FONT_GLYPH_KIND_LEVEL16;
        }
        break;
    default: break;
    }
    UINT character = code;
    // GetGlyphOutline takes a single 16-bit character here, so surrogate pairs and characters with
    // a selector are turned into a glyph index, and the format flag tells GDI to read it as one.
    if (code > 0xFFFF || variation != 0) {
        char16_t text[8] = {};
        int bytes = CharCode_Put(code, CHAR_CODE_UTF16LE, text, sizeof text - 2);
        if (variation != 0) bytes += CharCode_Put(variation, CHAR_CODE_UTF16LE, text + bytes / 2, sizeof text - 2 - bytes);
        WORD index = 0;
        if (!GlyphIndexOf(reinterpret_cast<const wchar_t*>(text), bytes / 2, variation, &index)) return -1;
        character = index;
        format |= GGO_GLYPH_INDEX;
    }
    const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS metrics{};
    // Without a buffer the call returns the number of bytes needed and fills in the metrics.
    const DWORD size = WinAPI_GetGlyphOutline(GlyphDraw.Dc, character, format, &metrics, 0, nullptr, &identity);
    if (size == GDI_ERROR) {
        Log_AddTextUTF16(u"Win32API GetGlyphOutline が失敗しました\n");
        return -1;
    }
    if (blank || size == 0)
        return FontCache_RenderGlyph(font, slot, code, variation, blank ? 1 : 0, kind, nullptr, 0, 0, 0, 0, 0,
                                     metrics.gmCellIncX, updateFlag);
    const bool grey = (format & ~GGO_GLYPH_INDEX) != GGO_BITMAP;
    // Rows are padded to 4 bytes, with one byte per pixel for grey and one bit for plain bitmaps.
    // A width of 21 gives 24 bytes in grey and 3 rounded up to 4 as bits.
    const int pitch = ((grey ? int(metrics.gmBlackBoxX) : (int(metrics.gmBlackBoxX) + 7) / 8) + 3) / 4 * 4;
    const int rows = int(size) / pitch;
    // Leaves rows + 1 empty rows before the glyph and one after it. With 20 rows of 4 bytes the
    // buffer needs 80 + 88 = 168 bytes, the glyph starts at 84 and ends at 164.
    const int needed = int(size) + (rows + 2) * pitch;
    FONT_PLATFORM_DATA& data = Data(font);
    // The buffer only grows and is reused by later glyphs. The new block is obtained before the
    // old one is freed, so a failed allocation leaves the font's buffer intact.
    if (data.GlyphBufferBytes < needed) {
        auto* buffer = static_cast<uint8_t*>(Memory_Alloc(size_t(needed), __FILE__, __LINE__));
        if (buffer == nullptr) {
            Log_AddTextUTF16(u"アンチエイリアス文字取得用バッファの確保に失敗しました");
            return -1;
        }
        Memory_Free(data.GlyphBuffer);
        data.GlyphBuffer = buffer;
        data.GlyphBufferBytes = needed;
    }
    // Clears what an earlier glyph left, so the rows around the new one are zero.
    std::memset(data.GlyphBuffer, 0, size_t(data.GlyphBufferBytes));
    uint8_t* pixels = data.GlyphBuffer + ptrdiff_t(rows + 1) * pitch;
    WinAPI_GetGlyphOutline(GlyphDraw.Dc, character, format, &metrics, size, pixels, &identity);
    // The glyph origin is measured up from the baseline, so its distance from the top is the
    // ascent minus it: ascent 28 and origin 22 give 6. These values are still in enlarged pixels.
    return FontCache_RenderGlyph(font, slot, code, variation, 0, kind, pixels, int(metrics.gmBlackBoxX), rows, pitch,
                                 metrics.gmptGlyphOrigin.x, GlyphDraw.Metrics.tmAscent - metrics.gmptGlyphOrigin.y,
                                 metrics.gmCellIncX, updateFlag);
}

namespace {

struct ENUM_CONTEXT {
    FONT_ENUM_REQUEST* Request;
    bool PerCharSet;
};

// Returns false once the list is full, which ends the enumeration. With Max = 3 the third new name
// is stored and then stops it; Max of 0 or less sets no limit. A name already present is skipped
// and the search goes on.
bool AddName(FONT_ENUM_REQUEST* request, const wchar_t* name) {
    const auto* face = reinterpret_cast<const char16_t*>(name);
    for (int i = 0; i < request->Count; ++i)
        if (WideString_Compare(request->Names + size_t(i) * FONT_ENUM_NAME_UNITS, face) == 0) return true;
    WideString_CopySafe(request->Names + size_t(request->Count) * FONT_ENUM_NAME_UNITS,
                        FONT_ENUM_NAME_UNITS * sizeof(char16_t), face);
    ++request->Count;
    return request->Max <= 0 || request->Count < request->Max;
}

// Called by GDI for each font; 1 continues and 0 stops. The script filter applies only to the
// general list, not to a search by character set.
int CALLBACK EnumFontProc(const LOGFONTW* logFont, const TEXTMETRICW*, DWORD fontType, LPARAM parameter) {
    auto* context = reinterpret_cast<ENUM_CONTEXT*>(parameter);
    FONT_ENUM_REQUEST* request = context->Request;
    const auto* full = reinterpret_cast<const ENUMLOGFONTEXW*>(logFont);
    if (full->elfFullName[0] == L'@') return 1;
    if (!context->PerCharSet && request->JapaneseOnly) {
        const auto* script = reinterpret_cast<const char16_t*>(full->elfScript);
        if (!(fontType & TRUETYPE_FONTTYPE) ||
            (WideString_Compare(script, u"日本語") != 0 && WideString_Compare(script, u"日文") != 0))
            return 1;
    }
    request->Found = 1;
    // Without a buffer the matches are merely counted, repeats included, so the count is an upper
    // bound for the later filling pass, where AddName drops duplicates.
    if (request->Names == nullptr) {
        ++request->Count;
        return 1;
    }
    return AddName(request, full->elfFullName) ? 1 : 0;
}

}  // namespace

// The results are left in the request, and 0 only means that the enumeration ran: an empty list is
// no error, so callers must look at Found or Count.
int FontPlatform_EnumFontNames(FONT_ENUM_REQUEST* request, int perCharSet, int charSet) {
    WinAPI_EnsureLoaded();
    HDC dc = WinAPI.GetDCFunc != nullptr ? WinAPI.GetDCFunc(nullptr) : nullptr;
    if (dc == nullptr) return -1;
    LOGFONTW filter{};
    filter.lfCharSet = perCharSet ? CharSets[charSet & 7] : DEFAULT_CHARSET;
    if (request->Filter != nullptr)
        WideString_CopySafe(reinterpret_cast<char16_t*>(filter.lfFaceName), sizeof filter.lfFaceName, request->Filter);
    // The context lives on the stack, which is enough because the enumeration finishes before the
    // call returns.
    ENUM_CONTEXT context{request, perCharSet != 0};
    WinAPI_EnumFontFamiliesEx(dc, &filter, reinterpret_cast<FONTENUMPROCW>(EnumFontProc), LPARAM(&context), 0);
    WinAPI.ReleaseDCFunc(nullptr, dc);
    return 0;
}

// The table's entries exist once the library has started; the game
// registers its fonts after that and removes them before the end.
int FontPlatform_AddPrivateFile(const char16_t* path) {
    if (WinAPI.AddFontResourceExWFunc == nullptr) return -1;
    // The call returns the number of fonts added, so 0 is the failure. FR_PRIVATE keeps them to
    // this process.
    return WinAPI.AddFontResourceExWFunc(reinterpret_cast<LPCWSTR>(path), FR_PRIVATE, nullptr) > 0 ? 0 : -1;
}

// The path and the FR_PRIVATE flag must be the same as when the file was added, or Windows does
// not remove it.
int FontPlatform_RemovePrivateFile(const char16_t* path) {
    if (WinAPI.RemoveFontResourceExWFunc == nullptr) return -1;
    return WinAPI.RemoveFontResourceExWFunc(reinterpret_cast<LPCWSTR>(path), FR_PRIVATE, nullptr) ? 0 : -1;
}

}  // namespace Tovix

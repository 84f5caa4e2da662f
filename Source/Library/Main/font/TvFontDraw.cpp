// String drawing and measuring: the one core that lays a string out
// (advance, spacing, kerning, line feeds, vertical text) and the software
// drawing that writes glyph pixels into the renderer's images.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "TvChar.h"
#include "TvFontInternal.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvGraphicsDrawInternal.h"
#include "TvMemImg.h"
#include "TvMemImgPixel.h"
#include "TvMemory.h"

namespace Tovix {

namespace {

constexpr int CORE_STATIC_CHARS = 1024;
constexpr uint32_t REPLACEMENT_CHARACTER = 0xFFFD;
constexpr uint32_t NO_BRIGHT = 0xFFFFFF;

MEMIMG* DrawTarget() { return GraphicsState.Screen.DrawDestination; }

// ---- Colours ----------------------------------------------------------------

// A colour in the components of the screen format (5-6-5 or 8-8-8).
struct SoftColor {
    int R, G, B;
};

bool Screen32() { return Graphics_QueryColorBits() == 32; }

SoftColor SplitColor(unsigned pixel) {
    if (Screen32()) return {int(pixel >> 16 & 0xFF), int(pixel >> 8 & 0xFF), int(pixel & 0xFF)};
    return {int(pixel >> 11 & 31), int(pixel >> 5 & 63), int(pixel & 31)};
}

SoftColor ApplyBright(SoftColor c, uint32_t bright) {
    if ((bright & NO_BRIGHT) == NO_BRIGHT) return c;
    return {c.R * int(bright >> 16 & 0xFF) / 255, c.G * int(bright >> 8 & 0xFF) / 255, c.B * int(bright & 0xFF) / 255};
}

uint32_t JoinColor(SoftColor c) {
    if (Screen32()) return uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | uint32_t(c.B);
    return uint32_t(c.R) << 11 | uint32_t(c.G) << 5 | uint32_t(c.B);
}

// The pixel of a colour with alpha in an alpha work image.
uint32_t JoinAlpha(SoftColor c, int alpha) {
    if (Screen32()) return uint32_t(alpha) << 24 | JoinColor(c);
    return uint32_t(alpha) << 16 | JoinColor(c);
}

// Pixel of an edged anti-aliased level pair: body b and edge e, 0-15 each.
uint32_t EdgedPixel(SoftColor text, SoftColor edge, int b, int e) {
    if (b == 15) return JoinAlpha(text, 255);
    if (b == 0) return JoinAlpha(edge, 16 * e);
    const int a = 16 * b + (15 - b) * e;
    const SoftColor mix = {edge.R + (text.R - edge.R) * 16 * b / a, edge.G + (text.G - edge.G) * 16 * b / a,
                           edge.B + (text.B - edge.B) * 16 * b / a};
    return JoinAlpha(mix, a);
}

// ---- Pixel writing ----------------------------------------------------------

struct SOFT_TARGET {
    MEMIMG* Image;
    int32_t Clip[4];
    int Bytes;
    // Glyph pixels blended onto the image as the work image's would be when
    // drawn onto it, rather than written.
    bool Blend;
};

void PutPixel(const SOFT_TARGET& target, int x, int y, uint32_t value) {
    if (x < target.Clip[0] || y < target.Clip[1] || x >= target.Clip[2] || y >= target.Clip[3]) return;
    uint8_t* p = target.Image->Pixels + ptrdiff_t(y) * target.Image->Store->Pitch + ptrdiff_t(x) * target.Bytes;
    if (target.Bytes == 2) {
        const auto v = uint16_t(value);
        std::memcpy(p, &v, 2);
    } else {
        std::memcpy(p, &value, 4);
    }
}

struct GLYPH_PLACE {
    int X, Y;        // where the glyph's top-left pixel lands
    bool Vertical;   // turned a quarter clockwise: glyph x runs down, y runs left
};

void PlacePixel(const SOFT_TARGET& target, const GLYPH_PLACE& place, int gx, int gy, uint32_t value) {
    if (place.Vertical)
        PutPixel(target, place.X - gy, place.Y + gx, value);
    else
        PutPixel(target, place.X + gx, place.Y + gy, value);
}

// What each stored cache byte writes: its pixel, and whether it is written
// at all. Worked out once for a font type, colour pair and part, and kept
// while the next strings use the same (a screen of text is drawn in a few).
struct GLYPH_PIXELS {
    uint32_t Value[256];
    uint8_t Write[256];
};

struct GLYPH_PIXELS_KEY {
    int Type, Part, Screen32;
    SoftColor Text, Edge;
    bool operator==(const GLYPH_PIXELS_KEY& o) const {
        return Type == o.Type && Part == o.Part && Screen32 == o.Screen32 && Text.R == o.Text.R &&
               Text.G == o.Text.G && Text.B == o.Text.B && Edge.R == o.Edge.R && Edge.G == o.Edge.G &&
               Edge.B == o.Edge.B;
    }
};

void BuildGlyphPixels(const GLYPH_PIXELS_KEY& key, GLYPH_PIXELS* out) {
    std::memset(out, 0, sizeof *out);
    const uint32_t textPixel = JoinColor(key.Text), edgePixel = JoinColor(key.Edge);
    const int type = key.Type;
    if (type == TV_FONTTYPE_NORMAL) {
        // One bit a pixel: the table is indexed by the bit.
        out->Value[1] = textPixel;
        out->Write[1] = 1;
        return;
    }
    for (int v = 1; v < 256; ++v) {
        if (!Font_IsAntialiased(type)) {
            if (v == 1 && key.Part != 2) out->Value[v] = textPixel, out->Write[v] = 1;
            if (v == 2 && key.Part != 1) out->Value[v] = edgePixel, out->Write[v] = 1;
        } else if (!Font_IsEdged(type)) {
            // Full coverage is opaque, as for the edged types.
            out->Value[v] = JoinAlpha(key.Text, v >= 15 ? 255 : v * 16);
            out->Write[v] = 1;
        } else {
            const int b = key.Part == 2 ? 0 : (v & 15), e = key.Part == 1 ? 0 : (v >> 4);
            if (b == 0 && e == 0) continue;
            out->Value[v] = EdgedPixel(key.Text, key.Edge, b, e);
            out->Write[v] = 1;
        }
    }
}

const GLYPH_PIXELS& GlyphPixelsFor(const FONT_HANDLE* font, SoftColor text, SoftColor edge, int part) {
    static GLYPH_PIXELS table;
    static GLYPH_PIXELS_KEY last{};
    static bool built = false;
    const GLYPH_PIXELS_KEY key{font->Type, part, Screen32() ? 1 : 0, text, edge};
    if (!built || !(key == last)) {
        BuildGlyphPixels(key, &table);
        last = key;
        built = true;
    }
    return table;
}

// The stored byte of a glyph pixel (for one-bit caches, the bit).
inline int StoredAt(const uint8_t* row, int gx, bool oneBit) {
    return oneBit ? (row[gx >> 3] >> (7 - (gx & 7)) & 1) : row[gx];
}

// The unscaled image draw's own kernel for an alpha image with its
// transparency on, untinted, in blend mode none, on a 32-bit screen: how a
// pixel of the anti-aliased work image lands on the screen.
using WorkPixelOntoScreen = MemImgPixel::PixelOp<32, 0, MemImgPixel::SOURCE_ALPHA, false, false, true, true>;

// A horizontal glyph: the box is clipped once and its rows written straight
// (or blended as the work image's pixels would be).
template <typename PIXEL, bool BLEND>
void WriteGlyphRows(const SOFT_TARGET& target, const uint8_t* origin, int pitch, bool oneBit, int width, int height,
                    int x, int y, const GLYPH_PIXELS& pixels) {
    const int x0 = std::max(x, int(target.Clip[0])), x1 = std::min(x + width, int(target.Clip[2]));
    const int y0 = std::max(y, int(target.Clip[1])), y1 = std::min(y + height, int(target.Clip[3]));
    const ptrdiff_t destPitch = target.Image->Store->Pitch;
    for (int py = y0; py < y1; ++py) {
        const uint8_t* row = origin + ptrdiff_t(py - y) * pitch;
        uint8_t* out = target.Image->Pixels + ptrdiff_t(py) * destPitch;
        for (int px = x0; px < x1; ++px) {
            const int v = StoredAt(row, px - x, oneBit);
            if (!pixels.Write[v]) continue;
            const PIXEL value = PIXEL(pixels.Value[v]);
            uint8_t* at = out + ptrdiff_t(px) * ptrdiff_t(sizeof(PIXEL));
            if constexpr (BLEND) {
                uint8_t bytes[sizeof(PIXEL)];
                std::memcpy(bytes, &value, sizeof(PIXEL));
                WorkPixelOntoScreen::Draw(MemImgPixel::PixelContext{}, bytes, nullptr, at);
            } else {
                std::memcpy(at, &value, sizeof(PIXEL));
            }
        }
    }
}

void WriteCachedGlyph(const SOFT_TARGET& target, const FONT_HANDLE* font, const FONT_GLYPH* glyph,
                      const GLYPH_PLACE& place, SoftColor text, SoftColor edge, int part) {
    const int cell = font->Metrics.CellSize;
    const uint8_t* origin = font->SoftCache + ptrdiff_t(glyph->CellY) * cell * font->SoftCachePitch;
    const int pitch = font->SoftCachePitch;
    const bool oneBit = font->Type == TV_FONTTYPE_NORMAL;
    const GLYPH_PIXELS& pixels = GlyphPixelsFor(font, text, edge, part);
    const int width = std::min<int>(glyph->Width, cell), height = std::min<int>(glyph->Height, cell);
    if (!place.Vertical) {
        if (target.Blend)
            WriteGlyphRows<uint32_t, true>(target, origin, pitch, oneBit, width, height, place.X, place.Y, pixels);
        else if (target.Bytes == 2)
            WriteGlyphRows<uint16_t, false>(target, origin, pitch, oneBit, width, height, place.X, place.Y, pixels);
        else
            WriteGlyphRows<uint32_t, false>(target, origin, pitch, oneBit, width, height, place.X, place.Y, pixels);
        return;
    }
    for (int gy = 0; gy < height; ++gy) {
        const uint8_t* row = origin + ptrdiff_t(gy) * pitch;
        for (int gx = 0; gx < width; ++gx) {
            const int v = StoredAt(row, gx, oneBit);
            if (pixels.Write[v]) PlacePixel(target, place, gx, gy, pixels.Value[v]);
        }
    }
}

void DrawImageGlyph(const SOFT_TARGET& target, const FONT_GLYPH* glyph, int x, int y, SoftColor text) {
    GRAPH_HANDLE* graph = Graphics_GetGraphEntry(glyph->SlotIndex, nullptr);
    if (graph == nullptr || graph->View.Store == nullptr) return;
    const MEMIMG_DRAWSTATE saved = MemImgDrawState;
    MemImg_SetClipRect(target.Clip);
    const SoftColor rgb = Screen32() ? text : SoftColor{text.R << 3 | text.R >> 2, text.G << 2 | text.G >> 4,
                                                        text.B << 3 | text.B >> 2};
    MemImg_SetBrightColor(uint32_t(rgb.R) << 16 | uint32_t(rgb.G) << 8 | uint32_t(rgb.B));
    MemImg_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    MemImg_DrawImage(target.Image, &graph->View, x, y, 1, nullptr);
    MemImg_SetClipRect(saved.ClipRect);
    MemImg_SetBrightColor(saved.BrightColor);
    MemImg_SetBlendMode(saved.BlendMode, saved.BlendParam);
}

// ---- Layout -----------------------------------------------------------------

int KerningAmount(const FONT_HANDLE* font, const FONT_GLYPH* glyph, uint32_t code, uint32_t next) {
    if (font->Metrics.KerningCount == 0 || font->Kerning == nullptr) return 0;
    const FONT_KERNING_PAIR* pair = glyph != nullptr ? glyph->Kerning : nullptr;
    const FONT_KERNING_PAIR* end = pair != nullptr ? pair + glyph->KerningCount : nullptr;
    if (pair == nullptr) {
        pair = std::lower_bound(font->Kerning, font->Kerning + font->Metrics.KerningCount, code,
                                [](const FONT_KERNING_PAIR& p, uint32_t c) { return p.First < c; });
        end = font->Kerning + font->Metrics.KerningCount;
    }
    for (; pair < end && pair->First == code; ++pair)
        if (pair->Second == next) return pair->Amount;
    return 0;
}

}  // namespace

uint32_t Font_DecodeCodePoint(const char16_t* units, int format, int* bytesUsed) {
    auto read = [&](int i) -> uint32_t {
        const uint16_t u = uint16_t(units[i]);
        return format == CHAR_CODE_UTF16BE ? uint32_t(uint16_t(u >> 8 | u << 8)) : u;
    };
    const uint32_t first = read(0);
    *bytesUsed = 2;
    if (first < 0xD800 || first > 0xDFFF) return first;
    // A surrogate that is not a high one followed by a low one stands alone:
    // it becomes the replacement character and takes one unit.
    if (first > 0xDBFF) return REPLACEMENT_CHARACTER;
    const uint32_t second = read(1);
    if (second < 0xDC00 || second > 0xDFFF) return REPLACEMENT_CHARACTER;
    *bytesUsed = 4;
    return ((first & 0x3FF) << 10 | (second & 0x3FF)) + 0x10000;
}

int Font_DrawStringCore(const FONT_DRAW_REQUEST* rq) {
    FONT_HANDLE* font = rq->Font;
    if (rq->SizeOut != nullptr) rq->SizeOut[0] = rq->SizeOut[1] = 0;
    if (rq->LineCountOut != nullptr) *rq->LineCountOut = 0;
    if (rq->String == nullptr || rq->String[0] == 0 || rq->Length == 0) return 0;
    if (font->TextureCache && !Graphics_Hw_IsDeviceReady()) return -1;
    // The software path draws at whole pixels and scale 1 only, from the
    // software cache; the device path draws everything from the texture.
    const bool draw = rq->Draw && rq->Destination != nullptr && !rq->Scaled && !rq->Rotated &&
                      font->SoftCache != nullptr;
    const bool drawHw = rq->Draw && rq->Destination == nullptr && font->TextureCache;
    const int length = rq->Length < 0 ? WideString_Length(rq->String) : rq->Length;
    static uint32_t StaticCodes[CORE_STATIC_CHARS], StaticVariations[CORE_STATIC_CHARS];
    uint32_t* codes = StaticCodes;
    uint32_t* variations = StaticVariations;
    if (length > CORE_STATIC_CHARS) {
        codes = static_cast<uint32_t*>(Memory_Alloc(size_t(length) * 8, __FILE__, __LINE__));
        if (codes == nullptr) return -1;
        variations = codes + length;
    }
    int count = 0;
    if (FontCache_PrepareString(font, rq->String, length, codes, variations, &count) != 0) {
        if (codes != StaticCodes) Memory_Free(codes);
        return -1;
    }
    const int half = font->Metrics.TopAdjust / 2;
    const int baseX = rq->X - (rq->Vertical ? half : 0);
    const int baseY = rq->Y - (rq->Vertical ? 0 : half);
    const int lineHeight = font->Metrics.Height - font->Metrics.TopAdjust;
    // Along the line the advance scale applies, across lines the other one.
    const double advanceScale = rq->Vertical ? rq->ScaleY : rq->ScaleX;
    const double acrossScale = rq->Vertical ? rq->ScaleX : rq->ScaleY;
    const double linePitch = (font->LinePitchSet ? font->LinePitch : lineHeight) * acrossScale;
    const uint32_t bright = MemImgDrawState.BrightColor & NO_BRIGHT;
    const SoftColor text = ApplyBright(SplitColor(rq->Color), bright);
    const SoftColor edge = ApplyBright(SplitColor(rq->EdgeColor), bright);
    SOFT_TARGET target{};
    if (draw) {
        target.Image = rq->Destination;
        target.Bytes = rq->Destination->Store->ColorFormat->BytesPerPixel;
        target.Blend = rq->BlendOnto != 0;
        std::memcpy(target.Clip, rq->Clip, sizeof target.Clip);
        int32_t whole[4] = {0, 0, rq->Destination->Width, rq->Destination->Height};
        Graphics_ClipRect(target.Clip, whole);
    }
    FONT_HW_DRAW hw{};
    if (drawHw) FontHw_BeginString(&hw, rq);
    double pen = 0, lineOffset = 0, widest = 0, heightSum = lineHeight * acrossScale;
    int lines = 1;
    for (int i = 0; i < count; ++i) {
        const uint32_t code = codes[i];
        if (code == 10) {
            lineOffset += linePitch;
            heightSum += linePitch;
            ++lines;
            pen = 0;
            continue;
        }
        FONT_GLYPH* glyph = FontCache_FindOrAdd(font, code, variations[i], nullptr, nullptr, nullptr, 1, 0);
        if (glyph == nullptr) {
            pen += font->Spacing * advanceScale;
            widest = std::max(widest, pen);
            continue;
        }
        const bool visible = code != 32 && code != 0x3000 && (glyph->Width != 0 || glyph->Height != 0);
        if (drawHw && visible) FontHw_DrawGlyph(hw, glyph, pen, lineOffset);
        if (draw && visible) {
            GLYPH_PLACE place;
            place.Vertical = rq->Vertical != 0;
            if (place.Vertical) {
                place.X = int(baseX - lineOffset + font->Metrics.Height - glyph->OffsetY - 1);
                place.Y = int(baseY + pen + glyph->OffsetX);
            } else {
                place.X = int(baseX + pen + glyph->OffsetX);
                place.Y = int(baseY + lineOffset + glyph->OffsetY);
            }
            if (glyph->ImageGlyph) {
                if (!place.Vertical) DrawImageGlyph(target, glyph, place.X, place.Y, text);
            } else {
                WriteCachedGlyph(target, font, glyph, place, text, edge, rq->Part);
            }
        }
        pen += (glyph->Advance + font->Spacing) * advanceScale;
        if (i + 1 < count) pen += KerningAmount(font, glyph, code, codes[i + 1]) * advanceScale;
        widest = std::max(widest, pen);
    }
    if (drawHw) FontHw_EndString(hw);
    if (codes != StaticCodes) Memory_Free(codes);
    if (rq->SizeOut != nullptr) {
        rq->SizeOut[0] = int32_t(rq->Vertical ? heightSum : widest);
        rq->SizeOut[1] = int32_t(rq->Vertical ? widest : heightSum);
    }
    if (rq->LineCountOut != nullptr) *rq->LineCountOut = lines;
    return int(widest);
}

namespace {

FONT_DRAW_REQUEST MeasureRequest(FONT_HANDLE* font, const char16_t* string, int length, int vertical,
                                 int32_t* size) {
    FONT_DRAW_REQUEST rq{};
    rq.String = string;
    rq.Length = length;
    rq.Font = font;
    rq.Vertical = vertical;
    rq.SizeOut = size;
    rq.ScaleX = rq.ScaleY = 1.0;
    return rq;
}

// The size of a string as drawn: width along x, height along y.
void MeasureBox(FONT_HANDLE* font, const char16_t* string, int length, int vertical, int* width, int* height) {
    int32_t size[2] = {};
    FONT_DRAW_REQUEST rq = MeasureRequest(font, string, length, vertical, size);
    Font_DrawStringCore(&rq);
    *width = size[0];
    *height = size[1];
}

int DrawInto(MEMIMG* image, int x, int y, const int32_t* clip, const char16_t* string, int length, unsigned color,
             FONT_HANDLE* font, unsigned edgeColor, int vertical, bool blendOnto = false) {
    FONT_DRAW_REQUEST rq = MeasureRequest(font, string, length, vertical, nullptr);
    rq.Draw = 1;
    rq.X = x;
    rq.Y = y;
    rq.XF = float(x);
    rq.YF = float(y);
    rq.IntegerPosition = 1;
    rq.Color = color;
    rq.EdgeColor = edgeColor;
    rq.Destination = image;
    std::memcpy(rq.Clip, clip, sizeof rq.Clip);
    rq.Transparency = 1;
    rq.BlendOnto = blendOnto ? 1 : 0;
    return Font_DrawStringCore(&rq);
}

uint32_t FormatMask() { return Screen32() ? 0xFFFFFFu : 0xFFFFu; }

// Chooses the work image and its transparent colour, fills the rectangle
// with that colour and makes it the clip.
MEMIMG* PrepareWorkImage(FONT_HANDLE* font, unsigned color, unsigned edgeColor, int32_t* rect) {
    const bool antialiased = Font_IsAntialiased(font->Type);
    MEMIMG* work = &GraphicsState.Screen.FontWork[antialiased ? 1 : 0];
    if (work->Store == nullptr || work->Pixels == nullptr) return nullptr;
    int32_t screen[4] = {0, 0, work->Width, work->Height};
    Graphics_ClipRect(rect, screen);
    MemImg_SetClipRect(rect);
    uint32_t key = 0;
    if (!antialiased) {
        // The key steps past the text and edge colours, wrapping within the
        // pixel format so it stays a colour of the image.
        key = work->Store->TransparentColor & FormatMask();
        for (int step = 0; step < 3 && (key == (color & FormatMask()) || key == (edgeColor & FormatMask())); ++step)
            key = (key + 1) & FormatMask();
    }
    work->Store->TransparentColor = key;
    work->Store->UseTransparency = 1;
    MemImg_FillRaw(work, rect, key);
    return work;
}

// An anti-aliased string of one character, in blend mode none, without a
// blend image, on a 32-bit screen skips the work image (filling it and
// drawing all of its box cost more than the glyph itself): the glyph's
// pixels are blended onto the screen with the kernel the work image's draw
// uses, clipped to the box that draw covers, so the screen ends the same.
// Longer strings keep the work image: where their glyphs overlap it holds
// only the later one. Image glyphs and vertical text keep it too.
bool BlendsStraightOntoScreen(const FONT_HANDLE* font, const MEMIMG* screen, int length, int vertical) {
    if (length != 1 || vertical != 0 || font->ImageGlyphCount != 0 || !Font_IsAntialiased(font->Type)) return false;
    const MEMIMG* work = &GraphicsState.Screen.FontWork[1];
    if (!MemImg_IsValid(work) || !MemImgPixel::IsDrawTarget(screen)) return false;
    if (screen->Store->Kind != MEMIMG_KIND_XRGB8888 || work->Store->Kind != screen->Store->Kind ||
        work->Store->AlphaFlag != 1 || work->Store->PaletteFlag == 1)
        return false;
    return GraphicsState.Screen.BlendImage == nullptr &&
           MemImgPixel::EffectiveMode(MemImgDrawState.BlendMode, MemImgPixel::ClampedParam(), false) == 0;
}

// The box the work image would be drawn through: the string's box cut to
// the work image, at (x, y), within the clip.
void WorkImageBoxOnScreen(int x, int y, int width, int height, int32_t* clip) {
    const MEMIMG* work = &GraphicsState.Screen.FontWork[1];
    int32_t rect[4] = {0, 0, width, height};
    const int32_t whole[4] = {0, 0, work->Width, work->Height};
    Graphics_ClipRect(rect, whole);
    const int32_t box[4] = {x, y, x + rect[2], y + rect[3]};
    std::memcpy(clip, box, sizeof box);
    Graphics_ClipRect(clip, MemImgDrawState.ClipRect);
}

}  // namespace

int Font_DrawString_Soft(int x, int y, const char16_t* string, int length, unsigned color, FONT_HANDLE* font,
                         unsigned edgeColor, int vertical) {
    MEMIMG* screen = DrawTarget();
    if (screen == nullptr) return 0;
    int width = 0, height = 0;
    MeasureBox(font, string, length, vertical, &width, &height);
    const int mode = GraphicsState.Draw.BlendMode, param = GraphicsState.Draw.BlendParam;
    int32_t area[4];
    Graphics_QueryDrawArea(area);
    if (!Font_IsAntialiased(font->Type) &&
        (mode == MEMIMG_BLEND_NONE || (mode == MEMIMG_BLEND_ALPHA && param == 255))) {
        DrawInto(screen, x, y, area, string, length, color, font, edgeColor, vertical);
        return 0;
    }
    const int boxWidth = width + (font->Metrics.Italic ? font->Metrics.CellSize / 2 : 0);
    if (BlendsStraightOntoScreen(font, screen, length, vertical)) {
        int32_t clip[4];
        WorkImageBoxOnScreen(x, y, boxWidth, height, clip);
        DrawInto(screen, x, y, clip, string, length, color, font, edgeColor, vertical, true);
        return 0;
    }
    const MEMIMG_DRAWSTATE saved = MemImgDrawState;
    int32_t rect[4] = {0, 0, boxWidth, height};
    MEMIMG* work = PrepareWorkImage(font, color, edgeColor, rect);
    if (work == nullptr) return 0;
    // Vertical lines follow the first one leftwards: the first line goes to
    // the work image's right edge (drawn at 0, every later line would fall
    // left of the image and be lost), and the image is placed as far left
    // of x, as the scaled form does.
    const int shift = vertical ? width - font->Metrics.Height : 0;
    DrawInto(work, shift, 0, rect, string, length, color, font, edgeColor, vertical);
    MemImg_SetBrightColor(NO_BRIGHT);
    const int left = x - shift;
    int32_t clip[4] = {left, y, left + rect[2], y + height};
    Graphics_ClipRect(clip, saved.ClipRect);
    MemImg_SetClipRect(clip);
    MemImg_DrawImage(screen, work, left, y, 1, GraphicsState.Screen.BlendImage);
    MemImg_SetClipRect(saved.ClipRect);
    MemImg_SetBrightColor(saved.BrightColor);
    return 0;
}

namespace {

// Renders a string unscaled into a work image for the scaled and rotated
// forms; the caller restores the clip and the bright colour.
MEMIMG* RenderStringToMemImg(FONT_HANDLE* font, const char16_t* string, int length, unsigned color,
                             unsigned edgeColor, int vertical, MEMIMG_DRAWSTATE* saved, int* width, int* height) {
    MeasureBox(font, string, length, vertical, width, height);
    *saved = MemImgDrawState;
    int32_t rect[4] = {0, 0, *width + 4, *height + 4};
    MEMIMG* work = PrepareWorkImage(font, color, edgeColor, rect);
    if (work == nullptr) return nullptr;
    const int startX = vertical ? *width - font->Metrics.Height : 0;
    DrawInto(work, startX, 0, rect, string, length, color, font, edgeColor, vertical);
    MemImg_SetBrightColor(NO_BRIGHT);
    return work;
}

}  // namespace

namespace {

// The string rendered into a work image for the scaled and rotated forms.
struct RENDERED_STRING {
    MEMIMG* Screen;
    MEMIMG* Work;
    MEMIMG_DRAWSTATE Saved;
    int Width, Height;
};

bool RenderForTransform(FONT_HANDLE* font, const char16_t* string, int length, unsigned color, unsigned edgeColor,
                        int vertical, RENDERED_STRING* out) {
    out->Screen = DrawTarget();
    if (out->Screen == nullptr) return false;
    out->Width = out->Height = 0;
    out->Work = RenderStringToMemImg(font, string, length, color, edgeColor, vertical, &out->Saved, &out->Width,
                                     &out->Height);
    return out->Work != nullptr;
}

}  // namespace

int Font_DrawStringScaled_Soft(int x, int y, double scaleX, double scaleY, const char16_t* string, int length,
                               unsigned color, FONT_HANDLE* font, unsigned edgeColor, int vertical) {
    RENDERED_STRING r;
    if (!RenderForTransform(font, string, length, color, edgeColor, vertical, &r)) return 0;
    const int x0 = vertical ? x - int((r.Width - font->Metrics.Height) * scaleX) : x;
    int32_t clip[4] = {x0, y, x0 + int(r.Width * scaleX) + 3, y + int(r.Height * scaleY) + 3};
    Graphics_ClipRect(clip, r.Saved.ClipRect);
    MemImg_SetClipRect(clip);
    const int32_t target[4] = {x0, y, x0 + int(r.Work->Width * scaleX) + 3, y + int(r.Work->Height * scaleY) + 3};
    MemImg_DrawStretch(r.Screen, r.Work, target, 1, GraphicsState.Screen.BlendImage);
    MemImg_SetClipRect(r.Saved.ClipRect);
    MemImg_SetBrightColor(r.Saved.BrightColor);
    return 0;
}

int Font_DrawStringRotated_Soft(int x, int y, double scaleX, double scaleY, double centerX, double centerY,
                                double angle, const char16_t* string, int length, unsigned color, FONT_HANDLE* font,
                                unsigned edgeColor, int vertical) {
    RENDERED_STRING r;
    if (!RenderForTransform(font, string, length, color, edgeColor, vertical, &r)) return 0;
    MEMIMG* screen = r.Screen;
    MEMIMG* work = r.Work;
    const MEMIMG_DRAWSTATE& saved = r.Saved;
    const int width = r.Width, height = r.Height;
    MEMIMG sub{};
    MemImg_MakeSubImage(&sub, work, 0, 0, std::min(width, work->Width), std::min(height, work->Height));
    MemImg_SetClipRect(saved.ClipRect);
    const MEMIMG* blend = GraphicsState.Screen.BlendImage;
    if (angle != 0.0) {
        const double dx = (width / 2.0 - centerX) * scaleX, dy = (height / 2.0 - centerY) * scaleY;
        const double c = std::cos(angle), s = std::sin(angle);
        MemImg_DrawRotated(screen, &sub, int(x + c * dx - s * dy), int(y + s * dx + c * dy), float(angle),
                           float(scaleX), float(scaleY), 1, 0, 0, blend);
    } else if (scaleX != 1.0 || scaleY != 1.0) {
        const int left = int(x - scaleX * centerX), top = int(y - scaleY * centerY);
        const int32_t target[4] = {left, top, left + int(width * scaleX), top + int(height * scaleY)};
        MemImg_DrawStretch(screen, &sub, target, 1, blend);
    } else {
        MemImg_DrawImage(screen, &sub, int(x - centerX), int(y - centerY), 1, blend);
    }
    MemImg_Release(&sub);
    MemImg_SetBrightColor(saved.BrightColor);
    return 0;
}

int Font_GetStringSizeWide(const char16_t* string, int length, int handle, int vertical, int* width, int* height,
                           int* lines) {
    FONT_HANDLE* font = Font_GetRecord(handle);
    if (font == nullptr) return -1;
    int32_t size[2] = {};
    int32_t count = 0;
    FONT_DRAW_REQUEST rq = MeasureRequest(font, string, length, vertical, size);
    rq.LineCountOut = &count;
    const int result = Font_DrawStringCore(&rq);
    if (width != nullptr) *width = size[0];
    if (height != nullptr) *height = size[1];
    if (lines != nullptr) *lines = count;
    return result;
}

}  // namespace Tovix

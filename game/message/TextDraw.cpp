// The elements of a walk: ordinary characters, icons, inline pictures and
// ruby groups, placed in both passes and drawn in the draw pass through the
// graphics table.
#include <algorithm>
#include <cmath>
#include <vector>

#include "data/DataVersions.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "message/GameFonts.h"
#include "message/IconList.h"
#include "message/TextControlCodes.h"
#include "message/TextWalk.h"
#include "picture/GraphicLoad.h"
#include "picture/GraphicsCalls.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

namespace {

constexpr int32_t PERCENT = 100;
constexpr int32_t RUBY_COLOUR = 13;
constexpr int32_t EDGED_SPACE_EXTRA = 2;
constexpr int32_t TRANSPARENT = 1;
constexpr int32_t NEAREST_SAMPLING = 0;
constexpr int64_t IMAGE_EXTENT_LIMIT = int64_t(1) << 24;
constexpr char CANT_DRAW_MESSAGE[] = "Can't Draw Message.";

int32_t DrawScale() { return std::max(ScreenMagnification, 1); }

// The screen's limits and the culling margin of an element extent.
int32_t ScreenLimitX() { return ScreenWidth / DrawScale() * DrawScale(); }
int32_t ScreenLimitY() { return ScreenHeight / DrawScale() * DrawScale(); }
float Margin(double size) { return float((int64_t(size) + 2 * int64_t(TileSize)) * DrawScale()); }

// The shift that centres or right-aligns the current line within the
// widest line of the layout pass.
float AlignShift(const Game_TextWalk& w) {
    const Game_TextDrawer& d = w.d;
    const bool measured = d.lineIndex >= 0 && size_t(d.lineIndex) < d.linePixelWidths.size();
    const int32_t line = measured ? d.linePixelWidths[size_t(d.lineIndex)] : d.maxLinePixelWidth;
    return float(int32_t(double(d.maxLinePixelWidth - line) * w.alignment * w.scaleX * 0.5));
}

// Puts a string on the screen at the element's point (ex, ey) inside the
// text, shifted by `shift` (the shadow's offset): turned about the origin,
// at whole pixels, or scaled.
int32_t PutString(const Game_TextWalk& w, int32_t ex, int32_t ey, int32_t shift, const std::string& text,
                  uint32_t colour, int32_t font, uint32_t edge) {
    const Game_TextDrawer& d = w.d;
    const float align = AlignShift(w);
    if (w.angle != 0.0) {
        const double a = align + ex * w.scaleX, b = ey * w.scaleY;
        const int32_t x = int32_t(d.originX + a * std::cos(w.angle) - b * std::sin(w.angle) + shift);
        const int32_t y = int32_t(d.originY + b * std::cos(w.angle) + a * std::sin(w.angle) + shift);
        return GraphicsCalls.DrawStringRotated(x, y, w.scaleX, w.scaleY, 0.0, 0.0, w.angle, colour, font, edge,
                                               text.c_str());
    }
    if (w.scaleX == 1.0 && w.scaleY == 1.0) {
        const int32_t x = int32_t(align + d.originX + float(ex) + float(shift));
        const int32_t y = int32_t(d.originY + float(ey) + float(shift));
        return GraphicsCalls.DrawString(x, y, text.c_str(), colour, font, edge);
    }
    const float x = float(align + d.originX + ex * w.scaleX + shift);
    const float y = float(ey * w.scaleY + d.originY + shift);
    return GraphicsCalls.DrawStringScaled(x, y, w.scaleX, w.scaleY, text.c_str(), colour, font, edge);
}

// The shadow (when there is one), then the string itself; the main draw's
// result.
int32_t PutShadowedString(const Game_TextWalk& w, int32_t ex, int32_t ey, const std::string& text, int32_t font) {
    const Game_TextDrawer& d = w.d;
    if (w.shadowOffset != 0) {
        const uint32_t shadow = GetTextColor(d, d.shadowColourIndex);
        PutString(w, ex, ey, w.shadowOffset, text, shadow, font, shadow);
    }
    return PutString(w, ex, ey, 0, text, GetTextColor(d, d.colourIndex), font, GetTextColor(d, d.edgeColourIndex));
}

int32_t StringWidth(const std::string& text, int32_t font) {
    return font > 0 ? std::max(GraphicsCalls.StringWidth(text.c_str(), font), 0) : 0;
}

// Shows an error of the draw pass once per text.
bool FirstReport(Game_TextDrawer& d, uint8_t error) {
    if ((d.reportedErrors & error) != 0) return false;
    d.reportedErrors |= error;
    return true;
}

bool GlyphCulled(const Game_TextWalk& w) {
    const Game_TextDrawer& d = w.d;
    if (w.angle != 0.0) return false;
    const float top = float(int32_t((w.lineHeight - d.fontSize + d.penY) * w.scaleY)) + d.originY;
    const float left = AlignShift(w) + d.originX + float(int32_t(d.penX * w.scaleX));
    return top >= ScreenLimitY() || top <= -Margin(d.fontSize * w.scaleY) || left <= -Margin(d.fontSize * w.scaleX) ||
           left >= ScreenLimitX();
}

// Draws an ordinary character; false when its font cannot cache glyphs, so
// that it is left out of the line.
bool DrawGlyph(Game_TextWalk& w, const std::string& character, int32_t font) {
    Game_TextDrawer& d = w.d;
    if (GlyphCulled(w)) return true;
    // Only hardware drawing keeps glyphs in textures: when no device could be
    // had and the software renderer draws, no font has a texture cache.
    if (SoftModeFlag == 0 && GraphicsCalls.HardwareAccelerated() == 1 &&
        (GraphicsCalls.FontUsesTextureCache(font) == 0 || GraphicsCalls.FontIsValid(font) == 0)) {
        if (FirstReport(d, TEXT_REPORTED_GLYPH_CACHE)) {
            ShowErrorWindow(FillMessage(LookupMessageText(u"次の文字がキャッシュできませんでした。サイズを小さくしてください =>　文字「%s」 フォントサイズ %d"),
                                        {character, MessageNumber(d.fontSize)}).c_str(),
                            "", "");
        }
        return false;
    }
    const int32_t ey = (w.lineHeight - d.fontSize) * w.lineMul / 2 + d.penY;
    if (PutShadowedString(w, d.penX, ey, character, font) == -1 && FirstReport(d, TEXT_REPORTED_DRAW_FAILED)) {
        ShowErrorWindow(CANT_DRAW_MESSAGE, d.sourceText.c_str(), character.c_str());
    }
    return true;
}

int32_t Scaled(int32_t size, int32_t percent) {
    return int32_t(std::clamp<int64_t>(int64_t(size) * percent / PERCENT, -IMAGE_EXTENT_LIMIT, IMAGE_EXTENT_LIMIT));
}

bool ImageCulled(const Game_TextWalk& w, int32_t width, int32_t height) {
    const Game_TextDrawer& d = w.d;
    if (w.angle != 0.0) return false;
    // The alignment shift plays no part in this test.
    const float left = float(int32_t(d.penX * w.scaleX)) + d.originX;
    const float top = float(int32_t((w.lineHeight - height + d.penY) * w.scaleY)) + d.originY;
    return left <= -Margin(width * w.scaleX) || left >= ScreenLimitX() || top >= ScreenLimitY() ||
           top <= -Margin(height * w.scaleY);
}

void TurnImage(const Game_TextWalk& w, double a, double b, int32_t graph) {
    const Game_TextDrawer& d = w.d;
    const int32_t x = int32_t(d.originX + a * std::cos(w.angle) - b * std::sin(w.angle));
    const int32_t y = int32_t(d.originY + b * std::cos(w.angle) + a * std::sin(w.angle));
    const double zoom = double(DrawScale()) * w.imagePercent / PERCENT;
    GraphicsCalls.DrawRotateAboutPoint(float(x), float(y), 0.0f, 0.0f, float(zoom * w.scaleX), float(zoom * w.scaleY),
                                       float(w.angle), graph, TRANSPARENT);
}

void DrawImage(const Game_TextWalk& w, int32_t graph, int32_t width, int32_t height) {
    const Game_TextDrawer& d = w.d;
    const float align = AlignShift(w);
    const float ax = align + d.originX;
    const double sx = w.scaleX, sy = w.scaleY;
    const int32_t mul = std::max(w.lineMul, 1);
    if (TextScalePercent == TEXT_SCALE_DOUBLE) {
        const int32_t top = d.penY + (w.lineHeight - 2 * height / mul) * mul / 2;
        if (w.angle != 0.0) {
            TurnImage(w, align + d.penX * sx, top * sy, graph);
            return;
        }
        GraphicsCalls.DrawImageStretch(int32_t(ax + d.penX * sx), int32_t(d.originY + top * sy),
                                       int32_t(ax + (d.penX + width * mul / DrawScale()) * sx),
                                       int32_t(d.originY + (d.penY + mul * w.lineHeight / 2) * sy), graph, TRANSPARENT);
        return;
    }
    if (w.angle != 0.0) {
        TurnImage(w, align + d.penX * sx, (w.lineHeight - height + d.penY) * sy, graph);
        return;
    }
    const int32_t x1 = int32_t(float(int32_t(d.penX * sx)) + ax);
    const int32_t y1 = int32_t(float(int32_t((w.lineHeight - height + d.penY) * sy)) + d.originY);
    const int32_t x2 = int32_t(float(int32_t((d.penX + d.pixelScale * width / 2) * sx)) + ax);
    const int32_t y2 = int32_t((w.lineHeight + d.penY + (d.pixelScale - 2) * height / 2) * sy + d.originY);
    GraphicsCalls.DrawImageStretch(x1, y1, x2, y2, graph, TRANSPARENT);
}

// The steps every icon and inline picture shares.
void PlaceImage(Game_TextWalk& w, uint8_t code, int32_t graph, int32_t width, int32_t height) {
    Game_TextDrawer& d = w.d;
    const bool nearest = code == TEXTCODE_IS || code == TEXTCODE_IMGS;
    if (w.draw && nearest) GraphicsCalls.SetSamplingMode(NEAREST_SAMPLING);
    w.lineHeight = std::max(w.lineHeight, height);
    if (w.draw && !ImageCulled(w, width, height)) DrawImage(w, graph, width, height);
    if (TextScalePercent == TEXT_SCALE_DOUBLE) width *= 2 / DrawScale();
    d.penX = ClampPen(int64_t(d.penX) + int64_t(d.pixelScale) * width / 2 - d.pixelScale * w.letterAdjust / 2);
    w.placedCount += 1;
    if (!w.draw) TrackTextLineMetrics(d, w.lineHeight);
    if (w.draw && nearest) GraphicsCalls.SetSamplingMode(d.nearestSampling == 1 ? NEAREST_SAMPLING : NormalSamplingMode);
}

void GrowPixelWidths(Game_TextDrawer& d) {
    if (d.lineIndex >= 0 && int32_t(d.linePixelWidths.size()) <= d.lineIndex)
        d.linePixelWidths.resize(size_t(d.lineIndex) + 1, 0);
}

// The text from readPos up to "]" (or the end), readPos past it and the
// "]"; a zero byte stands for a backslash, and control codes inside are
// taken whole. `pieces` receives the characters one by one.
std::string TakeUpToBracket(Game_TextDrawer& d, std::vector<std::string>* pieces) {
    std::string taken;
    while (size_t(d.readPos) < d.text.size()) {
        const size_t at = size_t(d.readPos);
        const char c = d.text[at];
        if (c == ']') {
            d.readPos += 1;
            return taken;
        }
        const size_t n = c == TEXTCODE_START ? TextCodeBytes(d.text, at) : TextCharBytes(d.text, at);
        const std::string piece = c == 0 ? std::string("\\") : d.text.substr(at, n);
        taken += piece;
        if (pieces != nullptr && c != TEXTCODE_START) pieces->push_back(piece);
        d.readPos += int32_t(n);
    }
    return taken;
}

// The ruby reading over the base from x0 to the pen, in colour 13: spread
// one slot per character when it fits, else centred.
void DrawReading(Game_TextWalk& w, const std::string& reading, const std::vector<std::string>& characters,
                 int32_t x0, int32_t baseSize) {
    Game_TextDrawer& d = w.d;
    const int32_t font = CurrentFont(w);
    const int32_t count = int32_t(characters.size());
    if (count == 0) return;
    d.colourIndex = RUBY_COLOUR;
    const int32_t total = StringWidth(reading, font);
    const int32_t baseWidth = d.penX - x0;
    const int32_t ey = d.penY + w.lineHeight - d.pixelScale * d.fontSize / 2 - baseSize;
    if (total > baseWidth) {
        PutShadowedString(w, (d.penX + x0) / 2 - total / 2, ey, reading, font);
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t cw = StringWidth(characters[size_t(i)], font);
        const int32_t ex = int32_t(int64_t(i) * baseWidth / count) + x0 + (baseWidth / count - cw) / 2;
        PutShadowedString(w, ex, ey, characters[size_t(i)], font);
    }
}

// How a ruby group's base ended: at its ",", at the end of the text, or cut
// where the reveal has not got to yet.
enum RubyBaseEnd {
    RUBY_BASE_THEN_READING,
    RUBY_BASE_WITHOUT_READING,
    RUBY_BASE_CUT,
};

// The base of a ruby group, drawn in the current style character by
// character; its bytes (with the ",") are counted in baseBytes.
constexpr int32_t RUBY_HIDDEN_START_BYTES = 3;

RubyBaseEnd PlaceRubyBase(Game_TextWalk& w, int32_t font, int32_t* baseBytes) {
    Game_TextDrawer& d = w.d;
    const bool byteReveal = w.dataVersion >= DATA_VERSION_TEXT_TURN_AND_RUBY;
    while (size_t(d.readPos) < d.text.size()) {
        const size_t at = size_t(d.readPos);
        const char c = d.text[at];
        const size_t n = c == TEXTCODE_START ? TextCodeBytes(d.text, at) : TextCharBytes(d.text, at);
        d.readPos += int32_t(n);
        if (w.draw && byteReveal && int64_t(d.readPos) >= int64_t(d.progress) + d.hiddenBytes) return RUBY_BASE_CUT;
        *baseBytes += int32_t(n);
        if (c == ',') return RUBY_BASE_THEN_READING;
        if (c == TEXTCODE_START) continue;
        const std::string character = c == 0 ? std::string("\\") : d.text.substr(at, n);
        if (w.draw) PutShadowedString(w, d.penX, d.penY + w.lineHeight - d.fontSize, character, font);
        const int32_t units = int32_t(std::min<size_t>(n, 2));
        const int64_t advance = int64_t(StringWidth(character, font)) - d.pixelScale * w.letterAdjust / 2 -
                                int64_t(units) * d.pixelScale * w.letterSpacing / 4;
        if (advance >= 0) d.penX = ClampPen(d.penX + advance);
    }
    return RUBY_BASE_WITHOUT_READING;
}

}  // namespace

int32_t CurrentFont(Game_TextWalk& w) {
    Game_TextDrawer& d = w.d;
    const int32_t px = d.pixelScale * d.fontSize / 2;
    CreateMessageFont(TextResources, d.fontSlot, px, w.thickness, d.edgeSize, w.antiAlias);
    return MessageFontHandle(TextResources, d.fontSlot, px, d.edgeSize, w.antiAlias);
}

namespace {

// The width of the character just read: the layout pass measures and keeps
// it; the draw pass takes the kept one of the same place and font (a font
// made anew, or a text changed since, is measured again).
int32_t CharacterWidth(Game_TextWalk& w, const std::string& character, int32_t font) {
    Game_TextDrawer& d = w.d;
    std::vector<Game_TextDrawer::MeasuredCharacter>& kept = d.measuredCharacters;
    if (!w.draw) {
        const int32_t width = StringWidth(character, font);
        kept.push_back({d.readPos, font, width});
        return width;
    }
    while (w.measuredCursor < kept.size() && kept[w.measuredCursor].readPos < d.readPos) ++w.measuredCursor;
    if (w.measuredCursor < kept.size()) {
        const Game_TextDrawer::MeasuredCharacter& k = kept[w.measuredCursor];
        if (k.readPos == d.readPos && k.font == font) return k.width;
    }
    return StringWidth(character, font);
}

}  // namespace

void PlaceCharacter(Game_TextWalk& w, const std::string& character, int32_t units) {
    Game_TextDrawer& d = w.d;
    w.lineHeight = std::max(w.lineHeight, d.fontSize);
    const int32_t font = CurrentFont(w);
    w.placedCount += 1;
    if (w.draw && !DrawGlyph(w, character, font)) return;
    const int32_t extra = d.edgeSize != 0 && character == " " ? EDGED_SPACE_EXTRA : 0;
    const int64_t advance = int64_t(CharacterWidth(w, character, font)) + extra -
                            int64_t(units) * d.pixelScale * w.letterSpacing / 4 - d.pixelScale * w.letterAdjust / 2;
    d.penX = ClampPen(d.penX + advance);
    if (!w.draw) TrackTextLineMetrics(d, w.lineHeight);
}

void PlaceIcon(Game_TextWalk& w, uint8_t code, int32_t number) {
    GrowPixelWidths(w.d);
    Tovix::HANDLE_ID graph = -1;
    int32_t width = 0, height = 0;
    if (!FindIcon(TextResources, number, &graph, &width, &height)) return;
    PlaceImage(w, code, graph, Scaled(width, w.imagePercent), Scaled(height, w.imagePercent));
}

void PlaceInlinePicture(Game_TextWalk& w, uint8_t code) {
    Game_TextDrawer& d = w.d;
    GrowPixelWidths(d);
    const std::string taken = TakeUpToBracket(d, nullptr);
    if (taken.empty()) return;
    const std::string name = RestoreEscapeCodes(taken);
    int32_t index = FindLoadedGraphic(name);
    // A file that does not load is reported once per text, not every frame.
    if (index < 0 && (d.reportedErrors & TEXT_REPORTED_PICTURE) == 0) {
        if (!LoadGraphic(1, 1, GRAPHIC_DIVIDE_BY_COUNT, name)) d.reportedErrors |= TEXT_REPORTED_PICTURE;
        index = FindLoadedGraphic(name);
    }
    if (index < 0 || size_t(index) >= LoadedGraphics.Entries.size() || LoadedGraphics.Entries[size_t(index)].empty())
        return;
    const Tovix::HANDLE_ID graph = LoadedGraphics.Entries[size_t(index)][0];
    int32_t width = 0, height = 0;
    if (graph <= 0 || GraphicsCalls.QueryGraphSize(graph, &width, &height) != 0) return;
    PlaceImage(w, code, graph, Scaled(width, w.imagePercent), Scaled(height, w.imagePercent));
}

void PlaceRubyGroup(Game_TextWalk& w) {
    Game_TextDrawer& d = w.d;
    const bool byteReveal = w.dataVersion >= DATA_VERSION_TEXT_TURN_AND_RUBY;
    w.lineHeight = std::max(w.lineHeight, d.fontSize);
    if (!w.draw) TrackTextLineMetrics(d, w.lineHeight);
    const int32_t savedColour = d.colourIndex, baseSize = d.fontSize, x0 = d.penX;
    // Revealed byte by byte, a base character costs all its bytes (an
    // ordinary character hides all but two): three bytes more are hidden at
    // the group's start, so the base's first full-width character appears as
    // soon as the reveal reaches the group.
    if (byteReveal) d.hiddenBytes += RUBY_HIDDEN_START_BYTES;
    int32_t baseBytes = 0;
    const RubyBaseEnd end = PlaceRubyBase(w, CurrentFont(w), &baseBytes);
    if (end == RUBY_BASE_CUT) {
        d.colourIndex = savedColour;
        w.ended = true;
        return;
    }
    if (end == RUBY_BASE_THEN_READING) {
        d.fontSize = ClampTextFontSize(SystemState.LineSpacing);
        std::vector<std::string> characters;
        const int32_t from = d.readPos;
        const std::string reading = TakeUpToBracket(d, &characters);
        if (w.draw) DrawReading(w, reading, characters, x0, baseSize);
        // The reading and its "]" are not display units.
        if (byteReveal) d.hiddenBytes += d.readPos - from;
    }
    if (!byteReveal) {
        if (w.draw) d.progress = std::max(d.progress, double(d.readPos - baseBytes));
        d.hiddenBytes -= baseBytes;
    }
    d.colourIndex = savedColour;
    d.fontSize = baseSize;
    w.placedCount += 1;
    if (!w.draw) TrackTextLineMetrics(d, w.lineHeight);
}

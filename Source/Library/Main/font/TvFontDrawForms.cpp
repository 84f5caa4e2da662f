// The public string drawing and measuring forms: narrow text converted to
// UTF-16 in the font's format, the handle checked, the string's rectangle
// bracketed, then the device or the software half draws.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "TvChar.h"
#include "TvFontInternal.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvGraphicsDrawInternal.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvWindow.h"

namespace Tovix {

namespace {

// Text of up to twice this many UTF-16 units stays on the stack: 505 * 2 units are 2020 bytes, and
// only a longer conversion allocates.
constexpr int NARROW_STACK_CHARS = 505;
constexpr int FORMAT_BUFFER_BYTES = 2048;

const char16_t* const BadHandleMessage = u"フォントハンドル値が異常です\n";

// A narrow string converted to UTF-16 on the stack or the heap.
struct WideText {
    // Text points into this array or at Heap, so a WideText has to stay where it is and be passed
    // by pointer. A copy would still point into the first object and free the same Heap again.
    char16_t Stack[NARROW_STACK_CHARS * 2];
    char16_t* Heap = nullptr;
    const char16_t* Text = nullptr;
    // Length in UTF-16 units without the terminator, so a character stored as a surrogate pair
    // counts as two.
    int Units = 0;
    ~WideText() { Memory_Free(Heap); }
};

// Measures first, so the buffer always fits what the conversion writes.
bool ConvertNarrow(const char* string, int units, int format, WideText* out) {
    CharCode_SetDefaultFormats();
    const int bytes = String_Convert(string, units, format, nullptr, 0, DefaultWideFormat);
    // A count of zero or less means there is nothing usable to draw or measure; the callers turn
    // this false into -1.
    if (bytes <= 0) return false;
    char16_t* buffer = out->Stack;
    if (size_t(bytes) > sizeof out->Stack) {
        out->Heap = static_cast<char16_t*>(Memory_Alloc(size_t(bytes) + 32, __FILE__, __LINE__));
        if (out->Heap == nullptr) return false;
        buffer = out->Heap;
    }
    // The limit is the measured byte count, not the size of the buffer, so the 32 spare bytes of a
    // heap block are never offered to the conversion.
    String_Convert(string, units, format, buffer, size_t(bytes), DefaultWideFormat);
    out->Text = buffer;
    // The byte count includes the terminator, which is taken off here: "abc" measures 8 bytes and
    // gives 8 / 2 - 1 = 3 units.
    out->Units = bytes / 2 - 1;
    return true;
}

enum class DrawKind { Plain, Scaled, Rotated };

// The public forms fill this by position, so a field added or moved here must be changed in each
// of their initialiser lists too. X and Y serve the rectangle in DrawWide and the software half;
// XF, YF and IntegerPosition reach only the scaled device draw.
struct DRAW_ARGS {
    DrawKind Kind;
    int X, Y;
    double ScaleX, ScaleY, CenterX, CenterY, Angle;
    float XF, YF;  // the scaled form's position
    int IntegerPosition;
};

int DrawHardware(const DRAW_ARGS& a, const char16_t* string, int length, unsigned color, FONT_HANDLE* font,
                 unsigned edgeColor, int vertical) {
    switch (a.Kind) {
    case DrawKind::Plain: return Font_DrawString_HW(a.X, a.Y, string, length, color, font, edgeColor, vertical);
    case DrawKind::Scaled:
        return Font_DrawStringScaled_HW(a.XF, a.YF, a.IntegerPosition, a.ScaleX, a.ScaleY, string, length, color,
                                        font, edgeColor, vertical);
    case DrawKind::Rotated:
        return Font_DrawStringRotated_HW(a.X, a.Y, a.ScaleX, a.ScaleY, a.CenterX, a.CenterY, a.Angle, string, length,
                                         color, font, edgeColor, vertical);
    }
    return 0;
}

// The scaled form gets the whole-pixel X and Y here, so a fraction in the position shows only when
// the device draws.
int DrawSoftware(const DRAW_ARGS& a, const char16_t* string, int length, unsigned color, FONT_HANDLE* font,
                 unsigned edgeColor, int vertical) {
    switch (a.Kind) {
    case DrawKind::Plain: return Font_DrawString_Soft(a.X, a.Y, string, length, color, font, edgeColor, vertical);
    case DrawKind::Scaled:
        return Font_DrawStringScaled_Soft(a.X, a.Y, a.ScaleX, a.ScaleY, string, length, color, font, edgeColor,
                                          vertical);
    case DrawKind::Rotated:
        return Font_DrawStringRotated_Soft(a.X, a.Y, a.ScaleX, a.ScaleY, a.CenterX, a.CenterY, a.Angle, string,
                                           length, color, font, edgeColor, vertical);
    }
    return 0;
}

// All drawing forms end here with UTF-16 text and an explicit length. The result is 0 when there
// is nothing to draw and -1 for a bad handle; otherwise it is whatever the bracketed draw returns.
int DrawWide(const DRAW_ARGS& a, const char16_t* string, int length, unsigned color, int handle, unsigned edgeColor,
             int vertical) {
    // Tested before the handle is looked up, so an empty string gives 0 even with a bad handle.
    if (string == nullptr || string[0] == 0 || length == 0) return 0;
    Font_WaitForWindow();
    FONT_HANDLE* font = Font_GetRecord(handle);
    if (font == nullptr) {
        Log_AddTextUTF16(BadHandleMessage);
        return -1;
    }
    int32_t area[4];
    Graphics_QueryDrawArea(area);
    // Text starting at or past the right edge is dropped early. Rotated text is exempt, because
    // turning it about its centre can bring it back into the area.
    if (a.Kind != DrawKind::Rotated && a.X >= area[2]) return 0;
    const int half = font->Metrics.TopAdjust / 2;
    // With a height of 20 and a TopAdjust of 5, half is 2 and tall is 24; scaled by 1.5, tall is
    // 30, without the adjustment.
    const int tall = a.Kind == DrawKind::Scaled ? int(font->Metrics.Height * a.ScaleY) : font->Metrics.Height + 2 * half;
    int32_t rect[4];
    if (a.Kind == DrawKind::Rotated) {
        // The turned box is not worked out, so the whole draw area stands in for it.
        std::memcpy(rect, area, sizeof rect);
    } else if (!vertical) {
        rect[0] = a.X;
        rect[1] = a.Kind == DrawKind::Scaled ? a.Y : a.Y - half;
        // The width is not measured here, so the rectangle simply runs to the right edge of the
        // area.
        rect[2] = area[2];
        rect[3] = a.Y + tall + 3;
    } else {
        rect[0] = a.Kind == DrawKind::Scaled ? a.X : a.X + half;
        rect[1] = a.Y;
        rect[2] = a.X + tall + 3;
        rect[3] = area[3];
    }
    Graphics_ClipRect(rect, area);
    // The subtraction a device lacks and the mask wrap the whole string, so
    // each glyph draw inside finds them in place.
    const bool device = font->TextureCache != 0;
    // Device 2D drawing is set up before the bracket opens, and only when the font has a texture
    // cache, the hardware is in use and the 2D transform is not already applied.
    if (device && GraphicsState.HardwareInUse && !GraphicsState.Draw.Transform.Applied2D)
        Graphics_BeginHardware2DDraw();
    // The font's cache kind is only a request for the device; the flag handed to the second lambda
    // decides which half draws. Both lambdas refer to locals of this call, so they must not be
    // kept after it returns.
    return Graphics_RunBracketed(device, false, [&](int32_t* r) { std::memcpy(r, rect, sizeof rect); },
                                 [&](bool onDevice) {
                                     return onDevice ? DrawHardware(a, string, length, color, font, edgeColor, vertical)
                                                     : DrawSoftware(a, string, length, color, font, edgeColor, vertical);
                                 });
}

}  // namespace

int Font_DrawStringWide(int x, int y, const char16_t* string, int length, unsigned color, int handle,
                        unsigned edgeColor, int vertical) {
    // Only a negative length is measured; zero or more is passed on as given. A null string keeps
    // its length and is turned into 0 by DrawWide.
    if (length < 0 && string != nullptr) length = WideString_Length(string);
    return DrawWide({DrawKind::Plain, x, y, 1, 1, 0, 0, 0, float(x), float(y), 1}, string, length, color, handle,
                    edgeColor, vertical);
}

int Font_DrawString(int x, int y, const char* string, unsigned color, int handle, unsigned edgeColor, int vertical) {
    if (string == nullptr || string[0] == 0) return 0;
    const int format = Font_GetCharCodeFormat(handle);
    // The handle has to be checked here already, since the conversion needs the font's format
    // before DrawWide looks the font up.
    if (format < 0) {
        Log_AddTextUTF16(BadHandleMessage);
        return -1;
    }
    // Owns the converted text, so it must live until the draw below has returned.
    WideText wide;
    if (!ConvertNarrow(string, -1, format, &wide)) return -1;
    return Font_DrawStringWide(x, y, wide.Text, wide.Units, color, handle, edgeColor, vertical);
}

int Font_DrawStringDefault(int x, int y, const char* string, unsigned color, unsigned edgeColor) {
    return Font_DrawString(x, y, string, color, FONT_DEFAULT_HANDLE, edgeColor, 0);
}

int Font_DrawFormattedString(int x, int y, unsigned color, const char* format, ...) {
    const int charFormat = Font_GetCharCodeFormat(FONT_DEFAULT_HANDLE);
    if (charFormat < 0) {
        Log_AddTextUTF16(BadHandleMessage);
        return -1;
    }
    char buffer[FORMAT_BUFFER_BYTES];
    va_list arguments;
    va_start(arguments, format);
    // The size is passed in units of the format, not bytes: the 2048-byte buffer holds 2048
    // one-byte units or 1024 two-byte ones.
    const int units = String_FormatV(charFormat, 0, charFormat, DefaultWideFormat, buffer,
                                     FORMAT_BUFFER_BYTES / CharCode_GetUnitSize(charFormat), format, arguments);
    va_end(arguments);
    if (units < 0) return -1;
    return Font_DrawString(x, y, buffer, color, FONT_DEFAULT_HANDLE, 0, 0);
}

int Font_DrawStringScaledCore(float x, float y, double scaleX, double scaleY, const char16_t* string, int length,
                              unsigned color, int handle, unsigned edgeColor, int vertical) {
    if (length < 0 && string != nullptr) length = WideString_Length(string);
    // The float position is kept for the device, with IntegerPosition 0, while int() cuts toward
    // zero for the rest: 10.7 becomes 10 and -0.5 becomes 0.
    return DrawWide({DrawKind::Scaled, int(x), int(y), scaleX, scaleY, 0, 0, 0, x, y, 0}, string, length, color,
                    handle, edgeColor, vertical);
}

int Font_DrawStringScaledN(int x, int y, double scaleX, double scaleY, const char16_t* string, int length,
                           unsigned color, int handle, unsigned edgeColor, int vertical) {
    if (length < 0 && string != nullptr) length = WideString_Length(string);
    return DrawWide({DrawKind::Scaled, x, y, scaleX, scaleY, 0, 0, 0, float(x), float(y), 1}, string, length, color,
                    handle, edgeColor, vertical);
}

int Font_DrawStringScaled(float x, float y, double scaleX, double scaleY, const char* string, unsigned color,
                          int handle, unsigned edgeColor, int vertical) {
    if (string == nullptr || string[0] == 0) return 0;
    const int format = Font_GetCharCodeFormat(handle);
    WideText wide;
    // The format is tested first, so a bad handle never reaches the conversion. Unlike
    // Font_DrawString, this returns -1 without logging.
    if (format < 0 || !ConvertNarrow(string, -1, format, &wide)) return -1;
    return Font_DrawStringScaledCore(x, y, scaleX, scaleY, wide.Text, wide.Units, color, handle, edgeColor, vertical);
}

// The point (centerX, centerY) of the unscaled string lands on (x, y), and the angle is in
// radians. In the software half, with angle 0, scale 2, x 100 and centerX 10, the left edge is 100
// - 2 * 10 = 80.
int Font_DrawStringRotatedCore(int x, int y, double scaleX, double scaleY, double centerX, double centerY,
                               double angle, unsigned color, int handle, unsigned edgeColor, int vertical,
                               const char16_t* string, int length) {
    if (length < 0 && string != nullptr) length = WideString_Length(string);
    return DrawWide({DrawKind::Rotated, x, y, scaleX, scaleY, centerX, centerY, angle, float(x), float(y), 1}, string,
                    length, color, handle, edgeColor, vertical);
}

int Font_DrawStringRotated(int x, int y, double scaleX, double scaleY, double centerX, double centerY, double angle,
                           unsigned color, int handle, unsigned edgeColor, int vertical, const char* string) {
    if (string == nullptr || string[0] == 0) return 0;
    const int format = Font_GetCharCodeFormat(handle);
    WideText wide;
    if (format < 0 || !ConvertNarrow(string, -1, format, &wide)) return -1;
    return Font_DrawStringRotatedCore(x, y, scaleX, scaleY, centerX, centerY, angle, color, handle, edgeColor,
                                      vertical, wide.Text, wide.Units);
}

// Returns the longest line's extent along the writing direction, so for vertical text it is a
// height. A bad handle gives -1, but a null string gives 0 first.
int Font_GetStringWidthWide(const char16_t* string, int reserved, int length, int handle, int vertical) {
    if (string == nullptr) return 0;
    int units = WideString_Length(string);
    // The length is cut to the terminator: for a 5-unit string, 10 measures 5 units, 3 measures 3,
    // and a negative length measures all of it.
    if (length >= 0 && length < units) units = length;
    return Font_GetStringSizeWide(string, units, handle, vertical, nullptr, nullptr, nullptr);
}

int Font_GetStringWidthScaled(double scaleX, const char16_t* string, int reserved, int length, int handle,
                              int vertical) {
    const int width = Font_GetStringWidthWide(string, reserved, length, handle, vertical);
    // A failure passes through unscaled; -1 times 0.5 would otherwise be cut to 0 and look like an
    // empty string. A width of 33 at 1.5 gives 49.
    return width < 0 ? width : int(width * scaleX);
}

int Font_GetStringWidth(const char* string, int count, int handle, int vertical) {
    if (string == nullptr || string[0] == 0) return 0;
    const int format = Font_GetCharCodeFormat(handle);
    if (format < 0) return -1;
    // The first `count` characters, counted in the font's format.
    int units = -1;
    // Walks whole characters, so a multi-byte one is never split, then turns the distance into
    // units. Two characters of one and two bytes in a one-byte-unit format give 3 units. A
    // negative count leaves -1, the whole string.
    if (count >= 0) {
        const char* p = string;
        for (int i = 0; i < count && *p != 0; ++i) {
            int bytes = 0;
            CharCode_GetCode(p, format, &bytes);
            // A character that takes no bytes would leave p in place, so the walk ends there and
            // what came before is measured.
            if (bytes <= 0) break;
            p += bytes;
        }
        units = int(p - string) / CharCode_GetUnitSize(format);
    }
    WideText wide;
    if (!ConvertNarrow(string, units, format, &wide)) return -1;
    return Font_GetStringWidthWide(wide.Text, 0, wide.Units, handle, vertical);
}

int Font_GetStringWidthDefault(const char* string, int count, int vertical) {
    return Font_GetStringWidth(string, count, FONT_DEFAULT_HANDLE, vertical);
}

}  // namespace Tovix

/*
 * Loads, scrolls and draws the map scene's two tiled image layers with one set of routines. A
 * LayerSettings value binds references into the shared state, so a load can write the number,
 * speeds, divisor and file name back for later frames. Each draw first goes through PrepareLayer,
 * which reloads when the number or the text has changed, and then paints the image in four wrapped
 * parts. Scrolling is a separate step: UpdateLayerScroll turns speed, map scroll and shake into
 * the offsets that the draw reads.
 */
#include "map/PanoramaFog.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/DatabaseAccess.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "map/ActiveMap.h"
#include "map/MapDrawing.h"
#include "map/MapHooks.h"
#include "map/MapText.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

namespace {

constexpr int32_t LAYER_NONE = -1;
// With this number the image name comes from the settings text, not from the image list, and the
// speeds and divisor stay as they are.
constexpr int32_t LAYER_FROM_TEXT = -2;
constexpr int32_t IMAGE_LIST_TYPE = 13;
constexpr int32_t IMAGE_LIST_DIVISOR_FIELDS = 4;
constexpr int32_t DIVISOR_LIMIT = 999;
constexpr int32_t EIGHTHS = 8;
constexpr int32_t UNLOADED_SIZE = 2;

// One layer's settings in the system state, and what differs between the
// panorama and the fog.
struct LayerSettings {
    // These are references, so assigning through a const LayerSettings still changes the shared
    // state.
    int32_t& Number;
    int32_t& SpeedX;
    int32_t& SpeedY;
    int32_t& Divisor;
    std::string& Text;
    uint8_t& TextChanged;
    bool Fog;
};

LayerSettings PanoramaSettings() {
    Game_SystemState& s = SystemState;
    return {s.Panorama[0], s.Panorama[1], s.Panorama[2], s.PanoramaFollowDivisor, s.PanoramaFile,
            RuntimeState.PanoramaTextChanged, false};
}

// Fog[3] and Fog[4] are not bound here; DrawFog reads them directly as blend kind and opacity.
LayerSettings FogSettings() {
    Game_SystemState& s = SystemState;
    return {s.Fog[0], s.Fog[1], s.Fog[2], s.FogFollowDivisor, s.FogFile, RuntimeState.FogTextChanged, true};
}

std::string RestoreCodes(const std::string& text) { return MapHooks.RestoreEscapeCodes(text); }

// Loads the layer's image whole; false when the file did not load.
bool LoadLayerImage(Game_ImageLayer& layer, const std::string& name) {
    // A failed load leaves the record's index and size untouched, so the caller must make sure
    // that no stale image stays in use.
    if (!LoadGraphic(1, 1, GRAPHIC_DIVIDE_BY_COUNT, name)) return false;
    layer.GraphicIndex = FindLoadedGraphic(name);
    LoadedGraphicSize(layer.GraphicIndex, &layer.Width, &layer.Height);
    return true;
}

void UpdateLayerScroll(Game_ImageLayer& layer, const LayerSettings& settings) {
    if (settings.Number == LAYER_NONE || layer.GraphicIndex == -1) return;
    const int64_t w = int64_t(layer.Width) * EIGHTHS, h = int64_t(layer.Height) * EIGHTHS;
    if (w <= 0 || h <= 0) return;
    // At least 1, because the fog's speed is divided by it while the panorama's is multiplied. The
    // division truncates: a fog speed of 3 with a frame step of 2 moves 1 eighth.
    const int64_t k = std::max(FrameStep, 1);
    const int64_t stepX = settings.Fog ? settings.SpeedX / k : int64_t(settings.SpeedX) * k;
    const int64_t stepY = settings.Fog ? settings.SpeedY / k : int64_t(settings.SpeedY) * k;
    const Game_ActiveMap& map = ActiveMap;
    // The accumulators stay within one image size of the offset, so a
    // long-running scroll never overflows.
    int64_t accumulatedX = WrapInto(int64_t(layer.AccumulatedX) + w + stepX, w);
    int64_t accumulatedY = WrapInto(int64_t(layer.AccumulatedY) + h + stepY, h);
    // Map scroll counts quarter pixels, so the factor 2 turns it into eighths, and the minus sign
    // moves the image against the view. With ScrollX 400 (100 pixels) and divisor 2 the result is
    // -400 eighths, or 50 pixels. A divisor of 0 switches following off.
    const int64_t fx = settings.Divisor != 0 ? -2 * int64_t(map.ScrollX) / settings.Divisor : 0;
    const int64_t fy = settings.Divisor != 0 ? -2 * int64_t(map.ScrollY) / settings.Divisor : 0;
    const int64_t tx = accumulatedX + fx + map.MapShakeOffsetX + w;
    const int64_t ty = fy + h + accumulatedY + map.MapShakeOffsetY;
    // Only the speed goes into the accumulators. The follow term and the shake are added afresh to
    // the offsets each time, so they leave no drift behind.
    layer.AccumulatedX = int32_t(accumulatedX);
    layer.AccumulatedY = int32_t(accumulatedY);
    // Offsets that come out negative (a strong follow term) are taken into
    // 0 .. size, so no part of the draw gets a negative size.
    layer.OffsetX = WrapInto(tx, w);
    layer.OffsetY = WrapInto(ty, h);
}

// Every path stores the number in NumberInUse, even when the image is missing; otherwise
// PrepareLayer would load again and show the error window on every frame.
void LoadLayerByNumber(Game_ImageLayer& layer, const LayerSettings& settings) {
    layer.OffsetX = layer.OffsetY = layer.AccumulatedX = layer.AccumulatedY = 0;
    layer.GraphicIndex = -1;
    layer.Width = layer.Height = UNLOADED_SIZE;
    const int32_t number = settings.Number;
    if (number == LAYER_NONE) {
        settings.Text.clear();
        layer.NumberInUse = LAYER_NONE;
        return;
    }
    std::string name;
    if (number == LAYER_FROM_TEXT) {
        name = RestoreCodes(settings.Text);
    } else {
        name = GetDatabaseString(SystemDatabase, IMAGE_LIST_TYPE, number, 0);
        settings.SpeedX = GetDatabaseInt(SystemDatabase, IMAGE_LIST_TYPE, number, 1);
        settings.SpeedY = GetDatabaseInt(SystemDatabase, IMAGE_LIST_TYPE, number, 2);
        // An image list with fewer than four fields has no divisor column, so the previous divisor
        // stays in force.
        if (GetDatabaseFieldCount(SystemDatabase, IMAGE_LIST_TYPE) >= IMAGE_LIST_DIVISOR_FIELDS)
            settings.Divisor = GetDatabaseInt(SystemDatabase, IMAGE_LIST_TYPE, number, 3);
    }
    if (!name.empty()) {
        if (!LoadLayerImage(layer, name)) {
            const std::string first = FillMessage(
                settings.Fog ? LookupMessageText(u"フォグ画像%d番に変更されましたが、画像がありません！")
                             : LookupMessageText(u"遠景画像%d番に変更されましたが、画像がありません！"),
                {MessageNumber(number)});
            ShowErrorWindow(first.c_str(), name.c_str(), "");
            settings.Text.clear();
            layer.NumberInUse = number;
            return;
        }
        settings.Text = name;
    }
    layer.NumberInUse = number;
    // Sets the offsets for the current map scroll before the first draw; it also advances the
    // layer by one step of its speed. Without an image it returns at once.
    UpdateLayerScroll(layer, settings);
}

// Only warns; the layer is still used. The draw covers exactly one image size, so a smaller image
// would leave part of the screen bare. Image sizes are unmagnified: a 640x480 screen at
// magnification 2 needs 320x240.
void ReportSmallImage(const Game_ImageLayer& layer, const LayerSettings& settings, const std::string& name) {
    const int32_t magnification = std::max(ScreenMagnification, 1);
    const int32_t screenWidth = ScreenWidth / magnification, screenHeight = ScreenHeight / magnification;
    if (layer.Width >= screenWidth && layer.Height >= screenHeight) return;
    const std::string first = FillMessage(
        settings.Fog
            ? LookupMessageText(u"変更されたフォグ画像が、１画面以上のサイズになっていません！ > 横%d 縦%d (必須 %dx%d以上)")
            : LookupMessageText(u"変更された遠景画像が、１画面以上のサイズになっていません！ > 横%d 縦%d (必須 %dx%d以上)"),
        {MessageNumber(layer.Width), MessageNumber(layer.Height), MessageNumber(screenWidth),
         MessageNumber(screenHeight)});
    ShowErrorWindow(first.c_str(), name.c_str(),
                    LookupMessageText(u"このままでは正常に表示されません、画像のサイズを１画面分に増やしてください"));
}

void LoadLayerFile(Game_ImageLayer& layer, const LayerSettings& settings) {
    // Cleared before anything can fail, so a missing file is reported once and not on every frame.
    settings.TextChanged = 0;
    std::string name;
    if (settings.Text.find('\n') == std::string::npos) {
        name = RestoreCodes(settings.Text);
    } else {
        // Several lines mean name, horizontal speed, vertical speed and divisor, in that order.
        // Lines left out keep the current values.
        std::string text = settings.Text;
        if (!settings.Fog) text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        const std::vector<std::string> lines = SplitLines(text);
        name = RestoreCodes(lines[0]);
        // Cuts the text down to the bare name, so a later load by LAYER_FROM_TEXT does not take
        // the number lines for part of the file name.
        settings.Text = name;
        if (lines.size() > 1) settings.SpeedX = LeadingNumber(lines[1]);
        if (lines.size() > 2) settings.SpeedY = LeadingNumber(lines[2]);
        if (lines.size() > 3) settings.Divisor = std::clamp(LeadingNumber(lines[3]), -DIVISOR_LIMIT, DIVISOR_LIMIT);
    }
    if (name.empty()) {
        // NumberInUse is left alone here. If it still differs, the next PrepareLayer runs
        // LoadLayerByNumber, which clears the record.
        settings.Number = LAYER_NONE;
        return;
    }
    if (!LoadLayerImage(layer, name)) {
        ShowErrorWindow(settings.Fog ? LookupMessageText(u"フォグ画像が変更されましたが、以下の画像はありません！")
                                     : LookupMessageText(u"遠景画像が変更されましたが、以下の画像はありません！"),
                        name.c_str(), "");
        layer.GraphicIndex = -1;
        return;
    }
    ReportSmallImage(layer, settings, name);
    layer.OffsetX = layer.OffsetY = layer.AccumulatedX = layer.AccumulatedY = 0;
    // Both numbers change together; if they differed, the next PrepareLayer would load the same
    // image again and restart its scroll.
    settings.Number = LAYER_FROM_TEXT;
    layer.NumberInUse = LAYER_FROM_TEXT;
}

// One corner of a part on screen: x' = x S + (x - c) (zoom - 100) S / 100,
// with the x S term given apart (offsets keep their eighths).
int32_t ZoomedCorner(int64_t scaled, int64_t x, int64_t centre, int64_t zoom, int64_t magnification) {
    // Example: x 100, centre 160, zoom 200 and magnification 2 give 200 + (-60 * 100 * 2 / 100) =
    // 80.
    return Saturate32(scaled + (x - centre) * (zoom - 100) * magnification / 100);
}

void DrawLayerParts(Game_ImageLayer& layer, int32_t transparent) {
    const Tovix::HANDLE_ID image = LoadedGraphicElement(layer.GraphicIndex, 0);
    if (image == -1) return;
    const Game_ActiveMap& map = ActiveMap;
    const int64_t s = std::max(ScreenMagnification, 1), zoom = map.ViewZoom;
    const int32_t w = layer.Width, h = layer.Height;
    // Pixel-for-pixel case. The offset splits the image in both directions: with width 320 and ox
    // 20, source columns 0-299 land at 20-319 and the last 20 columns fill 0-19. The offsets lie
    // below the image size, so no part gets a negative size.
    if (zoom * s == 100) {
        const int32_t ox = layer.OffsetX / EIGHTHS, oy = layer.OffsetY / EIGHTHS;
        GraphicsCalls.DrawImagePart(ox, oy, 0, 0, w - ox, h - oy, image, transparent);
        GraphicsCalls.DrawImagePart(0, 0, w - ox, h - oy, ox, oy, image, transparent);
        GraphicsCalls.DrawImagePart(0, oy, w - ox, 0, ox, h - oy, image, transparent);
        GraphicsCalls.DrawImagePart(ox, 0, 0, h - oy, w - ox, oy, image, transparent);
        return;
    }
    // Offsets of 4 to 7 eighths become a full pixel. Otherwise ox would be 0 while the magnified
    // corner had already moved, leaving a strip with no source columns to fill it. The
    // accumulators keep their exact value.
    for (int32_t* offset : {&layer.OffsetX, &layer.OffsetY})
        if (*offset >= EIGHTHS / 2 && *offset < EIGHTHS) *offset = EIGHTHS;
    const int32_t ox = layer.OffsetX / EIGHTHS, oy = layer.OffsetY / EIGHTHS;
    // The split corner is placed from the eighths, not from the whole pixel: OffsetX 12 at
    // magnification 2 gives 3 screen pixels, where ox 1 would give 2.
    auto cornerX = [&](int32_t x, bool offset) {
        return ZoomedCorner(offset ? int64_t(layer.OffsetX) * s / EIGHTHS : int64_t(x) * s, x, map.ViewX, zoom, s);
    };
    auto cornerY = [&](int32_t y, bool offset) {
        return ZoomedCorner(offset ? int64_t(layer.OffsetY) * s / EIGHTHS : int64_t(y) * s, y, map.ViewY, zoom, s);
    };
    // Neighbouring parts share these corner values, so rounding cannot open a seam between them.
    const int32_t x0 = cornerX(0, false), xo = cornerX(ox, true), xw = cornerX(w, false);
    const int32_t y0 = cornerY(0, false), yo = cornerY(oy, true), yh = cornerY(h, false);
    DrawGraphPartStretched(xo, yo, xw, yh, 0, 0, w - ox, h - oy, image, transparent);
    DrawGraphPartStretched(x0, y0, xo, yo, w - ox, h - oy, ox, oy, image, transparent);
    DrawGraphPartStretched(x0, yo, xo, yh, w - ox, 0, ox, h - oy, image, transparent);
    DrawGraphPartStretched(xo, y0, xw, yo, 0, h - oy, w - ox, oy, image, transparent);
}

// Reloads when the settings changed; true when there is an image to draw.
bool PrepareLayer(Game_ImageLayer& layer, const LayerSettings& settings) {
    // The order matters: the load by number may clear or replace the text that LoadLayerFile then
    // reads.
    if (layer.NumberInUse != settings.Number) LoadLayerByNumber(layer, settings);
    if (settings.TextChanged) LoadLayerFile(layer, settings);
    return settings.Number != LAYER_NONE && layer.GraphicIndex != -1 && layer.Width > 0 && layer.Height > 0;
}

int32_t FogBlendMode(int32_t kind) {
    if (kind <= 0) return GAME_BLEND_ALPHA;
    if (kind == 1) return GAME_BLEND_ADD;
    if (kind == 2) return GAME_BLEND_SUBTRACT;
    return GAME_BLEND_MULTIPLY;
}

}  // namespace

// The accumulators are not touched; the next load by number zeroes them. If the settings also hold
// -1, the numbers match and no such load happens.
void ResetImageLayer(Game_ImageLayer& layer) {
    layer.NumberInUse = layer.GraphicIndex = -1;
    layer.Width = layer.Height = layer.OffsetX = layer.OffsetY = 0;
}

void LoadPanoramaByNumber(Game_Panorama& panorama) { LoadLayerByNumber(panorama, PanoramaSettings()); }
void LoadFogByNumber(Game_Fog& fog) { LoadLayerByNumber(fog, FogSettings()); }
void LoadPanoramaFile(Game_Panorama& panorama) { LoadLayerFile(panorama, PanoramaSettings()); }
void LoadFogFile(Game_Fog& fog) { LoadLayerFile(fog, FogSettings()); }
void UpdatePanoramaScroll(Game_Panorama& panorama) { UpdateLayerScroll(panorama, PanoramaSettings()); }
void UpdateFogScroll(Game_Fog& fog) { UpdateLayerScroll(fog, FogSettings()); }

void DrawPanorama(Game_Panorama& panorama) {
    if (!PrepareLayer(panorama, PanoramaSettings())) return;
    if (SoftModeFlag == 0) GraphicsCalls.SetBlendMode(GAME_BLEND_NONE, 255);
    else GraphicsCalls.SetBlendMode(GAME_BLEND_ALPHA, 254);
    DrawLayerParts(panorama, 0);
}

void DrawFog(Game_Fog& fog) {
    if (!PrepareLayer(fog, FogSettings())) return;
    // A set soft mode flag lowers the highest opacity below 255; the panorama uses a fixed 254 in
    // that case.
    const int32_t opacity = std::clamp(SystemState.Fog[4], 0, 255 - SoftModeFlag);
    GraphicsCalls.SetBlendMode(FogBlendMode(SystemState.Fog[3]), opacity);
    DrawLayerParts(fog, 1);
}

// Direct3D 9 screen work: clears, fills, pixel reads and screen locks, and
// the present of the finished frame.
#include <algorithm>
#include <cstring>

#include "TvASyncLoad.h"
#include "TvD3D9.h"
#include "TvGraphicsD3D9ShadowMap.h"
#include "TvGraphicsD3D9Target.h"
#include "TvGraphicsShared.h"
#include "TvLog.h"
#include "TvMovie.h"
#include "TvMovieTheora.h"
#include "TvPlatform.h"
#include "TvWindow.h"

namespace Tovix {

namespace {

using GraphicsShared::Screen;

// One lock at a time: the surface locked directly, or the pooled staging
// surface locked in its place; and a level surface fetched for the lock,
// released with it.
struct SCREEN_LOCK {
    D3D9_SURFACE* Surface;
    int PoolIndex = -1;
    D3D9_SURFACE* Level = nullptr;
};
SCREEN_LOCK ScreenLock;

D3D9_SURFACE* ScreenSurface() {
    return D3D9Objects.SubBackBuffer != nullptr ? D3D9Objects.SubBackBuffer : D3D9Objects.BackBuffer;
}

D3D9_SURFACE* GraphSurface(GRAPH_HANDLE* graph) {
    if (graph == nullptr || graph->Shared == nullptr || graph->Shared->PieceCount < 1) return nullptr;
    return Graphics_D3D9_PieceObjects(&graph->Shared->Pieces[0])->Surfaces[0];
}

GRAPH_TEXTURE_PIECE* ReadPiece(GRAPH_HANDLE* graph) {
    if (graph == nullptr || graph->Shared == nullptr || graph->Shared->PieceCount < 1) return nullptr;
    return graph->DrawPieceCount > 0 ? graph->DrawPieces[0].TexturePiece : &graph->Shared->Pieces[0];
}

// What a graph's pixels are read from: a multisampled graph's own surface
// holds what was drawn into it (its texture gets that only when the graph
// stops being drawn into), any other graph's texture surface of the face
// asked for (a cube has six; the others have face 0 only).
D3D9_SURFACE* ReadSurface(GRAPH_HANDLE* graph, int face) {
    GRAPH_TEXTURE_PIECE* piece = ReadPiece(graph);
    if (piece == nullptr) return nullptr;
    const D3D9_PIECE_OBJECTS* objects = Graphics_D3D9_PieceObjects(piece);
    if (objects->MultiSample != nullptr) return objects->MultiSample;
    return objects->Surfaces[face >= 0 && face < D3D9_PIECE_SURFACES ? face : 0];
}

// A graph's rectangle in the texture it is read from: a graph cut from a
// larger one starts at its first draw piece's texture position.
D3D9_RECT RectInTexture(const GRAPH_HANDLE* graph, const int32_t* rect) {
    D3D9_RECT r{rect[0], rect[1], rect[2], rect[3]};
    if (graph == nullptr || graph->DrawPieceCount < 1) return r;
    const GRAPH_DRAW_PIECE& piece = graph->DrawPieces[0];
    return D3D9_RECT{r.Left + piece.TextureX, r.Top + piece.TextureY, r.Right + piece.TextureX,
                     r.Bottom + piece.TextureY};
}

// What a clear empties: the surface drawn into (a shadow map's, a graph's
// multisampled one or the face drawn, or the screen's); clearing a
// multisampled graph's texture would be undone when what was drawn goes
// into it.
D3D9_SURFACE* ClearTarget() { return Graphics_D3D9_OwnDrawScreenSurface(); }

uint32_t BackgroundColour() {
    return uint32_t(Screen().BackgroundAlpha & 255) << 24 | uint32_t(Screen().BackgroundRed & 255) << 16 |
           uint32_t(Screen().BackgroundGreen & 255) << 8 | uint32_t(Screen().BackgroundBlue & 255);
}

// Every screen access sees what was drawn: the batch is drawn and the scene
// ended first.
void SettleDrawing() {
    Graphics_D3D9_FlushVertexBatch(0);
    Graphics_D3D9_EndScene();
}

}  // namespace

int Graphics_D3D9_ClearDrawScreen(const int32_t* rect) {
    if (D3D9Objects.Device == nullptr) return 0;
    SettleDrawing();
    D3D9_SURFACE* target = ClearTarget();
    if (target == nullptr) return 0;
    const DRAW_SETTINGS& draw = GraphicsState.Draw;
    Graphics_D3D9_StateCache_SetRenderTarget(target, 0);
    Graphics_D3D9_StateCache_SetViewportRect(0, 0, draw.DrawWidth, draw.DrawHeight);
    D3D9_RECT area{};
    if (rect != nullptr) area = D3D9_RECT{rect[0], rect[1], rect[2], rect[3]};
    // The clear works on the viewport: the scissor must not cut it.
    Graphics_D3D9_StateCache_SetRenderState(D9RS_SCISSORTESTENABLE, 0);
    D3D9Api_Get()->Clear(D3D9Objects.Device, rect != nullptr ? &area : nullptr, D9CLEAR_TARGET, BackgroundColour(),
                         1.0f, 0);
    // The depth goes with the colour: a frame's 3D draws must not be tested
    // against the last frame's depths.
    if (D3D9Objects.DepthSurface != nullptr)
        D3D9Api_Get()->Clear(D3D9Objects.Device, rect != nullptr ? &area : nullptr, D9CLEAR_ZBUFFER, 0, 1.0f, 0);
    // Shapes and four-corner draws are clipped by the scissor alone: it is
    // on again whatever the draw area below makes of it.
    Graphics_D3D9_StateCache_SetRenderState(D9RS_SCISSORTESTENABLE, 1);
    // While masking is on, drawing goes on into the mask's work layer.
    if (MaskScreen_D3D9_DrawSurface() != nullptr) Graphics_D3D9_BindDrawScreenTarget();
    Graphics_D3D9_ApplyDrawArea();
    return 0;
}

int Graphics_D3D9_FillGraph(GRAPH_HANDLE* graph, int red, int green, int blue, int alpha, void* asyncData) {
    if (asyncData != nullptr && !ASyncLoad_IsMainThread()) {
        return Graphics_D3D9_RunOnMainThread(
            asyncData, [&] { return Graphics_D3D9_FillGraph(graph, red, green, blue, alpha, nullptr); });
    }
    if (D3D9Objects.Device == nullptr) return -1;
    if (!graph->Shared->Format.Drawable) return 2;
    SettleDrawing();
    const uint32_t colour = uint32_t(alpha & 255) << 24 | uint32_t(red & 255) << 16 | uint32_t(green & 255) << 8 |
                            uint32_t(blue & 255);
    for (int i = 0; i < graph->DrawPieceCount; ++i) {
        const GRAPH_DRAW_PIECE& p = graph->DrawPieces[i];
        const D3D9_PIECE_OBJECTS* objects = Graphics_D3D9_PieceObjects(p.TexturePiece);
        const D3D9_RECT rect{p.TextureX, p.TextureY, p.TextureX + p.Width, p.TextureY + p.Height};
        D3D9Api_Get()->ColorFill(D3D9Objects.Device, objects->Surfaces[0], &rect, colour);
        // A multisampled graph's own surface is what is read and resolved
        // into the texture later: it is filled alike.
        if (objects->MultiSample != nullptr)
            D3D9Api_Get()->ColorFill(D3D9Objects.Device, objects->MultiSample, &rect, colour);
    }
    return 0;
}

namespace {

void FillLockedImage(BASEIMAGE* image, const PIXEL_FORMAT* colour, int width, int height,
                     const D3D9_LOCKED_RECT& locked) {
    std::memcpy(&image->Format, colour, sizeof(PIXEL_FORMAT));
    image->Width = width;
    image->Height = height;
    image->Pitch = locked.Pitch;
    image->Pixels = locked.Bits;
    image->MipLevels = 0;
    image->FaceCount = 0;
}

// The back buffer locked in place; false when it refuses, and the copy below
// serves instead.
bool LockInPlace(D3D9_SURFACE* source, const D3D9_RECT& from, int readOnly, D3D9_LOCKED_RECT* locked) {
    if (D3D9Api_Get()->SurfLockRect(source, locked, &from, readOnly ? D9LOCK_READONLY : 0) < 0) return false;
    ScreenLock.Surface = source;
    ScreenLock.PoolIndex = -1;
    return true;
}

// The source copied into a render target and read back into a pooled staging
// surface: this works for every surface kind, multisampled or not. 0 or -1.
int LockThroughCopy(D3D9_SURFACE* source, const D3D9_RECT& from, uint32_t format, int readOnly,
                    D3D9_LOCKED_RECT* locked) {
    const D3D9_API* api = D3D9Api_Get();
    const int width = from.Right - from.Left, height = from.Bottom - from.Top;
    D3D9_SURFACE* target = nullptr;
    if (api->CreateRenderTarget(D3D9Objects.Device, uint32_t(width), uint32_t(height), format, 0, 0, 0, &target) < 0) {
        Log_AddTextUTF16(u"バックバッファロック用描画可能サーフェスの作成に失敗しました\n");
        return -1;
    }
    const int index = Graphics_D3D9_SysMemSurface_Wait(width, height, format);
    if (index < 0) {
        Log_AddTextUTF16(u"バックバッファロック用システムメモリサーフェスの作成に失敗しました\n");
        D3D9Api_ReleaseObject(&target);
        return -1;
    }
    D3D9_SURFACE* staging = D3D9SurfacePool.Entries[index].Surface;
    const D3D9_RECT whole{0, 0, width, height};
    if (api->StretchRect(D3D9Objects.Device, source, &from, target, &whole, D9TEXF_NONE) < 0 ||
        api->GetRenderTargetData(D3D9Objects.Device, target, staging) < 0 ||
        api->SurfLockRect(staging, locked, nullptr, readOnly ? D9LOCK_READONLY : 0) < 0) {
        D3D9Api_ReleaseObject(&target);
        Graphics_D3D9_SysMemSurface_Release(index);
        return -1;
    }
    D3D9Api_ReleaseObject(&target);
    ScreenLock.Surface = staging;
    ScreenLock.PoolIndex = index;
    return 0;
}

}  // namespace

// The back buffer is locked in place when start-up found that faster than
// the copy, a managed graph always. Everything else goes through the copy: a
// graph of the default pool, and the sub back buffer, a render-target
// texture the device never lets the processor lock. A graph's level above 0
// is read from that level of its texture (a multisampled surface has level 0
// only); its rectangle is the level's own, from the level's corner.
int Graphics_D3D9_LockDrawScreen(const int32_t* rect, BASEIMAGE* image, int screen, GRAPH_HANDLE* graph, int face,
                                 int mip, int readOnly, int second) {
    if (D3D9Objects.Device == nullptr) return -1;
    SettleDrawing();
    D3D9_SURFACE* level = nullptr;
    if (graph != nullptr && mip > 0) {
        GRAPH_TEXTURE_PIECE* piece = ReadPiece(graph);
        if (piece == nullptr ||
            Graphics_D3D9_FaceLevelSurface(Graphics_D3D9_PieceFace(graph->Shared, piece, face), mip, &level) != 0)
            return -1;
    }
    D3D9_SURFACE* source = level != nullptr ? level : graph != nullptr ? ReadSurface(graph, face) : ScreenSurface();
    const uint32_t format = graph != nullptr ? Graphics_D3D9_GraphTextureFormat(graph->Shared) : D3D9Objects.BackBufferFormat;
    const PIXEL_FORMAT* colour = Graphics_D3D9_ColorFormatOfD3DFormat(format);
    const D3D9_RECT from = level != nullptr ? D3D9_RECT{rect[0], rect[1], rect[2], rect[3]} : RectInTexture(graph, rect);
    D3D9_LOCKED_RECT locked{};
    // A managed graph is locked where it is: the device copies nothing out
    // of the managed pool.
    const bool lockable = graph != nullptr ? Graphics_D3D9_IsManagedGraph(graph->Shared)
                                           : source == D3D9Objects.BackBuffer && D3D9Objects.UseBackBufferLock;
    const bool inPlace = source != nullptr && colour != nullptr && lockable && LockInPlace(source, from, readOnly, &locked);
    const bool failed = source == nullptr || colour == nullptr || (lockable && !inPlace && graph != nullptr) ||
                        (!inPlace && LockThroughCopy(source, from, format, readOnly, &locked) != 0);
    if (failed) {
        if (level != nullptr) D3D9Api_ReleaseObject(&level);
        return -1;
    }
    ScreenLock.Level = level;
    FillLockedImage(image, colour, rect[2] - rect[0], rect[3] - rect[1], locked);
    return 0;
}

int Graphics_D3D9_UnlockDrawScreen() {
    if (ScreenLock.Surface != nullptr) D3D9Api_Get()->SurfUnlockRect(ScreenLock.Surface);
    if (ScreenLock.PoolIndex >= 0) Graphics_D3D9_SysMemSurface_Release(ScreenLock.PoolIndex);
    if (ScreenLock.Level != nullptr) D3D9Api_ReleaseObject(&ScreenLock.Level);
    ScreenLock = SCREEN_LOCK{};
    return 0;
}

namespace {

// A multisampled graph is read and drawn on from its own surface, whose
// contents go into the texture when it stops being drawn into: what was
// written into the texture goes into that surface too (as an upload does),
// or a read would miss it and the next resolve would wipe it.
void KeepMultisampledSurface(const D3D9_PIECE_OBJECTS* objects, const D3D9_RECT& area) {
    if (objects->MultiSample == nullptr) return;
    D3D9Api_Get()->StretchRect(D3D9Objects.Device, objects->Surfaces[0], &area, objects->MultiSample, &area,
                               D9TEXF_NONE);
}

// The part of the copy that lands on one draw piece of the destination: the
// source rectangle and the rectangle in the piece's texture; false when the
// copy misses the piece.
bool CopyOntoPiece(const GRAPH_DRAW_PIECE& p, const int32_t* from, int destX, int destY, D3D9_RECT* source,
                   D3D9_RECT* target) {
    const int left = std::max(destX, p.X), top = std::max(destY, p.Y);
    const int right = std::min(destX + (from[2] - from[0]), p.X + p.Width);
    const int bottom = std::min(destY + (from[3] - from[1]), p.Y + p.Height);
    if (left >= right || top >= bottom) return false;
    *source = D3D9_RECT{from[0] + left - destX, from[1] + top - destY, from[0] + right - destX,
                        from[1] + bottom - destY};
    *target = D3D9_RECT{p.TextureX + left - p.X, p.TextureY + top - p.Y, p.TextureX + right - p.X,
                        p.TextureY + bottom - p.Y};
    return true;
}

}  // namespace

// The device copies between render targets, so a drawable graph (a render
// target texture) takes the copy on the device from the screen or a graph of
// the default pool; any other graph (a fade's
// captured screen, a movie frame the YUV filter drew) takes it read back and
// uploaded, or it would keep whatever it held before.
int Graphics_D3D9_CopyScreenRectToGraph(GRAPH_HANDLE* destination, GRAPH_HANDLE* source, int screen, int surface,
                                        int mip, int, int, int left, int top, int right, int bottom, int destX,
                                        int destY) {
    if (D3D9Objects.Device == nullptr) return -1;
    SettleDrawing();
    const int32_t rect[4] = {left, top, right, bottom};
    // A managed source cannot be copied on the device either.
    if (!destination->Shared->Format.Drawable || (source != nullptr && Graphics_D3D9_IsManagedGraph(source->Shared)))
        return Graphics_CopyScreenRectThroughImage(destination, screen, surface, mip, rect, destX, destY);
    D3D9_SURFACE* from = source != nullptr ? ReadSurface(source, surface) : ScreenSurface();
    if (from == nullptr) return -1;
    const D3D9_RECT inSource = RectInTexture(source, rect);
    const int32_t fromRect[4] = {inSource.Left, inSource.Top, inSource.Right, inSource.Bottom};
    for (int i = 0; i < destination->DrawPieceCount; ++i) {
        const GRAPH_DRAW_PIECE& p = destination->DrawPieces[i];
        D3D9_RECT sourceRect{}, targetRect{};
        if (!CopyOntoPiece(p, fromRect, destX, destY, &sourceRect, &targetRect)) continue;
        const D3D9_PIECE_OBJECTS* objects = Graphics_D3D9_PieceObjects(p.TexturePiece);
        D3D9_SURFACE* to = objects->Surfaces[0];
        if (to == nullptr ||
            D3D9Api_Get()->StretchRect(D3D9Objects.Device, from, &sourceRect, to, &targetRect, D9TEXF_NONE) < 0) {
            return -1;
        }
        KeepMultisampledSurface(objects, targetRect);
    }
    return 0;
}

int Graphics_D3D9_StretchSurfaceToGraph(D3D9_SURFACE* surface, GRAPH_HANDLE* graph) {
    if (D3D9Objects.Device == nullptr) return -1;
    D3D9_SURFACE* to = GraphSurface(graph);
    if (surface == nullptr || to == nullptr) return 0;
    const D3D9_RECT rect{0, 0, graph->Shared->Width, graph->Shared->Height};
    D3D9Api_Get()->StretchRect(D3D9Objects.Device, surface, &rect, to, &rect, D9TEXF_NONE);
    return 0;
}

int Graphics_D3D9_CopyMovieSurfaceToGraph(void* movie, GRAPH_HANDLE* graph) {
    if (D3D9Objects.Device == nullptr) return -1;
    const MOVIE_HANDLE* record = static_cast<const MOVIE_HANDLE*>(movie);
    if (record == nullptr || record->Theora == nullptr) return 0;
    // A movie decoded on this device gives a surface of this device.
    return Graphics_D3D9_StretchSurfaceToGraph(static_cast<D3D9_SURFACE*>(TheoraMovie_GetSurface(record->Theora)),
                                               graph);
}

// White answers -1 (0xFFFFFFFF) like any colour with alpha forced on.
uint32_t Graphics_D3D9_ReadScreenPixel(int x, int y) {
    const int32_t rect[4] = {x, y, x + 1, y + 1};
    BASEIMAGE image{};
    if (Graphics_LockScreenImage(rect, &image, -1, 0, 0, 1, 0) != 0) return 0xFFFFFFFFu;
    const uint32_t colour = ColorCode_ReadOpaqueRgb(&image.Format, image.Pixels);
    Graphics_UnlockScreenImage();
    return colour;
}

// ---------------------------------------------------------------------------
// Present.

D3D9_RECT Graphics_D3D9_PresentDestination(const D3D9_PRESENT_WINDOW& w) {
    if (!w.Windowed) return D3D9_RECT{0, 0, w.ScreenWidth, w.ScreenHeight};
    const int imageWidth = int(w.RequestedWidth * w.RateX), imageHeight = int(w.RequestedHeight * w.RateY);
    D3D9_RECT d{0, 0, imageWidth, imageHeight};
    const bool fixedSize = !w.UserResize && !w.ExtendRateSet;
    if (w.Maximised && fixedSize) {
        d.Left = (w.Area[2] - int(w.ScreenWidth * w.RateX) - w.Area[0]) / 2;
        d.Top = (w.Area[3] - int(w.ScreenHeight * w.RateY) - w.Area[1]) / 2;
        d.Right = d.Left + imageWidth;
        d.Bottom = d.Top + imageHeight;
        // An edge within a pixel of the area's edge is the area's edge: the
        // rounding of the rates leaves no one-pixel seam.
        if (d.Left - w.Area[0] <= 1 && d.Left - w.Area[0] >= -1) d.Left = w.Area[0];
        if (d.Top - w.Area[1] <= 1 && d.Top - w.Area[1] >= -1) d.Top = w.Area[1];
        if (w.Area[2] - d.Right <= 1 && w.Area[2] - d.Right >= -1) d.Right = w.Area[2];
        if (w.Area[3] - d.Bottom <= 1 && w.Area[3] - d.Bottom >= -1) d.Bottom = w.Area[3];
    }
    Graphics_PlaceBelowToolBar(w.ToolBarHeight, w.ClientHeight, fixedSize, imageHeight, &d.Top, &d.Bottom);
    return d;
}

namespace {

D3D9_PRESENT_WINDOW CurrentPresentWindow() {
    D3D9_PRESENT_WINDOW w{};
    w.Windowed = Graphics_IsFullScreenWithModeChange() ? 0 : 1;
    Window_GetExtendRate(&w.RateX, &w.RateY);
    Graphics_GetRequestedScreenSize(&w.RequestedWidth, &w.RequestedHeight);
    w.ScreenWidth = Screen().Width;
    w.ScreenHeight = Screen().Height;
    w.Maximised = WindowState.Maximised;
    w.UserResize = WindowState.Kept.Resizable;
    w.ExtendRateSet = WindowState.Kept.RatesSet;
    const WINDOW_RECT& area = WindowState.MaximisedClient;
    w.Area[0] = area.Left;
    w.Area[1] = area.Top;
    w.Area[2] = area.Right;
    w.Area[3] = area.Bottom;
    w.ToolBarHeight = Window_GetToolBarHeight();
    WINDOW_RECT client{};
    Window_GetClientRectWithToolBar(&client);
    w.ClientHeight = client.Bottom - client.Top;
    return w;
}

}  // namespace

namespace {

// The sub back buffer into the back buffer: whole in a window and in full
// screen of kind 2 (stretched over the whole back buffer there), fitted
// with its aspect kept in the other full-screen kinds.
int CopySubBackBuffer() {
    const D3D9_RECT whole{0, 0, Screen().Width, Screen().Height};
    const bool windowMode = Window_GetWindowModeFlag() != 0;
    if (windowMode || Screen().CurrentFullScreenKind == 2) {
        // A window's back buffer is the screen's size; kind 2's is the
        // display's, the whole of which the screen covers.
        const int32_t result =
            D3D9Api_Get()->StretchRect(D3D9Objects.Device, D3D9Objects.SubBackBuffer, &whole, D3D9Objects.BackBuffer,
                                       windowMode ? &whole : nullptr, D9TEXF_NONE);
        if (result >= 0) return 0;
        Log_AddFormatUTF16(windowMode ? u"Direct3DDevice9 StretchRect 失敗 箇所１ 戻り値 0x%08x"
                                      : u"Direct3DDevice9 StretchRect 失敗 箇所２ 戻り値 0x%08x",
                           uint32_t(result));
        return -1;
    }
    if (Graphics_D3D9_CopySubBackBufferRect(whole) == 0) return 0;
    Log_AddTextUTF16(u"サブバックバッファの内容をバックバッファへ転送する処理が失敗しました");
    return -1;
}

constexpr int BORDER_PAINT_PRESENTS = 3;  // presents that paint after each paint message

// A maximised window of fixed size shows the screen centred: the client area
// around it is painted (the background colour, else black) after each paint
// message and on the next presents, since the window's own paint does not
// reach what the device presents over.
void PaintBorders(const D3D9_RECT& d) {
    if (Window_GetToolBarHeight() > 0 || !WindowState.Maximised || WindowState.Kept.Resizable ||
        WindowState.Kept.RatesSet) {
        return;
    }
    if (GraphicsState.WindowPainted) {
        GraphicsState.WindowPainted = 0;
        D3D9Objects.BorderPaintCountdown = BORDER_PAINT_PRESENTS;
    } else if (D3D9Objects.BorderPaintCountdown <= 0) {
        return;
    }
    D3D9Objects.BorderPaintCountdown -= 1;
    WINDOW_RECT c{};
    Window_GetClientRectWithToolBar(&c);
    const WINDOW_RECT strips[4] = {{c.Left, c.Top, c.Right, d.Top},
                                   {c.Left, d.Bottom, c.Right, c.Bottom},
                                   {c.Left, d.Top, d.Left, d.Bottom},
                                   {d.Right, d.Top, c.Right, d.Bottom}};
    void* context = nullptr;
    for (const WINDOW_RECT& strip : strips) {
        if (strip.Right <= strip.Left || strip.Bottom <= strip.Top) continue;
        if (context == nullptr && (context = WindowPlatform_GetClientContext()) == nullptr) return;
        WindowPlatform_FillPaintRect(context, strip, Screen().BackgroundColorSet, Screen().BackgroundRed,
                                     Screen().BackgroundGreen, Screen().BackgroundBlue);
    }
    WindowPlatform_ReleaseClientContext(context);
}

}  // namespace

int Graphics_D3D9_PresentFrame() {
    D3D9_RECT source{0, 0, Screen().Width, Screen().Height};
    D3D9_RECT destination = Graphics_D3D9_PresentDestination(CurrentPresentWindow());
    SettleDrawing();
    const D3D9_API* api = D3D9Api_Get();
    const bool windowMode = Window_GetWindowModeFlag() != 0;
    if (Screen().Emulation320x240 && !Graphics_IsFullScreenWithModeChange()) {
        double rateX = 1.0, rateY = 1.0;
        Window_GetExtendRate(&rateX, &rateY);
        source = D3D9_RECT{0, 0, 320, 240};
        destination = D3D9_RECT{0, 0, int(640 * rateX), int(480 * rateY)};
    }
    if (D3D9Objects.SubBackBuffer != nullptr && CopySubBackBuffer() != 0) return -1;
    if (D3D9Objects.SwapChain == nullptr || WindowState.Minimised) return 0;
    const int32_t result = api->SwapChainPresent(D3D9Objects.SwapChain, windowMode ? &source : nullptr,
                                                 windowMode ? &destination : nullptr, Window_GetTargetWindow());
    if (result == 0) {
        if (windowMode) PaintBorders(destination);
        return 0;
    }
    // A lost plain device refuses every present until the window's
    // activation makes it again: said once, not every frame.
    if (D3D9Objects.Direct3DEx == nullptr && !D3D9Objects.NotExLoggedOnce) {
        D3D9Objects.NotExLoggedOnce = 1;
        Log_AddFormatUTF16(u"Direct3DDevice9 Present 失敗 戻り値 0x%08x\n", uint32_t(result));
    }
    return -1;
}

int Graphics_D3D9_PresentScreen() {
    if (D3D9Objects.Device == nullptr) return -1;
    if (Window_GetWindowModeFlag() || Screen().CurrentFullScreenKind != 2)
        Graphics_D3D9_SubBackBuffer_Create();
    const int result = Graphics_D3D9_PresentFrame();
    if (Window_GetAlwaysRunFlag() && !Screen().NoVBlankWait && WindowState.Minimised) Graphics_DDraw_WaitVSync();
    return result;
}

// The front screen is shown by the refresh timer while it is drawn to.
int Graphics_D3D9_AfterSetDrawScreen(int screen) {
    GraphicsPlatform_SetRefreshTimer(screen == GRAPHICS_SCREEN_FRONT ? 1 : 0);
    Graphics_D3D9_BindDrawScreenTarget();
    Graphics_D3D9_ApplyDrawArea();
    return 0;
}

// The draw area is the viewport's clip: the scissor rectangle, with the
// scissor test on, so that every draw (shapes and quads included) stays
// inside it.
int Graphics_D3D9_ApplyDrawArea() {
    if (D3D9Objects.Device == nullptr) return 0;
    const DRAW_SETTINGS& draw = GraphicsState.Draw;
    // An empty area would make an empty scissor and a projection that
    // divides by zero: it is refused and the last one stays.
    if (draw.DrawArea[2] == draw.DrawArea[0] || draw.DrawArea[3] == draw.DrawArea[1]) return -1;
    Graphics_D3D9_StateCache_SetViewportRect(0, 0, draw.DrawWidth, draw.DrawHeight);
    Graphics_D3D9_StateCache_SetScissorRect(
        D3D9_RECT{draw.DrawArea[0], draw.DrawArea[1], draw.DrawArea[2], draw.DrawArea[3]});
    Graphics_D3D9_StateCache_SetRenderState(D9RS_SCISSORTESTENABLE, 1);
    Graphics_D3D9_SetProjectionMatrix();
    return 0;
}

}  // namespace Tovix

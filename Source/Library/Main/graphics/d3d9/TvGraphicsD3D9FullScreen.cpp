// Direct3D 9 full screen: the sub back buffer that the screen is drawn into
// there, and its copy into the fitted rectangle of the back buffer (the
// screen scaled to the display with its aspect kept, centred), with the
// borders around it black.
#include "TvD3D9.h"
#include "TvGraphicsShared.h"
#include "TvLog.h"
#include "TvWindow.h"

namespace Tovix {

namespace {

using GraphicsShared::Screen;

constexpr int SCALING_FILTER_POINT = 1;  // the front end's nearest-texel scaling
constexpr uint32_t BORDER_COLOUR = 0;  // full screen clears to black

bool ExclusiveFullScreen() { return !Window_GetWindowModeFlag() && Screen().CurrentFullScreenKind != 0; }

uint32_t StretchFilter() {
    if (Screen().ScalingFilter == SCALING_FILTER_POINT) return D9TEXF_POINT;
    return (D3D9Objects.Caps.StretchRectFilterCaps & D9PTFILTERCAPS_MAGFLINEAR) != 0 ? D9TEXF_LINEAR : D9TEXF_POINT;
}

// The back buffer outside the fitted rectangle: the swap effect leaves it
// undefined after a present, so it is painted black each frame.
void FillBorders(const D3D9_RECT& d) {
    const D3D9_API* api = D3D9Api_Get();
    const int width = D3D9Objects.BackBufferWidth, height = D3D9Objects.BackBufferHeight;
    const D3D9_RECT strips[4] = {{0, 0, width, d.Top},
                                 {0, d.Bottom, width, height},
                                 {0, d.Top, d.Left, d.Bottom},
                                 {d.Right, d.Top, width, d.Bottom}};
    for (const D3D9_RECT& s : strips)
        if (s.Right > s.Left && s.Bottom > s.Top)
            api->ColorFill(D3D9Objects.Device, D3D9Objects.BackBuffer, &s, BORDER_COLOUR);
}

// The stage-0 copy of a texture's texels, unblended.
D3D9_BLEND_INFO CopyBlend(D3D9_BASE_TEXTURE* texture) {
    D3D9_BLEND_INFO b{};
    b.TextureFactor = 0xFFFFFFFFu;
    b.SourceBlend = b.DestBlend = b.BlendOp = -1;
    b.SourceBlendAlpha = b.DestBlendAlpha = b.BlendOpAlpha = -1;
    b.StageCount = 1;
    b.Stages[0] = {texture, 0, 0, D9TA_TEXTURE, D9TA_DIFFUSE, D9TOP_SELECTARG1,
                   D9TA_TEXTURE, D9TA_DIFFUSE, D9TOP_SELECTARG1};
    return b;
}

}  // namespace

int Graphics_D3D9_DrawTexturedRect(const D3D9_TEXTURED_RECT& r) {
    const D3D9_DEVICE_STATE kept = D3D9State;
    // The copy tests no depth, and a depth surface smaller than the target
    // (the screen's, under a back buffer of the display's size) would make
    // the device refuse the draw: none is bound while it draws, and the one
    // bound before (a reference of our own) comes back afterwards.
    const D3D9_API* api = D3D9Api_Get();
    D3D9_SURFACE* keptDepth = nullptr;
    if (api->GetDepthStencilSurface(D3D9Objects.Device, &keptDepth) < 0) keptDepth = nullptr;
    api->SetDepthStencilSurface(D3D9Objects.Device, nullptr);
    Graphics_D3D9_StateCache_SetRenderTarget(r.Target, 0);
    for (int i = 1; i < D3D9_RENDER_TARGETS; ++i) Graphics_D3D9_StateCache_SetRenderTarget(nullptr, i);
    Graphics_D3D9_StateCache_SetViewportRect(0, 0, r.TargetWidth, r.TargetHeight);
    Graphics_D3D9_BeginScene();
    Graphics_D3D9_StateCache_SetSamplerState(0, D9SAMP_MAGFILTER, r.Filter);
    Graphics_D3D9_StateCache_SetSamplerState(0, D9SAMP_MINFILTER, r.Filter);
    Graphics_D3D9_StateCache_SetRenderState(D9RS_ZENABLE, 0);
    Graphics_D3D9_StateCache_SetRenderState(D9RS_SCISSORTESTENABLE, 0);
    Graphics_D3D9_StateCache_SetRenderState(D9RS_ALPHATESTENABLE, 0);
    Graphics_D3D9_StateCache_SetVertexShader(nullptr);
    Graphics_D3D9_StateCache_SetPixelShader(nullptr);
    Graphics_D3D9_StateCache_SetVertexDeclaration(nullptr);
    Graphics_D3D9_StateCache_SetFvf(D9FVF_XYZRHW_DIFFUSE_TEX1);
    const D3D9_BLEND_INFO blend = CopyBlend(r.Texture);
    Graphics_D3D9_ApplyBlendInfo(blend);
    Graphics_D3D9_StateCache_SetTexture(0, blend.Stages[0].Texture);
    VERTEX_2D strip[4];
    Graphics_D3D9_TexelQuadStrip(r.Dest, r.Source, float(r.TextureWidth), float(r.TextureHeight), strip);
    const int32_t result = api->DrawPrimitiveUP(D3D9Objects.Device, D9PT_TRIANGLESTRIP, 2, strip, sizeof(VERTEX_2D));
    Graphics_D3D9_EndScene();
    api->SetDepthStencilSurface(D3D9Objects.Device, keptDepth);
    D3D9Api_ReleaseObject(&keptDepth);
    // The texture must not stay bound while its own surface may be the
    // target again.
    Graphics_D3D9_StateCache_SetTexture(0, nullptr);
    // The targets come back too: the next frame draws where this one did.
    Graphics_D3D9_StateCache_Restore(kept);
    D3D9State.Changed = 1;
    return result < 0 ? -1 : 0;
}

namespace {

// The sub back buffer is a texture: a quad draws it scaled onto the back
// buffer, every state it changes put back afterwards.
int DrawScaledQuad(const D3D9_RECT& source, const D3D9_RECT& d) {
    D3D9_TEXTURED_RECT r{};
    r.Texture = D3D9_AsBaseTexture(D3D9Objects.SubBackBufferTexture);
    r.TextureWidth = D3D9Objects.SubBackBufferWidth;
    r.TextureHeight = D3D9Objects.SubBackBufferHeight;
    r.Source = source;
    r.Target = D3D9Objects.BackBuffer;
    r.TargetWidth = D3D9Objects.BackBufferWidth;
    r.TargetHeight = D3D9Objects.BackBufferHeight;
    r.Dest = d;
    r.Filter = Screen().ScalingFilter == SCALING_FILTER_POINT ? D9TEXF_POINT : D9TEXF_LINEAR;
    return Graphics_D3D9_DrawTexturedRect(r);
}

}  // namespace

void Graphics_D3D9_TexelQuadStrip(const D3D9_RECT& d, const D3D9_RECT& source, float textureWidth,
                                  float textureHeight, VERTEX_2D strip[4]) {
    const int xs[4] = {d.Left, d.Right, d.Left, d.Right}, ys[4] = {d.Top, d.Top, d.Bottom, d.Bottom};
    const int us[4] = {source.Left, source.Right, source.Left, source.Right};
    const int vs[4] = {source.Top, source.Top, source.Bottom, source.Bottom};
    for (int c = 0; c < 4; ++c) {
        VERTEX_2D& v = strip[c];
        v = VERTEX_2D{};
        v.X = float(xs[c]) - D3D9_PIXEL_CENTRE;
        v.Y = float(ys[c]) - D3D9_PIXEL_CENTRE;
        v.Rhw = 1.0f;
        v.Red = v.Green = v.Blue = v.Alpha = D3D9_BYTE_ALL_SET;
        v.U = float(us[c]) / textureWidth;
        v.V = float(vs[c]) / textureHeight;
    }
}

int Graphics_D3D9_CopySubBackBufferRect(const D3D9_RECT& source) {
    Graphics_UpdateFullScreenScaleRect();
    const int32_t* fitted = Screen().ScaledRect;
    const D3D9_RECT d{fitted[0], fitted[1], fitted[2], fitted[3]};
    FillBorders(d);
    if (D3D9Objects.SubBackBufferTexture == nullptr) {
        const int32_t result = D3D9Api_Get()->StretchRect(D3D9Objects.Device, D3D9Objects.SubBackBuffer, &source,
                                                          D3D9Objects.BackBuffer, &d, StretchFilter());
        if (result < 0) {
            Log_AddFormatUTF16(u"Direct3DDevice9 StretchRect 失敗 箇所３ 戻り値 0x%08x", uint32_t(result));
            return -1;
        }
        return 0;
    }
    return DrawScaledQuad(source, d);
}

int Graphics_D3D9_EnsureSubBackBuffer() {
    if (ExclusiveFullScreen() && D3D9Objects.SubBackBuffer == nullptr) Graphics_D3D9_SubBackBuffer_Create();
    return 0;
}

}  // namespace Tovix

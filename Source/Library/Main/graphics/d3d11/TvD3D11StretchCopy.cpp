// The Direct3D 11 back end's texture-to-texture copy: a textured quad drawn
// outside the state cache with states of its own, stretching as needed. The
// present, the screen copies and the image filters use it; afterwards the
// context holds again what the state cache says.
#include <cfloat>

#include "TvD3D11Pipeline.h"
#include "TvLog.h"

namespace Tovix {

namespace {

constexpr int COPY_VERTICES = 4;  // a triangle strip
// Six floats per vertex, so PlainVertices steps its output by 24 / 4 = 6. The size also has to
// agree with the input layout and the stride given to the vertex buffer.
constexpr int COPY_STRIDE = 24;   // clip x, y; source u, v; extra u, v
// 2 position floats and 16 coordinate floats, 18 x 4 = 72 bytes.
constexpr int COPY8_STRIDE = 72;  // clip x, y; eight coordinate pairs
// In a caller's vertex x and y come first and floats 2 to 4 are passed over, so each one must hold
// at least 5 + 16 = 21 floats.
constexpr int CALLER_COORDINATES_AT = 5;
constexpr int CALLER_COORDINATE_FLOATS = 16;

// A null texture gives an all-zero description, which lets PlainVertices ask about an absent Extra
// texture; it must not divide by that size.
D3D11_TEX2D_DESC DescOf(D3D11_TEXTURE2D* texture) {
    D3D11_TEX2D_DESC desc = {};
    if (texture != nullptr) D3D11Api_Texture2DGetDesc(texture, &desc);
    return desc;
}

// Without a rectangle the whole texture is taken. The order is left, top, right, bottom, which the
// corner tables index.
void RectOr(const int32_t* rect, const D3D11_TEX2D_DESC& desc, float* out) {
    if (rect != nullptr) {
        for (int i = 0; i < 4; ++i) out[i] = float(rect[i]);
    } else {
        out[0] = out[1] = 0.0f;
        out[2] = float(desc.Width);
        out[3] = float(desc.Height);
    }
}

// Pixels to clip space: on a target 640 wide, x = 0 gives -1, 320 gives 0 and 640 gives 1.
float ClipX(float x, const D3D11_TEX2D_DESC& d) { return x / float(d.Width) * 2.0f - 1.0f; }
// Negated because pixel rows count downwards while clip y points up: row 0 becomes 1 and the last
// edge becomes -1.
float ClipY(float y, const D3D11_TEX2D_DESC& d) { return -(y / float(d.Height) * 2.0f - 1.0f); }

// Top-left, top-right, bottom-left, bottom-right.
constexpr int CORNER_X[4] = {0, 2, 0, 2};
// Indexes into a left, top, right, bottom rectangle: vertex 1 takes entries 2 and 1, its right and
// top. This order winds clockwise, which the copy's back-face culling keeps; a destination
// rectangle with only one axis swapped would be culled, while a swapped source rectangle mirrors
// the picture.
constexpr int CORNER_Y[4] = {1, 1, 3, 3};

// Positions are scaled by the destination's size and coordinates by the size of the texture they
// read. A source rectangle from 64 to 128 in a texture 256 wide gives u from 0.25 to 0.5,
// stretched over whatever the target rectangle covers.
void PlainVertices(const D3D11_STRETCH_COPY& c, float* out) {
    const D3D11_TEX2D_DESC to = DescOf(c.Destination), from = DescOf(c.Source), extra = DescOf(c.Extra);
    float target[4], source[4], second[4] = {0, 0, 0, 0};
    RectOr(c.DestinationRect, to, target);
    RectOr(c.SourceRect, from, source);
    if (c.Extra != nullptr) RectOr(c.ExtraRect, extra, second);
    for (int v = 0; v < COPY_VERTICES; ++v, out += COPY_STRIDE / 4) {
        const int x = CORNER_X[v], y = CORNER_Y[v];
        out[0] = ClipX(target[x], to);
        out[1] = ClipY(target[y], to);
        out[2] = source[x] / float(from.Width);
        out[3] = source[y] / float(from.Height);
        // Extra's size is zero when it is absent, so the test also keeps the division from running
        // then.
        out[4] = c.Extra != nullptr ? second[x] / float(extra.Width) : 0.0f;
        out[5] = c.Extra != nullptr ? second[y] / float(extra.Height) : 0.0f;
    }
}

// Only the positions are converted from destination pixels. The eight coordinate pairs are copied
// unchanged, so the caller supplies them in the form its shader samples with; the copy's
// rectangles play no part here.
void CallerVertices(const D3D11_STRETCH_COPY& c, float* out) {
    const D3D11_TEX2D_DESC to = DescOf(c.Destination);
    for (int v = 0; v < COPY_VERTICES; ++v, out += COPY8_STRIDE / 4) {
        const float* in = c.CallerVertices + v * D3D11_COPY_CALLER_FLOATS;
        out[0] = ClipX(in[0], to);
        out[1] = ClipY(in[1], to);
        for (int i = 0; i < CALLER_COORDINATE_FLOATS; ++i) out[2 + i] = in[CALLER_COORDINATES_AT + i];
    }
}

bool FillSharedBuffer(const D3D11_STRETCH_COPY& c, int stride) {
    if (Graphics_D3D11_SharedBuffer_GrowVertex(COPY_VERTICES * stride) != 0) return false;
    // Read after the grow call, so that the pointer is the buffer as that call left it.
    D3D11_BUFFER* buffer = D3D11DeviceState.SharedVertexBuffer;
    D3D11_MAPPED mapped = {};
    // Discarding leaves the old contents undefined, so all four vertices have to be written before
    // the unmap.
    if (D3D11Api_CtxMap(D3D11_AsResource(buffer), 0, D3D11_MAP_WRITE_DISCARD_, &mapped) != 0) return false;
    if (c.CallerVertices != nullptr) CallerVertices(c, static_cast<float*>(mapped.Data));
    else PlainVertices(c, static_cast<float*>(mapped.Data));
    D3D11Api_CtxUnmap(D3D11_AsResource(buffer), 0);
    return true;
}

// Sets every stage the quad depends on directly on the context, leaving D3D11DeviceState untouched
// so that RestoreCachedPipeline can read the former values from it. Anything newly bound here
// needs its counterpart there.
void BindCopyPipeline(const D3D11_STRETCH_COPY& c, int stride) {
    const D3D11_SHADER_TABLES& t = D3D11Shaders;
    const D3D11_TEX2D_DESC to = DescOf(c.Destination);
    D3D11_RTV* targets[1] = {c.DestinationView};
    // The target is changed before the views are set: Direct3D 11 refuses a shader view of a
    // texture still bound for output, and the source may be the target drawn into until now.
    D3D11Api_CtxOMSetRenderTargets(1, targets, nullptr);
    D3D11_SRV* views[3] = {c.SourceView, c.ExtraView, c.ThirdView};
    // ThirdSampler takes slots 0 to 2 even when Extra is null; otherwise Extra adds slot 1. The
    // samplers below and the restore use the same count.
    D3D11Api_CtxPSSetShaderResources(0, c.ThirdSampler ? 3 : c.Extra != nullptr ? 2 : 1, views);
    const D3D11_VIEWPORT_ viewport = {0.0f, 0.0f, float(to.Width), float(to.Height), 0.0f, 1.0f};
    D3D11Api_CtxRSSetViewport(&viewport);
    D3D11_SAMPLER_STATE* sampler = c.Bilinear ? t.CopyLinear : t.CopyPoint;
    // Bilinear decides slots 0 and 1. With ThirdWrap, slot 2 is point sampled with wrapping
    // whatever Bilinear says.
    D3D11_SAMPLER_STATE* samplers[3] = {sampler, sampler, c.ThirdWrap ? t.CopyPointWrap : sampler};
    D3D11Api_CtxPSSetSamplers(0, c.ThirdSampler ? 3 : c.Extra != nullptr ? 2 : 1, samplers);
    D3D11Api_CtxRSSetState(t.CopyRasterizer);
    D3D11Api_CtxOMSetDepthStencilState(t.CopyDepthStencil);
    D3D11Api_CtxOMSetBlendState(c.AlphaBlend ? t.CopyAlphaBlend : t.CopyBlend);
    D3D11Api_CtxIASetPrimitiveTopology(D3D11_TOPOLOGY_TRIANGLE_STRIP);
    // The stride stands for the vertex format and picks layout and default vertex shader together.
    // A caller's own vertex shader must accept the layout chosen here.
    const bool eight = stride == COPY8_STRIDE;
    D3D11Api_CtxIASetInputLayout(eight ? t.Copy8Layout : t.CopyLayout);
    D3D11Api_CtxPSSetShader(c.PixelShader != nullptr ? c.PixelShader : t.Pixel[SHADER_D3D11_COPY_PIXEL]);
    D3D11Api_CtxVSSetShader(c.VertexShader != nullptr
                                ? c.VertexShader
                                : t.Vertex[eight ? SHADER_D3D11_COPY8_VERTEX : SHADER_D3D11_COPY_VERTEX]);
    // The copy's own vertices never pass a user's geometry shader.
    if (D3D11DeviceState.GeometryShader != nullptr) D3D11Api_CtxGSSetShader(nullptr);
    D3D11Api_CtxIASetVertexBuffer(D3D11DeviceState.SharedVertexBuffer, uint32_t(stride));
}

// What the copy bound goes back to the state cache's values.
void RestoreCachedPipeline(const D3D11_STRETCH_COPY& c) {
    const D3D11_DEVICE_STATE& s = D3D11DeviceState;
    // A null buffer, geometry shader or input layout in the cache is not bound back; for the first
    // and last, the copy's own binding then stays on the context.
    if (s.VertexBuffer != nullptr) D3D11Api_CtxIASetVertexBuffer(s.VertexBuffer, s.VertexStride);
    D3D11Api_CtxVSSetShader(s.VertexShader);
    if (s.GeometryShader != nullptr) D3D11Api_CtxGSSetShader(s.GeometryShader);
    D3D11Api_CtxPSSetShader(s.PixelShader);
    if (s.InputLayout != nullptr) D3D11Api_CtxIASetInputLayout(s.InputLayout);
    D3D11Api_CtxIASetPrimitiveTopology(s.Topology);
    D3D11Api_CtxOMSetBlendState(s.BoundBlend);
    D3D11Api_CtxOMSetDepthStencilState(s.BoundDepthStencil);
    D3D11Api_CtxRSSetState(s.BoundRasterizer);
    // Must equal the count BindCopyPipeline used, or a slot would keep the copy's view or sampler.
    const uint32_t used = c.ThirdSampler ? 3 : c.Extra != nullptr ? 2 : 1;
    D3D11Api_CtxPSSetSamplers(0, used, s.BoundSamplers);
    // Targets go back before the shader views: a cached view of the copy's destination could not
    // be bound while that texture was still the output.
    Graphics_D3D11_StateCache_FlushRenderTargets();
    D3D11Api_CtxRSSetViewport(&s.Viewport);
    D3D11Api_CtxPSSetShaderResources(0, used, s.Resources);
}

}  // namespace

// Returns 0 once the quad is drawn and -1 when there is no device, source or destination, or the
// vertex buffer fails. Both failures come before any pipeline binding, so nothing needs restoring
// then.
int Graphics_D3D11_StretchCopy(const D3D11_STRETCH_COPY& copy) {
    if (!D3D11Api_DeviceExists() || copy.Source == nullptr || copy.Destination == nullptr) return -1;
    // What is batched is drawn first, while the context still holds its states and before the copy
    // changes the destination it may read.
    Graphics_D3D11_FlushBatch(-1, 0);
    const int stride = copy.CallerVertices != nullptr ? COPY8_STRIDE : COPY_STRIDE;
    // A failed buffer draws nothing rather than a stale quad.
    if (!FillSharedBuffer(copy, stride)) return -1;
    BindCopyPipeline(copy, stride);
    D3D11Api_CtxDraw(COPY_VERTICES, 0);
    GraphicsState.DrawCallCounter += 1;
    RestoreCachedPipeline(copy);
    return 0;
}

// ---------------------------------------------------------------------------
// The copy path's states.

namespace {

// One and zero factors make the plain copy replace all four channels, alpha included. The alpha
// variant changes target 0 alone, the one the copy binds.
D3D11_BLEND_DESC_ CopyBlendDesc(bool alpha) {
    D3D11_BLEND_DESC_ desc = {};
    const D3D11_RT_BLEND_DESC copy = {1,
                                      D3D11_BLEND_ONE_,
                                      D3D11_BLEND_ZERO_,
                                      D3D11_BLEND_OP_ADD_,
                                      D3D11_BLEND_ONE_,
                                      D3D11_BLEND_ZERO_,
                                      D3D11_BLEND_OP_ADD_,
                                      0xF};
    for (D3D11_RT_BLEND_DESC& target : desc.Targets) target = copy;
    if (alpha) {
        // The alpha channel is weighted by source alpha as well: 0.5 over an opaque destination
        // leaves 0.5 x 0.5 + 1 x 0.5 = 0.75, not 1.
        desc.Targets[0] = {1,
                           D3D11_BLEND_SRC_ALPHA_,
                           D3D11_BLEND_INV_SRC_ALPHA_,
                           D3D11_BLEND_OP_ADD_,
                           D3D11_BLEND_SRC_ALPHA_,
                           D3D11_BLEND_INV_SRC_ALPHA_,
                           D3D11_BLEND_OP_ADD_,
                           0xF};
    }
    return desc;
}

D3D11_SAMPLER_DESC_ CopySampler(uint32_t filter, uint32_t address) {
    return {filter, address, address, address, 0.0f, 16, D3D11_COMPARISON_ALWAYS_, {0, 0, 0, 0}, -FLT_MAX, FLT_MAX};
}

// An object that already exists is kept, so initializing again creates only what is absent. The
// failure text is logged only when creation fails.
template <typename T, typename DESC>
bool Make(T** object, const DESC& desc, D3D11_RESULT (*create)(const DESC*, T**), const char16_t* failure) {
    if (*object != nullptr) return true;
    if (create(&desc, object) == 0) return true;
    Log_AddTextUTF16(failure);
    return false;
}

}  // namespace

int Graphics_D3D11_StretchCopy_Initialize() {
    D3D11_SHADER_TABLES& t = D3D11Shaders;
    Log_AddTextUTF16(u"画像の単純転送処理の初期化... ");
    // Scissoring is off, so a draw area set elsewhere does not cut the copy.
    const D3D11_RASTERIZER_DESC_ rasterizer = {D3D11_FILL_SOLID_, D3D11_CULL_BACK_, 0, 0, 0.0f, 0.0f, 1, 0, 0, 0};
    const D3D11_STENCIL_OP_DESC keep = {D3D11_STENCIL_OP_KEEP_, D3D11_STENCIL_OP_KEEP_, D3D11_STENCIL_OP_KEEP_,
                                        D3D11_COMPARISON_ALWAYS_};
    const D3D11_DEPTH_STENCIL_DESC_ depth = {0, 0, D3D11_COMPARISON_ALWAYS_, 0, 0xFF, 0xFF, keep, keep};
    // The chain stops at the first failure and keeps what was made before it; a later call resumes
    // there, and the release clears the objects.
    const bool made =
        Make(&t.CopyBlend, CopyBlendDesc(false), D3D11Api_DevCreateBlendState,
             u"単純転送用の ID3D11BlendState の作成に失敗しました\n") &&
        Make(&t.CopyAlphaBlend, CopyBlendDesc(true), D3D11Api_DevCreateBlendState,
             u"単純アルファブレンド転送用の ID3D11BlendState の作成に失敗しました\n") &&
        Make(&t.CopyPoint, CopySampler(D3D11_FILTER_POINT_, D3D11_ADDRESS_CLAMP_), D3D11Api_DevCreateSamplerState,
             u"最近点サンプリング単純転送用の ID3D11SamplerState の作成に失敗しました\n") &&
        Make(&t.CopyLinear, CopySampler(D3D11_FILTER_LINEAR_, D3D11_ADDRESS_CLAMP_), D3D11Api_DevCreateSamplerState,
             u"バイリニア補間単純転送用の ID3D11SamplerState の作成に失敗しました\n") &&
        Make(&t.CopyPointWrap, CopySampler(D3D11_FILTER_POINT_, D3D11_ADDRESS_WRAP_), D3D11Api_DevCreateSamplerState,
             u"最近点サンプリング及びWRAP単純転送用の ID3D11SamplerState の作成に失敗しました\n") &&
        Make(&t.CopyRasterizer, rasterizer, D3D11Api_DevCreateRasterizerState,
             u"単純転送用の ID3D11RasterizerState の作成に失敗しました\n") &&
        Make(&t.CopyDepthStencil, depth, D3D11Api_DevCreateDepthStencilState,
             u"単純転送用の ID3D11DepthStencilState の作成に失敗しました\n");
    if (!made) return -1;
    Log_AddTextUTF16(u"成功\n");
    return 0;
}

int Graphics_D3D11_StretchCopy_Release() {
    D3D11_SHADER_TABLES& t = D3D11Shaders;
    D3D11Api_ReleaseSamplerState(t.CopyPoint);
    D3D11Api_ReleaseSamplerState(t.CopyLinear);
    D3D11Api_ReleaseSamplerState(t.CopyPointWrap);
    D3D11Api_ReleaseRasterizerState(t.CopyRasterizer);
    D3D11Api_ReleaseDepthStencilState(t.CopyDepthStencil);
    D3D11Api_ReleaseBlendState(t.CopyBlend);
    D3D11Api_ReleaseBlendState(t.CopyAlphaBlend);
    // Make skips any pointer that is not null, so one left here would pass a released object off
    // as ready on the next device.
    t.CopyPoint = t.CopyLinear = t.CopyPointWrap = nullptr;
    t.CopyRasterizer = nullptr;
    t.CopyDepthStencil = nullptr;
    t.CopyBlend = t.CopyAlphaBlend = nullptr;
    return 0;
}

}  // namespace Tovix

// The call layer's pipeline half: shaders, input layouts and state objects
// (counted like every other device child) and the context's pipeline calls.
#include "TvD3D11Api.h"

namespace Tovix {

namespace {

using D3D11Shared::Calls;
// Device and Context read D3D11Objects afresh at each call, so no pointer is kept here: once the
// device or context there is replaced, the next call uses the new one.
D3D11_DEVICE* Device() { return D3D11Objects.Device; }
D3D11_CONTEXT* Context() { return D3D11Objects.Context; }

// The platform call is written as an argument, so it has already run, and on success already
// filled *object, before this body begins. The object pointer is passed again only so that a
// failed call can be cleared up.
template <typename T>
D3D11_RESULT Counted(D3D11_COUNTER counter, D3D11_RESULT result, T** object) {
    // Zero is the one result taken as success; even a positive code such as S_FALSE (1) ends with
    // a null pointer. A caller's variable therefore never keeps an old value after a failed
    // creation.
    if (result != 0) *object = nullptr;
    // The count is told of failures too, since it gets the result itself. The caller then receives
    // that same result unchanged.
    D3D11Api_CountCreated(counter, result);
    return result;
}

}  // namespace

D3D11_RESULT D3D11Api_DevCreateVertexShader(const void* code, size_t bytes, D3D11_VERTEX_SHADER** shader) {
    return Counted(D3D11_COUNT_VERTEX_SHADER, Calls().DevCreateVertexShader(Device(), code, bytes, shader), shader);
}

D3D11_RESULT D3D11Api_DevCreatePixelShader(const void* code, size_t bytes, D3D11_PIXEL_SHADER** shader) {
    return Counted(D3D11_COUNT_PIXEL_SHADER, Calls().DevCreatePixelShader(Device(), code, bytes, shader), shader);
}

D3D11_RESULT D3D11Api_DevCreateGeometryShader(const void* code, size_t bytes, D3D11_GEOMETRY_SHADER** shader) {
    return Counted(D3D11_COUNT_GEOMETRY_SHADER, Calls().DevCreateGeometryShader(Device(), code, bytes, shader),
                   shader);
}

// Direct3D 11 checks the elements against the input signature inside the bytecode, so code must be
// that of a vertex shader whose inputs the elements describe.
D3D11_RESULT D3D11Api_DevCreateInputLayout(const D3D11_INPUT_ELEMENT* elements, uint32_t count, const void* code,
                                           size_t bytes, D3D11_INPUT_LAYOUT** layout) {
    return Counted(D3D11_COUNT_INPUT_LAYOUT,
                   Calls().DevCreateInputLayout(Device(), elements, count, code, bytes, layout), layout);
}

// For the four state kinds Direct3D 11 may hand back an existing object when the description is
// the same. Each successful creation still adds a reference, so each needs its own release even if
// two pointers are equal.
D3D11_RESULT D3D11Api_DevCreateBlendState(const D3D11_BLEND_DESC_* desc, D3D11_BLEND_STATE** state) {
    return Counted(D3D11_COUNT_BLEND_STATE, Calls().DevCreateBlendState(Device(), desc, state), state);
}

D3D11_RESULT D3D11Api_DevCreateRasterizerState(const D3D11_RASTERIZER_DESC_* desc, D3D11_RASTERIZER_STATE** state) {
    return Counted(D3D11_COUNT_RASTERIZER_STATE, Calls().DevCreateRasterizerState(Device(), desc, state), state);
}

D3D11_RESULT D3D11Api_DevCreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC_* desc,
                                                 D3D11_DEPTH_STENCIL_STATE** state) {
    return Counted(D3D11_COUNT_DEPTH_STENCIL_STATE, Calls().DevCreateDepthStencilState(Device(), desc, state),
                   state);
}

D3D11_RESULT D3D11Api_DevCreateSamplerState(const D3D11_SAMPLER_DESC_* desc, D3D11_SAMPLER_STATE** state) {
    return Counted(D3D11_COUNT_SAMPLER_STATE, Calls().DevCreateSamplerState(Device(), desc, state), state);
}

// Every release names the counter its creation used. With a different one, the count of one kind
// would stay too high and that of another fall too low.
uint32_t D3D11Api_ReleaseVertexShader(D3D11_VERTEX_SHADER* object) {
    return D3D11Api_CountedRelease(D3D11_COUNT_VERTEX_SHADER, object);
}
uint32_t D3D11Api_ReleasePixelShader(D3D11_PIXEL_SHADER* object) {
    return D3D11Api_CountedRelease(D3D11_COUNT_PIXEL_SHADER, object);
}
uint32_t D3D11Api_ReleaseGeometryShader(D3D11_GEOMETRY_SHADER* object) {
    return D3D11Api_CountedRelease(D3D11_COUNT_GEOMETRY_SHADER, object);
}
uint32_t D3D11Api_ReleaseInputLayout(D3D11_INPUT_LAYOUT* object) {
    return D3D11Api_CountedRelease(D3D11_COUNT_INPUT_LAYOUT, object);
}
uint32_t D3D11Api_ReleaseBlendState(D3D11_BLEND_STATE* object) {
    return D3D11Api_CountedRelease(D3D11_COUNT_BLEND_STATE, object);
}
uint32_t D3D11Api_ReleaseRasterizerState(D3D11_RASTERIZER_STATE* object) {
    return D3D11Api_CountedRelease(D3D11_COUNT_RASTERIZER_STATE, object);
}
uint32_t D3D11Api_ReleaseDepthStencilState(D3D11_DEPTH_STENCIL_STATE* object) {
    return D3D11Api_CountedRelease(D3D11_COUNT_DEPTH_STENCIL_STATE, object);
}
uint32_t D3D11Api_ReleaseSamplerState(D3D11_SAMPLER_STATE* object) {
    return D3D11Api_CountedRelease(D3D11_COUNT_SAMPLER_STATE, object);
}

// ---------------------------------------------------------------------------
// The context. Without one (a release under way) nothing is sent.

void D3D11Api_CtxIASetInputLayout(D3D11_INPUT_LAYOUT* layout) {
    // A call skipped for want of a context gives its caller no sign of it, as these functions
    // return nothing.
    if (Context() != nullptr) Calls().CtxIASetInputLayout(Context(), layout);
}
void D3D11Api_CtxIASetVertexBuffer(D3D11_BUFFER* buffer, uint32_t stride) {
    if (Context() != nullptr) Calls().CtxIASetVertexBuffer(Context(), buffer, stride);
}
void D3D11Api_CtxIASetPrimitiveTopology(uint32_t topology) {
    if (Context() != nullptr) Calls().CtxIASetPrimitiveTopology(Context(), topology);
}
void D3D11Api_CtxVSSetShader(D3D11_VERTEX_SHADER* shader) {
    if (Context() != nullptr) Calls().CtxVSSetShader(Context(), shader);
}
void D3D11Api_CtxPSSetShader(D3D11_PIXEL_SHADER* shader) {
    if (Context() != nullptr) Calls().CtxPSSetShader(Context(), shader);
}
void D3D11Api_CtxGSSetShader(D3D11_GEOMETRY_SHADER* shader) {
    if (Context() != nullptr) Calls().CtxGSSetShader(Context(), shader);
}
void D3D11Api_CtxHSSetShader(D3D11_HULL_SHADER* shader) {
    if (Context() != nullptr) Calls().CtxHSSetShader(Context(), shader);
}
void D3D11Api_CtxDSSetShader(D3D11_DOMAIN_SHADER* shader) {
    if (Context() != nullptr) Calls().CtxDSSetShader(Context(), shader);
}
void D3D11Api_CtxCSSetShader(D3D11_COMPUTE_SHADER* shader) {
    if (Context() != nullptr) Calls().CtxCSSetShader(Context(), shader);
}
// The caller keeps the range: buffers must hold count entries, which go to slots first to first +
// count - 1. With first 0 and count 4 these are slots 0 to 3.
void D3D11Api_CtxVSSetConstantBuffers(uint32_t first, uint32_t count, D3D11_BUFFER* const* buffers) {
    if (Context() != nullptr) Calls().CtxVSSetConstantBuffers(Context(), first, count, buffers);
}
void D3D11Api_CtxPSSetConstantBuffers(uint32_t first, uint32_t count, D3D11_BUFFER* const* buffers) {
    if (Context() != nullptr) Calls().CtxPSSetConstantBuffers(Context(), first, count, buffers);
}
// In Direct3D 11 a null entry in the array empties its slot, so clearing views still takes an
// array of count entries.
void D3D11Api_CtxPSSetShaderResources(uint32_t first, uint32_t count, D3D11_SRV* const* views) {
    if (Context() != nullptr) Calls().CtxPSSetShaderResources(Context(), first, count, views);
}
void D3D11Api_CtxPSSetSamplers(uint32_t first, uint32_t count, D3D11_SAMPLER_STATE* const* samplers) {
    if (Context() != nullptr) Calls().CtxPSSetSamplers(Context(), first, count, samplers);
}
void D3D11Api_CtxRSSetViewport(const D3D11_VIEWPORT_* viewport) {
    if (Context() != nullptr) Calls().CtxRSSetViewport(Context(), viewport);
}
void D3D11Api_CtxRSSetState(D3D11_RASTERIZER_STATE* state) {
    if (Context() != nullptr) Calls().CtxRSSetState(Context(), state);
}
void D3D11Api_CtxOMSetBlendState(D3D11_BLEND_STATE* state) {
    // A null factor would mean 1, 1, 1, 1 to Direct3D 11. With these zeros, a state that
    // multiplies by the blend factor turns a colour of 0.8 into 0.
    static constexpr float NO_FACTOR[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (Context() != nullptr) Calls().CtxOMSetBlendState(Context(), state, NO_FACTOR, D3D11_SAMPLE_MASK_ALL);
}
void D3D11Api_CtxOMSetDepthStencilState(D3D11_DEPTH_STENCIL_STATE* state) {
    // The stencil reference is fixed at 0, so a state with the stencil test on compares with 0,
    // and its replace operation writes 0.
    if (Context() != nullptr) Calls().CtxOMSetDepthStencilState(Context(), state, 0);
}
void D3D11Api_CtxDraw(uint32_t count, uint32_t start) {
    // The vertex count comes before the start. DrawBatch passes B.Count and 0, because the batch
    // is filled from the beginning of its buffer.
    if (Context() != nullptr) Calls().CtxDraw(Context(), count, start);
}

void D3D11Api_CtxIASetIndexBuffer(D3D11_BUFFER* buffer, uint32_t format, uint32_t offset) {
    if (Context() != nullptr) Calls().CtxIASetIndexBuffer(Context(), buffer, format, offset);
}
void D3D11Api_CtxDrawIndexed(uint32_t count, uint32_t start, int32_t baseVertex) {
    // The start is counted in indices, while baseVertex is added to each index read and may be
    // negative: index 5 reads vertex 105 with a base of 100, and vertex 3 with a base of -2.
    if (Context() != nullptr) Calls().CtxDrawIndexed(Context(), count, start, baseVertex);
}

const char* D3D11Api_BaseShaderCode() {
    const D3D11_PLATFORM_CALLS& calls = Calls();
    // Unlike the calls above, this table entry may be missing, and null is then the answer, so
    // callers must test for it. Neither device nor context is needed.
    return calls.BaseShaderCode != nullptr ? calls.BaseShaderCode() : nullptr;
}

const char* D3D11Api_Normal3DShaderCode() {
    const D3D11_PLATFORM_CALLS& calls = Calls();
    return calls.Normal3DShaderCode != nullptr ? calls.Normal3DShaderCode() : nullptr;
}

const char* D3D11Api_ModelShaderCode() {
    const D3D11_PLATFORM_CALLS& calls = Calls();
    // The three shader code entries are tested separately, so one may give null while another
    // gives its code.
    return calls.ModelShaderCode != nullptr ? calls.ModelShaderCode() : nullptr;
}

}  // namespace Tovix

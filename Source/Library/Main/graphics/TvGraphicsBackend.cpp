/*
 * Routes each graphics call of the front end to the back end chosen by GraphicsState.Api. Two
 * constant tables are built at compile time, one for software drawing and one with every entry
 * empty, while a small slot array holds the tables of the two Direct3D selectors. A dispatcher
 * looks the table up afresh on every call, tests the one entry it needs and forwards its
 * arguments, so a changed selector or slot takes effect on the very next call. The dispatchers
 * take no lock themselves; code that shares device objects between threads holds the graphics
 * lock, made at the end, through a scope guard.
 */
#include "TvGraphicsBackend.h"

#include <utility>

#include "TvPlatform.h"
#include "TvThread.h"

namespace Tovix {

namespace {

// Fills the software table by name, so the order of the entries in GRAPHICS_BACKEND does not
// matter here. Whatever is not assigned stays null, and its dispatcher then returns 0 under the
// software selector: SetFogColor, DrawPrimitive2D and DrawImageQuadList are such entries. Models
// and Filters stay null as well. An entry added to the struct needs a line here only if software
// drawing has work to do for it.
constexpr GRAPHICS_BACKEND MakeSoftwareTable() {
    // The empty braces null every entry. The dispatchers rely on that, because they tell a missing
    // entry from a present one by comparing it with nullptr.
    GRAPHICS_BACKEND table{};
    // PresentFrame and ShutdownDevice have no Graphics_Hw_ dispatcher, so a caller reaches them
    // through the table that Graphics_GetBackend returns and must do its own null test where a
    // table may lack them.
    table.PresentFrame = Graphics_Sw_PresentFrame;
    // Reached through Graphics_Hw_AfterSetDrawScreen: despite the Hw in their names, the
    // dispatchers serve the software table too.
    table.AfterSetDrawScreen = Graphics_Sw_AfterSetDrawScreen;
    table.ShutdownDevice = Graphics_Sw_ShutdownDevice;
    // The dispatcher for this entry is Graphics_Win_RestoreOrChangeDevice, which breaks the
    // Graphics_Hw_ naming pattern.
    table.RestoreOrChangeDevice = Graphics_Sw_RestoreOrChangeDevice;
    // The draws: a draw that is not the device's goes to these, as a
    // device's draw goes to its table (Graphics_RunBracketedDraw).
    table.DrawImage = Graphics_Sw_DrawImage;
    table.DrawImageStretch = Graphics_Sw_DrawImageStretch;
    // This entry, DrawImageRotate and DrawFilledRect are the software draws that also have a
    // dispatcher; the other draws set here are called through the table itself.
    table.DrawImageQuad = Graphics_Sw_DrawImageQuad;
    table.DrawImageRotate = Graphics_Sw_DrawImageRotate;
    // Takes scale and angle as float where DrawImageRotate takes double, so the two functions have
    // different types and cannot stand in for each other's entry.
    table.DrawImageRotateFast = Graphics_Sw_DrawImageRotateFast;
    table.DrawFilledQuad = Graphics_Sw_DrawFilledQuad;
    table.DrawFilledRect = Graphics_Sw_DrawFilledRect;
    table.DrawRectOutline = Graphics_Sw_DrawRectOutline;
    table.DrawLine = Graphics_Sw_DrawLine;
    table.DrawCircle = Graphics_Sw_DrawCircle;
    table.DrawCircleThick = Graphics_Sw_DrawCircleThick;
    table.DrawOval = Graphics_Sw_DrawOval;
    table.DrawOvalThick = Graphics_Sw_DrawOvalThick;
    table.DrawTriangle = Graphics_Sw_DrawTriangle;
    return table;
}

// Being constexpr, the table is complete before any start-up code runs, and its address stays
// valid for the whole run, so callers may keep the pointer Graphics_GetBackendTable gives them.
constexpr GRAPHICS_BACKEND SoftwareTable = MakeSoftwareTable();
// What a hardware selector picks where the platform offers no back end for
// it: every entry empty, so every dispatcher gives its fixed result.
constexpr GRAPHICS_BACKEND NoBackendTable{};

// The hardware selectors' slots (by selector value), as the platform offers
// its tables. Those are constant-initialised: the slots hold whole tables
// whatever order the files' start-up code runs in.
const GRAPHICS_BACKEND* HardwareSlots[GRAPHICS_API_D3D11 + 1] = {
    nullptr, GraphicsPlatform_GetBackend(GRAPHICS_API_D3D9), GraphicsPlatform_GetBackend(GRAPHICS_API_D3D11)};

// Guards every index into HardwareSlots: only a value that passes here may be used as a subscript.
// A further hardware selector has to be added here as well as to the slots, otherwise it would be
// given the software table.
bool IsHardwareSelector(int api) { return api == GRAPHICS_API_D3D9 || api == GRAPHICS_API_D3D11; }

}  // namespace

// Never returns null, which is why the dispatchers read an entry without testing the table pointer
// first. A value such as -1 gives the software table, while GRAPHICS_API_D3D9 with a null slot
// gives the empty one.
const GRAPHICS_BACKEND* Graphics_GetBackendTable(int api) {
    // This test must come before the subscript below, since an arbitrary value could lie outside
    // the array.
    if (!IsHardwareSelector(api)) return &SoftwareTable;
    // An empty hardware slot does not fall back to software drawing: the calls become no-ops that
    // return 0, so the software code never runs while a hardware selector is set.
    return HardwareSlots[api] != nullptr ? HardwareSlots[api] : &NoBackendTable;
}

// Stores the pointer, not a copy, so the table must live as long as it sits in the slot. To undo a
// swap, pass the returned pointer back with the same selector, even when it is null. A null result
// is ambiguous: either the slot was empty or the selector was not a hardware one. The slot is a
// plain pointer changed without a lock, so swap only while no other thread is dispatching.
const GRAPHICS_BACKEND* Graphics_SetBackendTable(int api, const GRAPHICS_BACKEND* table) {
    // The conditional evaluates only the chosen branch, so a value that is no hardware selector
    // never reaches the subscript.
    return IsHardwareSelector(api) ? std::exchange(HardwareSlots[api], table) : nullptr;
}

// Reads the selector anew each time and caches nothing, so a pointer kept by a caller goes stale
// once Api or the slot changes.
const GRAPHICS_BACKEND* Graphics_GetBackend() { return Graphics_GetBackendTable(GraphicsState.Api); }

// Every dispatcher: the selector's table entry with the same arguments, or the
// fixed result 0 (nothing for the two that return nothing) when the entry is
// empty.
#define TV_GRAPHICS_DISPATCH(entry, ...)                                \
    {                                                                   \
        const GRAPHICS_BACKEND* backend = Graphics_GetBackend();        \
        return backend->entry != nullptr ? backend->entry(__VA_ARGS__) : 0; \
    }
// A separate form is needed because a conditional expression cannot pair a void call with the
// value 0. Like the macro above, it supplies the function's whole body, braces included, so the
// definitions below end without a semicolon.
#define TV_GRAPHICS_DISPATCH_VOID(entry, ...)                      \
    {                                                              \
        const GRAPHICS_BACKEND* backend = Graphics_GetBackend();   \
        if (backend->entry != nullptr) backend->entry(__VA_ARGS__); \
    }

// Written out by hand because it narrows the result instead of passing it on: any negative value
// becomes -1 and everything else 0. An entry returning -5 gives -1, and one returning 3 gives 0.
int Graphics_Hw_AfterStartUp() {
    const GRAPHICS_BACKEND* backend = Graphics_GetBackend();
    // A back end with nothing to do at this point counts as a success; the software table is one
    // of these.
    if (backend->AfterStartUp == nullptr) return 0;
    return backend->AfterStartUp() < 0 ? -1 : 0;
}
// From here on a result of 0 does not show whether an entry ran, since an empty one gives the same
// value. A caller that must know the difference has to look at the table entry itself. The
// arguments named in each macro call are the function's own parameters, so renaming one means
// changing both places.
int Graphics_Hw_InitDeviceState() TV_GRAPHICS_DISPATCH(InitDeviceState)
int Graphics_Hw_GetShaderModelLevel() TV_GRAPHICS_DISPATCH(GetShaderModelLevel)
int Graphics_Hw_IsDeviceReady() TV_GRAPHICS_DISPATCH(IsDeviceReady)
int Graphics_Hw_ClearDrawScreen(const int32_t* rect) TV_GRAPHICS_DISPATCH(ClearDrawScreen, rect)
int Graphics_Hw_CreateGraphTexture(GRAPH_SHARED_IMAGE* image, void* asyncData)
    TV_GRAPHICS_DISPATCH(CreateGraphTexture, image, asyncData)
int Graphics_Hw_ReleaseGraphTexture(GRAPH_SHARED_IMAGE* image) TV_GRAPHICS_DISPATCH(ReleaseGraphTexture, image)
int Graphics_Hw_FillGraph(GRAPH_HANDLE* graph, int red, int green, int blue, int alpha, void* asyncData)
    TV_GRAPHICS_DISPATCH(FillGraph, graph, red, green, blue, alpha, asyncData)
int Graphics_Hw_CopyScreenRectToGraph(GRAPH_HANDLE* destination, GRAPH_HANDLE* source, int screen, int surface,
                                      int mip, int sourceWidth, int sourceHeight, int left, int top, int right,
                                      int bottom, int destX, int destY)
    TV_GRAPHICS_DISPATCH(CopyScreenRectToGraph, destination, source, screen, surface, mip, sourceWidth, sourceHeight,
                         left, top, right, bottom, destX, destY)
uint32_t Graphics_Hw_GetPixel(int x, int y) TV_GRAPHICS_DISPATCH(GetPixel, x, y)
int Graphics_Hw_LockScreen(const int32_t* rect, BASEIMAGE* image, int screen, GRAPH_HANDLE* graph, int surface,
                           int mip, int first, int second)
    TV_GRAPHICS_DISPATCH(LockScreen, rect, image, screen, graph, surface, mip, first, second)
int Graphics_Hw_UnlockScreen() TV_GRAPHICS_DISPATCH(UnlockScreen)
int Graphics_Hw_ReleaseWorkTextures() TV_GRAPHICS_DISPATCH(ReleaseWorkTextures)
int Graphics_Hw_MovieFrameHook(void* movie, GRAPH_HANDLE* graph) TV_GRAPHICS_DISPATCH(MovieFrameHook, movie, graph)
int Graphics_Hw_CheckDrawScreenGraph(int screen, GRAPH_HANDLE* graph)
    TV_GRAPHICS_DISPATCH(CheckDrawScreenGraph, screen, graph)
int Graphics_Hw_BltImageToGraph(GRAPH_SHARED_IMAGE* image, int kind, int* decode, int alphaKind, int* decodeAlpha)
    TV_GRAPHICS_DISPATCH(BltImageToGraph, image, kind, decode, alphaKind, decodeAlpha)
int Graphics_Hw_BltImageToTexturePieces(const int32_t* source, int x, int y, int graph, const BASEIMAGE* image,
                                        const BASEIMAGE* alpha, int blendImage, int transparency, int wholeImage,
                                        void* asyncData)
    TV_GRAPHICS_DISPATCH(BltImageToTexturePieces, source, x, y, graph, image, alpha, blendImage, transparency,
                         wholeImage, asyncData)
int Graphics_Hw_FlushVertexBatch(int fromOtherThread) TV_GRAPHICS_DISPATCH(FlushVertexBatch, fromOtherThread)
int Graphics_Hw_ReissueLastDraw() TV_GRAPHICS_DISPATCH(ReissueLastDraw)
int Graphics_Hw_UpdateVertexBuffer(GRAPHICS_BUFFER_HANDLE* buffer, int first, const void* data, int count)
    TV_GRAPHICS_DISPATCH(UpdateVertexBuffer, buffer, first, data, count)
int Graphics_Hw_UpdateIndexBuffer(GRAPHICS_BUFFER_HANDLE* buffer, int first, const void* data, int count)
    TV_GRAPHICS_DISPATCH(UpdateIndexBuffer, buffer, first, data, count)
int Graphics_Hw_ReleaseVertexOrIndexBuffer(GRAPHICS_BUFFER_HANDLE* buffer)
    TV_GRAPHICS_DISPATCH(ReleaseVertexOrIndexBuffer, buffer)
int Graphics_Hw_CreateShader(SHADER_HANDLE* shader, int kind, const void* byteCode, int bytes, int freeSource,
                             void* asyncData)
    TV_GRAPHICS_DISPATCH(CreateShader, shader, kind, byteCode, bytes, freeSource, asyncData)
int Graphics_Hw_ReleaseShader(SHADER_HANDLE* shader) TV_GRAPHICS_DISPATCH(ReleaseShader, shader)
int Graphics_Hw_ReleaseConstantBuffer(SHADER_CONSTANT_BUFFER_HANDLE* buffer)
    TV_GRAPHICS_DISPATCH(ReleaseConstantBuffer, buffer)
int Graphics_Hw_RefreshShaderUse() TV_GRAPHICS_DISPATCH(RefreshShaderUse)
void Graphics_Hw_UpdateShadowMapConstants() TV_GRAPHICS_DISPATCH_VOID(UpdateShadowMapConstants)
void Graphics_Hw_UpdateShadowMapMatrices() TV_GRAPHICS_DISPATCH_VOID(UpdateShadowMapMatrices)
int Graphics_Hw_ReleaseShadowMap(SHADOWMAP_HANDLE* shadowMap) TV_GRAPHICS_DISPATCH(ReleaseShadowMap, shadowMap)
int Graphics_Hw_SetAddColor(int red, int green, int blue) TV_GRAPHICS_DISPATCH(SetAddColor, red, green, blue)
int Graphics_Hw_ApplyBlendColor() TV_GRAPHICS_DISPATCH(ApplyBlendColor)
int Graphics_Hw_SetDrawArea() TV_GRAPHICS_DISPATCH(SetDrawArea)
int Graphics_Hw_SetDrawMode(int mode) TV_GRAPHICS_DISPATCH(SetDrawMode, mode)
int Graphics_Hw_SetMaxAnisotropy(int maximum) TV_GRAPHICS_DISPATCH(SetMaxAnisotropy, maximum)
int Graphics_Hw_SetUVAddressing(int u, int v, int stage) TV_GRAPHICS_DISPATCH(SetUVAddressing, u, v, stage)
int Graphics_Hw_UpdateAlphaTargetFlag() TV_GRAPHICS_DISPATCH(UpdateAlphaTargetFlag)
int Graphics_Hw_SetFogColor(uint32_t color) TV_GRAPHICS_DISPATCH(SetFogColor, color)
int Graphics_Hw_EnableFog(int flag) TV_GRAPHICS_DISPATCH(EnableFog, flag)
int Graphics_Hw_SetFogMode(int mode) TV_GRAPHICS_DISPATCH(SetFogMode, mode)
int Graphics_Hw_SetFogStartEnd(float start, float end) TV_GRAPHICS_DISPATCH(SetFogStartEnd, start, end)
int Graphics_Hw_GetCachedFogEnable() TV_GRAPHICS_DISPATCH(GetCachedFogEnable)
int Graphics_Hw_SetCachedFogEnable(int flag) TV_GRAPHICS_DISPATCH(SetCachedFogEnable, flag)
int Graphics_Hw_SetLightingEnable(int flag) TV_GRAPHICS_DISPATCH(SetLightingEnable, flag)
int Graphics_Hw_SetLightEnable(int index, int flag) TV_GRAPHICS_DISPATCH(SetLightEnable, index, flag)
int Graphics_Hw_SetLightParams(int index, const LIGHT_DESC* light) TV_GRAPHICS_DISPATCH(SetLightParams, index, light)
int Graphics_Hw_ApplyViewMatrix(const Matrix4F* matrix) TV_GRAPHICS_DISPATCH(ApplyViewMatrix, matrix)
int Graphics_Hw_ApplyWorldMatrix(const Matrix4F* matrix) TV_GRAPHICS_DISPATCH(ApplyWorldMatrix, matrix)
int Graphics_Hw_SetViewMatrix(const Matrix4F* matrix) TV_GRAPHICS_DISPATCH(SetViewMatrix, matrix)
int Graphics_Hw_SetWorldMatrix(const Matrix4F* matrix) TV_GRAPHICS_DISPATCH(SetWorldMatrix, matrix)
int Graphics_Hw_SetProjectionMatrix(const Matrix4F* matrix) TV_GRAPHICS_DISPATCH(SetProjectionMatrix, matrix)
int Graphics_Hw_SetTextureTransform(int use, const Matrix4F* matrix, int stage)
    TV_GRAPHICS_DISPATCH(SetTextureTransform, use, matrix, stage)
int Graphics_Hw_BeforeSetDrawScreen(int screen, int oldSurface, int oldMip, GRAPH_HANDLE* newGraph,
                                    GRAPH_HANDLE* oldGraph, void* reserved, SHADOWMAP_HANDLE* oldShadowMap)
    TV_GRAPHICS_DISPATCH(BeforeSetDrawScreen, screen, oldSurface, oldMip, newGraph, oldGraph, reserved, oldShadowMap)
int Graphics_Hw_AfterSetDrawScreen(int screen) TV_GRAPHICS_DISPATCH(AfterSetDrawScreen, screen)
int Graphics_Hw_SetRenderTarget(int index, int graph, int surface, int mip)
    TV_GRAPHICS_DISPATCH(SetRenderTarget, index, graph, surface, mip)
int Graphics_Hw_BindDrawScreenDepth() TV_GRAPHICS_DISPATCH(BindDrawScreenDepth)
int Graphics_Hw_UpdateWindowOutput() TV_GRAPHICS_DISPATCH(UpdateWindowOutput)
int Graphics_Hw_DrawImageQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                              GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph, int transparency, int flag)
    TV_GRAPHICS_DISPATCH(DrawImageQuad, x1, y1, x2, y2, x3, y3, x4, y4, graph, blendGraph, transparency, flag)
int Graphics_Hw_DrawImageRotate(int x, int y, float xf, float yf, double scale, double angle, GRAPH_HANDLE* graph,
                                GRAPH_HANDLE* blendGraph, int transparency, int turnX, int turnY, int flag)
    TV_GRAPHICS_DISPATCH(DrawImageRotate, x, y, xf, yf, scale, angle, graph, blendGraph, transparency, turnX, turnY,
                         flag)
int Graphics_Hw_DrawImageQuadList(const GRAPH_QUAD_LIST* list, GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph)
    TV_GRAPHICS_DISPATCH(DrawImageQuadList, list, graph, blendGraph)
int Graphics_Hw_DrawFilledRect(int x1, int y1, int x2, int y2, uint32_t color)
    TV_GRAPHICS_DISPATCH(DrawFilledRect, x1, y1, x2, y2, color)
int Graphics_Hw_DrawPrimitive2D(const VERTEX_2D* vertices, int count, int primitiveType, GRAPH_HANDLE* graph,
                                int transparency, int a, int b, int c, int d)
    TV_GRAPHICS_DISPATCH(DrawPrimitive2D, vertices, count, primitiveType, graph, transparency, a, b, c, d)
int Graphics_Hw_SelectBlendGraph(GRAPH_HANDLE* graph, int type, const int* params)
    TV_GRAPHICS_DISPATCH(SelectBlendGraph, graph, type, params)
int Graphics_Win_RestoreOrChangeDevice(int modeChange, int width, int height, int colorBits, int refreshRate)
    TV_GRAPHICS_DISPATCH(RestoreOrChangeDevice, modeChange, width, height, colorBits, refreshRate)
int Graphics_Hw_ReleaseDeviceResources() TV_GRAPHICS_DISPATCH(ReleaseDeviceResources)
int Graphics_Hw_CheckDeviceOnActivate() TV_GRAPHICS_DISPATCH(CheckDeviceOnActivate)
int Graphics_Hw_SetFullscreenState(int state) TV_GRAPHICS_DISPATCH(SetFullscreenState, state)
int Graphics_Hw_ReleaseIdleWorkTextures() TV_GRAPHICS_DISPATCH(ReleaseIdleWorkTextures)
int Mask_Hw_CreateScreen() TV_GRAPHICS_DISPATCH(MaskCreateScreen)
int Mask_Hw_CreateScreenStep2(int width, int height) TV_GRAPHICS_DISPATCH(MaskCreateScreenStep2, width, height)
int Mask_Hw_CreateScreenStep3(int oldWidth, int oldHeight)
    TV_GRAPHICS_DISPATCH(MaskCreateScreenStep3, oldWidth, oldHeight)
int Mask_Hw_BeginMaskedDraw(const int32_t* rect) TV_GRAPHICS_DISPATCH(MaskBeginDraw, rect)
int Mask_Hw_EndMaskedDraw(const int32_t* rect) TV_GRAPHICS_DISPATCH(MaskEndDraw, rect)
int Mask_Hw_FillMaskScreen(int flag) TV_GRAPHICS_DISPATCH(MaskFillScreen, flag)
int Mask_Hw_SetUseMaskScreen() TV_GRAPHICS_DISPATCH(MaskSetUseScreen)
int Mask_Hw_UpdateMaskTexture(const int32_t* rect) TV_GRAPHICS_DISPATCH(MaskUpdateTexture, rect)
int Mask_Hw_ReleaseScreen() TV_GRAPHICS_DISPATCH(MaskReleaseScreen)

// Only Direct3D 9 has a dialog-box mode, and its device exists only while
// the selector is Direct3D 9: through the selector's table like the rest.
int Graphics_Hw_SetDialogBoxMode(int flag) TV_GRAPHICS_DISPATCH(SetDialogBoxMode, flag)

#undef TV_GRAPHICS_DISPATCH
#undef TV_GRAPHICS_DISPATCH_VOID

namespace {

// Ties the initialisation of the lock record to the construction of the object, so the static in
// Graphics_GetLock cannot be handed out before it is ready. It declares no destructor, so nothing
// here deletes the critical section at exit.
struct GRAPHICS_LOCK {
    LOCK_RECORD Lock;
    GRAPHICS_LOCK() { CriticalSection_Initialize(&Lock); }
};

}  // namespace

// Gives every caller the same record. Because it is constructed on the first call and not at a
// fixed point of start-up, static initialisers in other source files can take the lock too.
LOCK_RECORD* Graphics_GetLock() {
    // A function's own static is made once even when two threads ask first.
    static GRAPHICS_LOCK record;
    return &record.Lock;
}

// Takes the lock before the constructor returns, so the statements after the guard run under it.
// The guard must be a named local: an unnamed temporary would be destroyed, and the lock released,
// at the end of its own statement.
GraphicsLockGuard::GraphicsLockGuard(const char* file, int line) { CriticalSection_Lock(Graphics_GetLock(), file, line); }

// Runs on every way out of the scope, early returns and exceptions included. Copying is deleted in
// the class, so each lock is matched by exactly one unlock.
GraphicsLockGuard::~GraphicsLockGuard() { CriticalSection_Unlock(Graphics_GetLock()); }

}  // namespace Tovix

// The recording Direct3D 9 stand-in (see D3D9FakeDevice.h).
#include "Library/Main/D3D9FakeDevice.h"
#include "Library/Main/D3D9FakeDevice3D.h"

#include "TvGraphicsD3D9Target.h"
#include "TvModelBackend.h"
#include "TvWindow.h"

#include <algorithm>
#include <cstring>

using namespace Tovix;

// Plays Direct3D 9 for tests through a table of plain functions that write most calls as text
// lines and answer from settings a test can change. A D3D9FakeDevice puts that table in place when
// it is constructed, points the global D3D9Fake at itself and restores the earlier table when
// destroyed, so the functions work only while one exists. Resources are D3D9FakeObject records
// that the device owns and hands out as untyped pointers, with real pixel memory where they have a
// size. Creation sets up sizes, pools and render-target marks, and later binds, copies and draws
// are accepted or refused by them. The remaining code prepares a drawable graph, a back-end table
// and the screen state for such tests.
D3D9FakeDevice* D3D9Fake = nullptr;

namespace D3D9FakeCalls {

// The top bit is set, so the value is negative as int32_t and reads as a failure under the HRESULT
// convention, where zero and above mean success.
constexpr int32_t FAKE_FAIL = int32_t(0x8876086Cu);  // an invalid-call result

// The surfaces that can be render targets: back buffers, render-target
// surfaces and the surfaces of textures made for render-target use.
std::set<const void*> RenderTargetSurfaces;

std::string Num(uint32_t value) { return std::to_string(value); }

// Undoes the conversion to void* made when an object was handed out, so it may be used just on
// pointers that came from Make. A null pointer stays null, which DepthSmallerThanTarget relies on.
D3D9FakeObject* Obj(void* object) { return static_cast<D3D9FakeObject*>(object); }

// Appends the line, moves the fake clock and passes the result through, so an entry can log and
// answer in one return statement. The log keeps call order, which FirstCall and Count search
// later.
int32_t Record(const std::string& line, int32_t result = 0) {
    D3D9Fake->Calls.push_back(line);
    // CallCost is optional. When set it is asked for the cost of this very line, so a test can
    // make chosen calls slow and see the difference through Nanoseconds without real waiting.
    if (D3D9Fake->CallCost) D3D9Fake->Now += D3D9Fake->CallCost(line);
    return result;
}

// Formats not named here count as 4 bytes, and that includes the block-compressed ones, whose
// pitch Make works out separately instead of using this result.
uint32_t BytesPerPixel(uint32_t format) {
    switch (format) {
        case D9FMT_R5G6B5:
        case D9FMT_X1R5G5B5:
        case D9FMT_A1R5G5B5:
        case D9FMT_A4R4G4B4: return 2;
        case D9FMT_A16B16G16R16F: return 8;
        case D9FMT_A32B32G32R32F: return 16;
        default: return 4;
    }
}

int OpenModule() { return Record("OpenModule"); }
void CloseModule() { Record("CloseModule"); }
// Lets a test choose whether the Ex interface appears to exist, and with it which creation path
// the back end can take.
int HasCreateEx() { return D3D9Fake->HasEx ? 1 : 0; }
int32_t CreateEx(void** object) {
    *object = D3D9Fake->Make("Direct3D9Ex", 0, 0, 0);
    return Record("CreateEx");
}
int HasCreate() { return 1; }
void* Create() {
    Record("Create");
    return D3D9Fake->Make("Direct3D9", 0, 0, 0);
}
// Depth formats and texture formats are kept in separate sets, and the usage flag decides which
// one is asked. The adapter number is remembered so a test can check which adapters were queried.
// Zero is success.
int32_t CheckDeviceFormat(void*, uint32_t adapter, uint32_t, uint32_t, uint32_t usage, uint32_t type,
                          uint32_t format) {
    D3D9Fake->AskedAdapters.insert(adapter);
    if (usage & D9USAGE_DEPTHSTENCIL) return D3D9Fake->DepthFormats.count(format) ? 0 : FAKE_FAIL;
    return D3D9Fake->TextureFormats.count(format) ? 0 : FAKE_FAIL;
}
int32_t CheckDepthStencilMatch(void*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t depth) {
    return D3D9Fake->DepthFormats.count(depth) ? 0 : FAKE_FAIL;
}
// Sample types 0 to 4 are accepted and higher ones refused. The level count is written before that
// decision, so it is 4 for a refused type too.
int32_t CheckMultiSample(void*, uint32_t, uint32_t, uint32_t, int, uint32_t type, uint32_t* levels) {
    *levels = 4;
    return type <= 4 ? 0 : FAKE_FAIL;
}
int32_t GetAdapterIdentifier(void*, uint32_t, D3D9_ADAPTER_IDENTIFIER* id) {
    std::strcpy(id->Driver, "fake.dll");
    std::strcpy(id->Description, "Recording device");
    return 0;
}
// The count for R5G6B5 can be set by a test, for example to 0 for an adapter without such modes,
// while another format reports a single mode.
uint32_t GetAdapterModeCount(void*, uint32_t, uint32_t format) {
    return format == D9FMT_R5G6B5 ? D3D9Fake->R5G6B5Modes : 1;
}
// The size and rate are fixed, but the format is DesktopFormat, the same setting GetBackBuffer
// gives its surfaces, so the desktop and the back buffer agree.
int32_t GetAdapterDisplayMode(void*, uint32_t adapter, D3D9_DISPLAY_MODE* mode) {
    D3D9Fake->AskedAdapters.insert(adapter);
    *mode = D3D9_DISPLAY_MODE{1920, 1080, 60, D3D9Fake->DesktopFormat};
    return 0;
}
int32_t GetDeviceCaps(void*, uint32_t, uint32_t, D3D9_CAPS* caps) {
    *caps = D3D9Fake->Caps;
    return 0;
}
// An adapter number past the end of the list yields null, so an empty list means no adapter has a
// monitor.
void* GetAdapterMonitor(void*, uint32_t adapter) {
    return adapter < D3D9Fake->AdapterMonitors.size() ? D3D9Fake->AdapterMonitors[adapter] : nullptr;
}

// Shared by both creation entries, which pass their own failure counter by address so that one
// path can fail while the other works. The attempt is written before the outcome is decided, so
// refused attempts show in the log as well.
int32_t MakeDevice(const std::string& kind, uint32_t behaviour, D3D9_PRESENT_PARAMS* p, int* failures,
                   void** device) {
    Record(kind + " " + Num(p->BackBufferWidth) + "x" + Num(p->BackBufferHeight) + " format " +
           Num(p->BackBufferFormat) + " windowed " + Num(uint32_t(p->Windowed)) + " behaviour " + Num(behaviour));
    // The counter holds how many attempts still fail. With 2, the first two calls return FAKE_FAIL
    // and a null device, and the third succeeds.
    if (*failures > 0) {
        *failures -= 1;
        *device = nullptr;
        return FAKE_FAIL;
    }
    *device = D3D9Fake->Make("Device", 0, 0, 0);
    // A new device starts outside a scene, whatever the previous one was doing, or the first
    // BeginScene after a re-creation would be refused. The size is kept because GetBackBuffer
    // builds its surfaces from it.
    D3D9Fake->InScene = false;
    D3D9Fake->BackBufferWidth = p->BackBufferWidth;
    D3D9Fake->BackBufferHeight = p->BackBufferHeight;
    return 0;
}
int32_t CreateDevice(void*, uint32_t adapter, uint32_t, void*, uint32_t behaviour, D3D9_PRESENT_PARAMS* p,
                     void** device) {
    // Set before the attempt, so it names the adapter asked for even when creation fails.
    D3D9Fake->LastAdapter = adapter;
    return MakeDevice("CreateDevice", behaviour, p, &D3D9Fake->PlainFailures, device);
}
int32_t CreateDeviceEx(void*, uint32_t adapter, uint32_t, void*, uint32_t behaviour, D3D9_PRESENT_PARAMS* p,
                       const D3D9_DISPLAY_MODE*, void** device) {
    D3D9Fake->LastAdapter = adapter;
    return MakeDevice("CreateDeviceEx", behaviour, p, &D3D9Fake->ExFailures, device);
}
int32_t SetMaximumFrameLatency(void*, uint32_t frames) { return Record("SetMaximumFrameLatency " + Num(frames)); }
// Answers without writing a line, so polling for a lost device leaves the log unchanged.
int32_t TestCooperativeLevel(void*) { return D3D9Fake->Lost ? FAKE_FAIL : 0; }
int32_t GetSwapChain(void*, uint32_t, void** chain) {
    *chain = D3D9Fake->Make("SwapChain", 0, 0, 0);
    return 0;
}
// Makes a new object at each call, sized from the latest successful device creation. It has to be
// registered as a render target here, because SetRenderTarget refuses surfaces that are not in the
// set.
int32_t GetBackBuffer(void*, uint32_t, uint32_t, void** surface) {
    *surface = D3D9Fake->Make("BackBuffer", D3D9Fake->BackBufferWidth, D3D9Fake->BackBufferHeight,
                              D3D9Fake->DesktopFormat);
    RenderTargetSurfaces.insert(*surface);
    return 0;
}
int32_t DevGetDeviceCaps(void* device, D3D9_CAPS* caps) { return GetDeviceCaps(device, 0, 0, caps); }
// The destination rectangle is written only when one is given, as in "SwapChainPresent
// 0,0,640,480", while the source rectangle is left out. PresentResult is returned as it stands, so
// a test can make presenting fail while the call is still logged.
int32_t SwapChainPresent(void*, const D3D9_RECT* s, const D3D9_RECT* d, void*) {
    return Record("SwapChainPresent" + (d != nullptr ? " " + std::to_string(d->Left) + "," + std::to_string(d->Top) +
                                                           "," + std::to_string(d->Right) + "," +
                                                           std::to_string(d->Bottom)
                                                     : std::string()),
                  D3D9Fake->PresentResult);
}
int32_t Present(void*, void*) { return Record("Present"); }
// A call the device refuses is written as such.
int32_t Refuse(const std::string& line) { return Record("Refused " + line, FAKE_FAIL); }
// A scene opens once and closes once.
int32_t BeginScene(void*) {
    // The refused line begins with "Refused", so a count of the prefix "BeginScene" takes in
    // accepted calls alone. The scene flag stays as it was.
    if (D3D9Fake->InScene) return Refuse("BeginScene inside a scene");
    D3D9Fake->InScene = true;
    return Record("BeginScene");
}
int32_t EndScene(void*) {
    if (!D3D9Fake->InScene) return Refuse("EndScene outside a scene");
    // The scene counts as closed even when EndSceneResult is a failure, so the next BeginScene is
    // accepted.
    D3D9Fake->InScene = false;
    return Record("EndScene", D3D9Fake->EndSceneResult);
}
int32_t Clear(void*, const D3D9_RECT*, uint32_t flags, uint32_t color, float, uint32_t) {
    return Record("Clear " + Num(flags) + " " + Num(color));
}
int32_t SetRenderState(void*, uint32_t state, uint32_t value) {
    // This is the one state whose value is kept, because ClipOfDraw needs to know whether the
    // scissor rectangle applies. The others are just written to the log.
    if (state == D9RS_SCISSORTESTENABLE) D3D9Fake->ScissorTest = value != 0;
    return Record("SetRenderState " + Num(state) + " " + Num(value));
}
// Pixel samplers 0-15, the displacement map's and the four vertex samplers.
bool KnownSampler(uint32_t sampler) {
    // Two separate ranges are accepted, and numbers in the gap between them are refused. The minus
    // one takes in the displacement map's sampler, which sits directly below the first vertex
    // sampler.
    return sampler < uint32_t(D3D9_SAMPLERS) ||
           (sampler >= D3D9_FIRST_VERTEX_SAMPLER - 1 && sampler < D3D9_FIRST_VERTEX_SAMPLER + D3D9_VERTEX_SAMPLERS);
}
int32_t SetSamplerState(void*, uint32_t sampler, uint32_t type, uint32_t value) {
    if (!KnownSampler(sampler)) return Refuse("SetSamplerState " + Num(sampler));
    return Record("SetSamplerState " + Num(sampler) + " " + Num(type) + " " + Num(value));
}
// The fixed-function pipeline has eight stages.
int32_t SetTextureStageState(void*, uint32_t stage, uint32_t type, uint32_t value) {
    if (stage >= uint32_t(D3D9_TEXTURE_STAGES)) return Refuse("SetTextureStageState " + Num(stage));
    return Record("SetTextureStageState " + Num(stage) + " " + Num(type) + " " + Num(value));
}
// The line names the stage but not the texture, so binding a texture and clearing the stage with
// null look alike in the log.
int32_t SetTexture(void*, uint32_t stage, void*) {
    if (!KnownSampler(stage)) return Refuse("SetTexture " + Num(stage));
    return Record("SetTexture " + Num(stage));
}
int32_t SetFVF(void*, uint32_t fvf) { return Record("SetFVF " + Num(fvf)); }
int32_t SetVertexShader(void*, void* shader) {
    // Kind carries the name MakeShader gave, so binding a vertex shader of 12 tokens reads
    // "SetVertexShader vs 12", and clearing it reads "SetVertexShader none".
    return Record(std::string("SetVertexShader ") + (shader != nullptr ? Obj(shader)->Kind : "none"));
}
int32_t SetPixelShader(void*, void* shader) {
    return Record(std::string("SetPixelShader ") + (shader != nullptr ? Obj(shader)->Kind : "none"));
}
int32_t SetRenderTarget(void*, uint32_t index, void* surface) {
    // Target 0 can't be empty, whereas null at a higher index is accepted and clears that slot.
    // The refusals return before the bound target, viewport or scissor change.
    if (index == 0 && surface == nullptr) return Record("SetRenderTarget refused 0 none", FAKE_FAIL);
    if (surface != nullptr && RenderTargetSurfaces.count(surface) == 0)
        return Record("SetRenderTarget refused " + Num(index) + " " + Obj(surface)->Kind, FAKE_FAIL);
    // As in Direct3D 9, binding target 0 resets the viewport and the scissor rectangle to the
    // whole surface. A caller that wants a smaller area must set it after this call, since an
    // earlier setting is overwritten here.
    if (index == 0) {
        const D3D9FakeObject* target = Obj(surface);
        D3D9Fake->RenderTarget0 = surface;
        D3D9Fake->Viewport = D3D9_VIEWPORT{0, 0, target->Width, target->Height, 0.0f, 1.0f};
        D3D9Fake->Scissor = D3D9_RECT{0, 0, int32_t(target->Width), int32_t(target->Height)};
    }
    return Record("SetRenderTarget " + Num(index));
}
int32_t SetDepthStencilSurface(void*, void* surface) {
    // A surface of any size is accepted and null unbinds. Whether it is large enough is decided at
    // draw time, because the render target may still change before then.
    D3D9Fake->DepthStencil = surface;
    return Record("SetDepthStencilSurface");
}
int32_t SetViewport(void*, const D3D9_VIEWPORT* v) {
    // A refused call keeps the former viewport, so later draws are still clipped to that one.
    if (D3D9Fake->ViewportFailures > 0) {
        D3D9Fake->ViewportFailures -= 1;
        return Record("SetViewport refused", FAKE_FAIL);
    }
    D3D9Fake->Viewport = *v;
    return Record("SetViewport " + Num(v->X) + "," + Num(v->Y) + "," + Num(v->Width) + "," + Num(v->Height));
}
int32_t SetScissorRect(void*, const D3D9_RECT* r) {
    D3D9Fake->Scissor = *r;
    return Record("SetScissorRect " + std::to_string(r->Left) + "," + std::to_string(r->Top) + "," +
                  std::to_string(r->Right) + "," + std::to_string(r->Bottom));
}
int32_t SetDialogBoxMode(void*, int flag) { return Record("SetDialogBoxMode " + Num(uint32_t(flag))); }
// The vertices a draw of a primitive type reads.
uint32_t VertexCount(uint32_t type, uint32_t primitives) {
    // Lists use separate vertices for each primitive, while strips and fans share them. Two
    // triangles read 6 vertices as a list but 4 as a strip. The default case covers triangle
    // lists. The result decides how much memory a draw copies, so a wrong count would read past
    // the caller's vertices.
    switch (type) {
        case D9PT_POINTLIST: return primitives;
        case D9PT_LINELIST: return primitives * 2;
        case D9PT_LINESTRIP: return primitives + 1;
        case D9PT_TRIANGLESTRIP:
        case D9PT_TRIANGLEFAN: return primitives + 2;
        default: return primitives * 3;
    }
}
// The rectangle a draw is clipped to.
D3D9_RECT ClipOfDraw() {
    const D3D9_VIEWPORT& v = D3D9Fake->Viewport;
    D3D9_RECT clip{int32_t(v.X), int32_t(v.Y), int32_t(v.X + v.Width), int32_t(v.Y + v.Height)};
    // With the scissor test off the rectangle is still stored but has no effect, so the viewport
    // alone limits the draw.
    if (!D3D9Fake->ScissorTest) return clip;
    const D3D9_RECT& s = D3D9Fake->Scissor;
    // This is the overlap of the two rectangles. A viewport of 0,0,640,480 with a scissor of
    // 100,100,800,200 gives 100,100,640,200. If they don't overlap, the result has its right edge
    // left of its left edge or its bottom above its top, and it is not normalised.
    return D3D9_RECT{std::max(clip.Left, s.Left), std::max(clip.Top, s.Top), std::min(clip.Right, s.Right),
                     std::min(clip.Bottom, s.Bottom)};
}
// A depth surface smaller than render target 0 is no depth for it: the
// device refuses the draw.
bool DepthSmallerThanTarget() {
    const D3D9FakeObject* depth = Obj(D3D9Fake->DepthStencil);
    const D3D9FakeObject* target = Obj(D3D9Fake->RenderTarget0);
    // One short side is enough: a 640x480 depth surface is refused for an 800x400 target, although
    // it is taller. With no depth surface or no known target there is nothing to compare and the
    // draw goes ahead.
    return depth != nullptr && target != nullptr && (depth->Width < target->Width || depth->Height < target->Height);
}
int32_t DrawPrimitiveUP(void*, uint32_t type, uint32_t primitives, const void* vertices, uint32_t stride) {
    // Refused draws leave before the counters and vertex copies, so those describe accepted draws
    // and keep the values of the last accepted one.
    if (DepthSmallerThanTarget()) return Record("DrawPrimitiveUP refused depth", FAKE_FAIL);
    D3D9Fake->Draws += 1;
    D3D9Fake->DrawClip = ClipOfDraw();
    // A set of thread ids, so a test can tell from its size whether drawing came from more than
    // one thread.
    D3D9Fake->DrawingThreads.insert(std::this_thread::get_id());
    D3D9Fake->DrawnPrimitives += int(primitives);
    // Only screen-space vertices are kept; other layouts are left unread.
    const auto* v = static_cast<const VERTEX_2D*>(vertices);
    const auto* blend = static_cast<const D3D9_BLEND_VERTEX*>(vertices);
    // Both are emptied first, so after a draw of another layout they are empty instead of still
    // showing an older draw's vertices.
    D3D9Fake->LastDraw.clear();
    D3D9Fake->LastBlendDraw.clear();
    // The stride is the sole sign of the vertex layout here, so the pointer is read as VERTEX_2D
    // only when the sizes match. LastDraw holds this draw alone, while Drawn grows over the draws
    // of the device's life.
    if (stride == sizeof(VERTEX_2D)) {
        D3D9Fake->LastDraw.assign(v, v + VertexCount(type, primitives));
        D3D9Fake->Drawn.insert(D3D9Fake->Drawn.end(), v, v + VertexCount(type, primitives));
    }
    if (stride == sizeof(D3D9_BLEND_VERTEX)) D3D9Fake->LastBlendDraw.assign(blend, blend + VertexCount(type, primitives));
    const auto* bytes = static_cast<const uint8_t*>(vertices);
    // The raw bytes are kept whatever the layout, so tests can examine formats that have no typed
    // copy. Six vertices of stride 24 give 144 bytes. They are copied because the caller's memory
    // is its own again once the call returns.
    D3D9Fake->LastDrawBytes.assign(bytes, bytes + size_t(VertexCount(type, primitives)) * stride);
    return Record("DrawPrimitiveUP " + Num(type) + " " + Num(primitives) + " " + Num(stride));
}
// A plain copy between two memory surfaces of one format, rectangles of one
// size.
void CopyRect(D3D9FakeObject* from, const D3D9_RECT* s, D3D9FakeObject* to, const D3D9_RECT* d) {
    // Scaling is not imitated: a missing rectangle, a surface without pixels or rectangles of
    // different size leave the destination as it was. The callers still log the call and report
    // success.
    if (s == nullptr || d == nullptr || from->Pixels.empty() || to->Pixels.empty() ||
        s->Right - s->Left != d->Right - d->Left || s->Bottom - s->Top != d->Bottom - d->Top)
        return;
    // One pixel size serves both sides, so the two formats must have equal pixel sizes, and the
    // rectangles must lie inside their surfaces because nothing is clipped. With a pitch of 40 and
    // 4-byte pixels, a rectangle starting at left 3, top 2 begins at byte 2 * 40 + 3 * 4 = 92.
    const uint32_t bpp = BytesPerPixel(from->Format);
    for (int y = 0; y < s->Bottom - s->Top; ++y)
        std::memcpy(&to->Pixels[size_t(d->Top + y) * size_t(to->Pitch) + size_t(d->Left) * bpp],
                    &from->Pixels[size_t(s->Top + y) * size_t(from->Pitch) + size_t(s->Left) * bpp],
                    size_t(s->Right - s->Left) * bpp);
}
int32_t StretchRect(void*, void* source, const D3D9_RECT* s, void* destination, const D3D9_RECT* d, uint32_t) {
    D3D9FakeObject* from = Obj(source);
    D3D9FakeObject* to = Obj(destination);
    // Planned failures come first, so they use up the counter even for surfaces whose pools would
    // have been refused anyway.
    if (D3D9Fake->StretchRectFailures > 0) {
        D3D9Fake->StretchRectFailures -= 1;
        return Record("StretchRect refused " + from->Kind + " " + to->Kind, FAKE_FAIL);
    }
    // The device copies only between surfaces of its own memory.
    if (from->Pool != D9POOL_DEFAULT || to->Pool != D9POOL_DEFAULT)
        return Record("StretchRect refused pool " + from->Kind + " " + to->Kind, FAKE_FAIL);
    CopyRect(from, s, to, d);
    // Four times -1 stands for a copy to the whole surface, which can't be confused with a real
    // rectangle.
    D3D9Fake->LastStretchTo = d != nullptr ? *d : D3D9_RECT{-1, -1, -1, -1};
    return Record("StretchRect " + from->Kind + " " + to->Kind);
}
int32_t ColorFill(void*, void* surface, const D3D9_RECT* r, uint32_t color) {
    // A fill of the whole surface has no " at" part, so tests can tell it from a fill of a
    // rectangle. The pixels are not changed.
    const std::string area = r == nullptr ? "" : " at " + Num(r->Left) + "," + Num(r->Top) + "," + Num(r->Right) + "," + Num(r->Bottom);
    return Record("ColorFill " + Obj(surface)->Kind + " " + Num(color) + area);
}
// A texture's level surfaces: level 0 of kind `level0Kind`, the others
// "<levelKind><n>".
// A texture, its level surfaces and a cube's faces are all of one pool.
void MarkRenderTargets(const D3D9FakeObject* texture) {
    // A plain texture has its surfaces directly under it, while a cube has none of its own and
    // reaches them through its faces, hence the null test and the recursion. The surfaces are
    // marked, not the texture object, because surfaces are what SetRenderTarget receives.
    if (texture->Level0 != nullptr) RenderTargetSurfaces.insert(texture->Level0);
    for (const D3D9FakeObject* level : texture->Levels) RenderTargetSurfaces.insert(level);
    for (const D3D9FakeObject* face : texture->Faces) MarkRenderTargets(face);
}
// Call this after the levels and faces have been added, since it sets those present at that
// moment. The copy entries check the pool of the object they are given, which may be a level
// surface, so setting the texture's own pool would not be enough.
void SetPool(D3D9FakeObject* object, uint32_t pool) {
    object->Pool = pool;
    if (object->Level0 != nullptr) object->Level0->Pool = pool;
    for (D3D9FakeObject* level : object->Levels) level->Pool = pool;
    for (D3D9FakeObject* face : object->Faces) SetPool(face, pool);
}
// Builds a texture record with real surfaces below it. Level 0 is held apart from Levels, so
// Levels[i] is mip level i + 1, an offset TexGetSurfaceLevel has to undo.
D3D9FakeObject* MakeLevels(const std::string& kind, const std::string& level0Kind, const std::string& levelKind,
                           uint32_t width, uint32_t height, uint32_t levels, uint32_t format) {
    D3D9FakeObject* t = D3D9Fake->Make(kind, width, height, format);
    t->Level0 = D3D9Fake->Make(level0Kind, width, height, format);
    // Stops at the requested count or after the 1x1 level, whichever comes first. An 8x2 texture
    // with 10 levels asked for gets 8x2, 4x1, 2x1 and 1x1, so three entries in Levels.
    for (uint32_t level = 1, w = width, h = height; level < levels && (w > 1 || h > 1); ++level) {
        // A side that has reached 1 stays there while the other goes on halving, since a size of 0
        // would leave the level without pixels.
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        t->Levels.push_back(D3D9Fake->Make(levelKind + Num(level), w, h, format));
    }
    return t;
}
int32_t CreateTexture(void*, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                      uint32_t pool, void** texture) {
    *texture = MakeLevels("Texture", "TextureSurface", "TextureLevel", width, height, levels, format);
    SetPool(Obj(*texture), pool);
    // Without this flag the surfaces stay unregistered, and binding one as a render target is
    // refused.
    if (usage & D9USAGE_RENDERTARGET) MarkRenderTargets(Obj(*texture));
    return Record("CreateTexture " + Num(width) + "x" + Num(height) + " usage " + Num(usage) + " format " +
                  Num(format) + " pool " + Num(pool));
}
// Each face is a texture of its own levels, its surfaces "CubeFace<f>Level<n>".
int32_t CreateCubeTexture(void*, uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                          void** texture) {
    D3D9FakeObject* cube = D3D9Fake->Make("CubeTexture", edge, edge, format);
    for (int face = 0; face < 6; ++face) {
        // The shared name start "CubeFace" matters beyond the log: LiveObjects uses it to leave
        // out the faces and their surfaces.
        const std::string name = "CubeFace" + Num(uint32_t(face)) + "Level";
        cube->Faces.push_back(MakeLevels("CubeFaceLevels", name + "0", name, edge, edge, levels, format));
    }
    SetPool(cube, pool);
    if (usage & D9USAGE_RENDERTARGET) MarkRenderTargets(cube);
    *texture = cube;
    return Record("CreateCubeTexture " + Num(edge) + " levels " + Num(levels) + " usage " + Num(usage) + " format " +
                  Num(format) + " pool " + Num(pool));
}
// " samples <n>" after a multisampled surface's size.
std::string Samples(uint32_t samples) { return samples > 0 ? " samples " + Num(samples) : ""; }
int32_t CreateRenderTarget(void*, uint32_t width, uint32_t height, uint32_t format, uint32_t samples, uint32_t, int,
                           void** surface) {
    // A refused call makes no object and sets the output to null, so live-object counts are not
    // affected by it.
    if (D3D9Fake->RenderTargetFailures > 0) {
        D3D9Fake->RenderTargetFailures -= 1;
        *surface = nullptr;
        return Record("CreateRenderTarget refused", FAKE_FAIL);
    }
    *surface = D3D9Fake->Make("RenderTarget", width, height, format);
    RenderTargetSurfaces.insert(*surface);
    return Record("CreateRenderTarget " + Num(width) + "x" + Num(height) + Samples(samples));
}
int32_t CreateDepthStencilSurface(void*, uint32_t width, uint32_t height, uint32_t format, uint32_t samples, uint32_t,
                                  int, void** surface) {
    *surface = D3D9Fake->Make("Depth", width, height, format);
    return Record("CreateDepthStencilSurface " + Num(width) + "x" + Num(height) + " format " + Num(format) +
                  Samples(samples));
}
int32_t CreateOffscreenPlainSurface(void*, uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                    void** surface) {
    Record("CreateOffscreenPlainSurface " + Num(width) + "x" + Num(height));
    // A fail width of 0 lets a surface of any width use up the planned failures. With a width of
    // 256 and one failure, a 128-wide surface succeeds and leaves the counter alone, and the first
    // 256-wide one fails.
    const bool counted = D3D9Fake->OffscreenFailWidth == 0 || D3D9Fake->OffscreenFailWidth == width;
    if (counted && D3D9Fake->OffscreenFailures > 0) {
        D3D9Fake->OffscreenFailures -= 1;
        *surface = nullptr;
        return FAKE_FAIL;
    }
    *surface = D3D9Fake->Make("Staging", width, height, format);
    Obj(*surface)->Pool = pool;
    return 0;
}
int32_t UpdateSurface(void*, void* source, const D3D9_RECT* r, void* destination, int32_t x, int32_t y) {
    if (D3D9Fake->UpdateSurfaceFailures > 0) {
        D3D9Fake->UpdateSurfaceFailures -= 1;
        return Record("UpdateSurface refused", FAKE_FAIL);
    }
    // From system memory into the device's own memory only.
    if (Obj(source)->Pool != D9POOL_SYSTEMMEM || Obj(destination)->Pool != D9POOL_DEFAULT)
        return Record("UpdateSurface refused pool " + Obj(source)->Kind + " " + Obj(destination)->Kind, FAKE_FAIL);
    if (r == nullptr) {
        // The whole surface, as a compressed one always goes.
        if (Obj(source)->Pixels.size() == Obj(destination)->Pixels.size())
            Obj(destination)->Pixels = Obj(source)->Pixels;
        return Record("UpdateSurface whole");
    }
    CopyRect(Obj(source), r, Obj(destination), r);
    return Record("UpdateSurface " + std::to_string(r->Left) + "," + std::to_string(r->Top) + "," +
                  std::to_string(r->Right) + "," + std::to_string(r->Bottom));
}
// A texture's levels arrive where the two have the same shape.
void CopyLevels(const D3D9FakeObject* from, D3D9FakeObject* to) {
    if (from->Levels.size() != to->Levels.size()) return;
    // Sizes are compared level by level, so one level that doesn't fit is skipped while the others
    // still arrive.
    if (from->Level0->Pixels.size() == to->Level0->Pixels.size()) to->Level0->Pixels = from->Level0->Pixels;
    for (size_t i = 0; i < from->Levels.size(); ++i)
        if (from->Levels[i]->Pixels.size() == to->Levels[i]->Pixels.size()) to->Levels[i]->Pixels = from->Levels[i]->Pixels;
}
// A volume arrives whole, a texture level by level, a cube face by face.
int32_t UpdateTexture(void*, void* source, void* destination) {
    D3D9FakeObject* from = Obj(source);
    D3D9FakeObject* to = Obj(destination);
    // Tested before the pools, so a planned failure is used up and logged as such even when the
    // pools would also be wrong.
    if (D3D9Fake->UpdateTextureFailures > 0) {
        D3D9Fake->UpdateTextureFailures -= 1;
        return Record("UpdateTexture refused " + from->Kind, FAKE_FAIL);
    }
    // As UpdateSurface: from system memory into the device's own memory only.
    if (from->Pool != D9POOL_SYSTEMMEM || to->Pool != D9POOL_DEFAULT)
        return Record("UpdateTexture refused pool " + from->Kind + " " + to->Kind, FAKE_FAIL);
    // Pixels move only between two objects of the same kind. A mismatched pair is still logged and
    // reported as a success, with the destination unchanged.
    if (from->Kind == "Volume" && to->Kind == "Volume") to->Pixels = from->Pixels;
    if (from->Kind == "Texture" && to->Kind == "Texture") CopyLevels(from, to);
    if (from->Kind == "CubeTexture" && to->Kind == "CubeTexture")
        for (size_t face = 0; face < from->Faces.size(); ++face) CopyLevels(from->Faces[face], to->Faces[face]);
    return Record("UpdateTexture " + from->Kind);
}
int32_t GetRenderTargetData(void*, void* target, void* destination) {
    Obj(destination)->Pixels = Obj(target)->Pixels;
    return Record("GetRenderTargetData");
}
int32_t TexGetSurfaceLevel(void* texture, uint32_t level, void** surface) {
    const D3D9FakeObject* t = Obj(texture);
    // Level 0 is stored outside Levels, so the size of Levels is itself the last valid level. With
    // three entries, levels 0 to 3 exist and 4 is refused. No reference is added to the surface
    // given out.
    if (level > t->Levels.size()) return FAKE_FAIL;
    *surface = level == 0 ? t->Level0 : t->Levels[level - 1];
    return 0;
}
int32_t SurfLockRect(void* surface, D3D9_LOCKED_RECT* locked, const D3D9_RECT* rect, uint32_t) {
    D3D9FakeObject* o = Obj(surface);
    // Kinds listed by the test can't be locked, which makes it possible to exercise what the
    // caller does when a lock fails.
    if (D3D9Fake->UnlockableKinds.count(o->Kind)) return Record("LockRect refused " + o->Kind, FAKE_FAIL);
    locked->Pitch = o->Pitch;
    const size_t start = rect == nullptr ? 0 : size_t(rect->Top) * size_t(o->Pitch) + size_t(rect->Left) * BytesPerPixel(o->Format);
    // The returned pointer leads straight into the object's pixels, so what the caller writes is
    // what later copies see. The offset is dropped for an object without pixels, whose data
    // pointer may be null.
    locked->Bits = o->Pixels.data() + (o->Pixels.empty() ? 0 : start);
    return Record("LockRect " + Obj(surface)->Kind);
}
int32_t SurfUnlockRect(void* surface) { return Record("UnlockRect " + Obj(surface)->Kind); }
uint32_t Release(void* object) {
    // References counts extra holders beyond the first. After one GetDepthStencilSurface it is 1:
    // the first Release takes it to 0 without a line, and the next one marks the object released
    // and logs it. The memory stays with the device's list, so tests can still look at a released
    // object.
    if (Obj(object)->References > 0) {
        Obj(object)->References -= 1;
        return 0;
    }
    Obj(object)->Released = true;
    Record("Release " + Obj(object)->Kind);
    return 0;
}

// Constant uploads land in the fake's register files and are written as the
// call and its range.
int32_t RecordConstants(int kind, const char* name, uint32_t first, const void* values, uint32_t count) {
    // The kinds run 0 to 2 for vertex and 3 to 5 for pixel constants, each in the order float,
    // integer, boolean. Booleans take 4 bytes and the others are registers of four 4-byte values.
    // Two float registers from register 10 on are 32 bytes at offset 160. The range must fit the
    // file, as nothing is clipped.
    const size_t bytes = (kind == 2 || kind == 5) ? 4 : 16;
    std::memcpy(D3D9Fake->Constants[kind].data() + first * bytes, values, count * bytes);
    return Record(std::string(name) + " " + Num(first) + " " + Num(count));
}
int32_t SetVSConstF(void*, uint32_t first, const float* v, uint32_t n) {
    return RecordConstants(0, "VSConstF", first, v, n);
}
int32_t SetVSConstI(void*, uint32_t first, const int32_t* v, uint32_t n) {
    return RecordConstants(1, "VSConstI", first, v, n);
}
int32_t SetVSConstB(void*, uint32_t first, const int32_t* v, uint32_t n) {
    return RecordConstants(2, "VSConstB", first, v, n);
}
int32_t SetPSConstF(void*, uint32_t first, const float* v, uint32_t n) {
    return RecordConstants(3, "PSConstF", first, v, n);
}
int32_t SetPSConstI(void*, uint32_t first, const int32_t* v, uint32_t n) {
    return RecordConstants(4, "PSConstI", first, v, n);
}
int32_t SetPSConstB(void*, uint32_t first, const int32_t* v, uint32_t n) {
    return RecordConstants(5, "PSConstB", first, v, n);
}

// A shader object is named by its first token (the version: vs or ps) and
// the count of tokens up to the end token, so tests can tell them apart.
int32_t MakeShader(const char* kind, const uint32_t* code, void** shader) {
    // A test refuses a whole kind, "vs" or "ps", whatever the code holds. Only refusals are logged
    // here, so a successful creation shows up later through the name of the object.
    if (D3D9Fake->RefusedShaders.count(kind)) {
        *shader = nullptr;
        return Record(std::string("Create refused ") + kind, FAKE_FAIL);
    }
    constexpr uint32_t END_TOKEN = 0x0000FFFF;
    // Counting starts at 1 for the version token and the loop looks at the token counted last, so
    // the end token is included: version, one instruction token and end give 3. The code must hold
    // an end token, or the loop would run past it.
    uint32_t tokens = 1;
    while (code[tokens - 1] != END_TOKEN) ++tokens;
    *shader = D3D9Fake->Make(std::string(kind) + " " + Num(tokens), 0, 0, 0);
    return 0;
}
int32_t CreateVertexShader(void*, const uint32_t* code, void** shader) { return MakeShader("vs", code, shader); }
int32_t CreatePixelShader(void*, const uint32_t* code, void** shader) { return MakeShader("ps", code, shader); }
int32_t CreateVertexDeclaration(void*, const D3D9_VERTEX_ELEMENT* elements, void** declaration) {
    // Elements are counted up to the end marker, whose stream is 0xFF, and the marker is not
    // included. Three elements are named "Declaration 3", which is what SetVertexDeclaration then
    // logs.
    uint32_t count = 0;
    while (elements[count].Stream != 0xFF) ++count;
    *declaration = D3D9Fake->Make("Declaration " + Num(count), 0, 0, 0);
    return 0;
}
int32_t SetVertexDeclaration(void*, void* declaration) {
    return Record("SetVertexDeclaration " + Obj(declaration)->Kind);
}
int32_t CreateVolumeTexture(void*, uint32_t width, uint32_t height, uint32_t depth, uint32_t, uint32_t,
                            uint32_t format, uint32_t pool, void** texture) {
    Record("CreateVolumeTexture " + Num(width) + "x" + Num(height) + "x" + Num(depth) + " format " + Num(format) +
           " pool " + Num(pool));
    if (!D3D9Fake->VolumeTextures) {
        *texture = nullptr;
        return FAKE_FAIL;
    }
    // Make knows no depth, so it is given the rows of all slices at once to get enough pixels, and
    // Height is then put back to that of one slice. An 8x4x2 volume with 4-byte pixels gets 8 rows
    // of 32 bytes, 256 in total.
    D3D9FakeObject* volume = D3D9Fake->Make("Volume", width, height * depth, format);
    volume->Height = height;
    volume->Depth = depth;
    volume->Pool = pool;
    *texture = volume;
    return 0;
}
int32_t VolLockBox(void* texture, D3D9_LOCKED_BOX* locked) {
    D3D9FakeObject* o = Obj(texture);
    locked->RowPitch = o->Pitch;
    // This needs Height to be that of one slice. In the 8x4x2 example it is 32 * 4 = 128 bytes, so
    // the second slice starts halfway through the pixels.
    locked->SlicePitch = o->Pitch * int32_t(o->Height);
    locked->Bits = o->Pixels.data();
    return Record("LockBox");
}
int32_t VolUnlockBox(void*) { return Record("UnlockBox"); }
const char* BaseShaderCode() {
    // Null plays a program without shader code. Otherwise a text set by the test takes precedence
    // over the built-in one, and its pointer holds only until the test changes that string.
    if (!D3D9Fake->ShaderCode) return nullptr;
    return D3D9Fake->ShaderCodeText.empty() ? TestShaderCode_D3D9Base() : D3D9Fake->ShaderCodeText.c_str();
}
const char* ModelShaderCode() { return D3D9Fake->ModelShaderCode ? TestShaderCode_D3D9Model() : nullptr; }
// Returns the fake clock instead of real time, so measured durations are the sum of the costs
// given to calls and come out the same on each run.
uint64_t Nanoseconds() { return D3D9Fake->Now; }
// The surface bound for depth, with a reference of the caller's own.
int32_t GetDepthStencilSurface(void*, void** surface) {
    *surface = D3D9Fake->DepthStencil;
    // The extra reference is what lets the caller release the surface without ending it for the
    // code that bound it. With no depth surface bound, the output is null and the call still
    // succeeds.
    if (*surface != nullptr) Obj(*surface)->References += 1;
    return Record("GetDepthStencilSurface");
}
int32_t CubeTexGetCubeMapSurface(void* texture, uint32_t face, uint32_t level, void** surface) {
    const D3D9FakeObject* cube = Obj(texture);
    // Checked before the index is used. An object without faces has a count of 0, so a plain
    // texture is refused for any face number.
    if (face >= cube->Faces.size()) return FAKE_FAIL;
    return TexGetSurfaceLevel(cube->Faces[face], level, surface);
}

// Entries are matched to the members of D3D9_API by position, so their order must follow that
// type. A new entry goes at the same place in both, or calls would reach the wrong function.
constexpr D3D9_API FakeTable = {
    D3D9FakeEntry<OpenModule>{},
    D3D9FakeEntry<CloseModule>{},
    D3D9FakeEntry<HasCreateEx>{},
    D3D9FakeEntry<CreateEx>{},
    D3D9FakeEntry<HasCreate>{},
    D3D9FakeEntry<Create>{},
    D3D9FakeEntry<CheckDeviceFormat>{},
    D3D9FakeEntry<CheckDepthStencilMatch>{},
    D3D9FakeEntry<CheckMultiSample>{},
    D3D9FakeEntry<GetAdapterIdentifier>{},
    D3D9FakeEntry<GetAdapterModeCount>{},
    D3D9FakeEntry<GetAdapterDisplayMode>{},
    D3D9FakeEntry<GetDeviceCaps>{},
    D3D9FakeEntry<GetAdapterMonitor>{},
    D3D9FakeEntry<CreateDevice>{},
    D3D9FakeEntry<CreateDeviceEx>{},
    D3D9FakeEntry<SetMaximumFrameLatency>{},
    D3D9FakeEntry<TestCooperativeLevel>{},
    D3D9FakeEntry<GetSwapChain>{},
    D3D9FakeEntry<GetBackBuffer>{},
    D3D9FakeEntry<DevGetDeviceCaps>{},
    D3D9FakeEntry<SwapChainPresent>{},
    D3D9FakeEntry<Present>{},
    D3D9FakeEntry<BeginScene>{},
    D3D9FakeEntry<EndScene>{},
    D3D9FakeEntry<Clear>{},
    D3D9FakeEntry<SetRenderState>{},
    D3D9FakeEntry<SetSamplerState>{},
    D3D9FakeEntry<SetTextureStageState>{},
    D3D9FakeEntry<SetTexture>{},
    D3D9FakeEntry<SetFVF>{},
    D3D9FakeEntry<SetVertexShader>{},
    D3D9FakeEntry<SetPixelShader>{},
    D3D9FakeEntry<SetRenderTarget>{},
    D3D9FakeEntry<SetDepthStencilSurface>{},
    D3D9FakeEntry<SetViewport>{},
    D3D9FakeEntry<SetScissorRect>{},
    D3D9FakeEntry<SetDialogBoxMode>{},
    D3D9FakeEntry<DrawPrimitiveUP>{},
    D3D9FakeEntry<StretchRect>{},
    D3D9FakeEntry<ColorFill>{},
    D3D9FakeEntry<CreateTexture>{},
    D3D9FakeEntry<CreateRenderTarget>{},
    D3D9FakeEntry<CreateDepthStencilSurface>{},
    D3D9FakeEntry<CreateOffscreenPlainSurface>{},
    D3D9FakeEntry<UpdateSurface>{},
    D3D9FakeEntry<UpdateTexture>{},
    D3D9FakeEntry<GetRenderTargetData>{},
    D3D9FakeEntry<TexGetSurfaceLevel>{},
    D3D9FakeEntry<SurfLockRect>{},
    D3D9FakeEntry<SurfUnlockRect>{},
    D3D9FakeEntry<Release>{},
    D3D9FakeEntry<SetVSConstF>{},
    D3D9FakeEntry<SetVSConstI>{},
    D3D9FakeEntry<SetVSConstB>{},
    D3D9FakeEntry<SetPSConstF>{},
    D3D9FakeEntry<SetPSConstI>{},
    D3D9FakeEntry<SetPSConstB>{},
    D3D9FakeEntry<CreateVertexShader>{},
    D3D9FakeEntry<CreatePixelShader>{},
    D3D9FakeEntry<CreateVertexDeclaration>{},
    D3D9FakeEntry<SetVertexDeclaration>{},
    D3D9FakeEntry<BaseShaderCode>{},
    D3D9FakeEntry<ModelShaderCode>{},
    D3D9FakeEntry<CreateVolumeTexture>{},
    D3D9FakeEntry<VolLockBox>{},
    D3D9FakeEntry<VolUnlockBox>{},
    D3D9FakeEntry<Nanoseconds>{},
    D3D9FakeEntry<GetDepthStencilSurface>{},
    D3D9FakeEntry<CreateCubeTexture>{},
    D3D9FakeEntry<CubeTexGetCubeMapSurface>{},
};

}  // namespace D3D9FakeCalls

// Keeps what the two installs return, so the destructor can put the earlier tables back. Since the
// functions find the device through one global pointer, only one can be in use at a time.
D3D9FakeDevice::D3D9FakeDevice()
    : kept_(D3D9Api_Install(&D3D9FakeCalls::FakeTable)), kept3D_(D3D9Api3D_Install(D3D9Fake_Table3D())) {
    D3D9Fake = this;
    // The set outlives a device but the objects in it don't. A new object could get the address of
    // a freed one and would then pass for a render target.
    D3D9FakeCalls::RenderTargetSurfaces.clear();
    // The back end's start makes its vertical-blank object through COM, which
    // the library's initialisation starts; these tests start the back end
    // without it.
    const bool comBefore = WindowState.Kept.ComInitialised != 0;
    Com_Initialize();
    // True only if COM was not running before and is now, so the destructor ends just what this
    // object began and leaves a COM start by others alone.
    startedCom_ = !comBefore && WindowState.Kept.ComInitialised != 0;
    // These are starting values that a test can change before it starts the back end. Formats
    // missing from the sets, such as the compressed and floating-point ones, are refused by
    // CheckDeviceFormat.
    TextureFormats = {D9FMT_X8R8G8B8, D9FMT_A8R8G8B8, D9FMT_R5G6B5, D9FMT_X1R5G5B5, D9FMT_A1R5G5B5, D9FMT_A4R4G4B4};
    DepthFormats = {D9FMT_D16, D9FMT_D24X8, D9FMT_D32};
    Caps.MaxTextureWidth = Caps.MaxTextureHeight = 4096;
    Caps.MaxTextureBlendStages = 8;
    Caps.NumSimultaneousRTs = 4;
    Caps.PrimitiveMiscCaps = D9PMISCCAPS_BLENDOP | D9PMISCCAPS_TSSARGTEMP;
    // In Direct3D's version words the low two bytes are major and minor version, so both shader
    // kinds report 3.0.
    Caps.VertexShaderVersion = 0xFFFE0300;
    Caps.PixelShaderVersion = 0xFFFF0300;
    Caps.MaxPrimitiveCount = 0xFFFFF;
    Caps.MaxVertexIndex = 0xFFFFF;
    // Each file has room for 256 registers of 16 bytes or 1024 booleans of 4 bytes, and starts at
    // zero so that tests don't see leftovers.
    for (std::vector<uint8_t>& file : Constants) file.assign(4096, 0);
}

// The tables are put back before the global pointer is cleared, so calls made through them
// afterwards no longer reach functions that would use a null device.
D3D9FakeDevice::~D3D9FakeDevice() {
    if (startedCom_) Com_Terminate();
    D3D9Api3D_Install(kept3D_);
    D3D9Api_Install(kept_);
    D3D9Fake = nullptr;
}

// The device owns the object through a unique_ptr, so the raw pointer given out stays valid when
// the list grows and until the device is destroyed. A width or height of 0, as for interfaces and
// shaders, leaves Pixels empty. Rows are packed without padding, and pixels start at zero.
D3D9FakeObject* D3D9FakeDevice::Make(const std::string& kind, uint32_t width, uint32_t height, uint32_t format) {
    auto object = std::make_unique<D3D9FakeObject>();
    object->Kind = kind;
    object->Width = width;
    object->Height = height;
    object->Format = format;
    object->Pitch = int32_t(width * D3D9FakeCalls::BytesPerPixel(format));
    uint32_t rows = height;
    // Partial blocks are rounded up in both directions. A 10x6 DXT1 surface has 3 blocks across
    // and 2 down, so a pitch of 24 bytes and 48 bytes in total.
    if (format >= Tovix::D9FMT_DXT1 && format <= Tovix::D9FMT_DXT5) {
        // Rows of 4 x 4 blocks, 8 bytes each in DXT1, 16 in the others.
        object->Pitch = int32_t((width + 3) / 4 * (format == Tovix::D9FMT_DXT1 ? 8 : 16));
        rows = (height + 3) / 4;
    }
    object->Pixels.assign(size_t(object->Pitch) * rows, 0);
    Objects.push_back(std::move(object));
    return Objects.back().get();
}

bool D3D9FakeDevice::Called(const std::string& prefix) const { return Count(prefix) > 0; }

// Compares only the start of each line, so "CreateDevice" also counts the "CreateDeviceEx" lines.
// Ending the prefix with a space, as in "CreateDevice ", keeps them apart. An empty prefix counts
// the whole log.
int D3D9FakeDevice::Count(const std::string& prefix) const {
    int count = 0;
    for (const std::string& call : Calls)
        if (call.compare(0, prefix.size(), prefix) == 0) ++count;
    return count;
}

// Returns the number of calls when nothing matches, an index past the end. A test that compares
// two positions to check their order should first make sure that both calls happened.
size_t D3D9FakeDevice::FirstCall(const std::string& prefix) const {
    size_t at = 0;
    while (at < Calls.size() && Calls[at].compare(0, prefix.size(), prefix) != 0) ++at;
    return at;
}

// Finds resources that were not released. A texture's level 0 surface and a cube's faces belong to
// their parent and are left out, so a cube counts once. The 8 is the length of "CubeFace".
int D3D9FakeDevice::LiveObjects() const {
    int live = 0;
    for (const auto& object : Objects)
        if (!object->Released && object->Kind != "TextureSurface" && object->Kind.compare(0, 8, "CubeFace") != 0)
            ++live;
    return live;
}

// Builds a graph of a single piece, ready to draw. Its parts point at one another inside this
// object, so a copy would still point into the original, and the graph can't be used after the
// object is gone.
D3D9FakeGraph::D3D9FakeGraph(D3D9FakeDevice& fake, int width, int height, bool alphaChannel) {
    // Made directly and not through CreateTexture, so no creation line appears in the log. The
    // fake owns the texture and must outlive this graph.
    Objects.Texture = D3D9FakeAs<D3D9_TEXTURE>(fake.Make("Texture", uint32_t(width), uint32_t(height), D9FMT_A8R8G8B8));
    Piece.BackendTexture = &Objects;
    Piece.UsedWidth = Piece.TextureWidth = width;
    Piece.UsedHeight = Piece.TextureHeight = height;
    Image.Format.HardwareTexture = 1;
    Image.Format.AlphaChannel = alphaChannel ? 1 : 0;
    Graph.Shared = &Image;
    Graph.Width = width;
    Graph.Height = height;
    Graph.WidthF = float(width);
    Graph.HeightF = float(height);
    Graph.DrawPieceCount = 1;
    GRAPH_DRAW_PIECE& p = Graph.DrawPieces[0];
    p.TexturePiece = &Piece;
    p.Width = width;
    p.Height = height;
    const float w = float(width), h = float(height);
    // Each corner is a position in pixels followed by one in the texture from 0 to 1, in the order
    // top left, top right, bottom left, bottom right. The memcpy below needs this array to have
    // the layout and size of the piece's own corners.
    const GRAPH_DRAW_PIECE::CORNER corners[4] = {{0, 0, 0, 0}, {w, 0, 1, 0}, {0, h, 0, 1}, {w, h, 1, 1}};
    std::memcpy(p.Corners, corners, sizeof corners);
}

Tovix::GRAPHICS_BACKEND D3D9Fake_BackendTable() {
    using namespace Tovix;
    // Starts with empty entries, so a function that is not filled in below is null and not a
    // random address.
    GRAPHICS_BACKEND table{};
    table.Startup = Graphics_D3D9_Start;
    table.ShutdownDevice = Graphics_D3D9_EndGraphics;
    table.InitDeviceState = Graphics_D3D9_InitDeviceState;
    table.ReleaseDeviceResources = Graphics_D3D9_TearDownForRestore;
    table.CreateGraphTexture = Graphics_D3D9_CreateGraphTextures;
    table.ReleaseGraphTexture = Graphics_D3D9_ReleaseGraphTextures;
    table.FillGraph = Graphics_D3D9_FillGraph;
    table.ClearDrawScreen = Graphics_D3D9_ClearDrawScreen;
    table.FlushVertexBatch = Graphics_D3D9_FlushVertexBatch;
    table.SetDrawArea = Graphics_D3D9_ApplyDrawArea;
    table.AfterSetDrawScreen = Graphics_D3D9_AfterSetDrawScreen;
    table.DrawFilledRect = Graphics_D3D9_DrawFilledRect;
    table.DrawImage = Graphics_D3D9_DrawImage;
    table.DrawImageStretch = Graphics_D3D9_DrawImageStretch;
    table.IsDeviceReady = Graphics_D3D9_IsDeviceReady;
    table.CreateShader = Graphics_D3D9_Shader_Create;
    table.ReleaseShader = Graphics_D3D9_Shader_Release;
    // Runs after the assignments above and gets the same table, so an entry it also sets would
    // replace the one assigned here.
    Graphics_D3D9_FillTargetEntries(&table);
    table.Models = &D3D9ModelTable;
    table.Filters = &FilterHwTableD3D9;
    return table;
}

// Sets the global graphics state directly, without creating a window or device. That state
// survives from one test to the next, so call this before drawing in a test that depends on it.
void D3D9Fake_SetScreen(int width, int height) {
    using namespace Tovix;
    GraphicsState.Screen.Width = GraphicsState.Screen.RequestedWidth = width;
    GraphicsState.Screen.Height = GraphicsState.Screen.RequestedHeight = height;
    GraphicsState.Screen.ColorBits = 32;
    GraphicsState.Draw.Brightness = 0xFFFFFF;
    // Unfaded whatever an earlier suite's game left: no blend, full alpha.
    GraphicsState.Draw.BlendMode = MEMIMG_BLEND_NONE;
    GraphicsState.Draw.BlendParam = 255;
    GraphicsState.Draw.AlphaTestMode = -1;
    GraphicsState.Draw.DrawWidth = width;
    GraphicsState.Draw.DrawHeight = height;
    // The draw area covers the whole screen as left, top, right and bottom, so 640 by 480 gives 0,
    // 0, 640, 480 and no drawing is cut off by an area set earlier.
    const int32_t area[4] = {0, 0, width, height};
    std::memcpy(GraphicsState.Draw.DrawArea, area, sizeof area);
}

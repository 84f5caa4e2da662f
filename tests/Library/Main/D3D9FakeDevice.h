// A recording stand-in for the Direct3D 9 device: every call is written as a
// line, objects are memory blocks (surfaces can be locked and hold pixels),
// and a test chooses which formats, creations and attempts fail. Constructing
// one installs it as the call layer's table; destroying it puts the old back.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "TvD3D9.h"

namespace Tovix {
struct D3D9_API_3D;
}

struct D3D9FakeObject {
    std::string Kind;
    uint32_t Width = 0, Height = 0, Format = 0;
    int32_t Pitch = 0;
    std::vector<uint8_t> Pixels;
    D3D9FakeObject* Level0 = nullptr;  // a texture's surface
    std::vector<D3D9FakeObject*> Levels;  // a texture's surfaces of levels 1 and on
    uint32_t Depth = 1;  // a volume's slices, one after the other in Pixels
    std::vector<D3D9FakeObject*> Faces;  // a cube's six faces, each a texture of its levels
    int References = 0;  // references handed out beside the owner's, each given back by a release
    bool Released = false;
    // The memory pool (a texture's surfaces share their texture's): a copy
    // between surfaces is allowed only when both are in the default pool.
    uint32_t Pool = Tovix::D9POOL_DEFAULT;
    uint32_t Usage = 0;  // a buffer's
};

// Every object of the stand-in is a D3D9FakeObject, whatever interface the
// call layer names: its calls take objects untyped, and the table's typed
// entries reach them through D3D9FakeEntry<call>{}, which converts the
// device's object pointers (and the out-pointers that receive them) and
// passes every other argument as it is.
template <typename T>
constexpr bool D3D9FakeIsObject =
    std::is_same_v<T, Tovix::D3D9_DIRECT3D> || std::is_same_v<T, Tovix::D3D9_DEVICE> ||
    std::is_same_v<T, Tovix::D3D9_SWAP_CHAIN> || std::is_same_v<T, Tovix::D3D9_SURFACE> ||
    std::is_same_v<T, Tovix::D3D9_TEXTURE> || std::is_same_v<T, Tovix::D3D9_VOLUME_TEXTURE> ||
    std::is_same_v<T, Tovix::D3D9_CUBE_TEXTURE> ||
    std::is_same_v<T, Tovix::D3D9_BASE_TEXTURE> || std::is_same_v<T, Tovix::D3D9_VERTEX_SHADER> ||
    std::is_same_v<T, Tovix::D3D9_PIXEL_SHADER> || std::is_same_v<T, Tovix::D3D9_VERTEX_DECLARATION> ||
    std::is_same_v<T, Tovix::D3D9_VERTEX_BUFFER> || std::is_same_v<T, Tovix::D3D9_INDEX_BUFFER>;

template <typename A>
auto D3D9FakeUntyped(A argument) {
    if constexpr (std::is_pointer_v<A> && D3D9FakeIsObject<std::remove_pointer_t<A>>) {
        return static_cast<void*>(argument);
    } else if constexpr (std::is_pointer_v<A> && std::is_pointer_v<std::remove_pointer_t<A>> &&
                         D3D9FakeIsObject<std::remove_pointer_t<std::remove_pointer_t<A>>>) {
        return reinterpret_cast<void**>(argument);
    } else {
        return argument;
    }
}

template <typename ENTRY, auto CALL>
struct D3D9FakeThunk;
template <typename R, typename... A, auto CALL>
struct D3D9FakeThunk<R (*)(A...), CALL> {
    static R Call(A... arguments) { return static_cast<R>(CALL(D3D9FakeUntyped(arguments)...)); }
};
template <auto CALL>
struct D3D9FakeEntry {
    template <typename ENTRY>
    constexpr operator ENTRY() const {
        return &D3D9FakeThunk<ENTRY, CALL>::Call;
    }
};

// The stand-in's object behind a typed device pointer, and the typed pointer
// of one of its objects.
template <typename T>
D3D9FakeObject* D3D9FakeOf(T* object) {
    return static_cast<D3D9FakeObject*>(static_cast<void*>(object));
}
template <typename T>
T* D3D9FakeAs(D3D9FakeObject* object) {
    return static_cast<T*>(static_cast<void*>(object));
}

struct D3D9FakeDevice {
    std::vector<std::string> Calls;
    std::vector<std::unique_ptr<D3D9FakeObject>> Objects;
    std::set<uint32_t> TextureFormats;  // usable texture formats
    std::set<uint32_t> DepthFormats;
    uint32_t DesktopFormat = Tovix::D9FMT_X8R8G8B8;
    uint32_t R5G6B5Modes = 1;
    bool HasEx = true;
    int ExFailures = 0;  // extended creations that fail, then succeed
    std::vector<void*> AdapterMonitors;  // the monitor each adapter drives; none by default
    uint32_t LastAdapter = 0;  // the adapter the last device was made on
    std::set<uint32_t> AskedAdapters;  // the adapters whose formats and modes were asked for
    int PlainFailures = 0;  // plain creations that fail
    int OffscreenFailures = 0;  // system-memory surfaces that fail
    uint32_t OffscreenFailWidth = 0;  // when set, only surfaces of this width fail
    int RenderTargetFailures = 0;  // plain render-target surfaces that fail
    int StretchRectFailures = 0;  // copies that fail
    int UpdateSurfaceFailures = 0;  // uploads from system memory that fail
    int UpdateTextureFailures = 0;  // whole-texture uploads from system memory that fail
    int ViewportFailures = 0;  // viewports that fail
    Tovix::D3D9_RECT LastStretchTo{};  // the last copy's destination, -1 each for the whole surface
    int PixelShaderFailures = 0;  // pixel shader creations that fail
    // Volume textures can be made. Off by default, as on a device without
    // them: filling the full-brightness volume costs every start its time.
    bool VolumeTextures = false;
    int32_t PresentResult = 0;  // what the swap chain's present answers
    int32_t EndSceneResult = 0;  // what the end of a scene answers
    Tovix::D3D9_CAPS Caps{};
    bool Lost = false;  // the device reports itself lost
    bool InScene = false;  // between BeginScene and EndScene
    // Surface kinds ("BackBuffer", "Staging") whose locks fail.
    std::set<std::string> UnlockableKinds;
    // The device's clock: it moves only by what CallCost charges each call,
    // so that without a cost every timing is 0.
    uint64_t Now = 0;
    std::function<uint64_t(const std::string& call)> CallCost;
    bool ShaderCode = true;  // the build's shader archive is offered
    std::string ShaderCodeText;  // offered in place of the build's archive when not empty
    // The model shader archive is offered: off, models draw through the
    // fixed-function path the tests written for it look at.
    bool ModelShaderCode = false;
    std::set<std::string> RefusedShaders;  // shader kinds ("vs", "ps") the device refuses
    int Draws = 0;
    std::set<std::thread::id> DrawingThreads;  // the threads the draws came from
    int DrawnPrimitives = 0;
    std::vector<Tovix::VERTEX_2D> LastDraw;
    std::vector<Tovix::VERTEX_2D> Drawn;  // every draw's screen-space vertices since a test cleared it
    void* DepthStencil = nullptr;  // the surface last bound for depth
    // What the device clips to, as a real device keeps it: binding render
    // target 0 sets the viewport and the scissor rectangle to the whole new
    // target. Each draw notes the rectangle it was clipped to: the
    // viewport's, cut by the scissor rectangle while the scissor test is on.
    void* RenderTarget0 = nullptr;
    uint32_t BackBufferWidth = 640, BackBufferHeight = 480;  // the last device's
    Tovix::D3D9_VIEWPORT Viewport{};
    Tovix::D3D9_RECT Scissor{};
    bool ScissorTest = false;
    Tovix::D3D9_RECT DrawClip{};
    std::vector<Tovix::D3D9_BLEND_VERTEX> LastBlendDraw;  // the last draw of two-texture vertices
    std::vector<uint8_t> LastDrawBytes;  // the last draw's vertices as given, whatever their layout
    // The device's constant registers per kind (vertex F, I, B, pixel F, I,
    // B), each the largest register file's bytes.
    std::vector<uint8_t> Constants[6];
    // The registers as the last indexed (3D) draw read them: the library's
    // own values take their registers back once a model's draw is over.
    std::vector<uint8_t> ConstantsAtDraw[6];

    D3D9FakeDevice();
    ~D3D9FakeDevice();
    D3D9FakeDevice(const D3D9FakeDevice&) = delete;
    D3D9FakeDevice& operator=(const D3D9FakeDevice&) = delete;

    D3D9FakeObject* Make(const std::string& kind, uint32_t width, uint32_t height, uint32_t format);
    bool Called(const std::string& prefix) const;
    int Count(const std::string& prefix) const;
    // Where the first call that starts with the text was made; the count of
    // calls when none did.
    size_t FirstCall(const std::string& prefix) const;
    int LiveObjects() const;

private:
    const Tovix::D3D9_API* kept_;
    // The 3D calls go to the stand-in too (D3D9FakeDevice3D.h), also in a
    // test that keeps no record of them: the platform's would take the
    // stand-in's objects for real ones.
    const Tovix::D3D9_API_3D* kept3D_;
    bool startedCom_ = false;  // COM started here, ended with the device
};

// A graph of one texture piece over a texture of the stand-in, drawn whole.
struct D3D9FakeGraph {
    Tovix::GRAPH_SHARED_IMAGE Image{};
    Tovix::GRAPH_TEXTURE_PIECE Piece{};
    Tovix::D3D9_PIECE_OBJECTS Objects{};
    Tovix::GRAPH_HANDLE Graph{};

    D3D9FakeGraph(D3D9FakeDevice& fake, int width, int height, bool alphaChannel);
    D3D9FakeGraph(const D3D9FakeGraph&) = delete;
    D3D9FakeGraph& operator=(const D3D9FakeGraph&) = delete;
};

extern D3D9FakeDevice* D3D9Fake;
// The back end's entries that the tests on the stand-in reach through the
// front end (start-up, graph textures, draw screens, shaders, upright graph draws).
Tovix::GRAPHICS_BACKEND D3D9Fake_BackendTable();
// The front end's record as the back end's tests and benchmarks draw with
// it: a width x height screen in 32 bits, drawing white and unfaded over the
// whole of it.
void D3D9Fake_SetScreen(int width, int height);
// The build's packed shader archive of this back end (TvShaderArchive.h).
const char* TestShaderCode_D3D9Base();
const char* TestShaderCode_D3D9Model();

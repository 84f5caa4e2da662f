// A recording stand-in for the platform's Direct3D 11 operations: every call
// is written to a list by name, objects are counted with their references,
// 2D textures keep their pixels (uploads, copies and read-back work on them),
// and single operations can be made to fail.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TvD3D11Api.h"

struct FAKE11_OUTPUT {
    int32_t Left, Top, Right, Bottom;
    int32_t Attached;
};

struct FAKE11_ADAPTER {
    std::u16string Name;
    std::vector<FAKE11_OUTPUT> Outputs;
};

// One draw as the device saw it: the vertices it read.
struct FAKE11_DRAW {
    uint32_t Topology;
    uint32_t Stride;
    std::vector<uint8_t> Vertices;  // an indexed draw: from its base vertex to the highest index
    std::vector<uint32_t> Indices;  // an indexed draw's indices
    Tovix::D3D11_GEOMETRY_SHADER* GeometryShader;  // the geometry stage as the draw ran
};

constexpr int FAKE11_SAMPLER_SLOTS = 16;

struct FAKE11_STATE {
    std::vector<std::string> Calls;
    std::set<std::string> Failing;  // operations that return a failure
    std::map<std::string, int> FailingAfter;  // operations that succeed this many more times, then fail
    std::set<std::string> MissingEntries;  // entry points GetProcAddress does not find
    bool Factory6 = false;
    std::vector<FAKE11_ADAPTER> Adapters = {{u"Fake Adapter", {{0, 0, 1920, 1080, 1}}}};
    std::map<uint32_t, uint32_t> FormatSupport;  // format -> support bits; absent: everything
    std::map<uint32_t, uint32_t> SampleLevels;  // sample count -> quality levels; absent: 0
    uint32_t FeatureLevel = Tovix::D3D_FEATURE_LEVEL_11_0_;
    int LiveObjects = 0;
    int DevicesMade = 0;
    int Presents = 0;
    uint32_t LastSyncInterval = 99;
    Tovix::WINDOW_RECT WindowClient = {0, 0, 640, 480};
    bool WindowGone = false;  // the swap chains' window was destroyed
    bool PresentClearsPipeline = false;  // a present leaves the context's pipeline empty
    // The pipeline as bound, and every draw.
    Tovix::D3D11_BUFFER* VertexBuffer = nullptr;
    Tovix::D3D11_BUFFER* IndexBuffer = nullptr;
    Tovix::D3D11_VERTEX_SHADER* VertexShader = nullptr;
    Tovix::D3D11_PIXEL_SHADER* PixelShader = nullptr;
    Tovix::D3D11_GEOMETRY_SHADER* GeometryShader = nullptr;
    Tovix::D3D11_INPUT_LAYOUT* InputLayout = nullptr;
    uint32_t IndexFormat = 0;
    uint32_t VertexStride = 0;
    uint32_t Topology = 0;
    Tovix::D3D11_VIEWPORT_ Viewport = {};
    Tovix::D3D11_BLEND_DESC_ LastBlend = {};
    Tovix::D3D11_RTV* RenderTarget = nullptr;  // render target 0 as bound
    Tovix::D3D11_DSV* DepthTarget = nullptr;
    std::vector<FAKE11_DRAW> Draws;
    // Off: draws are only counted (a benchmark measures the back end, not
    // the stand-in's copies).
    bool RecordDraws = true;
    int DrawCount = 0;
    // The packed shader code the platform offers (null: none).
    const char* ShaderCode = nullptr;
    const char* Normal3DCode = nullptr;
    const char* ModelCode = nullptr;
    std::string LastShaderCode;  // the byte code of the last shader created
    std::vector<const void*> ClearedViews;  // render and depth views, in the order cleared
    Tovix::D3D11_SAMPLER_STATE* Samplers[FAKE11_SAMPLER_SLOTS] = {};  // the pixel-shader samplers as bound
    std::set<std::thread::id> CallingThreads;  // every thread that made a call
};
extern FAKE11_STATE Fake11;

// Installs the stand-in for its lifetime and leaves the call layer and the
// back end's records as it found them (empty) afterwards.
class Fake11Scope {
public:
    Fake11Scope();
    ~Fake11Scope();
    Fake11Scope(const Fake11Scope&) = delete;
    Fake11Scope& operator=(const Fake11Scope&) = delete;

private:
    const Tovix::D3D11_PLATFORM_CALLS* previous_;
};

// Which device a live object belongs to: the number of devices made before
// it (its own device counts itself).
int Fake11DeviceOf(const void* object);
// How many times an operation was called.
int Fake11CallCount(const std::string& name);
// The pixels of a fake 2D texture's subresource 0, row after row.
std::vector<uint8_t>& Fake11Pixels(Tovix::D3D11_TEXTURE2D* texture);
const Tovix::D3D11_TEX2D_DESC& Fake11Desc(Tovix::D3D11_TEXTURE2D* texture);
// A further subresource of a fake 2D texture (face x levels + level), or any
// of a block-compressed one: the rows of its level as uploaded (empty when
// nothing went there).
std::vector<uint8_t>& Fake11SubresourceBytes(Tovix::D3D11_TEXTURE2D* texture, uint32_t subresource);

// The build's own packed filter shader sets (api: GRAPHICS_API_*; set 0 the
// named programs, 1 the per-channel select programs), or null.
const char* Fake11FilterShaderCode(int api, int set);

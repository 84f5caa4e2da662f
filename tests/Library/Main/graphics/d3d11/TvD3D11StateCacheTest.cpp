// The Direct3D 11 state cache on the stand-in, where its setters and its
// commit meet a refusal or a failure: sampler indices past the sixteen
// slots, a sampler object that cannot be made, render targets that do not
// fit together, blend codes outside their tables, and draws whose buffer
// cannot be mapped.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "Library/Main/D3D11FakeGraphics.h"
#include "Support/TestLog.h"

using namespace Tovix;

namespace {

class D3D11StateCacheFakeTest : public D3D11FakeGraphicsTest {
protected:
    void SetUp() override { StartD3D11(160, 120); }
    static D3D11_DEVICE_STATE& State() { return D3D11DeviceState; }
};

constexpr uint32_t CACHE_MIRROR = 2;  // the system's mirroring mode

// Every per-sampler setter answers an index past slot 15 the same way: -1
// and nothing changed, while slot 15 itself is taken.
TEST_F(D3D11StateCacheFakeTest, ASamplerIndexPastTheLastSlotIsRefusedAlikeByEverySetter) {
    const struct {
        const char* Name;
        std::function<int(int)> Set;
    } setters[] = {
        {"filter", [](int i) { return Graphics_D3D11_StateCache_SetSamplerFilter(D3D11_FILTER_LINEAR_, i); }},
        {"address", [](int i) { return Graphics_D3D11_StateCache_SetSamplerAddress(D3D11_ADDRESS_WRAP_, i); }},
        {"address U", [](int i) { return Graphics_D3D11_StateCache_SetSamplerAddressU(CACHE_MIRROR, i); }},
        {"address V", [](int i) { return Graphics_D3D11_StateCache_SetSamplerAddressV(CACHE_MIRROR, i); }},
        {"address W", [](int i) { return Graphics_D3D11_StateCache_SetSamplerAddressW(CACHE_MIRROR, i); }},
        {"address UVW",
         [](int i) { return Graphics_D3D11_StateCache_SetSamplerAddressUVW(D3D11_ADDRESS_WRAP_, CACHE_MIRROR, 4, i); }},
        {"anisotropy", [](int i) { return Graphics_D3D11_StateCache_SetAnisotropy(4, i); }},
    };
    for (const auto& setter : setters) {
        D3D11_SAMPLER_DESC_ before[D3D11_SAMPLER_SLOTS];
        std::memcpy(before, State().Samplers, sizeof before);
        const int anisotropy = State().Anisotropy, filterMode = State().FilterMode;
        for (int index : {D3D11_SAMPLER_SLOTS, D3D11_SAMPLER_SLOTS + 1, 1000}) {
            EXPECT_EQ(setter.Set(index), -1) << setter.Name << " at " << index;
        }
        EXPECT_EQ(std::memcmp(before, State().Samplers, sizeof before), 0) << setter.Name;
        EXPECT_EQ(State().Anisotropy, anisotropy) << setter.Name;
        EXPECT_EQ(State().FilterMode, filterMode) << setter.Name;
        EXPECT_EQ(setter.Set(D3D11_SAMPLER_SLOTS - 1), 0) << setter.Name;
    }
}

// Filter values are held to the ones that exist: a draw mode past the three
// is refused, and a sampler filter outside the eighteen the cache knows gets
// an object of its own (not point filtering's entry), released when the slot
// changes again.
TEST_F(D3D11StateCacheFakeTest, FilterValuesOutsideTheKnownOnesAreRefusedOrKeptApart) {
    const int filterMode = State().FilterMode;
    EXPECT_EQ(Graphics_D3D11_StateCache_SetFilterMode(3), -1);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetFilterMode(-1), -1);
    EXPECT_EQ(State().FilterMode, filterMode);
    const uint32_t unknownFilter = 0x02;
    const int live = Fake11.LiveObjects, made = Fake11CallCount("CreateSamplerState");
    ASSERT_EQ(Graphics_D3D11_StateCache_SetSamplerFilter(unknownFilter, 3), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_Commit(), 0);
    EXPECT_EQ(Fake11CallCount("CreateSamplerState"), made + 1);
    EXPECT_EQ(State().SamplerOwned[3], 1);
    EXPECT_NE(Fake11.Samplers[3], Fake11.Samplers[2]);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetSamplerFilter(D3D11_FILTER_POINT_, 3), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_Commit(), 0);
    EXPECT_EQ(State().SamplerOwned[3], 0);
    EXPECT_EQ(Fake11.Samplers[3], Fake11.Samplers[2]) << "back on the shared entry";
    EXPECT_EQ(Fake11.LiveObjects, live) << "the slot's own object went";
}

// Slots that changed before the one whose object cannot be made still reach
// the device: the cache records them as bound, so the context must hold them.
TEST_F(D3D11StateCacheFakeTest, AFailedSamplerCreationStillSendsTheSlotsChangedBeforeIt) {
    // Slot 0's wrapping sampler is made once, so that taking it again later
    // needs no creation.
    ASSERT_EQ(Graphics_D3D11_StateCache_SetSamplerAddress(D3D11_ADDRESS_WRAP_, 0), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_Commit(), 0);
    D3D11_SAMPLER_STATE* const wrapping = Fake11.Samplers[0];
    ASSERT_NE(wrapping, nullptr);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetSamplerAddress(D3D11_ADDRESS_CLAMP_, 0), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_Commit(), 0);
    ASSERT_NE(Fake11.Samplers[0], wrapping);
    // Slot 0 takes the wrapping sampler back; slot 1's mirroring one fails.
    ASSERT_EQ(Graphics_D3D11_StateCache_SetSamplerAddress(D3D11_ADDRESS_WRAP_, 0), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetSamplerAddress(CACHE_MIRROR, 1), 0);
    TestLog log("D3D11FailedSampler");
    Fake11.Failing.insert("CreateSamplerState");
    EXPECT_EQ(Graphics_D3D11_StateCache_Commit(), -1);
    Fake11.Failing.clear();
    EXPECT_EQ(State().BoundSamplers[0], wrapping);
    EXPECT_EQ(Fake11.Samplers[0], wrapping) << "the context holds what the cache says it holds";
    EXPECT_EQ(State().BoundSamplers[1], nullptr);
    EXPECT_NE(log.Text().find("ID3D11SamplerState の作成に失敗しました　箇所２"), std::string::npos);
}

// Render targets (and a depth target) of different sizes cannot be bound
// together: the setter says so with -1 and the device keeps what it had.
TEST_F(D3D11StateCacheFakeTest, TargetsOfDifferentSizesAreRefusedAndBindNothing) {
    ASSERT_NE(State().Targets[0], nullptr);
    ASSERT_EQ(Fake11Desc(State().Targets[0]).Width, 160u);
    const D3D11_TEX2D_DESC desc = {64, 32, 1, 1, DXGI_FMT_R8G8B8A8_UNORM, 1, 0, D3D11_USAGE_DEFAULT_,
                                   D3D11_BIND_RENDER_TARGET_, 0, 0};
    D3D11_TEXTURE2D* small = nullptr;
    ASSERT_EQ(D3D11Api_DevCreateTexture2D(&desc, nullptr, &small), 0);
    D3D11_RTV* view = nullptr;
    ASSERT_EQ(D3D11Api_DevCreateRenderTargetView(D3D11_AsResource(small), nullptr, &view), 0);
    D3D11_TEXTURE2D* const depth = State().DepthTexture;
    D3D11_DSV* const depthView = State().DepthView;
    const int binds = Fake11CallCount("OMSetRenderTargets");
    EXPECT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(small, view, 1), -1);
    EXPECT_EQ(Fake11CallCount("OMSetRenderTargets"), binds);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, 1), 0);
    EXPECT_EQ(Fake11CallCount("OMSetRenderTargets"), binds + 1) << "the sizes agree again";
    EXPECT_EQ(Graphics_D3D11_StateCache_SetDepthTarget(small, nullptr), -1);
    EXPECT_EQ(Fake11CallCount("OMSetRenderTargets"), binds + 1);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetDepthTarget(depth, depthView), 0);
    EXPECT_EQ(Fake11CallCount("OMSetRenderTargets"), binds + 2);
    D3D11Api_ReleaseRenderTargetView(view);
    D3D11Api_ReleaseTexture2D(small);
}

// Custom blend codes outside their tables draw as the table's first entry,
// and a blend mode past the custom one takes the full description instead
// of a cache entry past the last.
TEST_F(D3D11StateCacheFakeTest, BlendCodesOutsideTheirTablesAreHeldToThem) {
    // Enable, then source, destination, operation, and the same for alpha.
    const int32_t custom[7] = {1, 11, -1, 5, 6, 10, -3};
    ASSERT_EQ(Graphics_D3D11_StateCache_SetBlendDesc(HW_BLEND_MODE_CUSTOM, custom, 0), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_Commit(), 0);
    for (const D3D11_RT_BLEND_DESC& target : Fake11.LastBlend.Targets) {
        EXPECT_EQ(target.BlendEnable, 1);
        EXPECT_EQ(target.SrcBlend, uint32_t(D3D11_BLEND_ZERO_)) << "code 11 is past the eleven factors";
        EXPECT_EQ(target.DestBlend, uint32_t(D3D11_BLEND_ZERO_)) << "code -1";
        EXPECT_EQ(target.BlendOp, uint32_t(D3D11_BLEND_OP_ADD_)) << "code 5 is past the five operations";
        EXPECT_EQ(target.SrcBlendAlpha, 9u) << "code 6: the destination colour";
        EXPECT_EQ(target.DestBlendAlpha, 11u) << "code 10: the source alpha saturated";
        EXPECT_EQ(target.BlendOpAlpha, uint32_t(D3D11_BLEND_OP_ADD_)) << "code -3";
    }
    const int made = Fake11CallCount("CreateBlendState");
    ASSERT_EQ(Graphics_D3D11_StateCache_SetBlendDesc(HW_BLEND_MODE_CUSTOM + 8, nullptr, 0), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_Commit(), 0);
    EXPECT_EQ(Fake11CallCount("CreateBlendState"), made + 1);
    EXPECT_EQ(std::memcmp(&Fake11.LastBlend, &State().FullBlend, sizeof State().FullBlend), 0);
}

// When a buffer cannot be mapped its draws are dropped, not written through
// a missing pointer, and the failure is logged: the shared buffer's at each
// draw, the batch's once until a map succeeds again (it is tried at every
// flush), after which the batch draws again.
TEST_F(D3D11StateCacheFakeTest, DrawsWithoutMappedMemoryAreDroppedAndReported) {
    const int graph = MakeFilledGraph(16, 16, 0xFFFFFFFFu);
    ASSERT_GE(graph, 0);
    TestLog log("D3D11BatchMapFails");
    Fake11.Failing.insert("Map");
    ASSERT_EQ(DrawsOf([&] { return Graphics_DrawImage_At(0, 0, graph, 0); }).size(), 1u) << "drawn before the map";
    EXPECT_EQ(State().Batch.Write, nullptr);
    EXPECT_TRUE(DrawsOf([&] { return Graphics_DrawImage_At(4, 4, graph, 0); }).empty());
    EXPECT_TRUE(DrawsOf([] { return Graphics_DrawShape_Rect(1, 1, 9, 9, 0xFF0000, 1); }).empty());
    Fake11.Draws.clear();
    EXPECT_EQ(Graphics_D3D11_Draw2D_Circle(30, 30, 10, 0xFF00FF00u, 1, 0, 0), -1) << "the shared buffer's map";
    EXPECT_TRUE(Fake11.Draws.empty());
    EXPECT_NE(log.Text().find("汎用描画用のバッファのマップに失敗しました"), std::string::npos);
    Fake11.Failing.clear();
    EXPECT_EQ(log.Count("標準描画用の頂点バッファのマップに失敗しました"), 1u);
    ASSERT_EQ(Graphics_D3D11_FlushBatch(-1, 0), 0);
    ASSERT_NE(State().Batch.Write, nullptr);
    EXPECT_EQ(DrawsOf([&] { return Graphics_DrawImage_At(4, 4, graph, 0); }).size(), 1u);
    Fake11.Failing.insert("Map");
    EXPECT_EQ(DrawsOf([&] { return Graphics_DrawImage_At(8, 8, graph, 0); }).size(), 1u);
    Fake11.Failing.clear();
    EXPECT_EQ(log.Count("標準描画用の頂点バッファのマップに失敗しました"), 2u) << "a new failure is told again";
    ASSERT_EQ(Graphics_D3D11_FlushBatch(-1, 0), 0);
}

// A re-send after the context lost its state puts back the bound textures
// and index buffer with the rest.
TEST_F(D3D11StateCacheFakeTest, ReapplyAllPutsBackTheBoundTexturesAndIndexBuffer) {
    const int graph = MakeFilledGraph(8, 8, 0xFFFFFFFFu);
    ASSERT_GE(graph, 0);
    ASSERT_EQ(Graphics_DrawImage_At(0, 0, graph, 1), 0);
    ASSERT_EQ(Graphics_D3D11_FlushBatch(-1, 0), 0);
    const VERTEX_2D vertices[3] = {};
    const uint16_t indices[3] = {0, 1, 2};
    ASSERT_EQ(Graphics_D3D11_SharedBuffer_DrawIndexed(0, D3D11_TOPOLOGY_TRIANGLE_LIST, vertices, 3, indices, 3,
                                                      DXGI_FMT_R16_UINT, 1),
              0);
    ASSERT_NE(D3D11DeviceState.Resources[0], nullptr);
    ASSERT_NE(D3D11DeviceState.IndexBuffer, nullptr);
    Fake11.IndexBuffer = nullptr;  // as a context cleared in between
    const int resourceCalls = Fake11CallCount("PSSetShaderResources");
    ASSERT_EQ(Graphics_D3D11_StateCache_ReapplyAll(), 0);
    EXPECT_GT(Fake11CallCount("PSSetShaderResources"), resourceCalls);
    EXPECT_EQ(Fake11.IndexBuffer, D3D11DeviceState.IndexBuffer);
    EXPECT_EQ(Fake11.IndexFormat, uint32_t(DXGI_FMT_R16_UINT));
}

// Clearing the vertex side unbinds the shader and the layout in the context
// too (a layout set to none stayed bound there), keeps a standard shader
// when asked, and sends nothing when nothing is bound; the release of the
// shaders leaves the context holding none of them.
TEST_F(D3D11StateCacheFakeTest, ClearVertexShaderUnbindsShaderAndLayoutInTheContext) {
    D3D11_VERTEX_SHADER* standard = D3D11Shaders.Vertex[0];
    D3D11_INPUT_LAYOUT* layout = D3D11Shaders.Layouts[0];
    ASSERT_NE(standard, nullptr);
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(Graphics_D3D11_StateCache_BindVertexShader(standard, 1), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_BindInputLayout(layout), 0);
    ASSERT_EQ(Fake11.InputLayout, layout);
    D3D11DrawSetting.Changed = 0;
    EXPECT_EQ(Graphics_D3D11_StateCache_ClearVertexShader(1), 0);
    EXPECT_EQ(Fake11.VertexShader, standard) << "kept";
    EXPECT_EQ(D3D11DrawSetting.Changed, 0);
    EXPECT_EQ(Graphics_D3D11_StateCache_ClearVertexShader(0), 0);
    EXPECT_EQ(Fake11.VertexShader, nullptr);
    EXPECT_EQ(Fake11.InputLayout, nullptr);
    EXPECT_EQ(State().VertexShader, nullptr);
    EXPECT_EQ(State().InputLayout, nullptr);
    EXPECT_EQ(D3D11DrawSetting.Changed, 1);
    const size_t calls = Fake11.Calls.size();
    EXPECT_EQ(Graphics_D3D11_StateCache_ClearVertexShader(0), 0);
    EXPECT_EQ(Fake11.Calls.size(), calls) << "nothing bound, nothing sent";
    ASSERT_EQ(Graphics_D3D11_StateCache_BindVertexShader(standard, 1), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_BindInputLayout(layout), 0);
    ASSERT_EQ(Graphics_D3D11_Shaders_Release(), 0);
    EXPECT_EQ(Fake11.VertexShader, nullptr);
    EXPECT_EQ(Fake11.InputLayout, nullptr);
    EXPECT_EQ(Graphics_D3D11_Shaders_Create(), 0);
}

// A Shader handle binds its own object as the user's (not a standard one);
// a handle of the other kind, a deleted one or none is refused and leaves
// what is bound.
TEST_F(D3D11StateCacheFakeTest, ShaderHandlesBindTheirObjectsOnlyForTheirOwnKind) {
    const char code[] = "user shader code";
    const int vertex = Graphics_Shader_CreateHandleFromMemory(GRAPHICS_SHADER_VERTEX, code, sizeof code, 0, 0, nullptr);
    const int pixel = Graphics_Shader_CreateHandleFromMemory(GRAPHICS_SHADER_PIXEL, code, sizeof code, 0, 0, nullptr);
    const int gone = Graphics_Shader_CreateHandleFromMemory(GRAPHICS_SHADER_PIXEL, code, sizeof code, 0, 0, nullptr);
    ASSERT_GT(vertex, 0);
    ASSERT_GT(pixel, 0);
    ASSERT_EQ(Handle_Delete(gone), 0);
    const auto object = [](int handle) { return *static_cast<void**>(Graphics_GetShaderEntry(handle, nullptr)->BackendData); };
    D3D11DrawSetting.Changed = 0;
    ASSERT_EQ(Graphics_D3D11_StateCache_SetVertexShaderHandle(vertex), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetPixelShaderHandle(pixel), 0);
    EXPECT_EQ(Fake11.VertexShader, object(vertex));
    EXPECT_EQ(Fake11.PixelShader, object(pixel));
    EXPECT_EQ(State().VertexShaderStandard, 0);
    EXPECT_EQ(State().PixelShaderStandard, 0);
    EXPECT_EQ(D3D11DrawSetting.Changed, 1);
    for (int handle : {pixel, gone, 0, -1}) {
        EXPECT_EQ(Graphics_D3D11_StateCache_SetVertexShaderHandle(handle), -1) << handle;
    }
    for (int handle : {vertex, gone, 0, -1}) {
        EXPECT_EQ(Graphics_D3D11_StateCache_SetPixelShaderHandle(handle), -1) << handle;
    }
    EXPECT_EQ(State().VertexShader, object(vertex));
    EXPECT_EQ(State().PixelShader, object(pixel));
}

// Where a call first appears in the stand-in's record, from `from` on
// (past the end when it never does).
size_t FirstCall(const std::string& name, size_t from = 0) {
    size_t i = from;
    while (i < Fake11.Calls.size() && Fake11.Calls[i] != name) ++i;
    return i;
}

// The re-send after a new device or context empties the hull, domain and
// compute stages (other code may have left shaders there) and sends every
// state object once, samplers to blend in that order; called alone, pending
// 2D vertices go first and only the changed states are sent.
TEST_F(D3D11StateCacheFakeTest, PipelineStatesEmptyTheUnusedStagesAndSendEachStateObjectOnce) {
    Fake11.Calls.clear();
    ASSERT_EQ(Graphics_D3D11_StateCache_ReapplyAll(), 0);
    for (const char* call : {"HSSetShader", "DSSetShader", "CSSetShader", "RSSetState", "OMSetDepthStencilState",
                             "OMSetBlendState"}) {
        EXPECT_EQ(Fake11CallCount(call), 1) << call;
    }
    const size_t samplers = FirstCall("PSSetSamplers"), rasterizer = FirstCall("RSSetState");
    EXPECT_LT(FirstCall("CSSetShader"), samplers);
    EXPECT_LT(samplers, rasterizer);
    EXPECT_LT(rasterizer, FirstCall("OMSetDepthStencilState"));
    EXPECT_LT(FirstCall("OMSetDepthStencilState"), FirstCall("OMSetBlendState"));

    const int graph = MakeFilledGraph(8, 8, 0xFFFFFFFFu);
    ASSERT_EQ(Graphics_DrawImage_At(0, 0, graph, 1), 0);
    Fake11.Calls.clear();
    ASSERT_EQ(Graphics_D3D11_StateCache_ApplyPipelineStates(), 0);
    EXPECT_LT(FirstCall("Draw"), FirstCall("HSSetShader")) << "the pending quad was drawn under the old state";
    ASSERT_EQ(Graphics_D3D11_StateCache_SetFillMode(int(D3D11_FILL_WIREFRAME_)), 0);
    Fake11.Calls.clear();
    ASSERT_EQ(Graphics_D3D11_StateCache_ApplyPipelineStates(), 0);
    EXPECT_EQ(Fake11CallCount("RSSetState"), 1) << "the changed rasterizer";
    EXPECT_EQ(Fake11CallCount("OMSetBlendState") + Fake11CallCount("OMSetDepthStencilState"), 0);
}

// The model back end's commit reports nothing to a draw that goes on
// anyway: a state object that cannot be made is logged and the plain
// commit says -1, the model's says 0.
TEST_F(D3D11StateCacheFakeTest, TheModelsCommitLogsAFailedStateAndAnswersZero) {
    TestLog log("D3D11CommitExternal");
    Fake11.Failing.insert("CreateBlendState");
    ASSERT_EQ(Graphics_D3D11_StateCache_SetBlendDesc(HW_BLEND_MODE_CUSTOM, nullptr, 0), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache_CommitExternal(), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetBlendDesc(-1, nullptr, 0), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache_Commit(), -1);
    Fake11.Failing.clear();
    EXPECT_NE(log.Text().find("ID3D11BlendState の作成に失敗しました　箇所３"), std::string::npos);
    EXPECT_NE(log.Text().find("ID3D11BlendState の作成に失敗しました　箇所１"), std::string::npos);
}

// Each kind of state object is released on its own: the bound and cached
// objects of that kind go, its changed flag goes down, and the other kinds
// keep theirs.
TEST_F(D3D11StateCacheFakeTest, EachReleaseEmptiesItsOwnKindAndClearsItsChangedFlag) {
    const int graph = MakeFilledGraph(8, 8, 0xFFFFFFFFu);
    ASSERT_EQ(Graphics_DrawImage_At(0, 0, graph, 1), 0);
    ASSERT_EQ(Graphics_D3D11_FlushBatch(-1, 0), 0);
    const auto cached = [](auto& cache) {
        int count = 0;
        for (auto* object : cache) count += object != nullptr ? 1 : 0;
        return count;
    };
    const struct {
        const char* Name;
        std::function<int()> Release;
        std::function<int()> Cached;
        std::function<int&()> Changed;
    } kinds[] = {
        {"blend", Graphics_D3D11_StateCache_ReleaseBlendStates, [&] { return cached(State().BlendCache); },
         [] () -> int& { return State().BlendChanged; }},
        {"depth-stencil", Graphics_D3D11_StateCache_ReleaseDepthStencilStates,
         [&] { return cached(State().DepthStencilCache); }, [] () -> int& { return State().DepthStencilChanged; }},
        {"rasterizer", Graphics_D3D11_StateCache_ReleaseRasterizerStates,
         [&] { return cached(State().RasterizerCache); }, [] () -> int& { return State().RasterizerChanged; }},
        {"sampler", Graphics_D3D11_StateCache_ReleaseSamplerStates, [&] { return cached(State().SamplerCache); },
         [] () -> int& { return State().AnySamplerChanged; }},
    };
    for (size_t k = 0; k < std::size(kinds); ++k) {
        ASSERT_GT(kinds[k].Cached(), 0) << kinds[k].Name;
        kinds[k].Changed() = 1;
        const int live = Fake11.LiveObjects;
        EXPECT_EQ(kinds[k].Release(), 0);
        EXPECT_EQ(kinds[k].Cached(), 0) << kinds[k].Name;
        EXPECT_LT(Fake11.LiveObjects, live) << kinds[k].Name;
        EXPECT_EQ(kinds[k].Changed(), 0) << kinds[k].Name;
        for (size_t other = k + 1; other < std::size(kinds); ++other) {
            EXPECT_GT(kinds[other].Cached(), 0) << kinds[other].Name << " kept";
        }
    }
}

// A re-send puts back what the cache holds, a user's pixel shader too: the
// 2D shader choice waits for the next 2D draw, which prepares itself.
TEST_F(D3D11StateCacheFakeTest, ReapplyAllKeepsAUsersShaderAndLeavesTheChoiceToTheNext2DDraw) {
    const char code[] = "user shader code";
    const int pixel = Graphics_Shader_CreateHandleFromMemory(GRAPHICS_SHADER_PIXEL, code, sizeof code, 0, 0, nullptr);
    ASSERT_GT(pixel, 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetPixelShaderHandle(pixel), 0);
    D3D11_PIXEL_SHADER* const user = State().PixelShader;
    Fake11.PixelShader = nullptr;  // as a context cleared in between
    D3D11DrawSetting.Changed = 0;
    ASSERT_EQ(Graphics_D3D11_StateCache_ReapplyAll(), 0);
    EXPECT_EQ(Fake11.PixelShader, user);
    EXPECT_EQ(D3D11DrawSetting.Changed, 1);
    const int graph = MakeFilledGraph(8, 8, 0xFFFFFFFFu);
    ASSERT_EQ(Graphics_DrawImage_At(0, 0, graph, 1), 0);
    ASSERT_EQ(Graphics_D3D11_FlushBatch(-1, 0), 0);
    EXPECT_NE(Fake11.PixelShader, user) << "the 2D draw chose its own";
    EXPECT_EQ(State().PixelShaderStandard, 1);
}

}  // namespace

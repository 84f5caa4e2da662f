// The geometry stage of the Direct3D 11 back end on the stand-in: a user's
// geometry shader (Shader handle kind 2) is made, bound through the state
// cache, put back by a re-send and made again by a restore; every standard
// draw and the present's copy run with the stage empty.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Library/Main/D3D11FakeGraphics.h"
#include "Support/TestLog.h"
#include "TvHandle.h"
#include "TvMemory.h"

using namespace Tovix;

namespace {

class D3D11GeometryShaderFakeTest : public D3D11FakeGraphicsTest {
protected:
    void SetUp() override { StartD3D11(160, 120); }

    static int MakeShader(int kind) {
        static const char code[] = "user shader code";
        return Graphics_Shader_CreateHandleFromMemory(kind, code, sizeof code, 0, 0, nullptr);
    }
    static void* ShaderObject(int handle) {
        return *static_cast<void**>(Graphics_GetShaderEntry(handle, nullptr)->BackendData);
    }
};

// Made through the geometry stage's own call and counter, bound only for its
// own kind, sent once, put back by a re-send after the context lost it, and
// unbound before its release.
TEST_F(D3D11GeometryShaderFakeTest, AGeometryShaderHandleIsMadeBoundReappliedAndReleased) {
    const int geometry = MakeShader(GRAPHICS_SHADER_GEOMETRY);
    const int vertex = MakeShader(GRAPHICS_SHADER_VERTEX);
    ASSERT_GT(geometry, 0);
    ASSERT_GT(vertex, 0);
    EXPECT_EQ(Fake11CallCount("CreateGeometryShader"), 1);
    EXPECT_EQ(D3D11Objects.Counters[D3D11_COUNT_GEOMETRY_SHADER], 1);
    auto* object = static_cast<D3D11_GEOMETRY_SHADER*>(ShaderObject(geometry));
    ASSERT_NE(object, nullptr);

    D3D11DrawSetting.Changed = 0;
    ASSERT_EQ(Graphics_D3D11_StateCache_SetGeometryShaderHandle(geometry), 0);
    EXPECT_EQ(Fake11.GeometryShader, object);
    EXPECT_EQ(D3D11DrawSetting.Changed, 1);
    const int sent = Fake11CallCount("GSSetShader");
    ASSERT_EQ(Graphics_D3D11_StateCache_SetGeometryShaderHandle(geometry), 0);
    EXPECT_EQ(Fake11CallCount("GSSetShader"), sent) << "the same shader is not sent again";
    for (int handle : {vertex, 0, -1}) {
        EXPECT_EQ(Graphics_D3D11_StateCache_SetGeometryShaderHandle(handle), -1) << handle;
    }
    EXPECT_EQ(Graphics_D3D11_StateCache_SetVertexShaderHandle(geometry), -1);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetPixelShaderHandle(geometry), -1);
    EXPECT_EQ(D3D11DeviceState.GeometryShader, object);

    Fake11.GeometryShader = nullptr;  // as a context cleared in between
    ASSERT_EQ(Graphics_D3D11_StateCache_ReapplyAll(), 0);
    EXPECT_EQ(Fake11.GeometryShader, object);

    ASSERT_EQ(Graphics_D3D11_StateCache_ClearGeometryShader(), 0);
    EXPECT_EQ(Fake11.GeometryShader, nullptr);
    const int cleared = Fake11CallCount("GSSetShader");
    ASSERT_EQ(Graphics_D3D11_StateCache_ClearGeometryShader(), 0);
    EXPECT_EQ(Fake11CallCount("GSSetShader"), cleared) << "nothing bound, nothing sent";

    ASSERT_EQ(Graphics_D3D11_StateCache_SetGeometryShaderHandle(geometry), 0);
    ASSERT_EQ(Handle_Delete(geometry), 0);
    EXPECT_EQ(Fake11.GeometryShader, nullptr) << "a released shader stays bound nowhere";
    EXPECT_EQ(D3D11DeviceState.GeometryShader, nullptr);
    EXPECT_EQ(D3D11Objects.Counters[D3D11_COUNT_GEOMETRY_SHADER], 0);
}

// A geometry shader the device refuses is named in the log and leaves no
// handle; a kind past the three is refused before the device is asked.
TEST_F(D3D11GeometryShaderFakeTest, AGeometryShaderTheDeviceRefusesIsLoggedAndLeavesNoHandle) {
    TestLog log("D3D11GeometryShaderRefused");
    Fake11.Failing.insert("CreateGeometryShader");
    EXPECT_EQ(MakeShader(GRAPHICS_SHADER_GEOMETRY), -1);
    EXPECT_EQ(log.Count("ジオメトリシェーダーの作成に失敗しました"), 1u);
    EXPECT_EQ(D3D11Objects.Counters[D3D11_COUNT_GEOMETRY_SHADER], 0);
    const int calls = Fake11CallCount("CreateGeometryShader");
    EXPECT_EQ(MakeShader(GRAPHICS_SHADER_GEOMETRY + 1), -1);
    EXPECT_EQ(Fake11CallCount("CreateGeometryShader"), calls);
}

// Code handed over to be freed goes whether the shader is made or not; a
// refused one was kept for ever.
TEST_F(D3D11GeometryShaderFakeTest, HandedOverCodeIsFreedAlsoWhenTheShaderIsRefused) {
    static const char code[] = "user shader code";
    const auto handOver = [](int kind) {
        void* block = Memory_Alloc(sizeof code, __FILE__, __LINE__);
        std::memcpy(block, code, sizeof code);
        return Graphics_Shader_CreateHandleFromMemory(kind, block, int(sizeof code), 1, 0, nullptr);
    };
    Fake11.Failing.insert("CreateGeometryShader");
    const int blocks = Memory_GetAllocCount();
    EXPECT_EQ(handOver(GRAPHICS_SHADER_GEOMETRY), -1) << "the device refuses it";
    EXPECT_EQ(handOver(GRAPHICS_SHADER_GEOMETRY + 1), -1) << "no such kind";
    EXPECT_EQ(Memory_GetAllocCount(), blocks);
    const int made = handOver(GRAPHICS_SHADER_PIXEL);
    ASSERT_GT(made, 0);
    ASSERT_EQ(Handle_Delete(made), 0);
    EXPECT_EQ(Memory_GetAllocCount(), blocks) << "a made shader's block goes too";
}

// The creation that ends before the device is asked (no usable shaders, no
// ready device, an empty size) frees the handed-over block as well, on the
// main thread and on the loader's path alike.
TEST_F(D3D11GeometryShaderFakeTest, HandedOverCodeIsFreedWhenTheCreationEndsEarly) {
    static const char code[] = "user shader code";
    const struct {
        const char* What;
        int ShadersUsable, DeviceReady, Bytes, Async;
    } cases[] = {
        {"no usable shaders", 0, 1, int(sizeof code), 0},
        {"no usable shaders, queued", 0, 1, int(sizeof code), 1},
        {"no ready device", 1, 0, int(sizeof code), 0},
        {"empty size", 1, 1, 0, 0},
        {"negative size", 1, 1, -1, 1},
    };
    const int usable = GraphicsState.ShadersUsable;
    auto* const device = D3D11Objects.Device;
    const int blocks = Memory_GetAllocCount();
    for (const auto& c : cases) {
        void* block = Memory_Alloc(sizeof code, __FILE__, __LINE__);
        std::memcpy(block, code, sizeof code);
        GraphicsState.ShadersUsable = c.ShadersUsable;
        D3D11Objects.Device = c.DeviceReady ? device : nullptr;
        EXPECT_EQ(Graphics_Shader_CreateHandleFromMemory(GRAPHICS_SHADER_PIXEL, block, c.Bytes, 1, c.Async, nullptr), -1)
            << c.What;
        GraphicsState.ShadersUsable = usable;
        D3D11Objects.Device = device;
        EXPECT_EQ(Memory_GetAllocCount(), blocks) << c.What;
    }
}

// A user's geometry shader left bound (a model drawn in user-shader mode)
// must not see the standard vertices: batched and unbatched 2D draws and
// the present's stretched copy run with the stage empty; the copy gives it
// back after.
TEST_F(D3D11GeometryShaderFakeTest, StandardDrawsAndThePresentsCopyRunWithTheStageEmpty) {
    const int geometry = MakeShader(GRAPHICS_SHADER_GEOMETRY);
    const int graph = MakeFilledGraph(8, 8, 0xFFFFFFFFu);
    ASSERT_GT(geometry, 0);
    ASSERT_GE(graph, 0);
    auto* object = static_cast<D3D11_GEOMETRY_SHADER*>(ShaderObject(geometry));
    const VERTEX_2D vertices[3] = {};
    const uint16_t indices[3] = {0, 1, 2};
    const struct {
        const char* What;
        std::function<int()> Draw;
    } draws[] = {
        {"batch", [&] { return Graphics_DrawImage_At(0, 0, graph, 1); }},
        {"list",
         [&] { return Graphics_D3D11_SharedBuffer_Draw(1, D3D11_TOPOLOGY_TRIANGLE_LIST, vertices, 3, 1); }},
        {"indexed",
         [&] {
             return Graphics_D3D11_SharedBuffer_DrawIndexed(1, D3D11_TOPOLOGY_TRIANGLE_LIST, vertices, 3, indices, 3,
                                                           DXGI_FMT_R16_UINT, 1);
         }},
    };
    for (const auto& draw : draws) {
        ASSERT_EQ(Graphics_D3D11_StateCache_SetGeometryShaderHandle(geometry), 0) << draw.What;
        const std::vector<FAKE11_DRAW> made = DrawsOf(draw.Draw);
        ASSERT_FALSE(made.empty()) << draw.What;
        for (const FAKE11_DRAW& d : made) EXPECT_EQ(d.GeometryShader, nullptr) << draw.What;
    }
    // The present's copy of the sub back buffer, stretched to twice its size.
    ASSERT_EQ(Graphics_D3D11_PresentFrame(), 0);
    const D3D11_OUTPUT_WINDOW& window = D3D11State.Windows[0];
    const D3D11_MAIN_SCREEN& main = D3D11State.Main;
    ASSERT_NE(main.SubTexture, nullptr);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetGeometryShaderHandle(geometry), 0);
    Fake11.Draws.clear();
    const int32_t twice[4] = {0, 0, main.SubWidth * 2, main.SubHeight * 2};
    ASSERT_EQ(Graphics_D3D11_CopyRect(window.BackBuffer, window.BackBufferRenderView, main.SubTexture,
                                      main.SubShaderView, nullptr, twice, 1),
              0);
    ASSERT_EQ(Fake11.Draws.size(), 1u);
    EXPECT_EQ(Fake11.Draws[0].GeometryShader, nullptr) << "the copy";
    EXPECT_EQ(Fake11.GeometryShader, object) << "the context holds again what the cache holds";
}

// A restore makes the geometry shader again on the new device from the
// handle's kept code.
TEST_F(D3D11GeometryShaderFakeTest, ARestoreMakesTheGeometryShaderAgainOnTheNewDevice) {
    const int geometry = MakeShader(GRAPHICS_SHADER_GEOMETRY);
    ASSERT_GT(geometry, 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetGeometryShaderHandle(geometry), 0);
    const int device = Fake11.DevicesMade;
    ASSERT_EQ(Graphics_D3D11_RestoreOrChangeMode(0, -1, -1, -1, -1), 0);
    ASSERT_EQ(Fake11.DevicesMade, device + 1);
    void* object = ShaderObject(geometry);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Fake11DeviceOf(object), Fake11.DevicesMade);
    EXPECT_EQ(D3D11DeviceState.GeometryShader, nullptr) << "nothing of the old device stays bound";
    EXPECT_EQ(D3D11Objects.Counters[D3D11_COUNT_GEOMETRY_SHADER], 1);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetGeometryShaderHandle(geometry), 0);
    EXPECT_EQ(Fake11.GeometryShader, object);
}

}  // namespace

// A restore of the Direct3D 11 back end on the stand-in: every device object
// a handle owns (graph textures, shadow maps, vertex, index and constant
// buffers, user shaders) is made again on the new device, buffers refilled
// from their handles, and nothing of the released device stays bound or
// cached (the filters' own shaders and gamma graph are deleted: the filters
// make them again when next used).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Library/Main/D3D11FakeGraphics.h"
#include "TvD3D11Target.h"
#include "TvGraphFilter.h"
#include "TvHandle.h"
#include "TvMemory.h"

using namespace Tovix;

namespace {

class D3D11RestoreFakeTest : public D3D11FakeGraphicsTest {
protected:
    void SetUp() override { StartD3D11(160, 120); }

    // A vertex or index buffer handle as a game would have one, with its own
    // copy of the data (nothing in the system creates them: the record is
    // made here).
    static int MakeBuffer(int type, uint32_t bindFlag, const std::vector<uint8_t>& data, int elementBytes) {
        const int handle = Handle_Add(type, 0, -1);
        auto* record = reinterpret_cast<GRAPHICS_BUFFER_HANDLE*>(Handle_GetInfo(handle));
        if (record == nullptr) return -1;
        record->ElementBytes = elementBytes;
        record->ElementCount = int(data.size()) / elementBytes;
        record->Data = Memory_Alloc(data.size(), __FILE__, __LINE__);
        std::memcpy(record->Data, data.data(), data.size());
        return Graphics_D3D11_RecreateHandleBuffer(record, bindFlag) == 0 ? handle : -1;
    }
    // A constant buffer handle with contents, bound to a pixel-shader slot.
    static int MakeConstantBuffer(const std::vector<float>& contents) {
        const int handle = Handle_Add(HANDLE_TYPE_SHADER_CONSTANT_BUFFER, 0, -1);
        auto* record = reinterpret_cast<SHADER_CONSTANT_BUFFER_HANDLE*>(Handle_GetInfo(handle));
        D3D11_CONSTANT_BUFFER* buffer =
            Graphics_D3D11_ConstantBuffer_Create(int(contents.size() * sizeof(float)), nullptr);
        if (record == nullptr || buffer == nullptr) return -1;
        *static_cast<D3D11_CONSTANT_BUFFER**>(record->BackendData) = buffer;
        std::memcpy(buffer->Data, contents.data(), contents.size() * sizeof(float));
        buffer->Changed = 1;
        Graphics_D3D11_ConstantBuffer_Update(buffer);
        return Graphics_D3D11_ConstantBuffer_BindPS(5, 1, &buffer) == 0 ? handle : -1;
    }
    static D3D11_CONSTANT_BUFFER* ConstantsOf(int handle) {
        return *static_cast<D3D11_CONSTANT_BUFFER**>(
            reinterpret_cast<SHADER_CONSTANT_BUFFER_HANDLE*>(Handle_GetInfo(handle))->BackendData);
    }
    static void* BackendObject(int handle) {
        return *static_cast<void**>(reinterpret_cast<GRAPHICS_BUFFER_HANDLE*>(Handle_GetInfo(handle))->BackendData);
    }
    static void* ShaderObject(int handle) {
        return *static_cast<void**>(Graphics_GetShaderEntry(handle, nullptr)->BackendData);
    }
    static D3D11_TEXTURE2D* TextureOf(int graph) {
        return D3D11_PieceTexture(Graphics_GetGraphEntry(graph, nullptr)->DrawPieces[0].TexturePiece)->Texture;
    }
    // Every object the state cache holds belongs to the newest device.
    static int OldObjectsBound() {
        const D3D11_DEVICE_STATE& s = D3D11DeviceState;
        std::vector<const void*> bound = {s.VertexShader, s.PixelShader, s.InputLayout, s.VertexBuffer, s.IndexBuffer,
                                          s.DepthTexture, s.DepthView};
        bound.insert(bound.end(), std::begin(s.Resources), std::end(s.Resources));
        bound.insert(bound.end(), std::begin(s.Targets), std::end(s.Targets));
        bound.insert(bound.end(), std::begin(s.TargetViews), std::end(s.TargetViews));
        bound.insert(bound.end(), std::begin(s.VSConstants), std::end(s.VSConstants));
        bound.insert(bound.end(), std::begin(s.PSConstants), std::end(s.PSConstants));
        int old = 0;
        for (const void* object : bound) old += object != nullptr && Fake11DeviceOf(object) != Fake11.DevicesMade;
        return old;
    }
};

TEST_F(D3D11RestoreFakeTest, EveryHandlesObjectsAreMadeAgainOnTheNewDevice) {
    const int graph = MakeFilledGraph(16, 16, 0xFF336699u);
    const int shadowMap = MakeShadowMap(64, 64, 16);
    const std::vector<uint8_t> vertexData = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::vector<uint8_t> indexData = {0, 0, 1, 0, 2, 0};
    const int vertices = MakeBuffer(HANDLE_TYPE_VERTEX_BUFFER, D3D11_BIND_VERTEX_BUFFER_, vertexData, 4);
    const int indices = MakeBuffer(HANDLE_TYPE_INDEX_BUFFER, D3D11_BIND_INDEX_BUFFER_, indexData, 2);
    const char code[] = "pixel shader code";
    const int shader = Graphics_Shader_CreateHandleFromMemory(GRAPHICS_SHADER_PIXEL, code, sizeof code, 0, 0, nullptr);
    const std::vector<float> contents = {1.0f, 2.0f, 3.0f, 4.0f};
    const int constants = MakeConstantBuffer(contents);
    ASSERT_GE(constants, 0);
    ASSERT_GE(graph, 0);
    ASSERT_GE(shadowMap, 0);
    ASSERT_GE(vertices, 0);
    ASSERT_GE(indices, 0);
    ASSERT_GE(shader, 0);
    // A filter's shader and gamma graph kept from the old device, entered
    // as the filters enter theirs.
    const int filterShader =
        Graphics_Shader_CreateHandleFromMemory(GRAPHICS_SHADER_PIXEL, code, sizeof code, 0, 0, nullptr);
    const int gammaGraph = MakeFilledGraph(256, 1, 0xFF808080u);
    ASSERT_GE(filterShader, 0);
    ASSERT_GE(gammaGraph, 0);
    FilterShaderCache.Shaders[0] = filterShader;
    Handle_SetLostFlagPointer(filterShader, &FilterShaderCache.Shaders[0]);
    FilterShaderCache.LevelGammaGraph = gammaGraph;
    Handle_SetLostFlagPointer(gammaGraph, &FilterShaderCache.LevelGammaGraph);
    const int graphs = Graphics_GetGraphHandleCount();
    // Drawing binds the graph, the shadow map and the shader.
    ASSERT_EQ(Graphics_SelectDrawScreen(shadowMap), 0);
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    ASSERT_EQ(Graphics_DrawImage_At(0, 0, graph, 1), 0);
    ASSERT_EQ(Graphics_D3D11_FlushBatch(-1, 0), 0);

    const int device = Fake11.DevicesMade;
    ASSERT_EQ(Graphics_D3D11_RestoreOrChangeMode(0, -1, -1, -1, -1), 0);
    ASSERT_EQ(Fake11.DevicesMade, device + 1);
    const D3D11_SHADOWMAP_OBJECTS* shadow = Graphics_D3D11_ShadowMapObjects(Graphics_GetShadowMapEntry(shadowMap, nullptr));
    const struct {
        const void* Object;
        const char* What;
    } objects[] = {
        {TextureOf(graph), "graph texture"}, {shadow->Texture, "shadow map"}, {shadow->DepthTexture, "shadow depth"},
        {shadow->ShaderView, "shadow view"}, {BackendObject(vertices), "vertex buffer"},
        {BackendObject(indices), "index buffer"}, {ShaderObject(shader), "user shader"},
        {ConstantsOf(constants)->Buffer, "constant buffer"},
    };
    for (const auto& o : objects) {
        ASSERT_NE(o.Object, nullptr) << o.What;
        EXPECT_EQ(Fake11DeviceOf(o.Object), Fake11.DevicesMade) << o.What;
    }
    EXPECT_EQ(Fake11Pixels(static_cast<D3D11_TEXTURE2D*>(BackendObject(vertices))), vertexData);
    EXPECT_EQ(Fake11Pixels(static_cast<D3D11_TEXTURE2D*>(BackendObject(indices))), indexData);
    // The constant buffer's contents reach its new buffer at the next upload.
    Graphics_D3D11_ConstantBuffer_Update(ConstantsOf(constants));
    std::vector<uint8_t> contentBytes(contents.size() * sizeof(float));
    std::memcpy(contentBytes.data(), contents.data(), contentBytes.size());
    EXPECT_EQ(Fake11Pixels(reinterpret_cast<D3D11_TEXTURE2D*>(ConstantsOf(constants)->Buffer)), contentBytes);
    EXPECT_EQ(FilterShaderCache.Shaders[0], -1) << "the filters look their shaders up on the new device";
    EXPECT_EQ(FilterShaderCache.LevelGammaGraph, -1);
    // ...and the old ones are gone rather than re-made and left alive.
    EXPECT_EQ(Graphics_GetShaderEntry(filterShader, nullptr), nullptr);
    EXPECT_EQ(Graphics_GetGraphEntry(gammaGraph, nullptr), nullptr);
    EXPECT_EQ(Graphics_GetGraphHandleCount(), graphs - 1);
    EXPECT_EQ(OldObjectsBound(), 0);
    // Drawing goes on with the new objects only.
    ASSERT_EQ(Graphics_DrawImage_At(0, 0, graph, 1), 0);
    ASSERT_EQ(Graphics_D3D11_FlushBatch(-1, 0), 0);
    EXPECT_EQ(OldObjectsBound(), 0);
    for (int handle : {vertices, indices}) {
        auto* record = reinterpret_cast<GRAPHICS_BUFFER_HANDLE*>(Handle_GetInfo(handle));
        Memory_Free(record->Data);
        record->Data = nullptr;
    }
}

// Graph contents after a restore: a graph made from an image keeps a copy
// and is filled from it again; a temporary one (made to be drawn once and
// deleted) keeps nothing and comes back empty.
TEST_F(D3D11RestoreFakeTest, GraphsFromImagesAreFilledAgainAndTemporaryOnesComeBackEmpty) {
    BASEIMAGE image = {};
    ASSERT_EQ(BaseImage_CreateArgb8(4, 4, &image), 0);
    BaseImage_Fill(&image, 0x33, 0x66, 0x99, 0xFF);
    const int kept = Graphics_Image_GraphFromBaseImageSimple(&image);
    const int temporary = Graphics_Image_GraphFromBaseImageEx(&image, nullptr, 1, nullptr);
    BaseImage_Release(&image);
    ASSERT_GE(kept, 0);
    ASSERT_GE(temporary, 0);
    const std::vector<uint8_t> before = Fake11Pixels(TextureOf(kept));
    ASSERT_EQ(Fake11Pixels(TextureOf(temporary)), before);
    ASSERT_NE(before, std::vector<uint8_t>(before.size(), 0));

    ASSERT_EQ(Graphics_D3D11_RestoreOrChangeMode(0, -1, -1, -1, -1), 0);
    EXPECT_EQ(Fake11Pixels(TextureOf(kept)), before);
    const std::vector<uint8_t>& emptied = Fake11Pixels(TextureOf(temporary));
    EXPECT_EQ(emptied, std::vector<uint8_t>(emptied.size(), 0));
}

TEST_F(D3D11RestoreFakeTest, TheDrawAreaAfterARestoreIsTheSizeAskedForOrTheWholeScreen) {
    const struct {
        int Width, Height;
        int32_t Area[4];
    } cases[] = {{100, 80, {0, 0, 100, 80}}, {-1, -1, {0, 0, 160, 120}}};
    for (const auto& c : cases) {
        ASSERT_EQ(Graphics_SetClipArea(10, 10, 20, 20), 0);
        ASSERT_EQ(Graphics_D3D11_RestoreOrChangeMode(0, c.Width, c.Height, -1, -1), 0);
        const int32_t* area = GraphicsState.Draw.RequestedArea;
        EXPECT_EQ(std::vector<int32_t>(area, area + 4), std::vector<int32_t>(c.Area, c.Area + 4)) << c.Width;
    }
}

}  // namespace

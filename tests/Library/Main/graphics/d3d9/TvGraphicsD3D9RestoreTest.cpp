// The Direct3D 9 restore after a lost device on the recording device: the
// staging pools keep their entries (a held index stays good) with objects of
// the new device, vertex- and index-buffer handles get buffers of the new
// device filled from their own copies, the extra render targets are bound
// again, and a plain device's refused present is logged once a device.
// Also, through the front end: an image whose format is not its texture's
// is converted, not copied, and the filters' select programs are found after
// their table of sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FilterShaderFamilies.h"
#include "Library/Main/D3D11FakeCalls.h"
#include "Library/Main/D3D9BackEndFixture.h"
#include "Library/Main/D3D9FakeDevice3D.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "Sm2Encoder.h"
#include "Support/TestLog.h"
#include "TvBaseImage.h"
#include "TvGraphFilter.h"
#include "TvGraphFilterHwPass.h"
#include "TvD3D9.h"
#include "TvGraphicsD3D9Target.h"
#include "TvGraphicsD3D9State3D.h"
#include "TvHandle.h"
#include "TvMemory.h"

using namespace Tovix;

namespace {

constexpr int32_t D9R_DEVICE_LOST = int32_t(0x88760868u);

class D3D9RestoreCheck : public D3D9BackEndFixture {
protected:
    void SetUp() override {
        D3D9BackEndFixture::SetUp();
        ClearPools();
    }
    void TearDown() override {
        D3D9BackEndFixture::TearDown();
        ClearPools();
    }
    static void ClearPools() {
        std::memset(&D3D9TexturePool, 0, sizeof D3D9TexturePool);
        std::memset(&D3D9SurfacePool, 0, sizeof D3D9SurfacePool);
    }
    // The lost device found on the window's activation, and made again.
    void LoseAndRestore() {
        fake_.Lost = true;
        ASSERT_EQ(Graphics_D3D9_CheckDeviceOnActivate(), 0);
        fake_.Lost = false;
    }
};

TEST_F(D3D9RestoreCheck, PoolEntriesKeepTheirPlacesAndGetTheNewDevicesObjects) {
    ASSERT_EQ(Start(), 0);
    const int held = Graphics_D3D9_SysMemSurface_Acquire(64, 32, D9FMT_A8R8G8B8);
    const int idle = Graphics_D3D9_SysMemSurface_Acquire(16, 16, D9FMT_A8R8G8B8);
    const int texture = Graphics_D3D9_SysMemTexture_Acquire(0, 32, 32, 1, D9FMT_A8R8G8B8);
    ASSERT_GE(held, 0);
    ASSERT_GE(idle, 0);
    ASSERT_GE(texture, 0);
    Graphics_D3D9_SysMemSurface_Release(idle);
    auto* const oldHeld = D3D9FakeOf(D3D9SurfacePool.Entries[held].Surface);
    auto* const oldTexture = D3D9FakeOf(D3D9TexturePool.Entries[texture].Texture);
    D3D9_DEVICE* const oldDevice = D3D9Objects.Device;
    LoseAndRestore();
    ASSERT_NE(D3D9Objects.Device, oldDevice);
    EXPECT_TRUE(oldHeld->Released);
    EXPECT_TRUE(oldTexture->Released);
    const D3D9_SYSMEM_ENTRY& h = D3D9SurfacePool.Entries[held];
    EXPECT_EQ(h.Used, 1);
    EXPECT_EQ(h.InUse, 1) << "still held by its caller";
    EXPECT_EQ(h.Width, 64);
    ASSERT_NE(h.Surface, nullptr);
    EXPECT_NE(D3D9FakeOf(h.Surface), oldHeld);
    EXPECT_EQ(D3D9SurfacePool.Entries[idle].InUse, 0);
    EXPECT_NE(D3D9SurfacePool.Entries[idle].Surface, nullptr);
    EXPECT_NE(D3D9TexturePool.Entries[texture].Texture, nullptr);
    EXPECT_EQ(D3D9SurfacePool.UsedCount, 2);
    // The held index is given back as before; the end empties the pools.
    Graphics_D3D9_SysMemSurface_Release(held);
    EXPECT_EQ(D3D9SurfacePool.Entries[held].InUse, 0);
    Graphics_D3D9_EndGraphics();
    EXPECT_EQ(D3D9SurfacePool.UsedCount, 0);
    EXPECT_EQ(D3D9TexturePool.UsedCount, 0);
    EXPECT_EQ(fake_.LiveObjects(), 0);
}

// An entry whose object the new device refuses is emptied, not left used
// without an object.
// The filters' shaders and gamma graph are looked up again on the new device.
TEST_F(D3D9RestoreCheck, TheFiltersForgetTheirShadersAndGammaGraph) {
    ASSERT_EQ(Start(), 0);
    FilterShaderCache.Shaders[0] = 77;  // no live handle: deleting it is refused
    FilterShaderCache.LevelGammaGraph = 78;
    LoseAndRestore();
    EXPECT_EQ(FilterShaderCache.Shaders[0], -1);
    EXPECT_EQ(FilterShaderCache.LevelGammaGraph, -1);
}

TEST_F(D3D9RestoreCheck, AnEntryTheNewDeviceRefusesIsEmptied) {
    TestLog log("d3d9-restore-pool");
    ASSERT_EQ(Start(), 0);
    const int entry = Graphics_D3D9_SysMemSurface_Acquire(8, 8, D9FMT_A8R8G8B8);
    ASSERT_GE(entry, 0);
    Graphics_D3D9_SysMemSurface_Release(entry);
    // The new device's start-up makes surfaces of its own first (the read
    // timing's): only the entry's width is refused.
    fake_.OffscreenFailures = 1;
    fake_.OffscreenFailWidth = 8;
    LoseAndRestore();
    EXPECT_EQ(D3D9SurfacePool.Entries[entry].Used, 0);
    EXPECT_EQ(D3D9SurfacePool.Entries[entry].Surface, nullptr);
    EXPECT_EQ(D3D9SurfacePool.UsedCount, 0);
}

// The new device's back buffer may read faster the other way: the choice is
// measured again, not kept from the lost device.
TEST_F(D3D9RestoreCheck, TheReadBackChoiceIsMeasuredAgainOnTheNewDevice) {
    // Nanoseconds charged to the back buffer's lock and to the copy's fetch.
    auto costs = std::make_shared<std::pair<uint64_t, uint64_t>>(100, 900);
    fake_.CallCost = [costs](const std::string& call) -> uint64_t {
        if (call == "LockRect BackBuffer") return costs->first;
        return call == "GetRenderTargetData" ? costs->second : 0;
    };
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(D3D9Objects.UseBackBufferLock, 1);
    *costs = {900, 100};
    LoseAndRestore();
    EXPECT_EQ(D3D9Objects.UseBackBufferLock, 0);
    *costs = {100, 900};
    LoseAndRestore();
    EXPECT_EQ(D3D9Objects.UseBackBufferLock, 1);
}

TEST_F(D3D9RestoreCheck, APlainDevicesRefusedPresentIsLoggedOnceADevice) {
    const std::string line = "Direct3DDevice9 Present 失敗 戻り値 0x88760868";
    const auto count = [&](const std::string& text) {
        int n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    };
    TestLog log("d3d9-present-refused");
    fake_.HasEx = false;
    ASSERT_EQ(Start(), 0);
    fake_.PresentResult = D9R_DEVICE_LOST;
    EXPECT_EQ(Graphics_D3D9_PresentFrame(), -1);
    EXPECT_EQ(Graphics_D3D9_PresentFrame(), -1);
    EXPECT_EQ(count(log.Text()), 1);
    fake_.PresentResult = 0;
    LoseAndRestore();
    EXPECT_EQ(Graphics_D3D9_PresentFrame(), 0);
    fake_.PresentResult = D9R_DEVICE_LOST;
    EXPECT_EQ(Graphics_D3D9_PresentFrame(), -1);
    EXPECT_EQ(count(log.Text()), 2) << "the new device's first refusal";
    fake_.PresentResult = 0;
}

TEST_F(D3D9RestoreCheck, AnExtendedDevicesRefusedPresentFailsTheFrameWithoutALine) {
    TestLog log("d3d9-present-ex");
    ASSERT_EQ(Start(), 0);
    ASSERT_NE(D3D9Objects.Direct3DEx, nullptr);
    fake_.PresentResult = D9R_DEVICE_LOST;
    EXPECT_EQ(Graphics_D3D9_PresentFrame(), -1);
    fake_.PresentResult = 0;
    EXPECT_EQ(log.Text().find("Present 失敗"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Render targets 1-7, through the front end.

class D3D9FrontEndCheck : public ::testing::Test {
protected:
    D3D9FakeDevice fake_;
    GraphicsTest_BackendTable backend_{GRAPHICS_API_D3D9};
    GraphicsTest_BackendTable noD3D11_{GRAPHICS_API_D3D11};

    void SetUp() override {
        fake_.Caps.NumSimultaneousRTs = D3D9_RENDER_TARGETS;
        D3D9FrontEnd_StartUp(backend_, noD3D11_, 320, 240);
    }
    void TearDown() override { D3D9FrontEnd_ShutDown(); }
    static D3D9_SURFACE* TargetSurface(int graph) {
        GRAPH_HANDLE* record = Graphics_GetGraphEntry(graph, nullptr);
        return record != nullptr ? Graphics_D3D9_PieceObjects(&record->Shared->Pieces[0])->Surfaces[0] : nullptr;
    }
};

TEST_F(D3D9FrontEndCheck, TheExtraTargetsAreBoundAgainWithTheirGraphsNewSurfaces) {
    ASSERT_EQ(GraphicsState.RenderTargetCount, D3D9_RENDER_TARGETS);
    ASSERT_EQ(GraphicsState.ShadersUsable, 1);
    GRAPH_CREATE_PARAMS params;
    Graphics_Image_InitRenderTargetSetupParams(&params, 32, 0);
    const int first = Graphics_Image_CreateBlankGraph(&params, 32, 32, 1, 0, 0, 0, nullptr);
    const int last = Graphics_Image_CreateBlankGraph(&params, 16, 16, 1, 0, 0, 0, nullptr);
    ASSERT_GE(first, 0);
    ASSERT_GE(last, 0);
    ASSERT_EQ(Graphics_SetRenderTarget(1, first, 0, 0), 0);
    ASSERT_EQ(Graphics_SetRenderTarget(7, last, 0, 0), 0);
    D3D9_SURFACE* const oldLast = TargetSurface(last);
    EXPECT_EQ(D3D9State.RenderTargets[7], oldLast);
    EXPECT_EQ(Graphics_D3D9_SetRenderTargetN(8, last, 0, 0), -1) << "eight targets at most";
    fake_.Lost = true;
    ASSERT_EQ(Graphics_D3D9_CheckDeviceOnActivate(), 0);
    fake_.Lost = false;
    EXPECT_NE(TargetSurface(last), oldLast) << "the graph was made again";
    EXPECT_EQ(D3D9State.RenderTargets[1], TargetSurface(first));
    EXPECT_EQ(D3D9State.RenderTargets[7], TargetSurface(last));
    EXPECT_EQ(D3D9State.RenderTargets[2], nullptr);
    ASSERT_EQ(Graphics_SetRenderTarget(7, -1, 0, 0), 0);
    EXPECT_EQ(D3D9State.RenderTargets[7], nullptr);
}

// Vertex- and index-buffer handles through a restore: their buffers used to
// be kept from the lost device (default-pool objects a reset refuses), and a
// new device had none for them.
class D3D9BufferHandleRestore : public D3D9FrontEndCheck {
protected:
    void SetUp() override {
        D3D9FrontEndCheck::SetUp();
        backend_.Table.UpdateVertexBuffer = Graphics_D3D9_VertexBuffer_Update;
        backend_.Table.UpdateIndexBuffer = Graphics_D3D9_IndexBuffer_Update;
        backend_.Table.ReleaseVertexOrIndexBuffer = Graphics_D3D9_BufferHandle_Release;
    }
    void TearDown() override {
        for (int handle : made_) {
            auto* record = Record(handle);
            Memory_Free(record->Data);
            record->Data = nullptr;
        }
        D3D9FrontEndCheck::TearDown();
    }
    // A handle as a game would have one, with its own copy of the data
    // (nothing in the system creates them: the record is made here).
    int MakeBuffer(int type, const std::vector<uint8_t>& data, int elementBytes) {
        const int handle = Handle_Add(type, 0, -1);
        auto* record = Record(handle);
        if (record == nullptr) return -1;
        made_.push_back(handle);
        record->ElementBytes = elementBytes;
        record->ElementCount = int(data.size()) / elementBytes;
        record->Data = Memory_Alloc(data.size(), __FILE__, __LINE__);
        std::memcpy(record->Data, data.data(), data.size());
        const int made = type == HANDLE_TYPE_INDEX_BUFFER ? Graphics_D3D9_IndexBuffer_Recreate(record)
                                                          : Graphics_D3D9_VertexBuffer_Recreate(record);
        return made == 0 ? handle : -1;
    }
    static GRAPHICS_BUFFER_HANDLE* Record(int handle) {
        return reinterpret_cast<GRAPHICS_BUFFER_HANDLE*>(Handle_GetInfo(handle));
    }
    static D3D9FakeObject* BufferOf(int handle) { return D3D9FakeOf(Record(handle)->BackendArea[0]); }

    D3D9FakeDevice3D fake3D_;
    std::vector<int> made_;
};

TEST_F(D3D9BufferHandleRestore, EachHandleGetsABufferOfItsKindOnTheNewDeviceFilledFromItsCopy) {
    const std::vector<uint8_t> vertex3D(96, 0x3D), other(24, 0x42), index32(12, 0x07), index16(6, 0x05);
    const struct {
        int Type;
        const std::vector<uint8_t>* Data;
        int ElementBytes;
        const char* Create;  // the creation call: bytes, write-only usage, layout or index format
    } cases[] = {
        {HANDLE_TYPE_VERTEX_BUFFER, &vertex3D, 48, "CreateVertexBuffer 96 usage 8 code 722"},
        {HANDLE_TYPE_VERTEX_BUFFER, &other, 12, "CreateVertexBuffer 24 usage 8 code 0"},
        {HANDLE_TYPE_INDEX_BUFFER, &index32, 4, "CreateIndexBuffer 12 usage 8 code 102"},
        {HANDLE_TYPE_INDEX_BUFFER, &index16, 2, "CreateIndexBuffer 6 usage 8 code 101"},
    };
    std::vector<int> handles;
    std::vector<D3D9FakeObject*> old;
    for (const auto& c : cases) {
        handles.push_back(MakeBuffer(c.Type, *c.Data, c.ElementBytes));
        ASSERT_GE(handles.back(), 0) << c.Create;
        old.push_back(BufferOf(handles.back()));
        EXPECT_EQ(old.back()->Pixels, *c.Data) << c.Create;
    }
    // A later change reaches the buffer and the handle's copy alike.
    const uint8_t changed[12] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_EQ(Graphics_VertexBuffer_SetData(1, changed, 1, handles[1]), 0);
    std::vector<uint8_t> otherNow = other;
    std::memcpy(otherNow.data() + 12, changed, sizeof changed);
    EXPECT_EQ(BufferOf(handles[1])->Pixels, otherNow);
    fake_.Calls.clear();
    fake_.Lost = true;
    ASSERT_EQ(Graphics_D3D9_CheckDeviceOnActivate(), 0);
    fake_.Lost = false;
    for (size_t i = 0; i < handles.size(); ++i) {
        SCOPED_TRACE(cases[i].Create);
        EXPECT_TRUE(old[i]->Released) << "the lost device's buffer goes";
        D3D9FakeObject* now = BufferOf(handles[i]);
        ASSERT_NE(now, nullptr);
        EXPECT_NE(now, old[i]);
        EXPECT_EQ(now->Pixels, i == 1 ? otherNow : *cases[i].Data);
        EXPECT_TRUE(fake_.Called(cases[i].Create));
    }
}

TEST_F(D3D9BufferHandleRestore, ABufferTheNewDeviceRefusesIsLoggedAndTheOthersAreStillMade) {
    TestLog log("d3d9-restore-buffers");
    const std::vector<uint8_t> vertices(24, 1), indices(6, 2);
    const int vertexHandle = MakeBuffer(HANDLE_TYPE_VERTEX_BUFFER, vertices, 12);
    const int indexHandle = MakeBuffer(HANDLE_TYPE_INDEX_BUFFER, indices, 2);
    ASSERT_GE(vertexHandle, 0);
    ASSERT_GE(indexHandle, 0);
    // The restore makes the models' buffers after the handles': the first
    // buffer made is the vertex handle's.
    fake3D_.BufferFailures = 1;
    fake_.Lost = true;
    ASSERT_EQ(Graphics_D3D9_CheckDeviceOnActivate(), 0);
    fake_.Lost = false;
    EXPECT_EQ(Record(vertexHandle)->BackendArea[0], nullptr);
    EXPECT_EQ(log.Count("頂点バッファの作成に失敗しました"), 1u);
    ASSERT_NE(Record(indexHandle)->BackendArea[0], nullptr);
    EXPECT_EQ(BufferOf(indexHandle)->Pixels, indices);
    const uint8_t one[12] = {};
    EXPECT_EQ(Graphics_VertexBuffer_SetData(0, one, 1, vertexHandle), 0) << "without a buffer only the copy changes";
}

// After the end the front end's calls go to no device: the selector kept
// pointing at the ended device's table, and a back end restored on its own
// afterwards (a later test's) sent its transforms through that table.
TEST_F(D3D9FrontEndCheck, AfterTheEndNoCallReachesTheDevicesTable) {
    static int worldMatrices;
    worldMatrices = 0;
    backend_.Table.SetWorldMatrix = [](const Matrix4F*) { return ++worldMatrices, 0; };
    Matrix4F identity;
    Math_IdentityMatrixF(&identity);
    ASSERT_EQ(Graphics_Hw_SetWorldMatrix(&identity), 0);
    ASSERT_EQ(worldMatrices, 1);
    D3D9FrontEnd_ShutDown();
    EXPECT_EQ(GraphicsState.Api, GRAPHICS_API_SOFTWARE);
    Graphics_Hw_SetWorldMatrix(&identity);
    EXPECT_EQ(worldMatrices, 1);
}

// Every upload converts the image into the texture's format: a 24-bit image
// copied byte for byte into a 32-bit texture would shift every texel.
TEST_F(D3D9FrontEndCheck, AnImageOfAnotherFormatIsConvertedIntoItsTexture) {
    backend_.Table.BltImageToTexturePieces = Graphics_D3D9_BltImageToTexturePieces;
    BASEIMAGE image = {};
    ASSERT_EQ(BaseImage_CreateRgb8(4, 4, &image), 0);
    std::memset(image.Pixels, 0, size_t(image.Pitch) * 4);
    uint8_t* texel = static_cast<uint8_t*>(image.Pixels) + image.Pitch * 2 + 3 * 3;
    texel[0] = 0x10, texel[1] = 0x20, texel[2] = 0x30;  // blue, green, red
    const int graph = Graphics_Image_GraphFromBaseImageSimple(&image);
    BaseImage_Release(&image);
    ASSERT_GE(graph, 0);
    GRAPH_HANDLE* record = Graphics_GetGraphEntry(graph, nullptr);
    auto* texture = D3D9FakeOf(Graphics_D3D9_PieceObjects(&record->Shared->Pieces[0])->Texture);
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->Level0->Pitch / int32_t(texture->Level0->Width), 4) << "a 32-bit texture";
    uint32_t value = 0;
    std::memcpy(&value, &texture->Level0->Pixels[size_t(2) * size_t(texture->Level0->Pitch) + 3 * 4], 4);
    EXPECT_EQ(value & 0xFFFFFFu, 0x302010u);
    Graphics_DeleteGraphHandle(graph);
}

// The select set's 512 programs follow its table of 512 two-byte sizes: the
// first program starts at byte 1024 and each after the ones before it.
TEST_F(D3D9FrontEndCheck, TheSelectProgramsAreFoundAfterTheirTableOfSizes) {
    ASSERT_EQ(GraphicsState.ShadersUsable, 1);
    const FILTER_SHADER_CODE_SOURCE keptSource = Filter_SetShaderCodeSource(Fake11FilterShaderCode);
    for (int number : {0, 1, 255, 511}) {
        FILTER_PASS_DESC pass{};
        pass.Family = FILTER_SHADER_RGBA_MIX_PRECOMPILED;
        pass.Variant = number;
        const int handle = Filter_PassShader(GRAPHICS_API_D3D9, &pass);
        ASSERT_GE(handle, 0) << number;
        const SHADER_HANDLE* shader = Graphics_GetShaderEntry(handle, nullptr);
        ASSERT_NE(shader, nullptr);
        const std::string expected = TovixTools::Sm2_BuildBlob(TovixTools::FilterShader_RgbaMixPrecompiled(number));
        ASSERT_EQ(size_t(shader->ByteCodeBytes), expected.size()) << number;
        EXPECT_EQ(std::memcmp(shader->ByteCode, expected.data(), expected.size()), 0) << number;
        Handle_Delete(handle);
    }
    Filter_SetShaderCodeSource(keptSource);
}

}  // namespace

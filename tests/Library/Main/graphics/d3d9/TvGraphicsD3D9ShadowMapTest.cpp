// Direct3D 9 shadow maps on the recording device, the graphics system
// started on it. Nothing in the system creates shadow maps: the tests make
// the record themselves, as a game would have one, and hand it to the back
// end. Covered: the formats and objects by bit depth, a failed creation
// that keeps what it made, the map as draw screen with its own depth, its
// release while bound, a restore that makes it again, and the slots'
// constants with the register plan.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Library/Main/D3D9FakeDevice.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "Support/TestLog.h"
#include "TvGraphicsD3D9ShadowMap.h"
#include "TvGraphicsD3D9Target.h"
#include "TvHandle.h"

using namespace Tovix;

namespace {

constexpr int D9S_WIDTH = 320, D9S_HEIGHT = 240;
constexpr int D9S_PIXEL_FLOATS = 3;  // the stand-in's constant kinds: pixel floats
constexpr int D9S_VERTEX_FLOATS = 0;

// The back end's entries these tests reach through the front end: start,
// end and restore, draw screens and the shadow maps' own.
GRAPHICS_BACKEND D9sTable() {
    GRAPHICS_BACKEND table{};
    table.Startup = Graphics_D3D9_Start;
    table.ShutdownDevice = Graphics_D3D9_EndGraphics;
    table.ReleaseDeviceResources = Graphics_D3D9_TearDownForRestore;
    table.SetDrawArea = Graphics_D3D9_ApplyDrawArea;
    Graphics_D3D9_FillTargetEntries(&table);
    Graphics_D3D9_FillShadowMapEntries(&table);
    return table;
}

// A creation call of the stand-in that fails, the rest as they are.
D3D9_API D9sFailingTextures;
int32_t D9sRefuseTexture(D3D9_DEVICE*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                         D3D9_TEXTURE** texture) {
    *texture = nullptr;
    return -1;
}

class D3D9ShadowMapTest : public ::testing::Test {
protected:
    D3D9FakeDevice fake_;
    GraphicsTest_BackendTable backend_{GRAPHICS_API_D3D9};
    GraphicsTest_BackendTable noD3D11_{GRAPHICS_API_D3D11};

    void SetUp() override {
        // The device offers the one-channel formats shadow maps are made in.
        fake_.TextureFormats.insert({D9FMT_L16, D9FMT_R16F, D9FMT_R32F});
        backend_.Table = D9sTable();
        noD3D11_.Table = GRAPHICS_BACKEND{};
        GraphicsTest_StartHardware(D9S_WIDTH, D9S_HEIGHT, GRAPHICS_API_D3D9);
    }
    void TearDown() override {
        Handle_DeleteAllOfType(HANDLE_TYPE_SHADOWMAP, nullptr);
        GraphicsTest_ShutDown();
        D3D9Objects = D3D9_DEVICE_OBJECTS{};
        std::memset(&D3D9State, 0, sizeof D3D9State);
    }
    // The record as a game would have one; -1 when the device makes nothing.
    static int MakeShadowMap(int width, int height, int bits, int precise = 0) {
        const int handle = Handle_Add(HANDLE_TYPE_SHADOWMAP, 0, -1);
        SHADOWMAP_HANDLE* record = Record(handle);
        if (record == nullptr) return -1;
        record->Width = width;
        record->Height = height;
        record->BitDepth = bits;
        record->FormatVariant = precise;
        if (Graphics_D3D9_ShadowMap_Create(record, nullptr) == 0) return handle;
        Handle_Delete(handle);
        return -1;
    }
    static SHADOWMAP_HANDLE* Record(int handle) { return Graphics_GetShadowMapEntry(handle, nullptr); }
    static D3D9_SHADOWMAP_SURFACE* Objects(int handle) { return Graphics_D3D9_ShadowMapObjects(Record(handle)); }
    // A float register of the device as the stand-in received it.
    float DeviceFloat(int kind, int reg, int lane) const {
        float value = 0.0f;
        std::memcpy(&value, fake_.Constants[kind].data() + size_t(reg) * 16 + size_t(lane) * 4, sizeof value);
        return value;
    }
};

TEST_F(D3D9ShadowMapTest, TheBitDepthChoosesTheFormatsOfItsObjects) {
    const struct {
        int Bits, Precise, Kind, DepthKind;
    } cases[] = {{16, 0, 42, 0}, {16, 1, 43, 0}, {32, 0, 44, 2}, {24, 1, 44, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Bits) + (c.Precise ? " bits, precise" : " bits"));
        const int live = fake_.LiveObjects();
        fake_.Calls.clear();
        const int handle = MakeShadowMap(128, 64, c.Bits, c.Precise);
        ASSERT_GE(handle, 0);
        const D3D9_SHADOWMAP_SURFACE* objects = Objects(handle);
        ASSERT_NE(objects->Surface, nullptr);
        const uint32_t format = D3D9Objects.TextureFormats[c.Kind];
        EXPECT_TRUE(fake_.Called("CreateDepthStencilSurface 128x64 format " +
                                 std::to_string(D3D9Objects.DepthFormats[c.DepthKind])));
        EXPECT_TRUE(fake_.Called("CreateTexture 128x64 usage 1 format " + std::to_string(format) + " pool 0"))
            << "one level, drawn into, in the default pool";
        EXPECT_EQ(fake_.LiveObjects(), live + 2);
        ASSERT_EQ(Handle_Delete(handle), 0);
        EXPECT_EQ(fake_.LiveObjects(), live) << "the handle takes its objects with it";
    }
}

TEST_F(D3D9ShadowMapTest, AFailedCreationLogsAndKeepsWhatItMade) {
    TestLog log("d3d9-shadow-map");
    const uint32_t kept = D3D9Objects.TextureFormats[44];
    D3D9Objects.TextureFormats[44] = 0;
    EXPECT_EQ(MakeShadowMap(32, 32, 32), -1);
    D3D9Objects.TextureFormats[44] = kept;
    EXPECT_NE(log.Text().find("シャドウマップデータ用のフォーマットで作成できるテクスチャフォーマットがありませんでした"),
              std::string::npos);

    D9sFailingTextures = *D3D9Api_Get();
    D9sFailingTextures.CreateTexture = D9sRefuseTexture;
    const D3D9_API* real = D3D9Api_Install(&D9sFailingTextures);
    const int handle = Handle_Add(HANDLE_TYPE_SHADOWMAP, 0, -1);
    SHADOWMAP_HANDLE* record = Record(handle);
    record->Width = record->Height = 64;
    record->BitDepth = 16;
    EXPECT_EQ(Graphics_D3D9_ShadowMap_Create(record, nullptr), -1);
    D3D9Api_Install(real);
    EXPECT_NE(log.Text().find("シャドウマップ用テクスチャの作成に失敗しました"), std::string::npos);
    void* const depth = Objects(handle)->Depth;
    ASSERT_NE(depth, nullptr) << "the depth surface made before stays";
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_D3D9_ShadowMap_Create(record, nullptr), 0);
    EXPECT_FALSE(fake_.Called("CreateDepthStencilSurface")) << "only what is missing is made";
    EXPECT_EQ(Objects(handle)->Depth, depth);
    EXPECT_NE(Objects(handle)->Surface, nullptr);
}

// Drawn into as the draw screen: its surface with its own depth; released
// while bound, the screen takes its place and nothing of it stays bound.
TEST_F(D3D9ShadowMapTest, AShadowMapIsDrawnIntoWithItsOwnDepthAndLeavesTheDeviceWithItsHandle) {
    const int live = fake_.LiveObjects();
    const int handle = MakeShadowMap(512, 512, 16);
    ASSERT_GE(handle, 0);
    const D3D9_SHADOWMAP_SURFACE objects = *Objects(handle);
    GraphicsState.Draw.RenderTargets[0] = handle;
    ASSERT_EQ(Graphics_D3D9_SetDrawScreen(handle, 0, 0, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(D3D9State.RenderTargets[0], objects.Surface);
    EXPECT_EQ(fake_.DepthStencil, objects.Depth) << "its own depth, though larger than the screen's";
    // A clear empties the map, not the screen.
    GraphicsState.Draw.DrawWidth = GraphicsState.Draw.DrawHeight = 512;
    ASSERT_EQ(Graphics_D3D9_ClearDrawScreen(nullptr), 0);
    EXPECT_EQ(D3D9State.RenderTargets[0], objects.Surface);
    EXPECT_TRUE(fake_.Called("Clear 2")) << "and its depth";
    // Read as an input by a draw elsewhere: it leaves that too.
    Graphics_D3D9_StateCache_SetTexture(9, D3D9_AsBaseTexture(objects.Texture));

    ASSERT_EQ(Handle_Delete(handle), 0);
    EXPECT_EQ(fake_.LiveObjects(), live);
    void* const screen = D3D9Objects.SubBackBuffer != nullptr ? D3D9Objects.SubBackBuffer : D3D9Objects.BackBuffer;
    EXPECT_EQ(D3D9State.RenderTargets[0], screen);
    EXPECT_EQ(fake_.DepthStencil, D3D9Objects.DepthSurface);
    EXPECT_EQ(D3D9State.Textures[9], nullptr);
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
}

// A draw derives its blend with the slots' maps on samplers 8-10, clamped
// and filtered linearly; an empty slot and the map being drawn into stay
// unbound.
TEST_F(D3D9ShadowMapTest, TheSlotsMapsAreBoundToSamplersEightToTenByTheBlendDerivation) {
    const int first = MakeShadowMap(64, 64, 32), third = MakeShadowMap(32, 32, 16);
    ASSERT_GE(first, 0);
    ASSERT_GE(third, 0);
    GraphicsState.Draw.ShadowMaps[0] = first;
    GraphicsState.Draw.ShadowMaps[2] = third;
    GraphicsState.Draw.ShadowMapCount = 2;
    Graphics_D3D9_StateCache_SetTexture(9, D3D9_AsBaseTexture(Objects(first)->Texture));  // left from earlier
    ASSERT_EQ(Graphics_D3D9_DrawFilledRect(0, 0, 8, 8, 0xFFFFFFFFu), 0);
    EXPECT_EQ(D3D9State.Textures[8], D3D9_AsBaseTexture(Objects(first)->Texture));
    EXPECT_EQ(D3D9State.Textures[9], nullptr) << "an empty slot";
    EXPECT_EQ(D3D9State.Textures[10], D3D9_AsBaseTexture(Objects(third)->Texture));
    for (uint32_t sampler : {8u, 10u}) {
        for (uint32_t address : {D9SAMP_ADDRESSU, D9SAMP_ADDRESSV, D9SAMP_ADDRESSW})
            EXPECT_EQ(D3D9State.SamplerStates[sampler][address], 3u) << sampler << " clamps " << address;
        for (uint32_t filter : {D9SAMP_MAGFILTER, D9SAMP_MINFILTER, D9SAMP_MIPFILTER})
            EXPECT_EQ(D3D9State.SamplerStates[sampler][filter], D9TEXF_LINEAR) << sampler << " filter " << filter;
    }
    EXPECT_EQ(D3D9State.FilterMode, D3D9_FILTER_MODE_PER_SAMPLER) << "the next filter mode is sent whole";

    // Drawing into the first map: it is no input of its own draws.
    GraphicsState.Draw.RenderTargets[0] = first;
    ASSERT_EQ(Graphics_D3D9_SetDrawScreen(first, 0, 0, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(Graphics_D3D9_DrawFilledRect(0, 0, 8, 8, 0xFFFFFFFFu), 0);
    EXPECT_EQ(D3D9State.Textures[8], nullptr);
    EXPECT_EQ(D3D9State.Textures[10], D3D9_AsBaseTexture(Objects(third)->Texture));
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    GraphicsState.Draw.ShadowMaps[0] = GraphicsState.Draw.ShadowMaps[2] = 0;
    GraphicsState.Draw.ShadowMapCount = 0;
}

TEST_F(D3D9ShadowMapTest, ARestoreMakesTheShadowMapAgain) {
    const int handle = MakeShadowMap(64, 64, 32);
    ASSERT_GE(handle, 0);
    void* const before = Objects(handle)->Texture;
    ASSERT_EQ(Graphics_D3D9_RestoreOrChangeGraphMode(0, -1, -1, -1, -1), 0);
    const D3D9_SHADOWMAP_SURFACE* after = Objects(handle);
    ASSERT_NE(after->Texture, nullptr);
    EXPECT_NE(after->Texture, before);
    EXPECT_NE(after->Surface, nullptr);
    EXPECT_NE(after->Depth, nullptr);
}

TEST_F(D3D9ShadowMapTest, TheSlotsConstantsFollowTheirMapsAndTheLightsThatCastIntoThem) {
    Graphics_Light_CreateDirectional({0.0f, -1.0f, 0.0f});
    Graphics_Light_CreateDirectional({1.0f, 0.0f, 0.0f});
    ASSERT_EQ(Graphics_Light_ApplyToDevice(), 0);
    const LIGHT_TABLE& lights = GraphicsState.Lights;
    ASSERT_GE(lights.DeviceLightCount, 2);
    lights.Slots[lights.EnabledOrder[1]]->ShadowMapExcluded[1] = 1;
    const int handle = MakeShadowMap(64, 64, 32);
    ASSERT_GE(handle, 0);
    SHADOWMAP_HANDLE* record = Record(handle);
    record->Bias[0] = 0.25f;
    record->Bias[1] = 0.5f;
    for (int i = 0; i < 16; ++i) record->LightViewProjection.m[i / 4][i % 4] = float(i);
    GraphicsState.Draw.ShadowMaps[1] = handle;
    GraphicsState.Draw.ShadowMapCount = 1;
    Graphics_Hw_UpdateShadowMapConstants();
    Graphics_Hw_UpdateShadowMapMatrices();

    // One block of 16 floats from register 23: five a slot.
    const auto param = [&](int at) { return DeviceFloat(D9S_PIXEL_FLOATS, D3D9_SHADOW_PARAM_REGISTER + at / 4, at % 4); };
    const float none[5] = {1.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    const float slot1[5] = {0.25f, 0.5f, 1.0f, 0.0f, 1.0f};  // the second light casts none into it
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(param(i), none[i]) << "slot 0 is empty, float " << i;
        EXPECT_EQ(param(5 + i), slot1[i]) << "slot 1, float " << i;
        EXPECT_EQ(param(10 + i), none[i]) << "slot 2 is empty, float " << i;
    }
    EXPECT_EQ(param(15), 0.0f);
    EXPECT_EQ(D3D9Constants.Used[D9S_PIXEL_FLOATS][D3D9_CONST_AREA_LIBRARY][18], 0)
        << "light 3's pixel block stays its own";
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            EXPECT_EQ(DeviceFloat(D9S_VERTEX_FLOATS, D3D9_SHADOW_MATRIX_REGISTER + 4 + row, column),
                      float(column * 4 + row))
                << "transposed";
            EXPECT_EQ(DeviceFloat(D9S_VERTEX_FLOATS, D3D9_SHADOW_MATRIX_REGISTER + row, column),
                      column == 3 ? -1.0f : 0.0f)
                << "no map: behind the light";
        }
    }

    // Deleting the map empties its slot and its constants with it.
    ASSERT_EQ(Handle_Delete(handle), 0);
    EXPECT_EQ(GraphicsState.Draw.ShadowMaps[1], 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(param(5 + i), none[i]) << "float " << i;
    EXPECT_EQ(DeviceFloat(D9S_VERTEX_FLOATS, D3D9_SHADOW_MATRIX_REGISTER + 4 + 3, 3), -1.0f);
}

}  // namespace

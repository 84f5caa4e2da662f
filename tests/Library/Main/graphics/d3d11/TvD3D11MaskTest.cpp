// The Direct3D 11 mask screen on the stand-in: drawing goes into the work
// layer while masking is on, a masked draw ends in one copy through the mask
// shader onto the real target, the mask bytes reach the image texture, and
// the screen grows and goes without leaving an object behind.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Library/Main/D3D11FakeGraphics.h"
#include "TvShaderArchive.h"
#include "TvShaderArchive3D.h"

using namespace Tovix;

namespace {

class D3D11MaskFakeTest : public D3D11FakeGraphicsTest {
protected:
    void SetUp() override { StartD3D11(160, 120); }
    static D3D11_TEXTURE2D* BoundTarget() { return D3D11DeviceState.Targets[0]; }
};

TEST_F(D3D11MaskFakeTest, MaskedDrawsGoIntoTheLayerAndBackThroughTheMask) {
    D3D11_TEXTURE2D* screen = BoundTarget();
    ASSERT_EQ(screen, D3D11State.Main.SubTexture);
    const int textures = Fake11CallCount("CreateTexture2D");
    ASSERT_EQ(Mask_CreateScreen(), 0);
    EXPECT_EQ(Fake11CallCount("CreateTexture2D"), textures + 2) << "the mask image and the work layer";
    D3D11_TEXTURE2D* layer = BoundTarget();
    ASSERT_NE(layer, nullptr);
    EXPECT_NE(layer, screen);
    EXPECT_EQ(Fake11Desc(layer).Width, 160u);
    // The mask bytes: hidden on the left half, then a rectangle of them
    // sent again after a change.
    ASSERT_EQ(Mask_FillScreen(0), 0);
    for (int y = 0; y < 120; ++y) std::memset(GraphicsState.Mask.Buffer + y * GraphicsState.Mask.Pitch, 0xFF, 80);
    const int updates = Fake11CallCount("UpdateSubresource 0");
    const int32_t rect[4] = {0, 0, 80, 120};
    ASSERT_EQ(Mask_Hw_UpdateMaskTexture(rect), 0);
    EXPECT_EQ(Fake11CallCount("UpdateSubresource 0"), updates + 1);
    // One masked rectangle: its pixels are copied into the layer first, the
    // rectangle drawn there, then one draw with the mask shader onto the
    // screen.
    Fake11.Calls.clear();
    const auto draws = DrawsOf([] { return Graphics_DrawShape_Rect(10, 10, 100, 50, 0xFF0000, 1); });
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].Stride, 20u) << "the rectangle, into the layer";
    EXPECT_EQ(draws[1].Topology, D3D11_TOPOLOGY_TRIANGLE_STRIP) << "the copy through the mask";
    EXPECT_EQ(Fake11CallCount("CopySubresourceRegion 0 0"), 1) << "the screen's rectangle into the layer";
    EXPECT_EQ(BoundTarget(), layer) << "the copy puts the layer back";
    // Masking off: drawing goes to the screen again.
    ASSERT_EQ(Mask_EnableMasking(0), 0);
    EXPECT_EQ(BoundTarget(), screen);
    ASSERT_EQ(Mask_EnableMasking(1), 0);
    EXPECT_EQ(BoundTarget(), layer);
    ASSERT_EQ(Mask_DeleteScreen(), 0);
    EXPECT_EQ(BoundTarget(), screen);
}

TEST_F(D3D11MaskFakeTest, AGrowingScreenKeepsItsLayerAndAMissingFormatRefuses) {
    ASSERT_EQ(Mask_CreateScreen(), 0);
    const int live = Fake11.LiveObjects;
    ASSERT_EQ(Mask_CreateScreenBuffers(1, 200, 150), 0);
    D3D11_TEXTURE2D* grown = BoundTarget();
    EXPECT_EQ(Fake11Desc(grown).Width, 200u);
    EXPECT_EQ(Fake11Desc(grown).Height, 150u);
    EXPECT_EQ(Fake11.LiveObjects, live) << "the old layer and image went";
    ASSERT_EQ(Mask_DeleteScreen(), 0);
    // Without a one-channel format there is no mask screen on the device.
    const uint32_t kept = D3D11State.TextureFormats[D3D11_ROW_MASK];
    D3D11State.TextureFormats[D3D11_ROW_MASK] = 0;
    EXPECT_EQ(Mask_CreateScreen(), -1);
    D3D11State.TextureFormats[D3D11_ROW_MASK] = kept;
    Mask_DeleteScreen();
}

// After the device is made again the mask screen comes back with it:
// drawing goes into a new layer and ends through the mask as before.
TEST_F(D3D11MaskFakeTest, TheMaskScreenComesBackWithARecreatedDevice) {
    ASSERT_EQ(Mask_CreateScreen(), 0);
    ASSERT_EQ(Mask_EnableMasking(1), 0);
    GraphicsState.Draw.FogColor = 0x00FF0000u;
    ASSERT_EQ(Graphics_RestoreGraphicsSystem(), 0);
    ASSERT_NE(D3D11Objects.Context, nullptr);
    // The new device's state starts from the defaults and takes the front
    // end's settings again.
    EXPECT_EQ(D3D11DeviceState.Rasterizer.FillMode, uint32_t(D3D11_FILL_SOLID_));
    EXPECT_EQ(D3D11Shaders.Common[D3D11_CB_PIXEL]->Data[SHADER_3D_FOG_COLOUR_RED_FLOAT], 1.0f);
    D3D11_TEXTURE2D* layer = BoundTarget();
    ASSERT_NE(layer, nullptr);
    EXPECT_NE(layer, D3D11State.Main.SubTexture) << "masking is still on: the layer is the target";
    EXPECT_EQ(Fake11Desc(layer).Width, 160u);
    const auto draws = DrawsOf([] { return Graphics_DrawShape_Rect(10, 10, 100, 50, 0xFF0000, 1); });
    ASSERT_EQ(draws.size(), 2u) << "the rectangle into the layer, then the copy through the mask";
    EXPECT_EQ(draws[1].Topology, D3D11_TOPOLOGY_TRIANGLE_STRIP);
    ASSERT_EQ(Mask_EnableMasking(0), 0);
    EXPECT_EQ(BoundTarget(), D3D11State.Main.SubTexture);
    ASSERT_EQ(Mask_DeleteScreen(), 0);
}

}  // namespace

namespace {

// The device objects of shader and buffer handles (the front end makes no
// such handles yet: the records are built here as its callbacks would).
class D3D11HandleObjectsFakeTest : public D3D11FakeGraphicsTest {
protected:
    void SetUp() override { StartD3D11(64, 48); }
};

TEST_F(D3D11HandleObjectsFakeTest, AShaderHandleOwnsItsObjectAndACopyOfItsCode) {
    SHADER_HANDLE shader{};
    shader.BackendData = shader.BackendArea;
    const uint8_t* code = D3D11Shaders.Code[SHADER_D3D11_COPY_PIXEL];
    const int bytes = int(D3D11Shaders.CodeBytes[SHADER_D3D11_COPY_PIXEL]);
    const int live = Fake11.LiveObjects;
    EXPECT_EQ(Graphics_Hw_CreateShader(&shader, 3, code, bytes, 0, nullptr), -1) << "no fourth kind";
    ASSERT_EQ(Graphics_Hw_CreateShader(&shader, 1, code, bytes, 0, nullptr), 0);
    EXPECT_EQ(Fake11.LiveObjects, live + 1);
    ASSERT_NE(shader.ByteCode, nullptr);
    EXPECT_NE(shader.ByteCode, code);
    EXPECT_EQ(std::memcmp(shader.ByteCode, code, size_t(bytes)), 0);
    // Bound when it goes: the cache lets go of it too.
    auto* object = static_cast<D3D11_PIXEL_SHADER*>(shader.BackendArea[0]);
    ASSERT_EQ(Graphics_D3D11_StateCache_BindPixelShader(object, 0), 0);
    ASSERT_EQ(Graphics_Hw_ReleaseShader(&shader), 0);
    EXPECT_EQ(D3D11DeviceState.PixelShader, nullptr);
    EXPECT_EQ(shader.ByteCode, nullptr);
    EXPECT_EQ(Fake11.LiveObjects, live);
    // The next draw chooses its shader again.
    D3D11DrawSetting.ShaderChoicePending = 0;
    ASSERT_EQ(Graphics_Hw_RefreshShaderUse(), 0);
    EXPECT_EQ(D3D11DrawSetting.ShaderChoicePending, 1);
}

TEST_F(D3D11HandleObjectsFakeTest, BufferHandlesTakeRangesInsideThemAndConstantBuffersGo) {
    GRAPHICS_BUFFER_HANDLE buffer{};
    buffer.BackendData = buffer.BackendArea;
    buffer.ElementBytes = 4;
    buffer.ElementCount = 8;
    const uint32_t values[3] = {11, 22, 33};
    EXPECT_EQ(Graphics_Hw_UpdateVertexBuffer(&buffer, 0, values, 3), -1) << "no device buffer yet";
    const D3D11_BUFFER_DESC_ desc = {32, D3D11_USAGE_DEFAULT_, D3D11_BIND_VERTEX_BUFFER_, 0, 0, 0};
    D3D11_BUFFER* device = nullptr;
    ASSERT_EQ(D3D11Api_DevCreateBuffer(&desc, nullptr, &device), 0);
    buffer.BackendArea[0] = device;
    EXPECT_EQ(Graphics_Hw_UpdateIndexBuffer(&buffer, 6, values, 3), -1) << "past the end";
    EXPECT_EQ(Graphics_Hw_UpdateIndexBuffer(&buffer, -1, values, 1), -1);
    ASSERT_EQ(Graphics_Hw_UpdateVertexBuffer(&buffer, 5, values, 3), 0);
    std::vector<uint8_t>& bytes = Fake11Pixels(reinterpret_cast<D3D11_TEXTURE2D*>(device));
    uint32_t stored[3];
    std::memcpy(stored, bytes.data() + 20, sizeof stored);
    EXPECT_EQ(stored[0], 11u);
    EXPECT_EQ(stored[2], 33u);
    const int live = Fake11.LiveObjects;
    ASSERT_EQ(Graphics_Hw_ReleaseVertexOrIndexBuffer(&buffer), 0);
    EXPECT_EQ(buffer.BackendArea[0], nullptr);
    EXPECT_EQ(Fake11.LiveObjects, live - 1);
    SHADER_CONSTANT_BUFFER_HANDLE constants{};
    constants.BackendData = constants.BackendArea;
    constants.BackendArea[0] = Graphics_D3D11_ConstantBuffer_Create(64, nullptr);
    ASSERT_NE(constants.BackendArea[0], nullptr);
    ASSERT_EQ(Graphics_Hw_ReleaseConstantBuffer(&constants), 0);
    EXPECT_EQ(constants.BackendArea[0], nullptr);
    EXPECT_EQ(Fake11.LiveObjects, live - 1) << "the constant buffer went as well";
}

}  // namespace

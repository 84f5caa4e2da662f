// A shadow map on the real Direct3D 9 device (wined3d under Wine) as the
// draw screen: made through the back end from a record of the test's own
// (nothing in the library creates shadow maps), cleared and drawn into, read
// back from its one-channel float texture, and deleted while bound, after
// which the screen draws again. (Which depth surface goes with it is checked
// on the recording device: wined3d draws 2D as well beside a depth surface
// that does not fit.)
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DeviceSceneWin.h"
#include "TvGraphicsD3D9ShadowMap.h"
#include "TvGraphicsD3D9Target.h"
#include "TvHandle.h"

using namespace Tovix;

namespace {

constexpr int D9SW_SIDE = 64;

class D3D9ShadowMapWin : public DeviceSceneTest {};

// The first channel of each texel of a 32-bit float surface drawn into.
std::vector<float> D9swReadFloats(D3D9_SURFACE* surface) {
    const D3D9_API* api = D3D9Api_Get();
    D3D9_SURFACE* copy = nullptr;
    if (api->CreateOffscreenPlainSurface(D3D9Objects.Device, D9SW_SIDE, D9SW_SIDE, D9FMT_R32F, D9POOL_SYSTEMMEM,
                                         &copy) < 0)
        return {};
    std::vector<float> texels;
    D3D9_LOCKED_RECT locked{};
    if (api->GetRenderTargetData(D3D9Objects.Device, surface, copy) >= 0 &&
        api->SurfLockRect(copy, &locked, nullptr, 0) >= 0) {
        for (int y = 0; y < D9SW_SIDE; ++y) {
            const auto* row = reinterpret_cast<const float*>(static_cast<const uint8_t*>(locked.Bits) +
                                                             ptrdiff_t(y) * locked.Pitch);
            texels.insert(texels.end(), row, row + D9SW_SIDE);
        }
        api->SurfUnlockRect(copy);
    }
    api->Release(copy);
    return texels;
}

TEST_F(D3D9ShadowMapWin, AShadowMapCanBeTheDrawScreen) {
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    ASSERT_EQ(D3D9Objects.TextureFormats[44], uint32_t(D9FMT_R32F)) << "the 32-bit kind's format on this device";
    const int handle = Handle_Add(HANDLE_TYPE_SHADOWMAP, 0, -1);
    SHADOWMAP_HANDLE* record = Graphics_GetShadowMapEntry(handle, nullptr);
    ASSERT_NE(record, nullptr);
    record->Width = record->Height = D9SW_SIDE;
    record->BitDepth = 32;
    ASSERT_EQ(Graphics_D3D9_ShadowMap_Create(record, nullptr), 0);
    const D3D9_SHADOWMAP_SURFACE objects = *Graphics_D3D9_ShadowMapObjects(record);

    // Drawn into: cleared (colour and its depth), then its left half filled.
    // The front end has no step that selects a shadow map yet: the test
    // sets what it would, the target and its size.
    GraphicsState.Draw.RenderTargets[0] = handle;
    GraphicsState.Draw.DrawWidth = GraphicsState.Draw.DrawHeight = D9SW_SIDE;
    ASSERT_EQ(Graphics_D3D9_SetDrawScreen(handle, 0, 0, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(D3D9State.RenderTargets[0], objects.Surface);
    ASSERT_EQ(Graphics_SetClipArea(0, 0, D9SW_SIDE, D9SW_SIDE), 0);
    EXPECT_EQ(Graphics_D3D9_ClearDrawScreen(nullptr), 0);
    EXPECT_EQ(Graphics_DrawShape_Rect(0, 0, D9SW_SIDE / 2, D9SW_SIDE, ColorCode_FromRgb(255, 128, 0), 1), 0);
    ASSERT_EQ(Graphics_D3D9_FlushVertexBatch(0), 0);
    const std::vector<float> texels = D9swReadFloats(objects.Surface);
    ASSERT_EQ(texels.size(), size_t(D9SW_SIDE * D9SW_SIDE));
    int wrong = 0;
    for (int i = 0; i < D9SW_SIDE * D9SW_SIDE; ++i) {
        const float expected = i % D9SW_SIDE < D9SW_SIDE / 2 ? 1.0f : 0.0f;
        wrong += texels[size_t(i)] == expected ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0) << "the red channel lands in the float texel; the cleared half stays 0";

    // Deleted while bound: the screen is the target again and draws.
    ASSERT_EQ(Handle_Delete(handle), 0);
    EXPECT_NE(D3D9State.RenderTargets[0], objects.Surface);
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    Graphics_DrawShape_Rect(10, 10, 20, 20, ColorCode_FromRgb(40, 200, 160), 1);
    const std::vector<uint32_t> screen = DeviceScene_ReadBack();
    ASSERT_FALSE(screen.empty());
    EXPECT_EQ(screen[size_t(15 * DEVICE_SCENE_WIDTH + 15)], 0x28C8A0u);
}

}  // namespace

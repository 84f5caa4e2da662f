// Fog, lights and material in the Direct3D 11 back end's lighting constants,
// on the stand-in.
#include <gtest/gtest.h>

#include <cmath>

#include "Library/Main/D3D11FakeGraphics.h"

using namespace Tovix;

namespace {

// Sends fog, light and material settings through the back end and reads back the floats of its
// lighting constant buffer. In that buffer each light has a block of 28 floats, and material, fog
// and global ambient values follow after them. The tests check values computed on the way in, such
// as the fog ramp and light ambient times material ambient, and that the fog colour goes to the
// pixel buffer instead.
class D3D11LightingFakeTest : public D3D11FakeGraphicsTest {
protected:
    void SetUp() override { StartD3D11(64, 48); }
    static const float* LightingFloats() { return D3D11Shaders.Common[D3D11_CB_LIGHTING]->Data; }
};

TEST_F(D3D11LightingFakeTest, FogWithoutARangeStaysFiniteAndTheAmbientColourIsSplit) {
    ASSERT_EQ(Graphics_D3D11_SetFogStartEnd_PF(10.0f, 30.0f), 0);
    // The pair is end / (end - start) and -1 / (end - start), so 1.5 - 0.05 * z gives 1 at the
    // start, 10, and 0 at the end, 30.
    EXPECT_FLOAT_EQ(LightingFloats()[184], 30.0f / 20.0f);
    EXPECT_FLOAT_EQ(LightingFloats()[185], -1.0f / 20.0f);
    // Start equal to end would make that divisor 0, so only finiteness is checked here.
    ASSERT_EQ(Graphics_D3D11_SetFogStartEnd_PF(50.0f, 50.0f), 0);
    EXPECT_TRUE(std::isfinite(LightingFloats()[184]));
    EXPECT_TRUE(std::isfinite(LightingFloats()[185]));
    ASSERT_EQ(Graphics_D3D11_SetGlobalAmbient_PF(0x00FF8000u), 0);
    EXPECT_FLOAT_EQ(LightingFloats()[188], 1.0f);
    EXPECT_FLOAT_EQ(LightingFloats()[189], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(LightingFloats()[190], 0.0f);
    EXPECT_FLOAT_EQ(LightingFloats()[191], 1.0f);
}

TEST_F(D3D11LightingFakeTest, LightsTakeTheMaterialsAmbientAndTheHighestWalksDown) {
    LIGHT_DESC light{};
    light.Type = 3;
    light.Ambient[0] = light.Ambient[1] = light.Ambient[2] = light.Ambient[3] = 0.5f;
    light.Diffuse[0] = 1.0f;
    light.Direction[2] = 1.0f;
    MATERIAL_PARAMS material{};
    material.Ambient[0] = material.Ambient[1] = material.Ambient[2] = material.Ambient[3] = 0.5f;
    material.Emissive[1] = 0.25f;
    ASSERT_EQ(Graphics_D3D11_StateCache_SetMaterialParam(material), 0);
    EXPECT_FLOAT_EQ(LightingFloats()[180], 9.99999996e-12f) << "a power of 0";
    EXPECT_FLOAT_EQ(LightingFloats()[177], 0.25f) << "no ambient light: the emission";
    // Lights 2 and 5 leave gaps, which the walk down from the highest light has to cross.
    for (int index : {2, 5}) {
        ASSERT_EQ(Graphics_D3D11_SetLightParam_PF(index, &light), 0);
        ASSERT_EQ(Graphics_D3D11_EnableLight_PF(index, 1), 0);
    }
    EXPECT_FLOAT_EQ(LightingFloats()[2 * 28 + 20], 0.25f) << "light ambient x material ambient";
    EXPECT_FLOAT_EQ(LightingFloats()[5 * 28 + 12], 1.0f);
    // A seventh block would start at 6 * 28 = 168 and run over the material, fog and ambient
    // floats.
    EXPECT_EQ(Graphics_D3D11_EnableLight_PF(6, 1), -1);
    // Switching off the highest, then the next: the lights above 0 that
    // are off are walked past.
    ASSERT_EQ(Graphics_D3D11_EnableLight_PF(5, 0), 0);
    ASSERT_EQ(Graphics_D3D11_EnableLight_PF(2, 0), 0);
    light.Ambient[0] = 1.0f;
    ASSERT_EQ(Graphics_D3D11_SetLightParam_PF(2, &light), 0);
    // With the light on, this would be 1.0 x 0.5 = 0.5.
    EXPECT_FLOAT_EQ(LightingFloats()[2 * 28 + 20], 1.0f) << "a light that is off keeps its own ambient";
}

// The front end's fog colour reaches the pixel buffer's free units, not the
// global ambient (which the table once took it for).
TEST_F(D3D11LightingFakeTest, TheFogColourFillsThePixelBuffersFreeUnits) {
    ASSERT_EQ(Graphics_D3D11_SetGlobalAmbient_PF(0x00102030u), 0);
    ASSERT_EQ(Graphics_Hw_SetFogColor(0x00FF8040u), 0);
    const float* pixel = D3D11Shaders.Common[D3D11_CB_PIXEL]->Data;
    EXPECT_FLOAT_EQ(pixel[6], 1.0f);
    EXPECT_FLOAT_EQ(pixel[7], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(pixel[10], 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(LightingFloats()[188], 16.0f / 255.0f) << "the ambient stays";
}

}  // namespace

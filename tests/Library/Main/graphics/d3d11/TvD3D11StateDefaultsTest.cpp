// The Direct3D 11 state cache's defaults on the stand-in: what the device
// set-up leaves in the front end's own settings.
#include <gtest/gtest.h>

#include "Library/Main/D3D11FakeGraphics.h"

using namespace Tovix;

namespace {

class D3D11StateDefaultsFakeTest : public D3D11FakeGraphicsTest {
protected:
    void SetUp() override { StartD3D11(160, 120); }
};

constexpr int32_t FRONT_WRAP = 1, FRONT_MIRROR = 2, FRONT_CLAMP = 3;

// An address mode the front end holds as 0 (never set) becomes clamp, the
// mode the samplers start with; a set mode stays as it is.
TEST_F(D3D11StateDefaultsFakeTest, UnsetSamplerAddressesOfTheFrontEndBecomeClamp) {
    DRAW_SETTINGS& draw = GraphicsState.Draw;
    const struct {
        int32_t* Mode;
        int32_t Before, After;
    } cases[] = {
        {&draw.AddressU[0], 0, FRONT_CLAMP},     {&draw.AddressV[5], 0, FRONT_CLAMP},
        {&draw.AddressW[15], 0, FRONT_CLAMP},    {&draw.AddressU[7], FRONT_WRAP, FRONT_WRAP},
        {&draw.AddressV[7], FRONT_MIRROR, FRONT_MIRROR}, {&draw.AddressW[3], FRONT_CLAMP, FRONT_CLAMP},
    };
    for (const auto& c : cases) *c.Mode = c.Before;
    ASSERT_EQ(Graphics_D3D11_StateCache_InitDefaults(), 0);
    for (const auto& c : cases) EXPECT_EQ(*c.Mode, c.After) << "set to " << c.Before;
    for (int i = 0; i < GRAPHICS_SAMPLER_STAGES; ++i) {
        EXPECT_NE(draw.AddressU[i], 0) << i;
        EXPECT_NE(draw.AddressV[i], 0) << i;
        EXPECT_NE(draw.AddressW[i], 0) << i;
    }
}

}  // namespace

// The Direct3D 9 state cache's 3D setters on the recording device: the view
// and world matrices, the lights, the material, the ambient light and the
// colour sources also reach the library's shader constants (a user's shader
// reads them there), the texture-coordinate indices go back to one set per
// stage, and a restored device is given the 3D state the front end will not
// send again by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Library/Main/D3D9BackEndFixture.h"
#include "Library/Main/D3D9FakeDevice3D.h"
#include "TvGraphicsD3D9State3D.h"
#include "TvMath.h"

using namespace Tovix;

namespace {

constexpr int VF = D3D9_CONST_VERTEX_FLOAT, PF = D3D9_CONST_PIXEL_FLOAT, VB = D3D9_CONST_VERTEX_BOOL;

class D3D9LightCheck : public D3D9BackEndFixture {
protected:
    void SetUp() override {
        D3D9BackEndFixture::SetUp();
        Graphics_D3D9_State3D_Reset();
        keptTransform_ = GraphicsState.Draw.Transform;
        Math_IdentityMatrixF(&GraphicsState.Draw.Transform.ViewF);
    }
    void TearDown() override {
        D3D9BackEndFixture::TearDown();
        Graphics_D3D9_State3D_Reset();
        GraphicsState.Draw.Transform = keptTransform_;
    }
    void StartWithShaders() {
        ASSERT_EQ(Start(), 0);
        ASSERT_EQ(GraphicsState.ShadersUsable, 1);
    }
    int DeviceBool(int reg) const {
        int32_t value;
        std::memcpy(&value, fake_.Constants[VB].data() + reg * 4, 4);
        return value;
    }
    static Matrix4F Numbered() {
        Matrix4F m;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) m.m[r][c] = float(r * 4 + c + 1);
        return m;
    }
    static LIGHT_DESC Spot() {
        LIGHT_DESC light{};
        light.Type = 2;
        const float diffuse[4] = {0.5f, 0.25f, 1.0f, 1.0f}, ambient[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        std::memcpy(light.Diffuse, diffuse, sizeof diffuse);
        std::memcpy(light.Ambient, ambient, sizeof ambient);
        light.Position[0] = 1.0f;
        light.Direction[2] = 1.0f;
        light.Range = 3.0f;
        light.Theta = light.Phi = 1.0f;  // no fall-off band
        return light;
    }
    static D3D9_MATERIAL Material() {
        D3D9_MATERIAL m{};
        const float ambient[4] = {0.5f, 1.0f, 0.0f, 1.0f}, emissive[4] = {0.25f, 0.0f, 0.0f, 0.0f};
        std::memcpy(m.Ambient, ambient, sizeof ambient);
        std::memcpy(m.Emissive, emissive, sizeof emissive);
        m.Diffuse[0] = 0.75f;
        m.Power = 8.0f;
        return m;
    }

    D3D9FakeDevice3D fake3D_;
    GRAPHICS_TRANSFORM keptTransform_{};
};

// Registers hold the matrices' columns: a shader takes dot(register, p).
TEST_F(D3D9LightCheck, TheViewAndTheWorldReachTheirRegistersTransposed) {
    StartWithShaders();
    const Matrix4F m = Numbered();
    ASSERT_EQ(Graphics_D3D9_StateCache_SetViewMatrix(&m), 0);
    ASSERT_EQ(Graphics_D3D9_StateCache_SetWorldMatrix(&m), 0);
    for (int column = 0; column < 4; ++column) {
        const std::vector<float> expected = {m.m[0][column], m.m[1][column], m.m[2][column], m.m[3][column]};
        EXPECT_EQ(DeviceFloats(VF, 6 + column), expected) << "view column " << column;
        EXPECT_EQ(DeviceFloats(VF, 94 + column), expected) << "world column " << column;
    }
    EXPECT_FLOAT_EQ(fake3D_.Transforms[2].m[3][0], 13.0f) << "the device's view";
    EXPECT_FLOAT_EQ(fake3D_.Transforms[256].m[3][0], 13.0f) << "the device's world";
}

// A light's blocks are in view space with its ambient share; the ambient
// terms follow the material and the ambient colour; a new view moves the
// light's placement.
TEST_F(D3D9LightCheck, ALightsBlocksAndTheAmbientTermsFollowTheViewTheMaterialAndTheAmbientColour) {
    StartWithShaders();
    Matrix4F view;
    Math_IdentityMatrixF(&view);
    view.m[3][0] = 10.0f;  // x moves by 10
    GraphicsState.Draw.Transform.ViewF = view;
    ASSERT_EQ(Graphics_D3D9_StateCache_SetMaterial(Material()), 0);
    const LIGHT_DESC spot = Spot();
    ASSERT_EQ(Graphics_D3D9_StateCache_SetLight(1, &spot), 0);
    ASSERT_EQ(Graphics_D3D9_StateCache_SetLightEnable(1, 1), 0);
    ASSERT_EQ(Graphics_D3D9_StateCache_SetAmbientColor(0xFF0080FFu), 0);
    EXPECT_EQ(fake_.Count("SetRenderState 139 4278223103"), 1);
    // Light 1: vertex block 21-27, pixel block 39-45, pixel colours 12-14.
    EXPECT_EQ(DeviceFloats(VF, 21), (std::vector<float>{11.0f, 0.0f, 0.0f, 1.0f})) << "position in view space";
    EXPECT_EQ(DeviceFloats(VF, 22), (std::vector<float>{0.0f, 0.0f, 1.0f, 0.0f})) << "direction, not moved";
    EXPECT_EQ(DeviceFloats(VF, 23), (std::vector<float>{0.5f, 0.25f, 1.0f, 1.0f}));
    const std::vector<float> share = {0.25f, 0.5f, 0.0f, 1.0f};  // light ambient x material ambient
    EXPECT_EQ(DeviceFloats(VF, 25), share);
    EXPECT_EQ(DeviceFloats(PF, 43), share);
    EXPECT_EQ(DeviceFloats(PF, 14), share);
    EXPECT_EQ(DeviceFloats(PF, 39), DeviceFloats(VF, 21));
    const std::vector<float> cone = DeviceFloats(VF, 27);
    EXPECT_FLOAT_EQ(cone[1], std::cos(0.5f));
    EXPECT_FLOAT_EQ(cone[2], 100000.0f) << "inner and outer cone meet";
    EXPECT_FLOAT_EQ(DeviceFloats(VF, 26)[0], 9.0f) << "range squared";
    EXPECT_EQ(DeviceBool(7), 1) << "light 1 on";
    EXPECT_EQ(DeviceBool(8), 1) << "a spot is a point or a spot";
    EXPECT_EQ(DeviceBool(9), 1) << "a spot";
    // Ambient colour (0, 128 / 255, 1, 1) x material ambient + emissive.
    const std::vector<float> global = {0.25f, 128.0f / 255.0f, 0.0f, 1.0f};
    EXPECT_EQ(DeviceFloats(VF, 1), global);
    EXPECT_EQ(DeviceFloats(PF, 1), global);
    EXPECT_EQ(DeviceFloats(VF, 11), (std::vector<float>{0.75f, 0.0f, 0.0f, 0.0f})) << "material diffuse";
    EXPECT_EQ(DeviceFloats(PF, 4), (std::vector<float>{8.0f, 0.0f, 0.0f, 0.0f})) << "material power";
    view.m[3][0] = -1.0f;
    GraphicsState.Draw.Transform.ViewF = view;
    ASSERT_EQ(Graphics_D3D9_StateCache_SetViewMatrix(&view), 0);
    EXPECT_EQ(DeviceFloats(VF, 21), (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f}));
    ASSERT_EQ(Graphics_D3D9_StateCache_SetLightEnable(1, 0), 0);
    EXPECT_EQ(DeviceBool(7), 0);
}

TEST_F(D3D9LightCheck, TheColourSourcesReachTheirRegisterAndEveryStageReadsItsOwnCoordinates) {
    StartWithShaders();
    ASSERT_EQ(Graphics_D3D9_StateCache_SetUseVertexDiffuseColor(1), 0);
    ASSERT_EQ(Graphics_D3D9_StateCache_SetUseVertexSpecularColor(0), 0);
    EXPECT_EQ(DeviceFloats(VF, 43), (std::vector<float>{1.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(fake_.Count("SetRenderState 145 1"), 1);
    // Stages the device does not have are left alone.
    D3D9Objects.Caps.MaxTextureBlendStages = 3;
    for (uint32_t stage = 0; stage < D3D9_TEXTURE_STAGES; ++stage)
        Graphics_D3D9_StateCache_SetStageState(stage, D9TSS_TEXCOORDINDEX, 7);
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_D3D9_StateCache_ResetTexCoordIndex(), 0);
    EXPECT_EQ(fake_.Count("SetTextureStageState 0 11 0"), 1);
    EXPECT_EQ(fake_.Count("SetTextureStageState 2 11 2"), 1);
    EXPECT_EQ(fake_.Count("SetTextureStageState"), 3);
}

// The front end sends lights and matrices only when they change: a restored
// device got none of them, and lit models drew dark.
TEST_F(D3D9LightCheck, ARestoredDeviceGetsTheLightsMaterialAmbientAndTextureTransformsAgain) {
    StartWithShaders();
    const LIGHT_DESC spot = Spot();
    ASSERT_EQ(Graphics_D3D9_StateCache_SetLight(0, &spot), 0);
    ASSERT_EQ(Graphics_D3D9_StateCache_SetLightEnable(0, 1), 0);
    ASSERT_EQ(Graphics_D3D9_StateCache_SetMaterial(Material()), 0);
    ASSERT_EQ(Graphics_D3D9_StateCache_SetAmbientColor(0xFF102030u), 0);
    ASSERT_EQ(Graphics_D3D9_StateCache_SetUseVertexDiffuseColor(1), 0);
    const Matrix4F scroll = Numbered();
    ASSERT_EQ(Graphics_D3D9_StateCache_SetTextureTransform(1, &scroll, 1), 0);
    fake_.Lost = true;
    ASSERT_EQ(Graphics_D3D9_CheckDeviceOnActivate(), 0);
    fake_.Lost = false;
    ASSERT_NE(D3D9Objects.Device, nullptr);
    // The calls after the new device's creation.
    size_t created = 0;
    for (size_t i = 0; i < fake_.Calls.size(); ++i)
        if (fake_.Calls[i].rfind("CreateDevice", 0) == 0) created = i;
    const std::vector<std::string> after(fake_.Calls.begin() + std::ptrdiff_t(created), fake_.Calls.end());
    auto sent = [&after](const std::string& line) { return std::count(after.begin(), after.end(), line); };
    EXPECT_EQ(sent("SetLight 0 type 2"), 1);
    EXPECT_EQ(sent("LightEnable 0 1"), 1);
    EXPECT_EQ(sent("SetMaterial"), 1);
    EXPECT_EQ(sent("SetRenderState 139 4279246896"), 1);
    EXPECT_EQ(sent("SetRenderState 145 1"), 1);
    EXPECT_EQ(sent("SetTransform 17"), 1) << "stage 1's texture transform";
    EXPECT_EQ(sent("SetTextureStageState 1 24 2"), 1);
    EXPECT_FLOAT_EQ(fake3D_.Transforms[17].m[3][3], 16.0f);
    EXPECT_EQ(fake3D_.LightsOn[0], 1);
    EXPECT_EQ(DeviceFloats(VF, 14), (std::vector<float>{1.0f, 0.0f, 0.0f, 1.0f})) << "light 0's block";
}

}  // namespace

// Applying a Direct3D 9 blend record on a recording device: the first
// stages' textures reach the vertex samplers too, stages past the record's
// count lose their textures (the shadow maps' samplers stay while maps are in
// use), and the factors go to the device with blending off as well.
#include <gtest/gtest.h>

#include <string>

#include "Library/Main/D3D9BackEndFixture.h"
#include "TvD3D9.h"
#include "TvGraphicsD3D9ShadowMap.h"

using namespace Tovix;

namespace {

// Each test begins with the back end started, so a record is applied to a live recording device
// and the results can be read from D3D9State or the call log.
class D3D9BlendApplyTest : public D3D9BackEndFixture {
protected:
    void SetUp() override {
        D3D9BackEndFixture::SetUp();
        // A fatal failure here makes gtest skip the test body, though TearDown still runs.
        ASSERT_EQ(Start(), 0);
    }
    void TearDown() override {
        // GraphicsState outlives the test, and an ASSERT that fails midway would otherwise leave
        // the count at 1 for the next one.
        GraphicsState.Draw.ShadowMapCount = 0;
        D3D9BackEndFixture::TearDown();
    }
    // Must match the text the fake device logs, since Count looks calls up by it: sampler 3 gives
    // "SetTexture 3".
    static std::string SetTexture(uint32_t sampler) { return "SetTexture " + std::to_string(sampler); }
    // One textured stage and its disabling one, blending off.
    static D3D9_BLEND_INFO OneStage() {
        D3D9_BLEND_INFO b{};
        b.AlphaRef = b.AlphaFunc = -1;
        b.TextureFactor = 0xFFFFFFFFu;
        // With a count of 1 only stage 0 belongs to the record, so clearing starts at sampler 1.
        b.StageCount = 1;
        b.Stages[0] = {nullptr, 0, 0, D9TA_TEXTURE, -1, D9TOP_SELECTARG1, D9TA_TEXTURE, -1, D9TOP_SELECTARG1};
        return b;
    }
};

TEST_F(D3D9BlendApplyTest, TheFirstFourStagesTexturesAreTheVertexSamplersToo) {
    D3D9FakeGraph graph(fake_, 16, 16, false);
    D3D9_BASE_TEXTURE* texture = D3D9_AsBaseTexture(graph.Objects.Texture);
    // Stages 0 and 3 are the two ends of the mirrored range, and 4 is the first stage beyond it.
    for (uint32_t stage : {0u, 3u, 4u}) {
        SCOPED_TRACE(stage);
        // Emptied each round so the counts below cover this stage's call alone.
        fake_.Calls.clear();
        ASSERT_EQ(Graphics_D3D9_StateCache_SetTexture(stage, texture), 0);
        EXPECT_EQ(fake_.Count(SetTexture(stage)), 1);
        EXPECT_EQ(fake_.Count(SetTexture(D3D9_FIRST_VERTEX_SAMPLER + stage)), stage < 4 ? 1 : 0);
    }
}

TEST_F(D3D9BlendApplyTest, StagesPastTheRecordsCountLoseTheirTexturesButTheShadowMapsStayInUse) {
    D3D9FakeGraph graph(fake_, 16, 16, false);
    D3D9_BASE_TEXTURE* texture = D3D9_AsBaseTexture(graph.Objects.Texture);
    const uint32_t shadowSampler = uint32_t(D3D9_SHADOW_FIRST_SAMPLER);
    // Every sampler checked below is filled first, so a null afterwards can only come from
    // applying the record.
    for (uint32_t s : {0u, 1u, 2u, shadowSampler}) Graphics_D3D9_StateCache_SetTexture(s, texture);
    GraphicsState.Draw.ShadowMapCount = 1;
    ASSERT_EQ(Graphics_D3D9_ApplyBlendInfo(OneStage()), 0);
    EXPECT_EQ(D3D9State.Textures[0], texture) << "the record's own stage keeps it";
    EXPECT_EQ(D3D9State.Textures[1], nullptr) << "the disabling stage";
    EXPECT_EQ(D3D9State.Textures[2], nullptr);
    EXPECT_EQ(D3D9State.Textures[shadowSampler], texture) << "shadow maps in use";
    // The same record goes in again with only the map count changed, so that count alone decides
    // whether the shadow sampler is kept.
    GraphicsState.Draw.ShadowMapCount = 0;
    ASSERT_EQ(Graphics_D3D9_ApplyBlendInfo(OneStage()), 0);
    EXPECT_EQ(D3D9State.Textures[shadowSampler], nullptr);
}

TEST_F(D3D9BlendApplyTest, FactorsAndTheSeparateAlphaGoToTheDeviceWithBlendingOff) {
    D3D9_BLEND_INFO b = OneStage();
    b.AlphaBlendEnable = 0;
    b.SourceBlend = D9BLEND_SRCALPHA;
    b.DestBlend = D9BLEND_INVSRCALPHA;
    b.BlendOp = D9BLENDOP_ADD;
    b.SeparateAlpha = 1;
    // The alpha factors differ from the colour pair above, so a mix-up between the two would show.
    b.SourceBlendAlpha = D9BLEND_ZERO;
    b.DestBlendAlpha = D9BLEND_ONE;
    b.BlendOpAlpha = D9BLENDOP_ADD;
    ASSERT_EQ(Graphics_D3D9_ApplyBlendInfo(b), 0);
    EXPECT_EQ(D3D9State.RenderStates[D9RS_SRCBLEND], uint32_t(D9BLEND_SRCALPHA));
    EXPECT_EQ(D3D9State.RenderStates[D9RS_DESTBLEND], uint32_t(D9BLEND_INVSRCALPHA));
    EXPECT_EQ(D3D9State.RenderStates[D9RS_SEPARATEALPHABLENDENABLE], 1u);
    EXPECT_EQ(D3D9State.RenderStates[D9RS_SRCBLENDALPHA], uint32_t(D9BLEND_ZERO));
    EXPECT_EQ(D3D9State.RenderStates[D9RS_DESTBLENDALPHA], uint32_t(D9BLEND_ONE));
    EXPECT_EQ(D3D9State.RenderStates[D9RS_ALPHABLENDENABLE], 0u);
}

}  // namespace

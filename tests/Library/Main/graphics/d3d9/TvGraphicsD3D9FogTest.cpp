// Fog on the Direct3D 9 recording device: the render states of the stage
// path and the constants of the shader path from one set of setters, the
// batch drawn before a change, 2D draws unfogged, the empty range and a
// formula chosen while fog is off, and fog again on a restored device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Library/Main/D3D9BackEndFixture.h"
#include "Support/TestLog.h"
#include "TvD3D9.h"
#include "TvGraphicsD3D9Fog.h"

using namespace Tovix;

namespace {

// The text has to match a recorded call exactly, the value in decimal, because the tests compare
// or count whole strings.
std::string D9FogState(uint32_t state, uint32_t value) {
    return "SetRenderState " + std::to_string(state) + " " + std::to_string(value);
}

// A render state takes a 32-bit word, so a float travels as its bit pattern and not as a converted
// number: 10.0f is expected as 1092616192 (0x41200000), not as 10.
std::string D9FogFloatState(uint32_t state, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return D9FogState(state, bits);
}

class D3D9FogBackEnd : public D3D9BackEndFixture {
protected:
    // Reads what the device received, not what the cache believes it sent. As the tests below
    // show, the first value is 1 for linear fog, the third for EXP2, and the last while fog is on.
    std::vector<int32_t> ModeBools() const {
        std::vector<int32_t> values(D3D9_FOG_MODE_BOOL_COUNT);
        // The constants are kept as bytes and a bool takes four of them, hence the register number
        // times 4.
        std::memcpy(values.data(), fake_.Constants[D3D9_CONST_VERTEX_BOOL].data() + D3D9_FOG_MODE_BOOLS * 4,
                    values.size() * 4);
        return values;
    }
};

TEST_F(D3D9FogBackEnd, TheSettersSendTheRenderStatesAndTheShaderConstants) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(GraphicsState.ShadersUsable, 1);
    // Drops the calls made at start-up, so the counts below cover the five setters alone.
    fake_.Calls.clear();
    EXPECT_EQ(Graphics_D3D9_StateCache_SetFogMode(D3D9_FOG_LINEAR), 0);
    EXPECT_EQ(Graphics_D3D9_StateCache_SetFogColor(0xFF406080u), 0);
    EXPECT_EQ(Graphics_D3D9_StateCache_SetFogRange(10.0f, 30.0f), 0);
    EXPECT_EQ(Graphics_D3D9_StateCache_SetFogDensity(0.5f), 0);
    EXPECT_EQ(Graphics_D3D9_StateCache_SetFogEnable(1), 0);
    for (const std::string& line :
         {D9FogState(D9RS_FOGVERTEXMODE, 3), D9FogState(D9RS_FOGCOLOR, 0xFF406080u), D9FogFloatState(D9RS_FOGSTART, 10.0f),
          D9FogFloatState(D9RS_FOGEND, 30.0f), D9FogFloatState(D9RS_FOGDENSITY, 0.5f), D9FogState(D9RS_FOGENABLE, 1)}) {
        // Exactly one: a setter that sent nothing, or a later one that repeated an earlier state,
        // would fail here.
        EXPECT_EQ(std::count(fake_.Calls.begin(), fake_.Calls.end(), line), 1) << line;
    }
    EXPECT_EQ(Graphics_D3D9_GetFogEnable(), 1);
    // Linear fog as a multiply-add of the view depth: end / range - depth / range.
    EXPECT_EQ(DeviceFloats(D3D9_CONST_VERTEX_FLOAT, D3D9_FOG_VERTEX_REGISTER),
              (std::vector<float>{30.0f / 20.0f, -1.0f / 20.0f, 0.5f, 2.71828175f}));
    EXPECT_EQ(DeviceFloats(D3D9_CONST_PIXEL_FLOAT, D3D9_FOG_COLOUR_REGISTER),
              (std::vector<float>{64 / 255.0f, 96 / 255.0f, 128 / 255.0f, 1.0f}));
    EXPECT_EQ(ModeBools(), (std::vector<int32_t>{1, 0, 0, 1}));
    // Changing the formula while fog is on must clear the old formula's flag, set the new one's
    // and leave the last flag at 1.
    EXPECT_EQ(Graphics_D3D9_StateCache_SetFogMode(D3D9_FOG_EXP2), 0);
    EXPECT_EQ(ModeBools(), (std::vector<int32_t>{0, 0, 1, 1}));
}

TEST_F(D3D9FogBackEnd, AChangeDrawsTheBatchFirstAndAnUnchangedValueCostsNothing) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Graphics_D3D9_StateCache_SetFogColor(0x00102030u), 0);
    ASSERT_EQ(Graphics_D3D9_StateCache_SetFogRange(1.0f, 2.0f), 0);
    // The rectangle stays queued, so the colour change below has something to draw first;
    // otherwise it would come out in the new colour.
    Graphics_D3D9_DrawFilledRect(0, 0, 4, 4, 0xFFFFFFFFu);
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_D3D9_StateCache_SetFogColor(0x00102031u), 0);
    // Makes sure the draw was recorded at all before the order of the two calls is compared.
    ASSERT_LT(fake_.FirstCall("DrawPrimitiveUP"), fake_.Calls.size());
    EXPECT_LT(fake_.FirstCall("DrawPrimitiveUP"), fake_.FirstCall(D9FogState(D9RS_FOGCOLOR, 0x00102031u)));
    fake_.Calls.clear();
    // The colour change has already emptied the batch, so these three calls show that a repeated
    // value sends no state and no constant.
    Graphics_D3D9_StateCache_SetFogColor(0x00102031u);
    Graphics_D3D9_StateCache_SetFogMode(D3D9_FOG_NONE);
    Graphics_D3D9_StateCache_SetFogEnable(0);
    EXPECT_TRUE(fake_.Calls.empty());
    // The range draws what waits even when it stays as it is.
    Graphics_D3D9_DrawFilledRect(0, 0, 4, 4, 0xFFFFFFFFu);
    fake_.Calls.clear();
    Graphics_D3D9_StateCache_SetFogRange(1.0f, 2.0f);
    // The one call is the waiting draw; the range itself is not sent again.
    ASSERT_EQ(fake_.Calls.size(), 1u);
    EXPECT_EQ(fake_.FirstCall("DrawPrimitiveUP"), 0u);
}

TEST_F(D3D9FogBackEnd, AnEmptyRangeAFormulaWithFogOffAndAnUnknownModeStaySound) {
    ASSERT_EQ(Start(), 0);
    // End equal to start: fog changes at once at the end, no division by zero.
    ASSERT_EQ(Graphics_D3D9_StateCache_SetFogRange(5.0f, 5.0f), 0);
    const std::vector<float> range = DeviceFloats(D3D9_CONST_VERTEX_FLOAT, D3D9_FOG_VERTEX_REGISTER);
    EXPECT_TRUE(std::isfinite(range[0]) && std::isfinite(range[1])) << range[0] << " " << range[1];
    // Between depths 4.9 and 5.1 the factor falls from above 1 to below 0, so the finite slope
    // must be steeper than -5.
    EXPECT_GT(range[0] + range[1] * 4.9f, 1.0f) << "before the end: clear";
    EXPECT_LT(range[0] + range[1] * 5.1f, 0.0f) << "past the end: all fog";
    // A formula chosen while fog is off does not switch the shaders' fog on.
    ASSERT_EQ(Graphics_D3D9_StateCache_SetFogEnable(0), 0);
    ASSERT_EQ(Graphics_D3D9_StateCache_SetFogMode(D3D9_FOG_LINEAR), 0);
    EXPECT_EQ(ModeBools(), (std::vector<int32_t>{1, 0, 0, 0}));
    ASSERT_EQ(Graphics_D3D9_StateCache_SetFogEnable(1), 0);
    EXPECT_EQ(ModeBools(), (std::vector<int32_t>{1, 0, 0, 1}));
    fake_.Calls.clear();
    // Linear is 3, so 4 is the first number past it. A refused mode must send nothing and leave
    // the cached mode as it was.
    EXPECT_EQ(Graphics_D3D9_StateCache_SetFogMode(4), -1);
    EXPECT_EQ(Graphics_D3D9_StateCache_SetFogMode(-1), -1);
    EXPECT_TRUE(fake_.Calls.empty());
    EXPECT_EQ(D3D9State.RenderStates[D9RS_FOGVERTEXMODE], uint32_t(D3D9_FOG_LINEAR));
}

TEST_F(D3D9FogBackEnd, TwoDDrawsAreNotFoggedAndThreeDDrawsTakeTheFrontEndsFog) {
    ASSERT_EQ(Start(), 0);
    GraphicsState.Draw.FogEnable = 1;
    ASSERT_EQ(Graphics_D3D9_SetFogEnable(1), 0);
    EXPECT_EQ(Graphics_D3D9_GetFogEnable(), 1);
    fake_.Calls.clear();
    // Fog is on in the device at this point, so the 2D draw has to switch it off itself, and
    // before its vertices go out.
    Graphics_D3D9_DrawFilledRect(0, 0, 4, 4, 0xFFFFFFFFu);
    Graphics_D3D9_FlushVertexBatch(0);
    EXPECT_LT(fake_.FirstCall(D9FogState(D9RS_FOGENABLE, 0)), fake_.FirstCall("DrawPrimitiveUP"));
    // The rectangle left fog off; preparing with 1 takes the front end's setting, which is still
    // on. With that setting at 0 the same call switches fog off.
    EXPECT_EQ(Graphics_D3D9_PrepareFog(1), 0);
    EXPECT_EQ(Graphics_D3D9_GetFogEnable(), 1);
    GraphicsState.Draw.FogEnable = 0;
    EXPECT_EQ(Graphics_D3D9_PrepareFog(1), 0);
    EXPECT_EQ(Graphics_D3D9_GetFogEnable(), 0);
}

TEST_F(D3D9FogBackEnd, ARestoredDeviceGetsTheFrontEndsFogAgain) {
    TestLog log("d3d9-fog-restore");
    ASSERT_EQ(Start(), 0);
    // These writes change the front end's settings without telling the device; the resend below
    // passes them on.
    DRAW_SETTINGS& draw = GraphicsState.Draw;
    draw.FogMode = D3D9_FOG_LINEAR;
    draw.FogColor = 0xFF204060u;
    draw.FogStart = 3.0f;
    draw.FogEnd = 7.0f;
    ASSERT_EQ(Graphics_D3D9_ResendFrontEndFog(), 0);
    fake_.Lost = true;
    // Wiping the constants means that the values checked at the end can only have come from the
    // restore.
    for (std::vector<uint8_t>& file : fake_.Constants) std::fill(file.begin(), file.end(), uint8_t(0));
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_D3D9_CheckDeviceOnActivate(), 0);
    fake_.Lost = false;
    // A position below the number of recorded calls means that the call was found.
    const size_t last = fake_.Calls.size();
    for (const std::string& line : {D9FogState(D9RS_FOGVERTEXMODE, 3), D9FogState(D9RS_FOGCOLOR, 0xFF204060u),
                                    D9FogFloatState(D9RS_FOGSTART, 3.0f), D9FogFloatState(D9RS_FOGEND, 7.0f)}) {
        EXPECT_LT(fake_.FirstCall(line), last) << line;
    }
    // The range is 7 - 3 = 4, so the factor is 1.75 - depth / 4: 1 at depth 3 and 0 at depth 7.
    EXPECT_EQ(DeviceFloats(D3D9_CONST_VERTEX_FLOAT, D3D9_FOG_VERTEX_REGISTER),
              (std::vector<float>{7.0f / 4.0f, -1.0f / 4.0f, 1.0f, 2.71828175f}));
    EXPECT_EQ(DeviceFloats(D3D9_CONST_PIXEL_FLOAT, D3D9_FOG_COLOUR_REGISTER),
              (std::vector<float>{32 / 255.0f, 64 / 255.0f, 96 / 255.0f, 1.0f}));
    EXPECT_EQ(Graphics_D3D9_GetFogEnable(), 0) << "each 3D draw switches fog on for itself";
}

}  // namespace

// What each generated shader computes, read back from its byte code by the
// tool's own reader and run on chosen inputs against the rules the draw
// preparation relies on (TvShaderArchive.h).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ShaderFamilies.h"
#include "Sm4Encoder.h"
#include "Sm4Reader.h"
#include "TvShaderArchive.h"

using namespace TovixTools;
using namespace Tovix;

namespace {

// One 8-bit colour step is 1/255, about 0.0039, so this bound is several hundred times finer than
// a visible difference and leaves room for float rounding alone.
constexpr float SF_TOLERANCE = 1e-5f;

float SfClamp(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Copies the bits instead of converting the number: the shader reads the alpha function as an
// integer from a float constant, and 5 converted to 5.0f would arrive as a huge integer.
float SfIntBits(int32_t value) {
    float f;
    std::memcpy(&f, &value, 4);
    return f;
}

// Encodes and decodes again, so the tests run the byte code and not the program tree. It uses
// EXPECT because a gtest ASSERT cannot return from a function with a result; after a failure the
// caller still gets the decoded value as it stands.
Sm4Decoded SfDecode(const ShaderProgram& program) {
    Sm4Decoded decoded;
    std::string error;
    EXPECT_TRUE(Sm4_Decode(Sm4_Encode(program), &decoded, &error)) << program.Name << ": " << error;
    return decoded;
}

// Graph is what texture unit 0 returns and Blend what unit 1 returns; Vertex is the interpolated
// colour. Factor and Add go to constants 0 and 4 in SfRunPixel.
struct SfPixelCase {
    Sm4Vec4 Graph, Blend, Vertex, Factor, Add;
    int Reference;  // 0..255, or -1 (no test)
    int Function;   // 1..8
};

// The rule of TvShaderArchive.h, written out plainly.
struct SfExpected {
    // When this is false the pixel was dropped, and SfCompare does not look at Colour.
    bool Kept;
    Sm4Vec4 Colour;
};

// The order of the steps is part of the rule: mix, tint, alpha, add colour, blend group, then
// alpha test. The flags vc and pc leave the texture's colour or alpha out, and at picks the
// general alpha test over the plain greater-than test.
SfExpected SfReference(const SfPixelCase& c, int table, int group, int vc, int pc, int at, bool textured) {
    Sm4Vec4 tex = c.Graph;
    // Mixes the alpha lane as well as the colours. With graph 0.2, blend 0.5 and factor alpha
    // 100/255 the result is about 0.318; a negative factor extrapolates away from the blend image.
    if (textured && table == SHADER_TEXTURED_RATIO)
        for (int i = 0; i < 4; ++i) tex[i] = c.Graph[i] + (c.Blend[i] - c.Graph[i]) * c.Factor[3];
    float r[3], a;
    for (int i = 0; i < 3; ++i) r[i] = (!textured || vc) ? c.Vertex[i] : tex[i] * c.Vertex[i];
    // A graph is inverted first and then tinted (a left-out colour is white).
    if (textured && (group == 2 || group == 5)) {
        // The order matters: texel 0.2 with vertex 0.5 gives 0.8 * 0.5 = 0.4, while tinting first
        // would give 0.9. The group is then changed to 4 or 0 so that the switch below does not
        // invert a second time. Untextured shaders keep 2 and 5 and are inverted there, after the
        // add colour.
        for (int i = 0; i < 3; ++i) r[i] = vc ? 0.0f : (1 - tex[i]) * c.Vertex[i];
        group = group == 5 ? 4 : 0;
    }
    a = (!textured || pc) ? c.Vertex[3] : tex[3] * c.Vertex[3];
    // The border's alpha is shifted and then steepened. Blend 0.6 with shift -0.3 and gain 4 gives
    // 1.2, clamped to 1.
    if (textured && table == SHADER_TEXTURED_BORDER) a *= SfClamp((c.Blend[3] + c.Factor[3]) * c.Factor[2]);
    if (textured && table == SHADER_TEXTURED_NO_MIX) a *= c.Blend[3];
    for (int i = 0; i < 3; ++i) {
        // The add colour is clamped before the group is applied, so an inverting or multiplying
        // group starts from a value within 0..1.
        float v = SfClamp(r[i] + c.Add[i]);
        switch (group) {
        // Fades towards white as alpha falls: v 0.5 at alpha 0.5 becomes 0.25 + 0.5 = 0.75.
        case 1: v = v * a + (1 - a); break;
        case 2: v = 1 - v; break;
        case 3: v = SfClamp(v * 4); break;
        case 4: v = v * a; break;
        case 5: v = (1 - v) * a; break;
        case 6: v = SfClamp(v * 4) * a; break;
        }
        r[i] = v;
    }
    // The test compares whole bytes. Rounding makes 128/255 count as exactly 128 even when the
    // float product lands slightly beside it.
    const long a8 = std::lround(a * 255), ref8 = c.Reference;
    bool kept;
    if (at == 0) {
        kept = a8 > ref8;
    } else {
        const int outcome = a8 < ref8 ? 1 : (a8 == ref8 ? 2 : 4);
        // The function number less one is a three-bit mask: 1 for less, 2 for equal, 4 for
        // greater. Function 4 gives mask 3, less or equal; function 1 gives 0 and keeps nothing;
        // function 8 gives 7 and keeps everything.
        kept = ((c.Function - 1) & outcome) != 0;
    }
    return {kept, {r[0], r[1], r[2], a}};
}

// Builds 3 * 2 * 2 * 2 * 4 = 96 cases, and the functions cycle along with them, so each of the
// eight occurs twelve times.
std::vector<SfPixelCase> SfCases() {
    std::vector<SfPixelCase> cases;
    // The alphas are chosen to meet the references: 16/255 ties with 16, and full alpha times the
    // vertex alpha 128/255 ties with 128.
    const Sm4Vec4 graphs[] = {{0.2f, 0.4f, 0.6f, 1.0f}, {1.0f, 0.5f, 0.0f, 16.0f / 255}, {0.9f, 0.1f, 0.3f, 0.5f}};
    const Sm4Vec4 blend = {0.5f, 0.25f, 0.75f, 0.6f};
    const Sm4Vec4 vertices[] = {{1, 1, 1, 1}, {0.5f, 1.0f, 0.25f, 128.0f / 255}};
    // The second factor drives the ratio mix below zero and the border past its upper clamp.
    const Sm4Vec4 factors[] = {{1, 1, 1, 100.0f / 255}, {0, 0, 4.0f, -0.3f}};
    const Sm4Vec4 adds[] = {{0, 0, 0, 0}, {0.1f, 0.5f, 0.0f, 0}};
    const int references[] = {-1, 16, 127, 128};
    int function = 1;
    for (const Sm4Vec4& g : graphs)
        for (const Sm4Vec4& v : vertices)
            for (const Sm4Vec4& f : factors)
                for (const Sm4Vec4& add : adds)
                    for (int ref : references) cases.push_back({g, blend, v, f, add, ref, function++ % 8 + 1});
    return cases;
}

// Runs a pixel shader of the base archive on one case; coordinates check
// that each texture is read at its own input.
SfExpected SfRunPixel(const Sm4Decoded& p, const SfPixelCase& c, bool twoCoordinates, std::string* failure) {
    // These fractions are exact in binary, so the sampler below can compare them with != and needs
    // no tolerance.
    const Sm4Vec4 uv0 = {0.25f, 0.75f, 0, 0}, uv1 = {0.125f, 0.5f, 0, 0};
    Sm4RunInput in;
    in.Inputs = {{10.5f, 20.5f, 0, 1}, c.Vertex, uv0, uv1};
    in.Constants.assign(5, Sm4Vec4{});
    in.Constants[0] = c.Factor;
    // The reference is handed over as a fraction of 255, while the function beside it goes in as
    // integer bits.
    in.Constants[1] = {0, c.Reference / 255.0f, 0, 0};
    in.Constants[2] = {SfIntBits(c.Function), 0, 0, 0};
    in.Constants[4] = {c.Add[0], c.Add[1], c.Add[2], 0};
    in.Sample = [&](int unit, float u, float v) {
        // With two coordinate sets the graph on unit 0 reads the second set and the blend image on
        // unit 1 the first; with one set, unit 0 reads the first.
        const Sm4Vec4& want = (unit == 0 && twoCoordinates) ? uv1 : uv0;
        if (u != want[0] || v != want[1]) *failure = "texture " + std::to_string(unit) + " read at the wrong input";
        return unit == 0 ? c.Graph : c.Blend;
    };
    Sm4RunResult out;
    std::string error;
    // A failed run is reported through the failure text, so callers check that it is empty before
    // they trust the result.
    if (!Sm4_Run(p, in, &out, &error)) *failure = error;
    if (out.Discarded) return {false, {}};
    return {true, out.Outputs.empty() ? Sm4Vec4{} : out.Outputs[0]};
}

// A gtest ASSERT here leaves this function but not the calling test, whose loop goes on to the
// next case.
void SfCompare(const SfExpected& got, const SfExpected& want, const std::string& what) {
    ASSERT_EQ(got.Kept, want.Kept) << what;
    if (!want.Kept) return;
    for (int i = 0; i < 4; ++i) ASSERT_NEAR(got.Colour[size_t(i)], want.Colour[size_t(i)], SF_TOLERANCE) << what << " lane " << i;
}

}  // namespace

TEST(ShaderFamily, EveryBaseShaderDecodesWhole) {
    const std::vector<ShaderProgram> all = ShaderFamily_D3D11Base();
    ASSERT_EQ(int(all.size()), SHADER_D3D11_BASE_COUNT);
    for (const ShaderProgram& program : all) {
        const Sm4Decoded decoded = SfDecode(program);
        EXPECT_EQ(decoded.Pixel, program.Stage == ShaderStage::Pixel) << program.Name;
        EXPECT_FALSE(Sm4_List(decoded).empty());
    }
}

TEST(ShaderFamily, UntexturedShadersFollowTheGroupsAndTheAlphaTest) {
    const std::vector<SfPixelCase> cases = SfCases();
    for (int group = 0; group < SHADER_BLEND_GROUP_COUNT; ++group)
        for (int at = 0; at < 2; ++at) {
            const Sm4Decoded p = SfDecode(ShaderFamily_Untextured(group, at, ShaderTarget::D3D11));
            for (size_t k = 0; k < cases.size(); ++k) {
                std::string failure;
                const SfExpected got = SfRunPixel(p, cases[k], false, &failure);
                ASSERT_EQ(failure, "");
                SfCompare(got, SfReference(cases[k], 0, group, 0, 0, at, false),
                          "untextured " + std::to_string(group) + "/" + std::to_string(at) + " case " + std::to_string(k));
            }
        }
}

TEST(ShaderFamily, TexturedShadersFollowTheirTableAndBits) {
    const std::vector<SfPixelCase> cases = SfCases();
    for (int table = 0; table < SHADER_D3D11_TEXTURED_TABLE_COUNT; ++table)
        for (int group = 0; group < SHADER_BLEND_GROUP_COUNT; ++group)
            for (int bits = 0; bits < 8; ++bits) {
                // Bits 6, binary 110, means vc and pc set and the plain greater-than test.
                const int vc = bits >> 2 & 1, pc = bits >> 1 & 1, at = bits & 1;
                const Sm4Decoded p = SfDecode(ShaderFamily_Textured(table, group, vc, pc, at, ShaderTarget::D3D11));
                for (size_t k = 0; k < cases.size(); ++k) {
                    std::string failure;
                    // Every table except the plain one is run with two coordinate sets.
                    const SfExpected got = SfRunPixel(p, cases[k], table != SHADER_TEXTURED_PLAIN, &failure);
                    ASSERT_EQ(failure, "");
                    SfCompare(got, SfReference(cases[k], table, group, vc, pc, at, true),
                              "textured " + std::to_string(table) + "/" + std::to_string(group) + "/" +
                                  std::to_string(bits) + " case " + std::to_string(k));
                }
            }
}

TEST(ShaderFamily, AlphaTestEdgesAreExactSteps) {
    // A cut-out image: alpha 16 is dropped, 17 kept (reference 16, greater).
    const Sm4Decoded p = SfDecode(ShaderFamily_Textured(SHADER_TEXTURED_PLAIN, 0, 0, 0, 0, ShaderTarget::D3D11));
    for (int alpha : {0, 15, 16, 17, 255}) {
        SfPixelCase c{{1, 1, 1, alpha / 255.0f}, {}, {1, 1, 1, 1}, {}, {}, 16, 5};
        std::string failure;
        EXPECT_EQ(SfRunPixel(p, c, false, &failure).Kept, alpha > 16) << alpha;
    }
    // Functions 1 (never) and 8 (always) of the general test.
    const Sm4Decoded general = SfDecode(ShaderFamily_Untextured(0, 1, ShaderTarget::D3D11));
    for (int function = 1; function <= 8; ++function) {
        SfPixelCase c{{}, {}, {1, 1, 1, 100 / 255.0f}, {}, {}, 100, function};
        std::string failure;
        const bool kept = SfRunPixel(general, c, false, &failure).Kept;
        // 100 against 100: equal passes for functions 3, 4, 7, 8.
        EXPECT_EQ(kept, function == 3 || function == 4 || function == 7 || function == 8) << function;
    }
}

TEST(ShaderFamily, MaskShadersKeepOnlyTheChosenPixels) {
    const Sm4Vec4 layer = {0.3f, 0.6f, 0.9f, 0.5f};
    // Channel -1 and channel 0 both use the alpha lane, as the lane choice below shows.
    for (int channel = -1; channel < SHADER_MASK_CHANNEL_COUNT; ++channel)
        for (bool inverted : {false, true}) {
            const Sm4Decoded p = SfDecode(ShaderFamily_Mask(channel, inverted));
            const int lane = channel <= 0 ? 3 : channel - 1;  // alpha, red, green, blue
            for (int byte : {0, 1, 255}) {
                // The other lanes hold 0.7, so a shader that tested the wrong lane would take byte
                // 0 for a set mask and fail.
                Sm4Vec4 mask = {0.7f, 0.7f, 0.7f, 0.7f};
                mask[size_t(lane)] = byte / 255.0f;
                Sm4RunInput in;
                in.Inputs = {{0, 0, 0, 1}, {0.1f, 0.2f, 0, 0}, {0.3f, 0.4f, 0, 0}};
                // A layer read at the wrong coordinate gets the mask's values instead, which then
                // differ from the layer in the output check.
                in.Sample = [&](int unit, float u, float) { return unit == 0 && u == 0.1f ? layer : mask; };
                Sm4RunResult out;
                std::string error;
                ASSERT_TRUE(Sm4_Run(p, in, &out, &error)) << error;
                const bool kept = inverted ? byte != 0 : byte == 0;
                ASSERT_EQ(!out.Discarded, kept) << channel << " " << inverted << " " << byte;
                if (kept) {
                    EXPECT_EQ(out.Outputs.at(0), layer);
                }
            }
        }
}

TEST(ShaderFamily, VertexShadersPlaceTheirVertices) {
    // Rows of the transform buffer: projection (4-7), view (8-10), world (11-13).
    Sm4RunInput in;
    in.Constants.assign(16, Sm4Vec4{});
    in.Constants[4] = {0.01f, 0, 0, -1};
    in.Constants[5] = {0, -0.02f, 0, 1};
    in.Constants[6] = {0, 0, 1, 0};
    in.Constants[7] = {0, 0, 0, 1};
    in.Constants[8] = {1, 0, 0, 5};    // view: x + 5
    in.Constants[9] = {0, 1, 0, 0};
    in.Constants[10] = {0, 0, 1, 0};
    in.Constants[11] = {2, 0, 0, 0};   // world: x * 2
    in.Constants[12] = {0, 1, 0, 0};
    in.Constants[13] = {0, 0, 1, 0};
    const Sm4Vec4 colour = {0.1f, 0.2f, 0.3f, 0.4f}, uv = {0.5f, 0.25f, 0, 0};
    for (int layout = 0; layout < SHADER_D3D11_VERTEX_COUNT; ++layout) {
        const Sm4Decoded p = SfDecode(ShaderFamily_StandardVertex(layout));
        const bool threeD = layout >= 3;
        // For the 2D layouts the fourth lane is rhw. The 3D layouts get 0 there, yet the view
        // offset of 5 must still apply, so the shader has to treat the position's w as 1.
        in.Inputs = {{100, 50, 0.5f, threeD ? 0.0f : 2.0f}, colour, uv, uv};
        Sm4RunResult out;
        std::string error;
        ASSERT_TRUE(Sm4_Run(p, in, &out, &error)) << error;
        // 2D: (x, y, z, 1) x projection / rhw; 3D: ((2x + 5), y, z) x projection.
        const float x = threeD ? 205.0f : 100.0f, w = threeD ? 1.0f : 2.0f;
        const Sm4Vec4 want = {(x * 0.01f - 1) / w, (50 * -0.02f + 1) / w, 0.5f / w, 1 / w};
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(out.Outputs.at(0)[size_t(i)], want[size_t(i)], SF_TOLERANCE) << layout;
        EXPECT_EQ(out.Outputs.at(1), colour) << layout;
        // Layouts 0 and 3 carry no coordinates, layout 2 carries two sets and the others one.
        const size_t coordinates = layout == 2 ? 2 : (layout == 0 || layout == 3 ? 0 : 1);
        ASSERT_EQ(out.Outputs.size(), 2 + coordinates) << layout;
        for (size_t i = 0; i < coordinates; ++i) EXPECT_EQ(out.Outputs[2 + i][0], uv[0]);
    }
}

TEST(ShaderFamily, CopyShadersPassCoordinatesAndTexels) {
    for (int count : {2, 8}) {
        const Sm4Decoded p = SfDecode(ShaderFamily_CopyVertex(count));
        Sm4RunInput in;
        in.Inputs.push_back({-0.5f, 0.25f, 0, 0});
        // Each set has its own v, i / 8, so swapped or repeated outputs show up.
        for (int i = 0; i < count; ++i) in.Inputs.push_back({float(i), float(i) / 8, 0, 0});
        Sm4RunResult out;
        std::string error;
        ASSERT_TRUE(Sm4_Run(p, in, &out, &error)) << error;
        EXPECT_EQ(out.Outputs.at(0), (Sm4Vec4{-0.5f, 0.25f, 0, 1}));
        for (int i = 0; i < count; ++i) EXPECT_EQ(out.Outputs.at(size_t(i) + 1)[1], float(i) / 8);
    }
    const Sm4Decoded copy = SfDecode(ShaderFamily_CopyPixel());
    Sm4RunInput in;
    in.Inputs = {{0, 0, 0, 1}, {0.5f, 0.5f, 0, 0}, {0, 0, 0, 0}};
    // The texel carries its unit in red and its u in green, so the expected 0 and 0.5 prove that
    // unit 0 was read at the first coordinate set.
    in.Sample = [](int unit, float u, float) { return Sm4Vec4{float(unit), u, 0.25f, 1}; };
    Sm4RunResult out;
    std::string error;
    ASSERT_TRUE(Sm4_Run(copy, in, &out, &error)) << error;
    EXPECT_EQ(out.Outputs.at(0), (Sm4Vec4{0, 0.5f, 0.25f, 1}));
}

TEST(ShaderFamily, TheReaderRefusesBrokenPrograms) {
    std::vector<uint32_t> tokens = Sm4_Encode(ShaderFamily_CopyPixel());
    Sm4Decoded decoded;
    std::string error;
    ASSERT_TRUE(Sm4_Decode(tokens, &decoded, &error));
    std::vector<uint32_t> noRet(tokens.begin(), tokens.end() - 1);
    // The second token holds the program's length. It is corrected here so that the missing last
    // instruction is the sole reason for the refusal.
    noRet[1] = uint32_t(noRet.size());
    EXPECT_FALSE(Sm4_Decode(noRet, &decoded, &error));
    std::vector<uint32_t> wrongLength = tokens;
    wrongLength[1] += 1;
    EXPECT_FALSE(Sm4_Decode(wrongLength, &decoded, &error));
    // dcl_temps one short of the registers used.
    for (size_t i = 2; i < tokens.size(); ++i)
        if ((tokens[i] & 0x7FF) == SM4_OP_DCL_TEMPS) {
            std::vector<uint32_t> fewTemps = tokens;
            fewTemps[i + 1] -= 1;
            EXPECT_FALSE(Sm4_Decode(fewTemps, &decoded, &error));
            EXPECT_NE(error.find("register"), std::string::npos) << error;
            break;
        }
}

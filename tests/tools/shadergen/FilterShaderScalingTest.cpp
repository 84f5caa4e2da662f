// The scaling and occlusion programs run through the tool's shader-model-4
// reader. The scaling programs are checked against plain CPU resamplers
// (there is no software scaling filter to compare with); the occlusion
// passes against scenes whose answer is known: a flat wall is open, the
// floor at a wall's foot is darkened, the smoothing stops at depth edges and
// the mix moves colour towards the occlusion colour by the power.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "FilterShaderFamilies.h"
#include "Sm4Encoder.h"
#include "Sm4Reader.h"
#include "TvGraphFilterHwPass.h"
#include "TvGraphFilterHwPlan.h"
#include "TvGraphicsBackend.h"
#include "TvMath.h"
#include "Library/Main/GraphFilterScalingReference.h"

using namespace Tovix;
using namespace TovixTools;

namespace {


ShaderProgram ScProgram(const char* name, ShaderTarget target) {
    for (const ShaderNamedProgram& named : FilterShader_Archive(target))
        if (named.FileName == name) return named.Program;
    ADD_FAILURE() << "no program " << name;
    return {};
}

Sm4Decoded ScDecode(const ShaderProgram& program) {
    Sm4Decoded decoded;
    std::string error;
    EXPECT_TRUE(Sm4_Decode(Sm4_Encode(program), &decoded, &error)) << error;
    return decoded;
}

void ScConstants(const FILTER_CONSTANTS& k, Sm4RunInput* in) {
    for (int r = 0; r < Filter_ConstantRegisters(&k); ++r) {
        const float* v = k.Values + 4 * r;
        in->Constants.push_back({v[0], v[1], v[2], v[3]});
    }
}

// The program over the tap vertices as the device interpolates them, every
// tap at its nearest texel with clamped edges.
ScPixels ScRunTaps(const ShaderProgram& program, const ScPixels& image, int w, int h, const FILTER_SCALE_AREA& area,
                   bool lanczos, int api) {
    const Sm4Decoded decoded = ScDecode(program);
    const int outW = area.Width, outH = area.Height;
    FILTER_TAP_VERTEX taps[4];
    Filter_BuildTapVertices(api, lanczos ? 1 : 0, &area, taps);
    FILTER_CONSTANTS k;
    Filter_PackScaling(api, lanczos ? 1 : 0, w, h, &k);
    Sm4RunInput in;
    ScConstants(k, &in);
    in.Sample = [&](int, float u, float v) {
        const int x = std::clamp(int(std::floor(u * float(w))), 0, w - 1);
        const int y = std::clamp(int(std::floor(v * float(h))), 0, h - 1);
        const uint32_t p = image[size_t(y * w + x)];
        return Sm4Vec4{ScChannel(p, 0), ScChannel(p, 1), ScChannel(p, 2), ScChannel(p, 3)};
    };
    ScPixels out;
    std::string error;
    for (int oy = 0; oy < outH; ++oy)
        for (int ox = 0; ox < outW; ++ox) {
            const float sx = (float(ox) + 0.5f) / float(outW), sy = (float(oy) + 0.5f) / float(outH);
            in.Inputs = {{0, 0, 0, 1}};
            for (int set = 0; set < 8; ++set) {
                const float u = taps[0].Uv[set][0] + (taps[3].Uv[set][0] - taps[0].Uv[set][0]) * sx;
                const float v = taps[0].Uv[set][1] + (taps[3].Uv[set][1] - taps[0].Uv[set][1]) * sy;
                in.Inputs.push_back({u, v, 0, 1});
            }
            Sm4RunResult result;
            EXPECT_TRUE(Sm4_Run(decoded, in, &result, &error)) << error;
            float c[4];
            for (int lane = 0; lane < 4; ++lane) c[lane] = result.Outputs.empty() ? 0 : result.Outputs[0][size_t(lane)];
            out.push_back(ScPack(c));
        }
    return out;
}

}  // namespace

TEST(FilterShaderScaling, BicubicAndLanczosMatchTheCpuResamplers) {
    constexpr int W = 16, H = 8;
    std::mt19937 random(38);
    ScPixels image(W * H);
    for (uint32_t& p : image) p = random();
    struct ScCase {
        const char* Name;
        bool Lanczos;
        ShaderTarget Target;
        int Api;
    } cases[] = {
        {"Bicubic.pso", false, ShaderTarget::D3D11, GRAPHICS_API_D3D11},
        {"Bicubic.pso", false, ShaderTarget::D3D9, GRAPHICS_API_D3D9},  // registers c0 and c1
        {"Lanczos3.pso", true, ShaderTarget::D3D11, GRAPHICS_API_D3D11},
    };
    const int sizes[][2] = {{32, 16}, {11, 5}, {16, 8}};
    for (const ScCase& c : cases)
        for (const auto& size : sizes) {
            const FILTER_SCALE_AREA area{0, 0, size[0], size[1], {0, 0, W, H}, W, H};
            const ScPixels got = ScRunTaps(ScProgram(c.Name, c.Target), image, W, H, area, c.Lanczos, c.Api);
            const ScPixels want = ScResample(image, W, H, size[0], size[1], c.Lanczos);
            EXPECT_LE(ScLargestDifference(got, want), 1) << c.Name << " to " << size[0] << "x" << size[1];
        }
}

namespace {

// Direct3D 9's Lanczos-3 as its two passes: texels as floats (the work
// texture between them keeps its fractions), each tap at its nearest texel
// clamped to the texture, every pixel of a pass's target rectangle run.
using ScFloats = std::vector<Sm4Vec4>;

struct ScTexture {
    ScFloats Texels;
    int Width, Height;
};

void ScRunAxis(const Sm4Decoded& decoded, const ScTexture& source, const FILTER_AXIS_PASS& axis, ScTexture* target) {
    FILTER_TAP_VERTEX taps[4];
    FILTER_CONSTANTS k;
    Filter_BuildAxisPass(&axis, taps, &k);
    Sm4RunInput in;
    ScConstants(k, &in);
    in.Sample = [&](int, float u, float v) {
        const int x = std::clamp(int(std::floor(u * float(source.Width))), 0, source.Width - 1);
        const int y = std::clamp(int(std::floor(v * float(source.Height))), 0, source.Height - 1);
        return source.Texels[size_t(y * source.Width + x)];
    };
    const float w = float(axis.Target[2] - axis.Target[0]), h = float(axis.Target[3] - axis.Target[1]);
    std::string error;
    for (int y = axis.Target[1]; y < axis.Target[3]; ++y)
        for (int x = axis.Target[0]; x < axis.Target[2]; ++x) {
            const float sx = (float(x - axis.Target[0]) + 0.5f) / w, sy = (float(y - axis.Target[1]) + 0.5f) / h;
            in.Inputs = {{0, 0, 0, 1}};
            // Over the four corners: a lane may follow either axis.
            for (int set = 0; set < 2; ++set) {
                Sm4Vec4 lanes{0, 0, 0, 1};
                for (int lane = 0; lane < 2; ++lane) {
                    const float top = taps[0].Uv[set][lane] + (taps[1].Uv[set][lane] - taps[0].Uv[set][lane]) * sx;
                    const float low = taps[2].Uv[set][lane] + (taps[3].Uv[set][lane] - taps[2].Uv[set][lane]) * sx;
                    lanes[size_t(lane)] = top + (low - top) * sy;
                }
                in.Inputs.push_back(lanes);
            }
            Sm4RunResult result;
            EXPECT_TRUE(Sm4_Run(decoded, in, &result, &error)) << error;
            target->Texels[size_t(y * target->Width + x)] = result.Outputs.empty() ? Sm4Vec4{} : result.Outputs[0];
        }
}

ScTexture ScTextureOf(const ScPixels& image, int w, int h) {
    ScTexture texture{{}, w, h};
    for (uint32_t p : image) texture.Texels.push_back({ScChannel(p, 0), ScChannel(p, 1), ScChannel(p, 2), ScChannel(p, 3)});
    return texture;
}

// The area scaled by both passes into a target of its destination's size
// (the work texture a power of two with stale texels around the rows).
ScPixels ScRunAxes(const ScTexture& source, const FILTER_SCALE_AREA& area) {
    const Sm4Decoded decoded = ScDecode(ScProgram("Lanczos3.pso", ShaderTarget::D3D9));
    ScTexture work{ScFloats(size_t(64 * 64), Sm4Vec4{9, -9, 9, -9}), 64, 64};
    FILTER_AXIS_PASS across, down;
    Filter_PlanAxisPasses(&area, work.Width, work.Height, &across, &down);
    ScRunAxis(decoded, source, across, &work);
    ScTexture out{ScFloats(size_t((area.DestX + area.Width) * (area.DestY + area.Height))), area.DestX + area.Width,
                  area.DestY + area.Height};
    ScRunAxis(decoded, work, down, &out);
    ScPixels pixels;
    for (int y = area.DestY; y < out.Height; ++y)
        for (int x = area.DestX; x < out.Width; ++x) pixels.push_back(ScPack(out.Texels[size_t(y * out.Width + x)].data()));
    return pixels;
}

}  // namespace

// Direct3D 9 has too few texture reads for 36 taps: its two passes of six
// must give what one pass gives, for the whole texture against the CPU
// resampler, and for a rectangle inside a larger texture (where the taps
// reach the texels around it) against Direct3D 11's one pass.
TEST(FilterShaderScaling, LanczosInTwoPassesMatchesOnePass) {
    constexpr int W = 16, H = 8;
    std::mt19937 random(39);
    ScPixels image(W * H);
    for (uint32_t& p : image) p = random();
    const ScTexture texture = ScTextureOf(image, W, H);
    const int sizes[][2] = {{32, 8}, {16, 16}, {32, 16}, {11, 5}, {16, 8}, {7, 19}};
    for (const auto& size : sizes) {
        const FILTER_SCALE_AREA area{0, 0, size[0], size[1], {0, 0, W, H}, W, H};
        EXPECT_EQ(Filter_AxisWorkRows(&area), H);
        const ScPixels want = ScResample(image, W, H, size[0], size[1], true);
        EXPECT_LE(ScLargestDifference(ScRunAxes(texture, area), want), 1) << size[0] << "x" << size[1];
    }
    // Rows 2-5 of the texture at (3, 4): the work rows are 0-7, three
    // beyond the rectangle on each side but within the texture.
    const FILTER_SCALE_AREA inner{3, 4, 20, 9, {5, 2, 13, 5}, W, H};
    EXPECT_EQ(Filter_AxisWorkRows(&inner), 8);
    const FILTER_SCALE_AREA whole{0, 0, inner.Width, inner.Height, {5, 2, 13, 5}, W, H};
    const ScPixels onePass = ScRunTaps(ScProgram("Lanczos3.pso", ShaderTarget::D3D11), image, W, H, whole, true,
                                       GRAPHICS_API_D3D11);
    EXPECT_LE(ScLargestDifference(ScRunAxes(texture, inner), onePass), 1);
}

namespace {

// A left-handed perspective camera (depth 0 at near, 1 at far) and the
// occlusion pass run over a depth image.
struct ScCamera {
    float Near = 1.0f, Far = 100.0f;
    Matrix4F Projection{}, Inverse{};
    ScCamera() {
        const float q = Far / (Far - Near);
        Projection.m[0][0] = 1.0f;
        Projection.m[1][1] = 1.0f;
        Projection.m[2][2] = q;
        Projection.m[2][3] = 1.0f;
        Projection.m[3][2] = -q * Near;
        Math_InverseMatrixF(&Inverse, &Projection);
    }
    float Stored(float viewZ) const { return (viewZ * Projection.m[2][2] + Projection.m[3][2]) / viewZ; }
};

using ScDepth = std::vector<float>;

ScPixels ScRunOcclusion(const ScDepth& depth, int w, int h, const float* values) {
    const ScCamera camera;
    const FILTER_SSAO_CAMERA send{camera.Near, camera.Far, &camera.Projection.m[0][0], &camera.Inverse.m[0][0]};
    FILTER_CONSTANTS k;
    Filter_PackSsao(values, &send, w, h, &k);
    const Sm4Decoded decoded = ScDecode(ScProgram("SSAO.pso", ShaderTarget::D3D11));
    Sm4RunInput in;
    ScConstants(k, &in);
    in.Sample = [&](int unit, float u, float v) {
        if (unit == 2) return Sm4Vec4{1.0f, 0.5f, 0.0f, 1.0f};  // an unturned noise texel
        const int x = std::clamp(int(std::floor(u * float(w))), 0, w - 1);
        const int y = std::clamp(int(std::floor(v * float(h))), 0, h - 1);
        const float d = depth[size_t(y * w + x)];
        return Sm4Vec4{d, d, d, 1};
    };
    ScPixels out;
    std::string error;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Sm4Vec4 uv{(float(x) + 0.5f) / float(w), (float(y) + 0.5f) / float(h), 0, 0};
            in.Inputs = {{0, 0, 0, 1}, uv, uv};
            Sm4RunResult result;
            EXPECT_TRUE(Sm4_Run(decoded, in, &result, &error)) << error;
            float c[4] = {0, 0, 0, 0};
            for (int lane = 0; lane < 4 && !result.Outputs.empty(); ++lane) c[lane] = result.Outputs[0][size_t(lane)];
            out.push_back(ScPack(c));
        }
    return out;
}

int ScOpen(uint32_t pixel) { return int((pixel >> 16) & 0xFF); }

}  // namespace

TEST(FilterShaderScaling, OcclusionIsOpenOnAWallAndDarkAtItsFoot) {
    constexpr int W = 16, H = 16;
    const ScCamera camera;
    const float values[4] = {3.0f, 0.02f, 1.0f, 0.0f};  // radius, bias, scale, range = radius
    const ScDepth wall(W * H, camera.Stored(10.0f));
    for (uint32_t p : ScRunOcclusion(wall, W, H, values)) EXPECT_EQ(ScOpen(p), 255);
    // A near block on the left half: the far wall just right of its edge
    // is hidden in part; the block itself and the far wall's right side are
    // open; the far plane (nothing drawn) stays open.
    ScDepth step(W * H, camera.Stored(10.0f));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W / 2; ++x) step[size_t(y * W + x)] = camera.Stored(8.0f);
    step[0] = 1.0f;
    const ScPixels got = ScRunOcclusion(step, W, H, values);
    EXPECT_LT(ScOpen(got[8 * W + W / 2]), 250) << "the foot of the block";
    EXPECT_EQ(ScOpen(got[8 * W + W - 1]), 255);
    EXPECT_EQ(ScOpen(got[8 * W + 2]), 255);
    EXPECT_EQ(ScOpen(got[0]), 255);
    // A block far nearer than the range does not count.
    const float shortRange[4] = {3.0f, 0.02f, 1.0f, 0.05f};
    EXPECT_EQ(ScOpen(ScRunOcclusion(step, W, H, shortRange)[8 * W + W / 2]), 255);
}

TEST(FilterShaderScaling, OcclusionSmoothingStopsAtDepthEdgesAndTheMixFollowsThePower) {
    constexpr int W = 8, H = 8;
    const Sm4Decoded blur = ScDecode(ScProgram("SSAO_Blur.pso", ShaderTarget::D3D11));
    FILTER_CONSTANTS k;
    const int32_t written[4] = {0, 0, W, H};
    Filter_PackSsaoBlur(W, H, written, &k);
    Sm4RunInput in;
    ScConstants(k, &in);
    // Left half near and dark, right half far and open.
    in.Sample = [&](int unit, float u, float) {
        const bool left = std::clamp(int(std::floor(u * float(W))), 0, W - 1) < W / 2;
        if (unit == 1) return left ? Sm4Vec4{0.2f, 0, 0, 1} : Sm4Vec4{0.9f, 0, 0, 1};
        return left ? Sm4Vec4{0.25f, 0.25f, 0.25f, 1} : Sm4Vec4{1, 1, 1, 1};
    };
    std::string error;
    for (int x = 0; x < W; ++x) {
        const Sm4Vec4 uv{(float(x) + 0.5f) / float(W), 0.5f, 0, 0};
        in.Inputs = {{0, 0, 0, 1}, uv, uv};
        Sm4RunResult result;
        ASSERT_TRUE(Sm4_Run(blur, in, &result, &error)) << error;
        EXPECT_FLOAT_EQ(result.Outputs[0][0], x < W / 2 ? 0.25f : 1.0f) << x;
    }

    const Sm4Decoded mix = ScDecode(ScProgram("SSAO_MIX.pso", ShaderTarget::D3D11));
    struct ScMixCase {
        float Open, Power;
        float Red;  // the mixed red of a white pixel towards black
    } mixCases[] = {{1.0f, 2.0f, 1.0f}, {0.5f, 1.0f, 0.5f}, {0.5f, 2.0f, 0.25f}, {0.0f, 1.0f, 0.0f}};
    for (const ScMixCase& c : mixCases) {
        FILTER_CONSTANTS m;
        Filter_PackSsaoMix(0, 0, 0, c.Power, &m);
        Sm4RunInput mixIn;
        ScConstants(m, &mixIn);
        mixIn.Sample = [&](int unit, float, float) {
            return unit == 0 ? Sm4Vec4{c.Open, c.Open, c.Open, 1} : Sm4Vec4{1, 1, 1, 0.5f};
        };
        mixIn.Inputs = {{0, 0, 0, 1}, {0.5f, 0.5f, 0, 0}, {0.5f, 0.5f, 0, 0}};
        Sm4RunResult result;
        ASSERT_TRUE(Sm4_Run(mix, mixIn, &result, &error)) << error;
        EXPECT_NEAR(result.Outputs[0][0], c.Red, 1e-3f) << c.Open << " ^ " << c.Power;
        EXPECT_FLOAT_EQ(result.Outputs[0][3], 0.5f) << "alpha kept";
    }
}

TEST(FilterShaderScaling, TheKernelKeepsItsTellingRowsAndLengths) {
    const float(*e)[4] = SsaoSampleKernel.Entries;
    EXPECT_FLOAT_EQ(e[0][0], -0.079099f);
    EXPECT_FLOAT_EQ(e[32][1], 0.324601f);
    EXPECT_FLOAT_EQ(e[63][2], 0.192770f);
    for (int i = 0; i < FILTER_SSAO_KERNEL_SIZE; ++i) {
        const float length = std::sqrt(e[i][0] * e[i][0] + e[i][1] * e[i][1] + e[i][2] * e[i][2]);
        const float share = float(i) / 64.0f;
        EXPECT_NEAR(length, 0.1f + 0.9f * share * share, 1e-4f) << i;
        EXPECT_GT(e[i][2], 0.0f) << i;
        EXPECT_EQ(e[i][3], 1.0f);
    }
}

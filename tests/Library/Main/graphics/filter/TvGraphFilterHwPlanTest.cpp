// The device-free half of the hardware filters: pass planning per back end,
// the work-texture tables and their limits, the pass-target rule, the
// result rectangle, shader names, cache entries and variants, the
// per-channel select's shader choice, the constants of each pass and the
// scaling passes' tap vertices.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Library/Main/GraphicsTestSupport.h"
#include "TvGraphFilter.h"
#include "TvGraphFilterHwPlan.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvMemImg.h"
#include "TvSystem.h"

using namespace Tovix;

namespace {

// These are passed as the api argument of the planning functions, so the rules of each back end
// are checked in one run without a device.
constexpr int HwPlanSoft = GRAPHICS_API_SOFTWARE, HwPlanD3D9 = GRAPHICS_API_D3D9, HwPlanD3D11 = GRAPHICS_API_D3D11;

// The source is 16 x 8 at the origin and the destination stays at 0, 0 from the
// value-initialisation, so the result starts out lying exactly on its source. Tests that need
// another position, size or destination graph change the fields afterwards.
FILTER_INFO HwPlanInfo(int isBlend, int type) {
    FILTER_INFO info{};
    info.IsBlend = isBlend;
    info.Type = type;
    info.SourceX2 = 16;
    info.SourceY2 = 8;
    info.ScaleDivisor = 1;
    return info;
}

// A refused name comes back as "-", so a table row can expect a refusal like any other result. The
// std::string copies the characters before the local buffer goes out of scope.
std::string HwPlanName(int api, int family, int variant) {
    char name[FILTER_SHADER_NAME_BYTES];
    return Filter_ShaderFileName(api, family, variant, name, sizeof name) == 0 ? name : "-";
}

}  // namespace

// Each row gives the inputs of one plan, then the pass count and work-image flag it must yield.
// HueType matters to the Direct3D 9 HSB rows: 0 takes two passes there and 1 takes one.
TEST(GraphFilterHwPlanTest, PassPlanningFollowsTheTableOfEachBackEnd) {
    struct Case {
        int Api, IsBlend, Type, HueType, ShadersUsable, Count, Work;
    };
    // Every Direct3D 9 row expects a work image, even for a single pass. The Direct3D 11 and
    // software rows expect one only where the filter takes more than one pass.
    const Case cases[] = {
        {HwPlanD3D9, 1, GRAPH_BLEND_ADD, 0, 1, 1, 1},
        {HwPlanD3D11, 1, GRAPH_BLEND_ADD, 0, 1, 1, 0},
        {HwPlanSoft, 1, GRAPH_BLEND_ADD, 0, 0, 1, 0},
        {HwPlanD3D9, 0, FILTER_GAUSS, 0, 1, 2, 1},
        {HwPlanD3D11, 0, FILTER_GAUSS, 0, 1, 2, 1},
        {HwPlanSoft, 0, FILTER_GAUSS, 0, 0, 2, 1},
        {HwPlanD3D9, 0, FILTER_HSB, 0, 1, 2, 1},
        {HwPlanD3D9, 0, FILTER_HSB, 1, 1, 1, 1},
        {HwPlanD3D9, 0, FILTER_HSB + FILTER_PREMULTIPLIED_OFFSET, 0, 1, 2, 1},
        {HwPlanD3D11, 0, FILTER_HSB, 0, 1, 1, 0},
        {HwPlanSoft, 0, FILTER_HSB, 0, 0, 1, 0},
        {HwPlanD3D9, 0, FILTER_SSAO, 0, 1, 1, 1},
        {HwPlanD3D11, 0, FILTER_SSAO, 0, 1, 3, 1},
        {HwPlanSoft, 0, FILTER_SSAO, 0, 0, 1, 0},
        {HwPlanD3D9, 0, FILTER_MONO, 0, 1, 1, 1},
        {HwPlanD3D11, 0, FILTER_MONO, 0, 1, 1, 0},
        {HwPlanD3D9, 0, FILTER_GAUSS, 0, 0, 1, 1},  // no usable shaders: one pass
    };
    for (const Case& c : cases) {
        FILTER_INFO info = HwPlanInfo(c.IsBlend, c.Type);
        FILTER_PARAMS params{};
        params.HsbHueType = c.HueType;
        const FILTER_PASS_PLAN plan = Filter_PlanPasses(c.Api, &info, &params, c.ShadersUsable);
        EXPECT_EQ(plan.PassCount, c.Count) << "api " << c.Api << " type " << c.Type << " blend " << c.IsBlend;
        EXPECT_EQ(plan.WorkImageFlag, c.Work) << "api " << c.Api << " type " << c.Type << " blend " << c.IsBlend;
        // A destination away from the source rectangle needs a work image.
        info.DestX = 3;
        // The source starts at x 0, so DestX 3 moves the result off it. The flag must now be 1 in
        // each row, also in those that expected 0 above.
        EXPECT_EQ(Filter_PlanPasses(c.Api, &info, &params, c.ShadersUsable).WorkImageFlag, 1);
    }
}

// The exponent is that of the smallest power of two that holds the size: 640 lies between 512 and
// 1024 and gives 10, 480 gives 9. Sizes 0 and 1 both give 0, and a negative size gives -1.
TEST(GraphFilterHwPlanTest, WorkTextureKeysStayInsideTheirTables) {
    EXPECT_EQ(Filter_WorkTextureExponent(0), 0);
    EXPECT_EQ(Filter_WorkTextureExponent(1), 0);
    EXPECT_EQ(Filter_WorkTextureExponent(2), 1);
    EXPECT_EQ(Filter_WorkTextureExponent(640), 10);
    EXPECT_EQ(Filter_WorkTextureExponent(480), 9);
    EXPECT_EQ(Filter_WorkTextureExponent(1 << 17), 17);
    EXPECT_EQ(Filter_WorkTextureExponent((1 << 17) + 1), -1) << "past the tables: refused";
    EXPECT_EQ(Filter_WorkTextureExponent(-1), -1);
    // One bad part of the key, be it width, height, slot or float flag, must refuse the whole key
    // with -1, since a wrong index would land on another key's entry or outside the table.
    EXPECT_EQ(Filter_WorkTextureIndexD3D11(0, (1 << 17) + 1, 4, 0), -1);
    EXPECT_EQ(Filter_WorkTextureIndexD3D9(0, 8, 4, 0x7fffffff, 1), -1);
    EXPECT_EQ(Filter_WorkTextureIndexD3D11(0, 4, 4, 2), -1) << "two slots";
    EXPECT_EQ(Filter_WorkTextureIndexD3D11(2, 4, 4, 0), -1) << "the float flag is 0 or 1";

    // Every key has its own entry, and together they fill each table.
    std::set<int> d3d9, d3d11;
    // The loops go through each float flag, exponent pair and slot. With 17 as the largest
    // exponent that is 2 x 18 x 18 x 2 = 1296 Direct3D 11 keys.
    for (int f = 0; f < 2; ++f)
        for (int we = 0; we <= FILTER_WORK_MAX_EXPONENT; ++we)
            for (int he = 0; he <= FILTER_WORK_MAX_EXPONENT; ++he)
                for (int slot = 0; slot < 2; ++slot) {
                    d3d11.insert(Filter_WorkTextureIndexD3D11(f, 1 << we, 1 << he, slot));
                    d3d9.insert(Filter_WorkTextureIndexD3D9(f, 16, 1 << we, 1 << he, slot));
                    d3d9.insert(Filter_WorkTextureIndexD3D9(f, 32, 1 << we, 1 << he, slot));
                }
    // The set drops duplicates, so a size equal to the table's count means no two keys collide.
    // With the lowest index 0 and the highest count - 1, there are no gaps and no refusal among
    // them.
    EXPECT_EQ(d3d11.size(), size_t(FILTER_WORK_D3D11_COUNT));
    EXPECT_EQ(*d3d11.begin(), 0);
    EXPECT_EQ(*d3d11.rbegin(), FILTER_WORK_D3D11_COUNT - 1);
    // 32-bit channels have entries of their own only for float textures.
    EXPECT_EQ(d3d9.size(), size_t(FILTER_WORK_D3D9_COUNT * 3 / 4));
    EXPECT_EQ(*d3d9.begin(), 0);
    // The first and last entries are both in use, so the quarter that no key reaches lies inside
    // the Direct3D 9 table and not at its end.
    EXPECT_EQ(*d3d9.rbegin(), FILTER_WORK_D3D9_COUNT - 1);
    // Without the float flag the channel width makes no difference to the index, so 8 and 32 bits
    // share an entry. With it, 16 and 32 bits must stay apart.
    EXPECT_EQ(Filter_WorkTextureIndexD3D9(0, 32, 8, 8, 0), Filter_WorkTextureIndexD3D9(0, 8, 8, 8, 0));
    EXPECT_NE(Filter_WorkTextureIndexD3D9(1, 32, 8, 8, 0), Filter_WorkTextureIndexD3D9(1, 16, 8, 8, 0));
    // 640 x 480 and 1024 x 512 both reduce to the exponents 10 and 9, which are what the index is
    // made from.
    EXPECT_EQ(Filter_WorkTextureIndexD3D11(0, 640, 480, 0), Filter_WorkTextureIndexD3D11(0, 1024, 512, 0))
        << "sizes share the power of two above them";
}

// A TargetSlot of -1 means the pass draws straight into the destination; 0 or 1 names a work
// texture. CopySource asks for the source to be copied into CopySlot first, as for a shadow map or
// a source in more than one texture.
TEST(GraphFilterHwPlanTest, PassTargetRuleChoosesWorkSlots) {
    struct Case {
        const char* What;
        int PassIndex, PassCount, Work;
        FILTER_PASS_ENDS Ends;
        int TargetSlot, CopySource, CopySlot;
    };
    // Ends: source shadow map, source one texture, target screen, target drawable, same handle.
    const Case cases[] = {
        {"two passes into a distinct drawable graph, pass 0", 0, 2, 1, {0, 1, 0, 1, 0}, 0, 0, 1},
        {"two passes into a distinct drawable graph, pass 1", 1, 2, 1, {0, 1, 0, 1, 0}, -1, 0, 0},
        {"one pass in place on a drawable graph", 0, 1, 1, {0, 1, 0, 1, 1}, 1, 0, 0},
        {"one pass in place, no work image", 0, 1, 0, {0, 1, 0, 1, 1}, 1, 0, 0},
        {"a destination that is not drawable, pass 0", 0, 2, 1, {0, 1, 0, 0, 0}, 0, 0, 1},
        {"a destination that is not drawable, pass 1", 1, 2, 1, {0, 1, 0, 0, 0}, 1, 0, 0},
        {"a shadow map blurred in place, pass 0", 0, 2, 1, {1, 1, 0, 1, 1}, 0, 0, 1},
        {"a shadow map blurred in place, pass 1", 1, 2, 1, {0, 1, 0, 1, 0}, -1, 0, 0},
        {"a pieced source, first pass", 0, 2, 1, {0, 0, 0, 1, 0}, 0, 1, 1},
        {"a pieced source in place, one pass", 0, 1, 0, {0, 0, 0, 1, 1}, 1, 1, 0},
        {"to the screen", 0, 1, 0, {0, 1, 1, 0, 0}, -1, 0, 0},
        {"three passes: pass 0 writes the destination", 0, 3, 1, {0, 1, 0, 1, 0}, -1, 0, 0},
        {"three passes: pass 1 a work texture", 1, 3, 1, {0, 1, 0, 1, 0}, 0, 0, 1},
    };
    // In these rows a copied source goes to the slot the pass does not write: target 0 goes with
    // copy slot 1, and target 1 with copy slot 0. A pass must not read the texture it is drawing
    // into.
    for (const Case& c : cases) {
        FILTER_INFO info{};
        info.PassIndex = c.PassIndex;
        info.PassCount = c.PassCount;
        info.WorkImageFlag = c.Work;
        // Ends describes this pass's own source and target, not those of the whole filter. That is
        // why pass 1 of the blurred shadow map has the shadow and same-handle flags at 0: by then
        // it reads a work texture.
        const FILTER_PASS_CHOICE choice = Filter_ChoosePassTarget(&info, &c.Ends);
        EXPECT_EQ(choice.TargetSlot, c.TargetSlot) << c.What;
        EXPECT_EQ(choice.CopySource, c.CopySource) << c.What;
        // CopySlot has meaning only when a copy is asked for, so the 0 in the other rows is not
        // compared.
        if (c.CopySource) {
            EXPECT_EQ(choice.CopySlot, c.CopySlot) << c.What;
        }
    }
}

// The rectangle is left, top, right, bottom, with right and bottom one past the last pixel. The
// source is 100 x 60, so a divisor of 4 gives 5 + 25 = 30 and 6 + 15 = 21.
TEST(GraphFilterHwPlanTest, ResultRectangleDividesTheSourceSize) {
    FILTER_INFO info = HwPlanInfo(0, FILTER_DOWN_SCALE);
    info.SourceX1 = 10, info.SourceY1 = 20, info.SourceX2 = 110, info.SourceY2 = 80;
    info.DestX = 5, info.DestY = 6;
    int32_t rect[4];
    info.ScaleDivisor = 4;
    Filter_ResultRect(&info, rect);
    EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{5, 6, 30, 21})) << "25 x 15";
    // 100 / 8 and 60 / 8 are not whole and are rounded down to 12 and 7, so the edges are 5 + 12 =
    // 17 and 6 + 7 = 13.
    info.ScaleDivisor = 8;
    Filter_ResultRect(&info, rect);
    EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{5, 6, 17, 13})) << "12 x 7";
}

// A scaled result has the size asked for, not the source rectangle's, and
// is cut at the destination graph's edge.
TEST(GraphFilterHwPlanTest, ResultRectangleOfAScalingHasTheScaledSize) {
    // The source is 96 x 64 but the result 50 x 30, so the edges must come from the scaled size: 5
    // + 50 = 55 and 6 + 30 = 36. With no destination record set yet, nothing is cut.
    FILTER_INFO info = HwPlanInfo(0, FILTER_BICUBIC);
    info.SourceX2 = 96, info.SourceY2 = 64;
    info.DestX = 5, info.DestY = 6;
    info.ScaledWidth = 50, info.ScaledHeight = 30;
    int32_t rect[4];
    Filter_ResultRect(&info, rect);
    EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{5, 6, 55, 36})) << "smaller than the source";
    GRAPH_HANDLE dest{};
    dest.Width = 40, dest.Height = 100;
    // The graph is 40 wide, so the right edge drops from 55 to 40. The bottom edge, 36, is inside
    // its height of 100 and stays.
    info.DestRecord = &dest;
    Filter_ResultRect(&info, rect);
    EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{5, 6, 40, 36})) << "cut at the right edge";
}

// A variant number has meaning only together with its family and, for HSB, the back end. The first
// half checks the names that numbers lead to, the second half the functions that work the numbers
// out.
TEST(GraphFilterHwPlanTest, ShaderNamesAndVariants) {
    struct Case {
        int Api, Family, Variant;
        const char* Name;
    };
    // A "-" row is a combination without a shader file of its own: a family the back end lacks, a
    // variant past its range, or the per-channel mix, which has families of its own apart from the
    // blend family.
    const Case cases[] = {
        {HwPlanD3D9, FILTER_SHADER_MONO, 0, "Mono.pso"},
        {HwPlanD3D11, FILTER_SHADER_GAUSS, 2, "Gauss_32Pixel_PS.pso"},
        {HwPlanD3D9, FILTER_SHADER_BRIGHT_CLIP, 7, "BrightClipFillGreater_PMA.pso"},
        {HwPlanD3D9, FILTER_SHADER_HSB, 2, "Hsb_HSB_TO_RGB.pso"},
        {HwPlanD3D9, FILTER_SHADER_HSB, 5, "Hsb_HSB_HLOCK_PMA.pso"},
        {HwPlanD3D11, FILTER_SHADER_HSB, 0, "Hsb_HSB_BASE.pso"},
        {HwPlanD3D11, FILTER_SHADER_HSB, 3, "Hsb_HSB_HLOCK_PMA.pso"},
        {HwPlanD3D11, FILTER_SHADER_HSB, 4, "-"},
        {HwPlanD3D11, FILTER_SHADER_YUV, 3, "Y2uv1ToRgb_RRA.pso"},
        {HwPlanD3D11, FILTER_SHADER_SSAO, 2, "SSAO_MIX.pso"},
        {HwPlanD3D9, FILTER_SHADER_SSAO, 0, "-"},
        {HwPlanD3D9, FILTER_SHADER_FLOAT_COLOR_SCALE, 0, "-"},
        {HwPlanD3D9, FILTER_SHADER_BLEND, GRAPH_BLEND_NORMAL, "BasBF_Normal.pso"},
        {HwPlanD3D9, FILTER_SHADER_BLEND, GRAPH_BLEND_NORMAL_ALPHA_CH + GRAPH_BLEND_PREMULTIPLIED_OFFSET,
         "BasBF_Normal_AlphaCh_PMA.pso"},
        {HwPlanD3D11, FILTER_SHADER_BLEND, GRAPH_BLEND_ADD_ALPHA_CH, "BasBF_Add_AlphaCh.pso"},
        {HwPlanD3D11, FILTER_SHADER_BLEND, GRAPH_BLEND_MULTIPLE_A_ONLY, "BasBF_Multiple_AOnly.pso"},
        {HwPlanD3D11, FILTER_SHADER_BLEND, GRAPH_BLEND_RGBA_MIX, "-"},
        {HwPlanD3D11, FILTER_SHADER_BLEND, GRAPH_BLEND_RGBA_MIX + GRAPH_BLEND_PREMULTIPLIED_OFFSET, "-"},
        {HwPlanD3D11, FILTER_SHADER_RGBA_MIX_GENERAL, 1, "RGBAMix_Base_PMA.pso"},
        {HwPlanD3D11, FILTER_SHADER_RGBA_MIX_PRECOMPILED, 54, "-"},
        {HwPlanSoft, FILTER_SHADER_MONO, 0, "-"},
    };
    // The lambda-free comparison goes through HwPlanName, so a refusal and a wrong name both show
    // up as a plain string difference.
    for (const Case& c : cases)
        EXPECT_EQ(HwPlanName(c.Api, c.Family, c.Variant), c.Name) << c.Family << "/" << c.Variant;

    EXPECT_EQ(Filter_BrightClipVariant(3, 0, 0), 0) << "any comparison but 5 uses the Less shaders";
    // With all three choices on, the result is variant 7, which the table above names
    // BrightClipFillGreater_PMA.pso.
    EXPECT_EQ(Filter_BrightClipVariant(FILTER_COMPARE_GREATER, 1, 1), 7);
    EXPECT_EQ(Filter_GaussVariant(8), 0);
    EXPECT_EQ(Filter_GaussVariant(16), 1);
    // A width that is neither 8 nor 16 still yields variant 0 and not -1, and so does a divisor of
    // 3 below. A valid variant therefore does not show that the parameter was valid.
    EXPECT_EQ(Filter_GaussVariant(12), 0);
    EXPECT_EQ(Filter_DownScaleVariant(8), 2);
    EXPECT_EQ(Filter_DownScaleVariant(3), 0);
    EXPECT_EQ(Filter_GradientMapVariant(5, 1), 3);
    // The last argument is out of range in both calls, yet each gives a usable variant, 0 and 3,
    // instead of a refusal.
    EXPECT_EQ(Filter_YuvVariant(FILTER_YUV_TO_RGB, -1), 0);
    EXPECT_EQ(Filter_YuvVariant(FILTER_YUV_TO_RGB_UV_PACKED, 9), 3);
    EXPECT_EQ(Filter_HsbVariant(HwPlanD3D9, 0, 0, 1), 1);
    EXPECT_EQ(Filter_HsbVariant(HwPlanD3D9, 0, 1, 0), 2);
    // The same choice is variant 5 on Direct3D 9 and 3 on Direct3D 11. Direct3D 9 has an extra
    // pair of shaders for its second HSB pass, which pushes the hue-lock pair up by two.
    EXPECT_EQ(Filter_HsbVariant(HwPlanD3D9, 1, 0, 1), 5);
    EXPECT_EQ(Filter_HsbVariant(HwPlanD3D11, 1, 0, 1), 3);
    EXPECT_STREQ(Filter_BlendTypeName(GRAPH_BLEND_SOFT_LIGHT), "SoftLight");
    // The offset alone is not a blend type, so there is no name and the result is a null pointer.
    EXPECT_EQ(Filter_BlendTypeName(GRAPH_BLEND_PREMULTIPLIED_OFFSET), nullptr);
}

// insert().second is false when an index was already taken, so two shaders sharing an entry fail
// here. The index takes no back end, so one numbering serves them all.
TEST(GraphFilterHwPlanTest, EveryShaderHasItsOwnCacheEntry) {
    std::set<int> seen;
    for (int family = 0; family < FILTER_SHADER_FAMILY_COUNT; ++family)
        for (int variant = 0; variant < Filter_ShaderVariantCount(family); ++variant) {
            const int index = Filter_ShaderCacheIndex(family, variant);
            ASSERT_GE(index, 0);
            ASSERT_LT(index, FILTER_SHADER_HANDLE_COUNT);
            EXPECT_TRUE(seen.insert(index).second) << family << "/" << variant;
        }
    // Four channels each choosing one of four inputs, in a plain and a premultiplied form, make 4
    // x 4 x 4 x 4 x 2 = 512.
    EXPECT_EQ(Filter_ShaderVariantCount(FILTER_SHADER_RGBA_MIX_PRECOMPILED), 512);
    EXPECT_EQ(Filter_ShaderCacheIndex(FILTER_SHADER_MONO, 1), -1);
    EXPECT_EQ(Filter_ShaderCacheIndex(FILTER_SHADER_FAMILY_COUNT, 0), -1);
}

// Selections 0 to 3 are the channels of the first picture and 4 to 7 those of the second. A named
// shader is taken where one fits, then a precompiled one if a single picture supplies all four
// channels, and otherwise the general one.
TEST(GraphFilterHwPlanTest, PerChannelSelectChoosesItsShader) {
    struct Case {
        int Select[4], Pm;
        int Kind, Number, Exchange;
        const char* Name;
        int After[4];
    };
    const int G = FILTER_RGBA_MIX_GENERAL_SHADER, P = FILTER_RGBA_MIX_PRECOMPILED_SHADER,
              N = FILTER_RGBA_MIX_NAMED_SHADER;
    // Exchange swaps the two pictures, which moves each selection by four: {5, 5, 5, 3} becomes
    // {1, 1, 1, 7}. A precompiled number reads the selection in base 4, doubles it and adds the
    // premultiplied flag: {0, 1, 2, 3} is 27, so 54 or 55, and {3, 3, 3, 0} is 252, so 504.
    const Case cases[] = {
        {{0, 1, 2, 7}, 0, N, -1, 0, "RGBAMix_SRSGSBBA.pso", {0, 1, 2, 7}},
        {{0, 1, 2, 7}, 1, N, -1, 0, "RGBAMix_SRSGSBBA_PMA.pso", {0, 1, 2, 7}},
        {{5, 5, 5, 3}, 0, N, -1, 1, "RGBAMix_SGSGSGBA.pso", {1, 1, 1, 7}},
        {{0, 0, 0, 4}, 0, N, -1, 0, "RGBAMix_SRSRSRBR.pso", {0, 0, 0, 4}},
        {{4, 5, 6, 0}, 0, N, -1, 1, "RGBAMix_SRSGSBBR.pso", {0, 1, 2, 4}},
        {{0, 1, 2, 3}, 0, P, 54, 0, "", {0, 1, 2, 3}},
        {{0, 1, 2, 3}, 1, P, 55, 0, "", {0, 1, 2, 3}},
        {{3, 3, 3, 0}, 0, P, 504, 0, "", {3, 3, 3, 0}},
        {{4, 5, 6, 7}, 0, P, 54, 1, "", {0, 1, 2, 3}},
        {{3, 3, 3, 4}, 0, G, 0, 0, "", {3, 3, 3, 4}},
        {{0, 2, 1, 4}, 0, G, 0, 0, "", {0, 2, 1, 4}},
        {{0, 1, 2, 9}, 1, G, 1, 0, "", {0, 1, 2, 9}},
        {{0, 1, 2, -1}, 0, G, 0, 0, "", {0, 1, 2, -1}},
    };
    // Collects the cache entries of the named shaders, so that two selections leading to the same
    // entry are noticed.
    std::set<int> named;
    for (const Case& c : cases) {
        // The choice is left uninitialised, so the function has to fill in each field that is
        // checked below.
        FILTER_RGBA_MIX_CHOICE choice;
        Filter_ChooseRgbaMixShader(c.Select[0], c.Select[1], c.Select[2], c.Select[3], c.Pm, &choice);
        const std::string what = std::to_string(c.Select[0]) + std::to_string(c.Select[1]) +
                                 std::to_string(c.Select[2]) + std::to_string(c.Select[3]);
        EXPECT_EQ(choice.Kind, c.Kind) << what;
        EXPECT_EQ(choice.Exchange, c.Exchange) << what;
        EXPECT_EQ(std::vector<int>(choice.Select, choice.Select + 4), std::vector<int>(c.After, c.After + 4)) << what;
        // The number column applies to the precompiled and general kinds. Named rows carry -1
        // there and are checked by file name and cache entry instead.
        if (c.Kind != N) {
            EXPECT_EQ(choice.Variant, c.Number) << what;
        }
        if (c.Kind == N) {
            EXPECT_STREQ(choice.Name, c.Name) << what;
            EXPECT_TRUE(named.insert(Filter_ShaderCacheIndex(choice.Family, choice.Variant)).second) << what;
        }
    }
}

// A shader register holds four floats, so Count is in floats and a count of 8 is two registers.
// One constants object is reused throughout, so each call has to set Count again.
TEST(GraphFilterHwPlanTest, ConstantsOfThePasses) {
    FILTER_CONSTANTS k;
    Filter_PackMono(0.2f, -0.1f, &k);
    ASSERT_EQ(k.Count, 8);
    // Values 4 to 6 are the red, green and blue shifts of the standard YCbCr conversion, with Cb
    // 0.2 and Cr -0.1. Green is -0.0688 + 0.0714, about 0.0026, so a wrong sign on either term
    // shows clearly.
    EXPECT_FLOAT_EQ(k.Values[4], 1.402f * -0.1f);
    EXPECT_FLOAT_EQ(k.Values[5], -0.34414f * 0.2f + 0.71414f * 0.1f) << "green falls with Cb, as on the CPU";
    EXPECT_FLOAT_EQ(k.Values[6], 1.772f * 0.2f);

    Filter_PackHsb(1.5f, 0.4f, -0.25f, &k);
    ASSERT_EQ(k.Count, 12);
    // A positive 0.4 is sent as 2.0, five times as large, while the -0.4 further down is sent
    // unchanged.
    EXPECT_FLOAT_EQ(k.Values[1], 2.0f);
    EXPECT_FLOAT_EQ(k.Values[4], 0.5f);
    EXPECT_FLOAT_EQ(k.Values[11], 1.0f);
    Filter_PackHsb(0.0f, -0.4f, 0.0f, &k);
    EXPECT_FLOAT_EQ(k.Values[1], -0.4f);

    const float fill[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    Filter_PackBrightClip(0.5f, fill, &k);
    EXPECT_EQ(k.Count, 12);
    // The limit sits in the last float of the first register, and the fill colour takes the third
    // register, values 8 to 11.
    EXPECT_FLOAT_EQ(k.Values[3], 0.5f);
    EXPECT_FLOAT_EQ(k.Values[11], 0.4f);
    Filter_PackBrightClip(0.5f, nullptr, &k);
    EXPECT_EQ(k.Count, 8) << "no fill colour, no third register";

    // 51 / 255 is 0.2, the level that becomes black. The factor 255 / (255 - 51) = 1.25 stretches
    // what is left back to the full range.
    Filter_PackBrightScale(51, 255, &k);
    EXPECT_FLOAT_EQ(k.Values[0], 0.2f);
    EXPECT_FLOAT_EQ(k.Values[1], 1.25f);

    // The packed colour is alpha 0x80, red 0xFF, green 0x40, blue 0x00, while the shader gets red,
    // green, blue, alpha. The second colour fills the other register.
    Filter_PackReplacement(0x80FF4000u, 0x00000000u, &k);
    ASSERT_EQ(k.Count, 8);
    EXPECT_FLOAT_EQ(k.Values[0], 1.0f) << "red from bits 16-23";
    EXPECT_FLOAT_EQ(k.Values[1], 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(k.Values[2], 0.0f);
    EXPECT_FLOAT_EQ(k.Values[3], 128.0f / 255.0f);

    const int32_t select[4] = {0, 1, 2, 7};
    Filter_PackRgbaMix(HwPlanD3D9, 0.5f, select, &k);
    ASSERT_EQ(Filter_ConstantRegisters(&k), 2);
    EXPECT_FLOAT_EQ(k.Values[0], 0.5f);
    // Selection 7 is sent as 7.5. The added half keeps it away from a whole number, so cutting off
    // the fraction gives 7 even after a small rounding error.
    EXPECT_FLOAT_EQ(k.Values[7], 7.5f);
    Filter_PackRgbaMix(HwPlanD3D11, 0.5f, select, &k);
    ASSERT_EQ(k.Count, 4);
    EXPECT_FLOAT_EQ(k.Values[0], 0.5f);
    Filter_PackBlend(HwPlanD3D9, 0.25f, &k);
    EXPECT_EQ(k.Count, 8);
    EXPECT_FLOAT_EQ(k.Values[4], 1.0f);
    Filter_PackBlend(HwPlanD3D11, 0.25f, &k);
    EXPECT_EQ(k.Count, 4);

    const float sourceRatio[2] = {0.5f, 0.75f}, uvRatio[2] = {0.25f, 0.75f};
    Filter_PackYuv(FILTER_YUV_TO_RGB, sourceRatio, nullptr, &k);
    EXPECT_EQ(k.Count, 0) << "type 13 sends nothing";
    Filter_PackYuv(FILTER_YUV_TO_RGB_PACKED, sourceRatio, nullptr, &k);
    ASSERT_EQ(k.Count, 4);
    // The third value is half the source's width ratio, 0.5 / 2 = 0.25. This type needs no UV
    // ratio, so a null pointer is passed for it.
    EXPECT_EQ(std::vector<float>(k.Values, k.Values + 4), (std::vector<float>{0.0f, 0.0f, 0.25f, 0.0f}));
    Filter_PackYuv(FILTER_YUV_TO_RGB_UV, sourceRatio, uvRatio, &k);
    // The first two values turn source coordinates into UV coordinates: 0.25 / 0.5 = 0.5 and 0.75
    // / 0.75 = 1. The last two are half of each width ratio, 0.25 and 0.125.
    EXPECT_EQ(std::vector<float>(k.Values, k.Values + 4), (std::vector<float>{0.5f, 1.0f, 0.25f, 0.125f}));
}

TEST(GraphFilterHwPlanTest, GaussAndDownScaleConstants) {
    float weights[16];
    for (int i = 0; i < 16; ++i) weights[i] = float(i) + 0.5f;
    FILTER_CONSTANTS k;
    Filter_PackGauss(HwPlanD3D9, weights, 0, 1024, 512, &k);
    // One register for the size, four for the sixteen weights and one for each of the sixteen
    // offsets make 21.
    ASSERT_EQ(Filter_ConstantRegisters(&k), 21);
    EXPECT_FLOAT_EQ(k.Values[0], 1024.0f);
    EXPECT_FLOAT_EQ(k.Values[1], 512.0f);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(k.Values[4 + i], weights[i]) << "all sixteen weights sent as they are";
    EXPECT_FLOAT_EQ(k.Values[20], 0.0f) << "offset 0";
    // Tap 0 has no offset and tap i lies 2i - 0.5 texels away: 1.5 for tap 1 and 29.5 for tap 15.
    // Each offset has its own register from value 20 on, so tap 15 is at 20 + 4 x 15 = 80.
    EXPECT_FLOAT_EQ(k.Values[24], 1.5f / 1024.0f);
    EXPECT_FLOAT_EQ(k.Values[25], 0.0f);
    EXPECT_FLOAT_EQ(k.Values[80], 29.5f / 1024.0f);
    Filter_PackGauss(HwPlanD3D11, weights, 1, 1024, 512, &k);
    // Direct3D 11 packs tightly: sixteen weights, then sixteen x, y pairs, 48 floats without the
    // size. Tap 1 is at values 18 and 19, tap 15 at 46 and 47.
    ASSERT_EQ(k.Count, 48);
    EXPECT_FLOAT_EQ(k.Values[15], weights[15]);
    EXPECT_FLOAT_EQ(k.Values[18], 0.0f);
    EXPECT_FLOAT_EQ(k.Values[19], 1.5f / 512.0f) << "pass 1 steps down";
    EXPECT_FLOAT_EQ(k.Values[47], 29.5f / 512.0f);

    struct Case {
        int Divisor, D3D9Registers, D3D11Floats;
    };
    // The number of taps is the square of half the divisor: 1, 4 and 16. Direct3D 9 spends a
    // register on each, Direct3D 11 two floats. An unsupported divisor such as 3 sends nothing.
    for (const Case& c : {Case{2, 1, 2}, Case{4, 4, 8}, Case{8, 16, 32}, Case{3, 0, 0}}) {
        Filter_PackDownScale(HwPlanD3D9, c.Divisor, 64, 32, &k);
        EXPECT_EQ(Filter_ConstantRegisters(&k), c.D3D9Registers) << c.Divisor;
        Filter_PackDownScale(HwPlanD3D11, c.Divisor, 64, 32, &k);
        EXPECT_EQ(k.Count, c.D3D11Floats) << c.Divisor;
    }
    Filter_PackDownScale(HwPlanD3D11, 4, 64, 32, &k);
    // The four taps lie one texel from the middle of a 4 x 4 block, the centre of each 2 x 2
    // quarter. They run left to right, then down.
    EXPECT_EQ(std::vector<float>(k.Values, k.Values + 8),
              (std::vector<float>{-1 / 64.0f, -1 / 32.0f, 1 / 64.0f, -1 / 32.0f, -1 / 64.0f, 1 / 32.0f, 1 / 64.0f,
                                  1 / 32.0f}));
    Filter_PackDownScale(HwPlanD3D9, 8, 64, 32, &k);
    // For a divisor of 8 the taps lie at -3, -1, 1 and 3 texels both ways, so the first and the
    // sixteenth are opposite corners.
    EXPECT_FLOAT_EQ(k.Values[0], -3 / 64.0f);
    EXPECT_FLOAT_EQ(k.Values[1], -3 / 32.0f);
    EXPECT_FLOAT_EQ(k.Values[4 * 15], 3 / 64.0f);
    EXPECT_FLOAT_EQ(k.Values[4 * 15 + 1], 3 / 32.0f);
}

TEST(GraphFilterHwPlanTest, ScalingPassesTapVerticesAndConstants) {
    FILTER_TAP_VERTEX v[4];
    // A 200 x 100 result at the origin is read from the whole of a 128 x 64 texture. The vertices
    // run top left, top right, bottom left, bottom right.
    const FILTER_SCALE_AREA whole{0, 0, 200, 100, {0, 0, 128, 64}, 128, 64};
    Filter_BuildTapVertices(HwPlanD3D9, 0, &whole, v);
    // Direct3D 9 puts pixel centres on whole coordinates, so the corners are moved by half a pixel
    // to line texels up with pixels. The Direct3D 11 corners below stay at 0 and 200.
    EXPECT_FLOAT_EQ(v[0].X, -0.5f);
    EXPECT_FLOAT_EQ(v[3].X, 199.5f);
    EXPECT_FLOAT_EQ(v[3].Y, 99.5f);
    EXPECT_FLOAT_EQ(v[0].Z, 0.0f);
    // Pass 0 reads 4 x 4 texels. Sets 0 to 3 go down the column at -1.5 texels and sets 4 to 7
    // down the one at -0.5, so sets 3 and 7 share the row at +1.5.
    EXPECT_FLOAT_EQ(v[0].Uv[0][0], -1.5f / 128.0f);
    EXPECT_FLOAT_EQ(v[0].Uv[4][0], -0.5f / 128.0f);
    EXPECT_FLOAT_EQ(v[3].Uv[3][1], 1.0f + 1.5f / 64.0f);
    EXPECT_FLOAT_EQ(v[3].Uv[7][1], 1.0f + 1.5f / 64.0f);
    Filter_BuildTapVertices(HwPlanD3D11, 0, &whole, v);
    EXPECT_FLOAT_EQ(v[1].X, 200.0f);
    EXPECT_FLOAT_EQ(v[1].Y, 0.0f);
    EXPECT_FLOAT_EQ(v[1].Z, 0.2f);
    Filter_BuildTapVertices(HwPlanD3D11, 1, &whole, v);
    EXPECT_FLOAT_EQ(v[2].Z, 0.0f);
    // Pass 1 reads six rows, from 2.5 texels above to 2.5 below, one in each of sets 0 to 5.
    // Vertex 2 is at the bottom, where v is 1.
    EXPECT_FLOAT_EQ(v[2].Uv[0][1], 1.0f - 2.5f / 64.0f);
    EXPECT_FLOAT_EQ(v[2].Uv[5][1], 1.0f + 2.5f / 64.0f);
    EXPECT_FLOAT_EQ(v[2].Uv[6][0], 0.0f) << "sets 6 and 7 unused";
    // A 100 x 60 graph in a 128 x 64 texture is read from its own texels,
    // and written at the destination position.
    const FILTER_SCALE_AREA part{10, 20, 50, 30, {0, 0, 100, 60}, 128, 64};
    // The far corner is drawn at 10 + 50 = 60 and 20 + 30 = 50. Set 2 lies half a texel before the
    // source's edge, so it reads 99.5 of 128 and 59.5 of 64, inside the graph's own texels.
    Filter_BuildTapVertices(HwPlanD3D11, 1, &part, v);
    EXPECT_FLOAT_EQ(v[3].X, 60.0f);
    EXPECT_FLOAT_EQ(v[3].Y, 50.0f);
    EXPECT_FLOAT_EQ(v[3].Uv[2][0], 99.5f / 128.0f);
    EXPECT_FLOAT_EQ(v[3].Uv[2][1], 59.5f / 64.0f);

    FILTER_CONSTANTS k;
    Filter_PackScaling(HwPlanD3D9, 0, 128, 64, &k);
    ASSERT_EQ(k.Count, 8);
    // Two texels is the step from the columns at -1.5 and -0.5 to those at +0.5 and +1.5, which
    // the eight coordinate sets do not cover. Pass 1 sends a step of one texel.
    EXPECT_FLOAT_EQ(k.Values[4], 2.0f / 128.0f);
    Filter_PackScaling(HwPlanD3D11, 1, 128, 64, &k);
    ASSERT_EQ(k.Count, 4);
    EXPECT_FLOAT_EQ(k.Values[2], 1.0f / 128.0f);
}

// With graphs: work textures are made once per size and slot, and the pass
// source of a later pass is read where the earlier pass wrote.
class GraphFilterHwPlanGraphTest : public ::testing::Test {
protected:
    // The library is started in software mode, with the screen mode set before Graphics_StartUp.
    // The work-texture tables are global, so they are cleared to keep a handle from an earlier
    // test from being taken as a live one.
    void SetUp() override {
        BaseImageSystem_Initialize();
        Graphics_SetHardwareRenderingFlag(0);
        Graphics_SetScreenMode(64, 48, 32, 0);
        MemImg_SetDefaultKind(1);
        ASSERT_EQ(Graphics_StartUp(), 0);
        LibraryState.Initialised = 1;
        Filter_ClearWorkTextures();
    }

    // The graphics are shut down while the library still counts as initialised. After that the
    // global settings changed in SetUp are put back, because other tests in the same process share
    // them.
    void TearDown() override {
        Graphics_ShutDown();
        LibraryState.Initialised = 0;
        SCREEN_SETTINGS& screen = GraphicsState.Screen;
        screen.Width = screen.Height = screen.RequestedWidth = screen.RequestedHeight = 0;
        screen.ColorBits = 0;
        Math_SetProjectionScreenSize(0, 0);
        MemImg_SetDefaultKind(0);
        Graphics_SetHardwareRenderingFlag(1);
    }
};

TEST_F(GraphFilterHwPlanGraphTest, WorkTexturesAreMadeOnceAtThePowerOfTwoAndRemadeAfterDeletion) {
    const FILTER_WORK_TABLE table{FilterWorkTexturesD3D11, FILTER_WORK_D3D11_COUNT};
    const int index = Filter_WorkTextureIndexD3D11(0, 640, 480, 0);
    const int first = Filter_GetWorkTextureAt(&table, index, 0, 8, 640, 480);
    ASSERT_GE(first, 0);
    int w = 0, h = 0;
    Graphics_QueryGraphSize(first, &w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 512);
    // 600 x 300 also rounds up to 1024 x 512, so the same entry serves it and the handle must not
    // change.
    EXPECT_EQ(Filter_GetWorkTextureAt(&table, index, 0, 8, 600, 300), first) << "a repeated size makes none";
    Graphics_DeleteGraphHandle(first);
    EXPECT_EQ(FilterWorkTexturesD3D11[index], -1) << "deletion resets the entry";
    const int again = Filter_GetWorkTextureAt(&table, index, 0, 8, 640, 480);
    EXPECT_GE(again, 0);
    EXPECT_EQ(Filter_GetWorkTextureAt(&table, -1, 0, 8, 1 << 18, 4), -1) << "past the tables: refused, not indexed";
}

namespace {

// Records what the stand-alone callbacks below are given. A WorkSlot still at -1 means no work
// texture was requested.
struct HwPlanPassSeen {
    int Passes = 0;
    int SourceX1[3] = {}, SourceY1[3] = {};
    int WorkRequests = 0, WorkWidth = 0, WorkSlot = -1;
};
// This has to be global: the table holds plain function pointers, and a lambda that captures
// cannot be turned into one.
HwPlanPassSeen HwPlanSeen;

// Direct3D 11's pass planning with its shaders usable.
int HwPlanBeginD3D11(FILTER_INFO* info, const FILTER_PARAMS* params) {
    // Runs the real planner with the back end fixed, so the pass count and work-image flag in the
    // tests come from the same rule as in the table test.
    const FILTER_PASS_PLAN plan = Filter_PlanPasses(GRAPHICS_API_D3D11, info, params, 1);
    info->PassCount = plan.PassCount;
    info->WorkImageFlag = plan.WorkImageFlag;
    return 0;
}

}  // namespace

TEST_F(GraphFilterHwPlanGraphTest, LaterPassesReadAtTheDestinationPosition) {
    // Cleared first, because the record outlives a single test run.
    HwPlanSeen = {};
    FILTER_HW_TABLE table{};
    table.BeginPass = HwPlanBeginD3D11;
    // The real target preparation runs on a small device: its first callback hands out work
    // textures from the real table, and its second reports a copy as done without moving any
    // pixels.
    table.PreparePassTarget = [](FILTER_INFO* info, int* source, int* target) {
        static const FILTER_PASS_DEVICE device{
            [](int, int, int width, int, int slot) {
                ++HwPlanSeen.WorkRequests;
                HwPlanSeen.WorkWidth = width;
                HwPlanSeen.WorkSlot = slot;
                const FILTER_WORK_TABLE work{FilterWorkTexturesD3D11, FILTER_WORK_D3D11_COUNT};
                return Filter_GetWorkTextureAt(&work, Filter_WorkTextureIndexD3D11(0, width, width, slot), 0, 8,
                                               width, width);
            },
            [](int, int) { return 0; }};
        return Filter_PreparePassTargetWith(&device, info, source, target);
    };
    table.Gauss = [](FILTER_INFO* info, int, float, const float*) {
        const int pass = HwPlanSeen.Passes++;
        // Only three positions fit, but Passes goes on counting, so extra passes still fail the
        // count check below.
        if (pass < 3) HwPlanSeen.SourceX1[pass] = info->SourceX1, HwPlanSeen.SourceY1[pass] = info->SourceY1;
        return 0;
    };
    // Declared after the filter table it points to, so it is destroyed before that table is.
    GraphicsTest_BackendTable d3d11(GRAPHICS_API_D3D11);
    d3d11.Table.Filters = &table;
    GRAPH_CREATE_PARAMS params;
    Graphics_Image_InitRenderTargetSetupParams(&params, 32, 1);
    const int source = Graphics_Image_CreateBlankGraph(&params, 32, 32, 1, 0, 0, 0, nullptr);
    const int dest = Graphics_Image_CreateBlankGraph(&params, 32, 32, 1, 0, 0, 0, nullptr);
    // The graphs are made while the software back end is current, and the switch covers only the
    // filter call. It is undone before the first ASSERT, which could otherwise leave the test with
    // the wrong back end set for TearDown.
    GraphicsState.Api = GRAPHICS_API_D3D11;
    GraphicsState.ShadersUsable = 1;
    // The rectangle from 2, 3 to 10, 9 is written at 12, 14. Pass 0 already writes its work
    // texture at that position, so the source corner of pass 1 has to move there too.
    const int result = Filter_ApplyRectBlt(source, dest, 2, 3, 10, 9, 12, 14, FILTER_GAUSS, 8, 100);
    GraphicsState.ShadersUsable = 0;
    GraphicsState.Api = GRAPHICS_API_SOFTWARE;
    EXPECT_EQ(result, 0);
    ASSERT_EQ(HwPlanSeen.Passes, 2);
    EXPECT_EQ(HwPlanSeen.SourceX1[0], 2);
    EXPECT_EQ(HwPlanSeen.SourceY1[0], 3);
    EXPECT_EQ(HwPlanSeen.SourceX1[1], 12) << "pass 1 reads what pass 0 wrote";
    EXPECT_EQ(HwPlanSeen.SourceY1[1], 14);
    EXPECT_EQ(HwPlanSeen.WorkRequests, 1) << "pass 0 into a work texture, pass 1 into the destination";
    EXPECT_EQ(HwPlanSeen.WorkSlot, 0);
    EXPECT_EQ(HwPlanSeen.WorkWidth, 32) << "the source's texture size";
}

namespace {

// The target handle of each pass, kept global for the same reason as the record above.
int HwPlanSsaoTargets[3] = {};
int HwPlanSsaoPasses = 0;

}  // namespace

// The occlusion filter in place on the graph whose depth and colour it
// reads: its last pass reads the graph's colour, so it writes a work
// texture (not the graph it reads) and the result copy brings it back.
TEST_F(GraphFilterHwPlanGraphTest, AnOcclusionInPlaceNeverWritesTheColourItReads) {
    HwPlanSsaoPasses = 0;
    FILTER_HW_TABLE table{};
    table.BeginPass = HwPlanBeginD3D11;
    table.PreparePassTarget = [](FILTER_INFO* info, int* source, int* target) {
        static const FILTER_PASS_DEVICE device{
            [](int, int, int width, int height, int slot) {
                const FILTER_WORK_TABLE work{FilterWorkTexturesD3D11, FILTER_WORK_D3D11_COUNT};
                return Filter_GetWorkTextureAt(&work, Filter_WorkTextureIndexD3D11(0, width, height, slot), 0, 8,
                                               width, height);
            },
            [](int, int) { return 0; }};
        return Filter_PreparePassTargetWith(&device, info, source, target);
    };
    table.Ssao = [](FILTER_INFO* info, int, float, float, float, float, int, float, int) {
        // The check keeps the write inside the three-element array.
        if (HwPlanSsaoPasses < 3) HwPlanSsaoTargets[HwPlanSsaoPasses++] = info->PassTarget;
        return 0;
    };
    GraphicsTest_BackendTable d3d11(GRAPHICS_API_D3D11);
    d3d11.Table.Filters = &table;
    GRAPH_CREATE_PARAMS params;
    Graphics_Image_InitRenderTargetSetupParams(&params, 32, 1);
    const int graph = Graphics_Image_CreateBlankGraph(&params, 32, 32, 1, 0, 0, 0, nullptr);
    GraphicsState.Api = GRAPHICS_API_D3D11;
    GraphicsState.ShadersUsable = 1;
    // The same handle is both source and destination, which is what makes this an in-place call.
    const int result = Filter_Apply(graph, FILTER_SSAO, graph, 1.0, 0.02, 1.0, 0.0, 0, 2.0);
    GraphicsState.ShadersUsable = 0;
    GraphicsState.Api = GRAPHICS_API_SOFTWARE;
    EXPECT_EQ(result, 0);
    ASSERT_EQ(HwPlanSsaoPasses, 3);
    // With a separate destination, pass 0 of three may draw straight into it. In place, that would
    // overwrite the colour the last pass still has to read, so no pass may target the graph.
    for (int pass = 0; pass < 3; ++pass) EXPECT_NE(HwPlanSsaoTargets[pass], graph) << "pass " << pass;
    EXPECT_EQ(HwPlanSsaoTargets[2], HwPlanSsaoTargets[0]) << "the last pass takes slot 1 again, free by then";
}

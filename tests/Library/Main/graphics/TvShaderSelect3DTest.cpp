// The standard 3D shader choice: the light-combination tables and the entry
// each draw state takes.
#include <gtest/gtest.h>

#include <vector>

#include "TvShaderArchive3D.h"

using namespace Tovix;

namespace {

SHADER_3D_DRAW_STATE Ss3Lit(std::initializer_list<int32_t> types) {
    SHADER_3D_DRAW_STATE s{};
    s.Lighting = 1;
    int i = 0;
    for (int32_t t : types) {
        s.LightTypes[i++] = t;
        if (t != 0) ++s.EnabledLights;
    }
    return s;
}

}  // namespace

TEST(Shader3DSelect, TheTablesNumberEveryFallingSequenceInOrder) {
    const SHADER_LIGHT_COMBO_TABLES& t = Shader3D_LightComboTables();
    struct Case {
        std::vector<int> Key;
        int Six;
    };
    // t0 counts slowest; each next value runs from 0 up to the one before.
    const Case six[] = {{{0, 0, 0, 0, 0, 0}, 0}, {{1, 0, 0, 0, 0, 0}, 1}, {{1, 1, 1, 1, 1, 1}, 6},
                        {{2, 0, 0, 0, 0, 0}, 7}, {{3, 3, 3, 3, 3, 3}, 83}};
    for (const Case& c : six) {
        int key = 0;
        for (int v : c.Key) key = key * 4 + v;
        EXPECT_EQ(t.SixByKey[key], c.Six);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(t.SixTypes[c.Six][i], c.Key[size_t(i)]);
    }
    int sixCount = 0, threeCount = 0, classCount = 0;
    for (int16_t n : t.SixByKey) sixCount += n >= 0;
    for (int16_t n : t.ThreeByKey) threeCount += n >= 0;
    for (int16_t n : t.ClassByKey) classCount += n >= 0;
    EXPECT_EQ(sixCount, SHADER_3D_SIX_LIGHT_COMBOS);
    EXPECT_EQ(threeCount, SHADER_3D_THREE_LIGHT_COMBOS);
    EXPECT_EQ(classCount, SHADER_3D_CLASS_COMBOS);
    EXPECT_EQ(t.ThreeByKey[1 * 16], 1);
    EXPECT_EQ(t.ThreeByKey[3 * 16 + 3 * 4 + 3], 19);
    EXPECT_EQ(t.SixByKey[1], -1);  // 0, 0, 0, 0, 0, 1 rises
    // Class 2 keeps the directional type; (2, 1, 0) is number 5.
    EXPECT_EQ(t.ClassByKey[2 * 9 + 1 * 3], 5);
    EXPECT_EQ(t.ClassTypes[5][0], SHADER_3D_CLASS_DIRECTIONAL_TYPE);
    EXPECT_EQ(t.ClassTypes[5][1], 1);
}

TEST(Shader3DSelect, EachDrawStateTakesItsEntries) {
    const SHADER_LIGHT_COMBO_TABLES& t = Shader3D_LightComboTables();
    SHADER_3D_CHOICE c{};
    // One point and one directional light: the per-vertex pair, whichever
    // slot holds which light.
    SHADER_3D_DRAW_STATE s = Ss3Lit({1, 3});
    s.Group = 4;
    s.AlphaTest = 1;
    s.FogKind = 2;
    ASSERT_EQ(Shader3D_Choose(s, t, nullptr, &c), 0);
    EXPECT_EQ(c.PerPixel, 0);
    const int m = t.ThreeByKey[3 * 16 + 1 * 4], r = t.ClassByKey[2 * 9 + 1 * 3];
    EXPECT_EQ(c.Vertex, SHADER_3D_FIRST_PVL_VERTEX + m + 2 * 20);
    EXPECT_EQ(c.Pixel, SHADER_3D_FIRST_PVL_PIXEL + (r * 7 + 4) * 2 + 1);
    SHADER_3D_CHOICE swapped{};
    s.LightTypes[0] = 3;
    s.LightTypes[1] = 1;
    ASSERT_EQ(Shader3D_Choose(s, t, nullptr, &swapped), 0);
    EXPECT_EQ(swapped.Vertex, c.Vertex);
    EXPECT_EQ(swapped.Pixel, c.Pixel);

    // Four lights: the per-pixel pair, with shadow maps set.
    s = Ss3Lit({3, 1, 2, 1});
    s.Shadow = 1;
    ASSERT_EQ(Shader3D_Choose(s, t, nullptr, &c), 0);
    EXPECT_EQ(c.PerPixel, 1);
    const int l = t.SixByKey[3 * 1024 + 2 * 256 + 1 * 64 + 1 * 16];
    EXPECT_EQ(c.Vertex, SHADER_3D_FIRST_PPL_VERTEX + 4);
    EXPECT_EQ(c.Pixel, SHADER_3D_FIRST_PPL_PIXEL + ((l + 84) * 7) * 2);
    // Without code for the per-pixel pixel shader the per-vertex pair serves.
    std::vector<uint16_t> sizes(SHADER_3D_ENTRY_COUNT, 100);
    sizes[size_t(c.Pixel)] = 0;
    ASSERT_EQ(Shader3D_Choose(s, t, sizes.data(), &c), 0);
    EXPECT_EQ(c.PerPixel, 0);

    s = SHADER_3D_DRAW_STATE{};
    s.FogKind = 3;
    s.Group = 6;
    ASSERT_EQ(Shader3D_Choose(s, t, nullptr, &c), 0);
    EXPECT_EQ(c.Vertex, SHADER_3D_FIRST_UNLIT_VERTEX + 3);
    EXPECT_EQ(c.Pixel, SHADER_3D_FIRST_UNLIT_PIXEL + 12);
    s.ShadowMapDrawing = 1;
    s.AlphaTest = 1;
    ASSERT_EQ(Shader3D_Choose(s, t, nullptr, &c), 0);
    EXPECT_EQ(c.Vertex, SHADER_3D_FIRST_SHADOW_VERTEX);
    EXPECT_EQ(c.Pixel, SHADER_3D_FIRST_SHADOW_PIXEL + 1);

    // States outside the tables are refused.
    s = Ss3Lit({5});
    EXPECT_EQ(Shader3D_Choose(s, t, nullptr, &c), -1);
    s = SHADER_3D_DRAW_STATE{};
    s.Group = 7;
    EXPECT_EQ(Shader3D_Choose(s, t, nullptr, &c), -1);
}

// Model work done on the processor for devices without vertex shaders: the
// per-vertex colours of toon materials and the skinning of 4- and 8-bone
// lists into the fixed-function layout.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TvModelMath.h"
#include "TvModelVertexLayout.h"

using namespace Tovix;

namespace {

// One white directional light shining along +z onto a face that looks at -z.
LIGHT_DESC McwFrontLight(float r, float g, float b) {
    LIGHT_DESC light{};
    light.Type = 3;
    light.Direction[2] = 1.0f;
    light.Diffuse[0] = r;
    light.Diffuse[1] = g;
    light.Diffuse[2] = b;
    light.Ambient[0] = light.Ambient[1] = light.Ambient[2] = 0.1f;
    light.Specular[0] = light.Specular[1] = light.Specular[2] = 0.5f;
    return light;
}

const float McwPosition[3] = {0, 0, 10}, McwNormal[3] = {0, 0, -1};

void McwPut(std::vector<uint8_t>& bytes, int at, const void* data, size_t size) {
    std::memcpy(bytes.data() + at, data, size);
}

float McwFloat(const uint8_t* at) {
    float v;
    std::memcpy(&v, at, 4);
    return v;
}

}  // namespace

TEST(ModelCpuWork, ToonVerticesTakeTheirColoursFromTheLights) {
    const LIGHT_DESC light = McwFrontLight(0.5f, 0.25f, 0.0f);
    MODEL_CPU_LIGHTING lighting{};
    lighting.Lights = &light;
    lighting.LightCount = 1;
    // The light's ambient 0.1 counts at the material's share: 0.04.
    lighting.MaterialAmbient[0] = lighting.MaterialAmbient[1] = lighting.MaterialAmbient[2] = 0.4f;
    lighting.GlobalAmbient[0] = 0.1f;
    lighting.Power = 4.0f;
    const uint8_t diffuse[4] = {200, 100, 50, 77}, specular[4] = {255, 255, 255, 9};  // blue, green, red, alpha
    MODEL_LIT_VERTEX lit;

    // Kind 2: byte x diffuse sum + (global + light x material ambient) x 255, clamped.
    lighting.ToonKind = MODEL_MATERIAL_TOON2;
    lighting.SphereMap = 1;
    MDL_LightToonVertex(lighting, McwPosition, McwNormal, diffuse, specular, &lit);
    EXPECT_EQ(lit.Diffuse[2], 60);  // red: 50 x 0.5 + (0.1 + 0.04) x 255
    EXPECT_EQ(lit.Diffuse[1], 35);  // green: 100 x 0.25 + 0.04 x 255
    EXPECT_EQ(lit.Diffuse[0], 10);  // blue: no diffuse light
    EXPECT_EQ(lit.Diffuse[3], 77);
    EXPECT_EQ(lit.Specular[0], uint8_t(255 * 0.5f));  // the head-on highlight, weight 1
    EXPECT_FLOAT_EQ(lit.Gradation[0], 1.0f);
    EXPECT_FLOAT_EQ(lit.Sphere[0], 0.5f);
    EXPECT_FLOAT_EQ(lit.Sphere[1], 0.5f);

    // Kind 1: the sums at their brightest times the bytes; the brightest
    // lit and specular components as the gradation coordinates.
    lighting.ToonKind = MODEL_MATERIAL_TOON1;
    MDL_LightToonVertex(lighting, McwPosition, McwNormal, diffuse, specular, &lit);
    EXPECT_EQ(lit.Diffuse[2], 50);   // red 0.5 is the largest: 1
    EXPECT_EQ(lit.Diffuse[1], 50);   // green 0.25 -> 0.5
    EXPECT_EQ(lit.Diffuse[0], 0);
    EXPECT_EQ(lit.Specular[0], 254);  // grey specular: white, capped below 255
    EXPECT_NEAR(lit.Gradation[0], 0.54f, 1e-6f);  // red 0.5 + 0.04
    EXPECT_FLOAT_EQ(lit.Gradation[1], 0.5f);

    // Facing away: no diffuse, no highlight.
    const float away[3] = {0, 0, 1};
    lighting.ToonKind = MODEL_MATERIAL_TOON2;
    MDL_LightToonVertex(lighting, McwPosition, away, diffuse, specular, &lit);
    EXPECT_EQ(lit.Specular[0], 0);
    EXPECT_FLOAT_EQ(lit.Gradation[0], 0.0f);
}

TEST(ModelCpuWork, WorkRecordsAreLitFromTheSourceColoursEveryTime) {
    const LIGHT_DESC light = McwFrontLight(0.5f, 0.5f, 0.5f);
    MODEL_CPU_LIGHTING lighting{};
    lighting.ToonKind = MODEL_MATERIAL_TOON2;
    lighting.Lights = &light;
    lighting.LightCount = 1;
    lighting.MaterialAmbient[0] = lighting.MaterialAmbient[1] = lighting.MaterialAmbient[2] = 1.0f;
    const int sets = 1, stride = MDL_LitWorkBytes(sets);
    ASSERT_EQ(stride, 16 * (sets + 4));
    std::vector<uint8_t> work(size_t(stride) * 2);
    // The normal is given at twice its length: the skin step normalises it.
    const float position[3] = {0, 0, 5}, longNormal[3] = {0, 0, -2};
    for (int v = 0; v < 2; ++v) {
        McwPut(work, v * stride, position, 12);
        McwPut(work, v * stride + MODEL_LIT_WORK_NORMAL, longNormal, 12);
    }
    const uint8_t colours[16] = {100, 100, 100, 255, 0, 0, 0, 0, 40, 40, 40, 128, 0, 0, 0, 0};
    const Matrix4x3F move{{{1, 0, 0, 3}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    for (int pass = 0; pass < 2; ++pass) {
        MDL_LightWorkVertices(lighting, work.data(), 2, sets, colours, nullptr, nullptr, 0, &move);
        EXPECT_EQ(work[MODEL_LIT_WORK_DIFFUSE + 0], uint8_t(100 * 0.5f + 0.1f * 255)) << pass;
        EXPECT_EQ(work[stride + MODEL_LIT_WORK_DIFFUSE + 0], uint8_t(40 * 0.5f + 0.1f * 255)) << pass;
        EXPECT_EQ(work[stride + MODEL_LIT_WORK_DIFFUSE + 3], 128);
    }
    const int gradation = MODEL_LIT_WORK_SETS + MODEL_LIT_WORK_SET_BYTES * sets;
    EXPECT_FLOAT_EQ(McwFloat(&work[size_t(gradation)]), 1.0f);  // unit normal after the skin step
    // Material colours serve when the mesh has no vertex colours.
    const uint8_t material[4] = {10, 20, 30, 40}, materialSpecular[4] = {};
    MDL_LightWorkVertices(lighting, work.data(), 1, sets, nullptr, material, materialSpecular, 1, nullptr);
    EXPECT_EQ(work[MODEL_LIT_WORK_DIFFUSE + 3], 40);
}

TEST(ModelCpuWork, FourAndEightBoneListsAreSkinnedIntoTheRigidLayout) {
    const Matrix4x3F bones[3] = {{{{1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}}},
                                 {{{1, 0, 0, 3}, {0, 1, 0, 0}, {0, 0, 1, 0}}},
                                 {{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 7}}}};
    const Matrix4x3F* table[3] = {&bones[0], &bones[1], &bones[2]};
    const MODEL_VERTEX_LAYOUT rigid = MDL_VertexLayout(MODEL_FAMILY_D3D9, MODEL_SKIN_RIGID, 0, 1);
    struct Case {
        int Skin;
        int Slot[2];      // where the two weighted bones sit among the bone bytes
        int Bone[2];
        float Weight[2];
        float X, Y, Z;    // the skinned position of (1, 0, 0)
    };
    const Case cases[] = {
        {MODEL_SKIN_4, {0, 1}, {0, 1}, {0.5f, 0.5f}, 3.0f, 0.0f, 0.0f},
        {MODEL_SKIN_4, {0, 3}, {2, 0}, {1.0f, 0.0f}, 0.0f, 1.0f, 7.0f},  // a first weight of 1: that bone alone
        {MODEL_SKIN_8, {1, 6}, {1, 2}, {0.25f, 0.75f}, 1.0f, 0.75f, 5.25f},
    };
    for (const Case& c : cases) {
        const MODEL_VERTEX_LAYOUT skinned = MDL_VertexLayout(MODEL_FAMILY_D3D9, c.Skin, 0, 1);
        std::vector<uint8_t> in(size_t(skinned.Bytes)), out(size_t(rigid.Bytes));
        const float position[3] = {1, 0, 0}, normal[3] = {0, 0, 1}, uv[4] = {0.25f, 0.75f, 1, 1};
        McwPut(in, skinned.Position, position, 12);
        McwPut(in, skinned.Normal, normal, 12);
        const uint8_t colour[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        McwPut(in, skinned.Diffuse, colour, 8);
        McwPut(in, skinned.Sets, uv, 16);
        for (int k = 0; k < 2; ++k) {
            const int group = c.Slot[k] / 4, lane = c.Slot[k] % 4;
            in[size_t(skinned.Bones + group * skinned.BoneGroupStride + lane)] = uint8_t(c.Bone[k] * skinned.BoneScale);
            McwPut(in, skinned.Weights + group * skinned.WeightGroupStride + 4 * lane, &c.Weight[k], 4);
        }
        MDL_SkinListOnCpu(skinned, in.data(), rigid, out.data(), 1, table, 3);
        EXPECT_FLOAT_EQ(McwFloat(&out[size_t(rigid.Position)]), c.X) << c.Skin;
        EXPECT_FLOAT_EQ(McwFloat(&out[size_t(rigid.Position) + 4]), c.Y) << c.Skin;
        EXPECT_FLOAT_EQ(McwFloat(&out[size_t(rigid.Position) + 8]), c.Z) << c.Skin;
        EXPECT_FLOAT_EQ(McwFloat(&out[size_t(rigid.Normal) + 8]), 1.0f) << c.Skin;
        EXPECT_EQ(std::memcmp(&out[size_t(rigid.Diffuse)], colour, 8), 0);
        EXPECT_FLOAT_EQ(McwFloat(&out[size_t(rigid.Sets) + 4]), 0.75f);
    }
    ASSERT_EQ(rigid.Bytes, 32 + 16);  // the fixed-function stride: 32 + 16 per set
}

TEST(ModelCpuWork, TheFiftyFourDirect3D9DeclarationsFollowTheirLayouts) {
    struct Case {
        int Tangent, Skin;
        int Normal, Colour, Specular, FirstSet;  // offsets as the device reads them
        int Elements;                             // without sets and end
    };
    const Case cases[] = {
        {0, 0, 12, 24, 28, 32, 4}, {0, 1, 32, 44, 48, 52, 6}, {0, 2, 52, 64, 68, 72, 8},
        {1, 0, 36, 48, 52, 56, 6}, {1, 1, 56, 68, 72, 76, 8}, {1, 2, 76, 88, 92, 96, 10},
    };
    D3D9_VERTEX_ELEMENT e[MODEL_D3D9_DECL_MAX_ELEMENTS];
    int declarations = 0;
    for (const Case& c : cases) {
        for (int sets = 0; sets < MODEL_UV_SET_SLOTS; ++sets, ++declarations) {
            const int n = MDL_D3D9_ModelDeclaration(c.Tangent, c.Skin, sets, e);
            ASSERT_EQ(n, c.Elements + sets + 1);
            EXPECT_EQ(e[n - 1].Stream, 0xFF);
            EXPECT_EQ(e[n - 1].Type, D3D9_DECLTYPE_UNUSED);
            for (int i = 0; i + 2 < n; ++i) EXPECT_LT(e[i].Offset, e[i + 1].Offset);  // offset order
            int normal = -1, colour = -1, specular = -1;
            for (int i = 0; i < n - 1; ++i) {
                if (e[i].Usage == D3D9_DECLUSAGE_NORMAL) normal = e[i].Offset;
                if (e[i].Usage == D3D9_DECLUSAGE_COLOR) (e[i].UsageIndex == 0 ? colour : specular) = e[i].Offset;
            }
            EXPECT_EQ(normal, c.Normal);
            EXPECT_EQ(colour, c.Colour);
            EXPECT_EQ(specular, c.Specular);
            if (sets > 0) {
                const D3D9_VERTEX_ELEMENT& last = e[n - 2];
                EXPECT_EQ(last.Usage, D3D9_DECLUSAGE_TEXCOORD);
                EXPECT_EQ(last.UsageIndex, sets - 1);
                EXPECT_EQ(last.Offset, c.FirstSet + 16 * (sets - 1));
            }
            EXPECT_EQ(MDL_VertexLayout(MODEL_FAMILY_D3D9, c.Skin, c.Tangent, sets).Bytes, c.FirstSet + 16 * sets);
        }
    }
    EXPECT_EQ(declarations, MODEL_D3D9_DECL_COUNT);
    EXPECT_EQ(MODEL_D3D9_DECL_COUNT, 54);
    EXPECT_EQ(MDL_D3D9_DeclarationIndex(1, 2, 8), 53);
    // The 8-bone groups: indices 0 and 1 at 12 and 16, weights 0 and 1 at 20 and 36.
    MDL_D3D9_ModelDeclaration(0, 2, 0, e);
    EXPECT_EQ(e[1].Offset, 12);
    EXPECT_EQ(e[2].Offset, 16);
    EXPECT_EQ(e[2].UsageIndex, 1);
    EXPECT_EQ(e[3].Offset, 20);
    EXPECT_EQ(e[4].Offset, 36);
    EXPECT_EQ(e[4].Type, D3D9_DECLTYPE_FLOAT4);
}

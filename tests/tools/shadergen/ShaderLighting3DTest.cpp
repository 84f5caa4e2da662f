// What the standard 3D shaders compute, run through our reader against a
// slow reference of the lighting written apart from the shader code:
// directional, point and spot lights per vertex and per pixel, specular,
// the colour sources, the range and the cone, and the three fogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ShaderFamilies3D.h"
#include "Sm4Encoder.h"
#include "Sm4Reader.h"
#include "TvShaderArchive3D.h"

using namespace TovixTools;
using namespace Tovix;

namespace {

// Float results against a double reference: the pow through log2 and exp2
// and the normalisations in single precision stay well within this.
constexpr float SL3_TOLERANCE = 2e-4f;

// Type 1 is a point light, 2 a spot and 3 directional; 0 is an empty place that the reference
// skips. Positions and directions are in view space, with the eye at the origin.
struct Sl3Light {
    int Type;
    double Pos[3], Dir[3], Diffuse[3], Specular[3], Ambient[3], Att[3];
    // Theta and Phi are the full inner and outer cone angles in radians and are halved before
    // their cosine is taken. Falloff is the exponent of the fade between the two cones.
    double Range, Falloff, Theta, Phi;
};

struct Sl3Scene {
    std::vector<Sl3Light> Lights;  // in block order
    double MatDiffuse[4] = {0.8, 0.7, 0.6, 0.9}, MatSpecular[4] = {0.5, 0.6, 0.7, 0};
    double Emissive[3] = {0.05, 0.02, 0.01}, GlobalAmbient[3] = {0.1, 0.1, 0.12};
    double Power = 12;
    // 0 takes the material's colour, 1 the first vertex colour and 2 the second.
    int DiffuseSource = 0, SpecularSource = 0;
    double SpecularSwitch = 1;
};

struct Sl3Colours {
    double Diffuse[4], Specular[3];
};

using V3 = std::array<double, 3>;
double Sl3Dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The vector must not be zero, since the division would then give NaN in each lane. A light placed
// exactly on the lit point would break this.
V3 Sl3Unit(const V3& v) {
    const double n = std::sqrt(Sl3Dot(v, v));
    return {v[0] / n, v[1] / n, v[2] / n};
}
double Sl3Clamp(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// The light's weight and direction at p, as the lighting model defines them.
double Sl3Weight(const Sl3Light& l, const V3& p, V3* toLight) {
    // A directional light has no distance, so range and attenuation are left out. Dir points the
    // way the light travels and is turned round to point at the light.
    if (l.Type == 3) {
        *toLight = Sl3Unit({-l.Dir[0], -l.Dir[1], -l.Dir[2]});
        return 1;
    }
    const V3 d = {l.Pos[0] - p[0], l.Pos[1] - p[1], l.Pos[2] - p[2]};
    const double distance = std::sqrt(Sl3Dot(d, d));
    *toLight = Sl3Unit(d);
    // The squares are compared because the lighting buffer stores the range squared. A point
    // exactly at the range is still lit. The direction is set before this return, since the caller
    // builds the half vector from it even at weight 0.
    if (distance * distance > l.Range * l.Range) return 0;
    // With attenuation 0.5, 0.2, 0.05 at distance 2 the sum is 1.1 and the weight about 0.909.
    double w = 1 / (l.Att[0] + l.Att[1] * distance + l.Att[2] * distance * distance);
    if (l.Type != 2) return w;
    const V3 axis = Sl3Unit({l.Dir[0], l.Dir[1], l.Dir[2]});
    // The direction to the light runs against the spot's axis, so the sign is turned to make rho 1
    // at the centre of the beam. Larger angles have smaller cosines, which is why outer is the
    // lower bound.
    const double rho = -Sl3Dot(*toLight, axis), outer = std::cos(l.Phi / 2), inner = std::cos(l.Theta / 2);
    if (rho <= outer) return 0;
    if (rho >= inner) return w;
    // Halfway between the two cosines a falloff of 2 leaves a quarter of the weight.
    return w * std::pow((rho - outer) / (inner - outer), l.Falloff);
}

Sl3Colours Sl3Reference(const Sl3Scene& s, const V3& p, const V3& normal, const double vd[4], const double vs[4]) {
    // The eye sits at the origin of view space, so the direction to it is the negated position.
    const V3 n = Sl3Unit(normal), eye = Sl3Unit({-p[0], -p[1], -p[2]});
    double ambient[3], diffuse[3] = {}, specular[3] = {};
    for (int c = 0; c < 3; ++c) ambient[c] = s.Emissive[c] + s.GlobalAmbient[c];
    for (const Sl3Light& l : s.Lights) {
        if (l.Type == 0) continue;
        V3 toLight;
        const double w = Sl3Weight(l, p, &toLight);
        const V3 half = Sl3Unit({toLight[0] + eye[0], toLight[1] + eye[1], toLight[2] + eye[2]});
        const double lambert = std::max(0.0, Sl3Dot(n, toLight));
        // The specular term does not depend on the diffuse one: a surface turned away from the
        // light can still have a highlight if its normal leans towards the half vector.
        const double shine = std::pow(std::max(0.0, Sl3Dot(n, half)), s.Power);
        for (int c = 0; c < 3; ++c) {
            ambient[c] += w * l.Ambient[c];
            diffuse[c] += w * l.Diffuse[c] * lambert;
            specular[c] += w * l.Specular[c] * shine;
        }
    }
    // Words other than 1 and 2 fall back to the material.
    auto source = [&](int word, const double* material) { return word == 1 ? vd : word == 2 ? vs : material; };
    const double* cd = source(s.DiffuseSource, s.MatDiffuse);
    const double* cs = source(s.SpecularSource, s.MatSpecular);
    Sl3Colours out{};
    for (int c = 0; c < 3; ++c) {
        // Ambient is added after the multiplication, so neither the material nor a vertex colour
        // tints it. The clamp comes last, on the whole sum.
        out.Diffuse[c] = Sl3Clamp(cd[c] * diffuse[c] + ambient[c]);
        // The switch is applied after the clamp, so 0 removes the highlight completely.
        out.Specular[c] = Sl3Clamp(cs[c] * specular[c]) * s.SpecularSwitch;
    }
    // Alpha comes unchanged from the chosen diffuse source; the lights do not touch it.
    out.Diffuse[3] = cd[3];
    return out;
}

Sm4Vec4 Sl3Vec(double x, double y, double z, double w) { return {float(x), float(y), float(z), float(w)}; }

float Sl3IntBits(int32_t v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// The lighting buffer as the back end lays it out (48 vec4s).
std::vector<Sm4Vec4> Sl3LightingBuffer(const Sl3Scene& s, double fogStart = 0, double fogEnd = 1, double density = 1) {
    // Starting from zeros leaves unused light blocks with type 0, which means no light.
    std::vector<Sm4Vec4> b(48, Sm4Vec4{0, 0, 0, 0});
    for (size_t i = 0; i < s.Lights.size(); ++i) {
        const Sl3Light& l = s.Lights[i];
        Sm4Vec4* block = &b[i * SHADER_3D_LIGHT_BLOCK_VEC4S];
        const double outer = std::cos(l.Phi / 2), spread = std::cos(l.Theta / 2) - outer;
        // The type is an integer in a float lane, so its bits are copied; the same goes for the
        // two colour sources in the power row.
        block[0] = {Sl3IntBits(l.Type), 0, 0, 0};
        block[1] = Sl3Vec(l.Pos[0], l.Pos[1], l.Pos[2], l.Range * l.Range);
        block[2] = Sl3Vec(l.Dir[0], l.Dir[1], l.Dir[2], l.Falloff);
        block[3] = Sl3Vec(l.Diffuse[0], l.Diffuse[1], l.Diffuse[2], outer);
        block[4] = Sl3Vec(l.Specular[0], l.Specular[1], l.Specular[2], std::fabs(spread) < 1e-7 ? 100000.0 : 1 / spread);
        block[5] = Sl3Vec(l.Ambient[0], l.Ambient[1], l.Ambient[2], 0);
        block[6] = Sl3Vec(l.Att[0], l.Att[1], l.Att[2], 0);
    }
    b[SHADER_3D_MATERIAL_DIFFUSE] = Sl3Vec(s.MatDiffuse[0], s.MatDiffuse[1], s.MatDiffuse[2], s.MatDiffuse[3]);
    b[SHADER_3D_MATERIAL_SPECULAR] = Sl3Vec(s.MatSpecular[0], s.MatSpecular[1], s.MatSpecular[2], s.MatSpecular[3]);
    b[SHADER_3D_MATERIAL_EMISSIVE] = Sl3Vec(s.Emissive[0], s.Emissive[1], s.Emissive[2], 0);
    b[SHADER_3D_MATERIAL_POWER] = {float(s.Power), Sl3IntBits(s.DiffuseSource), Sl3IntBits(s.SpecularSource), 0};
    // Linear fog becomes one multiply and one add. From 5 to 25 the first two values are 1.25 and
    // -0.05, so depth 10 gives 1.25 - 0.5 = 0.75. Start and end must differ.
    b[SHADER_3D_FOG_PARAMETERS] = Sl3Vec(fogEnd / (fogEnd - fogStart), -1 / (fogEnd - fogStart), density, 2.7182817);
    b[SHADER_3D_GLOBAL_AMBIENT] = Sl3Vec(s.GlobalAmbient[0], s.GlobalAmbient[1], s.GlobalAmbient[2], 1);
    return b;
}

// Identity world, view and projection; the switches, specular as given.
std::vector<Sm4Vec4> Sl3TransformBuffer(double specularSwitch) {
    std::vector<Sm4Vec4> t(16, Sm4Vec4{0, 0, 0, 0});
    // Projection starts at row 4 and has four rows; view at 8 and world at 11 have three each.
    for (int row : {4, 8, 11}) {
        for (int i = 0; i < (row == 4 ? 4 : 3); ++i) t[size_t(row + i)][size_t(i)] = 1;
    }
    t[SHADER_3D_SWITCHES] = Sl3Vec(1, 1, specularSwitch, 0);
    return t;
}

// No alpha test (reference -1), no add colour; the fog colour as given.
std::vector<Sm4Vec4> Sl3PixelBuffer(float fogRed = 0, float fogGreen = 0, float fogBlue = 0) {
    std::vector<Sm4Vec4> p(5, Sm4Vec4{0, 0, 0, 0});
    p[1][1] = -1 / 255.0f;
    // The constant counts single floats, so dividing by 4 finds the vec4 and the remainder finds
    // the lane.
    p[SHADER_3D_FOG_COLOUR_RED_FLOAT / 4][SHADER_3D_FOG_COLOUR_RED_FLOAT % 4] = fogRed;
    p[SHADER_3D_FOG_COLOUR_GREEN_FLOAT / 4][SHADER_3D_FOG_COLOUR_GREEN_FLOAT % 4] = fogGreen;
    p[SHADER_3D_FOG_COLOUR_BLUE_FLOAT / 4][SHADER_3D_FOG_COLOUR_BLUE_FLOAT % 4] = fogBlue;
    return p;
}

// Takes the program through encoder, decoder and interpreter. A failed step is recorded but does
// not stop the caller, which may then receive a result without outputs.
Sm4RunResult Sl3Run(const ShaderProgram& program, Sm4RunInput input) {
    Sm4Decoded decoded;
    std::string error;
    Sm4RunResult result;
    EXPECT_TRUE(Sm4_Decode(Sm4_Encode(program), &decoded, &error)) << program.Name << ": " << error;
    EXPECT_TRUE(Sm4_Run(decoded, input, &result, &error)) << program.Name << ": " << error;
    return result;
}

// The range of 0 has no effect, because the weight of a directional light is settled before the
// range is looked at.
Sl3Light Sl3Directional(double x, double y, double z) {
    return {3, {0, 0, 0}, {x, y, z}, {0.9, 0.8, 0.7}, {1, 1, 1}, {0.1, 0.05, 0.02}, {1, 0, 0}, 0, 1, 0, 0};
}
Sl3Light Sl3Point(double x, double y, double z, double range) {
    return {1, {x, y, z}, {0, 0, 1}, {0.3, 0.9, 0.4}, {0.6, 0.2, 0.9}, {0.02, 0.03, 0.04}, {0.5, 0.2, 0.05}, range, 1, 0, 0};
}
// The half angles are 0.2 and 0.6 radians, so the beam is full above a cosine of about 0.980 and
// dark at or below about 0.825.
Sl3Light Sl3Spot(double x, double y, double z, double dx, double dy, double dz, double falloff) {
    return {2, {x, y, z}, {dx, dy, dz}, {0.7, 0.3, 0.9}, {0.4, 0.8, 0.3}, {0.01, 0.02, 0.03}, {1, 0.1, 0.01}, 100, falloff, 0.4, 1.2};
}

void Sl3ExpectColours(const Sm4Vec4& diffuse, const Sm4Vec4& specular, const Sl3Colours& want, const std::string& what) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(diffuse[size_t(c)], want.Diffuse[c], SL3_TOLERANCE) << what << " diffuse " << c;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(specular[size_t(c)], want.Specular[c], SL3_TOLERANCE) << what << " specular " << c;
}

// Reads the types as digits in base 4, first light highest, with 0 for missing lights. Directional
// and point give 3, 1, 0 and so key 52. The table turns the key into a shader number, and the
// callers demand that it is not negative.
int Sl3ThreeCombo(const Sl3Scene& s) {
    int key = 0;
    for (int i = 0; i < 3; ++i) key = key * 4 + (i < int(s.Lights.size()) ? s.Lights[size_t(i)].Type : 0);
    return Shader3D_LightComboTables().ThreeByKey[key];
}

}  // namespace

TEST(ShaderLighting3D, PerVertexLightingMatchesTheReference) {
    struct Case {
        const char* What;
        Sl3Scene Scene;
        V3 P, N;
    };
    std::vector<Case> cases;
    Case c{"directional", {}, {0.3, -0.2, 5}, {0.2, 0.4, -1}};
    c.Scene.Lights = {Sl3Directional(-0.3, -0.5, 1)};
    cases.push_back(c);
    c = {"directional and point, vertex colours", {}, {1, 2, 6}, {-0.3, 0.1, -0.8}};
    c.Scene.Lights = {Sl3Directional(0.2, -1, 0.4), Sl3Point(2, 3, 2, 50)};
    c.Scene.DiffuseSource = 1;
    c.Scene.SpecularSource = 2;
    cases.push_back(c);
    c = {"directional, spot in its penumbra, point", {}, {0, 0, 4}, {0, 0.2, -1}};
    // At this point the spot's rho is about 0.942, which is 0.75 of the way from the outer to the
    // inner cosine; falloff 2 makes that about 0.57.
    c.Scene.Lights = {Sl3Directional(1, 0, 0), Sl3Spot(0.6, 0, 1, -0.6, 0, 1, 2), Sl3Point(-1, 1, 1, 50)};
    c.Scene.DiffuseSource = 2;
    c.Scene.SpecularSource = 1;
    c.Scene.SpecularSwitch = 0;
    cases.push_back(c);
    c = {"spot aimed away, point out of range", {}, {0, 0, 4}, {0, 0, -1}};
    // Both lights have weight 0 here: the spot's rho is 0, and the point light is 3 away with a
    // range of 2.5. What remains is emissive plus global ambient, 0.15, 0.12, 0.13.
    c.Scene.Lights = {Sl3Spot(0, 0, 1, 0, 1, 0, 1), Sl3Point(0, 0, 1, 2.5)};
    cases.push_back(c);
    // The two vertex colours differ from each other and from the material in their colour lanes,
    // so a mixed-up source shows.
    const double vd[4] = {0.9, 0.5, 0.25, 0.75}, vs[4] = {0.3, 0.6, 0.9, 1};
    for (const Case& k : cases) {
        Sm4RunInput in;
        in.Inputs = {Sl3Vec(k.P[0], k.P[1], k.P[2], 0), Sl3Vec(k.N[0], k.N[1], k.N[2], 0),
                     Sl3Vec(vd[0], vd[1], vd[2], vd[3]), Sl3Vec(vs[0], vs[1], vs[2], vs[3]), {0.25f, 0.5f, 0, 0}};
        // Slot 0 is the lighting buffer and slot 1 the transforms; pixel shaders find their own
        // constants in slot 1 instead.
        in.Slots = {Sl3LightingBuffer(k.Scene), Sl3TransformBuffer(k.Scene.SpecularSwitch)};
        const int combo = Sl3ThreeCombo(k.Scene);
        ASSERT_GE(combo, 0) << k.What;
        const Sm4RunResult out = Sl3Run(ShaderFamily_3DVertex("pvl_vertex", 0, 0, combo), in);
        ASSERT_EQ(out.Outputs.size(), size_t(SHADER_3D_VARYING_COUNT)) << k.What;
        Sl3ExpectColours(out.Outputs[SHADER_3D_VARYING_DIFFUSE], out.Outputs[SHADER_3D_VARYING_SPECULAR],
                         Sl3Reference(k.Scene, k.P, k.N, vd, vs), k.What);
        EXPECT_FLOAT_EQ(out.Outputs[SHADER_3D_VARYING_POSITION][2], float(k.P[2])) << k.What;
        EXPECT_FLOAT_EQ(out.Outputs[SHADER_3D_VARYING_UV][1], 0.5f) << k.What;
    }
}

TEST(ShaderLighting3D, PerPixelLightingOfSixLightsMatchesTheReference) {
    Sl3Scene s;
    s.Lights = {Sl3Directional(0, -1, 1), Sl3Directional(1, 0, 0.5), Sl3Spot(0.5, 0.2, 0, -0.1, 0, 1, 1),
                Sl3Spot(-1, 0, 0, 0.3, 0, 1, 0.5), Sl3Point(0, 2, 1, 40), Sl3Point(1, 1, 3, 40)};
    s.DiffuseSource = 1;
    // The same base 4 key over six lights: types 3, 3, 2, 2, 1, 1 give 4005. The lights must stand
    // in the order that the table has an entry for.
    int key = 0;
    for (const Sl3Light& l : s.Lights) key = key * 4 + l.Type;
    const int combo = Shader3D_LightComboTables().SixByKey[key];
    ASSERT_GE(combo, 0);
    const V3 p = {0.2, -0.1, 3}, n = {0.1, 0.3, -1};
    const double vd[4] = {0.6, 0.9, 0.8, 0.5}, vs[4] = {1, 1, 1, 1};
    Sm4RunInput in;
    // The inputs follow the vertex shader's outputs: position, diffuse, specular, coordinates,
    // fog, view position, normal. The fog factor of 1 leaves the colour unfaded.
    in.Inputs = {{2, 2, 0.5f, 1},       Sl3Vec(vd[0], vd[1], vd[2], vd[3]), Sl3Vec(vs[0], vs[1], vs[2], vs[3]),
                 {0.5f, 0.5f, 0, 0},    {1, 1, 0, 0},                       Sl3Vec(p[0], p[1], p[2], 1),
                 Sl3Vec(n[0], n[1], n[2], 0)};
    in.Slots = {Sl3LightingBuffer(s), Sl3PixelBuffer()};
    const Sm4Vec4 texel = {0.5f, 0.25f, 1.0f, 0.8f};
    in.Sample = [&](int, float, float) { return texel; };
    const Sm4RunResult out = Sl3Run(ShaderFamily_3DPixel("ppl_pixel", combo, 0, 0, 0), in);
    ASSERT_FALSE(out.Discarded);
    const Sl3Colours want = Sl3Reference(s, p, n, vd, vs);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(out.Outputs[0][size_t(c)], Sl3Clamp(texel[size_t(c)] * want.Diffuse[c] + want.Specular[c]), SL3_TOLERANCE) << c;
    EXPECT_NEAR(out.Outputs[0][3], texel[3] * want.Diffuse[3], SL3_TOLERANCE);
    // The per-pixel vertex shader hands the pixel its view-space position
    // and normal and the raw vertex colours.
    Sm4RunInput vin;
    vin.Inputs = {Sl3Vec(p[0], p[1], p[2], 0), Sl3Vec(n[0], n[1], n[2], 0), Sl3Vec(vd[0], vd[1], vd[2], vd[3]),
                  Sl3Vec(vs[0], vs[1], vs[2], vs[3]), {0, 0, 0, 0}};
    vin.Slots = {Sl3LightingBuffer(s), Sl3TransformBuffer(1)};
    // Row 11 is the first world row and its last lane the x offset. The view position must come
    // out as 10.2 although the input position has 0 in w.
    vin.Slots[1][11][3] = 10;  // the world moves x by 10
    const Sm4RunResult v = Sl3Run(ShaderFamily_3DVertex("ppl_vertex", 0, 0, 0), vin);
    EXPECT_FLOAT_EQ(v.Outputs[SHADER_3D_VARYING_VIEW_POSITION][0], float(p[0] + 10));
    EXPECT_FLOAT_EQ(v.Outputs[SHADER_3D_VARYING_VIEW_NORMAL][2], float(n[2]));
    EXPECT_FLOAT_EQ(v.Outputs[SHADER_3D_VARYING_DIFFUSE][1], float(vd[1]));
    EXPECT_FLOAT_EQ(v.Outputs[SHADER_3D_VARYING_SPECULAR][0], float(vs[0]));
}

TEST(ShaderLighting3D, EachFogKindFadesToTheFogColour) {
    // View depth 10, fog from 5 to 25, density 0.05.
    const double depth = 10, start = 5, end = 25, density = 0.05;
    // In order: no fog 1, exponential about 0.607, squared exponential about 0.779 and linear 15 /
    // 20 = 0.75. The factor is the share of the shaded colour that remains.
    const double want[SHADER_3D_FOG_KINDS] = {1, std::exp(-depth * density), std::exp(-std::pow(depth * density, 2)),
                                              (end - depth) / (end - start)};
    Sl3Scene s;
    for (int fog = 0; fog < SHADER_3D_FOG_KINDS; ++fog) {
        Sm4RunInput vin;
        vin.Inputs = {{0, 0, float(depth), 0}, {1, 0.5f, 0, 1}, {0, 0, 0, 0}};
        vin.Slots = {Sl3LightingBuffer(s, start, end, density), Sl3TransformBuffer(1)};
        const Sm4RunResult v = Sl3Run(ShaderFamily_3DVertex("unlit_vertex", fog, 0, 0), vin);
        const Sm4Vec4 factor = v.Outputs[SHADER_3D_VARYING_FOG];
        EXPECT_NEAR(factor[0], want[fog], 1e-5) << "fog " << fog;
        Sm4RunInput pin;
        // The vertex shader's outputs are fed straight into the pixel shader, so the two halves
        // are checked as a pair.
        pin.Inputs = {{0, 0, 0, 1}, v.Outputs[SHADER_3D_VARYING_DIFFUSE], v.Outputs[SHADER_3D_VARYING_SPECULAR],
                      {0, 0, 0, 0}, factor, {0, 0, 0, 0}, {0, 0, 0, 0}};
        // The pixel shader gets the default fog range, so the right fade can come from the factor
        // it was handed and not from a second calculation.
        pin.Slots = {Sl3LightingBuffer(s), Sl3PixelBuffer(0.2f, 0.4f, 0.6f)};
        pin.Sample = [](int, float, float) { return Sm4Vec4{1, 1, 1, 1}; };
        const Sm4RunResult p = Sl3Run(ShaderFamily_3DPixel("unlit_pixel", 0, 0, 0, 0), pin);
        // For the exponential kind, red is 0.2 + 0.607 * (1 - 0.2), about 0.685. Alpha takes no
        // part in the fade and stays 1.
        const double colour[3] = {1, 0.5, 0}, fogColour[3] = {0.2, 0.4, 0.6};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p.Outputs[0][size_t(c)], fogColour[c] + want[fog] * (colour[c] - fogColour[c]), 1e-5)
                << "fog " << fog << " lane " << c;
        EXPECT_FLOAT_EQ(p.Outputs[0][3], 1.0f);
    }
}

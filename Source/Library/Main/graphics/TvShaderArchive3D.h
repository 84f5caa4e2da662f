// The standard 3D shader archive (Direct3D 11 "Normal3D" set): its entry
// order, the index of each table's entries from the draw's selectors, and the
// light-combination tables the lit entries are numbered by. Both the shader
// tool (which writes one entry per selector value) and the back end (which
// picks the entry of a draw) read this one description.
//
// What the entries compute (constants as in TvShaderArchive.h, the lighting
// buffer as laid out below):
// - every vertex shader outputs the one 3D signature (SHADER_3D_VARYING_*):
//   SV_Position, COLOR0 (the lit or vertex diffuse), COLOR1 (the specular),
//   TEXCOORD0 (u, v), TEXCOORD1 (.x the fog factor, 1 = no fog), TEXCOORD2
//   and TEXCOORD3 (view-space position and normal, read by the per-pixel
//   entries; zero elsewhere).
// - unlit and shadow-map vertex shaders read POSITION (x, y, z), COLOR0 and
//   TEXCOORD0 (the 3D textured, lit and full layouts carry them); the lit
//   ones read NORMAL and COLOR1 too (the lit and full layouts).
// - lighting, per vertex over lights 0-2 or per pixel over lights 0-5, of
//   the light types the entry's combination names, in view space. Light
//   block k is read as the combination's k-th type, which holds because the
//   front end hands the device its lights by falling type (directional,
//   spot, point: Graphics_Light_ApplyToDevice):
//     diffuse.rgb = saturate(E + G + sum_i a_i (A_i + D_i max(0, N.L_i) Cd))
//     diffuse.a   = Cd.a
//     specular    = switch 2 x saturate(Cs sum_i a_i S_i max(0, N.H_i)^power)
//   with E the emissive term, G the global ambient, A_i, D_i, S_i light i's
//   ambient, diffuse and specular colours, Cd and Cs the diffuse and specular
//   sources the colour-source words choose (0 the material, 1 the vertex
//   diffuse, 2 the vertex specular), H the half vector of L and the eye
//   direction, and a_i 1 for directional lights, else 1 / (att0 + att1 d +
//   att2 d^2) within the range (0 beyond it) times, for spots, the cone
//   factor saturate((rho - cos(phi/2)) x spot factor) ^ falloff.
// - fog factor f from the view-space depth z: exponential e^-(z density),
//   squared exponential e^-(z density)^2, linear saturate(end/(end-start) -
//   z/(end-start)); the pixel colour goes to fog colour + f (colour - fog
//   colour) before the blend group.
// - pixel shaders: texture 0 x diffuse + specular, the add colour, the fog,
//   the blend group and the shader alpha test. A draw without a texture
//   binds a white one. The shadow-map pixel shader writes the depth into red
//   and keeps the texture's alpha for its test.
// The shadow selectors number the entries so that the back end's choice is
// fixed; the shadow-receiving entries compute what those without shadow do
// (no shadow-map lookups yet), and the per-vertex pixel entries of one
// group and alpha test do the same work whatever their light classes.
#pragma once
#include <cstdint>

namespace Tovix {

constexpr int SHADER_3D_FOG_KINDS = 4;
constexpr int SHADER_3D_SHADOW_KINDS = 2;
constexpr int SHADER_3D_GROUPS = 7;
constexpr int SHADER_3D_ALPHA_TESTS = 2;
constexpr int SHADER_3D_LIGHTS = 6;        // device lights a per-pixel entry serves
constexpr int SHADER_3D_VERTEX_LIGHTS = 3;  // lights a per-vertex entry serves
constexpr int SHADER_3D_LIGHT_TYPES = 4;    // 0 off, 1 point, 2 spot, 3 directional
constexpr int SHADER_3D_LIGHT_CLASSES = 3;  // 0 off, 1 point or spot, 2 directional
constexpr int SHADER_3D_SIX_LIGHT_COMBOS = 84;
constexpr int SHADER_3D_THREE_LIGHT_COMBOS = 20;
constexpr int SHADER_3D_CLASS_COMBOS = 10;

// Fog kinds, the fog mode when fog is on.
constexpr int SHADER_3D_FOG_NONE = 0;
constexpr int SHADER_3D_FOG_EXP = 1;
constexpr int SHADER_3D_FOG_EXP2 = 2;
constexpr int SHADER_3D_FOG_LINEAR = 3;

// The lighting constant buffer (768 bytes, vertex and pixel slot 0), in
// vec4s: one block of seven per light, then the material and fog.
constexpr int SHADER_3D_LIGHTING_SLOT = 0;
constexpr int SHADER_3D_LIGHT_BLOCK_VEC4S = 7;
constexpr int SHADER_3D_LIGHT_TYPE = 0;          // .x the type, an integer
constexpr int SHADER_3D_LIGHT_POSITION = 1;      // view space; .w range squared
constexpr int SHADER_3D_LIGHT_DIRECTION = 2;     // view space; .w falloff
constexpr int SHADER_3D_LIGHT_DIFFUSE = 3;       // .w cos(phi / 2)
constexpr int SHADER_3D_LIGHT_SPECULAR = 4;      // .w the spot factor 1 / (cos(theta/2) - cos(phi/2))
constexpr int SHADER_3D_LIGHT_AMBIENT = 5;       // light ambient x material ambient
constexpr int SHADER_3D_LIGHT_ATTENUATION = 6;   // .xyz attenuation 0, 1, 2
constexpr int SHADER_3D_MATERIAL_DIFFUSE = 42;
constexpr int SHADER_3D_MATERIAL_SPECULAR = 43;
constexpr int SHADER_3D_MATERIAL_EMISSIVE = 44;  // ambient light x material ambient + emissive
constexpr int SHADER_3D_MATERIAL_POWER = 45;     // .x the power; .y, .z, .w the colour-source words
constexpr int SHADER_3D_FOG_PARAMETERS = 46;     // end/(end-start), -1/(end-start), density, e
constexpr int SHADER_3D_GLOBAL_AMBIENT = 47;
constexpr int SHADER_3D_COLOUR_FROM_MATERIAL = 0;  // colour-source words
constexpr int SHADER_3D_COLOUR_FROM_DIFFUSE = 1;
constexpr int SHADER_3D_COLOUR_FROM_SPECULAR = 2;
// Transform buffer (vertex slot 1) vec4 15: switches 0, 1, 2 in .x, .y, .z;
// switch 2 turns the specular on.
constexpr int SHADER_3D_TRANSFORM_SLOT = 1;
constexpr int SHADER_3D_SWITCHES = 15;
// The fog colour (red, green, blue / 255) sits in units the pixel buffer
// (slot 1) leaves free: floats 6, 7 and 10.
constexpr int SHADER_3D_PIXEL_SLOT = 1;
constexpr int SHADER_3D_FOG_COLOUR_RED_FLOAT = 6;
constexpr int SHADER_3D_FOG_COLOUR_GREEN_FLOAT = 7;
constexpr int SHADER_3D_FOG_COLOUR_BLUE_FLOAT = 10;

// The varyings every 3D vertex shader writes and every 3D pixel shader
// reads, by register.
enum SHADER_3D_VARYING : int {
    SHADER_3D_VARYING_POSITION,
    SHADER_3D_VARYING_DIFFUSE,
    SHADER_3D_VARYING_SPECULAR,
    SHADER_3D_VARYING_UV,
    SHADER_3D_VARYING_FOG,
    SHADER_3D_VARYING_VIEW_POSITION,
    SHADER_3D_VARYING_VIEW_NORMAL,
    SHADER_3D_VARYING_COUNT
};

// Table sizes, in archive order.
constexpr int SHADER_3D_PPL_VERTEX_COUNT = SHADER_3D_FOG_KINDS * SHADER_3D_SHADOW_KINDS;
constexpr int SHADER_3D_PPL_PIXEL_COUNT =
    SHADER_3D_SIX_LIGHT_COMBOS * SHADER_3D_SHADOW_KINDS * SHADER_3D_GROUPS * SHADER_3D_ALPHA_TESTS;
constexpr int SHADER_3D_SHADOW_VERTEX_COUNT = 2;
constexpr int SHADER_3D_UNLIT_VERTEX_COUNT = SHADER_3D_FOG_KINDS;
constexpr int SHADER_3D_PVL_VERTEX_COUNT =
    SHADER_3D_THREE_LIGHT_COMBOS * SHADER_3D_FOG_KINDS * SHADER_3D_SHADOW_KINDS;
constexpr int SHADER_3D_SHADOW_PIXEL_COUNT = SHADER_3D_ALPHA_TESTS;
constexpr int SHADER_3D_UNLIT_PIXEL_COUNT = SHADER_3D_GROUPS * SHADER_3D_ALPHA_TESTS;
constexpr int SHADER_3D_PVL_PIXEL_COUNT =
    SHADER_3D_CLASS_COMBOS * SHADER_3D_SHADOW_KINDS * SHADER_3D_GROUPS * SHADER_3D_ALPHA_TESTS;

constexpr int SHADER_3D_FIRST_PPL_VERTEX = 0;
constexpr int SHADER_3D_FIRST_PPL_PIXEL = SHADER_3D_FIRST_PPL_VERTEX + SHADER_3D_PPL_VERTEX_COUNT;
constexpr int SHADER_3D_FIRST_SHADOW_VERTEX = SHADER_3D_FIRST_PPL_PIXEL + SHADER_3D_PPL_PIXEL_COUNT;
constexpr int SHADER_3D_FIRST_UNLIT_VERTEX = SHADER_3D_FIRST_SHADOW_VERTEX + SHADER_3D_SHADOW_VERTEX_COUNT;
constexpr int SHADER_3D_FIRST_PVL_VERTEX = SHADER_3D_FIRST_UNLIT_VERTEX + SHADER_3D_UNLIT_VERTEX_COUNT;
constexpr int SHADER_3D_FIRST_SHADOW_PIXEL = SHADER_3D_FIRST_PVL_VERTEX + SHADER_3D_PVL_VERTEX_COUNT;
constexpr int SHADER_3D_FIRST_UNLIT_PIXEL = SHADER_3D_FIRST_SHADOW_PIXEL + SHADER_3D_SHADOW_PIXEL_COUNT;
constexpr int SHADER_3D_FIRST_PVL_PIXEL = SHADER_3D_FIRST_UNLIT_PIXEL + SHADER_3D_UNLIT_PIXEL_COUNT;
constexpr int SHADER_3D_ENTRY_COUNT = SHADER_3D_FIRST_PVL_PIXEL + SHADER_3D_PVL_PIXEL_COUNT;
static_assert(SHADER_3D_ENTRY_COUNT == 2822);

// Indices inside each table.
inline int Shader3D_PplVertex(int fog, int shadow) { return fog + shadow * SHADER_3D_FOG_KINDS; }
inline int Shader3D_PplPixel(int combo, int shadow, int group, int alphaTest) {
    return ((combo + shadow * SHADER_3D_SIX_LIGHT_COMBOS) * SHADER_3D_GROUPS + group) * SHADER_3D_ALPHA_TESTS +
           alphaTest;
}
inline int Shader3D_UnlitPixel(int group, int alphaTest) { return group * SHADER_3D_ALPHA_TESTS + alphaTest; }
inline int Shader3D_PvlVertex(int combo, int fog, int shadow) {
    return combo + (fog + shadow * SHADER_3D_FOG_KINDS) * SHADER_3D_THREE_LIGHT_COMBOS;
}
inline int Shader3D_PvlPixel(int classCombo, int shadow, int group, int alphaTest) {
    return ((classCombo + shadow * SHADER_3D_CLASS_COMBOS) * SHADER_3D_GROUPS + group) * SHADER_3D_ALPHA_TESTS +
           alphaTest;
}

// The light-combination tables: every non-increasing sequence of light
// types (or classes) gets a number in enumeration order, the first light
// counting slowest and each next one counting from 0 up to the one before.
// Keys: six lights t0 x 1024 + t1 x 256 + ... + t5; three lights t0 x 16 +
// t1 x 4 + t2; classes c0 x 9 + c1 x 3 + c2. A key of no non-increasing
// sequence maps to -1.
constexpr int SHADER_3D_SIX_KEY_COUNT = 4096;
constexpr int SHADER_3D_THREE_KEY_COUNT = 64;
constexpr int SHADER_3D_CLASS_KEY_COUNT = 27;
constexpr int32_t SHADER_3D_CLASS_DIRECTIONAL_TYPE = 3;  // what class 2 keeps as a type

struct SHADER_LIGHT_COMBO_TABLES {
    int16_t SixByKey[SHADER_3D_SIX_KEY_COUNT];
    uint8_t SixTypes[SHADER_3D_SIX_LIGHT_COMBOS][SHADER_3D_LIGHTS];
    int16_t ThreeByKey[SHADER_3D_THREE_KEY_COUNT];
    uint8_t ThreeTypes[SHADER_3D_THREE_LIGHT_COMBOS][SHADER_3D_VERTEX_LIGHTS];
    int16_t ClassByKey[SHADER_3D_CLASS_KEY_COUNT];
    uint8_t ClassTypes[SHADER_3D_CLASS_COMBOS][SHADER_3D_VERTEX_LIGHTS];
};

namespace ShaderLightComboDetail {

// Walks the non-increasing sequences of `length` values below `radix` in
// enumeration order; `emit` gets the values and the key in base `keyBase`.
template <typename EMIT>
inline void Walk(int length, int radix, int keyBase, EMIT emit) {
    int values[SHADER_3D_LIGHTS] = {};
    int position = 0;
    for (;;) {
        if (position == length) {
            int key = 0;
            for (int i = 0; i < length; ++i) key = key * keyBase + values[i];
            emit(values, key);
            // Next sequence: count up the last value that may still grow.
            do {
                --position;
            } while (position >= 0 && values[position] == (position == 0 ? radix - 1 : values[position - 1]));
            if (position < 0) return;
            ++values[position++];
            continue;
        }
        values[position++] = 0;
    }
}

}  // namespace ShaderLightComboDetail

inline void Shader3D_BuildLightComboTables(SHADER_LIGHT_COMBO_TABLES* t) {
    for (int16_t& k : t->SixByKey) k = -1;
    for (int16_t& k : t->ThreeByKey) k = -1;
    for (int16_t& k : t->ClassByKey) k = -1;
    int n = 0;
    ShaderLightComboDetail::Walk(SHADER_3D_LIGHTS, SHADER_3D_LIGHT_TYPES, SHADER_3D_LIGHT_TYPES,
                                 [&](const int* v, int key) {
                                     for (int i = 0; i < SHADER_3D_LIGHTS; ++i) t->SixTypes[n][i] = uint8_t(v[i]);
                                     t->SixByKey[key] = int16_t(n++);
                                 });
    n = 0;
    ShaderLightComboDetail::Walk(SHADER_3D_VERTEX_LIGHTS, SHADER_3D_LIGHT_TYPES, SHADER_3D_LIGHT_TYPES,
                                 [&](const int* v, int key) {
                                     for (int i = 0; i < SHADER_3D_VERTEX_LIGHTS; ++i) t->ThreeTypes[n][i] = uint8_t(v[i]);
                                     t->ThreeByKey[key] = int16_t(n++);
                                 });
    n = 0;
    ShaderLightComboDetail::Walk(SHADER_3D_VERTEX_LIGHTS, SHADER_3D_LIGHT_CLASSES, SHADER_3D_LIGHT_CLASSES,
                                 [&](const int* v, int key) {
                                     for (int i = 0; i < SHADER_3D_VERTEX_LIGHTS; ++i)
                                         t->ClassTypes[n][i] = uint8_t(v[i] == 2 ? SHADER_3D_CLASS_DIRECTIONAL_TYPE : v[i]);
                                     t->ClassByKey[key] = int16_t(n++);
                                 });
}

// The tables, built once.
inline const SHADER_LIGHT_COMBO_TABLES& Shader3D_LightComboTables() {
    static const SHADER_LIGHT_COMBO_TABLES tables = [] {
        SHADER_LIGHT_COMBO_TABLES t;
        Shader3D_BuildLightComboTables(&t);
        return t;
    }();
    return tables;
}

}  // namespace Tovix

namespace Tovix {

// What the standard 3D shader choice reads of a draw.
struct SHADER_3D_DRAW_STATE {
    int32_t ShadowMapDrawing;  // the front end draws into a shadow map
    int32_t Lighting;
    int32_t LightTypes[SHADER_3D_LIGHTS];  // 0 for a disabled light
    int32_t EnabledLights;                  // lights the front end has enabled
    int32_t FogKind;                        // the fog mode when fog is on, else 0
    int32_t Shadow;                         // 1 when shadow maps are set
    int32_t Group;                          // the blend mode's group
    int32_t AlphaTest;                      // the shader alpha test in use
};

// Archive entries of the chosen pair.
struct SHADER_3D_CHOICE {
    int32_t Vertex;
    int32_t Pixel;
    int32_t PerPixel;
};

// The light types as a combination number. Lights are numbered by their
// types in falling order (the tables hold only those sequences), so lights
// enabled in any order find their combination.
int Shader3D_SixLightCombo(const SHADER_LIGHT_COMBO_TABLES& tables, const int32_t* types);
int Shader3D_ThreeLightCombo(const SHADER_LIGHT_COMBO_TABLES& tables, const int32_t* types);
int Shader3D_ClassCombo(const SHADER_LIGHT_COMBO_TABLES& tables, const int32_t* types);

// The pair for a draw. entryBytes is the archive's size table (an entry of 0
// bytes has no code); -1 for a state outside the tables.
int Shader3D_Choose(const SHADER_3D_DRAW_STATE& state, const SHADER_LIGHT_COMBO_TABLES& tables,
                    const uint16_t* entryBytes, SHADER_3D_CHOICE* choice);

}  // namespace Tovix

// The choice of a standard 3D shader pair from the draw's lighting, fog,
// shadow, blend group and alpha test (the entry layout is TvShaderArchive3D.h).
#include <algorithm>
#include <functional>

#include "TvShaderArchive3D.h"

namespace Tovix {

namespace {

// A device with more lights than the per-vertex entries serve takes the
// per-pixel entries.
constexpr int PER_PIXEL_LIGHTS_ABOVE = SHADER_3D_VERTEX_LIGHTS;

// The types sorted falling, as the key of a table; -1 for a type out of range.
int SortedKey(const int32_t* types, int count, int radix, int32_t (*map)(int32_t)) {
    // Holds one slot per device light, so count must not exceed SHADER_3D_LIGHTS; the callers pass
    // that or SHADER_3D_VERTEX_LIGHTS.
    int32_t sorted[SHADER_3D_LIGHTS];
    for (int i = 0; i < count; ++i) {
        // The raw type is tested before map sees it, since AsClass would turn an out-of-range type
        // into class 1 and hide it.
        if (types[i] < 0 || types[i] >= SHADER_3D_LIGHT_TYPES) return -1;
        sorted[i] = map(types[i]);
    }
    // Sorting makes the key independent of which light holds which type. With radix 3, mapped
    // values 0, 2, 1 become 2, 1, 0 and the key is (2 x 3 + 1) x 3 + 0 = 21, as for 1, 0, 2.
    std::sort(sorted, sorted + count, std::greater<int32_t>());
    int key = 0;
    for (int i = 0; i < count; ++i) key = key * radix + sorted[i];
    return key;
}

int32_t AsType(int32_t type) { return type; }

// Folds the types into three classes: 0 stays 0, the directional type becomes 2 and the rest
// become 1.
int32_t AsClass(int32_t type) {
    if (type == 0) return 0;
    return type == SHADER_3D_CLASS_DIRECTIONAL_TYPE ? 2 : 1;
}

// Without a size table every entry counts as present; with one, a size of 0 marks an empty entry.
bool HasCode(const uint16_t* entryBytes, int entry) { return entryBytes == nullptr || entryBytes[entry] != 0; }

bool InRange(int value, int count) { return value >= 0 && value < count; }

bool ValidState(const SHADER_3D_DRAW_STATE& s) {
    return InRange(s.FogKind, SHADER_3D_FOG_KINDS) && InRange(s.Shadow, SHADER_3D_SHADOW_KINDS) &&
           InRange(s.Group, SHADER_3D_GROUPS) && InRange(s.AlphaTest, SHADER_3D_ALPHA_TESTS);
}

int ChooseLit(const SHADER_3D_DRAW_STATE& s, const SHADER_LIGHT_COMBO_TABLES& t, const uint16_t* entryBytes,
              SHADER_3D_CHOICE* choice) {
    const int six = Shader3D_SixLightCombo(t, s.LightTypes);
    const int three = Shader3D_ThreeLightCombo(t, s.LightTypes);
    const int classes = Shader3D_ClassCombo(t, s.LightTypes);
    // An out-of-range type in any light slot fails the draw here, even when the per-vertex pair
    // would not read that light; choice is still unwritten.
    if (six < 0 || three < 0 || classes < 0) return -1;
    if (s.EnabledLights > PER_PIXEL_LIGHTS_ABOVE) {
        const int vertex = SHADER_3D_FIRST_PPL_VERTEX + Shader3D_PplVertex(s.FogKind, s.Shadow);
        const int pixel = SHADER_3D_FIRST_PPL_PIXEL + Shader3D_PplPixel(six, s.Shadow, s.Group, s.AlphaTest);
        // Both halves must have code, as a per-pixel shader cannot be paired with a per-vertex
        // one; otherwise control falls through to the per-vertex pair.
        if (HasCode(entryBytes, vertex) && HasCode(entryBytes, pixel)) {
            *choice = {vertex, pixel, 1};
            return 0;
        }
    }
    // The vertex entry depends on the exact types of the first SHADER_3D_VERTEX_LIGHTS lights, the
    // pixel entry only on their classes.
    choice->Vertex = SHADER_3D_FIRST_PVL_VERTEX + Shader3D_PvlVertex(three, s.FogKind, s.Shadow);
    choice->Pixel = SHADER_3D_FIRST_PVL_PIXEL + Shader3D_PvlPixel(classes, s.Shadow, s.Group, s.AlphaTest);
    choice->PerPixel = 0;
    return 0;
}

}  // namespace

int Shader3D_SixLightCombo(const SHADER_LIGHT_COMBO_TABLES& tables, const int32_t* types) {
    const int key = SortedKey(types, SHADER_3D_LIGHTS, SHADER_3D_LIGHT_TYPES, AsType);
    // A negative key must not reach the table as an index, so it is passed on as -1.
    return key < 0 ? -1 : tables.SixByKey[key];
}

int Shader3D_ThreeLightCombo(const SHADER_LIGHT_COMBO_TABLES& tables, const int32_t* types) {
    const int key = SortedKey(types, SHADER_3D_VERTEX_LIGHTS, SHADER_3D_LIGHT_TYPES, AsType);
    return key < 0 ? -1 : tables.ThreeByKey[key];
}

int Shader3D_ClassCombo(const SHADER_LIGHT_COMBO_TABLES& tables, const int32_t* types) {
    const int key = SortedKey(types, SHADER_3D_VERTEX_LIGHTS, SHADER_3D_LIGHT_CLASSES, AsClass);
    return key < 0 ? -1 : tables.ClassByKey[key];
}

int Shader3D_Choose(const SHADER_3D_DRAW_STATE& state, const SHADER_LIGHT_COMBO_TABLES& tables,
                    const uint16_t* entryBytes, SHADER_3D_CHOICE* choice) {
    // Tested ahead of the rest because the shadow-map pair below is indexed by it and returns
    // before ValidState runs.
    if (!InRange(state.AlphaTest, SHADER_3D_ALPHA_TESTS)) return -1;
    if (state.ShadowMapDrawing) {
        *choice = {SHADER_3D_FIRST_SHADOW_VERTEX, SHADER_3D_FIRST_SHADOW_PIXEL + state.AlphaTest, 0};
        return 0;
    }
    if (!ValidState(state)) return -1;
    if (state.Lighting) return ChooseLit(state, tables, entryBytes, choice);
    *choice = {SHADER_3D_FIRST_UNLIT_VERTEX + state.FogKind,
               SHADER_3D_FIRST_UNLIT_PIXEL + Shader3D_UnlitPixel(state.Group, state.AlphaTest), 0};
    return 0;
}

}  // namespace Tovix

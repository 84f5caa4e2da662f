/*
 * Puts together the vertex and pixel programs for plain 3D drawing as instruction lists, with
 * lighting done per vertex, per pixel or not at all. A vertex program transforms the point,
 * settles the colours and fills the varyings; the pixel program reads the same varyings, combines
 * texel, colours and fog, and hands over to the common end in ShaderFamilies. Steps pass values
 * through fixed temporaries, so their order within a program matters. The last function pushes the
 * programs in archive order, which the numbering of entries depends on.
 */
#include "ShaderFamilies3D.h"

#include <stdexcept>
#include <string>

#include "ShaderBuilder.h"
#include "ShaderFamilies.h"
#include "ShaderLighting3D.h"
#include "TvShaderArchive.h"
#include "TvShaderArchive3D.h"

namespace TovixTools {

using namespace Tovix;
using B = ShaderBuilder;
using Sem = ShaderSemantic;
using Op = ShaderOp;
using K = ShaderConstant;

namespace {

// What a vertex shader does with the light and colour.
enum class VertexKind { Unlit, PerVertex, PerPixel };

// Vertex-shader temporaries.
constexpr int V_POINT = 0, V_WORLD = 1, V_VIEW = 2, V_NORMAL_WORLD = 3, V_NORMAL_VIEW = 4, V_DIFFUSE = 5,
              V_SPECULAR = 6, V_SCRATCH = 7, V_LIGHTING = 8;
// Pixel-shader temporaries beside the common end's (0 the texel, 2 to 5).
constexpr int P_TEXEL = 0, P_DIFFUSE = 1, P_SPECULAR = 3, P_SCRATCH = 3;
// Per-pixel lighting works from here upwards, clear of temporaries 2 to 5 that the common end
// writes.
constexpr int P_LIGHTING = SHADER_PIXEL_END_LAST_TEMP + 1;
static_assert(SHADER_PIXEL_COLOUR_TEMP != P_TEXEL && SHADER_PIXEL_COLOUR_TEMP != P_DIFFUSE);

const char* const LANES[4] = {"x", "y", "z", "w"};

// Selectors are appended in the order given, so Named("pvl_pixel", {1, 0, 2, 1}) gives
// normal3d_pvl_pixel_1_0_2_1.
std::string Named(const char* table, std::initializer_list<int> selectors) {
    std::string name = std::string("normal3d_") + table;
    for (int s : selectors) name += "_" + std::to_string(s);
    return name;
}

// The varyings, in SHADER_3D_VARYING order, as outputs or inputs.
void AddVaryings(B& b, bool output) {
    // The returned index is dropped: the place in this sequence decides the number. Both stages
    // run the same list, because Direct3D 11 needs the vertex output and pixel input signatures to
    // agree.
    auto add = [&](Sem semantic, int index, int components) {
        return output ? b.Output(semantic, index, components) : b.Input(semantic, index, components);
    };
    add(Sem::Position, 0, 4);
    add(Sem::Color, 0, 4);
    add(Sem::Color, 1, 4);
    add(Sem::TexCoord, 0, 2);
    add(Sem::TexCoord, 1, 4);
    add(Sem::TexCoord, 2, 4);
    add(Sem::TexCoord, 3, 4);
}

// An index of -1 means the unlit layout lacks that element. EmitTransforms and EmitRest test
// Normal for it before touching the normal temporaries.
struct VertexInputs {
    int Position, Normal = -1, Diffuse, Specular = -1, Uv;
};

// The lit layout has a normal and a specular colour between the others, so later elements get
// different indices in the two layouts and have to be read through this struct.
VertexInputs AddVertexInputs(B& b, bool lit) {
    VertexInputs in;
    in.Position = b.Input(Sem::Position, 0, 3);
    if (lit) in.Normal = b.Input(Sem::Normal, 0, 3);
    in.Diffuse = b.Input(Sem::Color, 0, 4);
    if (lit) in.Specular = b.Input(Sem::Color, 1, 4);
    in.Uv = b.Input(Sem::TexCoord, 0, 2);
    return in;
}

// Position through world and view (into V_VIEW, w = 1) and projection; the
// normal through the same rotations into V_NORMAL_VIEW when there is one.
void EmitTransforms(B& b, const VertexInputs& in) {
    b.Emit(Op::Mov, B::ToR(V_POINT, "xyz"), {B::In(in.Position, "xyzz")});
    // With w = 1 each Dp4 below adds the fourth lane of the matrix row, which is the translation.
    b.Emit(Op::Mov, B::ToR(V_POINT, "w"), {b.Lit(1.0f)});
    // The rows are reached by counting up from the first one, so the row constants must stay
    // consecutive in ShaderConstant.
    for (int i = 0; i < 3; ++i) b.Emit(Op::Dp4, B::ToR(V_WORLD, LANES[i]), {B::R(V_POINT), B::C(K(int(K::WorldRow0) + i))});
    b.Emit(Op::Mov, B::ToR(V_WORLD, "w"), {b.Lit(1.0f)});
    for (int i = 0; i < 3; ++i) b.Emit(Op::Dp4, B::ToR(V_VIEW, LANES[i]), {B::R(V_WORLD), B::C(K(int(K::ViewRow0) + i))});
    b.Emit(Op::Mov, B::ToR(V_VIEW, "w"), {b.Lit(1.0f)});
    // Projection takes four rows, not three, since the clip position needs its own w for the
    // perspective divide.
    for (int i = 0; i < 4; ++i)
        b.Emit(Op::Dp4, B::ToOut(SHADER_3D_VARYING_POSITION, LANES[i]), {B::R(V_VIEW), B::C(K(int(K::ProjectionRow0) + i))});
    if (in.Normal < 0) return;
    // Dp3 leaves out the fourth lane of each row, so a translation moves the point but not the
    // normal.
    for (int i = 0; i < 3; ++i)
        b.Emit(Op::Dp3, B::ToR(V_NORMAL_WORLD, LANES[i]), {B::In(in.Normal, "xyzz"), B::C(K(int(K::WorldRow0) + i))});
    for (int i = 0; i < 3; ++i)
        b.Emit(Op::Dp3, B::ToR(V_NORMAL_VIEW, LANES[i]), {B::R(V_NORMAL_WORLD), B::C(K(int(K::ViewRow0) + i))});
}

ShaderSrc SpecularSwitch(const char* lane) {
    return B::Cb(SHADER_3D_TRANSFORM_SLOT, SHADER_3D_SWITCHES, lane);
}

// Runs after EmitTransforms, as the per-vertex case lights with V_VIEW and V_NORMAL_VIEW.
void EmitColours(B& b, VertexKind kind, int lights, const VertexInputs& in) {
    const int diffuse = SHADER_3D_VARYING_DIFFUSE, specular = SHADER_3D_VARYING_SPECULAR;
    if (kind == VertexKind::Unlit) {
        b.Emit(Op::Mov, B::ToOut(diffuse), {B::In(in.Diffuse)});
        // Zero makes the pixel shader's specular add a no-op for unlit vertices.
        b.Emit(Op::Mov, B::ToOut(specular), {b.Lit(0.0f)});
        return;
    }
    if (kind == VertexKind::PerPixel) {
        // The raw vertex colours travel on unlit; they are the material inputs of the lighting in
        // Pixel3D.
        b.Emit(Op::Mov, B::ToOut(diffuse), {B::In(in.Diffuse)});
        b.Emit(Op::Mov, B::ToOut(specular), {B::In(in.Specular)});
        return;
    }
    const ShaderLightingInputs li{B::R(V_VIEW), B::R(V_NORMAL_VIEW), B::In(in.Diffuse), B::In(in.Specular),
                                  SpecularSwitch("zzzz")};
    // The combination number indexes the table directly here; ShaderFamily_3DVertex has checked
    // its range for this kind.
    ShaderLighting_Emit(b, Shader3D_LightComboTables().ThreeTypes[lights], SHADER_3D_VERTEX_LIGHTS, li, V_LIGHTING, V_DIFFUSE,
                        V_SPECULAR);
    b.Emit(Op::Mov, B::ToOut(diffuse), {B::R(V_DIFFUSE)});
    b.Emit(Op::Mov, B::ToOut(specular), {B::R(V_SPECULAR)});
}

// The fog factor, the specular switch for the per-pixel lighting, the view
// position and normal.
void EmitRest(B& b, VertexKind kind, int fog, const VertexInputs& in) {
    b.Emit(Op::Mov, B::ToOut(SHADER_3D_VARYING_UV, "xy"), {B::In(in.Uv, "xyxx")});
    ShaderLighting_EmitFogFactor(b, fog, B::R(V_VIEW, "zzzz"), B::ToOut(SHADER_3D_VARYING_FOG, "x"), V_SCRATCH);
    // Pixel3D reads the switch back from this lane as "yyyy" when it lights the pixel, so the two
    // places must change together.
    b.Emit(Op::Mov, B::ToOut(SHADER_3D_VARYING_FOG, "y"), {SpecularSwitch("zzzz")});
    b.Emit(Op::Mov, B::ToOut(SHADER_3D_VARYING_FOG, "zw"), {b.Lit(0.0f)});
    b.Emit(Op::Mov, B::ToOut(SHADER_3D_VARYING_VIEW_POSITION), {B::R(V_VIEW)});
    if (in.Normal >= 0) {
        b.Emit(Op::Mov, B::ToOut(SHADER_3D_VARYING_VIEW_NORMAL, "xyz"), {B::R(V_NORMAL_VIEW)});
        b.Emit(Op::Mov, B::ToOut(SHADER_3D_VARYING_VIEW_NORMAL, "w"), {b.Lit(0.0f)});
    } else {
        // The varying is declared for unlit programs too, so it gets a defined value although
        // there is no normal to send.
        b.Emit(Op::Mov, B::ToOut(SHADER_3D_VARYING_VIEW_NORMAL), {b.Lit(0.0f)});
    }
}

ShaderProgram Vertex3D(const char* table, VertexKind kind, int fog, int shadow, int lights) {
    if (fog < 0 || fog >= SHADER_3D_FOG_KINDS || shadow < 0 || shadow >= SHADER_3D_SHADOW_KINDS)
        throw std::invalid_argument("no such fog or shadow kind");
    B b(ShaderStage::Vertex, Named(table, {fog, shadow, lights}));
    const VertexInputs in = AddVertexInputs(b, kind != VertexKind::Unlit);
    AddVaryings(b, true);
    // This order is required: colours and varyings both read the view position and normal that the
    // transforms leave in temporaries.
    EmitTransforms(b, in);
    EmitColours(b, kind, lights, in);
    EmitRest(b, kind, fog, in);
    return b.Take();
}

// Texture x diffuse + specular, the add colour, the fog, the group, the
// alpha test; per-pixel entries light the pixel first.
ShaderProgram Pixel3D(const char* table, const uint8_t* perPixelTypes, int lights, int shadow, int group,
                      int alphaTest) {
    if (shadow < 0 || shadow >= SHADER_3D_SHADOW_KINDS) throw std::invalid_argument("no such shadow kind");
    B b(ShaderStage::Pixel, Named(table, {lights, shadow, group, alphaTest}));
    AddVaryings(b, false);
    const int out = b.Output(Sem::Target, 0, 4);
    b.Textures(1);
    b.Emit(Op::Sample, B::ToR(P_TEXEL), {B::In(SHADER_3D_VARYING_UV, "xy")}, 0);
    // Swizzles name only the lanes the operation reads: the reader checks
    // them against the declared input lanes.
    ShaderSrc diffuse = B::In(SHADER_3D_VARYING_DIFFUSE), specular = B::In(SHADER_3D_VARYING_SPECULAR, "xyzz");
    // A null type list means the colours arrive ready from the vertex shader. Otherwise the
    // lighting results replace them as sources for the shared steps below.
    if (perPixelTypes != nullptr) {
        const ShaderLightingInputs li{B::In(SHADER_3D_VARYING_VIEW_POSITION, "xyzz"),
                                      B::In(SHADER_3D_VARYING_VIEW_NORMAL, "xyzz"), diffuse,
                                      B::In(SHADER_3D_VARYING_SPECULAR), B::In(SHADER_3D_VARYING_FOG, "yyyy")};
        ShaderLighting_Emit(b, perPixelTypes, SHADER_3D_LIGHTS, li, P_LIGHTING, P_DIFFUSE, P_SPECULAR);
        diffuse = B::R(P_DIFFUSE);
        specular = B::R(P_SPECULAR);
    }
    const int colour = SHADER_PIXEL_COLOUR_TEMP;
    // All four lanes are multiplied, so the alpha that reaches the alpha test is texel alpha times
    // diffuse alpha.
    b.Emit(Op::Mul, B::ToR(colour), {B::R(P_TEXEL), diffuse});
    // The mask keeps alpha out of the specular add. P_SPECULAR and P_SCRATCH are the same
    // temporary, so specular has to be used up here, before the fog blend takes it as scratch.
    b.Emit(Op::Add, B::ToR(colour, "xyz", true), {B::R(colour), specular});
    ShaderFamily_EmitAddColour(b);
    // Fog comes after the add colour, so the added colour fades into the fog too, and before the
    // group step, which ends with the write.
    ShaderLighting_EmitFogBlend(b, colour, B::In(SHADER_3D_VARYING_FOG, "xxxx"), P_SCRATCH);
    ShaderFamily_EmitGroupTestAndWrite(b, group, alphaTest, ShaderTarget::D3D11, out);
    return b.Take();
}

}  // namespace

// The table name picks the kind by its text. Names other than the two tested, such as
// "shadowmap_vertex", get the unlit program.
ShaderProgram ShaderFamily_3DVertex(const char* table, int fog, int shadow, int lights) {
    const std::string name = table;
    const VertexKind kind = name == "pvl_vertex"   ? VertexKind::PerVertex
                            : name == "ppl_vertex" ? VertexKind::PerPixel
                                                   : VertexKind::Unlit;
    // The check covers the per-vertex kind alone, because there the number indexes a table. For
    // the other kinds it just goes into the name.
    if (kind == VertexKind::PerVertex && (lights < 0 || lights >= SHADER_3D_THREE_LIGHT_COMBOS))
        throw std::invalid_argument("no such light combination");
    return Vertex3D(table, kind, fog, shadow, lights);
}

// For "ppl_pixel" the light number selects a six-light type list; other tables pass null, and the
// number serves as a name selector.
ShaderProgram ShaderFamily_3DPixel(const char* table, int lights, int shadow, int group, int alphaTest) {
    const bool perPixel = std::string(table) == "ppl_pixel";
    if (perPixel && (lights < 0 || lights >= SHADER_3D_SIX_LIGHT_COMBOS))
        throw std::invalid_argument("no such light combination");
    return Pixel3D(table, perPixel ? Shader3D_LightComboTables().SixTypes[lights] : nullptr, lights, shadow, group, alphaTest);
}

// The unlit pixel shader with the pixel's depth put into the colour just
// before the write (its alpha still goes through the alpha test).
ShaderProgram ShaderFamily_3DShadowMapPixel(int alphaTest) {
    ShaderProgram program = ShaderFamily_3DPixel("unlit_pixel", 0, 0, 0, alphaTest);
    program.Name = Named("shadowmap_pixel", {alphaTest});
    // Taken by value, since the insert below can invalidate references into the code list. The
    // check that follows makes sure the last instruction is the output write whose source gets
    // patched.
    const ShaderInstr write = program.Code.back();
    if (write.Op != ShaderOp::Mov || write.Src[0].File != ShaderRegFile::Temp)
        throw std::logic_error("the 3D pixel shader ends by writing a temporary");
    // Overwrites xyz of the temporary about to be written and leaves w alone. In a pixel shader
    // the z lane of the position input is the depth after the divide.
    const ShaderInstr depth{ShaderOp::Mov, ShaderBuilder::ToR(write.Src[0].Index, "xyz"),
                            {ShaderBuilder::In(SHADER_3D_VARYING_POSITION, "zzzz")}, 0};
    program.Code.insert(program.Code.end() - 1, depth);
    return program;
}

namespace {

// The last selector runs fastest. A pixel entry lies ((shadow x combos + combo) x groups + group)
// x tests + test places after the block's first pixel program.
void AddPerPixel(std::vector<ShaderProgram>& all) {
    for (int shadow = 0; shadow < SHADER_3D_SHADOW_KINDS; ++shadow)
        for (int fog = 0; fog < SHADER_3D_FOG_KINDS; ++fog) all.push_back(ShaderFamily_3DVertex("ppl_vertex", fog, shadow, 0));
    for (int shadow = 0; shadow < SHADER_3D_SHADOW_KINDS; ++shadow)
        for (int combo = 0; combo < SHADER_3D_SIX_LIGHT_COMBOS; ++combo)
            for (int group = 0; group < SHADER_3D_GROUPS; ++group)
                for (int test = 0; test < SHADER_3D_ALPHA_TESTS; ++test)
                    all.push_back(ShaderFamily_3DPixel("ppl_pixel", combo, shadow, group, test));
}

// Fog is the middle loop here, so entries that differ by one fog kind lie
// SHADER_3D_THREE_LIGHT_COMBOS apart.
void AddPerVertexVertex(std::vector<ShaderProgram>& all) {
    for (int shadow = 0; shadow < SHADER_3D_SHADOW_KINDS; ++shadow)
        for (int fog = 0; fog < SHADER_3D_FOG_KINDS; ++fog)
            for (int combo = 0; combo < SHADER_3D_THREE_LIGHT_COMBOS; ++combo)
                all.push_back(ShaderFamily_3DVertex("pvl_vertex", fog, shadow, combo));
}

void AddPerVertexPixel(std::vector<ShaderProgram>& all) {
    for (int shadow = 0; shadow < SHADER_3D_SHADOW_KINDS; ++shadow)
        for (int combo = 0; combo < SHADER_3D_CLASS_COMBOS; ++combo)
            for (int group = 0; group < SHADER_3D_GROUPS; ++group)
                for (int test = 0; test < SHADER_3D_ALPHA_TESTS; ++test)
                    all.push_back(ShaderFamily_3DPixel("pvl_pixel", combo, shadow, group, test));
}

}  // namespace

// The order of these blocks and of the loops inside them is the entry numbering, so moving one
// renumbers the entries after it.
std::vector<ShaderProgram> ShaderFamily_D3D11Normal3D() {
    std::vector<ShaderProgram> all;
    AddPerPixel(all);
    for (int i = 0; i < SHADER_3D_SHADOW_VERTEX_COUNT; ++i) all.push_back(ShaderFamily_3DVertex("shadowmap_vertex", 0, 0, i));
    for (int fog = 0; fog < SHADER_3D_FOG_KINDS; ++fog) all.push_back(ShaderFamily_3DVertex("unlit_vertex", fog, 0, 0));
    AddPerVertexVertex(all);
    for (int test = 0; test < SHADER_3D_ALPHA_TESTS; ++test) all.push_back(ShaderFamily_3DShadowMapPixel(test));
    for (int group = 0; group < SHADER_3D_GROUPS; ++group)
        for (int test = 0; test < SHADER_3D_ALPHA_TESTS; ++test)
            all.push_back(ShaderFamily_3DPixel("unlit_pixel", 0, 0, group, test));
    AddPerVertexPixel(all);
    // Catches a selector range that changed without the archive constant, before a list of the
    // wrong length gets out.
    if (int(all.size()) != SHADER_3D_ENTRY_COUNT) throw std::logic_error("Normal3D archive count");
    return all;
}

}  // namespace TovixTools

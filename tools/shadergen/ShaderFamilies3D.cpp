#include "ShaderFamilies3D.h"

#include <stdexcept>
#include <string>

#include "ShaderBuilder.h"
#include "ShaderFamilies.h"
#include "TvShaderArchive.h"
#include "TvShaderArchive3D.h"

namespace TovixTools {

using namespace Tovix;

namespace {

// The 3D textured standard layout: POSITION (x, y, z), COLOR0, TEXCOORD0,
// which the lit and full layouts carry too.
constexpr int TEXTURED_3D_LAYOUT = 4;
constexpr int POSITION_INPUT = 0;  // SV_Position, first in every pixel signature

std::string Named(const char* table, std::initializer_list<int> selectors) {
    std::string name = std::string("normal3d_") + table;
    for (int s : selectors) name += "_" + std::to_string(s);
    return name;
}

}  // namespace

ShaderProgram ShaderFamily_3DVertex(const char* table, int fog, int shadow, int lights) {
    if (fog < 0 || fog >= SHADER_3D_FOG_KINDS || shadow < 0 || shadow >= SHADER_3D_SHADOW_KINDS)
        throw std::invalid_argument("no such fog or shadow kind");
    ShaderProgram program = ShaderFamily_StandardVertex(TEXTURED_3D_LAYOUT);
    program.Name = Named(table, {fog, shadow, lights});
    return program;
}

ShaderProgram ShaderFamily_3DPixel(const char* table, int lights, int shadow, int group, int alphaTest) {
    if (shadow < 0 || shadow >= SHADER_3D_SHADOW_KINDS) throw std::invalid_argument("no such shadow kind");
    ShaderProgram program =
        ShaderFamily_Textured(SHADER_TEXTURED_PLAIN, group, 0, 0, alphaTest, ShaderTarget::D3D11);
    program.Name = Named(table, {lights, shadow, group, alphaTest});
    return program;
}

// The textured pixel shader with the pixel's depth put into the colour just
// before the write (its alpha still goes through the alpha test).
ShaderProgram ShaderFamily_3DShadowMapPixel(int alphaTest) {
    ShaderProgram program = ShaderFamily_Textured(SHADER_TEXTURED_PLAIN, 0, 0, 0, alphaTest, ShaderTarget::D3D11);
    program.Name = Named("shadowmap_pixel", {alphaTest});
    const ShaderInstr write = program.Code.back();
    if (write.Op != ShaderOp::Mov || write.Src[0].File != ShaderRegFile::Temp)
        throw std::logic_error("the textured shader ends by writing a temporary");
    const ShaderInstr depth{ShaderOp::Mov, ShaderBuilder::ToR(write.Src[0].Index, "xyz"),
                            {ShaderBuilder::In(POSITION_INPUT, "zzzz")}, 0};
    program.Code.insert(program.Code.end() - 1, depth);
    return program;
}

namespace {

void AddPerPixel(std::vector<ShaderProgram>& all) {
    for (int shadow = 0; shadow < SHADER_3D_SHADOW_KINDS; ++shadow)
        for (int fog = 0; fog < SHADER_3D_FOG_KINDS; ++fog) all.push_back(ShaderFamily_3DVertex("ppl_vertex", fog, shadow, 0));
    for (int shadow = 0; shadow < SHADER_3D_SHADOW_KINDS; ++shadow)
        for (int combo = 0; combo < SHADER_3D_SIX_LIGHT_COMBOS; ++combo)
            for (int group = 0; group < SHADER_3D_GROUPS; ++group)
                for (int test = 0; test < SHADER_3D_ALPHA_TESTS; ++test)
                    all.push_back(ShaderFamily_3DPixel("ppl_pixel", combo, shadow, group, test));
}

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
    if (int(all.size()) != SHADER_3D_ENTRY_COUNT) throw std::logic_error("Normal3D archive count");
    return all;
}

}  // namespace TovixTools

// The shader tool's one description of a program, shared by its encoders:
// a short list of four-lane register operations that both the shader model
// 4 writer (DXBC) and the shader model 2 writer (Direct3D 9 tokens) turn into
// byte code. The shader families build programs of this form; nothing here
// knows a token layout.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace TovixTools {

enum class ShaderStage { Vertex, Pixel };

// What a signature element carries; the encoders map these to semantic
// names (SM4) or to declaration usages and register files (SM2).
enum class ShaderSemantic {
    Position, Color, TexCoord, Normal, Target,
    // The model layouts' tangent frame and bone groups; bone indices arrive
    // as unsigned integers (shader model 4) or as their values in floats
    // (shader model 2).
    Tangent, Binormal, BlendIndices, BlendWeight,
    // Shader model 2's scalar fog output, which the device's fog stage reads.
    Fog,
};

struct ShaderSignatureElement {
    ShaderSemantic Semantic;
    int SemanticIndex;
    int Components;  // 2, 3 or 4
};

// Buffer: a vec4 of one of the Direct3D 11 common constant buffers by slot
// and position (ShaderBuilder::Cb), for tables such as the lights that are
// read as whole blocks rather than as a few named values.
// Address: shader model 2's a0, the only register whose lanes can pick a
// constant register (written by Mova, read through AddressRelative).
enum class ShaderRegFile : uint8_t { Temp, Input, Output, Constant, Literal, Buffer, Address };
constexpr int SHADER_BUFFER_SLOT_STRIDE = 1024;  // Buffer index = slot x stride + vec4

// The named constants the families read. Each encoder places them: in the
// Direct3D 11 common constant buffers, or in the Direct3D 9 register map.
enum class ShaderConstant : uint8_t {
    // vertex stage
    DrawAreaRow0, DrawAreaRow1, DrawAreaRow2, DrawAreaRow3,
    ProjectionRow0, ProjectionRow1, ProjectionRow2, ProjectionRow3,
    ViewRow0, ViewRow1, ViewRow2,
    WorldRow0, WorldRow1, WorldRow2,
    // pixel stage
    FactorColor,      // the ratio, border-wipe and per-draw factor colour
    AlphaTest,        // .y: alpha-test reference / 255
    AlphaFunction,    // .x: comparison function, an integer 1..8
    AddColor,         // .xyz: additive colour / 255
    Count
};

constexpr uint8_t SHADER_SWIZZLE_XYZW = 0xE4;  // two bits a lane, x in the lowest

struct ShaderSrc {
    ShaderRegFile File = ShaderRegFile::Temp;
    int Index = 0;
    uint8_t Swizzle = SHADER_SWIZZLE_XYZW;
    bool Negate = false;
    // Buffer reads only (shader model 4): the vec4 is Index's plus the
    // integer in lane RelativeLane of temporary RelativeTemp (bone matrices
    // picked by a vertex's bone numbers); -1 for a fixed position.
    int RelativeTemp = -1;
    uint8_t RelativeLane = 0;
    // Buffer reads of shader model 2: the register is Index plus lane
    // RelativeLane of the address register (c[a0.x + n]).
    bool AddressRelative = false;
};

struct ShaderDst {
    ShaderRegFile File = ShaderRegFile::Temp;
    int Index = 0;
    uint8_t Mask = 0xF;  // bit 0 = x
    bool Saturate = false;
};

enum class ShaderOp : uint8_t {
    Mov,
    Add,
    Mul,
    Mad,
    Dp4,
    Min,
    Max,
    Rcp,     // 1 / src, lane by lane
    Sample,  // dst = texture[Unit] sampled at src0.xy
    Kill,    // discard the pixel when src0.x < 0 (dst: a scratch temp)
    Cmp,     // dst = src0 >= 0 ? src1 : src2, lane by lane
    Frc,     // src - floor(src), lane by lane
    Dp3,     // three-lane dot product into every lane
    Exp,     // 2 ^ src, lane by lane (shader model 2: one lane, read replicated)
    Log,     // log2(src), lane by lane (shader model 2: one lane, read replicated)
    // Shader model 4 only (the alpha test has no Direct3D 9 form: the
    // fixed-function alpha test does that work there):
    RoundNe,  // round to nearest even
    Lt,
    Ge,
    Eq,  // float compares, all-ones or zero
    IAdd,
    And,        // integer lanes
    Movc,       // dst = src0 != 0 ? src1 : src2
    DiscardZ,   // discard when src0.x is zero
    DiscardNz,  // discard when src0.x is not zero
    Rsq,        // 1 / sqrt(src), lane by lane
    IEq,        // integer compare, all-ones or zero
    // Shader model 2 only:
    Mova,  // the address register's lanes = src rounded to the nearest integer
    Slt,
    Sge,  // 1.0 where src0 < src1 (src0 >= src1), else 0.0, lane by lane
};

struct ShaderInstr {
    ShaderOp Op;
    ShaderDst Dst;
    ShaderSrc Src[3];
    int Unit = 0;  // texture and sampler unit of Sample
};

// One literal vec4, raw 32-bit lanes (float bits or integers).
struct ShaderLiteral {
    uint32_t Lanes[4];
};

struct ShaderProgram {
    ShaderStage Stage = ShaderStage::Pixel;
    std::string Name;  // for messages and listings
    std::vector<ShaderSignatureElement> Inputs;   // register = position in the list
    std::vector<ShaderSignatureElement> Outputs;  // register = position in the list
    std::vector<ShaderInstr> Code;
    std::vector<ShaderLiteral> Literals;
    int TextureCount = 0;  // units 0 .. count-1, each a 2D texture with its sampler
    // Filter programs read constants by register number (c0, c1, ... on
    // Direct3D 9; the filter buffer of slot 3 on Direct3D 11) instead of the
    // named constants: how many registers they have; 0 for the others.
    int FilterRegisters = 0;
};

int ShaderProgram_OpSourceCount(ShaderOp op);
bool ShaderProgram_OpIsInteger(ShaderOp op);

}  // namespace TovixTools

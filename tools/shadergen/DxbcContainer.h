// The DXBC container of Direct3D 10/11 byte code: chunk table, total size and
// the checksum that Windows checks before it creates a shader.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace TovixTools {

constexpr uint32_t DxbcFourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t DXBC_MAGIC = DxbcFourCC('D', 'X', 'B', 'C');
constexpr uint32_t DXBC_CHUNK_RDEF = DxbcFourCC('R', 'D', 'E', 'F');
constexpr uint32_t DXBC_CHUNK_ISGN = DxbcFourCC('I', 'S', 'G', 'N');
constexpr uint32_t DXBC_CHUNK_OSGN = DxbcFourCC('O', 'S', 'G', 'N');
constexpr uint32_t DXBC_CHUNK_SHDR = DxbcFourCC('S', 'H', 'D', 'R');
constexpr size_t DXBC_CHECKSUM_OFFSET = 4;
constexpr size_t DXBC_CHECKSUMMED_FROM = 20;  // the checksum covers the version word onwards
constexpr size_t DXBC_HEADER_BYTES = 32;

struct DxbcChunk {
    uint32_t FourCC;
    std::string Data;  // a multiple of 4 bytes
};

// The container of the chunks in the order given, checksum filled in.
std::string Dxbc_Build(const std::vector<DxbcChunk>& chunks);
// The checksum of a whole blob (its bytes from offset 20 on).
void Dxbc_Checksum(const void* blob, size_t bytes, uint32_t out[4]);
// The chunks of a blob; false when its sizes or offsets do not hold together.
bool Dxbc_Parse(const std::string& blob, std::vector<DxbcChunk>* chunks);

// One MD5 compression step over a 64-byte block (the checksum's core,
// tested against the digest's published vectors).
void Dxbc_Md5Block(uint32_t state[4], const uint8_t block[64]);

// ---- Signatures (ISGN, OSGN) -----------------------------------------------

enum DXBC_SYSTEM_VALUE : uint32_t { DXBC_SV_NONE = 0, DXBC_SV_POSITION = 1 };
constexpr uint32_t DXBC_COMPONENT_UINT32 = 1;
constexpr uint32_t DXBC_COMPONENT_FLOAT32 = 3;
constexpr size_t DXBC_SIGNATURE_RECORD_BYTES = 24;

struct DxbcSignatureElement {
    std::string Name;
    uint32_t SemanticIndex;
    uint32_t SystemValue;
    uint32_t Register;
    uint8_t Mask;
    uint8_t ReadWrite;  // inputs: lanes read; outputs: lanes never written
    uint32_t ComponentType = DXBC_COMPONENT_FLOAT32;
};

std::string Dxbc_Signature(const std::vector<DxbcSignatureElement>& elements);
bool Dxbc_ParseSignature(const std::string& data, std::vector<DxbcSignatureElement>* elements);

// ---- Resource definitions (RDEF) --------------------------------------------

enum DXBC_BINDING_TYPE : uint32_t { DXBC_BIND_CBUFFER = 0, DXBC_BIND_TEXTURE = 2, DXBC_BIND_SAMPLER = 3 };

struct DxbcBinding {
    std::string Name;
    uint32_t Type;
    uint32_t Slot;
};

// A constant buffer's one variable: a float4 array covering it.
struct DxbcCBuffer {
    std::string VariableName;
    uint32_t Vec4Count;
};

struct DxbcResourceDefinition {
    bool PixelShader;
    std::vector<DxbcBinding> Bindings;  // samplers, textures, then the cbuffers
    // The variable of each cbuffer binding, in binding order. A program with
    // one cbuffer may give it in the two fields below instead.
    std::vector<DxbcCBuffer> CBuffers;
    std::string VariableName;
    uint32_t CBufferVec4Count = 0;
};

std::string Dxbc_ResourceDefinition(const DxbcResourceDefinition& definition);

}  // namespace TovixTools

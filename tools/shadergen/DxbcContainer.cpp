/*
 * Writes and reads shader byte-code containers in memory, along with the signature and
 * resource-definition chunk bodies that go in them. The writers share one pattern: append zeroed
 * fixed-size records to a string, append the variable-length names or data behind them, then patch
 * the offsets in as they become known. Dxbc_Signature and Dxbc_ResourceDefinition produce chunk
 * data, Dxbc_Build wraps such chunks and seals them with Dxbc_Checksum. The parsers bound each
 * count and offset before reading through it and report failure by returning false. No state is
 * kept between calls.
 */
#include "DxbcContainer.h"

#include <cstring>

namespace TovixTools {

namespace {

constexpr uint32_t MD5_K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
// Indexed by round, then by step modulo 4, so each row repeats four times within its 16 steps.
constexpr int MD5_SHIFT[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
constexpr uint32_t MD5_START[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
constexpr size_t MD5_BLOCK_BYTES = 64;
// The container's own last block: the bit count first, the bit count's
// quarter (with bit 0 set) last.
constexpr size_t DXBC_SHORT_TAIL_LIMIT = 56;
constexpr size_t DXBC_TAIL_WORD_AT = 60;

// n must stay within 1 to 31, since a shift by 32 is undefined; the shifts in MD5_SHIFT run from 4
// to 23.
uint32_t Rotl(uint32_t x, int n) { return x << n | x >> (32 - n); }

// Goes through memcpy, so p may have any alignment.
uint32_t ReadU32(const void* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;  // the build machines are little-endian, as the format
}

void PutU32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

// Overwrites four bytes that must already exist; it never grows the string. Callers pass offsets
// rather than pointers because later appends may move the buffer.
void PutU32At(std::string& out, size_t at, uint32_t v) { std::memcpy(&out[at], &v, 4); }

void PutName(std::string& out, const std::string& name) {
    out += name;
    out.push_back('\0');
}

void AlignTo4(std::string& out) {
    while (out.size() % 4 != 0) out.push_back('\0');
}

}  // namespace

void Dxbc_Md5Block(uint32_t state[4], const uint8_t block[64]) {
    uint32_t m[16];
    // The block is taken as sixteen little-endian words; g below picks which one each step mixes
    // in, for example word 1 at step 16, as (5 * 16 + 1) % 16 = 1.
    for (int i = 0; i < 16; ++i) m[i] = ReadU32(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        uint32_t f;
        int g;
        if (round == 0) f = (b & c) | (~b & d), g = i;
        else if (round == 1) f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
        else if (round == 2) f = b ^ c ^ d, g = (3 * i + 5) % 16;
        else f = c ^ (b | ~d), g = (7 * i) % 16;
        const uint32_t rotated = Rotl(a + f + MD5_K[i] + m[g], MD5_SHIFT[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    // Adding to the incoming state, rather than replacing it, chains the blocks together, so they
    // must be fed in order.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// Needs bytes to be at least DXBC_CHECKSUMMED_FROM, or the subtraction wraps. Whole blocks go
// through plain MD5 steps; only the padding of the tail differs from standard MD5. For a 64-byte
// blob, n is 44, so there are no full blocks, bits is 352 and the tail word is 88 | 1 = 89.
void Dxbc_Checksum(const void* blob, size_t bytes, uint32_t out[4]) {
    const auto* data = static_cast<const uint8_t*>(blob) + DXBC_CHECKSUMMED_FROM;
    const size_t n = bytes - DXBC_CHECKSUMMED_FROM;
    std::memcpy(out, MD5_START, sizeof MD5_START);
    const size_t full = n / MD5_BLOCK_BYTES * MD5_BLOCK_BYTES;
    for (size_t at = 0; at < full; at += MD5_BLOCK_BYTES) Dxbc_Md5Block(out, data + at);
    const size_t rest = n - full;
    const auto bits = uint32_t(n * 8);
    const uint32_t tailWord = (bits >> 2) | 1;
    uint8_t block[MD5_BLOCK_BYTES] = {};
    // With the bit count in front, a rest of 55 puts the 0x80 marker at byte 59, just before the
    // tail word at 60. One byte more would collide with it, so longer rests take two blocks.
    if (rest < DXBC_SHORT_TAIL_LIMIT) {
        std::memcpy(block, &bits, 4);
        std::memcpy(block + 4, data + full, rest);
        block[4 + rest] = 0x80;
        std::memcpy(block + DXBC_TAIL_WORD_AT, &tailWord, 4);
        Dxbc_Md5Block(out, block);
        return;
    }
    std::memcpy(block, data + full, rest);
    block[rest] = 0x80;
    Dxbc_Md5Block(out, block);
    // Cleared so that the second block holds nothing but the bit count and the tail word.
    std::memset(block, 0, sizeof block);
    std::memcpy(block, &bits, 4);
    std::memcpy(block + DXBC_TAIL_WORD_AT, &tailWord, 4);
    Dxbc_Md5Block(out, block);
}

std::string Dxbc_Build(const std::vector<DxbcChunk>& chunks) {
    std::string blob;
    PutU32(blob, DXBC_MAGIC);
    // Room for the checksum, which can be computed only once everything after it is final.
    blob.append(16, '\0');
    PutU32(blob, 1);
    PutU32(blob, 0);  // total size, below
    PutU32(blob, uint32_t(chunks.size()));
    const size_t table = blob.size();
    blob.append(4 * chunks.size(), '\0');
    for (size_t i = 0; i < chunks.size(); ++i) {
        // Offsets count from the start of the blob. With two chunks the table spans bytes 32 to
        // 39, so the first chunk starts at 40; if it has 12 data bytes, the second starts at 40 +
        // 8 + 12 = 60.
        PutU32At(blob, table + 4 * i, uint32_t(blob.size()));
        PutU32(blob, chunks[i].FourCC);
        PutU32(blob, uint32_t(chunks[i].Data.size()));
        blob += chunks[i].Data;
        AlignTo4(blob);
    }
    // Must precede the checksum, because the size field at 24 lies in the range it covers.
    PutU32At(blob, 24, uint32_t(blob.size()));
    uint32_t sum[4];
    Dxbc_Checksum(blob.data(), blob.size(), sum);
    std::memcpy(&blob[DXBC_CHECKSUM_OFFSET], sum, sizeof sum);
    return blob;
}

bool Dxbc_Parse(const std::string& blob, std::vector<DxbcChunk>* chunks) {
    if (blob.size() < DXBC_HEADER_BYTES || ReadU32(blob.data()) != DXBC_MAGIC) return false;
    if (ReadU32(blob.data() + 24) != blob.size()) return false;
    const uint32_t count = ReadU32(blob.data() + 28);
    // Dividing the space left, instead of multiplying count, keeps a huge count from overflowing
    // past the test.
    if (count > (blob.size() - DXBC_HEADER_BYTES) / 4) return false;
    // From here on a false return leaves the chunks read so far in the vector; the earlier
    // failures leave it untouched.
    chunks->clear();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(blob.data() + DXBC_HEADER_BYTES + 4 * i);
        // Leaves room for the chunk's tag and size words, which also keeps the subtraction in the
        // size test below from wrapping.
        if (at % 4 != 0 || at > blob.size() - 8) return false;
        const uint32_t size = ReadU32(blob.data() + at + 4);
        if (size > blob.size() - at - 8) return false;
        chunks->push_back({ReadU32(blob.data() + at), blob.substr(at + 8, size)});
    }
    return true;
}

std::string Dxbc_Signature(const std::vector<DxbcSignatureElement>& elements) {
    std::string out;
    PutU32(out, uint32_t(elements.size()));
    PutU32(out, 8);
    const size_t records = out.size();
    out.append(DXBC_SIGNATURE_RECORD_BYTES * elements.size(), '\0');
    for (size_t i = 0; i < elements.size(); ++i) {
        const DxbcSignatureElement& e = elements[i];
        const size_t at = records + DXBC_SIGNATURE_RECORD_BYTES * i;
        // Name offsets count from the start of the chunk data. With one element the record fills
        // bytes 8 to 31 and its name starts at 32. Repeated names are stored again for each
        // element.
        PutU32At(out, at, uint32_t(out.size()));
        PutU32At(out, at + 4, e.SemanticIndex);
        PutU32At(out, at + 8, e.SystemValue);
        PutU32At(out, at + 12, e.ComponentType);
        PutU32At(out, at + 16, e.Register);
        // Mask sits in the low byte and ReadWrite in the next: 0xF and 0x3 give 0x030F.
        PutU32At(out, at + 20, uint32_t(e.Mask) | uint32_t(e.ReadWrite) << 8);
        PutName(out, e.Name);
    }
    AlignTo4(out);
    return out;
}

bool Dxbc_ParseSignature(const std::string& data, std::vector<DxbcSignatureElement>* elements) {
    if (data.size() < 8) return false;
    const uint32_t count = ReadU32(data.data());
    if (ReadU32(data.data() + 4) != 8 || count > (data.size() - 8) / DXBC_SIGNATURE_RECORD_BYTES) return false;
    elements->clear();
    for (uint32_t i = 0; i < count; ++i) {
        const char* r = data.data() + 8 + DXBC_SIGNATURE_RECORD_BYTES * i;
        const uint32_t nameAt = ReadU32(r);
        // Requires a terminator inside the data, since the string built below reads up to the
        // first zero byte.
        if (nameAt >= data.size() || std::memchr(data.data() + nameAt, 0, data.size() - nameAt) == nullptr)
            return false;
        const uint32_t maskWord = ReadU32(r + 20);
        elements->push_back({std::string(data.data() + nameAt), ReadU32(r + 4), ReadU32(r + 8), ReadU32(r + 16),
                             uint8_t(maskWord), uint8_t(maskWord >> 8)});
    }
    return true;
}

namespace {

constexpr size_t RDEF_HEADER_BYTES = 28;
constexpr size_t RDEF_BINDING_BYTES = 32;
constexpr size_t RDEF_CBUFFER_BYTES = 24;
constexpr size_t RDEF_VARIABLE_BYTES = 24;
constexpr size_t RDEF_TYPE_BYTES = 16;
constexpr uint32_t RDEF_TARGET_SM40 = 0x0400;
constexpr uint32_t RDEF_PIXEL = 0xFFFF0000u, RDEF_VERTEX = 0xFFFE0000u;
constexpr uint32_t RDEF_RETURN_FLOAT = 5, RDEF_DIMENSION_2D = 4, RDEF_MULTISAMPLE_NONE = 0xFFFFFFFFu;
constexpr uint32_t RDEF_FLAGS_FLOAT4 = 0xC;  // components - 1 in bits 2-3
constexpr uint32_t RDEF_VARIABLE_USED = 2;
constexpr uint32_t RDEF_CLASS_VECTOR = 1, RDEF_BASE_FLOAT = 3;
constexpr char RDEF_CREATOR[] = "Tovix shader tool 1.0";
constexpr size_t VEC4_BYTES = 16;

}  // namespace

namespace {

// The variable name and size of the n-th cbuffer binding.
DxbcCBuffer CBufferOf(const DxbcResourceDefinition& def, size_t n) {
    // Beyond the list, the definition's own two fields stand in, which is how a single cbuffer can
    // be described without filling CBuffers.
    if (n < def.CBuffers.size()) return def.CBuffers[n];
    return {def.VariableName, def.CBufferVec4Count};
}

// One cbuffer's variable (a float4 array covering it) and its type, after
// the cbuffer table; fills the cbuffer's record.
void PutCBuffer(std::string& out, size_t recordAt, size_t nameAt, const DxbcCBuffer& cbuffer) {
    // Expects out to end on a 4-byte boundary; the closing AlignTo4 restores that for the next
    // cbuffer. The order is variable record, type record, then name.
    const size_t variableAt = out.size();
    const size_t typeAt = variableAt + RDEF_VARIABLE_BYTES;
    out.append(RDEF_VARIABLE_BYTES + RDEF_TYPE_BYTES, '\0');
    const uint32_t bytes = uint32_t(cbuffer.Vec4Count * VEC4_BYTES);
    PutU32At(out, recordAt, uint32_t(nameAt));
    PutU32At(out, recordAt + 4, 1);
    PutU32At(out, recordAt + 8, uint32_t(variableAt));
    PutU32At(out, recordAt + 12, bytes);
    // The variable's name lands right behind the two records, so its offset must be taken before
    // PutName appends it.
    PutU32At(out, variableAt, uint32_t(out.size()));
    PutU32At(out, variableAt + 8, bytes);
    PutU32At(out, variableAt + 12, RDEF_VARIABLE_USED);
    PutU32At(out, variableAt + 16, uint32_t(typeAt));
    PutU32At(out, typeAt, RDEF_CLASS_VECTOR | RDEF_BASE_FLOAT << 16);
    // One row in the low half, four columns in the high half: a float4.
    PutU32At(out, typeAt + 4, 1 | 4u << 16);
    // The array's element count; a Vec4Count of 3 goes with a byte size of 48 above.
    PutU32At(out, typeAt + 8, cbuffer.Vec4Count);
    PutName(out, cbuffer.VariableName);
    AlignTo4(out);
}

}  // namespace

std::string Dxbc_ResourceDefinition(const DxbcResourceDefinition& def) {
    // The header stays zero until the end, when the offsets it holds are known.
    std::string out(RDEF_HEADER_BYTES + RDEF_BINDING_BYTES * def.Bindings.size(), '\0');
    std::vector<size_t> cbufferNames;
    for (size_t i = 0; i < def.Bindings.size(); ++i) {
        const DxbcBinding& b = def.Bindings[i];
        const size_t at = RDEF_HEADER_BYTES + RDEF_BINDING_BYTES * i;
        PutU32At(out, at, uint32_t(out.size()));
        // Taken before PutName, so it is the offset where the name will start. The cbuffer's
        // record later points at this same copy.
        if (b.Type == DXBC_BIND_CBUFFER) cbufferNames.push_back(out.size());
        PutName(out, b.Name);
        PutU32At(out, at + 4, b.Type);
        const bool texture = b.Type == DXBC_BIND_TEXTURE;
        PutU32At(out, at + 8, texture ? RDEF_RETURN_FLOAT : 0);
        PutU32At(out, at + 12, texture ? RDEF_DIMENSION_2D : 0);
        PutU32At(out, at + 16, texture ? RDEF_MULTISAMPLE_NONE : 0);
        PutU32At(out, at + 20, b.Slot);
        PutU32At(out, at + 24, 1);
        PutU32At(out, at + 28, texture ? RDEF_FLAGS_FLOAT4 : 0);
    }
    AlignTo4(out);
    // Offset 0 marks the absence of a cbuffer table.
    const size_t cbufferAt = cbufferNames.empty() ? 0 : out.size();
    out.append(RDEF_CBUFFER_BYTES * cbufferNames.size(), '\0');
    for (size_t n = 0; n < cbufferNames.size(); ++n)
        PutCBuffer(out, cbufferAt + RDEF_CBUFFER_BYTES * n, cbufferNames[n], CBufferOf(def, n));
    const size_t creatorAt = out.size();
    PutName(out, RDEF_CREATOR);
    AlignTo4(out);
    PutU32At(out, 0, uint32_t(cbufferNames.size()));
    PutU32At(out, 4, uint32_t(cbufferAt));
    PutU32At(out, 8, uint32_t(def.Bindings.size()));
    PutU32At(out, 12, uint32_t(RDEF_HEADER_BYTES));
    // Stage in the high half, shader model in the low: 0xFFFF0400 for a pixel shader, 0xFFFE0400
    // for a vertex shader.
    PutU32At(out, 16, RDEF_TARGET_SM40 | (def.PixelShader ? RDEF_PIXEL : RDEF_VERTEX));
    PutU32At(out, 20, 0);
    PutU32At(out, 24, uint32_t(creatorAt));
    return out;
}

}  // namespace TovixTools

// The shader tool's DXBC container and the built-in archives as the library
// unpacks them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DxbcContainer.h"
#include "FilterShaderFamilies.h"
#include "ShaderArchiveBuild.h"
#include "ShaderFamilies.h"
#include "Sm2Encoder.h"
#include "Sm4Encoder.h"
#include "TvArchive.h"
#include "TvBase.h"
#include "TvChar.h"
#include "TvShaderArchive.h"
#include "TvShaderCodeBuiltIn.inc"

using namespace TovixTools;
using namespace Tovix;

namespace {

// Builds DXBC containers and unpacks the built-in shader archives, then compares them with known
// or freshly computed values. The container tests climb from the hash step to whole blobs:
// digests, header words, signatures, then input that must be refused. The archive tests turn
// embedded text into an image and fetch blobs from it by index or by file name. Filter and
// Direct3D 9 blobs must equal what the encoders produce now, while the D3D11 base set is checked
// by structure, checksum and version word. Words are copied out at byte offsets, so four bytes
// must remain from the offset on.
uint32_t ScWord(const std::string& bytes, size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// MD5 with its own padding, built on the container's compression step.
std::string ScMd5Hex(const std::string& message) {
    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    // The 0x80 byte is added even when the message already fills a block, and the zeros stop at 56
    // modulo 64 to leave room for the eight length bytes. "abc" grows from 4 to 56 and ends at 64,
    // one block; the 80-character message grows from 81 to 120 and ends at 128, two blocks.
    std::string padded = message + '\x80';
    while (padded.size() % 64 != 56) padded.push_back('\0');
    // The length is that of the message without padding, in bits, so 80 bytes give 640. Its bytes
    // are appended as they lie in memory, which matches MD5's low-byte-first order on a
    // little-endian machine.
    const uint64_t bits = uint64_t(message.size()) * 8;
    padded.append(reinterpret_cast<const char*>(&bits), 8);
    // Each call updates state in place, so the blocks must be fed in order from the first.
    for (size_t at = 0; at < padded.size(); at += 64)
        Dxbc_Md5Block(state, reinterpret_cast<const uint8_t*>(padded.data() + at));
    std::string hex;
    const auto* bytes = reinterpret_cast<const uint8_t*>(state);
    for (int i = 0; i < 16; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        hex += two;
    }
    return hex;
}

}  // namespace

TEST(ShaderContainer, TheCompressionStepGivesThePublishedDigests) {
    EXPECT_EQ(ScMd5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(ScMd5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(ScMd5Hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    // The one message here that needs a second block, so it also proves that the state carries
    // over from one call to the next.
    EXPECT_EQ(ScMd5Hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
              "57edf4a22be3c955ac49da2e2107b67a");
}

TEST(ShaderContainer, HeaderSizesAndChecksumHoldTogether) {
    // Tails of every length around the one-block / two-block boundary.
    for (size_t dataBytes : {0u, 4u, 20u, 24u, 28u, 32u, 36u, 40u, 44u, 100u}) {
        // The blob is 44 bytes plus the data, and 20 of those are the magic and the checksum
        // itself. With 28 data bytes 52 follow the checksum, with 32 it is 56, the length at which
        // MD5-style padding no longer fits its length field in the same block.
        const std::string blob = Dxbc_Build({{DXBC_CHUNK_SHDR, std::string(dataBytes, 'x')}});
        ASSERT_EQ(blob.size(), DXBC_HEADER_BYTES + 4 + 8 + dataBytes);
        EXPECT_EQ(ScWord(blob, 0), DXBC_MAGIC);
        EXPECT_EQ(ScWord(blob, 20), 1u);
        EXPECT_EQ(ScWord(blob, 24), blob.size());
        EXPECT_EQ(ScWord(blob, 28), 1u);
        // The first chunk starts right after the 32 header bytes and a table of one four-byte
        // offset.
        EXPECT_EQ(ScWord(blob, 32), 36u);
        uint32_t sum[4];
        Dxbc_Checksum(blob.data(), blob.size(), sum);
        EXPECT_EQ(std::memcmp(sum, blob.data() + DXBC_CHECKSUM_OFFSET, 16), 0);
        // Any changed byte after the checksum changes it.
        std::string changed = blob;
        // With no data the last byte belongs to the chunk's eight-byte header, so the flip lands
        // there instead of in the shader data.
        changed.back() ^= 1;
        uint32_t other[4];
        Dxbc_Checksum(changed.data(), changed.size(), other);
        EXPECT_NE(std::memcmp(sum, other, 16), 0) << dataBytes;
    }
}

TEST(ShaderContainer, SignaturesFollowTheProgramsRegisters) {
    std::vector<DxbcChunk> chunks;
    ASSERT_TRUE(Dxbc_Parse(Sm4_BuildBlob(ShaderFamily_StandardVertex(2)), &chunks));
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].FourCC, DXBC_CHUNK_RDEF);
    EXPECT_EQ(chunks[1].FourCC, DXBC_CHUNK_ISGN);
    EXPECT_EQ(chunks[2].FourCC, DXBC_CHUNK_OSGN);
    EXPECT_EQ(chunks[3].FourCC, DXBC_CHUNK_SHDR);
    std::vector<DxbcSignatureElement> in, out;
    ASSERT_TRUE(Dxbc_ParseSignature(chunks[1].Data, &in));
    ASSERT_TRUE(Dxbc_ParseSignature(chunks[2].Data, &out));
    // The blend-textured layout: position read whole, colour, both coordinates.
    ASSERT_EQ(in.size(), 4u);
    EXPECT_EQ(in[0].Name, "POSITION");
    EXPECT_EQ(in[0].SystemValue, 0u);
    // Mask and ReadWrite hold one bit per component, so 0xF is all four and the 0x3 below is x and
    // y only.
    EXPECT_EQ(in[0].ReadWrite, 0xF);
    EXPECT_EQ(in[2].Name, "TEXCOORD");
    EXPECT_EQ(in[2].Mask, 0x3);
    EXPECT_EQ(in[3].SemanticIndex, 1u);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].Name, "SV_Position");
    EXPECT_EQ(out[0].SystemValue, DXBC_SV_POSITION);
    EXPECT_EQ(out[3].Register, 3u);
    // The SHDR length word counts the whole program in dwords.
    EXPECT_EQ(ScWord(chunks[3].Data, 0), SM4_VERSION_VS_40);
    EXPECT_EQ(ScWord(chunks[3].Data, 4) * 4, chunks[3].Data.size());
    // The pixel shader it serves reads exactly that signature.
    ASSERT_TRUE(Dxbc_Parse(Sm4_BuildBlob(ShaderFamily_Textured(SHADER_TEXTURED_RATIO, 0, 0, 0, 0,
                                                                ShaderTarget::D3D11)),
                           &chunks));
    std::vector<DxbcSignatureElement> psIn;
    ASSERT_TRUE(Dxbc_ParseSignature(chunks[1].Data, &psIn));
    ASSERT_EQ(psIn.size(), out.size());
    // The vertex outputs in out are still those parsed above, and each must agree with the pixel
    // input at the same index. ReadWrite is left out because it differs by stage: the position is
    // declared in the pixel signature without being used.
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(psIn[i].Name, out[i].Name);
        EXPECT_EQ(psIn[i].SemanticIndex, out[i].SemanticIndex);
        EXPECT_EQ(psIn[i].Register, out[i].Register);
        EXPECT_EQ(psIn[i].Mask, out[i].Mask);
        EXPECT_EQ(psIn[i].SystemValue, out[i].SystemValue);
    }
    EXPECT_EQ(psIn[0].ReadWrite, 0);  // the position is not read
}

TEST(ShaderContainer, DamagedContainersAreRefused) {
    const std::string blob = Sm4_BuildBlob(ShaderFamily_CopyPixel());
    std::vector<DxbcChunk> chunks;
    EXPECT_FALSE(Dxbc_Parse(blob.substr(0, 20), &chunks));
    EXPECT_FALSE(Dxbc_Parse(blob.substr(0, blob.size() - 4), &chunks));  // size word disagrees
    std::string badOffset = blob;
    // This is the low byte of the first chunk offset. Ending in 0x7F, the offset is no longer a
    // multiple of four, whatever its other bytes hold.
    badOffset[DXBC_HEADER_BYTES] = '\x7F';
    EXPECT_FALSE(Dxbc_Parse(badOffset, &chunks));
    std::vector<DxbcSignatureElement> elements;
    // The count word reads 0x0FFFFFFF, over 268 million elements, while the data ends at offset 8,
    // where they would begin. The explicit length of 8 is needed because the literal contains zero
    // bytes, at which a plain string constructor would stop.
    EXPECT_FALSE(Dxbc_ParseSignature(std::string("\xFF\xFF\xFF\x0F\x08\0\0\0", 8), &elements));
}

TEST(ShaderArchiveBuiltIn, TheBaseArchiveHoldsEveryShaderWhole) {
    const std::string image = ShaderArchive_UnpackText(ShaderCodeD3D11Base);
    const std::vector<std::string> entries = ShaderArchive_Entries(image, SHADER_D3D11_BASE_COUNT, 2 * SHADER_D3D11_BASE_COUNT);
    ASSERT_EQ(int(entries.size()), SHADER_D3D11_BASE_COUNT);
    for (int i = 0; i < SHADER_D3D11_BASE_COUNT; ++i) {
        const std::string& blob = entries[size_t(i)];
        std::vector<DxbcChunk> chunks;
        ASSERT_TRUE(Dxbc_Parse(blob, &chunks)) << i;
        uint32_t sum[4];
        Dxbc_Checksum(blob.data(), blob.size(), sum);
        EXPECT_EQ(std::memcmp(sum, blob.data() + DXBC_CHECKSUM_OFFSET, 16), 0) << i;
        // Vertex shaders fill the indexes below the first untextured one, but the two copy vertex
        // shaders sit outside that run and have to be named. A new vertex shader elsewhere in the
        // table needs adding here.
        const bool vertex = i < SHADER_D3D11_FIRST_UNTEXTURED || i == SHADER_D3D11_COPY_VERTEX ||
                            i == SHADER_D3D11_COPY8_VERTEX;
        EXPECT_EQ(ScWord(chunks[3].Data, 0), vertex ? SM4_VERSION_VS_40 : SM4_VERSION_PS_40) << i;
    }
}

namespace {

// Each named filter program, read back from the archive image.
void ScExpectFilterArchive(const char* text, ShaderTarget target, std::string (*write)(const ShaderProgram&)) {
    // The ASSERT macros return from this helper alone, which is why it must return void; the
    // calling test goes on to its next archive. The character code is set before any lookup by
    // file name.
    Base_SetCharCodeFormat(CHAR_CODE_UTF8);
    // The image has to stay alive and unchanged until the archive is closed at the end, since the
    // archive is opened on its memory.
    std::string image = ShaderArchive_UnpackText(text);
    ASSERT_FALSE(image.empty());
    auto archive = std::make_unique<ARCHIVE>();
    Archive_ClearRecord(archive.get());
    ASSERT_EQ(Archive_OpenFromMemory(archive.get(), image.data(), image.size(), 1, 0, nullptr, nullptr), 0);
    const std::vector<ShaderNamedProgram> all = FilterShader_Archive(target);
    EXPECT_FALSE(all.empty());
    for (const ShaderNamedProgram& named : all) {
        ARCHIVE_STREAM stream;
        ASSERT_EQ(ArchiveStream_Initialize(&stream, archive.get(), named.FileName.c_str(), 0), 0) << named.FileName;
        std::string data(size_t(stream.File.DataSize), '\0');
        EXPECT_EQ(ArchiveStream_Read(&stream, data.data(), data.size()), data.size());
        ArchiveStream_Terminate(&stream);
        // The stored bytes must equal a fresh build, so a change to a filter program or its
        // encoder fails here until the built-in archive is regenerated.
        EXPECT_EQ(data, write(named.Program)) << named.FileName;
    }
    Archive_CloseAndClear(archive.get());
}

}  // namespace

TEST(ShaderArchiveBuiltIn, TheFilterArchivesHoldTheSelectSetAndTheNamedPrograms) {
    const std::vector<std::string> mix11 =
        ShaderArchive_Entries(ShaderArchive_UnpackText(ShaderCodeD3D11Mix), SHADER_MIX_ENTRY_COUNT,
                              size_t(2 * SHADER_MIX_ENTRY_COUNT));
    const std::vector<std::string> mix9 = ShaderArchive_Entries(
        ShaderArchive_UnpackText(ShaderCodeD3D9Mix), SHADER_MIX_ENTRY_COUNT, size_t(SHADER_D3D9_MIX_TABLE_BYTES));
    ASSERT_EQ(int(mix11.size()), SHADER_MIX_ENTRY_COUNT);
    ASSERT_EQ(int(mix9.size()), SHADER_MIX_ENTRY_COUNT);
    // Only every 37th entry is rebuilt and compared. As 37 is odd, the samples vary in their low
    // bits: 0, 37, 74 and 111 leave 0, 5, 2 and 7 modulo 8. One program per number goes through
    // both encoders.
    for (int n = 0; n < SHADER_MIX_ENTRY_COUNT; n += 37) {
        EXPECT_EQ(mix11[size_t(n)], Sm4_BuildBlob(FilterShader_RgbaMixPrecompiled(n))) << n;
        EXPECT_EQ(mix9[size_t(n)], Sm2_BuildBlob(FilterShader_RgbaMixPrecompiled(n))) << n;
    }
    ScExpectFilterArchive(ShaderCodeD3D11Filter, ShaderTarget::D3D11, Sm4_BuildBlob);
    ScExpectFilterArchive(ShaderCodeD3D9Filter, ShaderTarget::D3D9, Sm2_BuildBlob);
}

TEST(ShaderArchiveBuiltIn, TheDirect3D9ArchiveHoldsEveryNamedFile) {
    Base_SetCharCodeFormat(CHAR_CODE_UTF8);
    std::string image = ShaderArchive_UnpackText(ShaderCodeD3D9Base);
    ASSERT_FALSE(image.empty());
    auto archive = std::make_unique<ARCHIVE>();
    Archive_ClearRecord(archive.get());
    ASSERT_EQ(Archive_OpenFromMemory(archive.get(), image.data(), image.size(), 1, 0, nullptr, nullptr), 0);
    const std::vector<ShaderNamedProgram> all = ShaderFamily_D3D9Base();
    // The base vertex shader, 14 untextured, 224 textured and 9 mask shaders.
    EXPECT_EQ(all.size(), 1u + 14u + 224u + 9u);
    // Files are found by name here, so their order in the archive does not matter, unlike in the
    // D3D11 base set, which is read by index.
    for (const ShaderNamedProgram& named : all) {
        ARCHIVE_STREAM stream;
        ASSERT_EQ(ArchiveStream_Initialize(&stream, archive.get(), named.FileName.c_str(), 0), 0) << named.FileName;
        std::string data(size_t(stream.File.DataSize), '\0');
        EXPECT_EQ(ArchiveStream_Read(&stream, data.data(), data.size()), data.size());
        ArchiveStream_Terminate(&stream);
        EXPECT_EQ(data, Sm2_BuildBlob(named.Program)) << named.FileName;
    }
    Archive_CloseAndClear(archive.get());
}

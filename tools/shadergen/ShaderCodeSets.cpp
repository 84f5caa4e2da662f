/*
 * Gathers the shader programs of each family, encodes them with the Sm4 encoder for Direct3D 11 or
 * the Sm2 encoder for Direct3D 9, and packs each set into one image. Sets whose entries are found
 * by number become size tables, and sets of named files become library archives. The fragment
 * function builds all the images, packs each as text and writes it as a C++ array.
 */
#include "ShaderCodeSets.h"

#include "FilterShaderFamilies.h"
#include "ShaderArchiveBuild.h"
#include "ShaderFamilies.h"
#include "ShaderFamilies3D.h"
#include "ShaderFamiliesModel.h"
#include "ShaderFamiliesModelD3D9.h"
#include "Sm2Encoder.h"
#include "Sm4Encoder.h"
#include "TvShaderArchive.h"
#include "TvShaderArchive3D.h"

namespace TovixTools {

using namespace Tovix;

namespace {

constexpr size_t SIZE_ENTRY_BYTES = 2;

using BlobWriter = std::string (*)(const ShaderProgram&);

// The per-channel select's precompiled set, in number order.
std::vector<std::string> MixBlobs(BlobWriter write) {
    std::vector<std::string> blobs;
    // The size table stores no names, so the position in this list is the entry's number and must
    // stay equal to n.
    for (int n = 0; n < SHADER_MIX_ENTRY_COUNT; ++n) blobs.push_back(write(FilterShader_RgbaMixPrecompiled(n)));
    return blobs;
}

std::vector<ShaderArchiveFile> FilterFiles(ShaderTarget target, BlobWriter write) {
    std::vector<ShaderArchiveFile> files;
    for (const ShaderNamedProgram& named : FilterShader_Archive(target))
        files.push_back({named.FileName, write(named.Program)});
    return files;
}

}  // namespace

ShaderCodeSets ShaderCodeSets_Build() {
    ShaderCodeSets sets;
    std::vector<std::string> blobs;
    for (const ShaderProgram& program : ShaderFamily_D3D11Base()) blobs.push_back(Sm4_BuildBlob(program));
    // The table is exactly as long as its entries need, so the first blob starts at twice the
    // number of programs. A reader has to know that count, since the image does not store it.
    sets.D3D11Base = ShaderArchive_SizeTable(blobs, SIZE_ENTRY_BYTES * blobs.size());
    sets.D3D11Mix = ShaderArchive_SizeTable(MixBlobs(Sm4_BuildBlob), SIZE_ENTRY_BYTES * SHADER_MIX_ENTRY_COUNT);
    sets.D3D11Filter = ShaderArchive_Library(FilterFiles(ShaderTarget::D3D11, Sm4_BuildBlob));
    std::vector<ShaderArchiveFile> files;
    for (const ShaderNamedProgram& named : ShaderFamily_D3D9Base())
        files.push_back({named.FileName, Sm2_BuildBlob(named.Program)});
    sets.D3D9Base = ShaderArchive_Library(files);
    // This table has a fixed length instead of one worked out from the blob count. Bytes past the
    // last entry stay zero, and ShaderArchive_SizeTable throws if the entries need more room.
    sets.D3D9Mix = ShaderArchive_SizeTable(MixBlobs(Sm2_BuildBlob), SHADER_D3D9_MIX_TABLE_BYTES);
    sets.D3D9Filter = ShaderArchive_Library(FilterFiles(ShaderTarget::D3D9, Sm2_BuildBlob));
    // The list is shared by several sets. Without this the Direct3D 11 base blobs would be packed
    // again ahead of the 3D ones and shift every number.
    blobs.clear();
    for (const ShaderProgram& program : ShaderFamily_D3D11Normal3D()) blobs.push_back(Sm4_BuildBlob(program));
    sets.D3D11Normal3D = ShaderArchive_SizeTable(blobs, SIZE_ENTRY_BYTES * blobs.size());
    blobs.clear();
    // Entries without code stay empty (size 0).
    for (const ShaderProgram& program : ShaderFamily_D3D11Model())
        blobs.push_back(program.Code.empty() ? std::string() : Sm4_BuildBlob(program));
    sets.D3D11Model = ShaderArchive_SizeTable(blobs, SIZE_ENTRY_BYTES * blobs.size());
    blobs.clear();
    // A program without code still takes its place with size 0, so the numbers of the entries
    // after it do not move.
    for (const ShaderProgram& program : ShaderFamily_D3D9Model())
        blobs.push_back(program.Code.empty() ? std::string() : Sm2_BuildBlob(program));
    sets.D3D9Model = ShaderArchive_SizeTable(blobs, SIZE_ENTRY_BYTES * blobs.size());
    return sets;
}

std::string ShaderCodeSets_CppFragment() {
    const ShaderCodeSets sets = ShaderCodeSets_Build();
    // Once per unit: test files that read it are compiled several to a unit.
    std::string out = "// Written by TvShaderGenTool at build time; see TvShaderArchive.h.\n#pragma once\n";
    // The array names are part of the contract with the code that includes the fragment, so a
    // rename has to be made on both sides.
    out += ShaderArchive_CppArray("ShaderCodeD3D11Base", ShaderArchive_PackText(sets.D3D11Base));
    out += ShaderArchive_CppArray("ShaderCodeD3D11Mix", ShaderArchive_PackText(sets.D3D11Mix));
    out += ShaderArchive_CppArray("ShaderCodeD3D11Filter", ShaderArchive_PackText(sets.D3D11Filter));
    out += ShaderArchive_CppArray("ShaderCodeD3D9Base", ShaderArchive_PackText(sets.D3D9Base));
    out += ShaderArchive_CppArray("ShaderCodeD3D9Mix", ShaderArchive_PackText(sets.D3D9Mix));
    out += ShaderArchive_CppArray("ShaderCodeD3D9Filter", ShaderArchive_PackText(sets.D3D9Filter));
    out += ShaderArchive_CppArray("ShaderCodeD3D11Normal3D", ShaderArchive_PackText(sets.D3D11Normal3D));
    out += ShaderArchive_CppArray("ShaderCodeD3D11Model", ShaderArchive_PackText(sets.D3D11Model));
    out += ShaderArchive_CppArray("ShaderCodeD3D9Model", ShaderArchive_PackText(sets.D3D9Model));
    return out;
}

}  // namespace TovixTools

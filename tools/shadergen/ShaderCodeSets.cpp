#include "ShaderCodeSets.h"

#include "ShaderArchiveBuild.h"
#include "ShaderFamilies.h"
#include "ShaderFamilies3D.h"
#include "Sm2Encoder.h"
#include "Sm4Encoder.h"
#include "TvShaderArchive.h"
#include "TvShaderArchive3D.h"

namespace TovixTools {

using namespace Tovix;

namespace {

constexpr size_t SIZE_ENTRY_BYTES = 2;

}  // namespace

ShaderCodeSets ShaderCodeSets_Build() {
    ShaderCodeSets sets;
    std::vector<std::string> blobs;
    for (const ShaderProgram& program : ShaderFamily_D3D11Base()) blobs.push_back(Sm4_BuildBlob(program));
    sets.D3D11Base = ShaderArchive_SizeTable(blobs, SIZE_ENTRY_BYTES * blobs.size());
    // The filters bring their shaders later; until then every entry is empty
    // and the filter archive holds no file.
    sets.D3D11Mix = ShaderArchive_SizeTable({}, SIZE_ENTRY_BYTES * SHADER_MIX_ENTRY_COUNT);
    sets.D3D11Filter = ShaderArchive_Library({});
    std::vector<ShaderArchiveFile> files;
    for (const ShaderNamedProgram& named : ShaderFamily_D3D9Base())
        files.push_back({named.FileName, Sm2_BuildBlob(named.Program)});
    sets.D3D9Base = ShaderArchive_Library(files);
    sets.D3D9Mix = ShaderArchive_SizeTable({}, SHADER_D3D9_MIX_TABLE_BYTES);
    sets.D3D9Filter = ShaderArchive_Library({});
    blobs.clear();
    for (const ShaderProgram& program : ShaderFamily_D3D11Normal3D()) blobs.push_back(Sm4_BuildBlob(program));
    sets.D3D11Normal3D = ShaderArchive_SizeTable(blobs, SIZE_ENTRY_BYTES * blobs.size());
    return sets;
}

std::string ShaderCodeSets_CppFragment() {
    const ShaderCodeSets sets = ShaderCodeSets_Build();
    // Once per unit: test files that read it are compiled several to a unit.
    std::string out = "// Written by TvShaderGenTool at build time; see TvShaderArchive.h.\n#pragma once\n";
    out += ShaderArchive_CppArray("ShaderCodeD3D11Base", ShaderArchive_PackText(sets.D3D11Base));
    out += ShaderArchive_CppArray("ShaderCodeD3D11Mix", ShaderArchive_PackText(sets.D3D11Mix));
    out += ShaderArchive_CppArray("ShaderCodeD3D11Filter", ShaderArchive_PackText(sets.D3D11Filter));
    out += ShaderArchive_CppArray("ShaderCodeD3D9Base", ShaderArchive_PackText(sets.D3D9Base));
    out += ShaderArchive_CppArray("ShaderCodeD3D9Mix", ShaderArchive_PackText(sets.D3D9Mix));
    out += ShaderArchive_CppArray("ShaderCodeD3D9Filter", ShaderArchive_PackText(sets.D3D9Filter));
    out += ShaderArchive_CppArray("ShaderCodeD3D11Normal3D", ShaderArchive_PackText(sets.D3D11Normal3D));
    return out;
}

}  // namespace TovixTools

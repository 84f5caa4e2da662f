// The archives the library carries, as unpacked images and as the C++
// fragment the build writes.
#pragma once
#include <string>

namespace TovixTools {

struct ShaderCodeSets {
    std::string D3D11Base;    // 258 sizes, then the blobs
    std::string D3D11Mix;     // 512 sizes
    std::string D3D11Filter;  // library archive
    std::string D3D9Base;     // library archive of named files
    std::string D3D9Mix;      // 512 sizes in 1024 bytes
    std::string D3D9Filter;   // library archive
    std::string D3D11Normal3D;  // 2,822 sizes, then the blobs (the standard 3D set)
    std::string D3D11Model;     // 2,476 sizes, then the blobs (TvShaderArchiveModel.h)
    std::string D3D9Model;      // one size per entry, then the blobs (TvShaderArchiveModelD3D9.h)
};

ShaderCodeSets ShaderCodeSets_Build();
std::string ShaderCodeSets_CppFragment();

}  // namespace TovixTools

// The shader tool: writes the library's built-in shader archives as a C++
// fragment (see TvShaderArchive.h for what it holds).
//   TvShaderGenTool <output.inc>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "ShaderCodeSets.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: TvShaderGenTool <output.inc>\n");
        return 2;
    }
    try {
        const std::string text = TovixTools::ShaderCodeSets_CppFragment();
        const std::string temporary = std::string(argv[1]) + ".part";
        {
            std::ofstream out(temporary, std::ios::binary);
            out << text;
            if (!out.flush()) throw std::runtime_error("cannot write " + temporary);
        }
        if (std::rename(temporary.c_str(), argv[1]) != 0) throw std::runtime_error("cannot replace the output");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "TvShaderGenTool: %s\n", e.what());
        return 1;
    }
    return 0;
}

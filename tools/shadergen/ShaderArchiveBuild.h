// Packs the shader tool's output in the forms the library unpacks at
// start-up: size-table archives and the library's own archives, LZ-packed
// and turned into text for a C++ file.
#pragma once
#include <string>
#include <vector>

namespace TovixTools {

// A table of uint16 sizes, one per blob, then the blobs back to back. The
// table takes tableBytes (at least two bytes a blob; the rest is zeros).
std::string ShaderArchive_SizeTable(const std::vector<std::string>& blobs, size_t tableBytes);

struct ShaderArchiveFile {
    std::string Name;
    std::string Data;
};
// An archive of the library's format holding the files, stored plain.
std::string ShaderArchive_Library(const std::vector<ShaderArchiveFile>& files);

// LZ-packed, then text (Archive_TextToBinary and Archive_LZDecode undo it).
std::string ShaderArchive_PackText(const std::string& image);

// The reverse, through the library's own decoders (Archive_TextToBinary,
// Archive_LZDecode): the image, or empty when the text does not decode.
std::string ShaderArchive_UnpackText(const char* text);
// The entries of a size-table image; empty when the sizes do not add up to
// the image exactly.
std::vector<std::string> ShaderArchive_Entries(const std::string& image, int count, size_t tableBytes);

// One `static const char name[]` definition of the text, in lines.
std::string ShaderArchive_CppArray(const std::string& name, const std::string& text);

}  // namespace TovixTools

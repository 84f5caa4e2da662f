/*
 * Wraps compiled shader blobs in one of two containers, a table of 16-bit sizes followed by the
 * blobs or an archive of named files, and turns such an image into text that a C++ array can hold.
 * Packing goes from image to LZ data to text, and unpacking runs the same steps backwards through
 * the library's decoders. Building throws on input it cannot store, while the two reading
 * functions return an empty result for data that does not fit.
 */
#include "ShaderArchiveBuild.h"

#include <stdexcept>

#include "ArchiveWriter.h"
#include "TvArchive.h"

namespace TovixTools {

namespace {

constexpr size_t SIZE_ENTRY_BYTES = 2;
constexpr size_t LARGEST_ENTRY_BYTES = 0xFFFF;
constexpr size_t TEXT_LINE_CHARACTERS = 100;

}  // namespace

std::string ShaderArchive_SizeTable(const std::vector<std::string>& blobs, size_t tableBytes) {
    if (tableBytes < SIZE_ENTRY_BYTES * blobs.size()) throw std::invalid_argument("size table too small");
    std::string out(tableBytes, '\0');
    for (size_t i = 0; i < blobs.size(); ++i) {
        if (blobs[i].size() > LARGEST_ENTRY_BYTES) throw std::invalid_argument("a shader over 65535 bytes");
        // Low byte first: a blob of 300 bytes (0x012C) is stored as 2C 01.
        out[SIZE_ENTRY_BYTES * i] = char(blobs[i].size() & 0xFF);
        out[SIZE_ENTRY_BYTES * i + 1] = char(blobs[i].size() >> 8);
    }
    for (const std::string& blob : blobs) out += blob;
    return out;
}

std::string ShaderArchive_Library(const std::vector<ShaderArchiveFile>& files) {
    std::vector<ArchiveWriterEntry> entries;
    for (const ShaderArchiveFile& f : files) entries.push_back({f.Name, f.Data, false});
    ArchiveWriterOptions options;
    options.Scramble = false;
    std::string refused;
    std::string image = ArchiveWriter_Build(entries, options, &refused);
    if (image.empty()) throw std::invalid_argument("archive refuses the name " + refused);
    return image;
}

std::string ShaderArchive_PackText(const std::string& image) {
    return ArchiveWriter_BinaryToText(ArchiveWriter_LZEncode(image));
}

std::string ShaderArchive_UnpackText(const char* text) {
    std::string copy(text);
    // The first pass has no target and only measures. The second writes over its own input, so the
    // decoded length must not exceed that of the text.
    const int64_t packedBytes = Tovix::Archive_TextToBinary(copy.c_str(), nullptr);
    if (packedBytes <= 0 || size_t(packedBytes) > copy.size()) return {};
    Tovix::Archive_TextToBinary(copy.c_str(), copy.data());
    const int64_t bytes = Tovix::Archive_LZDecode(copy.data(), size_t(packedBytes), nullptr, 0);
    if (bytes < 0) return {};
    std::string image(size_t(bytes), '\0');
    if (Tovix::Archive_LZDecode(copy.data(), size_t(packedBytes), image.data(), image.size()) != bytes) return {};
    return image;
}

std::vector<std::string> ShaderArchive_Entries(const std::string& image, int count, size_t tableBytes) {
    if (image.size() < tableBytes || tableBytes < SIZE_ENTRY_BYTES * size_t(count)) return {};
    std::vector<std::string> entries;
    size_t at = tableBytes;
    for (int i = 0; i < count; ++i) {
        const size_t size = uint8_t(image[SIZE_ENTRY_BYTES * size_t(i)]) |
                            size_t(uint8_t(image[SIZE_ENTRY_BYTES * size_t(i) + 1])) << 8;
        // at starts no higher than image.size() and grows only by sizes that passed this test, so
        // the subtraction cannot wrap.
        if (size > image.size() - at) return {};
        entries.push_back(image.substr(at, size));
        at += size;
    }
    if (at != image.size()) return {};
    return entries;
}

std::string ShaderArchive_CppArray(const std::string& name, const std::string& text) {
    std::string out = "static const char " + name + "[] =";
    // The text goes in unescaped, so it must hold no quote or backslash. 250 characters become
    // literals of 100, 100 and 50, which the compiler joins.
    for (size_t at = 0; at < text.size(); at += TEXT_LINE_CHARACTERS)
        out += "\n    \"" + text.substr(at, TEXT_LINE_CHARACTERS) + "\"";
    if (text.empty()) out += " \"\"";
    return out + ";\n";
}

}  // namespace TovixTools

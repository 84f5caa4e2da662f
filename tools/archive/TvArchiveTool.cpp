// Packs a directory tree into an archive, and lists or extracts an archive
// through the library's archive-aware file layer:
//   TvArchiveTool pack <folder> <archive> [options]
//   TvArchiveTool list <archive> [--key TEXT]
//   TvArchiveTool extract <archive> <folder> [--key TEXT]
// Pack options: --key TEXT, --plain (not scrambled), --lz, --huffman,
// --span KB, --info-plain, --codepage N.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ArchiveWriter.h"
#include "TvArchive.h"
#include "TvChar.h"
#include "TvFile.h"

using namespace Tovix;
using namespace TovixTools;

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: TvArchiveTool pack <folder> <archive> [--key TEXT] [--plain] [--lz] [--huffman] [--span KB]"
                 " [--info-plain] [--codepage N]\n"
                 "       TvArchiveTool list <archive> [--key TEXT]\n"
                 "       TvArchiveTool extract <archive> <folder> [--key TEXT]\n");
    return 2;
}

std::u16string Wide(const std::string& text) {
    std::vector<char16_t> buffer(text.size() * 2 + 8);
    String_Convert(text.c_str(), -1, CHAR_CODE_UTF8, buffer.data(), buffer.size() * 2, CHAR_CODE_UTF16LE);
    return buffer.data();
}

std::string Narrow(const char16_t* text) {
    std::vector<char> buffer(size_t(WideString_Length(text)) * 4 + 8);
    String_Convert(text, -1, CHAR_CODE_UTF16LE, buffer.data(), buffer.size(), CHAR_CODE_UTF8);
    return buffer.data();
}

// Visits every member below the folder that the archive stands in for.
template <typename Visit>
bool Walk(const std::string& base, const std::string& relative, Visit visit) {
    const std::u16string pattern = Wide(base + "/" + relative + "*");
    FIND_INFO info;
    const FIND_HANDLE find = Stream_FindFirst(pattern.c_str(), &info);
    if (find == -1) return relative.empty() ? false : true;
    bool ok = true;
    do {
        const std::string name = Narrow(info.Name);
        if (name == "." || name == "..") continue;
        if (info.IsDirectory) ok = visit(relative + name + "/", info) && Walk(base, relative + name + "/", visit) && ok;
        else ok = visit(relative + name, info) && ok;
    } while (Stream_FindNext(find, &info) == 0);
    Stream_FindClose(find);
    return ok;
}

bool ReadMember(const std::string& path, std::string* data) {
    const std::u16string wide = Wide(path);
    const FILE_STREAM stream = Stream_Open(wide.c_str(), 0, 1, 0);
    if (stream == 0) return false;
    char buffer[65536];
    size_t got;
    while ((got = Stream_Read(buffer, 1, sizeof buffer, stream)) > 0) data->append(buffer, got);
    Stream_Close(stream);
    return true;
}

// The archive's folder (its path without the extension) and its extension.
bool UseArchive(const std::string& archive, const std::string& key, std::string* base) {
    const std::filesystem::path path = std::filesystem::absolute(archive);
    if (!path.has_extension()) return false;
    *base = (path.parent_path() / path.stem()).string();
    File_SetArchiveExtension(path.extension().string().substr(1).c_str());
    if (!key.empty()) File_SetArchiveKeyString(key.c_str());
    return std::filesystem::exists(path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    Base_SetCharCodeFormat(CHAR_CODE_UTF8);
    const std::string command = argv[1];
    std::vector<std::string> positional;
    ArchiveWriterOptions options;
    std::string key;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--key" && hasValue) key = options.KeyText = argv[++i];
        else if (arg == "--plain") options.Scramble = false;
        else if (arg == "--lz") options.LZ = true;
        else if (arg == "--huffman") options.Huffman = true;
        else if (arg == "--span" && hasValue) options.HuffmanSpan = std::atoi(argv[++i]);
        else if (arg == "--info-plain") options.InfoPlain = true;
        else if (arg == "--codepage" && hasValue) options.CodePage = uint32_t(std::atoi(argv[++i]));
        else if (arg.rfind("--", 0) == 0) return Usage();
        else positional.push_back(arg);
    }
    if (command == "pack" && positional.size() == 2) {
        std::vector<ArchiveWriterEntry> entries;
        if (!ArchiveWriter_ReadDirectory(positional[0], &entries)) {
            std::fprintf(stderr, "cannot read the folder %s\n", positional[0].c_str());
            return 1;
        }
        const std::string bytes = ArchiveWriter_Build(entries, options);
        std::ofstream out(positional[1], std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", positional[1].c_str());
            return 1;
        }
        return 0;
    }
    std::string base;
    if ((command == "list" && positional.size() == 1) || (command == "extract" && positional.size() == 2)) {
        if (!UseArchive(positional[0], key, &base)) {
            std::fprintf(stderr, "no archive %s\n", positional[0].c_str());
            return 1;
        }
    } else {
        return Usage();
    }
    const bool ok = Walk(base, "", [&](const std::string& member, const FIND_INFO& info) {
        if (command == "list") {
            std::printf("%12lld  %s\n", (long long)info.Size, member.c_str());
            return true;
        }
        if (info.IsDirectory) {
            std::filesystem::create_directories(std::filesystem::path(positional[1]) / member);
            return true;
        }
        std::string data;
        if (!ReadMember(base + "/" + member, &data)) {
            std::fprintf(stderr, "cannot read %s\n", member.c_str());
            return false;
        }
        const std::filesystem::path target = std::filesystem::path(positional[1]) / member;
        std::filesystem::create_directories(target.parent_path());
        std::ofstream out(target, std::ios::binary);
        out.write(data.data(), std::streamsize(data.size()));
        return bool(out);
    });
    if (!ok) std::fprintf(stderr, "the archive could not be read whole\n");
    return ok ? 0 : 1;
}

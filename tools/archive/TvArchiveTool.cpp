// Packs a directory tree into an archive, and lists or extracts an archive
// through the library's archive reader:
//   TvArchiveTool pack <folder> <archive> [options]
//   TvArchiveTool list <archive> [--key TEXT] [--log]
//   TvArchiveTool extract <archive> <folder> [--key TEXT] [--log]
// Pack options: --key TEXT, --plain (not scrambled), --lz, --huffman,
// --span KB, --info-plain, --codepage N. --log keeps the library's own log,
// Log.txt, in the current folder; without it the tool leaves no file there.
// Neither pack nor extract writes over a file that is there unless given
// --force; an archive written into the folder it packs is never packed into
// itself. Each says on success what it wrote.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "ArchiveWriter.h"
#include "TvArchive.h"
#include "TvChar.h"
#include "TvFile.h"
#include "TvLog.h"

using namespace Tovix;
using namespace TovixTools;
namespace fs = std::filesystem;

namespace {

// The archive reader holds a member path in 1,536 bytes of the archive's
// code page (383 characters of a 4-byte one). A longer path would be cut
// short, and a cut path names another folder: listing it could repeat
// without end. (UTF-8 bytes here, never fewer than the characters.)
constexpr size_t MEMBER_PATH_BYTES_MAX = 256;

int Usage() {
    std::fprintf(stderr,
                 "usage: TvArchiveTool pack <folder> <archive> [--key TEXT] [--plain] [--lz] [--huffman] [--span KB]"
                 " [--info-plain] [--codepage N] [--force]\n"
                 "       TvArchiveTool list <archive> [--key TEXT] [--log]\n"
                 "       TvArchiveTool extract <archive> <folder> [--key TEXT] [--log] [--force]\n");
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

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Why a member name would take its file out of the target folder, or null.
// The library reads '\' as a separator on every system, so the tool does too.
const char* Escape(const std::string& name) {
    if (!name.empty() && IsSeparator(name[0])) return "its name is absolute";
    if (name.size() >= 2 && name[1] == ':') return "its name starts with a drive";
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return "its name climbs out with \"..\"";
        start = end + 1;
    }
    return nullptr;
}

// The member's path below the target folder, '\' taken as a separator.
fs::path TargetPath(const std::string& folder, const std::string& member) {
    std::string relative = member;
    for (char& c : relative) {
        if (c == '\\') c = '/';
    }
    return fs::path(folder) / fs::path(relative);
}

// Lists or extracts every member; a member that fails is reported and the
// walk goes on with the rest.
class ArchiveWalker {
public:
    // The archive is read through its own record, not through the file
    // layer's paths: on its way there the layer takes an archive named after
    // any folder of the path ("Foo.zelk" beside "Foo/A.zelk") for that folder.
    ArchiveWalker(ARCHIVE* archive, bool extract, std::string target, bool force)
        : archive_(archive), extract_(extract), force_(force), target_(std::move(target)) {}
    // False when any member failed.
    bool Run() {
        Walk("");
        if (extract_) std::printf("extracted %d files into %s\n", written_, target_.c_str());
        return failures_ == 0;
    }

private:
    void Fail(const std::string& message) {
        std::fprintf(stderr, "%s\n", message.c_str());
        ++failures_;
    }

    // A member path in the archive's own code page.
    std::string Stored(const std::string& utf8) const {
        std::vector<char> buffer(utf8.size() * 4 + 8);
        String_Convert(utf8.c_str(), -1, CHAR_CODE_UTF8, buffer.data(), buffer.size(), int(archive_->CodePage));
        return buffer.data();
    }

    void Walk(const std::string& relative) {
        FIND_INFO info;
        ARCHIVE_FIND* find = Archive_FindFirst(archive_, Stored(relative + "*").c_str(), &info);
        if (find == nullptr) {
            Fail("cannot list the folder " + relative + " in the archive");
            return;
        }
        do {
            const std::string name = Narrow(info.Name);
            if (name == "." || name == "..") continue;
            Visit(relative, name, info);
        } while (Archive_FindNext(find, &info) == 0);
        Archive_FindClose(find);
    }

    void Visit(const std::string& relative, const std::string& name, const FIND_INFO& info) {
        const std::string member = relative + name + (info.IsDirectory ? "/" : "");
        if (const char* why = Escape(name)) {
            Fail("refused member " + member + ": " + why);
            return;
        }
        if (member.size() > MEMBER_PATH_BYTES_MAX) {
            Fail("refused member " + member + ": its path is too long");
            return;
        }
        if (!extract_) {
            std::printf("%12lld  %s\n", (long long)info.Size, member.c_str());
        } else if (info.IsDirectory) {
            if (!MakeFolder(TargetPath(target_, member))) return;
        } else {
            Extract(member, info);
            return;
        }
        if (info.IsDirectory) Walk(member);
    }

    bool MakeFolder(const fs::path& folder) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) Fail("cannot create the folder " + folder.string() + ": " + error.message());
        return !error;
    }

    void Extract(const std::string& member, const FIND_INFO& info) {
        std::string data;
        if (!ReadMember(member, &data) || data.size() != uint64_t(info.Size)) {
            Fail("damaged member " + member + ": it could not be read whole");
            return;
        }
        const fs::path path = TargetPath(target_, member);
        std::error_code error;
        if (!force_ && fs::exists(fs::symlink_status(path, error))) {
            Fail("refused member " + member + ": " + path.string() + " is there (--force replaces it)");
            return;
        }
        if (!MakeFolder(path.parent_path())) return;
        std::ofstream out(path, std::ios::binary);
        out.write(data.data(), std::streamsize(data.size()));
        out.close();
        if (!out) {
            Fail("cannot write " + path.string());
            return;
        }
        ++written_;
    }

    bool ReadMember(const std::string& member, std::string* data) {
        auto stream = std::make_unique<ARCHIVE_STREAM>();
        if (ArchiveStream_Initialize(stream.get(), archive_, Stored(member).c_str(), 0) != 0) return false;
        std::vector<char> buffer(65536);
        size_t got;
        while ((got = ArchiveStream_Read(stream.get(), buffer.data(), buffer.size())) > 0) data->append(buffer.data(), got);
        ArchiveStream_Terminate(stream.get());
        return true;
    }

    ARCHIVE* archive_;
    bool extract_;
    bool force_;
    std::string target_;
    int failures_ = 0;
    int written_ = 0;
};

// Opens the archive into `record`, naming what is wrong when it cannot be
// read.
bool UseArchive(const std::string& archive, const std::string& key, ARCHIVE* record) {
    std::error_code error;
    const fs::path path = fs::absolute(archive, error);
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) {
        std::fprintf(stderr, "cannot open %s: there is no such file\n", archive.c_str());
        return false;
    }
    if (fs::is_directory(status)) {
        std::fprintf(stderr, "cannot open %s: it is a folder\n", archive.c_str());
        return false;
    }
    if (!path.has_extension()) {
        std::fprintf(stderr, "cannot open %s: an archive's name needs an extension\n", archive.c_str());
        return false;
    }
    char magic[4] = {};
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot open %s\n", archive.c_str());
        return false;
    }
    file.read(magic, sizeof magic);
    const uint16_t version = uint16_t(uint8_t(magic[2]) | uint8_t(magic[3]) << 8);
    if (file.gcount() != sizeof magic || magic[0] != 'T' || magic[1] != 'V' || version != ARCHIVE_VERSION) {
        std::fprintf(stderr, "%s is not an archive\n", archive.c_str());
        return false;
    }
    const std::u16string widePath = Wide(path.string());
    Archive_ClearRecord(record);
    if (Archive_OpenFromFile(record, widePath.c_str(), key.empty() ? nullptr : key.c_str()) != 0) {
        // The damage the archive's structure shows, by name.
        const char* why = record->Damage != ARCHIVE_DAMAGE_NONE ? Archive_DamageText(record->Damage) : "it cannot be read";
        std::fprintf(stderr, "cannot read %s: %s\n", archive.c_str(), why);
        return false;
    }
    return true;
}

// The archive's name below the packed folder ("" when it lies elsewhere):
// an archive written there from an earlier run is not packed into the new one.
std::string NameInsideFolder(const std::string& folder, const std::string& archive) {
    std::error_code error;
    const fs::path relative =
        fs::weakly_canonical(fs::absolute(archive), error).lexically_relative(fs::weakly_canonical(folder, error));
    const std::string name = relative.generic_string();
    if (error || name.empty() || name == "." || name.rfind("..", 0) == 0) return {};
    return name;
}

int Pack(const std::string& folder, const std::string& archive, const ArchiveWriterOptions& options, bool force) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(archive, error);
    if (fs::is_directory(status)) {
        std::fprintf(stderr, "cannot write %s: it is a folder\n", archive.c_str());
        return 1;
    }
    if (fs::exists(status) && !force) {
        std::fprintf(stderr, "%s is there already: nothing written (--force replaces it)\n", archive.c_str());
        return 1;
    }
    std::vector<ArchiveWriterEntry> entries;
    if (!ArchiveWriter_ReadDirectory(folder, &entries)) {
        std::fprintf(stderr, "cannot read the folder %s\n", folder.c_str());
        return 1;
    }
    const std::string itself = NameInsideFolder(folder, archive);
    size_t files = 0;
    for (auto entry = entries.begin(); entry != entries.end();) {
        if (!itself.empty() && entry->Path == itself) {
            entry = entries.erase(entry);
            continue;
        }
        files += entry->Path.empty() || entry->Path.back() != '/' ? 1 : 0;
        ++entry;
    }
    std::string refused;
    const std::string bytes = ArchiveWriter_Build(entries, options, &refused);
    if (bytes.empty()) {
        std::fprintf(stderr, "cannot store %s: an archive holds no empty, \".\" or \"..\" name\n", refused.c_str());
        return 1;
    }
    std::ofstream out(archive, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", archive.c_str());
        return 1;
    }
    std::printf("packed %zu files of %s into %s (%zu bytes)\n", files, folder.c_str(), archive.c_str(), bytes.size());
    return 0;
}

int Run(int argc, char** argv) {
    if (argc < 3) return Usage();
    Base_SetCharCodeFormat(CHAR_CODE_UTF8);
    const std::string command = argv[1];
    std::vector<std::string> positional;
    ArchiveWriterOptions options;
    std::string key;
    bool log = false;
    bool force = false;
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
        else if (arg == "--log") log = true;
        else if (arg == "--force") force = true;
        else if (arg.rfind("--", 0) == 0) return Usage();
        else positional.push_back(arg);
    }
    // The library logs damage (and a failed allocation dumps its heaps) into
    // Log.txt of the current folder: only when asked.
    Log_SetOutputEnabled(log ? 1 : 0);
    if (command == "pack" && positional.size() == 2) return Pack(positional[0], positional[1], options, force);
    const bool list = command == "list" && positional.size() == 1;
    const bool extract = command == "extract" && positional.size() == 2;
    if (!list && !extract) return Usage();
    auto record = std::make_unique<ARCHIVE>();
    if (!UseArchive(positional[0], key, record.get())) return 1;
    if (extract) {
        std::error_code error;
        fs::create_directories(positional[1], error);
        if (error) {
            std::fprintf(stderr, "cannot create the folder %s: %s\n", positional[1].c_str(), error.message().c_str());
            Archive_Close(record.get());
            return 1;
        }
    }
    ArchiveWalker walker(record.get(), extract, extract ? positional[1] : std::string(), force);
    const bool walked = walker.Run();
    Archive_Close(record.get());
    return walked ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "TvArchiveTool: %s\n", error.what());
        return 1;
    }
}

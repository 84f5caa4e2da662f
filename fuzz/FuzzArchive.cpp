// Arbitrary bytes as an archive image: open, list every directory, read every
// member, close. Also the two decoders on their own. Nothing may be read or
// written outside the image, the information block or the buffers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ArchiveWriter.h"
#include "TvArchive.h"
#include "TvChar.h"
#include "TvLog.h"
#include "TvMemory.h"

using namespace Tovix;

namespace {

int Members = 0;

void Walk(ARCHIVE* archive, const std::string& directory, int depth) {
    if (depth > 6) return;
    FIND_INFO info;
    ARCHIVE_FIND* find = Archive_FindFirst(archive, (directory + "*").c_str(), &info);
    if (find == nullptr) return;
    do {
        if (++Members > 200) break;
        char name[1024];
        String_Convert(info.Name, -1, CHAR_CODE_UTF16LE, name, sizeof name, archive->CodePage);
        const std::string path = directory + name;
        if (info.IsDirectory) {
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) Walk(archive, path + "\\", depth + 1);
            continue;
        }
        ARCHIVE_STREAM stream;
        if (ArchiveStream_Initialize(&stream, archive, path.c_str(), 0) != 0) continue;
        char buffer[4096];
        while (ArchiveStream_Read(&stream, buffer, sizeof buffer) > 0) {
        }
        ArchiveStream_Seek(&stream, -5, 2);
        ArchiveStream_Read(&stream, buffer, 100);
        ArchiveStream_Terminate(&stream);
    } while (Archive_FindNext(find, &info) == 0);
    Archive_FindClose(find);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The library's log stays off: damaged entries are logged, and a file
    // written on every run would measure the disk, not the reader.
    static bool prepared = (Base_SetCharCodeFormat(CHAR_CODE_UTF8), Log_SetOutputEnabled(0), true);
    (void)prepared;
    // One block of each library heap held for the whole run keeps their
    // regions mapped: otherwise every run maps, faults in and unmaps them anew.
    static void* const keepSmallHeap = Memory_Alloc(1, __FILE__, __LINE__);
    static void* const keepBigHeap = Memory_Alloc(MEMORY_SMALL_HEAP_LIMIT + 1, __FILE__, __LINE__);
    (void)keepSmallHeap;
    (void)keepBigHeap;
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> image(data + 1, data + size);
    if ((mode & 8) && size >= 4) {
        // A valid archive of the input's members, then damaged at the
        // positions the input's last bytes name.
        TovixTools::ArchiveWriterOptions options;
        const uint8_t choice = data[1];
        options.Scramble = choice & 1;
        options.LZ = choice & 2;
        options.Huffman = choice & 4;
        options.HuffmanSpan = (choice & 8) ? 1 : 255;
        options.InfoPlain = choice & 16;
        options.CodePage = (choice & 32) ? 1200 : 932;
        const size_t damage = std::min<size_t>(data[2] % 8, (size - 3) / 3);
        const std::string body(reinterpret_cast<const char*>(data + 3), size - 3 - damage * 3);
        std::vector<TovixTools::ArchiveWriterEntry> entries = {
            {"A/b.txt", body.substr(0, body.size() / 2)}, {"A/C/d.bin", body.substr(body.size() / 2)}, {"e", ""}};
        const std::string built = TovixTools::ArchiveWriter_Build(entries, options);
        image.assign(built.begin(), built.end());
        for (size_t k = 0; k < damage; ++k) {
            const uint8_t* d = data + size - 3 * (k + 1);
            image[(size_t(d[0]) << 8 | d[1]) % image.size()] = d[2];
        }
    }
    const std::vector<uint8_t> original = image;
    auto archive = std::make_unique<ARCHIVE>();
    Archive_ClearRecord(archive.get());
    const int copy = mode & 1;
    const int keepScrambled = (mode >> 1) & 1;
    const char* key = (mode & 4) ? "FuzzKey" : nullptr;
    if (Archive_OpenFromMemory(archive.get(), image.data(), image.size(), copy, keepScrambled, key, nullptr) == 0) {
        Members = 0;
        Walk(archive.get(), "", 0);
        Archive_Close(archive.get());
        // The caller's image comes back as it was given.
        if (image != original) __builtin_trap();
    }
    // The decoders on the raw bytes. Each output buffer is sized to the size
    // its header claims, left uninitialised (the decoder writes it), and only
    // when that size is one the input could produce: an LZ code byte gives at
    // most 2,732 bytes and a Huffman code takes at least one bit per byte.
    const size_t limit = 1 << 16;
    const int64_t lzSize = Archive_LZDecode(image.data(), image.size(), nullptr, 0);
    if (lzSize >= 0 && size_t(lzSize) <= std::min(limit, image.size() * 2732)) {
        const std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(lzSize)]);
        Archive_LZDecode(image.data(), image.size(), out.get(), size_t(lzSize));
    }
    const int64_t huffmanSize = Archive_HuffmanDecode(image.data(), image.size(), nullptr, 0);
    if (huffmanSize >= 0 && size_t(huffmanSize) <= std::min(limit, image.size() * 8)) {
        const std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(huffmanSize)]);
        Archive_HuffmanDecode(image.data(), image.size(), out.get(), size_t(huffmanSize));
    }
    return 0;
}

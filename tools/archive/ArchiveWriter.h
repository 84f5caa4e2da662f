// Writes archives in the library's format from files held in memory or from a
// directory tree: test data and the tool that packs, lists and extracts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace TovixTools {

struct ArchiveWriterOptions {
    std::string KeyText;      // empty: the library's default key text
    bool Scramble = true;
    bool LZ = false;
    bool Huffman = false;
    int HuffmanSpan = 255;    // KB at each end, 255 = whole
    bool InfoPlain = false;   // the information block stored as is
    uint32_t CodePage = 65001;
    uint64_t FileTime = 0;    // creation and write time of every entry
};

struct ArchiveWriterEntry {
    std::string Path;  // '/'-separated, UTF-8; a trailing '/' makes an empty directory
    std::string Data;
    // The path, less a trailing '/', stored as one name in the root as it
    // is: the hostile names ("../x", "/abs") that tests of readers need.
    bool RawName = false;
};

// The archive's bytes; empty when a path holds a name the reader refuses
// (empty, "." or "..", as from "/x.txt" or "a//b"): that path goes to
// *refused when given.
std::string ArchiveWriter_Build(const std::vector<ArchiveWriterEntry>& entries, const ArchiveWriterOptions& options,
                                std::string* refused = nullptr);
// Every file and directory below the folder, in name order.
bool ArchiveWriter_ReadDirectory(const std::string& folder, std::vector<ArchiveWriterEntry>* entries);

std::string ArchiveWriter_LZEncode(const std::string& data);
std::string ArchiveWriter_HuffmanEncode(const std::string& data);
// The text form of built-in blobs (Archive_TextToBinary turns it back).
std::string ArchiveWriter_BinaryToText(const std::string& data);

}  // namespace TovixTools

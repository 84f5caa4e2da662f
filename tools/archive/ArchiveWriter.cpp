/*
 * Builds an archive as one byte string in memory and supplies the encoders for it.
 * ArchiveWriter_Build turns the entries into a tree of nodes, numbers the records, encodes the
 * members, writes the tables from the offsets gathered on the nodes, then scrambles and puts the
 * header in front. The order matters: records need the encoded sizes and offsets, and member keys
 * are built from finished records. LZ runs before Huffman, both for members and for the info block
 * of names and tables.
 */
#include "ArchiveWriter.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "TvArchive.h"
#include "TvChar.h"

namespace TovixTools {

using namespace Tovix;

namespace {

// Appends the low bytes of value, lowest first: Put(out, 0x1234, 2) adds 34 12. Higher bytes are
// dropped without a sign.
void Put(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char(uint8_t(value >> (8 * i))));
}

void PutAt(std::string& out, size_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + size_t(i)] = char(uint8_t(value >> (8 * i)));
}

// ---- LZ --------------------------------------------------------------------

constexpr size_t LZ_MAX_LENGTH = 8191 + 4;
// A distance is stored less one, so the largest still fits three bytes.
constexpr uint64_t LZ_MAX_DISTANCE = 1u << 24;
constexpr int LZ_MIN_HASH_BITS = 4;
constexpr int LZ_MAX_HASH_BITS = 16;

// The command byte holds the low five bits of length - 4 on top, then a bit saying that a further
// length byte follows, then two bits of form. Length 40 at distance 300 gives extra 36: command 4
// << 3 | 4 with form 1 is 37 (before the shift past the escape), then come length byte 1 and
// distance bytes 2B 01.
void EmitReference(std::string& out, uint8_t escape, uint64_t length, uint64_t distance, uint64_t* previous) {
    const uint64_t extra = length - 4;
    uint32_t command = uint32_t((extra & 31) << 3) | (extra >= 32 ? 4u : 0u);
    int form;
    // Form 3 writes no distance at all. It is passed over where the command would be 255, because
    // the shift below could then carry it to 256, which does not fit a byte.
    if (distance == *previous + 1 && (command | 3u) != 255) form = 3;
    else if (distance - 1 < 0x100) form = 0;
    else if (distance - 1 < 0x10000) form = 1;
    else form = 2;
    command |= uint32_t(form);
    out.push_back(char(escape));
    // Commands from the escape value up move by one, so the byte after an escape equals the escape
    // only for a literal.
    out.push_back(char(uint8_t(command >= escape ? command + 1 : command)));
    if (extra >= 32) out.push_back(char(uint8_t(extra >> 5)));
    if (form != 3) Put(out, distance - 1, form + 1);
    *previous = distance;
}

// ---- Huffman ---------------------------------------------------------------

struct BitWriter {
    std::string Bytes;
    uint64_t Accumulator = 0;
    int Count = 0;
    // Least significant bit first.
    void PutLsb(uint64_t bits, int count) {
        while (count > 0) {
            // At most 7 bits are waiting, so 32 more stay well within the 64-bit accumulator.
            const int take = std::min(count, 32);
            Accumulator |= (bits & ((uint64_t(1) << take) - 1)) << Count;
            Count += take;
            bits >>= take;
            count -= take;
            while (Count >= 8) {
                Bytes.push_back(char(uint8_t(Accumulator)));
                Accumulator >>= 8;
                Count -= 8;
            }
        }
    }
    void Flush() {
        if (Count > 0) Bytes.push_back(char(uint8_t(Accumulator)));
        Accumulator = 0;
        Count = 0;
    }
};

// Most significant bit first, for the header.
struct HeaderWriter {
    std::string Bytes;
    int Bit = 0;
    void Put(uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (Bit % 8 == 0) Bytes.push_back(0);
            if ((value >> i) & 1) Bytes.back() = char(uint8_t(Bytes.back()) | (0x80 >> (Bit % 8)));
            ++Bit;
        }
    }
};

// Two sizes of up to 6 + 64 bits and 256 weights of up to 4 + 16 bits.
constexpr size_t HUFFMAN_HEADER_BYTES_MAX = (2 * (6 + 64) + 256 * (4 + 16) + 7) / 8;

// Zero counts as one bit, so callers can store the result less one in six bits: 255 gives 8, 256
// gives 9, and the largest, 64, is stored as 63.
int BitLength(uint64_t value) {
    int bits = 1;
    while (bits < 64 && (value >> bits) != 0) ++bits;
    return bits;
}

// Writes a three-bit k, a sign bit and the value in 2k + 2 bits, with the smallest k that holds
// it. For 100, k is 3 because 64 <= 100 < 256, which makes 3 + 1 + 8 = 12 bits; k = 7 covers the
// largest 16-bit values.
void PutWeight(HeaderWriter& header, uint16_t value, bool negative) {
    int k = 0;
    while (k < 7 && value >= (1u << (2 * k + 2))) ++k;
    header.Put(uint64_t(k), 3);
    header.Put(negative ? 1 : 0, 1);
    header.Put(value, 2 * k + 2);
}

}  // namespace

// Takes the match it finds at each position without looking ahead, trying only the latest position
// entered under the same hash. Eight 'a' bytes become a literal 'a' and one reference of length 7
// at distance 1; the escape is 0 there, and with the nine leading bytes the result is 12 bytes
// long.
std::string ArchiveWriter_LZEncode(const std::string& data) {
    const auto* in = reinterpret_cast<const uint8_t*>(data.data());
    const size_t n = data.size();
    uint64_t counts[256] = {};
    for (size_t i = 0; i < n; ++i) counts[in[i]]++;
    // The rarest byte value is the escape, as each literal of it costs two bytes; on a tie the
    // lowest value wins.
    const auto escape = uint8_t(std::min_element(counts, counts + 256) - counts);
    std::string out;
    Put(out, n, 4);
    Put(out, 0, 4);
    out.push_back(char(escape));
    // The match table grows with the input up to 64 Ki entries: small members
    // (and the fuzz target's many small archives) do not pay for a table
    // they cannot fill.
    int hashBits = LZ_MIN_HASH_BITS;
    while (hashBits < LZ_MAX_HASH_BITS && (size_t(1) << hashBits) < n) ++hashBits;
    std::vector<int64_t> table(size_t(1) << hashBits, -1);
    auto hash = [&](size_t i) {
        uint32_t v;
        std::memcpy(&v, in + i, 4);
        return (v * 2654435761u) >> (32 - hashBits);
    };
    uint64_t previous = 0;
    size_t i = 0;
    while (i < n) {
        size_t length = 0;
        uint64_t distance = 0;
        if (i + 4 <= n) {
            const uint32_t h = hash(i);
            const int64_t candidate = table[h];
            table[h] = int64_t(i);
            if (candidate >= 0 && i - size_t(candidate) <= LZ_MAX_DISTANCE &&
                std::memcmp(in + candidate, in + i, 4) == 0) {
                // The source may overlap the position being encoded, which is how a run of one
                // byte becomes a single reference.
                const size_t limit = std::min(LZ_MAX_LENGTH, n - i);
                length = 4;
                while (length < limit && in[size_t(candidate) + length] == in[i + length]) ++length;
                distance = i - size_t(candidate);
            }
        }
        if (length >= 4) {
            EmitReference(out, escape, length, distance, &previous);
            // Positions inside the match enter the table too, so later matches can start there;
            // position i was entered above.
            for (size_t k = 1; k < length && i + k + 4 <= n; k += 1) table[hash(i + k)] = int64_t(i + k);
            i += length;
        } else {
            out.push_back(char(in[i]));
            if (in[i] == escape) out.push_back(char(escape));
            ++i;
        }
    }
    PutAt(out, 4, out.size(), 4);
    return out;
}

// The result is a header with the size, the coded size and 256 weights, followed by the code bits.
// The tree is built from the same scaled weights that the header stores, not from the raw counts,
// so it can be rebuilt from the header alone.
std::string ArchiveWriter_HuffmanEncode(const std::string& data) {
    const auto* in = reinterpret_cast<const uint8_t*>(data.data());
    uint64_t counts[256] = {};
    for (size_t i = 0; i < data.size(); ++i) counts[in[i]]++;
    const uint64_t most = *std::max_element(counts, counts + 256);
    uint16_t weights[256];
    for (int s = 0; s < 256; ++s) {
        // Weights are 16 bits wide. With a highest count of 131070, a count of 10 becomes 5 and a
        // count of 1 becomes 0, which the next line lifts to 1 so that a byte in use keeps a
        // weight.
        uint64_t w = most > 65535 ? counts[s] * 65535 / most : counts[s];
        if (counts[s] != 0 && w == 0) w = 1;
        weights[s] = uint16_t(w);
    }
    ARCHIVE_HUFFMAN_NODE nodes[ARCHIVE_HUFFMAN_NODES];
    Archive_HuffmanBuildTree(weights, nodes);
    // Each symbol's code from the root down, packed first bit lowest; a code
    // is at most 255 bits long (one inner node per level).
    struct Code {
        uint64_t Words[4];
        int Length;
    };
    Code codes[256];
    for (int s = 0; s < 256; ++s) {
        Code& code = codes[s];
        code = Code{};
        for (int node = s; nodes[node].Parent != -1; node = nodes[node].Parent) ++code.Length;
        int bit = code.Length;
        // The climb goes from leaf to root, so bits are filled from the last down to bit 0, the
        // branch taken at the root.
        for (int node = s; nodes[node].Parent != -1; node = nodes[node].Parent) {
            --bit;
            if (nodes[nodes[node].Parent].Children[1] == node) code.Words[bit / 64] |= uint64_t(1) << (bit % 64);
        }
    }
    BitWriter body;
    body.Bytes.reserve(data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        const Code& code = codes[in[i]];
        for (int word = 0; word * 64 < code.Length; ++word) body.PutLsb(code.Words[word], std::min(64, code.Length - word * 64));
    }
    body.Flush();

    // Written after the body because it holds the body's size. Its last byte is padded with zeros,
    // so the body starts on a whole byte.
    HeaderWriter header;
    header.Bytes.reserve(HUFFMAN_HEADER_BYTES_MAX);
    const int sizeBits = BitLength(data.size());
    header.Put(uint64_t(sizeBits - 1), 6);
    header.Put(data.size(), sizeBits);
    const int codedBits = BitLength(body.Bytes.size());
    header.Put(uint64_t(codedBits - 1), 6);
    header.Put(body.Bytes.size(), codedBits);
    for (int s = 0; s < 256; ++s) {
        if (s == 0) {
            PutWeight(header, weights[0], false);
        } else {
            const bool negative = weights[s] < weights[s - 1];
            PutWeight(header, uint16_t(negative ? weights[s - 1] - weights[s] : weights[s] - weights[s - 1]), negative);
        }
    }
    return header.Bytes + body.Bytes;
}

namespace {

// The parent owns its children through unique_ptr, so a node stays in place when the vector grows,
// and plain pointers to it hold while the root lives.
struct Node {
    std::string Name;  // in the archive's code page
    bool IsDirectory = false;
    std::string Data;
    std::vector<std::unique_ptr<Node>> Children;
    // Filled while laying out.
    uint64_t FileRecordOffset = 0;
    uint64_t DirRecordOffset = 0;
    uint64_t NameOffset = 0;
    std::string Stored;
    uint64_t PackedSize = ARCHIVE_NONE;
    uint64_t HuffmanSize = ARCHIVE_NONE;
    uint64_t DataOffset = 0;
};

// Returns the child of that name or adds one; names are compared in the archive's code page. An
// existing child keeps its kind. A file given twice thus ends up as one node with the later data.
Node* Child(Node* parent, const std::string& name, bool directory) {
    for (auto& child : parent->Children) {
        if (child->Name == name) return child.get();
    }
    parent->Children.push_back(std::make_unique<Node>());
    parent->Children.back()->Name = name;
    parent->Children.back()->IsDirectory = directory;
    return parent->Children.back().get();
}

std::string ToCodePage(const std::string& utf8, uint32_t codePage) {
    if (codePage == CHAR_CODE_UTF8) return utf8;
    std::vector<char> buffer(utf8.size() * 4 + 8);
    String_Convert(utf8.c_str(), -1, CHAR_CODE_UTF8, buffer.data(), buffer.size(), int(codePage));
    const int unit = CharCode_GetUnitSize(int(codePage));
    return std::string(buffer.data(), size_t(String_Length(int(codePage), buffer.data())) * size_t(unit));
}

void EncodeMember(Node* node, const ArchiveWriterOptions& options) {
    std::string stored = node->Data;
    if (options.LZ) {
        stored = ArchiveWriter_LZEncode(stored);
        node->PackedSize = stored.size();
    }
    if (options.Huffman) {
        const uint64_t span = uint64_t(options.HuffmanSpan) * 1024;
        // The span is in KiB, and 255 means the whole member. With a span of 10 and 100000 stored
        // bytes, the first and last 10240 are coded as one block of 20480, and the 79520 between
        // follow as they are.
        if (options.HuffmanSpan == 255 || stored.size() <= 2 * span) {
            stored = ArchiveWriter_HuffmanEncode(stored);
            node->HuffmanSize = stored.size();
        } else {
            const std::string ends = stored.substr(0, size_t(span)) + stored.substr(stored.size() - size_t(span));
            std::string coded = ArchiveWriter_HuffmanEncode(ends);
            node->HuffmanSize = coded.size();
            stored = coded + stored.substr(size_t(span), stored.size() - 2 * size_t(span));
        }
    }
    node->Stored = std::move(stored);
}

// Appends the length and parity, the search text, then the name as written. Both texts take Length
// * 4 bytes; the written name is filled up with zeros.
void AddName(std::string& names, Node* node, uint32_t codePage) {
    ARCHIVE_SEARCH_NAME search;
    Archive_MakeSearchName(int(codePage), node->Name.data(), node->Name.size(), &search);
    node->NameOffset = names.size();
    Put(names, search.Length, 2);
    Put(names, search.Parity, 2);
    names.append(reinterpret_cast<const char*>(search.Text), size_t(search.Length) * 4);
    std::string written = node->Name;
    written.resize(size_t(search.Length) * 4, '\0');
    names += written;
}

}  // namespace

std::string ArchiveWriter_Build(const std::vector<ArchiveWriterEntry>& entries, const ArchiveWriterOptions& options,
                                std::string* refused) {
    Node root;
    root.IsDirectory = true;
    for (const ArchiveWriterEntry& entry : entries) {
        if (entry.RawName) {
            const bool directory = !entry.Path.empty() && entry.Path.back() == '/';
            const std::string name = entry.Path.substr(0, entry.Path.size() - (directory ? 1 : 0));
            Child(&root, ToCodePage(name, options.CodePage), directory)->Data = entry.Data;
            continue;
        }
        Node* at = &root;
        size_t start = 0;
        // "a/b" makes directory a and file b, while "a/b/" makes two directories, as the loop ends
        // after the last slash.
        while (start < entry.Path.size()) {
            size_t end = entry.Path.find('/', start);
            const bool last = end == std::string::npos;
            if (last) end = entry.Path.size();
            const std::string component = entry.Path.substr(start, end - start);
            if (component.empty() || component == "." || component == "..") {
                if (refused != nullptr) *refused = entry.Path;
                return {};
            }
            at = Child(at, ToCodePage(component, options.CodePage), !last);
            if (last) at->Data = entry.Data;
            start = end + 1;
        }
    }
    // Directories in breadth-first order; each one's entries are contiguous.
    std::vector<Node*> directories{&root};
    for (size_t i = 0; i < directories.size(); ++i) {
        for (auto& child : directories[i]->Children) {
            if (child->IsDirectory) directories.push_back(child.get());
        }
    }
    std::string names;
    uint64_t fileOffset = 0;
    for (size_t i = 0; i < directories.size(); ++i) {
        directories[i]->DirRecordOffset = i * ARCHIVE_DIR_RECORD_BYTES;
        for (auto& child : directories[i]->Children) {
            // Children get consecutive records, so a directory record needs just the first one's
            // offset and a count.
            child->FileRecordOffset = fileOffset;
            fileOffset += ARCHIVE_FILE_RECORD_BYTES;
            AddName(names, child.get(), options.CodePage);
        }
    }
    while (names.size() % 8 != 0) names.push_back(0);
    // Member data, laid out in directory order.
    std::string data;
    for (Node* directory : directories) {
        for (auto& child : directory->Children) {
            if (child->IsDirectory) continue;
            EncodeMember(child.get(), options);
            child->DataOffset = data.size();
            data += child->Stored;
        }
    }
    std::string info = names;
    const uint64_t fileTable = info.size();
    for (Node* directory : directories) {
        for (auto& child : directory->Children) {
            // Nine fields of eight bytes make 72 per record. The offsets handed out above assume
            // ARCHIVE_FILE_RECORD_BYTES for each, so a change here must keep to that size.
            Put(info, child->NameOffset, 8);
            Put(info, child->IsDirectory ? ARCHIVE_ATTRIBUTE_DIRECTORY : 0x20, 8);
            Put(info, options.FileTime, 8);
            Put(info, options.FileTime, 8);
            Put(info, options.FileTime, 8);
            Put(info, child->IsDirectory ? child->DirRecordOffset : child->DataOffset, 8);
            Put(info, child->IsDirectory ? 0 : child->Data.size(), 8);
            Put(info, child->IsDirectory ? ARCHIVE_NONE : child->PackedSize, 8);
            Put(info, child->IsDirectory ? ARCHIVE_NONE : child->HuffmanSize, 8);
        }
    }
    const uint64_t dirTable = info.size();
    // The parent of each directory, by the breadth-first order above.
    std::map<const Node*, const Node*> parents;
    for (Node* directory : directories) {
        for (auto& child : directory->Children) parents[child.get()] = directory;
    }
    for (Node* directory : directories) {
        Put(info, directory == &root ? 0 : directory->FileRecordOffset, 8);
        Put(info, directory == &root ? ARCHIVE_NONE : parents[directory]->DirRecordOffset, 8);
        Put(info, directory->Children.size(), 8);
        Put(info, directory->Children.empty() ? 0 : directory->Children.front()->FileRecordOffset, 8);
    }

    // Scrambling: each member with its own key, built as the reader builds it.
    const std::string keyText = options.KeyText.empty() ? std::string(ARCHIVE_DEFAULT_KEY_TEXT)
                                                        : options.KeyText.substr(0, ARCHIVE_KEY_TEXT_MAX);
    // Holds just the fields filled in here, for the key functions. Info points into the info
    // string, which must not grow or move while this is in use.
    auto archive = std::make_unique<ARCHIVE>();
    std::memset(archive.get(), 0, sizeof(ARCHIVE));
    std::memcpy(archive->KeyText, keyText.data(), keyText.size());
    archive->KeyTextLength = int(keyText.size());
    archive->CodePage = Archive_EffectiveCodePage(options.CodePage);
    archive->Info = reinterpret_cast<uint8_t*>(info.data());
    archive->Header.InfoSize = uint32_t(info.size());
    archive->Header.FileTableOffset = fileTable;
    archive->Header.DirTableOffset = dirTable;
    if (options.Scramble) {
        for (Node* directory : directories) {
            for (auto& child : directory->Children) {
                if (child->IsDirectory) continue;
                ARCHIVE_FILE_RECORD record;
                std::memcpy(&record, info.data() + fileTable + child->FileRecordOffset, sizeof record);
                char memberKeyText[ARCHIVE_FILE_KEY_TEXT_BYTES];
                const int length = Archive_BuildFileKeyString(archive.get(), directory->DirRecordOffset, &record, memberKeyText);
                uint8_t key[ARCHIVE_KEY_BYTES];
                Archive_MakeKey(memberKeyText, size_t(length), key);
                Archive_KeyXor(data.data() + child->DataOffset, child->Stored.size(), child->Data.size(), key);
            }
        }
    }
    std::string storedInfo = options.InfoPlain ? info : ArchiveWriter_HuffmanEncode(ArchiveWriter_LZEncode(info));
    if (options.Scramble) {
        uint8_t key[ARCHIVE_KEY_BYTES];
        // The info block uses the key text alone, since a reader needs the block before it can
        // look up the records that member keys are built from.
        Archive_MakeKey(keyText.data(), keyText.size(), key);
        Archive_KeyXor(storedInfo.data(), storedInfo.size(), 0, key);
    }

    std::string out = "TV";
    Put(out, ARCHIVE_VERSION, 2);
    Put(out, info.size(), 4);
    Put(out, 64, 8);
    Put(out, 64 + data.size(), 8);
    Put(out, fileTable, 8);
    Put(out, dirTable, 8);
    Put(out, options.CodePage, 4);
    Put(out, (options.Scramble ? 0 : ARCHIVE_FLAG_NOT_SCRAMBLED) | (options.InfoPlain ? ARCHIVE_FLAG_INFO_PLAIN : 0), 4);
    out.push_back(char(uint8_t(options.HuffmanSpan)));
    // 49 bytes are written so far, and 15 more make the 64 that the offsets above count on.
    out.append(15, '\0');
    return out + data + storedInfo;
}

bool ArchiveWriter_ReadDirectory(const std::string& folder, std::vector<ArchiveWriterEntry>* entries) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return false;
    std::vector<fs::path> paths;
    for (auto it = fs::recursive_directory_iterator(folder, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (error) return false;
        paths.push_back(it->path());
    }
    // Sorting makes the result independent of the order in which the file system lists things, and
    // puts a directory before its contents.
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
        const std::string relative = fs::relative(path, folder).generic_string();
        if (fs::is_directory(path)) {
            entries->push_back({relative + "/", {}});
            continue;
        }
        std::ifstream file(path, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // A file that could not be opened has its fail state set and ends the whole read; entries
        // already added stay in the list.
        if (!file.good() && !file.eof()) return false;
        entries->push_back({relative, std::move(data)});
    }
    return true;
}

// The form Archive_TextToBinary reads: the byte count as six Base64
// characters (bytes 0-2 as one group, byte 3 in two characters), then the
// bytes in Base64 without padding.
std::string ArchiveWriter_BinaryToText(const std::string& data) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    auto group = [&](std::string& out, uint32_t bits, int characters) {
        for (int i = 0; i < characters; ++i) out.push_back(alphabet[(bits >> (18 - 6 * i)) & 63]);
    };
    const auto n = uint32_t(data.size());
    std::string out;
    // The count goes lowest byte first: 5 bytes give the bits 050000, which is BQAA, and then AA
    // for the high byte.
    group(out, (n & 0xFF) << 16 | (n >> 8 & 0xFF) << 8 | (n >> 16 & 0xFF), 4);
    group(out, (n >> 24 & 0xFF) << 16, 2);
    const auto* in = reinterpret_cast<const uint8_t*>(data.data());
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) group(out, uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2], 4);
    const size_t rest = data.size() - i;
    if (rest == 1) group(out, uint32_t(in[i]) << 16, 2);
    if (rest == 2) group(out, uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8, 3);
    return out;
}

}  // namespace TovixTools

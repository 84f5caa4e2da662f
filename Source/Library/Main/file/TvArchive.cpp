// The archive format's codecs: key derivation, scrambling, LZ and Huffman
// decoding, search names and member key texts.
#include "TvArchive.h"

#include <algorithm>
#include <cstring>

#include "TvBase.h"
#include "TvChar.h"
#include "TvMemory.h"

namespace Tovix {

// An unlisted value, 0 included, falls back to 932, so the rest of the reader gets one of the
// listed code pages.
int Archive_EffectiveCodePage(uint32_t stored) {
    switch (stored) {
    case 932: case 936: case 949: case 950: case 1200: case 1201: case 1252:
    case 32764: case 32766: case 32767: case 65001:
        return int(stored);
    default:
        return 932;
    }
}

// ---- CRC-32 and keys -------------------------------------------------------

namespace {

// Byte-wise table for the reflected CRC-32 polynomial: each entry is its index after eight shift
// steps. Index 128 shifts down to 1 in seven steps and the eighth gives 0xEDB88320, so Entry[128]
// is the polynomial itself.
struct Crc32Table {
    uint32_t Entry[256];
    Crc32Table() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            Entry[i] = c;
        }
    }
};

}  // namespace

// Standard CRC-32 with an all-ones start and a final inversion; zero bytes of input give 0.
// Archive keys are derived from it, so a change here would make existing archives unreadable.
uint32_t Archive_CRC32(const void* data, size_t bytes) {
    static const Crc32Table table;  // built at first use
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < bytes; ++i) crc = table.Entry[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Splits the key text into its even and odd characters and takes the CRC-32 of each half: four
// bytes of the first and the low three of the second make the 7-byte key. A length of 0 means the
// text is zero-terminated and is measured here; a null text counts as empty. Text past 2048 bytes
// is ignored.
void Archive_MakeKey(const char* keyText, size_t keyTextBytes, uint8_t key[ARCHIVE_KEY_BYTES]) {
    char text[ARCHIVE_FILE_KEY_TEXT_BYTES + 16];
    if (keyText == nullptr) keyText = "";
    if (keyTextBytes == 0) keyTextBytes = size_t(CharString_Length(keyText));
    if (keyTextBytes > ARCHIVE_FILE_KEY_TEXT_BYTES) keyTextBytes = ARCHIVE_FILE_KEY_TEXT_BYTES;
    Base_MemCopy(text, keyText, keyTextBytes);
    // Short key texts are lengthened by the default one.
    if (keyTextBytes < 4) {
        Base_MemCopy(text + keyTextBytes, ARCHIVE_DEFAULT_KEY_TEXT, 8);
        keyTextBytes += 8;
    }
    char even[sizeof text / 2 + 1];
    char odd[sizeof text / 2 + 1];
    size_t evenBytes = 0;
    size_t oddBytes = 0;
    for (size_t i = 0; i < keyTextBytes; ++i) {
        if (i % 2 == 0) even[evenBytes++] = text[i];
        else odd[oddBytes++] = text[i];
    }
    const uint32_t c0 = Archive_CRC32(even, evenBytes);
    const uint32_t c1 = Archive_CRC32(odd, oddBytes);
    for (int i = 0; i < 4; ++i) key[i] = uint8_t(c0 >> (8 * i));
    for (int i = 0; i < 3; ++i) key[4 + i] = uint8_t(c1 >> (8 * i));
}

// XOR is its own inverse, so the same call scrambles and descrambles. The key byte depends only on
// keyPosition modulo 7, so data may be handled in pieces of any size if each call passes the
// position of its first byte: position 10 starts at key[3].
void Archive_KeyXor(void* buffer, uint64_t bytes, uint64_t keyPosition, const uint8_t key[ARCHIVE_KEY_BYTES]) {
    auto* p = static_cast<uint8_t*>(buffer);
    // 56 bytes repeat the 7-byte key exactly eight times: XOR 8 bytes at a time.
    uint8_t pattern[56 + 8];
    const unsigned start = unsigned(keyPosition % ARCHIVE_KEY_BYTES);
    for (unsigned i = 0; i < sizeof pattern; ++i) pattern[i] = key[(start + i) % ARCHIVE_KEY_BYTES];
    uint64_t i = 0;
    while (bytes - i >= 56) {
        for (int k = 0; k < 56; k += 8) {
            uint64_t a, b;
            // memcpy is used because the caller's buffer need not be aligned for 8-byte access.
            std::memcpy(&a, p + i + k, 8);
            std::memcpy(&b, pattern + k, 8);
            a ^= b;
            std::memcpy(p + i + k, &a, 8);
        }
        i += 56;
    }
    // The blocks above used whole repeats of the key, so the last 0 to 55 bytes start at the head
    // of the pattern again.
    for (unsigned k = 0; i < bytes; ++i, ++k) p[i] ^= pattern[k];
}

// ---- LZ --------------------------------------------------------------------

int64_t Archive_LZDecode(const void* packed, size_t packedBytes, void* output, size_t outputBytes) {
    // The stream opens with a 9-byte header: decoded size, total packed size including this
    // header, and the escape byte. Other bytes are literals; an escape starts a copy command, or
    // stands for itself when doubled.
    const auto* in = static_cast<const uint8_t*>(packed);
    if (packed == nullptr || packedBytes < 9) return -1;
    uint32_t decodedBytes, packedTotalBytes;
    std::memcpy(&decodedBytes, in, 4);
    std::memcpy(&packedTotalBytes, in + 4, 4);
    if (output == nullptr) return decodedBytes;
    if (packedTotalBytes < 9 || packedTotalBytes > packedBytes || decodedBytes > outputBytes) return -1;
    const uint8_t escape = in[8];
    const uint8_t* code = in + 9;
    const uint8_t* const codeEnd = in + packedTotalBytes;
    auto* out = static_cast<uint8_t*>(output);
    uint8_t* const outStart = out;
    uint8_t* const outEnd = out + decodedBytes;
    uint64_t previousDistance = 0;
    while (code < codeEnd) {
        const uint8_t c = *code++;
        if (c != escape) {
            if (out == outEnd) return -1;
            *out++ = c;
            continue;
        }
        if (code == codeEnd) return -1;
        uint32_t command = *code++;
        if (command == escape) {
            if (out == outEnd) return -1;
            *out++ = escape;
            continue;
        }
        // A command byte equal to the escape would read as a doubled escape, so commands from that
        // value up are stored one higher. With escape 16, a stored 17 means command 16.
        if (command > escape) command -= 1;
        // The command holds the low five length bits in bits 3-7, a flag for one more length byte
        // in bit 2 and the distance form in bits 0-1.
        uint64_t length = command >> 3;
        if (command & 4) {
            if (code == codeEnd) return -1;
            length |= uint64_t(*code++) << 5;
        }
        // Lengths are stored less 4, the shortest copy. The longest is 31 + 255 * 32 + 4 = 8195.
        length += 4;
        uint64_t distance;
        const int form = int(command & 3);
        if (form == 3) {
            // Form 3 stores no distance bytes and goes one further back than the previous copy; as
            // the first copy it gives distance 1.
            distance = previousDistance + 1;
        } else {
            if (codeEnd - code < form + 1) return -1;
            distance = 0;
            // Forms 0 to 2 store the distance less one in one to three bytes, lowest first. Bytes
            // 0x2C 0x01 hold 300 and mean a distance of 301.
            for (int i = 0; i <= form; ++i) distance |= uint64_t(code[i]) << (8 * i);
            code += form + 1;
            distance += 1;
        }
        previousDistance = distance;
        // Both limits must hold before any copying: the source may not start before the output,
        // and the copy may not pass the decoded size.
        if (distance > uint64_t(out - outStart) || length > uint64_t(outEnd - out)) return -1;
        const uint8_t* from = out - distance;
        if (distance >= length) {
            std::memcpy(out, from, size_t(length));
            out += length;
        } else {
            // Overlapping: repeat the last `distance` bytes in doubling chunks.
            uint64_t chunk = distance;
            // The source stays fixed while the finished stretch after it doubles, so no single
            // memcpy overlaps. Distance 3 and length 10 copy 3, 6 and then 1 byte.
            uint64_t left = length;
            while (left > 0) {
                const uint64_t n = chunk < left ? chunk : left;
                std::memcpy(out, from, size_t(n));
                out += n;
                left -= n;
                chunk *= 2;
            }
        }
    }
    // Codes that run out before the promised size is reached count as damage too.
    return out == outEnd ? int64_t(decodedBytes) : -1;
}

// ---- Huffman ---------------------------------------------------------------

uint64_t Archive_HuffmanReadBits(ARCHIVE_BIT_READER* reader, int count) {
    // Running past the data returns 0 and sets Overrun, which is not cleared here, so a caller can
    // make many reads and check once at the end.
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        const uint64_t byte = reader->BitPosition >> 3;
        if (byte >= reader->Size) {
            reader->Overrun = 1;
            return 0;
        }
        const int bit = (reader->Data[byte] >> (7 - (reader->BitPosition & 7))) & 1;
        value = (value << 1) | uint64_t(bit);
        reader->BitPosition += 1;
    }
    return value;
}

// Each step joins the free node of smallest weight (the first in index order
// among equals) with the next smallest of the others. Inner nodes are made
// with weights that never fall, and every leaf comes before every inner node
// in index order; so the leaves sorted by weight and index, and the inner
// nodes in order of creation, form two queues whose heads hold the smallest
// free node, a leaf winning a tie.
void Archive_HuffmanBuildTree(const uint16_t weights[256], ARCHIVE_HUFFMAN_NODE nodes[ARCHIVE_HUFFMAN_NODES]) {
    for (int i = 0; i < ARCHIVE_HUFFMAN_NODES; ++i) {
        nodes[i].Weight = i < 256 ? weights[i] : 0;
        nodes[i].Parent = -1;
        nodes[i].Children[0] = nodes[i].Children[1] = -1;
    }
    // Leaves by weight, then index. Those of weight 0 (most of them in small
    // data) come first as they stand; the others are sorted by one key each.
    int leaves[256];
    uint32_t keys[256];
    int zeros = 0;
    int keyCount = 0;
    for (uint32_t i = 0; i < 256; ++i) {
        // Weight in the upper bits and symbol in the low eight make one integer sort order by
        // weight, then by symbol. The order must match the encoder's exactly, or the codes differ.
        if (weights[i] == 0) leaves[zeros++] = int(i);
        else keys[keyCount++] = uint32_t(weights[i]) << 8 | i;
    }
    std::sort(keys, keys + keyCount);
    for (int k = 0; k < keyCount; ++k) leaves[zeros + k] = int(keys[k] & 0xFF);
    int nextLeaf = 0;
    int nextInner = 256;
    auto takeSmallest = [&](int created) {
        // When nextInner equals the node being created, no finished inner node is waiting and a
        // leaf must be taken. Every step starts with at least two free nodes, so one of the queues
        // can always deliver.
        if (nextLeaf < 256 && (nextInner == created || nodes[leaves[nextLeaf]].Weight <= nodes[nextInner].Weight)) {
            return leaves[nextLeaf++];
        }
        return nextInner++;
    };
    for (int next = 256; next < ARCHIVE_HUFFMAN_NODES; ++next) {
        const int a = takeSmallest(next);
        const int b = takeSmallest(next);
        // The sum of all 256 weights is at most 256 * 65535 = 16,776,960, well within 32 bits.
        nodes[next].Weight = nodes[a].Weight + nodes[b].Weight;
        // The first node taken becomes child 0 and the second child 1; swapping them would invert
        // code bits and break decoding.
        nodes[next].Children[0] = a;
        nodes[next].Children[1] = b;
        nodes[a].Parent = next;
        nodes[b].Parent = next;
    }
}

namespace {

constexpr int HUFFMAN_ROOT = ARCHIVE_HUFFMAN_NODES - 1;
constexpr int HUFFMAN_TABLE_BITS = 9;

// Reads the bit header; false when it runs past the data.
bool ReadHuffmanHeader(ARCHIVE_BIT_READER* reader, uint64_t* decodedBytes, uint16_t weights[256]) {
    // Sizes are stored as a 6-bit width less one, then that many bits: a stored 9 announces a
    // 10-bit number.
    const int sizeBits = int(Archive_HuffmanReadBits(reader, 6)) + 1;
    *decodedBytes = Archive_HuffmanReadBits(reader, sizeBits);
    const int codedBits = int(Archive_HuffmanReadBits(reader, 6)) + 1;
    // The coded size is not needed here, but it must be read to bring the reader to the weights.
    Archive_HuffmanReadBits(reader, codedBits);
    uint16_t weight = 0;
    for (int symbol = 0; symbol < 256; ++symbol) {
        const int k = int(Archive_HuffmanReadBits(reader, 3));
        const int negative = int(Archive_HuffmanReadBits(reader, 1));
        // Each weight is stored as a difference from the one before, in 2 to 16 bits chosen by k:
        // k = 0 reads 2 bits, k = 7 reads 16. The first symbol has no predecessor, so its value is
        // taken directly and its sign bit ignored.
        const auto value = uint16_t(Archive_HuffmanReadBits(reader, 2 * k + 2));
        if (symbol == 0) weight = value;
        else weight = negative ? uint16_t(weight - value) : uint16_t(weight + value);
        weights[symbol] = weight;
    }
    return reader->Overrun == 0;
}

// For every 9-bit value (least significant bit first): the node reached by
// walking at most 9 bits from the root, and the bits that walk used.
struct HuffmanFastTable {
    int16_t Node[1 << HUFFMAN_TABLE_BITS];
    uint8_t Bits[1 << HUFFMAN_TABLE_BITS];
};

// A code shorter than 9 bits fills every entry that shares its low bits, so a 3-bit code owns 64
// entries. For a longer code the entry holds an inner node, from which the decoder walks on.
void BuildFastTable(const ARCHIVE_HUFFMAN_NODE* nodes, HuffmanFastTable* table) {
    for (int value = 0; value < (1 << HUFFMAN_TABLE_BITS); ++value) {
        int node = HUFFMAN_ROOT;
        int bits = 0;
        while (node >= 256 && bits < HUFFMAN_TABLE_BITS) {
            node = nodes[node].Children[(value >> bits) & 1];
            ++bits;
        }
        table->Node[value] = int16_t(node);
        table->Bits[value] = uint8_t(bits);
    }
}

}  // namespace

int64_t Archive_HuffmanDecode(const void* coded, size_t codedBytes, void* output, size_t outputBytes) {
    if (coded == nullptr) return -1;
    ARCHIVE_BIT_READER reader{static_cast<const uint8_t*>(coded), codedBytes, 0, 0};
    uint64_t decodedBytes = 0;
    uint16_t weights[256];
    if (!ReadHuffmanHeader(&reader, &decodedBytes, weights)) return -1;
    // The size is returned as a signed number in which -1 means failure, so larger values are
    // refused.
    if (decodedBytes > uint64_t(INT64_MAX)) return -1;
    if (output == nullptr) return int64_t(decodedBytes);
    if (decodedBytes > outputBytes) return -1;

    ARCHIVE_HUFFMAN_NODE nodes[ARCHIVE_HUFFMAN_NODES];
    Archive_HuffmanBuildTree(weights, nodes);
    HuffmanFastTable table;
    BuildFastTable(nodes, &table);

    const auto* in = static_cast<const uint8_t*>(coded);
    const uint64_t totalBits = uint64_t(codedBytes) * 8;
    // Coded data starts at the next whole byte after the header: bit 13 moves to 16, while 16
    // stays. From here bits are taken least significant first, unlike in the header.
    uint64_t bit = (reader.BitPosition + 7) & ~uint64_t(7);
    auto* out = static_cast<uint8_t*>(output);
    for (uint64_t written = 0; written < decodedBytes; ++written) {
        int node = HUFFMAN_ROOT;
        // The table needs the two bytes that hold the next 9 bits.
        if (decodedBytes - written > 17 && (bit >> 3) + 2 <= codedBytes) {
            const uint64_t byte = bit >> 3;
            // The shift is at most 7, which leaves at least 9 of the 16 bits loaded.
            const unsigned window = (unsigned(in[byte]) | unsigned(in[byte + 1]) << 8) >> (bit & 7);
            const unsigned index = window & ((1u << HUFFMAN_TABLE_BITS) - 1);
            node = table.Node[index];
            // Only the bits the code really used are consumed; the rest of the window belongs to
            // the next symbol.
            bit += table.Bits[index];
        }
        // Finishes codes longer than 9 bits, and decodes from the root where the table was not
        // used, as for the last 17 bytes of output.
        while (node >= 256) {
            if (bit >= totalBits) return -1;
            node = nodes[node].Children[(in[bit >> 3] >> (bit & 7)) & 1];
            ++bit;
        }
        out[written] = uint8_t(node);
    }
    return int64_t(decodedBytes);
}

// ---- Names and member keys -------------------------------------------------

void Archive_MakeSearchName(int codePage, const void* text, size_t textBytes, ARCHIVE_SEARCH_NAME* out) {
    const auto* p = static_cast<const uint8_t*>(text);
    const int unit = CharCode_GetUnitSize(codePage) > 0 ? CharCode_GetUnitSize(codePage) : 1;
    // Room for the text, padded, with at least four zero bytes after it.
    const size_t limit = ARCHIVE_SEARCH_NAME_BYTES - 4;
    size_t length = 0;
    uint32_t parity = 0;
    size_t i = 0;
    while (i < textBytes) {
        int bytes = 0;
        const uint32_t code = CharCode_GetCode(p + i, codePage, &bytes);
        // A character of unknown size still advances by one unit, so the loop always ends.
        if (bytes <= 0) bytes = unit;
        // The name stops before a character that does not fit whole, so no half character is kept.
        if (i + size_t(bytes) > textBytes || length + size_t(bytes) > limit) break;
        uint8_t* at = out->Text + length;
        Base_MemCopy(at, p + i, size_t(bytes));
        if (code >= 'a' && code <= 'z') CharCode_PutBounded(code - 'a' + 'A', codePage, at, size_t(bytes));
        // The sum is taken after upper-casing, so names that differ only in ASCII case get the
        // same parity.
        for (int k = 0; k < bytes; ++k) parity += at[k];
        length += size_t(bytes);
        i += size_t(bytes);
    }
    // Adds one to four zero bytes, even when the length is already a multiple of 4: 5 becomes 8
    // and 8 becomes 12. The longest text, 1020 bytes, fills the buffer exactly.
    const size_t padded = (length + 4) & ~size_t(3);
    for (size_t k = length; k < padded; ++k) out->Text[k] = 0;
    out->Length = uint16_t(padded / 4);
    out->Parity = uint16_t(parity);
}

}  // namespace Tovix

// ---- Built-in blobs --------------------------------------------------------

namespace Tovix {

namespace {

// Characters outside the Base64 alphabet, '=' among them, count as 0.
uint32_t Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return uint32_t(c - 'A');
    if (c >= 'a' && c <= 'z') return uint32_t(c - 'a' + 26);
    if (c >= '0' && c <= '9') return uint32_t(c - '0' + 52);
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;
}

}  // namespace

int64_t Archive_TextToBinary(const char* text, void* output) {
    // Length header: one group of four for bytes 0-2, two characters for byte 3.
    uint32_t group = Base64Value(text[0]) << 18 | Base64Value(text[1]) << 12 | Base64Value(text[2]) << 6 |
                     Base64Value(text[3]);
    // The length is stored lowest byte first in six characters, whose last four bits are unused: a
    // length of 5 is written as BQAAAA.
    const uint32_t length = (group >> 16 & 0xFF) | (group >> 8 & 0xFF) << 8 | (group & 0xFF) << 16 |
                            ((Base64Value(text[4]) << 2 | Base64Value(text[5]) >> 4) & 0xFF) << 24;
    if (output == nullptr) return length;
    // Every 4 characters read give 3 bytes, so writing in place never
    // overtakes the reading.
    auto* out = static_cast<uint8_t*>(output);
    const char* in = text + 6;
    uint32_t written = 0;
    for (uint32_t g = 0; g < length / 3; ++g, in += 4) {
        group = Base64Value(in[0]) << 18 | Base64Value(in[1]) << 12 | Base64Value(in[2]) << 6 | Base64Value(in[3]);
        out[written++] = uint8_t(group >> 16);
        out[written++] = uint8_t(group >> 8);
        out[written++] = uint8_t(group);
    }
    const uint32_t rest = length % 3;
    // One remaining byte takes two characters and two take three. No '=' is needed, because the
    // header gives the length.
    if (rest != 0) {
        group = Base64Value(in[0]) << 18 | Base64Value(in[1]) << 12 | (rest == 2 ? Base64Value(in[2]) << 6 : 0);
        out[written++] = uint8_t(group >> 16);
        if (rest == 2) out[written++] = uint8_t(group >> 8);
    }
    return length;
}

}  // namespace Tovix

namespace Tovix {

// Unpacks in two stages, Base64 text to LZ bytes and LZ bytes to the image, and asks each decoder
// for its size with a null output first. The working copy is freed on every path that allocated
// it; the caller owns the returned image.
uint8_t* Archive_UnpackBuiltInText(const char* text, size_t* bytes) {
    const size_t textBytes = std::strlen(text) + 1;
    auto* packed = static_cast<uint8_t*>(Memory_Alloc(textBytes, __FILE__, __LINE__));
    if (packed == nullptr) return nullptr;
    // The text decodes in place, so it is copied first.
    std::memcpy(packed, text, textBytes);
    uint8_t* image = nullptr;
    const int64_t packedBytes = Archive_TextToBinary(reinterpret_cast<const char*>(packed), nullptr);
    if (packedBytes > 0 && size_t(packedBytes) <= textBytes &&
        Archive_TextToBinary(reinterpret_cast<const char*>(packed), packed) == packedBytes) {
        const int64_t imageBytes = Archive_LZDecode(packed, size_t(packedBytes), nullptr, 0);
        image = imageBytes > 0 ? static_cast<uint8_t*>(Memory_Alloc(size_t(imageBytes), __FILE__, __LINE__)) : nullptr;
        // The image is kept only when the second pass yields exactly the size announced by the
        // first; otherwise it is freed and null returned.
        if (image != nullptr && Archive_LZDecode(packed, size_t(packedBytes), image, size_t(imageBytes)) != imageBytes) {
            Memory_Free(image);
            image = nullptr;
        }
        *bytes = size_t(imageBytes);
    }
    Memory_Free(packed);
    return image;
}

}  // namespace Tovix

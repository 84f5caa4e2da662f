/*
 * Checks the archive reader against images made by the matching writer, then against the same
 * images with bytes changed or cut off. ArchiveWriter_Build turns entries and options into an
 * image; a test opens it through an ArchivePtr from NewArchive and reads it back with ReadMember,
 * List or WalkAll. Damage tests patch chosen bytes first and expect a refusal at the open, or at
 * the member's stream where the open cannot notice. An image opened in place must outlive its
 * archive, so it is declared before the pointer. The codecs and key functions are also called
 * directly.
 */
#include "TvArchive.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ArchiveWriter.h"
#include "Support/TestLog.h"
#include "Support/TestPlatform.h"
#include "TvChar.h"

using namespace Tovix;
using namespace TovixTools;

namespace {

// The standard fixes the output of mt19937 for a given seed, so a failure repeats with the same
// bytes on another platform.
std::string RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (char& c : data) c = char(random());
    return data;
}

// Text-like data that packs well but not trivially.
std::string Compressible(size_t size, uint32_t seed) {
    // The raw generator with a remainder is used below, not a standard distribution, whose results
    // may differ between libraries.
    std::mt19937 random(seed);
    const char* words[] = {"alpha ", "beta ", "gamma ", "delta\r\n", "\x01\x02", "TV", "zelk "};
    std::string data;
    while (data.size() < size) data += words[random() % 7];
    // The loop stops at or past the size, so the last word may be cut here.
    data.resize(size);
    return data;
}

// Several tests depend on these entries: DirectoryWalkingFollowsItsRules takes the leaf.bin data
// by its index 1, the listing test expects the Picture files in this order, and AXB with AXBYB
// probes the wildcard rule. A path ending in "/" stands for a directory, here one without members.
std::vector<ArchiveWriterEntry> SampleTree() {
    return {
        {"BasicData/Game.dat", "game settings"},
        {"BasicData/Sub/Deep/leaf.bin", RandomBytes(5000, 1)},
        {"Picture/a.png", "png a"},
        {"Picture/B.PNG", "png b"},
        {"Picture/c.txt", "text c"},
        {"MixedCase.Txt", "Mixed"},
        {"empty.dat", ""},
        {"big.bin", Compressible(70000, 2)},
        {"AXB", "1"},
        {"AXBYB", "2"},
        {"Empty/", ""},
    };
}

struct ArchiveCase {
    const char* Name;
    ArchiveWriterOptions Options;
};

std::vector<ArchiveCase> Cases() {
    std::vector<ArchiveCase> cases;
    // Each case starts from fresh default options, so a change made for one never carries over to
    // the next. The parameter is auto because every lambda has its own type.
    auto add = [&](const char* name, auto change) {
        ArchiveWriterOptions options;
        change(options);
        cases.push_back({name, options});
    };
    // Changes nothing, since scrambling is on by default; the "plain" case has to switch it off.
    add("scrambled", [](ArchiveWriterOptions&) {});
    add("plain", [](ArchiveWriterOptions& o) { o.Scramble = false; });
    add("key", [](ArchiveWriterOptions& o) { o.KeyText = "MyGameKey"; });
    add("lz", [](ArchiveWriterOptions& o) { o.LZ = true; });
    add("huffman", [](ArchiveWriterOptions& o) { o.Huffman = true; });
    add("lz+huffman", [](ArchiveWriterOptions& o) { o.LZ = o.Huffman = true; });
    add("huffman span", [](ArchiveWriterOptions& o) { o.Huffman = true; o.HuffmanSpan = 4; });
    add("lz+huffman span", [](ArchiveWriterOptions& o) { o.LZ = o.Huffman = true; o.HuffmanSpan = 1; });
    add("info plain", [](ArchiveWriterOptions& o) { o.InfoPlain = true; o.KeyText = "abc"; });
    add("shift-jis names", [](ArchiveWriterOptions& o) { o.CodePage = 932; o.LZ = true; });
    return cases;
}

// Closes before freeing. This also runs when a test leaves early through a failed ASSERT, so an
// open archive is not left behind.
struct ArchiveDeleter {
    void operator()(ARCHIVE* archive) const {
        Archive_Close(archive);
        delete archive;
    }
};
using ArchivePtr = std::unique_ptr<ARCHIVE, ArchiveDeleter>;

// The deleter calls Archive_Close even on a record whose open failed or was never tried, so the
// fields must be set by Archive_ClearRecord before anything else happens.
ArchivePtr NewArchive() {
    auto* archive = new ARCHIVE;
    Archive_ClearRecord(archive);
    return ArchivePtr(archive);
}

// Failures come back as marker texts, so a caller can compare the result with the expected data in
// one step: "<missing>" when the member cannot be opened, "<short>" when fewer bytes arrive than
// its record states.
std::string ReadMember(ARCHIVE* archive, const char* path) {
    ARCHIVE_STREAM stream;
    if (ArchiveStream_Initialize(&stream, archive, path, 0) != 0) return "<missing>";
    // Sized from the member's record, so the single read below asks for the whole member. An empty
    // member gives an empty string, not a marker.
    std::string data(size_t(stream.File.DataSize), '\0');
    const size_t got = ArchiveStream_Read(&stream, data.data(), data.size());
    ArchiveStream_Terminate(&stream);
    return got == data.size() ? data : "<short>";
}

std::string Utf8Of(const char16_t* text) {
    char out[512];
    String_Convert(text, -1, CHAR_CODE_UTF16LE, out, sizeof out, CHAR_CODE_UTF8);
    return out;
}

// Gives the backslash spelling of a path, to show that both separators reach the same member.
std::string MemberName(const char* path) {
    std::string name(path);
    for (char& c : name) {
        if (c == '/') c = '\\';
    }
    return name;
}

class ArchiveTest : public ::testing::Test {
protected:
    // The format is shared state that another test may have changed, so it is set again before
    // each test here.
    void SetUp() override { Base_SetCharCodeFormat(CHAR_CODE_UTF8); }
};

TEST_F(ArchiveTest, Crc32AndKeysFollowThePublishedCheckValues) {
    // This is the well-known check value of the common CRC-32 for these nine digits.
    EXPECT_EQ(Archive_CRC32("123456789", 9), 0xCBF43926u);
    uint8_t shortKey[7], lengthened[7], four[7], fourExplicit[7];
    // A key text of fewer than four characters is lengthened before use: "abc" must give the same
    // key as "abcKVOPZQHN".
    Archive_MakeKey("abc", 0, shortKey);
    Archive_MakeKey("abcKVOPZQHN", 0, lengthened);
    EXPECT_EQ(0, std::memcmp(shortKey, lengthened, 7));
    // A length of 0 has the text measured, so it must agree with the explicit 4 below.
    Archive_MakeKey("abcd", 0, four);
    Archive_MakeKey("abcd", 4, fourExplicit);
    EXPECT_EQ(0, std::memcmp(four, fourExplicit, 7));
    // Key bytes 0-3: CRC of the even characters; 4-6: of the odd ones.
    const uint32_t even = Archive_CRC32("ac", 2);
    // Seven key bytes leave room for only three bytes of this second CRC, so its top byte goes
    // unused. Both are stored low byte first.
    const uint32_t odd = Archive_CRC32("bd", 2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(four[i], uint8_t(even >> (8 * i)));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(four[4 + i], uint8_t(odd >> (8 * i)));
}

TEST_F(ArchiveTest, KeyXorStartsAtTheKeyPositionAndUndoesItself) {
    const uint8_t key[7] = {1, 2, 3, 4, 5, 6, 7};
    uint8_t bytes[10] = {};
    // The bytes start as zeros, so the result is the key stream itself. Position 10 starts at
    // key[10 % 7] = key[3] = 4, runs to 7 and wraps round to 1.
    Archive_KeyXor(bytes, 10, 10, key);  // a plain member of size 10
    const uint8_t expected[10] = {4, 5, 6, 7, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(0, std::memcmp(bytes, expected, 10));
    std::string data = RandomBytes(1000, 3);
    std::string copy = data;
    Archive_KeyXor(copy.data(), copy.size(), 123, key);
    EXPECT_NE(copy, data);
    // With position 123 the first key byte is key[4], as 123 = 17 * 7 + 4.
    for (size_t i = 0; i < copy.size(); ++i) ASSERT_EQ(uint8_t(copy[i] ^ data[i]), key[(123 + i) % 7]);
    Archive_KeyXor(copy.data(), copy.size(), 123, key);
    EXPECT_EQ(copy, data);
}

TEST_F(ArchiveTest, LZBackReferenceRepeatsAndChecksItsBounds) {
    // "A", then distance 1 length 10: escape 0xFF, command (10-4)<<3 | form 0, distance-1 = 0.
    const uint8_t packed[] = {11, 0, 0, 0, 13, 0, 0, 0, 0xFF, 'A', 0xFF, 6 << 3, 0};
    char out[11];
    // The header is the decoded size, the packed size counting the header, and the escape byte: 9
    // bytes, plus 'A' and a three-byte reference, make 13. At distance 1 the source overlaps the
    // output, so each copied 'A' must be written before the next is read. One literal and ten
    // copies give 11.
    ASSERT_EQ(Archive_LZDecode(packed, sizeof packed, out, sizeof out), 11);
    EXPECT_EQ(std::string(out, 11), std::string(11, 'A'));
    // A null output asks for the decoded size alone.
    EXPECT_EQ(Archive_LZDecode(packed, sizeof packed, nullptr, 0), 11);
    // Form 3 takes the previous distance plus one: "AB", (distance 2, length 4), (distance 3, length 4).
    const uint8_t form3[] = {10, 0, 0, 0, 16, 0, 0, 0, 0xFF, 'A', 'B', 0xFF, 0, 1, 0xFF, 3};
    char out2[10];
    // Command 0 has length 0 + 4 and its distance byte 1 means 2, which turns "AB" into "ABABAB".
    // Command 3 has no distance byte: 2 + 1 = 3, so copying starts three back and adds "BABB".
    ASSERT_EQ(Archive_LZDecode(form3, sizeof form3, out2, sizeof out2), 10);
    EXPECT_EQ(std::string(out2, 10), "ABABABBABB");

    struct Damaged {
        const char* What;
        std::vector<uint8_t> Bytes;
        size_t Capacity;
    };
    // Each entry breaks one bound. In the first, distance byte 5 means 6 back with one byte
    // written; in the second, 1 + 10 bytes meet room for 4; in the third, the header states 99
    // packed bytes and 10 are there. "Output short of its size" ends cleanly, but after one byte
    // of five.
    const Damaged damaged[] = {
        {"distance before the start", {8, 0, 0, 0, 12, 0, 0, 0, 0xFF, 'A', 0xFF, 0, 5}, 8},
        {"longer than the output", {4, 0, 0, 0, 13, 0, 0, 0, 0xFF, 'A', 0xFF, 6 << 3, 0}, 4},
        {"packed size past the data", {1, 0, 0, 0, 99, 0, 0, 0, 0xFF, 'A'}, 1},
        {"escape at the end", {1, 0, 0, 0, 11, 0, 0, 0, 0xFF, 'A', 0xFF}, 1},
        {"distance bytes missing", {8, 0, 0, 0, 12, 0, 0, 0, 0xFF, 'A', 0xFF, 2}, 8},
        {"output short of its size", {5, 0, 0, 0, 10, 0, 0, 0, 0xFF, 'A'}, 5},
        {"header cut", {1, 0, 0}, 1},
    };
    for (const Damaged& d : damaged) {
        std::vector<char> output(d.Capacity + 1);
        EXPECT_EQ(Archive_LZDecode(d.Bytes.data(), d.Bytes.size(), output.data(), d.Capacity), -1) << d.What;
    }
}

TEST_F(ArchiveTest, CodecsRoundTripEveryKindOfData) {
    const std::string inputs[] = {"", "x", std::string(5000, 'q'), RandomBytes(4096, 4), Compressible(100000, 5),
                                  std::string(3, '\xFF') + RandomBytes(70, 6)};
    for (const std::string& input : inputs) {
        const std::string lz = ArchiveWriter_LZEncode(input);
        // The extra byte keeps the pointer non-null for the empty input, since a null output would
        // ask only for the size.
        std::vector<char> out(input.size() + 1);
        ASSERT_EQ(Archive_LZDecode(lz.data(), lz.size(), out.data(), input.size()), int64_t(input.size()));
        EXPECT_EQ(std::string(out.data(), input.size()), input);
        const std::string huffman = ArchiveWriter_HuffmanEncode(input);
        ASSERT_EQ(Archive_HuffmanDecode(huffman.data(), huffman.size(), out.data(), input.size()), int64_t(input.size()));
        EXPECT_EQ(std::string(out.data(), input.size()), input);
        // A cut stream is refused, never read past.
        if (input.size() > 100) {
            EXPECT_EQ(Archive_HuffmanDecode(huffman.data(), huffman.size() / 2, out.data(), input.size()), -1);
            // The header still states the full packed size, so a decoder that compares it with the
            // length given notices the cut at once.
            EXPECT_EQ(Archive_LZDecode(lz.data(), lz.size() / 2, out.data(), input.size()), -1);
        }
    }
}

TEST_F(ArchiveTest, BlobTextDecodesInPlaceForEveryTailLength) {
    // Header "AAAA" + "AA" gives length 0; "AQAA" + "AA" gives 1 byte.
    struct Blob {
        const char* Text;
        std::string Bytes;
    };
    // The four-byte length is encoded as a group of its own, six characters without padding, and
    // the data starts a new group. In "AgAAAAQUI" the first six give 2, low byte first, and "QUI"
    // gives "AB". The data tails cover zero, two, three and four characters, then four plus two.
    const Blob blobs[] = {
        {"AAAAAA", ""},
        {"AQAAAAQQ", "A"},
        {"AgAAAAQUI", "AB"},
        {"AwAAAAQUJD", "ABC"},
        {"BAAAAAQUJDRA", "ABCD"},
    };
    for (const Blob& blob : blobs) {
        std::string text = blob.Text;
        ASSERT_EQ(Archive_TextToBinary(text.c_str(), nullptr), int64_t(blob.Bytes.size())) << blob.Text;
        // Source and target are the same buffer. That works because four characters shrink to
        // three bytes and the length's six are read first, so writing stays behind reading.
        ASSERT_EQ(Archive_TextToBinary(text.c_str(), text.data()), int64_t(blob.Bytes.size()));
        EXPECT_EQ(text.substr(0, blob.Bytes.size()), blob.Bytes) << blob.Text;
    }
}

TEST_F(ArchiveTest, EveryMemberReadsBackFromMemoryAndFileForEveryOption) {
    const auto tree = SampleTree();
    const auto folder = TestPlatform_MakeTempDirectory("archive-options");
    for (const ArchiveCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        std::string image = ArchiveWriter_Build(tree, c.Options);
        // The open from memory below works on the caller's bytes in place, so an untouched copy is
        // needed for the comparison at the end.
        const std::string original = image;
        const char* key = c.Options.KeyText.empty() ? nullptr : c.Options.KeyText.c_str();
        const auto path = folder / "case.tva";
        {
            // The temporary stream ends with this statement, which flushes and closes the file
            // before it is opened for reading.
            std::ofstream(path, std::ios::binary).write(image.data(), std::streamsize(image.size()));
        }
        // The same image is read from the caller's memory, from the file, and from the file kept
        // in memory. The results must not depend on the source.
        for (int source = 0; source < 3; ++source) {
            // Destroyed at the end of each pass, so the archive is closed again before the image
            // is compared.
            ArchivePtr archive = NewArchive();
            int opened;
            if (source == 0) opened = Archive_OpenFromMemory(archive.get(), image.data(), image.size(), 0, 0, key, nullptr);
            else if (source == 1) opened = Archive_OpenFromFile(archive.get(), path.u16string().c_str(), key);
            else opened = Archive_OpenFromFileKeptInMemory(archive.get(), path.u16string().c_str(), key, 0);
            ASSERT_EQ(opened, 0) << "source " << source;
            for (const ArchiveWriterEntry& entry : tree) {
                // Directories have no data to read back.
                if (entry.Path.back() == '/') continue;
                EXPECT_EQ(ReadMember(archive.get(), entry.Path.c_str()), entry.Data) << entry.Path << " source " << source;
                // Backslashes and other letter cases name the same member.
                std::string lower = MemberName(entry.Path.c_str());
                // The cast matters: a negative char handed to tolower is undefined behaviour.
                for (char& ch : lower) ch = char(std::tolower(uint8_t(ch)));
                EXPECT_EQ(ReadMember(archive.get(), lower.c_str()), entry.Data) << lower;
            }
        }
        // Closing gives the caller's image back as it was.
        EXPECT_EQ(image, original);
    }
}

TEST_F(ArchiveTest, DirectoryWalkingFollowsItsRules) {
    std::string image = ArchiveWriter_Build(SampleTree(), {});
    ArchivePtr archive = NewArchive();
    ASSERT_EQ(Archive_OpenFromMemory(archive.get(), image.data(), image.size(), 1, 0, nullptr, nullptr), 0);
    ARCHIVE* a = archive.get();
    EXPECT_EQ(Archive_ChangeDirectory(a, "..", 1, nullptr), -1);  // at the root
    ASSERT_EQ(Archive_ChangeDirectory(a, "BasicData/Sub", 1, nullptr), 0);
    // CurrentDir identifies a directory by a number, and the root is 0. Comparing numbers shows
    // below that "." stays and ".." moves.
    const uint64_t sub = a->CurrentDir;
    EXPECT_EQ(Archive_ChangeDirectory(a, ".", 1, nullptr), 0);
    EXPECT_EQ(a->CurrentDir, sub);
    EXPECT_EQ(ReadMember(a, "Deep/leaf.bin"), SampleTree()[1].Data);  // relative to the current directory
    EXPECT_EQ(Archive_ChangeDirectory(a, "..", 1, nullptr), 0);
    EXPECT_NE(a->CurrentDir, sub);
    EXPECT_EQ(Archive_ChangeDirectory(a, "\\", 1, nullptr), 0);
    EXPECT_EQ(a->CurrentDir, 0u);
    ARCHIVE_SEARCH_NAME failed;
    // BasicData exists and would be entered first, yet a walk that fails later must leave the
    // current directory where it was.
    EXPECT_EQ(Archive_ChangeDirectory(a, "BasicData/Nothing/Deep", 1, &failed), -1);
    EXPECT_EQ(a->CurrentDir, 0u);
    // The failed part is reported in upper case, and it is the first one not found: "NOTHING", not
    // "Deep".
    EXPECT_EQ(std::string(reinterpret_cast<char*>(failed.Text)), "NOTHING");

    EXPECT_EQ(ReadMember(a, "BasicData/NoSuch.txt"), "<missing>");
    // A directory never opens as a member, with or without the separator at its end.
    EXPECT_EQ(ReadMember(a, "BasicData/"), "<missing>");
    EXPECT_EQ(ReadMember(a, "BasicData"), "<missing>");
    // A missing directory in the middle never finds a member of its name.
    EXPECT_EQ(ReadMember(a, "BasicData/Game.dat/x"), "<missing>");
    EXPECT_EQ(ReadMember(a, "\\BasicData\\Game.dat"), "game settings");

    int64_t position = 0, size = 0;
    ASSERT_EQ(Archive_GetFileInfo(a, CHAR_CODE_UTF8, "BasicData/Game.dat", &position, &size), 0);
    EXPECT_EQ(size, 13);
    // The position counts from the start of the memory image, so adding it to the image pointer
    // reaches the 13 bytes of the text.
    EXPECT_EQ(std::string(static_cast<char*>(Archive_GetMemoryImage(a)) + position, 13), "game settings");
}

// Directories get a "/" at the end, so "." and ".." appear as "./" and "../". No match gives an
// empty list, because Archive_FindFirst returns null then and there is nothing to close.
std::vector<std::string> List(ARCHIVE* archive, const char* pattern) {
    std::vector<std::string> names;
    FIND_INFO info;
    ARCHIVE_FIND* find = Archive_FindFirst(archive, pattern, &info);
    if (find == nullptr) return names;
    // Archive_FindFirst has already filled info with the first match, so it must be stored before
    // Archive_FindNext overwrites it.
    do {
        char name[1024];
        String_Convert(info.Name, -1, DefaultWideFormat, name, sizeof name, CHAR_CODE_UTF8);
        names.push_back(std::string(name) + (info.IsDirectory ? "/" : ""));
    } while (Archive_FindNext(find, &info) == 0);
    Archive_FindClose(find);
    return names;
}

TEST_F(ArchiveTest, ListingMatchesWildcardsInTableOrder) {
    std::string image = ArchiveWriter_Build(SampleTree(), {});
    ArchivePtr archive = NewArchive();
    ASSERT_EQ(Archive_OpenFromMemory(archive.get(), image.data(), image.size(), 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(List(archive.get(), "Picture/*.png"), (std::vector<std::string>{"a.png", "B.PNG"}));
    // The two dot entries follow the real members, in this order.
    EXPECT_EQ(List(archive.get(), "Picture\\*"), (std::vector<std::string>{"a.png", "B.PNG", "c.txt", "./", "../"}));
    // AXBYB is in the root too but does not match; the wildcard table below has the same pair.
    EXPECT_EQ(List(archive.get(), "A*B"), (std::vector<std::string>{"AXB"}));
    EXPECT_EQ(List(archive.get(), "*").back(), "./");  // the root has no ".."
    EXPECT_TRUE(List(archive.get(), "Nothing/*").empty());
    EXPECT_TRUE(List(archive.get(), "*.zzz").empty());

    // A result of 0 means a match. The star runs to the first place where the next pattern
    // character fits and does not try again: for AXBYB it stops at the first B, the pattern is
    // used up, and "YB" is left over. A "?" needs exactly one character, so "A?C" refuses AC.
    const struct {
        const char* Name;
        const char* Pattern;
        int Result;
    } wildcards[] = {
        {"AXB", "A*B", 0}, {"AXBYB", "A*B", -1}, {"ABC", "A?C", 0}, {"AC", "A?C", -1},
        {"FILE.TXT", "*.*", 0}, {"FILE", "*", 0}, {"FILE", "FILE*", 0}, {"FILE", "FIL", -1},
    };
    for (const auto& w : wildcards) EXPECT_EQ(Archive_MatchWildcard(w.Name, w.Pattern, 932), w.Result) << w.Name << " " << w.Pattern;
}

// Every path a walk down the tree reaches, entering each directory listed;
// "<loop>" when it goes deeper than any archive here holds.
void WalkAll(ARCHIVE* archive, const std::string& directory, std::vector<std::string>* paths) {
    // Ends the recursion for an archive whose directories form a ring; the marker then makes the
    // comparison fail instead of the stack.
    if (directory.size() > 64) {
        paths->push_back("<loop>");
        return;
    }
    for (const std::string& name : List(archive, (directory + "*").c_str())) {
        // Following these would lead back to the same directory or its parent and never down.
        if (name == "./" || name == "../") continue;
        // A directory's name already ends in "/", so the joined path serves as the prefix for the
        // next level.
        paths->push_back(directory + name);
        if (name.back() == '/') WalkAll(archive, directory + name, paths);
    }
}

// Damaged directory entries (a link back up the tree, an empty, "." or ".."
// name, a count near 2^64) refuse the whole archive at its open, with the
// damage named: no walk can loop and no member goes missing unnoticed.
TEST_F(ArchiveTest, DamagedDirectoryEntriesRefuseTheArchive) {
    ArchiveWriterOptions options;
    // With the information block neither packed nor scrambled, a value can be patched straight
    // into the image.
    options.InfoPlain = true;
    options.Scramble = false;
    const std::vector<ArchiveWriterEntry> tree = {{"d/e/x.txt", "x"}, {"good.txt", "good"}};
    const std::string good = ArchiveWriter_Build(tree, options);
    uint64_t infoOffset, fileTable, dirTable;
    // Header bytes 16, 24 and 32 hold the block's place in the file and the places of the file and
    // directory tables. The two table offsets count from the start of the block, so with64 adds
    // infoOffset.
    std::memcpy(&infoOffset, good.data() + 16, 8);
    std::memcpy(&fileTable, good.data() + 24, 8);
    std::memcpy(&dirTable, good.data() + 32, 8);
    auto with64 = [&](uint64_t at, uint64_t value) {
        std::string image = good;
        std::memcpy(image.data() + infoOffset + at, &value, 8);
        return image;
    };
    // Records in directory order: d and good.txt (root), e (in d), x.txt (in e).
    auto withDirectoryLink = [&](int record, uint64_t dirOffset) {
        // Byte 40 of a file record is its sixth 8-byte field. For a file it holds the data
        // position, for a directory the offset of its directory record.
        return with64(fileTable + uint64_t(record) * ARCHIVE_FILE_RECORD_BYTES + 40, dirOffset);
    };
    // d's name entry is the first: both its forms zeroed, or the written one only.
    auto withEmptyName = [&](size_t from) {
        std::string image = good;
        // From 4 this clears bytes 4 to 11, both forms of the name; from 8 it clears bytes 8 to
        // 11, the written form alone. The first four bytes of the entry stay as they were.
        std::memset(image.data() + infoOffset + from, 0, 12 - from);
        return image;
    };
    auto withRawName = [&](const char* name) {
        std::vector<ArchiveWriterEntry> entries = tree;
        // The third field lets the name through; without it the writer refuses such names, as
        // WriterRefusesEmptyAndDotNames shows.
        entries.push_back({name, "", true});
        return ArchiveWriter_Build(entries, options);
    };
    // Directory records follow one another with the root at 0, so an offset of one record length
    // means d. Byte 16 of a directory record is its entry count: the root really holds two, d and
    // good.txt, and is made to claim one.
    const struct {
        const char* What;
        std::string Image;
        int Damage;
    } cases[] = {
        {"e links back to the root", withDirectoryLink(2, 0), ARCHIVE_DAMAGE_DIRECTORY},
        {"e links back to its parent", withDirectoryLink(2, ARCHIVE_DIR_RECORD_BYTES), ARCHIVE_DAMAGE_DIRECTORY},
        {"d links back to the root", withDirectoryLink(0, 0), ARCHIVE_DAMAGE_DIRECTORY},
        {"d has an empty name", withEmptyName(4), ARCHIVE_DAMAGE_NAME},
        {"d is written with an empty name", withEmptyName(8), ARCHIVE_DAMAGE_NAME},
        {"a directory named \".\"", withRawName("./"), ARCHIVE_DAMAGE_NAME},
        {"a directory named \"..\"", withRawName("../"), ARCHIVE_DAMAGE_NAME},
        {"a file named \"..\"", withRawName(".."), ARCHIVE_DAMAGE_NAME},
        {"a directory with an empty name", withRawName("/"), ARCHIVE_DAMAGE_NAME},
        {"d counts entries near 2^64", with64(dirTable + ARCHIVE_DIR_RECORD_BYTES + 16, ~uint64_t(0)),
         ARCHIVE_DAMAGE_DIRECTORY},
        {"the root counts one entry less", with64(dirTable + 16, 1), ARCHIVE_DAMAGE_DIRECTORY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TestLog log("archive-damaged-entry");
        // The open takes writable memory and works in place, so each case gets its own copy.
        std::string image = c.Image;
        ArchivePtr archive = NewArchive();
        EXPECT_EQ(Archive_OpenFromMemory(archive.get(), image.data(), image.size(), 0, 0, nullptr, nullptr), -1);
        // The reason stays readable in the record after the failed open.
        EXPECT_EQ(archive->Damage, c.Damage);
        std::string logLine = Utf8Of(Archive_DamageLogText(c.Damage));
        logLine.pop_back();  // its line end
        EXPECT_NE(log.Text().find(logLine), std::string::npos) << log.Text();
    }
}

// Every path of an archive with its members' bytes, letter case aside (the
// written form's case is the one thing of a name the format cannot check).
std::vector<std::string> Everything(ARCHIVE* archive) {
    std::vector<std::string> paths, out;
    WalkAll(archive, "", &paths);
    for (std::string& path : paths) {
        // Read before the path is changed to upper case below. Directories are listed too, with
        // nothing after the "=".
        const std::string data = path.back() == '/' ? "" : ReadMember(archive, path.c_str());
        for (char& c : path) c = char(std::toupper(uint8_t(c)));
        out.push_back(path + "=" + data);
    }
    return out;
}

// One flipped bit anywhere in the header or the information block, or the
// archive cut at any length: the archive is read right or refused, never
// read with members missing or moved.
TEST_F(ArchiveTest, EveryFlippedBitAndCutIsReadRightOrRefused) {
    const std::vector<ArchiveWriterEntry> tree = {
        {"BasicData/Game.dat", "game settings"}, {"BasicData/Sub/leaf.bin", RandomBytes(900, 3)},
        {"Picture/a.png", "png a"}, {"empty.dat", ""}, {"Map.mps", Compressible(3000, 4)}, {"Empty/", ""}};
    // In the plain image a flipped bit reaches one stored field directly. In the packed one it
    // goes through unscrambling and decoding first, so the damage may spread or stop the decoder.
    ArchiveWriterOptions plainInfo, packed;
    plainInfo.InfoPlain = true;
    plainInfo.Scramble = false;
    packed.LZ = packed.Huffman = true;
    packed.HuffmanSpan = 1;
    for (const ArchiveWriterOptions& options : {plainInfo, packed}) {
        SCOPED_TRACE(options.InfoPlain ? "plain information block" : "packed and scrambled");
        const std::string good = ArchiveWriter_Build(tree, options);
        uint64_t infoOffset;
        // Read straight from the file bytes for both option sets, since the header is stored plain
        // even when the rest is scrambled.
        std::memcpy(&infoOffset, good.data() + 16, 8);
        std::vector<std::string> whole;
        {
            std::string image = good;
            ArchivePtr archive = NewArchive();
            ASSERT_EQ(Archive_OpenFromMemory(archive.get(), image.data(), image.size(), 1, 0, nullptr, nullptr), 0);
            whole = Everything(archive.get());
            // Five files and four directories: BasicData, its Sub, Picture and Empty.
            ASSERT_EQ(whole.size(), 9u);
        }
        int refused = 0, readRight = 0;
        auto check = [&](const std::string& image, const std::string& what) {
            ArchivePtr archive = NewArchive();
            // The 1 after the size makes the open work on its own copy, so the const image is not
            // written to.
            if (Archive_OpenFromMemory(archive.get(), const_cast<char*>(image.data()), image.size(), 1, 0, nullptr,
                                       nullptr) != 0) {
                ++refused;
                // Refused as damaged, or as no archive at all (its magic or version).
                const bool notAnArchive = image.size() < 4 || image.compare(0, 4, good, 0, 4) != 0;
                EXPECT_TRUE(archive->Damage != ARCHIVE_DAMAGE_NONE || notAnArchive || image.size() < 64) << what;
                return;
            }
            ++readRight;
            // A packed member whose sizes no longer fit its own stream is
            // refused when it is opened: damage reported, not read wrong.
            std::vector<std::string> found = Everything(archive.get());
            // Inside a lambda a failed ASSERT ends only this call, and the flips after it are
            // still tried.
            ASSERT_EQ(found.size(), whole.size()) << what;
            for (size_t i = 0; i < found.size(); ++i) {
                // Keeps the path and its "=". No path in the tree contains that sign, so the first
                // one found is the separator.
                const std::string name = whole[i].substr(0, whole[i].find('=') + 1);
                if (found[i] != name + "<missing>") {
                    EXPECT_EQ(found[i], whole[i]) << what;
                }
            }
        };
        std::vector<size_t> bytes;
        // Takes the 64 header bytes and then everything from the information block on. Member data
        // in between is left out: the format has no checksum for it, so a flipped bit there could
        // be read as changed content without notice.
        for (size_t at = 0; at < 64; ++at) bytes.push_back(at);
        for (size_t at = size_t(infoOffset); at < good.size(); ++at) bytes.push_back(at);
        TestLog log("archive-flips");
        for (size_t at : bytes)
            for (int bit = 0; bit < 8; ++bit) {
                std::string image = good;
                image[at] = char(image[at] ^ (1 << bit));
                check(image, "bit " + std::to_string(bit) + " of byte " + std::to_string(at));
            }
        // Runs from the empty image to one that lacks only its last byte.
        for (size_t length = 0; length < good.size(); ++length) check(good.substr(0, length), "cut at " + std::to_string(length));
        // Both outcomes occur: the header has bytes the reader never uses.
        EXPECT_GT(refused, 0);
        EXPECT_GT(readRight, 0);
    }
}

// The writer never makes a name the reader skips.
TEST_F(ArchiveTest, WriterRefusesEmptyAndDotNames) {
    // Each path has an empty, "." or ".." part at its start, middle or end, and the refused path
    // must be reported exactly as given.
    for (const char* path : {"/x.txt", "a//b", "a/./b", "../x", "a/..", "./"}) {
        std::string refused;
        EXPECT_TRUE(ArchiveWriter_Build({{"ok.txt", "1"}, {path, "2"}}, {}, &refused).empty()) << path;
        EXPECT_EQ(refused, path);
    }
    // A single "/" at the end marks a directory and makes no empty part, and "..x" is an ordinary
    // name that merely starts with dots.
    EXPECT_FALSE(ArchiveWriter_Build({{"a/b/", ""}, {"..x", "1"}}, {}).empty());
}

TEST_F(ArchiveTest, MemberStreamClampsReadsAndSeeks) {
    ArchiveWriterOptions options;
    options.LZ = true;
    const std::string data = Compressible(300, 7);
    // Positions count decoded bytes, so a packed member must behave exactly like a stored one.
    for (bool packed : {false, true}) {
        options.LZ = packed;
        std::string image = ArchiveWriter_Build({{"m.bin", data}}, options);
        ArchivePtr archive = NewArchive();
        ASSERT_EQ(Archive_OpenFromMemory(archive.get(), image.data(), image.size(), 0, 1, nullptr, nullptr), 0);
        ARCHIVE_STREAM stream;
        ASSERT_EQ(ArchiveStream_Initialize(&stream, archive.get(), "m.bin", 0), 0);
        // Origin 2 counts from the end: 300 - 10 = 290. The read of 100 then gets only the ten
        // bytes left.
        ArchiveStream_Seek(&stream, -10, 2);
        char buffer[100];
        EXPECT_EQ(ArchiveStream_Read(&stream, buffer, 100), 10u);
        EXPECT_EQ(std::string(buffer, 10), data.substr(290));
        EXPECT_EQ(ArchiveStream_Read(&stream, buffer, 100), 0u);
        // A read that meets the end sets the flag, and the seek below clears it again.
        EXPECT_EQ(stream.EndFlag, 1);
        ArchiveStream_Seek(&stream, 0, 0);
        EXPECT_EQ(stream.EndFlag, 0);
        EXPECT_EQ(ArchiveStream_Read(&stream, buffer, 5), 5u);
        // Origin 1 counts from the current position, which is 5 after the last read, giving 8.
        ArchiveStream_Seek(&stream, 3, 1);
        EXPECT_EQ(ArchiveStream_Tell(&stream), 8);
        EXPECT_EQ(ArchiveStream_Read(&stream, buffer, 4), 4u);
        EXPECT_EQ(std::string(buffer, 4), data.substr(8, 4));  // kept scrambled: descrambled on the way out
        // A target past the end is held at the size, 300, and is not an error.
        ArchiveStream_Seek(&stream, 1000, 0);
        EXPECT_EQ(ArchiveStream_Tell(&stream), 300);
        ArchiveStream_Terminate(&stream);
    }
}

TEST_F(ArchiveTest, SpanCodingPlacesTheEndsAndTheRawMiddle) {
    ArchiveWriterOptions options;
    options.Huffman = true;
    // The span counts units of 1,024 bytes at each end, so 2 * 4 * 1,024 bytes are coded. The two
    // ends are coded together and the middle follows them raw, so the reader has to put the second
    // 4,096 bytes back behind the middle.
    options.HuffmanSpan = 4;
    const std::string data = RandomBytes(20000, 8);
    std::string image = ArchiveWriter_Build({{"f", data}}, options);
    ArchivePtr archive = NewArchive();
    ASSERT_EQ(Archive_OpenFromMemory(archive.get(), image.data(), image.size(), 0, 0, nullptr, nullptr), 0);
    ARCHIVE_STREAM stream;
    ASSERT_EQ(ArchiveStream_Initialize(&stream, archive.get(), "f", 0), 0);
    // The coded part decodes to 8,192 bytes; 11,808 raw bytes follow it.
    const std::string coded(reinterpret_cast<char*>(archive->Image) + 64, size_t(stream.File.HuffmanSize));
    EXPECT_EQ(Archive_HuffmanDecode(coded.data(), coded.size(), nullptr, 0), 8192);
    std::string back(20000, '\0');
    EXPECT_EQ(ArchiveStream_Read(&stream, back.data(), back.size()), 20000u);
    EXPECT_EQ(back, data);
    ArchiveStream_Terminate(&stream);
}

// Damaged archives: each is refused, never read out of bounds.
TEST_F(ArchiveTest, DamagedArchivesAreRefused) {
    ArchiveWriterOptions packed;
    packed.LZ = packed.Huffman = true;
    const std::string good = ArchiveWriter_Build(SampleTree(), packed);
    ArchiveWriterOptions plainInfo;
    plainInfo.InfoPlain = true;
    plainInfo.Scramble = false;
    const std::string plain = ArchiveWriter_Build({{"a/b.txt", "hello"}}, plainInfo);

    // Takes the image by value, so the base stays whole for the next case, and writes the number
    // low byte first.
    auto put64 = [](std::string s, size_t at, uint64_t v) {
        for (int i = 0; i < 8; ++i) s[at + size_t(i)] = char(uint8_t(v >> (8 * i)));
        return s;
    };
    struct Case {
        const char* What;
        std::string Image;
        const char* Key;
    };
    // The version strings need their explicit length of 2, because the second byte is zero and
    // would end a plain literal. The offset 2^40 + 64 would pass for 64 if only its low 32 bits
    // were used. The table cases use the plain image, where 2^20 lies far outside the small block.
    std::vector<Case> refused = {
        {"wrong magic", "XV" + good.substr(2), nullptr},
        {"version 7", good.substr(0, 2) + std::string("\x07\x00", 2) + good.substr(4), nullptr},
        {"version 9", good.substr(0, 2) + std::string("\x09\x00", 2) + good.substr(4), nullptr},
        {"truncated header", good.substr(0, 40), nullptr},
        {"info block past the end", put64(good, 16, good.size() + 10), nullptr},
        {"info block offset with high bits", put64(good, 16, (uint64_t(1) << 40) | 64), nullptr},
        {"cut archive", good.substr(0, good.size() - 30), nullptr},
        {"wrong key", good, "WrongKey"},
        {"file table outside the block", put64(plain, 24, 1u << 20), nullptr},
        {"directory table outside the block", put64(plain, 32, 1u << 20), nullptr},
    };
    for (Case& c : refused) {
        ArchivePtr archive = NewArchive();
        EXPECT_EQ(Archive_OpenFromMemory(archive.get(), c.Image.data(), c.Image.size(), 0, 0, c.Key, nullptr), -1)
            << c.What;
        ArchivePtr copy = NewArchive();
        // The same refusal is expected when the open works on its own copy.
        EXPECT_EQ(Archive_OpenFromMemory(copy.get(), c.Image.data(), c.Image.size(), 1, 0, c.Key, nullptr), -1) << c.What;
    }
    // An absurd information size is refused before anything is allocated:
    // no failed allocation dumps the heaps into the log.
    TestLog log("archive-info-size");
    for (std::string image : {good, plain}) {
        const uint32_t absurd = 0xFFFFFFF0u;
        // Bytes 4 to 7 of the header state the size of the information block, here almost 4 GiB.
        std::memcpy(image.data() + 4, &absurd, 4);
        ArchivePtr archive = NewArchive();
        EXPECT_EQ(Archive_OpenFromMemory(archive.get(), image.data(), image.size(), 0, 0, nullptr, nullptr), -1);
    }
    EXPECT_EQ(log.Text().find("Alloc memory dump"), std::string::npos) << log.Text();
}

TEST_F(ArchiveTest, DamagedMembersAreRefused) {
    ArchiveWriterOptions options;
    options.Scramble = false;
    options.InfoPlain = true;
    options.LZ = true;
    const std::string data = Compressible(5000, 9);
    const std::string good = ArchiveWriter_Build({{"m", data}}, options);
    // The info block sits after the data; its first file record follows the name table.
    uint64_t fileTable;
    std::memcpy(&fileTable, good.data() + 24, 8);
    uint64_t infoOffset;
    std::memcpy(&infoOffset, good.data() + 16, 8);
    // The table offset counts from the information block, so both are added to reach the record in
    // the file.
    const size_t record = size_t(infoOffset + fileTable);
    auto withField = [&](int field, uint64_t value) {
        std::string s = good;
        // A record is a row of 8-byte fields. The cases below use 5 for the data position, 6 for
        // the decoded size and 7 for the packed size.
        std::memcpy(s.data() + record + size_t(field) * 8, &value, 8);
        return s;
    };
    std::string corruptStream = good;
    // Data starts at 64: eight bytes of sizes, the escape byte at 8, then the stream. Its first
    // item becomes a back reference while no output exists yet, so it points before the start
    // whatever its distance.
    corruptStream[64 + 9] = corruptStream[64 + 8];  // an escape where a literal was
    corruptStream[64 + 10] = char(0xFE);
    // Stored bytes that leave the data area refuse the archive at its open.
    const std::string cases[] = {
        withField(5, good.size()),           // data past the end
        withField(5, uint64_t(1) << 62),     // a 64-bit offset far past the end
        withField(6, uint64_t(1) << 40),     // an impossible decoded size
        withField(7, good.size()),           // packed size past the end
        withField(7, 20),                    // packed size short of the data area
    };
    for (const std::string& image : cases) {
        std::string copy = image;
        ArchivePtr archive = NewArchive();
        EXPECT_EQ(Archive_OpenFromMemory(archive.get(), copy.data(), copy.size(), 0, 0, nullptr, nullptr), -1);
        EXPECT_EQ(archive->Damage, ARCHIVE_DAMAGE_DATA_AREA);
    }
    // A damaged LZ stream in place: the format has no checksum, so this
    // shows only when the member is decoded.
    ArchivePtr archive = NewArchive();
    // The record's sizes are untouched, so the open succeeds; the refusal comes from the stream
    // below, which decodes the member.
    ASSERT_EQ(Archive_OpenFromMemory(archive.get(), corruptStream.data(), corruptStream.size(), 0, 0, nullptr, nullptr), 0);
    ARCHIVE_STREAM stream;
    EXPECT_EQ(ArchiveStream_Initialize(&stream, archive.get(), "m", 0), -1);
}


// In UTF-16 (1200 and 1201) a letter such as "b" has a zero byte, so a walk byte by byte would
// take the path to end within its first letter. Separators, dots and letter case must be handled
// by whole characters.
TEST_F(ArchiveTest, WideCodePagesWalkDirectoriesByCharacter) {
    const auto folder = TestPlatform_MakeTempDirectory("archive-wide");
    for (uint32_t codePage : {1200u, 1201u, 32766u, 32767u}) {
        SCOPED_TRACE(codePage);
        ArchiveWriterOptions options;
        options.CodePage = codePage;
        const std::string image = ArchiveWriter_Build({{"Bild/abc.txt", "x"}}, options);
        const auto path = folder / "wide.tva";
        // The same file is written again for each code page. That works because the archive of the
        // previous pass was closed when its pointer went out of scope.
        std::ofstream(path, std::ios::binary).write(image.data(), std::streamsize(image.size()));
        ArchivePtr archive = NewArchive();
        ASSERT_EQ(Archive_OpenFromFile(archive.get(), path.u16string().c_str(), nullptr), 0);
        auto text = [&](const char* utf8) {
            // The zero fill leaves an end mark wide enough for any of these pages behind the
            // converted text. Ten characters, the longest text used, take at most 40 of the 64
            // bytes.
            std::string converted(64, '\0');
            String_Convert(utf8, -1, CHAR_CODE_UTF8, converted.data(), converted.size(), int(codePage));
            return converted;
        };
        // The directory is stored as "Bild", so this also shows that letter case is ignored in the
        // wide pages.
        ASSERT_EQ(Archive_ChangeDirectory(archive.get(), text("bild").c_str(), 1, nullptr), 0);
        EXPECT_NE(archive->CurrentDir, 0u);
        EXPECT_EQ(Archive_ChangeDirectory(archive.get(), text(".").c_str(), 1, nullptr), 0);
        EXPECT_NE(archive->CurrentDir, 0u);
        EXPECT_EQ(Archive_ChangeDirectory(archive.get(), text("..").c_str(), 1, nullptr), 0);
        EXPECT_EQ(archive->CurrentDir, 0u);
        EXPECT_EQ(Archive_ChangeDirectory(archive.get(), text("..").c_str(), 1, nullptr), -1);
        FIND_INFO info;
        ARCHIVE_FIND* find = Archive_FindFirst(archive.get(), text("Bild/ABC.*").c_str(), &info);
        ASSERT_NE(find, nullptr);
        // The name comes back as UTF-16 in its written case, whatever the archive's code page and
        // however the pattern was spelled.
        EXPECT_EQ(std::u16string(info.Name), u"abc.txt");
        Archive_FindClose(find);
    }
}

}  // namespace

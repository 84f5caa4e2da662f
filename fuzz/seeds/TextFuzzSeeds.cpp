// Writes the seed inputs of the text fuzz targets into <folder>/<target>/:
// author texts with every kind of escape, expanded texts with their codes,
// older two-byte codes and damaged codes.
//   TextFuzzSeeds <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "message/TextControlCodes.h"

namespace {

// Files are numbered by list position, so inserting a seed renames those after it. Binary mode
// keeps line ends and control bytes exactly as given.
void Write(const std::filesystem::path& folder, const std::vector<std::string>& seeds) {
    std::filesystem::create_directories(folder);
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::ofstream(folder / ("seed" + std::to_string(i)), std::ios::binary) << seeds[i];
    }
}

// Appending value by value keeps zero bytes, which would end a string built from a plain literal.
// Taking int lets values above 127, such as 0x90, be listed without a narrowing error.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += char(v);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: TextFuzzSeeds <folder>\n");
        return 1;
    }
    const std::filesystem::path root = argv[1];
    // The text before the last leaves its brackets open, so that argument parsing meets the end of
    // the text.
    const std::vector<std::string> authored = {
        "Hello \\c[2]world\\c[0]!\n\\i[3] icon \\Eedge\\N\n\\r[ab,xy]z \\f[20]Big\\f[16]\n<R>\\sh+shadow",
        "\\v[\\v[3]] \\s[1] \\self[2] \\cself[5] \\sys[12] \\sysS[3] \\pic[1]",
        "\\udb[0] \\cdb[1:2] \\sdb[3:4:5] \\udb[0:10000:0] \\v3[7]",
        "@12\nHello\\. wait\\! key\\^",
        "\\sp[0]fast\\sp[120]\\>instant\\<\\-[3]tight\\space[-20]\nnext",
        "\\mx[10]\\my[-4]\\ax[30]\\ay[2]\\bx[12]\\f+[4]\\font[2]\\A+\\A-",
        "\\img[pic.png]\\imgS[a\\\\b.png]\\isize[50]\\iS[2]\\cE[3]\\cS[4]\\wE[2]",
        "<L>left\n<C>centre\n<R>right\\\\ back\\x\r\n",
        "\\c[3 \\v[1 \\udb[2:3 \\i[",
        MakeTextCode(TEXTCODE_R) + "\xE6\xBC\xA2\xE5\xAD\x97,\xE3\x81\x8B\xE3\x82\x93\xE3\x81\x98]",
    };
    std::vector<std::string> expand;
    // FuzzTextExpand reads its first byte as mode flags, so each text gets a different one. The
    // second gets 37 (0x25): value-only expansion, data version 220 and choice mode.
    for (size_t i = 0; i < authored.size(); ++i) expand.push_back(std::string(1, char(i * 37)) + authored[i]);
    // 0x20 sets choice mode alone, here with an empty line between two choices.
    expand.push_back(std::string(1, char(0x20)) + "a\n\nc\n");
    // The leading 0x0C selects data version 10000 and a choice count of 12; the raw codes, a zero
    // byte among them, follow it.
    expand.push_back(Bytes({0x0C, 1, 0, 'a', 1, 0x90, 'b', 1, 9, 2, 'x', 1, 6, 2, 14}));
    Write(root / "FuzzTextExpand", expand);

    // No mode byte is put before these, unlike the list above. They mix codes from MakeTextCode
    // with hand-written bytes, some cut off in the middle of a code.
    std::vector<std::string> codes = {
        "plain", "\\c[1]<R>",
        "a" + MakeTextCode(TEXTCODE_LEFT) + "b" + MakeTextCode(TEXTCODE_I, 3) + MakeTextCode(TEXTCODE_C, 12),
        Bytes({1, 2, 14, 14, 26, 1, 'b', 1, 0x14, 1, 0x05, 1, 0x1F, 14, 14, 19}),
        Bytes({1, 1, 1, 2, 14, 14, 14, 1, 1, 0x08}),
        MakeTextCode(TEXTCODE_CARET) + MakeTextCode(TEXTCODE_M, 5) + MakeTextCode(TEXTCODE_RIGHT) +
            MakeTextCode(TEXTCODE_BACKSLASH) + "dir",
        Bytes({1, 0, 1, 0x90, 1, 2, 0x7F, 1, 9, 2}),
    };
    Write(root / "FuzzTextCodes", codes);
    return 0;
}

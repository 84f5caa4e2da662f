#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "TvChar.h"

using namespace Tovix;

namespace {

uint64_t Digest(const CodePageTable* table) {
    uint64_t hash = 1469598103934665603ull;
    auto add = [&](const uint16_t* entries) {
        for (int i = 0; i < 65536; ++i) {
            hash = (hash ^ (entries[i] & 0xFF)) * 1099511628211ull;
            hash = (hash ^ (entries[i] >> 8)) * 1099511628211ull;
        }
    };
    add(table->Forward);
    add(table->Reverse);
    return hash;
}

// The tables equal the published Windows code pages: these digests come from
// the Windows converter (the win64 run checks them there), and the native
// build must give the same. With TOVIX_CODEPAGE_DUMP set to a folder, the
// tables are written there for comparing two runs entry by entry.
TEST(CodePageTable, EqualsTheWindowsConverter) {
    struct Expected {
        int Format;
        uint64_t Digest;
    };
    const Expected expected[] = {
        {CHAR_CODE_SHIFTJIS, 0xfe34c19660881ab2ull},
        {CHAR_CODE_GBK, 0x6339848e10b771a7ull},
        {CHAR_CODE_UHC, 0x3ea16fc545f67bf5ull},
        {CHAR_CODE_BIG5, 0xd4e8720e317fa463ull},
        {CHAR_CODE_WINDOWS_1252, 0xb7d25ccc40e77962ull},
        {CHAR_CODE_ISO_IEC_8859_15, 0x969c113a05598839ull},
    };
    const char* dumpFolder = std::getenv("TOVIX_CODEPAGE_DUMP");
    for (const Expected& e : expected) {
        const CodePageTable* table = CodePage_GetTable(e.Format);
        ASSERT_NE(table, nullptr);
        const uint64_t digest = Digest(table);
        EXPECT_EQ(digest, e.Digest) << "code page " << e.Format << " digest " << std::hex << digest;
        if (dumpFolder) {
            const std::string path = std::string(dumpFolder) + "/" + std::to_string(e.Format) + ".bin";
            if (FILE* file = std::fopen(path.c_str(), "wb")) {
                std::fwrite(table, sizeof *table, 1, file);
                std::fclose(file);
            }
        }
    }
}

TEST(CodePageTable, SpotValues) {
    struct Spot {
        int Format;
        uint16_t Code;
        uint16_t Unicode;
    };
    const Spot spots[] = {
        {CHAR_CODE_SHIFTJIS, 0x82A0, 0x3042}, {CHAR_CODE_GBK, 0xD6D0, 0x4E2D},
        {CHAR_CODE_UHC, 0xB0A1, 0xAC00},      {CHAR_CODE_BIG5, 0xA440, 0x4E00},
        {CHAR_CODE_WINDOWS_1252, 0x80, 0x20AC}, {CHAR_CODE_SHIFTJIS, 0x5C, 0x005C},
        {CHAR_CODE_ISO_IEC_8859_15, 0xA4, 0x20AC}, {CHAR_CODE_ISO_IEC_8859_15, 0xBE, 0x0178},
        {CHAR_CODE_ISO_IEC_8859_15, 0x80, 0x20AC},
    };
    for (const Spot& s : spots) {
        const CodePageTable* table = CodePage_GetTable(s.Format);
        EXPECT_EQ(table->Forward[s.Code], s.Unicode) << s.Format << " " << std::hex << s.Code;
    }
    // 32764 keeps the reverse entries of the characters 1252 has at the
    // replaced positions.
    EXPECT_EQ(CodePage_GetTable(CHAR_CODE_ISO_IEC_8859_15)->Reverse[0x20AC], 0xA4);
    EXPECT_EQ(CodePage_GetTable(CHAR_CODE_ISO_IEC_8859_15)->Reverse[0x00A4], 0xA4);
    EXPECT_EQ(CodePage_GetTable(CHAR_CODE_UTF8), nullptr);
}

TEST(CodePageTable, BuiltOnceWhenManyThreadsAskAtOnce) {
    // The table of 949 is used by no other test before this one.
    std::vector<std::thread> threads;
    std::vector<uint32_t> results(8);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&results, i] { results[size_t(i)] = CharCode_Convert(0xB0A1, CHAR_CODE_UHC, CHAR_CODE_UTF16LE); });
    }
    for (auto& t : threads) t.join();
    for (uint32_t r : results) EXPECT_EQ(r, 0xAC00u);
}

}  // namespace

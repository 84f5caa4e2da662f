/*
 * Writes small headers to a temporary Data.zelk and checks how ProbeDataArchive classifies them,
 * then tries paths with no such file, where a folder of the same name without the extension gives
 * a result of its own.
 */
#include "startup/DataArchiveProbe.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Support/TestPlatform.h"
#include "TvChar.h"

using Tovix::CHAR_CODE_UTF8;

namespace {

// The numbers are stored low byte first and the other bytes stay zero. A code sits in the upper
// half of the value at offset 44, so 300 << 16 | 5 still counts as 300.
std::string Header(uint16_t signature, uint16_t version, uint32_t at44) {
    std::string header(64, '\0');
    header[0] = char(signature & 0xFF);
    header[1] = char(signature >> 8);
    header[2] = char(version & 0xFF);
    header[3] = char(version >> 8);
    for (int i = 0; i < 4; ++i) header[size_t(44 + i)] = char(uint8_t(at44 >> (8 * i)));
    return header;
}

TEST(DataArchiveProbeTest, ClassifiesHeadersAndFolders) {
    Base_SetCharCodeFormat(CHAR_CODE_UTF8);
    const auto folder = TestPlatform_MakeTempDirectory("probe");
    const struct {
        const char* What;
        std::string Bytes;
        int Result;
    } cases[] = {
        {"not an archive", "PK" + std::string(62, '\0'), PROBE_NOT_ARCHIVE},
        {"version 7", Header(0x5654, 7, 0), PROBE_OLD_VERSION},
        {"code 0", Header(0x5654, 8, 0), PROBE_CODE_0},
        {"code 300, low half 5", Header(0x5654, 8, 300u << 16 | 5), PROBE_CODE_300},
        {"code 314", Header(0x5654, 8, 314u << 16), PROBE_CODE_314},
        {"code 1000", Header(0x5654, 8, 1000u << 16), PROBE_CODE_1000},
        {"code 7", Header(0x5654, 8, 7u << 16), PROBE_NEWER_TOOL},
        {"short file", Header(0x5654, 8, 0).substr(0, 63), PROBE_NOT_ARCHIVE},
    };
    for (const auto& c : cases) {
        const auto path = folder / "Data.zelk";
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before the probe opens the file.
        std::ofstream(path, std::ios::binary).write(c.Bytes.data(), std::streamsize(c.Bytes.size()));
        EXPECT_EQ(ProbeDataArchive(path.string().c_str()), c.Result) << c.What;
    }
    std::filesystem::create_directories(folder / "My.Game" / "Data");
    // The dot in My.Game shows that only the file's own extension is dropped.
    EXPECT_EQ(ProbeDataArchive((folder / "My.Game" / "Data.zelk").string().c_str()), PROBE_FOLDER);
    EXPECT_EQ(ProbeDataArchive((folder / "My.Game" / "None.zelk").string().c_str()), PROBE_NOTHING);
}

}  // namespace

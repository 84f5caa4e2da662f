// The container checksum against a reading of it that is not ours: Windows
// refuses a shader whose checksum is wrong, and Wine does not check it, so a
// slip in our checksum would pass every test here and fail on every real
// system. Debian's vkd3d-compiler checks the checksum of the containers it
// reads; it must accept ours and refuse one with a changed checksum word.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DxbcContainer.h"
#include "ShaderArchiveBuild.h"
#include "ShaderFamilies.h"
#include "Support/TestPlatform.h"
#include "TvShaderArchive.h"
#include "TvShaderCodeBuiltIn.inc"

using namespace TovixTools;
using namespace Tovix;

namespace {

constexpr const char* CHECKING_COMPILER = "vkd3d-compiler";
constexpr const char* CHECKSUM_REFUSAL = "Invalid DXBC checksum";
constexpr const char* CONTAINER_MARK = "== next container";

bool CheckingCompilerFound() {
    return std::system((std::string("command -v ") + CHECKING_COMPILER + " >/dev/null 2>&1").c_str()) == 0;
}

// What the checking compiler says of each container (its messages only:
// it may not translate every shader, and only the checksum is asked about).
// One shell runs them all: a fork of this large program per container
// would cost more than the checks.
std::vector<std::string> CheckingCompilerSays(const std::vector<std::string>& blobs) {
    const std::filesystem::path folder = TestPlatform_MakeTempDirectory("dxbc-check");
    for (size_t i = 0; i < blobs.size(); ++i) {
        std::ofstream(folder / std::to_string(i), std::ios::binary) << blobs[i];
    }
    const std::string command = "cd " + folder.string() + " && i=0; while [ -f $i ]; do echo '" +
                                CONTAINER_MARK + "'; " + CHECKING_COMPILER +
                                " -x dxbc-tpf -b spirv-binary -o /dev/null $i 2>&1; i=$((i + 1)); done";
    std::vector<std::string> said;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            if (std::string(buffer) == std::string(CONTAINER_MARK) + "\n") {
                said.emplace_back();
            } else if (!said.empty()) {
                said.back() += buffer;
            }
        }
        pclose(pipe);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return said;
}

std::vector<std::string> ContainersToCheck() {
    const std::string image = ShaderArchive_UnpackText(ShaderCodeD3D11Base);
    std::vector<std::string> blobs =
        ShaderArchive_Entries(image, SHADER_D3D11_BASE_COUNT, 2 * SHADER_D3D11_BASE_COUNT);
    // Tails on either side of the checksum's block boundaries as well.
    for (size_t dataBytes : {0u, 20u, 24u, 28u, 32u, 36u, 40u, 44u, 100u}) {
        blobs.push_back(Dxbc_Build({{DXBC_CHUNK_SHDR, std::string(dataBytes, 'x')}}));
    }
    return blobs;
}

}  // namespace

TEST(ShaderChecksumCrossCheck, TheCheckingCompilerAcceptsOurChecksumsAndRefusesAChangedOne) {
    if (!CheckingCompilerFound()) GTEST_SKIP() << CHECKING_COMPILER << " is not installed (tools/setup.sh installs it)";
    std::vector<std::string> blobs = ContainersToCheck();
    ASSERT_GT(blobs.size(), size_t(SHADER_D3D11_BASE_COUNT));
    std::string changed = blobs.front();
    changed[DXBC_CHECKSUM_OFFSET] ^= 1;
    blobs.push_back(changed);
    const std::vector<std::string> said = CheckingCompilerSays(blobs);
    ASSERT_EQ(said.size(), blobs.size());
    for (size_t i = 0; i + 1 < said.size(); ++i) {
        EXPECT_EQ(said[i].find(CHECKSUM_REFUSAL), std::string::npos) << "container " << i << ": " << said[i];
    }
    EXPECT_NE(said.back().find(CHECKSUM_REFUSAL), std::string::npos) << said.back();
}

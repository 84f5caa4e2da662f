// Writes the seed inputs of FuzzCompiledAgreement into
// <folder>/FuzzCompiledAgreement/: bytes from a fixed generator, short and
// long, so that the lists start with every command family and some use
// their whole length.
//   AgreementFuzzSeeds <folder>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: AgreementFuzzSeeds <folder>\n");
        return 1;
    }
    constexpr int SEED_COUNT = 48;
    constexpr size_t SHORTEST = 32;
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "FuzzCompiledAgreement";
    std::filesystem::create_directories(folder);
    std::mt19937 random(31);
    for (int n = 0; n < SEED_COUNT; ++n) {
        std::vector<char> bytes(SHORTEST << (n % 6));
        for (char& byte : bytes) byte = char(random());
        std::ofstream out(folder / ("seed" + std::to_string(n)), std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) return 1;
    }
    return 0;
}

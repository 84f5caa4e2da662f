// A key file as the archive tool writes it beside a game's archives:
// scrambled with the data files' generator, the key spread over its area.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/GameDataLocator.h"

inline std::string TestKeyFile(const std::string& key, int extensionIndex, uint8_t seed, uint8_t check = 149) {
    std::vector<uint8_t> data(KEY_FILE_BYTES, 0x33);
    data[2] = uint8_t(extensionIndex);
    data[4] = seed;
    data[19] = uint8_t(key.size());
    if (!key.empty()) {
        for (size_t k = 0; k < key.size(); ++k) data[30 + k * (22705 / key.size())] = uint8_t(key[k]);
    }
    uint32_t state = seed;
    for (int i = 20; i < 23735; ++i) {
        state = state * 214013u + 2531011u;
        data[size_t(i)] ^= uint8_t(((state >> 16) & 0x7FFF) >> 12);
    }
    data[23735] = check;
    return std::string(data.begin(), data.end());
}

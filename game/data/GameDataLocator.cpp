/*
 * Tries up to forty file names beside the game in a fixed order, loads the first that opens, and
 * takes a key text and an archive extension out of it. The bytes at offsets 2, 4 and 19 are read
 * as stored and give the extension's index, the generator's seed and the key's length; the key's
 * characters lie in the scrambled part. So the descrambling must run before the key is gathered.
 * The first file found decides: when it is malformed, later names are not tried.
 */
#include "data/GameDataLocator.h"

#include <cstdint>
#include <vector>

#include "TvChar.h"
#include "TvFile.h"
#include "data/DataFile.h"

using namespace Tovix;

namespace {

constexpr const char* BaseNames[] = {"Game", "List", "Data2", "GameFile", "BasicData2"};
constexpr const char* Extensions[] = {".zelk", ".data", ".pak", ".bin", ".assets", ".content", ".res", ".resource"};
constexpr int EXTENSION_COUNT = 8;
constexpr int CANDIDATE_COUNT = 40;
constexpr size_t FOLDER_BYTES = 50;
constexpr int SCRAMBLE_START = 20;
constexpr int CHECK_OFFSET = 23735;
constexpr int KEY_START = 30;
constexpr int KEY_SPAN = 22705;
constexpr uint8_t CHECK_BYTE = 149;

std::u16string ToWide(const std::string& text) {
    // UTF-16 needs no more units than UTF-8 has bytes, so the text fits, and the zero-filled spare
    // units end it.
    std::vector<char16_t> buffer(text.size() + 8);
    String_Convert(text.c_str(), -1, CHAR_CODE_UTF8, buffer.data(), buffer.size() * 2, CHAR_CODE_UTF16LE);
    return buffer.data();
}

bool ReadWhole(const std::u16string& path, std::vector<uint8_t>* data) {
    const FILE_STREAM stream = PlainStream_Open(path.c_str(), 0, 1, 0);
    if (stream == 0) return false;
    PlainStream_Seek(stream, 0, 2);
    data->resize(size_t(PlainStream_Tell(stream)));
    PlainStream_Seek(stream, 0, 0);
    // A read shorter than the measured size counts as a failure.
    const bool ok = PlainStream_Read(data->data(), 1, data->size(), stream) == data->size();
    PlainStream_Close(stream);
    return ok;
}

}  // namespace

std::string KeyFileCandidateName(int index) {
    // Extensions change fastest: index 10 gives name 1 and extension 2, "List.pak".
    return std::string(BaseNames[index / EXTENSION_COUNT]) + Extensions[index % EXTENSION_COUNT];
}

std::string LocateGameData(const std::string& folder, int mode, std::string* extension) {
    std::string prefix;
    if (mode == -1) prefix = folder.substr(0, FOLDER_BYTES);
    else if (mode == 0) prefix = (folder.empty() ? folder : folder.substr(0, folder.size() - 1)) + "\\";
    else return {};

    // The first candidate that exists; without one the last is tried (and fails).
    std::u16string path;
    for (int i = 0; i < CANDIDATE_COUNT; ++i) {
        path = ToWide(prefix + KeyFileCandidateName(i));
        const FILE_STREAM probe = PlainStream_Open(path.c_str(), 0, 1, 0);
        if (probe != 0) {
            PlainStream_Close(probe);
            break;
        }
    }
    std::vector<uint8_t> data;
    if (!ReadWhole(path, &data)) return {};
    // A short file, a key length out of 1-127 or an unknown extension is a
    // malformed key file: no key.
    if (data.size() < size_t(KEY_FILE_BYTES)) return {};
    Game_ScrambleGenerator generator;
    generator.Seed(data[4]);
    // The generator gives one value per byte in sequence, so no byte of the range may be skipped
    // or visited twice. The check byte lies just past the range and is compared as stored.
    for (int i = SCRAMBLE_START; i < CHECK_OFFSET; ++i) data[size_t(i)] ^= generator.NextXor();
    const int length = data[19];
    if (data[CHECK_OFFSET] != CHECK_BYTE || length < 1 || length > 127 || data[2] >= EXTENSION_COUNT) return {};
    std::string key;
    // The characters are spread evenly: a length of 10 gives a stride of 2270 and offsets 30, 2300
    // and on to 20460. The last offset stays below KEY_START + KEY_SPAN, so inside the smallest
    // accepted file.
    const int stride = KEY_SPAN / length;
    for (int k = 0; k < length; ++k) key.push_back(char(data[size_t(KEY_START + k * stride)]));
    *extension = Extensions[data[2]];
    return key;
}

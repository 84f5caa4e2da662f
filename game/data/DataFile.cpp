#include "data/DataFile.h"

#include <bit>
#include <cstring>
#include <string>

#include "TvFile.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "startup/GameText.h"

using namespace Tovix;

const Game_DataFileHeaderLayout DataFileHeaderTable[DATA_FILE_KIND_COUNT] = {
    {10, {1, 4, 5, 7}, 8, 'M', {0, 8, 6}, -1, 9},            // Game.dat
    {10, {1, 4, 5, 7}, 8, 'M', {0, 3, 9}, 2, 6},             // TileSetData.dat
    {10, {1, 4, 5, 7}, 8, 'C', {0, 3, 9}, 2, 6},             // CommonEvent.dat
    {10, {1, 4, 5, 7}, 8, 'M', {0, 3, 9}, 2, 6},             // database files
    {20, {10, 11, 12, 13}, 14, 'M', {0, 3, 9}, 2, 16},       // map files
    {20, {-1, -1, -1, -1}, -1, 0, {0, 3, 9}, 2, 6},          // save files: never plain
};

Game_DataFileCursor DataFileCursor;

namespace {

constexpr char HeaderLetters[4] = {'Z', 'E', 'L', 'K'};
// ".broken" and then up to this many "x": a file in an archive or a
// read-only folder cannot be renamed at all, so the attempts are bounded.
constexpr int RENAME_ATTEMPTS = 8;

// The generator's draws are one serial chain; running it as interleaved
// lanes, each jumping ahead by the lane count, lets the draws overlap while
// giving every byte the same XOR value as the plain sequence.
void XorPass(uint8_t* buffer, int32_t start, int32_t end, uint8_t seed, int32_t step) {
    if (end <= start) return;
    constexpr int32_t LANES = 8;
    Game_ScrambleGenerator generator;
    generator.Seed(seed);
    uint32_t lanes[LANES];
    for (uint32_t& lane : lanes) {
        generator.Draw();
        lane = generator.State;
    }
    // State after LANES more draws: jumpMultiplier * state + jumpIncrement;
    // a draw's XOR value, (State >> 16 & 0x7FFF) >> 12, is bits 28-30.
    uint32_t jumpMultiplier = 1;
    uint32_t jumpIncrement = 0;
    for (int32_t i = 0; i < LANES; ++i) {
        jumpMultiplier *= Game_ScrambleGenerator::MULTIPLIER;
        jumpIncrement = jumpIncrement * Game_ScrambleGenerator::MULTIPLIER + Game_ScrambleGenerator::INCREMENT;
    }
    const int64_t count = (int64_t(end) - start + step - 1) / step;
    uint8_t* at = buffer + start;
    int64_t n = 0;
    for (; n + LANES <= count; n += LANES) {
        for (int32_t i = 0; i < LANES; ++i) {
            at[(n + i) * step] ^= uint8_t(lanes[i] >> 28 & 7);
            lanes[i] = lanes[i] * jumpMultiplier + jumpIncrement;
        }
    }
    for (int32_t i = 0; n < count; ++n, ++i) at[n * step] ^= uint8_t(lanes[i] >> 28 & 7);
}

// Renames the damaged file out of the way, reports it and ends the process.
void FailDamagedFile(const char* fileName) {
    std::string newName = std::string(fileName) + ".broken";
    bool renamed = false;
    for (int attempt = 0; attempt < RENAME_ATTEMPTS && !renamed; ++attempt) {
        renamed = RenameGameFile(fileName, newName.c_str());
        if (!renamed) newName += "x";
    }
    std::string text(LookupMessageText(u"ファイル %s が改竄されたか、破損している可能性があります。\nファイル名を変更しました。"));
    // Without a rename only the first sentence, the damage, holds.
    if (!renamed && text.find('\n') != std::string::npos) text.erase(text.find('\n'));
    ShowErrorWindow(FillMessage(text.c_str(), {fileName}).c_str(), "", "");
    EndGameProcess(1);
}

}  // namespace

uint8_t DataFileByteSum(const uint8_t* buffer, int32_t start, int32_t end) {
    // A wide sum wraps to the same low byte and lets the loop vectorise.
    uint32_t sum = 0;
    for (int32_t at = start; at < end; ++at) sum += buffer[at];
    return uint8_t(sum);
}

bool UnscrambleDataFile(uint8_t* buffer, int32_t start, int32_t end, int32_t seedCount, const uint8_t* seeds,
                        int32_t mode, uint8_t* checksum, const char* fileName) {
    if (seedCount >= 1) {
        bool anySeed = false;
        for (int32_t i = 0; i < seedCount && i < 3; ++i) anySeed = anySeed || seeds[i] != 0;
        if (!anySeed) return true;
    }
    if (mode < 0) *checksum = DataFileByteSum(buffer, start, end);
    if (seedCount >= 1) XorPass(buffer, start, end, seeds[0], 1);
    if (seedCount >= 2) XorPass(buffer, start, end, seeds[1], 2);
    if (seedCount >= 3) XorPass(buffer, start, end, seeds[2], 5);
    if (mode > 0 && DataFileByteSum(buffer, start, end) != *checksum) {
        FailDamagedFile(fileName);
        return false;
    }
    return true;
}

bool Game_DataFileCursor::Load(const char* path) {
    Release();
    const int64_t size = File_GetSize(path);
    if (size < 0 || size > INT32_MAX) return false;
    const HANDLE_ID handle = File_OpenRead(path, 0);
    if (handle == 0) return false;
    // Every byte is read over at once: only the final zero needs setting.
    buffer_ = static_cast<uint8_t*>(Memory_Alloc(size_t(size) + 1, __FILE__, __LINE__));
    size_ = int32_t(size);
    if (buffer_ != nullptr) buffer_[size] = 0;
    const bool read = buffer_ != nullptr && File_Read(buffer_, size, handle) == size;
    File_Close(handle);
    if (!read) {
        Log_AddFormatUTF16(u"データファイルを読み込めませんでした\n");
        Release();
    }
    return read;
}

void Game_DataFileCursor::Assign(const uint8_t* data, size_t size) {
    Release();
    if (size > size_t(INT32_MAX)) size = 0;
    buffer_ = static_cast<uint8_t*>(Memory_Alloc(size + 1, __FILE__, __LINE__));
    if (buffer_ == nullptr) return;
    size_ = int32_t(size);
    if (size > 0) std::memcpy(buffer_, data, size);
    buffer_[size] = 0;
}

void Game_DataFileCursor::Release() {
    if (buffer_ != nullptr) Memory_Free(buffer_);
    buffer_ = nullptr;
    size_ = 0;
    Position = 0;
    Failed = false;
}

bool Game_DataFileCursor::ReadHeader(Game_DataFileKind kind) {
    const Game_DataFileHeaderLayout& layout = DataFileHeaderTable[kind];
    Kind = kind;
    Failed = false;
    if (size_ < layout.Length) {
        Failed = true;
        return false;
    }
    bool plain = layout.KindOffset >= 0 && buffer_[layout.KindOffset] == uint8_t(layout.KindLetter);
    for (int i = 0; i < 4; ++i) {
        plain = plain && layout.LetterOffsets[i] >= 0 && buffer_[layout.LetterOffsets[i]] == uint8_t(HeaderLetters[i]);
    }
    for (int i = 0; i < 3; ++i) Seeds[i] = buffer_[layout.SeedOffsets[i]];
    Utf8Flag = buffer_[layout.Utf8Offset] == 'U' ? 1 : 0;
    if (plain) Seeds[0] = Seeds[1] = Seeds[2] = 0;
    else UnscrambleDataFile(buffer_, layout.Length, size_, 3, Seeds, 0, nullptr, "");
    Position = layout.Length;
    return true;
}

bool Game_DataFileCursor::VerifyChecksum(const char* fileName) {
    const Game_DataFileHeaderLayout& layout = DataFileHeaderTable[Kind];
    if (layout.ChecksumOffset < 0 || (Seeds[0] == 0 && Seeds[1] == 0 && Seeds[2] == 0)) return true;
    return UnscrambleDataFile(buffer_, layout.Length, Position, 0, Seeds, 1, &buffer_[layout.ChecksumOffset], fileName);
}

bool Game_DataFileCursor::Take(int32_t bytes) {
    if (Failed || bytes < 0 || bytes > size_ - Position) {
        Failed = true;
        return false;
    }
    return true;
}

int32_t Game_DataFileCursor::ReadInt32() {
    if (!Take(4)) return 0;
    const uint8_t* at = buffer_ + Position;
    Position += 4;
    return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}

int16_t Game_DataFileCursor::ReadInt16() {
    if (!Take(2)) return 0;
    const uint8_t* at = buffer_ + Position;
    Position += 2;
    return int16_t(uint16_t(at[0] | at[1] << 8));
}

uint8_t Game_DataFileCursor::ReadByte() {
    if (!Take(1)) return 0;
    return buffer_[Position++];
}

std::string Game_DataFileCursor::ReadText(int32_t maxBytes, bool keepCodes) {
    const int32_t start = Position;
    const int32_t count = ReadInt32();
    if (Failed) return {};
    if (count < 0 || count > maxBytes || !Take(count)) {
        Position = start;
        Failed = true;
        return {};
    }
    const char* bytes = reinterpret_cast<const char*>(buffer_ + Position);
    Position += count;
    const std::string text(bytes, strnlen(bytes, size_t(count)));
    if (Utf8Flag != 0) return text;
    return keepCodes ? CodePageToUtf8KeepCodes(text.c_str(), GameLocale()) : CodePageToUtf8(text.c_str(), nullptr, GameLocale());
}

bool Game_DataFileCursor::ReadInt32Run(int32_t* values, int32_t count) {
    if (count < 0 || count > INT32_MAX / 4 || !Take(count * 4)) {
        Failed = true;
        return false;
    }
    const uint8_t* at = buffer_ + Position;
    if constexpr (std::endian::native == std::endian::little) {
        if (count > 0) std::memcpy(values, at, size_t(count) * 4);
    } else {
        for (int32_t i = 0; i < count; ++i, at += 4) {
            values[i] = int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
        }
    }
    Position += count * 4;
    return true;
}

bool Game_DataFileCursor::ReadBytes(uint8_t* bytes, int32_t count) {
    if (!Take(count)) return false;
    if (count > 0) std::memcpy(bytes, buffer_ + Position, size_t(count));
    Position += count;
    return true;
}

void Game_DataFileCursor::Skip(int64_t count) {
    if (count < 0 || count > Remaining()) {
        Failed = true;
        return;
    }
    Position += int32_t(count);
}

bool Game_DataFileCursor::CanHold(int64_t count, int64_t itemBytes) {
    if (Failed || count < 0 || count * itemBytes > Remaining()) {
        Failed = true;
        return false;
    }
    return true;
}

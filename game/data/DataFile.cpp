#include "data/DataFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "TvFile.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "data/DataFileScramble.h"
#include "data/DatabaseTexts.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "common/GameText.h"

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

// The text of a stored text before its first zero byte. Most texts are
// short: a few block compares cost less than the library call there.
// `readableBytes` may be read from `text` on (the buffer's end): a block is
// compared only while it lies whole within them, the rest byte by byte.
size_t StoredTextLength(const char* text, int32_t storedBytes, int64_t readableBytes) {
    constexpr int32_t WIDE_SCAN_MAX_BYTES = 128;
    if (storedBytes > WIDE_SCAN_MAX_BYTES) return strnlen(text, size_t(storedBytes));
    int32_t at = 0;
    for (; at < storedBytes && readableBytes - at >= DATA_FILE_TEXT_BLOCK_BYTES; at += DATA_FILE_TEXT_BLOCK_BYTES) {
        const int32_t blockBytes = std::min(storedBytes - at, DATA_FILE_TEXT_BLOCK_BYTES);
        const size_t length = DataFileTextBlockLength(text + at, blockBytes);
        if (length < size_t(blockBytes)) return size_t(at) + length;
    }
    if (at >= storedBytes) return size_t(storedBytes);
    while (at < storedBytes && text[at] != 0) ++at;
    return size_t(at);
}

// Renames the damaged file out of the way, reports it and ends the process.
void FailDamagedFile(const char* fileName) {
    std::string newName;
    const bool renamed = MoveFileAside(fileName, ".broken", &newName);
    std::string text(LookupMessageText(u"ファイル %s が改竄されたか、破損している可能性があります。\nファイル名を変更しました。"));
    // Without a rename only the first sentence, the damage, holds.
    if (!renamed && text.find('\n') != std::string::npos) text.erase(text.find('\n'));
    ShowFatalErrorWindow(FillMessage(text.c_str(), {fileName}).c_str(), "", "");
    EndGameProcess(1);
}

}  // namespace

bool MoveFileAside(const std::string& path, const std::string& suffix, std::string* newName) {
    std::string name = path + suffix;
    for (int attempt = 0; attempt < MOVE_ASIDE_ATTEMPTS; ++attempt) {
        if (RenameGameFile(path.c_str(), name.c_str())) {
            if (newName != nullptr) *newName = name;
            return true;
        }
        if (attempt + 1 < MOVE_ASIDE_ATTEMPTS) name += "x";
    }
    if (newName != nullptr) *newName = name;
    return false;
}

bool ReadWholeGameFile(const char* path, Game_FileBytes* bytes) {
    const HANDLE_ID handle = File_OpenRead(path, 0);
    if (handle <= 0) return false;
    const int64_t fileBytes = File_GetOpenSize(handle, path);
    bool read = fileBytes >= 0 && fileBytes <= INT32_MAX;
    if (read) {
        bytes->resize(size_t(fileBytes));
        read = File_Read(bytes->data(), fileBytes, handle) == fileBytes;
    }
    File_Close(handle);
    if (!read) bytes->clear();
    return read;
}

uint32_t UnscrambleDataFileSummed(uint8_t* buffer, int32_t start, int32_t end, const uint8_t seeds[3]) {
    if (seeds[0] == 0 && seeds[1] == 0 && seeds[2] == 0) return DataFileByteSum32(buffer, start, end);
    uint32_t sum = 0;
    ScramblePasses(buffer, start, end, 3, seeds, &sum);
    return sum;
}

bool UnscrambleDataFile(uint8_t* buffer, int32_t start, int32_t end, int32_t seedCount, const uint8_t* seeds,
                        int32_t mode, uint8_t* checksum, const char* fileName) {
    if (seedCount >= 1) {
        bool anySeed = false;
        for (int32_t i = 0; i < seedCount && i < 3; ++i) anySeed = anySeed || seeds[i] != 0;
        if (!anySeed) return true;
    }
    if (mode < 0) *checksum = DataFileByteSum(buffer, start, end);
    if (seedCount >= 1) ScramblePasses(buffer, start, end, seedCount < 3 ? seedCount : 3, seeds);
    if (mode > 0 && DataFileByteSum(buffer, start, end) != *checksum) {
        FailDamagedFile(fileName);
        return false;
    }
    return true;
}

bool Game_DataFileCursor::Load(const char* path) {
    Release();
    const HANDLE_ID handle = File_OpenRead(path, 0);
    if (handle <= 0) return false;
    const int64_t fileBytes = File_GetOpenSize(handle, path);
    if (fileBytes < 0 || fileBytes > INT32_MAX) {
        File_Close(handle);
        return false;
    }
    // Every byte is read over at once: only the final zero needs setting.
    buffer_ = static_cast<uint8_t*>(Memory_Alloc(size_t(fileBytes) + 1, __FILE__, __LINE__));
    bytes_ = int32_t(fileBytes);
    if (buffer_ != nullptr) buffer_[fileBytes] = 0;
    const bool read = buffer_ != nullptr && File_Read(buffer_, fileBytes, handle) == fileBytes;
    File_Close(handle);
    if (!read) {
        Log_AddFormatUTF16(u"データファイルを読み込めませんでした\n");
        Release();
    }
    return read;
}

void Game_DataFileCursor::Assign(const uint8_t* data, size_t bytes) {
    Release();
    if (bytes > size_t(INT32_MAX)) bytes = 0;
    buffer_ = static_cast<uint8_t*>(Memory_Alloc(bytes + 1, __FILE__, __LINE__));
    if (buffer_ == nullptr) return;
    bytes_ = int32_t(bytes);
    if (bytes > 0) std::memcpy(buffer_, data, bytes);
    buffer_[bytes] = 0;
}

void Game_DataFileCursor::Release() {
    if (buffer_ != nullptr) Memory_Free(buffer_);
    buffer_ = nullptr;
    bytes_ = 0;
    Position = 0;
    Failed = false;
    bodySummed_ = false;
}

bool Game_DataFileCursor::ReadHeader(Game_DataFileKind kind) {
    const Game_DataFileHeaderLayout& layout = DataFileHeaderTable[kind];
    Kind = kind;
    Failed = false;
    if (bytes_ < layout.Bytes) {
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
    bodySummed_ = false;
    // The body's sum is taken while it is unscrambled: the checksum then
    // needs only the bytes past what the reader read, not a second walk.
    if (!plain && (Seeds[0] != 0 || Seeds[1] != 0 || Seeds[2] != 0)) {
        ScramblePasses(buffer_, layout.Bytes, bytes_, 3, Seeds, &bodySum_);
        bodySummed_ = true;
    }
    Position = layout.Bytes;
    return true;
}

bool Game_DataFileCursor::VerifyChecksum(const char* fileName) {
    const Game_DataFileHeaderLayout& layout = DataFileHeaderTable[Kind];
    if (layout.ChecksumOffset < 0 || (Seeds[0] == 0 && Seeds[1] == 0 && Seeds[2] == 0)) return true;
    if (!bodySummed_ || Position < layout.Bytes || Position > bytes_) {
        return UnscrambleDataFile(buffer_, layout.Bytes, Position, 0, Seeds, 1, &buffer_[layout.ChecksumOffset], fileName);
    }
    const uint32_t unread = DataFileByteSum32(buffer_, Position, bytes_);
    if (uint8_t(bodySum_ - unread) == buffer_[layout.ChecksumOffset]) return true;
    FailDamagedFile(fileName);
    return false;
}

std::string Game_DataFileCursor::ReadText(int32_t maxBytes, bool keepCodes) {
    std::string text;
    ReadStoredTextInto(&text, maxBytes, keepCodes);
    return text;
}

void Game_DataFileCursor::ReadStoredTextInto(std::string* text, int32_t maxBytes, bool keepCodes) {
    const char* stored = nullptr;
    int32_t storedBytes = 0;
    size_t textBytes = 0;
    // Most stored texts are empty and land in empty strings: leaving those
    // untouched spares writing to the records' memory.
    if (!TakeStoredText(maxBytes, &stored, &storedBytes, &textBytes) || textBytes == 0) {
        if (!text->empty()) text->clear();
        return;
    }
    if (Utf8Flag != 0) text->assign(stored, textBytes);
    else *text = ConvertedText(stored, storedBytes, textBytes, keepCodes);
}

bool Game_DataFileCursor::TakeStoredText(int32_t maxBytes, const char** stored, int32_t* storedBytes, size_t* textBytes) {
    // The count and the bytes it counts are checked at once; on failure the
    // position stays before the count.
    if (Failed || Remaining() < 4) {
        Failed = true;
        return false;
    }
    const int32_t count = LittleInt32(buffer_ + Position);
    if (count < 0 || count > maxBytes || count > Remaining() - 4) {
        Failed = true;
        return false;
    }
    *stored = reinterpret_cast<const char*>(buffer_ + Position + 4);
    *storedBytes = count;
    // The buffer holds one zero byte past the file's last.
    *textBytes = StoredTextLength(*stored, count, int64_t(bytes_) + 1 - (Position + 4));
    Position += 4 + count;
    return true;
}

std::string Game_DataFileCursor::ConvertedText(const char* stored, int32_t storedBytes, size_t textBytes, bool keepCodes) const {
    // A text without its final zero byte is copied to get one.
    const std::string unterminated = textBytes == size_t(storedBytes) ? std::string(stored, textBytes) : std::string();
    const char* terminated = textBytes == size_t(storedBytes) ? unterminated.c_str() : stored;
    return keepCodes ? CodePageToUtf8KeepCodes(terminated, GameLocale()) : CodePageToUtf8(terminated, nullptr, GameLocale());
}

bool Game_DataFileCursor::ReadBytes(uint8_t* destination, int32_t bytes) {
    if (!Take(bytes)) return false;
    if (bytes > 0) std::memcpy(destination, buffer_ + Position, size_t(bytes));
    Position += bytes;
    return true;
}

void Game_DataFileCursor::Skip(int64_t bytes) {
    if (bytes < 0 || bytes > Remaining()) {
        Failed = true;
        return;
    }
    Position += int32_t(bytes);
}

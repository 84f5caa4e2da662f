/*
 * Builds a save file in memory from a snapshot of game state and reads one back into such state. A
 * file is a fixed header, then a body: a marker byte, the title and format number, the parts in
 * table order, and the marker again. Writing lays out the plain body first; a separate step then
 * scrambles it and fills in the header. Reading must go through Open, ReadParts and Finish in that
 * order: Open unscrambles and checks game and format, the parts fill the targets, and only Finish
 * checks the end marker and the byte sum.
 */
#include "data/SaveFile.h"

#include <cstring>

#include "data/DataFile.h"
#include "data/DatabaseSave.h"
#include "data/SaveFields.h"
#include "common/GameText.h"

namespace {

// Seeds, sum, mark, zero and filler together take each of the header bytes 0 to 19 exactly once,
// so an offset changed here has to swap places with another.
constexpr int32_t SEED_OFFSETS[3] = {0, 3, 9};
constexpr int32_t SUM_OFFSET = 2;
constexpr int32_t UTF8_OFFSET = 6;
constexpr int32_t ZERO_OFFSET = 8;
constexpr int32_t FILLER_OFFSETS[SAVE_HEADER_FILLER_BYTES] = {1, 4, 5, 7, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
// More than this many bytes left with the end marker still to be read is
// damage (the marker and up to 199 bytes after it).
constexpr int64_t END_BYTES_MAX = 1 + SAVE_TRAILING_BYTES_MAX;

// ---- the parts ----------------------------------------------------------------

void WriteMapPart(Game_SaveBuffer& save, const Game_SaveSnapshot& s) { WriteActiveMapToSave(save, s.Map); }
bool ReadMapPart(Game_SaveBuffer& save, const Game_SaveTargets& t) { return ReadActiveMapFromSave(save, *t.Map, t.Live); }
void DescribeMapPart(Game_SaveTextIo& io, Game_SaveSnapshot& s) {
    DescribeSaveRecord<Game_ActiveMap>(io, "map", ActiveMapSaveFields, s.Map);
}

void WriteSystemPart(Game_SaveBuffer& save, const Game_SaveSnapshot& s) { WriteSystemStateToSave(save, s.System); }
bool ReadSystemPart(Game_SaveBuffer& save, const Game_SaveTargets& t) {
    return ReadSystemStateFromSave(save, *t.System, t.Live);
}
void DescribeSystemPart(Game_SaveTextIo& io, Game_SaveSnapshot& s) {
    DescribeSaveRecord<Game_SystemState>(io, "system", SystemStateSaveFields, s.System);
}

// The store's system variables are the state read with it.
void WriteVariablesPart(Game_SaveBuffer& save, const Game_SaveSnapshot& s) { WriteVariableStoreToSave(save, s.Variables); }
bool ReadVariablesPart(Game_SaveBuffer& save, const Game_SaveTargets& t) {
    // The store is left holding the address of the target's system state, even when the read
    // fails, so that state must live as long as the store uses it.
    const bool read = ReadVariableStoreFromSave(save, *t.Variables, t.Live);
    t.Variables->SystemState = t.System;
    return read;
}
void DescribeVariablesPart(Game_SaveTextIo& io, Game_SaveSnapshot& s) {
    DescribeSaveRecord<Game_VariableStore>(io, "variables", VariableStoreSaveFields, s.Variables);
}

void WritePlayerPart(Game_SaveBuffer& save, const Game_SaveSnapshot& s) { WritePlayerToSave(save, s.Player); }
bool ReadPlayerPart(Game_SaveBuffer& save, const Game_SaveTargets& t) { return ReadPlayerFromSave(save, *t.Player); }
void DescribePlayerPart(Game_SaveTextIo& io, Game_SaveSnapshot& s) {
    DescribeSaveRecord<Game_Player>(io, "player", PlayerSaveFields, s.Player);
}

void WritePicturesPart(Game_SaveBuffer& save, const Game_SaveSnapshot& s) { WritePictureListToSave(save, s.Pictures); }
bool ReadPicturesPart(Game_SaveBuffer& save, const Game_SaveTargets& t) {
    return ReadPictureListFromSave(save, *t.Pictures, t.Live);
}
void DescribePicturesPart(Game_SaveTextIo& io, Game_SaveSnapshot& s) { DescribePictureListText(io, s.Pictures); }

void WriteDatabasePart(Game_SaveBuffer& save, const Game_SaveSnapshot& s) { WriteChangeableDatabaseToSave(save, s.Database); }
bool ReadDatabasePart(Game_SaveBuffer& save, const Game_SaveTargets& t) {
    return ReadChangeableDatabase(save, *t.Database, t.DatabaseDescriptions);
}
void DescribeDatabasePart(Game_SaveTextIo& io, Game_SaveSnapshot& s) {
    DescribeSaveList(io, "database", s.Database.tables, size_t(INT32_MAX), [&](Game_DatabaseTable& table) {
        DescribeSaveRecord<Game_DatabaseTable>(io, "table", DatabaseTableSaveFields, table);
    });
}

// The game's saves carry no recording; a tool may store one.
void WriteReplayPart(Game_SaveBuffer& save, const Game_SaveSnapshot& s) {
    WriteReplayToSave(save, s.StoreReplay != 0 ? &s.Replay : nullptr);
}
bool ReadReplayPart(Game_SaveBuffer& save, const Game_SaveTargets& t) { return ReadReplayFromSave(save, *t.Replay); }
void DescribeReplayPart(Game_SaveTextIo& io, Game_SaveSnapshot& s) {
    // The flag goes first because it decides whether a record follows; with 0 nothing comes after
    // it.
    DescribeSaveNumber(io, "replayStored", s.StoreReplay);
    if (s.StoreReplay == 0) return;
    io.BeginRecord("replay");
    DescribeReplayText(io, s.Replay);
    io.End();
}

// Table order is byte order in the file. Parts follow each other with nothing written between
// them, so reordering makes existing saves unreadable. The replay has to stay last, because
// ReadParts looks for its flag byte at the last entry.
constexpr Game_SavePart SAVE_PARTS[] = {
    {"map", WriteMapPart, ReadMapPart, DescribeMapPart},
    {"system", WriteSystemPart, ReadSystemPart, DescribeSystemPart},
    {"variables", WriteVariablesPart, ReadVariablesPart, DescribeVariablesPart},
    {"player", WritePlayerPart, ReadPlayerPart, DescribePlayerPart},
    {"pictures", WritePicturesPart, ReadPicturesPart, DescribePicturesPart},
    {"database", WriteDatabasePart, ReadDatabasePart, DescribeDatabasePart},
    {"replay", WriteReplayPart, ReadReplayPart, DescribeReplayPart},
};

// ---- writing ------------------------------------------------------------------

// The title with a 16-bit length, then the format: the title is the only
// text of the file with a 16-bit length and no conversion on writing.
void WriteSaveHeader(Game_SaveBuffer& save, const std::string& title) {
    // The stored length counts the closing zero, so the title is cut at 65534 bytes to keep the
    // length within 16 bits. A 5-byte title is stored with length 6, one of 70000 bytes with
    // length 65535; ReadTitle casts back to uint16_t, so lengths above 32767 survive the signed
    // write.
    const size_t bytes = std::min(title.size(), size_t(UINT16_MAX - 1));
    save.WriteInt16(int16_t(uint16_t(bytes + 1)));
    save.WriteBytes(title.data(), int32_t(bytes));
    save.WriteByte(0);
    save.WriteInt16(SAVE_FORMAT_LATEST);
    // Set before the first part is written, since the parts' gates go by this number.
    save.FormatNumber = SAVE_FORMAT_LATEST;
}

void WriteSaveBody(Game_SaveBuffer& save, const Game_SaveSnapshot& snapshot, const std::string& title) {
    // Both passes of BuildSaveFile start here, so the header's bytes are counted in the size but
    // stay zero until the header is finished.
    save.Position = SAVE_HEADER_BYTES;
    save.WriteByte(SAVE_MARKER);
    WriteSaveHeader(save, title);
    for (const Game_SavePart& part : SAVE_PARTS) part.Write(save, snapshot);
    save.WriteByte(SAVE_MARKER);
}

// The same walk scrambles and unscrambles, so running it twice with the same seeds gives the plain
// body back. It leaves the header bytes alone except for the sum, which it stores for Finish to
// compare.
void ScrambleBody(std::vector<uint8_t>& file, const uint8_t seeds[3]) {
    uint8_t sum = 0;
    UnscrambleDataFile(file.data(), SAVE_HEADER_BYTES, int32_t(file.size()), 3, seeds, -1, &sum, nullptr);
    file[SUM_OFFSET] = sum;
}

void PlaceSeeds(std::vector<uint8_t>& file, const uint8_t seeds[3]) {
    for (int32_t i = 0; i < 3; ++i) file[size_t(SEED_OFFSETS[i])] = seeds[i];
    file[ZERO_OFFSET] = 0;
    file[UTF8_OFFSET] = SAVE_UTF8_MARK;
}

// ---- reading ------------------------------------------------------------------

// A text of the header: the bytes up to the first zero of the stored ones.
std::string StoredText(const uint8_t* data, size_t bytes) {
    // The search stops at the stored length, so a text without a closing zero is taken whole. Six
    // stored bytes "abc", zero, "xy" give "abc".
    const void* end = std::memchr(data, 0, bytes);
    return std::string(reinterpret_cast<const char*>(data),
                       end == nullptr ? bytes : size_t(static_cast<const uint8_t*>(end) - data));
}

}  // namespace

// The targets point into the snapshot, which must outlive them. They have no place for
// StoreReplay; whether a file held a recording is told by HasReplay in the reader's header.
Game_SaveTargets SaveSnapshotTargets(Game_SaveSnapshot& s, bool databaseDescriptions) {
    return {&s.Map, &s.System, &s.Variables, &s.Player, &s.Pictures, &s.Database, &s.Replay, false, databaseDescriptions};
}

std::span<const Game_SavePart> SaveParts() { return SAVE_PARTS; }

// Runs the same writing code twice, first to count bytes and then to fill a buffer of exactly that
// size, so a part must write the same amount both times. The result is still plain, with a zero
// header, and needs one call of FinishSaveHeader or FinishSaveHeaderWith.
std::vector<uint8_t> BuildSaveFile(const Game_SaveSnapshot& snapshot, const std::string& title) {
    Game_SaveBuffer save;
    save.StartCounting();
    WriteSaveBody(save, snapshot, title);
    std::vector<uint8_t> file(size_t(save.Position), 0);
    save.StartWriting(file.data(), int32_t(file.size()));
    WriteSaveBody(save, snapshot, title);
    return file;
}

void FinishSaveHeader(std::vector<uint8_t>& file, uint32_t seconds) {
    Game_ScrambleGenerator generator;
    generator.State = seconds;
    uint8_t seeds[3] = {};
    // All-zero seeds are how the reader recognises an unscrambled file, so a first round of three
    // zeros is drawn once more. Each seed is bits 4 to 11 of a draw: 0x1234 gives 0x23.
    for (int32_t round = 0; round < 2 && seeds[0] == 0 && seeds[1] == 0 && seeds[2] == 0; ++round) {
        for (uint8_t& seed : seeds) seed = uint8_t(generator.Draw() >> 4);
    }
    ScrambleBody(file, seeds);
    // The filler loop below runs over the whole header, the sum included, so the sum is kept aside
    // and put back. The seeds and fixed bytes are placed last for the same reason.
    const uint8_t sum = file[SUM_OFFSET];
    for (int32_t i = 0; i < SAVE_HEADER_BYTES; ++i) file[size_t(i)] = uint8_t(generator.Draw() >> 8);
    file[SUM_OFFSET] = sum;
    PlaceSeeds(file, seeds);
}

// Takes seeds and filler from the caller instead of drawing them, so the values Open collected can
// give a file its former header bytes again. The filler offsets leave out the sum, which therefore
// needs no saving here.
void FinishSaveHeaderWith(std::vector<uint8_t>& file, const uint8_t seeds[3], const uint8_t filler[SAVE_HEADER_FILLER_BYTES]) {
    ScrambleBody(file, seeds);
    for (int32_t i = 0; i < SAVE_HEADER_FILLER_BYTES; ++i) file[size_t(FILLER_OFFSETS[i])] = filler[i];
    PlaceSeeds(file, seeds);
}

Game_SaveReadResult Game_SaveFileReader::Open(const std::string* gameTitle) {
    if (file_.size() <= size_t(SAVE_HEADER_BYTES)) return Game_SaveReadResult::Short;
    if (file_.size() > size_t(INT32_MAX)) return Game_SaveReadResult::Damaged;
    for (int32_t i = 0; i < 3; ++i) header_.Seeds[i] = file_[size_t(SEED_OFFSETS[i])];
    for (int32_t i = 0; i < SAVE_HEADER_FILLER_BYTES; ++i) header_.Filler[i] = file_[size_t(FILLER_OFFSETS[i])];
    header_.Utf8 = file_[UTF8_OFFSET] == SAVE_UTF8_MARK;
    // The sum is taken in the same walk; Finish takes off what lies past the end marker.
    const bool scrambled = header_.Seeds[0] != 0 || header_.Seeds[1] != 0 || header_.Seeds[2] != 0;
    // This changes file_ in place, so a second Open on the same bytes would scramble them again.
    if (scrambled) bodySum_ = UnscrambleDataFileSummed(file_.data(), SAVE_HEADER_BYTES, int32_t(file_.size()), header_.Seeds);
    save_.StartReading(file_.data(), int32_t(file_.size()), SAVE_HEADER_BYTES);
    save_.Utf8Flag = header_.Utf8 ? 1 : 0;
    if (save_.ReadByte() != SAVE_MARKER) return Game_SaveReadResult::Damaged;
    if (!ReadTitle()) return Game_SaveReadResult::Short;
    header_.Format = save_.ReadInt16();
    if (save_.Overrun) return Game_SaveReadResult::Short;
    save_.FormatNumber = header_.Format;
    partsStart_ = save_.Position;
    // The title is compared before the format, so another game's save is reported as such even
    // when its format is also newer. A null gameTitle skips the comparison.
    if (gameTitle != nullptr && header_.Title != *gameTitle) return Game_SaveReadResult::OtherGame;
    if (header_.Format > SAVE_FORMAT_LATEST) return Game_SaveReadResult::NewerFormat;
    // No writer ever made a format below the first: the number is damage,
    // and the parts' gates would read such a file as nothing.
    if (header_.Format < SAVE_FORMAT_FIRST) return Game_SaveReadResult::Damaged;
    return Game_SaveReadResult::Read;
}

bool Game_SaveFileReader::ReadTitle() {
    const uint16_t bytes = uint16_t(save_.ReadInt16());
    // StoredText reads file_ directly, without the buffer's own bounds checks, so the length has
    // to be checked against the remaining bytes first.
    if (save_.Overrun || !save_.CanHold(bytes, 1)) return false;
    header_.Title = StoredText(file_.data() + save_.Position, bytes);
    // Skips the full stored length, not just the text up to its zero, so that the format number is
    // read from the right place.
    save_.Skip(bytes);
    if (!header_.Utf8) header_.Title = CodePageToUtf8KeepCodes(header_.Title.c_str(), GameLocale());
    return true;
}

void Game_SaveFileReader::ReadParts(const Game_SaveTargets& targets) {
    for (const Game_SavePart& part : SAVE_PARTS) {
        // Whether the file carries a recording: its part's first byte.
        if (&part == &SAVE_PARTS[std::size(SAVE_PARTS) - 1]) {
            // Only peeks: the position does not move, and the replay part reads the same byte
            // itself.
            header_.HasReplay = save_.Position < save_.Bytes && file_[size_t(save_.Position)] == 1;
        }
        // A part that fails sets the overrun flag; the later parts fail at
        // once and the file is refused by Finish.
        part.Read(save_, targets);
    }
}

// Fills another set of targets from the body that Open already unscrambled. The position, text
// flag and format are set again because the parts' reading depends on them.
void Game_SaveFileReader::ReadPartsAgain(const Game_SaveTargets& targets) {
    save_.StartReading(file_.data(), int32_t(file_.size()), partsStart_);
    save_.Utf8Flag = header_.Utf8 ? 1 : 0;
    save_.FormatNumber = header_.Format;
    ReadParts(targets);
}

// Expects the position right after the last part, and moves it past the end marker.
Game_SaveReadResult Game_SaveFileReader::Finish() {
    if (save_.Overrun || int64_t(save_.Bytes) - save_.Position > END_BYTES_MAX) return Game_SaveReadResult::Damaged;
    const uint8_t end = save_.ReadByte();
    if (save_.Overrun) return Game_SaveReadResult::Short;
    if (end != SAVE_MARKER) return Game_SaveReadResult::Damaged;
    const bool scrambled = header_.Seeds[0] != 0 || header_.Seeds[1] != 0 || header_.Seeds[2] != 0;
    // Open summed everything up to the end of the file, but the stored sum ends with the marker,
    // so the trailing bytes are taken off. With a body sum of 1000 and 44 past the end, 956 is
    // left, and its low byte 188 must match. A file with all-zero seeds is not checked against its
    // sum.
    const uint32_t pastEnd = DataFileByteSum32(file_.data(), save_.Position, int32_t(file_.size()));
    if (scrambled && uint8_t(bodySum_ - pastEnd) != file_[SUM_OFFSET]) {
        return Game_SaveReadResult::Damaged;
    }
    return Game_SaveReadResult::Read;
}

Game_SaveReadResult ReadSaveFileBytes(std::vector<uint8_t>& file, Game_SaveSnapshot& snapshot,
                                      const std::string* gameTitle, bool databaseDescriptions,
                                      Game_SaveHeader* header) {
    Game_SaveBuffer save;
    Game_SaveFileReader reader(save, file);
    Game_SaveReadResult result = reader.Open(gameTitle);
    if (result == Game_SaveReadResult::Read) {
        // The parts write straight into the snapshot before Finish gives its verdict, so any
        // result other than Read can leave it partly filled.
        reader.ReadParts(SaveSnapshotTargets(snapshot, databaseDescriptions));
        result = reader.Finish();
    }
    // Handed over on failure too, so a caller can still see the title and format of a save refused
    // as OtherGame or NewerFormat.
    if (header != nullptr) *header = reader.Header();
    return result;
}

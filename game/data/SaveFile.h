// A save file's bytes: the 20-byte header (three scramble seeds, the byte
// sum, the UTF-8 mark, filler), the start marker, the game's title and the
// format number, the seven parts in order, the end marker; everything after
// the header scrambled. The parts are the saved records' own writers and
// readers, listed here in file order.
//
// A file is built in two passes over the part writers (the first only
// counts, the second stores into a buffer of that size) and finished by
// drawing the seeds and filler from the C runtime's generator seeded with
// the clock's seconds, then scrambling. Reading unscrambles, checks the
// markers, the header, the parts, what is left after them (up to 199 bytes
// may follow the end marker) and the byte sum.
//
// Nothing here shows a message or touches a file; the save manager does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/SaveBuffer.h"
#include "data/SaveSnapshot.h"

class Game_SaveTextIo;

constexpr int32_t SAVE_HEADER_BYTES = 20;
constexpr uint8_t SAVE_MARKER = 0x19;
constexpr uint8_t SAVE_UTF8_MARK = 0x55;
// The header's random filler: every byte but the seeds (0, 3, 9), the sum
// (2), the UTF-8 mark (6) and the zero at 8.
constexpr int32_t SAVE_HEADER_FILLER_BYTES = 14;
// A reader takes up to this many bytes after the end marker.
constexpr int32_t SAVE_TRAILING_BYTES_MAX = 199;

struct Game_SaveHeader {
    uint8_t Seeds[3] = {};
    uint8_t Filler[SAVE_HEADER_FILLER_BYTES] = {};
    bool Utf8 = true;
    std::string Title;
    int16_t Format = SAVE_FORMAT_LATEST;
    // The file carries an input replay.
    bool HasReplay = false;
};

// Where a read puts the parts: a saved game's records, or the running
// game's (`Live`: the map builds its events, the seed and the interface
// settings take effect, the pictures load their images).
struct Game_SaveTargets {
    Game_ActiveMap* Map;
    Game_SystemState* System;
    Game_VariableStore* Variables;
    Game_Player* Player;
    Game_PictureList* Pictures;
    Game_Database* Database;
    Game_InputReplay* Replay;
    bool Live;
    // The changeable database's descriptions are read from the game's data
    // and its layout completed (the game does; a tool reading a lone file
    // does not).
    bool DatabaseDescriptions;
};

Game_SaveTargets SaveSnapshotTargets(Game_SaveSnapshot& snapshot, bool databaseDescriptions);

// One part of the file: its writer (from a snapshot), its reader (into the
// targets) and its readable text.
struct Game_SavePart {
    const char* Name;
    void (*Write)(Game_SaveBuffer& save, const Game_SaveSnapshot& snapshot);
    bool (*Read)(Game_SaveBuffer& save, const Game_SaveTargets& targets);
    void (*Describe)(Game_SaveTextIo& io, Game_SaveSnapshot& snapshot);
};

// The seven parts in file order: map, system state, variables, player,
// pictures, changeable database, input replay.
std::span<const Game_SavePart> SaveParts();

// The file with its header left unfinished (zeros): the start marker, the
// title, the format, the parts and the end marker, exactly as long as
// counted.
std::vector<uint8_t> BuildSaveFile(const Game_SaveSnapshot& snapshot, const std::string& title);
// Draws the seeds and the filler (the generator seeded with `seconds`; all
// three seeds 0 are drawn again once), stores the byte sum and scrambles.
void FinishSaveHeader(std::vector<uint8_t>& file, uint32_t seconds);
// The same with the seeds and filler given.
void FinishSaveHeaderWith(std::vector<uint8_t>& file, const uint8_t seeds[3], const uint8_t filler[SAVE_HEADER_FILLER_BYTES]);

enum class Game_SaveReadResult : uint8_t {
    Read,
    // Too short for the start marker, the header or the end marker (as
    // damaged as Damaged to the save manager, which reports it).
    Short,
    // A wrong marker, a format below the first, parts that run past the
    // end or leave too much after them, a wrong byte sum.
    Damaged,
    // The title is not the game's.
    OtherGame,
    // The format is newer than this program's.
    NewerFormat,
    // The save is whole, but the game's own data it is loaded over (the
    // databases, read again) is missing or damaged: the load fails.
    GameDataFailed,
};

// One file being read, in the loader's steps: Open (unscramble, the start
// marker, the header and its checks), ReadParts, Finish (what is left, the
// end marker, the byte sum). The buffer is the reader's own while it reads.
class Game_SaveFileReader {
public:
    // The reader unscrambles the file's bytes in place.
    Game_SaveFileReader(Game_SaveBuffer& save, std::span<uint8_t> file) : save_(save), file_(file) {}
    // `gameTitle` null takes any title.
    Game_SaveReadResult Open(const std::string* gameTitle);
    void ReadParts(const Game_SaveTargets& targets);
    Game_SaveReadResult Finish();
    // The parts once more from their start, into other targets (a file
    // proved whole into a snapshot, then read into the running game).
    void ReadPartsAgain(const Game_SaveTargets& targets);
    const Game_SaveHeader& Header() const { return header_; }

private:
    bool ReadTitle();
    Game_SaveBuffer& save_;
    std::span<uint8_t> file_;
    Game_SaveHeader header_;
    int32_t partsStart_ = 0;
    // The wrapping sum of the bytes after the header, taken as Open
    // unscrambled them.
    uint32_t bodySum_ = 0;
};

// The whole read into a snapshot (the bytes are unscrambled in place).
Game_SaveReadResult ReadSaveFileBytes(std::vector<uint8_t>& file, Game_SaveSnapshot& snapshot,
                                      const std::string* gameTitle, bool databaseDescriptions,
                                      Game_SaveHeader* header);

// Writes the game's binary data files from descriptions held in code, for
// tests, fuzz seeds and sample games: the data-file header with its seeds,
// UTF-8 indicator and checksum, the scrambled body, and the record encodings.
#pragma once
#include <cstdint>
#include <istream>
#include <limits>
#include <string>
#include <vector>

#include "data/DataFile.h"
#include "data/CommonEvent.h"
#include "data/EventCommand.h"
#include "data/Database.h"
#include "data/MapFile.h"
#include "data/Tileset.h"

namespace GameDataWriter {

// How a file's header is written.
struct FileOptions {
    bool Plain = false;             // the "ZELK" letters and kind letter: not scrambled
    uint8_t Seeds[3] = {7, 0, 200}; // used when not plain
    bool Utf8 = true;               // texts stored as UTF-8 ("U"), else in the code page
    std::string Locale = "jpn_jpn.932";  // the code page of non-UTF-8 texts
};

// Little-endian body writer; texts as an int32 count (with the zero byte)
// and the bytes.
class ByteWriter {
public:
    explicit ByteWriter(const FileOptions& options) : options_(options) {}
    void Byte(uint8_t value) { Bytes.push_back(value); }
    void Int16(int16_t value);
    void Int32(int32_t value);
    void PutInt32At(size_t offset, int32_t value);
    // UTF-8 text, converted to the file's code page when it is not UTF-8.
    void Text(const std::string& utf8);
    // Stored bytes as given (a zero byte is appended).
    void RawText(const std::string& bytes);
    std::vector<uint8_t> Bytes;

private:
    FileOptions options_;
};

// A header of the kind's length, filled as the options say. The checksum
// byte is left 0 until FinishDataFile.
std::vector<uint8_t> MakeHeader(Game_DataFileKind kind, const FileOptions& options);
// Header + body: stores the body's byte sum (formats with a checksum), then
// scrambles the body with the seeds unless the file is plain.
std::vector<uint8_t> FinishDataFile(Game_DataFileKind kind, const FileOptions& options, std::vector<uint8_t> file);

// Event records in their data-file layout. A move command's text is cut to
// 254 bytes so that its length byte holds the zero byte too.
void WriteMoveRoute(ByteWriter& writer, const Game_MoveRoute& route);
void WriteEventCommand(ByteWriter& writer, const Game_EventCommand& command);
void WriteEventPage(ByteWriter& writer, const Game_EventPage& page);

// A map file. Without stored layers (`storeLayers` false) the layer section
// is the single value -1. The header's event count is taken from the list.
struct MapFileOptions {
    bool StoreLayers = true;
    uint8_t Kind = MAP_KIND_E;
};
std::vector<uint8_t> WriteMap(const Game_MapData& map, const FileOptions& options,
                              const MapFileOptions& mapOptions = MapFileOptions());

// Common events. `lastSection` is the tag that ends each record: 0x8E
// (no lists), 0x8F (lists), 0x90 (and the 100 texts), 0x91 (and extra text
// A) or 0x92 (everything).
void WriteCommonEvent(ByteWriter& writer, const Game_CommonEventRecord& record, uint8_t lastSection = 0x92);
std::vector<uint8_t> WriteCommonEventFile(const std::vector<Game_CommonEventRecord>& records, const FileOptions& options,
                                          uint8_t version = 0x90, uint8_t lastSection = 0x92);
// An exported ".common" file: no header, never scrambled.
std::vector<uint8_t> WriteCommonEventExport(const std::vector<Game_CommonEventRecord>& records, const FileOptions& options);

// TileSetData.dat in format 1 to 4. Tags and flags are written as given
// (older formats store fewer tiles: give them as such a file holds them);
// images beyond the format's count are left out; format 1 stores each flag
// as one byte.
void WriteTileset(ByteWriter& writer, const Game_Tileset& tileset, int32_t format, uint8_t check = 0xFF);
std::vector<uint8_t> WriteTilesetFile(const std::vector<Game_Tileset>& tilesets, const FileOptions& options, int32_t format = 4);

// A database's two files. Each table is stored in the layout its marker
// names: -2 with its name mode, -1 without, 0 or more the oldest layout
// (the field count alone). Entry values are written in slot order.
std::vector<uint8_t> WriteDatabaseDat(const Game_Database& database, const FileOptions& options, uint8_t version = 0xC2);
// The ".project" file: no header; texts as the ".dat" of the same options.
std::vector<uint8_t> WriteDatabaseProject(const Game_Database& database, const FileOptions& options, uint8_t version = 0xC2);

// Game.dat as stored.
struct BasicInfoDescription {
    std::vector<int8_t> Bytes;
    std::vector<std::string> Texts;
    std::vector<int16_t> Shorts;
    int32_t ExtraCount = 2;  // int16 values at each of the offsets X and Y
    uint8_t CheckByte = 0xC2;
};
// Settings as a new game has them (the reader's defaults, English title).
BasicInfoDescription DefaultBasicInfo();
std::vector<uint8_t> WriteBasicInfo(const BasicInfoDescription& info, const FileOptions& options);

// The readable text form of Game.dat: "byte I V", "short I V" and "text I T"
// lines (T with \\, \n, \r, \t and \0 escaped). A value out of its type's
// range, an index above 100000 or an unknown escape is refused; `error`
// (when given) then says why, with the line number.
std::string BasicInfoToText(const BasicInfoDescription& info);
bool BasicInfoFromText(const std::string& text, BasicInfoDescription* info, std::string* error = nullptr);

// Escapes used by the text forms. Unescaping refuses an escape other than
// those above and a backslash that ends the text, saying why in `error`.
std::string EscapeText(const std::string& text);
bool UnescapeText(const std::string& text, std::string* out, std::string* error);

// A line of a text form that holds anything (blank lines and lines whose
// first non-space is "#" are left out), numbered from 1, without the CR of
// a CR LF line end.
struct TextFormLine {
    int32_t Number;
    std::string Text;
};
std::vector<TextFormLine> SplitTextFormLines(const std::string& text);
// "line N: what", the form of every refusal.
std::string LineError(int32_t line, const std::string& what);
// A text form's lines split into a key and the rest, taken in order by a
// parser: a line is taken only when its key is the one asked for (a field
// the text leaves out keeps its value), and after the first refusal nothing
// is taken.
class KeyedTextLines {
public:
    explicit KeyedTextLines(const std::string& text);
    // Every line taken and every value well formed.
    bool Finished();
    const std::string& Error() const { return error_; }

protected:
    const std::string* Take(const char* key);
    // The first refusal, at the line taken last.
    void Fail(const std::string& what);
    size_t LineCount() const { return lines_.size(); }
    // Lines taken so far; the number in the text of the line taken last.
    size_t Taken() const { return next_; }
    int32_t LastNumber() const { return next_ == 0 ? 0 : lines_[next_ - 1].Number; }
    // The lines from `from` on that start items as the line at `from` does:
    // the same key at the same indentation, up to the first line indented
    // less (the end of the list they belong to).
    size_t CountItemStarts(size_t from) const;
    // Whether the next line starts an item as the line at `from` does.
    bool NextStartsLike(size_t from) const;
    void FailAt(int32_t lineNumber, const std::string& what);
    bool ok_ = true;

private:
    struct Line {
        int32_t Number;
        std::string Key;
        std::string Rest;
        size_t Indent;
    };
    std::vector<Line> lines_;
    size_t next_ = 0;
    std::string error_;
};
// The next whole number of the stream when it lies in T's range; false
// (nothing stored) for anything else.
template <class T>
bool ReadTextNumber(std::istream& in, T* value) {
    long long read = 0;
    if (!(in >> read) || read < static_cast<long long>(std::numeric_limits<T>::min()) ||
        read > static_cast<long long>(std::numeric_limits<T>::max())) {
        return false;
    }
    *value = static_cast<T>(read);
    return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace GameDataWriter

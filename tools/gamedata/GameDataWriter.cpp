/*
 * Serializes in-memory game records to the binary layouts of the data files, and converts the
 * basic settings to and from a line-based text. A file writer appends everything to one
 * ByteWriter. For the kinds with a header, MakeHeader supplies the first bytes, the records
 * follow, and FinishDataFile runs last, because the checksum and scrambling need the whole body.
 * The record writers nest: a map writes events, pages, commands and move routes through the same
 * writer. On the text side, SplitTextFormLines drops blank and comment lines but keeps their
 * numbers, so that both BasicInfoFromText and KeyedTextLines can name the line they refuse.
 */
#include "GameDataWriter.h"

#include <cstdio>
#include <sstream>

#include "common/GameText.h"

namespace GameDataWriter {

namespace {
// Written one by one at the layout's letter offsets, and only into plain headers.
constexpr char Letters[4] = {'Z', 'E', 'L', 'K'};
}

// Low byte first. The cast to unsigned before the shift keeps the sign out of it: -2 is 0xFFFE and
// is stored as FE FF.
void ByteWriter::Int16(int16_t value) {
    Bytes.push_back(uint8_t(value));
    Bytes.push_back(uint8_t(uint16_t(value) >> 8));
}

// Appends the low byte first, so 0x12345678 is stored as 78 56 34 12.
void ByteWriter::Int32(int32_t value) {
    for (int shift = 0; shift < 32; shift += 8) Bytes.push_back(uint8_t(uint32_t(value) >> shift));
}

// Overwrites four bytes already in the buffer and never extends it, so the caller must have
// written a placeholder at `offset` first, as WriteBasicInfo does with Int32(0).
void ByteWriter::PutInt32At(size_t offset, int32_t value) {
    for (int i = 0; i < 4; ++i) Bytes[offset + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
}

void ByteWriter::Text(const std::string& utf8) {
    RawText(options_.Utf8 ? utf8 : std::string(Utf8ToCodePage(utf8.c_str(), options_.Locale)));
}

// The count includes the closing zero byte: "abc" is stored as the count 4, three letters and a
// zero, and an empty text as the count 1 and a zero.
void ByteWriter::RawText(const std::string& bytes) {
    Int32(int32_t(bytes.size() + 1));
    Bytes.insert(Bytes.end(), bytes.begin(), bytes.end());
    Bytes.push_back(0);
}

// The steps run from general to specific: filler first, then the seeds, the letters and the single
// bytes, so where two of them share an offset the later one stays.
std::vector<uint8_t> MakeHeader(Game_DataFileKind kind, const FileOptions& options) {
    const Game_DataFileHeaderLayout& layout = DataFileHeaderTable[kind];
    // Filler that is neither a letter nor "U".
    std::vector<uint8_t> header(size_t(layout.Bytes), 0x11);
    for (int i = 0; i < 3; ++i) header[size_t(layout.SeedOffsets[i])] = options.Plain ? 0 : options.Seeds[i];
    // A kind whose layout has no kind letter (a negative KindOffset) gets neither that letter nor
    // the other four, even when plain.
    if (options.Plain && layout.KindOffset >= 0) {
        for (int i = 0; i < 4; ++i) header[size_t(layout.LetterOffsets[i])] = uint8_t(Letters[i]);
        header[size_t(layout.KindOffset)] = uint8_t(layout.KindLetter);
    }
    if (layout.ChecksumOffset >= 0) header[size_t(layout.ChecksumOffset)] = 0;
    header[size_t(layout.Utf8Offset)] = options.Utf8 ? 'U' : 0;
    return header;
}

// Takes the file by value and changes that copy in place, so callers move their buffer in. `file`
// must begin with the header from MakeHeader for the same kind and options, since the offsets used
// here count from its first byte.
std::vector<uint8_t> FinishDataFile(Game_DataFileKind kind, const FileOptions& options, std::vector<uint8_t> file) {
    const Game_DataFileHeaderLayout& layout = DataFileHeaderTable[kind];
    if (options.Plain) return file;
    const uint8_t seeds[3] = {options.Seeds[0], options.Seeds[1], options.Seeds[2]};
    // Gives the call below a valid address to write to for kinds without a checksum byte; its
    // value is dropped.
    uint8_t unused = 0;
    // Points into the file's own buffer, so the vector must not grow or be reassigned before the
    // call below returns.
    uint8_t* checksum = layout.ChecksumOffset >= 0 ? &file[size_t(layout.ChecksumOffset)] : &unused;
    // The routine that unscrambles is used here to scramble. This holds only while running it
    // twice with the same seeds gives back the body, so a change to it must keep that symmetry.
    UnscrambleDataFile(file.data(), layout.Bytes, int32_t(file.size()), 3, seeds, layout.ChecksumOffset >= 0 ? -1 : 0,
                       checksum, "");
    return file;
}

void WriteMoveRoute(ByteWriter& writer, const Game_MoveRoute& route) {
    // The stored order of the options differs from their order in memory: index 0 comes fourth,
    // after 1, 2 and 3.
    for (int index : {1, 2, 3, 0, 4, 5}) writer.Byte(route.Options[index]);
    writer.Int32(int32_t(route.Commands.size()));
    for (const Game_MoveCommand& command : route.Commands) {
        writer.Byte(command.Code);
        writer.Byte(uint8_t(command.Arguments.size()));
        for (int32_t argument : command.Arguments) writer.Int32(argument);
        // 254 bytes and the zero byte make 255, the largest value the length byte can hold. These
        // bytes go out as they are, without the code page conversion that ByteWriter::Text does.
        const std::string text = command.Text.substr(0, 254);
        writer.Byte(uint8_t(text.size() + 1));
        writer.Bytes.insert(writer.Bytes.end(), text.begin(), text.end());
        writer.Byte(0);
    }
}

// The argument and text counts take one byte each, so a command can carry at most 255 of either.
void WriteEventCommand(ByteWriter& writer, const Game_EventCommand& command) {
    writer.Byte(uint8_t(command.Arguments.size()));
    for (int32_t argument : command.Arguments) writer.Int32(argument);
    writer.Byte(command.Indent);
    writer.Byte(uint8_t(command.Texts.size()));
    for (const std::string& text : command.Texts) writer.Text(text);
    // The route is held as a list that serves as an optional value: empty means none, and only its
    // first element is stored, after a flag byte of 1.
    writer.Byte(command.Route.empty() ? 0 : 1);
    if (!command.Route.empty()) WriteMoveRoute(writer, command.Route[0]);
}

// The operators and both condition lists are written without a count, so their lengths in the
// record are part of the file layout. The commands and the extra bytes do have a count in front.
void WriteEventPage(ByteWriter& writer, const Game_EventPage& page) {
    writer.Byte(0x79);  // page start
    writer.Int32(page.TileGraphic);
    writer.Text(page.GraphicFile);
    for (uint8_t value : {page.Direction, page.Pattern, page.Opacity, page.Drawing, page.Trigger}) writer.Byte(value);
    for (uint8_t value : page.ConditionOperators) writer.Byte(value);
    for (int32_t value : page.ConditionLeft) writer.Int32(value);
    for (int32_t value : page.ConditionRight) writer.Int32(value);
    WriteMoveRoute(writer, page.Route);
    writer.Int32(int32_t(page.Commands.size()));
    for (const Game_EventCommand& command : page.Commands) WriteEventCommand(writer, command);
    writer.Int32(int32_t(page.ExtraBytes.size()));
    for (uint8_t value : page.ExtraBytes) writer.Byte(value);
    writer.Byte(0x7A);  // page end
}

// The order of the fields is the format. The event count comes before the layers although the
// events themselves come after them, and each event gives its page count and extra byte count
// before either list.
std::vector<uint8_t> WriteMap(const Game_MapData& map, const FileOptions& options, const MapFileOptions& mapOptions) {
    ByteWriter writer(options);
    writer.Bytes = MakeHeader(DATA_FILE_MAP, options);
    writer.Int32(MAP_RESERVED_VALUE);
    writer.Byte(mapOptions.Kind);
    writer.Text(map.Header.Name);
    writer.Int32(map.Header.TilesetNumber);
    writer.Int32(map.Header.Width);
    writer.Int32(map.Header.Height);
    writer.Int32(int32_t(map.Events.size()));
    if (!mapOptions.StoreLayers) {
        writer.Int32(-1);
    } else {
        // No count precedes the cells, so the layers must agree with the Width and Height written
        // above. Cells go out layer by layer and, within a layer, column by column.
        for (const auto& layer : map.Layers) {
            for (const auto& column : layer) {
                for (int32_t cell : column) writer.Int32(cell);
            }
        }
    }
    for (const Game_MapEventData& event : map.Events) {
        writer.Byte(MAP_EVENT_START_MARKER);
        writer.Int32(MAP_RESERVED_VALUE);
        writer.Int32(event.Id);
        writer.Text(event.Name);
        writer.Int32(event.X);
        writer.Int32(event.Y);
        writer.Int32(int32_t(event.Pages.size()));
        writer.Int32(int32_t(event.ExtraBytes.size()));
        for (uint8_t value : event.ExtraBytes) writer.Byte(value);
        for (const Game_EventPage& page : event.Pages) WriteEventPage(writer, page);
        writer.Byte(MAP_EVENT_END_MARKER);
    }
    writer.Byte(MAP_END_MARKER);
    return FinishDataFile(DATA_FILE_MAP, options, std::move(writer.Bytes));
}

// Each section opens with its own tag, and the record ends by repeating the tag of the last
// section written. With `lastSection` 0x8F the tags are 0x8E, 0x8F, and 0x8F again after the
// lists. A value that matches none of the checks below gives the full record, ending in 0x92.
void WriteCommonEvent(ByteWriter& writer, const Game_CommonEventRecord& record, uint8_t lastSection) {
    writer.Byte(0x8E);  // start
    writer.Int32(record.Id);
    writer.Byte(record.Trigger);
    writer.Int32(record.ConditionVariable);
    writer.Int32(record.ConditionValue);
    writer.Byte(record.OptionA);
    writer.Byte(record.OptionB);
    writer.Text(record.Name);
    writer.Int32(int32_t(record.Commands.size()));
    for (const Game_EventCommand& command : record.Commands) WriteEventCommand(writer, command);
    writer.Int32(int32_t(record.ExtraBytes.size()));
    for (uint8_t value : record.ExtraBytes) writer.Byte(value);
    // The note is stored only behind at least one extra byte; a record without extra bytes leaves
    // it out altogether, not as an empty text.
    if (!record.ExtraBytes.empty()) writer.Text(record.Note);
    if (lastSection == 0x8E) {
        writer.Byte(0x8E);
        return;
    }
    writer.Byte(0x8F);
    writer.Int32(int32_t(record.TextList1.size()));
    for (const std::string& text : record.TextList1) writer.Text(text);
    writer.Int32(int32_t(record.ByteList2.size()));
    for (uint8_t value : record.ByteList2) writer.Byte(value);
    writer.Int32(int32_t(record.TextLists3.size()));
    for (const auto& texts : record.TextLists3) {
        writer.Int32(int32_t(texts.size()));
        for (const std::string& text : texts) writer.Text(text);
    }
    writer.Int32(int32_t(record.ValueLists4.size()));
    for (const auto& values : record.ValueLists4) {
        writer.Int32(int32_t(values.size()));
        for (int32_t value : values) writer.Int32(value);
    }
    writer.Int32(int32_t(record.IntList5.size()));
    for (int32_t value : record.IntList5) writer.Int32(value);
    if (lastSection == 0x8F) {
        writer.Byte(0x8F);
        return;
    }
    writer.Byte(0x90);
    writer.Int32(record.ExtraIntA);
    // Unlike the lists above, these texts have no count in front, so the record must hold exactly
    // as many as the format expects.
    for (const std::string& text : record.Texts) writer.Text(text);
    if (lastSection == 0x90) {
        writer.Byte(0x90);
        return;
    }
    writer.Byte(0x91);
    writer.Text(record.ExtraTextA);
    if (lastSection == 0x91) {
        writer.Byte(0x91);
        return;
    }
    writer.Byte(0x92);
    writer.Text(record.ExtraTextB);
    writer.Int32(record.ExtraIntB);
    writer.Byte(0x92);
}

// `version` goes only into the byte after the header and does not choose the sections;
// `lastSection` does that, so a caller has to pass a pair that fits. The closing byte is 0x8F
// whatever the version.
std::vector<uint8_t> WriteCommonEventFile(const std::vector<Game_CommonEventRecord>& records, const FileOptions& options,
                                          uint8_t version, uint8_t lastSection) {
    ByteWriter writer(options);
    writer.Bytes = MakeHeader(DATA_FILE_COMMON_EVENT, options);
    writer.Byte(version);
    writer.Int32(int32_t(records.size()));
    for (const Game_CommonEventRecord& record : records) WriteCommonEvent(writer, record, lastSection);
    writer.Byte(0x8F);
    return FinishDataFile(DATA_FILE_COMMON_EVENT, options, std::move(writer.Bytes));
}

// The magic number tells how the texts are encoded, in place of the header's indicator byte.
// Records are written with the default last section, 0x92. Seeds and Plain have no effect here.
std::vector<uint8_t> WriteCommonEventExport(const std::vector<Game_CommonEventRecord>& records, const FileOptions& options) {
    ByteWriter writer(options);
    writer.Int32(options.Utf8 ? COMMON_EVENT_EXPORT_MAGIC_UTF8 : COMMON_EVENT_EXPORT_MAGIC);
    writer.Int32(int32_t(records.size()));
    for (const Game_CommonEventRecord& record : records) WriteCommonEvent(writer, record);
    return writer.Bytes;
}

void WriteTileset(ByteWriter& writer, const Game_Tileset& tileset, int32_t format, uint8_t check) {
    writer.Text(tileset.Name);
    // The image count is not stored, so it must follow from the format: 8 for formats 1 and 2, 16
    // for 3 and 32 for 4. A shorter list is filled up with empty texts to keep the later fields in
    // place.
    const size_t images = format >= 4 ? 32 : format >= 3 ? 16 : 8;
    for (size_t i = 0; i < images; ++i) writer.Text(i < tileset.Images.size() ? tileset.Images[i] : std::string());
    writer.Byte(check);
    writer.Int32(int32_t(tileset.Tags.size()));
    for (uint8_t tag : tileset.Tags) writer.Byte(tag);
    writer.Byte(0);  // separator
    writer.Int32(int32_t(tileset.Flags.size()));
    for (int32_t flag : tileset.Flags) {
        // Format 1 keeps only the low eight bits of a flag: 300 is stored as 44.
        if (format == 1) writer.Byte(uint8_t(flag));
        else writer.Int32(flag);
    }
}

std::vector<uint8_t> WriteTilesetFile(const std::vector<Game_Tileset>& tilesets, const FileOptions& options, int32_t format) {
    ByteWriter writer(options);
    writer.Bytes = MakeHeader(DATA_FILE_TILESET, options);
    // Format 1 gives 0xCF, 2 gives 0xD0, 3 gives 0xD1 and 4 gives 0xD2. The closing byte below
    // stays 0xCF for all of them.
    writer.Byte(uint8_t(0xCF + format - 1));
    writer.Int32(int32_t(tilesets.size()));
    for (const Game_Tileset& tileset : tilesets) WriteTileset(writer, tileset, format);
    writer.Byte(0xCF);
    return FinishDataFile(DATA_FILE_TILESET, options, std::move(writer.Bytes));
}

std::vector<uint8_t> WriteDatabaseDat(const Game_Database& database, const FileOptions& options, uint8_t version) {
    ByteWriter writer(options);
    writer.Bytes = MakeHeader(DATA_FILE_DATABASE, options);
    writer.Byte(version);
    writer.Int32(int32_t(database.tables.size()));
    for (const Game_DatabaseTable& table : database.tables) {
        // A field count is never negative, so a negative first value can mark the newer layouts. A
        // marker of 0 or more is not written at all, and the field count then comes first.
        if (table.marker <= -1) {
            writer.Int32(table.marker);
            if (table.marker <= -2) writer.Int32(table.nameMode);
        }
        writer.Int32(int32_t(table.fieldCodes.size()));
        for (int32_t code : table.fieldCodes) writer.Int32(code);
        writer.Int32(int32_t(table.entries.size()));
        for (const Game_DatabaseData& entry : table.entries) {
            // Entries carry no counts of their own, so the numbers and texts in each must match
            // what the table's field codes call for.
            for (int32_t value : entry.ints) writer.Int32(value);
            for (const std::string& text : entry.texts) writer.Text(text);
        }
    }
    writer.Byte(version);
    return FinishDataFile(DATA_FILE_DATABASE, options, std::move(writer.Bytes));
}

// Pairs with WriteDatabaseDat: give both the same options and version, since this file has no
// header and no version byte to tell its reader either.
std::vector<uint8_t> WriteDatabaseProject(const Game_Database& database, const FileOptions& options, uint8_t version) {
    ByteWriter writer(options);
    auto texts = [&](const std::vector<std::string>& list) {
        writer.Int32(int32_t(list.size()));
        for (const std::string& text : list) writer.Text(text);
    };
    writer.Int32(int32_t(database.types.size()));
    for (const Game_DatabaseType& type : database.types) {
        writer.Text(type.name);
        texts(type.fieldNames);
        texts(type.dataNames);
        writer.Text(type.memo);
        // Version 0xC0 stores only the names and the memo; the field settings that follow belong
        // to later versions.
        if (version == 0xC0) continue;
        // The count is the constant, not the list's size, so fieldSettingBytes must hold exactly
        // that many bytes or the fields after it shift.
        writer.Int32(DATABASE_FIELD_SETTING_BYTES);
        for (uint8_t value : type.fieldSettingBytes) writer.Byte(value);
        texts(type.fieldTexts);
        writer.Int32(int32_t(type.fieldTextLists.size()));
        for (const auto& list : type.fieldTextLists) texts(list);
        writer.Int32(int32_t(type.fieldNumberLists.size()));
        for (const auto& list : type.fieldNumberLists) {
            writer.Int32(int32_t(list.size()));
            for (int32_t value : list) writer.Int32(value);
        }
        writer.Int32(int32_t(type.fieldDefaults.size()));
        for (int32_t value : type.fieldDefaults) writer.Int32(value);
    }
    return writer.Bytes;
}

// The values are positional: an index here is the index in the "byte", "short" and "text" lines of
// the text form, so an insertion shifts the meaning of all later ones.
BasicInfoDescription DefaultBasicInfo() {
    BasicInfoDescription info;
    info.Bytes = {32, 8, 8, 1, 60, 1, 0, 3, 0, 0, 0, 6, 6, 0, 0, 4, 4, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
    info.Shorts = {0, 1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32, 64, 64, 10000, 640, 480, 314, 0, 0, 0};
    info.Texts = {"Sample Game", "0000-0000", "", "", "", "", "", "", "", "", "", "", ""};
    return info;
}

// Offsets that point forward are written as 0 and filled in once the position is known. They count
// from the start of the file, header included. With the default ExtraCount of 2 the first array
// takes 4 bytes, so the second offset is the first plus 4 and the check byte's offset the first
// plus 8. All patching must happen before FinishDataFile, which scrambles the body.
std::vector<uint8_t> WriteBasicInfo(const BasicInfoDescription& info, const FileOptions& options) {
    ByteWriter writer(options);
    writer.Bytes = MakeHeader(DATA_FILE_GAME, options);
    writer.Int32(int32_t(info.Bytes.size()));
    for (int8_t value : info.Bytes) writer.Byte(uint8_t(value));
    writer.Int32(int32_t(info.Texts.size()));
    for (const std::string& text : info.Texts) writer.Text(text);
    const size_t checkOffsetAt = writer.Bytes.size();
    writer.Int32(0);
    writer.Int32(info.ExtraCount);
    writer.Int32(int32_t(info.Shorts.size()));
    for (int16_t value : info.Shorts) writer.Int16(value);
    const size_t offsetsAt = writer.Bytes.size();
    writer.Int32(0);
    writer.Int32(0);
    // The two unused arrays, then the check byte.
    writer.PutInt32At(offsetsAt, int32_t(writer.Bytes.size()));
    for (int32_t i = 0; i < info.ExtraCount; ++i) writer.Int16(int16_t(i));
    writer.PutInt32At(offsetsAt + 4, int32_t(writer.Bytes.size()));
    for (int32_t i = 0; i < info.ExtraCount; ++i) writer.Int16(int16_t(-i));
    writer.PutInt32At(checkOffsetAt, int32_t(writer.Bytes.size()));
    writer.Byte(info.CheckByte);
    return FinishDataFile(DATA_FILE_GAME, options, std::move(writer.Bytes));
}

// Escaping line ends keeps each text on one line of the text form. A CR needs it too, as
// SplitTextFormLines would otherwise drop one at the end of a line.
std::string EscapeText(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// Undoes EscapeText. `error` must not be null here, and after a refusal `out` holds the part
// decoded so far.
bool UnescapeText(const std::string& text, std::string* out, std::string* error) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out->push_back(text[i]);
            continue;
        }
        if (i + 1 == text.size()) {
            *error = "a backslash ends the text (write \\\\ for one)";
            return false;
        }
        // Steps past the escaped character, so that it is not read again: two backslashes and an n
        // give one backslash and a plain n, not a line end.
        const char next = text[++i];
        switch (next) {
            case '\\': out->push_back('\\'); break;
            case 'n': out->push_back('\n'); break;
            case 'r': out->push_back('\r'); break;
            case 't': out->push_back('\t'); break;
            case '0': out->push_back('\0'); break;
            default:
                *error = std::string("unknown escape \\") + next + " (known: \\\\ \\n \\r \\t \\0)";
                return false;
        }
    }
    return true;
}

// Skipped lines still count, so the numbers match what an editor shows. The indentation stays in
// the text, because KeyedTextLines measures it.
std::vector<TextFormLine> SplitTextFormLines(const std::string& text) {
    std::vector<TextFormLine> lines;
    std::istringstream in(text);
    std::string line;
    for (int32_t number = 1; std::getline(in, line); ++number) {
        // A text saved with CR LF line ends: the CR is no part of the value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || line[start] == '#') continue;
        lines.push_back({number, std::move(line)});
    }
    return lines;
}

std::string LineError(int32_t line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

// Only the first space after the key separates. "  name  A" gives indent 2, key "name" and rest "
// A", so a value can begin with spaces. A key alone has an empty rest.
KeyedTextLines::KeyedTextLines(const std::string& text) {
    for (TextFormLine& line : SplitTextFormLines(text)) {
        const size_t start = line.Text.find_first_not_of(' ');
        const size_t space = line.Text.find(' ', start);
        std::string key = line.Text.substr(start, space == std::string::npos ? std::string::npos : space - start);
        std::string rest = space == std::string::npos ? std::string() : line.Text.substr(space + 1);
        lines_.push_back({line.Number, std::move(key), std::move(rest), start});
    }
}

// `from` must be a line already taken; otherwise, or when no line is left, the answer is false.
bool KeyedTextLines::NextStartsLike(size_t from) const {
    return from < next_ && next_ < lines_.size() && lines_[next_].Key == lines_[from].Key &&
           lines_[next_].Indent == lines_[from].Indent;
}

void KeyedTextLines::FailAt(int32_t lineNumber, const std::string& what) {
    if (!ok_) return;
    ok_ = false;
    error_ = LineError(lineNumber, what);
}

// Looks ahead without taking anything. For "event" at indent 2, "name" at 4, "event" at 2 and
// "size" at 0 the result is 2: the deeper line is passed over and the shallower one ends the
// count. A line at the same indent with another key is neither counted nor an end.
size_t KeyedTextLines::CountItemStarts(size_t from) const {
    if (from >= lines_.size()) return 0;
    const Line& first = lines_[from];
    size_t starts = 0;
    for (size_t i = from; i < lines_.size() && lines_[i].Indent >= first.Indent; ++i) {
        if (lines_[i].Indent == first.Indent && lines_[i].Key == first.Key) ++starts;
    }
    return starts;
}

// Call it after the last Take. A line nobody asked for stops the parser without an error at that
// moment, and it is reported here as the first line left over.
bool KeyedTextLines::Finished() {
    if (ok_ && next_ != lines_.size()) {
        ok_ = false;
        error_ = LineError(lines_[next_].Number, "\"" + lines_[next_].Key + "\" is unknown or out of place here");
    }
    return ok_;
}

// Null means that the field is absent or that a refusal came earlier; the position then stays put.
// The pointer leads into `lines_`, which does not change after construction, so it lasts as long
// as this object.
const std::string* KeyedTextLines::Take(const char* key) {
    if (!ok_ || next_ == lines_.size() || lines_[next_].Key != key) return nullptr;
    return &lines_[next_++].Rest;
}

void KeyedTextLines::Fail(const std::string& what) {
    if (!ok_) return;
    ok_ = false;
    error_ = LineError(next_ == 0 ? 0 : lines_[next_ - 1].Number, what);
}

// ExtraCount and CheckByte have no line in this form, so reading the text back gives them their
// defaults.
std::string BasicInfoToText(const BasicInfoDescription& info) {
    std::ostringstream out;
    // The cast makes the stream print a number; an int8_t would come out as a character, 65 as
    // "A".
    for (size_t i = 0; i < info.Bytes.size(); ++i) out << "byte " << i << ' ' << int(info.Bytes[i]) << '\n';
    for (size_t i = 0; i < info.Shorts.size(); ++i) out << "short " << i << ' ' << info.Shorts[i] << '\n';
    for (size_t i = 0; i < info.Texts.size(); ++i) out << "text " << i << ' ' << EscapeText(info.Texts[i]) << '\n';
    return out.str();
}

namespace {

// An index beyond this is a mistake, not a setting: it would only make a
// file of that many empty entries.
constexpr long BASIC_INFO_INDEX_LIMIT = 100000;

// The value is checked before the list grows, so a refused line leaves the list as it was.
// Anything but spaces after the number is refused, as in "5 x". A gap is filled with zeros: "byte
// 3 7" on an empty list gives 0, 0, 0, 7. A repeated index overwrites.
template <class T>
bool StoreBasicInfoValue(std::istream& fields, std::vector<T>* list, size_t at) {
    T value{};
    if (!ReadTextNumber(fields, &value) || !(fields >> std::ws).eof()) return false;
    if (list->size() <= at) list->resize(at + 1);
    (*list)[at] = value;
    return true;
}

// One "kind index value" line; false with the reason in `error`.
bool ReadBasicInfoLine(const std::string& line, BasicInfoDescription* info, std::string* error) {
    std::istringstream fields(line);
    std::string kind;
    long index = -1;
    fields >> kind;
    if (kind != "byte" && kind != "short" && kind != "text") {
        *error = "\"" + kind + "\" is none of byte, short, text";
        return false;
    }
    // Checked before any list is resized, so that a mistyped index cannot allocate a huge list.
    if (!ReadTextNumber(fields, &index) || index < 0 || index > BASIC_INFO_INDEX_LIMIT) {
        *error = kind + " needs an index from 0 to " + std::to_string(BASIC_INFO_INDEX_LIMIT);
        return false;
    }
    const size_t at = size_t(index);
    if (kind == "text") {
        std::string rest;
        std::getline(fields, rest);
        // Removes only the space that separates index and text; further spaces belong to the
        // value. A line with nothing after the index stores an empty text.
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        if (info->Texts.size() <= at) info->Texts.resize(at + 1);
        return UnescapeText(rest, &info->Texts[at], error);
    }
    const bool stored = kind == "byte" ? StoreBasicInfoValue(fields, &info->Bytes, at)
                                       : StoreBasicInfoValue(fields, &info->Shorts, at);
    if (!stored) {
        *error = kind == "byte" ? "a byte value is a whole number from -128 to 127"
                                : "a short value is a whole number from -32768 to 32767";
    }
    return stored;
}

}  // namespace

// Starts from an empty description, not from DefaultBasicInfo, so the text must give every value
// it wants stored. On a refusal `info` keeps the lines read before it.
bool BasicInfoFromText(const std::string& text, BasicInfoDescription* info, std::string* error) {
    *info = BasicInfoDescription();
    for (const TextFormLine& line : SplitTextFormLines(text)) {
        // A local reason is needed because the line reader writes through its pointer, while
        // `error` may be null here.
        std::string why;
        if (!ReadBasicInfoLine(line.Text, info, &why)) {
            if (error != nullptr) *error = LineError(line.Number, why);
            return false;
        }
    }
    return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    // The result is kept, not returned at once, so that the file is closed after a short write as
    // well.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed
    // write.
    return std::fclose(file) == 0 && ok;
}

}  // namespace GameDataWriter

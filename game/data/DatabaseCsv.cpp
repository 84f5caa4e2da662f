#include "data/DatabaseCsv.h"

#include <climits>
#include <cstring>

#include "TvFile.h"
#include "data/DataFile.h"
#include "data/DataHooks.h"
#include "data/DatabaseAccess.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "common/GameText.h"

using namespace Tovix;

namespace {

constexpr char MARK[] = "\xEF\xBB\xBF";
constexpr char CONTROL_CODE = 0x01;
constexpr int32_t LONGEST_CONTROL_LENGTH = 0x7F;
// 0x01 followed by the UTF-8 form of U+0080 + b stands for the byte b (b below
// 0x40), taken whole like a control code. A control code's length byte never
// has the high bit set, so no well-formed game text holds this; and the file
// stays valid UTF-8. The export writes this way the bytes a quoted cell cannot
// carry exactly: lone CR and LF (the importer turns every line end into
// CR LF), the zero byte (it ends the file) and a 0x01 that does not start a
// whole code.
constexpr char ESCAPE_LEAD = '\xC2';
constexpr uint8_t ESCAPE_FIRST = 0x80;
constexpr uint8_t ESCAPE_LAST = 0xBF;
constexpr size_t ESCAPE_BYTES = 3;

void AppendEscape(std::string* out, char byte) {
    out->push_back(CONTROL_CODE);
    out->push_back(ESCAPE_LEAD);
    out->push_back(char(ESCAPE_FIRST + uint8_t(byte)));
}

// The escaped byte when an escape starts at `at`, else -1.
int EscapedByteAt(const char* text, size_t at, size_t textBytes) {
    if (textBytes - at < ESCAPE_BYTES || text[at + 1] != ESCAPE_LEAD) return -1;
    const uint8_t low = uint8_t(text[at + 2]);
    return low >= ESCAPE_FIRST && low <= ESCAPE_LAST ? low - ESCAPE_FIRST : -1;
}

// The length of the control code at `at` when the text holds all of it and
// the importer would take exactly those bytes as its unit, else 0.
size_t WholeControlCodeAt(const std::string& text, size_t at) {
    if (text.size() - at < 2) return 0;
    const size_t codeLength = uint8_t(text[at + 1]);
    if (codeLength == 0 || codeLength > size_t(LONGEST_CONTROL_LENGTH) || codeLength >= text.size() - at) return 0;
    // A zero byte would end the file inside the code.
    if (std::memchr(text.data() + at + 1, 0, codeLength) != nullptr) return 0;
    return codeLength + 1;
}

// One byte of a quoted cell that is neither a whole control code nor part of
// a CR LF pair.
void AppendCellByte(std::string* out, char c) {
    if (c == CONTROL_CODE || c == '\r' || c == '\n' || c == '\0') AppendEscape(out, c);
    else if (c == '"') out->append("\"\"");
    else out->push_back(c);
}

// A quoted cell that the importer reads back as exactly `text`: quotes are
// doubled, CR LF is written as it is, whole control codes are copied, and
// every other byte the importer would change is escaped.
void AppendQuotedText(std::string* out, const std::string& text) {
    out->push_back('"');
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (c == CONTROL_CODE) {
            if (const size_t unit = WholeControlCodeAt(text, at); unit != 0) {
                out->append(text, at, unit);
                at += unit;
                continue;
            }
        }
        if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
            out->append("\r\n");
            at += 2;
            continue;
        }
        AppendCellByte(out, c);
        ++at;
    }
    out->push_back('"');
}

// A field name in the header row, which the importer skips up to its first
// LF: every line end and control code is escaped so the row stays one line.
void AppendQuotedName(std::string* out, const std::string& name) {
    out->push_back('"');
    for (const char c : name) AppendCellByte(out, c);
    out->push_back('"');
}

// The C library's decimal conversion, held to the int32 range.
int32_t TextToInt(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    return value > INT32_MAX ? INT32_MAX : int32_t(value);
}

struct CsvReader {
    Game_Database& Database;
    int32_t Type;
    bool Store;
    bool Utf8;
    std::string Cell;
    int32_t Field = 0;
    int32_t Row = 0;

    void StoreCell() {
        if (Store) {
            const Game_DatabaseTable& table = Database.tables[size_t(Type)];
            if (size_t(Field) < table.fieldCodes.size()) {
                const int32_t kind = DatabaseCodeKind(table.fieldCodes[size_t(Field)]);
                if (kind == 1) SetDatabaseInt(Database, Type, Row, Field, TextToInt(Cell));
                if (kind == 2) {
                    SetDatabaseString(Database, Type, Row, Field, Utf8 ? Cell : CodePageToUtf8(Cell.c_str(), nullptr, GameLocale()));
                }
            }
        }
        Cell.clear();
    }
};

}  // namespace

void BuildDatabaseCsvText(const Game_Database& database, std::string* out, int32_t type, int32_t first, int32_t count) {
    out->append(MARK);
    if (type < 0 || size_t(type) >= database.tables.size()) return;
    const Game_DatabaseTable& table = database.tables[size_t(type)];
    const size_t fields = table.fieldCodes.size();
    for (size_t k = 0; k < fields; ++k) {
        AppendQuotedName(out, GetDatabaseFieldName(database, type, int32_t(k)));
        out->push_back(',');
    }
    out->append("\r\n");
    for (int64_t data = first; data < int64_t(first) + count; ++data) {
        for (size_t k = 0; k < fields; ++k) {
            const int32_t kind = DatabaseCodeKind(table.fieldCodes[k]);
            if (kind == 1) out->append(std::to_string(GetDatabaseInt(database, type, int32_t(data), int32_t(k)))).push_back(',');
            if (kind == 2) {
                AppendQuotedText(out, GetDatabaseString(database, type, int32_t(data), int32_t(k)));
                out->push_back(',');
            }
        }
        out->append("\r\n");
    }
}

bool ExportDatabaseCsv(const Game_Database& database, const std::string& path, int32_t type, int32_t first, int32_t count) {
    if (type < 0 || size_t(type) >= database.tables.size()) return false;
    std::string text;
    BuildDatabaseCsvText(database, &text, type, first, count);
    void* file = File_OpenWrite(Utf8ToWide(path.c_str()));
    if (file == nullptr) return false;
    size_t written = 0;
    const bool ok = File_Write(file, text.data(), text.size(), &written) == 0 && written == text.size();
    return File_CloseWrite(file) == 0 && ok;
}

int32_t ParseDatabaseCsvText(Game_Database& database, const char* text, size_t bytes, int32_t type, int32_t first,
                             int32_t lineLimit, bool store) {
    if (type < 0 || size_t(type) >= database.tables.size()) return 0;
    const size_t textBytes = strnlen(text, bytes);
    size_t at = 0;
    bool utf8 = textBytes >= 3 && std::memcmp(text, MARK, 3) == 0;
    if (utf8) at = 3;
    else utf8 = IsValidUtf8(std::string(text, textBytes).c_str());
    DataFileCursor.Utf8Flag = utf8 ? 1 : 0;
    const char* headerEnd = static_cast<const char*>(std::memchr(text + at, '\n', textBytes - at));
    if (headerEnd == nullptr) return 1;
    at = size_t(headerEnd - text) + 1;

    CsvReader reader{database, type, store, utf8, {}, 0, first};
    int32_t rows = 0;
    int state = 0;
    while (at < textBytes) {
        const char c = text[at];
        if (c == CONTROL_CODE) {
            // One unit that is never split: an escaped byte, a control code,
            // or, with a textBytes byte outside the codes, the lone 0x01.
            if (state == 0) state = 2;
            if (const int escaped = EscapedByteAt(text, at, textBytes); escaped >= 0) {
                if (state != 3) reader.Cell.push_back(char(escaped));
                at += ESCAPE_BYTES;
                continue;
            }
            const uint8_t codeLength = at + 1 < textBytes ? uint8_t(text[at + 1]) : 0;
            size_t unit = codeLength <= LONGEST_CONTROL_LENGTH ? size_t(codeLength) + 1 : 1;
            if (unit > textBytes - at) unit = textBytes - at;
            if (state != 3) reader.Cell.append(text + at, unit);
            at += unit;
            continue;
        }
        ++at;
        switch (c) {
            case '\r': break;
            case '"':
                if (state == 0) {
                    state = 1;
                } else if (state == 1) {
                    if (at < textBytes && text[at] == '"') {
                        reader.Cell.push_back('"');
                        ++at;
                    } else {
                        reader.StoreCell();
                        state = 3;
                    }
                }
                break;
            case ',':
                if (state == 1) {
                    reader.Cell.push_back(',');
                    break;
                }
                if (state != 3) reader.StoreCell();
                reader.Cell.clear();
                ++reader.Field;
                state = 0;
                break;
            case '\n':
                if (state == 1) {
                    reader.Cell.append("\r\n");
                    break;
                }
                if (state == 2) reader.StoreCell();
                ++reader.Row;
                if (++rows >= lineLimit) return lineLimit;
                reader.Field = 0;
                reader.Cell.clear();
                state = 0;
                break;
            default:
                if (state == 0) state = 2;
                if (state != 3) reader.Cell.push_back(c);
                break;
        }
    }
    if (state == 2) reader.StoreCell();
    int32_t result = reader.Row - first + 1;
    if (state == 0 && reader.Field == 0) --result;
    return result;
}

int32_t ImportDatabaseCsv(Game_Database& database, const std::string& path, int32_t type, int32_t first, int32_t lineLimit,
                          bool store) {
    Game_DataFileCursor file;
    if (!file.Load(path.c_str())) {
        ShowErrorWindow(LookupMessageText(u"読み込みエラー"),
                        FillMessage(LookupMessageText(u"データファイル %s がありません"), {path}).c_str(),
                        DataHooks.EventLocation().c_str());
        return 0;
    }
    return ParseDatabaseCsvText(database, reinterpret_cast<const char*>(file.Data()), size_t(file.Size()), type, first,
                                lineLimit, store);
}

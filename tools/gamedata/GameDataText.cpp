/*
 * Turns maps, common events, tilesets and databases into an indented text of keyed lines and back.
 * A Describe function lists a record's fields in order and runs over either TextPrinter, which
 * writes each value, or TextParser, which takes the value's line and stores it through the same
 * reference. The order of the calls is therefore the order of the lines, and a check or a limit
 * can use only values described before it. Print works on a copy of the record; Parse fills a
 * separate one and hands it over only when the whole parse has succeeded.
 */
#include "GameDataText.h"

#include <algorithm>
#include <limits>
#include <sstream>

namespace GameDataWriter {

namespace {

// A list the reader sets no fixed bound on.
constexpr size_t NO_READER_LIMIT = std::numeric_limits<size_t>::max();
// A command holds no move route or one.
constexpr size_t MAX_COMMAND_ROUTES = 1;
// Every item of a printed text takes at least one line; a text may leave
// this many more to their defaults. Lists beyond that are a mistake that
// would only expand a small text into a huge file.
constexpr size_t DEFAULT_ITEM_ALLOWANCE = 1024;

// Each record is described once, over a printer or a parser, so the two
// directions cannot drift apart. `Require` states what the readers demand
// of the values described so far; only the parser acts on it.

// The shorthands both directions share, over their own bounded List.
template <class Self>
class ListShorthands {
public:
    // Forwards to the derived class's four-argument List with no limit. That List would hide this
    // one, so both derived classes bring it back with a using declaration.
    template <class T, class Describe>
    void List(const char* key, std::vector<T>& items, Describe describe) {
        self().List(key, items, NO_READER_LIMIT, describe);
    }
    // Writes each string as an item with the key "-": two strings give a line with the key and 2,
    // then two "-" lines one level deeper.
    void Texts(const char* key, std::vector<std::string>& texts, size_t limit = NO_READER_LIMIT) {
        self().List(key, texts, limit, [this](std::string& text) { self().Text("-", text); });
    }

private:
    // The cast holds only while a class passes itself as Self, as both classes below do.
    Self& self() { return static_cast<Self&>(*this); }
};

// The printing side. It takes values by non-const reference to match the parser's signatures, but
// its own methods only read them.
class TextPrinter : public ListShorthands<TextPrinter> {
public:
    using ListShorthands::List;
    template <class T>
    void Number(const char* key, T& value) {
        // The cast makes one-byte fields print as numbers; a stream would write a uint8_t as a
        // character.
        Line(key) << static_cast<long long>(value) << '\n';
    }
    void Text(const char* key, std::string& value) { Line(key) << EscapeText(value) << '\n'; }
    template <class T>
    void Numbers(const char* key, T* values, size_t count) {
        // With no values the key line is still written. The parser tells such a line, which
        // empties a vector, from a missing one, which leaves the vector as it was.
        std::ostream& out = Line(key);
        for (size_t i = 0; i < count; ++i) out << (i == 0 ? "" : " ") << static_cast<long long>(values[i]);
        out << '\n';
    }
    template <class T>
    void Numbers(const char* key, std::vector<T>& values, size_t = NO_READER_LIMIT) {
        Numbers(key, values.data(), values.size());
    }
    // The limit is ignored here, so a list longer than the reader takes is printed in full and
    // refused only when the text is parsed. Items have no separator between them: the count and
    // the repeated first key mark where they begin.
    template <class T, class Describe>
    void List(const char* key, std::vector<T>& items, size_t, Describe describe) {
        Line(key) << items.size() << '\n';
        ++depth_;
        for (T& item : items) describe(item);
        --depth_;
    }
    // Does nothing and never calls the second argument, so no message is built while printing.
    template <class Why>
    void Require(bool, Why) {}
    std::string Result() const { return out_.str(); }

private:
    // Two spaces a level, so a key at depth 2 starts after four. The indent is built anew for each
    // line from depth_, which List raises around its items.
    std::ostream& Line(const char* key) { return out_ << std::string(size_t(depth_) * 2, ' ') << key << ' '; }
    std::ostringstream out_;
    int depth_ = 0;
};

// The parsing side. A failed check is recorded through Fail and does not leave the running
// Describe function, so code there must cope with values that were refused or never read.
class TextParser : public ListShorthands<TextParser>, public KeyedTextLines {
public:
    using ListShorthands::List;
    // The budget of items is shared by all lists of the text, nested ones included: a text of 50
    // lines may hold 1074 items in all.
    explicit TextParser(const std::string& text) : KeyedTextLines(text) { itemsLeft_ = LineCount() + DEFAULT_ITEM_ALLOWANCE; }
    template <class T>
    void Number(const char* key, T& value) {
        // No line for this key leaves the value as it is, which is how fields left out keep their
        // defaults.
        const std::string* rest = Take(key);
        if (rest == nullptr) return;
        std::istringstream in(*rest);
        // Only white space may follow the number, so "12 x" is refused instead of being read as
        // 12.
        if (!ReadTextNumber(in, &value) || !(in >> std::ws).eof()) Fail(NotANumber<T>(key, *rest));
    }
    void Text(const char* key, std::string& value) {
        const std::string* rest = Take(key);
        std::string why;
        if (rest != nullptr && !UnescapeText(*rest, &value, &why)) Fail(why);
    }
    template <class T>
    void Numbers(const char* key, T* values, size_t count) {
        // Read into a vector of its own first, so a wrong count or a bad number leaves the fixed
        // array unchanged. The count must match exactly: five numbers for a route's six "options"
        // are refused.
        std::vector<T> read;
        if (!TakeNumbers(key, &read)) return;
        if (read.size() != count) {
            Fail("\"" + std::string(key) + "\" needs " + std::to_string(count) + " numbers, not " + std::to_string(read.size()));
            return;
        }
        std::copy(read.begin(), read.end(), values);
    }
    template <class T>
    void Numbers(const char* key, std::vector<T>& values, size_t limit = NO_READER_LIMIT) {
        // Replaces the vector only after every number has been read and the limit checked; the old
        // values are not appended to.
        std::vector<T> read;
        if (!TakeNumbers(key, &read)) return;
        if (read.size() > limit) {
            Fail(TooMany(key, read.size(), limit));
            return;
        }
        values = std::move(read);
    }
    // Reads the count, checks it against the limit and the budget, makes that many default items
    // and lets describe fill them in turn. At the end the count is compared with the items really
    // given.
    template <class T, class Describe>
    void List(const char* key, std::vector<T>& items, size_t limit, Describe describe) {
        const std::string* rest = Take(key);
        if (rest == nullptr) return;
        int32_t stored = -1;
        std::istringstream in(*rest);
        if (!ReadTextNumber(in, &stored) || stored < 0 || !(in >> std::ws).eof()) {
            Fail("\"" + std::string(key) + " " + *rest + "\": not a count from 0 to " +
                 std::to_string(std::numeric_limits<int32_t>::max()));
            return;
        }
        const size_t count = size_t(stored);
        if (count > limit) {
            Fail(TooMany(key, count, limit));
            return;
        }
        // Must come before the assign below: a short text that claims two billion items is refused
        // here, before memory is taken for them.
        if (count > itemsLeft_) {
            Fail("\"" + std::string(key) + "\" of " + std::to_string(count) + " items: a text of " +
                 std::to_string(LineCount()) + " lines gives at most " +
                 std::to_string(LineCount() + DEFAULT_ITEM_ALLOWANCE) + " items in all");
            return;
        }
        // The items are never given back to the budget. If 1074 are allowed and an outer list
        // takes 1000, all lists after it, those inside its items included, share the remaining 74.
        itemsLeft_ -= count;
        items.assign(count, T());
        // Every item the count promises is in the text, and no more: a
        // count that differs from the items given is a mistake, never
        // filled with defaults or left for the next line to be refused.
        const int32_t countLine = LastNumber();
        const size_t firstItem = Taken();
        size_t found = 0;
        for (T& item : items) {
            if (!ok_) return;
            // An item that takes no line means the text has run out of items. With a count of 3
            // and two items given, the third takes nothing, the loop stops with found at 2, and
            // the message says 2 items given.
            const size_t before = Taken();
            describe(item);
            if (ok_ && Taken() == before) break;
            ++found;
        }
        // Covers the opposite mistake. If all promised items were found but the next line starts
        // like the first item did, the items are counted again from the first one, so the message
        // can give the real number.
        const size_t given = ok_ && found == count && NextStartsLike(firstItem) ? CountItemStarts(firstItem) : found;
        if (ok_ && given != count) {
            FailAt(countLine, "\"" + std::string(key) + " " + std::to_string(count) + "\": " +
                                  std::to_string(given) + " items given");
        }
    }
    // A demand on what was read so far; its refusal (`why()` says what is
    // wrong) names the line taken last.
    template <class Why>
    void Require(bool holds, Why why) {
        // The message is built only on failure, so callers may compose long ones at no cost to a
        // good text.
        if (!holds) Fail(why());
    }

private:
    template <class T>
    static std::string NotANumber(const char* key, const std::string& value) {
        // The range comes from the field's own type, so a uint8_t field reports 0 to 255.
        return "\"" + std::string(key) + " " + value + "\": not a whole number from " +
               std::to_string(static_cast<long long>(std::numeric_limits<T>::min())) + " to " +
               std::to_string(static_cast<long long>(std::numeric_limits<T>::max()));
    }
    static std::string TooMany(const char* key, size_t count, size_t limit) {
        return "\"" + std::string(key) + "\" of " + std::to_string(count) + " items: the reader takes at most " +
               std::to_string(limit);
    }
    // Returns false both when the key has no line and when a value is bad; only the second is a
    // failure. A key with nothing after it gives true and no values.
    template <class T>
    bool TakeNumbers(const char* key, std::vector<T>* values) {
        const std::string* rest = Take(key);
        if (rest == nullptr) return false;
        std::istringstream in(*rest);
        T value{};
        while (!(in >> std::ws).eof()) {
            if (!ReadTextNumber(in, &value)) {
                Fail("\"" + std::string(key) + "\": every value must be a whole number from " +
                     std::to_string(static_cast<long long>(std::numeric_limits<T>::min())) + " to " +
                     std::to_string(static_cast<long long>(std::numeric_limits<T>::max())));
                return false;
            }
            values->push_back(value);
        }
        return true;
    }
    size_t itemsLeft_ = 0;
};

// Three layers of the map's width x height cells.
bool LayersFillMap(const Game_MapData& map) {
    // Cells are nested as layer, column, cell: the middle size is the map's width and the inner
    // one its height. Swapping them would pass only for square maps.
    if (map.Layers.size() != size_t(MAP_LAYER_COUNT)) return false;
    for (const auto& layer : map.Layers) {
        if (layer.size() != size_t(map.Header.Width)) return false;
        for (const auto& column : layer) {
            if (column.size() != size_t(map.Header.Height)) return false;
        }
    }
    return true;
}

// The integer and text cells each entry of a table stores.
struct CellCounts {
    size_t Ints = 0;
    size_t Texts = 0;
};

// Counts kind 1 as integers and kind 2 as texts; a code of another kind adds no cell. Fields of
// kinds 1, 2 and 1 give 2 integers and 1 text.
CellCounts CountCells(const std::vector<int32_t>& fieldCodes) {
    CellCounts cells;
    for (int32_t code : fieldCodes) {
        cells.Ints += DatabaseCodeKind(code) == 1 ? 1 : 0;
        cells.Texts += DatabaseCodeKind(code) == 2 ? 1 : 0;
    }
    return cells;
}

// Opens no level of its own, so the lines land at the caller's depth: inside a "route" item for an
// event command, but straight among the page's lines for a page.
template <class Io>
void DescribeMoveRoute(Io& io, Game_MoveRoute& route) {
    io.Numbers("options", route.Options, 6);
    io.List("move", route.Commands, MOVE_ROUTE_MAX_COMMANDS, [&](Game_MoveCommand& command) {
        io.Number("code", command.Code);
        io.Numbers("arguments", command.Arguments, MOVE_COMMAND_MAX_ARGUMENTS);
        io.Text("text", command.Text);
    });
}

template <class Io>
void DescribeCommands(Io& io, std::vector<Game_EventCommand>& commands) {
    io.List("command", commands, [&](Game_EventCommand& command) {
        io.Numbers("arguments", command.Arguments, EVENT_COMMAND_MAX_ITEMS);
        io.Number("indent", command.Indent);
        io.Texts("texts", command.Texts, EVENT_COMMAND_MAX_ITEMS);
        // The optional route is described as a list of at most one, so its absence is an ordinary
        // count of 0 and needs no special form.
        io.List("route", command.Route, MAX_COMMAND_ROUTES, [&](Game_MoveRoute& route) { DescribeMoveRoute(io, route); });
    });
}

template <class Io>
void DescribePage(Io& io, Game_EventPage& page) {
    io.Number("tile", page.TileGraphic);
    io.Text("graphic", page.GraphicFile);
    io.Number("direction", page.Direction);
    io.Number("pattern", page.Pattern);
    io.Number("opacity", page.Opacity);
    io.Number("drawing", page.Drawing);
    io.Number("trigger", page.Trigger);
    io.Numbers("conditions", page.ConditionOperators, EVENT_PAGE_CONDITIONS);
    io.Numbers("left", page.ConditionLeft, EVENT_PAGE_CONDITIONS);
    io.Numbers("right", page.ConditionRight, EVENT_PAGE_CONDITIONS);
    // The route's "options" and "move" lines, then the page's commands, stand between "right" and
    // "extra" with no key around them. Moving either call changes the text form.
    DescribeMoveRoute(io, page.Route);
    DescribeCommands(io, page.Commands);
    io.Numbers("extra", page.ExtraBytes);
}

template <class Io>
void DescribeMap(Io& io, Game_MapData& map) {
    io.Text("name", map.Header.Name);
    io.Number("tileset", map.Header.TilesetNumber);
    io.Number("width", map.Header.Width);
    io.Number("height", map.Header.Height);
    // A map the reader would take but the player cannot move onto (no cell)
    // is refused too.
    io.Require(MapSizeIsPlayable(map.Header.Width, map.Header.Height), [&] {
        return "a map of " + std::to_string(map.Header.Width) + " x " + std::to_string(map.Header.Height) +
               ": the player takes sides from 1 to " + std::to_string(MAP_MAX_SIDE) + " and at most " +
               std::to_string(MAP_MAX_CELLS) + " cells";
    });
    // A map 20 wide and 15 high has "columns 20" in each layer, followed by 20 "cells" lines of 15
    // numbers.
    io.List("layer", map.Layers, MAP_LAYER_COUNT, [&](std::vector<std::vector<int32_t>>& layer) {
        io.List("columns", layer, MAP_MAX_SIDE, [&](std::vector<int32_t>& column) { io.Numbers("cells", column, MAP_MAX_SIDE); });
    });
    // No layers at all is accepted here, because MapFromText makes them afterwards from the size.
    // Once one layer is given, all must be there in full size.
    io.Require(map.Layers.empty() || LayersFillMap(map), [&] {
        return "the layers must be " + std::to_string(MAP_LAYER_COUNT) + " of " + std::to_string(map.Header.Width) +
               " columns of " + std::to_string(map.Header.Height) + " cells";
    });
    io.List("event", map.Events, [&](Game_MapEventData& event) {
        io.Number("id", event.Id);
        io.Text("name", event.Name);
        io.Number("x", event.X);
        io.Number("y", event.Y);
        io.Numbers("extra", event.ExtraBytes);
        io.List("page", event.Pages, [&](Game_EventPage& page) { DescribePage(io, page); });
    });
}

template <class Io>
void DescribeCommonEvent(Io& io, Game_CommonEventRecord& record) {
    io.Number("id", record.Id);
    io.Text("name", record.Name);
    io.Number("trigger", record.Trigger);
    io.Number("variable", record.ConditionVariable);
    io.Number("value", record.ConditionValue);
    io.Number("optionA", record.OptionA);
    io.Number("optionB", record.OptionB);
    DescribeCommands(io, record.Commands);
    // Checked right after the commands, so that a refusal names a line near them and not one from
    // the fields that follow.
    io.Require(!record.Commands.empty(), [] { return std::string("a common event needs at least one command"); });
    io.Numbers("extra", record.ExtraBytes);
    io.Text("note", record.Note);
    io.Texts("list1", record.TextList1.Made());
    io.Numbers("list2", record.ByteList2.Made());
    io.List("list3", record.TextLists3.Made(), [&](std::vector<std::string>& texts) { io.Texts("texts", texts); });
    io.List("list4", record.ValueLists4.Made(), [&](std::vector<int32_t>& values) { io.Numbers("values", values); });
    io.Numbers("list5", record.IntList5.Made());
    io.Number("intA", record.ExtraIntA);
    // The texts go through a list of their own: the parser takes any count
    // and the record holds exactly 100. Only texts that differ are written
    // back, so empty ones leave the record's texts unmade.
    const auto& shown = record.Texts;
    // Starting from the record's own texts keeps the count right when the text has no "texts"
    // line, and gives the printer the values to write.
    std::vector<std::string> texts(shown.begin(), shown.end());
    io.Texts("texts", texts);
    io.Require(texts.size() == size_t(COMMON_EVENT_TEXT_COUNT), [&] {
        return "\"texts\" of " + std::to_string(texts.size()) + " items: a common event holds " +
               std::to_string(COMMON_EVENT_TEXT_COUNT);
    });
    // A failed Require does not leave this function, so the loop is bounded by both sizes: with
    // 101 texts read, the last has no place in the record and is not stored.
    for (size_t i = 0; i < texts.size() && i < shown.size(); ++i) {
        // The comparison goes through the const reference; only a text that differs reaches the
        // non-const access.
        if (texts[i] != shown[i]) record.Texts[i] = std::move(texts[i]);
    }
    io.Text("textA", record.ExtraTextA);
    io.Text("textB", record.ExtraTextB);
    io.Number("intB", record.ExtraIntB);
}

template <class Io>
void DescribeTileset(Io& io, Game_Tileset& tileset) {
    io.Text("name", tileset.Name);
    // Only the images have a limit; tags and flags take as many numbers as their lines give.
    io.Texts("images", tileset.Images, TILESET_IMAGE_COUNT);
    io.Numbers("tags", tileset.Tags);
    io.Numbers("flags", tileset.Flags);
}

template <class Io>
void DescribeDatabase(Io& io, Game_Database& database, int32_t& version) {
    io.Number("version", version);
    io.Require(IsKnownDatabaseVersion(version), [&] {
        return "version " + std::to_string(version) + ": the reader knows " + std::to_string(DATABASE_VERSION_OLD) +
               ", " + std::to_string(DATABASE_VERSION) + " and " + std::to_string(DATABASE_VERSION_NEW);
    });
    io.List("table", database.tables, [&](Game_DatabaseTable& table) {
        io.Number("marker", table.marker);
        io.Number("nameMode", table.nameMode);
        io.Numbers("fields", table.fieldCodes);
        // The fields must be described before the entries, since their codes decide how many cells
        // an entry holds and whether the count of entries is bounded.
        const CellCounts cells = CountCells(table.fieldCodes);
        // Entries of no cells take no bytes: the reader bounds their count.
        const size_t entryLimit = cells.Ints + cells.Texts == 0 ? DATABASE_MAX_EMPTY_ENTRIES : NO_READER_LIMIT;
        io.List("entry", table.entries, entryLimit, [&](Game_DatabaseData& entry) {
            // The text's reader and writer take vectors.
            std::vector<int32_t> ints(entry.ints.begin(), entry.ints.end());
            // Starts from the entry's current values, so the printer writes them, the parser
            // replaces them, and a missing line keeps them. The assign afterwards changes nothing
            // while printing.
            io.Numbers("ints", ints);
            entry.ints.assign(ints.begin(), ints.end());
            std::vector<std::string> texts(entry.texts.begin(), entry.texts.end());
            io.Texts("texts", texts);
            entry.texts.assign(texts.begin(), texts.end());
            // Each entry must match the fields exactly: codes of kinds 1, 1 and 2 need 2 ints and
            // 1 text, and an entry with 3 ints is refused.
            io.Require(entry.ints.size() == cells.Ints && entry.texts.size() == cells.Texts, [&] {
                return "an entry of " + std::to_string(entry.ints.size()) + " ints and " + std::to_string(entry.texts.size()) +
                       " texts: its table's fields hold " + std::to_string(cells.Ints) + " and " + std::to_string(cells.Texts);
            });
        });
    });
    io.List("type", database.types, [&](Game_DatabaseType& type) {
        io.Text("name", type.name);
        io.Texts("fieldNames", type.fieldNames);
        io.Texts("dataNames", type.dataNames);
        io.Text("memo", type.memo);
        io.Numbers("settings", type.fieldSettingBytes, DATABASE_FIELD_SETTING_BYTES);
        io.Texts("fieldTexts", type.fieldTexts);
        io.List("textLists", type.fieldTextLists, [&](std::vector<std::string>& texts) { io.Texts("texts", texts); });
        io.List("numberLists", type.fieldNumberLists, [&](std::vector<int32_t>& values) { io.Numbers("values", values); });
        io.Numbers("defaults", type.fieldDefaults);
        // Taken after fieldNames has been read. The four lists may be shorter than it but not
        // longer: with 5 names, 3 defaults pass and 6 are refused.
        const size_t fields = type.fieldNames.size();
        io.Require(type.fieldTexts.size() <= fields && type.fieldTextLists.size() <= fields &&
                       type.fieldNumberLists.size() <= fields && type.fieldDefaults.size() <= fields,
                   [&] {
                       return "fieldTexts, textLists, numberLists and defaults may hold at most as many items as the " +
                              std::to_string(fields) + " fieldNames";
                   });
    });
}

template <class Io>
void DescribeCommonEvents(Io& io, std::vector<Game_CommonEventRecord>& records) {
    // The whole text is this one list, with its count on the first line. The limit applies only
    // when parsing.
    io.List("common", records, COMMON_EVENT_MAX_COUNT, [&](Game_CommonEventRecord& record) { DescribeCommonEvent(io, record); });
}

template <class Io>
void DescribeTilesets(Io& io, std::vector<Game_Tileset>& tilesets) {
    io.List("tileset", tilesets, [&](Game_Tileset& tileset) { DescribeTileset(io, tileset); });
}

// Takes the record by value because the Describe functions need non-const references, while the
// public functions are given const records.
template <class Record, class Describe>
std::string Print(Record record, Describe describe) {
    TextPrinter printer;
    describe(printer, record);
    return printer.Result();
}

// Fields the text leaves out keep their values in `read`.
template <class Record, class Describe>
bool Parse(const std::string& text, Record* record, std::string* error, Describe describe, Record read = Record()) {
    // Works on `read` alone. On failure *record keeps its old contents, and the reason is stored
    // only if the caller passed a place for it.
    TextParser parser(text);
    describe(parser, read);
    if (!parser.Finished()) {
        if (error != nullptr) *error = parser.Error();
        return false;
    }
    *record = std::move(read);
    return true;
}

}  // namespace

std::string MapToText(const Game_MapData& map) {
    return Print(map, [](auto& io, Game_MapData& read) { DescribeMap(io, read); });
}

bool MapFromText(const std::string& text, Game_MapData* map, std::string* error) {
    Game_MapData read;
    // Cleared so that empty layers after parsing can only mean that the text gave none.
    read.Layers.clear();
    if (!Parse(text, &read, error, [](auto& io, Game_MapData& fields) { DescribeMap(io, fields); }, read)) return false;
    // Has to wait until the parse is over, as the layers are sized from the width and height just
    // read.
    if (read.Layers.empty()) ResizeMapLayers(&read);
    *map = std::move(read);
    return true;
}

std::string CommonEventsToText(const std::vector<Game_CommonEventRecord>& records) {
    return Print(records, [](auto& io, auto& read) { DescribeCommonEvents(io, read); });
}

bool CommonEventsFromText(const std::string& text, std::vector<Game_CommonEventRecord>* records, std::string* error) {
    // The new list replaces *records as a whole; it starts empty and is not added to what the
    // caller had.
    return Parse(text, records, error, [](auto& io, auto& read) { DescribeCommonEvents(io, read); });
}

std::string TilesetsToText(const std::vector<Game_Tileset>& tilesets) {
    return Print(tilesets, [](auto& io, auto& read) { DescribeTilesets(io, read); });
}

bool TilesetsFromText(const std::string& text, std::vector<Game_Tileset>* tilesets, std::string* error) {
    return Parse(text, tilesets, error, [](auto& io, auto& read) { DescribeTilesets(io, read); });
}

namespace {

// The version is kept beside the tables and types while they are described.
struct DatabaseText {
    Game_Database Database;
    // A text without a "version" line is read as this version.
    int32_t Version = DATABASE_VERSION_NEW;
};

}  // namespace

std::string DatabaseToText(const Game_Database& database, int32_t version) {
    DatabaseText copy{database, version};
    // The version is printed as given, without a check; one the reader does not know is refused
    // only when the text is parsed.
    return Print(copy, [](auto& io, DatabaseText& read) { DescribeDatabase(io, read.Database, read.Version); });
}

bool DatabaseFromText(const std::string& text, Game_Database* database, int32_t* version, std::string* error) {
    DatabaseText read;
    if (!Parse(text, &read, error, [](auto& io, DatabaseText& fields) { DescribeDatabase(io, fields.Database, fields.Version); })) {
        return false;
    }
    // Only the tables and types are replaced; anything else in *database stays as it was. Unlike
    // error, version must not be null.
    database->tables = std::move(read.Database.tables);
    database->types = std::move(read.Database.types);
    *version = read.Version;
    return true;
}

}  // namespace GameDataWriter

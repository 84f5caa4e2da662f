#include "GameDataText.h"

#include <cstdlib>
#include <limits>
#include <sstream>

namespace GameDataWriter {

namespace {

// Each record is described once, over a printer or a parser, so the two
// directions cannot drift apart.
class TextPrinter {
public:
    template <class T>
    void Number(const char* key, T& value) {
        Line(key) << static_cast<long long>(value) << '\n';
    }
    void Text(const char* key, std::string& value) { Line(key) << EscapeText(value) << '\n'; }
    template <class T>
    void Numbers(const char* key, T* values, size_t count) {
        std::ostream& out = Line(key);
        for (size_t i = 0; i < count; ++i) out << (i == 0 ? "" : " ") << static_cast<long long>(values[i]);
        out << '\n';
    }
    template <class T>
    void Numbers(const char* key, std::vector<T>& values) {
        Numbers(key, values.data(), values.size());
    }
    template <class T, class Describe>
    void List(const char* key, std::vector<T>& items, Describe describe) {
        Line(key) << items.size() << '\n';
        ++depth_;
        for (T& item : items) describe(item);
        --depth_;
    }
    void Texts(const char* key, std::vector<std::string>& texts) {
        List(key, texts, [&](std::string& text) { Text("-", text); });
    }
    std::string Result() const { return out_.str(); }

private:
    std::ostream& Line(const char* key) { return out_ << std::string(size_t(depth_) * 2, ' ') << key << ' '; }
    std::ostringstream out_;
    int depth_ = 0;
};

class TextParser {
public:
    explicit TextParser(const std::string& text) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            const size_t start = line.find_first_not_of(' ');
            if (start == std::string::npos || line[start] == '#') continue;
            const size_t space = line.find(' ', start);
            const std::string key = line.substr(start, space == std::string::npos ? std::string::npos : space - start);
            lines_.push_back({key, space == std::string::npos ? std::string() : line.substr(space + 1)});
        }
    }
    template <class T>
    void Number(const char* key, T& value) {
        const std::string* rest = Take(key);
        if (rest == nullptr) return;
        std::istringstream in(*rest);
        if (!ReadNumber(in, &value) || !(in >> std::ws).eof()) ok_ = false;
    }
    void Text(const char* key, std::string& value) {
        if (const std::string* rest = Take(key)) value = UnescapeText(*rest);
    }
    template <class T>
    void Numbers(const char* key, T* values, size_t count) {
        std::vector<T> read;
        if (!TakeNumbers(key, &read)) return;
        if (read.size() != count) ok_ = false;
        for (size_t i = 0; i < count && i < read.size(); ++i) values[i] = read[i];
    }
    template <class T>
    void Numbers(const char* key, std::vector<T>& values) {
        std::vector<T> read;
        if (TakeNumbers(key, &read)) values = std::move(read);
    }
    template <class T, class Describe>
    void List(const char* key, std::vector<T>& items, Describe describe) {
        const std::string* rest = Take(key);
        if (rest == nullptr) return;
        int32_t count = -1;
        std::istringstream in(*rest);
        // Every item takes at least one line, which bounds the count.
        if (!ReadNumber(in, &count) || count < 0 || size_t(count) > lines_.size() * 256) {
            ok_ = false;
            return;
        }
        items.assign(size_t(count), T());
        for (T& item : items) {
            if (!ok_) return;
            describe(item);
        }
    }
    void Texts(const char* key, std::vector<std::string>& texts) {
        List(key, texts, [&](std::string& text) { Text("-", text); });
    }
    // Every line taken and every value well formed.
    bool Finished() const { return ok_ && next_ == lines_.size(); }

private:
    struct Line {
        std::string Key;
        std::string Rest;
    };
    const std::string* Take(const char* key) {
        if (!ok_ || next_ == lines_.size() || lines_[next_].Key != key) return nullptr;
        return &lines_[next_++].Rest;
    }
    template <class T>
    static bool ReadNumber(std::istream& in, T* value) {
        long long read = 0;
        if (!(in >> read) || read < static_cast<long long>(std::numeric_limits<T>::min()) ||
            read > static_cast<long long>(std::numeric_limits<T>::max())) {
            return false;
        }
        *value = static_cast<T>(read);
        return true;
    }
    template <class T>
    bool TakeNumbers(const char* key, std::vector<T>* values) {
        const std::string* rest = Take(key);
        if (rest == nullptr) return false;
        std::istringstream in(*rest);
        T value{};
        while (!(in >> std::ws).eof()) {
            if (!ReadNumber(in, &value)) {
                ok_ = false;
                return false;
            }
            values->push_back(value);
        }
        return true;
    }
    std::vector<Line> lines_;
    size_t next_ = 0;
    bool ok_ = true;
};

template <class Io>
void DescribeMoveRoute(Io& io, Game_MoveRoute& route) {
    io.Numbers("options", route.Options, 6);
    io.List("move", route.Commands, [&](Game_MoveCommand& command) {
        io.Number("code", command.Code);
        io.Numbers("arguments", command.Arguments);
        io.Text("text", command.Text);
    });
}

template <class Io>
void DescribeCommands(Io& io, std::vector<Game_EventCommand>& commands) {
    io.List("command", commands, [&](Game_EventCommand& command) {
        io.Numbers("arguments", command.Arguments);
        io.Number("indent", command.Indent);
        io.Texts("texts", command.Texts);
        io.List("route", command.Route, [&](Game_MoveRoute& route) { DescribeMoveRoute(io, route); });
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
    io.List("layer", map.Layers, [&](std::vector<std::vector<int32_t>>& layer) {
        io.List("columns", layer, [&](std::vector<int32_t>& column) { io.Numbers("cells", column); });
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
    io.Numbers("extra", record.ExtraBytes);
    io.Text("note", record.Note);
    io.Texts("list1", record.TextList1);
    io.Numbers("list2", record.ByteList2);
    io.List("list3", record.TextLists3, [&](std::vector<std::string>& texts) { io.Texts("texts", texts); });
    io.List("list4", record.ValueLists4, [&](std::vector<int32_t>& values) { io.Numbers("values", values); });
    io.Numbers("list5", record.IntList5);
    io.Number("intA", record.ExtraIntA);
    io.Texts("texts", record.Texts);
    io.Text("textA", record.ExtraTextA);
    io.Text("textB", record.ExtraTextB);
    io.Number("intB", record.ExtraIntB);
}

template <class Io>
void DescribeTileset(Io& io, Game_Tileset& tileset) {
    io.Text("name", tileset.Name);
    io.Texts("images", tileset.Images);
    io.Numbers("tags", tileset.Tags);
    io.Numbers("flags", tileset.Flags);
}

template <class Io>
void DescribeDatabase(Io& io, Game_Database& database, int32_t& version) {
    io.Number("version", version);
    io.List("table", database.tables, [&](Game_DatabaseTable& table) {
        io.Number("marker", table.marker);
        io.Number("nameMode", table.nameMode);
        io.Numbers("fields", table.fieldCodes);
        io.List("entry", table.entries, [&](Game_DatabaseData& entry) {
            io.Numbers("ints", entry.ints);
            io.Texts("texts", entry.texts);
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
    });
}

template <class Io>
void DescribeCommonEvents(Io& io, std::vector<Game_CommonEventRecord>& records) {
    io.List("common", records, [&](Game_CommonEventRecord& record) { DescribeCommonEvent(io, record); });
}

template <class Io>
void DescribeTilesets(Io& io, std::vector<Game_Tileset>& tilesets) {
    io.List("tileset", tilesets, [&](Game_Tileset& tileset) { DescribeTileset(io, tileset); });
}

template <class Record, class Describe>
std::string Print(Record record, Describe describe) {
    TextPrinter printer;
    describe(printer, record);
    return printer.Result();
}

// Fields the text leaves out keep their values in `read`.
template <class Record, class Describe>
bool Parse(const std::string& text, Record* record, Describe describe, Record read = Record()) {
    TextParser parser(text);
    describe(parser, read);
    if (!parser.Finished()) return false;
    *record = std::move(read);
    return true;
}

}  // namespace

std::string MapToText(const Game_MapData& map) {
    return Print(map, [](auto& io, Game_MapData& read) { DescribeMap(io, read); });
}

bool MapFromText(const std::string& text, Game_MapData* map) {
    Game_MapData read;
    read.Layers.clear();
    if (!Parse(text, &read, [](auto& io, Game_MapData& fields) { DescribeMap(io, fields); }, read)) return false;
    if (read.Layers.empty()) ResizeMapLayers(&read);
    // Given layers must fill the size, or the file would not read back.
    Game_MapData sized = read;
    ResizeMapLayers(&sized);
    for (size_t layer = 0; layer < sized.Layers.size(); ++layer) {
        if (read.Layers.size() != sized.Layers.size() || read.Layers[layer].size() != sized.Layers[layer].size()) return false;
        for (size_t x = 0; x < sized.Layers[layer].size(); ++x) {
            if (read.Layers[layer][x].size() != sized.Layers[layer][x].size()) return false;
        }
    }
    *map = std::move(read);
    return true;
}

std::string CommonEventsToText(const std::vector<Game_CommonEventRecord>& records) {
    return Print(records, [](auto& io, auto& read) { DescribeCommonEvents(io, read); });
}

bool CommonEventsFromText(const std::string& text, std::vector<Game_CommonEventRecord>* records) {
    return Parse(text, records, [](auto& io, auto& read) { DescribeCommonEvents(io, read); });
}

std::string TilesetsToText(const std::vector<Game_Tileset>& tilesets) {
    return Print(tilesets, [](auto& io, auto& read) { DescribeTilesets(io, read); });
}

bool TilesetsFromText(const std::string& text, std::vector<Game_Tileset>* tilesets) {
    return Parse(text, tilesets, [](auto& io, auto& read) { DescribeTilesets(io, read); });
}

std::string DatabaseToText(const Game_Database& database, int32_t version) {
    TextPrinter printer;
    Game_Database copy = database;
    DescribeDatabase(printer, copy, version);
    return printer.Result();
}

bool DatabaseFromText(const std::string& text, Game_Database* database, int32_t* version) {
    TextParser parser(text);
    Game_Database read;
    int32_t readVersion = DATABASE_VERSION_NEW;
    DescribeDatabase(parser, read, readVersion);
    if (!parser.Finished() || readVersion < 0 || readVersion > 255) return false;
    database->tables = std::move(read.tables);
    database->types = std::move(read.types);
    *version = readVersion;
    return true;
}

}  // namespace GameDataWriter

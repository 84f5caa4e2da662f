/*
 * Turns a save description into indented "key value" lines and back with one walk over its fields,
 * so both directions name the same fields. DescribeSave visits the header, then each of
 * SaveParts() in order, and calls the Game_SaveTextIo it is given: the printer appends a line for
 * each call, while the parser looks up that key's line and stores its value in the same variable.
 * The file's bytes are built separately, from a finished description.
 */
#include "SaveText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "GameDataWriter.h"
#include "data/SaveFields.h"

namespace GameDataWriter {

namespace {

// A refusal's reason: the key quoted, then what is wrong.
std::string About(const std::string& key, const std::string& what) {
    std::string text(1, '"');
    text += key;
    text += '"';
    text += what;
    return text;
}

// A text may give at most this many list items more than it has lines: the
// items it leaves out keep their defaults, and a small text never expands
// into a huge save.
constexpr size_t ITEM_ALLOWANCE = 1024;

// The limits passed in are ignored here; only the parser checks them. Each BeginList or
// BeginRecord needs one End, because depth_ sets the indent and a negative depth would become a
// huge size_t.
class SaveTextPrinter : public Game_SaveTextIo {
public:
    void Number(const char* key, int64_t& value, int64_t, int64_t) override { Line(key) << value << '\n'; }
    void Numbers(const char* key, std::vector<int64_t>& values, int64_t, int64_t, size_t) override {
        std::ostream& out = Line(key);
        // An empty list leaves just the key and a space, which Numbers in the parser reads back as
        // an empty list.
        for (size_t i = 0; i < values.size(); ++i) out << (i == 0 ? "" : " ") << values[i];
        out << '\n';
    }
    void Real(const char* key, float& value) override {
        char text[32];
        // Nine significant digits bring any finite float back unchanged through strtof: 0.1f is
        // printed as 0.100000001.
        std::snprintf(text, sizeof text, "%.9g", double(value));
        Line(key) << text << '\n';
    }
    void Text(const char* key, std::string& value) override { Line(key) << EscapeText(value) << '\n'; }
    void BeginList(const char* key, size_t& count, size_t) override {
        Line(key) << count << '\n';
        ++depth_;
    }
    void BeginRecord(const char* key) override {
        out_ << std::string(size_t(depth_) * 2, ' ') << key << '\n';
        ++depth_;
    }
    void End() override { --depth_; }
    void Require(bool, const char*) override {}
    std::string Result() const { return out_.str(); }

private:
    std::ostream& Line(const char* key) { return out_ << std::string(size_t(depth_) * 2, ' ') << key << ' '; }
    std::ostringstream out_;
    int depth_ = 0;
};

class SaveTextParser : public Game_SaveTextIo, public KeyedTextLines {
public:
    // The allowance is one budget for the whole text, shared by all its lists, nested ones
    // included.
    explicit SaveTextParser(const std::string& text) : KeyedTextLines(text) { itemsLeft_ = LineCount() + ITEM_ALLOWANCE; }

    void Number(const char* key, int64_t& value, int64_t min, int64_t max) override {
        const std::string* rest = Take(key);
        // Without a line to read, the value stays as the caller set it.
        if (rest == nullptr) return;
        int64_t read = 0;
        std::istringstream in(*rest);
        // Only blanks may follow the number, so "12 x" is refused instead of being read as 12.
        if (!ReadTextNumber(in, &read) || read < min || read > max || !(in >> std::ws).eof()) {
            return Fail(OutOfRange(key, min, max));
        }
        value = read;
    }
    void Numbers(const char* key, std::vector<int64_t>& values, int64_t min, int64_t max, size_t limit) override {
        const std::string* rest = Take(key);
        if (rest == nullptr) return;
        std::vector<int64_t> read;
        std::istringstream in(*rest);
        while (!(in >> std::ws).eof()) {
            int64_t value = 0;
            if (!ReadTextNumber(in, &value) || value < min || value > max) return Fail(OutOfRange(key, min, max));
            read.push_back(value);
        }
        if (read.size() > limit) return Fail(About(key, " holds at most " + std::to_string(limit) + " values"));
        // Replaced only once the whole line has passed, so a refused line leaves the old values.
        values = std::move(read);
    }
    void Real(const char* key, float& value) override {
        const std::string* rest = Take(key);
        if (rest == nullptr) return;
        char* end = nullptr;
        const float read = std::strtof(rest->c_str(), &end);
        // strtof stops at the start of an empty text, which is also its end, so emptiness needs
        // its own test. A trailing blank is refused too.
        if (rest->empty() || end != rest->c_str() + rest->size()) return Fail(About(key, ": not a number"));
        value = read;
    }
    void Text(const char* key, std::string& value) override {
        const std::string* rest = Take(key);
        std::string why;
        if (rest != nullptr && !UnescapeText(*rest, &value, &why)) Fail(why);
    }
    void BeginList(const char* key, size_t& count, size_t limit) override {
        const std::string* rest = Take(key);
        if (rest == nullptr) return;
        int64_t stored = -1;
        std::istringstream in(*rest);
        // The sign is tested before the cast, which would turn -1 into the largest size_t. A
        // refused count becomes 0, leaving a caller that loops over it no items to visit.
        if (!ReadTextNumber(in, &stored) || stored < 0 || !(in >> std::ws).eof() || size_t(stored) > limit) {
            count = 0;
            return Fail(About(std::string(key) + " " + *rest, ": not a count from 0 to " + std::to_string(limit)));
        }
        // Ten lines allow 1034 items: after a list of 1000, 34 are left and a list of 35 is
        // refused. The check also keeps the subtraction below from wrapping.
        if (size_t(stored) > itemsLeft_) {
            count = 0;
            return Fail(About(key, " of " + std::to_string(stored) + " items: more than the text can give"));
        }
        itemsLeft_ -= size_t(stored);
        count = size_t(stored);
    }
    void BeginRecord(const char* key) override {
        const std::string* rest = Take(key);
        if (rest != nullptr && !rest->empty()) Fail(About(key, " opens a record and takes no value"));
    }
    void End() override {}
    void Require(bool holds, const char* why) override {
        if (!holds) Fail(why);
    }

private:
    static std::string OutOfRange(const char* key, int64_t min, int64_t max) {
        return About(key, ": every value must be a whole number from " + std::to_string(min) + " to ") +
               std::to_string(max);
    }
    size_t itemsLeft_ = 0;
};

void DescribeHeader(Game_SaveTextIo& io, SaveFileDescription& save) {
    io.Text("title", save.Title);
    std::vector<uint8_t> seeds(std::begin(save.Seeds), std::end(save.Seeds));
    DescribeSaveNumbers(io, "seeds", seeds, 3);
    io.Require(seeds.size() == 3, "\"seeds\" gives the three scramble seeds");
    std::vector<uint8_t> filler(std::begin(save.Filler), std::end(save.Filler));
    DescribeSaveNumbers(io, "filler", filler, size_t(SAVE_HEADER_FILLER_BYTES));
    io.Require(filler.size() == size_t(SAVE_HEADER_FILLER_BYTES), "\"filler\" gives the header's 14 filler bytes");
    // Require does not end this function, so the copy is clamped: with two seeds given, the third
    // keeps its earlier value.
    std::copy_n(seeds.begin(), std::min<size_t>(seeds.size(), 3), save.Seeds);
    std::copy_n(filler.begin(), std::min<size_t>(filler.size(), SAVE_HEADER_FILLER_BYTES), save.Filler);
}

void DescribeSave(Game_SaveTextIo& io, SaveFileDescription& save) {
    DescribeHeader(io, save);
    for (const Game_SavePart& part : SaveParts()) part.Describe(io, save.Snapshot);
}

}  // namespace

// Of the snapshot only StoreReplay is set, so parts already read into it are kept.
void DescribeReadSave(const Game_SaveHeader& header, SaveFileDescription* save) {
    save->Title = header.Title;
    std::copy_n(header.Seeds, 3, save->Seeds);
    std::copy_n(header.Filler, SAVE_HEADER_FILLER_BYTES, save->Filler);
    save->Snapshot.StoreReplay = header.HasReplay ? 1 : 0;
}

std::string SaveToText(SaveFileDescription& save) {
    SaveTextPrinter printer;
    DescribeSave(printer, save);
    return printer.Result();
}

// Fields are stored as the walk goes, so after false `save` may be partly filled. Pass a fresh
// description, or old values can show through.
bool SaveFromText(const std::string& text, SaveFileDescription* save, std::string* error) {
    SaveTextParser parser(text);
    DescribeSave(parser, *save);
    if (parser.Finished()) return true;
    if (error != nullptr) *error = parser.Error();
    return false;
}

std::vector<uint8_t> WriteSaveFile(const SaveFileDescription& save) {
    std::vector<uint8_t> file = BuildSaveFile(save.Snapshot, save.Title);
    // Changes the built bytes in place, so it must follow BuildSaveFile.
    FinishSaveHeaderWith(file, save.Seeds, save.Filler);
    return file;
}

}  // namespace GameDataWriter

// Saved records as data. Every record in a save file has one table of its
// fields in file order, kept in the record's save file: each row names the
// member, how it is stored and the save formats that have it. One writer
// and one reader walk every table, so a field is added in one place, the
// writer and the reader cannot disagree, and the format gates are seen by
// both.
//
// The writer writes the rows the newest format has. The reader takes a row
// only from the formats that have it and stores a value only when it was
// read whole: once the buffer has run out it stops, and the fields after
// the damage keep the values they had.
//
// The same tables give a record's readable text (a save file's dump, and
// the text a save file is built from): every row the newest format has, one
// "name value" line a field, through a printer or a parser behind
// Game_SaveTextIo. A custom row describes its own layout there.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "data/SaveBuffer.h"

// Fields every save format has begin here.
constexpr int16_t SAVE_FORMAT_FIRST = 0;
// The first save format whose texts carry the three-byte control codes.
constexpr int16_t SAVE_FORMAT_CONTROL_CODES_UPGRADED = 125;

enum class Game_SaveEncoding : uint8_t {
    Byte,         // uint8_t
    Int16,        // int16_t
    Int32,        // int32_t
    Float32,      // float: its four bytes
    WholeNumber,  // double: an int32, saturated on writing
    ShortText,    // std::string: a 16-bit length with the zero byte, the bytes, 0
    LongText,     // std::string: the same with a 32-bit length
    TextList,     // std::vector<std::string>: a 32-bit count, long texts
    Int32List,    // std::vector<int32_t>: a 32-bit count, the values
    Gap,          // no member: bytes only older formats hold, stepped over
    Step,         // no bytes: what the reader does once the rows before it are read
    Custom,       // the row's own functions write and read it
};

enum : uint8_t {
    // Texts of saves older than the three-byte control codes are upgraded.
    SAVE_FIELD_UPGRADE_CODES = 1,
    // Written, stepped over on reading: the running value stays.
    SAVE_FIELD_NOT_READ = 2,
    // A list read takes the stored count; without it a list grows to the
    // count and never shrinks.
    SAVE_FIELD_EXACT_COUNT = 4,
};

// The readable text of saved values, both ways: the printer writes each
// value under its key, the parser reads the same keys back in the same
// order and stores what it read (after its first refusal it stores
// nothing). A list is its count under its key, then each item; a record
// opened under a key holds the fields that follow until it is closed.
class Game_SaveTextIo {
public:
    virtual ~Game_SaveTextIo() = default;
    // A whole number from `min` to `max`.
    virtual void Number(const char* key, int64_t& value, int64_t min, int64_t max) = 0;
    // Whole numbers on one line, each from `min` to `max`; at most `limit`.
    virtual void Numbers(const char* key, std::vector<int64_t>& values, int64_t min, int64_t max, size_t limit) = 0;
    // A float, printed so that it reads back to the same bits.
    virtual void Real(const char* key, float& value) = 0;
    virtual void Text(const char* key, std::string& value) = 0;
    // A list of `count` items (at most `limit`) follows up to End().
    virtual void BeginList(const char* key, size_t& count, size_t limit) = 0;
    // A record's fields follow up to End().
    virtual void BeginRecord(const char* key) = 0;
    virtual void End() = 0;
    // What the writer and the reader demand of the values given so far; a
    // parser refuses the text when it does not hold.
    virtual void Require(bool holds, const char* why) = 0;
};

template <typename Record>
struct Game_SaveField {
    // The field's name in the record, as a readable key.
    const char* Name = "";
    Game_SaveEncoding Encoding = Game_SaveEncoding::Gap;
    // The first and the last save format that hold the field; the writer
    // writes the fields whose Until is the newest format.
    int16_t From = SAVE_FORMAT_FIRST;
    int16_t Until = SAVE_FORMAT_LATEST;
    // Elements of an array member; bytes of a gap.
    int32_t Count = 1;
    uint8_t Flags = 0;
    // The member (its first element for an array).
    const void* (*Member)(const Record& record) = nullptr;
    // Custom rows. A read that fails leaves the buffer's overrun flag set
    // (or says why it refused the bytes) and ends the record's read.
    bool (*Read)(Game_SaveBuffer& save, Record& record, bool live) = nullptr;
    void (*Write)(Game_SaveBuffer& save, const Record& record) = nullptr;
    // Steps; `live` is the reader's live flag (a load into the running game).
    void (*Apply)(Record& record, bool live) = nullptr;
    // Custom rows: the row's readable text, printed or parsed.
    void (*Describe)(Game_SaveTextIo& io, Record& record) = nullptr;
};

template <typename Record>
using Game_SaveFieldTable = std::span<const Game_SaveField<Record>>;

// The steps of the encodings on the buffer, for `count` elements at `at`.
void WriteSaveValues(Game_SaveBuffer& save, Game_SaveEncoding encoding, int32_t count, const void* at);
void ReadSaveValues(Game_SaveBuffer& save, Game_SaveEncoding encoding, int32_t count, uint8_t flags, void* at);
// The same for one text (a short or long text encoding).
void ReadSaveText(Game_SaveBuffer& save, Game_SaveEncoding encoding, uint8_t flags, std::string* text);

// The readable text of `count` elements at `at` (the rows' own encodings).
void DescribeSaveValues(Game_SaveTextIo& io, const char* key, Game_SaveEncoding encoding, int32_t count, void* at);

// Writes (or, in the counting pass, counts) the record's fields.
template <typename Record>
void WriteSaveFields(Game_SaveBuffer& save, Game_SaveFieldTable<Record> fields, const Record& record) {
    for (const Game_SaveField<Record>& field : fields) {
        if (field.Until < SAVE_FORMAT_LATEST || field.Encoding == Game_SaveEncoding::Step) continue;
        if (field.Encoding == Game_SaveEncoding::Custom) {
            field.Write(save, record);
        } else {
            WriteSaveValues(save, field.Encoding, field.Count, field.Member ? field.Member(record) : nullptr);
        }
    }
}

// One plain number of a field in place (or a field's whole numbers), as
// ReadSaveValues reads it; false (nothing read) for any other field, or when
// the numbers do not lie whole before the end. Inline: most fields of every
// record are one number, and the general reader's steps would cost more than
// the copy.
template <typename Number>
bool ReadOneNumber(Game_SaveBuffer& save, void* at) {
    const uint8_t* bytes = save.ReadStep(int32_t(sizeof(Number)), int32_t(sizeof(Number)));
    if (bytes == nullptr) return false;
    std::memcpy(at, bytes, sizeof(Number));
    return true;
}

// Whole numbers held as doubles, each stored as an int32, when all lie
// whole before the end; false (nothing read) when not.
inline bool ReadWholeNumbers(Game_SaveBuffer& save, int32_t count, void* at) {
    if (count > INT32_MAX / 4) return false;
    const uint8_t* bytes = save.ReadStep(4 * count, 4);
    if (bytes == nullptr) return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t stored;
        std::memcpy(&stored, bytes + 4 * i, 4);
        static_cast<double*>(at)[i] = double(stored);
    }
    return true;
}

inline bool ReadPlainNumber(Game_SaveBuffer& save, Game_SaveEncoding encoding, int32_t count, uint8_t flags, void* at) {
    if (count < 1 || flags != 0 || at == nullptr || std::endian::native != std::endian::little) return false;
    if (encoding == Game_SaveEncoding::WholeNumber) return ReadWholeNumbers(save, count, at);
    if (count != 1) return false;
    switch (encoding) {
        case Game_SaveEncoding::Byte: return ReadOneNumber<uint8_t>(save, at);
        case Game_SaveEncoding::Int16: return ReadOneNumber<int16_t>(save, at);
        case Game_SaveEncoding::Int32: return ReadOneNumber<int32_t>(save, at);
        case Game_SaveEncoding::Float32: return ReadOneNumber<float>(save, at);
        default: return false;
    }
}

// A row of one text that is read: ReadSaveValues takes it as ReadSaveText.
template <typename Record>
bool IsOneSavedText(const Game_SaveField<Record>& field) {
    const bool text = field.Encoding == Game_SaveEncoding::ShortText || field.Encoding == Game_SaveEncoding::LongText;
    return text && field.Count == 1 && (field.Flags & SAVE_FIELD_NOT_READ) == 0 && field.Member != nullptr;
}

// The rows from `first` up to `end`, one by one, as the save's format holds
// them; false once the buffer has run out or a custom row refused its bytes.
template <typename Record>
bool ReadSaveRows(Game_SaveBuffer& save, Game_SaveFieldTable<Record> fields, size_t first, size_t end, Record& record,
                  bool live) {
    for (size_t row = first; row < end; ++row) {
        const Game_SaveField<Record>& field = fields[row];
        if (save.Overrun) return false;
        if (save.FormatNumber < field.From || save.FormatNumber > field.Until) continue;
        if (field.Encoding == Game_SaveEncoding::Step) {
            field.Apply(record, live);
        } else if (field.Encoding == Game_SaveEncoding::Custom) {
            if (!field.Read(save, record, live)) return false;
        } else {
            // The record is the reader's own: its member may be changed.
            void* at = field.Member ? const_cast<void*>(field.Member(record)) : nullptr;
            if (IsOneSavedText(field)) {
                ReadSaveText(save, field.Encoding, field.Flags, static_cast<std::string*>(at));
            } else if (!ReadPlainNumber(save, field.Encoding, field.Count, field.Flags, at)) {
                ReadSaveValues(save, field.Encoding, field.Count, field.Flags, at);
            }
        }
    }
    return !save.Overrun;
}

// ---- runs of plain numbers
//
// Rows of plain numbers (bytes, int16 and int32, one or an array, no flags)
// that follow each other in a table are most of every record. In the newest
// format such a run is read with one bounds check, its bytes copied into the
// record stretch by stretch (a stretch: members that lie in the record in
// file order). The plan is worked out once per table from the same rows; a
// run that does not lie whole before the end, and every other format, take
// the rows one by one, so a damaged save stores exactly what it did.

// A row as the plan sees it: its bytes in the newest format (0: not a plain
// number there), its element width, and where its member lies in the record.
struct Game_SavePlanRow {
    int32_t Bytes = 0;
    int32_t Width = 0;
    size_t Offset = 0;
    bool Skipped = false;  // the newest format does not hold it
};

struct Game_SaveRunCopy {
    uint32_t Offset;
    uint32_t Bytes;
};

struct Game_SaveReadStep {
    // Rows [FirstRow, EndRow) of the table.
    uint32_t FirstRow;
    uint32_t EndRow;
    // A run's bytes, or -1: the rows one by one.
    int32_t Bytes;
    int32_t LastWidth;
    // The run's stretches: Copies[FirstCopy, EndCopy).
    uint32_t FirstCopy;
    uint32_t EndCopy;
};

struct Game_SaveReadPlan {
    const void* Table = nullptr;
    size_t Rows = 0;
    std::vector<Game_SaveReadStep> Steps;
    std::vector<Game_SaveRunCopy> Copies;
};

// The bytes and element width of a plain-number row in the newest format
// (0 for any other row).
int32_t SavePlainRowWidth(Game_SaveEncoding encoding, uint8_t flags);
Game_SaveReadPlan BuildSaveReadPlan(const void* table, const std::vector<Game_SavePlanRow>& rows);
// Copies a run's bytes at `at` into the record at `base`.
void CopySaveRun(uint8_t* base, const uint8_t* at, const Game_SaveRunCopy* copy, const Game_SaveRunCopy* end);

template <typename Record>
const Game_SaveReadPlan& SaveReadPlanFor(Game_SaveFieldTable<Record> fields, const Record& record) {
    // Per thread, built at a thread's first read of a table and never
    // changed after; each held apart, as a custom row may read another table
    // of the same record while this plan is in use.
    thread_local std::vector<std::unique_ptr<Game_SaveReadPlan>> plans;
    for (const std::unique_ptr<Game_SaveReadPlan>& plan : plans) {
        if (plan->Table == fields.data() && plan->Rows == fields.size()) return *plan;
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(&record);
    std::vector<Game_SavePlanRow> rows(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        const Game_SaveField<Record>& field = fields[i];
        Game_SavePlanRow& row = rows[i];
        row.Skipped = SAVE_FORMAT_LATEST < field.From || SAVE_FORMAT_LATEST > field.Until;
        row.Width = SavePlainRowWidth(field.Encoding, field.Flags);
        if (row.Skipped || row.Width == 0 || field.Member == nullptr || field.Count < 1) {
            row.Width = 0;
            continue;
        }
        const uintptr_t at = reinterpret_cast<uintptr_t>(field.Member(record));
        const size_t bytes = size_t(row.Width) * size_t(field.Count);
        // A member outside the record itself is read row by row.
        if (at < base || size_t(at - base) + bytes > sizeof(Record)) {
            row.Width = 0;
            continue;
        }
        row.Offset = size_t(at - base);
        row.Bytes = int32_t(bytes);
    }
    plans.push_back(std::make_unique<Game_SaveReadPlan>(BuildSaveReadPlan(fields.data(), rows)));
    return *plans.back();
}

// Reads the fields the save's format holds; false once the buffer has run
// out or a custom row refused its bytes.
template <typename Record>
bool ReadSaveFields(Game_SaveBuffer& save, Game_SaveFieldTable<Record> fields, Record& record, bool live) {
    if (save.FormatNumber != SAVE_FORMAT_LATEST || std::endian::native != std::endian::little) {
        return ReadSaveRows(save, fields, 0, fields.size(), record, live);
    }
    const Game_SaveReadPlan& plan = SaveReadPlanFor(fields, record);
    // The record is the reader's own: its members may be changed.
    uint8_t* base = reinterpret_cast<uint8_t*>(&record);
    for (const Game_SaveReadStep& step : plan.Steps) {
        if (step.Bytes >= 0) {
            if (save.Overrun) return false;
            const uint8_t* at = save.ReadStep(step.Bytes, step.LastWidth);
            if (at != nullptr) {
                CopySaveRun(base, at, plan.Copies.data() + step.FirstCopy, plan.Copies.data() + step.EndCopy);
                continue;
            }
        }
        if (!ReadSaveRows(save, fields, step.FirstRow, step.EndRow, record, live)) return false;
    }
    return !save.Overrun;
}

// Prints or parses the fields the writer writes, under the rows' names.
template <typename Record>
void DescribeSaveFields(Game_SaveTextIo& io, Game_SaveFieldTable<Record> fields, Record& record) {
    for (const Game_SaveField<Record>& field : fields) {
        if (field.Until < SAVE_FORMAT_LATEST) continue;
        if (field.Encoding == Game_SaveEncoding::Step) continue;
        if (field.Encoding == Game_SaveEncoding::Custom) {
            field.Describe(io, record);
        } else {
            // The record is the describer's own: its member may be changed.
            DescribeSaveValues(io, field.Name, field.Encoding, field.Count, const_cast<void*>(field.Member(record)));
        }
    }
}

// Typed helpers for custom rows.
template <typename Number>
void DescribeSaveNumber(Game_SaveTextIo& io, const char* key, Number& value) {
    int64_t wide = value;
    io.Number(key, wide, std::numeric_limits<Number>::min(), std::numeric_limits<Number>::max());
    value = Number(wide);
}

// `values` is a std::vector or a list with its interface (an entry's
// integers).
template <typename Numbers>
void DescribeSaveNumbers(Game_SaveTextIo& io, const char* key, Numbers& values,
                         size_t limit = std::numeric_limits<int32_t>::max()) {
    using Number = typename Numbers::value_type;
    std::vector<int64_t> wide(values.begin(), values.end());
    io.Numbers(key, wide, std::numeric_limits<Number>::min(), std::numeric_limits<Number>::max(), limit);
    values.assign(wide.begin(), wide.end());
}

// A list of items each described by `describe(item)`; `items` is a
// std::vector or a list with its interface (an entry's texts).
template <typename Items, typename Describe>
void DescribeSaveList(Game_SaveTextIo& io, const char* key, Items& items, size_t limit, Describe describe) {
    size_t count = items.size();
    io.BeginList(key, count, limit);
    items.resize(count);
    for (auto& item : items) describe(item);
    io.End();
}

template <typename Texts>
void DescribeSaveTexts(Game_SaveTextIo& io, const char* key, Texts& texts, size_t limit = std::numeric_limits<int32_t>::max()) {
    DescribeSaveList(io, key, texts, limit, [&](std::string& text) { io.Text("-", text); });
}

// A nested record under a key, by its table.
template <typename Record>
void DescribeSaveRecord(Game_SaveTextIo& io, const char* key, Game_SaveFieldTable<Record> fields, Record& record) {
    io.BeginRecord(key);
    DescribeSaveFields(io, fields, record);
    io.End();
}

// ---------------------------------------------------------------------------
// Building rows. A member is named by its path from the record
// (&Record::Member, or &Record::Member, &Inner::Member for a member of a
// member); the encoding follows its type, and a type without one does not
// compile.

namespace SaveFieldBuild {

template <typename Pointer>
struct MemberOf;
template <typename Class, typename Type>
struct MemberOf<Type Class::*> {
    using Owner = Class;
    using Value = Type;
};

template <auto First, auto... Rest>
struct Path {
    using Owner = typename MemberOf<decltype(First)>::Owner;
    using Value = typename Path<Rest...>::Value;
    static const auto* Of(const Owner& owner) { return Path<Rest...>::Of(owner.*First); }
};
template <auto Last>
struct Path<Last> {
    using Owner = typename MemberOf<decltype(Last)>::Owner;
    using Value = typename MemberOf<decltype(Last)>::Value;
    static const auto* Of(const Owner& owner) { return &(owner.*Last); }
};

template <typename Value>
constexpr bool always_false = false;

// The encoding of a number, flag, double or list type.
template <typename Value>
constexpr Game_SaveEncoding EncodingOf() {
    if constexpr (std::is_same_v<Value, uint8_t>) return Game_SaveEncoding::Byte;
    else if constexpr (std::is_same_v<Value, int16_t>) return Game_SaveEncoding::Int16;
    else if constexpr (std::is_same_v<Value, int32_t>) return Game_SaveEncoding::Int32;
    else if constexpr (std::is_same_v<Value, float>) return Game_SaveEncoding::Float32;
    else if constexpr (std::is_same_v<Value, double>) return Game_SaveEncoding::WholeNumber;
    else if constexpr (std::is_same_v<Value, std::vector<std::string>>) return Game_SaveEncoding::TextList;
    else if constexpr (std::is_same_v<Value, std::vector<int32_t>>) return Game_SaveEncoding::Int32List;
    else static_assert(always_false<Value>, "no save encoding for this type (texts say Short or Long)");
}

template <typename Record, typename Member, int32_t Index>
const void* Address(const Record& record) {
    if constexpr (Index < 0) {
        return Member::Of(record);
    } else {
        return &(*Member::Of(record))[Index];
    }
}

template <typename Record, typename Member, int32_t Index>
constexpr Game_SaveField<Record> Row(const char* name, Game_SaveEncoding encoding, int16_t from, uint8_t flags) {
    static_assert(std::is_base_of_v<typename Member::Owner, Record>, "the member is not the record's");
    using Value = typename Member::Value;
    Game_SaveField<Record> field;
    field.Name = name;
    field.Encoding = encoding;
    field.From = from;
    field.Flags = flags;
    field.Count = Index < 0 && std::is_array_v<Value> ? int32_t(std::extent_v<Value>) : 1;
    field.Member = &Address<Record, Member, Index>;
    return field;
}

template <typename Member, int32_t Index>
using Element = std::conditional_t<(Index < 0), std::remove_all_extents_t<typename Member::Value>,
                                   std::remove_extent_t<typename Member::Value>>;

// A row without a member.
template <typename Record>
constexpr Game_SaveField<Record> Bare(const char* name, Game_SaveEncoding encoding, int16_t from, int16_t until) {
    Game_SaveField<Record> field;
    field.Name = name;
    field.Encoding = encoding;
    field.From = from;
    field.Until = until;
    return field;
}

template <Game_SaveEncoding Encoding, auto... Members>
constexpr auto Text(const char* name, int16_t from, uint8_t flags) {
    using Member = Path<Members...>;
    static_assert(std::is_same_v<std::remove_all_extents_t<typename Member::Value>, std::string>, "not a text");
    return Row<typename Member::Owner, Member, -1>(name, Encoding, from, flags);
}

}  // namespace SaveFieldBuild

// A number, flag, double or list member, or an array of them.
template <auto... Path>
constexpr auto SaveField(const char* name, int16_t from = SAVE_FORMAT_FIRST, uint8_t flags = 0) {
    using Member = SaveFieldBuild::Path<Path...>;
    using Value = std::remove_all_extents_t<typename Member::Value>;
    return SaveFieldBuild::Row<typename Member::Owner, Member, -1>(name, SaveFieldBuild::EncodingOf<Value>(), from,
                                                                   flags);
}

// The same for a table of a derived record whose member lies in its base.
template <typename Record, auto... Path>
constexpr Game_SaveField<Record> SaveFieldOf(const char* name, int16_t from = SAVE_FORMAT_FIRST, uint8_t flags = 0) {
    using Member = SaveFieldBuild::Path<Path...>;
    using Value = std::remove_all_extents_t<typename Member::Value>;
    return SaveFieldBuild::Row<Record, Member, -1>(name, SaveFieldBuild::EncodingOf<Value>(), from, flags);
}

// One element of an array member.
template <int32_t Index, auto... Path>
constexpr auto SaveElement(const char* name, int16_t from = SAVE_FORMAT_FIRST, uint8_t flags = 0) {
    using Member = SaveFieldBuild::Path<Path...>;
    static_assert(Index >= 0 && Index < int32_t(std::extent_v<typename Member::Value>), "no such element");
    using Value = SaveFieldBuild::Element<Member, Index>;
    return SaveFieldBuild::Row<typename Member::Owner, Member, Index>(name, SaveFieldBuild::EncodingOf<Value>(),
                                                                      from, flags);
}

// A text member, or an array of texts, with a 16-bit or a 32-bit length.
template <auto... Path>
constexpr auto SaveShortText(const char* name, int16_t from = SAVE_FORMAT_FIRST, uint8_t flags = 0) {
    return SaveFieldBuild::Text<Game_SaveEncoding::ShortText, Path...>(name, from, flags);
}
template <auto... Path>
constexpr auto SaveLongText(const char* name, int16_t from = SAVE_FORMAT_FIRST, uint8_t flags = 0) {
    return SaveFieldBuild::Text<Game_SaveEncoding::LongText, Path...>(name, from, flags);
}

// Bytes that the formats up to `until` hold and no newer one.
template <typename Record>
constexpr Game_SaveField<Record> SaveGap(const char* name, int32_t bytes, int16_t until) {
    Game_SaveField<Record> field = SaveFieldBuild::Bare<Record>(name, Game_SaveEncoding::Gap, SAVE_FORMAT_FIRST, until);
    field.Count = bytes;
    return field;
}

// What the reader does at this point of the formats from `from` to `until`.
template <typename Record>
constexpr Game_SaveField<Record> SaveStep(const char* name, void (*apply)(Record&, bool),
                                          int16_t from = SAVE_FORMAT_FIRST, int16_t until = SAVE_FORMAT_LATEST) {
    Game_SaveField<Record> field = SaveFieldBuild::Bare<Record>(name, Game_SaveEncoding::Step, from, until);
    field.Apply = apply;
    return field;
}

// A field with a layout of its own (a list of records, a count that decides
// the width of what follows, a value stored converted), with its readable
// text.
template <typename Record>
constexpr Game_SaveField<Record> SaveCustom(const char* name, bool (*read)(Game_SaveBuffer&, Record&, bool),
                                            void (*write)(Game_SaveBuffer&, const Record&),
                                            void (*describe)(Game_SaveTextIo&, Record&),
                                            int16_t from = SAVE_FORMAT_FIRST) {
    Game_SaveField<Record> field =
        SaveFieldBuild::Bare<Record>(name, Game_SaveEncoding::Custom, from, SAVE_FORMAT_LATEST);
    field.Read = read;
    field.Write = write;
    field.Describe = describe;
    return field;
}

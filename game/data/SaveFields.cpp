#include "data/SaveFields.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "message/TextControlCodes.h"

namespace {

using Encoding = Game_SaveEncoding;

// A value is stored only when it was read whole.
template <typename Value>
void Store(Game_SaveBuffer& save, Value value, Value* field) {
    if (!save.Overrun) *field = value;
}

bool ReadStoredText(Game_SaveBuffer& save, Encoding encoding, std::string* text) {
    return encoding == Encoding::ShortText ? save.ReadShortText(text) : save.ReadLongText(text);
}

// A text that needs no upgrade goes straight into the field (a read that
// fails leaves it as it was), reusing its storage; only an upgraded one
// takes a text of its own.
void ReadText(Game_SaveBuffer& save, Encoding encoding, uint8_t flags, std::string* field) {
    const bool upgrade =
        (flags & SAVE_FIELD_UPGRADE_CODES) != 0 && save.FormatNumber < SAVE_FORMAT_CONTROL_CODES_UPGRADED;
    if (!upgrade) {
        ReadStoredText(save, encoding, field);
        return;
    }
    std::string upgraded;
    if (ReadStoredText(save, encoding, &upgraded)) *field = UpgradeControlCodes(upgraded);
}

// A list sized exactly to the stored count.
void ReadExactInt32List(Game_SaveBuffer& save, std::vector<int32_t>* list) {
    const int32_t count = save.ReadInt32();
    if (save.Overrun || !save.CanHold(count, 4)) return;
    list->resize(size_t(count));
    save.ReadInt32Run(list->data(), count);
}

void ReadValue(Game_SaveBuffer& save, Encoding encoding, uint8_t flags, void* at) {
    switch (encoding) {
        case Encoding::Byte: return Store(save, save.ReadByte(), static_cast<uint8_t*>(at));
        case Encoding::Int16: return Store(save, save.ReadInt16(), static_cast<int16_t*>(at));
        case Encoding::Int32: return Store(save, save.ReadInt32(), static_cast<int32_t*>(at));
        case Encoding::Float32: return Store(save, save.ReadFloat32(), static_cast<float*>(at));
        case Encoding::WholeNumber: return Store(save, double(save.ReadInt32()), static_cast<double*>(at));
        case Encoding::ShortText:
        case Encoding::LongText: return ReadText(save, encoding, flags, static_cast<std::string*>(at));
        case Encoding::TextList: save.ReadTextList(static_cast<std::vector<std::string>*>(at)); return;
        case Encoding::Int32List: {
            std::vector<int32_t>* list = static_cast<std::vector<int32_t>*>(at);
            if ((flags & SAVE_FIELD_EXACT_COUNT) != 0) return ReadExactInt32List(save, list);
            save.ReadInt32List(list);
            return;
        }
        default: return;
    }
}

void WriteValue(Game_SaveBuffer& save, Encoding encoding, const void* at) {
    switch (encoding) {
        case Encoding::Byte: return save.WriteByte(*static_cast<const uint8_t*>(at));
        case Encoding::Int16: return save.WriteInt16(*static_cast<const int16_t*>(at));
        case Encoding::Int32: return save.WriteInt32(*static_cast<const int32_t*>(at));
        case Encoding::Float32: return save.WriteFloat32(*static_cast<const float*>(at));
        case Encoding::WholeNumber: return save.WriteInt32Saturated(*static_cast<const double*>(at));
        case Encoding::ShortText: return save.WriteShortText(*static_cast<const std::string*>(at));
        case Encoding::LongText: return save.WriteLongText(*static_cast<const std::string*>(at));
        case Encoding::TextList: return save.WriteTextList(*static_cast<const std::vector<std::string>*>(at));
        case Encoding::Int32List: return save.WriteInt32List(*static_cast<const std::vector<int32_t>*>(at));
        default: return;
    }
}

// The element `index` of an array of the encoding's type.
template <typename Pointer>
Pointer ElementAt(Encoding encoding, Pointer at, int32_t index) {
    using Byte = std::conditional_t<std::is_const_v<std::remove_pointer_t<Pointer>>, const char, char>;
    size_t bytes = 0;
    switch (encoding) {
        case Encoding::Byte: bytes = sizeof(uint8_t); break;
        case Encoding::Int16: bytes = sizeof(int16_t); break;
        case Encoding::Int32: bytes = sizeof(int32_t); break;
        case Encoding::Float32: bytes = sizeof(float); break;
        case Encoding::WholeNumber: bytes = sizeof(double); break;
        case Encoding::ShortText:
        case Encoding::LongText: bytes = sizeof(std::string); break;
        case Encoding::TextList: bytes = sizeof(std::vector<std::string>); break;
        case Encoding::Int32List: bytes = sizeof(std::vector<int32_t>); break;
        default: break;
    }
    return static_cast<Byte*>(at) + bytes * size_t(index);
}

// Numbers stored in one step, little-endian: the hot path of every record.
template <typename Number>
void WriteNumbers(Game_SaveBuffer& save, const Number* values, int32_t count) {
    uint8_t* at = save.WriteStep(int32_t(sizeof(Number)) * count);
    if (at == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        const auto bits = static_cast<std::make_unsigned_t<Number>>(values[i]);
        for (size_t b = 0; b < sizeof(Number); ++b) at[size_t(i) * sizeof(Number) + b] = uint8_t(bits >> (8 * b));
    }
}

// The bytes one element of a fixed-width encoding takes.
int32_t FixedBytes(Encoding encoding) {
    switch (encoding) {
        case Encoding::Byte: return 1;
        case Encoding::Int16: return 2;
        case Encoding::Int32:
        case Encoding::Float32:
        case Encoding::WholeNumber: return 4;
        default: return 0;
    }
}

// A text or a list read into a value of its own, which is dropped.
void DropValue(Game_SaveBuffer& save, Encoding encoding, uint8_t flags) {
    switch (encoding) {
        case Encoding::ShortText:
        case Encoding::LongText: {
            std::string dropped;
            return ReadValue(save, encoding, flags, &dropped);
        }
        case Encoding::TextList: {
            std::vector<std::string> dropped;
            return ReadValue(save, encoding, flags, &dropped);
        }
        case Encoding::Int32List: {
            std::vector<int32_t> dropped;
            return ReadValue(save, encoding, flags, &dropped);
        }
        default: return;
    }
}

// A row written but not read is stepped over: a number by its bytes, a text
// or a list by its stored length, which only reading it finds.
void SkipValues(Game_SaveBuffer& save, Encoding encoding, int32_t count, uint8_t flags) {
    const int32_t bytes = FixedBytes(encoding);
    if (bytes > 0) {
        save.Skip(bytes * count);
        return;
    }
    for (int32_t i = 0; i < count && !save.Overrun; ++i) DropValue(save, encoding, flags);
}

}  // namespace

void WriteSaveValues(Game_SaveBuffer& save, Game_SaveEncoding encoding, int32_t count, const void* at) {
    if (encoding == Encoding::Gap) {
        for (int32_t i = 0; i < count; ++i) save.WriteByte(0);
        return;
    }
    switch (encoding) {
        case Encoding::Byte: return WriteNumbers(save, static_cast<const uint8_t*>(at), count);
        case Encoding::Int16: return WriteNumbers(save, static_cast<const int16_t*>(at), count);
        case Encoding::Int32: return WriteNumbers(save, static_cast<const int32_t*>(at), count);
        default: break;
    }
    for (int32_t i = 0; i < count; ++i) WriteValue(save, encoding, ElementAt(encoding, at, i));
}

namespace {

// A run of numbers read in one step when it lies whole before the end;
// false (nothing read) when not, for the value-by-value read to store the
// values up to the overrun as before.
template <typename Number>
bool ReadNumbers(Game_SaveBuffer& save, Number* values, int32_t count) {
    const int64_t bytes = int64_t(sizeof(Number)) * count;
    if (bytes > INT32_MAX) return false;
    const uint8_t* at = save.ReadStep(int32_t(bytes), int32_t(sizeof(Number)));
    if (at == nullptr) return false;
    if constexpr (std::endian::native == std::endian::little) {
        // Most fields are one number: a copy of a known size is a move, not
        // a library call.
        if (count == 1) std::memcpy(values, at, sizeof(Number));
        else std::memcpy(values, at, size_t(bytes));
        return true;
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* value = at + size_t(i) * sizeof(Number);
        uint32_t bits = 0;
        for (size_t b = 0; b < sizeof(Number); ++b) bits |= uint32_t(value[b]) << (8 * b);
        values[i] = Number(std::make_unsigned_t<Number>(bits));
    }
    return true;
}

bool ReadNumberRun(Game_SaveBuffer& save, Encoding encoding, int32_t count, void* at) {
    switch (encoding) {
        case Encoding::Byte: return ReadNumbers(save, static_cast<uint8_t*>(at), count);
        case Encoding::Int16: return ReadNumbers(save, static_cast<int16_t*>(at), count);
        case Encoding::Int32: return ReadNumbers(save, static_cast<int32_t*>(at), count);
        default: return false;
    }
}

}  // namespace

void ReadSaveText(Game_SaveBuffer& save, Game_SaveEncoding encoding, uint8_t flags, std::string* text) {
    if (!save.Overrun) ReadText(save, encoding, flags, text);
}

void ReadSaveValues(Game_SaveBuffer& save, Game_SaveEncoding encoding, int32_t count, uint8_t flags, void* at) {
    if (encoding == Encoding::Gap) {
        save.Skip(count);
        return;
    }
    if ((flags & SAVE_FIELD_NOT_READ) != 0) {
        SkipValues(save, encoding, count, flags);
        return;
    }
    // One text, most fields that are no number: read at once.
    if (count == 1 && (encoding == Encoding::ShortText || encoding == Encoding::LongText)) {
        ReadSaveText(save, encoding, flags, static_cast<std::string*>(at));
        return;
    }
    if (count > 0 && ReadNumberRun(save, encoding, count, at)) return;
    for (int32_t i = 0; i < count && !save.Overrun; ++i) ReadValue(save, encoding, flags, ElementAt(encoding, at, i));
}

namespace {

template <typename Number>
void DescribeNumbersAt(Game_SaveTextIo& io, const char* key, int32_t count, void* at) {
    Number* values = static_cast<Number*>(at);
    if (count == 1) return DescribeSaveNumber(io, key, *values);
    std::vector<int64_t> wide(values, values + count);
    io.Numbers(key, wide, std::numeric_limits<Number>::min(), std::numeric_limits<Number>::max(), size_t(count));
    // A parser's line holds exactly the array's count (it refuses others).
    if (wide.size() == size_t(count)) std::copy(wide.begin(), wide.end(), values);
}

// Doubles are stored as saturated int32: their text is the stored number.
void DescribeWholeNumbers(Game_SaveTextIo& io, const char* key, int32_t count, double* values) {
    std::vector<int32_t> stored(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) stored[size_t(i)] = SaturateToInt32(values[i]);
    DescribeNumbersAt<int32_t>(io, key, count, stored.data());
    for (int32_t i = 0; i < count; ++i) values[i] = double(stored[size_t(i)]);
}

}  // namespace

void DescribeSaveValues(Game_SaveTextIo& io, const char* key, Game_SaveEncoding encoding, int32_t count, void* at) {
    switch (encoding) {
        case Encoding::Byte: return DescribeNumbersAt<uint8_t>(io, key, count, at);
        case Encoding::Int16: return DescribeNumbersAt<int16_t>(io, key, count, at);
        case Encoding::Int32: return DescribeNumbersAt<int32_t>(io, key, count, at);
        case Encoding::WholeNumber: return DescribeWholeNumbers(io, key, count, static_cast<double*>(at));
        case Encoding::Float32:
            for (int32_t i = 0; i < count; ++i) io.Real(key, static_cast<float*>(at)[i]);
            return;
        case Encoding::ShortText:
        case Encoding::LongText:
            for (int32_t i = 0; i < count; ++i) io.Text(key, static_cast<std::string*>(at)[i]);
            return;
        case Encoding::TextList:
            for (int32_t i = 0; i < count; ++i) DescribeSaveTexts(io, key, static_cast<std::vector<std::string>*>(at)[i]);
            return;
        case Encoding::Int32List:
            for (int32_t i = 0; i < count; ++i) DescribeSaveNumbers(io, key, static_cast<std::vector<int32_t>*>(at)[i]);
            return;
        default: return;
    }
}

int32_t SavePlainRowWidth(Game_SaveEncoding encoding, uint8_t flags) {
    if (flags != 0) return 0;
    switch (encoding) {
        case Encoding::Byte: return 1;
        case Encoding::Int16: return 2;
        case Encoding::Int32: return 4;
        default: return 0;
    }
}

namespace {

void AddRowsOneByOne(Game_SaveReadPlan& plan, uint32_t row) {
    if (!plan.Steps.empty() && plan.Steps.back().Bytes < 0 && plan.Steps.back().EndRow == row) {
        plan.Steps.back().EndRow = row + 1;
        return;
    }
    const uint32_t copies = uint32_t(plan.Copies.size());
    plan.Steps.push_back({row, row + 1, -1, 0, copies, copies});
}

// Adds the row to the run the plan ends with (or starts one); a member that
// lies right after the last stretch's end lengthens that stretch.
void AddRowToRun(Game_SaveReadPlan& plan, uint32_t row, const Game_SavePlanRow& planRow) {
    if (plan.Steps.empty() || plan.Steps.back().Bytes < 0 || int64_t(plan.Steps.back().Bytes) + planRow.Bytes > INT32_MAX) {
        const uint32_t copies = uint32_t(plan.Copies.size());
        plan.Steps.push_back({row, row, 0, 0, copies, copies});
    }
    Game_SaveReadStep& run = plan.Steps.back();
    run.EndRow = row + 1;
    run.Bytes += planRow.Bytes;
    run.LastWidth = planRow.Width;
    if (run.EndCopy > run.FirstCopy) {
        Game_SaveRunCopy& last = plan.Copies.back();
        if (size_t(last.Offset) + last.Bytes == planRow.Offset) {
            last.Bytes += uint32_t(planRow.Bytes);
            return;
        }
    }
    plan.Copies.push_back({uint32_t(planRow.Offset), uint32_t(planRow.Bytes)});
    run.EndCopy = uint32_t(plan.Copies.size());
}

}  // namespace

Game_SaveReadPlan BuildSaveReadPlan(const void* table, const std::vector<Game_SavePlanRow>& rows) {
    Game_SaveReadPlan plan;
    plan.Table = table;
    plan.Rows = rows.size();
    for (uint32_t row = 0; row < uint32_t(rows.size()); ++row) {
        // A row the newest format does not hold reads nothing: a run goes on past it.
        if (rows[row].Skipped) {
            if (!plan.Steps.empty()) plan.Steps.back().EndRow = row + 1;
            continue;
        }
        if (rows[row].Bytes > 0) AddRowToRun(plan, row, rows[row]);
        else AddRowsOneByOne(plan, row);
    }
    return plan;
}

namespace {

// `Width` bytes at the start and `Width` at the end of a stretch of `bytes`
// (Width to 2 x Width): both loaded before either is stored, so they may
// overlap.
template <size_t Width>
void CopyEnds(uint8_t* to, const uint8_t* from, size_t bytes) {
    uint8_t head[Width];
    uint8_t tail[Width];
    std::memcpy(head, from, Width);
    std::memcpy(tail, from + bytes - Width, Width);
    std::memcpy(to, head, Width);
    std::memcpy(to + bytes - Width, tail, Width);
}

// A stretch is a few numbers (a record's stretches are seldom over 32
// bytes): copied by moves of a known size, without a library call.
void CopyStretch(uint8_t* to, const uint8_t* from, size_t bytes) {
    if (bytes > 32) std::memcpy(to, from, bytes);
    else if (bytes >= 16) CopyEnds<16>(to, from, bytes);
    else if (bytes >= 8) CopyEnds<8>(to, from, bytes);
    else if (bytes >= 4) CopyEnds<4>(to, from, bytes);
    else if (bytes >= 2) CopyEnds<2>(to, from, bytes);
    else if (bytes == 1) *to = *from;
}

}  // namespace

void CopySaveRun(uint8_t* base, const uint8_t* at, const Game_SaveRunCopy* copy, const Game_SaveRunCopy* end) {
    for (; copy != end; ++copy) {
        CopyStretch(base + copy->Offset, at, copy->Bytes);
        at += copy->Bytes;
    }
}

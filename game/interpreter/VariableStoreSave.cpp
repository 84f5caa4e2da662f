// The variable store in save files: one field table in file order, walked
// by the generic writer and reader. Every list has a layout of its own (a
// count, then the items; byte counts for the short lists), and the reader
// sizes the store by rules of its own: banks never shrink below what the
// game made, the common-event lists cover every common event the running
// game has.
#include <algorithm>

#include "data/CommonEvent.h"
#include "data/SaveFields.h"
#include "interpreter/VariableStore.h"
#include "common/GameRandom.h"

namespace {

// Before this format a text's length is an int16.
constexpr int16_t SAVE_FORMAT_LONG_TEXTS = 111;
// Lists written with a byte count hold at most this many items.
constexpr size_t BYTE_COUNT_MAX = 255;
constexpr int32_t MAX_BANKS = 9999;
constexpr int32_t MAX_COMMON_LISTS = 10000;

using V = Game_VariableStore;

// A count out of its range is a damaged save, like bytes that run out.
bool Refuse(Game_SaveBuffer& save) {
    save.Overrun = true;
    return false;
}

// A stored count that must lie in 0..max and leave room for that many items
// of at least `itemBytes` each.
bool ReadCount(Game_SaveBuffer& save, int32_t max, int64_t itemBytes, int32_t* count) {
    *count = save.ReadInt32();
    if (save.Overrun) return false;
    if (*count < 0 || *count > max) return Refuse(save);
    return save.CanHold(*count, itemBytes);
}

int64_t TextMinBytes(const Game_SaveBuffer& save) { return save.FormatNumber < SAVE_FORMAT_LONG_TEXTS ? 2 : 4; }

bool ReadStoreText(Game_SaveBuffer& save, std::string* text) {
    const Game_SaveEncoding encoding =
        save.FormatNumber < SAVE_FORMAT_LONG_TEXTS ? Game_SaveEncoding::ShortText : Game_SaveEncoding::LongText;
    ReadSaveValues(save, encoding, 1, SAVE_FIELD_UPGRADE_CODES, text);
    return !save.Overrun;
}

// A byte count and exactly that many int32 values.
bool ReadByteCountedValues(Game_SaveBuffer& save, std::vector<int32_t>* values) {
    const uint8_t count = save.ReadByte();
    if (save.Overrun || !save.CanHold(count, 4)) return false;
    values->resize(count);
    return save.ReadInt32Run(values->data(), count);
}

void WriteByteCountedValues(Game_SaveBuffer& save, const std::vector<int32_t>& values) {
    const size_t count = std::min(values.size(), BYTE_COUNT_MAX);
    save.WriteByte(uint8_t(count));
    for (size_t i = 0; i < count; ++i) save.WriteInt32(values[i]);
}

void RestoreSeed(V& store, bool restore) {
    if (restore) GameRandom(GAME_RANDOM_SET_SEED, store.SavedSeed);
}

// ---- map self variables: [map][event][slot] -------------------------------

bool ReadMapSelfVariables(Game_SaveBuffer& save, V& store, bool) {
    int32_t maps = 0;
    if (!ReadCount(save, INT32_MAX, 4, &maps)) return false;
    store.MapSelfVariables.resize(size_t(maps));
    for (auto& events : store.MapSelfVariables) {
        int32_t count = 0;
        if (!ReadCount(save, INT32_MAX, 1, &count)) return false;
        events.resize(size_t(count));
        for (std::vector<int32_t>& slots : events) {
            if (!ReadByteCountedValues(save, &slots)) return false;
        }
    }
    return true;
}

void WriteMapSelfVariables(Game_SaveBuffer& save, const V& store) {
    save.WriteInt32(int32_t(store.MapSelfVariables.size()));
    for (const auto& events : store.MapSelfVariables) {
        save.WriteInt32(int32_t(events.size()));
        for (const std::vector<int32_t>& slots : events) WriteByteCountedValues(save, slots);
    }
}

void DescribeMapSelfVariables(Game_SaveTextIo& io, V& store) {
    DescribeSaveList(io, "MapSelfVariables", store.MapSelfVariables, size_t(INT32_MAX), [&](auto& events) {
        DescribeSaveList(io, "Events", events, size_t(INT32_MAX),
                         [&](std::vector<int32_t>& slots) { DescribeSaveNumbers(io, "Slots", slots, BYTE_COUNT_MAX); });
    });
}

// ---- the ten banks: normal variables, then spare variables 1-9 --------------

// A bank keeps its length when it is longer than the saved one; the
// entries past the saved ones become 0.
bool ReadBank(Game_SaveBuffer& save, std::vector<int32_t>* bank) {
    int32_t count = 0;
    if (!ReadCount(save, INT32_MAX, 4, &count)) return false;
    if (!save.ReadInt32Over(bank, count)) return false;
    std::fill(bank->begin() + count, bank->end(), 0);
    return true;
}

bool ReadVariableBanks(Game_SaveBuffer& save, V& store, bool) {
    int32_t banks = 0;
    if (!ReadCount(save, MAX_BANKS, 4, &banks)) return false;
    store.VariableBanks.resize(size_t(banks));
    for (std::vector<int32_t>& bank : store.VariableBanks) {
        if (!ReadBank(save, &bank)) return false;
    }
    return true;
}

void WriteVariableBanks(Game_SaveBuffer& save, const V& store) {
    save.WriteInt32(int32_t(store.VariableBanks.size()));
    for (const std::vector<int32_t>& bank : store.VariableBanks) save.WriteInt32List(bank);
}

void DescribeVariableBanks(Game_SaveTextIo& io, V& store) {
    DescribeSaveList(io, "VariableBanks", store.VariableBanks, size_t(MAX_BANKS),
                     [&](std::vector<int32_t>& bank) { DescribeSaveNumbers(io, "Bank", bank); });
}

// ---- string variables -------------------------------------------------------

bool ReadStringVariables(Game_SaveBuffer& save, V& store, bool) {
    int32_t count = 0;
    if (!ReadCount(save, INT32_MAX, TextMinBytes(save), &count)) return false;
    std::vector<std::string>& strings = store.StringVariables;
    if (strings.size() < size_t(count)) strings.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        if (!ReadStoreText(save, &strings[size_t(i)])) return false;
    }
    for (size_t i = size_t(count); i < strings.size(); ++i) strings[i].clear();
    return true;
}

void WriteStringVariables(Game_SaveBuffer& save, const V& store) {
    save.WriteInt32(int32_t(store.StringVariables.size()));
    for (const std::string& text : store.StringVariables) save.WriteLongText(text);
}

void DescribeStringVariables(Game_SaveTextIo& io, V& store) {
    DescribeSaveTexts(io, "StringVariables", store.StringVariables);
}

// ---- common-event self variables -------------------------------------------

// The lists cover every common event of the running game: lists the save
// lacks get `size` fresh items (the store's own ones kept).
template <typename Item>
void CoverCommonEvents(std::vector<std::vector<Item>>* lists, int32_t saved, size_t size) {
    const size_t commons = CommonEventList.size();
    if (size_t(saved) >= commons) {
        lists->resize(size_t(saved));
        return;
    }
    lists->resize(commons);
    for (size_t i = size_t(saved); i < commons; ++i) (*lists)[i].resize(size);
}

bool ReadCommonSelfIntegers(Game_SaveBuffer& save, V& store, bool) {
    int32_t count = 0;
    if (!ReadCount(save, MAX_COMMON_LISTS, 1, &count)) return false;
    CoverCommonEvents(&store.CommonSelfIntegers, count, COMMON_SELF_INTEGER_COUNT);
    for (int32_t i = 0; i < count; ++i) {
        if (!ReadByteCountedValues(save, &store.CommonSelfIntegers[size_t(i)])) return false;
    }
    return true;
}

void WriteCommonSelfIntegers(Game_SaveBuffer& save, const V& store) {
    save.WriteInt32(int32_t(store.CommonSelfIntegers.size()));
    for (const std::vector<int32_t>& list : store.CommonSelfIntegers) WriteByteCountedValues(save, list);
}

void DescribeCommonSelfIntegers(Game_SaveTextIo& io, V& store) {
    DescribeSaveList(io, "CommonSelfIntegers", store.CommonSelfIntegers, size_t(MAX_COMMON_LISTS),
                     [&](std::vector<int32_t>& list) { DescribeSaveNumbers(io, "Slots", list, BYTE_COUNT_MAX); });
}

bool ReadCommonSelfStrings(Game_SaveBuffer& save, V& store, bool) {
    int32_t count = 0;
    if (!ReadCount(save, MAX_COMMON_LISTS, 1, &count)) return false;
    CoverCommonEvents(&store.CommonSelfStrings, count, COMMON_SELF_STRING_COUNT);
    for (int32_t i = 0; i < count; ++i) {
        std::vector<std::string>& list = store.CommonSelfStrings[size_t(i)];
        const uint8_t texts = save.ReadByte();
        if (save.Overrun || !save.CanHold(texts, TextMinBytes(save))) return false;
        list.resize(texts);
        for (std::string& text : list) {
            if (!ReadStoreText(save, &text)) return false;
        }
    }
    return true;
}

void WriteCommonSelfStrings(Game_SaveBuffer& save, const V& store) {
    save.WriteInt32(int32_t(store.CommonSelfStrings.size()));
    for (const std::vector<std::string>& list : store.CommonSelfStrings) {
        const size_t count = std::min(list.size(), BYTE_COUNT_MAX);
        save.WriteByte(uint8_t(count));
        for (size_t i = 0; i < count; ++i) save.WriteLongText(list[i]);
    }
}

void DescribeCommonSelfStrings(Game_SaveTextIo& io, V& store) {
    DescribeSaveList(io, "CommonSelfStrings", store.CommonSelfStrings, size_t(MAX_COMMON_LISTS),
                     [&](std::vector<std::string>& list) { DescribeSaveTexts(io, "Slots", list, BYTE_COUNT_MAX); });
}

constexpr Game_SaveField<V> VARIABLE_STORE_FIELDS[] = {
    SaveField<&V::SavedSeed>("Seed"),
    SaveStep<V>("RestoreSeed", RestoreSeed),
    SaveCustom<V>("MapSelfVariables", ReadMapSelfVariables, WriteMapSelfVariables, DescribeMapSelfVariables),
    SaveCustom<V>("VariableBanks", ReadVariableBanks, WriteVariableBanks, DescribeVariableBanks),
    SaveCustom<V>("StringVariables", ReadStringVariables, WriteStringVariables, DescribeStringVariables),
    SaveCustom<V>("CommonSelfIntegers", ReadCommonSelfIntegers, WriteCommonSelfIntegers, DescribeCommonSelfIntegers),
    SaveCustom<V>("CommonSelfStrings", ReadCommonSelfStrings, WriteCommonSelfStrings, DescribeCommonSelfStrings),
};

}  // namespace

const Game_SaveFieldTable<Game_VariableStore> VariableStoreSaveFields = VARIABLE_STORE_FIELDS;

bool WriteVariableStoreToSave(Game_SaveBuffer& save, const Game_VariableStore& store) {
    WriteSaveFields<Game_VariableStore>(save, VariableStoreSaveFields, store);
    return true;
}

bool ReadVariableStoreFromSave(Game_SaveBuffer& save, Game_VariableStore& store, bool restoreSeed) {
    return ReadSaveFields<Game_VariableStore>(save, VariableStoreSaveFields, store, restoreSeed);
}

// The message lookup against the table the lookup would otherwise keep: a
// hash map from wide key to wide value with each found value converted to
// UTF-8 into a ring slot, in one run.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "TvChar.h"
#include "lang/MessageLookup.h"

using namespace Tovix;

namespace {

// Keys of typical lengths: a short caption, a format line, a long warning.
constexpr MessageKey Keys[] = {
    u"読み込みエラー",
    u"【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています",
    u"【警告】エディットにより、これから表示しようとしているマップのイベント数が、セーブ時より少なくなっています！",
};

struct MapLookup {
    std::unordered_map<std::u16string, std::u16string> table;
    std::string ring[30];
    int position = 0;

    MapLookup() {
        for (const MessageTableRow& row : MessageTable) table.emplace(std::u16string(row.Key), row.English);
    }
    const char* Lookup(const std::u16string& key) {
        const auto found = table.find(key);
        if (found == table.end()) return "<ERROR STRING>";
        position = (position + 1) % 30;
        const int bytes = String_Convert(found->second.c_str(), -1, CHAR_CODE_UTF16LE, nullptr, 0, CHAR_CODE_UTF8);
        std::string& slot = ring[position];
        slot.resize(size_t(bytes) + 4);
        String_Convert(found->second.c_str(), -1, CHAR_CODE_UTF16LE, slot.data(), slot.size(), CHAR_CODE_UTF8);
        return slot.c_str();
    }
};

void BM_LookupMessageText_CheckedKey(benchmark::State& state) {
    InterfaceLanguage = INTERFACE_LANGUAGE_ENGLISH;
    const MessageKey key = Keys[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(LookupMessageText(key));
}
BENCHMARK(BM_LookupMessageText_CheckedKey)->DenseRange(0, 2);

void BM_LookupMessageText_TextKey(benchmark::State& state) {
    InterfaceLanguage = INTERFACE_LANGUAGE_ENGLISH;
    const std::u16string text(MessageTable[Keys[state.range(0)].Row()].Key);
    for (auto _ : state) {
        benchmark::DoNotOptimize(LookupMessageText(MessageKey::FromText(text)));
    }
}
BENCHMARK(BM_LookupMessageText_TextKey)->DenseRange(0, 2);

void BM_HashMapWithRing(benchmark::State& state) {
    MapLookup lookup;
    const std::u16string text(MessageTable[Keys[state.range(0)].Row()].Key);
    for (auto _ : state) {
        // The key is passed by value, as a caller building it from a literal would.
        std::u16string key(text);
        benchmark::DoNotOptimize(lookup.Lookup(key));
    }
}
BENCHMARK(BM_HashMapWithRing)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();

/*
 * Checks the ASIO sample type table, the mix format built from a table entry, and the search for
 * installed drivers. The search runs against a registry held in memory: the callbacks in
 * AsioFakeCalls reach it through the global AsioRegistry, which the fixture points at its own
 * registry before each test and clears afterwards. A driver test fills that registry, may spoil
 * part of it, then calls Enumerate, which also checks that opened and closed keys balance. The
 * resulting list, the paths asked for and the log text together show how far the search went.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Support/TestLog.h"
#include "TvSoundAsio.h"

using namespace Tovix;

namespace {

// ---- Sample types ------------------------------------------------------------

TEST(SoundAsioSampleTypeTest, OnlyLittleEndianIntegersAndSingleFloatsArePlayable) {
    // Each playable number is also in the named set below; the rest of that set has a table entry
    // but must be refused.
    const std::set<long> playable = {16, 17, 18, 19, 24, 25, 26, 27};
    const std::set<long> named = {0, 1, 2, 3, 4, 8, 9, 10, 11, 16, 17, 18, 19, 20, 24, 25, 26, 27, 32, 33, 40};
    // Runs past both ends of the table and through its gaps, such as 5 to 7. Numbers without an
    // entry give a null info, so the loop also requires AsioSampleType_IsPlayable to answer 0 for
    // null.
    for (long type = -2; type < ASIO_SAMPLE_TYPE_COUNT + 3; ++type) {
        const ASIO_SAMPLE_TYPE_INFO* info = AsioSampleType_Find(type);
        EXPECT_EQ(info != nullptr, named.count(type) == 1) << type;
        EXPECT_EQ(AsioSampleType_IsPlayable(info), playable.count(type) == 1 ? 1 : 0) << type;
    }
    EXPECT_EQ(std::u16string(AsioSampleType_Find(27)->Name), u"ASIOSTInt32LSB24");
    EXPECT_EQ(std::u16string(AsioSampleType_Find(40)->Name), u"ASIOSTDSDInt8NER8");
    EXPECT_EQ(AsioSampleType_Find(11)->BigEndian, 1);
    EXPECT_EQ(AsioSampleType_Find(25)->ValidBits, 18);
}

TEST(SoundAsioSampleTypeTest, MixFormatIsStereoRightJustifiedAndFollowsTheRate) {
    struct MixCase {
        long Type;
        int Bits, ValidBits, Float, BlockAlign;
    };
    // BlockAlign is two channels times the container bytes: type 17 has 24 bits, so 2 * 3 = 6.
    // Type 24 has only 16 valid bits but a 32-bit container, so it still takes 2 * 4 = 8.
    const MixCase cases[] = {{16, 16, 16, 0, 4}, {17, 24, 24, 0, 6}, {18, 32, 32, 0, 8},
                             {19, 32, 32, 1, 8}, {24, 32, 16, 0, 8}, {27, 32, 24, 0, 8}};
    for (const MixCase& c : cases) {
        const SELFMIX_OUTPUT_FORMAT f = AsioSampleType_MixFormat(AsioSampleType_Find(c.Type), 48000);
        EXPECT_EQ(f.Format.Channels, 2) << c.Type;
        EXPECT_EQ(f.Format.BitsPerSample, c.Bits) << c.Type;
        EXPECT_EQ(f.ValidBits, c.ValidBits) << c.Type;
        EXPECT_EQ(f.FloatFlag, c.Float) << c.Type;
        EXPECT_EQ(f.Format.FormatTag, c.Float ? SOUND_FORMAT_TAG_FLOAT : SOUND_FORMAT_TAG_PCM) << c.Type;
        EXPECT_EQ(f.Format.BlockAlign, c.BlockAlign) << c.Type;
        EXPECT_EQ(f.Format.SamplesPerSec, 48000u) << c.Type;
        EXPECT_EQ(f.Format.AvgBytesPerSec, uint32_t(c.BlockAlign) * 48000u) << c.Type;
        EXPECT_EQ(f.RightJustified, 1) << c.Type;
        EXPECT_EQ(f.BigEndian, 0) << c.Type;
    }
    SELFMIX_OUTPUT_FORMAT f = AsioSampleType_MixFormat(AsioSampleType_Find(18), 44100);
    // The fraction is dropped, not rounded: 96000.75 becomes 96000, and the byte rate must follow
    // from that whole number, 8 * 96000 = 768000.
    AsioMixFormat_SetRate(&f, 96000.75);
    EXPECT_EQ(f.Format.SamplesPerSec, 96000u);
    EXPECT_EQ(f.Format.AvgBytesPerSec, 8u * 96000u);
}

// ---- Driver search through a registry of the test's own ------------------------

struct AsioFakeKey {
    std::u16string Name;
    std::map<std::u16string, std::vector<uint8_t>> Values;
    // Held by pointer so that the address Add returns, and any handle given to the search, stays
    // valid when the vector grows.
    std::vector<std::unique_ptr<AsioFakeKey>> Children;

    AsioFakeKey* Add(const std::u16string& name) {
        Children.push_back(std::make_unique<AsioFakeKey>());
        Children.back()->Name = name;
        return Children.back().get();
    }
    // Stored as the registry may hold it: without a terminator.
    void SetText(const std::u16string& valueName, const std::u16string& text) {
        std::vector<uint8_t> bytes(text.size() * 2);
        std::memcpy(bytes.data(), text.data(), bytes.size());
        Values[valueName] = bytes;
    }
};

struct AsioFakeRegistry {
    AsioFakeKey Drivers, Classes;
    bool HasDriverRoot = true;
    std::set<std::u16string> Files;
    // Opens minus closes, over root keys and subkeys alike; 0 once a search has released
    // everything.
    int OpenKeys = 0;
    std::vector<std::u16string> FilesAsked;
};
AsioFakeRegistry* AsioRegistry = nullptr;

// Every successful open goes through here, so the count cannot miss one. The handle is a borrowed
// pointer into the registry, and closing it frees nothing.
int AsioFakeOpen(AsioFakeKey* key, void** out) {
    *out = key;
    AsioRegistry->OpenKeys += 1;
    return 0;
}

// Entries are matched to the fields of ASIO_REGISTRY_CALLS by position, so their order must follow
// that struct. A missing driver root returns -1 without counting an open.
const ASIO_REGISTRY_CALLS AsioFakeCalls = {
    [](void** key) { return AsioRegistry->HasDriverRoot ? AsioFakeOpen(&AsioRegistry->Drivers, key) : -1; },
    [](void** key) { return AsioFakeOpen(&AsioRegistry->Classes, key); },
    [](void* key, int index, char16_t* name, int nameChars) {
        auto* k = static_cast<AsioFakeKey*>(key);
        if (index < 0 || size_t(index) >= k->Children.size()) return -1;
        const std::u16string& text = k->Children[size_t(index)]->Name;
        // The terminator needs room too: "Driver 000" has 10 characters and is refused unless
        // nameChars is at least 11.
        if (int(text.size()) >= nameChars) return -1;
        std::memcpy(name, text.c_str(), (text.size() + 1) * 2);
        return 0;
    },
    [](void* key, const char16_t* name, void** subKey) {
        for (auto& child : static_cast<AsioFakeKey*>(key)->Children) {
            // The comparison is case-sensitive, so a class id stored in capitals finds its
            // lower-case key only after it has been lowered.
            if (child->Name == name) return AsioFakeOpen(child.get(), subKey);
        }
        return -1;
    },
    [](void* key, const char16_t* valueName, void* data, int bytes) {
        auto* k = static_cast<AsioFakeKey*>(key);
        const auto found = k->Values.find(valueName);
        // A value too large for the buffer fails instead of being cut. One that fits exactly is
        // copied whole, leaving no room for a terminator.
        if (found == k->Values.end() || int(found->second.size()) > bytes) return -1;
        std::memcpy(data, found->second.data(), found->second.size());
        return int(found->second.size());
    },
    [](void*) { AsioRegistry->OpenKeys -= 1; },
    [](char16_t* text, int chars) {
        for (int i = 0; i < chars; ++i) {
            if (text[i] >= u'A' && text[i] <= u'Z') text[i] = char16_t(text[i] - u'A' + u'a');
        }
    },
    [](const char16_t* path) {
        // Recorded before the lookup, so paths of absent files are counted as well.
        AsioRegistry->FilesAsked.push_back(path);
        return AsioRegistry->Files.count(path) == 1 ? 1 : 0;
    },
    // A class id text is taken when it is braced; its first byte keeps the
    // number after the brace.
    [](const char16_t* text, uint8_t classId[ASIO_CLASS_ID_BYTES]) {
        if (text[0] != u'{') return -1;
        std::memset(classId, 0, ASIO_CLASS_ID_BYTES);
        // Reads exactly three characters: "{002-abcd}" gives 2. Without a leading number there,
        // std::stoi throws.
        classId[0] = uint8_t(std::stoi(std::string(text + 1, text + 4)));
        return 0;
    },
};

// Pads to three digits by adding 1000 and dropping the first digit: 7 becomes "1007", then "007".
// Unique for 0 to 999 only.
std::u16string AsioNumber(int n) {
    std::u16string digits;
    for (char c : std::to_string(1000 + n).substr(1)) digits += char16_t(c);
    return digits;
}

class SoundAsioEnumerateTest : public ::testing::Test {
protected:
    void SetUp() override { AsioRegistry = &registry_; }
    void TearDown() override { AsioRegistry = nullptr; }

    // A driver numbered n: its key, its class id key with the server path,
    // and the file (unless left out).
    AsioFakeKey* AddDriver(int n, bool withFile = true, bool withDescription = true) {
        const std::u16string id = u"{" + AsioNumber(n) + u"-ABCD}";
        AsioFakeKey* key = registry_.Drivers.Add(u"Driver " + AsioNumber(n));
        key->SetText(u"clsid", id);
        if (withDescription) key->SetText(u"description", u"Test driver " + AsioNumber(n));
        // Lower case here against capitals in the clsid value, so the lookup depends on the
        // lowering step. Each call appends one child to both roots, which keeps their indexes in
        // step.
        AsioFakeKey* classKey = registry_.Classes.Add(u"{" + AsioNumber(n) + u"-abcd}");
        AsioFakeKey* server = classKey->Add(u"InprocServer32");
        const std::u16string path = u"C:\\drivers\\asio" + AsioNumber(n) + u".dll";
        server->SetText(u"", path);
        if (withFile) registry_.Files.insert(path);
        return key;
    }

    int Enumerate() {
        list_ = ASIO_DRIVER_LIST{};
        const int count = AsioDrivers_Enumerate(&AsioFakeCalls, &list_);
        EXPECT_EQ(registry_.OpenKeys, 0) << "every key opened is closed";
        return count;
    }

    AsioFakeRegistry registry_;
    ASIO_DRIVER_LIST list_{};
};

TEST_F(SoundAsioEnumerateTest, AMissingDriverFileIsSkippedAndLaterDriversAreStillFound) {
    TestLog log("SoundAsioEnumerateMissingFile");
    AddDriver(0);
    AddDriver(1, false);
    AddDriver(2);
    ASSERT_EQ(Enumerate(), 2);
    EXPECT_EQ(list_.Count, 2);
    EXPECT_EQ(std::u16string(list_.Drivers[0].Name), u"Test driver 000");
    EXPECT_EQ(std::u16string(list_.Drivers[1].Name), u"Test driver 002");
    // Driver 002 lands in slot 1 because 001 was skipped. The log lines below use the registry
    // index instead, counted from 0.
    EXPECT_EQ(list_.Drivers[1].ClassId[0], 2);
    EXPECT_EQ(list_.Drivers[1].Driver, nullptr);
    const std::string text = log.Text();
    for (const char* line :
         {"ASIOドライバの列挙を開始します", "ASIOドライバのレジストリ階層を取得しました",
          "ASIOドライバNo.1 のドライバキー名は Driver 001 です", "ASIOドライバNo.1 のCLSIDは {001-abcd} です",
          "ASIOドライバNo.1 のドライバのパスは C:\\drivers\\asio001.dll です",
          "ASIOドライバNo.1 のドライバDllの存在が確認できませんでした",
          "ASIOドライバNo.2 のドライバDllの存在が確認できました", "ASIOドライバNo.2 のドライバをリストに追加しました",
          "ASIOドライバの列挙が完了しました"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(text.find("ASIOドライバNo.1 のドライバをリストに追加しました"), std::string::npos);
}

TEST_F(SoundAsioEnumerateTest, ThirtyTwoDriversFillTheListAndLaterKeysAreNotRead) {
    TestLog log("SoundAsioEnumerateFull");
    for (int n = 0; n < 40; ++n) AddDriver(n);
    ASSERT_EQ(Enumerate(), ASIO_DRIVER_MAX);
    EXPECT_EQ(std::u16string(list_.Drivers[31].Name), u"Test driver 031");
    // One file check per listed driver shows that the search stopped at the full list and did not
    // merely discard the remaining 8.
    EXPECT_EQ(registry_.FilesAsked.size(), size_t(ASIO_DRIVER_MAX));
    EXPECT_EQ(log.Text().find("ASIOドライバNo.32 "), std::string::npos);
}

TEST_F(SoundAsioEnumerateTest, AFailedLookupStopsTheSearch) {
    struct StopCase {
        const char* What;
        void (*Break)(AsioFakeRegistry& registry, AsioFakeKey* driver);
    };
    // Children[1] under Classes belongs to the second driver added, the one passed as the driver
    // argument.
    const StopCase cases[] = {
        {"no class id value", [](AsioFakeRegistry&, AsioFakeKey* d) { d->Values.erase(u"clsid"); }},
        {"class id not registered",
         [](AsioFakeRegistry& r, AsioFakeKey*) { r.Classes.Children[1]->Name = u"{999-abcd}"; }},
        {"no server key", [](AsioFakeRegistry& r, AsioFakeKey*) { r.Classes.Children[1]->Children.clear(); }},
        {"no server path",
         [](AsioFakeRegistry& r, AsioFakeKey*) { r.Classes.Children[1]->Children[0]->Values.clear(); }},
        {"class id that does not convert", [](AsioFakeRegistry& r, AsioFakeKey* d) {
             // The class key is renamed to match, so the lookup still succeeds and only the
             // conversion of the id fails.
             d->SetText(u"clsid", u"not-an-id");
             r.Classes.Children[1]->Name = u"not-an-id";
         }},
    };
    for (const StopCase& c : cases) {
        // Assigning in place keeps the address of registry_, so AsioRegistry stays valid between
        // cases.
        registry_ = AsioFakeRegistry{};
        AddDriver(0);
        AsioFakeKey* broken = AddDriver(1);
        AddDriver(2);
        c.Break(registry_, broken);
        TestLog log("SoundAsioEnumerateStop");
        // Driver 2 is intact yet not reached, unlike after a missing file, which skips just one
        // driver. The closing log line is still expected.
        EXPECT_EQ(Enumerate(), 1) << c.What;
        EXPECT_EQ(log.Text().find("ASIOドライバNo.2 "), std::string::npos) << c.What;
        EXPECT_NE(log.Text().find("ASIOドライバの列挙が完了しました"), std::string::npos) << c.What;
    }
}

TEST_F(SoundAsioEnumerateTest, ADriverWithoutDescriptionIsAddedUnderItsKeyNameAndEndsTheSearch) {
    AddDriver(0, true, false);
    AddDriver(1);
    // Driver 1 is complete, so a count of 1 shows that the missing description ended the search
    // after driver 0 was added.
    ASSERT_EQ(Enumerate(), 1);
    EXPECT_EQ(std::u16string(list_.Drivers[0].Name), u"Driver 000");
}

TEST_F(SoundAsioEnumerateTest, RegistryTextsEndWithinTheirReadWhateverWasStored) {
    TestLog log("SoundAsioEnumerateTexts");
    AsioFakeKey* driver = AddDriver(0);
    // A class id in capitals, and a description filling its 256 bytes with no
    // terminator.
    driver->SetText(u"clsid", u"{000-ABCD}");
    driver->SetText(u"description", std::u16string(ASIO_DESCRIPTION_BYTES / 2, u'x'));
    ASSERT_EQ(Enumerate(), 1);
    // Of the 128 characters stored in 256 bytes, 127 remain, since the last place goes to the
    // terminator.
    EXPECT_EQ(std::u16string(list_.Drivers[0].Name), std::u16string(ASIO_DESCRIPTION_BYTES / 2 - 1, u'x'));
    EXPECT_NE(log.Text().find("のCLSIDは {000-abcd} です"), std::string::npos);
}

TEST_F(SoundAsioEnumerateTest, NoDriverKeyGivesAnEmptyList) {
    // The root open now fails uncounted, so the balance check in Enumerate would also catch a
    // close of a key that was never opened.
    registry_.HasDriverRoot = false;
    TestLog log("SoundAsioEnumerateNoRoot");
    EXPECT_EQ(Enumerate(), 0);
    EXPECT_EQ(log.Text().find("ASIOドライバのレジストリ階層を取得しました"), std::string::npos);
    EXPECT_NE(log.Text().find("ASIOドライバの列挙が完了しました"), std::string::npos);
}

}  // namespace

// The bytes of a whole save file: the header and its fixed bytes, the
// markers, the title and format, the parts in order, the scrambling with
// its byte sum, and what the reader refuses (wrong markers, truncation,
// more than 199 bytes after the end, a wrong sum unless the seeds are 0).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Support/TestPlatform.h"
#include "data/DatabaseSave.h"
#include "data/SaveFile.h"
#include "game/data/SaveSample.h"

namespace {

using Result = Game_SaveReadResult;

// Reading a picture's text readies its drawer as a running game does, which
// sets the library's default font type and thickness: put back for the
// suites that follow in the same process.
struct SaveFileKeptLibrarySettings {
    TestPlatform_LibrarySettings Kept = TestPlatform_SaveLibrarySettings();
    ~SaveFileKeptLibrarySettings() { TestPlatform_RestoreLibrarySettings(Kept); }
};

Result Read(std::vector<uint8_t> file, Game_SaveSnapshot* into = nullptr, const std::string& title = SAVE_SAMPLE_TITLE,
            Game_SaveHeader* header = nullptr) {
    // Where only the result counts, one snapshot takes every read.
    static Game_SaveSnapshot scratch;
    const SaveFileKeptLibrarySettings kept;
    return ReadSaveFileBytes(file, into != nullptr ? *into : scratch, &title, false, header);
}

// The position after the title and format: where the parts begin.
size_t PartsStart(const std::string& title = SAVE_SAMPLE_TITLE) { return 21 + 2 + title.size() + 1 + 2; }

TEST(SaveFileTest, HeaderMarkersTitleAndFormatBytes) {
    const std::vector<uint8_t> file = SaveSampleFile(SaveSampleSnapshot());
    EXPECT_EQ(file[6], 0x55);
    EXPECT_EQ(file[8], 0);
    EXPECT_FALSE(file[0] == 0 && file[3] == 0 && file[9] == 0);
    // The filler: draws shifted right by 8, so below 0x80.
    for (const int32_t i : {1, 4, 5, 7, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}) EXPECT_LT(file[size_t(i)], 0x80) << i;
    const std::vector<uint8_t> plain = SaveSampleUnscrambled(file);
    const std::string title = SAVE_SAMPLE_TITLE;
    EXPECT_EQ(plain[20], 0x19);
    EXPECT_EQ(plain[21], title.size() + 1);
    EXPECT_EQ(plain[22], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&plain[23])), title);
    EXPECT_EQ(plain[23 + title.size() + 1], 0x8B);  // 139
    EXPECT_EQ(plain[23 + title.size() + 2], 0x00);
    EXPECT_EQ(plain.back(), 0x19);
    EXPECT_EQ(plain[plain.size() - 2], 0);  // no recording
    // The sum is the byte sum of the body before scrambling.
    EXPECT_EQ(file[2], DataFileByteSum(plain.data(), 20, int32_t(plain.size())));
}

TEST(SaveFileTest, NoPicturesGoStraightOnToTheDatabaseMarker) {
    Game_SaveSnapshot snapshot = SaveSampleSnapshot();
    snapshot.Pictures.slots.clear();
    snapshot.Database.tables.clear();
    const std::vector<uint8_t> plain = SaveSampleUnscrambled(SaveSampleFile(snapshot));
    // The file ends: picture count 0, the marker, table count 0, no replay,
    // the end marker.
    const std::vector<uint8_t> tail = {0, 0, SAVE_DATABASE_SECTION_MARKER, 0, 0, 0, 0, 0, 0x19};
    EXPECT_EQ(std::vector<uint8_t>(plain.end() - std::ptrdiff_t(tail.size()), plain.end()), tail);
}

TEST(SaveFileTest, EveryPartReadsBackAndWritesTheSameBytes) {
    const Game_SaveSnapshot sample = SaveSampleSnapshot();
    const std::vector<uint8_t> file = SaveSampleFile(sample);
    Game_SaveSnapshot read;
    Game_SaveHeader header;
    ASSERT_EQ(Read(file, &read, SAVE_SAMPLE_TITLE, &header), Result::Read);
    EXPECT_EQ(header.Title, SAVE_SAMPLE_TITLE);
    EXPECT_EQ(header.Format, 139);
    EXPECT_TRUE(header.Utf8);
    EXPECT_EQ(read.Map.MapData.Layers[1][2][1], 17);
    EXPECT_EQ(read.Map.Events[1].CellX, 6);
    EXPECT_EQ(read.System.PlayTime, 1234);
    EXPECT_EQ(read.Variables.SavedSeed, 777);
    EXPECT_EQ(read.Variables.VariableBanks[9][4], -9);
    EXPECT_EQ(read.Variables.StringVariables[1], "二");
    EXPECT_EQ(read.Variables.SystemState, &read.System);
    EXPECT_EQ(read.Player.Party[3].CellY, 2);
    ASSERT_EQ(read.Pictures.slots.size(), 2u);
    EXPECT_EQ(read.Pictures.slots[1].textDrawer.sourceText, "text");
    EXPECT_EQ(read.Database.tables, sample.Database.tables);
    // Read and written again: the same bytes (the header too, from the same
    // clock).
    EXPECT_EQ(SaveSampleFile(read), file);
}

TEST(SaveFileTest, TwoWritesDifferOnlyInTheHeaderAndTheScrambling) {
    const Game_SaveSnapshot sample = SaveSampleSnapshot();
    const std::vector<uint8_t> first = SaveSampleFile(sample, 1000);
    const std::vector<uint8_t> second = SaveSampleFile(sample, 2000);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_NE(first, second);
    EXPECT_EQ(first[2], second[2]);
    const std::vector<uint8_t> a = SaveSampleUnscrambled(first), b = SaveSampleUnscrambled(second);
    EXPECT_EQ(std::vector<uint8_t>(a.begin() + 20, a.end()), std::vector<uint8_t>(b.begin() + 20, b.end()));
}

TEST(SaveFileTest, UpTo199BytesMayFollowTheEndMarker) {
    const std::vector<uint8_t> file = SaveSampleFile(SaveSampleSnapshot());
    for (size_t extra : {size_t(1), size_t(199), size_t(200)}) {
        std::vector<uint8_t> longer = file;
        longer.insert(longer.end(), extra, 0xAB);
        EXPECT_EQ(Read(longer), extra <= 199 ? Result::Read : Result::Damaged) << extra;
    }
}

TEST(SaveFileTest, TruncationIsRefusedAndPartsCutShortAreDamage) {
    const std::vector<uint8_t> file = SaveSampleFile(SaveSampleSnapshot());
    for (size_t size = 0; size < file.size(); ++size) {
        std::vector<uint8_t> cut(file.begin(), file.begin() + std::ptrdiff_t(size));
        const Result result = Read(cut);
        // Too short for the marker or the header, or just the end marker
        // missing: refused quietly; cut inside the parts: damaged.
        const bool quiet = size < PartsStart() || size == file.size() - 1;
        EXPECT_EQ(result, quiet ? Result::Short : Result::Damaged) << size;
    }
}

TEST(SaveFileTest, AFlippedByteFailsTheSumAndMarkersAreChecked) {
    const std::vector<uint8_t> file = SaveSampleFile(SaveSampleSnapshot());
    std::vector<uint8_t> flipped = file;
    // In the variables' bank values: the parts still read, the sum fails.
    flipped[file.size() / 2] ^= 0x10;
    EXPECT_EQ(Read(flipped), Result::Damaged);
    for (const size_t at : {size_t(20), file.size() - 1}) {
        std::vector<uint8_t> plain = SaveSampleUnscrambled(file);
        plain[at] = 0x18;
        EXPECT_EQ(Read(SaveSampleRescrambled(plain)), Result::Damaged) << at;
    }
}

TEST(SaveFileTest, AllZeroSeedsAreAPlainFileWithoutSumCheck) {
    std::vector<uint8_t> file = BuildSaveFile(SaveSampleSnapshot(), SAVE_SAMPLE_TITLE);
    const uint8_t noSeeds[3] = {};
    const uint8_t filler[SAVE_HEADER_FILLER_BYTES] = {};
    FinishSaveHeaderWith(file, noSeeds, filler);
    // Not scrambled: the marker stands as written; any sum byte passes.
    EXPECT_EQ(file[20], 0x19);
    file[2] ^= 0xFF;
    EXPECT_EQ(Read(file), Result::Read);
}

TEST(SaveFileTest, AnotherTitleAndANewerFormatAreToldApart) {
    const std::vector<uint8_t> file = SaveSampleFile(SaveSampleSnapshot());
    EXPECT_EQ(Read(file, nullptr, "Another Game"), Result::OtherGame);
    Game_SaveHeader header;
    std::vector<uint8_t> plain = SaveSampleUnscrambled(file);
    const size_t format = PartsStart() - 2;
    // A format below the first is no format at all.
    plain[format] = plain[format + 1] = 0xFF;
    EXPECT_EQ(Read(SaveSampleRescrambled(plain), nullptr, SAVE_SAMPLE_TITLE, &header), Result::Damaged);
    plain[format + 1] = 0;
    for (const uint8_t low : {uint8_t(140), uint8_t(138)}) {
        plain[format] = low;
        const Result result = Read(SaveSampleRescrambled(plain), nullptr, SAVE_SAMPLE_TITLE, &header);
        EXPECT_EQ(header.Format, low);
        // An older format is read by its own layout: the newest bytes then
        // do not fit it.
        if (low == 140) {
            EXPECT_EQ(result, Result::NewerFormat);
        } else {
            EXPECT_NE(result, Result::Read);
        }
    }
}

TEST(SaveFileTest, ACodePageTitleIsConvertedBeforeItIsCompared) {
    std::vector<uint8_t> plain = SaveSampleUnscrambled(SaveSampleFile(SaveSampleSnapshot()));
    plain[6] = 0;  // texts in the game's code page
    Game_SaveHeader header;
    Read(SaveSampleRescrambled(plain), nullptr, SAVE_SAMPLE_TITLE, &header);
    EXPECT_FALSE(header.Utf8);
    EXPECT_EQ(header.Title, SAVE_SAMPLE_TITLE);  // ASCII reads the same
}

TEST(SaveFileTest, AGameWithoutAMapReadsBack) {
    // What value commands write into a new file: no map, no database.
    const Game_SaveSnapshot fresh;
    Game_SaveSnapshot read;
    ASSERT_EQ(Read(SaveSampleFile(fresh), &read), Result::Read);
    EXPECT_EQ(read.Map.MapId, MAP_NO_MAP);
    EXPECT_TRUE(read.Database.tables.empty());
}

TEST(SaveFileTest, ASavedGamesPicturesLeaveTheRunningGamesImagesAlone) {
    Game_SaveSnapshot sample = SaveSampleSnapshot();
    // Comes back erased: a screenshot cannot be taken again.
    sample.Pictures.slots[0].screenshotSource = 1;
    PictureImageCache.releaseCandidates.clear();
    Game_SaveSnapshot read;
    ASSERT_EQ(Read(SaveSampleFile(sample), &read), Result::Read);
    EXPECT_EQ(read.Pictures.slots.size(), 1u);
    EXPECT_TRUE(PictureImageCache.releaseCandidates.empty());
    EXPECT_TRUE(PictureImageCache.releasingPictures.empty());
}

TEST(SaveFileTest, TheSevenPartsInTheirOrder) {
    std::vector<std::string> names;
    for (const Game_SavePart& part : SaveParts()) names.push_back(part.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"map", "system", "variables", "player", "pictures", "database", "replay"}));
}

TEST(SaveFileTest, ARecordingTravelsOnlyWhenTheSnapshotStoresIt) {
    Game_SaveSnapshot sample = SaveSampleSnapshot();
    sample.Replay.Codes = {REPLAY_CODE_SEED, 3, REPLAY_CODE_SEED_CHECK};
    sample.Replay.Values = {42, REPLAY_BIT_CONFIRM, -7};
    Game_SaveHeader header;
    Game_SaveSnapshot read;
    ASSERT_EQ(Read(SaveSampleFile(sample), &read, SAVE_SAMPLE_TITLE, &header), Result::Read);
    EXPECT_FALSE(header.HasReplay);
    sample.StoreReplay = 1;
    ASSERT_EQ(Read(SaveSampleFile(sample), &read, SAVE_SAMPLE_TITLE, &header), Result::Read);
    EXPECT_TRUE(header.HasReplay);
    EXPECT_EQ(read.Replay.Codes, sample.Replay.Codes);
    EXPECT_EQ(read.Replay.Values, sample.Replay.Values);
}

}  // namespace

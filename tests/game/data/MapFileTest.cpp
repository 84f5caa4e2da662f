/*
 * Checks the reading of map files into Game_MapData, including damaged and missing ones. Most
 * tests build a map with SampleMap, turn it into file bytes with WriteMap, pass them to
 * ReadMapBytes and compare the result. ReadMapFile is tried with names below DataFolder. Failures
 * arrive through the hooks that recorder_ installs, so message boxes, renames and exit codes are
 * noted down instead of carried out. Some tests read over a map already in use, since a reused
 * record must equal a fresh one.
 */
#include "data/MapFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameDataWriter.h"
#include "Support/TestPlatform.h"
#include "TvChar.h"
#include "game/data/FailureRecorder.h"
#include "lang/MessageLookup.h"
#include "common/GameFolders.h"

using namespace GameDataWriter;

namespace {

class MapFileTest : public ::testing::Test {
protected:
    void SetUp() override { Tovix::Base_SetCharCodeFormat(Tovix::CHAR_CODE_UTF8); }
    // Builds a 4 x 3 map with one event of two pages. EventCount, PageCount and StoredCommandCount
    // are set by hand to the sizes of their lists, because the tests compare whole headers and
    // events with what was read.
    static Game_MapData SampleMap() {
        Game_MapData map;
        map.Header.Name = "始まりの村";
        map.Header.TilesetNumber = 3;
        map.Header.Width = 4;
        map.Header.Height = 3;
        // Needs Width and Height set first, since the layers are sized from the header.
        ResizeMapLayers(&map);
        for (int layer = 0; layer < 3; ++layer) {
            for (int x = 0; x < 4; ++x) {
                // Each cell gets its own value, such as 2031 for layer 2, x 3, y 1, so swapped
                // axes or layers show up.
                for (int y = 0; y < 3; ++y) map.Layers[size_t(layer)][size_t(x)][size_t(y)] = layer * 1000 + x * 10 + y;
            }
        }
        Game_MapEventData event;
        event.Id = 0;
        event.Name = "村人";
        event.X = 2;
        event.Y = 1;
        event.ExtraBytes = {9, 8};
        Game_EventPage second;
        second.Trigger = 1;
        // A new page already holds one command. It gets the end code because the reader puts that
        // on the last command, and the pages would differ otherwise.
        second.Commands[0].Arguments = {-1};
        event.Pages[0].Commands[0].Arguments = {-1};
        event.Pages.push_back(second);
        for (Game_EventPage& page : event.Pages) page.StoredCommandCount = 1;
        event.PageCount = 2;
        map.Events = {event};
        map.Header.EventCount = 1;
        return map;
    }
    // Made anew for each test, which also empties what the test before had recorded.
    FailureRecorder recorder_;
};

TEST_F(MapFileTest, RoundTripsInEveryStoredForm) {
    const Game_MapData map = SampleMap();
    for (bool plain : {true, false}) {
        for (bool utf8 : {true, false}) {
            FileOptions options;
            options.Plain = plain;
            options.Utf8 = utf8;
            const std::vector<uint8_t> file = WriteMap(map, options);
            Game_MapData read;
            ASSERT_TRUE(ReadMapBytes(&read, "Map001.mps", file.data(), file.size(), "Data/Map001.mps"));
            EXPECT_EQ(read.Header, map.Header);
            EXPECT_EQ(read.Layers, map.Layers);
            EXPECT_EQ(read.Events, map.Events);
            EXPECT_EQ(read.ReservedBlock, std::vector<uint8_t>(5120, 0));
        }
    }
    EXPECT_TRUE(FailureRecorder::Boxes().empty());
    EXPECT_TRUE(FailureRecorder::ExitCodes().empty());
}

// A record read over another map (as the running game reads every map into
// the same one) holds the new map alone: no column, cell, event or header
// value of the larger map read before it is left over.
TEST_F(MapFileTest, AMapReadOverALargerOneHoldsItAlone) {
    Game_MapData large = SampleMap();
    large.Header.Width = 30;
    large.Header.Height = 20;
    ResizeMapLayers(&large);
    for (auto& layer : large.Layers)
        for (auto& column : layer)
            for (int32_t& cell : column) cell = 77;
    Game_EventCommand talk;
    talk.Arguments = {101, 4, 5, 6};
    talk.Indent = 2;
    talk.Texts = {"a text long enough to be kept outside the string", "two"};
    talk.Route.resize(1);
    talk.Route[0].Commands.resize(2);
    // Three long commands and the end command, so the used record has more commands, texts and
    // route steps than the small map will fill.
    large.Events[0].Pages[0].Commands = {talk, talk, talk, large.Events[0].Pages[0].Commands[0]};
    large.Events[0].Pages[0].StoredCommandCount = 4;
    large.Events.resize(3, large.Events[0]);
    for (int32_t i = 0; i < 3; ++i) large.Events[size_t(i)].Id = i + 1;
    large.Header.EventCount = 3;
    Game_MapData small = SampleMap();
    small.Header.Name = "small";
    small.Header.TilesetNumber = 0;
    const std::vector<uint8_t> largeFile = WriteMap(large, FileOptions());
    const std::vector<uint8_t> smallFile = WriteMap(small, FileOptions());
    Game_MapData read;
    ASSERT_TRUE(ReadMapBytes(&read, "Large.mps", largeFile.data(), largeFile.size(), "Data/Large.mps"));
    // Fields no file stores, set on the records in between, are a new
    // record's again after the next read.
    for (Game_MapEventData& event : read.Events) {
        event.NameWide = u"wide";
        for (Game_EventPage& page : event.Pages) {
            page.GraphicFileWide = u"wide";
            page.ExtraBytes.assign(9, 7);
        }
    }
    ASSERT_TRUE(ReadMapBytes(&read, "Small.mps", smallFile.data(), smallFile.size(), "Data/Small.mps"));
    EXPECT_EQ(read.Header, small.Header);
    EXPECT_EQ(read.Layers, small.Layers);
    EXPECT_EQ(read.Events, small.Events);
    EXPECT_EQ(read.ReservedBlock, std::vector<uint8_t>(5120, 0));
    // An event stored without pages holds one new page, as one read into a
    // new record does.
    Game_MapData bare = SampleMap();
    // PageCount in the record is left at 2, yet 0 is read back: the stored count follows the Pages
    // list.
    bare.Events[0].Pages.clear();
    const std::vector<uint8_t> bareFile = WriteMap(bare, FileOptions());
    ASSERT_TRUE(ReadMapBytes(&read, "Large.mps", largeFile.data(), largeFile.size(), "Data/Large.mps"));
    ASSERT_TRUE(ReadMapBytes(&read, "Bare.mps", bareFile.data(), bareFile.size(), "Data/Bare.mps"));
    Game_MapData fresh;
    ASSERT_TRUE(ReadMapBytes(&fresh, "Bare.mps", bareFile.data(), bareFile.size(), "Data/Bare.mps"));
    ASSERT_EQ(read.Events.size(), 1u);
    EXPECT_EQ(read.Events[0].PageCount, 0);
    EXPECT_EQ(read.Events[0].Pages, std::vector<Game_EventPage>(1));
    EXPECT_EQ(read.Events, fresh.Events);
}

TEST_F(MapFileTest, LayersMayBeLeftOutAndEventsAreSortedStably) {
    Game_MapData map = SampleMap();
    map.Header.Width = 1;
    map.Header.Height = 1;
    ResizeMapLayers(&map);
    map.Events.clear();
    // Named e0 to e3 in stored order. Sorted by id, the two events with id 2 keep their order,
    // which gives e1, e3, e0, e2.
    for (int32_t id : {5, 2, 9, 2}) {
        Game_MapEventData event;
        event.Id = id;
        event.Name = "e" + std::to_string(map.Events.size());
        event.Pages[0].Commands[0].Arguments = {-1};
        map.Events.push_back(event);
    }
    // An event stored with no pages keeps one default page.
    map.Events[1].Pages.clear();
    MapFileOptions mapOptions;
    mapOptions.StoreLayers = false;
    mapOptions.Kind = 'f';
    const std::vector<uint8_t> file = WriteMap(map, FileOptions(), mapOptions);
    Game_MapData read;
    ASSERT_TRUE(ReadMapBytes(&read, "m.mps", file.data(), file.size(), "Data/m.mps"));
    // Without stored layers each cell takes the value 100000; this map has one cell in each of its
    // three layers.
    EXPECT_EQ(read.Layers, (Game_MapLayers(3, {{100000}})));
    std::vector<int32_t> ids;
    std::vector<std::string> names;
    for (const Game_MapEventData& event : read.Events) {
        ids.push_back(event.Id);
        names.push_back(event.Name);
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 2, 5, 9}));
    EXPECT_EQ(names, (std::vector<std::string>{"e1", "e3", "e0", "e2"}));
    ASSERT_EQ(read.Events[0].Pages.size(), 1u);
    EXPECT_EQ(read.Events[0].PageCount, 0);
    EXPECT_EQ(read.Events[0].Pages[0].Direction, 2);
    EXPECT_EQ(read.Events[0].Pages[0].Opacity, 255);
    // The index is into the sorted list: id 5 stands at 2, the first of the two events with id 2
    // at 0, and an absent id gives -1.
    EXPECT_EQ(FindMapEventIndex(read, 5), 2);
    EXPECT_EQ(FindMapEventIndex(read, 2), 0);
    EXPECT_EQ(FindMapEventIndex(read, 7), -1);
    // Read in place over fewer events, over more, and over its own sorted
    // events (records reused in another order): the same events.
    const Game_MapData fresh = read;
    Game_MapData more = SampleMap();
    more.Events.resize(6, more.Events[0]);
    more.Header.EventCount = 6;
    // One event, six events and the same four, each read before the four in the file.
    for (const Game_MapData& before : {SampleMap(), more, fresh}) {
        const std::vector<uint8_t> beforeFile = WriteMap(before, FileOptions());
        ASSERT_TRUE(ReadMapBytes(&read, "b.mps", beforeFile.data(), beforeFile.size(), "Data/b.mps"));
        ASSERT_TRUE(ReadMapBytes(&read, "m.mps", file.data(), file.size(), "Data/m.mps"));
        EXPECT_EQ(read.Events, fresh.Events) << before.Events.size();
    }
}

TEST_F(MapFileTest, MissingFilesAndNamesGiveTheirMessages) {
    const std::string folder = TestPlatform_MakeTempDirectory("maps").string() + "/";
    // DataFolder is shared by the whole process, so the end of the test sets it back to Data/.
    DataFolder = folder;
    Game_MapData map = SampleMap();
    EXPECT_FALSE(ReadMapFile(&map, ""));
    EXPECT_FALSE(ReadMapFile(&map, "Missing.mps"));
    ASSERT_EQ(FailureRecorder::Boxes().size(), 2u);
    // RecordBox joins caption and text with a bar.
    EXPECT_EQ(FailureRecorder::Boxes()[0], std::string(LookupMessageText(u"読み込みエラー")) + "|" +
                                               LookupMessageText(u"マップファイル名が設定されていないマップに移動しようとしました。"));
    EXPECT_NE(FailureRecorder::Boxes()[1].find(folder + "Missing.mps"), std::string::npos);
    EXPECT_EQ(map.Header.Name, "始まりの村");  // untouched by a missing file
    // A name from a damaged database shows its control bytes escaped, its
    // other bytes as they are.
    EXPECT_FALSE(ReadMapFile(&map, "村\x01\x1B\x7F\n.mps"));
    ASSERT_EQ(FailureRecorder::Boxes().size(), 3u);
    EXPECT_NE(FailureRecorder::Boxes()[2].find(folder + "村\\x01\\x1B\\x7F\\x0A.mps"), std::string::npos)
        << FailureRecorder::Boxes()[2];
    ASSERT_TRUE(WriteFile(folder + "Map.mps", WriteMap(SampleMap(), FileOptions())));
    EXPECT_TRUE(ReadMapFile(&map, "Map.mps"));
    EXPECT_EQ(map.Events.size(), 1u);
    DataFolder = "Data/";
}

TEST_F(MapFileTest, DamagedMapsFailWithTheMapMessage) {
    FileOptions plain;
    plain.Plain = true;
    // A plain file keeps its fields at offsets that can be worked out, so a patch changes just the
    // value meant.
    const std::vector<uint8_t> good = WriteMap(SampleMap(), plain);
    auto patched = [&](size_t offset, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> copy = good;
        for (size_t i = 0; i < bytes.size(); ++i) copy[offset + i] = bytes[i];
        return copy;
    };
    const size_t nameBytes = std::string("始まりの村").size() + 1;
    // Comes to 49: 20 header bytes, 4 reserved, the kind byte at 24, the name length at 25, the 16
    // name bytes and the tileset number. Height follows at 53 and the event count at 57.
    const size_t widthAt = 20 + 4 + 1 + 4 + nameBytes + 4;
    // The patched name length is 0x0201 = 513, one above the limit. The cut at 12 falls inside the
    // 20-byte header, the cut at 60 inside the event count, and the last cut takes off both end
    // markers.
    const std::vector<std::vector<uint8_t>> cases = {
        patched(24, {'g'}),                                // not a map
        std::vector<uint8_t>(good.begin(), good.begin() + 12),
        std::vector<uint8_t>(good.begin(), good.begin() + 60),
        std::vector<uint8_t>(good.begin(), good.end() - 2),
        patched(widthAt, {0xFF, 0xFF, 0xFF, 0xFF}),        // negative width
        patched(widthAt, {0x00, 0x00, 0x01, 0x00}),        // 65536 columns
        patched(widthAt, {0x00, 0x10, 0x00, 0x00}),        // 4096 x 3 cells: past the end
        patched(widthAt + 8, {0xFF, 0xFF, 0xFF, 0x7F}),    // absurd event count
        patched(widthAt - 8 - nameBytes, {0x01, 0x02, 0x00, 0x00}),  // name beyond 512 bytes
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        FailureRecorder::Boxes().clear();
        Game_MapData read = SampleMap();
        EXPECT_FALSE(ReadMapBytes(&read, "Map007.mps", cases[i].data(), cases[i].size(), "Data/Map007.mps")) << i;
        ASSERT_EQ(FailureRecorder::Boxes().size(), 1u) << i;
        EXPECT_NE(FailureRecorder::Boxes()[0].find("Map007.mps"), std::string::npos);
        EXPECT_EQ(FailureRecorder::Boxes()[0].find("Data/"), std::string::npos);
        // A failed read does not leave the sample in the record: its width of 4 has become 20 and
        // its event is gone.
        EXPECT_EQ(read.Header.Width, 20);
        EXPECT_TRUE(read.Events.empty());
    }
}

TEST_F(MapFileTest, MarkersAndReservedValuesAreNotLookedAt) {
    FileOptions plain;
    plain.Plain = true;
    const Game_MapData map = SampleMap();
    const std::vector<uint8_t> good = WriteMap(map, plain);
    const size_t nameBytes = std::string("始まりの村").size() + 1;
    // Comes to 205: 61 bytes up to and including the event count, then 3 layers of 4 x 3 cells at
    // 4 bytes, 144 in all.
    const size_t eventAt = 20 + 4 + 1 + 4 + nameBytes + 4 * 4 + 3 * 4 * 3 * 4;
    // These stop the test if the layout has moved, before the patches below hit the wrong bytes.
    ASSERT_EQ(good[eventAt], MAP_EVENT_START_MARKER);
    ASSERT_EQ(good[good.size() - 2], MAP_EVENT_END_MARKER);
    ASSERT_EQ(good.back(), MAP_END_MARKER);
    const struct {
        size_t offset;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {20, {0x78, 0x56, 0x34, 0x12}},               // reserved value before the kind
        {eventAt, {0x00}},                            // event start
        {eventAt + 1, {0xFF, 0xFF, 0xFF, 0xFF}},      // reserved value of the event
        {good.size() - 2, {0xAB}},                    // event end
        {good.size() - 1, {0x00}},                    // map end
    };
    // The values are ignored, but the marker bytes must still be there: a map cut by its last two
    // bytes fails in the damaged-map test.
    for (const auto& c : cases) {
        std::vector<uint8_t> file = good;
        for (size_t i = 0; i < c.bytes.size(); ++i) file[c.offset + i] = c.bytes[i];
        Game_MapData read;
        ASSERT_TRUE(ReadMapBytes(&read, "Map.mps", file.data(), file.size(), "Data/Map.mps")) << c.offset;
        EXPECT_EQ(read.Header, map.Header) << c.offset;
        EXPECT_EQ(read.Events, map.Events) << c.offset;
    }
    EXPECT_TRUE(FailureRecorder::Boxes().empty());
}

TEST_F(MapFileTest, ChecksumCoversTheWholeMap) {
    std::vector<uint8_t> file = WriteMap(SampleMap(), FileOptions());
    // One flipped bit near the start is enough. A checksum failure takes another way out than the
    // damaged maps above: the file is renamed with .broken added and an exit with code 1 is asked
    // for, both just recorded here.
    file[2] = uint8_t(file[2] ^ 1);
    Game_MapData read;
    EXPECT_FALSE(ReadMapBytes(&read, "Map.mps", file.data(), file.size(), "Data/Map.mps"));
    EXPECT_EQ(FailureRecorder::ExitCodes(), std::vector<int>{1});
    ASSERT_FALSE(FailureRecorder::Renames().empty());
    EXPECT_EQ(FailureRecorder::Renames()[0], "Data/Map.mps.broken");
}

}  // namespace

/*
 * Takes the running map, the global ActiveMap, through building, scrolling, effects and saving.
 * The fixture writes map files into a temporary folder and names them in the entries of a small
 * SystemDatabase; CreateMapEvents goes from an entry's number to its file and fills ActiveMap with
 * events, tile set and panorama. StartMapScroll and the effect fields set a movement up, and each
 * UpdateActiveMap call advances it by one frame. Saves go through the shared SaveBuffer, which
 * counts, then writes, then reads, so one use must be finished before the next starts.
 */
#include <algorithm>

#include "GameDataWriter.h"
#include "MapTestWorld.h"
#include "Support/TestPlatform.h"
#include "data/Database.h"
#include "data/MessageFormat.h"
#include "game/data/SaveBytes.h"
#include "lang/MessageLookup.h"
#include "common/GameFolders.h"

namespace {

// The system database's map type: file, BGM, BGS, loop, panorama, BGM file,
// BGS file, panorama text.
Game_DatabaseTable ActiveMapTestMapTable(int32_t entries) {
    Game_DatabaseTable table;
    // A code is a kind plus an index into that kind's own list. The loop field is
    // DATABASE_INT_CODE + 2, so a test reaches it as ints[2], and the panorama text is texts[3].
    table.fieldCodes = {DATABASE_TEXT_CODE, DATABASE_INT_CODE, DATABASE_INT_CODE + 1, DATABASE_INT_CODE + 2,
                        DATABASE_INT_CODE + 3, DATABASE_TEXT_CODE + 1, DATABASE_TEXT_CODE + 2, DATABASE_TEXT_CODE + 3};
    Game_DatabaseData data;
    data.ints = {-2, -2, 0, -2};
    data.texts.assign(4, std::string());
    table.entries.assign(size_t(entries), data);
    return table;
}

// A MapTestWorld with one database table of three maps and with two tile sets. File names start
// out unset, so a map can be loaded only once a test has written it and named it in its entry.
class MapActiveMap : public MapTestWorld {
protected:
    void SetUp() override {
        folder_ = TestPlatform_MakeTempDirectory("activemap").string() + "/";
        DataFolder = folder_;
        SystemDatabase = Game_Database();
        SystemDatabase.kind = DATABASE_KIND_SYSTEM;
        SystemDatabase.tables = {ActiveMapTestMapTable(3)};
        SystemDatabase.types.assign(1, Game_DatabaseType());
        SystemDatabase.types[0].fieldNames.assign(8, std::string());
        SystemDatabase.types[0].dataNames.assign(3, std::string());
        SystemDatabase.types[0].fieldDefaults.assign(8, 0);
        ActiveMap.TilesetList.Tilesets.assign(2, Game_Tileset());
        ActiveMap.TilesetList.Tilesets[1].Images = {"tiles.png", "auto1.png"};
        ActiveMap.TilesetList.Tilesets[1].Flags = {0, 0xF};
    }
    // Folder and database are globals, so they are put back for the tests that run after this one.
    void TearDown() override {
        DataFolder = "Data/";
        SystemDatabase = Game_Database();
    }
    // Writes the map text as map file `name` and names it in entry mapId.
    void WriteMapEntry(int32_t mapId, const std::string& name, const std::string& text) {
        Game_MapData map;
        std::string error;
        ASSERT_TRUE(GameDataWriter::MapFromText(text, &map, &error)) << error;
        ASSERT_TRUE(GameDataWriter::WriteFile(folder_ + name, GameDataWriter::WriteMap(map, GameDataWriter::FileOptions())));
        SystemDatabase.tables[0].entries[size_t(mapId)].texts[0] = name;
    }
    Game_DatabaseData& Entry(int32_t mapId) { return SystemDatabase.tables[0].entries[size_t(mapId)]; }

    std::string folder_;
};

TEST_F(MapActiveMap, CellLookupWrapsAndDecodesTileIndexes) {
    LoadEmptyMap(20, 15);
    ActiveMap.MapData.Layers[0][0][14] = 7;
    // Coordinates count half cells. On 20 x 15 cells, 41 comes round the 40 half columns to 1, in
    // column 0, and -1 comes round to half row 29, in row 14. The plain tile 7 is returned 32
    // higher, as 39.
    EXPECT_EQ(GetMapCell(ActiveMap, 41, -1, 0), 7 + 32);
    ActiveMap.MapData.Layers[1][3][2] = 1204321;  // autotile 12 with quadrant digits
    // Half cells 6 and 7 are both column 3, and 4 and 5 are both row 2. 1204321 / 100000 is 12,
    // the autotile number counted from 1, and the lookup gives it counted from 0, as 11.
    EXPECT_EQ(GetMapCell(ActiveMap, 6, 4, 1), 11);
    EXPECT_EQ(GetMapCell(ActiveMap, 7, 5, 1), 11);
    EXPECT_EQ(GetMapCell(ActiveMap, 6, 4, 2), 0);
}

TEST_F(MapActiveMap, BuildingAMapFromItsEntry) {
    WriteMapEntry(2, "Village.mps",
                  "tileset 1\nwidth 12\nheight 9\nevent 2\n  id 3\n  name door\n  x 2\n  y 1\n"
                  "  id 8\n  name guard\n  x 4\n  y 4\n");
    Entry(2).ints[2] = 3;  // loops both ways
    Entry(2).ints[3] = -3;
    Entry(2).texts[3] = "sky.png\r\n4\n -2x\n";
    CreateMapEvents(ActiveMap, 2);
    EXPECT_EQ(ActiveMap.MapId, 2);
    EXPECT_EQ(GetMapWidth(ActiveMap), 12);
    ASSERT_EQ(ActiveMap.Events.size(), 2u);
    EXPECT_EQ(ActiveMap.Events[1].CellX, 8);
    // The index gives the event's id, 8, and not its place in the list, which is 1.
    EXPECT_EQ(ActiveMap.EventNameIndex.at("guard"), 8);
    EXPECT_EQ(ActiveMap.TilesetImageName, "tiles.png");
    EXPECT_EQ(ActiveMap.AutotileImageNames[0], "auto1.png");
    EXPECT_EQ(ActiveMap.TileFlags, (std::vector<int32_t>{0, 0xF}));
    EXPECT_EQ(ActiveMap.LoopX, 1);
    EXPECT_EQ(ActiveMap.LoopY, 1);
    EXPECT_EQ(ActiveMap.ScrollStepX, 4);
    EXPECT_TRUE(MapFakes().SceneStates.empty());

    // A missing map, a map of width 0 and one naming an unknown tile set end
    // the game like an unreadable one, each with its message box.
    static std::vector<std::string> boxes;
    // The list is static so that the hook, which captures nothing, can reach it; it must be
    // emptied because it outlives one run of the test.
    boxes.clear();
    FailureHooks.ShowMessageBox = [](const char* text, const char* caption) {
        boxes.push_back(std::string(caption) + "|" + text);
    };
    CreateMapEvents(ActiveMap, 1);
    Game_MapData empty;
    empty.Header.Width = 0;
    empty.Header.Height = 5;
    ResizeMapLayers(&empty);
    ASSERT_TRUE(GameDataWriter::WriteFile(folder_ + "Empty.mps", GameDataWriter::WriteMap(empty, {})));
    Entry(0).texts[0] = "Empty.mps";
    CreateMapEvents(ActiveMap, 0);
    WriteMapEntry(1, "Odd.mps", "tileset 7\nwidth 5\nheight 5\n");
    CreateMapEvents(ActiveMap, 1);
    EXPECT_EQ(MapFakes().SceneStates, (std::vector<int32_t>{-1, -1, -1}));
    EXPECT_EQ(ActiveMap.Events.size(), 2u);  // the failed loads built nothing
    // Builds what the hook stores: caption, bar and text. The key needs its \r\n, since with a
    // plain \n it would match no row.
    const auto transferError = [](const char* name) {
        return std::string(LookupMessageText(u"マップ移動エラー")) + "|" +
               FillMessage(LookupMessageText(u"エラー：マップデータ %s が破損しているか、\r\nマップファイル形式ではありません。"), {name});
    };
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1], transferError("Empty.mps"));
    EXPECT_EQ(boxes[2], transferError("Odd.mps"));
}

TEST_F(MapActiveMap, PanoramaOfTheMapEntry) {
    static Game_MapPanorama given;
    static int32_t calls = 0;
    given = Game_MapPanorama();
    calls = 0;
    MapHooks.SetPanorama = [](const Game_MapPanorama& panorama, bool numberGiven, bool textGiven) {
        given = panorama;
        ++calls;
        EXPECT_EQ(numberGiven, panorama.FileText.empty());
        EXPECT_TRUE(textGiven);
    };
    WriteMapEntry(2, "Sky.mps", "width 5\nheight 5\n");
    Entry(2).ints[3] = -3;
    // Lines may end in \r\n or \n, and a number is read as far as it goes: " -2x" gives -2, past
    // the leading space and up to the letter.
    Entry(2).texts[3] = "sky.png\r\n4\n -2x\n";
    CreateMapEvents(ActiveMap, 2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(given.FileText, "sky.png");
    EXPECT_EQ(given.SpeedX, 4);
    EXPECT_EQ(given.SpeedY, -2);
    EXPECT_EQ(given.FollowDivisor, 0);  // a missing fourth line reads 0
    EXPECT_EQ(given.TextChanged, 1);
    Entry(2).texts[3] = "";
    CreateMapEvents(ActiveMap, 2);
    EXPECT_EQ(given.Number, -1);
    EXPECT_EQ(given.TextChanged, 0);
}

TEST_F(MapActiveMap, ScrollSpeedsStepsAndLoops) {
    LoadEmptyMap(30, 20);
    // Distances and steps are in quarter pixels. Steps of 8 cover 96 in 12 frames, and the 13th
    // moves just the 4 that remain, so the view stops at exactly 100.
    StartMapScroll(ActiveMap, 100, 0, 2);
    EXPECT_EQ(ActiveMap.ScrollStepX, 8);
    int32_t frames = 0;
    while (ActiveMap.ScrollRemainX > 0 && frames < 100) {
        UpdateActiveMap(ActiveMap);
        ++frames;
    }
    EXPECT_EQ(frames, 13);
    EXPECT_EQ(ActiveMap.ScrollX, 100);
    StartMapScroll(ActiveMap, 100, 0, 8);
    EXPECT_EQ(ActiveMap.ScrollStepX, 6400);
    UpdateActiveMap(ActiveMap);
    EXPECT_EQ(ActiveMap.ScrollX, 200);
    // Extreme requests stay in range: at least one quarter pixel a frame.
    StartMapScroll(ActiveMap, INT32_MIN, INT32_MAX, INT32_MIN);
    // The remainder holds the distance without its sign. INT32_MIN has no positive counterpart in
    // 32 bits, so it is held at INT32_MAX.
    EXPECT_EQ(ActiveMap.ScrollRemainX, INT32_MAX);
    EXPECT_EQ(ActiveMap.ScrollStepX, 1);
    StartMapScroll(ActiveMap, 3, -4, 1000);
    EXPECT_EQ(ActiveMap.ScrollStepY, INT32_MAX);
    StartMapScroll(ActiveMap, 0, 0, 3);
    EXPECT_EQ(ActiveMap.ScrollRemainX, 0);
    EXPECT_EQ(ActiveMap.ScrollRemainY, 0);
    // Without loop the view stays on the map; with loop it wraps left and
    // grows right.
    ActiveMap.ScrollX = 0;
    StartMapScroll(ActiveMap, -40, 0, 6);
    UpdateActiveMap(ActiveMap);
    EXPECT_EQ(ActiveMap.ScrollX, 0);
    ActiveMap.LoopX = 1;
    StartMapScroll(ActiveMap, -40, 0, 6);
    UpdateActiveMap(ActiveMap);
    // The map is 30 x 32 x 4 = 3840 wide, so 40 to the left of 0 is 3800.
    EXPECT_EQ(ActiveMap.ScrollX, 30 * 32 * 4 - 40);
    StartMapScroll(ActiveMap, 100, 0, 6);
    UpdateActiveMap(ActiveMap);
    EXPECT_EQ(ActiveMap.ScrollX, 30 * 32 * 4 + 60);
    ActiveMap.ScrollX = INT32_MAX - 10;
    StartMapScroll(ActiveMap, 100, 0, 6);
    UpdateActiveMap(ActiveMap);
    // The sum would not fit in 32 bits, so here the position is brought back into the map:
    // 2147483737 % 3840 is 2137.
    EXPECT_EQ(ActiveMap.ScrollX, int32_t((int64_t(INT32_MAX) - 10 + 100) % (30 * 32 * 4)));
}

TEST_F(MapActiveMap, ShakeZoomAndFrameCounter) {
    LoadEmptyMap(10, 10);
    ActiveMap.MapShakeAmplitudeX = 2;
    ActiveMap.MapShakeSpeedX = 4;
    ActiveMap.MapShakeDirectionX = 1;
    ActiveMap.MapShakeFramesX = 11;
    UpdateActiveMap(ActiveMap);
    EXPECT_EQ(ActiveMap.MapShakeValueX, 51);  // 4 x 2 x 64 / 10
    // 1632 / 2048 is 0 in whole numbers: the first frame has a shake value but does not move the
    // picture yet.
    EXPECT_EQ(ActiveMap.MapShakeOffsetX, 32 * 51 / 2048);
    EXPECT_EQ(ActiveMap.MapShakeFramesX, 10);
    // The shake swings back after its frames run out, so the loop waits for both the frames and
    // the value to reach 0; 200 frames are the limit.
    for (int32_t frame = 0; frame < 200 && (ActiveMap.MapShakeFramesX > 0 || ActiveMap.MapShakeValueX != 0); ++frame) {
        UpdateActiveMap(ActiveMap);
    }
    EXPECT_EQ(ActiveMap.MapShakeValueX, 0);
    // Speed times amplitude is far beyond 32 bits here. A frame count of 100000 is not used up by
    // the updates, while the 11 above fell to 10 in one frame.
    ActiveMap.MapShakeAmplitudeY = INT32_MAX;
    ActiveMap.MapShakeSpeedY = INT32_MAX;
    ActiveMap.MapShakeDirectionY = 1;
    ActiveMap.MapShakeFramesY = 100000;
    for (int32_t frame = 0; frame < 5; ++frame) UpdateActiveMap(ActiveMap);
    EXPECT_EQ(ActiveMap.MapShakeFramesY, 100000);
    // Zoom: toward the targets over the duration; no duration takes them.
    ActiveMap.ViewStartZoom = 100;
    ActiveMap.ViewTargetZoom = 200;
    ActiveMap.ViewTargetX = 40;
    ActiveMap.ViewDuration = 4;
    ActiveMap.ViewFrames = 4;
    // After this update 3 of the 4 frames are left, and the view stands at the target less 3/4 of
    // the way: zoom 200 - 75 = 125, x 40 - 30 = 10.
    UpdateActiveMap(ActiveMap);
    EXPECT_EQ(ActiveMap.ViewZoom, 200 - 3 * 100 / 4);
    EXPECT_EQ(ActiveMap.ViewX, 40 - 3 * 40 / 4);
    // A duration of 0 cannot be divided by, so the targets apply at once, even with 9 frames left.
    ActiveMap.ViewDuration = 0;
    ActiveMap.ViewFrames = 9;
    UpdateActiveMap(ActiveMap);
    EXPECT_EQ(ActiveMap.ViewZoom, 200);
    ActiveMap.FrameCounter = MAP_FRAME_COUNTER_PERIOD - 1;
    UpdateActiveMap(ActiveMap);
    EXPECT_EQ(ActiveMap.FrameCounter, 0);
}

// The same writer runs twice: the counting pass moves Position without storing, which gives the
// size, and the second pass fills a buffer of exactly that size. The map must not change in
// between.
std::vector<uint8_t> ActiveMapSaved(const Game_ActiveMap& map) {
    SaveBuffer.StartCounting();
    WriteActiveMapToSave(SaveBuffer, map);
    std::vector<uint8_t> bytes(size_t(SaveBuffer.Position));
    SaveBuffer.StartWriting(bytes.data(), int32_t(bytes.size()));
    EXPECT_TRUE(WriteActiveMapToSave(SaveBuffer, map));
    return bytes;
}

TEST_F(MapActiveMap, SaveRoundTripWithAndWithoutCells) {
    LoadMap("width 6\nheight 4\nevent 2\n  id 1\n  x 1\n  y 1\n  id 2\n  x 3\n  y 2\n");
    ActiveMap.MapData.Layers[2][5][3] = 1234;
    ActiveMap.TilesetImageName = "tiles.png";
    ActiveMap.AutotileImageNames[30] = "last.png";
    ActiveMap.TileFlags = {0, 0xF, 0x200};
    ActiveMap.Events[1].Height = 9;
    ActiveMap.ViewZoom = 150;
    ActiveMap.ExtraList = {5};
    ActiveMap.ScrollX = 12;
    const std::vector<uint8_t> bytes = ActiveMapSaved(ActiveMap);
    // Read over a larger map with other cells: the saved cells alone remain.
    Game_ActiveMap read;
    read.MapData.Header.Width = 9;
    read.MapData.Header.Height = 7;
    ResizeMapLayers(&read.MapData);
    for (auto& layer : read.MapData.Layers)
        for (auto& column : layer) column.assign(column.size(), 77);
    SaveBuffer.StartReading(const_cast<uint8_t*>(bytes.data()), int32_t(bytes.size()), 0);
    ASSERT_TRUE(ReadActiveMapFromSave(SaveBuffer, read, false));
    EXPECT_EQ(SaveBuffer.Position, int32_t(bytes.size()));
    EXPECT_EQ(read.MapId, 1);
    EXPECT_EQ(read.ScrollX, 12);
    EXPECT_EQ(read.MapData.Layers, ActiveMap.MapData.Layers);
    EXPECT_EQ(read.TilesetImageName, "tiles.png");
    EXPECT_EQ(read.AutotileImageNames[30], "last.png");
    EXPECT_EQ(read.TileFlags, ActiveMap.TileFlags);
    ASSERT_EQ(read.Events.size(), 2u);  // grown, page-less
    EXPECT_EQ(read.Events[1].Height, 9);
    EXPECT_EQ(read.Events[1].ActivePage, -1);
    // A saved game's events hold only what the file stores: no map record
    // pages and no page copy (a new one's values, its lists empty and owning
    // no storage); written again they give the same bytes.
    Game_EventPage noPage;
    noPage.Commands.clear();
    noPage.ExtraBytes.clear();
    Game_MapEventData noRecord;
    noRecord.PageCount = 0;
    noRecord.Pages.clear();
    for (const Game_Event& event : read.Events) {
        EXPECT_EQ(event.EventData, noRecord);
        EXPECT_EQ(event.PageCopy, noPage);
        // Equality says nothing about reserved storage, so the capacities are added up; 0 means
        // that none of the three lists holds memory.
        EXPECT_EQ(event.EventData.Pages.capacity() + event.PageCopy.Commands.capacity() +
                      event.PageCopy.ExtraBytes.capacity(),
                  0u);
        EXPECT_TRUE(EventCommands(event).empty());
    }
    EXPECT_EQ(ActiveMapSaved(read), bytes);
    EXPECT_EQ(read.ViewZoom, 150);
    EXPECT_EQ(read.ExtraList, ActiveMap.ExtraList);
    EXPECT_EQ(read.LayersNeedReload, 0);

    MapFakes().Values.LeaveCellsOutOfSaves = 1;
    const std::vector<uint8_t> withoutCells = ActiveMapSaved(ActiveMap);
    // 3 layers of 6 x 4 cells are 72 numbers of 4 bytes. One number stays in their place, so the
    // save is 284 bytes shorter.
    EXPECT_EQ(withoutCells.size(), bytes.size() - 4 * (3 * 6 * 4 - 1));
    Game_ActiveMap reloaded;
    SaveBuffer.StartReading(const_cast<uint8_t*>(withoutCells.data()), int32_t(withoutCells.size()), 0);
    ASSERT_TRUE(ReadActiveMapFromSave(SaveBuffer, reloaded, false));
    EXPECT_EQ(reloaded.LayersNeedReload, 1);
    // The 1234 set above is not in this save: the cells come back blank, and LayersNeedReload says
    // so.
    EXPECT_EQ(reloaded.MapData.Layers[2][5][3], MAP_EMPTY_CELL);
}

TEST_F(MapActiveMap, OldSaveFormatsReadTheirOwnLayout) {
    // Format 99: no size or cells, seven autotile names, byte flags (the 16
    // zeros after the 16th entry come in), no view values.
    GameDataWriter::ByteWriter old(GameDataWriter::FileOptions{});
    old.Int32(4);
    old.Int32(8);
    old.Int32(12);
    for (int32_t i = 0; i < 8; ++i) old.Text(i == 0 ? "old.png" : "");
    old.Int32(17);
    for (int32_t i = 0; i < 17; ++i) old.Byte(uint8_t(i));
    old.Int32(0);  // no events
    old.Int32(0);  // extra list
    ActiveMap.TilesetList.Tilesets[0].Flags = {3, 4};
    Game_ActiveMap read;
    // The flags are taken from the list of the map being read into, so it needs that list before
    // the read.
    read.TilesetList = ActiveMap.TilesetList;
    SaveBuffer.FormatNumber = 99;
    SaveBuffer.StartReading(old.Bytes.data(), int32_t(old.Bytes.size()), 0);
    ASSERT_TRUE(ReadActiveMapFromSave(SaveBuffer, read, false));
    EXPECT_EQ(SaveBuffer.Position, int32_t(old.Bytes.size()));
    EXPECT_EQ(read.MapId, 4);
    EXPECT_EQ(read.TilesetImageName, "old.png");
    EXPECT_EQ(read.TileFlags, (std::vector<int32_t>{3, 4}));  // taken again from the tile set
    EXPECT_EQ(read.ViewZoom, 100);
}

TEST_F(MapActiveMap, FewerEventsThanTheSaveWarnAndGrow) {
    WriteMapEntry(1, "Ten.mps", "width 10\nheight 10\nevent 2\n  id 0\n  id 1\n");
    LoadMap("width 10\nheight 10\nevent 4\n  id 0\n  id 1\n  id 2\n  id 3\n");
    const std::vector<uint8_t> bytes = ActiveMapSaved(ActiveMap);
    SaveBuffer.StartReading(const_cast<uint8_t*>(bytes.data()), int32_t(bytes.size()), 0);
    // With true the map is first built again from its entry's file, which has two events, and the
    // save's four are then laid over it. With false, as in the other save tests here, the file is
    // not used.
    ASSERT_TRUE(ReadActiveMapFromSave(SaveBuffer, ActiveMap, true));
    EXPECT_EQ(ActiveMap.Events.size(), 4u);
    // The running map's new events are whole: each has its default page.
    for (size_t i = 2; i < 4; ++i) EXPECT_EQ(ActiveMap.Events[i].EventData.Pages.size(), 1u) << i;
    ASSERT_EQ(MapFakes().Errors.size(), 1u);
    EXPECT_EQ(MapFakes().Errors[0].find(LookupMessageText(u"【警告】エディットにより、これから表示しようとしているマップのイベント数が、セーブ時より少なくなっています！")), 0u);
}

TEST_F(MapActiveMap, DamagedSavesAreRefused) {
    LoadMap("width 6\nheight 4\nevent 2\n  id 1\n  x 1\n  y 1\n  id 2\n  x 3\n  y 2\n");
    ActiveMap.ExtraList = {5, 6};
    const std::vector<uint8_t> bytes = ActiveMapSaved(ActiveMap);
    // The event count ends four bytes after the first byte in which the
    // bytes differ from the same map's without events.
    Game_ActiveMap eventless = ActiveMap;
    eventless.Events.clear();
    const std::vector<uint8_t> noEvents = ActiveMapSaved(eventless);
    // The counts 2 and 0 differ in the low byte, which is stored first, so 4 bytes on is the end
    // of the count. The search stops there, before the shorter noEvents ends.
    const size_t countEnd = size_t(std::mismatch(bytes.begin(), bytes.end(), noEvents.begin()).first - bytes.begin()) + 4;
    // A read cut anywhere fails. One that got the count, with bytes enough
    // left for that many of the smallest stored events, leaves the list at
    // the count, whether it held none of the saved events or some.
    constexpr size_t SMALLEST_EVENT_BYTES = 72;
    const size_t grownFrom = countEnd + 2 * SMALLEST_EVENT_BYTES;
    for (size_t size = 0; size < bytes.size(); ++size) {
        for (const size_t held : {0u, 1u}) {
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + ptrdiff_t(size));
            Game_ActiveMap read;
            for (size_t i = 0; i < held; ++i) read.Events.emplace_back(Game_Event::SavedOnly{});
            SaveBuffer.StartReading(cut.data(), int32_t(cut.size()), 0);
            EXPECT_FALSE(ReadActiveMapFromSave(SaveBuffer, read, false)) << size;
            // Below grownFrom the list is not resized, so the held events stay as they were. From
            // there on it has its 2 events even though the read fails.
            EXPECT_EQ(read.Events.size(), size >= grownFrom ? 2u : held) << size << " " << held;
        }
    }
    // A width of 0 or beyond the reader's limits, and absurd counts.
    const std::pair<size_t, int32_t> damages[] = {{12, 0}, {12, MAP_MAX_SIDE + 1}, {16, -3}};
    for (const auto& [at, value] : damages) {
        std::vector<uint8_t> damaged = bytes;
        // Low byte first. The cast makes the shift work on unsigned bits: -3 becomes FD FF FF FF.
        for (int32_t i = 0; i < 4; ++i) damaged[at + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
        Game_ActiveMap read;
        SaveBuffer.StartReading(damaged.data(), int32_t(damaged.size()), 0);
        EXPECT_FALSE(ReadActiveMapFromSave(SaveBuffer, read, false)) << at << " " << value;
    }
    // The extra list ends the save: a 4-byte count and two 4-byte numbers, 12 bytes.
    const size_t extraCountAt = bytes.size() - 12;
    std::vector<uint8_t> absurd = bytes;
    absurd[extraCountAt + 3] = 0x40;
    Game_ActiveMap read;
    SaveBuffer.StartReading(absurd.data(), int32_t(absurd.size()), 0);
    EXPECT_FALSE(ReadActiveMapFromSave(SaveBuffer, read, false));
}

// The bytes of a map whose saved fields all differ, its cells and events
// too, are pinned; what is read writes them again.
TEST_F(MapActiveMap, SavedBytesArePinned) {
    LoadMap("width 3\nheight 2\nevent 2\n  id 1\n  id 2\n");
    // One counter feeds the cells, the position, the view and the extra list, so no two of them
    // are equal and a swapped pair would change the bytes. The cells take 1 to 18, MapId 19, and
    // the extra list 33 and 34. The order of the assignments is part of the pinned result.
    int32_t value = 1;
    for (auto& layer : ActiveMap.MapData.Layers) {
        for (auto& column : layer) {
            for (int32_t& cell : column) cell = value++;
        }
    }
    ActiveMap.MapId = value++;
    ActiveMap.ScrollX = value++;
    ActiveMap.ScrollY = value++;
    ActiveMap.TilesetImageName = "tiles.png";
    for (size_t i = 0; i < ActiveMap.AutotileImageNames.size(); ++i) {
        ActiveMap.AutotileImageNames[i] = "auto" + std::to_string(i) + ".png";
    }
    ActiveMap.TileFlags = {0, 0xF, 0x200, 0x30, 0x81};
    FillSavedCharacterFields(ActiveMap.Events[0], 1000);
    FillSavedCharacterFields(ActiveMap.Events[1], 2000);
    for (int32_t* view : {&ActiveMap.ViewTargetX, &ActiveMap.ViewStartX, &ActiveMap.ViewTargetY,
                          &ActiveMap.ViewStartY, &ActiveMap.ViewTargetZoom, &ActiveMap.ViewStartZoom,
                          &ActiveMap.ViewDuration, &ActiveMap.ViewFrames, &ActiveMap.ViewX, &ActiveMap.ViewY,
                          &ActiveMap.ViewZoom}) {
        *view = value++;
    }
    ActiveMap.ExtraList = {value, value + 1};
    const auto read = [](Game_SaveBuffer& save, Game_ActiveMap& map) { return ReadActiveMapFromSave(save, map, false); };
    ExpectPinnedSavePart(ActiveMap, 1079u, 0x17D23ABB3B339E19ull, WriteActiveMapToSave, read);
}

}  // namespace

// Builds the game's data files from their readable text form and dumps them
// back through the player's own readers:
//   TvGameDataTool build <kind> <in.txt> <out> [--plain] [--codepage]
//   TvGameDataTool dump <kind> <file>
//   TvGameDataTool samples <folder>   (one small file of every kind, e.g. as
//                                      fuzz seeds)
// Kinds: game (Game.dat), map (a map file), common (CommonEvent.dat),
// export (an exported ".common" file), tileset (TileSetData.dat) and
// database (<out> and <file> name the stem of its ".dat" and ".project").
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "GameDataText.h"
#include "GameDataWriter.h"
#include "TvChar.h"
#include "data/BasicInfo.h"
#include "data/DatabaseFile.h"
#include "data/GameFailureHooks.h"

using namespace GameDataWriter;

namespace {

void PrintError(const char* line1, const char* line2, const char* line3) { std::cerr << line1 << '\n'; }
void PrintBox(const char* text, const char* caption) { std::cerr << caption << ": " << text << '\n'; }
void KeepRunning(int code) {}

int Usage() {
    std::cerr << "usage: TvGameDataTool build <kind> <in.txt> <out> [--plain] [--codepage]\n"
                 "       TvGameDataTool dump <kind> <file>\n"
                 "       TvGameDataTool samples <folder>\n"
                 "kinds: game map common export tileset database\n";
    return 2;
}

BasicInfoDescription DescribeBasicInfo() {
    BasicInfoDescription info;
    info.Bytes = BasicInfo.Bytes;
    info.Shorts = BasicInfo.Shorts;
    info.Texts = BasicInfo.Texts;
    return info;
}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    *bytes = read.str();
    return bool(in);
}

const uint8_t* Data(const std::string& bytes) { return reinterpret_cast<const uint8_t*>(bytes.data()); }

// The files built from the text of one kind; false when the text is not
// that kind's form.
bool BuildFiles(const std::string& kind, const std::string& text, const std::string& out, const FileOptions& options,
                std::vector<std::pair<std::string, std::vector<uint8_t>>>* files) {
    if (kind == "game") {
        BasicInfoDescription info;
        if (!BasicInfoFromText(text, &info)) return false;
        files->push_back({out, WriteBasicInfo(info, options)});
    } else if (kind == "map") {
        Game_MapData map;
        if (!MapFromText(text, &map)) return false;
        files->push_back({out, WriteMap(map, options)});
    } else if (kind == "common" || kind == "export") {
        std::vector<Game_CommonEventRecord> records;
        if (!CommonEventsFromText(text, &records)) return false;
        files->push_back({out, kind == "common" ? WriteCommonEventFile(records, options)
                                                : WriteCommonEventExport(records, options)});
    } else if (kind == "tileset") {
        std::vector<Game_Tileset> tilesets;
        if (!TilesetsFromText(text, &tilesets)) return false;
        files->push_back({out, WriteTilesetFile(tilesets, options)});
    } else if (kind == "database") {
        Game_Database database;
        int32_t version = 0;
        if (!DatabaseFromText(text, &database, &version)) return false;
        files->push_back({out + ".dat", WriteDatabaseDat(database, options, uint8_t(version))});
        files->push_back({out + ".project", WriteDatabaseProject(database, options, uint8_t(version))});
    } else {
        return false;
    }
    return true;
}

int Build(int argc, char** argv) {
    if (argc < 5) return Usage();
    FileOptions options;
    for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "--plain") == 0) options.Plain = true;
        else if (std::strcmp(argv[i], "--codepage") == 0) options.Utf8 = false;
        else return Usage();
    }
    std::string text;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    if (!ReadWholeFile(argv[3], &text) || !BuildFiles(argv[2], text, argv[4], options, &files)) {
        std::cerr << "cannot read " << argv[3] << " as " << argv[2] << '\n';
        return 1;
    }
    for (const auto& [path, bytes] : files) {
        if (!WriteFile(path, bytes)) {
            std::cerr << "cannot write " << path << '\n';
            return 1;
        }
    }
    return 0;
}

// What the player's reader of the kind reads from the file, in text form.
bool DumpFile(const std::string& kind, const std::string& path, std::string* text) {
    if (kind == "game") {
        if (ReadBasicInfoFile(path.c_str(), false) != 1) return false;
        *text = BasicInfoToText(DescribeBasicInfo());
        return true;
    }
    std::string bytes;
    std::string project;
    if (kind == "database") {
        Game_Database database;
        if (!ReadWholeFile(path + ".dat", &bytes) || !ReadWholeFile(path + ".project", &project) ||
            LoadDatabaseBytes(&database, path, Data(bytes), bytes.size(), Data(project), project.size()) != 1) {
            return false;
        }
        *text = DatabaseToText(database, DatabaseFileVersion);
        return true;
    }
    if (!ReadWholeFile(path, &bytes)) return false;
    if (kind == "map") {
        Game_MapData map;
        if (!ReadMapBytes(&map, path, Data(bytes), bytes.size(), path)) return false;
        *text = MapToText(map);
    } else if (kind == "common") {
        if (ReadCommonEventBytes(Data(bytes), bytes.size(), path) != 1) return false;
        *text = CommonEventsToText(CommonEventList);
    } else if (kind == "export") {
        ResizeCommonEventList(0);
        if (ReadCommonEventExportBytes(Data(bytes), bytes.size(), 0) < 0) return false;
        *text = CommonEventsToText(CommonEventList);
    } else if (kind == "tileset") {
        Game_TilesetList list;
        if (list.ReadTilesetBytes(Data(bytes), bytes.size(), path) != 1) return false;
        *text = TilesetsToText(list.Tilesets);
    } else {
        return false;
    }
    return true;
}

// One small file of every kind and stored form.
int Samples(int argc, char** argv) {
    if (argc != 3) return Usage();
    const std::string folder = std::string(argv[2]) + "/";
    Game_EventPage page;
    Game_EventCommand message;
    message.Arguments = {101, 1};
    message.Texts = {"hello"};
    message.Route.resize(1);
    message.Route[0].Commands = {{3, {1, 2}, "x"}};
    page.Commands = {message, Game_EventCommand()};
    Game_MapData map;
    map.Header.Name = "地図";
    Game_MapEventData event;
    event.Id = 1;
    event.Name = "a\tb";
    event.Pages = {page};
    map.Events = {event};
    Game_CommonEventRecord common;
    common.Name = "共通";
    common.Commands = page.Commands;
    common.TextList1 = {"a,b"};
    common.ValueLists4 = {{1, -2}};
    Game_Tileset tileset;
    tileset.Name = "タイル";
    Game_Database database;
    database.tables.resize(1);
    database.tables[0].fieldCodes = {2000, 1000};
    database.tables[0].entries[0].ints = {5};
    database.tables[0].entries[0].texts = {"line\r\nbreak"};
    database.types.resize(1);
    database.types[0].name = "種類";
    int failures = 0;
    for (int variant = 0; variant < 2; ++variant) {
        FileOptions options;
        options.Plain = variant == 0;
        options.Utf8 = variant == 0;
        const std::string suffix = variant == 0 ? "-plain" : "-scrambled";
        failures += !WriteFile(folder + "Game" + suffix + ".dat", WriteBasicInfo(DefaultBasicInfo(), options));
        failures += !WriteFile(folder + "Map" + suffix + ".mps", WriteMap(map, options));
        failures += !WriteFile(folder + "CommonEvent" + suffix + ".dat", WriteCommonEventFile({common}, options));
        failures += !WriteFile(folder + "Export" + suffix + ".common", WriteCommonEventExport({common}, options));
        failures += !WriteFile(folder + "TileSetData" + suffix + ".dat", WriteTilesetFile({tileset}, options, 4 - variant * 3));
        failures += !WriteFile(folder + "DataBase" + suffix + ".dat", WriteDatabaseDat(database, options));
        failures += !WriteFile(folder + "DataBase" + suffix + ".project", WriteDatabaseProject(database, options));
    }
    return failures == 0 ? 0 : 1;
}

int Dump(int argc, char** argv) {
    if (argc != 4) return Usage();
    std::string text;
    if (!DumpFile(argv[2], argv[3], &text)) {
        std::cerr << "cannot read " << argv[3] << " as " << argv[2] << '\n';
        return 1;
    }
    std::cout << text;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Tovix::Base_SetCharCodeFormat(Tovix::CHAR_CODE_UTF8);
    FailureHooks = {PrintError, PrintBox, DefaultFailureHooks.RenameFile, KeepRunning};
    if (argc < 2) return Usage();
    if (std::strcmp(argv[1], "build") == 0) return Build(argc, argv);
    if (std::strcmp(argv[1], "dump") == 0) return Dump(argc, argv);
    if (std::strcmp(argv[1], "samples") == 0) return Samples(argc, argv);
    return Usage();
}

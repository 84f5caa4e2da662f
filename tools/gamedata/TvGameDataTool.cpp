// Builds the game's data files from their readable text form and dumps them
// back through the player's own readers:
//   TvGameDataTool build game <in.txt> <Game.dat> [--plain] [--codepage]
//   TvGameDataTool dump game <Game.dat>
//   TvGameDataTool samples <folder>   (one small file of every kind, e.g. as
//                                      fuzz seeds)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "GameDataWriter.h"
#include "TvChar.h"
#include "data/BasicInfo.h"
#include "data/GameFailureHooks.h"

using namespace GameDataWriter;

namespace {

void PrintError(const char* line1, const char* line2, const char* line3) { std::cerr << line1 << '\n'; }
void PrintBox(const char* text, const char* caption) { std::cerr << caption << ": " << text << '\n'; }
void KeepRunning(int code) {}

int Usage() {
    std::cerr << "usage: TvGameDataTool build game <in.txt> <Game.dat> [--plain] [--codepage]\n"
                 "       TvGameDataTool dump game <Game.dat>\n"
                 "       TvGameDataTool samples <folder>\n";
    return 2;
}

BasicInfoDescription DescribeBasicInfo() {
    BasicInfoDescription info;
    info.Bytes = BasicInfo.Bytes;
    info.Shorts = BasicInfo.Shorts;
    info.Texts = BasicInfo.Texts;
    return info;
}

int Build(int argc, char** argv) {
    if (argc < 5 || std::strcmp(argv[2], "game") != 0) return Usage();
    FileOptions options;
    for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "--plain") == 0) options.Plain = true;
        else if (std::strcmp(argv[i], "--codepage") == 0) options.Utf8 = false;
        else return Usage();
    }
    std::ifstream in(argv[3], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    BasicInfoDescription info;
    if (!in || !BasicInfoFromText(text.str(), &info)) {
        std::cerr << "cannot read " << argv[3] << '\n';
        return 1;
    }
    if (!WriteFile(argv[4], WriteBasicInfo(info, options))) {
        std::cerr << "cannot write " << argv[4] << '\n';
        return 1;
    }
    return 0;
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
    Game_MapEventData event;
    event.Id = 1;
    event.Pages = {page};
    map.Events = {event};
    Game_CommonEventRecord common;
    common.Commands = page.Commands;
    Game_Database database;
    database.tables.resize(1);
    database.tables[0].fieldCodes = {2000, 1000};
    database.tables[0].entries[0].ints = {5};
    database.types.resize(1);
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
        failures += !WriteFile(folder + "TileSetData" + suffix + ".dat", WriteTilesetFile({Game_Tileset()}, options, 4 - variant * 3));
        failures += !WriteFile(folder + "DataBase" + suffix + ".dat", WriteDatabaseDat(database, options));
        failures += !WriteFile(folder + "DataBase" + suffix + ".project", WriteDatabaseProject(database, options));
    }
    return failures == 0 ? 0 : 1;
}

int Dump(int argc, char** argv) {
    if (argc != 4 || std::strcmp(argv[2], "game") != 0) return Usage();
    if (ReadBasicInfoFile(argv[3], false) != 1) {
        std::cerr << "cannot read " << argv[3] << '\n';
        return 1;
    }
    std::cout << BasicInfoToText(DescribeBasicInfo());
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

// Builds the game's data files from their readable text form and dumps them
// back through the player's own readers:
//   TvGameDataTool build game <in.txt> <Game.dat> [--plain] [--codepage]
//   TvGameDataTool dump game <Game.dat>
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
                 "       TvGameDataTool dump game <Game.dat>\n";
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
    return Usage();
}

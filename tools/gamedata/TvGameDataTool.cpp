// Builds the game's data files from their readable text form and dumps them
// back through the player's own readers:
//   TvGameDataTool build <kind> <in.txt> <out> [--plain] [--codepage]
//   TvGameDataTool dump <kind> <file>
//   TvGameDataTool samples <folder>   (one small file of every kind, e.g. as
//                                      fuzz seeds)
//   TvGameDataTool roundtrip <kind> <in.txt> <out>   (built in every stored
//       form as first-<out>, dumped and built again as second-<out>: the two
//       must be the same bytes)
// Kinds: game (Game.dat), map (a map file), common (CommonEvent.dat),
// export (an exported ".common" file), tileset (TileSetData.dat), database
// (<out> and <file> name the stem of its ".dat" and ".project") and save (a
// save file: built as the player writes what its reader reads from the
// text, with the text's seeds and filler).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "GameDataText.h"
#include "GameDataWriter.h"
#include "SaveText.h"
#include "TvChar.h"
#include "TvLog.h"
#include "data/BasicInfo.h"
#include "data/DatabaseFile.h"
#include "data/GameFailureHooks.h"
#include "common/GameFolders.h"

using namespace GameDataWriter;

namespace {

// What the player's readers report while the tool runs, gathered to be
// printed under the name of the file given, one report a line.
std::vector<std::string> ReaderReports;

// A report's line breaks (CR, LF, CR LF) as single spaces.
std::string OneLine(const char* text) {
    std::string line;
    for (const char* at = text; *at != 0; ++at) {
        const bool lineBreak = *at == '\r' || *at == '\n';
        if (!lineBreak) line.push_back(*at);
        else if (!line.empty() && line.back() != ' ') line.push_back(' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

void GatherError(const char* line1, const char* line2, const char* line3) {
    for (const char* line : {line1, line2, line3}) {
        if (line[0] != 0) ReaderReports.push_back(OneLine(line));
    }
}

void GatherBox(const char* text, const char* caption) { ReaderReports.push_back(OneLine(text)); }

// A dump never changes its input: the player's rename of a damaged file is
// refused, and the reader reports the damage all the same.
bool KeepFileName(const char* from, const char* to) { return false; }

// The reader that would end the player fails instead, and the tool reports.
void KeepRunning(int code) {}

// The code a command list's end is stored with.
constexpr int32_t STORED_END_CODE = 0;

const char USAGE_TEXT[] =
    "usage: TvGameDataTool build <kind> <in.txt> <out> [--plain] [--codepage]\n"
    "       TvGameDataTool dump <kind> <file>\n"
    "       TvGameDataTool samples <folder>\n"
    "       TvGameDataTool roundtrip <kind> <in.txt> <out>\n"
    "kinds: game map common export tileset database save\n"
    "(a database is named by its stem, or by its .dat or .project file)\n";

int Usage() {
    std::cerr << USAGE_TEXT;
    return 2;
}

bool IsKind(const std::string& kind) {
    for (const char* known : {"game", "map", "common", "export", "tileset", "database", "save"}) {
        if (kind == known) return true;
    }
    return false;
}

// A command's kind word (argument 2): a word that is no kind is named, so
// that a typing slip is not taken for a wrong command line as a whole.
bool KnownKind(int argc, char** argv) {
    if (argc < 3 || IsKind(argv[2])) return argc >= 3;
    std::cerr << "TvGameDataTool: unknown kind \"" << argv[2] << "\"\n";
    return false;
}

// A database is two files of one stem: a name given with either file's
// extension names the same stem.
std::string DatabaseStem(const std::string& path) {
    for (const std::string extension : {".dat", ".project"}) {
        if (path.size() > extension.size() && path.compare(path.size() - extension.size(), extension.size(), extension) == 0)
            return path.substr(0, path.size() - extension.size());
    }
    return path;
}

// Says why the tool stops, with what the readers reported; exit code 1.
int Refuse(const std::string& what) {
    std::cerr << "TvGameDataTool: " << what << '\n';
    for (const std::string& report : ReaderReports) std::cerr << "  " << report << '\n';
    return 1;
}

BasicInfoDescription DescribeBasicInfo() {
    BasicInfoDescription info;
    info.Bytes = BasicInfo.Bytes;
    info.Shorts = BasicInfo.Shorts;
    info.Texts = BasicInfo.Texts;
    return info;
}

// False with the reason in `error` for a folder or a file that cannot be read.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
    std::error_code code;
    if (std::filesystem::is_directory(path, code)) {
        *error = path + ": is a folder, not a file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot be opened: " + std::strerror(errno);
        return false;
    }
    std::ostringstream read;
    read << in.rdbuf();
    if (in.bad()) {
        *error = path + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    *bytes = read.str();
    return true;
}

bool WriteOrSay(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (WriteFile(path, bytes)) return true;
    std::cerr << "TvGameDataTool: " << path << ": cannot be written: " << std::strerror(errno) << '\n';
    return false;
}

const uint8_t* Data(const std::string& bytes) { return reinterpret_cast<const uint8_t*>(bytes.data()); }

// A data file as the tool holds it: its path and bytes. A database is two.
using BuiltFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// A save file through the player's reader: what it reads (false when it
// refuses the bytes) and the header it saw.
bool ReadSaveWithPlayer(std::vector<uint8_t> bytes, SaveFileDescription* save) {
    Game_SaveHeader header;
    switch (ReadSaveFileBytes(bytes, save->Snapshot, nullptr, false, &header)) {
        case Game_SaveReadResult::Read:
            DescribeReadSave(header, save);
            return true;
        case Game_SaveReadResult::Short: ReaderReports.push_back("the file ends before its header or its end marker"); break;
        case Game_SaveReadResult::NewerFormat:
            ReaderReports.push_back("format " + std::to_string(header.Format) + " is newer than the player's");
            break;
        default: ReaderReports.push_back("damaged: a marker, a part, the bytes after the end or the byte sum");
    }
    return false;
}

// The save the text describes, as the player writes what its reader reads
// from it (a value the reader would change, it changes here too).
bool BuildSave(const std::string& text, std::vector<uint8_t>* bytes, std::string* error) {
    SaveFileDescription given;
    if (!SaveFromText(text, &given, error)) return false;
    SaveFileDescription read;
    if (!ReadSaveWithPlayer(WriteSaveFile(given), &read)) {
        *error = "the player's reader refuses the save built from it";
        return false;
    }
    *bytes = WriteSaveFile(read);
    return true;
}

// The player's readers complete what a text may give otherwise than they
// read it: a command list's last command is the end code (-1) whatever code
// it was stored with, and a database type's field texts, text lists, number
// lists and defaults stand at one a field. A dump shows the completed form;
// the build stores the same form for either text (the end code as 0, as the
// editor stores it), so that build -> dump -> build gives the same bytes.
void StoreEndCode(std::vector<Game_EventCommand>& commands) {
    if (!commands.empty() && !commands.back().Arguments.empty() &&
        commands.back().Arguments[0] == EVENT_SCRIPT_END_CODE) {
        commands.back().Arguments[0] = STORED_END_CODE;
    }
}

void CompleteFieldLists(Game_Database& database) {
    for (Game_DatabaseType& type : database.types) {
        const size_t fields = type.fieldNames.size();
        if (type.fieldTexts.size() < fields) type.fieldTexts.resize(fields);
        if (type.fieldTextLists.size() < fields) type.fieldTextLists.resize(fields);
        if (type.fieldNumberLists.size() < fields) type.fieldNumberLists.resize(fields);
        if (type.fieldDefaults.size() < fields) type.fieldDefaults.resize(fields, 0);
    }
}

// The files built from the text of one kind; false, with the line and the
// reason in `error`, when the text is not that kind's form.
bool BuildFiles(const std::string& kind, const std::string& text, const std::string& out, const FileOptions& options,
                BuiltFiles* files, std::string* error) {
    if (kind == "game") {
        BasicInfoDescription info;
        if (!BasicInfoFromText(text, &info, error)) return false;
        files->push_back({out, WriteBasicInfo(info, options)});
    } else if (kind == "map") {
        Game_MapData map;
        if (!MapFromText(text, &map, error)) return false;
        for (Game_MapEventData& event : map.Events) {
            for (Game_EventPage& page : event.Pages) StoreEndCode(page.Commands);
        }
        files->push_back({out, WriteMap(map, options)});
    } else if (kind == "common" || kind == "export") {
        std::vector<Game_CommonEventRecord> records;
        if (!CommonEventsFromText(text, &records, error)) return false;
        for (Game_CommonEventRecord& record : records) StoreEndCode(record.Commands);
        files->push_back({out, kind == "common" ? WriteCommonEventFile(records, options)
                                                : WriteCommonEventExport(records, options)});
    } else if (kind == "tileset") {
        std::vector<Game_Tileset> tilesets;
        if (!TilesetsFromText(text, &tilesets, error)) return false;
        files->push_back({out, WriteTilesetFile(tilesets, options)});
    } else if (kind == "save") {
        std::vector<uint8_t> bytes;
        if (!BuildSave(text, &bytes, error)) return false;
        files->push_back({out, std::move(bytes)});
    } else {
        Game_Database database;
        int32_t version = 0;
        if (!DatabaseFromText(text, &database, &version, error)) return false;
        CompleteFieldLists(database);
        files->push_back({out + ".dat", WriteDatabaseDat(database, options, uint8_t(version))});
        files->push_back({out + ".project", WriteDatabaseProject(database, options, uint8_t(version))});
    }
    return true;
}

// What the player's reader of the kind reads from the bytes, in text form;
// false when it refuses them (its reports are in ReaderReports). `path`
// names the file (a database: the stem of its two files) in the reports.
bool ReadWithPlayer(const std::string& kind, const std::string& path, const std::string& bytes, const std::string& project,
                    std::string* text) {
    if (kind == "game") {
        if (ReadBasicInfoBytes(Data(bytes), bytes.size(), path.c_str(), false) != 1) return false;
        *text = BasicInfoToText(DescribeBasicInfo());
    } else if (kind == "database") {
        Game_Database database;
        if (LoadDatabaseBytes(&database, path, Data(bytes), bytes.size(), Data(project), project.size()) != 1) return false;
        *text = DatabaseToText(database, DatabaseFileVersion);
    } else if (kind == "map") {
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
    } else if (kind == "save") {
        SaveFileDescription save;
        if (!ReadSaveWithPlayer(std::vector<uint8_t>(bytes.begin(), bytes.end()), &save)) return false;
        *text = SaveToText(save);
    } else {
        Game_TilesetList list;
        if (list.ReadTilesetBytes(Data(bytes), bytes.size(), path) != 1) return false;
        *text = TilesetsToText(list.Tilesets);
    }
    return true;
}

int Build(int argc, char** argv) {
    if (argc < 5 || !KnownKind(argc, argv)) return Usage();
    FileOptions options;
    for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "--plain") == 0) options.Plain = true;
        else if (std::strcmp(argv[i], "--codepage") == 0) options.Utf8 = false;
        else return Usage();
    }
    const std::string kind = argv[2];
    const std::string input = argv[3];
    const std::string out = kind == "database" ? DatabaseStem(argv[4]) : argv[4];
    std::string text;
    std::string error;
    if (!ReadWholeFile(input, &text, &error)) return Refuse(error);
    BuiltFiles files;
    if (!BuildFiles(kind, text, out, options, &files, &error)) return Refuse(input + ": " + error);
    // Nothing is written that the player would refuse: the texts' own checks
    // cover what they can say by line; this covers the rest (a text too long
    // for its field, say).
    auto bytesOf = [&](size_t i) {
        return i < files.size() ? std::string(files[i].second.begin(), files[i].second.end()) : std::string();
    };
    std::string read;
    if (!ReadWithPlayer(kind, out, bytesOf(0), bytesOf(1), &read)) {
        return Refuse(input + ": not written: the player's reader would refuse the " + kind + " file built from it");
    }
    for (const auto& [path, bytes] : files) {
        if (!WriteOrSay(path, bytes)) return 1;
    }
    return 0;
}

int Dump(int argc, char** argv) {
    if (argc != 4 || !KnownKind(argc, argv)) return Usage();
    const std::string kind = argv[2];
    const bool database = kind == "database";
    const std::string path = database ? DatabaseStem(argv[3]) : argv[3];
    std::string bytes;
    std::string project;
    std::string error;
    if (!ReadWholeFile(database ? path + ".dat" : path, &bytes, &error) ||
        (database && !ReadWholeFile(path + ".project", &project, &error))) {
        return Refuse(error);
    }
    std::string text;
    if (!ReadWithPlayer(kind, path, bytes, project, &text)) return Refuse(path + ": the player's " + kind + " reader refuses it");
    std::cout << text;
    return 0;
}

// A save holding a little of every part: the map's cells and an event, a
// variable, a string, a picture, the database and a recording.
SaveFileDescription SampleSave(const Game_MapData& map, const Game_Database& database) {
    SaveFileDescription save;
    save.Title = "Sample Game";
    Game_SaveSnapshot& s = save.Snapshot;
    s.Variables.SavedSeed = 20261212;
    s.Map.MapId = 1;
    s.Map.MapData.Header.Width = 3;
    s.Map.MapData.Header.Height = 2;
    ResizeMapLayers(&s.Map.MapData);
    s.Map.MapData.Layers[0][1][1] = 7;
    s.Map.Events.resize(1);
    s.Map.Events[0].Id = map.Events[0].Id;
    s.Variables.VariableBanks.assign(10, std::vector<int32_t>(4, 0));
    s.Variables.VariableBanks[0][2] = -5;
    s.Variables.StringVariables = {"文字"};
    s.Pictures.slots.resize(1);
    s.Pictures.slots[0].pictureId = 3;
    s.Pictures.slots[0].sourceName = "Picture/sun.png";
    s.Database.tables = database.tables;
    s.StoreReplay = 1;
    s.Replay.Codes = {REPLAY_CODE_SEED, 12};
    s.Replay.Values = {99, REPLAY_BIT_RIGHT};
    return save;
}

// One small file of every kind and stored form.
int Samples(int argc, char** argv) {
    if (argc != 3) return Usage();
    std::error_code code;
    if (!std::filesystem::is_directory(argv[2], code)) {
        return Refuse(std::string(argv[2]) + (std::filesystem::exists(argv[2], code) ? ": is not a folder" : ": no such folder"));
    }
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
        failures += !WriteOrSay(folder + "Game" + suffix + ".dat", WriteBasicInfo(DefaultBasicInfo(), options));
        failures += !WriteOrSay(folder + "Map" + suffix + ".mps", WriteMap(map, options));
        failures += !WriteOrSay(folder + "CommonEvent" + suffix + ".dat", WriteCommonEventFile({common}, options));
        failures += !WriteOrSay(folder + "Export" + suffix + ".common", WriteCommonEventExport({common}, options));
        failures += !WriteOrSay(folder + "TileSetData" + suffix + ".dat", WriteTilesetFile({tileset}, options, 4 - variant * 3));
        failures += !WriteOrSay(folder + "DataBase" + suffix + ".dat", WriteDatabaseDat(database, options));
        failures += !WriteOrSay(folder + "DataBase" + suffix + ".project", WriteDatabaseProject(database, options));
    }
    failures += !WriteOrSay(folder + "Save.sav", WriteSaveFile(SampleSave(map, database)));
    return failures == 0 ? 0 : 1;
}

int RunCommand(int argc, char** argv);

// The exit code of a child process, 1 when it did not end by itself.
int ChildResult(pid_t child) {
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// A child's end: its output written and, in a sanitizer build, its leaks
// looked for as at a program's end; the static objects are left to the
// parent, which ends them once (in a sanitizer build their teardown costs
// half a second of processor time a process).
[[noreturn]] void EndChild(int code, bool lookForLeaks) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    if (lookForLeaks && __lsan_do_recoverable_leak_check() != 0 && code == 0) code = 1;
#endif
    _exit(code);
}

// A child of the tool as it stood before any command ran: a step in it
// starts from the player's globals as a run of its own would (a reader
// leaves state behind, and a value it failed to read must not come from the
// step before), yet costs no new program start.
// A child that only starts steps and compares files has no leaks of its own
// to look for: its steps look for theirs.
template <typename STEP>
pid_t StartChild(STEP step, bool runsACommand) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) EndChild(step(), runsACommand);
    return child;
}

// One command of the tool in a child; its standard output goes to `output`
// when one is named.
int RunStep(std::vector<std::string> args, const std::string& output) {
    return ChildResult(StartChild([&] {
        if (!output.empty() && std::freopen(output.c_str(), "wb", stdout) == nullptr) {
            return Refuse(output + ": cannot be written: " + std::strerror(errno));
        }
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        return RunCommand(int(args.size()), argv.data());
    }, true));
}

bool SameBytes(const std::string& a, const std::string& b) {
    std::string first, second, error;
    return ReadWholeFile(a, &first, &error) && ReadWholeFile(b, &second, &error) && first == second;
}

// Built with the options, dumped, and built again from the dump, each step
// a command of its own: both builds hold the same bytes.
int RoundTripForm(const std::string& kind, const std::string& text, const std::filesystem::path& out,
                  const std::vector<std::string>& options) {
    const std::filesystem::path folder = out.parent_path();
    const std::string name = out.filename().string();
    const std::string first = (folder / ("first-" + name)).string(), second = (folder / ("second-" + name)).string();
    const std::string dumped = (folder / ("dumped-" + name + ".txt")).string();
    std::vector<std::string> build = {"TvGameDataTool", "build", kind, text, first};
    build.insert(build.end(), options.begin(), options.end());
    if (RunStep(build, "") != 0) return 1;
    if (RunStep({"TvGameDataTool", "dump", kind, first}, dumped) != 0) return 1;
    build[3] = dumped;
    build[4] = second;
    if (RunStep(build, "") != 0) return 1;
    const std::vector<std::string> suffixes = kind == "database" ? std::vector<std::string>{".dat", ".project"}
                                                                 : std::vector<std::string>{""};
    for (const std::string& suffix : suffixes) {
        if (!SameBytes(first + suffix, second + suffix)) {
            std::string form;
            for (const std::string& option : options) form += " " + option;
            return Refuse(first + suffix + " and " + second + suffix + " differ (built with" +
                          (form.empty() ? std::string(" no options") : form) + ")");
        }
    }
    return 0;
}

// Every stored form's round trip; the forms run side by side, each in a
// folder of its own so that their files do not meet, and the last form's
// files are left as first-/second-<out> beside <out>.
int RoundTrip(int argc, char** argv) {
    if (argc != 5 || !KnownKind(argc, argv)) return Usage();
    const std::string kind = argv[2], text = argv[3];
    const std::filesystem::path out = argv[4];
    const std::vector<std::vector<std::string>> forms = {{}, {"--plain"}, {"--codepage"}, {"--plain", "--codepage"}};
    std::vector<pid_t> children;
    for (size_t i = 0; i < forms.size(); ++i) {
        std::filesystem::path place = out;
        if (i + 1 < forms.size()) {
            const std::filesystem::path folder = out.parent_path() / ("form-" + std::to_string(i));
            std::error_code code;
            std::filesystem::create_directories(folder, code);
            place = folder / out.filename();
        }
        children.push_back(StartChild([&, place, i] { return RoundTripForm(kind, text, place, forms[i]); }, false));
    }
    int failures = 0;
    for (const pid_t child : children) failures += ChildResult(child) != 0;
    return failures == 0 ? 0 : 1;
}

int RunCommand(int argc, char** argv) {
    if (argc < 2) return Usage();
    // Asked for, the usage is the answer: on standard output, and no failure.
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "help") == 0) {
        std::cout << USAGE_TEXT;
        return 0;
    }
    if (std::strcmp(argv[1], "build") == 0) return Build(argc, argv);
    if (std::strcmp(argv[1], "dump") == 0) return Dump(argc, argv);
    if (std::strcmp(argv[1], "samples") == 0) return Samples(argc, argv);
    if (std::strcmp(argv[1], "roundtrip") == 0) return RoundTrip(argc, argv);
    return Usage();
}

}  // namespace

int main(int argc, char** argv) {
    Tovix::Base_SetCharCodeFormat(Tovix::CHAR_CODE_UTF8);
    // A tool run leaves no log in the user's folder; what matters is printed.
    Tovix::Log_SetOutputEnabled(0);
    FailureHooks = {GatherError, GatherError, GatherBox, KeepFileName, KeepRunning};
    // Paths are taken as given, not inside a game's data folder.
    GameFolder.clear();
    return RunCommand(argc, argv);
}

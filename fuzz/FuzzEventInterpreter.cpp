// Arbitrary bytes as a command list: codes of the dispatcher's table and
// pre-compiled forms with their slots and operands, random indents,
// arguments and texts. The list runs as a common event for a few frames,
// once pre-compiled and once as read, with a lowered step limit: no crash,
// no sanitizer report, every frame ends.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzHooks.h"
#include "data/CommonEvent.h"
#include "data/DataHooks.h"
#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "data/DatabaseLoad.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventCompile.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/Utf8Scan.h"
#include "interpreter/VariableCommands.h"
#include "interpreter/VariableStore.h"
#include "picture/RuntimeState.h"
#include "startup/GameLinks.h"

namespace {

constexpr int32_t FUZZ_FRAMES = 3;
constexpr int32_t FUZZ_STEP_LIMIT = 5000;
// Error reports of runners deeper than this skip the call-chain text, which
// grows with the depth: a chain of hundreds of self-calls that all report
// would otherwise take seconds.
constexpr int32_t FUZZ_LOCATION_DEPTH = 16;
constexpr size_t FUZZ_MAX_COMMANDS = 96;

// Codes worth reaching: the table's own and its pre-compiled forms. The
// transition image (160) loads graphics and is left to its own tests.
const int32_t FuzzCodes[] = {
    -1,     101,    102,    103,    104,    105,    106,    107,    111,    112,    121,    123,    125,    126,
    141,    161,    170,    171,    172,    173,    174,    176,    177,    178,    179,    180,    201,    202,
    210,    211,    212,    213,    230,    231,    240,    241,    250,    280,    401,    402,    420,    421,
    498,    499,    1000,   1002,   103000, 111000, 111003, 111006, 171000, 176000, 179000, 210000, 210012,
    210031, 210040, 210041, 250100, 250101, 420000, 498000, 498001, 999,
};

class FuzzBytes {
public:
    FuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    int32_t Int() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = (value << 8) | Byte();
        return int32_t(value);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// An argument from one of the ranges commands name.
int32_t FuzzArgument(FuzzBytes& bytes) {
    const uint8_t kind = bytes.Byte();
    const int32_t small = bytes.Byte();
    switch (kind % 12) {
        case 0: return small;
        case 1: return small - 128;
        case 2: return 2000000 + small % 110;      // normal variables, a few past the bank
        case 3: return 1600000 + small % 100;      // this common's self variables
        case 4: return 1100000 + small % 10;       // this event's self variables
        case 5: return 15000000 + small % 300;     // common self variables
        case 6: return 1000000000 + small * 101;   // user database cells
        case 7: return 1100000000 + small * 101;   // changeable database cells
        case 8: return 3000000 + small % 4;        // string variables
        case 9: return 500000 + small % 4;         // common events to call
        case 10: return 600000 + small % 4 - 2;
        default: return bytes.Int();
    }
}

std::string FuzzText(FuzzBytes& bytes) {
    static const char* const texts[] = {"", "L", "M", "MessageBox:x", "ValWatch:ON=1600001", "PictureWatch:ON=3",
                                        "a\\b", "\x01\x02\x01", "Items", "Price"};
    const uint8_t pick = bytes.Byte();
    if (pick < 200) return texts[pick % (sizeof(texts) / sizeof(texts[0]))];
    std::string text;
    for (uint8_t n = bytes.Byte() % 8; n > 0; --n) text += char(bytes.Byte());
    return text;
}

std::vector<Game_EventCommand> FuzzCommands(FuzzBytes& bytes) {
    std::vector<Game_EventCommand> list;
    while (!bytes.Empty() && list.size() < FUZZ_MAX_COMMANDS) {
        Game_EventCommand command;
        command.Arguments = {FuzzCodes[bytes.Byte() % (sizeof(FuzzCodes) / sizeof(FuzzCodes[0]))]};
        command.Indent = bytes.Byte() % 6;
        for (uint8_t n = bytes.Byte() % 9; n > 0; --n) command.Arguments.push_back(FuzzArgument(bytes));
        for (uint8_t n = bytes.Byte() % 4; n > 0; --n) command.Texts.push_back(FuzzText(bytes));
        const uint8_t extras = bytes.Byte();
        if (extras & 1) {
            for (uint8_t n = bytes.Byte() % 13; n > 0; --n) command.JumpTargets.push_back(int8_t(bytes.Byte()));
        }
        if (extras & 2) {
            for (uint8_t n = bytes.Byte() % 5; n > 0; --n) command.OperandReferences.push_back(int8_t(bytes.Byte()));
        }
        if (extras & 4) {
            command.Route.resize(1);
            command.Route[0].Options[5] = bytes.Byte();
            command.Route[0].Commands.push_back({uint8_t(bytes.Byte() % 60), {FuzzArgument(bytes), FuzzArgument(bytes)}, ""});
        }
        // A variable operation over a range of targets is one command however
        // long the range: its own tests bound it; here it stays short.
        const int32_t code = command.Arguments[0];
        if ((code == 121 || (code >= 210000 && code <= 210049)) && command.Arguments.size() > 5)
            command.Arguments[5] = command.Arguments[5] % 1000;
        list.push_back(std::move(command));
    }
    return list;
}

Game_DatabaseTable FuzzTable(int32_t entries, int32_t ints) {
    Game_DatabaseTable table;
    table.fieldCodes.clear();
    for (int32_t k = 0; k < ints; ++k) table.fieldCodes.push_back(DATABASE_INT_CODE + k);
    Game_DatabaseData data;
    data.ints.assign(size_t(ints), 3);
    data.texts.clear();
    table.entries.assign(size_t(entries), data);
    return table;
}

void FuzzDatabase(Game_Database& database, int32_t kind, int32_t types, int32_t entries) {
    database = Game_Database();
    database.kind = kind;
    for (int32_t t = 0; t < types; ++t) database.tables.push_back(FuzzTable(t == 14 ? 100 : entries, 3));
    database.types.assign(size_t(types), Game_DatabaseType());
    database.types[0].name = "Items";
    database.types[0].fieldNames = {"Price", "Weight", "Size"};
    database.types[0].fieldDefaults = {1, 2, 3};
}

void FuzzPrepareGame() {
    static const bool ready = [] {
        FuzzPrepareReaders();
        RegisterVariableCommandHandlers();
        InstallDataLinks();
        DataHooks.EventLocation = [] {
            const Game_EventRunner* runner = RuntimeState.CurrentRunner;
            return runner && runner->CallDepth > FUZZ_LOCATION_DEPTH ? std::string("deep") : FormatEventLocation();
        };
        return true;
    }();
    (void)ready;
    FuzzDatabase(SystemDatabase, DATABASE_KIND_SYSTEM, 24, 2);
    FuzzDatabase(UserDatabase, DATABASE_KIND_USER, 2, 3);
    FuzzDatabase(ChangeableDatabase, DATABASE_KIND_CHANGEABLE, 2, 3);
    BuildDatabaseNameIndex();
    InitRuntimeState(RuntimeState);
    RuntimeState.SceneState = SCENE_STATE_PLAY;
    EventStopFlag = false;
    VariableWatchSet.clear();
    PictureWatchSet.clear();
    FrameStepLimit = FUZZ_STEP_LIMIT;
}

void FuzzRun(bool precompile, const std::vector<Game_EventCommand>& commands) {
    FuzzPrepareGame();
    CommonEventList.assign(3, Game_CommonEventRecord());
    for (int32_t c = 0; c < 3; ++c) {
        CommonEventList[size_t(c)].Id = c;
        CommonEventList[size_t(c)].Commands = commands;
        CommonEventList[size_t(c)].ExtraIntB = c - 1;
    }
    InitVariableStore();
    RegisterVariableCommandHandlers();
    if (precompile) PrecompileCommonEvents();
    Game_EventRunner runner;
    StartEventRunner(runner, 1);
    StartRunnerJob(runner, Game_CommandListRef::Common(0), -1, 0);
    for (int32_t frame = 0; frame < FUZZ_FRAMES && RuntimeState.SceneState > 0; ++frame) {
        RuntimeState.FrameStepCount = 0;
        RunEventRunnerFrame(runner);
    }
    DestroyEventRunner(runner);
    RuntimeState.CurrentRunner = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes bytes(data, size);
    const std::vector<Game_EventCommand> commands = FuzzCommands(bytes);
    // FUZZ_PRINT_COMMANDS=1 lists the commands of a unit being examined.
    static const bool print = std::getenv("FUZZ_PRINT_COMMANDS") != nullptr;
    if (print) {
        for (const Game_EventCommand& command : commands) {
            std::fprintf(stderr, "%d:", command.Indent);
            for (int32_t argument : command.Arguments) std::fprintf(stderr, " %d", argument);
            for (const std::string& text : command.Texts) std::fprintf(stderr, " | %s", text.c_str());
            std::fprintf(stderr, "  [%zu slots, %zu operands]\n", command.JumpTargets.size(), command.OperandReferences.size());
        }
    }
    FuzzRun(true, commands);
    FuzzRun(false, commands);
    const std::string text(reinterpret_cast<const char*>(data), size);
    ScanUtf8Characters(text.c_str());
    return 0;
}

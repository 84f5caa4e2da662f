/*
 * Plays one generated program twice from an identical start and puts into words what differs
 * between the two end states. CompareRuns installs recording hooks, then calls Run once for the
 * pre-compiled common event and once for the page. Each Run rebuilds the global data through
 * PrepareRun, steps the runner frame by frame and copies the outcome into a RunEnd; Describe
 * compares the two copies. The hooks are plain functions, so they reach the run under way through
 * the globals Stop, Steps and Reports, which Run sets up; two runs must therefore not overlap.
 */
#include "CompiledAgreement.h"

#include <algorithm>
#include <sstream>

#include "data/BasicInfo.h"
#include "data/DataHooks.h"
#include "data/CommonEvent.h"
#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "data/DatabaseLoad.h"
#include "data/GameFailureHooks.h"
#include "data/SaveBuffer.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventCompile.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/OperandCache.h"
#include "interpreter/SystemVariables.h"
#include "interpreter/VariableCommands.h"
#include "interpreter/VariableStore.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"
#include "common/GameRandom.h"

namespace CommandLists {
namespace {

// The lists wait only in the main list outside loops, a few frames a wait:
// a run still going after this many frames does not end.
constexpr int32_t FRAME_LIMIT = 3000;
// Loops within loops of called common events multiply the commands a list
// runs, and doubled texts outgrow memory: a run stops after the command at
// which it passes either limit, and both runs are compared there.
constexpr int64_t STEP_BUDGET = 50000;
// Sizes are tested with "greater than", so a text of exactly 65536 bytes still passes.
constexpr size_t TEXT_BYTES_LIMIT = 65536;
constexpr int32_t RANDOM_SEED = 12345;
// Differences::Add drops the lines past this count, so one early divergence that spreads to many
// cells does not flood the result.
constexpr size_t MOST_DIFFERENCES = 40;
constexpr const char* LOCATION = "@";

// ---------------------------------------------------------------------------
// The start

struct TypeLayout {
    // FieldCodes, FieldNames and Defaults run in parallel, one element a field; DataNames has one
    // element an entry and so sets how many entries the type gets.
    const char* Name;
    std::vector<int32_t> FieldCodes;
    std::vector<std::string> FieldNames;
    std::vector<int32_t> Defaults;
    std::vector<std::string> DataNames;
};

// The order gives the type numbers. The cases differ on purpose of coverage: text and integer
// fields mixed, a type with no entries, and an entry name that occurs twice.
const TypeLayout TYPES[] = {
    {"Items", {1000, 1001, 2000, 1002}, {"Price", "Weight", "Label", "Count\\d[1]"}, {7, 3, 0, 1}, {"Herb", "Sword", "Shield", "Ring"}},
    {"Skills", {2000, 1000}, {"Name", "Power"}, {0, 5}, {"Fire", "Ice"}},
    {"Empty", {1000}, {"Value"}, {9}, {}},
    {"Flags", {1000, 1001}, {"On", "Off"}, {0, 0}, {"A", "B", "A"}},
};
// The system database's types that size the normal and the first spare
// variables, after filler types.
constexpr int32_t SYSTEM_TYPE_COUNT = 16;
// Must not be less than INITIAL_VARIABLE_COUNT, because SetStartValues writes the starting values
// into the bank by index without a bounds check.
constexpr int32_t NORMAL_VARIABLE_COUNT = 100;
constexpr int32_t SPARE_VARIABLE_COUNT = 12;

// Appends one type with a distinct, predictable value in each integer cell of an entry: seed + 10
// * entry + code % 1000. With seed 100, the Weight (code 1001) of Shield (entry 2) is 100 + 20 + 1
// = 121, and its Label is "Shield100".
void AddType(Game_Database& database, const TypeLayout& layout, int32_t seed) {
    Game_DatabaseTable table;
    table.fieldCodes = layout.FieldCodes;
    table.entries.clear();
    Game_DatabaseType type;
    type.name = layout.Name;
    type.fieldNames = layout.FieldNames;
    type.fieldDefaults = layout.Defaults;
    type.dataNames = layout.DataNames;
    for (size_t d = 0; d < layout.DataNames.size(); ++d) {
        Game_DatabaseData entry;
        entry.ints.clear();
        entry.texts.clear();
        // Integers and texts go to separate arrays, so a cell's index is its rank among the fields
        // of its kind, not its field number: in "Items", field 3 lands in ints[2] because field 2
        // is a text.
        for (int32_t code : layout.FieldCodes) {
            if (DatabaseCodeKind(code) == 1) entry.ints.push_back(seed + int32_t(d) * 10 + code % 1000);
            else entry.texts.push_back(layout.DataNames[d] + std::to_string(seed));
        }
        table.entries.push_back(entry);
    }
    // Table and type are pushed together, so the same index finds a type's cells in tables and its
    // names in types.
    database.tables.push_back(table);
    database.types.push_back(type);
}

// Makes a type with one integer field and unnamed entries, whose cells hold 0, 10, 20 and so on,
// as AddType computes them with seed 0. The name is set afterwards on the type just pushed.
void AddPlainType(Game_Database& database, const std::string& name, int32_t entries) {
    AddType(database, {"", {1000}, {"Value"}, {0}, std::vector<std::string>(size_t(entries))}, 0);
    database.types.back().name = name;
}

// Each database gets the same layout but its own seed, so a read from the wrong one yields another
// value: the Price of Herb is 100, 200 or 300.
void LoadDatabase(Game_Database& database, int32_t kind, int32_t seed) {
    database = Game_Database();
    database.kind = kind;
    database.tables.clear();
    database.types.clear();
    for (const TypeLayout& layout : TYPES) AddType(database, layout, seed);
}

// Builds the list that both runs install: the main list at index 0 and callee c at index c, taken
// from element c - 1 of the program's vectors. Callees and CalleeReturnSlots must each hold at
// least CALLEE_COUNT elements.
std::vector<Game_CommonEventRecord> CommonEvents(const Program& program) {
    std::vector<Game_CommonEventRecord> records(size_t(CALLEE_COUNT) + 1);
    records[0].Commands = program.MainAsCommon;
    for (int32_t c = 1; c <= CALLEE_COUNT; ++c) {
        records[size_t(c)].Commands = program.Callees[size_t(c) - 1];
        records[size_t(c)].ExtraIntB = program.CalleeReturnSlots[size_t(c) - 1];
    }
    for (size_t c = 0; c < records.size(); ++c) {
        // The identifier equals the index, so a call by number and the position in the list agree.
        records[c].Id = int32_t(c);
        records[c].Name = "Common" + std::to_string(c);
        records[c].Trigger = 0;
    }
    return records;
}

// Gives the variables known values that tell their owners apart. It needs the store already sized,
// as it writes by index.
void SetStartValues(const Program& program) {
    for (size_t i = 0; i < program.InitialVariables.size(); ++i) VariableStore.VariableBanks[0][i] = program.InitialVariables[i];
    for (size_t i = 0; i < program.InitialTexts.size(); ++i) WriteVariableString(3000000 + int32_t(i), program.InitialTexts[i]);
    for (size_t c = 0; c < VariableStore.CommonSelfIntegers.size(); ++c) {
        // Slot s of common event c starts as c * 100 + s, so slot 5 of common event 2 holds 205; a
        // command that reaches another event's slot shows up as a wrong number.
        for (int32_t s = 0; s < 12; ++s) VariableStore.CommonSelfIntegers[c][size_t(s)] = int32_t(c) * 100 + s;
        VariableStore.CommonSelfStrings[c][0] = "self" + std::to_string(c);
    }
    // Set before the write below, whose identifier, 1000000 + 3 * 10 + 1 = 1000031, is built from
    // an event and a slot but no map number.
    VariableStore.MapNumberOverride = 0;
    WriteVariableInt(1000000 + MAP_EVENT_ID * 10 + 1, 11);
}

// Replaces all the state a run reads, so that nothing from the run before carries over. The order
// matters: the system database has to be loaded before the variable store is sized from it, and
// the start values come after InitVariableStore.
void PrepareRun(const Program& program, bool precompiled) {
    BasicInfo = Game_BasicInfo();
    BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = int16_t(program.DataVersion);
    LoadAgreementDatabases();
    CommonEventList = CommonEvents(program);
    InitVariableStore();
    RegisterVariableCommandHandlers();
    SetStartValues(program);
    InitSystemState(SystemState);
    InitRuntimeState(RuntimeState);
    RuntimeState.SceneState = SCENE_STATE_PLAY;
    // Both runs start the generator at the same seed; if one draws more often than the other, the
    // seed kept in RunEnd can show it.
    GameRandom(GAME_RANDOM_SET_SEED, RANDOM_SEED);
    FrameStep = 1;
    TestPlayFlag = program.TestPlay ? 1 : 0;
    EventStopFlag = false;
    DatabaseErrorFlag = 0;
    CurrentEventId = CurrentCommonId = -1;
    CurrentLine = 0;
    VariableWatchSet.clear();
    PictureWatchSet.clear();
    // Comes after the databases and variables have been replaced and before any list is compiled
    // against them.
    NoteStorageShapeChanged();
    // Last, so that compiling sees the final databases, event list and variables. In the page run
    // this is skipped, and the callees stay as read too.
    if (precompiled) PrecompileCommonEvents();
}

// ---------------------------------------------------------------------------
// What a run leaves

struct RunEnd {
    // Held as copies, since the second run overwrites the same globals the first one left.
    Game_VariableStore Store;
    Game_Database Databases[3];
    std::vector<uint8_t> SystemStateBytes;
    std::vector<std::string> Reports;
    int32_t Seed = 0;
    // True only if the runner went idle by itself; a run cut off by the frame limit or a scene
    // change may leave it false.
    bool Ended = false;
    const char* Stop = nullptr;
};

// Why the run was stopped, or null.
const char* Stop = nullptr;
// Counts commands over the whole run, unlike RuntimeState.FrameStepCount, which Run sets to zero
// at each frame.
int64_t Steps = 0;

// A vector, or an entry's texts.
template <typename Texts>
bool AnyLonger(const Texts& texts) {
    for (const std::string& text : texts)
        if (text.size() > TEXT_BYTES_LIMIT) return true;
    return false;
}

// Database entries the lists name by number (a text can be doubled only
// where a list names the same cell on both sides); the entries past them,
// which a type grows to when a variable names the entry, are looked at
// every CHECK_ALL_EVERY steps.
constexpr size_t NAMED_ENTRIES = 16;
constexpr int64_t CHECK_ALL_EVERY = 1024;

// Looks at string variables, common events' self strings, database texts and four system strings,
// stopping at the first that is too long. It runs before nearly every command, which is why the
// cheap form skips the entries from NAMED_ENTRIES on.
bool AnyTextTooLong(bool everyEntry) {
    if (AnyLonger(VariableStore.StringVariables)) return true;
    for (const std::vector<std::string>& texts : VariableStore.CommonSelfStrings)
        if (AnyLonger(texts)) return true;
    for (const Game_Database* database : {&ChangeableDatabase, &SystemDatabase, &UserDatabase}) {
        for (const Game_DatabaseTable& table : database->tables) {
            // The first entry stands for the whole table, as the entries of a type share its
            // fields.
            if (table.entries.empty() || table.entries[0].texts.empty()) continue;  // no text field
            const size_t entries = everyEntry ? table.entries.size() : std::min(table.entries.size(), NAMED_ENTRIES);
            for (size_t d = 0; d < entries; ++d)
                if (AnyLonger(table.entries[d].texts)) return true;
        }
    }
    for (const std::string* text : {&SystemState.SystemStrings[0], &SystemState.SystemStrings[1], &SystemState.PanoramaFile,
                                    &SystemState.FogFile})
        if (text->size() > TEXT_BYTES_LIMIT) return true;
    return false;
}

// Whether a pre-compiled list dispatches the command as often as the list
// run by the handlers: folded comments, and the case and branch-end
// commands a pre-compiled condition jumps past, are not counted.
bool CountsAsStep(int32_t code) {
    // The two runs must count alike: if one counted a command the other passes over, they would
    // use up the budget at different places and be compared in different states.
    switch (code) {
        case 103: case 106: case 107: case 103000:
        case 401: case 402: case 420: case 421: case 420000: case 499: return false;
        default: return true;
    }
}

// Before each command: past the step budget or a text limit, the run ends
// after this command, as a return to the title would.
void WatchRun(const Game_EventRunner&, int32_t, int32_t code) {
    // The first reason is kept, and the checks are not repeated for commands that still come
    // before the run ends.
    if (Stop != nullptr) return;
    // 50000 counted commands pass; the one that raises Steps to 50001 sets the stop. Codes that do
    // not count leave Steps alone but still have the texts checked.
    if (CountsAsStep(code) && ++Steps > STEP_BUDGET) Stop = "the step budget";
    else if (AnyTextTooLong(Steps % CHECK_ALL_EVERY == 0)) Stop = "a long text";
    if (Stop == nullptr) return;
    RuntimeState.SceneState = SCENE_STATE_RELOAD;
    RuntimeState.LoadPending = 1;
}

// Points into the RunEnd being filled while Run is active and is null otherwise, so the recording
// hooks may be called only during a run.
std::vector<std::string>* Reports = nullptr;

// The one report that names the running common event, which the page has
// not: its number is left out.
std::string WithoutCommonNumber(std::string text) {
    // The search text is seven characters with its leading space, hence at + 7. Digits and a minus
    // sign after it are replaced, so " Common0" and " Common-1" both become " Common*"; only the
    // first occurrence is changed.
    const size_t at = text.find(" Common");
    if (at == std::string::npos) return text;
    size_t end = at + 7;
    while (end < text.size() && (text[end] == '-' || (text[end] >= '0' && text[end] <= '9'))) ++end;
    return text.replace(at + 7, end - at - 7, "*");
}

// The page names the self variables of "this common event" absolutely as
// common event 0's; a report quoting the identifier as written names them
// so too.
std::string WithAbsoluteSelfNumbers(const std::string& text) {
    // Copies the text, rewriting each run of digits as a whole: 1600005 becomes 15000005, while a
    // longer number that merely contains those digits stays as it is.
    std::string out;
    for (size_t at = 0; at < text.size();) {
        size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end == at) {
            out += text[at++];
            continue;
        }
        const std::string digits = text.substr(at, end - at);
        // Only runs of seven digits can lie in the range, and the length test also keeps
        // std::stoll from overflowing on a long run of digits.
        const int64_t value = digits.size() == 7 ? std::stoll(digits) : -1;
        out += value >= 1600000 && value < 1700000 ? std::to_string(15000000 + value % 100) : digits;
        at = end;
    }
    return out;
}

// Serves as both error hooks, so the reports do not tell which of the two was called. Both runs'
// texts pass through the same rewriting; the page's absolute numbers have eight digits and come
// out unchanged.
void RecordError(const char* line1, const char* line2, const char* line3) {
    const std::string text = std::string("error: ") + line1 + " / " + line2 + " / " + line3;
    Reports->push_back(WithAbsoluteSelfNumbers(WithoutCommonNumber(text)));
}
void RecordBox(const char* text, const char* caption) { Reports->push_back(std::string("box: ") + text + " / " + caption); }
bool RefuseRename(const char*, const char*) { return false; }
// Returns without doing anything, so that control goes back to the caller and the run can reach
// the point where it is compared.
void KeepRunning(int) {}
// A fixed text in place of the event's location, which would differ between a common event and a
// page even where the commands agree.
std::string FixedLocation() { return LOCATION; }

// Writes the state twice: the first pass only counts, and its final Position sizes the buffer for
// the second. Both passes must see the same state.
std::vector<uint8_t> SystemStateBytes() {
    Game_SaveBuffer save;
    save.StartCounting();
    WriteSystemStateToSave(save, SystemState);
    std::vector<uint8_t> bytes(size_t(save.Position));
    save.StartWriting(bytes.data(), int32_t(bytes.size()));
    WriteSystemStateToSave(save, SystemState);
    return bytes;
}

// Both conditions are needed: a runner without a list of its own may still have children at work.
bool Idle(const Game_EventRunner& runner) { return !runner.List.IsSet() && runner.Children.empty(); }

// Carries out one run and returns what it left. The caller must have installed the hooks first,
// since WatchRun is what bounds the steps and the text sizes.
RunEnd Run(const Program& program, bool precompiled) {
    RunEnd end;
    Reports = &end.Reports;
    PrepareRun(program, precompiled);
    Stop = nullptr;
    Steps = 0;
    Game_EventRunner runner;
    if (precompiled)
        StartRunnerJob(runner, Game_CommandListRef::Common(0), MAP_EVENT_ID, 0);
    else
        StartRunnerJob(runner, Game_CommandListRef::Of(&program.MainOnPage), MAP_EVENT_ID, -1);
    // Ends when the runner is idle, when the frames run out, or when the scene state drops to zero
    // or below.
    for (int32_t frame = 0; frame < FRAME_LIMIT && !Idle(runner) && RuntimeState.SceneState > 0; ++frame) {
        RuntimeState.FrameStepCount = 0;
        RunEventRunnerFrame(runner);
    }
    // Taken before DestroyEventRunner, which would otherwise decide the answer instead of the run.
    end.Ended = Idle(runner);
    end.Stop = Stop;
    DestroyEventRunner(runner);
    // The runner is a local variable, so a pointer to it must not outlive this call.
    RuntimeState.CurrentRunner = nullptr;
    end.Store = VariableStore;
    end.Databases[0] = ChangeableDatabase;
    end.Databases[1] = SystemDatabase;
    end.Databases[2] = UserDatabase;
    end.SystemStateBytes = SystemStateBytes();
    end.Seed = GameRandom(GAME_RANDOM_CURRENT);
    Reports = nullptr;
    return end;
}

// ---------------------------------------------------------------------------
// Differences

class Differences {
public:
    template <typename T>
    void Value(const std::string& what, const T& compiled, const T& page) {
        if (compiled == page) return;
        std::ostringstream line;
        line << what << ": " << Shown(compiled) << " / " << Shown(page);
        Add(line.str());
    }
    // Lines past the limit vanish silently, but the first is always kept, so an empty Text still
    // means that no difference was found.
    void Add(const std::string& line) {
        if (lines_.size() < MOST_DIFFERENCES) lines_.push_back(line);
    }
    std::string Text() const {
        std::string text;
        for (const std::string& line : lines_) text += line + "\n";
        return text;
    }

    // Vectors, or an entry's integers.
    template <typename Values>
    void List(const std::string& what, const Values& compiled, const Values& page) {
        // A difference in length is one line of its own; after it only the indices both sides have
        // are compared.
        Value(what + " count", compiled.size(), page.size());
        for (size_t i = 0; i < compiled.size() && i < page.size(); ++i) Value(what + " " + std::to_string(i), compiled[i], page[i]);
    }
    template <typename T>
    void Lists(const std::string& what, const std::vector<std::vector<T>>& compiled, const std::vector<std::vector<T>>& page) {
        Value(what + " count", compiled.size(), page.size());
        for (size_t i = 0; i < compiled.size() && i < page.size(); ++i) List(what + " " + std::to_string(i), compiled[i], page[i]);
    }

private:
    std::vector<std::string> lines_;
    // Quotes make empty texts and trailing spaces visible. For a std::string this overload is
    // preferred to the template below.
    static std::string Shown(const std::string& text) { return "\"" + text + "\""; }
    template <typename T>
    static T Shown(const T& value) {
        return value;
    }
};

// Walks types, entries and cells by index. A line reads like "user database type 0 entry 2 integer
// 1: 221 / 5", where the integer's number is its index in ints.
void CompareDatabase(Differences& out, const std::string& what, const Game_Database& compiled, const Game_Database& page) {
    out.Value(what + " types", compiled.tables.size(), page.tables.size());
    for (size_t t = 0; t < compiled.tables.size() && t < page.tables.size(); ++t) {
        const std::string type = what + " type " + std::to_string(t);
        const auto& a = compiled.tables[t].entries;
        const auto& b = page.tables[t].entries;
        out.Value(type + " entries", a.size(), b.size());
        for (size_t d = 0; d < a.size() && d < b.size(); ++d) {
            out.List(type + " entry " + std::to_string(d) + " integer", a[d].ints, b[d].ints);
            out.List(type + " entry " + std::to_string(d) + " text", a[d].texts, b[d].texts);
        }
        if (t < compiled.types.size() && t < page.types.size())
            out.List(type + " entry name", compiled.types[t].dataNames, page.types[t].dataNames);
    }
}

// Compares from the stop reason onwards, with the pre-compiled run's value first on each line.
std::string Describe(const RunEnd& compiled, const RunEnd& page) {
    Differences out;
    // Turned into std::string so that the words are compared rather than the pointers, and a
    // missing reason can be shown.
    out.Value("stopped at", std::string(compiled.Stop ? compiled.Stop : "nothing"), std::string(page.Stop ? page.Stop : "nothing"));
    // Without a stop both lists must have ended; if not, the states were cut off at arbitrary
    // points, and comparing them would only add noise.
    if (compiled.Stop == nullptr && (!compiled.Ended || !page.Ended)) {
        out.Add("the list did not end");
        return out.Text();
    }
    const Game_VariableStore& a = compiled.Store;
    const Game_VariableStore& b = page.Store;
    out.Lists("variable bank", a.VariableBanks, b.VariableBanks);
    out.List("string variable", a.StringVariables, b.StringVariables);
    out.Lists("common self variable of common event", a.CommonSelfIntegers, b.CommonSelfIntegers);
    out.Lists("common self text of common event", a.CommonSelfStrings, b.CommonSelfStrings);
    out.Value("maps with self variables", a.MapSelfVariables.size(), b.MapSelfVariables.size());
    for (size_t m = 0; m < a.MapSelfVariables.size() && m < b.MapSelfVariables.size(); ++m)
        out.Lists("self variable of map " + std::to_string(m) + " event", a.MapSelfVariables[m], b.MapSelfVariables[m]);
    const char* names[] = {"changeable database", "system database", "user database"};
    for (int32_t k = 0; k < 3; ++k) CompareDatabase(out, names[k], compiled.Databases[k], page.Databases[k]);
    if (compiled.SystemStateBytes != page.SystemStateBytes) out.Add("system state differs");
    out.List("report", compiled.Reports, page.Reports);
    out.Value("random seed", compiled.Seed, page.Seed);
    return out.Text();
}

}  // namespace

void LoadAgreementDatabases() {
    LoadDatabase(ChangeableDatabase, DATABASE_KIND_CHANGEABLE, 100);
    LoadDatabase(UserDatabase, DATABASE_KIND_USER, 200);
    LoadDatabase(SystemDatabase, DATABASE_KIND_SYSTEM, 300);
    // Fills up after the types of TYPES, from type 4 to type 15. The two variable bank types must
    // fall in that range to get their sizes; the others have one entry.
    for (int32_t t = int32_t(SystemDatabase.tables.size()); t < SYSTEM_TYPE_COUNT; ++t) {
        const int32_t entries = t == VARIABLE_BANK_FIRST_TYPE ? NORMAL_VARIABLE_COUNT
                                : t == VARIABLE_BANK_FIRST_TYPE + 1 ? SPARE_VARIABLE_COUNT : 1;
        AddPlainType(SystemDatabase, "System" + std::to_string(t), entries);
    }
    // Comes after the last type is added, so that the index covers the filler types as well.
    BuildDatabaseNameIndex();
    // One number for each type, with -1 instead of 0 for a type without entries: here 4, 2, -1 and
    // 3.
    ChangeableDataCountsAtLoad.clear();
    for (const Game_DatabaseTable& table : ChangeableDatabase.tables)
        ChangeableDataCountsAtLoad.push_back(table.entries.empty() ? -1 : int32_t(table.entries.size()));
}

// Saves the hooks and the step limit, replaces them for both runs and puts them back before
// describing. The databases, variables and other state stay as the page run left them.
std::string CompareRuns(const Program& program) {
    const Game_FailureHooks hooks = FailureHooks;
    std::string (*const location)() = DataHooks.EventLocation;
    const int32_t stepGuard = FrameStepLimit;
    void (*const stepTrace)(const Game_EventRunner&, int32_t, int32_t) = InterpreterHost.StepTrace;
    FailureHooks = {RecordError, RecordError, RecordBox, RefuseRename, KeepRunning};
    DataHooks.EventLocation = FixedLocation;
    FrameStepLimit = FRAME_STEP_LIMIT;
    InterpreterHost.StepTrace = WatchRun;
    const RunEnd compiled = Run(program, true);
    const RunEnd page = Run(program, false);
    FailureHooks = hooks;
    DataHooks.EventLocation = location;
    FrameStepLimit = stepGuard;
    InterpreterHost.StepTrace = stepTrace;
    return Describe(compiled, page);
}

}  // namespace CommandLists

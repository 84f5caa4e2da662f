// A small game for the interpreter tests: common events and databases
// written in the game-data text form and read back by the player's own
// readers, the variable store sized from them, fakes of the map, the
// windows, the input and the host, and a recorder of error windows and
// dispatched steps. Everything goes back to its default on tear-down.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "GameDataText.h"
#include "GameDataWriter.h"
#include "data/BasicInfo.h"
#include "data/CommonEvent.h"
#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "data/DatabaseFile.h"
#include "data/DatabaseLoad.h"
#include "data/GameFailureHooks.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventCompile.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/OperandCache.h"
#include "interpreter/VariableCommands.h"
#include "interpreter/VariableStore.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"
#include "startup/GameLinks.h"

// One command of a script line, "indent: code arguments... | text | text",
// in the text form (a command's fields follow one another; the next
// "arguments" line starts the next command).
inline std::string InterpCommandText(const std::string& line, const std::string& pad) {
    // Worked example: "0: 101 | Hello | World" leaves "0: 101" in head and gives the texts "Hello"
    // and "World".
    std::string head = line;
    std::vector<std::string> texts;
    // The first bar counts only with a space before it, while later bars split wherever they
    // stand. A text therefore cannot hold a bar itself.
    const size_t firstBar = head.find(" |");
    if (firstBar != std::string::npos) {
        std::string rest = head.substr(firstBar + 2);
        head.erase(firstBar);
        // Each text is what lies between bars, less one space on each side.
        size_t start = 0;
        for (;;) {
            const size_t bar = rest.find('|', start);
            std::string text = rest.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            // One space goes from each side and no more, so a text that needs a leading space is
            // written with two. The second emptiness test matters for a text of one space, which
            // the first erase has already emptied.
            if (!text.empty() && text.front() == ' ') text.erase(0, 1);
            if (!text.empty() && text.back() == ' ') text.pop_back();
            // Empty texts are kept: a line that ends in " |" yields one empty text, which differs
            // from a line without a bar.
            texts.push_back(text);
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
    }
    // The texts are cut off by now, so a colon inside a text cannot be mistaken for this one. The
    // line must have a colon: without it, npos + 1 wraps to 0 and the whole head lands in both
    // fields.
    const size_t colon = head.find(':');
    // The space after the colon is kept and parts the keyword from the first number: "1: 121 5"
    // becomes "arguments 121 5" and "indent 1".
    std::string out = pad + "arguments" + head.substr(colon + 1) + "\n" + pad + "indent " + head.substr(0, colon) + "\n";
    if (!texts.empty()) {
        out += pad + "texts " + std::to_string(texts.size()) + "\n";
        for (const std::string& text : texts) out += pad + "  - " + GameDataWriter::EscapeText(text) + "\n";
    }
    return out;
}

// The count is taken from the lines, so each entry must hold exactly one command. The commands are
// indented two spaces deeper than their count line.
inline std::string InterpCommandsText(const std::vector<std::string>& lines, const std::string& pad) {
    std::string out = pad + "command " + std::to_string(lines.size()) + "\n";
    for (const std::string& line : lines) out += InterpCommandText(line, pad + "  ");
    return out;
}

// The test's description of one common event; CommonRecords writes each field out, so the defaults
// here reach the reader as well.
struct InterpCommon {
    InterpCommon() = default;
    // Left implicit so that a bare list of script lines can stand where a common event is
    // expected, with all other fields at their defaults.
    InterpCommon(std::vector<std::string> lines) : Lines(std::move(lines)) {}
    std::vector<std::string> Lines;
    int32_t Trigger = 0x20;
    // This is normal variable 0 in the numbering that Var and SetVar use.
    int32_t Variable = 2000000;
    int32_t Value = 0;
    // Written to the text form under the field name "intB".
    int32_t ReturnSlot = -1;
    std::string Name = "";
};

// The three strings of one call to the error-window hook, in the order they were passed.
struct InterpError {
    std::string Line1, Line2, Line3;
};

// The fake map: events with pages, characters with forced routes.
struct InterpMapEvent {
    bool Started = false;
    int32_t Trigger = 0;
    // Set by the test alone: StartMapEventErase records its frame count in EraseFrames and leaves
    // this flag as it is.
    bool Erasing = false;
    // Stays -1 until an erase is started, so an erase over 0 frames can be told from none.
    int32_t EraseFrames = -1;
    // This and Restored count calls, so a test can check that turning and restoring come in pairs.
    int32_t TurnedForRun = 0;
    int32_t Restored = 0;
    std::vector<std::vector<Game_EventCommand>> Pages;
    int32_t ActivePage = 0;
};

// The fakes below hold their state; their records reach the fake in use
// through Current, which the fixture sets.
class InterpFakeMap {
public:
    static inline InterpFakeMap* Current = nullptr;
    int32_t MapId = 1;
    bool RefreshRequested = false;
    int32_t Refreshes = 0;
    // Ordered by id, which fixes the order in which MapEventIdAt hands the events out.
    std::map<int32_t, InterpMapEvent> Events;
    std::map<int32_t, int32_t> RouteFrames;  // target -> frames its route still runs
    std::vector<std::pair<int32_t, Game_MoveRoute>> Routes;
    int32_t PartySize = 0;

    // One frame of every forced route.
    void AdvanceRoutes() {
        // A finished route stays in the map with 0 frames, so the queries test for a count above 0
        // and not for presence. RunFrames does not call this; a test advances the routes itself.
        for (auto& [target, frames] : RouteFrames)
            if (frames > 0) --frames;
    }

    // The result points into the event's own Pages, so it holds only while that vector is left
    // unchanged.
    static const std::vector<Game_EventCommand>* Page(int32_t id, int32_t page) {
        auto it = Current->Events.find(id);
        // An unknown event, a negative page and a page past the end all give null; for an event
        // without pages that includes page 0.
        if (it == Current->Events.end() || page < 0 || page >= int32_t(it->second.Pages.size())) return nullptr;
        return &it->second.Pages[size_t(page)];
    }
    static Game_InterpreterMap Record() {
        // Starting from the idle record gives each function not replaced below its idle behaviour.
        Game_InterpreterMap map = IdleInterpreterMap;
        map.CurrentMapId = [] { return Current->MapId; };
        map.SetPageRefreshRequested = [](bool requested) { Current->RefreshRequested = requested; };
        map.PageRefreshRequested = [] { return Current->RefreshRequested; };
        // A refresh also answers the pending request, so the flag reads false afterwards while the
        // counter keeps the evidence.
        map.RefreshMapEventPages = [] {
            ++Current->Refreshes;
            Current->RefreshRequested = false;
        };
        map.MapEventCount = [] { return int32_t(Current->Events.size()); };
        map.MapEventIdAt = [](int32_t index) {
            auto it = Current->Events.begin();
            // The index must lie between 0 and MapEventCount() - 1, since advancing past the end
            // is undefined. With events 7 and 3, index 0 gives 3 and index 1 gives 7.
            std::advance(it, index);
            return it->first;
        };
        map.MapEventExists = [](int32_t id) { return Current->Events.count(id) != 0; };
        // at() throws for an unknown id, so asking about an event that the test never made stops
        // the test instead of quietly adding one, as operator[] would.
        map.MapEventStarted = [](int32_t id) { return Current->Events.at(id).Started; };
        map.SetMapEventStarted = [](int32_t id, bool started) { Current->Events.at(id).Started = started; };
        map.MapEventTrigger = [](int32_t id) { return Current->Events.at(id).Trigger; };
        map.MapEventErasing = [](int32_t id) { return Current->Events.at(id).Erasing; };
        map.TurnMapEventForRun = [](int32_t id) { ++Current->Events.at(id).TurnedForRun; };
        map.RestoreMapEventDirection = [](int32_t id) { ++Current->Events.at(id).Restored; };
        map.MapEventCommands = [](int32_t id) {
            auto it = Current->Events.find(id);
            return it == Current->Events.end() ? nullptr : Page(id, it->second.ActivePage);
        };
        map.MapEventPageCount = [](int32_t id) {
            auto it = Current->Events.find(id);
            return it == Current->Events.end() ? 0 : int32_t(it->second.Pages.size());
        };
        map.MapEventPageCommands = Page;
        map.StartMapEventErase = [](int32_t id, int32_t frames) { Current->Events.at(id).EraseFrames = frames; };
        map.CharacterExists = [](int32_t target) {
            if (target == CHARACTER_PLAYER) return true;
            // Members count downwards from CHARACTER_FIRST_MEMBER. With PartySize 2, that number
            // and the one below it exist, and the next one down does not. Targets above it, other
            // than the player, are looked up as event ids.
            if (target <= CHARACTER_FIRST_MEMBER) return CHARACTER_FIRST_MEMBER - target < Current->PartySize;
            return Current->Events.count(target) != 0;
        };
        map.CharacterRouteActive = [](int32_t target) {
            auto it = Current->RouteFrames.find(target);
            return it != Current->RouteFrames.end() && it->second > 0;
        };
        map.AnyForcedRouteActive = [] {
            for (const auto& [target, frames] : Current->RouteFrames)
                if (frames > 0) return true;
            return false;
        };
        map.GiveForcedRoute = [](int32_t target, const Game_MoveRoute& route) {
            Current->Routes.emplace_back(target, route);
            // A route lasts one frame for each command: three commands keep it active until the
            // third AdvanceRoutes. A new route replaces what was left of the old one, and an empty
            // route is recorded in Routes but is not active.
            Current->RouteFrames[target] = int32_t(route.Commands.size());
        };
        return map;
    }
};

class InterpFakeMessages {
public:
    static inline InterpFakeMessages* Current = nullptr;
    std::string MessageText;
    std::string ChoiceText;
    // Not owned: the runner that opened the window must stay alive until Close has released it.
    Game_EventRunner* Waiting = nullptr;
    Game_ChoiceSetup LastChoices;
    int32_t ChoicesShown = 0;
    bool MessageClosesByItself = false;
    bool ChoiceClosesByItself = false;
    uint8_t Attach[2] = {};

    // Closes whatever is open: the message, or the choice with `item`.
    void Close(int32_t item = 0) {
        // Without a waiting runner, Close only empties the texts, so calling it with nothing open
        // does no harm.
        if (Waiting) {
            // The runner learns the chosen item through the branch state at the indent of the
            // choice command: item 0 stores 2, item 1 stores 3. A non-empty ChoiceText is what
            // marks a choice, so this has to run before the texts are cleared.
            if (!ChoiceText.empty()) Waiting->BranchStates[LastChoices.Indent] = item + 2;
            Waiting->WaitMessage = 0;
        }
        MessageText.clear();
        ChoiceText.clear();
        Waiting = nullptr;
    }

    // "<name>" expands to "Name"; "\v[n]" to the normal variable n.
    static std::string Expand(const std::string& text, const Game_EventRunner&) {
        std::string out = text;
        // The search restarts from the beginning because each replacement changes the length. It
        // ends because the inserted number cannot contain a new code. With variable 3 at 25, "HP
        // \v[3]" has at = 3 and end = 7, and becomes "HP 25".
        for (size_t at = out.find("\\v["); at != std::string::npos; at = out.find("\\v[")) {
            const size_t end = out.find(']', at);
            // An unclosed code stays in the text as written; without this exit the loop would find
            // the same position forever.
            if (end == std::string::npos) break;
            // The brackets must hold a plain number, as std::stoi throws on anything that does not
            // start with one. Nested codes are not supported.
            const int32_t n = std::stoi(out.substr(at + 3, end - at - 3));
            out.replace(at, end - at + 1, std::to_string(ReadVariableInt(2000000 + n)));
        }
        return out;
    }
    static Game_InterpreterMessages Record() {
        Game_InterpreterMessages messages = IdleInterpreterMessages;
        // Open windows are judged by their text alone, so a message or choice with an empty text
        // does not count as busy.
        messages.WindowsBusy = [] { return !Current->MessageText.empty() || !Current->ChoiceText.empty(); };
        messages.ShowMessage = [](Game_EventRunner& runner, const std::string& text) {
            Current->MessageText = text;
            Current->Waiting = &runner;
        };
        messages.ShowChoices = [](Game_EventRunner& runner, const Game_ChoiceSetup& setup) {
            // The setup is copied, so Close can still read its Indent after the caller's object is
            // gone.
            Current->LastChoices = setup;
            Current->ChoiceText = setup.Text;
            Current->Waiting = &runner;
            ++Current->ChoicesShown;
        };
        // Only the text goes; Waiting stays set, and a later Close then releases the runner
        // without storing a branch state.
        messages.ClearChoiceText = [] { Current->ChoiceText.clear(); };
        messages.SetMessageClosesByItself = [](bool closes) { Current->MessageClosesByItself = closes; };
        messages.SetChoiceClosesByItself = [](bool closes) { Current->ChoiceClosesByItself = closes; };
        messages.SetChoiceAttach = [](uint8_t first, uint8_t second) {
            Current->Attach[0] = first;
            Current->Attach[1] = second;
        };
        messages.ExpandEscapeCodes = Expand;
        messages.ExpandMessageText = Expand;
        messages.ExpandFileName = [](const std::string& text, const Game_EventRunner& runner, int32_t) {
            return Expand(text, runner);
        };
        return messages;
    }
};

class InterpFakeInput {
public:
    static inline InterpFakeInput* Current = nullptr;
    // Handed out by reference, so a change made between two frames is seen by the next read
    // without reinstalling the record.
    Game_InputReading Input;
    int32_t PressedKey = 0;
    int32_t PressedPad = 0;
    std::vector<Game_TouchPoint> Touches;
    std::vector<std::string> Log;
    std::map<int32_t, int32_t> FieldStates;
    std::map<int32_t, std::string> FieldTexts;

    static void Note(const std::string& line) { Current->Log.push_back(line); }
    static Game_InterpreterInput Record() {
        Game_InterpreterInput input = IdleInterpreterInput;
        input.Reading = []() -> const Game_InputReading& { return Current->Input; };
        input.GetPressedKeyCode = [](bool reset, bool waiting, int32_t* last, int32_t) {
            // A reset notes the key held right now as already seen and reports nothing, so a key
            // pressed before the wait began does not end it.
            if (reset) {
                *last = Current->PressedKey;
                return 0;
            }
            // While waiting, an unchanged key reports 0. With key 30 held at the reset, reads give
            // 0; a read after its release sets *last to 0, and pressing 30 again then returns 30.
            if (waiting && Current->PressedKey == *last) return 0;
            *last = Current->PressedKey;
            return Current->PressedKey;
        };
        // The reset argument is ignored here: a changed code is returned at once, and only waiting
        // holds back an unchanged one.
        input.GetPressedPadCode = [](bool, bool waiting, int32_t* last, int32_t) {
            if (waiting && Current->PressedPad == *last) return 0;
            *last = Current->PressedPad;
            return Current->PressedPad;
        };
        input.TouchCount = [] { return int32_t(Current->Touches.size()); };
        input.TouchPoint = [](int32_t index, Game_TouchPoint* point) {
            *point = Current->Touches.at(size_t(index));
            return true;
        };
        // The force and enable calls below only add a line to Log, in call order. They change
        // neither Input nor the pressed codes, so tests compare the log.
        input.SetForcedInputPending = [] { Note("pending"); };
        input.ForceBasicKey = [](int32_t slot) { Note("basic " + std::to_string(slot)); };
        input.ForceKeyCode = [](int32_t key) { Note("key " + std::to_string(key)); };
        input.ForceMouseButton = [](int32_t slot) { Note("mouse " + std::to_string(slot)); };
        input.ForceMousePosition = [](int32_t x, int32_t y) {
            Note("position " + std::to_string(x) + " " + std::to_string(y));
        };
        input.ForceWheel = [](int32_t value) { Note("wheel " + std::to_string(value)); };
        input.SetBasicKeyEnables = [](int32_t slot, bool a, bool b) {
            // The two flags are written as digits with no space between them: slot 3 with true and
            // false gives "enable 3 10".
            Note("enable " + std::to_string(slot) + " " + std::to_string(a) + std::to_string(b));
        };
        input.SetKeyCodeEnable = [](int32_t key, bool enable) {
            Note("keyenable " + std::to_string(key) + " " + std::to_string(enable));
        };
        input.SetMouseEnable = [](bool enable) { Note("mouseenable " + std::to_string(enable)); };
        input.SetDeviceEnable = [](bool enable) { Note("deviceenable " + std::to_string(enable)); };
        // operator[] makes a missing handle read as 0, and as an empty text in KeyInputText, so a
        // test fills in only the handles it cares about.
        input.KeyInputState = [](int32_t handle) { return Current->FieldStates[handle]; };
        input.KeyInputText = [](int32_t handle) { return Current->FieldTexts[handle]; };
        // The field's state and text remain readable after the delete, which is only logged.
        input.DeleteKeyInput = [](int32_t handle) { Note("delete " + std::to_string(handle)); };
        return input;
    }
};

class InterpFakeHost {
public:
    static inline InterpFakeHost* Current = nullptr;
    bool LogOpen = false;
    std::string DebugText;
    std::vector<std::string> Titles;
    // Does not advance by itself; a test sets it to make the interpreter see a frame that has
    // taken long.
    int64_t ElapsedMicroseconds = 0;
    int32_t Shutdowns = 0;
    int32_t ReloadReason = 0;

    static Game_InterpreterHost Record() {
        Game_InterpreterHost host = IdleInterpreterHost;
        host.FrameElapsedMicroseconds = [] { return Current->ElapsedMicroseconds; };
        host.DebugLogOpen = [] { return Current->LogOpen; };
        host.AppendDebugText = [](const std::string& text) { Current->DebugText += text; };
        host.ClearDebugText = [] { Current->DebugText.clear(); };
        host.SetWindowTitle = [](const std::string& title) { Current->Titles.push_back(title); };
        host.SetReloadReason = [](int32_t reason) { Current->ReloadReason = reason; };
        // Counted instead of carried out, so the test process lives on and can check that a
        // shutdown was asked for.
        host.ShutdownGame = [] { ++Current->Shutdowns; };
        return host;
    }
};

class InterpreterTestGame : public ::testing::Test {
public:
    // Static because the error hook captures nothing and has to reach the list without a fixture
    // object. The list outlives each test, so SetUp clears it.
    static std::vector<InterpError>& Errors() {
        static std::vector<InterpError> errors;
        return errors;
    }
    static std::vector<std::string>& Trace() {
        static std::vector<std::string> trace;
        return trace;
    }
    // Number of the frame being run, raised by RunFrames and put in front of each recorded step.
    static int32_t& TraceFrame() {
        static int32_t frame = 0;
        return frame;
    }

    // Common-event records from the text form.
    static std::vector<Game_CommonEventRecord> CommonRecords(const std::vector<InterpCommon>& commons) {
        std::ostringstream text;
        text << "common " << commons.size() << "\n";
        for (const InterpCommon& common : commons) {
            text << "    name " << GameDataWriter::EscapeText(common.Name) << "\n";
            text << "    trigger " << common.Trigger << "\n";
            text << "    variable " << common.Variable << "\n";
            text << "    value " << common.Value << "\n";
            text << InterpCommandsText(common.Lines, "    ");
            text << "    intB " << common.ReturnSlot << "\n";
        }
        std::vector<Game_CommonEventRecord> records;
        std::string error;
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so fit
        // only void functions. On failure the message shows the whole generated text.
        EXPECT_TRUE(GameDataWriter::CommonEventsFromText(text.str(), &records, &error)) << error << "\n" << text.str();
        return records;
    }

    // Common events in the text form, read by the common-event reader.
    static void LoadCommons(const std::vector<InterpCommon>& commons) {
        GameDataWriter::FileOptions options;
        // The records go through file bytes and back, so the tests run on what the reader makes of
        // a file and not on hand-built records.
        const std::vector<uint8_t> file = GameDataWriter::WriteCommonEventFile(CommonRecords(commons), options);
        // A failed ASSERT leaves only this function; the caller carries on with the failure
        // recorded.
        ASSERT_EQ(ReadCommonEventBytes(file.data(), file.size(), "CommonEvent.dat"), 1);
    }

    // A database in the text form, read by the database reader.
    static void LoadDatabase(Game_Database* database, int32_t kind, const std::string& text) {
        Game_Database parsed;
        int32_t version = 0;
        std::string error;
        ASSERT_TRUE(GameDataWriter::DatabaseFromText(text, &parsed, &version, &error)) << error << "\n" << text;
        GameDataWriter::FileOptions options;
        // Both files come from the same parsed database and carry the same version, so they agree
        // with each other when they are read together.
        const std::vector<uint8_t> dat = GameDataWriter::WriteDatabaseDat(parsed, options, uint8_t(version));
        const std::vector<uint8_t> project = GameDataWriter::WriteDatabaseProject(parsed, options, uint8_t(version));
        *database = Game_Database();
        // Set after the reset, which would wipe it, and before the load.
        database->kind = kind;
        ASSERT_EQ(LoadDatabaseBytes(database, "Database", dat.data(), dat.size(), project.data(), project.size()), 1);
    }

    // System database: 24 types; type 14 gives 100 normal variables, type
    // 15 ten spare variables.
    static std::string SystemDatabaseText() {
        std::ostringstream text;
        text << "version 194\ntable 24\n";
        for (int32_t t = 0; t < 24; ++t) {
            // These counts decide the size of the variable store, so a test that needs a higher
            // variable index has to raise them here.
            const int32_t entries = t == 14 ? 100 : (t == 15 ? 10 : 1);
            text << "    fields\n    entry " << entries << "\n";
            for (int32_t e = 0; e < entries; ++e) text << "      texts 0\n";
        }
        // Must equal the count on the "table" line, since each type has one part in either
        // section.
        text << "type 24\n";
        for (int32_t t = 0; t < 24; ++t) text << "    name Sys" << t << "\n";
        return text.str();
    }

    // User database: type 0 "Items" (fields "Price" int, "Weight" int,
    // "Label" text; entries "Herb", "Sword", "Shield"), type 1 "Empty".
    static std::string UserDatabaseText() {
        // Fields 1000 and 1001 take their values from "ints" and field 2000 from "texts": Herb has
        // Price 10, Weight 1 and Label "herb". The defaults line has one number for each field,
        // the text field included.
        return "version 194\n"
               "table 2\n"
               "  fields 1000 1001 2000\n  entry 3\n"
               "    ints 10 1\n    texts 1\n      - herb\n"
               "    ints 200 8\n    texts 1\n      - sword\n"
               "    ints 150 6\n    texts 1\n      - shield\n"
               "  fields 1000\n  entry 1\n    ints 0\n    texts 0\n"
               "type 2\n"
               "  name Items\n  fieldNames 3\n    - Price\n    - Weight\n    - Label\n"
               "  dataNames 3\n    - Herb\n    - Sword\n    - Shield\n  defaults 7 3 0\n"
               "  name Empty\n  fieldNames 1\n    - Value\n  dataNames 1\n    - Only\n  defaults 5\n";
    }

    // The changeable database: type 0 with two int fields, two entries.
    static std::string ChangeableDatabaseText() {
        // Entry A has Level 1 and Life 2, entry B has 3 and 4. The defaults differ from all four,
        // so a reset to defaults shows up in a test.
        return "version 194\n"
               "table 1\n"
               "  fields 1000 1001\n  entry 2\n"
               "    ints 1 2\n    texts 0\n    ints 3 4\n    texts 0\n"
               "type 1\n"
               "  name Party\n  fieldNames 2\n    - Level\n    - Life\n  dataNames 2\n    - A\n    - B\n"
               "  defaults 9 9\n";
    }

    // Called by the test itself, as SetUp loads no data. The order counts: the name index needs
    // the loaded databases, and the variable store is sized from the data, so it follows all the
    // loads. The shape change is announced last, once the new storage stands.
    static void LoadGame(const std::vector<InterpCommon>& commons) {
        LoadDatabase(&SystemDatabase, DATABASE_KIND_SYSTEM, SystemDatabaseText());
        LoadDatabase(&UserDatabase, DATABASE_KIND_USER, UserDatabaseText());
        LoadDatabase(&ChangeableDatabase, DATABASE_KIND_CHANGEABLE, ChangeableDatabaseText());
        BuildDatabaseNameIndex();
        LoadCommons(commons);
        InitVariableStore();
        RegisterVariableCommandHandlers();
        NoteStorageShapeChanged();
    }

    // A command list of a map-event page, read like the common events.
    static std::vector<Game_EventCommand> Commands(const std::vector<std::string>& lines) {
        // The reader fills the global list, so the list is saved, overwritten with a single event
        // holding these lines, and put back. Do not hold pointers into CommonEventList across this
        // call.
        const std::vector<Game_CommonEventRecord> kept = CommonEventList;
        LoadCommons({{lines}});
        std::vector<Game_EventCommand> commands = CommonEventList[0].Commands;
        CommonEventList = kept;
        return commands;
    }

    // Index 5 means variable number 2000005.
    static int32_t Var(int32_t index) { return ReadVariableInt(2000000 + index); }
    static void SetVar(int32_t index, int32_t value) { WriteVariableInt(2000000 + index, value); }

    // Runs frames of the runner as the frame loop does: the step count
    // starts at 0 each frame.
    void RunFrames(Game_EventRunner& runner, int32_t frames) {
        for (int32_t f = 0; f < frames; ++f) {
            // Raised before the frame runs, so the first frame is 1. The count goes on over
            // several RunFrames calls in one test.
            ++TraceFrame();
            RuntimeState.FrameStepCount = 0;
            RunEventRunnerFrame(runner);
        }
    }

    // A runner on common event `index`, as a parallel holder starts it.
    static void StartOnCommon(Game_EventRunner& runner, int32_t index) {
        InitEventRunner(runner);
        // The -1 stands where an event id would go, as this job belongs to no map event. The index
        // is passed twice: once to find the command list, once as the common id that the runner
        // carries.
        StartRunnerJob(runner, Game_CommandListRef::Common(index), -1, index);
    }

    // gtest builds a new fixture for each test, so these fakes start at their defaults without
    // being cleared in SetUp.
    InterpFakeMap Map;
    InterpFakeMessages Messages;
    InterpFakeInput Input;
    InterpFakeHost Host;

protected:
    void SetUp() override {
        Errors().clear();
        Trace().clear();
        TraceFrame() = 0;
        // Installed before a test can load anything, so errors raised while loading are recorded
        // as well.
        FailureHooks.ShowErrorWindow = [](const char* a, const char* b, const char* c) {
            Errors().push_back({a, b, c});
        };
        // Comes before the hooks and fakes are assigned, so that theirs are the last assignments
        // and stay in force.
        InstallDataLinks();
        // A constant that matches the default MapId of the fake map; changing Map.MapId in a test
        // does not change this answer.
        VariableAccessHooks.ActiveMapNumber = [] { return 1; };
        InterpFakeMap::Current = &Map;
        InterpFakeMessages::Current = &Messages;
        InterpFakeInput::Current = &Input;
        InterpFakeHost::Current = &Host;
        InterpreterMap = InterpFakeMap::Record();
        InterpreterMessages = InterpFakeMessages::Record();
        InterpreterInput = InterpFakeInput::Record();
        InterpreterHost = InterpFakeHost::Record();
        InitRuntimeState(RuntimeState);
        // Has to follow InitRuntimeState, which sets up the whole state.
        RuntimeState.SceneState = SCENE_STATE_PLAY;
        CurrentEventId = -1;
        CurrentCommonId = -1;
        CurrentLine = 0;
        EventStopFlag = false;
        DatabaseErrorFlag = 0;
        VariableWatchSet.clear();
        PictureWatchSet.clear();
        TestPlayFlag = 0;
        FrameStep = 1;
        BasicInfo = Game_BasicInfo();
    }

    void TearDown() override {
        // Test bodies usually keep their runners as locals, which are gone by the time TearDown
        // runs, so this pointer must not survive.
        RuntimeState.CurrentRunner = nullptr;
        // The fakes are destroyed with the fixture right after TearDown; a record still installed
        // would reach a dead object through Current.
        InstallIdleLinks();
        FailureHooks = DefaultFailureHooks;
        // Leaves one empty record instead of an empty list, so index 0 stays valid.
        CommonEventList.assign(1, Game_CommonEventRecord());
        SystemDatabase = Game_Database();
        UserDatabase = Game_Database();
        ChangeableDatabase = Game_Database();
        VariableStore = Game_VariableStore();
        TestPlayFlag = 0;
    }

    // Step recording is opt-in. Call it from the test body or after the base SetUp, which replaces
    // the whole InterpreterHost and would drop the hook.
    static void RecordSteps() {
        InterpreterHost.StepTrace = [](const Game_EventRunner& runner, int32_t line, int32_t code) {
            Trace().push_back(std::to_string(TraceFrame()) + " " + std::to_string(runner.EventId) + "/" +
                              std::to_string(runner.CommonId) + "/" + std::to_string(runner.CallDepth) + " " +
                              std::to_string(line) + " " + std::to_string(code));
        };
    }
};

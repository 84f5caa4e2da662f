// The game's own variables and the encoded variable identifier.
//
// Every value an event command reads or writes is named by one signed 32-bit
// number whose range selects what it designates: a literal, a self variable of
// a map event or a common event, a normal or spare variable, a string
// variable, a random number, a system variable or string, a field of a map
// character, or a database cell. The store holds the kinds that belong to no
// other record; the others are reached through the identifier.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct Game_Database;
struct Game_SaveBuffer;
template <typename Record>
struct Game_SaveField;
struct Game_SystemState;
struct Game_EventRunner;
class Game_Character;

// Identifier ranges (inclusive lower bounds; each range ends below the next).
enum : int32_t {
    VARIABLE_ID_LITERAL_END = 1000000,
    VARIABLE_ID_MAP_SELF = 1000000,
    VARIABLE_ID_THIS_MAP_SELF = 1100000,
    VARIABLE_ID_THIS_MAP_SELF_END = 1200000,
    VARIABLE_ID_MAP_SELF_END = 1500000,
    VARIABLE_ID_OLD_COMMON_SELF = 1500000,
    VARIABLE_ID_OLD_COMMON_SELF_END = 1600000,
    VARIABLE_ID_THIS_COMMON_SELF = 1600000,
    VARIABLE_ID_THIS_COMMON_SELF_END = 1700000,
    VARIABLE_ID_BANK = 2000000,
    VARIABLE_ID_BANK_END = 3000000,
    VARIABLE_ID_STRING = 3000000,
    VARIABLE_ID_STRING_END = 4000000,
    VARIABLE_ID_RANDOM = 8000000,
    VARIABLE_ID_RANDOM_END = 9000000,
    VARIABLE_ID_SYSTEM = 9000000,
    VARIABLE_ID_SYSTEM_END = 9100000,
    VARIABLE_ID_EVENT_FIELD = 9100000,
    VARIABLE_ID_EVENT_FIELD_END = 9180000,
    VARIABLE_ID_MEMBER_FIELD = 9180000,
    VARIABLE_ID_MEMBER_FIELD_END = 9190000,
    VARIABLE_ID_THIS_EVENT_FIELD = 9190000,
    VARIABLE_ID_THIS_EVENT_FIELD_END = 9200000,
    VARIABLE_ID_SYSTEM_STRING = 9900000,
    VARIABLE_ID_SYSTEM_STRING_END = 10000000,
    VARIABLE_ID_COMMON_SELF = 15000000,
    VARIABLE_ID_COMMON_SELF_END = 16000000,
    VARIABLE_ID_USER_DATABASE = 1000000000,
    VARIABLE_ID_CHANGEABLE_DATABASE = 1100000000,
    VARIABLE_ID_UNUSED_DATABASE = 1200000000,
    VARIABLE_ID_SYSTEM_DATABASE = 1300000000,
    VARIABLE_ID_SYSTEM_DATABASE_END = 1400000000,
};

constexpr int32_t VARIABLE_BANK_COUNT = 10;
// System-database type that sizes bank 0; banks 1-9 follow in order.
constexpr int32_t VARIABLE_BANK_FIRST_TYPE = 14;
// Fewer system-database types than this leave every bank empty.
constexpr int32_t VARIABLE_BANK_MIN_TYPES = 16;
constexpr int32_t COMMON_SELF_INTEGER_COUNT = 100;
constexpr int32_t COMMON_SELF_STRING_FIRST = 5;
constexpr int32_t COMMON_SELF_STRING_COUNT = 5;
inline bool IsCommonSelfTextSlot(int32_t slot) {
    return slot >= COMMON_SELF_STRING_FIRST && slot < COMMON_SELF_STRING_FIRST + COMMON_SELF_STRING_COUNT;
}

// True for an identifier from `first` up to before `end`.
inline bool IdentifierInRange(int32_t identifier, int32_t first, int32_t end) {
    return identifier >= first && identifier < end;
}

// Self variables are named for common events below this number only.
constexpr int32_t COMMON_SELF_EVENT_LIMIT = (VARIABLE_ID_COMMON_SELF_END - VARIABLE_ID_COMMON_SELF) / COMMON_SELF_INTEGER_COUNT;
// What a text read gives for an identifier that designates no text.
inline constexpr const char* VARIABLE_ERROR_TEXT = "<<ERROR>>";

struct Game_VariableStore {
    // The system state that system variables and strings read and write; the
    // global store names the global one, a saved game's store its own.
    Game_SystemState* SystemState = nullptr;
    // Map whose self variables the next access uses; -1 = the current map.
    int32_t MapNumberOverride = -1;
    // [map][event][slot]; grows on write.
    std::vector<std::vector<std::vector<int32_t>>> MapSelfVariables;
    // Bank 0 the normal variables, banks 1-9 spare variables 1-9.
    std::vector<std::vector<int32_t>> VariableBanks;
    std::vector<std::string> StringVariables;
    // [common event][slot 0-99]; slots 5-9 are texts, kept in CommonSelfStrings.
    std::vector<std::vector<int32_t>> CommonSelfIntegers;
    std::vector<std::vector<std::string>> CommonSelfStrings;
    // The game random seed a saved game carries beside its variables (the
    // running game's seed lives in GameRandom).
    int32_t SavedSeed = 0;
};

extern Game_VariableStore VariableStore;

// The store the reads and writes by identifier use (and whose system state
// the system variables are): the running game's, or a saved game's while a
// value of a save file is read or written.
extern Game_VariableStore* AccessedSavedStore;
inline Game_VariableStore& AccessedVariableStore() {
    return AccessedSavedStore != nullptr ? *AccessedSavedStore : VariableStore;
}
// Makes a saved game's store the accessed one while the scope lives.
class Game_AccessedStoreScope {
public:
    explicit Game_AccessedStoreScope(Game_VariableStore& store);
    ~Game_AccessedStoreScope();
    Game_AccessedStoreScope(const Game_AccessedStoreScope&) = delete;
    Game_AccessedStoreScope& operator=(const Game_AccessedStoreScope&) = delete;

private:
    Game_VariableStore* previous_;
};

// The store in save files (VariableStoreSave.cpp): the saved seed, the map
// self variables, the ten banks, the string variables and the common-event
// self variables, with the formats that have them.
extern const std::span<const Game_SaveField<Game_VariableStore>> VariableStoreSaveFields;
// Writes (or, in the counting pass, counts) the store's save part; true.
bool WriteVariableStoreToSave(Game_SaveBuffer& save, const Game_VariableStore& store);
// Reads the part of the save's format into the store. `restoreSeed` (a load
// into the running game) gives the saved seed to the game's random source.
// False when the bytes run out or a count is out of its range (the buffer's
// overrun flag is then set); what was read stays.
bool ReadVariableStoreFromSave(Game_SaveBuffer& save, Game_VariableStore& store, bool restoreSeed);

// Empties the global store, names the global system state, then sizes it;
// fills the dispatcher's slots of the variable, string and database
// commands.
void InitVariableStore();
// Empties the store and sizes it from the common events and the system
// database's types 14-23 (one bank each; a missing type gives an empty bank).
void ResizeVariableStore(Game_VariableStore& store = VariableStore);

// Makes room for the self variables of common events first to end - 1 (a
// list of 100 numbers and one of 5 texts each), for common events appended
// to the list. Lists the store already holds for those numbers (a loaded
// save keeps the lists of every common event it was saved with) keep their
// values.
void AddCommonSelfVariables(int32_t first, int32_t end, Game_VariableStore& store = VariableStore);

// The int32 cell that holds the identifier's value, or null when the value
// lives nowhere fixed. commonIndex is the common event whose list is being
// prepared (negative: none).
int32_t* GetVariableIntAddress(int32_t identifier, int32_t commonIndex);
// True when the identifier designates a number, false for a text.
bool IsNumericVariableId(int32_t identifier);

// What the identifiers reach on the map: the active map's number and its
// characters. The game's start-up fills every entry
// (startup/InterpreterLinks.cpp); tests install fakes; the idle record has
// no map.
struct Game_VariableAccessHooks {
    // -1 while no map is active.
    int32_t (*ActiveMapNumber)();
    // The map event with that number on the active map, or null.
    Game_Character* (*FindMapEvent)(int32_t eventId);
    // 0 the player, m >= 1 party member m; null beyond the party.
    Game_Character* (*FindPartyMember)(int32_t member);
    // Integer fields 0-8 of a character (cell, half cell, height, shadow,
    // direction, pixel offsets); field 9 reads 0.
    int32_t (*ReadCharacterField)(Game_Character* character, int32_t field);
    // `number` is the event id, or the member (0 the player).
    void (*WriteCharacterField)(Game_Character* character, bool isMapEvent, int32_t number, int32_t field, int32_t value);
    std::string (*ReadGraphicName)(Game_Character* character);
    void (*WriteGraphicName)(Game_Character* character, const std::string& name);
};
extern Game_VariableAccessHooks VariableAccessHooks;
extern const Game_VariableAccessHooks IdleVariableAccessHooks;

// Reading and writing whatever an identifier designates. changeableDatabase,
// when given, replaces the global changeable database for the changeable
// cells and nothing else. Refusals are shown in the error window; reads then
// give 0, -1 or "<<ERROR>>", writes change nothing.
int32_t ReadVariableInt(int32_t identifier, Game_Database* changeableDatabase = nullptr);
std::string ReadVariableString(int32_t identifier, Game_Database* changeableDatabase = nullptr);
void WriteVariableInt(int32_t identifier, int32_t value, Game_Database* changeableDatabase = nullptr);
void WriteVariableString(int32_t identifier, const std::string& text, Game_Database* changeableDatabase = nullptr);

// System variables (identifier 9000000 + n) and system strings (9900000 + n).
int32_t ReadSystemVariable(int32_t number);
void WriteSystemVariable(int32_t number, int32_t value);
std::string ReadSystemString(int32_t number);
void WriteSystemString(int32_t number, const std::string& text);

// A command argument as a runner reads it: a literal below 1000000 is itself;
// the this-event and this-common ranges are made absolute for the runner's
// event and common event; the runner's map names the map self variables.
int32_t ResolveIntArgument(const Game_EventRunner& runner, int32_t argument);
std::string ResolveStringArgument(const Game_EventRunner& runner, int32_t argument);
// Writes as a runner does: the same mapping, the variable-watch log of test
// play (before the write; a number becomes text only when it is logged, as
// integer writes are the hot path), then the write with the runner's map.
// A this-event self variable in a runner without a map event is refused
// with a message.
void WriteVariableIntWatched(Game_EventRunner& runner, int32_t identifier, int32_t value);
void WriteVariableStringWatched(Game_EventRunner& runner, int32_t identifier, const std::string& text);

// The absolute identifier a runner's argument names (the this-event and
// this-common ranges mapped; a this-event range in a runner without a map
// event, or a mapping that leaves its range, names nothing). The text side
// does not map the this-event self variables.
int32_t MapRunnerIdentifier(const Game_EventRunner& runner, int32_t argument, bool forText);

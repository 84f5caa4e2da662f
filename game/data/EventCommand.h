// Event commands (one script line each), move routes and event pages, as the
// map and common-event files store them, and the test of a page's start
// conditions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Game_DataFileCursor;
struct Game_SaveBuffer;
class Game_SaveTextIo;

constexpr int32_t MOVE_ROUTE_MAX_COMMANDS = 65536;
// Counts stored in one byte: a move command's arguments (unsigned), an event
// command's arguments and texts (signed, so a count above 127 reads as
// negative and is refused).
constexpr int32_t MOVE_COMMAND_MAX_ARGUMENTS = 255;
constexpr int32_t EVENT_COMMAND_MAX_ITEMS = 127;
// A saved move command's text, so that its length byte holds the zero too.
constexpr int32_t MOVE_COMMAND_SAVED_TEXT_BYTES = 254;
constexpr int32_t EVENT_PAGE_GRAPHIC_BYTES = 512;
constexpr int32_t EVENT_PAGE_CONDITIONS = 4;
constexpr int32_t EVENT_SCRIPT_END_CODE = -1;
// A new page's extra bytes: this many zeros.
constexpr size_t EVENT_PAGE_NEW_EXTRA_BYTES = 3;

struct Game_MoveCommand {
    uint8_t Code = 0;
    std::vector<int32_t> Arguments;
    std::string Text;  // bytes as stored, not converted
    bool operator==(const Game_MoveCommand&) const = default;
};

struct Game_MoveRoute {
    // 0 move type, 1 frequency, 2 speed, 3 another frequency, 4 option bits,
    // 5 a further option.
    uint8_t Options[6] = {0, 3, 3, 3, 3, 2};
    std::vector<Game_MoveCommand> Commands;
    bool operator==(const Game_MoveRoute&) const = default;
};

struct Game_CommandRow;

// What the interpreter works out about a command the first time it runs it
// (its row of the command table, where its loop starts, the cells of its
// operands), kept with the command so that later runs skip that work. It is
// not part of the command's value: a copy starts empty (so a command copied
// to another place in another list finds everything again) and comparisons
// ignore it.
struct Game_CommandRunCache {
    const Game_CommandRow* Row = nullptr;
    int32_t RowCode = 0;  // the code Row was found for
    int32_t LoopFromLine = -1;  // the line LoopStartLine was found from
    int32_t LoopStartLine = -1;
    uint32_t OperandGeneration = 0;  // 0: no operand cells kept
    uint8_t OperandForm = 0;  // which form of the command found the cells
    int32_t OperandArguments[5] = {};  // the arguments the cells were found for
    int32_t* Target = nullptr;
    int32_t* Cell = nullptr;  // a database cell the operands led to
    int32_t CellEntry = -1;  // the entry Cell was found for (ordinary form)
    const int32_t* Left = nullptr;
    const int32_t* Right = nullptr;
    int32_t LeftLiteral = 0;
    int32_t RightLiteral = 0;

    Game_CommandRunCache() = default;
    Game_CommandRunCache(const Game_CommandRunCache&) noexcept {}
    Game_CommandRunCache& operator=(const Game_CommandRunCache&) noexcept {
        Row = nullptr;
        LoopFromLine = -1;
        OperandGeneration = 0;
        return *this;
    }
    bool operator==(const Game_CommandRunCache&) const { return true; }
};

struct Game_EventCommand {
    std::vector<int32_t> Arguments{0};  // entry 0 is the command code
    uint8_t Indent = 0;
    std::vector<std::string> Texts;
    std::vector<std::u16string> WideTexts;
    std::vector<Game_MoveRoute> Route;  // none or one
    std::vector<int32_t> JumpTargets;
    std::vector<int32_t> OperandReferences;
    mutable Game_CommandRunCache Run;
    bool operator==(const Game_EventCommand&) const = default;
};

struct Game_EventPage {
    int32_t TileGraphic = -1;
    std::string GraphicFile;
    std::u16string GraphicFileWide;
    uint8_t Direction = 2;
    uint8_t Pattern = 1;
    uint8_t Opacity = 255;
    uint8_t Drawing = 0;
    uint8_t Trigger = 0;
    uint8_t ConditionOperators[EVENT_PAGE_CONDITIONS] = {32, 32, 32, 32};
    int32_t ConditionLeft[EVENT_PAGE_CONDITIONS] = {};
    int32_t ConditionRight[EVENT_PAGE_CONDITIONS] = {};
    Game_MoveRoute Route;
    int32_t StoredCommandCount = 0;
    // One default command, made in place (a braced list would copy it).
    std::vector<Game_EventCommand> Commands = std::vector<Game_EventCommand>(1);
    std::vector<uint8_t> ExtraBytes = std::vector<uint8_t>(EVENT_PAGE_NEW_EXTRA_BYTES, 0);
    bool operator==(const Game_EventPage&) const = default;
};

// Readers over the data-file cursor. False when the record is malformed (a
// count out of range, a field past the end); the cursor is then failed too,
// so the file reader that called fails as a whole.
bool ReadMoveCommand(Game_DataFileCursor& cursor, Game_MoveCommand* command);
bool ReadMoveRoute(Game_DataFileCursor& cursor, Game_MoveRoute* route);
// The same from a save file: false when a read would pass the buffer's size
// or the route's count is out of range; the buffer's overrun flag is then
// set, so the loader refuses the file.
bool ReadMoveCommand(Game_SaveBuffer& save, Game_MoveCommand* command);
bool ReadMoveRoute(Game_SaveBuffer& save, Game_MoveRoute* route);
// Appends a route in the same layout (in the counting pass only the position
// moves). Over 65536 commands, 255 arguments or a 254-byte text, the rest is
// left out so the save reads back.
void WriteMoveRouteToSave(Game_SaveBuffer& save, const Game_MoveRoute& route);
// The route's readable text, as a save file's dump shows it.
void DescribeMoveRouteText(Game_SaveTextIo& io, Game_MoveRoute& route);
bool ReadEventCommand(Game_DataFileCursor& cursor, Game_EventCommand* command);
// Exactly `count` commands (a count the cursor was checked to hold), read
// over the commands the list already holds to reuse their storage.
bool ReadEventCommandList(Game_DataFileCursor& cursor, std::vector<Game_EventCommand>* commands, int32_t count);
bool ReadEventPage(Game_DataFileCursor& cursor, Game_EventPage* page);

// Whether the page's enabled start conditions hold for map event eventId.
bool TestEventPageConditions(const Game_EventPage& page, int32_t eventId);

// The comparison of two values in conditions, by operator: 0 left > right,
// 1 >=, 2 ==, 3 <=, 4 <, 5 !=, 6 a bit test; 7 and above never hold. The two
// forms differ in the bit test only. The numeric condition command (and its
// pre-compiled forms) tests (left AND right) == right; a page's start
// condition tests (left AND right) == the right operand as stored, which for
// a variable is its identifier, not its value (a common event's start
// condition has a number there, so both forms agree for it).
enum class Game_ComparisonForm : uint8_t { Branch, PageCondition };
// `storedRight` is read by the page-condition form only.
bool CompareValues(Game_ComparisonForm form, int32_t op, int32_t left, int32_t right, int32_t storedRight = 0);

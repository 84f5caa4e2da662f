#include "data/EventCommand.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "data/DataFile.h"
#include "data/DataHooks.h"
#include "data/SaveBuffer.h"
#include "data/SaveFields.h"

namespace {

// Stored order of the six option bytes.
constexpr int RouteOptionOrder[6] = {1, 2, 3, 0, 4, 5};

// A signed count byte, 0 to EVENT_COMMAND_MAX_ITEMS.
bool ReadSignedCount(Game_DataFileCursor& cursor, int32_t* count) {
    *count = int8_t(cursor.ReadByte());
    if (*count < 0 || *count > EVENT_COMMAND_MAX_ITEMS) cursor.Failed = true;
    return !cursor.Failed;
}

int32_t SelfVariable(int32_t identifier, int32_t eventId, int32_t low, int32_t high) {
    // Unsigned arithmetic: a huge event id wraps instead of overflowing.
    const uint32_t self = 10u * uint32_t(eventId);
    if (identifier >= low && identifier <= high) identifier = int32_t(1000000u + self + uint32_t(identifier % 10));
    if (identifier >= 9190000 && identifier <= 9199999) identifier = int32_t(9100000u + self + uint32_t(identifier % 10));
    return identifier;
}

// A read that cannot go on: the cursor's failed flag, the save buffer's
// overrun flag.
void MarkDamaged(Game_DataFileCursor& cursor) { cursor.Failed = true; }
void MarkDamaged(Game_SaveBuffer& save) { save.Overrun = true; }

// Data files and save files store move routes alike; the cursor and the save
// buffer give the same bounded read steps.
template <typename Source>
bool ReadMoveCommandFrom(Source& cursor, Game_MoveCommand* command) {
    command->Code = cursor.ReadByte();
    const int32_t argumentCount = cursor.ReadByte();
    if (!cursor.CanHold(argumentCount, 4)) return false;
    command->Arguments.resize(size_t(argumentCount));
    cursor.ReadInt32Run(command->Arguments.data(), argumentCount);
    const int32_t textBytes = cursor.ReadByte();
    char text[UINT8_MAX];
    if (!cursor.ReadBytes(reinterpret_cast<uint8_t*>(text), textBytes)) return false;
    command->Text.assign(text, strnlen(text, size_t(textBytes)));
    return true;
}

template <typename Source>
bool ReadMoveRouteFrom(Source& cursor, Game_MoveRoute* route) {
    for (int index : RouteOptionOrder) route->Options[index] = cursor.ReadByte();
    const int32_t count = cursor.ReadInt32();
    // Over the limit the rest of the file cannot be trusted to be aligned:
    // the whole read fails.
    if (count > MOVE_ROUTE_MAX_COMMANDS) MarkDamaged(cursor);
    // Each command takes at least three bytes.
    if (!cursor.CanHold(count, 3)) return false;
    route->Commands.assign(size_t(count), Game_MoveCommand());
    for (Game_MoveCommand& command : route->Commands) {
        if (!ReadMoveCommandFrom(cursor, &command)) return false;
    }
    return true;
}

void WriteMoveCommandToSave(Game_SaveBuffer& save, const Game_MoveCommand& command) {
    save.WriteByte(command.Code);
    // The counts are bytes: longer lists and texts are cut to fit.
    const size_t argumentCount = std::min(command.Arguments.size(), size_t(MOVE_COMMAND_MAX_ARGUMENTS));
    save.WriteByte(uint8_t(argumentCount));
    for (size_t i = 0; i < argumentCount; ++i) save.WriteInt32(command.Arguments[i]);
    const size_t textBytes = std::min(command.Text.size(), size_t(MOVE_COMMAND_SAVED_TEXT_BYTES));
    save.WriteByte(uint8_t(textBytes + 1));
    save.WriteBytes(command.Text.data(), int32_t(textBytes));
    save.WriteByte(0);
}

}  // namespace

bool ReadMoveCommand(Game_DataFileCursor& cursor, Game_MoveCommand* command) { return ReadMoveCommandFrom(cursor, command); }
bool ReadMoveCommand(Game_SaveBuffer& save, Game_MoveCommand* command) { return ReadMoveCommandFrom(save, command); }
bool ReadMoveRoute(Game_DataFileCursor& cursor, Game_MoveRoute* route) {
    // Nearly every page's route holds no commands: the option bytes and the
    // zero count are taken in one step when they lie whole before the end.
    constexpr int32_t HEAD_BYTES = 6 + 4;
    if (!cursor.Failed && cursor.Remaining() >= HEAD_BYTES) {
        const uint8_t* head = cursor.Data() + cursor.Position;
        if ((head[6] | head[7] | head[8] | head[9]) == 0) {
            for (int i = 0; i < 6; ++i) route->Options[RouteOptionOrder[i]] = head[i];
            route->Commands.clear();
            cursor.Position += HEAD_BYTES;
            return true;
        }
    }
    return ReadMoveRouteFrom(cursor, route);
}
bool ReadMoveRoute(Game_SaveBuffer& save, Game_MoveRoute* route) {
    // Most saved routes (every event's second one, most first ones) hold no
    // commands: the option bytes and the count in one step when they lie
    // whole before the end; anything else is read step by step.
    constexpr int32_t HEAD_BYTES = 6 + 4;
    const int32_t start = save.Position;
    if (const uint8_t* head = save.ReadStep(HEAD_BYTES, 4)) {
        const uint32_t count = uint32_t(head[6]) | uint32_t(head[7]) << 8 | uint32_t(head[8]) << 16 | uint32_t(head[9]) << 24;
        if (count == 0) {
            for (int i = 0; i < 6; ++i) route->Options[RouteOptionOrder[i]] = head[i];
            route->Commands.clear();
            return true;
        }
        save.Position = start;
    }
    return ReadMoveRouteFrom(save, route);
}

void WriteMoveRouteToSave(Game_SaveBuffer& save, const Game_MoveRoute& route) {
    for (int index : RouteOptionOrder) save.WriteByte(route.Options[index]);
    // Held to what the reader accepts, so the save stays readable.
    const size_t count = std::min(route.Commands.size(), size_t(MOVE_ROUTE_MAX_COMMANDS));
    save.WriteInt32(int32_t(count));
    for (size_t i = 0; i < count; ++i) WriteMoveCommandToSave(save, route.Commands[i]);
}

void DescribeMoveRouteText(Game_SaveTextIo& io, Game_MoveRoute& route) {
    std::vector<uint8_t> options(std::begin(route.Options), std::end(route.Options));
    DescribeSaveNumbers(io, "Options", options, std::size(route.Options));
    std::copy_n(options.begin(), std::min(options.size(), std::size(route.Options)), route.Options);
    DescribeSaveList(io, "Commands", route.Commands, MOVE_ROUTE_MAX_COMMANDS, [&](Game_MoveCommand& command) {
        DescribeSaveNumber(io, "Code", command.Code);
        DescribeSaveNumbers(io, "Arguments", command.Arguments, MOVE_COMMAND_MAX_ARGUMENTS);
        io.Text("Text", command.Text);
    });
}

namespace {

// A command holds a few arguments (one to five nearly always). At those sizes
// a copy of unknown length (a library call, or the compiler's string move)
// costs several times the copy itself; two fixed-size moves that may overlap
// cover any length up to twice theirs.
template <size_t Bytes>
void CopyOverlapping(uint8_t* to, const uint8_t* from, size_t bytes) {
    std::memcpy(to, from, Bytes);
    std::memcpy(to + bytes - Bytes, from + bytes - Bytes, Bytes);
}

// `count` int32 values, stored little-endian as the processor holds them.
void CopyFewValues(int32_t* values, const uint8_t* stored, int32_t count) {
    uint8_t* to = reinterpret_cast<uint8_t*>(values);
    const size_t bytes = size_t(count) * sizeof(int32_t);
    if (bytes == 0) return;
    if (bytes <= 8) CopyOverlapping<4>(to, stored, bytes);
    else if (bytes <= 16) CopyOverlapping<8>(to, stored, bytes);
    else if (bytes <= 32) CopyOverlapping<16>(to, stored, bytes);
    else if (bytes <= 64) CopyOverlapping<32>(to, stored, bytes);
    else std::memcpy(to, stored, bytes);
}

// The arguments at the stored count (checked to lie whole before the end).
// A command read over another of its kind has as many already: the resize,
// a call, is then skipped.
void ReadArguments(Game_DataFileCursor& cursor, std::vector<int32_t>* arguments, int32_t count) {
    if (arguments->size() != size_t(count)) arguments->resize(size_t(count));
    if constexpr (std::endian::native != std::endian::little) {
        cursor.ReadInt32Run(arguments->data(), count);
        return;
    }
    CopyFewValues(arguments->data(), cursor.Data() + cursor.Position, count);
    cursor.Position += count * int32_t(sizeof(int32_t));
}

}  // namespace

bool ReadEventCommand(Game_DataFileCursor& cursor, Game_EventCommand* command) {
    int32_t argumentCount = 0;
    if (!ReadSignedCount(cursor, &argumentCount) || !cursor.CanHold(argumentCount, 4)) return false;
    ReadArguments(cursor, &command->Arguments, argumentCount);
    command->Indent = cursor.ReadByte();
    int32_t textCount = 0;
    if (!ReadSignedCount(cursor, &textCount) || !cursor.CanHold(textCount, 4)) return false;
    command->Texts.resize(size_t(textCount));
    for (std::string& text : command->Texts) cursor.ReadTextInto(&text, INT32_MAX);
    // What the file does not hold is left as a new command has it.
    command->WideTexts.clear();
    command->JumpTargets.clear();
    command->OperandReferences.clear();
    command->Run = Game_CommandRunCache();
    if (int8_t(cursor.ReadByte()) < 1) {
        command->Route.clear();
    } else {
        command->Route.resize(1);
        if (!ReadMoveRoute(cursor, &command->Route[0])) return false;
    }
    return !cursor.Failed;
}

namespace {

// A command the list gains: its arguments are made at the stored count when
// the reader will take that count, so reading them allocates once; else
// they are a new command's.
Game_EventCommand NewStoredCommand(const Game_DataFileCursor& cursor) {
    if (cursor.Failed || cursor.Remaining() < 1) return Game_EventCommand();
    const int32_t count = int8_t(cursor.Data()[cursor.Position]);
    if (count < 0 || count > EVENT_COMMAND_MAX_ITEMS || int64_t(count) * 4 > cursor.Remaining() - 1) return Game_EventCommand();
    return Game_EventCommand{.Arguments = std::vector<int32_t>(size_t(count)), .Indent = 0, .Texts = {}, .WideTexts = {},
                             .Route = {}, .JumpTargets = {}, .OperandReferences = {}, .Run = {}};
}

}  // namespace

bool ReadEventCommandList(Game_DataFileCursor& cursor, std::vector<Game_EventCommand>* commands, int32_t count) {
    if (commands->size() > size_t(count)) commands->erase(commands->begin() + count, commands->end());
    commands->reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        if (size_t(i) == commands->size()) commands->push_back(NewStoredCommand(cursor));
        if (!ReadEventCommand(cursor, &(*commands)[size_t(i)])) return false;
    }
    return true;
}

bool ReadEventPage(Game_DataFileCursor& cursor, Game_EventPage* page) {
    cursor.Skip(1);
    page->TileGraphic = cursor.ReadInt32();
    cursor.ReadTextInto(&page->GraphicFile, EVENT_PAGE_GRAPHIC_BYTES);
    page->Direction = cursor.ReadByte();
    page->Pattern = cursor.ReadByte();
    page->Opacity = cursor.ReadByte();
    page->Drawing = cursor.ReadByte();
    page->Trigger = cursor.ReadByte();
    for (uint8_t& condition : page->ConditionOperators) condition = cursor.ReadByte();
    for (int32_t& left : page->ConditionLeft) left = cursor.ReadInt32();
    for (int32_t& right : page->ConditionRight) right = cursor.ReadInt32();
    if (cursor.Failed || !ReadMoveRoute(cursor, &page->Route)) return false;
    const int32_t commandCount = cursor.ReadInt32();
    // Every stored script holds at least its end command: a page of none is
    // damaged, as a common event of none is. Each command takes at least
    // three bytes.
    if (!cursor.CanHold(commandCount, 3) || commandCount < 1) return false;
    page->StoredCommandCount = commandCount;
    if (!ReadEventCommandList(cursor, &page->Commands, commandCount)) return false;
    // Every script ends with the end code, whatever the file holds there.
    Game_EventCommand& last = page->Commands.back();
    if (last.Arguments.empty()) last.Arguments.push_back(0);
    last.Arguments[0] = EVENT_SCRIPT_END_CODE;
    const int32_t extraCount = cursor.ReadInt32();
    if (!cursor.CanHold(extraCount, 1)) return false;
    Game_GrowTo(page->ExtraBytes, extraCount);
    cursor.ReadBytes(page->ExtraBytes.data(), extraCount);
    cursor.Skip(1);
    return !cursor.Failed;
}

bool TestEventPageConditions(const Game_EventPage& page, int32_t eventId) {
    for (int k = 0; k < EVENT_PAGE_CONDITIONS && (page.ConditionOperators[k] & 1) != 0; ++k) {
        const int32_t left = SelfVariable(page.ConditionLeft[k], eventId, 1000000, 1199999);
        const int32_t right = SelfVariable(page.ConditionRight[k], eventId, 1100000, 1199999);
        const int32_t leftValue = DataHooks.ReadVariableInt(left);
        const int32_t rightValue = DataHooks.ReadVariableInt(right);
        const int32_t op = page.ConditionOperators[k] >> 4;
        if (!CompareValues(Game_ComparisonForm::PageCondition, op, leftValue, rightValue, page.ConditionRight[k]))
            return false;
    }
    return true;
}

bool CompareValues(Game_ComparisonForm form, int32_t op, int32_t left, int32_t right, int32_t storedRight) {
    switch (op) {
        case 0: return left > right;
        case 1: return left >= right;
        case 2: return left == right;
        case 3: return left <= right;
        case 4: return left < right;
        case 5: return left != right;
        case 6: return (left & right) == (form == Game_ComparisonForm::PageCondition ? storedRight : right);
        default: return false;
    }
}

#include "CommandListProgram.h"

#include <algorithm>
#include <sstream>

#include "data/DataVersions.h"

namespace CommandLists {
namespace {

// ---------------------------------------------------------------------------
// Choices

class Choices {
public:
    Choices(const uint8_t* data, size_t bytes) : data_(data), bytes_(bytes) {}
    uint8_t Byte() { return at_ < bytes_ ? data_[at_++] : 0; }
    bool More() const { return at_ < bytes_; }
    // 0 to n - 1.
    int32_t Below(int32_t n) { return n <= 1 ? 0 : int32_t(Byte() % uint32_t(n)); }
    bool OneIn(int32_t n) { return Below(n) == n - 1; }
    template <typename T, size_t N>
    T Pick(const T (&values)[N]) {
        return values[size_t(Below(int32_t(N)))];
    }

private:
    const uint8_t* data_;
    size_t bytes_;
    size_t at_ = 0;
};

// ---------------------------------------------------------------------------
// Identifiers. An argument is written once for the common event and once
// for the page; they differ only for "this common event".

struct Arg {
    int32_t Common;
    int32_t Page;
};
Arg Same(int32_t value) { return {value, value}; }

constexpr int32_t NORMAL = 2000000;
constexpr int32_t SPARE_1 = 2100000;
constexpr int32_t STRING = 3000000;
constexpr int32_t THIS_COMMON_SELF = 1600000;
constexpr int32_t COMMON_SELF = 15000000;
constexpr int32_t THIS_MAP_SELF = 1100000;
constexpr int32_t MAP_SELF = 1000000;
constexpr int32_t RANDOM = 8000000;
constexpr int32_t SYSTEM = 9000000;
constexpr int32_t EVENT_FIELD = 9100000;
constexpr int32_t MEMBER_FIELD = 9180000;
constexpr int32_t THIS_EVENT_FIELD = 9190000;
constexpr int32_t SYSTEM_STRING = 9900000;
constexpr int32_t OLD_COMMON_SELF = 1500000;
constexpr int32_t DATABASE_BASES[3] = {1100000000, 1300000000, 1000000000};  // by command kind
constexpr int32_t UNUSED_DATABASE = 1200000000;
constexpr int32_t COMMON_CALL = 500000;
constexpr int32_t COMMON_RELATIVE = 600000;

// Normal variables the commands never write at random: identifier holders
// for indirect operands, counts of counted loops and counters of endless
// loops (each list its own, by indent: a callee must not reset its caller's)
// and guards of backward jumps (which only grow, so lists may share them).
constexpr int32_t RESERVED_FIRST = 60, RESERVED_COUNT = 40;
constexpr int32_t POINTER_FIRST = 60, POINTER_COUNT = 5;
constexpr int32_t LOOP_COUNT_FIRST = 65;
constexpr int32_t COUNTER_FIRST = 80;
constexpr int32_t LOOP_INDENTS = 3;
constexpr int32_t GUARD_FIRST = 95, GUARD_COUNT = 5;
// Normal variables written at random (the bank holds 100).
constexpr int32_t FREE_VARIABLES = 24;

// System variables that are plain fields of the system state (no window,
// sound, clock or step count behind them), and one that is not listed.
constexpr int32_t PLAIN_SYSTEM_VARIABLES[] = {0,  5,  7,  9,  14, 17, 21,  22,  23,  25,  26,  28, 37,
                                              59, 62, 102, 122, 123, 127, 129, 131, 134, 200};

// Database cells: types 0-3 exist in every database (type 2 without
// entries), type 4 does not; entries past the end and fields past the last
// are asked for too.
constexpr int32_t CELL_TYPES[] = {0, 0, 0, 1, 1, 2, 3, 3, 4};
constexpr int32_t CELL_DATA[] = {0, 1, 2, 3, 1, 0, 5, 11};
constexpr int32_t CELL_FIELDS[] = {0, 1, 2, 3, 0, 1, 4, 9};

const char* const TEXTS[] = {"", "a", "abc", "a\nb\nc", "Herb", "x\\y", "12", "-7 apples", "<<ERROR>>", "B", "aXbXc",
                             "\x01\x02\x01", "Price"};

// One list being written: the common event's and (for the main list) the
// page's.
struct ListBuilder {
    bool Main = false;
    std::vector<Game_EventCommand> Common;
    std::vector<Game_EventCommand> Page;

    void Add(int32_t indent, int32_t code, const std::vector<Arg>& arguments, const std::vector<std::string>& texts = {}) {
        Game_EventCommand common;
        common.Indent = uint8_t(indent);
        common.Arguments = {code};
        common.Texts = texts;
        Game_EventCommand page = common;
        for (const Arg& argument : arguments) {
            common.Arguments.push_back(argument.Common);
            page.Arguments.push_back(argument.Page);
        }
        Common.push_back(std::move(common));
        if (Main) Page.push_back(std::move(page));
    }
};

class Generator {
public:
    Generator(Choices& in, ListBuilder& out, int32_t commonIndex, int32_t budget)
        : in_(in), out_(out), commonIndex_(commonIndex), budget_(budget) {}

    void Run() {
        Block(0);
        out_.Add(0, EVENT_SCRIPT_END_CODE, {});
    }

private:
    Choices& in_;
    ListBuilder& out_;
    int32_t commonIndex_;
    int32_t budget_;
    int32_t loopDepth_ = 0;
    int32_t labels_ = 0;
    // Labels a forward jump waits for, by the indent of the block that
    // places them when it ends.
    std::vector<std::vector<std::string>> pendingLabels_;

    // ---- Identifiers

    Arg ThisCommon(int32_t slot) {
        return {THIS_COMMON_SELF + slot, out_.Main ? COMMON_SELF + slot : THIS_COMMON_SELF + slot};
    }
    Arg Normal(int32_t index) { return Same(NORMAL + index); }
    // (Choices are taken one statement each, so that every compiler reads
    // the same bytes the same way.)
    Arg Cell(int32_t kind) {
        const int32_t type = in_.Pick(CELL_TYPES);
        const int32_t data = in_.Pick(CELL_DATA);
        return Same(DATABASE_BASES[kind] + type * 1000000 + data * 100 + in_.Pick(CELL_FIELDS));
    }
    Arg AnyCell() { return Cell(in_.Below(3)); }
    Arg SmallLiteral() { return Same(in_.Below(24) - 3); }
    Arg Literal() {
        static const int32_t extremes[] = {0, 1, -1, 999999, -999999, INT32_MIN, 7, 100, -2000000000};
        return in_.OneIn(3) ? Same(in_.Pick(extremes)) : SmallLiteral();
    }
    Arg CommonSelfInteger() {
        static const int32_t slots[] = {0, 1, 2, 3, 4, 10, 11, 99};
        const int32_t slot = in_.Pick(slots);
        if (in_.Below(2) == 0) return ThisCommon(slot);
        const int32_t common = in_.OneIn(6) ? 7 : in_.Below(CALLEE_COUNT + 1);
        return Same(COMMON_SELF + common * 100 + slot);
    }
    Arg CommonSelfText() {
        const int32_t slot = 5 + in_.Below(5);
        if (in_.Below(2) == 0) return ThisCommon(slot);
        return Same(COMMON_SELF + in_.Below(CALLEE_COUNT + 1) * 100 + slot);
    }
    Arg MapSelf() {
        if (in_.Below(3) != 0) return Same(THIS_MAP_SELF + in_.Below(10));
        const int32_t event = in_.Below(2) == 0 ? MAP_EVENT_ID : 5;
        return Same(MAP_SELF + event * 10 + in_.Below(10));
    }
    Arg FreeNormal() {
        switch (in_.Below(8)) {
            case 0: return Same(SPARE_1 + in_.Below(12));
            case 1: return Normal(in_.OneIn(2) ? 100 : 150);  // past the bank's end
            default: return Normal(in_.Below(FREE_VARIABLES));
        }
    }
    Arg StringVariable() { return Same(STRING + in_.Below(10)); }
    Arg SystemVariable() { return Same(SYSTEM + in_.Pick(PLAIN_SYSTEM_VARIABLES)); }

    // A number to read.
    Arg Readable() {
        switch (in_.Below(20)) {
            case 0: case 1: case 2: return Literal();
            case 3: case 4: case 5: case 6: return FreeNormal();
            case 7: return Normal(RESERVED_FIRST + in_.Below(RESERVED_COUNT));  // read only
            case 8: case 9: return CommonSelfInteger();
            case 10: return MapSelf();
            case 11: case 12: return AnyCell();
            case 13: return Same(RANDOM + in_.Below(10));
            case 14: return SystemVariable();
            case 15: return Same(in_.Below(2) == 0 ? THIS_EVENT_FIELD + in_.Below(10) : EVENT_FIELD + in_.Below(40));
            case 16: return Same(MEMBER_FIELD + in_.Below(20));
            case 17: return StringVariable();
            case 18: return Same(in_.Below(2) == 0 ? OLD_COMMON_SELF + in_.Below(5) : UNUSED_DATABASE + in_.Below(200));
            default: return Normal(in_.Below(FREE_VARIABLES));
        }
    }
    // A number to write.
    Arg Writable() {
        switch (in_.Below(16)) {
            case 0: case 1: case 2: case 3: case 4: return FreeNormal();
            case 5: case 6: return CommonSelfInteger();
            case 7: return MapSelf();
            case 8: case 9: return AnyCell();
            case 10: return SystemVariable();
            case 11: return StringVariable();
            case 12: return Same(in_.Below(2) == 0 ? THIS_EVENT_FIELD + in_.Below(10) : SmallLiteral().Common);
            case 13: return CommonSelfText();
            default: return Normal(in_.Below(FREE_VARIABLES));
        }
    }
    // A text to read or write.
    Arg TextIdentifier() {
        static const int32_t systemStrings[] = {26, 27, 30, 33, 99};
        switch (in_.Below(9)) {
            case 8: return Same(SYSTEM_STRING + in_.Pick(systemStrings));
            case 0: case 1: case 2: return StringVariable();
            case 3: case 4: return CommonSelfText();
            case 5: return AnyCell();
            case 6: return FreeNormal();
            default: return Same(STRING + 20 + in_.Below(5));  // past the list: made on write
        }
    }
    Arg Pointer() { return Normal(POINTER_FIRST + in_.Below(POINTER_COUNT)); }
    std::string Text() { return in_.Pick(TEXTS); }

    // ---- Blocks

    bool Spend() {
        if (budget_ <= 0 || !in_.More()) return false;
        --budget_;
        return true;
    }

    void Block(int32_t indent) {
        if (pendingLabels_.size() <= size_t(indent)) pendingLabels_.resize(size_t(indent) + 1);
        const int32_t most = indent == 0 ? 40 : 4;
        for (int32_t n = 0; n < most && Spend(); ++n) Statement(indent);
        for (const std::string& label : pendingLabels_[size_t(indent)]) out_.Add(indent, 212, {}, {label});
        pendingLabels_[size_t(indent)].clear();
    }

    void Statement(int32_t indent) {
        const bool nested = indent < LOOP_INDENTS;
        switch (in_.Below(22)) {
            case 0: case 1: return VariableOperation(indent);
            case 2: case 3: return PlainVariableOperation(indent);
            case 4: if (nested) return NumericCondition(indent); return PlainVariableOperation(indent);
            case 5: if (nested) return TextCondition(indent); return StringOperation(indent);
            case 6: if (nested) return CountedLoop(indent); return Comments(indent);
            case 7: if (nested) return EndlessLoop(indent); return Comments(indent);
            case 8: return LoopStep(indent);
            case 9: return Comments(indent);
            case 10: case 11: return DatabaseOperation(indent);
            case 12: case 13: return PlainDatabaseOperation(indent);
            case 14: return DatabaseEntries(indent);
            case 15: return StringOperation(indent);
            case 16: return VariablePlus(indent);
            case 17: return Call(indent);
            case 18: return ForwardJump(indent);
            case 19: if (nested) return BackwardJump(indent); return Wait(indent);
            case 20: return SetPointer(indent);
            default: return Wait(indent);
        }
    }

    // ---- Variables and texts

    // An identifier into a holder: one that means the same to both runs (a
    // value, unlike an argument, is not written for the page).
    void SetPointer(int32_t indent) {
        Arg target;
        switch (in_.Below(7)) {
            case 0: {
                const int32_t common = in_.Below(CALLEE_COUNT + 1);
                target = Same(COMMON_SELF + common * 100 + in_.Below(12));
                break;
            }
            case 1: target = StringVariable(); break;
            case 2: target = AnyCell(); break;
            case 3: target = Normal(in_.Below(2) == 0 ? 5 : 150); break;
            case 4: target = MapSelf(); break;
            case 5: target = SystemVariable(); break;
            default: target = FreeNormal(); break;
        }
        out_.Add(indent, 121, {Pointer(), target, Same(0), Same(0x4 | 0x8)});
    }

    void VariableOperation(int32_t indent) {
        const int32_t assignment = in_.Below(13), calculation = in_.Below(8);
        int32_t flags = assignment << 8 | calculation << 12;
        if (in_.OneIn(5)) flags |= 0x1;
        if (in_.OneIn(4)) flags |= 0x2;
        if (in_.OneIn(3)) flags |= 0x4;
        if (in_.OneIn(3)) flags |= 0x8;
        // A literal operand is a value, which the page does not rewrite.
        Arg target = Writable(), a = (flags & 0x4) ? Literal() : Readable(), b = (flags & 0x8) ? Literal() : Readable();
        if (in_.OneIn(8)) {
            flags |= 0x10;
            target = in_.OneIn(4) ? SmallLiteral() : Pointer();
        }
        if (in_.OneIn(8)) {
            flags |= 0x20;
            a = in_.OneIn(4) ? SmallLiteral() : Pointer();
        }
        if (in_.OneIn(8)) {
            flags |= 0x40;
            b = in_.OneIn(4) ? SmallLiteral() : Pointer();
        }
        std::vector<Arg> arguments = {target, a, b, Same(flags)};
        // Indirect operands only through the identifier holders: a value
        // that arithmetic made is no identifier the lists mean to name.
        const int32_t direct = flags & ~0x70;
        if (in_.OneIn(6)) {
            // A range of normal variables.
            arguments = {Normal(in_.Below(FREE_VARIABLES - 4)), a, b, Same(direct | 0x10000)};
            arguments.push_back(Same(in_.Below(5) - 1));
        } else if (in_.OneIn(6)) {
            // A changeable-database cell named by three operands.
            arguments = {Same(DATABASE_BASES[0]), a, b, Same(direct)};
            arguments.push_back(in_.Below(2) == 0 ? Same(in_.Pick(CELL_TYPES)) : Readable());
            arguments.push_back(in_.Below(2) == 0 ? Same(in_.Pick(CELL_DATA)) : Readable());
            arguments.push_back(Same(in_.Pick(CELL_FIELDS)));
        }
        out_.Add(indent, 121, arguments);
    }

    // The forms the pre-compiler takes: plain targets and operands, the
    // first five assignments and three calculations.
    void PlainVariableOperation(int32_t indent) {
        auto operand = [this]() {
            switch (in_.Below(5)) {
                case 0: return Literal();
                case 1: return CommonSelfInteger();
                case 2: return Cell(2);
                default: return Normal(in_.Below(FREE_VARIABLES));
            }
        };
        const Arg target = in_.Below(4) == 0 ? (in_.Below(2) == 0 ? CommonSelfInteger() : Cell(in_.Below(3)))
                                             : Normal(in_.Below(FREE_VARIABLES));
        const int32_t assignment = in_.Below(5);
        const int32_t flags = assignment << 8 | in_.Below(3) << 12;
        out_.Add(indent, 121, {target, operand(), in_.OneIn(3) ? Same(0) : operand(), Same(flags)});
    }

    void StringOperation(int32_t indent) {
        static const int32_t operations[] = {0x000, 0x100, 0x200, 0x300, 0x400, 0x800, 0x900,
                                             0xA00, 0xB00, 0xF00, 0x40000, 0x40100, 0x100};
        const int32_t source = in_.Below(3);
        int32_t option = source | in_.Pick(operations);
        Arg target = TextIdentifier();
        if (in_.OneIn(6)) target = Writable();
        if (in_.OneIn(8)) {
            option |= 0x10;
            target = Pointer();
        }
        const Arg operand = source == 2 ? (in_.OneIn(3) ? TextIdentifier() : Pointer()) : TextIdentifier();
        out_.Add(indent, 122, {target, Same(option), operand}, {Text(), Text()});
    }

    void VariablePlus(int32_t indent) {
        // The program's items, named by a literal: the common event's own
        // number (17) is the one item the two runs cannot agree on, since
        // one runs the list as a common event and the other as a page.
        static const int32_t items[] = {7, 10, 14, 15, 18, 19, 20, 24, 30};
        constexpr int32_t CATEGORY_MAP_POSITION = 2, CATEGORY_OTHER = 3;
        const int32_t category = in_.Below(5);
        int32_t flags = category << 12 | in_.Below(10) << 8;
        if (in_.OneIn(4)) flags |= 0x1;
        Arg target = Writable();
        if (in_.OneIn(6)) {
            flags |= 0x10;
            target = in_.Below(2) == 0 ? Pointer() : SmallLiteral();
        }
        Arg first = Readable(), second = SmallLiteral();
        if (category == CATEGORY_OTHER) first = Same(in_.Pick(items));
        if (category == CATEGORY_MAP_POSITION) flags |= in_.Below(20) << 16;  // what is asked of the cell
        out_.Add(indent, 124, {target, Same(flags), first, second, SmallLiteral()});
    }

    // ---- Conditions

    void Cases(int32_t indent, int32_t count) {
        for (int32_t k = 1; k <= count; ++k) {
            out_.Add(indent, 401, {Same(k)});
            Block(indent + 1);
        }
        if (in_.Below(3) != 0) {
            out_.Add(indent, 420, {Same(0)});
            Block(indent + 1);
        }
        out_.Add(indent, 499, {});
    }

    void NumericCondition(int32_t indent) {
        const int32_t count = in_.OneIn(5) ? 2 + in_.Below(4) : 1;
        std::vector<Arg> arguments = {Same(count)};
        for (int32_t k = 0; k < count; ++k) {
            const Arg left = in_.OneIn(6) ? Readable() : (in_.Below(2) == 0 ? Normal(in_.Below(FREE_VARIABLES)) : CommonSelfInteger());
            int32_t flags = in_.Below(10);
            Arg right = Readable();
            if (in_.Below(2) == 0) {
                flags |= 0x10;
                right = Literal();
            }
            arguments.push_back(left);
            arguments.push_back(right);
            arguments.push_back(Same(flags));
        }
        out_.Add(indent, 111, arguments);
        Cases(indent, count);
    }

    void TextCondition(int32_t indent) {
        const int32_t count = 1 + (in_.OneIn(4) ? in_.Below(3) : 0);
        std::vector<Arg> packed, rights;
        std::vector<std::string> texts;
        for (int32_t i = 0; i < count; ++i) {
            // Text identifiers that fit in 24 bits.
            Arg left = in_.Below(2) == 0 ? StringVariable() : CommonSelfText();
            const bool variable = in_.Below(3) == 0;
            const int32_t op = in_.Below(6);
            left.Common |= (variable ? 1 : 0) << 24 | op << 28;
            left.Page |= (variable ? 1 : 0) << 24 | op << 28;
            packed.push_back(left);
            rights.push_back(variable ? TextIdentifier() : Same(0));
            texts.push_back(Text());
        }
        std::vector<Arg> arguments = {Same(count)};
        arguments.insert(arguments.end(), packed.begin(), packed.end());
        arguments.insert(arguments.end(), rights.begin(), rights.end());
        out_.Add(indent, 112, arguments, texts);
        Cases(indent, count);
    }

    // ---- Loops

    void CountedLoop(int32_t indent) {
        Arg count = Same(in_.Below(5) - 1);
        if (in_.OneIn(3)) {
            count = Normal(LOOP_COUNT_FIRST + commonIndex_ * LOOP_INDENTS + indent);
            out_.Add(indent, 121, {count, Same(in_.Below(5) - 1), Same(0), Same(0)});
        }
        out_.Add(indent, 179, {count});
        ++loopDepth_;
        Block(indent + 1);
        --loopDepth_;
        out_.Add(indent, 498, {});
    }

    // Runs while its counter (set to 0 before, raised and tested first in
    // the body, where going back to the start also leads) is small.
    void EndlessLoop(int32_t indent) {
        const Arg counter = Normal(COUNTER_FIRST + commonIndex_ * LOOP_INDENTS + indent);
        out_.Add(indent, 121, {counter, Same(0), Same(0), Same(0)});
        out_.Add(indent, 170, {});
        out_.Add(indent + 1, 121, {counter, Same(1), Same(0), Same(1 << 8)});
        out_.Add(indent + 1, 111, {Same(1), counter, Same(1 + in_.Below(3)), Same(0x10 | 0)});
        out_.Add(indent + 1, 401, {Same(1)});
        out_.Add(indent + 2, 171, {});
        out_.Add(indent + 1, 499, {});
        ++loopDepth_;
        Block(indent + 1);
        --loopDepth_;
        out_.Add(indent, 498, {});
    }

    // Break or back to the start; outside a loop they do nothing.
    void LoopStep(int32_t indent) {
        if (loopDepth_ == 0 && !in_.OneIn(4)) return Comments(indent);
        out_.Add(indent, in_.Below(2) == 0 ? 171 : 176, {});
    }

    // ---- Jumps

    std::string NewLabel(const char* prefix) {
        std::string name = prefix + std::to_string(++labels_);
        if (in_.OneIn(8)) name += "\\n";  // a label with a backslash is found at run time
        return name;
    }

    // To a label placed when this block or one around it ends.
    void ForwardJump(int32_t indent) {
        const std::string label = NewLabel("F");
        pendingLabels_[size_t(in_.Below(indent + 1))].push_back(label);
        out_.Add(indent, 213, {}, {label});
    }

    // A label, a block, then a jump back to the label taken while its guard
    // (which only ever grows) is small.
    void BackwardJump(int32_t indent) {
        const std::string label = NewLabel("B");
        const Arg guard = Normal(GUARD_FIRST + in_.Below(GUARD_COUNT));
        out_.Add(indent, 212, {}, {label});
        Block(indent);
        out_.Add(indent, 121, {guard, Same(1), Same(0), Same(1 << 8)});
        out_.Add(indent, 111, {Same(1), guard, Same(1 + in_.Below(3)), Same(0x10 | 3)});
        out_.Add(indent, 401, {Same(1)});
        out_.Add(indent + 1, 213, {}, {label});
        out_.Add(indent, 499, {});
    }

    // ---- Others

    void Comments(int32_t indent) {
        static const char* const notes[] = {"note", "MessageBox:hello", "second note"};
        for (int32_t n = 1 + in_.Below(4); n > 0; --n) {
            switch (in_.Below(4)) {
                case 0: out_.Add(indent, 106, {}, {in_.Pick(notes)}); break;
                case 1: out_.Add(indent, 107, {}); break;
                default: out_.Add(indent, 103, {}, {"comment"}); break;
            }
        }
    }

    // Waits of a few frames in the main list outside loops (elsewhere loops
    // and calls would multiply them into thousands of frames); a yield to
    // the run loop anywhere.
    void Wait(int32_t indent) {
        if (in_.Below(2) == 0 && loopDepth_ == 0 && out_.Main)
            out_.Add(indent, 180, {Same(in_.Below(3))});
        else
            out_.Add(indent, 1002, {});
    }

    void Call(int32_t indent) {
        const int32_t first = commonIndex_ + 1;
        if (first > CALLEE_COUNT) return Wait(indent);
        const int32_t callee = first + in_.Below(CALLEE_COUNT - first + 1);
        Arg target = Same(COMMON_CALL + callee);
        if (in_.OneIn(3)) {
            const int32_t offset = callee - commonIndex_;
            target = {COMMON_RELATIVE + offset, out_.Main ? COMMON_CALL + callee : COMMON_RELATIVE + offset};
        }
        const int32_t integers = in_.Below(5), texts = in_.Below(3);
        int32_t packed = integers | texts << 4;
        std::vector<Arg> arguments = {target, Same(0)};
        for (int32_t i = 0; i < integers; ++i) arguments.push_back(Readable());
        std::vector<std::string> given = {"call"};
        for (int32_t j = 0; j < texts; ++j) {
            if (in_.Below(2) == 0) packed |= 1 << (12 + j);
            arguments.push_back(TextIdentifier());
            given.push_back(Text());
        }
        if (in_.Below(2) == 0) {
            packed |= 1 << 24;
            arguments.push_back(Writable());
        }
        arguments[1] = Same(packed);
        out_.Add(indent, 210, arguments, given);
    }

    // ---- Databases

    // Texts 1 to 3 name a type, an entry and a field; names that exist and
    // one that does not.
    std::vector<std::string> DatabaseNames(int32_t count) {
        static const char* const types[] = {"Items", "Skills", "Flags", "Nothing"};
        static const char* const entries[] = {"Herb", "Shield", "A", "Nobody"};
        static const char* const fields[] = {"Price", "Label", "Power", "Count\\d[1]", "None"};
        std::vector<std::string> texts = {Text(), in_.Pick(types), in_.Pick(entries), in_.Pick(fields)};
        texts.resize(size_t(count));
        return texts;
    }

    void DatabaseOperation(int32_t indent) {
        static const int32_t specials[] = {-1, -2, -3};
        const int32_t kind = in_.OneIn(10) ? 3 : in_.Below(3);
        const int32_t direction = in_.OneIn(10) ? 2 : in_.Below(2);
        const int32_t source = in_.OneIn(10) ? 3 : in_.Below(3);
        int32_t option = source | in_.Below(10) << 4 | kind << 8 | direction << 12;
        for (int32_t bit = 16; bit <= 18; ++bit)
            if (in_.OneIn(4)) option |= 1 << bit;
        const Arg type = in_.OneIn(5) ? Readable() : Same(in_.Pick(CELL_TYPES));
        Arg data = in_.OneIn(5) ? Readable() : Same(in_.Pick(CELL_DATA));
        Arg field = Same(in_.Pick(CELL_FIELDS));
        if (in_.OneIn(4)) data = Same(in_.Pick(specials));
        if (in_.OneIn(4)) field = Same(in_.Pick(specials));
        Arg value = direction == 0 ? (in_.Below(2) == 0 ? Literal() : Readable()) : (in_.Below(2) == 0 ? Writable() : TextIdentifier());
        if (source == 1) value = in_.OneIn(4) ? SmallLiteral() : Pointer();
        out_.Add(indent, 250, {type, data, field, Same(option), value}, DatabaseNames(in_.Below(5)));
    }

    // The forms the pre-compiler takes: an integer field named by number or
    // by names that exist, a plain value or variable.
    void PlainDatabaseOperation(int32_t indent) {
        static const int32_t intFields[] = {0, 1, 3};
        const int32_t kind = in_.Below(3), direction = in_.Below(2);
        int32_t option = in_.Below(8) << 4 | kind << 8 | direction << 12;
        std::vector<std::string> texts;
        Arg type = Same(in_.Below(2) == 0 ? 0 : 3), field = Same(in_.Pick(intFields));
        if (in_.OneIn(3)) {
            option |= 0x10000 | 0x40000 | (kind != 0 && in_.Below(2) == 0 ? 0x20000 : 0);
            texts = {Text(), "Items", "Sword", in_.Below(2) == 0 ? "Price" : "Count\\d[1]"};
            type = Same(99);
        }
        const Arg data = in_.Below(3) == 0 ? Normal(in_.Below(FREE_VARIABLES)) : Same(in_.Pick(CELL_DATA));
        const Arg value = direction == 0 ? (in_.Below(2) == 0 ? Literal() : Normal(in_.Below(FREE_VARIABLES)))
                                         : (in_.Below(3) == 0 ? CommonSelfInteger() : Normal(in_.Below(FREE_VARIABLES)));
        out_.Add(indent, 250, {type, data, field, Same(option), value}, texts);
    }

    void DatabaseEntries(int32_t indent) {
        const int32_t kind = in_.OneIn(8) ? 1 : 0;
        int32_t option = kind << 8 | (in_.OneIn(8) ? 3 : in_.Below(3)) << 12;
        std::vector<std::string> texts;
        if (in_.OneIn(4)) {
            option |= 0x10000 | (in_.Below(2) == 0 ? 0x20000 : 0);
            texts = DatabaseNames(4);
        }
        const Arg type = Same(in_.Pick(CELL_TYPES));
        const Arg data = in_.OneIn(4) ? Normal(in_.Below(FREE_VARIABLES)) : Same(in_.Below(14) - 1);
        out_.Add(indent, 252, {type, data, Same(0), Same(option), Same(in_.Below(6) - 1)}, texts);
    }
};

std::vector<Game_EventCommand> MakeCallee(Choices& in, int32_t index) {
    ListBuilder builder;
    Generator(in, builder, index, 8).Run();
    return builder.Common;
}

}  // namespace

Program MakeProgram(const uint8_t* data, size_t bytes) {
    static const int32_t versions[] = {DATA_VERSION_DEFAULT, DATA_VERSION_DEFAULT, DATA_VERSION_TILE_NUMBERS_WITHOUT_GAP,
                                       DATA_VERSION_OF_CODE_PAGE_GAMES, DATA_VERSION_LAST_OLD_TEXT_LAYOUT};
    static const int32_t values[] = {0, 1, 2, 3, 5, 7, 12, -4, 100, 999999, 1000000, 2000000000, -2000000000, INT32_MAX};
    // The last quarter of the bytes makes the callees, so that a long main
    // list leaves them choices too.
    const size_t mainBytes = bytes - bytes / 4;
    Choices in(data, mainBytes);
    Choices calleeChoices(data + mainBytes, bytes - mainBytes);
    Program program;
    program.DataVersion = in.Pick(versions);
    program.TestPlay = in.OneIn(4);
    for (int32_t i = 0; i < INITIAL_VARIABLE_COUNT; ++i) program.InitialVariables.push_back(in.Pick(values));
    for (int32_t i = 0; i < INITIAL_TEXT_COUNT; ++i) program.InitialTexts.push_back(in.Pick(TEXTS));
    ListBuilder main;
    main.Main = true;
    Generator(in, main, 0, 48).Run();
    program.MainAsCommon = std::move(main.Common);
    program.MainOnPage = std::move(main.Page);
    for (int32_t c = 1; c <= CALLEE_COUNT; ++c) {
        program.CalleeReturnSlots.push_back(calleeChoices.Below(3) == 0 ? -1 : calleeChoices.Below(12));
        program.Callees.push_back(MakeCallee(calleeChoices, c));
    }
    return program;
}

std::string ListText(const std::vector<Game_EventCommand>& list) {
    std::ostringstream out;
    for (const Game_EventCommand& command : list) {
        out << int(command.Indent) << ":";
        for (int32_t argument : command.Arguments) out << " " << argument;
        for (const std::string& text : command.Texts) {
            out << " |";
            for (char c : text) {
                if (c == '\n') out << "\\n";
                else if (uint8_t(c) < 0x20) out << "\\x" << std::hex << int(uint8_t(c)) << std::dec;
                else out << c;
            }
        }
        out << "\n";
    }
    return out.str();
}

std::string ProgramText(const Program& program) {
    std::ostringstream out;
    out << "data version " << program.DataVersion << (program.TestPlay ? ", test play" : "") << "\nnormal variables";
    for (int32_t value : program.InitialVariables) out << " " << value;
    out << "\n";
    for (size_t c = 0; c < program.Callees.size(); ++c) {
        out << "common event " << c + 1 << " (returns slot " << program.CalleeReturnSlots[c] << ")\n"
            << ListText(program.Callees[c]);
    }
    out << "common event 0\n" << ListText(program.MainAsCommon);
    return out.str();
}

}  // namespace CommandLists

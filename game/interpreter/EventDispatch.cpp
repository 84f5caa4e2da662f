#include <algorithm>
#include <iterator>

#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"

namespace {

using Flow = Game_CommandFlow;

// Every code the dispatcher knows, in code order. Slots left null here are
// filled by the subsystem that carries the command out.
Game_CommandRow CommandRows[] = {
    {-1, Flow::ReturnDone, nullptr},     // end of the list
    {101, Flow::Return, nullptr},        // show a message
    {102, Flow::ReturnDone, nullptr},    // show choices
    {103, Flow::Continue, nullptr},      // comment
    {104, Flow::ReturnDone, nullptr},    // choice window closes by itself
    {105, Flow::ReturnDone, nullptr},    // message window closes by itself
    {106, Flow::Continue, nullptr},      // debug text
    {107, Flow::Continue, nullptr},      // clear the debug log
    {111, Flow::Continue, nullptr},      // numeric condition
    {112, Flow::Continue, nullptr},      // text condition
    {121, Flow::Continue, nullptr},      // variable operation
    {122, Flow::Return, nullptr},        // text operation
    {123, Flow::Return, nullptr},        // key input
    {124, Flow::Continue, nullptr},      // variable operation plus
    {125, Flow::Continue, nullptr},      // forced key input
    {126, Flow::Continue, nullptr},      // key input lock
    {130, Flow::Return, nullptr},        // transfer
    {140, Flow::Continue, nullptr},      // sound
    {141, Flow::Continue, nullptr},      // synthesized speech (refused)
    {150, Flow::Continue, nullptr},      // picture
    {151, Flow::Return, nullptr},        // screen colour
    {160, Flow::ReturnDone, nullptr},    // transition image setting
    {161, Flow::Return, nullptr},        // capture the screen for a transition
    {162, Flow::Return, nullptr},        // transition
    {170, Flow::Continue, nullptr},      // endless loop start
    {171, Flow::Continue, nullptr},      // break out of a loop
    {172, Flow::ReturnDone, nullptr},    // end of the list
    {173, Flow::Return, nullptr},        // erase event
    {174, Flow::ReturnDone, nullptr},    // return to the title
    {175, Flow::Return, nullptr},        // end the game
    {176, Flow::Continue, nullptr},      // back to the loop start
    {177, Flow::ReturnDone, nullptr},    // freeze the screen
    {178, Flow::ReturnDone, nullptr},    // unfreeze the screen
    {179, Flow::Continue, nullptr},      // counted loop start
    {180, Flow::ReturnDone, nullptr},    // wait
    {201, Flow::Return, nullptr},        // move route
    {202, Flow::ReturnDone, nullptr},    // wait for all moves
    {210, Flow::Return, nullptr},        // call an event
    {211, Flow::ReturnDone, nullptr},    // reserve an event
    {212, Flow::Continue, nullptr},      // label
    {213, Flow::Continue, nullptr},      // jump to a label
    {220, Flow::Return, nullptr},        // save or load
    {221, Flow::Return, nullptr},        // read save data
    {222, Flow::Return, nullptr},        // write save data
    {230, Flow::ReturnDone, nullptr},    // characters move during events
    {231, Flow::ReturnDone, nullptr},    // characters stop during events
    {240, Flow::ReturnDone, nullptr},    // change a tile flag
    {241, Flow::ReturnDone, nullptr},    // change the tileset
    {242, Flow::Return, nullptr},        // change tiles
    {250, Flow::Continue, nullptr},      // database operation
    {251, Flow::Continue, nullptr},      // database CSV
    {252, Flow::Continue, nullptr},      // database data operation
    {260, Flow::Return, nullptr},        // download
    {270, Flow::Return, nullptr},        // party
    {280, Flow::ReturnDone, nullptr},    // map shake
    {281, Flow::Return, nullptr},        // scroll the screen
    {290, Flow::Return, nullptr},        // effect
    {300, Flow::Return, nullptr},        // insert a common-event file
    {401, Flow::Continue, nullptr},      // case (with jump slots)
    {402, Flow::Continue, nullptr},      // case
    {420, Flow::Continue, nullptr},      // else case (with jump slots)
    {421, Flow::Continue, nullptr},      // case
    {498, Flow::Continue, nullptr},      // loop end
    {499, Flow::Continue, nullptr},      // branch end
    {1000, Flow::Continue, nullptr},     // no operation
    {1001, Flow::Continue, nullptr},     // no operation
    {1002, Flow::ReturnDone, nullptr},   // yield to the run loop
    {10001, Flow::Return, nullptr},      // system command
};

}  // namespace

const Game_CommandRow* FindCommandRow(int32_t code) {
    const auto found = std::lower_bound(std::begin(CommandRows), std::end(CommandRows), code,
                                        [](const Game_CommandRow& row, int32_t wanted) { return row.Code < wanted; });
    return found != std::end(CommandRows) && found->Code == code ? found : nullptr;
}

bool SetEventCommandHandler(int32_t code, EventCommandHandler handler) {
    Game_CommandRow* row = const_cast<Game_CommandRow*>(FindCommandRow(code));
    if (!row) return false;
    row->Handler = handler;
    return true;
}

const Game_CommandRow* CommandTableRows(size_t* count) {
    *count = std::size(CommandRows);
    return CommandRows;
}

const std::string& CommandText(const Game_EventCommand& command, size_t number) {
    static const std::string empty;
    return number >= 1 && number <= command.Texts.size() ? command.Texts[number - 1] : empty;
}

const Game_EventCommand& RunningCommand(const Game_EventRunner& runner) {
    static const Game_EventCommand none;
    return runner.CurrentCommand ? *runner.CurrentCommand : none;
}

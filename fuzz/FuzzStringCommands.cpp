// Random texts (control codes, damaged UTF-8) through every text operation
// of the string command, the text condition and the width scan: no read past
// a text, every loop ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzHooks.h"
#include "data/CommonEvent.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "interpreter/Utf8Scan.h"
#include "interpreter/VariableCommands.h"
#include "interpreter/VariableStore.h"
#include "common/TextHelpers.h"

namespace {

// Text operations only: the file write and the folder listing would touch
// the disk; the read takes its query words (below).
constexpr int32_t OPERATIONS[] = {0x000, 0x100, 0x200, 0x300, 0x400, 0x500, 0x800, 0x900,
                                  0xA00, 0xB00, 0xC00, 0xF00, 0x40000, 0x40100, 0x40200};
const char* const QUERIES[] = {"<<GET_MAPEVENT_ID_FROM_NAME>>", "<<GET_MAPEVENT_NAME_FROM_ID>>", "<<GET_COMMONEVENT_ID_FROM_NAME>>",
                               "<<GET_FILENAME_FROM_PICTURE>>", "<<GET_TILE_FILENAME>>", "<<GET_MAPEV_FILENAME>>",
                               "<<GET_STRING_WIDTH_COUNT>>"};

void Prepare() {
    static const bool ready = [] {
        FuzzPrepareReaders();
        ResizeCommonEventList(3);
        InitVariableStore();
        RegisterVariableCommandHandlers();
        return true;
    }();
    (void)ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Prepare();
    if (size < 3) return 0;
    const uint8_t operationByte = data[0];
    const uint8_t sourceByte = data[1];
    const uint8_t targetByte = data[2];
    std::vector<std::string> texts(1);
    for (size_t i = 3; i < size; ++i) {
        if (data[i] == 0xFF && texts.size() < 3) texts.emplace_back();
        else texts.back().push_back(char(data[i]));
    }
    texts.resize(3);
    int32_t operation = OPERATIONS[operationByte % (sizeof OPERATIONS / sizeof OPERATIONS[0])];
    if (operation == 0x500) texts[1] = QUERIES[operationByte / 16 % (sizeof QUERIES / sizeof QUERIES[0])] + texts[1];

    VariableStore.StringVariables = {texts[0], texts[1], texts[2]};
    VariableStore.CommonSelfStrings[1] = {texts[0], texts[1]};
    Game_EventRunner runner;
    runner.EventId = 1;
    runner.CommonId = 1;
    runner.JobMapId = 0;
    Game_EventCommand command;
    // Targets: a string variable, a normal variable (the text read as a
    // number), this common event's text slot.
    const int32_t targets[] = {3000000, 2000000, 1600005};
    const int32_t source = sourceByte % 3;
    command.Arguments = {122, targets[targetByte % 3], operation | source, source == 2 ? 2000001 : 3000001};
    command.Texts = {texts[1], texts[2]};
    VariableStore.VariableBanks[0] = {0, 3000002};
    runner.CurrentCommand = &command;
    RunStringOperationCommand(runner);

    // The text condition compares the same texts.
    Game_EventCommand condition;
    condition.Arguments = {112, 1, 3000000, 3000001, int32_t(operationByte) << 4 | sourceByte % 7};
    condition.Texts = {texts[1]};
    const Game_CommandRow* row = FindCommandRow(112);
    if (row != nullptr && row->Handler != nullptr) {
        runner.CurrentCommand = &condition;
        row->Handler(runner);
    }
    for (const std::string& text : texts) {
        ScanUtf8Characters(text.c_str());
        FindTextSkippingCodes(text, texts[1].substr(0, 3), 0);
        ControlCodesToEscapes(text);
    }
    return 0;
}

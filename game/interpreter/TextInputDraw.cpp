#include "interpreter/TextInputDraw.h"

#include <algorithm>
#include <iterator>

#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "picture/GraphicsCalls.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

namespace {

// System database type 12, entries 10 to 12: red, green and blue of the
// text, the cursor and the composition colours.
constexpr int32_t COLOUR_TYPE = 12;
constexpr int32_t FIRST_COLOUR_ENTRY = 10;
constexpr int32_t COLOUR_COUNT = 3;
constexpr int32_t KEY_INPUT_COLOUR_ARGUMENTS = 17;
// The first seven colour arguments take these colours; three black ones
// follow, and the rest are left as they are.
constexpr int32_t GIVEN_COLOURS[] = {0, 0, 1, 0, 2, 0, 2};
constexpr int32_t BLACK_ARGUMENTS = 3;
constexpr int64_t NOT_GIVEN = -1;
// The text-input font types 0-3 as the library's font types.
constexpr int32_t FONT_TYPES[] = {0, 34, 1, 35};

uint32_t EntryColour(int32_t entry) {
    int32_t channel[3];
    for (int32_t field = 0; field < 3; ++field) {
        channel[field] = std::max(0, GetDatabaseInt(SystemDatabase, COLOUR_TYPE, entry, field));
    }
    return GraphicsCalls.ColorFromRgb(channel[0], channel[1], channel[2]);
}

}  // namespace

void DrawEventTextInput(const Game_EventRunner& runner) {
    const Game_EventRunner* waiting = &runner;
    while (!waiting->Children.empty()) waiting = &waiting->Children.front();
    if (waiting->TextInputHandle == 0) return;
    uint32_t colours[COLOUR_COUNT];
    for (int32_t i = 0; i < COLOUR_COUNT; ++i) colours[i] = EntryColour(FIRST_COLOUR_ENTRY + i);
    int64_t arguments[KEY_INPUT_COLOUR_ARGUMENTS];
    std::fill(std::begin(arguments), std::end(arguments), NOT_GIVEN);
    int32_t at = 0;
    for (int32_t colour : GIVEN_COLOURS) arguments[at++] = colours[colour];
    for (int32_t i = 0; i < BLACK_ARGUMENTS; ++i) arguments[at++] = 0;
    InterpreterInput.SetKeyInputColours(arguments);
    const int32_t fontType = SystemState.TextInputFontType;
    if (fontType >= 0 && fontType < int32_t(std::size(FONT_TYPES))) GraphicsCalls.SetDefaultFontType(FONT_TYPES[fontType]);
    const int32_t scale = std::max(ScreenMagnification, 1);
    InterpreterInput.DrawKeyInput(SystemState.TextInputPosition[0] * scale, SystemState.TextInputPosition[1] * scale,
                                  waiting->TextInputHandle);
}

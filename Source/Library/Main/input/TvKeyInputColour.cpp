#include "TvGraphics.h"
#include "TvInputString.h"

namespace Tovix {

KEY_INPUT_COLOURS KeyInputColours;

namespace {

struct RGB_DEFAULT {
    uint8_t R, G, B;
};

// Text, edge, cursor, selection, composition, candidates; 21 and 22 are kept
// for callers that read them back.
constexpr RGB_DEFAULT Defaults[KEY_INPUT_COLOUR_SLOTS] = {
    {255, 255, 255}, {0, 0, 0},     {255, 255, 255}, {0, 0, 0},     {128, 128, 128}, {255, 255, 255},
    {0, 0, 0},       {0, 0, 0},     {255, 255, 0},   {0, 255, 255}, {255, 255, 255}, {0, 0, 0},
    {0, 0, 0},       {255, 0, 0},   {255, 255, 255}, {0, 0, 0},     {255, 0, 0},     {0, 0, 0},
    {0, 0, 0},       {255, 255, 0}, {0, 0, 0},       {255, 255, 20}, {0, 0, 0},
};

// The slots each argument (1-based) sets; -1 ends a list.
constexpr int ArgumentSlots[KEY_INPUT_COLOUR_ARGUMENTS][2] = {
    {0, 14}, {2, -1},  {8, -1},  {9, -1},  {10, -1}, {13, 16}, {21, -1}, {1, 15}, {17, -1},
    {22, -1}, {19, -1}, {20, -1}, {5, -1},  {3, -1},  {4, -1},  {6, -1},  {7, -1},
};

bool HasSetFlag(int slot) { return slot == 7 || slot == 12 || slot == 18; }

}  // namespace

int KeyInput_InitDefaultColours(int slot) {
    if (slot < 0 || slot >= KEY_INPUT_COLOUR_SLOTS) return -1;
    const RGB_DEFAULT& rgb = Defaults[slot];
    KeyInputColours.Slot[slot] = ColorCode_FromRgb(rgb.R, rgb.G, rgb.B);
    if (HasSetFlag(slot)) KeyInputColours.Set[slot] = 0;
    return 0;
}

int KeyInput_SetColours(const int64_t colours[KEY_INPUT_COLOUR_ARGUMENTS]) {
    int64_t given[KEY_INPUT_COLOUR_ARGUMENTS];
    for (int i = 0; i < KEY_INPUT_COLOUR_ARGUMENTS; ++i) given[i] = colours[i];
    // The candidate frame follows the composition background unless given.
    if (given[10] == KEY_INPUT_COLOUR_NOT_GIVEN) given[10] = given[2];
    for (int argument = 0; argument < KEY_INPUT_COLOUR_ARGUMENTS; ++argument) {
        if (given[argument] == KEY_INPUT_COLOUR_NOT_GIVEN) continue;
        for (int slot : ArgumentSlots[argument]) {
            if (slot < 0) break;
            KeyInputColours.Slot[slot] = uint32_t(given[argument]);
            if (HasSetFlag(slot)) KeyInputColours.Set[slot] = 1;
        }
    }
    // Candidate background, selection background, selected text and its
    // edge go back to their defaults when not given.
    const int resets[][2] = {{11, 20}, {12, 5}, {13, 3}, {14, 4}};
    for (const auto& reset : resets) {
        if (given[reset[0]] == KEY_INPUT_COLOUR_NOT_GIVEN) KeyInput_InitDefaultColours(reset[1]);
    }
    return 0;
}

}  // namespace Tovix

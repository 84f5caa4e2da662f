// The settings the message and choice windows read, by their system
// variable numbers (the system state's storage of them), and the screen
// values they place themselves by. Internal to the windows.
#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>

#include "picture/SystemState.h"
#include "common/GameGlobals.h"

// The system database type of the window images (the message window's
// pause cursor, the choice window's frame and cursor).
inline constexpr int32_t WINDOW_IMAGE_TYPE = 10;
// Updates each frame of a window's cursor shows.
inline constexpr int32_t CURSOR_FRAME_UPDATES = 5;
inline constexpr int32_t OPAQUE_ALPHA = 255;

// The screen's magnification: 1, or 2 for a doubled 320 x 240 game.
inline int32_t WindowDrawScale() { return std::max(ScreenMagnification, 1); }

// A product or sum taken in 64 bits, back in 32 (settings come from scripts).
inline int32_t ClampToInt32(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// 1 and 2: the message window's X and Y; 3 and 4: the choice block's centre
// X and its top; -1 places each by itself.
inline int32_t MessageWindowX() { return SystemState.MessageValues[MESSAGE_VALUE_MESSAGE_X]; }
inline int32_t MessageWindowY() { return SystemState.MessageValues[MESSAGE_VALUE_MESSAGE_Y]; }
inline int32_t ChoiceWindowX() { return SystemState.MessageValues[MESSAGE_VALUE_CHOICE_X]; }
inline int32_t ChoiceWindowY() { return SystemState.MessageValues[MESSAGE_VALUE_CHOICE_Y]; }
// 5 and 6: the pause cursor's centre X and its offset below the window's Y.
inline int32_t PauseCursorX() { return SystemState.MessageWindowValues[0]; }
inline int32_t PauseCursorOffsetY() { return SystemState.MessageWindowValues[1]; }
// 7: where the next choice's cursor starts (used once).
inline int32_t& ChoiceStartItem() { return SystemState.MessageValues[MESSAGE_VALUE_CHOICE_CURSOR]; }
// 9: the message speed; 10: updates before a message types (and before a
// choice shown with one takes input).
inline int32_t MessageSpeed() { return SystemState.TextDisplayValues[0]; }
inline int32_t MessageDisplayWait() { return SystemState.TextDisplayValues[2]; }
// 14: the choice frame fades in (1) or is not drawn (0).
inline int32_t ChoiceFrameSetting() { return int8_t(SystemState.ChoiceFlag); }
// 17, 18 and 19: the sound effects of decide, cursor move and cancel.
inline int32_t DecideSound() { return SystemState.MessageValues[MESSAGE_VALUE_SV17]; }
inline int32_t CursorSound() { return SystemState.MessageValues[MESSAGE_VALUE_SV18]; }
inline int32_t CancelSound() { return SystemState.MessageValues[MESSAGE_VALUE_SV19]; }
// 22: the choice cursor's blending, 0 alpha, 1 additive.
inline int32_t ChoiceCursorBlend() { return SystemState.ChoiceValue; }
// 26 and 27: the margins around the option block.
inline int32_t ChoiceMarginX() { return SystemState.ChoiceOffsets[0]; }
inline int32_t ChoiceMarginY() { return SystemState.ChoiceOffsets[1]; }
// 73: the mouse decides messages and choices.
inline bool WindowMouseInput() { return SystemState.WindowModeValue == 1; }

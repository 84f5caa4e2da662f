/*
 * Runs PollInput against scripted devices and checks what it leaves in the global GameInput. The
 * fixture puts the functions of ScriptedDevices into InputDevices; a test changes the scripted
 * values, calls PollInput once per simulated frame and reads the result. Repeats, drags and the
 * wheel depend on earlier polls, so the number and order of the PollInput calls matter. The last
 * two tests turn to the key settings in SystemState and to key codes and names.
 */
#include "startup/InputState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TvInput.h"
#include "data/GameFailureHooks.h"
#include "lang/MessageLookup.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"
#include "startup/InputReplay.h"

namespace {

// Devices the test scripts: the keys held, the pad, the mouse.
struct ScriptedDevices {
    // Indexed by the keyboard's own key codes, such as 44 for Z; the settings use the same codes
    // plus 100.
    static inline uint8_t Keys[256];
    static inline int Active = 1;
    static inline int MouseX = 0, MouseY = 0, Buttons = 0, Wheel = 0;
    // Hat angle in hundredths of a degree, clockwise from up: 0 is up, 9000 is right, -1 is
    // centred.
    static inline int Hat = -1;
    static int WindowActive() { return Active; }
    static int CopyKeys(uint8_t* table) {
        std::memcpy(table, Keys, 256);
        return 0;
    }
    static int PadBits(int) { return 0; }
    static int PadRaw(int, Tovix::JOYPAD_RAW_STATE* state) {
        *state = Tovix::JOYPAD_RAW_STATE{};
        state->Pov[0] = Hat;
        // A zeroed hat would mean up, so the three unused hats have to be centred explicitly.
        state->Pov[1] = state->Pov[2] = state->Pov[3] = -1;
        return 0;
    }
    static int PadXInput(int, Tovix::JOYPAD_XINPUT_STATE* state) {
        *state = Tovix::JOYPAD_XINPUT_STATE{};
        return -1;
    }
    static int DeadZone(int, double) { return 0; }
    static int Position(int* x, int* y) {
        *x = MouseX;
        *y = MouseY;
        return 0;
    }
    static int MouseButtons() { return Buttons; }
    static int WheelDelta(int) { return Wheel; }
};

class InputPoll : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(ScriptedDevices::Keys, 0, 256);
        ScriptedDevices::Active = 1;
        ScriptedDevices::MouseX = ScriptedDevices::MouseY = ScriptedDevices::Buttons = ScriptedDevices::Wheel = 0;
        ScriptedDevices::Hat = -1;
        // The entries are matched by position, so their order must follow the fields of
        // InputDevices.
        InputDevices = {ScriptedDevices::WindowActive, ScriptedDevices::CopyKeys,  ScriptedDevices::PadBits,
                        ScriptedDevices::PadRaw,       ScriptedDevices::PadXInput, ScriptedDevices::DeadZone,
                        ScriptedDevices::Position,     ScriptedDevices::MouseButtons, ScriptedDevices::WheelDelta};
        GameInput = Game_InputState();
        ResetInputPoll();
        SystemState = Game_SystemState();
        ReplayMode = 0;
        FrameStep = 1;
        InterfaceLanguage = 1;
    }
    void TearDown() override {
        InputDevices = LibraryInputDevices;
        GameInput = Game_InputState();
        ResetInputPoll();
        // A poll sets the pads' dead zone, which starts the library's input;
        // the library's end, which these tests do not run, would end it.
        Tovix::InputSystem_Terminate();
        FrameStep = 1;
        ScreenMagnification = 1;
        ScreenWidth = 640;
        ScreenHeight = 480;
        SystemState = Game_SystemState();
        FailureHooks = DefaultFailureHooks;
        TestPlayFlag = 0;
    }
    // Changes only the script: the game sees it at the next PollInput, and the key stays held
    // until it is released here.
    static void Hold(int key, bool held) { ScriptedDevices::Keys[key] = held ? 1 : 0; }
};

TEST_F(InputPoll, LastPressedDirectionWins) {
    Hold(200, true);  // up
    PollInput();
    // Directions are numbered as on a numeric keypad: 8 is up, 2 down, 6 right.
    EXPECT_EQ(GameInput.VerticalHeld, 8);
    Hold(208, true);  // down while up is held
    PollInput();
    EXPECT_EQ(GameInput.VerticalHeld, 2);
    // Up was never released, so letting go of down must bring it back without a new press.
    Hold(208, false);
    PollInput();
    EXPECT_EQ(GameInput.VerticalHeld, 8);
    Hold(200, false);
    Hold(203, true);  // left and right in the same frame: right wins
    Hold(205, true);
    PollInput();
    EXPECT_EQ(GameInput.HorizontalHeld, 6);
    EXPECT_EQ(GameInput.Direction8, 6);
}

TEST_F(InputPoll, RepeatFramesFollowTheDelayAndInterval) {
    struct Case {
        int32_t Step;
        std::vector<int> Frames;
    };
    for (const Case& c : {Case{1, {16, 21, 26}}, Case{2, {8, 10, 12}}}) {
        // Starts the second case from fresh input state; otherwise the keys held in the first
        // would carry their counts over.
        SetUp();
        FrameStep = c.Step;
        Hold(200, true);
        std::vector<int> directionRepeats, confirmPulses;
        Hold(44, true);  // Z: confirm
        // Counts run from 0 to 27, just past the third repeat at 26 with step 1. With step 2 the
        // repeats go on after 12, so only the first three are compared.
        for (int count = 0; count <= 27; ++count) {
            PollInput();
            // Count 0 is the press itself, not a repeat, and is left out.
            if (count > 0 && GameInput.Direction4Repeat == 8) directionRepeats.push_back(count);
            if (GameInput.ConfirmRepeatPulse) confirmPulses.push_back(GameInput.ConfirmHeldCount);
        }
        std::vector<int> firstThree(directionRepeats.begin(), directionRepeats.begin() + 3);
        EXPECT_EQ(firstThree, c.Frames) << c.Step;
        std::vector<int> pulses(confirmPulses.begin(), confirmPulses.begin() + 3);
        EXPECT_EQ(pulses, c.Frames) << c.Step;
    }
}

TEST_F(InputPoll, DiagonalHatTakesTheOtherStraightDirection) {
    ScriptedDevices::Hat = 0;
    PollInput();
    ScriptedDevices::Hat = 4500;
    PollInput();
    // 4500 lies between up (0) and right (9000). Coming from up the hat turns to right, and below,
    // coming from right, it turns to up.
    EXPECT_EQ(GameInput.HatFourWay, 9000);
    ScriptedDevices::Hat = 9000;
    PollInput();
    ScriptedDevices::Hat = 4500;
    PollInput();
    EXPECT_EQ(GameInput.HatFourWay, 0);
    // The four-way value picks one direction, but both halves of the diagonal still count as held.
    EXPECT_EQ(GameInput.UpHeld, 1);
    EXPECT_EQ(GameInput.RightHeld, 1);
}

TEST_F(InputPoll, MouseScalesDragsAndWaitsForTwoActivePolls) {
    ScreenMagnification = 2;
    ScreenWidth = 640;
    ScreenHeight = 480;
    // The last pixel of the 640x480 screen: at magnification 2, 639 and 479 become 319 and 239,
    // rounded down.
    ScriptedDevices::MouseX = 639;
    ScriptedDevices::MouseY = 479;
    ScriptedDevices::Buttons = 1;
    ScriptedDevices::Wheel = 3;
    PollInput();
    EXPECT_EQ(GameInput.MouseX, 319);
    EXPECT_EQ(GameInput.MouseY, 239);
    EXPECT_EQ(GameInput.MousePressed[0], 1);
    // The wheel is scripted as 3 from the start but stays 0 for two polls and comes through on the
    // third.
    EXPECT_EQ(GameInput.Wheel, 0);
    ScriptedDevices::MouseX = 700;  // dragged outside: still held
    PollInput();
    EXPECT_EQ(GameInput.MouseHeld[0], 1);
    EXPECT_EQ(GameInput.Wheel, 0);
    PollInput();
    EXPECT_EQ(GameInput.Wheel, 3);
    // The button must be seen released once, or the next press would still count as the old drag.
    ScriptedDevices::Buttons = 0;
    PollInput();
    ScriptedDevices::Buttons = 1;  // a press that starts outside is not seen
    PollInput();
    EXPECT_EQ(GameInput.MouseHeld[0], 0);
    // A forced position is scaled like a real one: 100 / 2 = 50, whatever the scripted mouse says.
    GameInput.ForcedMouseX = 100;
    PollInput();
    EXPECT_EQ(GameInput.MouseX, 50);
    EXPECT_EQ(GameInput.ForcedMouseX, FORCED_MOUSE_NONE);  // forcing lasts one poll
}

TEST_F(InputPoll, ForcingAndEnablesAndTheReset) {
    // Key 45 is never held on the scripted keyboard, so cancel can only come from the forcing and
    // is gone at the second poll.
    GameInput.ForcedKeys[45] = 1;  // X: cancel for one poll
    GameInput.BasicEnabled[BASIC_CONFIRM] = 0;
    Hold(44, true);
    PollInput();
    EXPECT_EQ(GameInput.ButtonHeld[BUTTON_CANCEL], 1);
    EXPECT_EQ(GameInput.ButtonHeld[BUTTON_CONFIRM], 0);
    PollInput();
    EXPECT_EQ(GameInput.ButtonHeld[BUTTON_CANCEL], 0);
    GameInput.KeyEnabled[44] = 0;
    GameInput.ForcedMouseY = 7;
    // Z is still held from before, so once the reset lifts both locks the next poll reports
    // confirm without a new press.
    ResetSystemCommandState();
    EXPECT_EQ(GameInput.BasicEnabled[BASIC_CONFIRM], 1);
    EXPECT_EQ(GameInput.KeyEnabled[44], 1);
    EXPECT_EQ(GameInput.ForcedMouseY, FORCED_MOUSE_NONE);
    PollInput();
    EXPECT_EQ(GameInput.ButtonHeld[BUTTON_CONFIRM], 1);
}

TEST_F(InputPoll, RecordsEveryFrameOutsideReplay) {
    // The fixture does not reset the recorder, so the test starts it fresh here and leaves it
    // fresh at the end.
    InputReplay = Game_InputReplay();
    Hold(205, true);
    for (int frame = 0; frame < 3; ++frame) PollInput();
    EXPECT_EQ(InputReplay.CurrentCode, REPLAY_BIT_RIGHT);
    EXPECT_EQ(InputReplay.RunLength, 3);
    InputReplay = Game_InputReplay();
}

TEST_F(InputPoll, KeyConfigurationSwapsAndRefuses) {
    static std::vector<std::string> errors;
    errors.clear();
    // A lambda without captures can't reach a local variable, which is why the list is static and
    // has to be cleared first.
    FailureHooks.ShowErrorWindow = [](const char* a, const char*, const char*) { errors.push_back(a); };
    // Gives cancel the key Z (100 + 44), which confirm holds; confirm gets X (145) in exchange, so
    // no key serves both.
    SetKeyConfig(144, 1, 1, nullptr);
    EXPECT_EQ(SystemState.KeyCodes[0], 145);
    EXPECT_EQ(SystemState.KeyCodes[1], 144);
    SetKeyConfig(316, 0, 0, nullptr);
    // Pad code 300 + n stands for bit n + 3: 316 gives 1 << 19 = 0x80000, and 302 gives 1 << 5 =
    // 0x20.
    EXPECT_EQ(SystemState.PadBits[0], 0x80000);
    EXPECT_EQ(GetKeyConfig(0, 0, nullptr), 0);
    EXPECT_EQ(GetKeyConfig(1, 0, nullptr), 302);
    SetKeyConfig(302, 0, 0, nullptr);  // cancel's button: the two swap
    EXPECT_EQ(SystemState.PadBits[1], 0x80000);
    SetKeyConfig(99, 0, 1, nullptr);
    SetKeyConfig(321, 0, 0, nullptr);
    EXPECT_TRUE(errors.empty());  // only test play shows them
    TestPlayFlag = 1;
    // The same refused call as before, now reported because test play is on; the button keeps its
    // earlier setting, 0x20.
    SetKeyConfig(321, 0, 0, nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("301-320"), std::string::npos);
    EXPECT_EQ(SystemState.PadBits[0], 0x20);
}

TEST_F(InputPoll, PressedKeyCodesAndNames) {
    int32_t last = 0;
    Hold(30, true);  // A
    Hold(28, true);  // Enter is never reported
    PollInput();
    // Key 30 is reported as 130, while the plain 30 goes into last. The next call with 1 as its
    // second argument compares with it and answers 0.
    EXPECT_EQ(GetPressedKeyCode(0, 0, &last, 0), 130);
    EXPECT_EQ(GetPressedKeyCode(1, 0, &last, 0), 130);
    EXPECT_EQ(last, 30);
    EXPECT_EQ(GetPressedKeyCode(0, 1, &last, 0), 0);  // already reported
    // A code as the last argument asks about that key alone. 128 is Enter, held here, so it
    // answers although the general search skips it; 131 is not held.
    EXPECT_EQ(GetPressedKeyCode(0, 0, &last, 128), 128);
    EXPECT_EQ(GetPressedKeyCode(0, 0, &last, 131), 0);
    // Names are looked up by the plain key code, without the added 100.
    EXPECT_EQ(GetKeyName(5), "4");
    EXPECT_EQ(GetKeyName(84), "???");
    EXPECT_EQ(GetKeyName(59), "F1");
    EXPECT_EQ(GetPadButtonName(0, 0), "Button 1");
}

}  // namespace

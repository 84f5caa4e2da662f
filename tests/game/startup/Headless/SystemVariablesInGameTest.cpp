// The system variables and strings, touch and the hat in the running game,
// with the library's own devices: the window, the cursor, the mouse, the
// fog and panorama, the key names, the touch report and the pad's hat; a
// saved game's store changes that save alone.
#include <string>
#include <vector>

#include "Headless/TvHeadless.h"
#include "TvInput.h"
#include "TvWindow.h"
#include "game/startup/StartupTestGame.h"
#include "interpreter/VariableCommands.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"

namespace {

// The running game: one parallel common event runs the given commands in
// every frame.
class SystemVariablesInGame : public StartupTestGame {
protected:
    void SetUp() override {
        StartupTestGame::SetUp();
        WriteGame();
        WriteIni("SoftModeFlag=1\r\n");
    }
    void TearDown() override {
        Tovix::Headless_ResetInput();
        StartupTestGame::TearDown();
    }
    void WriteScript(const std::vector<std::string>& commands) {
        std::string text = "common 1\n  name script\n  trigger 3\n  variable 2000000\n  value 0\n  command " +
                           std::to_string(commands.size() + 1) + "\n";
        for (const std::string& command : commands) text += "    arguments " + command + "\n    indent 0\n";
        WriteCommonEvents(text + "    arguments 0\n    indent 0\n");
    }
    int32_t Play(int32_t frames, const char* commandLine = "") {
        FrameDriver.FrameLimit = frames;
        return RunGame(commandLine);
    }
    // Self variable n of the script's common event (the first, number 0).
    static int32_t Var(int32_t n) { return ReadVariableInt(15000000 + n); }
};

Tovix::HEADLESS_PAD SysVarPad(int32_t hat) {
    Tovix::HEADLESS_PAD pad;
    pad.Kind = Tovix::HEADLESS_PAD_DIRECTINPUT;
    pad.DirectInput.Pov[0] = hat;
    for (int i = 1; i < 4; ++i) pad.DirectInput.Pov[i] = -1;
    return pad;
}

// Before each poll: one touch point, and the hat straight up in the first
// frame, then at the up-right diagonal.
void SysVarTouchAndHat(void*, int32_t frame) {
    Tovix::Headless_SetPad(0, SysVarPad(frame == 0 ? 0 : 4500));
    Tovix::TOUCH_REPORT report{};
    report.Count = 1;
    report.Points[0] = {0, -7, 50, 900, 0};
    Tovix::Touch_AddInputData(&report);
}

TEST_F(SystemVariablesInGame, TouchPointsAndTheFourWayHatReachTheKeyInputCommand) {
    // Touch x, y and identifier of point 0, x of point 1 (none), the hat's
    // four-way reading.
    WriteScript({"123 15000011 1537 0", "123 15000012 1538 0", "123 15000013 1539 0", "123 15000014 1537 1",
                 "123 15000015 1281"});
    Tovix::Headless_SetPad(0, SysVarPad(0));
    FrameDriver.BeforePoll = SysVarTouchAndHat;
    ASSERT_EQ(Play(3), GAME_EXIT_NORMAL) << (Boxes.empty() ? "" : Boxes[0]);
    EXPECT_EQ(Var(11), 50);
    EXPECT_EQ(Var(12), ScreenHeight);  // clamped to the screen
    EXPECT_EQ(Var(13), 7);
    EXPECT_EQ(Var(14), -1);
    // Up-right after straight up: the four-way hat turns right.
    EXPECT_EQ(Var(15), 6);
}

struct SysVarMouseNote {
    int X = -1, Y = -1;
};
SysVarMouseNote SysVarPointer;
// The fog's and the panorama's first speeds after the first frame's draw.
int32_t SysVarFirstSpeeds[2] = {};
void SysVarNotePointer(void*, int32_t frame) {
    if (frame != 1) return;
    Tovix::Mouse_GetPosition(&SysVarPointer.X, &SysVarPointer.Y);
    SysVarFirstSpeeds[0] = SystemState.Fog[1];
    SysVarFirstSpeeds[1] = SystemState.Panorama[1];
}

TEST_F(SystemVariablesInGame, MouseFogPanoramaAndWindowValuesOfTheRunningProgram) {
    // The mouse read back in the frame it is moved; the fog's and the
    // panorama's speeds written after their numbers stay (image 1 of the
    // list has no speeds of its own); the window's active flag.
    WriteScript({"121 9000071 100 0 0", "121 9000072 50 0 0", "121 15000011 9000071 0 0", "121 15000012 9000072 0 0",
                 "121 9000061 1 0 0", "121 9000062 7 0 0", "121 9000066 1 0 0", "121 9000067 5 0 0",
                 "121 15000013 9000111 0 0"});
    SysVarPointer = {};
    SysVarFirstSpeeds[0] = SysVarFirstSpeeds[1] = -1;
    FrameDriver.AfterFrame = SysVarNotePointer;
    ASSERT_EQ(Play(3), GAME_EXIT_NORMAL) << (Boxes.empty() ? "" : Boxes[0]);
    EXPECT_EQ(Var(11), 100);
    EXPECT_EQ(Var(12), 50);
    EXPECT_EQ(SysVarPointer.X, 100);
    EXPECT_EQ(SysVarPointer.Y, 50);
    EXPECT_EQ(SysVarFirstSpeeds[0], 7);
    EXPECT_EQ(SysVarFirstSpeeds[1], 5);
    EXPECT_EQ(Var(13), 1);
    // The configured keys' names, looked up in the interface language.
    EXPECT_EQ(ReadVariableString(9900001), "Z");
    EXPECT_EQ(ReadVariableString(9900003), "C");
    InterfaceLanguage = 1;
    EXPECT_EQ(ReadVariableString(9900004), "Button 1");
}

// Window changes between frames, as a script's writes come: after frame
// `frame` the variable takes the value; the notes keep what the next frame
// read.
struct SysVarWindowStep {
    int32_t Frame, Number, Value;
};
std::vector<SysVarWindowStep> SysVarWindowSteps;
struct SysVarWindowNote {
    int32_t Mode, Scale, CursorShown, LibraryWindowed;
};
std::vector<SysVarWindowNote> SysVarWindowNotes;
void SysVarWindowFrame(void*, int32_t frame) {
    SysVarWindowNotes.push_back({ReadVariableInt(9000138), ReadVariableInt(9000137), Tovix::WindowState.CursorShown,
                                 Tovix::Window_GetWindowModeFlag()});
    for (const SysVarWindowStep& step : SysVarWindowSteps) {
        if (step.Frame == frame) WriteVariableInt(9000000 + step.Number, step.Value);
    }
}

TEST_F(SystemVariablesInGame, WindowModeScaleAndCursorFollowTheirVariables) {
    SysVarWindowSteps = {{1, 137, 200}, {2, 138, 2}, {3, 138, 1}, {4, 138, 0}, {5, 137, 10},
                         {6, 74, 0},    {8, 74, 1}};
    SysVarWindowNotes.clear();
    FrameDriver.AfterFrame = SysVarWindowFrame;
    ASSERT_EQ(Play(10), GAME_EXIT_NORMAL) << (Boxes.empty() ? "" : Boxes[0]);
    ASSERT_EQ(SysVarWindowNotes.size(), 10u);
    // Read in frames 1 to 10: a normal window at 1x; 2x; full screen; a
    // maximised window (the scale that fills the 1920 x 1080 desktop); back
    // to a normal window at 1x, as the maximised one had no size of its
    // own; 10 per cent raised to 25; the cursor hidden, and shown again.
    const SysVarWindowNote expected[] = {
        {0, 100, 1, 1}, {0, 200, 1, 1}, {2, 200, 1, 0}, {1, 224, 1, 1}, {0, 100, 1, 1},
        {0, 25, 1, 1},  {0, 25, 0, 1},  {0, 25, 0, 1},  {0, 25, 1, 1},  {0, 25, 1, 1},
    };
    for (size_t f = 0; f < SysVarWindowNotes.size(); ++f) {
        const SysVarWindowNote& n = SysVarWindowNotes[f];
        EXPECT_EQ(n.Mode, expected[f].Mode) << "frame " << f;
        EXPECT_EQ(n.Scale, expected[f].Scale) << "frame " << f;
        EXPECT_EQ(n.CursorShown, expected[f].CursorShown) << "frame " << f;
        EXPECT_EQ(n.LibraryWindowed, expected[f].LibraryWindowed) << "frame " << f;
    }
}

// Code 222 into save 1 writes the save's values alone; code 221 reads them
// back from the save.
SysVarMouseNote SysVarPointerBeforeSave, SysVarPointerAfterSave;
void SysVarNotePointerBeforeSave(void*, int32_t frame) {
    if (frame == 0) Tovix::Mouse_GetPosition(&SysVarPointerBeforeSave.X, &SysVarPointerBeforeSave.Y);
}
void SysVarNotePointerAfterSave(void*, int32_t frame) {
    if (frame == 2) Tovix::Mouse_GetPosition(&SysVarPointerAfterSave.X, &SysVarPointerAfterSave.Y);
}

TEST_F(SystemVariablesInGame, WritesIntoASaveChangeThatSaveAlone) {
    WriteScript({"222 302 1 9000055", "222 10 1 9000071", "222 1 1 9000061", "222 3 1 9000066",
                 "222 40 1 9000095", "222 50 1 9000096", "222 30 1 9000097", "222 60 1 9000098",
                 "222 200 1 9000137", "222 2 1 9000138", "222 0 1 9000074", "221 15000011 1 9000055", "221 15000012 1 9000061",
                 "221 15000013 1 9000095"});
    SysVarPointerBeforeSave = SysVarPointerAfterSave = {};
    FrameDriver.BeforePoll = SysVarNotePointerBeforeSave;
    FrameDriver.AfterFrame = SysVarNotePointerAfterSave;
    ASSERT_EQ(Play(3), GAME_EXIT_NORMAL) << (Boxes.empty() ? "" : Boxes[0]);
    EXPECT_EQ(Var(11), 302);
    EXPECT_EQ(Var(12), 1);
    EXPECT_EQ(Var(13), 40);
    // The running game: its pad keys, cursor, mouse, fog, panorama, sound
    // and window as they were.
    EXPECT_EQ(SystemState.PadBits[0], 0x10);
    EXPECT_EQ(SystemState.PadBits[1], 0x20);
    EXPECT_EQ(SystemState.CursorVisible, 1);
    EXPECT_EQ(Tovix::WindowState.CursorShown, 1);
    EXPECT_EQ(SysVarPointerAfterSave.X, SysVarPointerBeforeSave.X);
    EXPECT_EQ(SysVarPointerAfterSave.Y, SysVarPointerBeforeSave.Y);
    EXPECT_NE(SysVarPointerAfterSave.X, 10);
    EXPECT_EQ(SystemState.Fog[0], -1);
    EXPECT_EQ(SystemState.Panorama[0], -1);
    EXPECT_EQ(SystemState.BgmValues[0], 0);
    EXPECT_EQ(RuntimeState.CurrentSoundVolumes[0], 0);
    EXPECT_EQ(RuntimeState.CurrentSoundVolumes[1], 0);
    EXPECT_EQ(ReadVariableInt(9000096), 100);
    EXPECT_EQ(ReadVariableInt(9000098), 100);
    EXPECT_EQ(Tovix::Window_GetWindowModeFlag(), 1);
    EXPECT_DOUBLE_EQ(Tovix::Window_GetExtendRate(nullptr, nullptr), 1.0);
}

}  // namespace

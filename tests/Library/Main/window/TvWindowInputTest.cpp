/*
 * Checks how window messages turn into input: edit keys and characters go into the typed text
 * buffer, mouse buttons and wheel turns into logs and sums, and touch entries into a touch report.
 * The tests call the handlers directly with made-up times and positions, then read the global
 * records the handlers wrote. The fixture brings those records to a known state first, since one
 * handler's result depends on what earlier calls left there. The touch tests pass Window_OnTouch
 * their own reader and decoder, through which they also watch its memory use.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Library/Main/TypedTextCheck.h"
#include "TvInputString.h"
#include "TvMemory.h"
#include "TvWindow.h"
#include "TvWindowInput.h"

using namespace Tovix;

namespace {

constexpr int VK_LEFT_KEY = 0x25;
constexpr int SYSTEM_WINDOWS_10 = 268;
constexpr int SYSTEM_WINDOWS_8_1 = 267;

// The window's input state and the text input, as a fresh start leaves them.
class WindowInputTest : public ::testing::Test {
protected:
    // WindowState is copied first because TearDown gives it back whole. The three input records
    // are not saved; they are set to their defaults on both sides of a test.
    void SetUp() override {
        savedWindow_ = WindowState;
        WindowState.MainWindow = nullptr;
        WindowState.Kept.WindowModeFlag = 1;
        WindowState.Kept.SystemCode = SYSTEM_WINDOWS_10;
        // With rates of 1.0 and a client area at 0, 0, no offset or scale enters a result unless a
        // test sets one.
        WindowState.Kept.ExtendRateX = WindowState.Kept.ExtendRateY = 1.0;
        WindowState.Maximised = 0;
        WindowState.ClientRect = {0, 0, 640, 480};
        WindowState.LastChar = 0;
        WindowState.LastCharTime = 0;
        WindowState.WheelSum = WindowState.HorizontalWheelSum = 0;
        InputCharBuffer = INPUT_CHAR_BUFFER{};
        InputMethodFlags = INPUT_METHOD_FLAGS{};
        InputState = INPUT_STATE{};
    }
    void TearDown() override {
        WindowState = savedWindow_;
        InputCharBuffer = INPUT_CHAR_BUFFER{};
        InputMethodFlags = INPUT_METHOD_FLAGS{};
        InputState = INPUT_STATE{};
    }
    WINDOW_STATE savedWindow_;
};

TEST(WindowEditKeys, NineKeysBecomeControlCharacters) {
    const int table[][2] = {{0x2E, 0x10}, {0x25, 0x1D}, {0x27, 0x1C}, {0x26, 0x1E}, {0x28, 0x1F},
                            {0x24, 0x1A}, {0x23, 0x19}, {0x21, 0x17}, {0x22, 0x15}};
    for (const auto& row : table) EXPECT_EQ(Window_EditKeyCharacter(row[0]), row[1]) << row[0];
    // Backspace (0x08) and Enter (0x0D) are no edit keys; they reach the buffer through
    // Window_OnCharacter instead.
    for (int key : {0x08, 0x0D, 0x20, 0x2D, 0x41, 0x70, 0}) EXPECT_EQ(Window_EditKeyCharacter(key), -1) << key;
}

TEST_F(WindowInputTest, LeftKeyStocksOnceAndAHeldKeyAtMostEvery40MsOnWindows10) {
    EXPECT_EQ(Window_OnKeyDown(VK_LEFT_KEY, 1000), 1);
    EXPECT_EQ(TakeTypedText(), u"\x1D");
    // Auto-repeat every 10 ms for 200 ms.
    for (uint32_t t = 1010; t <= 1200; t += 10) Window_OnKeyDown(VK_LEFT_KEY, t);
    // The gap counts from the last key stocked, not the last one dropped, and must exceed 40 ms:
    // the repeat at 1040 is exactly 40 ms after 1000 and is dropped, the one at 1050 passes. Had
    // 40 ms been enough, five would be here.
    EXPECT_EQ(TakeTypedText(), u"\x1D\x1D\x1D\x1D");  // at 1050, 1100, 1150, 1200

    // Another key is not held back by the last one; older systems keep every repeat.
    EXPECT_EQ(Window_OnKeyDown(0x27, 1201), 1);
    WindowState.Kept.SystemCode = SYSTEM_WINDOWS_8_1;
    EXPECT_EQ(Window_OnKeyDown(0x27, 1202), 1);
    EXPECT_EQ(Window_OnKeyDown(0x41, 1300), 0);  // not an edit key
    EXPECT_EQ(TakeTypedText(), u"\x1C\x1C");
}

TEST_F(WindowInputTest, KeyDownIsHeldBackByAFullBufferOrAComposition) {
    // After 1024 characters the buffer takes no more, so the key below returns 0.
    for (int i = 0; i < 1024; ++i) InputCharBuffer_Stock(u'a');
    EXPECT_EQ(Window_OnKeyDown(VK_LEFT_KEY, 5000), 0);
    EXPECT_NE(WindowState.LastChar, 0x1D);  // nothing was stocked, so nothing to repeat-filter
    // Emptied so that the next refusal can only come from the composition.
    InputCharBuffer = INPUT_CHAR_BUFFER{};

    InputMethodFlags.Composing = 1;
    EXPECT_EQ(Window_OnKeyDown(VK_LEFT_KEY, 6000), 0);
    WindowState.Kept.SystemCode = SYSTEM_WINDOWS_8_1;  // older systems do not ask the input method
    EXPECT_EQ(Window_OnKeyDown(VK_LEFT_KEY, 6001), 1);
}

TEST_F(WindowInputTest, CharactersFollowTheFilterAndTheInputMethod) {
    EXPECT_EQ(Window_OnCharacter('a', 100), 1);
    EXPECT_EQ(Window_OnCharacter('a', 120), 0);   // repeat within 40 ms
    EXPECT_EQ(Window_OnCharacter(0x0A, 200), 1);  // line feed arrives as Enter
    EXPECT_EQ(Window_OnCharacter(0x02, 300), 0);
    // An open input method hands printable text over itself, not Backspace.
    InputMethodFlags.Open = 1;
    EXPECT_EQ(Window_OnCharacter('b', 400), 0);
    EXPECT_EQ(Window_OnCharacter(0x08, 500), 1);
    // While it composes nothing comes through.
    InputMethodFlags.Composing = 1;
    EXPECT_EQ(Window_OnCharacter(0x0D, 600), 0);
    InputMethodFlags = INPUT_METHOD_FLAGS{};
    EXPECT_EQ(Window_OnCharacter(0x3042, 700), 1);
    // Left out are the quick repeat of a, the control code 0x02, the b typed while the input
    // method was open and the Enter typed while it composed.
    EXPECT_EQ(TakeTypedText(), u"a\x0D\x08\x3042");
}

TEST(WindowWheel, ATurnTheOtherWayStartsTheSumAgain) {
    // A delta of the same sign adds up (120 + 120 = 240), one of the other sign replaces the sum
    // (240, then -120, gives -120), and a delta of 0 changes nothing. The last case would overflow
    // an int and stops at INT32_MAX.
    struct Case {
        int sum, delta, result;
    } cases[] = {{0, 120, 120},   {120, 120, 240},   {240, -120, -120}, {-60, -60, -120},
                 {-120, 30, 30},  {0, -120, -120},   {50, 0, 50},       {INT32_MAX - 10, 120, INT32_MAX}};
    for (const Case& c : cases) {
        int sum = c.sum;
        Window_AddWheelDelta(&sum, c.delta);
        EXPECT_EQ(sum, c.result) << c.sum << " " << c.delta;
    }
}

TEST_F(WindowInputTest, ButtonsGoToTheLogsAtDrawScreenPoints) {
    WindowState.ClientRect = {100, 50, 1380, 1010};  // client area at twice the output size
    WindowState.Kept.ExtendRateX = WindowState.Kept.ExtendRateY = 2.0;
    // The second argument is 0 for a press and 1 for a release. Points are already relative to the
    // client area, so only the rate applies: 40 / 2 = 20 and 60 / 2 = 30, without taking off the
    // 100 and 50 of ClientRect.
    Window_OnMouseButton(1, 0, 40, 60);
    Window_OnMouseButton(1, 1, 42, 62);
    Window_OnMouseButton(4, 0, 0, 0);
    // The press log takes presses only, so button 4 follows button 1 directly; the click log holds
    // the release between them too.
    ASSERT_EQ(InputState.PressCount, 2);
    EXPECT_EQ(InputState.Press[0].Button, 1);
    EXPECT_EQ(InputState.Press[0].X, 20);
    EXPECT_EQ(InputState.Press[0].Y, 30);
    EXPECT_EQ(InputState.Press[1].Button, 4);
    ASSERT_EQ(InputState.ClickCount, 3);
    EXPECT_EQ(InputState.Click[1].Kind, 1);
    EXPECT_EQ(InputState.Click[1].X, 21);
    EXPECT_EQ(InputState.Click[1].Y, 31);

    Window_OnMouseWheel(-240, 0);
    Window_OnMouseWheel(120, 1);
    // Mouse_GetWheelDelta counts in notches of 120, so -240 reads as -2, while the sums in
    // WindowState stay in raw units.
    EXPECT_EQ(Mouse_GetWheelDelta(0), -2);
    EXPECT_EQ(WindowState.HorizontalWheelSum, 120);
}

// Each message has a flag of its own. The value 1 sets it and other values, here 2 and 0, clear it
// without touching the other flag.
TEST_F(WindowInputTest, KeyFlagMessagesSetOnlyWithOne) {
    Window_OnKeyFlagMessage(WINDOW_MESSAGE_KEY_FLAG_A, 1);
    Window_OnKeyFlagMessage(WINDOW_MESSAGE_KEY_FLAG_B, 1);
    EXPECT_EQ(InputState.MessageKeyFlagA, 1);
    EXPECT_EQ(InputState.MessageKeyFlagB, 1);
    Window_OnKeyFlagMessage(WINDOW_MESSAGE_KEY_FLAG_A, 2);
    EXPECT_EQ(InputState.MessageKeyFlagA, 0);
    EXPECT_EQ(InputState.MessageKeyFlagB, 1);
    Window_OnKeyFlagMessage(WINDOW_MESSAGE_KEY_FLAG_B, 0);
    EXPECT_EQ(InputState.MessageKeyFlagB, 0);
}

TEST(WindowCursorRule, HiddenOnlyWhereTheProgramHidItAndThePointerCounts) {
    // A cursor the program shows is never hidden. A hidden one is hidden everywhere in full
    // screen, even with inside at 0, but in a window only while the pointer is inside.
    struct Case {
        int shown, fullScreen, inside, hide;
    } cases[] = {{1, 1, 1, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(Window_CursorShouldHide(c.shown, c.fullScreen, c.inside), c.hide)
            << c.shown << c.fullScreen << c.inside;
    }
}

TEST_F(WindowInputTest, TouchReportSkipsUpEventsAndConvertsHundredthsOfPixels) {
    WindowState.ClientRect = {100, 200, 740, 680};
    // Each entry holds X and Y in hundredths of a screen pixel, the id, the up mark and the time
    // in milliseconds. Point 8 went up and is skipped, so point 9 moves into slot 1. The report's
    // time is in microseconds: 1234 * 1000.
    const TOUCH_INPUT_POINT points[] = {
        {15099, 25050, 7, 0, 1234}, {20000, 30000, 8, 1, 1235}, {10000, 20000, 9, 0, 1236}};
    TOUCH_REPORT report;
    Touch_BuildReport(points, 3, &report);
    EXPECT_EQ(report.Time, 1234000u);
    ASSERT_EQ(report.Count, 2);
    EXPECT_EQ(report.Points[0].Id, 7);
    EXPECT_EQ(report.Points[0].Device, 0);
    EXPECT_EQ(report.Points[0].X, 50);  // 150.99 px on the screen, 100 px into the client area
    EXPECT_EQ(report.Points[0].Y, 50);
    EXPECT_EQ(report.Points[1].Id, 9);
    EXPECT_EQ(report.Points[1].X, 0);
}

// A fake touch source: entries of 40 bytes, as the system's on 32-bit.
struct FakeTouchEntry {
    TOUCH_INPUT_POINT Point;
    // The filler makes an entry larger than the point it carries, so code stepping by anything but
    // the given entry size would misread the second entry onwards.
    unsigned char Padding[40 - sizeof(TOUCH_INPUT_POINT)];
};
static_assert(sizeof(FakeTouchEntry) == 40);

struct FakeTouchSource {
    std::vector<TOUCH_INPUT_POINT> Points;
    // Non-zero makes ReadFake report failure.
    int Fails = 0;
    // Stays -1 until ReadFake runs. The count has to be taken inside the callback, because a
    // temporary buffer is gone again once Window_OnTouch returns.
    int AllocationsWhileReading = -1;
};

// Copies the first count points into the caller's buffer, so Points must hold at least that many.
// The allocation count is noted before the failure check and is therefore known for a failed read
// too.
int ReadFake(void* entries, int count, int entrySize, void* context) {
    auto* source = static_cast<FakeTouchSource*>(context);
    source->AllocationsWhileReading = Memory_GetAllocCount();
    if (source->Fails || entrySize != int(sizeof(FakeTouchEntry))) return -1;
    auto* out = static_cast<FakeTouchEntry*>(entries);
    for (int i = 0; i < count; ++i) out[i].Point = source->Points[size_t(i)];
    return 0;
}

void DecodeFake(const void* entry, TOUCH_INPUT_POINT* point) {
    *point = static_cast<const FakeTouchEntry*>(entry)->Point;
}

TEST_F(WindowInputTest, SeventeenTouchPointsUseAnAllocatedBufferThatIsFreed) {
    // 16 entries are read without an allocation; 17 is the first count that needs one.
    for (int count : {16, 17}) {
        FakeTouchSource source;
        // Point i lies at i * 100 and i * 200 hundredths, which is pixel (i, 2i). Point 0 is
        // marked as up, so the first one reported is id 1 at (1, 2).
        for (int i = 0; i < count; ++i) source.Points.push_back({i * 100, i * 200, uint32_t(i), i == 0, 50});
        const int before = Memory_GetAllocCount();
        ASSERT_EQ(Window_OnTouch(count, int(sizeof(FakeTouchEntry)), ReadFake, DecodeFake, &source), 0);
        EXPECT_EQ(source.AllocationsWhileReading, before + (count > 16 ? 1 : 0)) << count;
        EXPECT_EQ(Memory_GetAllocCount(), before) << count;
        // The first point went up; the report keeps the 16 that are still down.
        EXPECT_EQ(Touch_GetCount(), count - 1) << count;
        int x, y, id;
        ASSERT_EQ(Touch_GetPoint(0, &x, &y, &id, nullptr, nullptr), 0);
        EXPECT_EQ(id, 1);
        EXPECT_EQ(x, 1);
        EXPECT_EQ(y, 2);
        EXPECT_EQ(InputState.Touch.Time, 50000u);
    }
}

TEST_F(WindowInputTest, AnUnreadableTouchMessageKeepsTheLastReport) {
    FakeTouchSource source;
    // All 20 points are down, more than a report holds, so it is cut to TOUCH_POINT_MAX.
    source.Points.assign(20, TOUCH_INPUT_POINT{100, 100, 1, 0, 1});
    ASSERT_EQ(Window_OnTouch(20, int(sizeof(FakeTouchEntry)), ReadFake, DecodeFake, &source), 0);
    EXPECT_EQ(Touch_GetCount(), TOUCH_POINT_MAX);
    source.Fails = 1;
    const int before = Memory_GetAllocCount();
    EXPECT_EQ(Window_OnTouch(20, int(sizeof(FakeTouchEntry)), ReadFake, DecodeFake, &source), -1);
    // 20 entries need the allocated buffer, so an unchanged count shows that it is freed when the
    // read fails as well.
    EXPECT_EQ(Memory_GetAllocCount(), before);
    EXPECT_EQ(Touch_GetCount(), TOUCH_POINT_MAX);
    EXPECT_EQ(Window_OnTouch(0, int(sizeof(FakeTouchEntry)), ReadFake, DecodeFake, &source), -1);
}

}  // namespace

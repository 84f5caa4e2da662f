#include <gtest/gtest.h>

#include <vector>

#include "TvInput.h"
#include "TvWindow.h"

using namespace Tovix;

namespace {

class InputStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedWindow_ = WindowState;
        InputState = INPUT_STATE{};
    }
    void TearDown() override {
        WindowState = savedWindow_;
        InputState = INPUT_STATE{};
    }
    WINDOW_STATE savedWindow_;
};

struct Click {
    int Kind, Button, X, Y, Inserted;
};

std::vector<Click> ClickLog() {
    std::vector<Click> entries;
    for (int i = 0; i < InputState.ClickCount; ++i) {
        const MOUSE_CLICK_LOG_ENTRY& e = InputState.Click[i];
        entries.push_back({e.Kind, e.Button, e.X, e.Y, e.Inserted});
    }
    return entries;
}

void ExpectClicks(const std::vector<Click>& expected) {
    const std::vector<Click> actual = ClickLog();
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].Kind, expected[i].Kind) << i;
        EXPECT_EQ(actual[i].Button, expected[i].Button) << i;
        EXPECT_EQ(actual[i].X, expected[i].X) << i;
        EXPECT_EQ(actual[i].Y, expected[i].Y) << i;
        EXPECT_EQ(actual[i].Inserted, expected[i].Inserted) << i;
    }
}

TEST_F(InputStateTest, ClickLogPairsPressesAndReleasesPerButton) {
    // Two presses of the left button in a row get a release made up between them.
    Mouse_StockClickLog(1, 10, 20, 0, 0);
    Mouse_StockClickLog(1, 11, 21, 0, 0);
    // The right button keeps its own pairing; a release after a press is plain.
    Mouse_StockClickLog(2, 5, 6, 0, 0);
    Mouse_StockClickLog(2, 7, 8, 1, 0);
    // The newest left release is a made-up one: the real release follows as it is.
    Mouse_StockClickLog(1, 12, 22, 1, 0);
    // Two releases of the middle button: a press is made up between them.
    Mouse_StockClickLog(4, 1, 1, 1, 0);
    Mouse_StockClickLog(4, 2, 2, 1, 0);
    ExpectClicks({{0, 1, 10, 20, 0},
                  {1, 1, -100, -100, 1},
                  {0, 1, 11, 21, 0},
                  {0, 2, 5, 6, 0},
                  {1, 2, 7, 8, 0},
                  {1, 1, 12, 22, 0},
                  {1, 4, 1, 1, 0},
                  {0, 4, -100, -100, 1},
                  {1, 4, 2, 2, 0}});
    EXPECT_EQ(InputState.ClickSlots[0].Last.Kind, 1);
    EXPECT_EQ(InputState.ClickSlots[1].Last.X, 7);
    EXPECT_EQ(InputState.ClickSlots[2].Last.Y, 2);
}

TEST_F(InputStateTest, FullLogsDropFurtherEvents) {
    for (int i = 0; i < MOUSE_LOG_SIZE + 3; ++i) {
        Mouse_StockPressLog(1, i, i);
        Mouse_StockClickLog(1, i, i, i % 2, 0);
    }
    EXPECT_EQ(InputState.PressCount, MOUSE_LOG_SIZE);
    EXPECT_EQ(InputState.Press[MOUSE_LOG_SIZE - 1].X, MOUSE_LOG_SIZE - 1);
    EXPECT_EQ(InputState.ClickCount, MOUSE_LOG_SIZE);
    EXPECT_EQ(InputState.Click[MOUSE_LOG_SIZE - 1].X, MOUSE_LOG_SIZE - 1);

    // A made-up entry that fills the log leaves no room for the real one.
    InputState = INPUT_STATE{};
    for (int i = 0; i < MOUSE_LOG_SIZE - 1; ++i) Mouse_StockClickLog(1, i, i, i % 2, 0);
    Mouse_StockClickLog(1, 99, 99, 0, 0);  // the last entry was a press too
    EXPECT_EQ(InputState.ClickCount, MOUSE_LOG_SIZE);
    EXPECT_EQ(InputState.Click[MOUSE_LOG_SIZE - 1].Inserted, 1);
}

TEST_F(InputStateTest, EntriesPassedAsInsertedAreStoredAsGiven) {
    Mouse_StockClickLog(2, 3, 4, 1, 1);
    Mouse_StockClickLog(2, 5, 6, 1, 0);  // newest release of the button was inserted: no pairing
    ExpectClicks({{1, 2, 3, 4, 1}, {1, 2, 5, 6, 0}});
}

TEST_F(InputStateTest, WheelNotchesKeepTheRemainderWithTheSumsSign) {
    struct Case {
        int sum, clear, notches, left;
    } cases[] = {{250, 1, 2, 10}, {-250, 1, -2, -10}, {250, 0, 2, 250}, {119, 1, 0, 119}, {-120, 1, -1, 0}};
    for (const Case& c : cases) {
        int sum = c.sum;
        EXPECT_EQ(Mouse_TakeWheelNotches(&sum, c.clear), c.notches) << c.sum;
        EXPECT_EQ(sum, c.left) << c.sum;
    }
    WindowState.WheelSum = 360;
    EXPECT_EQ(Mouse_GetWheelDelta(1), 3);
    EXPECT_EQ(WindowState.WheelSum, 0);
}

TEST_F(InputStateTest, TouchReportIsCopiedAndReadByIndex) {
    TOUCH_REPORT report{};
    report.Time = 5000;
    report.Count = 2;
    report.Points[0] = {0, 7, 10, 20, 0};
    report.Points[1] = {0, 8, 30, 40, 9};
    ASSERT_EQ(Touch_AddInputData(&report), 0);
    EXPECT_EQ(Touch_GetCount(), 2);
    int x = -1, y = -1, id = -1, device = -1, fifth = -1;
    EXPECT_EQ(Touch_GetPoint(1, &x, &y, &id, &device, &fifth), 0);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(id, 8);
    EXPECT_EQ(device, 0);
    EXPECT_EQ(fifth, 9);
    EXPECT_EQ(Touch_GetPoint(0, nullptr, &y, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(y, 20);
    x = -1;
    EXPECT_EQ(Touch_GetPoint(2, &x, nullptr, nullptr, nullptr, nullptr), -1);  // index equal to the count
    EXPECT_EQ(Touch_GetPoint(-1, &x, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(x, -1);

    report.Count = 99;  // a damaged count cannot reach past the points
    Touch_AddInputData(&report);
    EXPECT_EQ(Touch_GetCount(), TOUCH_POINT_MAX);
    report.Count = 0;
    Touch_AddInputData(&report);
    EXPECT_EQ(Touch_GetCount(), 0);
    EXPECT_EQ(Touch_AddInputData(nullptr), -1);
}

TEST_F(InputStateTest, MessageKeyFlagsAreSetAndClearedAndNoWindowAnswersMinusOne) {
    WindowState.MainWindow = nullptr;
    Key_SetMessageKeyFlagA();
    Key_SetMessageKeyFlagB();
    EXPECT_EQ(Input_CheckAny(1), -1);
    EXPECT_EQ(InputState.MessageKeyFlagA, 1);
    Key_ClearMessageKeyFlagA();
    EXPECT_EQ(InputState.MessageKeyFlagA, 0);
    EXPECT_EQ(InputState.MessageKeyFlagB, 1);
    Key_ClearMessageKeyFlagB();
    EXPECT_EQ(InputState.MessageKeyFlagB, 0);
}

}  // namespace

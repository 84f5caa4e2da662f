#include "startup/SystemKeys.h"

#include <gtest/gtest.h>

#include "data/BasicInfo.h"
#include "lang/MessageLookup.h"
#include "startup/GameGlobals.h"
#include "startup/WindowCaption.h"

namespace {

TEST(SystemKeyRules, WindowSizeStepsThenMaximisesOnAFullHdDesktop) {
    ScreenWidth = 640;
    ScreenHeight = 480;
    int32_t next = 0;
    EXPECT_EQ(ChooseWindowStep(1920, 1080, 1.0, false, &next), WINDOW_STEP_NEXT_SIZE);
    EXPECT_EQ(next, 2);
    // 3x would need 1,926.4 x 1,444.8.
    EXPECT_EQ(ChooseWindowStep(1920, 1080, 2.0, false, &next), WINDOW_STEP_MAXIMISE);
    EXPECT_EQ(ChooseWindowStep(1920, 1080, 2.0, true, &next), WINDOW_STEP_RESTORE_SAME);
}

TEST(SystemKeyRules, OverlayCyclesFromHiddenAndScreenshotsAreNamedByTheClock) {
    int32_t state = -10;
    std::vector<int32_t> seen;
    for (int i = 0; i < 4; ++i) seen.push_back(state = NextOverlayState(state));
    EXPECT_EQ(seen, (std::vector<int32_t>{-1, 0, 1, 0}));
    EXPECT_EQ(ScreenshotFileName({2023, 1, 28, 15, 4, 5}), "ScreenShot_2023_0128_15_04_05.png");
}

TEST(SystemKeyRules, CaptionAndGauge) {
    InterfaceLanguage = 1;
    BasicInfo = Game_BasicInfo();
    BasicInfo.Texts[BASIC_TEXT_TITLE] = "Quest<SOFT>";
    const std::string caption = WindowCaptionText(-1);
    EXPECT_EQ(caption.find("<SOFT>"), std::string::npos);
    EXPECT_EQ(caption.rfind("Quest", 0), 0u);
    SoftModeFlag = 1;
    const std::string gauge = WindowCaptionText(2);
    SoftModeFlag = 0;
    const std::string filled = LookupMessageText(u"■ ");
    const std::string empty = LookupMessageText(u"□ ");
    EXPECT_NE(gauge.find(filled + filled + empty + empty), std::string::npos) << gauge;
    EXPECT_NE(gauge.find(LookupMessageText(u"【ソフトウェアモード】")), std::string::npos) << gauge;
    BasicInfo = Game_BasicInfo();
}

}  // namespace

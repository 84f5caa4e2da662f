// The player's message boxes reach the system's box (headless: kept by the
// stand-in platform; a real one would wait for a player).
#include <gtest/gtest.h>

#include <string>

#include "Headless/TvHeadless.h"
#include "../StartupTestGame.h"
#include "data/GameFailureHooks.h"
#include "TvWindow.h"
#include "startup/GameMain.h"

namespace {

using SystemMessageBox = StartupTestGame;

// A real run with the default hooks shows a start-up failure in the
// system's box, its texts converted whole, and gives the
// hook back as it found it.
TEST_F(SystemMessageBox, StartUpFailureReachesTheSystemsBox) {
    FailureHooks.ShowMessageBox = DefaultFailureHooks.ShowMessageBox;
    Tovix::Headless_ClearMessageBoxes();
    EXPECT_EQ(RunGame(""), GAME_EXIT_FAILURE);
    ASSERT_EQ(Tovix::Headless_GetMessageBoxes().size(), 1u);
    const Tovix::HEADLESS_MESSAGE_BOX& box = Tovix::Headless_GetMessageBoxes()[0];
    EXPECT_EQ(box.Caption, u"Error!");
    EXPECT_EQ(box.Buttons, Tovix::MESSAGE_BOX_OK);
    const std::u16string& text = box.Text;
    EXPECT_EQ(text.rfind(u"The following game data folder was not found.", 0), 0u);
    EXPECT_NE(text.find(u"startup-game"), std::u16string::npos);
    EXPECT_EQ(FailureHooks.ShowMessageBox, DefaultFailureHooks.ShowMessageBox);
}

// A box installed before the run (a driver watching the game) stays.
TEST_F(SystemMessageBox, DriversBoxStays) {
    Tovix::Headless_ClearMessageBoxes();
    EXPECT_EQ(RunGame(""), GAME_EXIT_FAILURE);
    EXPECT_TRUE(Tovix::Headless_GetMessageBoxes().empty());
    EXPECT_EQ(Boxes.size(), 1u);
}

}  // namespace

// The pictures as the game's installers bind them: the variable operation
// plus reads the properties of the listed pictures, and the mouse-over
// property tests the mouse of the frame's input poll.
#include <gtest/gtest.h>

#include "data/BasicInfo.h"
#include "game/picture/PictureFixture.h"
#include "interpreter/VariableCommands.h"
#include "startup/GameLinks.h"
#include "startup/InputState.h"

namespace {

class PictureLinks : public PictureFixture {
protected:
    void SetUp() override {
        PictureFixture::SetUp();
        WriteImage("a.png", 40, 20);
        InstallGameLinks();
        BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = 230;
    }
    void TearDown() override {
        InstallIdleLinks();
        GameInput = Game_InputState();
        BasicInfo = Game_BasicInfo();
        PictureFixture::TearDown();
    }
};

TEST_F(PictureLinks, VariablePlusReadsListedPicturesAndTheMouseOverThem) {
    Game_PictureShowArgs args = Show(100, 100, 0);
    args.anchor = 1;  // drawn from (80, 90) to (120, 110)
    ShowPicturesFromFile(1, 1, "a.png", args);
    int32_t value = -5;
    ASSERT_TRUE(VariablePlusSources.PictureProperty(1, 0, &value));
    EXPECT_EQ(value, 100);
    struct Case {
        int32_t X, Y, Over;
    };
    for (const Case& c : {Case{80, 90, 1}, Case{120, 110, 1}, Case{121, 100, 0}}) {
        GameInput.MouseX = c.X;
        GameInput.MouseY = c.Y;
        ASSERT_TRUE(VariablePlusSources.PictureProperty(1, 8, &value));
        EXPECT_EQ(value, c.Over) << c.X << "," << c.Y;
    }
    // No picture 2; an erased picture is still listed until the next update
    // and reads as not shown.
    EXPECT_FALSE(VariablePlusSources.PictureProperty(2, 9, &value));
    ErasePicture(Slot(1), 0, 0, PICTURE_KEEP_COLOR);
    ASSERT_TRUE(VariablePlusSources.PictureProperty(1, 9, &value));
    EXPECT_EQ(value, 0);
}

}  // namespace

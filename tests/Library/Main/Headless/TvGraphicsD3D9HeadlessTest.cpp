// Direct3D 9 on the recording device with the headless platform's
// vertical-blank object refused: without it the frame of a minimised window
// could not be paced, so the device does not start and leaves nothing (each
// step of making the object logged). With it, the object leaves the device's
// window alone.
#include <gtest/gtest.h>

#include <string>

#include "Headless/TvHeadless.h"
#include "Library/Main/D3D9BackEndFixture.h"
#include "Support/TestLog.h"
#include "TvD3D9.h"

using namespace Tovix;

namespace {

class D3D9WithoutDirectDraw : public D3D9BackEndFixture {
protected:
    void TearDown() override {
        Headless_SetVSyncFails(false);
        D3D9BackEndFixture::TearDown();
    }
};

TEST_F(D3D9WithoutDirectDraw, TheDeviceDoesNotStartAndLeavesNothing) {
    TestLog log("d3d9-no-directdraw");
    Headless_SetVSyncFails(true);
    EXPECT_EQ(Start(), -1);
    const std::string failed = log.Text();
    EXPECT_NE(failed.find("DirectDraw オブジェクトの取得を行います....  オブジェクトの取得に失敗しました"),
              std::string::npos)
        << failed;
    EXPECT_EQ(failed.find("DirectDraw オブジェクトの取得に失敗しました"), std::string::npos) << "the object's own line";
    EXPECT_EQ(failed.find("初期化に成功しました"), std::string::npos);
    EXPECT_EQ(D3D9Objects.Device, nullptr);
    EXPECT_EQ(D3D9Objects.Direct3D, nullptr);
    EXPECT_EQ(GraphicsState.HardwareInUse, 0);
    EXPECT_FALSE(fake_.Called("CreateDevice")) << "given up before any device";
    EXPECT_EQ(fake_.LiveObjects(), 0);
    EXPECT_TRUE(fake_.Called("CloseModule"));
    Headless_SetVSyncFails(false);
    EXPECT_EQ(Start(), 0) << "with the object the same device starts";
    const std::string started = log.Text();
    EXPECT_NE(started.find("DirectDraw オブジェクトの取得を行います....  成功"), std::string::npos) << started;
    EXPECT_NE(started.find("引き続き初期化処理... 初期化に成功しました"), std::string::npos) << started;
}

// An object obtained whose initialisation fails: its own line after the
// obtained one, and the device does not start.
TEST_F(D3D9WithoutDirectDraw, AnObjectThatCannotBeInitialisedFailsTheStartWithItsOwnLine) {
    TestLog log("d3d9-directdraw-init");
    Headless_SetVSyncInitialiseFails();
    EXPECT_EQ(Start(), -1);
    const std::string failed = log.Text();
    EXPECT_NE(failed.find("DirectDraw オブジェクトの取得を行います....  成功"), std::string::npos) << failed;
    EXPECT_NE(failed.find("引き続き初期化処理... DirectDrawオブジェクトの初期化に失敗しました"), std::string::npos)
        << failed;
    EXPECT_EQ(failed.find("初期化に成功しました"), std::string::npos);
    EXPECT_FALSE(fake_.Called("CreateDevice"));
    EXPECT_EQ(D3D9Objects.Device, nullptr);
}

// The vertical-blank object is made before the device (its failure above
// gives up before any device) but never takes the device's window: tied
// before the device, it made Wine switch the window's pixel format on every
// draw, repainting the window each time (2-3 frames a second); tied after,
// the window showed none of the device's frames.
TEST_F(D3D9WithoutDirectDraw, TheObjectLeavesTheDevicesWindowAlone) {
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(Headless_GetVSyncTie(), 0);
}

}  // namespace

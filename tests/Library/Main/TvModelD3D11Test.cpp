// The Direct3D 11 model back end's buffers on the recording device: the
// scene's lists in device buffers filled from system copies, a failed
// creation that keeps nothing, and the common work buffer's growth.
#include <gtest/gtest.h>

#include "Library/Main/D3D11FakeCalls.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "Library/Main/ModelSceneSupport.h"
#include "TvD3D11.h"
#include "TvModelD3D11.h"
#include "TvModelVertexLayout.h"

using namespace Tovix;

namespace {

// Runs the model back end's buffer code against a recorded Direct3D 11 device, so results can be
// read from object counts and logged calls. SetUp puts the Direct3D 11 table in place before
// starting graphics, then registers the model handle types that the scene needs. TearDown shuts
// down models, then graphics, and only then expects no live device objects, so a leak in either
// test fails there.
class ModelD3D11Test : public ::testing::Test {
protected:
    // Declared before the table, so it is built first and destroyed last; both members outlive
    // TearDown, which still reads the fake's counts.
    Fake11Scope fake;
    GraphicsTest_BackendTable backend{GRAPHICS_API_D3D11};

    void SetUp() override {
        backend.Table = Graphics_D3D11_MakeBackendTable();
        Graphics_SetHardwareRenderingFlag(1);
        Graphics_SetScreenMode(320, 240, 32, 0);
        ASSERT_EQ(Graphics_StartUp(), 0);
        SystemState.Initialised = 1;
        ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D11);
        ASSERT_EQ(MDL_GetBackendTable(GRAPHICS_API_D3D11), MDL_D3D11_BackendTable()) << "installed by the start";
        MDL_RegisterHandleTypes();
    }
    void TearDown() override {
        MDL_ShutdownModelSystem();
        GraphicsTest_ShutDown();
        EXPECT_EQ(Fake11.LiveObjects, 0);
    }
};


TEST_F(ModelD3D11Test, EachLayoutGetsItsBuffersSentWholeAndAFailureKeepsNothing) {
    ModelScene::Scene scene = ModelScene::Build(ModelScene::MakeCheckerGraph());
    // Baseline taken after the scene is built, so later differences count only what the buffer
    // setup creates.
    const int live = Fake11.LiveObjects;
    Fake11.Failing.insert("CreateBuffer");
    EXPECT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), -1);
    EXPECT_EQ(Fake11.LiveObjects, live);
    EXPECT_EQ(scene.Built.Base->VertexBufferCount, 0);
    // Lets creation succeed again; the retry uses the same base handle, so the failed attempt must
    // have left it usable.
    Fake11.Failing.clear();
    const int updates = Fake11CallCount("UpdateSubresource 0");
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
    const MODEL_TRIANGLE_LIST* lists = scene.Built.Base->TriangleLists;
    ASSERT_NE(lists[0].VertexBuffer, nullptr);
    ASSERT_NE(lists[1].VertexBuffer, nullptr);
    EXPECT_EQ(lists[0].VertexBuffer->VertexBytes, 64) << "rigid";
    EXPECT_EQ(lists[1].VertexBuffer->VertexBytes, 84) << "four bones";
    EXPECT_EQ(lists[0].VertexBuffer->Vertices, nullptr) << "the system copy is freed once sent";
    EXPECT_EQ(Fake11.LiveObjects, live + 4);
    EXPECT_EQ(Fake11CallCount("UpdateSubresource 0") - updates, 4);
    EXPECT_EQ(MDL_D3D11_GetVertexSize(1, MODEL_LIST_SKIN8), 128);
    EXPECT_EQ(MDL_D3D11_GetVertexSize(0, MODEL_LIST_SKIN_FREE), 64);
    EXPECT_EQ(MDL_PF_ReleaseModelBaseVertexBuffers(scene.Built.BaseHandle), 0);
    EXPECT_EQ(Fake11.LiveObjects, live);
}

TEST_F(ModelD3D11Test, TheWorkBufferOnlyGrows) {
    ASSERT_EQ(MDL_D3D11_SetupWorkBuffer(100), 0);
    // 100 + 16384 = 16484, rounded up to the next multiple of 16, gives 16496.
    EXPECT_EQ(MDL_D3D11_WorkBufferBytes(), 16496) << "the request, 16 KB spare, 16-byte steps";
    void* first = MDL_D3D11_WorkBuffer();
    ASSERT_EQ(MDL_D3D11_SetupWorkBuffer(16000), 0);
    // 16000 fits in the 16496 bytes already held, so the pointer must not change.
    EXPECT_EQ(MDL_D3D11_WorkBuffer(), first);
    ASSERT_EQ(MDL_D3D11_SetupWorkBuffer(20000), 0);
    // 20000 exceeds 16496, so the buffer grows: 20000 + 16384 = 36384, already a multiple of 16.
    EXPECT_EQ(MDL_D3D11_WorkBufferBytes(), 36384);
    EXPECT_EQ(MDL_PF_Terminate(), 0);
    EXPECT_EQ(MDL_D3D11_WorkBufferBytes(), 0);
}

}  // namespace

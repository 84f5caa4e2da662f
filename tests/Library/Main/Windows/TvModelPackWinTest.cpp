// Pack drawing on the real devices (under Wine): Direct3D 11's packed
// instances, and the instances of a shaped model on both devices, each
// frame equal to the model drawn once at every instance's place.
#include <gtest/gtest.h>

#include "DeviceSceneWin.h"
#include "ModelPackWin.h"
#include "TvModelBackend.h"

using namespace Tovix;

namespace {

class ModelPackWin : public DeviceSceneTest {
protected:
    // The library on the device; a scene with its strip bent, the packed
    // and the single frames compared, then the scene and its texture gone.
    void Compare(int kind, int api, const char* name, bool shaped) {
        StartLibrary(kind);
        ASSERT_EQ(GraphicsState.Api, api);
        ASSERT_EQ(GraphicsState.ShadersUsable, 1);
        const int checker = ModelScene::MakeCheckerGraph();
        ASSERT_GE(checker, 0);
        ModelScene::Scene scene = ModelScene::Build(checker);
        ModelScene::Bend(&scene, 0.5f);
        ModelPackWin_Compare(&scene, name, shaped);
        Handle_Delete(scene.Built.Handle);
        Handle_Delete(scene.Built.BaseHandle);
        StopLibrary();
    }
};

constexpr int MPW_DIRECT3D9 = 2, MPW_DIRECT3D11 = 3;  // device kinds

TEST_F(ModelPackWin, Direct3D11PackedInstancesMatchTheModelDrawnAtEachPlace) {
    Compare(MPW_DIRECT3D11, GRAPHICS_API_D3D11, "model-d3d11-pack", false);
}

// Every copy carries the instance's shapes: on both devices the copies come
// from the instance's own buffer.
TEST_F(ModelPackWin, ShapedPackedInstancesMatchTheShapedModelDrawnAtEachPlace) {
    Compare(MPW_DIRECT3D9, GRAPHICS_API_D3D9, "model-d3d9-pack-shaped", true);
    Compare(MPW_DIRECT3D11, GRAPHICS_API_D3D11, "model-d3d11-pack-shaped", true);
}

}  // namespace

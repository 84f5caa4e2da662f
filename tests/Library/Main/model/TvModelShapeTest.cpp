// Shapes (morphs) of a model instance: the shape vertices a draw works out
// from the base vertices and the ratios (direct, or added to by the attached
// animations), and the processor skinning that starts from them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Library/Main/GraphicsTestSupport.h"
#include "Library/Main/ModelShapeSupport.h"
#include "TvModelBackend.h"

using namespace Tovix;

namespace {

class ModelShapeTest : public ::testing::Test {
protected:
    void SetUp() override {
        GraphicsTest_StartSoftware(640, 480, 32);
        ModelTest_RegisterTypes();
        ASSERT_EQ(ModelSystem.Initialised, 1);
        scene_ = ModelScene::Build(-1);
    }
    void TearDown() override {
        MDL_ShutdownModelSystem();
        GraphicsTest_ShutDown();
    }
    // Position (axis 0-2) or normal (3-5) of a cube vertex as last worked out.
    float Shaped(int vertex, int axis) const {
        return scene_.Built.Model->Meshes[0].ShapeVertices[MODEL_SHAPE_VERTEX_FLOATS * vertex + axis];
    }
    float Base(int vertex, int axis) const {
        float values[6];
        MDL_ListSourceVertex(&scene_.Built.Base->TriangleLists[0], vertex, values, values + 3);
        return values[axis];
    }
    ModelScene::Scene scene_;
};

// The cube's first face pushed out along z by 10 (its normal tilted by 1 in
// y); the other vertices have no offset.
void MstPushFirstFace(int vertex, const float*, const float*, float* position, float* normal) {
    if (vertex >= 4) return;
    position[2] = 10.0f;
    normal[1] = 1.0f;
}

TEST_F(ModelShapeTest, TheDrawMovesTheVerticesByTheRatioFromTheBaseEveryTime) {
    MODEL_SHAPE_STATE* state = ModelShapeScene::Add(&scene_, 0, MstPushFirstFace);
    MODEL_HANDLE* model = scene_.Built.Model;
    state->Ratio = 0.5f;
    ASSERT_EQ(MDL_RenderModel(model), 0);
    EXPECT_EQ(model->ShapeUpdatePending, 0);
    EXPECT_EQ(model->Frames[0].ShapeUpdatePending, 0);
    EXPECT_FLOAT_EQ(Shaped(0, 2), Base(0, 2) + 5.0f);
    EXPECT_FLOAT_EQ(Shaped(0, 4), Base(0, 4) + 0.5f) << "the normal's offset";
    EXPECT_FLOAT_EQ(Shaped(0, 0), Base(0, 0));
    EXPECT_FLOAT_EQ(Shaped(5, 2), Base(5, 2)) << "a vertex without offset keeps its place";

    // Nothing pending: the last result stays whatever the ratio says now.
    state->Ratio = 1.0f;
    ASSERT_EQ(MDL_RenderModel(model), 0);
    EXPECT_FLOAT_EQ(Shaped(0, 2), Base(0, 2) + 5.0f);
    // Pending: made afresh from the base, not added to the last result.
    ModelShapeScene::Touch(&scene_, 0);
    ASSERT_EQ(MDL_PF_ApplyShapes(scene_.Built.Handle), 0);
    EXPECT_FLOAT_EQ(Shaped(0, 2), Base(0, 2) + 10.0f);

    struct Case {
        const char* Name;
        float Ratio;
        uint8_t ShapesOff;
        float Moved;
    } cases[] = {
        {"a ratio below 1e-7 moves nothing", 5e-8f, 0, 0.0f},
        {"the model's shapes switched off", 1.0f, 1, 0.0f},
        {"a negative ratio moves nothing either", -1.0f, 0, 0.0f},
        {"a ratio over 1 goes further", 2.0f, 0, 20.0f},
    };
    for (const Case& c : cases) {
        state->Ratio = c.Ratio;
        model->ShapesOff = c.ShapesOff;
        ModelShapeScene::Touch(&scene_, 0);
        ASSERT_EQ(MDL_PF_ApplyShapes(scene_.Built.Handle), 0);
        EXPECT_FLOAT_EQ(Shaped(1, 2), Base(1, 2) + c.Moved) << c.Name;
    }
    EXPECT_EQ(MDL_PF_ApplyShapes(-1), -1);
}

// Mode 0: the state's ratio plus each bound, enabled slot's weight of the
// shape times its blend rate.
TEST_F(ModelShapeTest, AnAddedRatioTakesTheBoundSlotsWeights) {
    MODEL_SHAPE_STATE* state = ModelShapeScene::Add(&scene_, 0, MstPushFirstFace);
    MODEL_HANDLE* model = scene_.Built.Model;
    constexpr int SLOTS = 3;
    model->SlotCount = SLOTS;
    model->Slots = static_cast<MODEL_ANIMATION_SLOT*>(
        Memory_AllocZeroed(sizeof(MODEL_ANIMATION_SLOT) * SLOTS, "TvModelShapeTest", __LINE__));
    model->Bindings = ModelScene::Alloc<MODEL_ANIMATION_BINDING>(scene_.Built.Base, SLOTS * scene_.Built.Base->FrameCount);
    static const float WEIGHT_HALF[1] = {0.5f}, WEIGHT_ONE[1] = {1.0f};
    model->Bindings[0] = MODEL_ANIMATION_BINDING{1, nullptr, 0.8f, WEIGHT_HALF};  // adds 0.4
    model->Bindings[1] = MODEL_ANIMATION_BINDING{1, nullptr, 1.0f, WEIGHT_ONE};   // its slot disabled
    model->Slots[1].Disabled = 1;
    model->Bindings[2] = MODEL_ANIMATION_BINDING{0, nullptr, 1.0f, WEIGHT_ONE};  // not bound
    // Frame 1's binding of slot 0 belongs to the strip, which has no shape.
    model->Bindings[SLOTS] = MODEL_ANIMATION_BINDING{1, nullptr, 1.0f, WEIGHT_ONE};
    state->Mode = 0;
    state->Ratio = 0.1f;
    ASSERT_EQ(MDL_PF_ApplyShapes(scene_.Built.Handle), 0);
    EXPECT_NEAR(Shaped(2, 2), Base(2, 2) + 5.0f, 1e-4f);
    // Directly set, the slots are not read.
    state->Mode = 1;
    ModelShapeScene::Touch(&scene_, 0);
    ASSERT_EQ(MDL_PF_ApplyShapes(scene_.Built.Handle), 0);
    EXPECT_NEAR(Shaped(2, 2), Base(2, 2) + 1.0f, 1e-4f);
}

// Offsets naming vertices the mesh lacks, or a mesh of another frame, are
// left out (nothing is written past the shape vertices).
TEST_F(ModelShapeTest, AShapeNamingWhatItsFrameLacksChangesNothingElse) {
    MODEL_SHAPE_STATE* state = ModelShapeScene::Add(&scene_, 0, MstPushFirstFace);
    state->Ratio = 1.0f;
    MODEL_BASE_SHAPE* shape = state->Base;
    shape->Vertices[0].Vertex = ModelScene::CUBE_VERTICES;
    shape->Vertices[1].Vertex = -1;
    ASSERT_EQ(MDL_PF_ApplyShapes(scene_.Built.Handle), 0);
    EXPECT_FLOAT_EQ(Shaped(0, 2), Base(0, 2));
    EXPECT_FLOAT_EQ(Shaped(2, 2), Base(2, 2) + 10.0f);
    shape->Mesh = &scene_.Built.Base->Meshes[1];  // the strip, on frame 1
    scene_.Built.Model->Meshes[1].ShapeVertices = ModelScene::Alloc<float>(
        scene_.Built.Base, MODEL_SHAPE_VERTEX_FLOATS * ModelScene::STRIP_VERTICES);
    scene_.Built.Base->Meshes[1].HasShapes = 1;
    ModelShapeScene::Touch(&scene_, 0);
    ASSERT_EQ(MDL_PF_ApplyShapes(scene_.Built.Handle), 0);
    EXPECT_FLOAT_EQ(Shaped(2, 2), Base(2, 2));
    EXPECT_FLOAT_EQ(scene_.Built.Model->Meshes[1].ShapeVertices[2], 0.0f) << "the strip's vertices untouched";
}

// The strip lifted by 10 along y before its bones: the first column (bone 0
// alone, a move) lands 10 higher; the last columns (bone 1 turned by a
// quarter) 10 further along -x.
TEST_F(ModelShapeTest, ProcessorSkinningStartsFromTheShapedVertices) {
    MODEL_SHAPE_STATE* state = ModelShapeScene::Add(&scene_, 1, [](int, const float*, const float*, float* p, float*) {
        p[1] = 10.0f;
    });
    state->Ratio = 1.0f;
    ModelScene::Bend(&scene_, ModelScene::PI / 2);
    ASSERT_EQ(MDL_PF_ApplyShapes(scene_.Built.Handle), 0);
    const MODEL_TRIANGLE_LIST* strip = &scene_.Built.Base->TriangleLists[1];
    const MODEL_FRAME* frame = &scene_.Built.Model->Frames[1];
    constexpr int STRIDE = 24;
    std::vector<uint8_t> plain(size_t(STRIDE) * ModelScene::STRIP_VERTICES);
    std::vector<uint8_t> shaped(plain.size());
    MDL_SkinDeviceListOnCpu(strip, frame, nullptr, plain.data(), STRIDE, 0);
    MDL_SkinDeviceListOnCpu(strip, frame, scene_.Built.Model->Meshes[1].ShapeVertices, shaped.data(), STRIDE, 0);
    auto at = [&](const std::vector<uint8_t>& out, int v, int axis) {
        float value;
        std::memcpy(&value, out.data() + size_t(v) * STRIDE + 4 * size_t(axis), 4);
        return value;
    };
    EXPECT_NEAR(at(shaped, 0, 0), at(plain, 0, 0), 1e-3f);
    EXPECT_NEAR(at(shaped, 0, 1), at(plain, 0, 1) + 10.0f, 1e-3f);
    EXPECT_NEAR(at(shaped, 4, 0), at(plain, 4, 0) - 10.0f, 1e-3f);
    EXPECT_NEAR(at(shaped, 4, 1), at(plain, 4, 1), 1e-3f);
    EXPECT_NEAR(at(shaped, 4, 5), at(plain, 4, 5), 1e-5f) << "no normal offset";
}

}  // namespace

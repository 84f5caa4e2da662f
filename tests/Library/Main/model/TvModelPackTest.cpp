// Pack drawing's plan, shared by both device renderers: which lists go out
// packed, how many copies a draw takes (the base's copies, the matrices'
// room, the reach of 16-bit indices) and which matrices each copy is given.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Library/Main/GraphicsTestSupport.h"
#include "Library/Main/ModelPackSupport.h"
#include "TvModelPack.h"

using namespace Tovix;

namespace {

// SetUp starts software graphics, then registers the types, then builds and queues the scene. The
// scene and the sets are members, so the matrices outlive the Queue call and the gathering test
// can compare its results with them.
class ModelPackTest : public ::testing::Test {
protected:
    void SetUp() override {
        GraphicsTest_StartSoftware(320, 240, 32);
        ModelTest_RegisterTypes();
        scene_ = ModelScene::Build(-1);
        ModelPack::Configure(&scene_, 3);
        sets_ = ModelPack::Sets(scene_, 4, {0.0f, 0.0f}, {10.0f, 0.0f});
        ModelPack::Queue(&scene_, &sets_);
    }
    void TearDown() override {
        MDL_ShutdownModelSystem();
        GraphicsTest_ShutDown();
    }
    MODEL_TRIANGLE_LIST* List(int i) { return &scene_.Built.Base->TriangleLists[i]; }
    const MODEL_FRAME* Frame(int i) const { return &scene_.Built.Model->Frames[i]; }

    ModelScene::Scene scene_;
    std::vector<Matrix4x3F> sets_;
};

// Each number indexes the base's triangle lists and the model's frames alike, since the tests pass
// the same one to List and Frame.
constexpr int MPT_CUBE = 0, MPT_STRIP = 1;
// Counted in matrices: 54 hold 54 cubes or 27 strips, so in the packed cases that use it the three
// copies are the tighter limit.
constexpr int MPT_ROOM = 54;

TEST_F(ModelPackTest, APlanTakesTheCopiesTheRoomAndTheIndicesReachAllow) {
    // Batch is the smallest of Copies, Room divided by Matrices, and the index reach. The strip
    // with room 5 gets 5 / 2 = 2 copies; with room 1 it gets none and the plan is refused.
    struct Case {
        const char* Name;
        int List;
        int Copies;
        int Room;
        int Kind;  // -1: the list's own
        int SetLength;
        bool Packed;
        int Batch, Matrices;
    } cases[] = {
        {"the cube, one matrix a copy", MPT_CUBE, 3, MPT_ROOM, -1, ModelPack::SET, true, 3, 1},
        {"the strip, its two bones a copy", MPT_STRIP, 3, MPT_ROOM, -1, ModelPack::SET, true, 3, 2},
        {"room for two of the strip's copies", MPT_STRIP, 3, 5, -1, ModelPack::SET, true, 2, 2},
        {"no room for one copy", MPT_STRIP, 3, 1, -1, ModelPack::SET, false, 0, 0},
        // 65,536 / 24 vertices: 2,730 copies reach no further.
        {"16-bit indices reach 2,730 cubes", MPT_CUBE, 5000, 100000, -1, ModelPack::SET, true, 2730, 1},
        {"a list skinned on the processor", MPT_STRIP, 3, MPT_ROOM, MODEL_LIST_SKIN_FREE, ModelPack::SET, false, 0, 0},
        {"sets too short for the cube's frame", MPT_CUBE, 3, MPT_ROOM, -1, ModelPack::CUBE_PLACE, false, 0, 0},
        {"the strip's bones fit a short set", MPT_STRIP, 3, MPT_ROOM, -1, ModelPack::CUBE_PLACE, true, 3, 2},
    };
    for (const Case& c : cases) {
        MODEL_TRIANGLE_LIST* list = List(c.List);
        const int16_t kind = list->Kind;
        list->PackCopies = c.Copies;
        if (c.Kind >= 0) list->Kind = int16_t(c.Kind);
        // The cube's matrix sits at place CUBE_PLACE of a set, so a set of just that length ends
        // right before it, while the strip's matrices at places 0 and 1 still fit.
        scene_.Built.Base->MatricesPerPackInstance = c.SetLength;
        MODEL_PACK_PLAN plan{};
        EXPECT_EQ(MDL_PackPlan(Frame(c.List), list, c.Room, &plan), c.Packed) << c.Name;
        if (c.Packed) {
            EXPECT_EQ(plan.Batch, c.Batch) << c.Name;
            EXPECT_EQ(plan.Matrices, c.Matrices) << c.Name;
        }
        // The cases share one scene, so each puts back the values it changed before the next one
        // runs.
        list->Kind = kind;
        list->PackCopies = 3;
        scene_.Built.Base->MatricesPerPackInstance = ModelPack::SET;
    }
    // Nothing to pack: the base draws single, nothing is queued.
    MODEL_PACK_PLAN plan{};
    scene_.Built.Model->PackQueued = 0;
    EXPECT_FALSE(MDL_PackPlan(Frame(MPT_CUBE), List(MPT_CUBE), MPT_ROOM, &plan));
    // With instances queued again, a PackDrawCount of zero is enough by itself to refuse the plan.
    scene_.Built.Model->PackQueued = 4;
    scene_.Built.Base->PackDrawCount = 0;
    EXPECT_FALSE(MDL_PackPlan(Frame(MPT_CUBE), List(MPT_CUBE), MPT_ROOM, &plan));
    EXPECT_FALSE(MDL_PackDrawnOnDevice(scene_.Built.Base, List(MPT_CUBE))) << "a rigid list of a base drawn single";
    EXPECT_TRUE(MDL_PackDrawnOnDevice(scene_.Built.Base, List(MPT_STRIP)));
}

// Instances 1 and 2: the strip's copies take each instance's two bones, the
// cube's its frame matrix, instance after instance.
TEST_F(ModelPackTest, EachCopyIsGivenItsOwnInstancesMatrices) {
    Matrix4x3F gathered[4];
    // Starting at instance 1 rather than 0 shows that the first instance is honoured; two
    // instances of two bones fill the four entries.
    MDL_GatherPackMatrices(Frame(MPT_STRIP), List(MPT_STRIP), 1, 2, gathered);
    const int expected[4] = {ModelPack::SET, ModelPack::SET + 1, 2 * ModelPack::SET, 2 * ModelPack::SET + 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(std::memcmp(&gathered[i], &sets_[size_t(expected[i])], sizeof(Matrix4x3F)), 0) << i;
    MDL_GatherPackMatrices(Frame(MPT_CUBE), List(MPT_CUBE), 1, 2, gathered);
    for (int i = 0; i < 2; ++i) {
        // Entry 0 belongs to instance 1, hence i + 1. The cube takes one matrix a copy, so two
        // entries are compared.
        const Matrix4x3F& cube = sets_[size_t(i + 1) * ModelPack::SET + ModelPack::CUBE_PLACE];
        EXPECT_EQ(std::memcmp(&gathered[i], &cube, sizeof(Matrix4x3F)), 0) << i;
    }
}

}  // namespace

// Pack drawing on the Direct3D 9 shader path, on the recording device: a
// base's lists repeated for their copies in the list's records, the model's
// queued instances drawn in batches of those copies, each copy placed by its
// own instance's matrices in the bone registers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Library/Main/ModelD3D9TestSupport.h"
#include "Library/Main/ModelPackSupport.h"
#include "Library/Main/ModelShapeSupport.h"
#include "TvGraphFilterHwPass.h"
#include "TvGraphicsD3D9Target.h"
#include "TvModelBackend.h"
#include "TvModelMath.h"
#include "TvModelVertexLayout.h"

using namespace Tovix;

namespace {

constexpr int MD9P_COPIES = 3;
constexpr int MD9P_SET = ModelPack::SET;
constexpr int MD9P_CUBE_PLACE = ModelPack::CUBE_PLACE;

class ModelD3D9PackTest : public ModelD3D9ShaderTest {
protected:
    void SetUp() override {
        ModelD3D9ShaderTest::SetUp();
        scene_ = ModelScene::Build(checker_);
        ModelPack::Configure(&scene_, MD9P_COPIES);
    }
    // Instance i: the model's own matrices moved along x by 100 i.
    void Queue(int instances) {
        matrices_ = ModelPack::Sets(scene_, instances, {0.0f, 0.0f}, {100.0f, 0.0f});
        ModelPack::Queue(&scene_, &matrices_);
    }
    std::string Draw(int vertices, int primitives) const {
        const int stride = MDL_VertexLayout(MODEL_FAMILY_D3D9, MODEL_SKIN_4, 0, 4).Bytes;
        return "DrawIndexedPrimitiveUP 4 " + std::to_string(vertices) + " " + std::to_string(primitives) + " " +
               std::to_string(stride);
    }

    ModelScene::Scene scene_;
    std::vector<Matrix4x3F> matrices_;
};

// Four instances of three copies a buffer: a batch of three and one of one
// for the cube, its outline and the strip, the last batch's registers
// holding the fourth instance's matrices; the queue is empty after the draw.
TEST_F(ModelD3D9PackTest, QueuedInstancesDrawInBatchesOfTheCopiesWithTheirOwnMatrices) {
    Queue(4);
    ASSERT_EQ(Render(scene_.Built.Model), 0);
    EXPECT_EQ(fake_.Count(Draw(3 * 24, 3 * 12)), 2) << "the cube and its outline, three copies";
    EXPECT_EQ(fake_.Count(Draw(24, 12)), 2) << "the fourth instance's cube and outline";
    EXPECT_EQ(fake_.Count(Draw(3 * 10, 3 * 8)), 1) << "the strip, three copies";
    EXPECT_EQ(fake_.Count(Draw(10, 8)), 1);
    EXPECT_FALSE(fake_.Called("SetFVF " + std::to_string(MODEL_FVF_BASE | MODEL_FVF_TEXTURE_TABLE[4])))
        << "no list falls back to the fixed path";
    for (int bone = 0; bone < 2; ++bone)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_FLOAT_EQ(VertexRegister(94 + 3 * bone + r, c), matrices_[3 * MD9P_SET + bone].m[r][c]);
    EXPECT_EQ(scene_.Built.Model->PackQueued, 0);
}

// A model waiting in the pack-draw slot went on waiting when the draw screen
// changed, and was drawn into the next one.
TEST_F(ModelD3D9PackTest, AWaitingModelIsDrawnBeforeTheDrawScreenChanges) {
    Enter();
    ModelSystem.PackDrawSlot = scene_.Built.Model;
    fake_.Calls.clear();
    EXPECT_EQ(Graphics_D3D9_SetDrawScreen(GRAPHICS_SCREEN_BACK, 0, 0, nullptr, nullptr, nullptr, nullptr), 0);
    Leave();
    EXPECT_EQ(ModelSystem.PackDrawSlot, nullptr);
    EXPECT_TRUE(fake_.Called("DrawIndexedPrimitiveUP"));
}

// A model waiting in the pack-draw slot is drawn when a filter begins its
// passes, before they unbind the depth surface and take the render target:
// at the pass it would land in the pass's target, without depth.
TEST_F(ModelD3D9PackTest, AWaitingModelIsDrawnBeforeAFiltersPassesBegin) {
    Enter();
    ModelSystem.PackDrawSlot = scene_.Built.Model;
    fake_.Calls.clear();
    const FILTER_HW_TABLE table = Filter_D3D9_MakeHwTable();
    FILTER_INFO info{};
    info.Type = FILTER_MONO;
    FILTER_PARAMS params{};
    ASSERT_EQ(table.BeginPass(&info, &params), 0);
    ASSERT_EQ(table.EndPass(), 0);
    Leave();
    EXPECT_EQ(ModelSystem.PackDrawSlot, nullptr);
    ASSERT_NE(fake_.FirstCall("DrawIndexedPrimitiveUP"), fake_.Calls.size());
    ASSERT_NE(fake_.FirstCall("SetDepthStencilSurface"), fake_.Calls.size());
    EXPECT_LT(fake_.FirstCall("DrawIndexedPrimitiveUP"), fake_.FirstCall("SetDepthStencilSurface"));
}

// A model waiting in the pack-draw slot is drawn before a graph joins the
// batch, though nothing of the 2D state changed: the graph's quad is drawn
// after it, over it.
TEST_F(ModelD3D9PackTest, AWaitingModelIsDrawnBeforeAGraphJoinsTheBatch) {
    D3D9FakeGraph graph(fake_, 16, 16, false);
    Enter();
    ASSERT_EQ(Graphics_D3D9_DrawImage(0, 0, 0.0f, 0.0f, &graph.Graph, nullptr, 0, 1), 0);
    ASSERT_EQ(Graphics_D3D9_FlushVertexBatch(0), 0);
    ModelSystem.PackDrawSlot = scene_.Built.Model;
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_D3D9_DrawImage(8, 8, 8.0f, 8.0f, &graph.Graph, nullptr, 0, 1), 0);
    ASSERT_EQ(Graphics_D3D9_FlushVertexBatch(0), 0);
    Leave();
    EXPECT_EQ(ModelSystem.PackDrawSlot, nullptr);
    ASSERT_NE(fake_.FirstCall("DrawIndexedPrimitiveUP"), fake_.Calls.size());
    ASSERT_NE(fake_.FirstCall("DrawPrimitiveUP"), fake_.Calls.size());
    EXPECT_LT(fake_.FirstCall("DrawIndexedPrimitiveUP"), fake_.FirstCall("DrawPrimitiveUP"));
}

// With the base's shared buffers built the same batches draw from them: each
// batch's copies from the list's first vertex and first (outline) index.
TEST_F(ModelD3D9PackTest, WithSharedBuffersTheBatchesDrawFromThem) {
    Enter();
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene_.Built.BaseHandle, 0, 0), 0);
    Leave();
    const MODEL_TRIANGLE_LIST* lists = scene_.Built.Base->TriangleLists;
    ASSERT_NE(lists[0].VertexBuffer, nullptr);
    Queue(4);
    fake_.Calls.clear();
    ASSERT_EQ(Render(scene_.Built.Model), 0);
    auto draw = [](const MODEL_TRIANGLE_LIST& list, int first, int copies) {
        return "DrawIndexedPrimitive 4 " + std::to_string(list.FirstVertex) + " " +
               std::to_string(copies * list.VertexCount) + " " + std::to_string(first) + " " +
               std::to_string(copies * list.IndexCount / 3);
    };
    EXPECT_EQ(fake_.Count(draw(lists[0], lists[0].FirstIndex, 3)), 1) << "the cube, three copies";
    EXPECT_EQ(fake_.Count(draw(lists[0], lists[0].FirstOutlineIndex, 3)), 1) << "its outline";
    EXPECT_EQ(fake_.Count(draw(lists[0], lists[0].FirstIndex, 1)), 1) << "the fourth instance";
    EXPECT_EQ(fake_.Count(draw(lists[1], lists[1].FirstIndex, 3)), 1) << "the strip, three copies";
    EXPECT_FALSE(fake_.Called("DrawIndexedPrimitiveUP"));
    EXPECT_EQ(scene_.Built.Model->PackQueued, 0);
}

// One batch of three: copy k's bone bytes name the registers of instance
// k's bones (3 x (bone + 2k)) and its indices follow copy k's vertices; the
// cube's copy k takes instance k's frame matrix as its one bone.
TEST_F(ModelD3D9PackTest, EachCopyNamesItsInstancesRegisters) {
    MODEL_TRIANGLE_LIST* strip = &scene_.Built.Base->TriangleLists[1];
    Queue(MD9P_COPIES);
    ASSERT_EQ(Render(scene_.Built.Model), 0);
    const MODEL_VERTEX_LAYOUT layout = MDL_VertexLayout(MODEL_FAMILY_D3D9, MODEL_SKIN_4, 0, 4);
    ASSERT_EQ(fake3D_.LastVertices.size(), size_t(MD9P_COPIES * strip->VertexCount * layout.Bytes));
    for (int k = 0; k < MD9P_COPIES; ++k) {
        const size_t first = size_t(k) * size_t(strip->VertexCount);
        const size_t copy = first * size_t(layout.Bytes);
        for (int i = 0; i < 2; ++i) {
            const int own = fake3D_.LastVertices[size_t(layout.Bones + i)];
            EXPECT_EQ(fake3D_.LastVertices[copy + size_t(layout.Bones + i)], own + 3 * 2 * k) << k;
        }
        EXPECT_EQ(fake3D_.LastIndices[size_t(k) * strip->IndexCount], strip->Indices[0] + first) << k;
        for (int r = 0; r < 3; ++r)
            EXPECT_FLOAT_EQ(VertexRegister(94 + 3 * 2 * k + r, 3), matrices_[size_t(k) * MD9P_SET].m[r][3]) << k;
    }
    // Without the strip, the cube's registers stay: copy k's one matrix.
    const uint16_t kept = strip->IndexCount;
    strip->IndexCount = 0;
    Queue(MD9P_COPIES);
    ASSERT_EQ(Render(scene_.Built.Model), 0);
    for (int k = 0; k < MD9P_COPIES; ++k)
        for (int r = 0; r < 3; ++r)
            EXPECT_FLOAT_EQ(VertexRegister(94 + 3 * k + r, 3), matrices_[size_t(k) * MD9P_SET + MD9P_CUBE_PLACE].m[r][3]);
    strip->IndexCount = kept;
}

// What pack drawing cannot serve draws the model once, from its own
// matrices: nothing queued, or instance sets too short to hold the list's
// matrices.
TEST_F(ModelD3D9PackTest, WithoutQueuedInstancesOrWithShortSetsTheModelDrawsOnce) {
    const int workStride = MDL_LitWorkBytes(2);
    const std::string cube = "DrawIndexedPrimitiveUP 4 24 12 " + std::to_string(workStride);
    ASSERT_EQ(Render(scene_.Built.Model), 0);
    EXPECT_EQ(fake_.Count(cube), 2) << "nothing queued: the cube and its outline, once";
    scene_.Built.Base->MatricesPerPackInstance = MD9P_CUBE_PLACE;
    Queue(2);
    fake_.Calls.clear();
    ASSERT_EQ(Render(scene_.Built.Model), 0);
    EXPECT_EQ(fake_.Count(cube), 2) << "the cube's frame lies past a set of two";
    EXPECT_EQ(fake_.Count(Draw(2 * 10, 2 * 8)), 1) << "the strip's bones fit: drawn packed";
}

}  // namespace

namespace {

// The strip lifted by 10 along y by a shape, drawn skinned on the device,
// alone and packed (one batch of three copies): every copy of the records
// the device skins carries the shaped positions, and once the shape is back
// at 0 the plain ones again (the records are the base's, shared by its
// instances).
TEST_F(ModelD3D9PackTest, AShapedStripIsSkinnedOnTheDeviceFromItsShapedRecords) {
    constexpr float LIFT = 10.0f;
    struct Case {
        const char* Name;
        bool Packed;
        int Copies;
    } cases[] = {{"alone", false, 1}, {"packed", true, MD9P_COPIES}};
    const MODEL_VERTEX_LAYOUT layout = MDL_VertexLayout(MODEL_FAMILY_D3D9, MODEL_SKIN_4, 0, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ModelScene::Scene scene = ModelScene::Build(checker_);
        if (c.Packed) ModelPack::Configure(&scene, MD9P_COPIES);
        MODEL_SHAPE_STATE* state = ModelShapeScene::Add(&scene, 1, [](int, const float*, const float*, float* p, float*) {
            p[1] = LIFT;
        });
        std::vector<Matrix4x3F> sets = ModelPack::Sets(scene, c.Copies, {0.0f, 0.0f}, {100.0f, 0.0f});
        const MODEL_TRIANGLE_LIST* strip = &scene.Built.Base->TriangleLists[1];
        for (const float ratio : {1.0f, 0.0f}) {
            state->Ratio = ratio;
            ModelShapeScene::Touch(&scene, 1);
            if (c.Packed) ModelPack::Queue(&scene, &sets);
            fake_.Calls.clear();
            ASSERT_EQ(Render(scene.Built.Model), 0);
            EXPECT_TRUE(fake_.Called(Draw(c.Copies * strip->VertexCount, c.Copies * 8))) << "skinned on the device";
            ASSERT_EQ(fake3D_.LastVertices.size(), size_t(c.Copies * strip->VertexCount * layout.Bytes));
            for (int k = 0; k < c.Copies; ++k) {
                for (int v = 0; v < strip->VertexCount; ++v) {
                    float position[3], normal[3], drawn[3];
                    MDL_ListSourceVertex(strip, v, position, normal);
                    const size_t at = size_t(k * strip->VertexCount + v) * size_t(layout.Bytes) + size_t(layout.Position);
                    std::memcpy(drawn, &fake3D_.LastVertices[at], sizeof drawn);
                    EXPECT_FLOAT_EQ(drawn[0], position[0]) << "copy " << k << " vertex " << v;
                    EXPECT_FLOAT_EQ(drawn[1], position[1] + ratio * LIFT) << "copy " << k << " vertex " << v;
                }
            }
        }
    }
}

}  // namespace

namespace {

// With the base's shared buffers built, the model's shaped strip gets a
// dynamic buffer of its own: each change of the shape rewrites it whole
// through a discarding lock (the shaped records of every copy), and the
// strip draws from it at vertex 0 with the shared indices, alone and
// packed. The cube keeps drawing from the shared buffer at its first vertex.
TEST_F(ModelD3D9PackTest, AShapedStripDrawsFromItsOwnBufferRewrittenWhenTheShapeChanges) {
    constexpr float LIFT = 10.0f;
    constexpr uint32_t DYNAMIC_WRITE_ONLY = D9USAGE_DYNAMIC | D9USAGE_WRITEONLY;
    for (const int copies : {1, MD9P_COPIES}) {
        SCOPED_TRACE(copies);
        ModelScene::Scene scene = ModelScene::Build(checker_);
        if (copies > 1) ModelPack::Configure(&scene, copies);
        MODEL_SHAPE_STATE* state = ModelShapeScene::Add(&scene, 1, [](int, const float*, const float*, float* p, float*) {
            p[1] = LIFT;
        });
        fake_.Calls.clear();
        Enter();
        ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
        Leave();
        const MODEL_TRIANGLE_LIST* lists = scene.Built.Base->TriangleLists;
        const MODEL_TRIANGLE_LIST* strip = &lists[1];
        ASSERT_NE(strip->VertexBuffer, nullptr);
        // The shared buffer's layout: the mesh's own sets.
        const MODEL_VERTEX_LAYOUT layout =
            MDL_VertexLayout(MODEL_FAMILY_D3D9, MODEL_SKIN_4, 0, MDL_SlotSetCount(strip->VertexBuffer->Slot));
        const std::string bytes = std::to_string(copies * strip->VertexCount * layout.Bytes);
        EXPECT_TRUE(fake_.Called("CreateVertexBuffer " + bytes + " usage " + std::to_string(DYNAMIC_WRITE_ONLY)));
        auto* own = static_cast<D3D9FakeObject*>(scene.Built.Model->ListBuffers[1].Instance[0]);
        ASSERT_NE(own, nullptr);
        std::vector<Matrix4x3F> sets = ModelPack::Sets(scene, copies, {0.0f, 0.0f}, {100.0f, 0.0f});
        for (const float ratio : {1.0f, 0.0f}) {
            state->Ratio = ratio;
            ModelShapeScene::Touch(&scene, 1);
            if (copies > 1) ModelPack::Queue(&scene, &sets);
            fake_.Calls.clear();
            ASSERT_EQ(Render(scene.Built.Model), 0);
            EXPECT_EQ(fake_.Count("Lock VertexBuffer discard"), 1);
            EXPECT_FALSE(fake_.Called("Refused"));
            EXPECT_FALSE(fake_.Called("DrawIndexedPrimitiveUP"));
            const std::string drawn = std::to_string(copies * strip->VertexCount) + " " +
                                      std::to_string(strip->FirstIndex) + " " + std::to_string(copies * 8);
            EXPECT_TRUE(fake_.Called("DrawIndexedPrimitive 4 0 " + drawn)) << "the strip from its own buffer";
            EXPECT_TRUE(fake_.Called("DrawIndexedPrimitive 4 " + std::to_string(lists[0].FirstVertex) + " "))
                << "the cube from the shared one";
            for (int k = 0; k < copies; ++k) {
                for (int v = 0; v < strip->VertexCount; ++v) {
                    float position[3], normal[3], held[3];
                    MDL_ListSourceVertex(strip, v, position, normal);
                    const size_t record = size_t(k * strip->VertexCount + v) * size_t(layout.Bytes);
                    std::memcpy(held, &own->Pixels[record + size_t(layout.Position)], sizeof held);
                    EXPECT_FLOAT_EQ(held[1], position[1] + ratio * LIFT) << "copy " << k << " vertex " << v;
                    // Copy k's bones follow the two of each copy before it.
                    const size_t first = size_t(v) * size_t(layout.Bytes) + size_t(layout.Bones);
                    EXPECT_EQ(own->Pixels[record + size_t(layout.Bones)], own->Pixels[first] + 3 * 2 * k);
                }
            }
        }
        // An unchanged shape leaves the buffer as it is.
        if (copies > 1) ModelPack::Queue(&scene, &sets);
        fake_.Calls.clear();
        ASSERT_EQ(Render(scene.Built.Model), 0);
        EXPECT_FALSE(fake_.Called("Lock VertexBuffer"));
    }
}

}  // namespace

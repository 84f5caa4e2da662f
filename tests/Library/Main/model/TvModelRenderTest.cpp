/*
 * Checks how models are drawn, how their vertex buffers are built and the arithmetic behind both,
 * without a graphics device. The drawing and buffer tests put a table of fake functions behind the
 * Direct3D backend selector; the fakes log into one global record, which the tests then compare
 * with the expected mesh order and call counts. Buffer tests hang hand-made triangle lists on a
 * base, build, read the written bytes back, and must detach the lists before their storage dies.
 * The layout and math tests need no fixture and compare plain function results with worked
 * numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Library/Main/GraphicsTestSupport.h"
#include "Library/Main/ModelTestSupport.h"
#include "TvModelBackend.h"
#include "TvModelMath.h"
#include "TvModelVertexLayout.h"

using namespace Tovix;

namespace {

// What reaches the fake back end.
struct ModelRenderRecord {
    // Kept in call order, because the order of the meshes is what the drawing tests compare.
    std::vector<MODEL_MESH*> Drawn;
    int StateCalls = 0, EndCalls = 0, Created = 0, Released = 0;
};
// Global because the back end table holds plain function pointers, which cannot carry a test
// object; SetUp resets it for each test.
ModelRenderRecord RenderRecord;

// The comma operator counts the call and then returns 0, the value the tests expect from a
// successful render.
int RecordDrawStates(MODEL_HANDLE*) { return ++RenderRecord.StateCalls, 0; }
int RecordDrawMesh(MODEL_MESH* mesh, int) { return RenderRecord.Drawn.push_back(mesh), 0; }
int RecordEnd() { return ++RenderRecord.EndCalls, 0; }
// Buffers in system memory, as a back end that keeps copies would make them.
int FakeCreateBuffer(MODEL_VERTEX_BUFFER* buffer, int) {
    // Zeroed memory makes bytes that the builder does not write read as 0 rather than as
    // leftovers.
    buffer->Vertices = static_cast<uint8_t*>(Memory_AllocZeroed(size_t(buffer->VertexCount) * size_t(buffer->VertexBytes), "test", __LINE__));
    // Two bytes an index plus one spare index, so even a buffer without indices asks for a nonzero
    // size.
    buffer->Indices = static_cast<uint16_t*>(Memory_AllocZeroed(size_t(buffer->IndexCount) * 2 + 2, "test", __LINE__));
    // The device pointers alias the system memory, so the release function frees each block once,
    // through Vertices and Indices.
    buffer->DeviceVertices = buffer->Vertices;
    buffer->DeviceIndices = buffer->Indices;
    RenderRecord.Created += 1;
    return 0;
}
// Frees the two blocks but not the MODEL_VERTEX_BUFFER itself, which this back end did not
// allocate.
void FakeReleaseBuffer(MODEL_VERTEX_BUFFER* buffer, int) {
    Memory_Free(buffer->Vertices);
    Memory_Free(buffer->Indices);
    buffer->Vertices = nullptr;
    buffer->Indices = nullptr;
    RenderRecord.Released += 1;
}

class ModelRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        GraphicsTest_StartSoftware(640, 480, 32);
        ModelTest_RegisterTypes();
        RenderRecord = ModelRenderRecord{};
        table_.SetDrawStates = RecordDrawStates;
        table_.DrawMesh = RecordDrawMesh;
        table_.EndModelDraw = RecordEnd;
        table_.CreateBuffer = FakeCreateBuffer;
        table_.ReleaseBuffer = FakeReleaseBuffer;
        d3d11_.Table.Models = &table_;
        // Read after the software start, so it holds the API that start selected; tests switch to
        // a Direct3D value only around the calls that should reach the fake table.
        keptApi_ = GraphicsState.Api;
    }
    void TearDown() override {
        // The shutdown runs with the fake back end selected, so buffers still alive go back to the
        // functions that made them; the kept API must return before graphics shuts down.
        GraphicsState.Api = GRAPHICS_API_D3D11;
        MDL_ShutdownModelSystem();
        GraphicsState.Api = keptApi_;
        // The mode is global and some tests leave it changed, which would filter the meshes of the
        // next test.
        ModelSystem.SemiTransparentMode = 0;
        GraphicsTest_ShutDown();
    }
    // Draws with the fake table as the selected back end.
    int Render(MODEL_HANDLE* model) {
        GraphicsState.Api = GRAPHICS_API_D3D11;
        const int result = MDL_RenderModel(model);
        GraphicsState.Api = keptApi_;
        return result;
    }
    MODEL_BACKEND table_{};
    // The selector's graphics table carries the fake model table.
    GraphicsTest_BackendTable d3d11_{GRAPHICS_API_D3D11};
    int keptApi_ = 0;
};

TEST_F(ModelRenderTest, OpaqueMeshesGoFirstThenTheSemiTransparentOnesAndTheLateOnesLast) {
    // The second number of each pair is a frame's mesh count, so the meshes are numbered 0 to 3
    // across both frames.
    ModelTestModel m = ModelTest_Build({{-1, 2}, {0, 2}});
    MODEL_MESH* meshes = m.Model->Meshes;
    meshes[0].Own.Opacity = 0.5f;  // semi-transparent
    // The late flag belongs to the shared base mesh, which the model's mesh sees as const, hence
    // the cast.
    const_cast<MODEL_BASE_MESH*>(meshes[1].Base)->LateSemiTransparent = 1;
    meshes[1].BlendParamOverride = 100;  // semi-transparent, late
    // The hidden mesh must be absent from every list below, whichever mode is set.
    meshes[3].Own.Visible = 0;
    ASSERT_EQ(Render(m.Model), 0);
    EXPECT_EQ(RenderRecord.Drawn, (std::vector<MODEL_MESH*>{&meshes[2], &meshes[0], &meshes[1]}));
    EXPECT_EQ(RenderRecord.StateCalls, 1);
    EXPECT_EQ(RenderRecord.EndCalls, 1);

    // The two modes split the full order: semi-only keeps meshes 0 and 1 with the late one still
    // last, opaque-only keeps mesh 2.
    for (int mode : {MODEL_SEMI_DRAW_SEMI_ONLY, MODEL_SEMI_DRAW_OPAQUE_ONLY}) {
        RenderRecord.Drawn.clear();
        ModelSystem.SemiTransparentMode = mode;
        Render(m.Model);
        if (mode == MODEL_SEMI_DRAW_SEMI_ONLY) {
            EXPECT_EQ(RenderRecord.Drawn, (std::vector<MODEL_MESH*>{&meshes[0], &meshes[1]}));
        } else {
            EXPECT_EQ(RenderRecord.Drawn, (std::vector<MODEL_MESH*>{&meshes[2]}));
        }
    }
}

TEST_F(ModelRenderTest, SortingByMaterialKeepsTheOrderOfEqualMaterials) {
    ModelTestModel m = ModelTest_Build({{-1, 3}, {-1, 1}});
    MODEL_MESH* meshes = m.Model->Meshes;
    m.Base->SortByMaterial = 1;
    // Meshes 0 to 3 get materials 2, 1, 1 and 0. Sorted by place in the base's array that gives 3,
    // 1, 2, 0, and the tie between meshes 1 and 2 keeps their original order.
    meshes[0].Material->Base = &m.Base->Materials[2];
    meshes[1].Material->Base = &m.Base->Materials[1];
    meshes[2].Material->Base = &m.Base->Materials[1];
    meshes[3].Material->Base = &m.Base->Materials[0];
    meshes[3].Own.Opacity = 0.5f;  // no semi-transparent pass when sorting by material
    ModelSystem.SemiTransparentMode = MODEL_SEMI_DRAW_SEMI_ONLY;
    Render(m.Model);
    // Mesh 3 would count as semi-transparent in the usual path, but with sorting by material the
    // semi-only mode draws nothing at all.
    EXPECT_TRUE(RenderRecord.Drawn.empty());
    ModelSystem.SemiTransparentMode = MODEL_SEMI_DRAW_ALL;
    Render(m.Model);
    EXPECT_EQ(RenderRecord.Drawn, (std::vector<MODEL_MESH*>{&meshes[3], &meshes[1], &meshes[2], &meshes[0]}));
}

TEST_F(ModelRenderTest, AFrameWhoseBoxIsOutsideTheViewIsCulledUnlessCullingIsOff) {
    ModelTestModel m = ModelTest_Build({{-1, 1}, {-1, 1}});
    // Column 3 of a row holds the translation, so this moves frame 1 along x and leaves frame 0 in
    // view.
    m.Model->Frames[1].World.F.m[0][3] = 1.0e6f;  // far off to the right
    Render(m.Model);
    EXPECT_EQ(RenderRecord.Drawn, (std::vector<MODEL_MESH*>{&m.Model->Meshes[0]}));
    RenderRecord.Drawn.clear();
    // The switch sits on the base's frame, while the position moved above is the model's own.
    m.Base->Frames[1].CullingOff = 1;
    Render(m.Model);
    EXPECT_EQ(RenderRecord.Drawn.size(), 2u);
    RenderRecord.Drawn.clear();
    m.Base->Frames[1].CullingOff = 0;
    m.Base->PackDrawCount = 2;  // pack drawing draws every frame
    Render(m.Model);
    EXPECT_EQ(RenderRecord.Drawn.size(), 2u);
    // A plain render leaves no instances waiting in the pack queue.
    EXPECT_EQ(m.Model->PackQueued, 0);
}

TEST_F(ModelRenderTest, TheSortBufferGrowsAndAnEmptyFlushDrawsNothing) {
    ModelTestModel m = ModelTest_Build({{-1, 5}});
    Render(m.Model);
    // Five meshes need five sort entries; the capacity may be larger, so only the lower bound is
    // checked.
    EXPECT_GE(ModelSystem.SortCapacity, 5);
    EXPECT_EQ(MDL_FlushPendingModelDraw(), 0);
    // The slot names a model for which nothing is queued. The flush must still succeed and clear
    // the slot, or the pointer would outlive the model.
    ModelSystem.PackDrawSlot = m.Model;
    GraphicsState.Api = GRAPHICS_API_D3D11;
    EXPECT_EQ(MDL_FlushPendingModelDraw(), 0);
    GraphicsState.Api = keptApi_;
    EXPECT_EQ(ModelSystem.PackDrawSlot, nullptr);
    // One call comes from the render and one from flushing the filled slot, which sets the states
    // even though it has no instances to draw.
    EXPECT_EQ(RenderRecord.StateCalls, 2);
}

TEST_F(ModelRenderTest, TheOutlineWidthCoversTheDotWidthOnTheScreen) {
    ModelTestModel m = ModelTest_Build({{-1, 1}});
    const MODEL_FRAME* frame = &m.Model->Frames[0];
    // The default camera shows the plane z = 0 pixel for pixel: a width of
    // 0.5 is half a pixel, widened to the default 1.125 pixels.
    EXPECT_NEAR(MDL_ScreenOutlineWidth(frame, 0.5f, 0.0f), 1.125f, 1e-3f);
    // The larger of the line width and the dot width wins: 0.5 grows to 2, while 3 stays 3 in the
    // next check.
    EXPECT_NEAR(MDL_ScreenOutlineWidth(frame, 0.5f, 2.0f), 2.0f, 1e-3f);
    EXPECT_FLOAT_EQ(MDL_ScreenOutlineWidth(frame, 3.0f, 2.0f), 3.0f);
    // A width of zero is not widened: the expected product is 0, even with a dot width of 2.
    EXPECT_FLOAT_EQ(MDL_ScreenOutlineWidth(frame, 0.0f, 2.0f), 0.0f * 1e7f);
}

// ---------------------------------------------------------------------------
// Vertex buffers.

// A base with n rigid lists of the given vertex count, each one triangle per
// three vertices, all on the first mesh.
struct ModelListFixture {
    // The lists hold raw pointers into the vectors below, so the fixture must outlive their use
    // and its vectors must not be resized once filled.
    std::vector<MODEL_TRIANGLE_LIST> Lists;
    std::vector<std::vector<uint16_t>> Indices;
    std::vector<std::vector<int32_t>> MeshVertices;
    std::vector<std::vector<float>> Positions;
    std::vector<uint8_t> MeshVertexData;
};

// Fills the fixture, then points the first base mesh and the base's list array at it. The base
// owns none of this memory, so ModelTest_ForgetLists has to run before the fixture goes away.
void ModelTest_AddLists(ModelTestModel* m, ModelListFixture* fixture, const std::vector<int>& vertexCounts, int16_t kind) {
    MODEL_BASE_MESH* mesh = &m->Base->Meshes[0];
    mesh->UvSetCount = 1;
    mesh->VertexRecordBytes = MODEL_MESH_VERTEX_HEADER_BYTES + MODEL_UV_SET_BYTES;
    mesh->VertexCount = 4;
    fixture->MeshVertexData.assign(size_t(mesh->VertexRecordBytes) * 4, 0);
    // Four mesh vertices share one colour and differ in u: 0, 0.25, 0.5 and 0.75. A wrongly chosen
    // vertex therefore shows up in its texture coordinate.
    for (int v = 0; v < 4; ++v) {
        uint8_t* record = &fixture->MeshVertexData[size_t(v) * size_t(mesh->VertexRecordBytes)];
        const uint8_t diffuse[4] = {0x10, 0x20, 0x30, 0x40};  // blue, green, red, alpha
        std::memcpy(record + 8, diffuse, 4);
        const float uv[2] = {0.25f * float(v), 0.5f};
        std::memcpy(record + 16, uv, 8);
    }
    mesh->VertexData = fixture->MeshVertexData.data();
    const size_t n = vertexCounts.size();
    // The array gets its full size before any address is taken, so the references and pointers
    // below stay valid.
    fixture->Lists.assign(n, MODEL_TRIANGLE_LIST{});
    fixture->Indices.resize(n);
    fixture->MeshVertices.resize(n);
    fixture->Positions.resize(n);
    for (size_t i = 0; i < n; ++i) {
        MODEL_TRIANGLE_LIST& list = fixture->Lists[i];
        const int count = vertexCounts[i];
        list.Mesh = mesh;
        list.Kind = kind;
        list.VertexCount = count;
        list.PositionRecordBytes = kind == MODEL_LIST_SKIN4 ? 48 : 32;
        fixture->Positions[i].assign(size_t(count) * list.PositionRecordBytes / 4, 0.0f);
        // Stores the vertex number as x. A rigid record is 32 / 4 = 8 floats, so vertex 2's x is
        // float 16; in a four-bone record x comes four floats later, at byte 16.
        for (int v = 0; v < count; ++v) fixture->Positions[i][size_t(v) * list.PositionRecordBytes / 4 + (kind == MODEL_LIST_SKIN4 ? 4 : 0)] = float(v);
        list.PositionData = fixture->Positions[i].data();
        fixture->MeshVertices[i].assign(size_t(count), 0);
        // Vertices cycle through the four mesh vertices, so list vertex 5 takes its colour and
        // texture coordinates from mesh vertex 1.
        for (int v = 0; v < count; ++v) fixture->MeshVertices[i][size_t(v)] = v % 4;
        list.MeshVertices = fixture->MeshVertices[i].data();
        fixture->Indices[i].assign(size_t(count), 0);
        // Indices are 16 bits wide, so in the very long lists the numbers wrap at 65,536 and the
        // count below stops at 65,535. Those lists test how vertices are shared out, not their
        // triangles.
        for (int v = 0; v < count; ++v) fixture->Indices[i][size_t(v)] = uint16_t(v % 65536);
        list.IndexCount = uint16_t(count > 65535 ? 65535 : count);
        list.Indices = fixture->Indices[i].data();
        list.BoneCount = 1;
    }
    m->Base->TriangleListCount = int(n);
    m->Base->TriangleLists = fixture->Lists.data();
}

// The lists are the test's, not the base's: their buffers go through the
// back end that made them and the base forgets them before it is deleted.
void ModelTest_ForgetLists(ModelTestModel* m, int api) {
    const int kept = GraphicsState.Api;
    GraphicsState.Api = api;
    MDL_PF_ReleaseModelBaseVertexBuffers(m->BaseHandle);
    GraphicsState.Api = kept;
    m->Base->TriangleListCount = 0;
    m->Base->TriangleLists = nullptr;
    m->Base->Meshes[0].VertexData = nullptr;
}

TEST_F(ModelRenderTest, ListsShareABufferUntilTheVertexLimitAndTheNextStartsAtZero) {
    ModelTestModel m = ModelTest_Build({{-1, 1}});
    ModelListFixture fixture;
    // The first two lists add up to 200,000 + 193,215 = 393,215 vertices. One more would make
    // 393,216, so the third list opens a second buffer, which the fourth then shares.
    ModelTest_AddLists(&m, &fixture, {200000, 193215, 1, 3}, MODEL_LIST_RIGID);
    GraphicsState.Api = GRAPHICS_API_D3D11;
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(m.BaseHandle, 0, 0), 0);
    GraphicsState.Api = keptApi_;
    const int slot = MDL_SlotIndex(MODEL_SKIN_RIGID, 0, 0);
    EXPECT_EQ(m.Base->SlotBufferCount[slot], 2);
    EXPECT_EQ(m.Base->VertexBufferCount, 2);
    const MODEL_TRIANGLE_LIST* lists = fixture.Lists.data();
    EXPECT_EQ(lists[0].VertexBuffer, lists[1].VertexBuffer);  // 393,215 vertices: still below the limit
    EXPECT_EQ(lists[1].FirstVertex, 200000);
    EXPECT_NE(lists[2].VertexBuffer, lists[0].VertexBuffer);  // 393,216 would reach it
    EXPECT_EQ(lists[2].FirstVertex, 0);
    EXPECT_EQ(lists[3].FirstVertex, 1);
    // List 2 has one vertex and one index, so list 3 starts at 1 in both arrays.
    EXPECT_EQ(lists[3].FirstIndex, 1);
    // The written vertex: Direct3D 11's rigid layout, colours red first,
    // the one set repeated as set 1.
    const MODEL_VERTEX_BUFFER* buffer = lists[3].VertexBuffer;
    ASSERT_EQ(buffer->VertexBytes, 64);
    // List 3 starts at vertex 1, so its vertex 2 is the buffer's vertex 3, at byte 192.
    const uint8_t* vertex = buffer->Vertices + 64 * 3;  // list 3's vertex 2
    float position[3], set0[4], set1[4];
    std::memcpy(position, vertex, 12);
    std::memcpy(set0, vertex + 32, 16);
    std::memcpy(set1, vertex + 48, 16);
    EXPECT_EQ(position[0], 2.0f);
    // The mesh record stores blue first (0x10, 0x20, 0x30), so red and blue change places on the
    // way: byte 24 gets 0x30 and byte 26 gets 0x10.
    EXPECT_EQ(vertex[24], 0x30);
    EXPECT_EQ(vertex[26], 0x10);
    // List vertex 2 uses mesh vertex 2, whose u is 0.25 * 2 = 0.5. The source has just two floats
    // a set; the fourth component is filled with 1.
    EXPECT_EQ(set0[0], 0.5f);
    EXPECT_EQ(set0[3], 1.0f);
    EXPECT_EQ(std::memcmp(set0, set1, 16), 0);
    // The stored index is 2, not 3: indices count from the list's own first vertex, so a draw has
    // to add FirstVertex.
    EXPECT_EQ(buffer->Indices[1 + 2], 2);

    // Built already: nothing changes. Released: the next build runs fully.
    GraphicsState.Api = GRAPHICS_API_D3D11;
    EXPECT_EQ(MDL_PF_SetupVertexBuffers(m.BaseHandle, 0, 0), 0);
    // Created still reads 2, which shows that the second setup made no buffers. After the release
    // and the rebuild it reads 4, two for each full build.
    EXPECT_EQ(RenderRecord.Created, 2);
    EXPECT_EQ(MDL_ReleaseAllVertexBuffers(), 0);
    EXPECT_EQ(RenderRecord.Released, 2);
    EXPECT_EQ(lists[0].VertexBuffer, nullptr);
    EXPECT_EQ(MDL_RebuildAllVertexBuffers(0), 0);
    EXPECT_EQ(RenderRecord.Created, 4);
    EXPECT_EQ(m.Base->KeepFlag, 1);
    GraphicsState.Api = keptApi_;
    // The fixture is destroyed at the end of this body, before m, so its lists have to be detached
    // here.
    ModelTest_ForgetLists(&m, GRAPHICS_API_D3D11);
}

TEST_F(ModelRenderTest, OnDirect3D9OneSetGoesToTheTwoSetSlotAndFreeBoneListsGetNoBuffer) {
    ModelTestModel m = ModelTest_Build({{-1, 1}});
    ModelListFixture fixture;
    ModelTest_AddLists(&m, &fixture, {3, 3}, MODEL_LIST_RIGID);
    fixture.Lists[1].Kind = MODEL_LIST_SKIN_FREE;
    GraphicsTest_BackendTable d3d9(GRAPHICS_API_D3D9);
    // Both Direct3D back ends share the same fake model table, so the record also sees what
    // Direct3D 9 is asked for.
    d3d9.Table.Models = &table_;
    GraphicsState.Api = GRAPHICS_API_D3D9;
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(m.BaseHandle, 0, 0), 0);
    // The mesh has one texture set, yet the list lands in the slot for two, so the vertex carries
    // that set twice.
    EXPECT_EQ(m.Base->SlotBufferCount[MDL_SlotIndex(MODEL_SKIN_RIGID, 0, 2)], 1);
    EXPECT_EQ(fixture.Lists[1].VertexBuffer, nullptr);
    const MODEL_VERTEX_BUFFER* buffer = fixture.Lists[0].VertexBuffer;
    ASSERT_NE(buffer, nullptr);
    // The stride and the format code agree: 32 bytes and two four-float sets.
    EXPECT_EQ(buffer->VertexBytes, 32 + 16 * 2);
    // In a Direct3D 9 format code 0x200 means two texture sets, and the two-bit fields from bit 16
    // hold 2 for a set of four floats: 0x20000 + 0x80000 = 0xA0000.
    EXPECT_EQ(buffer->Fvf, 0xD2u | 0x000A0200u);
    float set1[4];
    // Vertex 1 starts at byte 64 and its second set 48 bytes further; it repeats mesh vertex 1's u
    // of 0.25.
    std::memcpy(set1, buffer->Vertices + 64 * 1 + 48, 16);
    EXPECT_EQ(set1[0], 0.25f);
    GraphicsState.Api = keptApi_;
    ModelTest_ForgetLists(&m, GRAPHICS_API_D3D9);
}

TEST_F(ModelRenderTest, PackDrawingRepeatsAListsVerticesWithTheNextBoneAndShiftedIndices) {
    ModelTestModel m = ModelTest_Build({{-1, 1}});
    ModelListFixture fixture;
    ModelTest_AddLists(&m, &fixture, {3}, MODEL_LIST_RIGID);
    m.Base->PackDrawCount = 3;
    fixture.Lists[0].PackCopies = 3;
    GraphicsState.Api = GRAPHICS_API_D3D11;
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(m.BaseHandle, 0, 0), 0);
    GraphicsState.Api = keptApi_;
    const MODEL_VERTEX_BUFFER* buffer = fixture.Lists[0].VertexBuffer;
    ASSERT_NE(buffer, nullptr);
    // The copies need a bone number each, so a rigid list of a packed base is stored in the
    // four-bone format instead of the rigid one.
    EXPECT_EQ(buffer->Slot, MDL_SlotIndex(MODEL_SKIN_4, 0, 0));
    EXPECT_EQ(buffer->VertexCount, 9);
    EXPECT_EQ(buffer->VertexBytes, 84);
    // Copy 2's first vertex: bone 2 with the whole weight.
    const uint8_t* vertex = buffer->Vertices + 84 * 6;
    float weight;
    std::memcpy(&weight, vertex + 68, 4);
    EXPECT_EQ(vertex[64], 2);
    EXPECT_EQ(weight, 1.0f);
    // Index 6 is copy 2's first: its own 0 plus 2 * 3 vertices. The outline indices follow the
    // three copies of three, at 9.
    EXPECT_EQ(buffer->Indices[6], 6);
    EXPECT_EQ(fixture.Lists[0].FirstOutlineIndex, 9);
    ModelTest_ForgetLists(&m, GRAPHICS_API_D3D11);
}

TEST(ModelLayoutTest, TheLayoutsHaveTheirSizesAndOffsets) {
    struct Case {
        MODEL_BUFFER_FAMILY Family;
        int Skin, NormalMap, Sets, Bytes, Normal, Diffuse, SetsAt;
    };
    // Four bones add 4 + 16 = 20 bytes, eight add 40, and a normal map adds 24. Direct3D 9 puts
    // these before the normal and counts its sets: eight bones, normal map and eight sets make 32
    // + 40 + 24 + 8 * 16 = 224. Direct3D 11 puts them after two fixed sets, so its early offsets
    // never move and the set count of 0 is ignored.
    const Case cases[] = {
        {MODEL_FAMILY_D3D9, MODEL_SKIN_RIGID, 0, 3, 80, 12, 24, 32},
        {MODEL_FAMILY_D3D9, MODEL_SKIN_RIGID, 1, 2, 88, 36, 48, 56},
        {MODEL_FAMILY_D3D9, MODEL_SKIN_4, 0, 1, 68, 32, 44, 52},
        {MODEL_FAMILY_D3D9, MODEL_SKIN_4, 1, 0, 76, 56, 68, 76},
        {MODEL_FAMILY_D3D9, MODEL_SKIN_8, 0, 2, 104, 52, 64, 72},
        {MODEL_FAMILY_D3D9, MODEL_SKIN_8, 1, 8, 224, 76, 88, 96},
        {MODEL_FAMILY_D3D11, MODEL_SKIN_RIGID, 0, 0, 64, 12, 24, 32},
        {MODEL_FAMILY_D3D11, MODEL_SKIN_RIGID, 1, 0, 88, 12, 24, 32},
        {MODEL_FAMILY_D3D11, MODEL_SKIN_4, 0, 0, 84, 12, 24, 32},
        {MODEL_FAMILY_D3D11, MODEL_SKIN_4, 1, 0, 108, 12, 24, 32},
        {MODEL_FAMILY_D3D11, MODEL_SKIN_8, 0, 0, 104, 12, 24, 32},
        {MODEL_FAMILY_D3D11, MODEL_SKIN_8, 1, 0, 128, 12, 24, 32},
    };
    for (const Case& c : cases) {
        const MODEL_VERTEX_LAYOUT l = MDL_VertexLayout(c.Family, c.Skin, c.NormalMap, c.Sets);
        SCOPED_TRACE(testing::Message() << c.Family << " " << c.Skin << " " << c.NormalMap);
        EXPECT_EQ(l.Bytes, c.Bytes);
        EXPECT_EQ(l.Normal, c.Normal);
        EXPECT_EQ(l.Diffuse, c.Diffuse);
        EXPECT_EQ(l.Sets, c.SetsAt);
    }
    // The position takes 12 bytes and the eight bone numbers one byte each, so the weights start
    // at 20.
    EXPECT_EQ(MDL_VertexLayout(MODEL_FAMILY_D3D9, MODEL_SKIN_8, 1, 0).Weights, 20);
    EXPECT_EQ(MDL_VertexLayout(MODEL_FAMILY_D3D9, MODEL_SKIN_RIGID, 0, 8).Fvf, 0xD2u | 0xAAAA0800u);
    // The skinned layout yields no format code; 0 stands for none here.
    EXPECT_EQ(MDL_VertexLayout(MODEL_FAMILY_D3D9, MODEL_SKIN_4, 0, 2).Fvf, 0u);
    // Set counts 0 to 8 take nine slots for each pair of skin and normal map: 8 + 9 * (1 + 2 * 2)
    // = 53.
    EXPECT_EQ(MDL_SlotIndex(2, 1, 8), 8 + 9 * (1 + 4));
}

// ---------------------------------------------------------------------------
// Arithmetic.

TEST(ModelMathTest, TheAffineProductAppliesTheFirstMatrixFirstEvenInPlace) {
    const Matrix4x3D scale{{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}}};
    const Matrix4x3D move{{{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}}};
    Matrix4x3D out;
    // The second argument is applied first: z moves by 7 and is then doubled to 14. In the other
    // order the translation would stay 7.
    Matrix4x3D_Multiply(&out, &move, &scale);  // move, then scale
    EXPECT_EQ(out.m[0][3], 10.0);
    EXPECT_EQ(out.m[2][3], 14.0);
    Matrix4x3D aliased = move;
    // Output and first input are the same object, so the product must not overwrite elements that
    // it has yet to read.
    Matrix4x3D_Multiply(&aliased, &aliased, &scale);
    EXPECT_EQ(std::memcmp(&aliased, &out, sizeof out), 0);
}

TEST(ModelMathTest, TheViewIsFoldedInDoublePrecisionFarFromTheOrigin) {
    const Matrix4x3D world{{{1, 0, 0, 1.0e8 + 0.25}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    Matrix4D view{};
    for (int i = 0; i < 4; ++i) view.m[i][i] = 1.0;
    // The view keeps its translation in row 3, while the 3x4 matrices keep theirs in column 3; the
    // folding has to bridge the two.
    view.m[3][0] = -1.0e8;  // the camera stands next to the model
    Matrix4x3F folded;
    MDL_FoldViewIntoMatrix(&folded, &world, &view);
    // Near 1.0e8 neighbouring floats are 8 apart, so the 0.25 survives only if the sum is made in
    // double and narrowed afterwards.
    EXPECT_EQ(folded.m[0][3], 0.25f);  // a float sum would have lost the quarter
}

TEST(ModelMathTest, MeshColoursAreTheMaterialsTimesTheEffectiveScale) {
    MODEL_BASE_MATERIAL base{};
    for (int c = 0; c < 4; ++c) base.Ambient[c] = base.Specular[c] = base.Emissive[c] = 0.5f;
    base.Power = 7.0f;
    MODEL_MATERIAL material{};
    material.Base = &base;
    for (float& f : material.Diffuse) f = 0.8f;
    MODEL_MESH mesh{};
    mesh.Material = &material;
    // ColorScaleSet is still 0, so the colours come through unscaled: diffuse from the mesh's
    // material, the others and the power from its base.
    MATERIAL_PARAMS m = MDL_MeshColours(&mesh);
    EXPECT_EQ(m.Diffuse[3], 0.8f);
    EXPECT_EQ(m.Emissive[0], 0.5f);
    EXPECT_EQ(m.Power, 7.0f);
    mesh.Effective.ColorScaleSet = 1;
    // Four factors for each colour, in the order diffuse, ambient, specular, emissive. Emissive
    // becomes 0.5 * 4 = 2, so results above 1 are not clamped.
    for (int i = 0; i < MODEL_COLOR_SCALE_FLOATS; ++i) mesh.Effective.ColorScale[i] = float(1 + i / 4);  // 1, 2, 3, 4
    m = MDL_MeshColours(&mesh);
    EXPECT_FLOAT_EQ(m.Diffuse[0], 0.8f);
    EXPECT_FLOAT_EQ(m.Ambient[1], 1.0f);
    EXPECT_FLOAT_EQ(m.Specular[2], 1.5f);
    EXPECT_FLOAT_EQ(m.Emissive[3], 2.0f);
    EXPECT_EQ(m.Power, 7.0f);  // the power is not a colour
}

TEST(ModelMathTest, TheBrightestFormScalesToTheLargestComponent) {
    float r, g, b;
    // Dividing by the largest component, 0.4, gives 0.5, 1 and 0.25.
    Color_RgbToMaxBrightness(0.2f, 0.4f, 0.1f, &r, &g, &b);
    EXPECT_FLOAT_EQ(r, 0.5f);
    EXPECT_FLOAT_EQ(g, 1.0f);
    EXPECT_FLOAT_EQ(b, 0.25f);
    Color_RgbToMaxBrightness(0.3f, 0.3f, 0.3f, &r, &g, &b);
    EXPECT_EQ(r, 1.0f);
    // Black has no largest component to divide by; the result is full brightness instead of a
    // division by zero.
    Color_RgbToMaxBrightness(0.0f, 0.0f, 0.0f, &r, &g, &b);
    EXPECT_EQ(b, 1.0f);
}

TEST(ModelMathTest, SkinningBlendsByWeightAndTakesAWholeWeightAsItIs) {
    const Matrix4x3F a{{{1, 0, 0, 10}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    // A quarter turn about z that takes (1, 0, 0) to (0, 1, 0); the other matrix moves x by 10.
    const Matrix4x3F b{{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}};
    const Matrix4x3F* bones[2] = {&a, &b};
    const float position[3] = {1, 0, 0}, normal[3] = {1, 0, 0};
    float p[3], n[3];
    // The first weight is whole, so bone b alone decides and the 0.5 after it is not added;
    // blending it in would give x = 5.5.
    const MODEL_SKIN_WEIGHT whole[2] = {{1, 1.0f}, {0, 0.5f}};
    MDL_SkinVertexF(p, n, position, normal, whole, 2, bones);
    EXPECT_FLOAT_EQ(p[0], 0.0f);
    EXPECT_FLOAT_EQ(p[1], 1.0f);
    // Half of (11, 0, 0) plus half of (0, 1, 0) is (5.5, 0.5, 0). The entry with bone -1 adds
    // nothing, although its weight is 1.
    const MODEL_SKIN_WEIGHT half[3] = {{0, 0.5f}, {1, 0.5f}, {-1, 1.0f}};
    MDL_SkinVertexF(p, n, position, normal, half, 3, bones);
    EXPECT_FLOAT_EQ(p[0], 5.5f);
    EXPECT_FLOAT_EQ(p[1], 0.5f);
    EXPECT_FLOAT_EQ(n[0], 0.5f);  // no translation on the normal
    const Matrix4x3D ad{{{1, 0, 0, 10}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    const Matrix4x3D* dbones[1] = {&ad};
    // A leading zero weight must not end the blend: the second entry still applies in full, giving
    // 1 + 10 = 11.
    const MODEL_SKIN_WEIGHT zeroFirst[2] = {{0, 0.0f}, {0, 1.0f}};
    MDL_SkinVertexD(p, n, position, normal, zeroFirst, 2, dbones);
    EXPECT_FLOAT_EQ(p[0], 11.0f);
}

TEST(ModelMathTest, LightsGiveTheirDiffuseAndSpecularTerms) {
    LIGHT_DESC directional{};
    directional.Type = 3;
    directional.Direction[2] = 1.0f;
    // The normal points against the light's direction, so the light hits it head-on; the reversed
    // normal below gives 0 rather than a negative value.
    const float position[3] = {0, 0, 10}, normal[3] = {0, 0, -1};
    EXPECT_FLOAT_EQ(MDL_LightIntensity(directional, position, normal), 1.0f);
    const float away[3] = {0, 0, 1};
    EXPECT_EQ(MDL_LightIntensity(directional, position, away), 0.0f);
    EXPECT_NEAR(MDL_LightSpecular(directional, position, normal, 8.0f), 1.0f, 1e-6f);

    LIGHT_DESC point{};
    point.Type = 1;
    point.Attenuation0 = 1.0f;
    point.Attenuation1 = 0.5f;
    // The light stays at the origin, so the distance is 2 and the attenuation 1 / (1 + 0.5 * 2) =
    // 0.5.
    const float atTwo[3] = {0, 0, 2}, up[3] = {0, 0, -1};
    EXPECT_FLOAT_EQ(MDL_LightIntensity(point, atTwo, up), 1.0f / (1.0f + 0.5f * 2.0f));

    // Copying the point light keeps its attenuation, so on the axis the spot gives the same 0.5
    // and the cone takes nothing away.
    LIGHT_DESC spot = point;
    spot.Type = 2;
    spot.Direction[2] = 1.0f;
    spot.Theta = 0.2f;
    spot.Phi = 0.4f;
    EXPECT_FLOAT_EQ(MDL_LightIntensity(spot, atTwo, up), 0.5f);  // on the axis
    // This point lies 45 degrees, about 0.785 radians, off the axis, well past the outer angle of
    // 0.4, so the cone alone brings the light to 0.
    const float aside[3] = {2, 0, 2};
    EXPECT_EQ(MDL_LightIntensity(spot, aside, up), 0.0f);  // beyond the outer cone
}

}  // namespace

/*
 * Exercises model instances and the bases they share: attributes passed down the frame tree,
 * semi-transparency answers, slot detaching, work blocks, deletion, physics teardown and the
 * built-in textures. Most tests build a small model from {parent, mesh count} entries, edit its
 * structures directly, call an MDL_ function and read the structures back. Attribute changes
 * travel by flags: a test writes Own values and sets a change flag, and a refresh turns them into
 * Effective values and clears the flag. ModelSystem, HandleTables and GraphicsState are global, so
 * the fixture sets them up and takes them down around each of its tests.
 */
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cstring>
#include <vector>

#include "Library/Main/GraphicsTestSupport.h"
#include "Library/Main/ModelTestSupport.h"
#include "TvBaseImage.h"
#include "TvGraphics.h"
#include "TvModel.h"
#include "TvModelBackend.h"

using namespace Tovix;

namespace {

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Graphics has to start first: with no hardware in use, registration leaves Initialised at
        // 0. The assertion then stops the test before its body runs.
        GraphicsTest_StartSoftware(640, 480, 32);
        ModelTest_RegisterTypes();
        ASSERT_EQ(ModelSystem.Initialised, 1);
    }
    void TearDown() override {
        // The model system goes first, while graphics is still up, because it keeps handles of
        // graphs (blank textures and toon ramps).
        MDL_ShutdownModelSystem();
        GraphicsTest_ShutDown();
    }
};

// Writes one factor into every entry, alpha included, and sets the flag that marks the scale as
// present.
void SetScale(MODEL_COLOR_ATTRIBUTES* attributes, float factor) {
    attributes->ColorScaleSet = 1;
    for (float& f : attributes->ColorScale) f = factor;
}

// Uses no fixture, so graphics is never started here. Registration still returns 0, so success has
// to be read from Initialised. The queries, the detach and the rebuild answer -1, while release,
// flush and shutdown count having nothing to do as success.
TEST(ModelRegistrationTest, WithoutHardwareDrawingNothingIsRegisteredAndEveryCallFails) {
    GraphicsState.HardwareInUse = 0;
    EXPECT_EQ(MDL_RegisterHandleTypes(), 0);
    EXPECT_EQ(ModelSystem.Initialised, 0);
    EXPECT_EQ(HandleTables[HANDLE_TYPE_MODEL].Initialised, 0);
    EXPECT_EQ(MDL_IsMeshSemiTransparent(0, 0), -1);
    EXPECT_EQ(MDL_DetachAnimationSlot(0, 0), -1);
    EXPECT_EQ(MDL_RebuildAllVertexBuffers(0), -1);
    EXPECT_EQ(MDL_ReleaseAllVertexBuffers(), 0);
    EXPECT_EQ(MDL_FlushPendingModelDraw(), 0);
    EXPECT_EQ(MDL_ShutdownModelSystem(), 0);
}

TEST_F(ModelTest, RegisteringAgainChangesNothing) {
    const uint32_t typeBits = HandleTables[HANDLE_TYPE_MODELBASE].TypeBits;
    ModelTest_RegisterTypes();
    EXPECT_EQ(HandleTables[HANDLE_TYPE_MODELBASE].TypeBits, typeBits);
    EXPECT_EQ(HandleTables[HANDLE_TYPE_MODEL].MaxCount, MODEL_HANDLE_MAX);
    // -1 means not made yet: registration creates no graphs, they are made on request.
    EXPECT_EQ(ModelSystem.WhiteTexture, -1);
    EXPECT_EQ(ModelSystem.ToonRamp[0], -1);
}

TEST_F(ModelTest, AttributesPropagateDownTheFrameTree) {
    // Frames 0, 1 and 2 form a chain and frame 3 is a second root. Each has one mesh, so mesh i
    // belongs to frame i.
    ModelTestModel m = ModelTest_Build({{-1, 1}, {0, 1}, {1, 1}, {-1, 1}});
    MODEL_FRAME* f = m.Model->Frames;
    SetScale(&f[1].Own, 0.5f);
    SetScale(&f[2].Own, 0.5f);
    f[0].Own.Opacity = 0.5f;
    f[3].Own.Visible = 0;
    ASSERT_EQ(MDL_RefreshDrawAttributes(&f[2], nullptr), 0);
    // The whole-model flag refreshed every frame and cleared every flag.
    EXPECT_EQ(m.Model->ChangeBytes[0], 0);
    // Frame 0 has neither a scale of its own nor a parent, so its effective scale stays unset, and
    // frame 1 simply takes its own 0.5.
    EXPECT_EQ(f[0].Effective.ColorScaleSet, 0);
    EXPECT_EQ(f[1].Effective.ColorScaleSet, 1);
    EXPECT_FLOAT_EQ(f[1].Effective.ColorScale[0], 0.5f);
    // Scales multiply on the way down: 0.5 from frame 1 times 0.5 from frame 2 gives 0.25, and
    // mesh 2 has no scale of its own to change that.
    EXPECT_FLOAT_EQ(f[2].Effective.ColorScale[7], 0.25f);
    EXPECT_FLOAT_EQ(m.Model->Meshes[2].Effective.ColorScale[3], 0.25f);
    EXPECT_FLOAT_EQ(m.Model->Meshes[2].Effective.Opacity, 0.5f);
    EXPECT_EQ(m.Model->Meshes[1].Effective.Visible, 1);
    EXPECT_EQ(f[3].Effective.Visible, 0);
    EXPECT_EQ(m.Model->Meshes[3].Effective.Visible, 0);

    // An invisible parent hides everything below it, whatever its own byte.
    f[0].Own.Visible = 0;
    // Own was written directly, so the flag must be set by hand or the refresh would not notice.
    // Setting it on frame 0 flags the subtree too, which is how frame 2 and mesh 2 get updated.
    MDL_ChangeInfo_Set(&f[0].AttributeChange);
    MDL_RefreshDrawAttributes(&f[0], nullptr);
    EXPECT_EQ(f[2].Effective.Visible, 0);
    EXPECT_EQ(m.Model->Meshes[2].Effective.Visible, 0);
    EXPECT_EQ(MDL_ChangeInfo_IsSet(&f[2].AttributeChange), 0);
}

TEST_F(ModelTest, AFrameRefreshStartsAtTheTopmostChangedAncestorAndLeavesItsSiblings) {
    ModelTestModel m = ModelTest_Build({{-1, 1}, {0, 1}, {1, 1}, {-1, 1}});
    MODEL_FRAME* f = m.Model->Frames;
    // Uses up the whole-model flag of a freshly built model. Left set, it would make the later
    // refresh walk every frame, frame 3 included.
    MDL_RefreshDrawAttributes(&f[0], nullptr);
    f[1].Own.Opacity = 0.25f;
    // Edited without setting its flag, so that the last check can tell whether the walk strayed to
    // this frame.
    f[3].Own.Opacity = 0.75f;
    MDL_ChangeInfo_Set(&f[1].AttributeChange);
    // The array mask flagged the whole subtree of frame 1 and nothing else.
    const uint32_t word = *f[1].AttributeChange.Target;
    // In a model this small the frame and mesh flags share one word, so one comparison covers both
    // the bits that must be set and those that must not.
    EXPECT_EQ(word, ModelTest_FrameBit(1) | ModelTest_FrameBit(2) | ModelTest_MeshBit(1) | ModelTest_MeshBit(2));
    // A set flag is not set again: bits cleared meanwhile below stay clear.
    *f[2].AttributeChange.Target &= ~ModelTest_FrameBit(2);
    MDL_ChangeInfo_Set(&f[1].AttributeChange);
    EXPECT_EQ(*f[1].AttributeChange.Target & ModelTest_FrameBit(2), 0u);
    *f[2].AttributeChange.Target |= ModelTest_FrameBit(2);

    // Asked for frame 2, but frame 1 above it is flagged, so the walk begins there. Frame 1's 0.25
    // then reaches frame 2 and its mesh.
    MDL_RefreshDrawAttributes(&f[2], nullptr);
    EXPECT_EQ(*f[1].AttributeChange.Target, 0u);
    EXPECT_FLOAT_EQ(f[2].Effective.Opacity, 0.25f);
    EXPECT_FLOAT_EQ(m.Model->Meshes[2].Effective.Opacity, 0.25f);
    EXPECT_FLOAT_EQ(f[3].Effective.Opacity, 1.0f);  // a sibling of the start, not walked
}

TEST_F(ModelTest, AMeshAloneIsRefreshedAgainstItsFrame) {
    ModelTestModel m = ModelTest_Build({{-1, 2}});
    MDL_RefreshDrawAttributes(&m.Model->Frames[0], nullptr);
    MODEL_MESH* mesh = &m.Model->Meshes[1];
    mesh->Own.Opacity = 0.5f;
    // Planted as if the question had already been answered. The refresh must drop the stored
    // answer, since the new opacity can change it.
    mesh->SemiTransparencyComputed = 1;
    MDL_ChangeInfo_Set(&mesh->Change);
    // A null frame with a mesh selects the refresh of that mesh alone.
    MDL_RefreshDrawAttributes(nullptr, mesh);
    EXPECT_FLOAT_EQ(mesh->Effective.Opacity, 0.5f);
    EXPECT_EQ(mesh->SemiTransparencyComputed, 0);
    EXPECT_EQ(MDL_ChangeInfo_IsSet(&mesh->Change), 0);
}

TEST_F(ModelTest, AFrameChainDeeperThanTheWalksInlineStackIsRefreshedWhole) {
    constexpr int Depth = 3000;
    std::vector<ModelTestFrame> frames;
    // Each frame's parent is the one before it (frame 0 gets -1), and only the last has a mesh, so
    // the opacity has to pass through all 3000 levels to reach mesh 0.
    for (int i = 0; i < Depth; ++i) frames.push_back({i - 1, i == Depth - 1 ? 1 : 0});
    ModelTestModel m = ModelTest_Build(frames);
    m.Model->Frames[0].Own.Opacity = 0.5f;
    ASSERT_EQ(MDL_RefreshDrawAttributes(&m.Model->Frames[Depth - 1], nullptr), 0);
    EXPECT_FLOAT_EQ(m.Model->Frames[Depth - 1].Effective.Opacity, 0.5f);
    EXPECT_FLOAT_EQ(m.Model->Meshes[0].Effective.Opacity, 0.5f);
}

TEST_F(ModelTest, SemiTransparencyFollowsBlendOpacityAndTextureAlpha) {
    struct Case {
        const char* Name;
        void (*Change)(MODEL_HANDLE*);
        int Expected;
    };
    const Case cases[] = {
        {"alpha blend, 255, opaque", [](MODEL_HANDLE*) {}, 0},
        {"blend parameter 254", [](MODEL_HANDLE* m) { m->Materials[0].BlendParam = 254; }, 1},
        {"override of the parameter", [](MODEL_HANDLE* m) { m->Meshes[0].BlendParamOverride = 128; }, 1},
        {"blend mode none", [](MODEL_HANDLE* m) { m->Materials[0].BlendMode = MODEL_BLEND_NONE; }, 1},
        {"opacity 0.999", [](MODEL_HANDLE* m) { m->Frames[0].Own.Opacity = 0.999f; }, 1},
        {"diffuse alpha 0.5", [](MODEL_HANDLE* m) { m->Materials[0].Diffuse[3] = 0.5f; }, 1},
        {"colour scale alpha 0.5", [](MODEL_HANDLE* m) { SetScale(&m->Frames[0].Own, 0.5f); }, 1},
        {"vertex colours without alpha",
         [](MODEL_HANDLE* m) {
             // A diffuse alpha of 0.5 counts by itself, as an earlier case shows, but is ignored
             // once the mesh takes its colours from the vertices.
             m->Materials[0].Diffuse[3] = 0.5f;
             const_cast<MODEL_BASE_MESH*>(m->Meshes[0].Base)->VertexColor = 1;
         },
         0},
        {"vertex colours with alpha",
         [](MODEL_HANDLE* m) {
             // Both flags are needed for this answer: VertexColor makes the vertices the source of
             // the colour, VertexAlpha says that their alpha is not all opaque.
             const_cast<MODEL_BASE_MESH*>(m->Meshes[0].Base)->VertexColor = 1;
             const_cast<MODEL_BASE_MESH*>(m->Meshes[0].Base)->VertexAlpha = 1;
         },
         1},
        {"texture index outside the textures",
         [](MODEL_HANDLE* m) {
             // With a layer count of 1 the texture index is looked at, and index 4 is out of
             // range, which is answered as semi-transparent.
             m->Materials[0].DiffuseLayerCount = 1;
             m->Materials[0].DiffuseTexture = 4;
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new model for each case, because the answer is cached in the mesh and the edits would
        // otherwise add up.
        ModelTestModel m = ModelTest_Build({{-1, 1}});
        c.Change(m.Model);
        EXPECT_EQ(MDL_IsMeshSemiTransparent(m.Handle, 0), c.Expected);
        EXPECT_EQ(MDL_IsMeshSemiTransparent(m.Handle, 1), -1);
        EXPECT_EQ(MDL_IsMeshSemiTransparent(m.Handle, -1), -1);
        Handle_Delete(m.Handle);
        Handle_Delete(m.BaseHandle);
    }
}

TEST_F(ModelTest, TheSemiTransparencyAnswerIsKeptUntilTheMeshChangesAgain) {
    ModelTestModel m = ModelTest_Build({{-1, 1}});
    MODEL_BASE_TEXTURE baseTexture{};
    MODEL_TEXTURE texture{};
    texture.Base = &baseTexture;
    m.Base->TextureCount = 1;
    m.Model->Textures = &texture;
    m.Model->Materials[0].DiffuseLayerCount = 1;
    EXPECT_EQ(MDL_IsMeshSemiTransparent(m.Handle, 0), 0);
    // The texture now has alpha, but no change flag was set, so the stored 0 is still returned.
    // Whoever swaps a texture must flag the meshes that use it.
    texture.UserGraphSet = 1;
    texture.UserGraphHasAlpha = 1;
    EXPECT_EQ(MDL_IsMeshSemiTransparent(m.Handle, 0), 0);  // cached
    MDL_ChangeInfo_Set(&m.Model->Meshes[0].Change);
    EXPECT_EQ(MDL_IsMeshSemiTransparent(m.Handle, 0), 1);
    // The texture structures live on this test's stack, so they are unhooked before the teardown
    // deletes the model.
    m.Base->TextureCount = 0;
    m.Model->Textures = nullptr;
}

TEST_F(ModelTest, DetachingASlotUnbindsItFromEveryFrame) {
    ModelTestModel m = ModelTest_Build({{-1, 1}, {0, 0}}, 2);
    MODEL_HANDLE* model = m.Model;
    MODEL_BASE_SHAPE shape{};
    // Only frame 1 gets a shape, so after the detach only frame 1 may ask for a shape update.
    m.Base->Frames[1].ShapeCount = 1;
    m.Base->Frames[1].Shapes = &shape;
    MODEL_ANIMATION_SLOT& slot = model->Slots[1];
    slot.Used = 1;
    // Targets points into the Data block, so the two are one allocation. The second target keeps a
    // null Frame, which the detach has to pass over.
    slot.Data = Memory_AllocZeroed(sizeof(MODEL_ANIMATION_TARGET) * 2, "test", __LINE__);
    slot.Targets = static_cast<MODEL_ANIMATION_TARGET*>(slot.Data);
    slot.Targets[0].Frame = &model->Frames[1];
    slot.TargetCount = 2;
    // Bindings lie frame by frame with one entry per slot: index = frame * 2 + slot. Entries 1 and
    // 3 therefore belong to slot 1 on frames 0 and 1, and entry 2 to slot 0 on frame 1.
    model->Bindings[0 * 2 + 1] = MODEL_ANIMATION_BINDING{1, &slot, 1.0f, nullptr};
    model->Bindings[1 * 2 + 1] = MODEL_ANIMATION_BINDING{1, &slot, 1.0f, nullptr};
    model->Bindings[1 * 2 + 0] = MODEL_ANIMATION_BINDING{1, &slot, 1.0f, nullptr};
    model->AttachedAnimations = 1;
    model->MatricesValid = 1;

    EXPECT_EQ(MDL_DetachAnimationSlot(m.Handle, 2), -1);
    EXPECT_EQ(MDL_DetachAnimationSlot(m.Handle, 1), 0);
    EXPECT_EQ(slot.Used, 0);
    EXPECT_EQ(slot.Data, nullptr);
    EXPECT_EQ(model->Bindings[1].Bound, 0);
    EXPECT_EQ(model->Bindings[3].Bound, 0);
    EXPECT_EQ(model->Bindings[2].Bound, 1);  // the other slot keeps its binding
    EXPECT_EQ(model->AttachedAnimations, 0);
    EXPECT_EQ(model->MatricesValid, 0);
    EXPECT_EQ(model->ShapeUpdatePending, 1);
    EXPECT_EQ(model->Frames[1].ShapeUpdatePending, 1);
    EXPECT_EQ(model->Frames[0].ShapeUpdatePending, 0);
    EXPECT_EQ(MDL_ChangeInfo_IsSet(&model->Frames[1].MatrixChange), 1);
    // Detaching an empty slot is valid and changes no count.
    EXPECT_EQ(MDL_DetachAnimationSlot(m.Handle, 1), 0);
    EXPECT_EQ(model->AttachedAnimations, 0);
    // The shape is a local variable, so the base must let go of it before the teardown.
    m.Base->Frames[1].ShapeCount = 0;
    m.Base->Frames[1].Shapes = nullptr;
}

TEST_F(ModelTest, WorkBlocksAreFreedByLevelAndSwitches) {
    ModelTestModel m = ModelTest_Build({{-1, 2}});
    MODEL_HANDLE* model = m.Model;
    model->WorkBlocks[3] = Memory_Alloc(8, "test", __LINE__);
    model->WorkFlags[3] = 1;
    model->Frames[0].WorkBlocks[1] = Memory_Alloc(8, "test", __LINE__);
    model->Meshes[1].WorkBlocks[1] = Memory_Alloc(8, "test", __LINE__);
    auto* chain = static_cast<MODEL_LINKED_BLOCK*>(Memory_AllocZeroed(sizeof(MODEL_LINKED_BLOCK), "test", __LINE__));
    // A second link, so that freeing has to follow Next and not just release the head.
    chain->Next = static_cast<MODEL_LINKED_BLOCK*>(Memory_AllocZeroed(sizeof(MODEL_LINKED_BLOCK), "test", __LINE__));
    model->Frames[0].LinkedWork = chain;
    // Frame -1 addresses the model itself, where both switches together choose the block: 1 and 1
    // reach index 3. With a frame given, the last argument picks one of its meshes, or the frame
    // itself when -1.
    EXPECT_EQ(MDL_FreeWorkBlock(m.Handle, -1, 1, 1, -1), 0);
    EXPECT_EQ(model->WorkBlocks[3], nullptr);
    EXPECT_EQ(model->WorkFlags[3], 0);
    EXPECT_EQ(MDL_FreeWorkBlock(m.Handle, 0, 1, 0, -1), 0);
    EXPECT_EQ(model->Frames[0].WorkBlocks[1], nullptr);
    EXPECT_EQ(MDL_FreeWorkBlock(m.Handle, 0, 0, 1, 1), 0);  // mesh 1 of frame 0, block b
    EXPECT_EQ(model->Meshes[1].WorkBlocks[1], nullptr);
    EXPECT_EQ(MDL_FreeLinkedWorkBlock(m.Handle, 0, -1), 0);
    EXPECT_EQ(model->Frames[0].LinkedWork, nullptr);
    // Refused in turn: a frame that does not exist, a switch other than 0 or 1, a mesh past the
    // frame's two, and no handle at all.
    EXPECT_EQ(MDL_FreeWorkBlock(m.Handle, 1, 0, 0, -1), -1);
    EXPECT_EQ(MDL_FreeWorkBlock(m.Handle, 0, 2, 0, -1), -1);
    EXPECT_EQ(MDL_FreeLinkedWorkBlock(m.Handle, 0, 2), -1);
    EXPECT_EQ(MDL_FreeWorkBlock(HANDLE_NONE, -1, 0, 0, -1), -1);
}

TEST_F(ModelTest, DeletingAModelLowersItsBasesCountAndTheBaseGoesWithItsLastReference) {
    ModelTestModel m = ModelTest_Build({{-1, 1}});
    // A second model of the same base.
    const HANDLE_ID second = Handle_Add(HANDLE_TYPE_MODEL, 0, HANDLE_NONE);
    MODEL_HANDLE* other = MDL_GetModel(second);
    // Links the second model by hand. Prev, Next, LastModel and both counts must agree, because
    // deletion unlinks through them.
    other->Base = m.Base;
    other->BaseHandle = m.BaseHandle;
    other->Prev = m.Model;
    m.Model->Next = other;
    m.Base->LastModel = other;
    m.Base->ModelCount = 2;
    // Three references now: the base's own handle and one for each model. Deleting the first model
    // leaves the 2 expected below.
    m.Base->ReferenceCount += 1;

    ASSERT_EQ(Handle_Delete(m.Handle), 0);
    EXPECT_EQ(MDL_GetModel(m.Handle), nullptr);
    ASSERT_NE(MDL_GetModelBase(m.BaseHandle), nullptr);
    EXPECT_EQ(m.Base->ReferenceCount, 2);
    EXPECT_EQ(m.Base->ModelCount, 1);
    EXPECT_EQ(m.Base->FirstModel, other);
    EXPECT_EQ(other->Prev, nullptr);
    // The base's own handle deleted: one reference (the second model) stays.
    Handle_Delete(m.BaseHandle);
    ASSERT_NE(MDL_GetModelBase(m.BaseHandle), nullptr);
    Handle_Delete(second);
    EXPECT_EQ(MDL_GetModelBase(m.BaseHandle), nullptr);
}

TEST_F(ModelTest, APhysicsWorldWithABodyAndAConstraintIsTornDownWhole) {
    ModelTestModel m = ModelTest_Build({{-1, 1}});
    MODEL_PHYSICS_WORLD& physics = m.Model->Physics;
    // A Bullet world only borrows its dispatcher, broadphase, solver and configuration, so a
    // teardown must delete each of them itself, after the world.
    physics.Configuration = new btDefaultCollisionConfiguration();
    physics.Dispatcher = new btCollisionDispatcher(physics.Configuration);
    physics.Broadphase = new btDbvtBroadphase();
    physics.Solver = new btSequentialImpulseConstraintSolver();
    physics.World = new btDiscreteDynamicsWorld(physics.Dispatcher, physics.Broadphase, physics.Solver,
                                                physics.Configuration);
    auto* shape = new btBoxShape(btVector3(1, 1, 1));
    auto makeBody = [&](float y) {
        auto* motion = new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), btVector3(0, y, 0)));
        auto* body = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(1.0f, motion, shape));
        physics.World->addRigidBody(body);
        return body;
    };
    // One body is listed in the model's RigidBodies, the other is known only to the world. The
    // teardown has to reach both, and the constraint joining them must go before either body.
    btRigidBody* owned = makeBody(0);
    btRigidBody* inWorld = makeBody(3);
    physics.World->addConstraint(new btPoint2PointConstraint(*owned, *inWorld, btVector3(0, 1, 0), btVector3(0, -1, 0)));
    // These arrays are locals, so their cleared pointers can still be read once the model is
    // deleted.
    MODEL_RIGID_BODY bodies[1] = {{0, owned, {owned, owned}}};
    MODEL_JOINT joints[1] = {{0, owned}};
    m.Base->RigidBodyCount = 1;
    m.Base->JointCount = 1;
    m.Model->RigidBodies = bodies;
    m.Model->Joints = joints;
    physics.World->stepSimulation(1.0f / 60.0f);

    ASSERT_EQ(Handle_Delete(m.Handle), 0);
    EXPECT_EQ(bodies[0].Body, nullptr);
    EXPECT_EQ(bodies[0].References[0], nullptr);
    EXPECT_EQ(joints[0].Reference, nullptr);
    EXPECT_EQ(physics.World, nullptr);
    EXPECT_EQ(physics.Configuration, nullptr);
    delete shape;  // the loader's: shapes are not the world's
    MODEL_PHYSICS_WORLD empty{};
    // A world that was never created is reported with -1.
    EXPECT_EQ(MDL_Physics_RemoveWorldObjects(&empty), -1);
}

TEST_F(ModelTest, AModelWithoutRigidBodiesIsDeletedWithoutAWorld) {
    ModelTestModel m = ModelTest_Build({{-1, 1}});
    EXPECT_EQ(Handle_Delete(m.Handle), 0);
    EXPECT_EQ(Handle_Delete(m.BaseHandle), 0);
    EXPECT_EQ(MDL_GetModelBase(m.BaseHandle), nullptr);
}

// ---------------------------------------------------------------------------
// Built-in textures.

uint32_t ModelTestPixel(BASEIMAGE* image, int x, int y) {
    // Packs the channels as 0xAARRGGBB, so masking with 0xFFFFFF drops the alpha.
    int r, g, b, a;
    BaseImage_GetPixelRgba(image, x, y, &r, &g, &b, &a);
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

TEST(ModelBuiltInImageTest, TheTgaFilesHaveTheirSizesAndDecodeToTheirPixels) {
    struct Case {
        MODEL_BUILTIN_IMAGE Image;
        int Size, Width, Height;
    };
    const Case cases[] = {{MDL_ToonRampImage(), 172, 256, 8}, {MDL_WhiteBlankImage(), 84, 8, 8}, {MDL_BlackBlankImage(), 76, 8, 8}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.Image.Size, c.Size);
        BASEIMAGE image;
        ASSERT_EQ(BaseImage_Load(nullptr, c.Image.Bytes, size_t(c.Image.Size), 1, 0, 0, 0, &image, nullptr, nullptr), 0);
        EXPECT_EQ(image.Width, c.Width);
        EXPECT_EQ(image.Height, c.Height);
        if (c.Width == 256) {
            // The samples fit four bands of 64 pixels in steps of 0x55: x = 64 falls in band 1
            // (0x55), x = 191 still in band 2 (0xAA), x = 255 in band 3 (0xFF).
            for (int y = 0; y < 8; ++y) {
                EXPECT_EQ(ModelTestPixel(&image, 0, y) & 0xFFFFFF, 0x000000u);
                EXPECT_EQ(ModelTestPixel(&image, 64, y) & 0xFFFFFF, 0x555555u);
                EXPECT_EQ(ModelTestPixel(&image, 191, y) & 0xFFFFFF, 0xAAAAAAu);
                EXPECT_EQ(ModelTestPixel(&image, 255, y) & 0xFFFFFF, 0xFFFFFFu);
            }
        } else {
            // The file size tells the two blanks apart. White is compared with its alpha, which
            // must be 255, black by colour only.
            const uint32_t expected = c.Size == 84 ? 0xFFFFFFFFu : 0x000000u;
            for (int i = 0; i < 64; ++i) EXPECT_EQ(ModelTestPixel(&image, i % 8, i / 8) & (c.Size == 84 ? ~0u : 0xFFFFFFu), expected);
        }
        BaseImage_Release(&image);
    }
}

TEST_F(ModelTest, TheToonRampsAreMadeOnceAndAgainAfterTheirGraphIsDeleted) {
    // Ramps are asked for by negative numbers, -1 being entry 0 of ToonRamp. 0 and positive
    // numbers are refused.
    EXPECT_EQ(MDL_GetBuiltInToonRamp(0), -1);
    EXPECT_EQ(MDL_GetBuiltInToonRamp(5), -1);
    const int ramp = MDL_GetBuiltInToonRamp(-1);
    ASSERT_GE(ramp, 0);
    EXPECT_EQ(MDL_GetBuiltInToonRamp(-1), ramp);
    const GRAPH_HANDLE* graph = Graphics_GetGraphEntry(ramp, nullptr);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->Width, 256);
    EXPECT_EQ(graph->Height, 8);
    // Deleting the graph must also reset the cached entry to -1, otherwise the next request would
    // hand out a dead handle.
    Graphics_DeleteGraphHandle(ramp);
    EXPECT_EQ(ModelSystem.ToonRamp[0], -1);
    const int again = MDL_GetBuiltInToonRamp(-1);
    EXPECT_GE(again, 0);
    EXPECT_NE(again, ramp);

    const int grey = MDL_GetBuiltInToonRamp(-2);
    ASSERT_GE(grey, 0);
    EXPECT_NE(grey, again);
    EXPECT_EQ(MDL_MakeBlankTextureGraphs(), 0);
    EXPECT_GE(ModelSystem.WhiteTexture, 0);
    EXPECT_GE(ModelSystem.BlackTexture, 0);
    Graphics_DeleteGraphHandle(again);
    Graphics_DeleteGraphHandle(grey);
    Graphics_DeleteGraphHandle(ModelSystem.WhiteTexture);
    Graphics_DeleteGraphHandle(ModelSystem.BlackTexture);
    EXPECT_EQ(ModelSystem.WhiteTexture, -1);
}

TEST_F(ModelTest, TheGreyRampHoldsEveryLevelAcrossItsWidth) {
    const int grey = MDL_MakeGreyRampGraph();
    ASSERT_GE(grey, 0);
    // The ramp is checked by drawing it at the screen's origin and copying that area back, so the
    // drawing path is covered along with the graph.
    ASSERT_EQ(Graphics_DrawImage_At(0, 0, grey, 0), 0);
    BASEIMAGE image{};
    ASSERT_EQ(BaseImage_CreateArgb8(256, 8, &image), 0);
    ASSERT_EQ(Graphics_CopyDrawScreenToBaseImage(0, 0, 256, 8, &image), 0);
    for (int x : {0, 1, 127, 200, 255}) {
        // Level x goes into all three channels: x = 200 is 0xC8, which gives 0xC8C8C8.
        EXPECT_EQ(ModelTestPixel(&image, x, 3) & 0xFFFFFF, uint32_t(x) * 0x010101u) << x;
    }
    BaseImage_Release(&image);
    Graphics_DeleteGraphHandle(grey);
}

}  // namespace

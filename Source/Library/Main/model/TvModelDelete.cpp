// The delete callbacks of the two model handle types and the teardown of a
// model's physics world.
#include <btBulletDynamicsCommon.h>

#include "TvGraphics.h"
#include "TvMemory.h"
#include "TvModel.h"
#include "TvModelBackend.h"

namespace Tovix {

namespace {

// Frees the block only when its owned flag is set, yet clears the pointer and the flag either way.
// A borrowed block is merely forgotten, and a second call on the same pair does nothing.
template <typename T>
void FreeOwned(T** block, uint8_t* owned) {
    if (*owned && *block != nullptr) Memory_Free(*block);
    *block = nullptr;
    *owned = 0;
}

void FreeBlock(void** block) {
    if (*block != nullptr) Memory_Free(*block);
    *block = nullptr;
}

// Graph handles count as present from 0 upwards and -1 means none. Writing -1 back, like the
// nulled blocks, lets a repeated call pass over what is already gone.
void FreeBaseTexture(MODEL_BASE_TEXTURE* texture) {
    for (int i = 0; i < 2; ++i) {
        FreeOwned(&texture->Names[i], &texture->NamesOwned[i]);
        FreeOwned(&texture->Images[i], &texture->ImagesOwned[i]);
        FreeBlock(&texture->OtherBlocks[i]);
    }
    if (texture->Graph >= 0) Graphics_DeleteGraphHandle(texture->Graph);
    if (texture->AlternativeGraph >= 0) Graphics_DeleteGraphHandle(texture->AlternativeGraph);
    texture->Graph = texture->AlternativeGraph = -1;
}

// Works from the inside out: each loop frees what the entries of an array point to, so the arrays
// and their counts must still be intact. The allocation chain and the data block follow only after
// the last loop.
void FreeBaseData(MODEL_BASE_HANDLE* base) {
    FreeBlock(&base->WorkAllocation);
    for (void*& field : base->WorkFields) field = nullptr;
    for (int i = 0; i < base->TextureCount; ++i) FreeBaseTexture(&base->Textures[i]);
    // Must follow the loop above, which reads this array. When it is not owned the pointer stays
    // as it is, whereas FreeOwned alone would null it.
    if (base->TexturesOwned) FreeOwned(&base->Textures, &base->TexturesOwned);
    for (int i = 0; i < base->ShapeCount; ++i) FreeOwned(&base->Shapes[i].Data, &base->Shapes[i].DataOwned);
    for (int i = 0; i < base->FrameCount; ++i) FreeOwned(&base->Frames[i].Normals, &base->Frames[i].NormalsOwned);
    for (int i = 0; i < base->MeshCount; ++i) FreeOwned(&base->Meshes[i].VertexData, &base->Meshes[i].VertexDataOwned);
    for (int i = 0; i < base->TriangleListCount; ++i) {
        MODEL_TRIANGLE_LIST* list = &base->TriangleLists[i];
        FreeBlock(reinterpret_cast<void**>(&list->MeshVertices));
        FreeBlock(&list->PositionData);
        MDL_PF_FreeModelBasePlatformData(list);
    }
    for (int i = 0; i < base->RecordCount; ++i) {
        MODEL_BASE_RECORD& record = base->Records[i];
        // A record that is not marked as owner keeps its block pointers untouched.
        if (!record.Owned) continue;
        FreeBlock(&record.Blocks[0]);
        FreeBlock(&record.Blocks[1]);
        record.Owned = 0;
    }
    MDL_FreeBlockChain(&base->Allocations);
    FreeBlock(&base->DataBlock);
}

// Needs model->Base alive, because the base's frame and mesh counts bound the loops.
void FreeModelWork(MODEL_HANDLE* model) {
    const HANDLE_ID handle = model->Header.Handle;
    for (int i = 0; i < MODEL_WORK_BLOCKS; ++i) {
        FreeBlock(&model->WorkBlocks[i]);
        model->WorkFlags[i] = 0;
    }
    // The four on/off pairs of the two switch arguments. Every frame and every mesh is asked for
    // all four, so 3 frames and 2 meshes make 12 + 8 = 20 calls, with -1 in the index that does
    // not apply.
    static const int Switches[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int f = 0; f < model->Base->FrameCount; ++f) {
        for (const auto& ab : Switches) MDL_FreeWorkBlock(handle, f, ab[0], ab[1], -1);
    }
    for (int m = 0; m < model->Base->MeshCount; ++m) {
        for (const auto& ab : Switches) MDL_FreeWorkBlock(handle, -1, ab[0], ab[1], m);
    }
    MDL_FreeLinkedWorkBlock(handle, -1, -1);
    for (int f = 0; f < model->Base->FrameCount; ++f) MDL_FreeLinkedWorkBlock(handle, f, -1);
    for (int m = 0; m < model->Base->MeshCount; ++m) MDL_FreeLinkedWorkBlock(handle, -1, m);
}

void FreeModelTextures(MODEL_HANDLE* model) {
    for (int i = 0; i < model->Base->TextureCount; ++i) {
        MODEL_TEXTURE& texture = model->Textures[i];
        // Without a graph of its own the texture is passed over whole, and its Graph handle is not
        // deleted.
        if (!texture.OwnGraphLoaded) continue;
        for (void*& block : texture.Blocks) FreeBlock(&block);
        Graphics_DeleteGraphHandle(texture.Graph);
        texture.Graph = -1;
        texture.OwnGraphLoaded = 0;
    }
    if (model->TexturesOwned) FreeOwned(&model->Textures, &model->TexturesOwned);
}

// Joins the neighbours, then moves the base's list ends if the model was first or last; a sole
// model leaves both ends null. The model's own links are cleared last, because every step before
// reads them.
void UnlinkFromBase(MODEL_HANDLE* model) {
    MODEL_BASE_HANDLE* base = model->Base;
    if (model->Prev != nullptr) model->Prev->Next = model->Next;
    if (model->Next != nullptr) model->Next->Prev = model->Prev;
    if (base->FirstModel == model) base->FirstModel = model->Next;
    if (base->LastModel == model) base->LastModel = model->Prev;
    model->Next = model->Prev = nullptr;
    base->ModelCount -= 1;
}

template <typename T>
void DeleteAndClear(T** object) {
    delete *object;
    *object = nullptr;
}

// Walks from the back because each removal shortens the world's list, so the indices still to come
// stay valid.
void RemoveConstraints(btDynamicsWorld* world) {
    for (int i = world->getNumConstraints() - 1; i >= 0; --i) {
        btTypedConstraint* constraint = world->getConstraint(i);
        world->removeConstraint(constraint);
        delete constraint;
    }
}

void RemoveCollisionObjects(btDynamicsWorld* world) {
    for (int i = world->getNumCollisionObjects() - 1; i >= 0; --i) {
        btCollisionObject* object = world->getCollisionObjectArray()[i];
        // upcast gives null for an object that is not a rigid body. Bullet does not delete a
        // motion state along with its body, so it has to be fetched while the body still exists.
        btRigidBody* body = btRigidBody::upcast(object);
        if (body != nullptr && body->getMotionState() != nullptr) delete body->getMotionState();
        world->removeCollisionObject(object);
        delete object;
    }
}

}  // namespace

// Each call drops one reference. A count of 2 goes to 1 and returns 1 with everything left in
// place; the next call reaches 0, frees the base's data and returns 0.
int MDL_OnModelBaseDelete(HANDLE_HEADER* record) {
    auto* base = reinterpret_cast<MODEL_BASE_HANDLE*>(record);
    base->ReferenceCount -= 1;
    if (base->ReferenceCount > 0) return 1;
    MDL_PF_ReleaseModelBaseVertexBuffers(base->Header.Handle);
    MDL_PF_DeleteModelBasePlatform(base);
    FreeBaseData(base);
    return 0;
}

int MDL_OnModelDelete(HANDLE_HEADER* record) {
    auto* model = reinterpret_cast<MODEL_HANDLE*>(record);
    // Without a base none of the counts used below can be read, so only the data block is freed.
    if (model->Base == nullptr) {
        FreeBlock(&model->DataBlock);
        return 0;
    }
    const HANDLE_ID handle = model->Header.Handle;
    // The slots are detached while their array and count still exist; both go a few lines further
    // down.
    for (int slot = 0; slot < model->SlotCount; ++slot) MDL_DetachAnimationSlot(handle, slot);
    MDL_PF_ReleaseModelVertexBuffers(handle);
    FreeBlock(reinterpret_cast<void**>(&model->Slots));
    model->SlotCount = 0;
    FreeModelWork(model);
    if (model->Base->RigidBodyCount > 0) MDL_Physics_DestroyWorld(model);
    FreeModelTextures(model);
    UnlinkFromBase(model);
    // May drop the base's last reference, so it waits until the steps that read the base's counts
    // and UnlinkFromBase, which writes to the base, are done.
    Handle_Delete(model->BaseHandle);
    model->Base = nullptr;
    FreeBlock(&model->DataBlock);
    return 0;
}

// The result is that of MDL_Physics_RemoveWorldObjects: -1 when there is no world, even if bodies
// were freed here.
int MDL_Physics_DestroyWorld(MODEL_HANDLE* model) {
    const MODEL_BASE_HANDLE* base = model->Base;
    // A null array ends the loop at once, whatever the base's count says.
    for (int i = 0; i < base->RigidBodyCount && model->RigidBodies != nullptr; ++i) {
        MODEL_RIGID_BODY& body = model->RigidBodies[i];
        if (body.LeaveAlone) continue;
        // A body still in the world leaves it before it goes (the world's
        // objects are walked next), and takes its motion state with it.
        if (body.Body != nullptr) {
            if (model->Physics.World != nullptr) model->Physics.World->removeRigidBody(body.Body);
            delete body.Body->getMotionState();
        }
        DeleteAndClear(&body.Body);
        body.References[0] = body.References[1] = nullptr;
    }
    for (int i = 0; i < base->JointCount && model->Joints != nullptr; ++i) {
        if (!model->Joints[i].LeaveAlone) model->Joints[i].Reference = nullptr;
    }
    return MDL_Physics_RemoveWorldObjects(&model->Physics);
}

// Without a world it returns -1 and touches nothing. World is nulled below, so a second call ends
// the same way.
int MDL_Physics_RemoveWorldObjects(MODEL_PHYSICS_WORLD* world) {
    if (world->World == nullptr) return -1;
    RemoveConstraints(world->World);
    RemoveCollisionObjects(world->World);
    DeleteAndClear(&world->Filter);
    // The world goes before the solver, broadphase, dispatcher and configuration it was built on,
    // as its destructor can still use them. The dispatcher in turn goes before the configuration
    // whose pools it draws from.
    DeleteAndClear(&world->World);
    DeleteAndClear(&world->Solver);
    DeleteAndClear(&world->Broadphase);
    DeleteAndClear(&world->Dispatcher);
    DeleteAndClear(&world->Configuration);
    return 0;
}

}  // namespace Tovix

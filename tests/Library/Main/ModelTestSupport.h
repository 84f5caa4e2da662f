// Model records built by hand for tests (no model loader exists): a base of
// frames in a tree, one mesh per listed frame, a material per mesh and the
// model instance over it, registered as real handles. The model types are
// registered with hardware drawing switched on for the moment of the call.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TvGraphicsBackend.h"
#include "TvMemory.h"
#include "TvModel.h"

// Builds a model base and one model over it in memory, linked as the library's model calls expect
// to find them. ModelTest_RegisterTypes has to run before ModelTest_Build, which adds handles of
// those types. The build takes a list of frames, carves the records of base and model from one
// arena each, links frames, meshes and materials, and then works out the change bits. Both arenas'
// blocks are handed to the records as their data blocks, so the pointers stay good after the build
// returns.
struct ModelTestFrame {
    int Parent;  // -1: a root
    int Meshes;  // meshes of the frame
};

// One allocation carved in order, freed by the delete callback as the
// record's data block.
class ModelTestArena {
public:
    // There is no destructor to free the block: the arena may be a local, and whoever receives
    // Block() owns the memory.
    explicit ModelTestArena(size_t bytes)
        : block_(static_cast<uint8_t*>(Tovix::Memory_AllocZeroed(bytes, "ModelTestSupport", __LINE__))), size_(bytes) {}
    template <typename T>
    T* Take(int count) {
        // Rounds the offset up to a multiple of 16, so 20 becomes 32 and 32 stays as it is.
        used_ = (used_ + 15) & ~size_t(15);
        T* at = reinterpret_cast<T*>(block_ + used_);
        // A count of zero still takes the room of one element, so the next Take gets a different
        // address.
        used_ += sizeof(T) * size_t(count > 0 ? count : 1);
        EXPECT_LE(used_, size_);
        return at;
    }
    void* Block() const { return block_; }

private:
    uint8_t* block_;
    size_t size_;
    size_t used_ = 0;
};

inline void ModelTest_RegisterTypes() {
    const int kept = Tovix::GraphicsState.HardwareInUse;
    Tovix::GraphicsState.HardwareInUse = 1;
    Tovix::MDL_RegisterHandleTypes();
    Tovix::GraphicsState.HardwareInUse = kept;
}

struct ModelTestModel {
    Tovix::HANDLE_ID BaseHandle = -1;
    Tovix::HANDLE_ID Handle = -1;
    Tovix::MODEL_BASE_HANDLE* Base = nullptr;
    Tovix::MODEL_HANDLE* Model = nullptr;
};

// A bit a frame or mesh is flagged with; bit 0 of the word is the whole
// model. Larger models share bits (their flags are then coarser, as a
// loader's may be).
inline uint32_t ModelTest_FrameBit(int frame) { return 1u << (1 + frame % 15); }
// Meshes use bits 16 to 31 and frames bits 1 to 15, so the two never meet. Mesh 16 shares bit 16
// with mesh 0, and frame 15 shares bit 1 with frame 0.
inline uint32_t ModelTest_MeshBit(int mesh) { return 1u << (16 + mesh % 16); }

// The base (reference count 1 for its own handle) and one model of it.
inline ModelTestModel ModelTest_Build(const std::vector<ModelTestFrame>& frames, int slots = 0) {
    using namespace Tovix;
    ModelTestModel built;
    const int frameCount = int(frames.size());
    int meshCount = 0;
    for (const ModelTestFrame& f : frames) meshCount += f.Meshes;
    built.BaseHandle = Handle_Add(HANDLE_TYPE_MODELBASE, 0, HANDLE_NONE);
    built.Base = MDL_GetModelBase(built.BaseHandle);
    MODEL_BASE_HANDLE* base = built.Base;
    // The size has to cover each Take below, with up to 15 bytes of rounding before each one. A
    // new array needs its share added here.
    ModelTestArena baseArena(size_t(frameCount) * (sizeof(MODEL_BASE_FRAME) + 16) +
                             size_t(meshCount) * (sizeof(MODEL_BASE_MESH) + sizeof(MODEL_BASE_MATERIAL) + 32) + 256);
    base->DataBlock = baseArena.Block();
    base->ReferenceCount = 1;
    base->FrameCount = frameCount;
    base->Frames = baseArena.Take<MODEL_BASE_FRAME>(frameCount);
    base->MeshCount = base->MaterialCount = meshCount;
    base->Meshes = baseArena.Take<MODEL_BASE_MESH>(meshCount);
    base->Materials = baseArena.Take<MODEL_BASE_MATERIAL>(meshCount);
    int mesh = 0;
    for (int f = 0; f < frameCount; ++f) {
        MODEL_BASE_FRAME& frame = base->Frames[f];
        for (int i = 0; i < 3; ++i) {
            frame.BoxMin[i] = -1.0f;
            frame.BoxMax[i] = 1.0f;
        }
        frame.MeshCount = frames[f].Meshes;
        // A frame without meshes gets the address where the next frame's meshes begin, so
        // MeshCount must be read before this pointer is followed.
        frame.FirstMesh = &base->Meshes[mesh];
        // The mesh index runs on across frames: with 2 and 1 meshes, frame 0 has meshes 0 and 1,
        // and frame 1 has mesh 2. The model's loop below counts the same way, which pairs each
        // mesh with its base by index.
        for (int m = 0; m < frames[f].Meshes; ++m, ++mesh) {
            base->Meshes[mesh].Frame = &frame;
            base->Meshes[mesh].Material = &base->Materials[mesh];
            MODEL_BASE_MATERIAL& material = base->Materials[mesh];
            material.BlendMode = MODEL_BLEND_ALPHA;
            material.BlendParam = 255;
            material.Diffuse[3] = 1.0f;
        }
    }

    built.Handle = Handle_Add(HANDLE_TYPE_MODEL, 0, HANDLE_NONE);
    built.Model = MDL_GetModel(built.Handle);
    MODEL_HANDLE* model = built.Model;
    ModelTestArena arena(size_t(frameCount) * (sizeof(MODEL_FRAME) + 2 * sizeof(MODEL_CHANGE_MASK) + 64 +
                                               sizeof(MODEL_ANIMATION_BINDING) * size_t(slots)) +
                         size_t(meshCount) * (sizeof(MODEL_MESH) + sizeof(MODEL_MATERIAL) + sizeof(MODEL_CHANGE_MASK) + 64) +
                         1024);
    model->DataBlock = arena.Block();
    model->BaseHandle = built.BaseHandle;
    model->Base = base;
    // The count is now 2, one for the base's own handle and one for this model.
    base->ReferenceCount += 1;
    base->ModelCount = 1;
    base->FirstModel = base->LastModel = model;
    model->ChangeBytesSize = 8;
    model->ChangeBytes = arena.Take<uint8_t>(8);
    // The eight change bytes are two 32-bit words: attribute changes first, matrix changes second.
    auto* attributeWord = reinterpret_cast<uint32_t*>(model->ChangeBytes);
    auto* matrixWord = attributeWord + 1;
    model->Frames = arena.Take<MODEL_FRAME>(frameCount);
    model->Meshes = arena.Take<MODEL_MESH>(meshCount);
    model->Materials = arena.Take<MODEL_MATERIAL>(meshCount);
    model->ListBuffers = arena.Take<MODEL_TRIANGLE_LIST_BUFFER>(1);
    // One array holds three runs: the frames' attribute masks, the frames' matrix masks, then the
    // mesh masks. With 2 frames and 2 meshes these are entries 0-1, 2-3 and 4-5.
    auto* masks = arena.Take<MODEL_CHANGE_MASK>(2 * frameCount + meshCount);
    auto* subtree = arena.Take<uint32_t>(frameCount);
    model->Own.Visible = 1;
    model->Own.Opacity = 1.0f;
    mesh = 0;
    for (int f = 0; f < frameCount; ++f) {
        MODEL_FRAME& frame = model->Frames[f];
        frame.Model = model;
        frame.Base = &base->Frames[f];
        frame.Own.Visible = 1;
        frame.Own.Opacity = 1.0f;
        frame.World.F = Matrix4x3F{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
        frame.FirstMesh = &model->Meshes[mesh];
        for (int m = 0; m < frames[f].Meshes; ++m, ++mesh) {
            MODEL_MESH& meshRecord = model->Meshes[mesh];
            meshRecord.Frame = &frame;
            meshRecord.Base = &base->Meshes[mesh];
            meshRecord.Material = &model->Materials[mesh];
            model->Materials[mesh].Base = &base->Materials[mesh];
            model->Materials[mesh].BlendMode = MODEL_BLEND_ALPHA;
            model->Materials[mesh].BlendParam = 255;
            model->Materials[mesh].Diffuse[3] = 1.0f;
            meshRecord.BlendModeOverride = meshRecord.BlendParamOverride = -1;
            meshRecord.Own.Visible = 1;
            meshRecord.Own.Opacity = 1.0f;
            masks[2 * frameCount + mesh] = MODEL_CHANGE_MASK{ModelTest_MeshBit(mesh), nullptr, 0};
            meshRecord.Change = MODEL_CHANGE_INFO{&masks[2 * frameCount + mesh], attributeWord};
        }
    }
    // Tree links, and each frame's subtree bits (its own, its meshes', its
    // descendants').
    for (int f = 0; f < frameCount; ++f) {
        MODEL_FRAME& frame = model->Frames[f];
        const int parent = frames[f].Parent;
        // Points at the link to fill: the parent's first child, or for a later root the sibling
        // link of frame 0. Walking to the end of that chain before writing keeps siblings in index
        // order. Frame 0 as a root needs no link.
        MODEL_FRAME** link = nullptr;
        if (parent >= 0) {
            frame.Parent = &model->Frames[parent];
            link = &frame.Parent->FirstChild;
        } else if (f > 0) {
            link = &model->Frames[0].NextSibling;
        }
        if (link != nullptr) {
            while (*link != nullptr) link = &(*link)->NextSibling;
            *link = &frame;
        }
    }
    // Runs backwards so that a frame's bits are complete before they are added to its parent's.
    // This needs every parent to have a lower index than its children: with 2 under 1 under 0,
    // frame 2 goes into 1, and then 1 into 0.
    for (int f = frameCount - 1; f >= 0; --f) {
        MODEL_FRAME& frame = model->Frames[f];
        subtree[f] |= ModelTest_FrameBit(f);
        // Pointer subtraction turns the frame's first mesh into its model-wide number, the one
        // that the mesh masks were made with.
        for (int m = 0; m < frames[f].Meshes; ++m) subtree[f] |= ModelTest_MeshBit(int(frame.FirstMesh - model->Meshes) + m);
        if (frames[f].Parent >= 0) subtree[frames[f].Parent] |= subtree[f];
    }
    for (int f = 0; f < frameCount; ++f) {
        // The attribute mask also points at the frame's subtree word, while the matrix mask
        // carries the frame's own bit alone.
        masks[f] = MODEL_CHANGE_MASK{ModelTest_FrameBit(f), &subtree[f], 1};
        masks[frameCount + f] = MODEL_CHANGE_MASK{ModelTest_FrameBit(f), nullptr, 0};
        model->Frames[f].AttributeChange = MODEL_CHANGE_INFO{&masks[f], attributeWord};
        model->Frames[f].MatrixChange = MODEL_CHANGE_INFO{&masks[frameCount + f], matrixWord};
    }
    if (slots > 0) {
        model->SlotCount = slots;
        // The slots are an allocation of their own, outside the arena. The bindings come from the
        // arena, one per slot and frame, which is why its size depends on the slot count.
        model->Slots = static_cast<MODEL_ANIMATION_SLOT*>(
            Memory_AllocZeroed(sizeof(MODEL_ANIMATION_SLOT) * size_t(slots), "ModelTestSupport", __LINE__));
        model->Bindings = arena.Take<MODEL_ANIMATION_BINDING>(slots * frameCount);
    }
    // Everything starts changed, as after a load.
    model->ChangeBytes[0] |= 1;
    // For two root frames with one mesh each, the subtree words are 0x10002 and 0x20004, and with
    // the whole-model bit the attribute word becomes 0x30007. The matrix word stays zero.
    for (int f = 0; f < frameCount; ++f) *attributeWord |= subtree[f];
    return built;
}

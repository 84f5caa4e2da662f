/*
 * Keeps 3D model instances and the bases they draw from: registers and ends the two handle types,
 * turns handles into records, and recomputes draw state only when it is needed. Change flags drive
 * that work. Setting one marks a frame and what lies below it, and a later refresh combines each
 * frame's own visibility, colour scale and opacity with its parent's, passes the result to its
 * meshes and drops their cached semi-transparency answer. The remaining calls detach animation
 * slots and free work blocks. Registration has to come first, because handle lookups fail until
 * the type's table is initialised.
 */
#include "TvModel.h"

#include <cstring>

#include "TvGraphicsBackend.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvModelBackend.h"

namespace Tovix {

// The values follow the field order of MODEL_SYSTEM, so a field added in the middle shifts those
// after it. The texture handles start at -1 because a negative handle is never a live one.
MODEL_SYSTEM ModelSystem = {0, nullptr, nullptr, nullptr, 0, 0, 0, -1, -1, {-1, -1}};

namespace {

const char ModelSourcePath[] = "TvModel";
// The refresh walk keeps this many entries in place; a deeper frame tree
// gets a stack as deep as the model has frames.
constexpr int REFRESH_STACK_INLINE = 1024;
constexpr uint8_t WHOLE_MODEL_CHANGED = 1;

int DoNothingOnInit(HANDLE_HEADER*) { return 0; }

// The record of a live handle of the type: a pending asynchronous load is
// completed first, and a load that failed or emptied the slot makes the
// handle invalid.
HANDLE_HEADER* LiveRecord(HANDLE_ID handle, int type) {
    // The type is compared before the record is fetched, so the casts in MDL_GetModelBase and
    // MDL_GetModel never see a record of another type.
    if (handle < 0 || Handle_GetType(handle) != type || !HandleTables[type].Initialised) return nullptr;
    HANDLE_HEADER* record = Handle_GetInfo(handle);
    if (record == nullptr || record->PendingLoadCount == 0) return record;
    Handle_FinishASyncLoad(handle);
    // Looked up again because finishing the load can empty the slot, which would leave the earlier
    // pointer stale.
    record = Handle_GetInfo(handle);
    return record != nullptr && record->PendingLoadCount == 0 ? record : nullptr;
}

// ---------------------------------------------------------------------------
// Draw attributes.

const MODEL_COLOR_ATTRIBUTES& ParentOf(const MODEL_FRAME* frame) {
    // A root frame has no parent and takes the model's own attributes in its place, so a change to
    // those reaches the whole tree through the roots.
    return frame->Parent != nullptr ? frame->Parent->Effective : frame->Model->Own;
}

void CombineColorScale(MODEL_COLOR_ATTRIBUTES* effective, const MODEL_COLOR_ATTRIBUTES& own,
                       const MODEL_COLOR_ATTRIBUTES& parent) {
    // With neither scale set, only the flag is written and the floats keep old values. Readers
    // must test ColorScaleSet first, as DiffuseIsOpaque does.
    if (!parent.ColorScaleSet) {
        if (own.ColorScaleSet) std::memcpy(effective->ColorScale, own.ColorScale, sizeof own.ColorScale);
        effective->ColorScaleSet = own.ColorScaleSet;
    } else if (!own.ColorScaleSet) {
        std::memcpy(effective->ColorScale, parent.ColorScale, sizeof parent.ColorScale);
        effective->ColorScaleSet = 1;
    } else {
        // Scales multiply factor by factor: an own diffuse alpha of 0.5 under a parent's 0.5 gives
        // 0.25.
        for (int i = 0; i < MODEL_COLOR_SCALE_FLOATS; ++i) {
            effective->ColorScale[i] = own.ColorScale[i] * parent.ColorScale[i];
        }
        effective->ColorScaleSet = 1;
    }
}

// The parent's values must already be final, since they are folded in here and not looked up
// again. A hidden parent hides everything below it, whatever the children's own flags say.
void CombineAttributes(MODEL_COLOR_ATTRIBUTES* effective, const MODEL_COLOR_ATTRIBUTES& own,
                       const MODEL_COLOR_ATTRIBUTES& parent) {
    CombineColorScale(effective, own, parent);
    effective->Opacity = own.Opacity * parent.Opacity;
    effective->Visible = own.Visible && parent.Visible ? 1 : 0;
}

void RefreshMesh(MODEL_MESH* mesh) {
    CombineAttributes(&mesh->Effective, mesh->Own, mesh->Frame->Effective);
    // Opacity and colour scale feed the semi-transparency test, so the cached answer is dropped
    // and MDL_IsMeshSemiTransparent works it out again on its next call.
    mesh->SemiTransparencyComputed = 0;
}

// The frame comes before its meshes because RefreshMesh reads the frame's effective values.
void RefreshFrameAndMeshes(MODEL_FRAME* frame) {
    CombineAttributes(&frame->Effective, frame->Own, ParentOf(frame));
    frame->RefreshState = 0;
    const int meshes = frame->Base->MeshCount;
    for (int i = 0; i < meshes; ++i) RefreshMesh(&frame->FirstMesh[i]);
}

struct REFRESH_ENTRY {
    MODEL_FRAME* Frame;
    bool TakeSiblings;
};

// Visits the start frame's subtree (and its next siblings' when asked), every
// frame before its next sibling. The stack never holds more entries than the
// tree is deep plus one, so the model's frame count bounds it.
int WalkFrames(MODEL_FRAME* start, bool takeSiblings) {
    REFRESH_ENTRY inlineStack[REFRESH_STACK_INLINE];
    REFRESH_ENTRY* stack = inlineStack;
    const int frames = start->Model->Base->FrameCount;
    // One entry more than the frame count is the upper bound: 1023 frames still fit the inline
    // array, while 1024 need 1025 entries and take the heap.
    if (frames + 1 > REFRESH_STACK_INLINE) {
        stack = static_cast<REFRESH_ENTRY*>(
            Memory_Alloc(sizeof(REFRESH_ENTRY) * size_t(frames + 1), ModelSourcePath, __LINE__));
        if (stack == nullptr) {
            Log_AddFormatUTF16(u"モデルのフレーム階層( %d フレーム )を辿る作業領域の確保に失敗しました\n", frames);
            return -1;
        }
    }
    int count = 0;
    stack[count++] = REFRESH_ENTRY{start, takeSiblings};
    while (count > 0) {
        // Copied out because the pushes below reuse the slot just popped.
        const REFRESH_ENTRY entry = stack[--count];
        RefreshFrameAndMeshes(entry.Frame);
        // The sibling is pushed first so that the child is popped first. For a root with children
        // A and B, where A has a child C, the order is root, A, C, B. A parent is thus finished
        // before its children read its effective values.
        if (entry.TakeSiblings && entry.Frame->NextSibling != nullptr) {
            stack[count++] = REFRESH_ENTRY{entry.Frame->NextSibling, true};
        }
        if (entry.Frame->FirstChild != nullptr) stack[count++] = REFRESH_ENTRY{entry.Frame->FirstChild, true};
    }
    if (stack != inlineStack) Memory_Free(stack);
    return 0;
}

// Brings a flagged frame up to date together with everything that depends on it. An unflagged
// frame is already current and costs nothing.
int RefreshFromFrame(MODEL_FRAME* frame) {
    if (!MDL_ChangeInfo_IsSet(&frame->AttributeChange)) return 0;
    MODEL_HANDLE* model = frame->Model;
    // When the whole model changed, one memset drops every flag at once, and the walk starts at
    // the first frame and follows its siblings so that the other root frames are covered too.
    if (model->ChangeBytes != nullptr && (model->ChangeBytes[0] & WHOLE_MODEL_CHANGED) != 0) {
        std::memset(model->ChangeBytes, 0, size_t(model->ChangeBytesSize));
        return WalkFrames(&model->Frames[0], true);
    }
    // Climbs while the parent is flagged as well, since a stale parent would give stale results
    // here. The climb ends below a parent whose effective values are current, or at a root.
    MODEL_FRAME* top = frame;
    while (top->Parent != nullptr && MDL_ChangeInfo_IsSet(&top->Parent->AttributeChange)) top = top->Parent;
    MDL_ChangeInfo_Clear(&top->AttributeChange);
    // Siblings of the top frame are left out: their flags were not cleared here and they do not
    // depend on it.
    return WalkFrames(top, false);
}

// ---------------------------------------------------------------------------
// Semi-transparency.

int BlendModeOf(const MODEL_MESH* mesh) {
    // An override of -1 means none, so 0 is a real override and selects MODEL_BLEND_NONE.
    return mesh->BlendModeOverride != -1 ? mesh->BlendModeOverride : mesh->Material->BlendMode;
}

int BlendParamOf(const MODEL_MESH* mesh) {
    return mesh->BlendParamOverride != -1 ? mesh->BlendParamOverride : mesh->Material->BlendParam;
}

// With vertex colours on, the vertex alpha flag alone decides, and neither the material's diffuse
// alpha nor the colour scale is looked at.
bool DiffuseIsOpaque(const MODEL_MESH* mesh) {
    if (mesh->Base->VertexColor) return mesh->Base->VertexAlpha == 0;
    if (mesh->Material->Diffuse[3] != 1.0f) return false;
    return !mesh->Effective.ColorScaleSet || mesh->Effective.ColorScale[MODEL_COLOR_SCALE_DIFFUSE_ALPHA] == 1.0f;
}

bool TextureHasAlpha(const MODEL_HANDLE* model, int index) {
    // A texture index outside the model's textures cannot be proved opaque.
    if (index < 0 || index >= model->Base->TextureCount) return true;
    const MODEL_TEXTURE& texture = model->Textures[index];
    // The order matches the one MDL_TextureGraph is declared to follow: user graph, own loaded
    // graph, then the base's. The two must stay in step, or the answer would describe a graph
    // other than the one drawn.
    if (texture.UserGraphSet) return texture.UserGraphHasAlpha != 0;
    if (texture.OwnGraphLoaded) return texture.LoadedHasAlpha != 0;
    const MODEL_BASE_TEXTURE* base = texture.Base;
    return (base->UseAlternative ? base->AlternativeHasAlpha : base->HasAlpha) != 0;
}

bool MeshIsOpaque(const MODEL_HANDLE* model, const MODEL_MESH* mesh) {
    // Only alpha blending at parameter 255 can count as opaque; every other mode, MODEL_BLEND_NONE
    // included, makes the mesh semi-transparent.
    if (BlendModeOf(mesh) != MODEL_BLEND_ALPHA || BlendParamOf(mesh) != MODEL_BLEND_OPAQUE_PARAM) return false;
    if (!DiffuseIsOpaque(mesh) || mesh->Effective.Opacity != 1.0f) return false;
    const MODEL_MATERIAL* material = mesh->Material;
    // Without a diffuse layer no texture is sampled for this test, so the texture index is not
    // examined.
    return material->DiffuseLayerCount < 1 || !TextureHasAlpha(model, material->DiffuseTexture);
}

// ---------------------------------------------------------------------------
// Work blocks.

void FreeFlaggedBlock(uint8_t* flag, void** block) {
    // Pointer and flag are reset together, so a second call on the same block does nothing.
    if (*block != nullptr) Memory_Free(*block);
    *block = nullptr;
    *flag = 0;
}

bool WorkSwitchValid(int value) { return value == 0 || value == 1; }

// The mesh a work-block call names: within a frame's meshes, or (frame index
// negative) within the model's mesh array.
MODEL_MESH* NamedMesh(MODEL_HANDLE* model, int frame, int mesh) {
    // The mesh index must not be negative; both callers check that first. Frame -1 with mesh 5
    // names the model's sixth mesh, while frame 2 with mesh 5 names the sixth mesh of that frame.
    if (frame < 0) return mesh < model->Base->MeshCount && model->Meshes != nullptr ? &model->Meshes[mesh] : nullptr;
    if (frame >= model->Base->FrameCount || model->Frames == nullptr) return nullptr;
    MODEL_FRAME* named = &model->Frames[frame];
    return mesh < named->Base->MeshCount ? &named->FirstMesh[mesh] : nullptr;
}

}  // namespace

// The head is emptied before any block is freed, so the owner never points at freed memory.
void MDL_FreeBlockChain(MODEL_LINKED_BLOCK** head) {
    MODEL_LINKED_BLOCK* block = *head;
    *head = nullptr;
    while (block != nullptr) {
        // The link lies inside the block, so it has to be read before the block is freed.
        MODEL_LINKED_BLOCK* next = block->Next;
        Memory_Free(block);
        block = next;
    }
}

// ---------------------------------------------------------------------------
// Registration and end.

int MDL_RegisterHandleTypes() {
    // Without hardware graphics nothing is registered, yet the result is still 0. Lookups then
    // return null and MDL_ShutdownModelSystem has nothing to do.
    if (ModelSystem.Initialised || !GraphicsState.HardwareInUse) return 0;
    Handle_InitializeType(HANDLE_TYPE_MODELBASE, int(sizeof(MODEL_BASE_HANDLE)), MODEL_HANDLE_MAX, DoNothingOnInit,
                          MDL_OnModelBaseDelete, nullptr, u"ModelBase");
    Handle_InitializeType(HANDLE_TYPE_MODEL, int(sizeof(MODEL_HANDLE)), MODEL_HANDLE_MAX, DoNothingOnInit,
                          MDL_OnModelDelete, nullptr, u"Model");
    ModelSystem.WhiteTexture = -1;
    ModelSystem.ToonRamp[0] = ModelSystem.ToonRamp[1] = -1;
    ModelSystem.Initialised = 1;
    return 0;
}

int MDL_ShutdownModelSystem() {
    if (!ModelSystem.Initialised) return 0;
    // Models go before bases because each model points into its base's records. Both types are
    // terminated only after their handles are gone.
    Handle_DeleteAllOfType(HANDLE_TYPE_MODEL, nullptr);
    Handle_DeleteAllOfType(HANDLE_TYPE_MODELBASE, nullptr);
    Memory_Free(ModelSystem.SortBuffer);
    ModelSystem.SortBuffer = nullptr;
    // Reset along with the buffer, so a later start does not take the freed buffer's size for room
    // it has.
    ModelSystem.SortCapacity = 0;
    MDL_PF_Terminate();
    Handle_TerminateType(HANDLE_TYPE_MODEL);
    Handle_TerminateType(HANDLE_TYPE_MODELBASE);
    if (ModelSystem.WorkBlock != nullptr) Memory_Free(ModelSystem.WorkBlock);
    ModelSystem.WorkBlock = nullptr;
    ModelSystem.Initialised = 0;
    return 0;
}

int MDL_DeleteAllModels() { return Handle_DeleteAllOfType(HANDLE_TYPE_MODEL, nullptr); }

int MDL_DeleteAllModelBases() { return Handle_DeleteAllOfType(HANDLE_TYPE_MODELBASE, nullptr); }

MODEL_BASE_HANDLE* MDL_GetModelBase(HANDLE_ID handle) {
    // The cast relies on Header being the first member of MODEL_BASE_HANDLE; the same holds for
    // MODEL_HANDLE below.
    return reinterpret_cast<MODEL_BASE_HANDLE*>(LiveRecord(handle, HANDLE_TYPE_MODELBASE));
}

MODEL_HANDLE* MDL_GetModel(HANDLE_ID handle) {
    return reinterpret_cast<MODEL_HANDLE*>(LiveRecord(handle, HANDLE_TYPE_MODEL));
}

// ---------------------------------------------------------------------------
// Change flags.

int MDL_ChangeInfo_IsSet(const MODEL_CHANGE_INFO* info) {
    // Only the first target word is tested, against Single, even for a mask with a word array.
    // Words[0] must therefore contain the Single bit, or setting and clearing through the array
    // would not change what this reports.
    return info->Mask != nullptr && info->Target != nullptr && (*info->Target & info->Mask->Single) != 0 ? 1 : 0;
}

void MDL_ChangeInfo_Clear(const MODEL_CHANGE_INFO* info) {
    if (info->Mask == nullptr || info->Target == nullptr) return;
    const MODEL_CHANGE_MASK& mask = *info->Mask;
    if (mask.Words == nullptr) {
        *info->Target &= ~mask.Single;
        return;
    }
    // The array form clears a run of target words in one go, which is how a single call on a frame
    // can also clear the flags of what lies below it.
    for (int i = 0; i < mask.WordCount; ++i) info->Target[i] &= ~mask.Words[i];
}

void MDL_ChangeInfo_Set(const MODEL_CHANGE_INFO* info) {
    if (info->Mask == nullptr || info->Target == nullptr) return;
    // Already flagged: the bits below were set with it.
    if (MDL_ChangeInfo_IsSet(info)) return;
    const MODEL_CHANGE_MASK& mask = *info->Mask;
    if (mask.Words == nullptr) {
        *info->Target |= mask.Single;
        return;
    }
    for (int i = 0; i < mask.WordCount; ++i) info->Target[i] |= mask.Words[i];
}

// ---------------------------------------------------------------------------
// Draw attributes, semi-transparency, animation slots.

int MDL_RefreshDrawAttributes(MODEL_FRAME* frame, MODEL_MESH* mesh) {
    if (frame != nullptr) return RefreshFromFrame(frame);
    if (mesh == nullptr) return -1;
    // A mesh builds on its frame's effective values, so a flagged frame is refreshed first; that
    // walk covers this mesh too.
    if (MDL_ChangeInfo_IsSet(&mesh->Frame->AttributeChange)) return RefreshFromFrame(mesh->Frame);
    RefreshMesh(mesh);
    if (mesh->Change.Mask != nullptr && mesh->Change.Target != nullptr) *mesh->Change.Target &= ~mesh->Change.Mask->Single;
    return 0;
}

// Gives 1 for semi-transparent, 0 for opaque and -1 for a bad handle or index. The answer is
// cached per mesh.
int MDL_IsMeshSemiTransparent(HANDLE_ID handle, int index) {
    if (!ModelSystem.Initialised) return -1;
    MODEL_HANDLE* model = MDL_GetModel(handle);
    if (model == nullptr || model->Base == nullptr || index < 0 || index >= model->Base->MeshCount) return -1;
    MODEL_MESH* mesh = &model->Meshes[index];
    // Must precede the cache test, because the refresh is what clears SemiTransparencyComputed
    // after a change.
    if (MDL_ChangeInfo_IsSet(&mesh->Change)) MDL_RefreshDrawAttributes(nullptr, mesh);
    if (!mesh->SemiTransparencyComputed) {
        mesh->SemiTransparent = MeshIsOpaque(model, mesh) ? 0 : 1;
        mesh->SemiTransparencyComputed = 1;
    }
    return mesh->SemiTransparent;
}

int MDL_DetachAnimationSlot(HANDLE_ID handle, int slotIndex) {
    MODEL_HANDLE* model = MDL_GetModel(handle);
    if (model == nullptr || slotIndex < 0 || slotIndex >= model->SlotCount) return -1;
    MODEL_ANIMATION_SLOT& slot = model->Slots[slotIndex];
    if (slot.Used) {
        // The targets lie inside the slot's data, so their frames are flagged before that data is
        // freed.
        for (int i = 0; i < slot.TargetCount; ++i) {
            MODEL_FRAME* frame = slot.Targets[i].Frame;
            if (frame == nullptr) continue;
            model->MatricesValid = 0;
            MDL_ChangeInfo_Set(&frame->MatrixChange);
        }
        Memory_Free(slot.Data);
        slot.Data = nullptr;
        slot.Targets = nullptr;
        slot.TargetCount = 0;
        slot.Used = 0;
        const int frames = model->Base != nullptr && model->Frames != nullptr ? model->Base->FrameCount : 0;
        for (int f = 0; f < frames; ++f) {
            // Bindings are stored frame by frame: with 4 slots, slot 2 of frame 3 is entry 3 x 4 +
            // 2 = 14.
            MODEL_ANIMATION_BINDING& binding = model->Bindings[f * model->SlotCount + slotIndex];
            binding.Reference = nullptr;
            binding.ShapeWeights = nullptr;  // they lay in the freed data
            binding.Bound = 0;
            // The slot's weights no longer count, so frames with shapes have to be blended again;
            // the model's own flag, set after the loop, lets MDL_ApplyShapes run at all.
            if (model->Frames[f].Base->ShapeCount > 0) model->Frames[f].ShapeUpdatePending = 1;
        }
        model->ShapeUpdatePending = 1;
        model->AttachedAnimations -= 1;
    }
    // Done for an unused slot as well, so detaching one still makes the matrices be computed
    // again.
    model->DetachSerial = 0;
    model->MatricesValid = 0;
    return 0;
}

int MDL_FreeLinkedWorkBlock(HANDLE_ID handle, int frame, int mesh) {
    MODEL_HANDLE* model = MDL_GetModel(handle);
    if (model == nullptr || model->Base == nullptr) return -1;
    // A mesh index of 0 or more takes priority, then the frame index; with both negative the
    // model's own chain is freed.
    if (mesh >= 0) {
        MODEL_MESH* named = NamedMesh(model, frame, mesh);
        if (named == nullptr) return -1;
        MDL_FreeBlockChain(&named->LinkedWork);
    } else if (frame >= 0) {
        if (frame >= model->Base->FrameCount || model->Frames == nullptr) return -1;
        MDL_FreeBlockChain(&model->Frames[frame].LinkedWork);
    } else {
        MDL_FreeBlockChain(&model->LinkedWork);
    }
    return 0;
}

int MDL_FreeWorkBlock(HANDLE_ID handle, int frame, int a, int b, int mesh) {
    MODEL_HANDLE* model = MDL_GetModel(handle);
    if (model == nullptr || model->Base == nullptr || !WorkSwitchValid(a) || !WorkSwitchValid(b)) return -1;
    // The switches are 0 or 1, so the result is 0 to 3 and fits the four blocks: a = 1 and b = 1
    // give block 3.
    const int block = a + 2 * b;
    if (mesh >= 0) {
        MODEL_MESH* named = NamedMesh(model, frame, mesh);
        if (named == nullptr) return -1;
        // Meshes have only two blocks, chosen by b; a is checked but has no effect here.
        FreeFlaggedBlock(&named->WorkFlags[b], &named->WorkBlocks[b]);
    } else if (frame >= 0) {
        if (frame >= model->Base->FrameCount || model->Frames == nullptr) return -1;
        MODEL_FRAME& named = model->Frames[frame];
        FreeFlaggedBlock(&named.WorkFlags[block], &named.WorkBlocks[block]);
    } else {
        FreeFlaggedBlock(&model->WorkFlags[block], &model->WorkBlocks[block]);
    }
    return 0;
}

}  // namespace Tovix

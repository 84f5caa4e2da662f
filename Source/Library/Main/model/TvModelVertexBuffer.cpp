// A model base's triangle lists packed into few shared vertex and index
// buffers, one chain per vertex layout, and the per-instance buffers of the
// lists whose vertices an instance's shapes change. The device objects come
// from the back end's table; which list goes where, and what is written,
// is decided here.
#include <cstring>

#include "TvGraphicsBackend.h"
#include "TvMemory.h"
#include "TvModelBackend.h"
#include "TvModelVertexLayout.h"

namespace Tovix {

namespace {

// What a hardware selector whose table carries no model table builds with:
// every entry empty.
constexpr MODEL_BACKEND NoModelBackend{};

// Null means the current API has no model buffers, and the family then keeps the caller's value. A
// supported API without a model table gets the empty one instead: no device objects are made,
// FillLists finds nothing to write to, and FinishBuffers drops the records again.
const MODEL_BACKEND* BackendInUse(MODEL_BUFFER_FAMILY* family) {
    const int api = GraphicsState.Api;
    if (api != GRAPHICS_API_D3D9 && api != GRAPHICS_API_D3D11) return nullptr;
    *family = api == GRAPHICS_API_D3D11 ? MODEL_FAMILY_D3D11 : MODEL_FAMILY_D3D9;
    const MODEL_BACKEND* models = MDL_BackendInUse();
    return models != nullptr ? models : &NoModelBackend;
}

const char* SourcePathOf(MODEL_BUFFER_FAMILY family) {
    return family == MODEL_FAMILY_D3D11 ? "TvModelD3D11" : "TvModelD3D9";
}

// Only the chain heads and counts are cleared; no record is freed. Buffers still linked must have
// been freed before, or nothing would lead to them any more.
void ForgetBuffers(MODEL_BASE_HANDLE* base) {
    std::memset(base->SlotBufferCount, 0, sizeof base->SlotBufferCount);
    std::memset(base->SlotFirst, 0, sizeof base->SlotFirst);
    std::memset(base->SlotLast, 0, sizeof base->SlotLast);
    base->VertexBufferCount = 0;
}

// Takes the buffer out of its chain and the counts but does not free it. If it was the only one of
// its slot, first and last both become null.
void Unlink(MODEL_BASE_HANDLE* base, MODEL_VERTEX_BUFFER* buffer) {
    const int slot = buffer->Slot;
    if (buffer->Prev != nullptr) buffer->Prev->Next = buffer->Next;
    if (buffer->Next != nullptr) buffer->Next->Prev = buffer->Prev;
    if (base->SlotFirst[slot] == buffer) base->SlotFirst[slot] = buffer->Next;
    if (base->SlotLast[slot] == buffer) base->SlotLast[slot] = buffer->Prev;
    base->SlotBufferCount[slot] -= 1;
    base->VertexBufferCount -= 1;
}

// Puts the lists of a buffer back to unplaced, so none keeps a pointer to a record about to be
// freed. A null VertexBuffer is what FillLists and the shape buffers take as a sign to skip a
// list.
void DropListsOf(MODEL_BASE_HANDLE* base, const MODEL_VERTEX_BUFFER* buffer) {
    for (int i = 0; i < base->TriangleListCount; ++i) {
        MODEL_TRIANGLE_LIST& list = base->TriangleLists[i];
        if (list.VertexBuffer != buffer) continue;
        list.VertexBuffer = nullptr;
        list.FirstVertex = list.FirstIndex = list.FirstOutlineIndex = 0;
    }
}

// The record itself stays with the caller. Without a back end or a release entry the device
// pointers are just cleared.
void ReleaseDevice(const MODEL_BACKEND* backend, MODEL_VERTEX_BUFFER* buffer, int asyncThread) {
    if (backend != nullptr && backend->ReleaseBuffer != nullptr) backend->ReleaseBuffer(buffer, asyncThread);
    buffer->DeviceVertices = buffer->DeviceIndices = nullptr;
}

void ReleaseEveryBuffer(MODEL_BASE_HANDLE* base, const MODEL_BACKEND* backend, int asyncThread) {
    for (int slot = 0; slot < MODEL_BUFFER_SLOTS; ++slot) {
        MODEL_VERTEX_BUFFER* buffer = base->SlotFirst[slot];
        while (buffer != nullptr) {
            // Read before the record is freed below, as the link lies inside it.
            MODEL_VERTEX_BUFFER* next = buffer->Next;
            ReleaseDevice(backend, buffer, asyncThread);
            DropListsOf(base, buffer);
            Memory_Free(buffer);
            buffer = next;
        }
    }
    // The loop does not unlink the records one by one, so heads and counts are reset here in one
    // go.
    ForgetBuffers(base);
}

MODEL_VERTEX_BUFFER* NewBuffer(MODEL_BASE_HANDLE* base, int slot, MODEL_BUFFER_FAMILY family) {
    // Zeroed memory matters: the counts start at 0 for AssignLists, and the null device pointers
    // let FinishBuffers recognise a buffer that was never made.
    auto* buffer = static_cast<MODEL_VERTEX_BUFFER*>(Memory_AllocZeroed(sizeof(MODEL_VERTEX_BUFFER), SourcePathOf(family), __LINE__));
    if (buffer == nullptr) return nullptr;
    buffer->Slot = slot;
    buffer->Prev = base->SlotLast[slot];
    if (buffer->Prev != nullptr) buffer->Prev->Next = buffer;
    if (base->SlotFirst[slot] == nullptr) base->SlotFirst[slot] = buffer;
    base->SlotLast[slot] = buffer;
    base->SlotBufferCount[slot] += 1;
    base->VertexBufferCount += 1;
    return buffer;
}

// The buffer of the slot's chain the list goes into: the current one while
// the list fits below the limits, else a new one linked after it.
MODEL_VERTEX_BUFFER* BufferFor(MODEL_BASE_HANDLE* base, int slot, int vertices, int indices, MODEL_BUFFER_FAMILY family) {
    MODEL_VERTEX_BUFFER* current = base->SlotLast[slot];
    // Only the last buffer of the chain is tried, and a total equal to a limit already counts as
    // full: with a limit of 1000, 990 vertices and 10 more open a new buffer. A list too large for
    // the limits still gets a buffer, its own, because a new one is not tested.
    if (current != nullptr && current->VertexCount + vertices < MODEL_BUFFER_VERTEX_LIMIT &&
        current->IndexCount + indices < MODEL_BUFFER_INDEX_LIMIT) {
        return current;
    }
    return NewBuffer(base, slot, family);
}

// Gives each list with a slot its range in a buffer, before any device object exists, so that the
// buffers' final sizes are known when they are created. A failure leaves the lists placed so far
// for the caller to release.
int AssignLists(MODEL_BASE_HANDLE* base, MODEL_BUFFER_FAMILY family) {
    for (int i = 0; i < base->TriangleListCount; ++i) {
        MODEL_TRIANGLE_LIST* list = &base->TriangleLists[i];
        const int slot = MDL_VertexBufferSlot(family, base, list);
        if (slot < 0) continue;
        const int copies = MDL_PackCopies(base, list);
        const int vertices = list->VertexCount * copies;
        const int indices = (list->IndexCount + list->OutlineIndexCount) * copies;
        MODEL_VERTEX_BUFFER* buffer = BufferFor(base, slot, vertices, indices, family);
        if (buffer == nullptr) return -1;
        list->VertexBuffer = buffer;
        list->FirstVertex = buffer->VertexCount;
        list->FirstIndex = buffer->IndexCount;
        // The outline indices follow all copies of the normal ones. With 300 indices, 60 outline
        // indices and 4 copies in a buffer that holds 90, FirstIndex is 90, FirstOutlineIndex
        // 1290, and the buffer then holds 1530.
        list->FirstOutlineIndex = list->FirstIndex + list->IndexCount * copies;
        buffer->VertexCount += vertices;
        buffer->IndexCount += indices;
    }
    return 0;
}

// A chain whose first buffer received no indices draws nothing.
void DropEmptyChains(MODEL_BASE_HANDLE* base) {
    for (int slot = 0; slot < MODEL_BUFFER_SLOTS; ++slot) {
        MODEL_VERTEX_BUFFER* first = base->SlotFirst[slot];
        if (first == nullptr || first->IndexCount != 0) continue;
        // This runs before the device buffers are created, so there is only the record to free.
        // The lists are detached first.
        Unlink(base, first);
        DropListsOf(base, first);
        Memory_Free(first);
    }
}

int CreateDeviceBuffers(MODEL_BASE_HANDLE* base, const MODEL_BACKEND* backend, MODEL_BUFFER_FAMILY family,
                        int asyncThread) {
    for (int slot = 0; slot < MODEL_BUFFER_SLOTS; ++slot) {
        // The slot number alone determines the layout, so one layout serves the whole chain.
        const MODEL_VERTEX_LAYOUT layout =
            MDL_VertexLayout(family, MDL_SlotSkin(slot), MDL_SlotNormalMap(slot), MDL_SlotSetCount(slot));
        for (MODEL_VERTEX_BUFFER* b = base->SlotFirst[slot]; b != nullptr; b = b->Next) {
            // Size and format of a vertex are stored first, because the back end's create entry is
            // handed nothing but the buffer record.
            b->VertexBytes = layout.Bytes;
            b->Fvf = layout.Fvf;
            // On failure the buffers made so far stay in their chains, where the caller's
            // ReleaseEveryBuffer finds them.
            if (backend->CreateBuffer != nullptr && backend->CreateBuffer(b, asyncThread) < 0) return -1;
        }
    }
    return 0;
}

void FillLists(MODEL_BASE_HANDLE* base, MODEL_BUFFER_FAMILY family) {
    for (int i = 0; i < base->TriangleListCount; ++i) {
        const MODEL_TRIANGLE_LIST* list = &base->TriangleLists[i];
        MODEL_VERTEX_BUFFER* buffer = list->VertexBuffer;
        // Lists without a slot or from a dropped chain have no buffer, and a buffer without memory
        // to write to is passed over too.
        if (buffer == nullptr || buffer->Vertices == nullptr || buffer->Indices == nullptr) continue;
        const int slot = buffer->Slot;
        const MODEL_VERTEX_LAYOUT layout =
            MDL_VertexLayout(family, MDL_SlotSkin(slot), MDL_SlotNormalMap(slot), MDL_SlotSetCount(slot));
        // Both writers get the start of the buffer's memory, not the list's place in it.
        MDL_WriteListVertices(layout, base, list, buffer->Vertices);
        MDL_WriteListIndices(base, list, buffer->Indices);
    }
}

// Buffers whose device objects were not made are dropped with their lists;
// the others send what was written.
void FinishBuffers(MODEL_BASE_HANDLE* base, const MODEL_BACKEND* backend, int asyncThread) {
    for (int slot = 0; slot < MODEL_BUFFER_SLOTS; ++slot) {
        MODEL_VERTEX_BUFFER* buffer = base->SlotFirst[slot];
        while (buffer != nullptr) {
            MODEL_VERTEX_BUFFER* next = buffer->Next;
            // Vertices and indices are of use only together, so one missing object drops the whole
            // buffer, and the release takes care of the one that was made.
            if (buffer->DeviceVertices == nullptr || buffer->DeviceIndices == nullptr) {
                Unlink(base, buffer);
                ReleaseDevice(backend, buffer, asyncThread);
                DropListsOf(base, buffer);
                Memory_Free(buffer);
            } else if (backend->FinishBuffer != nullptr) {
                backend->FinishBuffer(buffer, asyncThread);
            }
            buffer = next;
        }
    }
}

// Instances still loading are left out. The function must not take the model out of the chain,
// since Next is read after the call.
template <typename FUNCTION>
void ForEachModelOf(MODEL_BASE_HANDLE* base, FUNCTION function) {
    for (MODEL_HANDLE* model = base->FirstModel; model != nullptr; model = model->Next) {
        if (model->Header.PendingLoadCount == 0) function(model);
    }
}

bool ListHasShapes(const MODEL_TRIANGLE_LIST* list) {
    return list->Mesh->HasShapes && list->Mesh->Frame->ShapeCount > 0;
}

template <typename FUNCTION>
void ForEachHandleOfType(int type, FUNCTION function) {
    HANDLE_TYPE_TABLE& table = HandleTables[type];
    if (!table.Initialised) return;
    // The highest slot is read again after each call: a call may delete.
    for (int i = table.LowestIndex; table.Count > 0 && i <= table.HighestIndex; ++i) {
        // The handle is passed on instead of the record, so the function looks it up itself. Slots
        // without a record are skipped.
        if (table.Slots[i] != nullptr) function(table.Slots[i]->Handle);
    }
}

// Draws still waiting may refer to buffers about to change, so the vertex batch and then the
// queued model are sent first.
void FlushBeforeBufferChange() {
    Graphics_Hw_FlushVertexBatch(0);
    MDL_FlushPendingModelDraw();
}

}  // namespace

// Places the lists, creates the device buffers, writes them and sends them, in that order, and
// afterwards gives the base's loaded instances their shape buffers. Calling it again on a finished
// base does nothing, and the new keepFlag is then not stored.
int MDL_PF_SetupVertexBuffers(HANDLE_ID handle, int keepFlag, int asyncThread) {
    MODEL_BUFFER_FAMILY family = MODEL_FAMILY_D3D9;
    const MODEL_BACKEND* backend = BackendInUse(&family);
    if (backend == nullptr) return 0;
    MODEL_BASE_HANDLE* base = MDL_GetModelBase(handle);
    if (base == nullptr) return -1;
    if (base->VertexBuffersSetUp) return 0;
    if (backend->CanBuildVertexBuffers != nullptr && backend->CanBuildVertexBuffers() == 0) return -1;
    base->KeepFlag = keepFlag;
    // Nothing is freed here: with VertexBuffersSetUp clear, earlier chains have already been
    // released.
    ForgetBuffers(base);
    // The comma drops the empty chains between placing and creating, so no device objects are made
    // for them. If placing fails, neither of the two runs.
    if (AssignLists(base, family) < 0 || (DropEmptyChains(base), CreateDeviceBuffers(base, backend, family, asyncThread)) < 0) {
        ReleaseEveryBuffer(base, backend, asyncThread);
        return -1;
    }
    FillLists(base, family);
    FinishBuffers(base, backend, asyncThread);
    base->VertexBuffersSetUp = 1;
    // Must follow the steps above, as shape buffers are made only for lists that kept a shared
    // buffer.
    ForEachModelOf(base, [asyncThread](MODEL_HANDLE* model) {
        MDL_PF_SetupShapeVertexBuffers(model->Header.Handle, asyncThread);
    });
    return 0;
}

int MDL_PF_SetupShapeVertexBuffers(HANDLE_ID handle, int asyncThread) {
    MODEL_BUFFER_FAMILY family = MODEL_FAMILY_D3D9;
    const MODEL_BACKEND* backend = BackendInUse(&family);
    if (backend == nullptr) return 0;
    if (!ModelSystem.Initialised) return -1;
    // A loading thread holds the record while it builds: no completion step.
    auto* model = asyncThread ? reinterpret_cast<MODEL_HANDLE*>(Handle_GetInfo(handle)) : MDL_GetModel(handle);
    if (model == nullptr || Handle_GetType(handle) != HANDLE_TYPE_MODEL || model->Base == nullptr) return -1;
    const MODEL_BASE_HANDLE* base = model->Base;
    for (int i = 0; i < base->TriangleListCount; ++i) {
        MODEL_TRIANGLE_LIST* list = &base->TriangleLists[i];
        // ListBuffers runs parallel to the base's triangle lists, one entry for the same index.
        MODEL_TRIANGLE_LIST_BUFFER* buffer = &model->ListBuffers[i];
        // An entry that already has its first instance buffer is left alone, so repeated calls
        // only fill what is missing.
        if (!ListHasShapes(list) || list->VertexBuffer == nullptr || buffer->Instance[0] != nullptr) continue;
        if (backend->CreateShapeBuffer == nullptr) continue;
        if (backend->CreateShapeBuffer(list, MDL_PackCopies(base, list), buffer, asyncThread) < 0) return -1;
        // A new buffer has no shaped vertices yet, so both flags are needed: MDL_ApplyShapes
        // returns at once when the model's is clear and skips a frame whose own is clear.
        model->ShapeUpdatePending = 1;
        // The base frame's position in its array is also the index of the instance's frame.
        const int frame = int(list->Mesh->Frame - base->Frames);
        model->Frames[frame].ShapeUpdatePending = 1;
    }
    return 0;
}

// Works without a back end too: the records are freed and the lists detached all the same.
int MDL_PF_ReleaseModelBaseVertexBuffers(HANDLE_ID handle) {
    MODEL_BUFFER_FAMILY family = MODEL_FAMILY_D3D9;
    const MODEL_BACKEND* backend = BackendInUse(&family);
    MODEL_BASE_HANDLE* base = MDL_GetModelBase(handle);
    if (base == nullptr) return -1;
    if (!base->VertexBuffersSetUp) return 0;
    ReleaseEveryBuffer(base, backend, 0);
    base->VertexBuffersSetUp = 0;
    // The instances' shape buffers go as well, and the next MDL_PF_SetupVertexBuffers makes them
    // again for loaded models.
    ForEachModelOf(base, [](MODEL_HANDLE* model) { MDL_PF_ReleaseModelVertexBuffers(model->Header.Handle); });
    return 0;
}

int MDL_PF_ReleaseModelVertexBuffers(HANDLE_ID handle) {
    MODEL_BUFFER_FAMILY family = MODEL_FAMILY_D3D9;
    const MODEL_BACKEND* backend = BackendInUse(&family);
    MODEL_HANDLE* model = MDL_GetModel(handle);
    if (model == nullptr) return -1;
    if (model->Base == nullptr || model->ListBuffers == nullptr) return 0;
    for (int i = 0; i < model->Base->TriangleListCount; ++i) {
        MODEL_TRIANGLE_LIST_BUFFER* buffer = &model->ListBuffers[i];
        if (backend != nullptr && backend->ReleaseShapeBuffer != nullptr) backend->ReleaseShapeBuffer(buffer);
        // Cleared whether or not the back end released anything, because
        // MDL_PF_SetupShapeVertexBuffers skips an entry whose first pointer is set.
        buffer->Instance[0] = buffer->Instance[1] = nullptr;
    }
    return 0;
}

// Bases that still have their buffers are left as they are, so this fills in what a release took
// away. A base that fails does not stop the others or change the result.
int MDL_RebuildAllVertexBuffers(int asyncThread) {
    if (!HandleTables[HANDLE_TYPE_MODELBASE].Initialised) return -1;
    FlushBeforeBufferChange();
    ForEachHandleOfType(HANDLE_TYPE_MODELBASE,
                        [asyncThread](HANDLE_ID handle) { MDL_PF_SetupVertexBuffers(handle, 1, asyncThread); });
    return 0;
}

int MDL_ReleaseAllVertexBuffers() {
    FlushBeforeBufferChange();
    ForEachHandleOfType(HANDLE_TYPE_MODELBASE, [](HANDLE_ID handle) {
        // A load in progress may still be building these buffers, so it is waited for before they
        // are released.
        Handle_WaitASyncLoad(handle);
        MDL_PF_ReleaseModelBaseVertexBuffers(handle);
    });
    // The pass over the bases skips instances that are still loading. This one waits for each
    // model, so those lose their shape buffers too.
    ForEachHandleOfType(HANDLE_TYPE_MODEL, [](HANDLE_ID handle) {
        Handle_WaitASyncLoad(handle);
        MDL_PF_ReleaseModelVertexBuffers(handle);
    });
    return 0;
}

}  // namespace Tovix

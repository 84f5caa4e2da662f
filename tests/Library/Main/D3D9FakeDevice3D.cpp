// The recording Direct3D 9 stand-in's 3D calls (see D3D9FakeDevice3D.h).
#include "Library/Main/D3D9FakeDevice3D.h"

#include <cstring>
#include <string>

using namespace Tovix;

D3D9FakeDevice3D* D3D9Fake3D = nullptr;

namespace D3D9Fake3DCalls {

// The cast makes the value negative, which is how a failed HRESULT is told from the 0 that Note
// answers.
constexpr int32_t FAKE_3D_FAIL = int32_t(0x8876086Cu);

std::string N(uint32_t value) { return std::to_string(value); }

// Answers 0, success, so that a call can end by returning its own line.
int32_t Note(const std::string& line) {
    D3D9Fake->Calls.push_back(line);
    return 0;
}

D3D9FakeObject* Obj(void* object) { return static_cast<D3D9FakeObject*>(object); }

void KeepConstantsAtDraw() {
    for (int kind = 0; kind < 6; ++kind) D3D9Fake->ConstantsAtDraw[kind] = D3D9Fake->Constants[kind];
}

// Without a D3D9FakeDevice3D the calls are only noted.
int32_t SetTransform(void*, uint32_t state, const Matrix4F* m) {
    // Keeps a copy, so the caller may change its matrix afterwards. A state that was never set has
    // no entry in the map.
    if (D3D9Fake3D != nullptr) D3D9Fake3D->Transforms[state] = *m;
    return Note("SetTransform " + N(state));
}
int32_t SetMaterial(void*, const D3D9_MATERIAL* m) {
    if (D3D9Fake3D != nullptr) D3D9Fake3D->Material = *m;
    return Note("SetMaterial");
}
// Without a D3D9FakeDevice3D the answer is a zeroed material, so the caller still reads defined
// values.
int32_t GetMaterial(void*, D3D9_MATERIAL* m) {
    *m = D3D9Fake3D != nullptr ? D3D9Fake3D->Material : D3D9_MATERIAL{};
    return Note("GetMaterial");
}
int32_t SetLight(void*, uint32_t index, const LIGHT_DESC* light) {
    if (D3D9Fake3D != nullptr) D3D9Fake3D->Lights[index] = *light;
    return Note("SetLight " + N(index) + " type " + N(uint32_t(light->Type)));
}
int32_t LightEnable(void*, uint32_t index, int on) {
    if (D3D9Fake3D != nullptr) D3D9Fake3D->LightsOn[index] = on;
    return Note("LightEnable " + N(index) + " " + N(uint32_t(on)));
}
// A buffer is a memory block of its size in bytes. A dynamic buffer lives
// in the device's own memory: the managed pool refuses it, as it does a
// buffer of no bytes.
int32_t MakeBuffer(const char* kind, uint32_t bytes, uint32_t usage, uint32_t code, uint32_t pool, void** buffer) {
    // The code is the vertex format for a vertex buffer and the index format for an index buffer.
    // A refusal reuses this line behind "Refused", so a search for lines starting with "Create"
    // passes over it.
    const std::string line = std::string("Create") + kind + " " + N(bytes) + " usage " + N(usage) + " code " + N(code);
    if (bytes == 0 || ((usage & D9USAGE_DYNAMIC) && pool == D9POOL_MANAGED)) {
        *buffer = nullptr;
        Note("Refused " + line + " pool " + N(pool));
        return FAKE_3D_FAIL;
    }
    Note(line);
    // Runs after the line is noted, so a failure chosen by the test still shows as an attempt.
    // With BufferFailures at 1 the first valid creation fails and the next succeeds; a refused one
    // uses up no failure.
    if (D3D9Fake3D != nullptr && D3D9Fake3D->BufferFailures > 0) {
        D3D9Fake3D->BufferFailures -= 1;
        *buffer = nullptr;
        return FAKE_3D_FAIL;
    }
    D3D9FakeObject* object = D3D9Fake->Make(kind, 0, 0, 0);
    object->Pixels.assign(bytes, 0);
    object->Pool = pool;
    // Lock reads this later to decide whether the contents may be thrown away.
    object->Usage = usage;
    *buffer = object;
    return 0;
}
int32_t CreateVertexBuffer(void*, uint32_t bytes, uint32_t usage, uint32_t fvf, uint32_t pool, void** buffer) {
    return MakeBuffer("VertexBuffer", bytes, usage, fvf, pool, buffer);
}
int32_t CreateIndexBuffer(void*, uint32_t bytes, uint32_t usage, uint32_t format, uint32_t pool, void** buffer) {
    return MakeBuffer("IndexBuffer", bytes, usage, format, pool, buffer);
}
// Only a dynamic buffer may be locked with its contents thrown away.
int32_t Lock(void* buffer, uint32_t offset, uint32_t, void** data, uint32_t flags) {
    const bool discard = (flags & D9LOCK_DISCARD) != 0;
    if (discard && !(Obj(buffer)->Usage & D9USAGE_DYNAMIC)) {
        *data = nullptr;
        Note("Refused Lock " + Obj(buffer)->Kind + " discard");
        return FAKE_3D_FAIL;
    }
    *data = Obj(buffer)->Pixels.data() + offset;
    return Note("Lock " + Obj(buffer)->Kind + (discard ? " discard" : ""));
}
// Lock hands out a pointer into Pixels itself, so written bytes are already in place and nothing
// is copied here.
int32_t Unlock(void* buffer) { return Note("Unlock " + Obj(buffer)->Kind); }
int32_t SetStreamSource(void*, uint32_t stream, void*, uint32_t, uint32_t stride) {
    return Note("SetStreamSource " + N(stream) + " " + N(stride));
}
int32_t SetIndices(void*, void*) { return Note("SetIndices"); }
// The numbers in the line are type, base vertex, vertex count, start index and primitive count.
// The base is signed, so it doesn't go through N.
int32_t DrawIndexedPrimitive(void*, uint32_t type, int32_t base, uint32_t, uint32_t vertices, uint32_t start,
                             uint32_t primitives) {
    KeepConstantsAtDraw();
    if (D3D9Fake3D != nullptr) D3D9Fake3D->IndexedDraws += 1;
    return Note("DrawIndexedPrimitive " + N(type) + " " + std::to_string(base) + " " + N(vertices) + " " +
                N(start) + " " + N(primitives));
}
int32_t DrawIndexedPrimitiveUP(void*, uint32_t type, uint32_t, uint32_t vertices, uint32_t primitives,
                               const void* indices, uint32_t, const void* data, uint32_t stride) {
    KeepConstantsAtDraw();
    const std::string line =
        "DrawIndexedPrimitiveUP " + N(type) + " " + N(vertices) + " " + N(primitives) + " " + N(stride);
    if (D3D9Fake3D == nullptr) return Note(line);
    D3D9Fake3D->IndexedDraws += 1;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The caller's memory need only last for the call, so the bytes are copied: 4 vertices of
    // stride 20 give 80 bytes.
    D3D9Fake3D->LastVertices.assign(bytes, bytes + size_t(vertices) * stride);
    const auto* index = static_cast<const uint16_t*>(indices);
    // A strip shares two vertices between neighbours, so 2 primitives take 4 indices; as a list
    // they take 6. The index format argument goes unread, so the indices must be 16-bit.
    const size_t indexCount = type == D9PT_TRIANGLESTRIP ? size_t(primitives) + 2 : size_t(primitives) * 3;
    D3D9Fake3D->LastIndices.assign(index, index + indexCount);
    D3D9Fake3D->LastStride = stride;
    return Note(line);
}

// The entries are matched to the table's members by position, so their order must follow
// D3D9_API_3D. Lock and Unlock stand twice because one pair serves both vertex and index buffers.
constexpr D3D9_API_3D FakeTable3D = {
    D3D9FakeEntry<SetTransform>{},
    D3D9FakeEntry<SetMaterial>{},
    D3D9FakeEntry<SetLight>{},
    D3D9FakeEntry<LightEnable>{},
    D3D9FakeEntry<CreateVertexBuffer>{},
    D3D9FakeEntry<CreateIndexBuffer>{},
    D3D9FakeEntry<Lock>{},
    D3D9FakeEntry<Unlock>{},
    D3D9FakeEntry<Lock>{},
    D3D9FakeEntry<Unlock>{},
    D3D9FakeEntry<SetStreamSource>{},
    D3D9FakeEntry<SetIndices>{},
    D3D9FakeEntry<DrawIndexedPrimitive>{},
    D3D9FakeEntry<DrawIndexedPrimitiveUP>{},
    D3D9FakeEntry<GetMaterial>{},
};

}  // namespace D3D9Fake3DCalls

const D3D9_API_3D* D3D9Fake_Table3D() { return &D3D9Fake3DCalls::FakeTable3D; }

D3D9FakeDevice3D::D3D9FakeDevice3D()
    : kept_(D3D9Api3D_Install(&D3D9Fake3DCalls::FakeTable3D)), keptDevice_(D3D9Fake3D) {
    // Set only after keptDevice_ has taken the old pointer; the other way round this object would
    // restore itself.
    D3D9Fake3D = this;
}

// A test's own stand-in may sit inside another: the outer one keeps its
// records again once the inner one goes.
D3D9FakeDevice3D::~D3D9FakeDevice3D() {
    D3D9Api3D_Install(kept_);
    D3D9Fake3D = keptDevice_;
}

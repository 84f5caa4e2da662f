// The Direct3D 9 mesh drawer: the model's draw states, the lists' work
// records in system memory (skinned on the processor; for toon materials on
// the fixed-function path lit there too), their indexed draws through the
// model shaders or the fixed-function path, the toon outline, and the states
// given back to 2D drawing when the model is done.
#include <algorithm>
#include <cstring>

#include "TvMemory.h"
#include "TvModelD3D9.h"
#include "TvModelMath.h"
#include "TvModelVertexLayout.h"
#include "TvShaderArchiveModelD3D9.h"

namespace Tovix {

namespace {

constexpr int COLOUR_BYTES = 8;  // diffuse and specular of one vertex
constexpr int OUTLINE_VERTEX_BYTES = 16;  // position and colour
constexpr float UNIT_AXIS_LOW = 0.999f, UNIT_AXIS_HIGH = 1.001f;
constexpr int MAX_FIXED_FUNCTION_SETS = 8;
constexpr int EXTRA_WORK_SETS = 2;  // gradation and sphere
constexpr int SHADER_CONSTANT_MULTIPLY = 22;  // pixel register: multiply-alpha switch and add colour
constexpr int MODEL_CONSTANT_AREAS = 1 << D3D9_CONST_AREA_LIBRARY | 1 << D3D9_CONST_AREA_MODEL;
constexpr int MODEL_USER_CONSTANT_AREAS = MODEL_CONSTANT_AREAS | 1 << D3D9_CONST_AREA_USER;

// Set once the identity world matrix is on the device for processor-skinned
// vertices; cleared by the draw states and by every list's own world matrix.
bool WorldIsIdentity = false;

// The state cache as the 2D draws left it when the model began. The 2D path
// sets only the states its own draws vary and trusts the cache for the rest
// (its pixel shader, the other stages and samplers, the depth and light
// switches): everything the model changes goes back to these at its end.
D3D9_DEVICE_STATE Kept2DStates;
bool Kept2DStatesValid = false;

int WorkSets(const MODEL_BASE_MESH* mesh) { return mesh->UvSetCount == 1 ? 2 : mesh->UvSetCount; }

MODEL_VERTEX_LAYOUT WorkLayout(const MODEL_BASE_MESH* mesh) {
    MODEL_VERTEX_LAYOUT layout = MDL_VertexLayout(MODEL_FAMILY_D3D9, MODEL_SKIN_RIGID, 0, WorkSets(mesh));
    layout.Bytes = MDL_LitWorkBytes(WorkSets(mesh));
    return layout;
}

bool UnitAxes(const Matrix4F& m) {
    for (int r = 0; r < 3; ++r) {
        const float q = m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2];
        if (q < UNIT_AXIS_LOW || q > UNIT_AXIS_HIGH) return false;
    }
    return true;
}

// The row-vector matrix as three rows of four for column vectors.
Matrix4x3F Compact(const Matrix4F& m) {
    Matrix4x3F out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) out.m[r][c] = m.m[c][r];
    return out;
}

void SetWorld(const Matrix4F& world) {
    WorldIsIdentity = false;
    Graphics_SetWorldMatrixRaw(&world);
}

void EnsureIdentityWorld() {
    if (WorldIsIdentity) return;
    Matrix4F identity;
    Math_IdentityMatrixF(&identity);
    Graphics_SetWorldMatrixRaw(&identity);
    WorldIsIdentity = true;
}

// Brings the list's work records up to date and puts the list's world on the
// device; gives that world (identity for skinned lists, whose records are in
// world space).
Matrix4F PrepareWork(MODEL_MESH* mesh, MODEL_TRIANGLE_LIST* list) {
    uint8_t* work = MDL_D3D9_LitWork(list);
    const int stride = list->WorkVertexBytes;
    const float* shapes = mesh->Base->HasShapes ? mesh->ShapeVertices : nullptr;
    const int doublePrecision = GraphicsState.Draw.DoubleMatrices;
    Matrix4F world;
    if (list->Kind == MODEL_LIST_RIGID) {
        world = MDL_FrameWorld(mesh->Frame);
        SetWorld(world);
        // The base's records are shared by its instances: this one's shapes
        // go in before each draw.
        if (mesh->Base->HasShapes) MDL_PutShapedVertices(WorkLayout(mesh->Base), list, shapes, 1, work);
        return world;
    }
    Math_IdentityMatrixF(&world);
    EnsureIdentityWorld();
    if (list->Kind == MODEL_LIST_SKIN_FREE) {
        MDL_SkinFreeBoneList(list, mesh->Frame, shapes, work, stride, doublePrecision);
    } else {
        MDL_SkinDeviceListOnCpu(list, mesh->Frame, shapes, work, stride, doublePrecision);
    }
    return world;
}

uint8_t ColourByte(float value) {
    const float scaled = value * MODEL_BYTE_SCALE;
    return uint8_t(scaled < 0.0f ? 0.0f : scaled > MODEL_BYTE_SCALE ? MODEL_BYTE_SCALE : scaled);
}

// A colour as the vertex bytes blue, green, red, alpha.
void ColourBytes(const float* colour, uint8_t* out) {
    out[0] = ColourByte(colour[2]);
    out[1] = ColourByte(colour[1]);
    out[2] = ColourByte(colour[0]);
    out[3] = ColourByte(colour[3]);
}

bool IsToon(const MODEL_MESH* mesh) {
    const int kind = mesh->Material->Base->Kind;
    return kind == MODEL_MATERIAL_TOON1 || kind == MODEL_MATERIAL_TOON2;
}

// The fixed-function pipeline runs only with no shader bound: a 2D draw's
// pixel shader left on the device would colour the model instead of the
// stage program.
void UseFixedFunction(uint32_t fvf) {
    Graphics_D3D9_StateCache_SetVertexShader(nullptr);
    Graphics_D3D9_StateCache_SetPixelShader(nullptr);
    Graphics_D3D9_StateCache_SetFvf(fvf);
}

void DrawIndexedUp(const MODEL_TRIANGLE_LIST* list, uint32_t fvf, const uint16_t* indices, int indexCount,
                   const void* vertices, int stride) {
    UseFixedFunction(fvf);
    Graphics_D3D9_BeginScene();
    D3D9Api3D_Get()->DrawIndexedPrimitiveUP(D3D9_Device(), D9PT_TRIANGLELIST, 0, uint32_t(list->VertexCount),
                                            uint32_t(indexCount / 3), indices, D9FMT_INDEX16, vertices,
                                            uint32_t(stride));
    GraphicsState.DrawCallCounter += 1;
}

// The shader path draws the processor's records through the rigid model
// declaration of their set count, and a device-skinned list's own records
// through the declaration of its skin.
void DrawIndexedShaded(int vertexCount, int skin, int sets, const uint16_t* indices, int indexCount,
                       const void* vertices, int stride) {
    Graphics_D3D9_StateCache_SetVertexDeclaration(D3D9Shaders.ModelDeclarations[0][skin][sets]);
    Graphics_D3D9_BeginScene();
    D3D9Api3D_Get()->DrawIndexedPrimitiveUP(D3D9_Device(), D9PT_TRIANGLELIST, 0, uint32_t(vertexCount),
                                            uint32_t(indexCount / 3), indices, D9FMT_INDEX16, vertices,
                                            uint32_t(stride));
    GraphicsState.DrawCallCounter += 1;
}

// The device buffers a list draws from on the shader path: the base's
// shared pair (both made), its vertices at the list's first vertex; or, for
// a mesh with shapes, the instance's own vertex buffer (its shaped records,
// from vertex 0) with the shared indices. A shaped mesh whose instance has
// no buffer of its own draws its memory records. A mesh without sets has
// none in its slot: the model vertex shaders read two.
struct LIST_DEVICE_BUFFERS {
    const MODEL_VERTEX_BUFFER* Shared;
    void* Vertices;
    int32_t BaseVertex;
};

bool ListDeviceBuffers(const MODEL_MESH* mesh, const MODEL_TRIANGLE_LIST* list, LIST_DEVICE_BUFFERS* out) {
    const MODEL_VERTEX_BUFFER* buffer = list->VertexBuffer;
    if (buffer == nullptr || buffer->DeviceVertices == nullptr || buffer->DeviceIndices == nullptr) return false;
    if (mesh->Base->UvSetCount == 0) return false;
    if (D3D9Api3D_Get() == nullptr || D3D9Api3D_Get()->DrawIndexedPrimitive == nullptr) return false;
    const int slot = buffer->Slot;
    if (D3D9Shaders.ModelDeclarations[MDL_SlotNormalMap(slot)][MDL_SlotSkin(slot)][MDL_SlotSetCount(slot)] == nullptr)
        return false;
    *out = {buffer, buffer->DeviceVertices, list->FirstVertex};
    if (!mesh->Base->HasShapes) return true;
    const MODEL_HANDLE* model = MDL_ModelOf(mesh);
    void* own = model->ListBuffers != nullptr ? model->ListBuffers[list - model->Base->TriangleLists].Instance[0] : nullptr;
    if (own == nullptr) return false;
    out->Vertices = own;
    out->BaseVertex = 0;
    return true;
}

// The list's triangles from its device buffers, from its first (outline)
// index, through the declaration of the shared buffer's slot. A packed
// base's buffers hold its copies one after the other, each copy's indices
// after the last: the first copies draw together.
void DrawFromDeviceBuffers(const LIST_DEVICE_BUFFERS& buffers, const MODEL_TRIANGLE_LIST* list, bool outline,
                           int copies, int indexCount) {
    const int slot = buffers.Shared->Slot;
    Graphics_D3D9_StateCache_SetVertexDeclaration(
        D3D9Shaders.ModelDeclarations[MDL_SlotNormalMap(slot)][MDL_SlotSkin(slot)][MDL_SlotSetCount(slot)]);
    Graphics_D3D9_BeginScene();
    const D3D9_API_3D* api = D3D9Api3D_Get();
    api->SetStreamSource(D3D9_Device(), 0, static_cast<D3D9_VERTEX_BUFFER*>(buffers.Vertices), 0,
                         uint32_t(buffers.Shared->VertexBytes));
    api->SetIndices(D3D9_Device(), static_cast<D3D9_INDEX_BUFFER*>(buffers.Shared->DeviceIndices));
    api->DrawIndexedPrimitive(D3D9_Device(), D9PT_TRIANGLELIST, buffers.BaseVertex, 0,
                              uint32_t(copies * list->VertexCount),
                              uint32_t(outline ? list->FirstOutlineIndex : list->FirstIndex),
                              uint32_t(copies * indexCount / 3));
    GraphicsState.DrawCallCounter += 1;
}

// The records of a device-skinned list: the same sets as the processor's
// records, so that one pixel entry reads both alike.
MODEL_VERTEX_LAYOUT DeviceSkinLayout(const MODEL_TRIANGLE_LIST* list) {
    const int skin = list->Kind == MODEL_LIST_SKIN8 ? MODEL_SKIN_8 : MODEL_SKIN_4;
    return MDL_VertexLayout(MODEL_FAMILY_D3D9, skin, 0, WorkSets(list->Mesh) + EXTRA_WORK_SETS);
}

// How many copies of device-skinned records a list keeps: its pack copies
// for 4- and 8-bone lists and for the rigid lists of a base drawn packed (as
// 4-bone records, copy k on bone k), none for the others.
int DeviceRecordCopies(const MODEL_BASE_HANDLE* base, const MODEL_TRIANGLE_LIST* list) {
    return MDL_PackDrawnOnDevice(base, list) ? MDL_PackCopies(base, list) : 0;
}

size_t DeviceRecordBytes(const MODEL_BASE_HANDLE* base, const MODEL_TRIANGLE_LIST* list) {
    const int copies = DeviceRecordCopies(base, list);
    return copies == 0 ? 0 : size_t(copies) * size_t(list->VertexCount) * size_t(DeviceSkinLayout(list).Bytes);
}

// A base drawn packed keeps its lists' indices and outline indices repeated
// for every copy after the records.
size_t PackIndexBytes(const MODEL_BASE_HANDLE* base, const MODEL_TRIANGLE_LIST* list) {
    if (base->PackDrawCount == 0) return 0;
    const size_t perCopy = size_t(list->IndexCount) + size_t(list->OutlineIndexCount);
    return size_t(DeviceRecordCopies(base, list)) * perCopy * sizeof(uint16_t);
}

const MODEL_BASE_HANDLE* BaseOf(const MODEL_MESH* mesh) { return mesh->Frame->Model->Base; }

// The fixed-function format holds eight coordinate sets: a mesh whose own
// sets leave no room for the two the processor fills is not drawn this way.
bool WorkFits(const MODEL_BASE_MESH* mesh) { return WorkSets(mesh) + EXTRA_WORK_SETS <= MAX_FIXED_FUNCTION_SETS; }

void DrawListFixed(MODEL_MESH* mesh, MODEL_TRIANGLE_LIST* list, const MODEL_D3D9_MESH_SETUP& setup) {
    const int sets = WorkSets(mesh->Base);
    if (list->IndexCount < 3 || !WorkFits(mesh->Base) || !MDL_D3D9_BuildLitVertexWork(list, BaseOf(mesh))) return;
    const Matrix4F world = PrepareWork(mesh, list);
    if (IsToon(mesh)) {
        Matrix4F toView;
        Math_MultiplyMatrixF(&toView, &world, &GraphicsState.Draw.Transform.ViewF);
        const Matrix4x3F compact = Compact(toView);
        MDL_D3D9_LightVerticesOnCpu(list, setup, UnitAxes(world) ? 0 : 1, &compact);
    }
    const uint32_t fvf = MODEL_FVF_BASE | MODEL_FVF_TEXTURE_TABLE[sets + EXTRA_WORK_SETS];
    DrawIndexedUp(list, fvf, list->Indices, list->IndexCount, MDL_D3D9_LitWork(list), list->WorkVertexBytes);
}

// A list the fixed-function path lit last holds processor-lit colours: the
// shaders light from the source colours kept after the records.
void RestoreSourceColours(MODEL_TRIANGLE_LIST* list) {
    uint8_t* work = MDL_D3D9_LitWork(list);
    const size_t stride = list->WorkVertexBytes;
    const uint8_t* colours = work + size_t(list->VertexCount) * stride;
    for (int v = 0; v < list->VertexCount; ++v)
        std::memcpy(work + size_t(v) * stride + MODEL_LIT_WORK_DIFFUSE, colours + size_t(v) * COLOUR_BYTES, COLOUR_BYTES);
}

// A 4- or 8-bone list whose bones fit the registers is skinned by the
// vertex shader from its bone registers; false when the device refused the
// entry or the skin's declaration (its bone bytes are a type a device may
// lack), and the list is then skinned on the processor.
bool DrawListDeviceSkinned(MODEL_MESH* mesh, MODEL_TRIANGLE_LIST* list, const MODEL_D3D9_SHADER_CHOICE& choice,
                           bool outline, int indexCount) {
    const int skin = MDL_D3D9_DeviceSkin(list);
    if (skin == MODEL_SKIN_RIGID || mesh->Frame->BoneMatrices == nullptr) return false;
    const MODEL_VERTEX_LAYOUT layout = DeviceSkinLayout(list);
    if (D3D9Shaders.ModelDeclarations[0][skin][layout.SetCount] == nullptr ||
        !MDL_D3D9_SelectListShaders(choice, skin, outline)) {
        return false;
    }
    const bool folded = MDL_D3D9_FoldsView();
    MDL_D3D9_SetShaderView(folded);
    MDL_D3D9_SetShaderBones(list, mesh->Frame, folded);
    LIST_DEVICE_BUFFERS buffers;
    if (ListDeviceBuffers(mesh, list, &buffers)) {
        DrawFromDeviceBuffers(buffers, list, outline, 1, indexCount);
        return true;
    }
    DrawIndexedShaded(list->VertexCount, skin, layout.SetCount, outline ? list->OutlineIndices : list->Indices,
                      indexCount, MDL_D3D9_DeviceSkinWork(list, BaseOf(mesh)), layout.Bytes);
    return true;
}

uint16_t* PackIndices(const MODEL_BASE_HANDLE* base, const MODEL_TRIANGLE_LIST* list, bool outline) {
    auto* indices = reinterpret_cast<uint16_t*>(MDL_D3D9_DeviceSkinWork(list, base) + DeviceRecordBytes(base, list));
    return outline ? indices + size_t(DeviceRecordCopies(base, list)) * list->IndexCount : indices;
}

// The model's queued instances in batches of as many copies as the records
// hold and the bone registers take, each batch one draw of its copies; false
// when the list is not drawn packed (see MDL_PackPlan), or the device refused
// the entry or the declaration, and it is drawn as one model.
bool DrawListPacked(MODEL_MESH* mesh, MODEL_TRIANGLE_LIST* list, const MODEL_D3D9_SHADER_CHOICE& choice,
                    bool outline, int indexCount) {
    const MODEL_HANDLE* model = mesh->Frame->Model;
    MODEL_PACK_PLAN plan;
    if (!MDL_PackPlan(mesh->Frame, list, SHADER_D9MODEL_MAX_BONES, &plan)) return false;
    const int skin = list->Kind == MODEL_LIST_SKIN8 ? MODEL_SKIN_8 : MODEL_SKIN_4;
    const MODEL_VERTEX_LAYOUT layout = DeviceSkinLayout(list);
    if (D3D9Shaders.ModelDeclarations[0][skin][layout.SetCount] == nullptr ||
        !MDL_D3D9_SelectListShaders(choice, skin, outline)) {
        return false;
    }
    MDL_D3D9_SetShaderView(false);
    LIST_DEVICE_BUFFERS buffers;
    const bool fromDevice = ListDeviceBuffers(mesh, list, &buffers);
    for (int first = 0; first < model->PackQueued; first += plan.Batch) {
        const int copies = std::min(plan.Batch, model->PackQueued - first);
        MDL_D3D9_SetPackMatrices(list, mesh->Frame, plan, first, copies);
        if (fromDevice) {
            DrawFromDeviceBuffers(buffers, list, outline, copies, indexCount);
            continue;
        }
        DrawIndexedShaded(copies * list->VertexCount, skin, layout.SetCount, PackIndices(model->Base, list, outline),
                          copies * indexCount, MDL_D3D9_DeviceSkinWork(list, model->Base), layout.Bytes);
    }
    return true;
}

// The device-skinned records (every copy of them) belong to the base and
// are written once from its source; a shaped instance puts its shaped
// positions and normals in before each draw, which the device then skins.
void ShapeDeviceRecords(const MODEL_MESH* mesh, const MODEL_TRIANGLE_LIST* list) {
    const MODEL_BASE_HANDLE* base = BaseOf(mesh);
    uint8_t* records = MDL_D3D9_DeviceSkinWork(list, base);
    if (!mesh->Base->HasShapes || records == nullptr) return;
    MDL_PutShapedVertices(DeviceSkinLayout(list), list, mesh->ShapeVertices, DeviceRecordCopies(base, list), records);
}

// Rigid lists draw with their world matrix, processor-skinned ones from
// world-space records with the identity; the vertex shader lights them.
void DrawListShaded(MODEL_MESH* mesh, MODEL_TRIANGLE_LIST* list, const MODEL_D3D9_SHADER_CHOICE& choice,
                    bool outline) {
    const int indexCount = outline ? list->OutlineIndexCount : list->IndexCount;
    if (indexCount < 3 || !WorkFits(mesh->Base) || !MDL_D3D9_BuildLitVertexWork(list, BaseOf(mesh))) return;
    ShapeDeviceRecords(mesh, list);
    if (DrawListPacked(mesh, list, choice, outline, indexCount)) return;
    if (DrawListDeviceSkinned(mesh, list, choice, outline, indexCount)) return;
    // The mesh's entries were made at its set-up; a list drawn before this
    // one may have bound a skinned pair.
    if (!MDL_D3D9_SelectListShaders(choice, MODEL_SKIN_RIGID, outline)) return;
    const Matrix4F world = PrepareWork(mesh, list);
    // Processor-skinned records are in world space already, in floats.
    const bool folded = list->Kind == MODEL_LIST_RIGID && MDL_D3D9_FoldsView();
    MDL_D3D9_SetShaderView(folded);
    MDL_D3D9_SetShaderWorld(folded ? MDL_D3D9_FoldedWorld(mesh->Frame) : world);
    // A packed base keeps its rigid lists in the 4-bone slot: drawn alone
    // they take their memory records.
    LIST_DEVICE_BUFFERS buffers;
    if (list->Kind == MODEL_LIST_RIGID && ListDeviceBuffers(mesh, list, &buffers) &&
        MDL_SlotSkin(buffers.Shared->Slot) == MODEL_SKIN_RIGID) {
        DrawFromDeviceBuffers(buffers, list, outline, 1, indexCount);
        return;
    }
    if (IsToon(mesh)) RestoreSourceColours(list);
    DrawIndexedShaded(list->VertexCount, MODEL_SKIN_RIGID, WorkSets(mesh->Base) + EXTRA_WORK_SETS,
                      outline ? list->OutlineIndices : list->Indices, indexCount, MDL_D3D9_LitWork(list),
                      list->WorkVertexBytes);
}

void DrawOutlineFixed(MODEL_MESH* mesh, MODEL_TRIANGLE_LIST* list, float width) {
    if (list->OutlineIndexCount < 3 || !WorkFits(mesh->Base) || !MDL_D3D9_BuildLitVertexWork(list, BaseOf(mesh)) ||
        !MDL_D3D9_BuildOutlineVertexWork(list)) {
        return;
    }
    PrepareWork(mesh, list);
    const float* colour = mesh->Material->Base->OutlineColor;
    const float rgba[4] = {colour[0], colour[1], colour[2], 1.0f};
    uint8_t bytes[4];
    ColourBytes(rgba, bytes);
    const uint8_t* work = MDL_D3D9_LitWork(list);
    auto* out = static_cast<uint8_t*>(list->BackendData[1]);
    for (int v = 0; v < list->VertexCount; ++v, work += list->WorkVertexBytes) {
        float position[3], normal[3];
        std::memcpy(position, work, sizeof position);
        std::memcpy(normal, work + MODEL_LIT_WORK_NORMAL, sizeof normal);
        for (int i = 0; i < 3; ++i) position[i] += normal[i] * width;
        uint8_t* vertex = out + size_t(v) * OUTLINE_VERTEX_BYTES;
        std::memcpy(vertex, position, sizeof position);
        std::memcpy(vertex + 12, bytes, 4);
    }
    DrawIndexedUp(list, D9FVF_XYZ_DIFFUSE, list->OutlineIndices, list->OutlineIndexCount, out, OUTLINE_VERTEX_BYTES);
}

}  // namespace

int MDL_D3D9_LitWorkStride(const MODEL_TRIANGLE_LIST* list) { return WorkLayout(list->Mesh).Bytes; }

uint8_t* MDL_D3D9_LitWork(const MODEL_TRIANGLE_LIST* list) { return static_cast<uint8_t*>(list->BackendData[0]); }

uint8_t* MDL_D3D9_DeviceSkinWork(const MODEL_TRIANGLE_LIST* list, const MODEL_BASE_HANDLE* base) {
    if (DeviceRecordCopies(base, list) == 0 || list->BackendData[0] == nullptr) return nullptr;
    return MDL_D3D9_LitWork(list) + size_t(list->VertexCount) * (size_t(list->WorkVertexBytes) + COLOUR_BYTES);
}

bool MDL_D3D9_BuildLitVertexWork(MODEL_TRIANGLE_LIST* list, const MODEL_BASE_HANDLE* base) {
    if (list->BackendData[0] != nullptr) return true;
    const MODEL_VERTEX_LAYOUT layout = WorkLayout(list->Mesh);
    const size_t records = size_t(list->VertexCount) * size_t(layout.Bytes);
    const size_t colourBytes = size_t(list->VertexCount) * COLOUR_BYTES;
    // Device-skinned records (and a packed base's repeated indices) follow
    // in the same block.
    const size_t skinBytes = DeviceRecordBytes(base, list);
    const size_t packIndexBytes = PackIndexBytes(base, list);
    auto* work = static_cast<uint8_t*>(
        Memory_AllocZeroed(records + colourBytes + skinBytes + packIndexBytes + 1, "TvModelD3D9", __LINE__));
    if (work == nullptr) return false;
    MDL_WriteListVerticesTo(layout, list, work);
    if (skinBytes != 0) MDL_WritePackCopiesTo(DeviceSkinLayout(list), base, list, work + records + colourBytes);
    if (packIndexBytes != 0) {
        const int copies = DeviceRecordCopies(base, list);
        auto* indices = reinterpret_cast<uint16_t*>(work + records + colourBytes + skinBytes);
        MDL_RepeatIndices(indices, list->Indices, list->IndexCount, copies, list->VertexCount);
        MDL_RepeatIndices(indices + size_t(copies) * list->IndexCount, list->OutlineIndices, list->OutlineIndexCount,
                          copies, list->VertexCount);
    }
    // The source colours are kept after the records: lighting overwrites the
    // records' own colours on every draw.
    uint8_t* colours = work + records;
    for (int v = 0; v < list->VertexCount; ++v) {
        std::memcpy(colours + size_t(v) * COLOUR_BYTES, work + size_t(v) * size_t(layout.Bytes) + layout.Diffuse,
                    COLOUR_BYTES);
    }
    list->WorkVertexBytes = uint16_t(layout.Bytes);
    list->BackendData[0] = work;
    return true;
}

bool MDL_D3D9_BuildOutlineVertexWork(MODEL_TRIANGLE_LIST* list) {
    if (list->BackendData[1] != nullptr) return true;
    list->BackendData[1] = Memory_AllocZeroed(size_t(list->VertexCount + 1) * OUTLINE_VERTEX_BYTES, "TvModelD3D9", __LINE__);
    return list->BackendData[1] != nullptr;
}

int MDL_D3D9_ViewSpaceLights(LIGHT_DESC* out, int max) {
    const LIGHT_TABLE& lights = GraphicsState.Lights;
    const Matrix4F& view = GraphicsState.Draw.Transform.ViewF;
    int n = 0;
    for (int slot = 0; slot < lights.UsedRange && n < max; ++slot) {
        const LIGHT_RECORD* record = lights.Slots[slot];
        if (record == nullptr || !record->Enabled) continue;
        LIGHT_DESC light = record->Desc;
        const Vector3F position{light.Position[0], light.Position[1], light.Position[2]};
        const Vector3F direction{light.Direction[0], light.Direction[1], light.Direction[2]};
        Vector3F p, d;
        Math_TransformVectorF(&p, &position, &view);
        Math_TransformVectorRotScaleF(&d, &direction, &view);
        std::memcpy(light.Position, &p, sizeof light.Position);
        std::memcpy(light.Direction, &d, sizeof light.Direction);
        out[n++] = light;
    }
    return n;
}

void MDL_D3D9_LightVerticesOnCpu(MODEL_TRIANGLE_LIST* list, const MODEL_D3D9_MESH_SETUP& setup, int normalize,
                                 const Matrix4x3F* toView) {
    static LIGHT_DESC lights[GRAPHICS_DEVICE_LIGHTS];  // main thread only
    const MODEL_BASE_MATERIAL& material = *list->Mesh->Material;
    MODEL_CPU_LIGHTING lighting{};
    lighting.ToonKind = material.Kind;
    lighting.Lights = lights;
    lighting.LightCount = MDL_D3D9_ViewSpaceLights(lights, GRAPHICS_DEVICE_LIGHTS);
    lighting.Power = setup.Material.Power;
    std::memcpy(lighting.MaterialAmbient, setup.Material.Ambient, sizeof lighting.MaterialAmbient);
    float ambient[4];
    MDL_D3D9_GlobalAmbientTerm(setup.Material, ambient);
    std::memcpy(lighting.GlobalAmbient, ambient, sizeof lighting.GlobalAmbient);
    lighting.SphereMap = material.Kind == MODEL_MATERIAL_TOON2 && material.SphereMapMode != 0 ? 1 : 0;
    uint8_t diffuse[4], specular[4];
    ColourBytes(setup.Material.Diffuse, diffuse);
    ColourBytes(setup.Material.Specular, specular);
    uint8_t* work = MDL_D3D9_LitWork(list);
    const uint8_t* colours =
        list->Mesh->VertexColor ? work + size_t(list->VertexCount) * size_t(list->WorkVertexBytes) : nullptr;
    MDL_LightWorkVertices(lighting, work, list->VertexCount, WorkSets(list->Mesh), colours, diffuse, specular,
                          normalize, toView);
}

void MDL_D3D9_GlobalAmbientTerm(const D3D9_MATERIAL& material, float out[4]) {
    const uint32_t colour = D3D9State.RenderStates[D9RS_AMBIENT];  // 0xAARRGGBB, 0 until set
    const float channels[4] = {float(colour >> 16 & 0xFF), float(colour >> 8 & 0xFF), float(colour & 0xFF),
                               float(colour >> 24)};
    for (int c = 0; c < 4; ++c) out[c] = channels[c] / MODEL_BYTE_SCALE * material.Ambient[c] + material.Emissive[c];
}

int MDL_D3D9_SetDrawStates(MODEL_HANDLE* model) {
    const int areas = ModelSystem.UserShaderMode == 1 && GraphicsState.ShadersUsable ? MODEL_USER_CONSTANT_AREAS
                                                                                    : MODEL_CONSTANT_AREAS;
    Graphics_D3D9_ShaderConstants_SetActiveAreas(&D3D9Constants, areas);
    // While the mask is on, drawing goes into the mask's layer: the model
    // opens a masked draw over the draw area, which stays open for the 3D
    // draws after it and is put through the mask onto the target at the
    // next flip, clear or change of the area. Unopened, the model stayed in
    // the layer and never reached the screen.
    MASK_STATE& mask = GraphicsState.Mask;
    if (mask.On && !mask.Open3DDraw) {
        const int32_t* area = GraphicsState.Draw.DrawArea;
        Mask_BeginMaskedDraw(area[0], area[1], area[2], area[3]);
        mask.Open3DDraw = 1;
    }
    Graphics_FlushDrawBatch();
    Kept2DStates = D3D9State;
    Kept2DStatesValid = true;
    Graphics_Light_ApplyToDevice();
    WorldIsIdentity = false;
    Graphics_D3D9_BeginScene();
    Graphics_D3D9_StateCache_SetZEnable(model->ZEnable);
    Graphics_D3D9_StateCache_SetZWriteEnable(model->ZWrite);
    Graphics_D3D9_StateCache_SetZFunc(model->ZFunction);
    Graphics_D3D9_StateCache_SetDepthBias(model->DepthBias);
    Graphics_D3D9_StateCache_SetShadeMode(D9SHADE_GOURAUD);
    Graphics_D3D9_StateCache_SetRenderState(D9RS_NORMALIZENORMALS, 1);
    Graphics_ApplyFogEnableToDevice();
    for (int s = 0; s < MODEL_ANISOTROPY_SAMPLERS; ++s) Graphics_D3D9_StateCache_SetMaxAnisotropy(model->MaxAnisotropy, s);
    Graphics_D3D9_StateCache_SetFillMode(model->WireFrame ? D9FILL_WIREFRAME : D9FILL_SOLID);
    GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
    if (!t.Applied3D && GraphicsState.HardwareInUse) {
        Graphics_BeginHardware3DDraw(0);
        // Every list sets its own world matrix.
        t.WorldApplied = 0;
        t.Applied3D = 0;
    }
    D3D9State.FilterMode = 3;
    D3D9State.Changed = 1;
    const DRAW_SETTINGS& draw = GraphicsState.Draw;
    const float multiply[4] = {model->MultiplyAlpha ? 1.0f : 0.0f, draw.AddColor[0] / MODEL_BYTE_SCALE,
                               draw.AddColor[1] / MODEL_BYTE_SCALE, draw.AddColor[2] / MODEL_BYTE_SCALE};
    Graphics_D3D9_ShaderConstants_Set(&D3D9Constants, D3D9_CONST_PIXEL_FLOAT, D3D9_CONST_AREA_LIBRARY,
                                      SHADER_CONSTANT_MULTIPLY, multiply, 1, 1);
    return 0;
}

namespace {

// The mesh's material and textures on the path it takes: the shader path
// when the set has entries for it and they are made, else the fixed one.
// The skin of the first list drawn: its entries decide the path, so that a
// mesh of skinned lists makes no rigid entry it does not draw with.
int FirstSkin(const MODEL_MESH* mesh, int only) {
    const MODEL_BASE_MESH* base = mesh->Base;
    const int first = only >= 0 ? only : 0;
    return first < base->TriangleListCount ? MDL_D3D9_DeviceSkin(&base->FirstTriangleList[first]) : MODEL_SKIN_RIGID;
}

bool SetupMesh(MODEL_HANDLE* model, MODEL_MESH* mesh, int only, MODEL_D3D9_MESH_SETUP* setup,
               MODEL_D3D9_SHADER_CHOICE* choice) {
    setup->ShaderPath = MDL_D3D9_ChooseShaders(mesh, choice) ? 1 : 0;
    if (!MDL_D3D9_SetupMeshMaterial(setup, mesh)) return false;
    if (setup->ShaderPath) {
        MDL_D3D9_FinishShaderChoice(choice, mesh, setup->Specular);
        if (MDL_D3D9_SelectListShaders(*choice, FirstSkin(mesh, only), false)) {
            MDL_D3D9_SetMeshShaderConstants(model, mesh, *setup, *choice);
            MDL_D3D9_SetupShaderTextures(model, setup, mesh);
            return true;
        }
        // An entry the device refused: the mesh is set up again for the
        // fixed-function path, whose colour sources and specular differ.
        setup->ShaderPath = 0;
        MDL_D3D9_SetupMeshMaterial(setup, mesh);
    }
    MDL_D3D9_SetupMeshTextures(model, setup, mesh);
    return true;
}

void DrawOutline(MODEL_MESH* mesh, int only, MODEL_D3D9_MESH_SETUP* setup, const MODEL_D3D9_SHADER_CHOICE& choice) {
    const MODEL_BASE_MATERIAL& material = *mesh->Material->Base;
    const float width = MDL_ScreenOutlineWidth(mesh->Frame, material.OutlineWidth, material.OutlineDotWidth);
    MDL_D3D9_SetupOutlineMaterial(setup, mesh, width);
    MDL_D3D9_SetupOutlineTextures(setup);
    if (setup->ShaderPath && MDL_D3D9_SelectListShaders(choice, FirstSkin(mesh, only), true)) {
        MDL_D3D9_SetOutlineConstants(mesh, width, *setup);
        MDL_ForEachList(mesh, only, [&](MODEL_TRIANGLE_LIST* list) { DrawListShaded(mesh, list, choice, true); });
        return;
    }
    MDL_ForEachList(mesh, only, [&](MODEL_TRIANGLE_LIST* list) { DrawOutlineFixed(mesh, list, width); });
}

}  // namespace

int MDL_D3D9_DrawMesh(MODEL_MESH* mesh, int only) {
    if (!Graphics_Hw_IsDeviceReady() || D3D9Api3D_Get() == nullptr) return 0;
    MODEL_HANDLE* model = mesh->Frame->Model;
    MODEL_D3D9_MESH_SETUP setup{};
    MODEL_D3D9_SHADER_CHOICE choice{};
    if (!SetupMesh(model, mesh, only, &setup, &choice)) return 0;
    if (!model->SkipNormalDraw) {
        MDL_ForEachList(mesh, only, [&](MODEL_TRIANGLE_LIST* list) {
            if (setup.ShaderPath) DrawListShaded(mesh, list, choice, false);
            else DrawListFixed(mesh, list, setup);
        });
    }
    if (MDL_OutlineApplies(model, mesh)) DrawOutline(mesh, only, &setup, choice);
    return 0;
}

// 2D draws of this back end set their blend and stage 0 but not the other
// states a model changes: every state goes back to what the 2D draws left,
// and the library's pixel register the model shares with them (the add
// colour) to its 2D value.
int MDL_D3D9_EndModelDraw() {
    if (D3D9_Device() == nullptr) return 0;
    // The texture transforms first: their setter keeps its own record of the
    // stages it switched on.
    Graphics_D3D9_StateCache_SetTextureTransform(0, nullptr, -1);
    if (Kept2DStatesValid) Graphics_D3D9_StateCache_Restore(Kept2DStates);
    Kept2DStatesValid = false;
    Graphics_D3D9_ShaderConstants_SetActiveAreas(&D3D9Constants, 1 << D3D9_CONST_AREA_LIBRARY);
    Graphics_D3D9_ApplyAddColorConstant();
    GraphicsState.Draw.Transform.TextureTransformApplied = 0;
    GraphicsState.Draw.Transform.Applied3D = 0;
    D3D9State.Changed = 1;
    return 0;
}

}  // namespace Tovix

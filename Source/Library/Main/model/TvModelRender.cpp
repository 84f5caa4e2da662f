// Drawing one model instance: what the draw decides before a back end sends
// anything (refreshed attributes, movie textures, culling by bounding box,
// the opaque and semi-transparent lists), and the dispatch of the device
// steps to the back end's table.
#include <cmath>
#include <cstring>

#include "TvGraphicsBackend.h"
#include "TvMemory.h"
#include "TvModelBackend.h"
#include "TvModelMath.h"
#include "TvMovie.h"

namespace Tovix {

namespace {

constexpr int BOX_CORNERS = 8;
constexpr int SORT_LISTS = 3;  // opaque, semi-transparent A, semi-transparent B
// An outline dot width below this counts as unset and takes the default.
constexpr float OUTLINE_DOT_UNSET = 1e-7f;
constexpr float OUTLINE_DOT_DEFAULT = 1.125f;
constexpr double OUTLINE_SCREEN_MIN = 1e-8;
constexpr float OUTLINE_WIDEN_MAX = 1e7f;

// A missing model table or an empty entry gives 0, the same value as a step that went well, so a
// back end may leave out steps it has no use for. A caller cannot tell a skipped step from a done
// one.
template <typename ENTRY, typename... ARGS>
int Dispatch(ENTRY MODEL_BACKEND::*entry, ARGS... args) {
    const MODEL_BACKEND* table = MDL_BackendInUse();
    if (table == nullptr || table->*entry == nullptr) return 0;
    return (table->*entry)(args...);
}

// Decides which member of a frame's World is read, D or F. The helpers below ask this before they
// touch either.
bool DoubleMatrices() { return GraphicsState.Draw.DoubleMatrices != 0; }

// The world matrix of a frame in single precision.
Matrix4x3F FrameWorldF(const MODEL_FRAME* frame) {
    if (!DoubleMatrices()) return frame->World.F;
    Matrix4x3F out;
    Math_Matrix4x3DToMatrix4x3F(&out, &frame->World.D);
    return out;
}

// The sums run in double even for a single-precision matrix, and only the result is rounded.
// Column 3 of each row is the translation, so no fourth row is needed.
template <typename MATRIX>
Vector3F TransformCorner(const MATRIX& m, const float* p) {
    double out[3];
    for (int r = 0; r < 3; ++r) {
        out[r] = double(m.m[r][0]) * p[0] + double(m.m[r][1]) * p[1] + double(m.m[r][2]) * p[2] + double(m.m[r][3]);
    }
    return Vector3F{float(out[0]), float(out[1]), float(out[2])};
}

// 1 when the frame's bounding box lies outside the view.
int FrameOutsideView(const MODEL_FRAME* frame) {
    const float* lo = frame->Base->BoxMin;
    const float* hi = frame->Base->BoxMax;
    // All eight corners go through the world matrix, because after a rotation the two extreme
    // corners alone no longer bound the box.
    const float corners[BOX_CORNERS][3] = {
        {lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]}, {lo[0], hi[1], lo[2]},
        {lo[0], hi[1], hi[2]}, {lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]}, {hi[0], hi[1], hi[2]},
    };
    Vector3F world[BOX_CORNERS];
    for (int i = 0; i < BOX_CORNERS; ++i) {
        world[i] = DoubleMatrices() ? TransformCorner(frame->World.D, corners[i]) : TransformCorner(frame->World.F, corners[i]);
    }
    return Graphics_Camera_TestBoxInView(world);
}

// The test knows one place for the frame, its World, while a packed base draws many instances at
// their own matrices, so a packed base is not culled here. Only a result of exactly 1 culls.
bool FrameIsCulled(const MODEL_HANDLE* model, const MODEL_FRAME* frame) {
    if (model->Base->PackDrawCount != 0 || GraphicsState.Draw.ShadowMapSetupActive) return false;
    if (frame->Base->CullingOff) return false;
    return FrameOutsideView(frame) == 1;
}

// The index is a pointer difference, so the mesh's base material must lie in the Materials array
// of this model's base.
int MaterialIndex(const MODEL_HANDLE* model, const MODEL_MESH* mesh) {
    return int(mesh->Material->Base - model->Base->Materials);
}

// The three pointers lead into ModelSystem.SortBuffer and own nothing. They hold until
// EnsureSortBuffer replaces that buffer.
struct SORT_LISTS_STATE {
    MODEL_MESH** List[SORT_LISTS];
    int Count[SORT_LISTS];
};

// Inserted after every entry whose material index is not greater: equal
// materials keep their frame and mesh order.
void InsertByMaterial(SORT_LISTS_STATE* lists, const MODEL_HANDLE* model, MODEL_MESH* mesh) {
    MODEL_MESH** list = lists->List[0];
    const int index = MaterialIndex(model, mesh);
    int at = lists->Count[0];
    // Shifts greater indices up one place: with 0, 2, 2 in the list, a mesh of material 1 moves
    // both 2s and lands second, while another 2 moves nothing and goes last.
    while (at > 0 && MaterialIndex(model, list[at - 1]) > index) {
        list[at] = list[at - 1];
        at -= 1;
    }
    list[at] = mesh;
    lists->Count[0] += 1;
}

void SortMesh(SORT_LISTS_STATE* lists, MODEL_HANDLE* model, MODEL_MESH* mesh) {
    // Sorting by material puts the meshes into list 0 whatever their transparency, so they are all
    // drawn in the opaque pass.
    if (model->Base->SortByMaterial) {
        InsertByMaterial(lists, model, mesh);
        return;
    }
    // Semi-transparency is worked out when a mesh is first sorted without a result, and the flag
    // must be settled before the list is chosen below.
    if (!mesh->SemiTransparencyComputed) {
        MDL_IsMeshSemiTransparent(model->Header.Handle, int(mesh - model->Meshes));
    }
    const int which = !mesh->SemiTransparent ? 0 : (mesh->Base->LateSemiTransparent ? 2 : 1);
    lists->List[which][lists->Count[which]++] = mesh;
}

void SortFrameMeshes(SORT_LISTS_STATE* lists, MODEL_HANDLE* model, MODEL_FRAME* frame) {
    for (int i = 0; i < frame->Base->MeshCount; ++i) {
        MODEL_MESH* mesh = &frame->FirstMesh[i];
        // Pending changes are folded in first, since Effective.Visible on the next line is one of
        // the refreshed values.
        if (MDL_ChangeInfo_IsSet(&mesh->Change)) MDL_RefreshDrawAttributes(nullptr, mesh);
        if (mesh->Effective.Visible) SortMesh(lists, model, mesh);
    }
}

void SortModel(SORT_LISTS_STATE* lists, MODEL_HANDLE* model) {
    for (int f = 0; f < model->Base->FrameCount; ++f) {
        MODEL_FRAME* frame = &model->Frames[f];
        if (frame->Base->MeshCount < 1) continue;
        if (MDL_ChangeInfo_IsSet(&frame->AttributeChange)) MDL_RefreshDrawAttributes(frame, nullptr);
        // Meshes of a hidden or culled frame are not visited, so their pending changes wait for a
        // draw that reaches them.
        if (!frame->Effective.Visible || FrameIsCulled(model, frame)) continue;
        SortFrameMeshes(lists, model, frame);
    }
}

void DrawList(MODEL_MESH* const* list, int count) {
    for (int i = 0; i < count; ++i) MDL_PF_DrawMesh(list[i], -1);
}

// The opaque meshes come first, then the semi-transparent ones, with those marked late at the very
// end. The two single modes let a caller draw the same model in two passes with something else
// between them.
void DrawSortedLists(const SORT_LISTS_STATE& lists) {
    const int mode = ModelSystem.SemiTransparentMode;
    if (mode == MODEL_SEMI_DRAW_ALL || mode == MODEL_SEMI_DRAW_OPAQUE_ONLY) DrawList(lists.List[0], lists.Count[0]);
    if (mode == MODEL_SEMI_DRAW_ALL || mode == MODEL_SEMI_DRAW_SEMI_ONLY) {
        DrawList(lists.List[1], lists.Count[1]);
        DrawList(lists.List[2], lists.Count[2]);
    }
}

// The sort buffer holds three lists as long as the largest model drawn so far.
int EnsureSortBuffer(int meshes) {
    if (meshes <= ModelSystem.SortCapacity && ModelSystem.SortBuffer != nullptr) return 0;
    // The old contents are not carried over, as the lists are filled afresh for each draw. The
    // capacity is zeroed before the allocation, so a failure leaves no size that claims room for a
    // missing buffer.
    Memory_Free(ModelSystem.SortBuffer);
    ModelSystem.SortCapacity = 0;
    ModelSystem.SortBuffer = static_cast<MODEL_MESH**>(
        Memory_Alloc(sizeof(MODEL_MESH*) * SORT_LISTS * size_t(meshes > 0 ? meshes : 1), "TvModel", __LINE__));
    if (ModelSystem.SortBuffer == nullptr) return -1;
    ModelSystem.SortCapacity = meshes;
    return 0;
}

// Only graphs the user has set on the instance's textures are looked at. A handle that no longer
// finds a graph is passed over.
void UpdateMovieTextures(MODEL_HANDLE* model) {
    for (int i = 0; i < model->Base->TextureCount; ++i) {
        const MODEL_TEXTURE& texture = model->Textures[i];
        if (!texture.UserGraphSet) continue;
        GRAPH_HANDLE* graph = Graphics_GetGraphEntry(texture.UserGraph, nullptr);
        if (graph != nullptr && graph->Shared != nullptr && graph->Shared->Movie != -1) {
            Movie_UpdateFrame(graph->Shared->Movie, 0);
        }
    }
}

void ScaleColour(float* colour, const float* scale) {
    for (int c = 0; c < 4; ++c) colour[c] *= scale[c];
}

}  // namespace

const MODEL_BACKEND* MDL_BackendInUse() { return Graphics_GetBackend()->Models; }

int MDL_PF_SetDrawStates(MODEL_HANDLE* model) { return Dispatch(&MODEL_BACKEND::SetDrawStates, model); }

int MDL_PF_DrawMesh(MODEL_MESH* mesh, int list) { return Dispatch(&MODEL_BACKEND::DrawMesh, mesh, list); }

int MDL_PF_EndModelDraw() { return Dispatch(&MODEL_BACKEND::EndModelDraw); }

// The shape vertices are worked out on the processor for both back ends;
// a back end then sends what its device copies need.
int MDL_PF_ApplyShapes(HANDLE_ID handle) {
    MODEL_HANDLE* model = MDL_GetModel(handle);
    if (model == nullptr) return -1;
    if (!model->ShapeUpdatePending) return 0;
    // This clears the model's pending flag, so a second call before the next shape change returns
    // early above and sends nothing again.
    MDL_ApplyShapes(model);
    return Dispatch(&MODEL_BACKEND::ApplyShapes, model);
}

int MDL_PF_FreeModelBasePlatformData(MODEL_TRIANGLE_LIST* list) {
    return Dispatch(&MODEL_BACKEND::FreeModelBasePlatformData, list);
}

int MDL_PF_DeleteModelBasePlatform(MODEL_BASE_HANDLE*) { return 0; }

int MDL_PF_Terminate() { return Dispatch(&MODEL_BACKEND::Terminate); }

// Order matters here: the shapes are applied before any mesh is sent, and the lists are complete
// before the first one is drawn. The result is -1 only when the draw could not start; what the
// back end's steps return is not passed on.
int MDL_RenderModel(MODEL_HANDLE* model) {
    if (!ModelSystem.Initialised || model == nullptr || model->Base == nullptr) return -1;
    UpdateMovieTextures(model);
    if (EnsureSortBuffer(model->Base->MeshCount) < 0) return -1;
    const int capacity = ModelSystem.SortCapacity;
    // The lists start one capacity apart: with a capacity of 40 they begin at entries 0, 40 and
    // 80. A mesh enters at most one list, so none can run into the next.
    SORT_LISTS_STATE lists{{ModelSystem.SortBuffer, ModelSystem.SortBuffer + capacity,
                            ModelSystem.SortBuffer + 2 * capacity},
                           {0, 0, 0}};
    if (model->Base->ShapeCount > 0) MDL_PF_ApplyShapes(model->Header.Handle);
    int red = 0, green = 0, blue = 0;
    // The add colour is read before the draw states are set and put back after the last mesh, so
    // the model's draw leaves it as the caller had it.
    Graphics_QueryAddColor(&red, &green, &blue);
    MDL_PF_SetDrawStates(model);
    SortModel(&lists, model);
    DrawSortedLists(lists);
    MDL_PF_EndModelDraw();
    // The meshes sent their own materials past the front end: the next lit
    // draw sends the front end's again, or it takes the last mesh's.
    GraphicsState.Draw.Transform.MaterialChanged = 1;
    Graphics_SetAddColor(red, green, blue);
    model->PackQueued = 0;
    return 0;
}

int MDL_FlushPendingModelDraw() {
    MODEL_HANDLE* model = ModelSystem.PackDrawSlot;
    if (model == nullptr) return 0;
    // Emptied first: a state change inside the draw flushes again and must
    // find nothing.
    ModelSystem.PackDrawSlot = nullptr;
    return MDL_RenderModel(model);
}

// Measures how far the frame's origin moves across the screen when shifted by the width, and
// widens the outline until it covers the wanted dots. With a width of 0.5 that covers 0.5625 dots
// and the default of 1.125, the factor is 2 and the result 1.0.
float MDL_ScreenOutlineWidth(const MODEL_FRAME* frame, float width, float dotWidth) {
    const Matrix4D& view = GraphicsState.Draw.Transform.View;
    const Matrix4x3F world = FrameWorldF(frame);
    Vector3D origin;
    if (DoubleMatrices()) {
        // Taken from the double matrix itself, since the single-precision copy would already have
        // rounded a distant origin.
        origin = Vector3D{frame->World.D.m[0][3], frame->World.D.m[1][3], frame->World.D.m[2][3]};
    } else {
        origin = Vector3D{world.m[0][3], world.m[1][3], world.m[2][3]};
    }
    // Moved along the view's right axis: the view matrix's first column.
    const Vector3D moved{origin.x + width * view.m[0][0], origin.y + width * view.m[1][0],
                         origin.z + width * view.m[2][0]};
    Vector3D a, b;
    Graphics_Camera_WorldToScreenPosD(&a, origin);
    Graphics_Camera_WorldToScreenPosD(&b, moved);
    const double d = std::fabs(b.x - a.x);
    const float w = dotWidth < OUTLINE_DOT_UNSET ? OUTLINE_DOT_DEFAULT : dotWidth;
    // Wide enough already, so the width stays. Written as a negation, it also returns the plain
    // width when the distance is not a number.
    if (!(w > d)) return width;
    // The two points practically coincide on screen, so a fixed factor replaces a division by
    // almost zero.
    if (d < OUTLINE_SCREEN_MIN) return width * OUTLINE_WIDEN_MAX;
    return width * float(w / d);
}

// World and view are multiplied in double and rounded only afterwards, so large translations
// cancel first. With an unrotated view, a world x of 100000000.25 and a view shift of -100000000
// leave 0.25, which a world rounded to float beforehand would have lost.
void MDL_FoldViewIntoMatrix(Matrix4x3F* out, const Matrix4x3D* world, const Matrix4D* view) {
    Matrix4x3D compactView;
    Math_MatrixDToMatrix4x3D(&compactView, view);
    Matrix4x3D product;
    Matrix4x3D_Multiply(&product, world, &compactView);
    Math_Matrix4x3DToMatrix4x3F(out, &product);
}

MATERIAL_PARAMS MDL_MeshColours(const MODEL_MESH* mesh) {
    const MODEL_BASE_MATERIAL& base = *mesh->Material->Base;
    MATERIAL_PARAMS m{};
    // Diffuse comes from the instance's material, while the other colours and the power come from
    // the shared base.
    std::memcpy(m.Diffuse, mesh->Material->Diffuse, sizeof m.Diffuse);
    std::memcpy(m.Ambient, base.Ambient, sizeof m.Ambient);
    std::memcpy(m.Specular, base.Specular, sizeof m.Specular);
    std::memcpy(m.Emissive, base.Emissive, sizeof m.Emissive);
    m.Power = base.Power;
    if (mesh->Effective.ColorScaleSet) {
        // Sixteen factors, four for each colour in the order diffuse, ambient, specular, emissive.
        // A diffuse component of 0.8 with a factor of 0.5 gives 0.4; nothing is clamped, and the
        // power is not scaled.
        const float* s = mesh->Effective.ColorScale;
        ScaleColour(m.Diffuse, s);
        ScaleColour(m.Ambient, s + 4);
        ScaleColour(m.Specular, s + 8);
        ScaleColour(m.Emissive, s + 12);
    }
    return m;
}

}  // namespace Tovix

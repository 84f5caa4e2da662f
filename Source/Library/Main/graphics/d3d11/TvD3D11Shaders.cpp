// The Direct3D 11 back end's standard shaders and input layouts. The
// shaders are our own, built with the program (tools/shadergen) and carried
// packed; start-up creates the whole 2D set and fails without.
#include <cstring>

#include "TvD3D11Pipeline.h"
#include "TvD3D11ShadersModel.h"
#include "TvLog.h"
#include "TvMemory.h"

namespace Tovix {

// Builds the Direct3D 11 objects behind 2D drawing: a vertex or pixel shader for every entry of
// the base set, and the input layouts that match vertex data to those shaders. Everything sits in
// D3D11Shaders, where one entry number indexes the code, its size and the finished object alike.
// Code is unpacked once and indexed, then objects are created in runs of one stage. Layouts come
// after that, since they are validated against the vertex shaders' code and not against the
// objects. Releasing shaders keeps the code, so they can be made again without unpacking.
D3D11_SHADER_TABLES D3D11Shaders;

namespace {

// Colours travel as B, G, R, A bytes (VERTEX_2D's order).
constexpr uint32_t COLOUR = DXGI_FMT_B8G8R8A8_UNORM;
constexpr uint32_t F4 = DXGI_FMT_R32G32B32A32_FLOAT_, F3 = DXGI_FMT_R32G32B32_FLOAT, F2 = DXGI_FMT_R32G32_FLOAT;

struct LAYOUT_TABLE {
    const D3D11_INPUT_ELEMENT* Elements;
    uint32_t Count;
};

// The fifth field is the byte offset, so it must match the vertex struct exactly: F4 fills bytes 0
// to 15, which puts the four-byte colour at 16.
constexpr D3D11_INPUT_ELEMENT Layout0[] = {{"POSITION", 0, F4, 0, 0, 0, 0}, {"COLOR", 0, COLOUR, 0, 16, 0, 0}};
constexpr D3D11_INPUT_ELEMENT Layout1[] = {
    {"POSITION", 0, F4, 0, 0, 0, 0}, {"COLOR", 0, COLOUR, 0, 16, 0, 0}, {"TEXCOORD", 0, F2, 0, 20, 0, 0}};
// Two colours and two texture coordinates: 16 + 4 + 4 puts the first TEXCOORD at 24 and the second
// at 32, for 40 bytes in all.
constexpr D3D11_INPUT_ELEMENT Layout2[] = {{"POSITION", 0, F4, 0, 0, 0, 0},     {"COLOR", 0, COLOUR, 0, 16, 0, 0},
                                           {"COLOR", 1, COLOUR, 0, 20, 0, 0},   {"TEXCOORD", 0, F2, 0, 24, 0, 0},
                                           {"TEXCOORD", 1, F2, 0, 32, 0, 0}};
constexpr D3D11_INPUT_ELEMENT Layout3[] = {{"POSITION", 0, F3, 0, 0, 0, 0}, {"COLOR", 0, COLOUR, 0, 12, 0, 0}};
constexpr D3D11_INPUT_ELEMENT Layout4[] = {
    {"POSITION", 0, F3, 0, 0, 0, 0}, {"COLOR", 0, COLOUR, 0, 12, 0, 0}, {"TEXCOORD", 0, F2, 0, 16, 0, 0}};
constexpr D3D11_INPUT_ELEMENT Layout5[] = {{"POSITION", 0, F3, 0, 0, 0, 0},   {"NORMAL", 0, F3, 0, 12, 0, 0},
                                           {"COLOR", 0, COLOUR, 0, 24, 0, 0}, {"COLOR", 1, COLOUR, 0, 28, 0, 0},
                                           {"TEXCOORD", 0, F2, 0, 32, 0, 0},  {"TEXCOORD", 1, F2, 0, 40, 0, 0}};
// Adds a second position and a tangent frame. The F4 at 12 ends at 28, three F3 vectors run to 64,
// and the colours and coordinates end at 88.
constexpr D3D11_INPUT_ELEMENT Layout6[] = {
    {"POSITION", 0, F3, 0, 0, 0, 0},  {"POSITION", 1, F4, 0, 12, 0, 0},  {"NORMAL", 0, F3, 0, 28, 0, 0},
    {"TANGENT", 0, F3, 0, 40, 0, 0},  {"BINORMAL", 0, F3, 0, 52, 0, 0},  {"COLOR", 0, COLOUR, 0, 64, 0, 0},
    {"COLOR", 1, COLOUR, 0, 68, 0, 0}, {"TEXCOORD", 0, F2, 0, 72, 0, 0}, {"TEXCOORD", 1, F2, 0, 80, 0, 0}};
constexpr D3D11_INPUT_ELEMENT CopyElements[] = {
    {"POSITION", 0, F2, 0, 0, 0, 0}, {"TEXCOORD", 0, F2, 0, 8, 0, 0}, {"TEXCOORD", 1, F2, 0, 16, 0, 0}};
// TEXCOORD n lies at 8 + 8 * n, so number 7 is at 64 and the vertex takes 72 bytes.
constexpr D3D11_INPUT_ELEMENT Copy8Elements[] = {
    {"POSITION", 0, F2, 0, 0, 0, 0},  {"TEXCOORD", 0, F2, 0, 8, 0, 0},  {"TEXCOORD", 1, F2, 0, 16, 0, 0},
    {"TEXCOORD", 2, F2, 0, 24, 0, 0}, {"TEXCOORD", 3, F2, 0, 32, 0, 0}, {"TEXCOORD", 4, F2, 0, 40, 0, 0},
    {"TEXCOORD", 5, F2, 0, 48, 0, 0}, {"TEXCOORD", 6, F2, 0, 56, 0, 0}, {"TEXCOORD", 7, F2, 0, 64, 0, 0}};

// Takes the count from the array's type, so adding an element cannot leave a stale count. Only a
// pointer is kept, so the array must outlive the table.
template <size_t N>
constexpr LAYOUT_TABLE Table(const D3D11_INPUT_ELEMENT (&elements)[N]) {
    return {elements, uint32_t(N)};
}
// The position here is also the entry number of the vertex shader the layout is validated against,
// so this order must follow the base set's first entries.
constexpr LAYOUT_TABLE STANDARD_LAYOUTS[D3D11_STANDARD_LAYOUTS] = {
    Table(Layout0), Table(Layout1), Table(Layout2), Table(Layout3), Table(Layout4), Table(Layout5), Table(Layout6)};

// Vertex entries are not contiguous: one block opens the set and the two copy shaders stand among
// the later entries. Whatever is not named here counts as a pixel shader.
bool IsVertexEntry(int entry) {
    return entry < SHADER_D3D11_FIRST_UNTEXTURED || entry == SHADER_D3D11_COPY_VERTEX ||
           entry == SHADER_D3D11_COPY8_VERTEX;
}

// The log names a shader that could not be made by its group and its number
// in that group: the single mask shaders come first in theirs, then the
// four channels.
struct SHADER_GROUP_NAME {
    const char16_t* Failure;
    int Number;
};

// The tests run in ascending entry order and each relies on the earlier ones having taken the
// lower numbers, so they cannot be reordered freely.
SHADER_GROUP_NAME GroupOf(int entry) {
    if (entry < SHADER_D3D11_FIRST_UNTEXTURED)
        return {u"標準描画用の複雑な処理を行わない頂点シェーダーオブジェクト No.%d の作成に失敗しました\n", entry};
    if (entry < SHADER_D3D11_FIRST_TEXTURED)
        return {u"固定機能パイプライン互換のピクセルシェーダーオブジェクト( テクスチャなし ) No.%d の作成に失敗しました\n",
                entry - SHADER_D3D11_FIRST_UNTEXTURED};
    if (entry < SHADER_D3D11_MASK)
        return {u"固定機能パイプライン互換のピクセルシェーダーオブジェクト( テクスチャあり ) No.%d の作成に失敗しました\n",
                entry - SHADER_D3D11_FIRST_TEXTURED};
    const char16_t* mask = u"マスク処理用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました\n";
    const char16_t* inverted = u"反転効果マスク処理用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました\n";
    if (entry == SHADER_D3D11_MASK) return {mask, 0};
    if (entry == SHADER_D3D11_INVERTED_MASK) return {inverted, 0};
    // Number 0 belongs to the single mask shader, so the first channel is logged as No.1 and the
    // fourth as No.4.
    if (entry < SHADER_D3D11_FIRST_INVERTED_MASK_CHANNEL) return {mask, 1 + entry - SHADER_D3D11_FIRST_MASK_CHANNEL};
    if (entry < SHADER_D3D11_COPY_VERTEX) return {inverted, 1 + entry - SHADER_D3D11_FIRST_INVERTED_MASK_CHANNEL};
    if (entry == SHADER_D3D11_COPY_VERTEX) return {u"単純転送用の頂点シェーダーオブジェクト No.%d の作成に失敗しました\n", 0};
    if (entry == SHADER_D3D11_COPY8_VERTEX)
        return {u"テクスチャ座標8個の単純転送用の頂点シェーダーオブジェクト No.%d の作成に失敗しました\n", 0};
    return {u"単純転送用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました\n", 0};
}

// Fills the empty slots in order and stops at the first failure. The result is 0 when all are
// present, otherwise the failing position counted from 1, so that index 0 stays distinct from
// success: a failure at index 2 returns 3. Objects made before it stay in their slots.
template <typename SHADER>
int CreateShaderArray(const uint8_t* const* code, const uint32_t* bytes, SHADER** objects, int count,
                      D3D11_RESULT (*create)(const void*, size_t, SHADER**)) {
    for (int i = 0; i < count; ++i) {
        // Keeping an existing object makes repeat calls cheap, which the on-demand model shaders
        // depend on.
        if (objects[i] != nullptr) continue;
        if (code[i] == nullptr || create(code[i], bytes[i], &objects[i]) != 0) {
            // A slot left non-null after a failure would be taken for a finished shader by the
            // next call.
            objects[i] = nullptr;
            return i + 1;
        }
    }
    return 0;
}

// The entries from `first` up to the next of the other stage; the first
// that cannot be made, or -1.
int CreateBaseRun(int first, int end) {
    D3D11_SHADER_TABLES& t = D3D11Shaders;
    const int count = end - first;
    // Only the first entry decides the stage, so the caller must pass a run that does not mix
    // stages.
    const int failed =
        IsVertexEntry(first)
            ? Graphics_D3D11_CreateVertexShaderArray(&t.Code[first], &t.CodeBytes[first], &t.Vertex[first], count)
            : Graphics_D3D11_CreatePixelShaderArray(&t.Code[first], &t.CodeBytes[first], &t.Pixel[first], count);
    // Turns the position in the run back into an entry number: a run from 10 that fails at
    // position 3 gives entry 12.
    return failed == 0 ? -1 : first + failed - 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shader code and objects.

// Every entry of the base set has code: start-up creates them all.
int Graphics_D3D11_ShaderCode_Base_Unpack() {
    // A failed unpack leaves the image null, so a later call tries again.
    if (D3D11Shaders.CodeImage != nullptr) return 1;
    D3D11Shaders.CodeImage = Hardware_UnpackShaderText(
        D3D11Api_BaseShaderCode(),
        [](uint8_t* image, size_t bytes, void*) {
            return Hardware_IndexFullShaderEntries(image, bytes, SHADER_D3D11_BASE_COUNT, D3D11Shaders.Code,
                                                   D3D11Shaders.CodeBytes);
        },
        nullptr);
    return D3D11Shaders.CodeImage != nullptr ? 1 : 0;
}

// Drops the 3D and model code along with the base code. Shader objects already made are untouched,
// but input layouts are created from this code, so they must be made before it goes.
int Graphics_D3D11_ShaderCode_Base_Free() {
    Graphics_D3D11_ShaderCode_Normal3D_Free();
    Graphics_D3D11_ShaderCode_Model_Free();
    Memory_Free(D3D11Shaders.CodeImage);
    D3D11Shaders.CodeImage = nullptr;
    for (int i = 0; i < SHADER_D3D11_BASE_COUNT; ++i) {
        D3D11Shaders.Code[i] = nullptr;
        D3D11Shaders.CodeBytes[i] = 0;
    }
    return 0;
}

int Graphics_D3D11_CreateVertexShaderArray(const uint8_t* const* code, const uint32_t* bytes,
                                           D3D11_VERTEX_SHADER** objects, int count) {
    return CreateShaderArray(code, bytes, objects, count, D3D11Api_DevCreateVertexShader);
}

int Graphics_D3D11_CreatePixelShaderArray(const uint8_t* const* code, const uint32_t* bytes,
                                          D3D11_PIXEL_SHADER** objects, int count) {
    return CreateShaderArray(code, bytes, objects, count, D3D11Api_DevCreatePixelShader);
}

int Graphics_D3D11_Shaders_Create() {
    // Shaders of an earlier call (and the 3D and model sets made from them
    // on use) go first: every object is made anew from the code.
    Graphics_D3D11_Shaders_Release();
    Log_AddTextUTF16(u"シェーダーコード関係の初期化.... ");
    if (!Graphics_D3D11_ShaderCode_Base_Unpack()) {
        Log_AddTextUTF16(u"シェーダーコードを展開するメモリ領域の確保に失敗しました\n");
        return -1;
    }
    // Each pass stretches `end` over neighbours of the same stage. The first failure ends start-up
    // with -1, and the objects made so far stay until the next release.
    for (int first = 0; first < SHADER_D3D11_BASE_COUNT;) {
        int end = first + 1;
        while (end < SHADER_D3D11_BASE_COUNT && IsVertexEntry(end) == IsVertexEntry(first)) ++end;
        const int failed = CreateBaseRun(first, end);
        if (failed >= 0) {
            const SHADER_GROUP_NAME name = GroupOf(failed);
            Log_AddFormatUTF16(name.Failure, name.Number);
            return -1;
        }
        first = end;
    }
    Log_AddTextUTF16(u"成功\n");
    return 0;
}

int Graphics_D3D11_Shaders_Release() {
    // Nothing may stay bound to an object that goes: neither a shader nor
    // the layout made for it.
    Graphics_D3D11_StateCache_ClearVertexShader(0);
    Graphics_D3D11_StateCache_BindPixelShader(nullptr, 0);
    Graphics_D3D11_Shaders3D_Release();
    Graphics_D3D11_ShadersModel_Release();
    // An entry has an object in only one of the two tables. Clearing both slots matters, because
    // creation skips any slot that is not null.
    for (int i = 0; i < SHADER_D3D11_BASE_COUNT; ++i) {
        D3D11Api_ReleaseVertexShader(D3D11Shaders.Vertex[i]);
        D3D11Api_ReleasePixelShader(D3D11Shaders.Pixel[i]);
        D3D11Shaders.Vertex[i] = nullptr;
        D3D11Shaders.Pixel[i] = nullptr;
    }
    return 0;
}

int Graphics_D3D11_InputLayout_Standard_Create() {
    // Layouts of an earlier call are validated against shaders that may
    // since have been made again: all are made anew.
    Graphics_D3D11_InputLayout_Standard_Release();
    Log_AddTextUTF16(u"各種 ID3D11InputLayout の作成.... ");
    for (int i = 0; i < D3D11_STANDARD_LAYOUTS; ++i) {
        const LAYOUT_TABLE& table = STANDARD_LAYOUTS[i];
        // Direct3D checks the elements against the input signature inside the vertex shader's
        // code, so the base code must still be unpacked here.
        if (D3D11Api_DevCreateInputLayout(table.Elements, table.Count, D3D11Shaders.Code[i], D3D11Shaders.CodeBytes[i],
                                          &D3D11Shaders.Layouts[i]) != 0) {
            Log_AddTextUTF16(u"標準描画用の ID3D11InputLayout の作成に失敗\n");
            return -1;
        }
    }
    const struct {
        const LAYOUT_TABLE table;
        int entry;
        D3D11_INPUT_LAYOUT** layout;
        const char16_t* failure;
    } copies[2] = {{Table(CopyElements), SHADER_D3D11_COPY_VERTEX, &D3D11Shaders.CopyLayout,
                    u"単純転送用の ID3D11InputLayout の作成に失敗\n"},
                   {Table(Copy8Elements), SHADER_D3D11_COPY8_VERTEX, &D3D11Shaders.Copy8Layout,
                    u"テクスチャ座標8個の単純転送用の ID3D11InputLayout の作成に失敗\n"}};
    for (const auto& copy : copies) {
        if (D3D11Api_DevCreateInputLayout(copy.table.Elements, copy.table.Count, D3D11Shaders.Code[copy.entry],
                                          D3D11Shaders.CodeBytes[copy.entry], copy.layout) != 0) {
            Log_AddTextUTF16(copy.failure);
            return -1;
        }
    }
    Log_AddTextUTF16(u"成功\n");
    return 0;
}

int Graphics_D3D11_InputLayout_Standard_Release() {
    // Without a device this returns -1 and leaves the table as it is.
    if (!D3D11Api_DeviceExists()) return -1;
    // The state cache lets go of the bound layout before any of them is released.
    Graphics_D3D11_StateCache_BindInputLayout(nullptr);
    for (D3D11_INPUT_LAYOUT*& layout : D3D11Shaders.Layouts) {
        D3D11Api_ReleaseInputLayout(layout);
        layout = nullptr;
    }
    D3D11Api_ReleaseInputLayout(D3D11Shaders.CopyLayout);
    D3D11Api_ReleaseInputLayout(D3D11Shaders.Copy8Layout);
    D3D11Shaders.CopyLayout = D3D11Shaders.Copy8Layout = nullptr;
    return 0;
}

}  // namespace Tovix

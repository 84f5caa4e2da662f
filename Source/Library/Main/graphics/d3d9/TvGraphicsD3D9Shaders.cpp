// Direct3D 9 shaders and vertex declarations: the base 2D shaders made from
// the built-in archive by file name, the mask shaders, and the declarations
// of the 2D batch formats and of model vertices.
#include <cstring>
#include <vector>

#include "TvArchive.h"
#include "TvD3D9.h"
#include "TvGraphicsHardware.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvModelD3D9.h"
#include "TvShaderArchive.h"

namespace Tovix {

// Builds the shader and vertex declaration objects that Direct3D 9 drawing uses and keeps them in
// the shared D3D9Shaders tables. Shader code is looked up by generated file name in an archive
// unpacked once into memory, then handed to the device; the first shader that cannot be made
// clears GraphicsState.ShadersUsable. Declarations come from constant element tables, copied into
// a caller's array and closed with an end marker. Graphics_D3D9_CreateDrawPath runs the whole
// sequence: constant store, shaders, declarations, then a full rewrite of the device registers.
// Graphics_D3D9_ReleaseDrawPath drops the device objects but leaves the unpacked archive, which
// has its own release call.
D3D9_SHADER_TABLES D3D9Shaders;

namespace {

// The unpacked archive the shaders are read from, kept while the back end
// runs so that a restore makes them again without unpacking.
ARCHIVE CodeArchive;
// Null means nothing is unpacked, and the unpack, free and find functions all test this pointer
// rather than CodeArchive. The archive is opened over this memory, so the two live and die
// together.
uint8_t* CodeImage = nullptr;

// Device declaration values.
enum : uint8_t { F1 = 0, F2 = 1, F3 = 2, F4 = 3, COLOUR = 4, UBYTE4 = 5, UNUSED = 17 };
// These and the type values above are Direct3D 9's own D3DDECLUSAGE and D3DDECLTYPE numbers,
// passed to the device unchanged, so they cannot be renumbered. The gaps are usages that no table
// here needs.
enum : uint8_t {
    POSITION = 0,
    BLENDWEIGHT = 1,
    BLENDINDICES = 2,
    NORMAL = 3,
    TEXCOORD = 5,
    TANGENT = 6,
    BINORMAL = 7,
    COLOR = 10,
};
// Direct3D 9 ends an element array at the entry whose stream is 0xFF; without it the device would
// read past the last real element.
constexpr uint16_t END_STREAM = 0xFF;

// One vertex member in short form: byte offset, data type, usage and usage index. Stream and
// method are left out because Element fills both with 0 for every entry.
struct ELEMENT {
    uint16_t Offset;
    uint8_t Type, Usage, Index;
};

// The 2D formats take their 4-float positions as POSITION, not as
// pretransformed ones: the base vertex shader must run to apply a 2D
// transform, and a pretransformed position would skip it.
constexpr ELEMENT D2_TEXTURED[] = {{0, F4, POSITION, 0}, {16, COLOUR, COLOR, 0}, {20, F2, TEXCOORD, 0}};
constexpr ELEMENT D2_PLAIN[] = {{0, F4, POSITION, 0}, {16, COLOUR, COLOR, 0}};
// Each offset is the previous offset plus the previous member's size. Here 16 bytes of position,
// two 4-byte colours and two 8-byte coordinate pairs give 0, 16, 20, 24 and 32, for a 40-byte
// vertex. The offsets must match the vertex structure that fills the buffer.
constexpr ELEMENT D2_TWO_SETS[] = {{0, F4, POSITION, 0},
                                   {16, COLOUR, COLOR, 0},
                                   {20, COLOUR, COLOR, 1},
                                   {24, F2, TEXCOORD, 0},
                                   {32, F2, TEXCOORD, 1}};
constexpr ELEMENT D3_PLAIN[] = {{0, F3, POSITION, 0}, {12, COLOUR, COLOR, 0}};
constexpr ELEMENT D3_TEXTURED[] = {{0, F3, POSITION, 0}, {12, COLOUR, COLOR, 0}, {16, F2, TEXCOORD, 0}};
constexpr ELEMENT D3_LIT[] = {{0, F3, POSITION, 0},  {12, F3, NORMAL, 0},   {24, COLOUR, COLOR, 0},
                              {28, COLOUR, COLOR, 1}, {32, F2, TEXCOORD, 0}, {40, F2, TEXCOORD, 1}};
// Two members share the POSITION usage and are told apart by index: three floats at index 0 and
// four floats at index 1. A vertex shader input has to name the same index to receive the right
// one.
constexpr ELEMENT D3_TANGENT[] = {{0, F3, POSITION, 0}, {12, F4, POSITION, 1}, {28, F3, NORMAL, 0},
                                  {40, F3, TANGENT, 0},  {52, F3, BINORMAL, 0}, {64, COLOUR, COLOR, 0},
                                  {68, COLOUR, COLOR, 1}, {72, F2, TEXCOORD, 0}, {80, F2, TEXCOORD, 1}};
constexpr ELEMENT D2_EIGHT_SETS[] = {{0, F4, POSITION, 0},  {16, COLOUR, COLOR, 0}, {20, F2, TEXCOORD, 0},
                                     {28, F2, TEXCOORD, 1}, {36, F2, TEXCOORD, 2},  {44, F2, TEXCOORD, 3},
                                     {52, F2, TEXCOORD, 4}, {60, F2, TEXCOORD, 5},  {68, F2, TEXCOORD, 6},
                                     {76, F2, TEXCOORD, 7}};

// Lets tables of different lengths sit in one array. It only points at the constant tables and
// owns nothing.
struct ELEMENT_LIST {
    const ELEMENT* Elements;
    int Count;
};
// Takes the element count from the array type, so adding a row to a table cannot leave a stale
// count behind.
template <size_t N>
constexpr ELEMENT_LIST List(const ELEMENT (&elements)[N]) {
    return {elements, int(N)};
}
// Indexed by the 2D declaration number, so the order is part of the interface. Several numbers
// share one layout, for example 0 and 2; each still gets its own device object.
constexpr ELEMENT_LIST DECLARATIONS_2D[D3D9_DECLARATIONS_2D] = {
    List(D2_TEXTURED), List(D2_PLAIN),   List(D2_TEXTURED),   List(D2_TWO_SETS), List(D2_TWO_SETS), List(D3_PLAIN),
    List(D3_TEXTURED), List(D3_LIT),     List(D3_TANGENT),    List(D2_EIGHT_SETS), List(D3_LIT),    List(D3_TANGENT),
};

// Model vertices: [tangent space][skinning], then the coordinate sets.
constexpr ELEMENT M_RIGID[] = {{0, F3, POSITION, 0}, {12, F3, NORMAL, 0}, {24, COLOUR, COLOR, 0},
                               {28, COLOUR, COLOR, 1}};
// Skinning data sits between position and normal: 4 bytes of indices at 12 and four weights at 16
// push the normal from 12 to 32. The eight-bone layout adds a second index set and a second weight
// set, told apart by usage index.
constexpr ELEMENT M_FOUR[] = {{0, F3, POSITION, 0},  {12, UBYTE4, BLENDINDICES, 0}, {16, F4, BLENDWEIGHT, 0},
                              {32, F3, NORMAL, 0},   {44, COLOUR, COLOR, 0},        {48, COLOUR, COLOR, 1}};
constexpr ELEMENT M_EIGHT[] = {{0, F3, POSITION, 0},       {12, UBYTE4, BLENDINDICES, 0}, {16, UBYTE4, BLENDINDICES, 1},
                               {20, F4, BLENDWEIGHT, 0},   {36, F4, BLENDWEIGHT, 1},      {52, F3, NORMAL, 0},
                               {64, COLOUR, COLOR, 0},     {68, COLOUR, COLOR, 1}};
constexpr ELEMENT MT_RIGID[] = {{0, F3, POSITION, 0}, {12, F3, TANGENT, 0},   {24, F3, BINORMAL, 0},
                                {36, F3, NORMAL, 0},   {48, COLOUR, COLOR, 0}, {52, COLOUR, COLOR, 1}};
constexpr ELEMENT MT_FOUR[] = {{0, F3, POSITION, 0},   {12, UBYTE4, BLENDINDICES, 0}, {16, F4, BLENDWEIGHT, 0},
                               {32, F3, TANGENT, 0},   {44, F3, BINORMAL, 0},         {56, F3, NORMAL, 0},
                               {68, COLOUR, COLOR, 0}, {72, COLOUR, COLOR, 1}};
constexpr ELEMENT MT_EIGHT[] = {{0, F3, POSITION, 0},     {12, UBYTE4, BLENDINDICES, 0}, {16, UBYTE4, BLENDINDICES, 1},
                                {20, F4, BLENDWEIGHT, 0}, {36, F4, BLENDWEIGHT, 1},      {52, F3, TANGENT, 0},
                                {64, F3, BINORMAL, 0},    {76, F3, NORMAL, 0},           {88, COLOUR, COLOR, 0},
                                {92, COLOUR, COLOR, 1}};
constexpr ELEMENT_LIST MODEL_BASES[D3D9_MODEL_TANGENT_KINDS][D3D9_MODEL_SKINNING_KINDS] = {
    {List(M_RIGID), List(M_FOUR), List(M_EIGHT)}, {List(MT_RIGID), List(MT_FOUR), List(MT_EIGHT)}};
// Size of each base layout, which is where the first coordinate set begins. It must follow the
// tables above: M_FOUR ends with a 4-byte colour at 48, giving 52, and MT_EIGHT ends with one at
// 92, giving 96.
constexpr uint16_t MODEL_BASE_BYTES[D3D9_MODEL_TANGENT_KINDS][D3D9_MODEL_SKINNING_KINDS] = {{32, 52, 72},
                                                                                           {56, 76, 96}};
// One coordinate set is four floats, matching the F4 type that the model declarations give it.
constexpr uint16_t MODEL_COORDINATE_BYTES = 16;

D3D9_VERTEX_ELEMENT Element(const ELEMENT& e) { return {0, e.Offset, e.Type, 0, e.Usage, e.Index}; }
D3D9_VERTEX_ELEMENT EndElement() { return {END_STREAM, 0, UNUSED, 0, 0, 0}; }

// Writes no end marker and returns the number copied, so the caller can append more elements
// before closing the array.
int CopyElements(const ELEMENT_LIST& list, D3D9_VERTEX_ELEMENT* out) {
    for (int i = 0; i < list.Count; ++i) out[i] = Element(list.Elements[i]);
    return list.Count;
}

// The two overloads differ only in the pointer type they fill, which lets CreateNamed and
// MakeOrFail serve pixel and vertex shaders with one template.
int32_t CreateShader(const std::vector<uint32_t>& tokens, D3D9_PIXEL_SHADER** shader) {
    return D3D9Api_Get()->CreatePixelShader(D3D9_Device(), tokens.data(), shader);
}
int32_t CreateShader(const std::vector<uint32_t>& tokens, D3D9_VERTEX_SHADER** shader) {
    return D3D9Api_Get()->CreateVertexShader(D3D9_Device(), tokens.data(), shader);
}

// 1 made, 0 the archive has no such file, -1 the device refused the code.
template <typename SHADER>
int CreateNamed(const char* name, SHADER** shader) {
    std::vector<uint32_t> tokens;
    // Any failure of the lookup gives 0 here, including a short read or a file smaller than one
    // token, so those cases are not logged as device refusals either.
    if (Graphics_D3D9_ShaderCode_Find(name, &tokens) != 0) return 0;
    // Both a success code and a non-null object are required; otherwise the table slot is reset to
    // null so that no later release or draw sees a half-written pointer.
    if (CreateShader(tokens, shader) >= 0 && *shader != nullptr) return 1;
    *shader = nullptr;
    return -1;
}

// A shader that is not made is a failure of the set: a draw never binds a
// missing shader, the stage path draws instead. Only a device refusal is
// logged; a file the archive does not hold is not a device failure.
template <typename SHADER>
bool MakeOrFail(const char* name, SHADER** shader, const char16_t* failure) {
    const int made = CreateNamed(name, shader);
    if (made == 1) return true;
    if (made < 0) Log_AddTextUTF16(failure);
    // The flag is only ever cleared here, so one failure decides the whole set. Shaders made
    // before it stay in their slots until Graphics_D3D9_BaseShaders_Release.
    GraphicsState.ShadersUsable = 0;
    return false;
}

bool CreateDrawShaders() {
    if (!MakeOrFail(SHADER_D3D9_VERTEX_FILE, &D3D9Shaders.Vertex2D,
                    u"２Ｄ描画用基本頂点シェーダーオブジェクトの作成に失敗しました\n"))
        return false;
    const char16_t* failure = u"基本シェーダーオブジェクトの作成に失敗しました\n";
    // One buffer serves both loops, so the textured template must be at least as long as the
    // untextured one. The name functions get no size and rely on this.
    char name[sizeof SHADER_D3D9_TEXTURED_TEMPLATE];
    for (int type = 0; type < D3D9_SHADER_TYPES; ++type)
        for (int variant = 0; variant < SHADER_D3D9_VARIANT_COUNT; ++variant) {
            Graphics_D3D9_UntexturedShaderName(type, variant, name);
            if (!MakeOrFail(name, &D3D9Shaders.Untextured[type][variant], failure)) return false;
        }
    for (int blend = 0; blend < SHADER_D3D9_TEXTURED_BLEND_COUNT; ++blend)
        for (int type = 0; type < D3D9_SHADER_TYPES; ++type)
            for (int colour = 0; colour < 2; ++colour)
                for (int alpha = 0; alpha < 2; ++alpha)
                    for (int variant = 0; variant < SHADER_D3D9_VARIANT_COUNT; ++variant) {
                        // The loop order matches the index order of the Textured table, and the
                        // same five values pick both file name and slot. A name built from one
                        // combination therefore cannot land in the slot of another.
                        Graphics_D3D9_TexturedShaderName(blend, type, colour, alpha, variant, name);
                        D3D9_PIXEL_SHADER** shader = &D3D9Shaders.Textured[blend][type][colour][alpha][variant];
                        if (!MakeOrFail(name, shader, failure)) return false;
                    }
    return true;
}

bool CreateMaskShaders() {
    const char16_t* failure = u"マスク処理用シェーダーオブジェクトの作成に失敗しました\n";
    if (!MakeOrFail(SHADER_D3D9_MASK_FILE, &D3D9Shaders.Mask, failure)) return false;
    // Sized by the inverted template, which must be no shorter than the plain one because both
    // kinds of name are written here.
    char name[sizeof SHADER_D3D9_INVERTED_MASK_CHANNEL_TEMPLATE];
    for (int channel = 0; channel < SHADER_MASK_CHANNEL_COUNT; ++channel)
        for (int reverse = 0; reverse < 2; ++reverse) {
            Graphics_D3D9_MaskShaderName(channel, reverse, name);
            if (!MakeOrFail(name, &D3D9Shaders.MaskChannel[channel][reverse], failure)) return false;
        }
    return true;
}

// Vertex and pixel stages must both reach the required version; a device that is strong in only
// one of them is treated as having no shaders.
bool DeviceHasShaders() {
    const uint32_t vs = D3D9Objects.Caps.VertexShaderVersion & D3D9_SHADER_VERSION_MASK;
    const uint32_t ps = D3D9Objects.Caps.PixelShaderVersion & D3D9_SHADER_VERSION_MASK;
    return (vs >= D3D9_SHADER_3 && ps >= D3D9_SHADER_3) || (vs >= D3D9_SHADER_2 && ps >= D3D9_SHADER_2);
}

// The registers every shader may read: vertex c0 and pixel c0 hold the
// constants 0, 0.5, 1 and 2.
void WriteDefaultConstants() {
    static constexpr float VERTEX[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    static constexpr float PIXEL[4] = {0.0f, 0.5f, 1.0f, 2.0f};
    // This writes to the library area of the constant store. When the draw path is created, the
    // later mirror reapply sends the whole store to the device.
    Graphics_D3D9_ShaderConstants_Set(&D3D9Constants, D3D9_CONST_VERTEX_FLOAT, D3D9_CONST_AREA_LIBRARY, 0, VERTEX,
                                      1, 1);
    Graphics_D3D9_ShaderConstants_Set(&D3D9Constants, D3D9_CONST_PIXEL_FLOAT, D3D9_CONST_AREA_LIBRARY, 0, PIXEL, 1,
                                      1);
}

// Walks a table as one flat run of pointers. Callers with multi-dimensional tables pass the first
// innermost slot and the total slot count, which works because nested arrays are contiguous.
template <typename OBJECT>
void ReleaseAll(OBJECT** objects, size_t count) {
    for (size_t i = 0; i < count; ++i) D3D9Api_ReleaseObject(&objects[i]);
}

}  // namespace

// ---------------------------------------------------------------------------
// File names.

void Graphics_D3D9_UntexturedShaderName(int type, int variant, char* name) {
    // The template is copied with its terminator, then single characters are overwritten in place.
    // Each number must be 0 to 9, since it is added to '0': 3 becomes '3', but 10 would become
    // ':'.
    std::memcpy(name, SHADER_D3D9_UNTEXTURED_TEMPLATE, sizeof SHADER_D3D9_UNTEXTURED_TEMPLATE);
    name[SHADER_D3D9_UNTEXTURED_TYPE_DIGIT] = char('0' + type);
    name[SHADER_D3D9_UNTEXTURED_VARIANT_DIGIT] = char('0' + variant);
}

void Graphics_D3D9_TexturedShaderName(int blend, int type, int ignoreColour, int ignoreAlpha, int variant,
                                      char* name) {
    // The buffer must hold the full template including its terminator. All five values follow the
    // one-digit rule, and the two ignore flags are expected as 0 or 1.
    std::memcpy(name, SHADER_D3D9_TEXTURED_TEMPLATE, sizeof SHADER_D3D9_TEXTURED_TEMPLATE);
    name[SHADER_D3D9_TEXTURED_BLEND_DIGIT] = char('0' + blend);
    name[SHADER_D3D9_TEXTURED_TYPE_DIGIT] = char('0' + type);
    name[SHADER_D3D9_TEXTURED_IGNORE_COLOUR_DIGIT] = char('0' + ignoreColour);
    name[SHADER_D3D9_TEXTURED_IGNORE_ALPHA_DIGIT] = char('0' + ignoreAlpha);
    name[SHADER_D3D9_TEXTURED_VARIANT_DIGIT] = char('0' + variant);
}

void Graphics_D3D9_MaskShaderName(int channel, int reverse, char* name) {
    const char* pattern = reverse ? SHADER_D3D9_INVERTED_MASK_CHANNEL_TEMPLATE : SHADER_D3D9_MASK_CHANNEL_TEMPLATE;
    // The pattern is a pointer chosen at run time, so its length is measured instead of taken with
    // sizeof; the extra byte copies the terminator. Both templates must keep the channel letter at
    // the same position. The channel is not range-checked.
    std::memcpy(name, pattern, std::strlen(pattern) + 1);
    name[SHADER_D3D9_MASK_CHANNEL_LETTER] = SHADER_MASK_CHANNEL_LETTERS[channel];
}

// ---------------------------------------------------------------------------
// The archive.

int Graphics_D3D9_ShaderCode_Unpack() {
    // A repeated call succeeds at once, which is what lets base shaders be created again after a
    // device restore without unpacking.
    if (CodeImage != nullptr) return 1;
    const D3D9_API* api = D3D9Api_Get();
    const char* text = api != nullptr && api->BaseShaderCode != nullptr ? api->BaseShaderCode() : nullptr;
    CodeImage = Hardware_UnpackShaderText(
        text,
        [](uint8_t* image, size_t bytes, void*) {
            // The record is cleared before opening so that nothing from an earlier archive remains
            // in it. The callback reports success only if the unpacked image opens as an archive.
            Archive_ClearRecord(&CodeArchive);
            return Archive_OpenFromMemory(&CodeArchive, image, bytes, 0, 0, nullptr, nullptr) >= 0;
        },
        nullptr);
    return CodeImage != nullptr ? 1 : 0;
}

int Graphics_D3D9_ShaderCode_Free() {
    if (CodeImage == nullptr) return 0;
    // The archive is closed before its memory is freed because it was opened over that image.
    // Clearing the pointer afterwards makes a second call harmless and lets a later unpack start
    // afresh.
    Archive_CloseAndClear(&CodeArchive);
    Memory_Free(CodeImage);
    CodeImage = nullptr;
    return 0;
}

// The code is copied out: the archive keeps its files unaligned, the device
// reads whole tokens.
int Graphics_D3D9_ShaderCode_Find(const char* name, std::vector<uint32_t>* tokens) {
    if (CodeImage == nullptr) return -1;
    ARCHIVE_STREAM stream;
    if (ArchiveStream_Initialize(&stream, &CodeArchive, name, 0) != 0) return -1;
    const size_t bytes = size_t(stream.File.DataSize);
    // Rounds up to whole tokens and fills with zero, so a partial last token has defined bytes.
    // With 4-byte tokens, a 10-byte file gives (10 + 3) / 4 = 3 tokens.
    tokens->assign((bytes + D3D9_SHADER_TOKEN_BYTES - 1) / D3D9_SHADER_TOKEN_BYTES, 0);
    const size_t read = ArchiveStream_Read(&stream, tokens->data(), bytes);
    ArchiveStream_Terminate(&stream);
    // A short read or a file under one token counts as not found. The vector has already been
    // resized by then, so callers must use it only when 0 is returned.
    return read == bytes && bytes >= D3D9_SHADER_TOKEN_BYTES ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Base shaders.

int Graphics_D3D9_BaseShaders_Create() {
    // Releasing first lets this be called again without leaking the previous set. The function
    // returns 1 in every case; callers learn whether shaders can be used from
    // GraphicsState.ShadersUsable.
    Graphics_D3D9_BaseShaders_Release();
    GraphicsState.ShadersUsable = 0;
    if (D3D9_Device() != nullptr && DeviceHasShaders()) {
        // Set before any shader is made, because MakeOrFail only clears it. Setting it afterwards
        // would hide a failure.
        GraphicsState.ShadersUsable = 1;
        if (Graphics_D3D9_ShaderCode_Unpack() != 1) {
            Log_AddTextUTF16(u"シェーダーコードを展開するメモリ領域の確保に失敗しました\n");
            GraphicsState.ShadersUsable = 0;
        } else if (CreateDrawShaders()) {
            // The result can be ignored: a mask shader that fails has already cleared
            // ShadersUsable, so it turns off the draw shaders as well.
            CreateMaskShaders();
        }
    }
    Log_AddTextUTF16(GraphicsState.ShadersUsable ? u"プログラマブルシェーダーを使用します\n"
                                                 : u"プログラマブルシェーダーを使用しません\n");
    WriteDefaultConstants();
    return 1;
}

int Graphics_D3D9_BaseShaders_Release() {
    // Both stages are unbound through the state cache before the objects go, so neither the cache
    // nor the device still refers to a released shader.
    Graphics_D3D9_StateCache_SetVertexShader(nullptr);
    Graphics_D3D9_StateCache_SetPixelShader(nullptr);
    D3D9Api_ReleaseObject(&D3D9Shaders.Vertex2D);
    // The total size divided by the pointer size counts the slots over all dimensions, so the call
    // stays right if a dimension changes.
    ReleaseAll(&D3D9Shaders.Untextured[0][0], sizeof D3D9Shaders.Untextured / sizeof(D3D9_PIXEL_SHADER*));
    ReleaseAll(&D3D9Shaders.Textured[0][0][0][0][0], sizeof D3D9Shaders.Textured / sizeof(D3D9_PIXEL_SHADER*));
    D3D9Api_ReleaseObject(&D3D9Shaders.Mask);
    ReleaseAll(&D3D9Shaders.MaskChannel[0][0], sizeof D3D9Shaders.MaskChannel / sizeof(D3D9_PIXEL_SHADER*));
    Graphics_D3D9_ModelShaders_Release();
    // No shader is left: a renderer started after this device (software, or
    // a device without shaders) must not take the shader paths of draws and
    // filters.
    GraphicsState.ShadersUsable = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Vertex declarations.

int Graphics_D3D9_Declaration2DElements(int index, D3D9_VERTEX_ELEMENT* elements) {
    if (index < 0 || index >= D3D9_DECLARATIONS_2D) return -1;
    const int count = CopyElements(DECLARATIONS_2D[index], elements);
    // The array needs room for one entry more than the layout: the eight-set format has 10
    // elements, so 11 entries are written and 11 is returned. On a bad index nothing is written.
    elements[count] = EndElement();
    return count + 1;
}

// The coordinates argument is a count of sets, not an index, and 0 is valid. A bad argument
// returns -1 and leaves the array untouched.
int Graphics_D3D9_ModelDeclarationElements(int tangent, int skinning, int coordinates,
                                           D3D9_VERTEX_ELEMENT* elements) {
    if (tangent < 0 || tangent >= D3D9_MODEL_TANGENT_KINDS || skinning < 0 ||
        skinning >= D3D9_MODEL_SKINNING_KINDS || coordinates < 0 || coordinates >= D3D9_MODEL_COORDINATE_SETS)
        return -1;
    int count = CopyElements(MODEL_BASES[tangent][skinning], elements);
    for (int i = 0; i < coordinates; ++i) {
        // Sets follow the base layout back to back. For a four-bone vertex without tangents, sets
        // 0, 1 and 2 start at 52, 68 and 84.
        const uint16_t offset = uint16_t(MODEL_BASE_BYTES[tangent][skinning] + MODEL_COORDINATE_BYTES * i);
        elements[count++] = Element({offset, F4, TEXCOORD, uint8_t(i)});
    }
    elements[count] = EndElement();
    return count + 1;
}

namespace {

// Returns 0 or -1 so that results can be combined with a bitwise OR. On failure the slot is left
// null.
int CreateDeclaration(const D3D9_VERTEX_ELEMENT* elements, D3D9_VERTEX_DECLARATION** declaration) {
    if (D3D9Api_Get()->CreateVertexDeclaration(D3D9_Device(), elements, declaration) >= 0 && *declaration != nullptr)
        return 0;
    *declaration = nullptr;
    return -1;
}

}  // namespace

int Graphics_D3D9_CreateVertexDeclarations() {
    Graphics_D3D9_ReleaseVertexDeclarations();
    if (D3D9_Device() == nullptr) return -1;
    int result = 0;
    // Reused for each declaration, so it must hold the longest one: 10 base elements for the
    // tangent eight-bone layout, plus its coordinate sets and the end marker.
    D3D9_VERTEX_ELEMENT elements[D3D9_DECLARATION_ELEMENTS];
    for (int t = 0; t < D3D9_MODEL_TANGENT_KINDS; ++t)
        for (int s = 0; s < D3D9_MODEL_SKINNING_KINDS; ++s)
            for (int k = 0; k < D3D9_MODEL_COORDINATE_SETS; ++k) {
                Graphics_D3D9_ModelDeclarationElements(t, s, k, elements);
                // One failure makes the combined result -1 and later successes cannot undo it,
                // since -1 | 0 is still -1. The loops carry on, so the other declarations are
                // still made.
                result |= CreateDeclaration(elements, &D3D9Shaders.ModelDeclarations[t][s][k]);
            }
    for (int i = 0; i < D3D9_DECLARATIONS_2D; ++i) {
        Graphics_D3D9_Declaration2DElements(i, elements);
        result |= CreateDeclaration(elements, &D3D9Shaders.Declarations2D[i]);
    }
    return result;
}

int Graphics_D3D9_ReleaseVertexDeclarations() {
    // The device keeps the declaration in force: it goes back to the 2D
    // vertex format first.
    if (D3D9State.VertexDeclaration != nullptr) Graphics_D3D9_StateCache_SetFvf(D9FVF_XYZRHW_DIFFUSE_TEX1);
    ReleaseAll(&D3D9Shaders.ModelDeclarations[0][0][0],
               sizeof D3D9Shaders.ModelDeclarations / sizeof(D3D9_VERTEX_DECLARATION*));
    ReleaseAll(D3D9Shaders.Declarations2D, D3D9_DECLARATIONS_2D);
    return 0;
}

// ---------------------------------------------------------------------------
// The draw path of a device.

int Graphics_D3D9_CreateDrawPath(int keepConstants) {
    // With keepConstants set, the values already in the store survive and are sent to the new
    // device. Otherwise the store starts afresh with only the library area active; this must come
    // before the base shaders, whose creation writes the default constants into it.
    if (!keepConstants) {
        Graphics_D3D9_ShaderConstants_Init(&D3D9Constants);
        Graphics_D3D9_ShaderConstants_SetActiveAreas(&D3D9Constants, 1 << D3D9_CONST_AREA_LIBRARY);
    }
    Graphics_D3D9_BaseShaders_Create();
    Graphics_D3D9_CreateVertexDeclarations();
    // A new device's registers are not the store's: it gets them all, the
    // ones never written (zero) included.
    Graphics_D3D9_ShaderConstants_ReapplyMirror(&D3D9Constants);
    // Returned even if shaders or declarations failed. Shader trouble shows in
    // GraphicsState.ShadersUsable, and a declaration that failed is a null slot in its table.
    return 0;
}

int Graphics_D3D9_ReleaseDrawPath() {
    // Needs the device still alive, since declarations and shaders are its objects. The unpacked
    // archive stays, so a following create can reuse it.
    Graphics_D3D9_ReleaseVertexDeclarations();
    Graphics_D3D9_BaseShaders_Release();
    return 0;
}

}  // namespace Tovix

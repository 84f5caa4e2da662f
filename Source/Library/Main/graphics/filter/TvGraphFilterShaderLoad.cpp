// The filter shaders of both Direct3D back ends: each back end's archive of
// named programs and its per-channel select set, unpacked from the build's
// packed text on first use, and the shader handle cache that passes fill by
// file name.
#include <cstring>

#include "TvArchive.h"
#include "TvChar.h"
#include "TvGraphFilterHwPass.h"
#include "TvGraphicsBackend.h"
#include "TvGraphicsHardware.h"
#include "TvHandle.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvPlatform.h"
#include "TvShaderArchive.h"

namespace Tovix {

namespace {

// Both back ends' select sets keep their size table in the first 1024 bytes:
// one 16-bit size per program.
static_assert(SHADER_MIX_ENTRY_COUNT * 2 == SHADER_D3D9_MIX_TABLE_BYTES);

// One back end's unpacked programs. The archive is searched by file name and the select set by
// number; they open independently, so each has its own ready flag and image. The set owns both
// images.
struct FILTER_SHADER_SET {
    int32_t Ready;
    uint8_t* Image;
    ARCHIVE Archive;
    int32_t SelectReady;
    uint8_t* SelectImage;
    const uint8_t* SelectCode[SHADER_MIX_ENTRY_COUNT];
    uint32_t SelectBytes[SHADER_MIX_ENTRY_COUNT];
};

FILTER_SHADER_SET D3D9Set, D3D11Set;
FILTER_SHADER_CODE_SOURCE CodeSource = GraphicsPlatform_FilterShaderCode;

FILTER_SHADER_SET* SetOf(int api) {
    if (api == GRAPHICS_API_D3D9) return &D3D9Set;
    if (api == GRAPHICS_API_D3D11) return &D3D11Set;
    return nullptr;
}

// Unpacks once: the ready flag ends later calls early, while a failed try leaves it 0 and the next
// call starts over.
bool OpenArchive(int api, FILTER_SHADER_SET* set) {
    if (set->Ready) return true;
    const char* text = CodeSource != nullptr ? CodeSource(api, FILTER_SHADER_CODE_ARCHIVE) : nullptr;
    set->Image = Hardware_UnpackShaderText(
        text,
        [](uint8_t* image, size_t bytes, void* context) {
            ARCHIVE* archive = &static_cast<FILTER_SHADER_SET*>(context)->Archive;
            Archive_ClearRecord(archive);
            return Archive_OpenFromMemory(archive, image, bytes, 0, 0, nullptr, nullptr) >= 0;
        },
        set);
    set->Ready = set->Image != nullptr ? 1 : 0;
    return set->Ready != 0;
}

// Every program of the select set has code.
bool OpenSelectSet(int api, FILTER_SHADER_SET* set) {
    if (set->SelectReady) return true;
    const char* text = CodeSource != nullptr ? CodeSource(api, FILTER_SHADER_CODE_SELECT) : nullptr;
    set->SelectImage = Hardware_UnpackShaderText(
        text,
        [](uint8_t* image, size_t bytes, void* context) {
            auto* s = static_cast<FILTER_SHADER_SET*>(context);
            return Hardware_IndexFullShaderEntries(image, bytes, SHADER_MIX_ENTRY_COUNT, s->SelectCode,
                                                   s->SelectBytes);
        },
        set);
    set->SelectReady = set->SelectImage != nullptr ? 1 : 0;
    return set->SelectReady != 0;
}

// The archive is closed first because it was opened over the image that is freed after it.
// Clearing the whole record drops both ready flags, so the next request unpacks again.
void CloseSet(FILTER_SHADER_SET* set) {
    if (set->Ready) Archive_Close(&set->Archive);
    Memory_Free(set->Image);
    Memory_Free(set->SelectImage);
    *set = FILTER_SHADER_SET{};
}

// Serves pixel shaders only; another kind fails before the archive is opened.
int LoadByName(int api, const char* fileName, int kind) {
    FILTER_SHADER_SET* set = SetOf(api);
    if (set == nullptr || kind != GRAPHICS_SHADER_PIXEL || !OpenArchive(api, set)) return -1;
    int64_t position = 0, bytes = 0;
    if (Archive_GetFileInfo(&set->Archive, CHAR_CODE_ASCII, fileName, &position, &bytes) < 0) return -1;
    // The entry must lie wholly inside the unpacked image, since the shader is created straight
    // from that memory. An empty entry is refused too.
    if (position < 0 || bytes <= 0 || uint64_t(position + bytes) > set->Archive.ImageSize) return -1;
    return Graphics_Shader_CreateHandleFromMemory(kind, set->Image + position, int(bytes), 0, 0, nullptr);
}

void LogFailure(const char16_t* format, const char* fileName) {
    // File names are plain ASCII: each byte is its UTF-16 unit.
    char16_t wide[FILTER_SHADER_NAME_BYTES] = {};
    // Stops one unit short of the buffer, so the zero from the initialiser ends the text even when
    // the name is cut.
    for (int i = 0; fileName != nullptr && i + 1 < FILTER_SHADER_NAME_BYTES && fileName[i] != 0; ++i)
        wide[i] = char16_t(uint8_t(fileName[i]));
    Log_AddFormatUTF16(format, wide);
}

// The cache entry filled by `load`; deleting the handle resets the entry.
int Cached(int index, int handle) {
    // A reference, because its address is handed to the handle below; a local copy would not be
    // reset on deletion.
    int32_t& entry = FilterShaderCache.Shaders[index];
    entry = handle < 0 ? -1 : handle;
    if (handle >= 0) Handle_SetLostFlagPointer(handle, &entry);
    return entry;
}

// The number is the one Filter_RgbaMixPrecompiledNumber gives; the range check keeps it inside the
// code and size tables.
int SelectShader(int api, int number) {
    FILTER_SHADER_SET* set = SetOf(api);
    if (set == nullptr || number < 0 || number >= SHADER_MIX_ENTRY_COUNT || !OpenSelectSet(api, set)) return -1;
    return Graphics_Shader_LoadFromMemory(set->SelectCode[number], int(set->SelectBytes[number]));
}

}  // namespace

// The sets unpacked from the old source are released before the switch, so the next load reads the
// new one. Handles already in the shader cache are not touched here. Returns the former source so
// that a caller can put it back.
FILTER_SHADER_CODE_SOURCE Filter_SetShaderCodeSource(FILTER_SHADER_CODE_SOURCE source) {
    const FILTER_SHADER_CODE_SOURCE kept = CodeSource;
    Filter_ReleaseShaderArchives();
    CodeSource = source;
    return kept;
}

int Filter_ShaderArchiveReady(int api) {
    FILTER_SHADER_SET* set = SetOf(api);
    return set != nullptr && OpenArchive(api, set) ? 1 : 0;
}

void Filter_ReleaseShaderArchives() {
    CloseSet(&D3D9Set);
    CloseSet(&D3D11Set);
}

int Filter_D3D9_LoadShader(const char* fileName, int kind) { return LoadByName(GRAPHICS_API_D3D9, fileName, kind); }

int Filter_D3D11_LoadShader(const char* fileName, int kind) {
    return LoadByName(GRAPHICS_API_D3D11, fileName, kind);
}

// Family and variant give a cache entry; a live handle there is reused, otherwise the shader is
// loaded and stored. Returns -1 when there is no such shader or it could not be made.
int Filter_PassShader(int api, const FILTER_PASS_DESC* pass) {
    const int family = pass->Mix != nullptr ? pass->Mix->Family : pass->Family;
    const int variant = pass->Mix != nullptr ? pass->Mix->Variant : pass->Variant;
    const int index = Filter_ShaderCacheIndex(family, variant);
    if (index < 0) return -1;
    const int32_t cached = FilterShaderCache.Shaders[index];
    // A stored number does not prove that the shader still exists, so the handle is looked up
    // before it is reused.
    if (cached >= 0 && Graphics_GetShaderEntry(cached, nullptr) != nullptr) return cached;
    // These programs have no file name; the variant itself is their number in the select set.
    if (family == FILTER_SHADER_RGBA_MIX_PRECOMPILED) {
        const int handle = Cached(index, SelectShader(api, variant));
        if (handle < 0) Log_AddTextUTF16(u"RGBAMixS フィルター用シェーダーの作成に失敗しました\n");
        return handle;
    }
    char name[FILTER_SHADER_NAME_BYTES];
    if (pass->Mix != nullptr && pass->Mix->Kind == FILTER_RGBA_MIX_NAMED_SHADER) {
        // Filter_ChooseRgbaMixShader has already written this name into the choice.
        std::memcpy(name, pass->Mix->Name, sizeof name);
    } else if (Filter_ShaderFileName(api, family, variant, name, int(sizeof name)) != 0) {
        return -1;
    }
    // A failure stores -1, so the next pass with this shader tries the load again and logs again.
    const int handle = Cached(index, LoadByName(api, name, GRAPHICS_SHADER_PIXEL));
    if (handle < 0) {
        const bool named = pass->Mix != nullptr && pass->Mix->Kind == FILTER_RGBA_MIX_NAMED_SHADER;
        LogFailure(named ? u"RGBAMixS フィルター用シェーダーの作成に失敗しました %s\n"
                         : u"フィルター用シェーダーの作成に失敗しました %s\n",
                   name);
    }
    return handle;
}

}  // namespace Tovix

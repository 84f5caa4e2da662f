// The unpacking of the built-in shader code every device set (base, 3D,
// model, filter) arrives in: packed text made by the build, unpacked once
// on first use and indexed as a size table or opened as an archive.
#include "TvGraphicsHardware.h"

#include "TvArchive.h"
#include "TvMemory.h"

namespace Tovix {

namespace {

constexpr int SIZE_ENTRY_BYTES = 2;

}  // namespace

uint8_t* Hardware_UnpackShaderText(const char* text, HARDWARE_SHADER_IMAGE_CHECK accept, void* context) {
    if (text == nullptr) return nullptr;
    size_t bytes = 0;
    uint8_t* image = Archive_UnpackBuiltInText(text, &bytes);
    if (image != nullptr && accept(image, bytes, context)) return image;
    Memory_Free(image);
    return nullptr;
}

bool Hardware_IndexShaderEntries(const uint8_t* image, size_t bytes, int count, const uint8_t** code,
                                 uint32_t* codeBytes) {
    const size_t tableBytes = size_t(count) * SIZE_ENTRY_BYTES;
    if (bytes < tableBytes) return false;
    size_t at = tableBytes;
    for (int i = 0; i < count; ++i) {
        const uint32_t size = uint32_t(image[i * SIZE_ENTRY_BYTES]) | uint32_t(image[i * SIZE_ENTRY_BYTES + 1]) << 8;
        if (size > bytes - at) return false;
        code[i] = size != 0 ? image + at : nullptr;
        codeBytes[i] = size;
        at += size;
    }
    return at == bytes;
}

bool Hardware_IndexFullShaderEntries(const uint8_t* image, size_t bytes, int count, const uint8_t** code,
                                     uint32_t* codeBytes) {
    if (!Hardware_IndexShaderEntries(image, bytes, count, code, codeBytes)) return false;
    for (int i = 0; i < count; ++i)
        if (codeBytes[i] == 0) return false;
    return true;
}

}  // namespace Tovix

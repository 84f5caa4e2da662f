// The headless image back end: no platform decoder and no bitmap layer, so
// the loader chain ends at the library's own loaders and the BMP variants
// that need the platform's drawing are refused.
#include <cstdio>
#include <string>

#include "../TvBaseImage.h"
#include "../TvChar.h"
#include "../TvPlatform.h"

namespace Tovix {

int ImagePlatform_CreateDecoderFactory() { return -1; }
void ImagePlatform_ReleaseDecoderFactory() {}

const IMAGE_LOADER* ImagePlatform_GetLoaders(int* count) {
    *count = 0;
    return nullptr;
}

int ImagePlatform_DibTo24Bit(const DIB_INFO*, const void*, int, int, void** pixels, int* pitch) {
    *pixels = nullptr;
    *pitch = 0;
    return IMAGE_PLATFORM_UNSUPPORTED;
}

void* ImagePlatform_CreateDibSection(const DIB_INFO*, const DIB_INFO*, const void*, int, int* result) {
    *result = IMAGE_PLATFORM_UNSUPPORTED;
    return nullptr;
}

namespace {

std::string Utf8Path(const char16_t* path) {
    char buffer[4096];
    if (String_Convert(path, -1, CHAR_CODE_UTF16LE, buffer, sizeof buffer, CHAR_CODE_UTF8) < 0) return {};
    return buffer;
}

}  // namespace

int ImagePlatform_ReplaceFile(const char16_t* from, const char16_t* to) {
    const std::string source = Utf8Path(from), target = Utf8Path(to);
    if (source.empty() || target.empty()) return -1;
    return std::rename(source.c_str(), target.c_str()) == 0 ? 0 : -1;
}

}  // namespace Tovix

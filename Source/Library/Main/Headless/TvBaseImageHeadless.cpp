// The headless image back end: no platform decoder and no bitmap layer, so
// the loader chain ends at the library's own loaders and the BMP variants
// that need the platform's drawing are refused.
#include "TvBaseImage.h"
#include "TvPlatform.h"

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

}  // namespace Tovix

// Arbitrary bytes through the load entry from memory: the whole chain, in
// which JPEG, TIFF and what the own PNG decoder leaves go to the codec
// libraries; the first byte picks a post-processing.
#include "FuzzImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Tovix;
    if (size < 1) return 0;
    IMAGE_LOAD_PARAMS params;
    ImageLoadParams_InitFromDefaults(&params, (data[0] & 1) != 0);
    params.Premultiply = (data[0] & 2) != 0;
    params.DecodeBlocks = (data[0] & 4) != 0;
    params.UseTransparentColor = 1;
    BASEIMAGE image{};
    if (BaseImage_LoadFromFileOrMemory(&params, nullptr, data + 1, size - 1, 1, 0, (data[0] & 8) != 0, 0, &image,
                                       nullptr, nullptr) == 0)
        FuzzUseImage(&image);
    BaseImage_Release(&image);
    return 0;
}

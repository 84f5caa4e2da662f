// Arbitrary bytes through the BMP loader.
#include "FuzzImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzRunLoader(Tovix::BaseImage_LoadBmp, data, size);
    return 0;
}

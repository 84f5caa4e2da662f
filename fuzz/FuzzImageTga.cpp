// Arbitrary bytes through the TGA loader.
#include "FuzzImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzRunLoader(Tovix::BaseImage_LoadTga, data, size);
    return 0;
}

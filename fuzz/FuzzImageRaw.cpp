// Arbitrary bytes as the library's own "BGRA" and "DBIM" images.
#include "FuzzImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzRunLoader(Tovix::BaseImage_LoadRawBgra, data, size);
    FuzzRunLoader(Tovix::BaseImage_LoadDbim, data, size);
    return 0;
}

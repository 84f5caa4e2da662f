// Arbitrary bytes through the library's own PNG decoder.
#include "FuzzImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzRunLoader(Tovix::BaseImage_LoadPngDirect, data, size);
    return 0;
}

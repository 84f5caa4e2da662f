// Arbitrary bytes through the DDS loader, then block decoding, mirroring and conversion.
#include "FuzzImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzRunLoader(Tovix::BaseImage_LoadDds, data, size);
    return 0;
}

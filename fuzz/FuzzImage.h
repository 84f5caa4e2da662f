// What every image fuzz target does with an image a loader accepted: every
// byte the record claims is read (the sanitizers check it lies in the
// buffer), block data is decoded, the image mirrored and converted.
#pragma once
#include <cstddef>
#include <cstdint>

#include "TvBaseImage.h"
#include "TvFile.h"

inline void FuzzUseImage(Tovix::BASEIMAGE* image) {
    using namespace Tovix;
    if (image->Pixels == nullptr) return;
    const int64_t bytes = BaseImage_WholeDataSize(image);
    volatile uint8_t sum = 0;
    for (int64_t i = 0; i < bytes; ++i) sum = sum + static_cast<const uint8_t*>(image->Pixels)[i];
    if (BaseImage_DecodeToPlain(image, 1) != 0) return;
    BaseImage_FlipHorizontal(image);
    BASEIMAGE argb{};
    if (int64_t(image->Width) * image->Height <= (1 << 20) && BaseImage_CreateArgb8(image->Width, image->Height, &argb) == 0)
        BaseImage_BlitWhole(0, 0, image, &argb);
    BaseImage_Release(&argb);
}

// One loader over the bytes as a memory stream; an accepted image is used
// and released.
inline void FuzzRunLoader(Tovix::IMAGE_LOADER loader, const uint8_t* data, size_t size, int formatOnly = 0) {
    using namespace Tovix;
    MEM_STREAM* memory = MemStream_Open(data, uint32_t(size));
    if (memory == nullptr) return;
    STREAM_DATA stream{*File_GetMemStreamOps(), memory};
    BASEIMAGE image{};
    if (loader(&stream, &image, formatOnly) == 0) FuzzUseImage(&image);
    BaseImage_Release(&image);
    MemStream_Close(memory);
}

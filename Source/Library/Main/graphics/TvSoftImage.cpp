// Soft images: CPU images behind handles, independent of the graphics device,
// so that they survive screen-mode changes and device resets.
#include "TvGraphics.h"
#include "TvLog.h"

namespace Tovix {

namespace {

// Keeps CPU-side images as records of a handle type, so callers hold an integer while the
// BASEIMAGE lives in the handle's record. The type has to be registered before the first create.
// Lookups go through SoftImageRecordOf, which turns a wrong handle into null, and deletion frees
// the pixels through the callback given at registration. At the end the images go first, then the
// type.
int SoftImageTypeInitialised = 0;

// Gives null for a negative handle or one of another type. Loading is finished before the record
// is fetched, so a caller does not get an image that is still being filled.
SOFTIMAGE_HANDLE* SoftImageRecordOf(int handle) {
    if (handle < 0 || Handle_GetType(handle) != HANDLE_TYPE_SOFTIMAGE) return nullptr;
    Handle_FinishASyncLoad(handle);
    return reinterpret_cast<SOFTIMAGE_HANDLE*>(Handle_GetInfo(handle));
}

}  // namespace

int SoftImage_OnDeleteHandle(HANDLE_HEADER* record) {
    BaseImage_Release(&reinterpret_cast<SOFTIMAGE_HANDLE*>(record)->Image);
    return 0;
}

int SoftImage_InitHandleType() {
    if (SoftImageTypeInitialised) return -1;
    Handle_InitializeType(HANDLE_TYPE_SOFTIMAGE, sizeof(SOFTIMAGE_HANDLE), SOFTIMAGE_MAX_HANDLES, nullptr,
                          SoftImage_OnDeleteHandle, nullptr, u"SoftImage");
    SoftImageTypeInitialised = 1;
    return 0;
}

int SoftImage_TerminateHandleType() {
    if (!SoftImageTypeInitialised) return -1;
    SoftImageTypeInitialised = 0;
    Handle_TerminateType(HANDLE_TYPE_SOFTIMAGE);
    return 0;
}

int SoftImage_CreateXRGB8(int width, int height) {
    const int handle = Handle_Add(HANDLE_TYPE_SOFTIMAGE, 0, -1);
    if (handle == -1) return -1;
    auto* record = reinterpret_cast<SOFTIMAGE_HANDLE*>(Handle_GetInfo(handle));
    // On failure the handle just added is deleted again, so a failed create leaves no handle
    // behind.
    if (record == nullptr || BaseImage_CreateXrgb8(width, height, &record->Image) != 0) {
        Handle_Delete(handle);
        return -1;
    }
    return handle;
}

int SoftImage_Delete(int handle) {
    if (SoftImageRecordOf(handle) == nullptr) return -1;
    return Handle_Delete(handle);
}

int SoftImage_DeleteAll() { return Handle_DeleteAllOfType(HANDLE_TYPE_SOFTIMAGE, nullptr); }

BASEIMAGE* SoftImage_GetImage(int handle) {
    SOFTIMAGE_HANDLE* record = SoftImageRecordOf(handle);
    return record != nullptr ? &record->Image : nullptr;
}

int SoftImage_CopyDrawScreenRect(int left, int top, int right, int bottom, int handle) {
    BASEIMAGE* image = SoftImage_GetImage(handle);
    if (image == nullptr) return -1;
    return Graphics_CopyDrawScreenToBaseImage(left, top, right, bottom, image);
}

// The library's steps: the type before graphics starts, the images and the
// type at the end.
int SoftImage_StartStep() { return SoftImage_InitHandleType(); }
// SoftImage_DeleteAll does not look at the flag itself, so the test here makes the step a plain 0
// when the type was not registered.
int SoftImage_EndImagesStep() { return SoftImageTypeInitialised ? SoftImage_DeleteAll() : 0; }
int SoftImage_EndTypeStep() { return SoftImage_TerminateHandleType(); }

}  // namespace Tovix

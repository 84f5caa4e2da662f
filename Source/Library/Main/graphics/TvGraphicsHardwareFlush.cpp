// A loader thread's batch flush, drawn by the main thread: the devices are
// made for one thread, and the loader waits until its flush has run.
#include "TvASyncLoad.h"
#include "TvGraphicsHardware.h"

namespace Tovix {

namespace {

struct POSTED_FLUSH {
    ASYNC_MAIN_REQUEST Header;
    int32_t Value;
};

}  // namespace

bool Hardware_FlushOnMainThread(int postFlag, HW_POSTED_FLUSH posted, int32_t value, int* result) {
    // The main thread itself would wait for its own queue: it flushes at once.
    if (postFlag == 0 || ASyncLoad_IsMainThread()) return false;
    POSTED_FLUSH request = {{posted, 0, 0}, value};
    *result = ASyncLoad_RequestMainThread(&request.Header);
    return true;
}

int32_t Hardware_PostedFlushValue(const ASYNC_MAIN_REQUEST* request) {
    return reinterpret_cast<const POSTED_FLUSH*>(request)->Value;
}

}  // namespace Tovix

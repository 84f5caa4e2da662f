// DirectDraw 7 for the vertical-blank waits of the software present and of
// Direct3D 9: the object is loaded by name, kept while the renderer runs, and
// used for nothing else.
#include <initguid.h>

#include "TvPlatform.h"
#include "TvWindow.h"
#include "TvWinAPI.h"

#include <ddraw.h>

namespace Tovix {

namespace {

struct DDRAW_STATE {
    IDirectDraw7* Object;
};
DDRAW_STATE DDraw;

// Any server that provides the class, in the process or out of it.
constexpr DWORD ANY_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

}  // namespace

// Made through COM (the library initialised it) and then initialised for
// the default display driver. Failure leaves no object: the present then
// does not wait.
int Graphics_DDraw_CreateObject() {
    if (DDraw.Object != nullptr) return VSYNC_MADE;
    WinAPI_EnsureLoaded();
    void* object = nullptr;
    if (WinAPI.CoCreateInstanceFunc == nullptr ||
        FAILED(WinAPI.CoCreateInstanceFunc(CLSID_DirectDraw7, nullptr, ANY_SERVER, IID_IDirectDraw7, &object)) ||
        object == nullptr) {
        return VSYNC_NOT_OBTAINED;
    }
    auto* directDraw = static_cast<IDirectDraw7*>(object);
    if (FAILED(directDraw->Initialize(nullptr))) {
        directDraw->Release();
        return VSYNC_NOT_INITIALISED;
    }
    DDraw.Object = directDraw;
    return VSYNC_MADE;
}

// The cooperative level ties the object to the main window, as the
// software present has it. A window that a Direct3D 9 device draws into is
// never tied: under Wine the tie gives the window a drawing context of
// DirectDraw's own. Tied before the device, every draw of the device then
// switched the window's pixel format back and forth, each switch repainting
// the window (2-3 frames a second); tied after it, the window showed none of
// the device's frames. The blank waits, the object's only use, need no
// cooperative level.
void Graphics_DDraw_TieToWindow() {
    if (DDraw.Object != nullptr)
        DDraw.Object->SetCooperativeLevel(static_cast<HWND>(Window_GetMainWindow()), DDSCL_NORMAL);
}

// Blocks until the next blank begins; the pacing around it is portable.
void Graphics_DDraw_WaitForVerticalBlank() {
    if (DDraw.Object != nullptr) DDraw.Object->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
}

void Graphics_DDraw_Release() {
    if (DDraw.Object != nullptr) DDraw.Object->Release();
    DDraw.Object = nullptr;
}

void* Graphics_DDraw_GetObject() { return DDraw.Object; }

}  // namespace Tovix

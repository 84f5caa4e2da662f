// DirectDraw 7 for the vertical-blank waits of the software present and of
// Direct3D 9: the object is loaded by name, kept while the renderer runs, and
// used for nothing else.
#include <initguid.h>

#include "TvWindow.h"
#include "TvWinAPI.h"

#include <ddraw.h>

namespace Tovix {

namespace {

using DIRECTDRAW_CREATE_EX = HRESULT(WINAPI*)(GUID* driver, LPVOID* object, REFIID interfaceId, IUnknown* outer);

struct DDRAW_STATE {
    HMODULE Library;
    IDirectDraw7* Object;
};
DDRAW_STATE DDraw;

}  // namespace

// Failure leaves no object: the present then does not wait.
int Graphics_DDraw_CreateObject() {
    if (DDraw.Object != nullptr) return 1;
    if (DDraw.Library == nullptr) DDraw.Library = LoadLibraryW(L"ddraw.dll");
    if (DDraw.Library == nullptr) return 0;
    auto create = reinterpret_cast<DIRECTDRAW_CREATE_EX>(
        reinterpret_cast<void*>(GetProcAddress(DDraw.Library, "DirectDrawCreateEx")));
    void* object = nullptr;
    if (create == nullptr || FAILED(create(nullptr, &object, IID_IDirectDraw7, nullptr)) || object == nullptr) {
        return 0;
    }
    DDraw.Object = static_cast<IDirectDraw7*>(object);
    return 1;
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

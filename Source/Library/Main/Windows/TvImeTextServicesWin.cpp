// The text services' part of the input method (Windows 7 and later): the
// thread manager started with UI elements enabled, and a sink that turns
// candidate-list elements into the library's candidate list.
#include "TvImeTextServicesWin.h"

#include <new>

#include "TvChar.h"
#include "TvInputString.h"
#include "TvWindow.h"
#include "TvInputWin.h"

namespace Tovix {

namespace {

// Ime_StartTextServices compares this with the kept system code and does nothing on a lower one.
constexpr int SYSTEM_CODE_WINDOWS_7 = 0x109;
constexpr DWORD D_TF_TMAE_UIELEMENTENABLEDONLY = 4;
constexpr GUID D_CLSID_TF_ThreadMgr = {0x529A9E6B, 0x6587, 0x4F23, {0xAB, 0x9E, 0x9C, 0x7D, 0x68, 0x3E, 0x3C, 0x50}};
constexpr GUID D_IID_ITfCandidateListUIElement = {
    0xEA1EA138, 0x19DF, 0x11D7, {0xA6, 0xD2, 0x00, 0x06, 0x5B, 0x84, 0x43, 0x5C}};

// Our own declaration of the candidate-list element, in the system's slot
// order (the compiler's headers do not declare it).
struct D_ITfCandidateListUIElement : ::ITfUIElement {
    virtual HRESULT STDMETHODCALLTYPE GetUpdatedFlags(DWORD* flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDocumentMgr(::IUnknown** manager) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCount(UINT* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSelection(UINT* index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetString(UINT index, BSTR* text) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPageIndex(UINT* index, UINT size, UINT* pages) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPageIndex(UINT* index, UINT pages) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPage(UINT* page) = 0;
};

// Manager doubles as the running mark: it is null before a start, after a failed one and after a
// stop. Manager and Sink each hold a reference that Ime_StopTextServices gives back, and Cookie is
// what UnadviseSink needs to find the sink's registration.
struct TEXT_SERVICES {
    ::ITfThreadMgrEx* Manager;
    TfClientId ClientId;
    TV_UIElementSink* Sink;
    DWORD Cookie;
    // Counts candidate-list elements alone; HandleElement leaves it untouched for other kinds of
    // element.
    int BegunElements;
};
TEXT_SERVICES TextServices;

template <typename T>
void ReleaseObject(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

void FreeText(BSTR text) {
    if (text != nullptr && WinAPI.SysFreeStringFunc != nullptr) WinAPI.SysFreeStringFunc(text);
}

// Reader handed to Ime_BuildCandidateList, with the element as its context. A null buffer asks for
// the full length; otherwise at most capacity units are copied and no terminator is added, so the
// returned length must be used. A failed or null string gives -1, which keeps it apart from an
// empty one at 0.
int ReadCandidate(void* context, int index, char16_t* buffer, int capacity) {
    auto* element = static_cast<D_ITfCandidateListUIElement*>(context);
    BSTR text = nullptr;
    if (FAILED(element->GetString(UINT(index), &text)) || text == nullptr) return -1;
    const auto* units = reinterpret_cast<const char16_t*>(text);
    int length = WideString_Length(units);
    if (buffer != nullptr) {
        // With 12 units and a capacity of 8, eight are copied and 8 is returned; a call with a
        // null buffer would have returned 12.
        if (length > capacity) length = capacity;
        for (int i = 0; i < length; ++i) buffer[i] = units[i];
    }
    FreeText(text);
    return length;
}

enum ELEMENT_EVENT { ELEMENT_BEGIN, ELEMENT_UPDATE, ELEMENT_END };

// Shared body of the sink's three callbacks. They receive just an id, so the element is fetched
// from the manager first; without a running manager or a known element the result is
// TSF_E_INVALIDARG and nothing changes.
HRESULT HandleElement(DWORD id, ELEMENT_EVENT event, WINBOOL* show) {
    ::ITfUIElementMgr* manager = nullptr;
    ::ITfUIElement* element = nullptr;
    if (TextServices.Manager != nullptr &&
        SUCCEEDED(TextServices.Manager->QueryInterface(__uuidof(::ITfUIElementMgr), reinterpret_cast<void**>(&manager))) &&
        manager != nullptr) {
        if (FAILED(manager->GetUIElement(id, &element))) element = nullptr;
    }
    ReleaseObject(manager);
    if (element == nullptr) return TSF_E_INVALIDARG;
    // Set before the kind of element is known, so the system is told not to draw any element found
    // here, candidate list or not.
    if (event == ELEMENT_BEGIN && show != nullptr) *show = FALSE;
    D_ITfCandidateListUIElement* list = nullptr;
    // The query serves as a type test; the pointer it yields is used for nothing but this branch
    // and must still be released.
    if (SUCCEEDED(element->QueryInterface(D_IID_ITfCandidateListUIElement, reinterpret_cast<void**>(&list))) &&
        list != nullptr) {
        if (event == ELEMENT_BEGIN) ++TextServices.BegunElements;
        if (event == ELEMENT_END) {
            // An end without a counted begin cannot push the count below zero. With two elements
            // begun, the first end leaves 1 and keeps the list, and the second reaches 0 and frees
            // it.
            if (TextServices.BegunElements > 0) --TextServices.BegunElements;
            if (TextServices.BegunElements == 0) Ime_FreeCandidateList();
        } else {
            Ime_ReadCandidatesTsf(element);
        }
        ReleaseObject(list);
    }
    ReleaseObject(element);
    return S_OK;
}

}  // namespace

HRESULT STDMETHODCALLTYPE TV_UIElementSink::QueryInterface(REFIID id, void** object) {
    if (object == nullptr) return TSF_E_INVALIDARG;
    if (IsEqualGUID(id, __uuidof(::IUnknown)) || IsEqualGUID(id, __uuidof(::ITfUIElementSink))) {
        *object = static_cast<D_ITfUIElementSink*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return TSF_E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE TV_UIElementSink::AddRef() { return ULONG(++References); }

ULONG STDMETHODCALLTYPE TV_UIElementSink::Release() {
    // The count is copied first because References no longer exists once the object has deleted
    // itself.
    const LONG left = --References;
    if (left == 0) delete this;
    return ULONG(left);
}

HRESULT STDMETHODCALLTYPE TV_UIElementSink::BeginUIElement(DWORD id, WINBOOL* show) {
    return HandleElement(id, ELEMENT_BEGIN, show);
}

HRESULT STDMETHODCALLTYPE TV_UIElementSink::UpdateUIElement(DWORD id) { return HandleElement(id, ELEMENT_UPDATE, nullptr); }

HRESULT STDMETHODCALLTYPE TV_UIElementSink::EndUIElement(DWORD id) { return HandleElement(id, ELEMENT_END, nullptr); }

void Ime_ReadCandidatesTsf(::ITfUIElement* element) {
    D_ITfCandidateListUIElement* list = nullptr;
    if (FAILED(element->QueryInterface(D_IID_ITfCandidateListUIElement, reinterpret_cast<void**>(&list))) ||
        list == nullptr) {
        return;
    }
    UINT count = 0, selection = 0;
    // If either call fails or there are no candidates, the builder still runs, with 0 and 0,
    // rather than being skipped.
    if (FAILED(list->GetSelection(&selection)) || FAILED(list->GetCount(&count)) || count == 0) {
        count = 0;
        selection = 0;
    }
    // UINT values above INT32_MAX would turn negative as int, so they are held at the limit. The
    // element travels as ReadCandidate's context and is therefore released after the builder
    // returns.
    Ime_BuildCandidateList(count > UINT(INT32_MAX) ? INT32_MAX : int(count),
                           selection > UINT(INT32_MAX) ? INT32_MAX : int(selection), ReadCandidate, list);
    list->Release();
}

int Ime_BegunCandidateElements() { return TextServices.BegunElements; }

void Ime_StartTextServices() {
    // A second start while running is a no-op, which keeps the first manager and sink from being
    // overwritten and leaked.
    if (TextServices.Manager != nullptr || WindowState.Kept.SystemCode < SYSTEM_CODE_WINDOWS_7) return;
    WinAPI_EnsureLoaded();
    if (WinAPI.CoCreateInstanceFunc == nullptr) return;
    ::ITfThreadMgrEx* manager = nullptr;
    if (FAILED(WinAPI.CoCreateInstanceFunc(D_CLSID_TF_ThreadMgr, nullptr, CLSCTX_INPROC_SERVER,
                                           __uuidof(::ITfThreadMgrEx), reinterpret_cast<void**>(&manager))) ||
        manager == nullptr) {
        return;
    }
    TfClientId clientId = 0;
    // Before this succeeds there is nothing to deactivate, so a failure here just releases the
    // manager; later failures must also call Deactivate.
    if (FAILED(manager->ActivateEx(&clientId, D_TF_TMAE_UIELEMENTENABLEDONLY))) {
        ReleaseObject(manager);
        return;
    }
    auto* sink = new (std::nothrow) TV_UIElementSink;
    ::ITfSource* source = nullptr;
    DWORD cookie = 0;
    // The tests run in order and stop at the first failure, so source may still be null in the
    // cleanup; ReleaseObject accepts that.
    if (sink == nullptr ||
        FAILED(manager->QueryInterface(__uuidof(::ITfSource), reinterpret_cast<void**>(&source))) || source == nullptr ||
        FAILED(source->AdviseSink(__uuidof(::ITfUIElementSink), static_cast<D_ITfUIElementSink*>(sink), &cookie))) {
        ReleaseObject(source);
        ReleaseObject(sink);
        manager->Deactivate();
        ReleaseObject(manager);
        return;
    }
    ReleaseObject(source);
    // The global is filled in one step after everything has succeeded, so a partly started state
    // is never visible through it.
    TextServices = TEXT_SERVICES{manager, clientId, sink, cookie, 0};
}

void Ime_StopTextServices() {
    if (TextServices.Manager == nullptr) return;
    if (TextServices.Sink != nullptr) {
        ::ITfSource* source = nullptr;
        if (SUCCEEDED(TextServices.Manager->QueryInterface(__uuidof(::ITfSource), reinterpret_cast<void**>(&source))) &&
            source != nullptr) {
            // The sink is withdrawn while the manager is still active, and our own references are
            // dropped afterwards.
            source->UnadviseSink(TextServices.Cookie);
        }
        ReleaseObject(source);
    }
    TextServices.Manager->Deactivate();
    ReleaseObject(TextServices.Manager);
    ReleaseObject(TextServices.Sink);
    TextServices = TEXT_SERVICES{};
}

int Ime_TextServicesRunning() { return TextServices.Manager != nullptr ? 1 : 0; }

}  // namespace Tovix

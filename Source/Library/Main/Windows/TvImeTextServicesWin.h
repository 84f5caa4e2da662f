// The text services' UI-element sink: the candidate lists of the input
// method reach the library through it, and the system shows no candidate
// window of its own. Windows builds only.
#pragma once
#include "TvWinAPI.h"

#include <msctf.h>

namespace Tovix {

using D_ITfUIElementSink = ::ITfUIElementSink;

constexpr HRESULT TSF_E_INVALIDARG = HRESULT(0x80070057);
constexpr HRESULT TSF_E_NOINTERFACE = HRESULT(0x80004002);

class TV_UIElementSink final : public D_ITfUIElementSink {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE BeginUIElement(DWORD id, WINBOOL* show) override;
    HRESULT STDMETHODCALLTYPE UpdateUIElement(DWORD id) override;
    HRESULT STDMETHODCALLTYPE EndUIElement(DWORD id) override;

private:
    LONG References = 1;
};

// The candidates of a candidate-list element become the candidate list;
// other elements change nothing.
void Ime_ReadCandidatesTsf(::ITfUIElement* element);
// Candidate elements begun and not yet ended.
int Ime_BegunCandidateElements();

}  // namespace Tovix

// Code-page tables from the system converter.
#include "TvPlatform.h"
#include "TvWinAPI.h"

namespace Tovix {

// Decodes single bytes when lead is 0, otherwise lead plus each trail byte: in code page 932, lead
// 0x82 gives units[0xA0] = 0x3042.
void CodePagePlatform_DecodeRow(int codePage, int lead, uint16_t units[256]) {
    WinAPI_EnsureLoaded();
    for (int i = 0; i < 256; ++i) {
        // Stays 0 when the converter is absent or rejects the bytes.
        units[i] = 0;
        if (WinAPI.MultiByteToWideCharFunc == nullptr) continue;
        const char text[3] = {char(lead != 0 ? lead : i), char(lead != 0 ? i : 0), 0};
        WCHAR wide[4] = {};
        if (WinAPI.MultiByteToWideCharFunc(UINT(codePage), MB_ERR_INVALID_CHARS, text, -1, wide, 4) > 0) {
            units[i] = uint16_t(wide[0]);
        }
    }
}

}  // namespace Tovix

#include "TvSystem.h"

#include "TvChar.h"

namespace Tovix {

SYSTEM_STATE SystemState;

void System_SetUseASyncLoadFlag(int flag) { SystemState.UseASyncLoad = flag; }
int System_GetUseASyncLoadFlag() { return SystemState.UseASyncLoad != 0 ? 1 : 0; }

void System_SetLastErrorText(int code, const char16_t* text) {
    SystemState.LastErrorCode = code;
    if (text == nullptr) {
        SystemState.LastErrorText[0] = 0;
        return;
    }
    WideString_CopySafe(SystemState.LastErrorText, LAST_ERROR_TEXT_BYTES, text);
}

}  // namespace Tovix

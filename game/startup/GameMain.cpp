#include "startup/GameMain.h"

#include "TvBase.h"
#include "TvChar.h"
#include "TvLog.h"
#include "TvSystem.h"
#include "TvThread.h"
#include "TvWindow.h"

using namespace Tovix;

namespace {

// Frames the stand-in loop runs before it closes its own window.
constexpr int StandInFrames = 30;

}  // namespace

int GameMain() {
    // Narrow library strings are UTF-8 from here on.
    Base_SetCharCodeFormat(CHAR_CODE_UTF8);
    Log_SetOutputEnabled(1);
    Window_SetWindowModeFlag(1);
    if (System_Initialize() != 0) return -1;
    Log_AddTextUTF16(u"Game start\n");
    for (int frame = 0; frame < StandInFrames; ++frame) {
        if (System_PumpMessages() != 0) break;
        Thread_Sleep(16);
    }
    System_Terminate();
    return 0;
}

#include "startup/GameMain.h"

#include "TvBase.h"
#include "TvChar.h"
#include "TvLog.h"
#include "TvTimer.h"

using namespace Tovix;

int GameMain() {
    // Narrow library strings are UTF-8 from here on.
    Base_SetCharCodeFormat(CHAR_CODE_UTF8);
    Log_SetOutputEnabled(1);
    Base_Initialize();
    Log_InitializeFile();
    Timer_Initialize();
    Log_AddTextUTF16(u"Game start\n");
    Timer_Terminate();
    Log_TerminateFile();
    return 0;
}

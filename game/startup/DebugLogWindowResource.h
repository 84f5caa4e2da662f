/* The debug log window's dialog resource (DebugLogWindow.rc) and its
   controls; read by the resource compiler too, hence plain definitions. */
#pragma once

#define DEBUG_LOG_DIALOG 103
#define DEBUG_LOG_TEXT 1001
#define DEBUG_LOG_KEY_NOTE 1003
#define DEBUG_LOG_SAVE_BUTTON 1005

/*
 * Windows entry point: hands the command line to RunGame unchanged.
 */
#include <windows.h>

#include "startup/GameMain.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) { return RunGame(commandLine); }

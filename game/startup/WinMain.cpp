#include <windows.h>

#include "startup/GameMain.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return GameMain(); }

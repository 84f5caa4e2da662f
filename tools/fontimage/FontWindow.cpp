// A window with a Japanese caption and Japanese and ASCII text drawn in the
// default font and in two fonts of the system's default face, for a person
// (or a screenshot under Wine) to see that the platform's glyphs are real
// glyphs, not boxes. Runs until the window is closed or for the seconds given
// on the command line (default 60).
#include <windows.h>

#include <cstdlib>

#include "TvChar.h"
#include "TvFont.h"
#include "TvGraphics.h"
#include "TvSystem.h"
#include "TvThread.h"
#include "TvWindow.h"

using namespace Tovix;

namespace {

constexpr int FONT_WINDOW_W = 640, FONT_WINDOW_H = 240;
constexpr int FRAME_MS = 33;

void DrawLines(int big, int edged) {
    Graphics_ClearDrawScreenWhole();
    Font_DrawStringWide(16, 16, u"日本語", -1, 0xFFFFFF, FONT_DEFAULT_HANDLE, 0, 0);
    Font_DrawStringWide(16, 44, u"既定のフォントで描いた日本語の文と ASCII text 0123", -1, 0xFFFFC0, FONT_DEFAULT_HANDLE,
                        0, 0);
    if (big != -1) Font_DrawStringWide(16, 84, u"漢字・ひらがな・カタカナ AVATAR", -1, 0xC0FFC0, big, 0, 0);
    if (edged != -1) Font_DrawStringWide(16, 140, u"縁取りのある文字 Edge", -1, 0xFFFFFF, edged, 0x2040C0, 0);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    const int seconds = commandLine != nullptr && commandLine[0] != 0 ? std::atoi(commandLine) : 60;
    CharCode_SetCharFormat(CHAR_CODE_UTF8);
    Window_ChangeMode(1);
    Graphics_SetHardwareRenderingFlag(0);
    Graphics_SetScreenMode(FONT_WINDOW_W, FONT_WINDOW_H, 32, 60);
    Window_SetTitle("日本語のキャプション — Tovix fonts");
    if (System_Initialize() != 0) return 1;
    Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK);
    FONT_CREATE_SETTINGS settings;
    FontCreateParams_InitFromDefaults(&settings);
    const int big = Font_Create(&settings, nullptr, 32, -1, TV_FONTTYPE_ANTIALIASING_8X8, 1, -1, 0, -1, 0);
    const int edged = Font_Create(&settings, nullptr, 24, -1, TV_FONTTYPE_ANTIALIASING_EDGE_4X4, 1, 2, 0, -1, 0);
    for (int frame = 0; frame < seconds * 1000 / FRAME_MS; ++frame) {
        if (System_PumpMessages() != 0) break;
        DrawLines(big, edged);
        Graphics_FlipScreen();
        Thread_Sleep(FRAME_MS);
    }
    System_Terminate();
    return 0;
}

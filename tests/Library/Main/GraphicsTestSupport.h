// Starting the graphics system for a test in software mode, and putting every
// setting the start-up changed back as a fresh process has it.
#pragma once
#include <gtest/gtest.h>

#include "TvGraphics.h"
#include "TvMath.h"
#include "TvMemImg.h"
#include "TvSystem.h"

inline void GraphicsTest_StartSoftware(int width, int height, int bits) {
    using namespace Tovix;
    Graphics_SetHardwareRenderingFlag(0);
    Graphics_SetScreenMode(width, height, bits, 0);
    MemImg_SetDefaultKind(bits == 32 ? 1 : 0);
    MemImg_SetBlendMode(MEMIMG_BLEND_NONE, 0);
    ASSERT_EQ(Graphics_StartUp(), 0);
    SystemState.Initialised = 1;
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
}

inline void GraphicsTest_ShutDown() {
    using namespace Tovix;
    Graphics_ShutDown();
    SystemState.Initialised = 0;
    SCREEN_SETTINGS& screen = GraphicsState.Screen;
    screen.Width = screen.Height = screen.RequestedWidth = screen.RequestedHeight = 0;
    screen.ColorBits = 0;
    screen.TransparentColor = 0;
    Math_SetProjectionScreenSize(0, 0);
    MemImg_SetDefaultKind(0);
    Graphics_SetHardwareRenderingFlag(1);
}

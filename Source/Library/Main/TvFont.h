// Font handles: the font system's start and end with the graphics system.
#pragma once

namespace Tovix {

int FontSystem_RegisterType();
int FontSystem_Terminate();
// Makes every font again in place after the graphics device was rebuilt.
int Font_RecreateAll();

}  // namespace Tovix

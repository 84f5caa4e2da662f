// Headless input method: there is none, so nothing composes and nothing is
// restored; the flags alone follow the program's settings.
#include "../TvPlatform.h"

namespace Tovix {

void ImePlatform_SetEnabled(int) {}
void ImePlatform_StartUp() {}
void ImePlatform_ShutDown() {}
void ImePlatform_CancelComposition() {}
void ImePlatform_ReactivationStep(int) {}

}  // namespace Tovix

// Headless input method: there is none, so nothing composes and nothing is
// restored; the flags alone follow the program's settings.
#include "../TvInputString.h"

namespace Tovix {

void ImePlatform_SetEnabled(int) {}
void ImePlatform_StartUp() {}
void ImePlatform_ShutDown() {}
void ImePlatform_CancelComposition() {}
void ImePlatform_RunReactivation() { InputMethodFlags.ReactivationStep = 0; }

}  // namespace Tovix

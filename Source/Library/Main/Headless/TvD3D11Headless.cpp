// The headless platform has no Direct3D 11: the call layer finds no calls
// and the device start-up fails at its first step.
#include "TvD3D11Api.h"

namespace Tovix {

const D3D11_PLATFORM_CALLS* D3D11Platform_GetCalls() { return nullptr; }

}  // namespace Tovix

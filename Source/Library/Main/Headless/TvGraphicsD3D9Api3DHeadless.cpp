// No Direct3D 9 device exists headless: the 3D call table is empty.
#include "TvGraphicsD3D9State3D.h"

namespace Tovix {

const D3D9_API_3D* D3D9Api3D_GetPlatformTable() { return nullptr; }

}  // namespace Tovix

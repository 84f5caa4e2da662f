#include "TvInput.h"

namespace Tovix {

int InputHeldBits = 0;

int Input_CheckAny(int kinds) { return InputHeldBits & kinds; }

}  // namespace Tovix

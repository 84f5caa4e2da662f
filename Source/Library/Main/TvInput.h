// Input state as the library core reads it; the input devices fill it.
#pragma once

namespace Tovix {

// Bits of held input: 1 keyboard, 2 pad, 4 mouse buttons.
extern int InputHeldBits;

// Which of the asked kinds (bits as above) have something held; 0 for none.
int Input_CheckAny(int kinds);

}  // namespace Tovix

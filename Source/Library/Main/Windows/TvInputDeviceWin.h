// Windows input devices: what tests may force, to see the paths taken when a
// part of the system is missing. Windows builds only.
#pragma once

namespace Tovix {

struct INPUT_WIN_ABSENCE {
    bool NoXInput;        // as if no XInput DLL could be loaded
    bool NoDirectInput;   // as if the DirectInput object could not be made
};
extern INPUT_WIN_ABSENCE InputWinAbsence;

}  // namespace Tovix

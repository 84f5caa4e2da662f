// The last step of a save loaded into the running game: the loaded system
// state put to work in the records that read it.
#pragma once

// The player's shadow, a page refresh of the map, the transition image, the
// saved font names in slot order, the status overlay hidden outside test
// play, and the compiled operands told that the store was made anew.
void ApplyLoadedSaveState();

// The replay driver's filter scene (the script's "filters" line): the
// pictures of the picture scene give way to a row of pictures each filtered
// on its own, and the screen filter turns and blurs the map under them.
#pragma once

// Started at once, as the picture commands and the screen filter would
// start them; the filters the game's commands cannot reach (monochrome and a
// graph blend) go straight to the library on a picture's own copy.
void ReplayFilters_Start();

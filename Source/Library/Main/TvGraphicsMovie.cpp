// Movies on graphs: least bodies until movies are played.
#include "TvGraphics.h"

namespace Tovix {

int Graphics_Image_SetupMovieGraph(GRAPH_LOAD_JOB*, int, const char16_t*, const void*, int, int, int, int, void*) {
    return -1;
}

int Movie_ResumeAll() { return 0; }

int Movie_UpdateFrame(int, int) { return 0; }

}  // namespace Tovix

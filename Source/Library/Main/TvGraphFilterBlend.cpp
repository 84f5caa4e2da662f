// The CPU bodies of the graph blends.
#include "TvGraphFilterPixel.h"

namespace Tovix {

int Filter_BlendSoft(FILTER_INFO*, int) { return -1; }
int Filter_RgbaMixSoft(FILTER_INFO*, int, int, int, int, int) { return -1; }

}  // namespace Tovix

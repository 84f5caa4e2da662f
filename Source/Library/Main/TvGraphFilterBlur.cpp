// The CPU bodies of the Gaussian blur, the down-scale and the YUV filters,
// and the entries of the filters that exist only as device passes.
#include "TvGraphFilterPixel.h"

namespace Tovix {

int Filter_GaussSoft(FILTER_INFO*, int, float) { return -1; }
int Filter_DownScaleSoft(FILTER_INFO*, int) { return -1; }
int Filter_YuvToRgbSoft(FILTER_INFO*, int) { return -1; }
int Filter_Bicubic(FILTER_INFO*, int, int) { return -1; }
int Filter_Lanczos3(FILTER_INFO*, int, int) { return -1; }
int Filter_Ssao(FILTER_INFO*, int, float, float, float, float, int, float, int) { return -1; }
int Filter_FloatColorScale(FILTER_INFO*, const float*, const float*) { return -1; }
const float* Filter_GaussWeights() { return nullptr; }

}  // namespace Tovix

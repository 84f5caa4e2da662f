// The headless platform has no media framework: every movie file that the
// library's own Theora decoder refuses is, here, a file that no back end
// opens. The open answers null (the movie layer then logs its open error);
// the other calls can only meet a clip that never exists and refuse it.
#include "TvPlatform.h"

namespace Tovix {

MOVIE_PLATFORM_CLIP* MoviePlatform_Open(const char16_t*, int, MOVIE_PLATFORM_INFO*) { return nullptr; }
void MoviePlatform_Close(MOVIE_PLATFORM_CLIP*) {}
int MoviePlatform_Play(MOVIE_PLATFORM_CLIP*) { return -1; }
int MoviePlatform_Pause(MOVIE_PLATFORM_CLIP*) { return -1; }
int MoviePlatform_Seek(MOVIE_PLATFORM_CLIP*, int64_t) { return -1; }
int64_t MoviePlatform_Tell(MOVIE_PLATFORM_CLIP*) { return -1; }
int MoviePlatform_IsRunning(MOVIE_PLATFORM_CLIP*) { return -1; }
int MoviePlatform_SetVolume(MOVIE_PLATFORM_CLIP*, int) { return -1; }
int MoviePlatform_SetRate(MOVIE_PLATFORM_CLIP*, double) { return -1; }
int MoviePlatform_FetchFrame(MOVIE_PLATFORM_CLIP*, int, void*, int) { return -1; }
int MoviePlatform_FetchPlanes(MOVIE_PLATFORM_CLIP*, int, MOVIE_PLATFORM_PLANES*) { return -1; }
void MoviePlatform_Terminate() {}

}  // namespace Tovix

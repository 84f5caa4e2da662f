// The Windows movie back end's own settings beside the platform contract's
// Movie section: either framework can be passed over, so that every clip
// opens through the other (0 by default; tests play both paths). And what a
// clip reads: the file's path, or the temporary copy of an archived file.
#pragma once

namespace Tovix {

struct MOVIE_PLATFORM_CLIP;

int MovieWin_SetMediaFoundationDisabled(int disabled);
int MovieWin_GetMediaFoundationDisabled();
int MovieWin_SetDirectShowDisabled(int disabled);
// The file the framework reads, and 1 when it is a temporary copy the clip
// deletes at close.
const char16_t* MovieWin_GetClipFile(const MOVIE_PLATFORM_CLIP* clip);
int MovieWin_ClipFileIsTemporary(const MOVIE_PLATFORM_CLIP* clip);

}  // namespace Tovix

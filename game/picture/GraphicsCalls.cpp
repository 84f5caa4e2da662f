#include "picture/GraphicsCalls.h"

// The library's graph, soft-image and draw functions are not part of this
// build yet: until they are, every call fails as the library does for a graph
// it cannot make, so the game runs on without graphics.
namespace {
HANDLE_ID NoGraph1(const void*, int32_t) { return -1; }
int32_t Fail3(const void*, int32_t, HANDLE_ID) { return -1; }
HANDLE_ID NoPath(const char*) { return -1; }
HANDLE_ID NoSize(int32_t, int32_t) { return -1; }
HANDLE_ID NoScreen(int32_t, int32_t, int32_t) { return -1; }
HANDLE_ID NoSoft(HANDLE_ID) { return -1; }
HANDLE_ID NoDerive(int32_t, int32_t, int32_t, int32_t, HANDLE_ID) { return -1; }
int32_t Fail1(HANDLE_ID) { return -1; }
int32_t NoQuery(HANDLE_ID, int32_t*, int32_t*) { return -1; }
int32_t NoCopy(int32_t, int32_t, int32_t, int32_t, HANDLE_ID) { return -1; }
int32_t Fail2(int32_t, int32_t) { return -1; }
int32_t Fail3i(int32_t, int32_t, int32_t) { return -1; }
int32_t NoDrawAt(int32_t, int32_t, HANDLE_ID, int32_t) { return -1; }
int32_t NoDrawBlend(int32_t, int32_t, HANDLE_ID, int32_t, HANDLE_ID, int32_t, int32_t) { return -1; }
int32_t NoRect(int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t) { return -1; }
uint32_t NoColor(int32_t, int32_t, int32_t) { return 0; }
int32_t NoGauss(HANDLE_ID, int32_t, int32_t) { return -1; }
int32_t NoHsb(HANDLE_ID, int32_t, int32_t, int32_t, int32_t) { return -1; }
int32_t NoCount() { return 0; }
int32_t NoMovie(HANDLE_ID) { return -1; }
int32_t NoSeek(HANDLE_ID, int32_t) { return -1; }
int32_t NoSpeed(HANDLE_ID, double) { return -1; }
int32_t NoVolume(int32_t, HANDLE_ID) { return -1; }
}  // namespace

const Game_GraphicsCalls LibraryGraphicsCalls = {
    NoGraph1, Fail3, NoPath, NoPath, NoSize, NoScreen, NoSoft, NoDerive, Fail1, NoQuery, NoCopy,
    NoSize, NoCopy, Fail1, Fail1, Fail2, Fail3i, NoDrawAt, NoDrawBlend, NoRect, NoColor, NoGauss, NoHsb,
    NoCount, NoMovie, NoMovie, NoSeek, NoMovie, NoMovie, NoSpeed, NoVolume,
};
Game_GraphicsCalls GraphicsCalls = LibraryGraphicsCalls;

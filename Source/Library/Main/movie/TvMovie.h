// Movie handles: a video file (or one held in memory) played on a graph.
// The graph front end opens the movie, installs an update callback and asks
// for the frame due each time it draws the graph. Ogg Theora files are
// decoded by the library itself (TvMovieTheora.h), their Vorbis track played
// as a streamed sound; every other file goes to the platform's media
// frameworks (the Movie section of TvPlatform.h). This module owns the
// handle, the clock that decides which frame is due, the loop and end rules,
// and play, pause, seek, tell, volume and rate. Main thread only (the open
// may run on a loading thread).
#pragma once
#include <cstddef>
#include <cstdint>

#include "TvBaseImage.h"
#include "TvHandle.h"
#include "TvPlatform.h"

namespace Tovix {

struct THEORA_MOVIE;
struct MOVIE_HANDLE;

constexpr int MOVIE_MAX_HANDLES = 100;
// The decoded frames the Theora decode thread keeps ahead of the display.
constexpr int MOVIE_THEORA_STOCK_FRAMES = 20;
// Play types: background play, and the loop bit.
constexpr int MOVIE_PLAY_BACKGROUND = 1;
constexpr int MOVIE_PLAY_LOOP_BIT = 2;
// Volumes run from silent to full.
constexpr int MOVIE_VOLUME_MIN = 0;
constexpr int MOVIE_VOLUME_MAX = 10000;

// The open settings, in their order.
enum MOVIE_SETTING : int32_t {
    MOVIE_SETTING_RIGHT_HALF_ALPHA = 0,
    MOVIE_SETTING_KEEP_ALPHA = 1,
    MOVIE_SETTING_NO_YUV_GRAPHS = 2,
};

using MOVIE_UPDATE_CALLBACK = int (*)(MOVIE_HANDLE* movie, int userValue);
// The clock movies run on, in microseconds (the library's timer unless a
// driver that plays on a clock of its own installs one).
using MOVIE_CLOCK = uint64_t (*)();

// Which decoder plays the movie.
enum MOVIE_SOURCE : int32_t {
    MOVIE_SOURCE_NONE = 0,
    MOVIE_SOURCE_THEORA = 1,
    MOVIE_SOURCE_PLATFORM = 2,
};

struct MOVIE_HANDLE {
    HANDLE_HEADER Header;
    int32_t OwnerGraph;
    int32_t PlayType;  // MOVIE_PLAY_BACKGROUND, with MOVIE_PLAY_LOOP_BIT to loop
    int32_t Source;    // MOVIE_SOURCE
    THEORA_MOVIE* Theora;
    uint64_t LastTime;      // clock microseconds of the last clock update
    int64_t Position;       // microseconds of movie time reached
    int32_t TotalLength;    // milliseconds
    int32_t FrameCount;     // at least 1 on the library's clock
    int32_t CurrentFrame;   // platform clips decoded by number: the frame shown
    STREAM_DATA Stream;     // what the Theora decoder reads
    int32_t StreamKind;     // 0 file stream, 1 memory stream
    double FrameRate;       // frames a second, above 0
    int32_t SoundOutlastsMovie;
    int32_t FrameDelivered;  // set by the graph front end after its first fetch
    HANDLE_ID Sound;         // the audio, -1 when none
    int32_t SoundFrequency;  // Hz, the sound's own
    int32_t SoundLength;     // milliseconds
    double PlayRate;
    uint64_t LastFrameChange;
    int32_t Width, Height;
    int32_t Settings[3];  // right-half-is-alpha, keep 32-bit alpha, no Y/UV graphs
    int32_t Playing;      // the caller's intent: 1 after play, 0 after a plain pause or at the end
    int32_t Stopped;      // 1 while the clock does not run
    int32_t CallbackRan;
    BASEIMAGE FrameImage;  // the platform clip's pictures (the movie owns the pixels)
    int32_t FrameChanged;
    BASEIMAGE* Picture;  // what the graph front end copies from
    HANDLE_ID YGraph, UVGraph;
    int32_t PlanesFrame;  // the platform clip's frame the Y/UV graphs hold, -1 none
    MOVIE_UPDATE_CALLBACK UpdateCallback;
    int32_t UserValue;
    MOVIE_PLATFORM_CLIP* Clip;
    MOVIE_PLATFORM_INFO ClipInfo;
};

// Library start and end, and the window's activation.
int Movie_RegisterHandleType();
int Movie_Terminate();
int Movie_PauseAll();
int Movie_ResumeAll();
void Movie_SetClock(MOVIE_CLOCK clock);

int Movie_InitOpenParams(int32_t settings[3]);
// A new movie handle for the file (or, with a null name, the memory image),
// or -1 (logged). Width and height may be null. `graphKind` is not used.
HANDLE_ID Movie_Open(HANDLE_ID ownerGraph, const int32_t settings[3], const char16_t* file, const void* image,
                     size_t bytes, int* width, int* height, int graphKind, int noSound, int async);
// The record, or null for a bad handle (a pending load is finished first).
MOVIE_HANDLE* Movie_GetRecord(HANDLE_ID movie);

// Each returns -1 for a bad handle.
int Movie_Play(HANDLE_ID movie, int playType, int resumeOnly);
int Movie_Pause(HANDLE_ID movie, int keepPlaying);
int Movie_SeekToTime(HANDLE_ID movie, int milliseconds);
int Movie_TellTime(HANDLE_ID movie);
int Movie_SetVolume(int volume, HANDLE_ID movie);
int Movie_SetPlaySpeed(HANDLE_ID movie, double rate);
int Movie_GetPlayState(HANDLE_ID movie);
int Movie_GetTotalFrames(HANDLE_ID movie);
int64_t Movie_GetFrameTimeMicro(HANDLE_ID movie);
int Movie_SetUpdateCallback(HANDLE_ID movie, MOVIE_UPDATE_CALLBACK callback, int userValue);
// Advances the movie to the frame due now and calls the update callback.
int Movie_UpdateFrame(HANDLE_ID movie, int unused);
// The graphics device goes, and with it what the movie's graph and Y/UV graphs
// hold: the next update delivers the frame again, even a paused movie's.
int Movie_OnDeviceLost(HANDLE_ID movie);

// A platform clip decoded by number whose planes go to the Y/UV graphs, for
// a graphics card that converts colour itself (shader level): its picture is
// not converted on the processor unless asked for.
bool Movie_UsesPlaneGraphs(const MOVIE_HANDLE* movie);
// Brings the picture to the current frame where only the Y/UV graphs were fed
// (the graph front end asks when its colour filter refuses them).
int Movie_FetchPicture(MOVIE_HANDLE* movie);

// The frame the clock puts at `position` microseconds for a rate of
// `frameRate` frames a second (16.16 fixed point, 128-bit product), and the
// position `delta` microseconds of clock time move at `rate`. Negative
// rates, deltas and positions count as 0.
int64_t Movie_FrameAtPosition(int64_t position, double frameRate);
int64_t Movie_ScaleClockDelta(int64_t delta, double rate);

}  // namespace Tovix

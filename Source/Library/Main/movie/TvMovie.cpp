// Movie handles: open (Theora first, then the platform), the clock that picks
// the due frame, and play, pause, seek, tell, volume and rate.
#include "TvMovie.h"

#include <cstring>

#include "TvBase.h"
#include "TvFile.h"
#include "TvGraphics.h"
#include "TvLog.h"
#include "TvMovieTheora.h"
#include "TvSound.h"
#include "TvTimer.h"

namespace Tovix {

namespace {

constexpr int64_t MICROSECONDS_PER_SECOND = 1000000;
constexpr int64_t MICROSECONDS_PER_MILLISECOND = 1000;
constexpr int64_t PLATFORM_TIME_PER_MILLISECOND = 10000;  // 100 ns units
constexpr double PLATFORM_TIME_PER_SECOND = 1e7;
constexpr uint64_t FIXED_ONE = 65536;  // 16.16 fixed point
// Rates this close to 1 count time unscaled.
constexpr double UNSCALED_RATE_LOW = 0.999999999;
constexpr double UNSCALED_RATE_HIGH = 1.0000000001;
constexpr int STREAM_KIND_FILE = 0;
constexpr int STREAM_KIND_MEMORY = 1;
// Every decoder off but the one the movie's audio needs.
constexpr int DECODERS_BUT_VORBIS = ~SOUND_DECODER_MASK_OGG_VORBIS;
constexpr int DECODERS_BUT_MEDIA_FOUNDATION = ~SOUND_DECODER_MASK_MEDIA_FOUNDATION;

const char16_t OPEN_FAILED[] = u"ムービーファイルオープン処理時に失敗しました";
const char16_t OPEN_ERROR[] = u"ムービーファイルオープン処理時にエラーが発生しました";

int Registered = 0;
const int32_t LibrarySettings[3] = {0, 0, 0};

uint64_t LibraryClock() { return Timer_GetMicroseconds(); }
// StartRunning and RunClock both read time through this pointer. Position grows by the difference
// of two readings, so the two must come from the same clock.
MOVIE_CLOCK Clock = LibraryClock;

// The frame rate in 16.16 fixed point, truncated.
uint64_t FrameRateFactor(double frameRate) {
    // Written as a negated test so that a NaN rate also ends here. The 0 tells callers that no
    // frame can be computed. As an example of the scaling below, 29.97 x 65536 = 1964113.92, kept
    // as 1964113.
    if (!(frameRate > 0)) return 0;
    const double scaled = frameRate * double(FIXED_ONE);
    return scaled >= double(INT32_MAX) ? uint64_t(INT32_MAX) : uint64_t(scaled);
}

// Turns a movie id into its record, or null for a negative id or a handle of another type. A
// pending asynchronous load is finished first, so an operation does not work on a half-opened
// movie.
MOVIE_HANDLE* RecordOf(HANDLE_ID movie) {
    if (movie < 0 || Handle_GetType(movie) != HANDLE_TYPE_MOVIE) return nullptr;
    Handle_FinishASyncLoad(movie);
    return reinterpret_cast<MOVIE_HANDLE*>(Handle_GetInfo(movie));
}

// A realtime clip is timed by the platform: play, pause, seek and tell go to the clip, and
// Position, LastTime and CurrentFrame do not drive it. Code that uses those fields has to branch
// on this first.
bool IsRealtime(const MOVIE_HANDLE* m) {
    return m->Source == MOVIE_SOURCE_PLATFORM && m->ClipInfo.Kind == MOVIE_PLATFORM_REALTIME;
}
bool Loops(const MOVIE_HANDLE* m) { return (m->PlayType & MOVIE_PLAY_LOOP_BIT) != 0; }
bool HasSound(const MOVIE_HANDLE* m) { return m->Sound >= 0; }

// ---- Frames of the clocked sources ------------------------------------------------

int CurrentFrame(const MOVIE_HANDLE* m) {
    // The Theora decoder keeps its own frame number. The record's CurrentFrame counts for clocked
    // platform clips and must not be read for a Theora movie.
    return m->Source == MOVIE_SOURCE_THEORA ? TheoraMovie_GetCurrentFrame(m->Theora) : m->CurrentFrame;
}

void AdvanceFrames(MOVIE_HANDLE* m, int n) {
    if (m->Source == MOVIE_SOURCE_THEORA) {
        TheoraMovie_AdvanceFrames(m->Theora, n);
        return;
    }
    // The sum is made in 64 bits so that a frame near INT32_MAX cannot overflow before the
    // remainder. With 100 frames, frame 98 advanced by 4 gives 102 % 100 = 2.
    m->CurrentFrame = int32_t((int64_t(m->CurrentFrame) + n) % m->FrameCount);
}

void SeekFrame(MOVIE_HANDLE* m, int64_t frame) {
    // Holds the target inside the movie: with 100 frames, -1 becomes 0 and 100 becomes 99.
    // FrameCount must be at least 1 for this to hold.
    frame = frame < 0 ? 0 : frame >= m->FrameCount ? m->FrameCount - 1 : frame;
    if (m->Source == MOVIE_SOURCE_THEORA) TheoraMovie_SeekFrame(m->Theora, int(frame));
    else m->CurrentFrame = int32_t(frame);
}

// Brings the platform clip's picture to the current frame.
void FetchPlatformFrame(MOVIE_HANDLE* m, int frame) {
    // Realtime clips pass -1 as the frame to get the newest picture. FrameChanged is raised on a
    // result of 1 and otherwise left as it was, so an earlier change is not lost.
    if (MoviePlatform_FetchFrame(m->Clip, frame, m->FrameImage.Pixels, m->FrameImage.Pitch) == 1)
        m->FrameChanged = 1;
}

bool UsesPlaneGraphs(const MOVIE_HANDLE* m) {
    return m->Source == MOVIE_SOURCE_PLATFORM && !IsRealtime(m) && m->Settings[MOVIE_SETTING_NO_YUV_GRAPHS] != 1 &&
           Graphics_GetShaderModelLevel() >= THEORA_YUV_GRAPH_SHADER_LEVEL;
}

// Sends the platform clip's planes of the frame to the Y/UV graphs, once a frame.
void FetchPlatformPlanes(MOVIE_HANDLE* m, int frame) {
    // PlanesFrame holds the last frame that reached the graphs. Setting it to -1 forces a new
    // upload even when the movie stands still, which Movie_OnDeviceLost relies on.
    if (frame == m->PlanesFrame) return;
    MOVIE_PLATFORM_PLANES p{};
    if (MoviePlatform_FetchPlanes(m->Clip, frame, &p) != 0) return;
    THEORA_FRAME_STOCK planes{};
    // The casts are needed because the frame structure shared with the Theora path holds non-const
    // plane pointers.
    planes.Luma = const_cast<uint8_t*>(p.Luma);
    planes.Chroma = const_cast<uint8_t*>(p.Chroma);
    planes.LumaWidth = p.LumaWidth, planes.LumaHeight = p.LumaHeight, planes.LumaStride = p.LumaPitch;
    planes.ChromaWidth = p.ChromaWidth, planes.ChromaHeight = p.ChromaHeight, planes.ChromaStride = p.ChromaPitch;
    // PlanesFrame is updated after a successful upload and not before, so a frame that failed here
    // or in the fetch above is tried again at the next update.
    if (!MoviePlanes_SendToGraphs(&m->YGraph, &m->UVGraph, &planes)) return;
    m->PlanesFrame = frame;
    m->FrameChanged = 1;
}

// A clocked platform clip's frame in the form the graphics needs: planes for
// a card that converts colour, else the picture.
void FetchPlatformCurrent(MOVIE_HANDLE* m, int frame) {
    if (UsesPlaneGraphs(m)) FetchPlatformPlanes(m, frame);
    else FetchPlatformFrame(m, frame);
}

// The first microsecond of movie time at which the clock shows the frame. It
// must be the clock's own inverse: a position a truncation early would show
// the frame before, which the clock takes for a wrap (a step back and the
// sound restarted) at every play, resume and seek.
int64_t PositionOfFrame(const MOVIE_HANDLE* m, int frame) {
    const uint64_t factor = FrameRateFactor(m->FrameRate);
    if (frame <= 0 || factor == 0) return 0;
    // At 30 frames a second, frame 1 gives 33333.33, truncated to 33333, which
    // Movie_FrameAtPosition still maps to frame 0. The check on the next line then returns 33334,
    // the first microsecond that maps to frame 1.
    const int64_t position = int64_t(Math_MulDiv128(uint64_t(frame), FIXED_ONE * MICROSECONDS_PER_SECOND, factor));
    return Movie_FrameAtPosition(position, m->FrameRate) < frame ? position + 1 : position;
}

// The movie's length in milliseconds, held inside int32.
int32_t LengthMs(const MOVIE_HANDLE* m) {
    // The fraction of a millisecond is dropped: 100 frames at 30 a second last 3333 ms. FrameRate
    // and FrameCount must be set before the call.
    const double length = 1000.0 / m->FrameRate * m->FrameCount;
    return length >= double(INT32_MAX) ? INT32_MAX : int32_t(length);
}

// ---- Sound --------------------------------------------------------------------------

void PlaySound(const MOVIE_HANDLE* m) {
    // A sound longer than the picture takes the movie's own play type. Any other sound plays once
    // in the background, and MoveToFrame starts it again when the picture wraps.
    if (HasSound(m)) SoundHandle_Play(m->Sound, m->SoundOutlastsMovie ? m->PlayType : SOUND_PLAY_BACKGROUND, 0);
}

void StopSound(const MOVIE_HANDLE* m) {
    if (HasSound(m)) SoundHandle_Stop(m->Sound, 0);
}

// Loads the movie's audio from the file, or from the memory image when file is null. A failed load
// is not an error: Sound stays negative, HasSound is false and the movie runs silent.
void LoadSound(MOVIE_HANDLE* m, const char16_t* file, const void* image, size_t bytes, int decoders, int async) {
    SOUND_LOAD_PARAMS params;
    SoundLoadParams_InitFromDefaults(&params);
    params.KeepFlag = 1;
    params.DataType = file != nullptr ? SOUND_DATA_TYPE_FILE : SOUND_DATA_TYPE_MEMORY;
    params.DecoderMask = decoders;
    params.VorbisDecoderChoice = 1;
    m->Sound = file != nullptr ? SoundHandle_LoadFile(&params, file, 1, -1, async, nullptr)
                               : SoundHandle_LoadFromMemoryWithParams(&params, 1, -1, image, bytes, 1, -1, async, nullptr);
    if (!HasSound(m)) return;
    m->SoundLength = int32_t(SoundHandle_GetLengthMs(m->Sound));
    // The original frequency is kept because Movie_SetPlaySpeed scales from it each time. Scaling
    // the current frequency instead would pile up one rate on another.
    m->SoundFrequency = SoundHandle_GetFrequency(m->Sound);
    // TotalLength must already be set when the sound is loaded. A movie of 3333 ms with a sound of
    // 4000 ms gives 1; equal lengths give 0.
    m->SoundOutlastsMovie = m->TotalLength < m->SoundLength ? 1 : 0;
}

// ---- Opening --------------------------------------------------------------------------

bool OpenStream(MOVIE_HANDLE* m, const char16_t* file, const void* image, size_t bytes) {
    if (file != nullptr) {
        const FILE_STREAM stream = Stream_Open(file, 0, 1, 0);
        if (stream == 0) return false;
        m->Stream = {*File_GetStreamOps(), reinterpret_cast<void*>(stream)};
        m->StreamKind = STREAM_KIND_FILE;
        return true;
    }
    // The memory stream takes a 32-bit size, so a larger image is refused here instead of being
    // cut by the cast below.
    if (image == nullptr || bytes == 0 || bytes > UINT32_MAX) return false;
    MEM_STREAM* stream = MemStream_Open(image, uint32_t(bytes));
    if (stream == nullptr) return false;
    m->Stream = {*File_GetMemStreamOps(), stream};
    m->StreamKind = STREAM_KIND_MEMORY;
    return true;
}

void CloseStream(MOVIE_HANDLE* m) {
    // Null data marks a closed stream. TryTheora closes it after a failed open and OnHandleDelete
    // calls this again later, so a second call has to do nothing.
    if (m->Stream.Data == nullptr) return;
    if (m->StreamKind == STREAM_KIND_FILE) Stream_Close(reinterpret_cast<FILE_STREAM>(m->Stream.Data));
    else MemStream_Close(static_cast<MEM_STREAM*>(m->Stream.Data));
    m->Stream.Data = nullptr;
}

// The order matters: LengthMs needs the rate and the count, and LoadSound compares the sound with
// TotalLength. Picture points at the image the decoder returns, and the record's own FrameImage is
// not created for this source.
void TakeTheora(MOVIE_HANDLE* m, const char16_t* file, const void* image, size_t bytes, int noSound, int async) {
    THEORA_MOVIE_INFO info;
    TheoraMovie_QueryInfo(m->Theora, &info);
    m->Source = MOVIE_SOURCE_THEORA;
    m->Width = info.Width;
    m->Height = info.Height;
    m->FrameCount = info.FrameCount;
    m->FrameRate = info.FrameRate;
    m->TotalLength = LengthMs(m);
    if (!noSound) LoadSound(m, file, image, bytes, DECODERS_BUT_VORBIS, async);
    m->Picture = TheoraMovie_GetFrameImage(m->Theora);
}

// Once the decoder is open, the stream stays open with it, since the decoder reads through it
// until the handle is deleted. On failure the stream is closed, leaving the platform attempt to
// open the file on its own.
bool TryTheora(MOVIE_HANDLE* m, const char16_t* file, const void* image, size_t bytes, int noSound, int async) {
    if (!OpenStream(m, file, image, bytes)) return false;
    m->Theora = TheoraMovie_Open(&m->Stream.Functions, m->Stream.Data, MOVIE_THEORA_STOCK_FRAMES,
                                 m->Settings[MOVIE_SETTING_NO_YUV_GRAPHS]);
    if (m->Theora == nullptr) {
        m->FrameDelivered = 0;
        CloseStream(m);
        return false;
    }
    TakeTheora(m, file, image, bytes, noSound, async);
    return true;
}

// The platform's rate, count and length, made usable by our clock: an unknown
// rate comes from the frame time, an unknown count from the duration, and a
// clip always has one frame at least (nothing divides by 0 later).
void TakeClipTiming(MOVIE_HANDLE* m) {
    const MOVIE_PLATFORM_INFO& info = m->ClipInfo;
    // The fallback also keeps the divisor above 0 in both divisions below.
    const int64_t frameTime = info.FrameTime > 0 ? info.FrameTime : 166666;
    m->FrameRate = info.RateNumerator != 0 && info.RateDenominator != 0
                       ? double(info.RateNumerator) / double(info.RateDenominator)
                       : PLATFORM_TIME_PER_SECOND / double(frameTime);
    // With no count given, a duration of 100000000 and a frame time of 400000 make 250 frames. If
    // the rate is missing too, that frame time gives 25 frames a second.
    int64_t frames = info.FrameCount > 0 ? info.FrameCount : int64_t(double(info.Duration) / frameTime);
    m->FrameCount = int32_t(frames < 1 ? 1 : frames > INT32_MAX ? INT32_MAX : frames);
    m->TotalLength = LengthMs(m);
}

bool MakeFrameImage(MOVIE_HANDLE* m) {
    if (BaseImage_CreateXrgb8(m->Width, m->Height, &m->FrameImage) != 0) return false;
    // Black until a frame comes (a card that converts the planes itself never fills it).
    std::memset(m->FrameImage.Pixels, 0, size_t(m->FrameImage.Pitch) * size_t(m->FrameImage.Height));
    m->Picture = &m->FrameImage;
    return true;
}

// A false return may leave the clip open or the image made. Movie_Open then goes through FailOpen,
// which deletes the handle, and OnHandleDelete releases both.
bool TryPlatform(MOVIE_HANDLE* m, const char16_t* file, int noSound, int async) {
    m->Clip = MoviePlatform_Open(file, async, &m->ClipInfo);
    if (m->Clip == nullptr) return false;
    m->Source = MOVIE_SOURCE_PLATFORM;
    m->Width = m->ClipInfo.Width;
    m->Height = m->ClipInfo.Height;
    if (m->Width < 1 || m->Height < 1 || !MakeFrameImage(m)) return false;
    TakeClipTiming(m);
    // The clip's audio is loaded as a separate sound from AudioPath; an empty path means there is
    // none. A realtime clip is skipped because its sound is handled by the platform, as
    // Movie_SetVolume shows.
    if (!noSound && !IsRealtime(m) && m->ClipInfo.AudioPath[0] != 0) {
        LoadSound(m, m->ClipInfo.AudioPath, nullptr, 0, DECODERS_BUT_MEDIA_FOUNDATION, async);
        // Must come after LoadSound, which sets the flag from the two lengths.
        m->SoundOutlastsMovie = 0;  // the platform's audio ends with its picture
    }
    if (IsRealtime(m)) FetchPlatformFrame(m, -1);
    else FetchPlatformCurrent(m, 0);
    return true;
}

// Shared way out of a failed open. It gives back the asynchronous load count taken for this
// handle, then deletes the handle so that OnHandleDelete releases whatever the attempts left in
// the record.
HANDLE_ID FailOpen(HANDLE_ID handle, const char16_t* message, int async) {
    Log_AddTextUTF16(message);
    if (async) Handle_DecASyncLoadCount(handle);
    Handle_Delete(handle);
    return -1;
}

// ---- Clock ------------------------------------------------------------------------------

// The frame the clock reached, inside the movie: wrapped when looping, else
// held on the last.
int DueFrame(MOVIE_HANDLE* m, uint64_t now) {
    // A clock that went backwards counts as no time passed, where the unsigned difference would be
    // a huge jump forward.
    const int64_t delta = now >= m->LastTime ? int64_t(now - m->LastTime) : 0;
    m->Position += Movie_ScaleClockDelta(delta, m->PlayRate);
    m->LastTime = now;
    // Position is not reduced when the movie loops; the wrap is applied to the frame number. At 30
    // frames a second, position 3400000 is frame 102: with 100 frames a looping movie shows 2, any
    // other holds 99.
    const int64_t frame = Movie_FrameAtPosition(m->Position, m->FrameRate);
    if (frame < m->FrameCount) return int(frame);
    return Loops(m) ? int(frame % m->FrameCount) : m->FrameCount - 1;
}

// A movie on its last frame ends once its sound has ended too.
void EndWhenDone(MOVIE_HANDLE* m, int frame) {
    // RunClock calls this when the due frame is already the current one, so the last frame has
    // been reached by an earlier update before the movie can end. Clearing Playing keeps
    // Movie_ResumeAll from starting it again.
    if (frame != m->FrameCount - 1 || Loops(m)) return;
    if (HasSound(m) && SoundHandle_IsPlaying(m->Sound) == 1) return;
    m->Playing = 0;
    m->Stopped = 1;
}

void MoveToFrame(MOVIE_HANDLE* m, int frame, int current, uint64_t now) {
    m->FrameChanged = 1;
    // The sources move forward by a number of frames, so a wrap has to be turned into a forward
    // step. With 100 frames, going from 98 to 2 gives 100 - 98 + 2 = 4.
    int n = frame - current;
    if (frame < current) {
        // The movie wrapped: a sound as long as the picture starts again with it.
        n = m->FrameCount - current + frame;
        if (!m->SoundOutlastsMovie && HasSound(m)) SoundHandle_Play(m->Sound, SOUND_PLAY_BACKGROUND, 1);
    }
    AdvanceFrames(m, n);
    m->LastFrameChange = now;
}

void RunClock(MOVIE_HANDLE* m) {
    // The clock is read once, so that the due frame and LastFrameChange belong to the same
    // instant.
    const uint64_t now = Clock();
    const int frame = DueFrame(m, now);
    const int current = CurrentFrame(m);
    if (frame == current) EndWhenDone(m, frame);
    else MoveToFrame(m, frame, current, now);
}

// A platform clip that plays itself: the newest picture, and at its end a
// loop from the start or a stop.
void UpdateRealtime(MOVIE_HANDLE* m) {
    FetchPlatformFrame(m, -1);
    // A stopped clip still gets its picture above but is not tested for its end. With no known
    // duration the end cannot be found here, so such a clip is neither looped nor stopped by this
    // function.
    if (m->Stopped || m->ClipInfo.Duration <= 0) return;
    if (MoviePlatform_Tell(m->Clip) < m->ClipInfo.Duration) return;
    if (Loops(m)) {
        MoviePlatform_Seek(m->Clip, 0);
        MoviePlatform_Play(m->Clip);
        return;
    }
    MoviePlatform_Pause(m->Clip);
    m->Playing = 0;
    m->Stopped = 1;
}

void UpdateFrame(MOVIE_HANDLE* m) {
    if (IsRealtime(m)) {
        UpdateRealtime(m);
    } else if (!m->Stopped) {
        RunClock(m);
    }
    // Runs after the clock so that the picture matches the frame just chosen, and also for stopped
    // movies: after a lost device their planes are sent again from here.
    if (m->Source == MOVIE_SOURCE_PLATFORM && !IsRealtime(m)) FetchPlatformCurrent(m, m->CurrentFrame);
    // The callback runs on each update, even when the frame did not change or the movie is
    // stopped. Movie_TellTime and the pause of a clocked movie also come through here.
    if (m->UpdateCallback == nullptr) return;
    m->UpdateCallback(m, m->UserValue);
    m->CallbackRan = 1;
}

// Starts the clock from the current frame (play and resume-all).
void StartRunning(MOVIE_HANDLE* m, int playType) {
    m->FrameChanged = 0;
    m->Stopped = 0;
    m->PlayType = playType;
    m->Playing = 1;
    if (IsRealtime(m)) {
        MoviePlatform_Play(m->Clip);
        return;
    }
    // Starting from the present reading leaves out the time spent paused. Position is rebuilt from
    // the frame, so part of a frame that had passed before the pause is dropped.
    m->LastTime = Clock();
    m->Position = PositionOfFrame(m, CurrentFrame(m));
    PlaySound(m);
}

// Stops the clock; false when the platform refused to pause.
bool StopRunning(MOVIE_HANDLE* m) {
    if (IsRealtime(m)) return MoviePlatform_Pause(m->Clip) == 0;
    StopSound(m);
    // Brings the movie up to the moment of the pause. Stopped must still be 0 here, or UpdateFrame
    // would skip the clock and lose the time since the last update; callers therefore set it after
    // this returns.
    UpdateFrame(m);
    return true;
}

int NormalPlayType(int playType) { return playType == 0 ? MOVIE_PLAY_BACKGROUND : playType; }

// Visits the records between the table's lowest and highest used index, skipping empty slots.
// RecordOf finishes pending loads on the way, so pausing or resuming all movies can wait for one
// still opening.
template <typename Visit>
void ForEachMovie(Visit visit) {
    const HANDLE_TYPE_TABLE& table = HandleTables[HANDLE_TYPE_MOVIE];
    for (int i = table.LowestIndex; i <= table.HighestIndex && i < table.MaxCount; ++i) {
        const HANDLE_HEADER* slot = table.Slots[i];
        if (slot == nullptr) continue;
        MOVIE_HANDLE* m = RecordOf(slot->Handle);
        if (m != nullptr) visit(m);
    }
}

int OnHandleInit(HANDLE_HEADER* record) {
    auto* m = reinterpret_cast<MOVIE_HANDLE*>(record);
    // These fields need -1 because 0 has a meaning: HasSound takes 0 as a sound handle, and a
    // PlanesFrame of 0 would make frame 0 look already sent.
    m->YGraph = m->UVGraph = -1;
    m->PlanesFrame = -1;
    m->Sound = -1;
    return 0;
}

int OnHandleDelete(HANDLE_HEADER* record) {
    auto* m = reinterpret_cast<MOVIE_HANDLE*>(record);
    MoviePlanes_DeleteGraphs(&m->YGraph, &m->UVGraph);
    if (m->Clip != nullptr) MoviePlatform_Close(m->Clip);
    m->Clip = nullptr;
    // The decoder is closed before its stream, since it was opened on that stream's functions and
    // data.
    TheoraMovie_Close(m->Theora);
    m->Theora = nullptr;
    CloseStream(m);
    if (HasSound(m)) Handle_Delete(m->Sound);
    m->Sound = -1;
    BaseImage_Release(&m->FrameImage);
    m->Source = MOVIE_SOURCE_NONE;
    return 0;
}

}  // namespace

// ---- Clock arithmetic ----------------------------------------------------------------------

int64_t Movie_ScaleClockDelta(int64_t delta, double rate) {
    if (delta <= 0) return 0;
    // Without this shortcut a rate just under 1 would be truncated to the factor 65535 and the
    // movie would slowly lose time.
    if (rate >= UNSCALED_RATE_LOW && rate <= UNSCALED_RATE_HIGH) return delta;
    // A negative rate runs no time (it would otherwise wrap the unsigned product).
    const double scaled = rate * double(FIXED_ONE);
    // A rate of 1.5 gives the factor 98304, so 10000 microseconds of clock time become 15000 of
    // movie time.
    const uint64_t factor = scaled <= 0 ? 0 : scaled >= double(INT32_MAX) ? uint64_t(INT32_MAX) : uint64_t(scaled);
    return int64_t(Math_MulDiv128(uint64_t(delta), factor, FIXED_ONE) & INT64_MAX);
}

// Gives the frame shown at a position, counted from 0 and not limited to the movie's length;
// DueFrame does the wrapping or holding. At 29.97 frames a second, position 1000000 gives frame
// 29.
int64_t Movie_FrameAtPosition(int64_t position, double frameRate) {
    const uint64_t factor = FrameRateFactor(frameRate);
    if (position <= 0 || factor == 0) return 0;
    return int64_t(Math_MulDiv128(uint64_t(position), factor, FIXED_ONE * MICROSECONDS_PER_SECOND) & INT64_MAX);
}

// ---- Library call-ins ----------------------------------------------------------------------

int Movie_RegisterHandleType() {
    if (Registered) return -1;
    if (Handle_InitializeType(HANDLE_TYPE_MOVIE, int(sizeof(MOVIE_HANDLE)), MOVIE_MAX_HANDLES, OnHandleInit,
                              OnHandleDelete, nullptr, u"Movie") != 0)
        return -1;
    Registered = 1;
    return 0;
}

int Movie_Terminate() {
    if (!Registered) return -1;
    // The handle type goes before the platform layer, because OnHandleDelete closes platform
    // clips.
    Handle_TerminateType(HANDLE_TYPE_MOVIE);
    MoviePlatform_Terminate();
    Registered = 0;
    return 0;
}

// A movie already running holds a LastTime from the former clock, so a change in mid-play makes
// its next step depend on how the two clocks differ.
void Movie_SetClock(MOVIE_CLOCK clock) { Clock = clock != nullptr ? clock : LibraryClock; }

int Movie_PauseAll() {
    if (!Registered) return -1;
    // The playing flag stays: it marks the movies resume-all starts again.
    ForEachMovie([](MOVIE_HANDLE* m) {
        // Movies already stopped are passed over. When the platform refuses to pause a clip,
        // Stopped stays 0 and the record still counts it as running.
        if (!m->Stopped && StopRunning(m)) m->Stopped = 1;
    });
    return 0;
}

int Movie_ResumeAll() {
    if (!Registered) return -1;
    ForEachMovie([](MOVIE_HANDLE* m) {
        // Stopped with Playing still set means paused, not ended. Movie_Pause with keepPlaying
        // leaves the same state, so those movies start here as well.
        if (m->Stopped && m->Playing) StartRunning(m, NormalPlayType(m->PlayType));
    });
    return 0;
}

// ---- Open and the record ---------------------------------------------------------------------

int Movie_InitOpenParams(int32_t settings[3]) {
    std::memcpy(settings, LibrarySettings, sizeof LibrarySettings);
    return 0;
}

// Opens a movie from a file or a memory image and returns its handle, or -1. The platform needs a
// file path, so an image in memory that Theora rejects fails at once. With async set, the load
// count is given back on success and failure alike.
HANDLE_ID Movie_Open(HANDLE_ID ownerGraph, const int32_t settings[3], const char16_t* file, const void* image,
                     size_t bytes, int* width, int* height, int, int noSound, int async) {
    const HANDLE_ID handle = Handle_Add(HANDLE_TYPE_MOVIE, async, -1);
    if (handle < 0) return -1;
    // The record is taken directly from the handle and not through RecordOf, which would ask to
    // finish the very load being done here.
    auto* m = reinterpret_cast<MOVIE_HANDLE*>(Handle_GetInfo(handle));
    m->OwnerGraph = ownerGraph;
    std::memcpy(m->Settings, settings != nullptr ? settings : LibrarySettings, sizeof m->Settings);
    m->PlayRate = 1.0;
    if (!TryTheora(m, file, image, bytes, noSound, async)) {
        if (file == nullptr) return FailOpen(handle, OPEN_FAILED, async);
        if (!TryPlatform(m, file, noSound, async)) return FailOpen(handle, OPEN_ERROR, async);
    }
    if (width != nullptr) *width = m->Width;
    if (height != nullptr) *height = m->Height;
    m->FrameChanged = 0;
    m->Stopped = 1;
    m->Playing = 0;
    m->PlayType = MOVIE_PLAY_BACKGROUND;
    if (async) Handle_DecASyncLoadCount(handle);
    return handle;
}

MOVIE_HANDLE* Movie_GetRecord(HANDLE_ID movie) { return RecordOf(movie); }

// ---- Operations ----------------------------------------------------------------------------

int Movie_Play(HANDLE_ID movie, int playType, int resumeOnly) {
    MOVIE_HANDLE* m = RecordOf(movie);
    if (m == nullptr) return -1;
    // -1 keeps the play type of the last start, and 0 becomes background play. A movie already
    // running returns below without taking over the new type.
    playType = NormalPlayType(playType == -1 ? m->PlayType : playType);
    if (!m->Stopped || (resumeOnly == 1 && !m->Playing)) return 0;
    StartRunning(m, playType);
    return 0;
}

int Movie_Pause(HANDLE_ID movie, int keepPlaying) {
    MOVIE_HANDLE* m = RecordOf(movie);
    if (m == nullptr) return -1;
    if (m->Stopped || !StopRunning(m)) return 0;
    m->Stopped = 1;
    // Keeping Playing set marks the movie as resumable: both Movie_ResumeAll and Movie_Play with
    // resumeOnly will start it again.
    if (!keepPlaying) m->Playing = 0;
    return 0;
}

int Movie_SeekToTime(HANDLE_ID movie, int milliseconds) {
    MOVIE_HANDLE* m = RecordOf(movie);
    if (m == nullptr) return -1;
    m->FrameChanged = 0;
    if (IsRealtime(m)) return MoviePlatform_Seek(m->Clip, int64_t(milliseconds) * PLATFORM_TIME_PER_MILLISECOND);
    if (milliseconds < 0 || milliseconds >= m->TotalLength) return -1;
    const int64_t micro = int64_t(milliseconds) * MICROSECONDS_PER_MILLISECOND;
    // Rounds down to the frame that contains the time: at 25 frames a second, 510 ms is 510000 /
    // 40000 = 12.75, so frame 12. Position then becomes 480000, that frame's start, while the
    // sound is set to the full 510 ms.
    SeekFrame(m, int64_t(double(micro) / (double(MICROSECONDS_PER_SECOND) / m->FrameRate)));
    m->Position = PositionOfFrame(m, CurrentFrame(m));
    if (!HasSound(m)) return 0;
    if (m->Playing) SoundHandle_Stop(m->Sound, 0);
    SoundHandle_SetPlayPositionMs(milliseconds, m->Sound);
    if (m->Playing) SoundHandle_Play(m->Sound, SOUND_PLAY_BACKGROUND, 0);
    return 0;
}

int Movie_TellTime(HANDLE_ID movie) {
    MOVIE_HANDLE* m = RecordOf(movie);
    if (m == nullptr) return -1;
    if (IsRealtime(m)) {
        const int64_t time = MoviePlatform_Tell(m->Clip);
        return time < 0 ? -1 : int(time / PLATFORM_TIME_PER_MILLISECOND);
    }
    // Asking for the time also advances the movie and may run the update callback. The answer is
    // the start of the current frame: frame 12 at 25 frames a second gives 480.
    UpdateFrame(m);
    return int(double(CurrentFrame(m)) * 1000.0 / m->FrameRate);
}

int Movie_SetVolume(int volume, HANDLE_ID movie) {
    MOVIE_HANDLE* m = RecordOf(movie);
    if (m == nullptr) return -1;
    if (IsRealtime(m)) {
        // The limits apply to the platform's own volume. For a clocked movie the value goes
        // unclamped to its sound handle.
        volume = volume < MOVIE_VOLUME_MIN ? MOVIE_VOLUME_MIN : volume > MOVIE_VOLUME_MAX ? MOVIE_VOLUME_MAX : volume;
        MoviePlatform_SetVolume(m->Clip, volume);
    } else if (HasSound(m)) {
        SoundHandle_SetVolumeDb(volume, m->Sound);
    }
    return 0;
}

int Movie_SetPlaySpeed(HANDLE_ID movie, double rate) {
    MOVIE_HANDLE* m = RecordOf(movie);
    if (m == nullptr) return -1;
    if (IsRealtime(m)) {
        MoviePlatform_SetRate(m->Clip, rate);
        return 0;
    }
    // The new rate applies from the next update, which also scales the time since the previous one
    // with it.
    m->PlayRate = rate;
    // Picture and sound change speed together: a 44100 Hz sound at rate 1.5 is set to 66150. A
    // negative rate gives frequency 0, matching Movie_ScaleClockDelta, which then runs no time.
    if (HasSound(m)) SoundHandle_SetFrequency(int32_t(m->SoundFrequency * (rate > 0 ? rate : 0)), m->Sound);
    return 0;
}

int Movie_GetPlayState(HANDLE_ID movie) {
    MOVIE_HANDLE* m = RecordOf(movie);
    if (m == nullptr) return -1;
    // A realtime clip can reach its end between updates, so the end is noticed here too. Both
    // tests are needed: a clip halted midway has not ended, and a looping one is left for
    // UpdateRealtime to restart.
    if (IsRealtime(m) && !Loops(m) && m->Playing && MoviePlatform_IsRunning(m->Clip) == 0 &&
        MoviePlatform_Tell(m->Clip) >= m->ClipInfo.Duration) {
        m->Playing = 0;
        m->Stopped = 1;
    }
    return m->Playing;
}

int Movie_GetTotalFrames(HANDLE_ID movie) {
    const MOVIE_HANDLE* m = RecordOf(movie);
    return m == nullptr ? -1 : m->FrameCount;
}

int64_t Movie_GetFrameTimeMicro(HANDLE_ID movie) {
    const MOVIE_HANDLE* m = RecordOf(movie);
    if (m == nullptr) return -1;
    // Platform time is in 100 ns units, so 400000 becomes 40000 microseconds. The clocked case
    // below truncates: 29.97 frames a second gives 33366.
    if (IsRealtime(m)) return m->ClipInfo.FrameTime / 10;
    return int64_t(int32_t(double(MICROSECONDS_PER_SECOND) / m->FrameRate));
}

int Movie_SetUpdateCallback(HANDLE_ID movie, MOVIE_UPDATE_CALLBACK callback, int userValue) {
    MOVIE_HANDLE* m = RecordOf(movie);
    if (m == nullptr) return -1;
    m->UpdateCallback = callback;
    m->UserValue = userValue;
    return 0;
}

int Movie_UpdateFrame(HANDLE_ID movie, int) {
    MOVIE_HANDLE* m = RecordOf(movie);
    if (m == nullptr) return -1;
    UpdateFrame(m);
    return 0;
}

int Movie_OnDeviceLost(HANDLE_ID movie) {
    MOVIE_HANDLE* m = RecordOf(movie);
    if (m == nullptr) return -1;
    // A paused or finished movie copies its frame only once: the restored
    // (empty) textures need that copy again.
    m->FrameDelivered = 0;
    m->PlanesFrame = -1;
    if (m->Theora != nullptr) TheoraMovie_MarkSurfaceLost(m->Theora);
    return 0;
}

bool Movie_UsesPlaneGraphs(const MOVIE_HANDLE* movie) { return UsesPlaneGraphs(movie); }

int Movie_FetchPicture(MOVIE_HANDLE* movie) {
    // A clip drawn through the plane graphs leaves FrameImage black during normal updates. This
    // fills it on request for a caller that needs the picture itself.
    if (movie->Source == MOVIE_SOURCE_PLATFORM && !IsRealtime(movie)) FetchPlatformFrame(movie, movie->CurrentFrame);
    return 0;
}

}  // namespace Tovix

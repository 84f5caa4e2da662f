// Movie handles on the Theora clips tools/theora-fixtures.sh makes, played on
// a clock the test turns: the clock arithmetic, the open, play, pause,
// pause-all and resume-all, the loop and end rules, seek and tell, and the
// refusals.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Support/TestLog.h"
#include "TvBaseImage.h"
#include "TvMovie.h"
#include "TvMovieTheora.h"
#include "TvSound.h"

using namespace Tovix;

namespace {

uint64_t MovieTestNow = 0;
uint64_t MovieTestClock() { return MovieTestNow; }

std::vector<uint8_t> MovieClipBytes(const std::string& name) {
    std::ifstream in("theora-clips/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// odd.ogv: 24 frames a second, 12 frames (500 ms), no sound.
constexpr uint64_t MovieFrameMicro = 1000000 / 24;

int MovieCallbackCount = 0;
int CountMovieCallback(MOVIE_HANDLE*, int userValue) {
    MovieCallbackCount += userValue;
    return 0;
}

}  // namespace

class MovieHandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        BaseImageSystem_Initialize();
        ASSERT_EQ(Movie_RegisterHandleType(), 0);
        Movie_SetClock(MovieTestClock);
        MovieTestNow = 5000000;
        bytes_ = MovieClipBytes("odd.ogv");
    }
    void TearDown() override {
        Movie_Terminate();
        Movie_SetClock(nullptr);
    }
    HANDLE_ID OpenOdd() {
        int width = 0, height = 0;
        const HANDLE_ID movie =
            Movie_Open(-1, nullptr, nullptr, bytes_.data(), bytes_.size(), &width, &height, 0, 1, 0);
        EXPECT_EQ(width, 100);
        EXPECT_EQ(height, 60);
        return movie;
    }
    // Moves the clock on and lets the movie follow it.
    void Pass(uint64_t micro, HANDLE_ID movie) {
        MovieTestNow += micro;
        Movie_UpdateFrame(movie, 0);
    }
    static int Frame(HANDLE_ID movie) { return TheoraMovie_GetCurrentFrame(Movie_GetRecord(movie)->Theora); }

    std::vector<uint8_t> bytes_;
};

#define SKIP_WITHOUT_MOVIE_CLIPS()                                                              \
    do {                                                                                        \
        if (bytes_.empty()) GTEST_SKIP() << "no clips (tools/theora-fixtures.sh needs libtheora-dev)"; \
    } while (false)

// The 16.16 rate and the 128-bit products: unscaled near 1, scaled
// otherwise, frozen at 0, and negative rates or times never run backwards or
// wrap to huge values.
TEST(MovieClockTest, ScalesTimeAndFindsFrames) {
    struct Case {
        int64_t delta;
        double rate;
        int64_t scaled;
    };
    const Case cases[] = {
        {1000000, 1.0, 1000000},   {1000000, 0.9999999995, 1000000}, {1000000, 0.5, 500000},
        {1000000, 2.0, 2000000},   {1000000, 0.0, 0},                {1000000, -1.0, 0},
        {-5, 1.0, 0},              {int64_t(1) << 50, 2.0, int64_t(1) << 51},
    };
    for (const Case& c : cases) EXPECT_EQ(Movie_ScaleClockDelta(c.delta, c.rate), c.scaled) << c.delta << " " << c.rate;
    EXPECT_EQ(Movie_FrameAtPosition(0, 24.0), 0);
    EXPECT_EQ(Movie_FrameAtPosition(1000000, 24.0), 24);
    EXPECT_EQ(Movie_FrameAtPosition(999999, 24.0), 23);
    EXPECT_EQ(Movie_FrameAtPosition(-1000000, 24.0), 0);
    EXPECT_EQ(Movie_FrameAtPosition(1000000, 0.0), 0);
    // Ten hours at 30 frames a second: past 2^32 microseconds.
    EXPECT_EQ(Movie_FrameAtPosition(int64_t(36000) * 1000000, 30.0), 36000 * 30);
}

TEST_F(MovieHandleTest, OpensStoppedOnItsFirstFrame) {
    SKIP_WITHOUT_MOVIE_CLIPS();
    const HANDLE_ID movie = OpenOdd();
    ASSERT_GE(movie, 0);
    EXPECT_EQ(Handle_GetType(movie), HANDLE_TYPE_MOVIE);
    const MOVIE_HANDLE* m = Movie_GetRecord(movie);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Source, MOVIE_SOURCE_THEORA);
    EXPECT_EQ(m->Stopped, 1);
    EXPECT_EQ(m->Playing, 0);
    EXPECT_EQ(m->PlayType, MOVIE_PLAY_BACKGROUND);
    EXPECT_EQ(m->Sound, -1);
    EXPECT_EQ(m->TotalLength, 500);
    EXPECT_EQ(Movie_GetTotalFrames(movie), 12);
    EXPECT_EQ(Movie_GetFrameTimeMicro(movie), 41666);
    EXPECT_EQ(Movie_GetPlayState(movie), 0);
    ASSERT_NE(m->Picture, nullptr);
    EXPECT_EQ(m->Picture->Width, 100);
    EXPECT_EQ(m->YGraph, -1);
    EXPECT_EQ(m->UVGraph, -1);
    // A stopped movie's clock does not run.
    Pass(10 * MovieFrameMicro, movie);
    EXPECT_EQ(Frame(movie), 0);
}

// Not a movie at all: from memory nothing else is tried; by name the
// platform is tried next, and the headless one opens nothing.
TEST_F(MovieHandleTest, RefusesWhatNoDecoderOpensAndLogsWhy) {
    TestLog log("MovieHandleRefusals");
    const std::string text = "not a movie";
    EXPECT_EQ(Movie_Open(-1, nullptr, nullptr, text.data(), text.size(), nullptr, nullptr, 0, 1, 0), -1);
    EXPECT_NE(log.Text().find("ムービーファイルオープン処理時に失敗しました"), std::string::npos);
    EXPECT_EQ(Movie_Open(-1, nullptr, u"no-such-movie.avi", nullptr, 0, nullptr, nullptr, 0, 1, 0), -1);
    EXPECT_NE(log.Text().find("ムービーファイルオープン処理時にエラーが発生しました"), std::string::npos);
    EXPECT_EQ(HandleTables[HANDLE_TYPE_MOVIE].Count, 0);
    // Every operation refuses a bad handle.
    EXPECT_EQ(Movie_GetRecord(-1), nullptr);
    EXPECT_EQ(Movie_Play(-1, 1, 0), -1);
    EXPECT_EQ(Movie_Pause(12345, 0), -1);
    EXPECT_EQ(Movie_SeekToTime(-1, 0), -1);
    EXPECT_EQ(Movie_TellTime(-1), -1);
    EXPECT_EQ(Movie_SetVolume(100, -1), -1);
    EXPECT_EQ(Movie_SetPlaySpeed(-1, 1.0), -1);
    EXPECT_EQ(Movie_GetPlayState(-1), -1);
    EXPECT_EQ(Movie_GetTotalFrames(-1), -1);
    EXPECT_EQ(Movie_GetFrameTimeMicro(-1), -1);
    EXPECT_EQ(Movie_UpdateFrame(-1, 0), -1);
}

TEST_F(MovieHandleTest, RegistersOnceAndTerminatesItsMovies) {
    SKIP_WITHOUT_MOVIE_CLIPS();
    EXPECT_EQ(Movie_RegisterHandleType(), -1);
    const HANDLE_ID movie = OpenOdd();
    ASSERT_GE(movie, 0);
    EXPECT_EQ(Movie_Terminate(), 0);
    EXPECT_EQ(Movie_Terminate(), -1);
    EXPECT_EQ(Movie_PauseAll(), -1);
    EXPECT_EQ(Movie_ResumeAll(), -1);
    ASSERT_EQ(Movie_RegisterHandleType(), 0);
    EXPECT_EQ(Movie_GetRecord(movie), nullptr);
}

// The clock picks the frame due; a movie without the loop bit holds its last
// frame and then ends; the update callback runs on every update.
TEST_F(MovieHandleTest, PlaysOnTheClockAndEndsOnTheLastFrame) {
    SKIP_WITHOUT_MOVIE_CLIPS();
    const HANDLE_ID movie = OpenOdd();
    ASSERT_GE(movie, 0);
    MovieCallbackCount = 0;
    Movie_SetUpdateCallback(movie, CountMovieCallback, 1);
    ASSERT_EQ(Movie_Play(movie, 0, 0), 0);
    EXPECT_EQ(Movie_GetRecord(movie)->PlayType, MOVIE_PLAY_BACKGROUND);
    EXPECT_EQ(Movie_GetPlayState(movie), 1);
    Pass(5 * MovieFrameMicro + 10, movie);
    EXPECT_EQ(Frame(movie), 5);
    EXPECT_EQ(Movie_GetRecord(movie)->FrameChanged, 1);
    EXPECT_EQ(Movie_TellTime(movie), 5 * 1000 / 24);
    Pass(20 * MovieFrameMicro, movie);
    EXPECT_EQ(Frame(movie), 11);
    EXPECT_EQ(Movie_GetPlayState(movie), 1);  // the frame changed in this update
    Pass(MovieFrameMicro, movie);
    EXPECT_EQ(Movie_GetPlayState(movie), 0);
    EXPECT_EQ(Movie_GetRecord(movie)->Stopped, 1);
    EXPECT_EQ(MovieCallbackCount, 4);  // three passes and the tell
}

// With the loop bit the frame number wraps modulo the frame count.
TEST_F(MovieHandleTest, LoopsWrapTheFrameNumber) {
    SKIP_WITHOUT_MOVIE_CLIPS();
    const HANDLE_ID movie = OpenOdd();
    ASSERT_GE(movie, 0);
    ASSERT_EQ(Movie_Play(movie, MOVIE_PLAY_BACKGROUND | MOVIE_PLAY_LOOP_BIT, 0), 0);
    Pass(10 * MovieFrameMicro + 10, movie);
    EXPECT_EQ(Frame(movie), 10);
    Pass(5 * MovieFrameMicro, movie);
    EXPECT_EQ(Frame(movie), 3);
    Pass(24 * MovieFrameMicro + 30, movie);  // 24 frames of 41,666.67 us
    EXPECT_EQ(Frame(movie), 3);
    EXPECT_EQ(Movie_GetPlayState(movie), 1);
}

// Play on a running movie changes nothing (not even the play type); a
// resume-only play leaves a caller-paused movie paused; pause-all and
// resume-all restart only the movies they paused.
TEST_F(MovieHandleTest, PlayPauseAndPauseAllKeepTheCallersIntent) {
    SKIP_WITHOUT_MOVIE_CLIPS();
    const HANDLE_ID running = OpenOdd(), paused = OpenOdd();
    ASSERT_GE(running, 0);
    ASSERT_GE(paused, 0);
    Movie_Play(running, 1, 0);
    Movie_Play(running, 3, 0);
    EXPECT_EQ(Movie_GetRecord(running)->PlayType, 1);
    Movie_Play(paused, 1, 0);
    Pass(2 * MovieFrameMicro + 10, paused);
    Movie_Pause(paused, 0);
    Movie_Play(paused, -1, 1);
    EXPECT_EQ(Movie_GetRecord(paused)->Stopped, 1);
    Pass(3 * MovieFrameMicro, paused);
    EXPECT_EQ(Frame(paused), 2);

    EXPECT_EQ(Movie_PauseAll(), 0);
    EXPECT_EQ(Movie_GetRecord(running)->Stopped, 1);
    EXPECT_EQ(Movie_GetRecord(running)->Playing, 1);
    const int held = Frame(running);
    Pass(4 * MovieFrameMicro, running);
    EXPECT_EQ(Frame(running), held);
    EXPECT_EQ(Movie_ResumeAll(), 0);
    EXPECT_EQ(Movie_GetRecord(running)->Stopped, 0);
    EXPECT_EQ(Movie_GetRecord(paused)->Stopped, 1);
    Pass(MovieFrameMicro + 10, running);
    EXPECT_EQ(Frame(running), held + 1);
}

// A seek at or past the length fails and changes nothing; a seek inside moves
// the frame and the clock's position with it.
TEST_F(MovieHandleTest, SeeksInsideTheMovieOnly) {
    SKIP_WITHOUT_MOVIE_CLIPS();
    const HANDLE_ID movie = OpenOdd();
    ASSERT_GE(movie, 0);
    EXPECT_EQ(Movie_SeekToTime(movie, 500), -1);
    EXPECT_EQ(Movie_SeekToTime(movie, -1), -1);
    EXPECT_EQ(Frame(movie), 0);
    EXPECT_EQ(Movie_SeekToTime(movie, 300), 0);
    EXPECT_EQ(Frame(movie), 7);
    EXPECT_EQ(Movie_TellTime(movie), 7 * 1000 / 24);
    Movie_Play(movie, 1, 0);
    Pass(MovieFrameMicro + 10, movie);
    EXPECT_EQ(Frame(movie), 8);
}

// A rate of 0 freezes the picture, a negative one too (it never runs back),
// and 2 runs twice as fast.
TEST_F(MovieHandleTest, RateScalesTheClock) {
    SKIP_WITHOUT_MOVIE_CLIPS();
    const HANDLE_ID movie = OpenOdd();
    ASSERT_GE(movie, 0);
    Movie_Play(movie, 1, 0);
    Movie_SetPlaySpeed(movie, 0.0);
    Pass(5 * MovieFrameMicro, movie);
    EXPECT_EQ(Frame(movie), 0);
    Movie_SetPlaySpeed(movie, -2.0);
    Pass(5 * MovieFrameMicro, movie);
    EXPECT_EQ(Frame(movie), 0);
    Movie_SetPlaySpeed(movie, 2.0);
    Pass(2 * MovieFrameMicro + 10, movie);
    EXPECT_EQ(Frame(movie), 4);
}

// Play after a pause starts the clock on the frame shown: the clock must not
// land a microsecond before it and take that for a wrap back to the start.
TEST_F(MovieHandleTest, ResumesOnTheFrameItStoppedOn) {
    SKIP_WITHOUT_MOVIE_CLIPS();
    const HANDLE_ID movie = OpenOdd();
    ASSERT_GE(movie, 0);
    Movie_Play(movie, MOVIE_PLAY_BACKGROUND | MOVIE_PLAY_LOOP_BIT, 0);
    for (int frame = 1; frame < 12; ++frame) {
        Pass(MovieFrameMicro + 1, movie);
        ASSERT_EQ(Frame(movie), frame);
        Movie_Pause(movie, 0);
        Movie_Play(movie, -1, 0);
        Pass(1, movie);
        EXPECT_EQ(Frame(movie), frame);
        EXPECT_EQ(Movie_GetRecord(movie)->FrameChanged, 0);
    }
}

// A paused movie delivers its frame once; after a device loss (the textures
// went) it delivers it again, and its Y/UV graphs are sent again.
TEST_F(MovieHandleTest, DeviceLossDeliversThePausedFrameAgain) {
    SKIP_WITHOUT_MOVIE_CLIPS();
    const HANDLE_ID movie = OpenOdd();
    ASSERT_GE(movie, 0);
    MOVIE_HANDLE* m = Movie_GetRecord(movie);
    m->FrameDelivered = 1;
    m->Theora->YuvCurrent = 1;
    EXPECT_EQ(Movie_OnDeviceLost(movie), 0);
    EXPECT_EQ(m->FrameDelivered, 0);
    EXPECT_EQ(m->Theora->YuvCurrent, 0);
    EXPECT_EQ(Movie_OnDeviceLost(-1), -1);
}

// sound.ogv: 12 frames a second, 6 frames (500 ms), and a 1 s Vorbis tone
// played through the sound engine's memory output (rendered only when the
// test says, so the sound plays exactly as long as the test renders it).
class MovieSoundTest : public MovieHandleTest {
protected:
    void SetUp() override {
        MovieHandleTest::SetUp();
        bytes_ = MovieClipBytes("sound.ogv");
        SoundMemoryOutput_SetFormat(nullptr);
        SoundMemoryOutput_SetRenderPerPump(0);
        SoundMemoryOutput_SetStreamThread(0);
        SoundSystem_SelectOutput(&SoundMemoryOutputTable);
        ASSERT_EQ(SoundSystem_Initialize(), 0);
    }
    void TearDown() override {
        MovieHandleTest::TearDown();
        SoundSystem_Terminate();
        SoundSystem_SelectOutput(nullptr);
    }
    static void Render(int milliseconds) {
        for (int i = 0; i < milliseconds / 10; ++i) {
            SoundMemoryOutput_Render(441);
            StreamSound_ProcessAll();
        }
    }
};

// The movie's Vorbis track loads as its sound; a rate scales its frequency;
// a non-looping movie whose sound outlasts it holds the last frame, still
// playing, until the sound ends.
TEST_F(MovieSoundTest, TheSoundOutlastingThePictureHoldsTheLastFrame) {
    SKIP_WITHOUT_MOVIE_CLIPS();
    const HANDLE_ID movie = Movie_Open(-1, nullptr, nullptr, bytes_.data(), bytes_.size(), nullptr, nullptr, 0, 0, 0);
    ASSERT_GE(movie, 0);
    const MOVIE_HANDLE* m = Movie_GetRecord(movie);
    ASSERT_GE(m->Sound, 0);
    EXPECT_EQ(m->SoundFrequency, 22050);
    EXPECT_NEAR(m->SoundLength, 1000, 30);
    EXPECT_EQ(m->TotalLength, 500);
    EXPECT_EQ(m->SoundOutlastsMovie, 1);
    Movie_SetPlaySpeed(movie, 2.0);
    EXPECT_EQ(SoundHandle_GetFrequency(m->Sound), 44100);
    Movie_SetPlaySpeed(movie, 1.0);
    ASSERT_EQ(Movie_Play(movie, 1, 0), 0);
    EXPECT_EQ(SoundHandle_IsPlaying(m->Sound), 1);
    MovieTestNow += 2000000;
    Render(600);
    Movie_UpdateFrame(movie, 0);
    Movie_UpdateFrame(movie, 0);
    EXPECT_EQ(TheoraMovie_GetCurrentFrame(m->Theora), 5);
    EXPECT_EQ(Movie_GetPlayState(movie), 1);
    Render(600);
    Movie_UpdateFrame(movie, 0);
    EXPECT_EQ(Movie_GetPlayState(movie), 0);
    // Pausing stops the sound, playing again starts it where the picture is.
    EXPECT_EQ(Movie_SeekToTime(movie, 100), 0);
    Movie_Play(movie, 1, 0);
    EXPECT_EQ(SoundHandle_IsPlaying(m->Sound), 1);
    Movie_Pause(movie, 0);
    EXPECT_EQ(SoundHandle_IsPlaying(m->Sound), 0);
}

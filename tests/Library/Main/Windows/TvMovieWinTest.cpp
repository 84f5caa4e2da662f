// The Windows movie back end on the Motion-JPEG clip tools/avi-fixtures.sh
// makes: Media Foundation decoding frames by number (forward, backward by a
// seek, and after a seek by time), and DirectShow playing the clip in real
// time into our renderer filter in a real graph, with its end, seek and the
// calls without an audio track. The frames are compared with the pattern the
// clip was made from, converted by the library's own BT.601 conversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ArchiveWriter.h"
#include "Support/TestPlatform.h"
#include "TvArchive.h"
#include "TvFile.h"
#include "TvMemory.h"
#include "TvMovieTheora.h"
#include "TvPlatform.h"
#include "Windows/TvMovieWin.h"
#include "Windows/TvUseCStrmBaseFilter.h"
#include "../../../tools/theoraclip/TheoraClipPattern.h"

#include <amvideo.h>

namespace Tovix {
namespace {

constexpr int MovieWinClipWidth = 100, MovieWinClipHeight = 60, MovieWinClipFrames = 12;
// Mean and largest difference per colour byte between a decoded frame and
// the pattern it was made from. Measured under Wine: Media Foundation's
// planes through the library's BT.601 tables, mean 1.0-1.1 and peak 4;
// DirectShow's YV12 samples through the image layer's converter, mean
// 5.7-6.6 (that converter rounds differently).
constexpr double MovieWinMeanTolerance = 2.0;
constexpr double MovieWinRendererMeanTolerance = 8.0;
constexpr int MovieWinPeakTolerance = 40;

const char16_t* const MovieWinClipPath = u"avi-clips/mjpeg.avi";

// The pattern's frame as the library's conversion turns it into XRGB.
std::vector<uint8_t> MovieWinPatternPicture(int frame) {
    const int w = MovieWinClipWidth, h = MovieWinClipHeight;
    std::vector<uint8_t> luma(size_t(w * h)), chroma(size_t(w * (h / 2)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) luma[size_t(y * w + x)] = TheoraClip::PatternY(x, y, frame);
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) {
            chroma[size_t(y * w + 2 * x)] = TheoraClip::PatternU(x, y, frame);
            chroma[size_t(y * w + 2 * x + 1)] = TheoraClip::PatternV(x, y, frame);
        }
    THEORA_FRAME_STOCK planes{1, 0, luma.data(), chroma.data(), w, h, w, w / 2, h / 2, w, 0};
    std::vector<uint8_t> pixels(size_t(w * h * 4));
    BASEIMAGE picture{};
    PixelFormat_SetXrgb8(&picture.Format);
    picture.Width = w;
    picture.Height = h;
    picture.Pitch = w * 4;
    picture.Pixels = pixels.data();
    TheoraMovie_ConvertToXrgb(&planes, 0, 0, &picture);
    return pixels;
}

struct MovieWinDifference {
    double Mean = 0;
    int Peak = 0;
};

MovieWinDifference MovieWinCompare(const std::vector<uint8_t>& got, int frame) {
    const std::vector<uint8_t> want = MovieWinPatternPicture(frame);
    MovieWinDifference d;
    int64_t sum = 0, count = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        if (i % 4 == 3) continue;
        const int diff = std::abs(int(got[i]) - int(want[i]));
        sum += diff;
        ++count;
        if (diff > d.Peak) d.Peak = diff;
    }
    d.Mean = double(sum) / double(count);
    return d;
}

// The pattern frame closest to a picture of unknown number.
int MovieWinClosestFrame(const std::vector<uint8_t>& got, MovieWinDifference* best) {
    int closest = -1;
    for (int f = 0; f < MovieWinClipFrames; ++f) {
        const MovieWinDifference d = MovieWinCompare(got, f);
        if (closest < 0 || d.Mean < best->Mean) {
            *best = d;
            closest = f;
        }
    }
    return closest;
}

class MovieWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (TestPlatform_ReadFile("avi-clips/mjpeg.avi").empty())
            GTEST_SKIP() << "no clip in avi-clips/ (tools/avi-fixtures.sh needs libjpeg-dev)";
        pixels_.assign(size_t(MovieWinClipWidth * MovieWinClipHeight * 4), 0);
        BaseImageSystem_Initialize();  // the conversion tables
        // The library's start initialises COM on the main thread; these tests run without it.
        comInitialized_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    }
    void TearDown() override {
        if (clip_ != nullptr) MoviePlatform_Close(clip_);
        MovieWin_SetMediaFoundationDisabled(0);
        // Media Foundation stays started, as the sound decoders' tests expect.
        if (comInitialized_) CoUninitialize();
    }
    int Fetch(int frame) { return MoviePlatform_FetchFrame(clip_, frame, pixels_.data(), MovieWinClipWidth * 4); }
    void ExpectFrame(int frame) {
        const MovieWinDifference d = MovieWinCompare(pixels_, frame);
        EXPECT_LT(d.Mean, MovieWinMeanTolerance) << "frame " << frame;
        EXPECT_LT(d.Peak, MovieWinPeakTolerance) << "frame " << frame;
        std::printf("[ movie ] frame %d: mean %.2f, peak %d\n", frame, d.Mean, d.Peak);
    }

    MOVIE_PLATFORM_CLIP* clip_ = nullptr;
    MOVIE_PLATFORM_INFO info_{};
    bool comInitialized_ = false;
    std::vector<uint8_t> pixels_;
};

TEST_F(MovieWinTest, MediaFoundationDecodesFramesByNumberForwardBackwardAndAfterASeek) {
    clip_ = MoviePlatform_Open(MovieWinClipPath, 0, &info_);
    ASSERT_NE(clip_, nullptr) << "Media Foundation (under Wine: winegstreamer with tools/setup.sh's plug-ins)";
    EXPECT_EQ(info_.Kind, MOVIE_PLATFORM_FRAMES);
    EXPECT_EQ(info_.Width, MovieWinClipWidth);
    EXPECT_EQ(info_.Height, MovieWinClipHeight);
    EXPECT_EQ(info_.RateNumerator * 1.0 / info_.RateDenominator, 24.0);
    EXPECT_EQ(info_.FrameCount, MovieWinClipFrames);
    EXPECT_EQ(info_.FrameTime, 416666);
    EXPECT_EQ(info_.AudioPath[0], 0) << "the clip has no audio track";

    ASSERT_EQ(Fetch(0), 1);
    ExpectFrame(0);
    EXPECT_EQ(Fetch(0), 0) << "the same frame again is nothing new";
    ASSERT_EQ(Fetch(5), 1);
    ExpectFrame(5);
    ASSERT_EQ(Fetch(2), 1) << "a frame behind the decoder: read again from a seek";
    ExpectFrame(2);
    ASSERT_EQ(MoviePlatform_Seek(clip_, 416666LL * 9), 0);
    ASSERT_EQ(Fetch(9), 1);
    ExpectFrame(9);
    ASSERT_EQ(Fetch(11), 1);
    ExpectFrame(11);
    EXPECT_EQ(Fetch(MovieWinClipFrames), -1);
    EXPECT_EQ(MoviePlatform_Seek(clip_, info_.Duration), -1);

    // The framework plays nothing itself: the movie layer's clock and sound do.
    EXPECT_EQ(MoviePlatform_Play(clip_), 0);
    EXPECT_EQ(MoviePlatform_Tell(clip_), -1);
    EXPECT_EQ(MoviePlatform_IsRunning(clip_), -1);
    EXPECT_EQ(MoviePlatform_SetVolume(clip_, 5000), -1);
}

// Media Foundation is shared with the sound decoders, whose sounds end after
// the movies: the movies' end leaves it running, so a reader made before it
// still decodes.
TEST_F(MovieWinTest, MoviesEndLeavesMediaFoundationRunningForTheSounds) {
    clip_ = MoviePlatform_Open(MovieWinClipPath, 0, &info_);
    ASSERT_NE(clip_, nullptr);
    ASSERT_EQ(info_.Kind, MOVIE_PLATFORM_FRAMES);
    ASSERT_EQ(Fetch(0), 1);
    MoviePlatform_Terminate();
    ASSERT_EQ(Fetch(3), 1);
    ExpectFrame(3);
}

// A loading thread has no COM apartment of its own: the back end enters one
// before it calls the frameworks, and the clip then decodes on the main thread.
TEST_F(MovieWinTest, OpenOnALoadingThreadEntersComFirst) {
    HRESULT afterOpen = E_FAIL;
    std::thread loader([this, &afterOpen] {
        clip_ = MoviePlatform_Open(MovieWinClipPath, 1, &info_);
        afterOpen = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(afterOpen)) CoUninitialize();
    });
    loader.join();
    ASSERT_NE(clip_, nullptr);
    EXPECT_EQ(afterOpen, S_FALSE) << "the thread was already in an apartment";
    ASSERT_EQ(Fetch(1), 1);
    ExpectFrame(1);
}

TEST_F(MovieWinTest, DirectShowPlaysTheClipIntoOurRendererToItsEnd) {
    MovieWin_SetMediaFoundationDisabled(1);
    clip_ = MoviePlatform_Open(MovieWinClipPath, 0, &info_);
    ASSERT_NE(clip_, nullptr) << "DirectShow (under Wine: winegstreamer with tools/setup.sh's plug-ins)";
    EXPECT_EQ(info_.Kind, MOVIE_PLATFORM_REALTIME);
    EXPECT_EQ(info_.Width, MovieWinClipWidth);
    EXPECT_EQ(info_.Height, MovieWinClipHeight);
    EXPECT_EQ(info_.AudioPath[0], 0);
    EXPECT_NEAR(double(info_.Duration), 5000000.0, 1.0);
    EXPECT_EQ(info_.FrameCount, MovieWinClipFrames);
    EXPECT_NEAR(double(info_.FrameTime), 416666.0, 1.0);

    ASSERT_EQ(MoviePlatform_Play(clip_), 0);
    int pictures = 0, frame = -1;
    for (int waited = 0; waited < 3000 && MoviePlatform_IsRunning(clip_) != 0; waited += 10) {
        if (Fetch(0) == 1) {
            ++pictures;
            MovieWinDifference d;
            frame = MovieWinClosestFrame(pixels_, &d);
            EXPECT_LT(d.Mean, MovieWinRendererMeanTolerance) << "picture " << pictures;
            EXPECT_LT(d.Peak, MovieWinPeakTolerance) << "picture " << pictures;
        }
        Sleep(10);
    }
    EXPECT_EQ(MoviePlatform_IsRunning(clip_), 0) << "the end within three seconds of a half-second clip";
    EXPECT_GE(pictures, 2) << "frames come in real time, not all at once";
    EXPECT_GT(frame, 0) << "the pictures move on (how far depends on the machine's load)";
    EXPECT_GE(MoviePlatform_Tell(clip_), info_.Duration);

    ASSERT_EQ(MoviePlatform_Seek(clip_, 0), 0);
    EXPECT_LT(MoviePlatform_Tell(clip_), info_.Duration);
    EXPECT_EQ(MoviePlatform_Pause(clip_), 0);
    EXPECT_EQ(MoviePlatform_SetRate(clip_, -1.0), -1);
}

// Both frameworks read real files only: a clip inside an archive plays from
// a temporary copy (DirectShow's keeps the extension), which close deletes.
TEST_F(MovieWinTest, ArchivedClipsPlayFromATemporaryCopyThatCloseDeletes) {
    const std::filesystem::path folder = TestPlatform_MakeTempDirectory("movie-win-archive");
    TovixTools::ArchiveWriterOptions options;
    options.KeyText = "MovieKey";
    const std::string archive =
        TovixTools::ArchiveWriter_Build({{"clip.avi", TestPlatform_ReadFile("avi-clips/mjpeg.avi")}}, options);
    std::ofstream(folder / "Movies.zelk", std::ios::binary).write(archive.data(), std::streamsize(archive.size()));
    ArchiveDir_Terminate();
    ArchiveDir_Initialize();
    File_SetArchiveExtension("zelk");
    File_SetArchiveKeyString("MovieKey");
    const std::u16string path = (folder / "Movies" / "clip.avi").u16string();
    for (int disabled : {0, 1}) {
        MovieWin_SetMediaFoundationDisabled(disabled);
        clip_ = MoviePlatform_Open(path.c_str(), 0, &info_);
        ASSERT_NE(clip_, nullptr) << (disabled ? "DirectShow" : "Media Foundation");
        ASSERT_EQ(MovieWin_ClipFileIsTemporary(clip_), 1);
        const std::filesystem::path copy(std::u16string(MovieWin_GetClipFile(clip_)));
        EXPECT_TRUE(std::filesystem::exists(copy));
        EXPECT_EQ(copy.extension() == ".avi", disabled == 1) << copy.string();
        EXPECT_EQ(info_.Width, MovieWinClipWidth);
        MoviePlatform_Close(clip_);
        clip_ = nullptr;
        EXPECT_FALSE(std::filesystem::exists(copy)) << copy.string();
    }
    ArchiveDir_Terminate();
    File_SetArchiveExtension(nullptr);
    File_SetArchiveKeyString(nullptr);
}

TEST_F(MovieWinTest, RendererRefusesTypesItCannotShow) {
    HRESULT made = E_FAIL;
    D_CMovieRender* render = MovieRender_Create(nullptr, &made);
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(made, S_OK);
    VIDEOINFOHEADER info{};
    info.bmiHeader.biWidth = 8;
    info.bmiHeader.biHeight = 4;
    AM_MEDIA_TYPE type{};
    type.majortype = D_MEDIATYPE_Video;
    type.subtype = MovieRender_SubtypeOf(MOVIE_RENDER_RGB24);
    type.formattype = D_FORMAT_VideoInfo;
    type.cbFormat = sizeof info;
    type.pbFormat = reinterpret_cast<BYTE*>(&info);
    EXPECT_EQ(MovieRender_CheckMediaType(render, nullptr), E_POINTER);
    EXPECT_EQ(MovieRender_CheckMediaType(render, &type), S_OK);
    EXPECT_EQ(render->FormatCode, MOVIE_RENDER_RGB24);
    type.subtype = MovieRender_SubtypeOf(MOVIE_RENDER_YV12);
    EXPECT_EQ(MovieRender_CheckMediaType(render, &type), S_OK);
    EXPECT_EQ(render->FormatCode, MOVIE_RENDER_YV12);
    type.majortype = D_MEDIATYPE_Audio;
    EXPECT_EQ(MovieRender_CheckMediaType(render, &type), E_FAIL);
    type.formattype = D_FORMAT_WaveFormatEx;  // the format block is looked at before the subtype
    EXPECT_EQ(MovieRender_CheckMediaType(render, &type), E_INVALIDARG);
    MovieRender_Release(render);
}

}  // namespace
}  // namespace Tovix

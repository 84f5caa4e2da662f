// The Motion-JPEG clip through Media Foundation on a graph of the Direct3D 11
// back end over the recording stand-in: where the card converts colour
// (shader level 200 and up) the clip's planes go to the movie's Y/UV graphs
// (stretched to the filter's full range) and the YUV filter draws them, nothing being converted on
// the processor; a filter that refuses gets the converted picture instead;
// below the level no graph is made.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../MovieYuvGraphTestSupport.h"
#include "Support/TestPlatform.h"
#include "TvMovieTheora.h"

#include <objbase.h>
// The platform's DirectShow header names ::FILTER_INFO: it is read before the
// library's names are brought in, so that a test compiled after this one in
// the same unit still finds one FILTER_INFO.
#include <strmif.h>

// The platform's headers before the library's names come into scope: a test
// file after this one in the same unit that includes them would otherwise
// find the library's FILTER_INFO beside the platform's.
#include "Windows/TvWinAPI.h"

using namespace Tovix;

namespace {

bool MovieWinYuvPictureBlank(const MOVIE_HANDLE* m) {
    const auto* pixels = static_cast<const uint8_t*>(m->FrameImage.Pixels);
    for (int i = 0; i < m->FrameImage.Pitch * m->FrameImage.Height; ++i)
        if (pixels[i] != 0) return false;
    return true;
}

}  // namespace

class MovieWinYuvTest : public MovieYuvGraphTest {
protected:
    bool comInitialized = false;

    void SetUp() override {
        if (TestPlatform_ReadFile("avi-clips/mjpeg.avi").empty())
            GTEST_SKIP() << "no clip in avi-clips/ (tools/avi-fixtures.sh needs libjpeg-dev)";
        comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        MovieYuvGraphTest::SetUp();
        DrawMoviesThroughTheRecorder();
    }
    void TearDown() override {
        MovieYuvGraphTest::TearDown();
        if (comInitialized) CoUninitialize();
    }
    // The clip on a new graph at the shader level: the graph and its movie.
    MOVIE_HANDLE* Load(int level, int* graph) {
        MovieYuvGraph_ShaderLevel = level;
        *graph = Graphics_Image_LoadFileWide(u"avi-clips/mjpeg.avi", 1, 0, 0);
        if (*graph < 0) return nullptr;
        MOVIE_HANDLE* m = Movie_GetRecord(Graphics_GetGraphEntry(*graph, nullptr)->Shared->Movie);
        return m != nullptr && m->Source == MOVIE_SOURCE_PLATFORM ? m : nullptr;
    }
    void ExpectGraphsHoldTheClipsPlanes(const MOVIE_HANDLE* m, int frame) {
        MOVIE_PLATFORM_PLANES p{};
        ASSERT_EQ(MoviePlatform_FetchPlanes(m->Clip, frame, &p), 0);
        EXPECT_EQ(MovieYuvGraph_GraphBytes(m->YGraph, p.LumaWidth, p.LumaHeight),
                  MovieYuvGraph_PlaneBytes(p.Luma, p.LumaWidth, p.LumaHeight, p.LumaPitch,
                                           MoviePlanes_FullRangeLuma));
        EXPECT_EQ(MovieYuvGraph_GraphBytes(m->UVGraph, 2 * p.ChromaWidth, p.ChromaHeight),
                  MovieYuvGraph_PlaneBytes(p.Chroma, 2 * p.ChromaWidth, p.ChromaHeight, p.ChromaPitch,
                                           MoviePlanes_FullRangeChroma));
    }
};

TEST_F(MovieWinYuvTest, MediaFoundationPlanesGoToYuvGraphsAndTheFilter) {
    int graph = -1;
    MOVIE_HANDLE* m = Load(THEORA_YUV_GRAPH_SHADER_LEVEL, &graph);
    ASSERT_NE(m, nullptr) << "Media Foundation (under Wine: winegstreamer with tools/setup.sh's plug-ins)";
    ASSERT_EQ(m->ClipInfo.Kind, MOVIE_PLATFORM_FRAMES);
    ASSERT_GE(m->YGraph, 0);
    ASSERT_GE(m->UVGraph, 0);
    int width = 0, height = 0;
    ASSERT_EQ(Graphics_QueryGraphSize(m->UVGraph, &width, &height), 0);
    EXPECT_EQ(width, 50);
    EXPECT_EQ(height, 30);
    ExpectGraphsHoldTheClipsPlanes(m, 0);
    Movie_UpdateFrame(m->Header.Handle, 0);
    ASSERT_EQ(MovieYuvGraph_FilterCalls.size(), 1u);
    const MOVIE_YUV_FILTER_CALL& call = MovieYuvGraph_FilterCalls[0];
    EXPECT_EQ(call.Source, m->YGraph);
    EXPECT_EQ(call.UVGraph, m->UVGraph);
    EXPECT_EQ(call.X2 - call.X1, 100);
    EXPECT_EQ(call.Y2 - call.Y1, 60);
    EXPECT_TRUE(MovieWinYuvPictureBlank(m)) << "the processor converted a picture the card converts";
    // The same frame is drawn once; the next one goes to the graphs again.
    Movie_UpdateFrame(m->Header.Handle, 0);
    EXPECT_EQ(MovieYuvGraph_FilterCalls.size(), 1u);
    m->CurrentFrame = 3;
    Movie_UpdateFrame(m->Header.Handle, 0);
    EXPECT_EQ(MovieYuvGraph_FilterCalls.size(), 2u);
    EXPECT_EQ(m->PlanesFrame, 3);
    ExpectGraphsHoldTheClipsPlanes(m, 3);
    // A device loss sends the frame again.
    Movie_OnDeviceLost(m->Header.Handle);
    Movie_UpdateFrame(m->Header.Handle, 0);
    EXPECT_EQ(MovieYuvGraph_FilterCalls.size(), 3u);
    // A filter that refuses the graphs gets the converted picture.
    MovieYuvGraph_FilterResult = -1;
    m->CurrentFrame = 5;
    Movie_UpdateFrame(m->Header.Handle, 0);
    EXPECT_FALSE(MovieWinYuvPictureBlank(m));
    Graphics_DeleteGraphHandle(graph);
}

TEST_F(MovieWinYuvTest, BelowTheShaderLevelThePictureIsConvertedAndNoGraphMade) {
    int graph = -1;
    MOVIE_HANDLE* m = Load(THEORA_YUV_GRAPH_SHADER_LEVEL - 1, &graph);
    ASSERT_NE(m, nullptr);
    Movie_UpdateFrame(m->Header.Handle, 0);
    EXPECT_EQ(m->YGraph, -1);
    EXPECT_EQ(m->UVGraph, -1);
    EXPECT_TRUE(MovieYuvGraph_FilterCalls.empty());
    EXPECT_FALSE(MovieWinYuvPictureBlank(m));
    Graphics_DeleteGraphHandle(graph);
}

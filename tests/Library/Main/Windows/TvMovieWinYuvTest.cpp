// The Motion-JPEG clip through Media Foundation on a graph of the Direct3D 11
// back end over the recording stand-in: where the card converts colour
// (shader level 200 and up) the clip's planes go to the movie's Y/UV graphs
// byte for byte and the YUV filter draws them, nothing being converted on
// the processor; a filter that refuses gets the converted picture instead;
// below the level no graph is made.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../D3D11FakeCalls.h"
#include "../GraphicsTestSupport.h"
#include "Support/TestPlatform.h"
#include "TvD3D11.h"
#include "TvGraphFilter.h"
#include "TvMovie.h"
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

int MovieWinYuvLevel = 0;
int MovieWinYuvShaderLevel() { return MovieWinYuvLevel; }

struct MovieWinYuvCall {
    int source, uvGraph, x1, y1, x2, y2;
};
std::vector<MovieWinYuvCall> MovieWinYuvCalls;
int MovieWinYuvResult = 0;
int MovieWinYuvRecordFilter(Tovix::FILTER_INFO* info, int uvGraph) {
    MovieWinYuvCalls.push_back({info->PassSource, uvGraph, info->SourceX1, info->SourceY1, info->SourceX2, info->SourceY2});
    return MovieWinYuvResult;
}

// The bytes of a graph's texture, `rowBytes` of each of its first rows.
std::vector<uint8_t> MovieWinYuvGraphBytes(int graph, int rowBytes, int rows) {
    GRAPH_HANDLE* entry = Graphics_GetGraphEntry(graph, nullptr);
    if (entry == nullptr || entry->Shared->PieceCount < 1) return {};
    D3D11_TEXTURE2D* texture = D3D11_PieceTexture(&entry->Shared->Pieces[0])->Texture;
    const std::vector<uint8_t>& pixels = Fake11Pixels(texture);
    const size_t pitch = pixels.size() / Fake11Desc(texture).Height;
    std::vector<uint8_t> out;
    for (int y = 0; y < rows; ++y)
        out.insert(out.end(), pixels.begin() + ptrdiff_t(y * pitch), pixels.begin() + ptrdiff_t(y * pitch + rowBytes));
    return out;
}

std::vector<uint8_t> MovieWinYuvPlaneBytes(const uint8_t* plane, int rowBytes, int rows, int pitch) {
    std::vector<uint8_t> out;
    for (int y = 0; y < rows; ++y) out.insert(out.end(), plane + y * pitch, plane + y * pitch + rowBytes);
    return out;
}

bool MovieWinYuvPictureBlank(const MOVIE_HANDLE* m) {
    const auto* pixels = static_cast<const uint8_t*>(m->FrameImage.Pixels);
    for (int i = 0; i < m->FrameImage.Pitch * m->FrameImage.Height; ++i)
        if (pixels[i] != 0) return false;
    return true;
}

}  // namespace

class MovieWinYuvTest : public ::testing::Test {
protected:
    Fake11Scope fake;
    GraphicsTest_BackendTable backend{GRAPHICS_API_D3D11};
    FILTER_HW_TABLE keptFilters = FilterHwTableD3D11;
    int keptShaders = GraphicsState.ShadersUsable;
    bool comInitialized = false;

    void SetUp() override {
        if (TestPlatform_ReadFile("avi-clips/mjpeg.avi").empty())
            GTEST_SKIP() << "no clip in avi-clips/ (tools/avi-fixtures.sh needs libjpeg-dev)";
        comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        backend.Table = Graphics_D3D11_MakeBackendTable();
        backend.Table.GetShaderModelLevel = MovieWinYuvShaderLevel;
        Graphics_SetHardwareRenderingFlag(1);
        Graphics_SetScreenMode(640, 480, 32, 0);
        ASSERT_EQ(Graphics_StartUp(), 0);
        SystemState.Initialised = 1;
        BaseImageSystem_Initialize();
        FilterHwTableD3D11.YuvToRgb = MovieWinYuvRecordFilter;
        GraphicsState.ShadersUsable = 1;
        MovieWinYuvCalls.clear();
        MovieWinYuvResult = 0;
        ASSERT_EQ(Movie_RegisterHandleType(), 0);
    }
    void TearDown() override {
        Movie_Terminate();
        FilterHwTableD3D11 = keptFilters;
        GraphicsState.ShadersUsable = keptShaders;
        GraphicsTest_ShutDown();
        MovieWinYuvLevel = 0;
        if (comInitialized) CoUninitialize();
    }
    // The clip on a new graph at the shader level: the graph and its movie.
    MOVIE_HANDLE* Load(int level, int* graph) {
        MovieWinYuvLevel = level;
        *graph = Graphics_Image_LoadFileWide(u"avi-clips/mjpeg.avi", 1, 0, 0);
        if (*graph < 0) return nullptr;
        MOVIE_HANDLE* m = Movie_GetRecord(Graphics_GetGraphEntry(*graph, nullptr)->Shared->Movie);
        return m != nullptr && m->Source == MOVIE_SOURCE_PLATFORM ? m : nullptr;
    }
    void ExpectGraphsHoldTheClipsPlanes(const MOVIE_HANDLE* m, int frame) {
        MOVIE_PLATFORM_PLANES p{};
        ASSERT_EQ(MoviePlatform_FetchPlanes(m->Clip, frame, &p), 0);
        EXPECT_EQ(MovieWinYuvGraphBytes(m->YGraph, p.LumaWidth, p.LumaHeight),
                  MovieWinYuvPlaneBytes(p.Luma, p.LumaWidth, p.LumaHeight, p.LumaPitch));
        EXPECT_EQ(MovieWinYuvGraphBytes(m->UVGraph, 2 * p.ChromaWidth, p.ChromaHeight),
                  MovieWinYuvPlaneBytes(p.Chroma, 2 * p.ChromaWidth, p.ChromaHeight, p.ChromaPitch));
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
    ASSERT_EQ(MovieWinYuvCalls.size(), 1u);
    const MovieWinYuvCall& call = MovieWinYuvCalls[0];
    EXPECT_EQ(call.source, m->YGraph);
    EXPECT_EQ(call.uvGraph, m->UVGraph);
    EXPECT_EQ(call.x2 - call.x1, 100);
    EXPECT_EQ(call.y2 - call.y1, 60);
    EXPECT_TRUE(MovieWinYuvPictureBlank(m)) << "the processor converted a picture the card converts";
    // The same frame is drawn once; the next one goes to the graphs again.
    Movie_UpdateFrame(m->Header.Handle, 0);
    EXPECT_EQ(MovieWinYuvCalls.size(), 1u);
    m->CurrentFrame = 3;
    Movie_UpdateFrame(m->Header.Handle, 0);
    EXPECT_EQ(MovieWinYuvCalls.size(), 2u);
    EXPECT_EQ(m->PlanesFrame, 3);
    ExpectGraphsHoldTheClipsPlanes(m, 3);
    // A device loss sends the frame again.
    Movie_OnDeviceLost(m->Header.Handle);
    Movie_UpdateFrame(m->Header.Handle, 0);
    EXPECT_EQ(MovieWinYuvCalls.size(), 3u);
    // A filter that refuses the graphs gets the converted picture.
    MovieWinYuvResult = -1;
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
    EXPECT_TRUE(MovieWinYuvCalls.empty());
    EXPECT_FALSE(MovieWinYuvPictureBlank(m));
    Graphics_DeleteGraphHandle(graph);
}

// Movie planes on Y/UV graphs of the Direct3D 11 back end over the recording
// stand-in, shared by the Theora and the platform movie tests: the card's
// shader level as the test sets it, a graph's bytes beside a plane's, and a
// hardware YUV filter that records what reaches it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "D3D11FakeCalls.h"
#include "GraphicsTestSupport.h"
#include "TvD3D11.h"
#include "TvGraphFilter.h"
#include "TvMovie.h"

inline int MovieYuvGraph_ShaderLevel = 0;
inline int MovieYuvGraph_Level() { return MovieYuvGraph_ShaderLevel; }

// What reached the hardware YUV filter, and what it answers.
struct MOVIE_YUV_FILTER_CALL {
    int Source, UVGraph, X1, Y1, X2, Y2;
};
inline std::vector<MOVIE_YUV_FILTER_CALL> MovieYuvGraph_FilterCalls;
inline int MovieYuvGraph_FilterResult = 0;
inline int MovieYuvGraph_RecordFilter(Tovix::FILTER_INFO* info, int uvGraph) {
    MovieYuvGraph_FilterCalls.push_back(
        {info->PassSource, uvGraph, info->SourceX1, info->SourceY1, info->SourceX2, info->SourceY2});
    return MovieYuvGraph_FilterResult;
}

// The bytes of a graph's texture, `rowBytes` of each of its first rows.
inline std::vector<uint8_t> MovieYuvGraph_GraphBytes(int graph, int rowBytes, int rows) {
    using namespace Tovix;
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

// A plane's bytes as the graph should hold them: each through the
// library's level table for its plane.
inline std::vector<uint8_t> MovieYuvGraph_PlaneBytes(const uint8_t* plane, int rowBytes, int rows, int pitch,
                                                     uint8_t (*level)(uint8_t)) {
    std::vector<uint8_t> out;
    for (int y = 0; y < rows; ++y)
        for (int i = 0; i < rowBytes; ++i) out.push_back(level(plane[y * pitch + i]));
    return out;
}

// The library's graphics started on the stand-in at the shader level the
// test sets; with DrawMoviesThroughTheRecorder, movie graphs draw through
// the recording filter. Everything is put back however the test ends.
class MovieYuvGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        using namespace Tovix;
        backend.Table = Graphics_D3D11_MakeBackendTable();
        backend.Table.GetShaderModelLevel = MovieYuvGraph_Level;
        Graphics_SetHardwareRenderingFlag(1);
        Graphics_SetScreenMode(640, 480, 32, 0);
        ASSERT_EQ(Graphics_StartUp(), 0);
        LibraryState.Initialised = 1;
        BaseImageSystem_Initialize();
    }
    void TearDown() override {
        using namespace Tovix;
        if (recording_) {
            Movie_Terminate();
            FilterHwTableD3D11 = keptFilters_;
            GraphicsState.ShadersUsable = keptShaders_;
        }
        GraphicsTest_ShutDown();
        MovieYuvGraph_ShaderLevel = 0;
    }
    void DrawMoviesThroughTheRecorder() {
        using namespace Tovix;
        recording_ = true;
        keptFilters_ = FilterHwTableD3D11;
        keptShaders_ = GraphicsState.ShadersUsable;
        FilterHwTableD3D11.YuvToRgb = MovieYuvGraph_RecordFilter;
        GraphicsState.ShadersUsable = 1;
        MovieYuvGraph_FilterCalls.clear();
        MovieYuvGraph_FilterResult = 0;
        ASSERT_EQ(Movie_RegisterHandleType(), 0);
    }

    Fake11Scope fake;
    GraphicsTest_BackendTable backend{Tovix::GRAPHICS_API_D3D11};

private:
    bool recording_ = false;
    Tovix::FILTER_HW_TABLE keptFilters_{};
    int keptShaders_ = 0;
};

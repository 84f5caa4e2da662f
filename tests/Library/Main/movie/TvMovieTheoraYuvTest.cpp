// The Theora movie's planes on Y/UV graphs, on the Direct3D 11 back end over
// the recording stand-in: the graphs are made only when the card converts
// colour, hold the decoder's planes (stretched from video levels to the full
// range the YUV filter reads), follow the wanted frame
// and come again after a device loss.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "MovieYuvGraphTestSupport.h"
#include "TvGraphFilterHwPass.h"
#include "TvGraphFilterHwPlan.h"
#include "TvFile.h"
#include "TvMovieTheora.h"

using namespace Tovix;

namespace {

std::vector<uint8_t> YuvTestClip() {
    std::ifstream in("theora-clips/odd.ogv", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

class MovieTheoraYuvTest : public MovieYuvGraphTest {
protected:
    void SetUp() override {
        MovieYuvGraphTest::SetUp();
        bytes_ = YuvTestClip();
    }
    void TearDown() override {
        Close();
        MovieYuvGraphTest::TearDown();
        EXPECT_EQ(Fake11.LiveObjects, 0);
    }
    THEORA_MOVIE* Open(int level, int noYuvGraphs) {
        MovieYuvGraph_ShaderLevel = level;
        stream_ = MemStream_Open(bytes_.data(), uint32_t(bytes_.size()));
        movie_ = TheoraMovie_Open(File_GetMemStreamOps(), stream_, THEORA_STOCK_FRAMES, noYuvGraphs);
        return movie_;
    }
    void Close() {
        TheoraMovie_Close(movie_);
        movie_ = nullptr;
        if (stream_ != nullptr) MemStream_Close(stream_);
        stream_ = nullptr;
    }
    // The stock entry of the wanted frame, which the decode thread keeps.
    const THEORA_FRAME_STOCK* Wanted() {
        for (int i = 0; i < movie_->StockCount; ++i)
            if (movie_->Stock[i].Valid && movie_->Stock[i].Packet == movie_->WantedPacket) return &movie_->Stock[i];
        return nullptr;
    }
    void ExpectGraphsHoldTheWantedPlanes() {
        const THEORA_FRAME_STOCK* f = Wanted();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(MovieYuvGraph_GraphBytes(movie_->YGraph, f->LumaWidth, f->LumaHeight),
                  MovieYuvGraph_PlaneBytes(f->Luma, f->LumaWidth, f->LumaHeight, f->LumaStride,
                                           MoviePlanes_FullRangeLuma));
        EXPECT_EQ(MovieYuvGraph_GraphBytes(movie_->UVGraph, 2 * f->ChromaWidth, f->ChromaHeight),
                  MovieYuvGraph_PlaneBytes(f->Chroma, 2 * f->ChromaWidth, f->ChromaHeight, f->ChromaStride,
                                           MoviePlanes_FullRangeChroma));
    }

    std::vector<uint8_t> bytes_;
    MEM_STREAM* stream_ = nullptr;
    THEORA_MOVIE* movie_ = nullptr;
};

// A 100 x 60 picture in a 112 x 64 coded frame: the graphs hold the coded
// planes (the filter takes the picture's part), the luma with one channel,
// the chroma with two, and follow the frame the clock wants.
TEST_F(MovieTheoraYuvTest, GraphsHoldTheCodedPlanesOfTheWantedFrame) {
    if (bytes_.empty()) GTEST_SKIP() << "no Theora clips (tools/theora-fixtures.sh)";
    const int graphsBefore = Graphics_GetGraphHandleCount();
    THEORA_MOVIE* m = Open(THEORA_YUV_GRAPH_SHADER_LEVEL, 0);
    ASSERT_NE(m, nullptr);
    int width = 0, height = 0;
    ASSERT_EQ(Graphics_QueryGraphSize(m->YGraph, &width, &height), 0);
    EXPECT_EQ(width, 112);
    EXPECT_EQ(height, 64);
    ASSERT_EQ(Graphics_QueryGraphSize(m->UVGraph, &width, &height), 0);
    EXPECT_EQ(width, 56);
    EXPECT_EQ(height, 32);
    EXPECT_EQ(Graphics_GetGraphEntry(m->YGraph, nullptr)->Shared->Format.ChannelCount, 1);
    EXPECT_EQ(Graphics_GetGraphEntry(m->UVGraph, nullptr)->Shared->Format.ChannelCount, 2);
    ExpectGraphsHoldTheWantedPlanes();

    TheoraMovie_AdvanceFrames(m, 5);
    EXPECT_EQ(TheoraMovie_FetchFrame(m, THEORA_FETCH_YUV_GRAPHS), 1);
    EXPECT_EQ(m->PictureCurrent, 0);  // only the graphs were asked for: nothing converted on the CPU
    ExpectGraphsHoldTheWantedPlanes();
    EXPECT_EQ(TheoraMovie_FetchFrame(m, THEORA_FETCH_YUV_GRAPHS), 0);

    // A lost device empties the textures: the planes are sent again.
    TheoraMovie_MarkSurfaceLost(m);
    EXPECT_EQ(TheoraMovie_FetchFrame(m, THEORA_FETCH_YUV_GRAPHS), 1);
    // A graph deleted by someone else is forgotten and made again.
    Graphics_DeleteGraphHandle(m->UVGraph);
    EXPECT_EQ(m->UVGraph, -1);
    TheoraMovie_SeekFrame(m, 9);
    EXPECT_EQ(TheoraMovie_FetchFrame(m, THEORA_FETCH_YUV_GRAPHS), 1);
    ASSERT_GE(m->UVGraph, 0);
    ExpectGraphsHoldTheWantedPlanes();

    Close();
    EXPECT_EQ(Graphics_GetGraphHandleCount(), graphsBefore);
}

// Below the shader level, or with the setting that keeps planes off graphs,
// no graph is made and only the picture is delivered.
TEST_F(MovieTheoraYuvTest, NoGraphsWithoutTheShaderLevelOrWithTheSetting) {
    if (bytes_.empty()) GTEST_SKIP() << "no Theora clips (tools/theora-fixtures.sh)";
    const struct {
        int level, noYuvGraphs;
    } cases[] = {{THEORA_YUV_GRAPH_SHADER_LEVEL - 1, 0}, {THEORA_YUV_GRAPH_SHADER_LEVEL, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        THEORA_MOVIE* m = Open(c.level, c.noYuvGraphs);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->YGraph, -1);
        EXPECT_EQ(m->UVGraph, -1);
        EXPECT_FALSE(TheoraMovie_UsesYuvGraphs(m));
        TheoraMovie_AdvanceFrames(m, 1);
        EXPECT_EQ(TheoraMovie_FetchFrame(m, THEORA_FETCH_YUV_GRAPHS), 0);
        EXPECT_EQ(TheoraMovie_FetchFrame(m, THEORA_FETCH_PICTURE | THEORA_FETCH_YUV_GRAPHS), 1);
        EXPECT_EQ(m->YGraph, -1);
        Close();
    }
}

// A movie graph on a card that converts colour: a render target (the
// filter draws into it), each new frame reaching it through the YUV filter,
// over the picture's part of the Y graph with the UV graph beside it, and
// the CPU converts nothing.
TEST_F(MovieTheoraYuvTest, MovieGraphDrawsThroughTheYuvFilter) {
    if (bytes_.empty()) GTEST_SKIP() << "no Theora clips (tools/theora-fixtures.sh)";
    MovieYuvGraph_ShaderLevel = THEORA_YUV_GRAPH_SHADER_LEVEL;
    DrawMoviesThroughTheRecorder();
    const int graph = Graphics_Image_LoadFileWide(u"theora-clips/odd.ogv", 1, 0, 0);
    ASSERT_GE(graph, 0);
    const HANDLE_ID movie = Graphics_GetGraphEntry(graph, nullptr)->Shared->Movie;
    EXPECT_EQ(Graphics_GetGraphEntry(graph, nullptr)->Shared->Format.Drawable, 1);
    MOVIE_HANDLE* m = Movie_GetRecord(movie);
    ASSERT_NE(m, nullptr);
    Movie_UpdateFrame(movie, 0);
    ASSERT_EQ(MovieYuvGraph_FilterCalls.size(), 1u);
    const MOVIE_YUV_FILTER_CALL& call = MovieYuvGraph_FilterCalls[0];
    EXPECT_EQ(call.Source, TheoraMovie_GetYGraph(m->Theora));
    EXPECT_EQ(call.UVGraph, TheoraMovie_GetUVGraph(m->Theora));
    EXPECT_EQ(call.X1, 5);
    EXPECT_EQ(call.Y1, 3);
    EXPECT_EQ(call.X2, 105);
    EXPECT_EQ(call.Y2, 63);
    // The same frame again is not drawn again; a new one is.
    Movie_UpdateFrame(movie, 0);
    EXPECT_EQ(MovieYuvGraph_FilterCalls.size(), 1u);
    TheoraMovie_AdvanceFrames(m->Theora, 1);
    Movie_UpdateFrame(movie, 0);
    EXPECT_EQ(MovieYuvGraph_FilterCalls.size(), 2u);
    EXPECT_EQ(m->Theora->PictureCurrent, 0);
    Graphics_DeleteGraphHandle(graph);
}

// The same on the back end's own shader level and the Direct3D 11 filter
// itself: the movie graph loads the YUV shader and each new frame is one
// draw on the device, with nothing converted on the processor.
TEST_F(MovieTheoraYuvTest, OnTheDevicesOwnLevelTheFrameIsDrawnByTheYuvShader) {
    if (bytes_.empty()) GTEST_SKIP() << "no Theora clips (tools/theora-fixtures.sh)";
    backend.Table.GetShaderModelLevel = Graphics_D3D11_MakeBackendTable().GetShaderModelLevel;
    ASSERT_GE(Graphics_GetShaderModelLevel(), THEORA_YUV_GRAPH_SHADER_LEVEL);
    // The real filter on the stand-in, put back however the test ends.
    struct OWN_FILTER_SCOPE {
        FILTER_SHADER_CODE_SOURCE KeptSource = Filter_SetShaderCodeSource(Fake11FilterShaderCode);
        int KeptShaders = std::exchange(GraphicsState.ShadersUsable, 1);
        ~OWN_FILTER_SCOPE() {
            Movie_Terminate();
            GraphicsState.ShadersUsable = KeptShaders;
            Filter_SetShaderCodeSource(KeptSource);
        }
    } scope;
    ASSERT_EQ(Movie_RegisterHandleType(), 0);
    const int graph = Graphics_Image_LoadFileWide(u"theora-clips/odd.ogv", 1, 0, 0);
    ASSERT_GE(graph, 0);
    EXPECT_EQ(Graphics_GetGraphEntry(graph, nullptr)->Shared->Format.Drawable, 1);
    const HANDLE_ID movie = Graphics_GetGraphEntry(graph, nullptr)->Shared->Movie;
    MOVIE_HANDLE* m = Movie_GetRecord(movie);
    ASSERT_NE(m, nullptr);
    const int entry = Filter_ShaderCacheIndex(FILTER_SHADER_YUV, Filter_YuvVariant(FILTER_YUV_TO_RGB_UV, 0));
    const size_t draws = Fake11.Draws.size();
    Movie_UpdateFrame(movie, 0);
    EXPECT_NE(Graphics_GetShaderEntry(FilterShaderCache.Shaders[entry], nullptr), nullptr);
    EXPECT_EQ(Fake11.Draws.size(), draws + 1);
    TheoraMovie_AdvanceFrames(m->Theora, 1);
    Movie_UpdateFrame(movie, 0);
    EXPECT_EQ(Fake11.Draws.size(), draws + 2);
    EXPECT_EQ(m->Theora->PictureCurrent, 0);
    Graphics_DeleteGraphHandle(graph);
}

// The processor conversions read luma 16-235 and chroma 128 +- 112; the YUV
// filter reads 0-255: black, white and the chroma limits land on the filter's
// black, white and limits, and the levels outside clamp.
TEST(MoviePlaneLevels, VideoLevelsStretchToTheFullRange) {
    const struct {
        uint8_t Level, Luma, Chroma;
    } cases[] = {{0, 0, 0}, {16, 0, 0}, {17, 1, 2}, {128, 130, 128}, {235, 255, 250}, {240, 255, 255}, {255, 255, 255}};
    for (const auto& c : cases) {
        EXPECT_EQ(MoviePlanes_FullRangeLuma(c.Level), c.Luma) << int(c.Level);
        EXPECT_EQ(MoviePlanes_FullRangeChroma(c.Level), c.Chroma) << int(c.Level);
    }
}

// The Theora movie's planes on Y/UV graphs, on the Direct3D 11 back end over
// the recording stand-in: the graphs are made only when the card converts
// colour, hold the decoder's planes byte for byte, follow the wanted frame
// and come again after a device loss.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "D3D11FakeCalls.h"
#include "GraphicsTestSupport.h"
#include "TvD3D11.h"
#include "TvFile.h"
#include "TvGraphFilter.h"
#include "TvMovie.h"
#include "TvMovieTheora.h"

using namespace Tovix;

namespace {

int YuvTestShaderLevel = 0;
int YuvTestLevel() { return YuvTestShaderLevel; }

std::vector<uint8_t> YuvTestClip() {
    std::ifstream in("theora-clips/odd.ogv", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes of the graph's texture, row after row of `rowBytes`.
std::vector<uint8_t> YuvTestGraphBytes(int graph, int rowBytes, int rows) {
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

std::vector<uint8_t> YuvTestPlaneBytes(const uint8_t* plane, int rowBytes, int rows, int stride) {
    std::vector<uint8_t> out;
    for (int y = 0; y < rows; ++y) out.insert(out.end(), plane + y * stride, plane + y * stride + rowBytes);
    return out;
}

// What reached the hardware YUV filter.
struct YuvTestFilterCall {
    int source, uvGraph, x1, y1, x2, y2;
};
std::vector<YuvTestFilterCall> YuvTestFilterCalls;
int YuvTestRecordFilter(FILTER_INFO* info, int uvGraph) {
    YuvTestFilterCalls.push_back(
        {info->PassSource, uvGraph, info->SourceX1, info->SourceY1, info->SourceX2, info->SourceY2});
    return 0;
}

}  // namespace

class MovieTheoraYuvTest : public ::testing::Test {
protected:
    Fake11Scope fake;
    GraphicsTest_BackendTable backend{GRAPHICS_API_D3D11};

    void SetUp() override {
        backend.Table = Graphics_D3D11_MakeBackendTable();
        backend.Table.GetShaderModelLevel = YuvTestLevel;
        Graphics_SetHardwareRenderingFlag(1);
        Graphics_SetScreenMode(640, 480, 32, 0);
        ASSERT_EQ(Graphics_StartUp(), 0);
        SystemState.Initialised = 1;
        BaseImageSystem_Initialize();
        bytes_ = YuvTestClip();
    }
    void TearDown() override {
        Close();
        GraphicsTest_ShutDown();
        EXPECT_EQ(Fake11.LiveObjects, 0);
        YuvTestShaderLevel = 0;
    }
    THEORA_MOVIE* Open(int level, int noYuvGraphs) {
        YuvTestShaderLevel = level;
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
        EXPECT_EQ(YuvTestGraphBytes(movie_->YGraph, f->LumaWidth, f->LumaHeight),
                  YuvTestPlaneBytes(f->Luma, f->LumaWidth, f->LumaHeight, f->LumaStride));
        EXPECT_EQ(YuvTestGraphBytes(movie_->UVGraph, 2 * f->ChromaWidth, f->ChromaHeight),
                  YuvTestPlaneBytes(f->Chroma, 2 * f->ChromaWidth, f->ChromaHeight, f->ChromaStride));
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

// A movie graph on a card that converts colour: each new frame reaches the
// graph through the YUV filter, over the picture's part of the Y graph with
// the UV graph beside it, and the CPU converts nothing.
TEST_F(MovieTheoraYuvTest, MovieGraphDrawsThroughTheYuvFilter) {
    if (bytes_.empty()) GTEST_SKIP() << "no Theora clips (tools/theora-fixtures.sh)";
    YuvTestShaderLevel = THEORA_YUV_GRAPH_SHADER_LEVEL;
    // The recording filter and the shader flag, put back however the test ends.
    struct Kept {
        FILTER_HW_TABLE table = FilterHwTableD3D11;
        int shaders = GraphicsState.ShadersUsable;
        ~Kept() {
            FilterHwTableD3D11 = table;
            GraphicsState.ShadersUsable = shaders;
            Movie_Terminate();
        }
    } kept;
    FilterHwTableD3D11.YuvToRgb = YuvTestRecordFilter;
    GraphicsState.ShadersUsable = 1;
    YuvTestFilterCalls.clear();
    ASSERT_EQ(Movie_RegisterHandleType(), 0);
    const int graph = Graphics_Image_LoadFileWide(u"theora-clips/odd.ogv", 1, 0, 0);
    ASSERT_GE(graph, 0);
    const HANDLE_ID movie = Graphics_GetGraphEntry(graph, nullptr)->Shared->Movie;
    MOVIE_HANDLE* m = Movie_GetRecord(movie);
    ASSERT_NE(m, nullptr);
    Movie_UpdateFrame(movie, 0);
    ASSERT_EQ(YuvTestFilterCalls.size(), 1u);
    const YuvTestFilterCall& call = YuvTestFilterCalls[0];
    EXPECT_EQ(call.source, TheoraMovie_GetYGraph(m->Theora));
    EXPECT_EQ(call.uvGraph, TheoraMovie_GetUVGraph(m->Theora));
    EXPECT_EQ(call.x1, 5);
    EXPECT_EQ(call.y1, 3);
    EXPECT_EQ(call.x2, 105);
    EXPECT_EQ(call.y2, 63);
    // The same frame again is not drawn again; a new one is.
    Movie_UpdateFrame(movie, 0);
    EXPECT_EQ(YuvTestFilterCalls.size(), 1u);
    TheoraMovie_AdvanceFrames(m->Theora, 1);
    Movie_UpdateFrame(movie, 0);
    EXPECT_EQ(YuvTestFilterCalls.size(), 2u);
    EXPECT_EQ(m->Theora->PictureCurrent, 0);
    Graphics_DeleteGraphHandle(graph);
}

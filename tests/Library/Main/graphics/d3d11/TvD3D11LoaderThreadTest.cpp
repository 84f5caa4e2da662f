// A graph or a shader loaded on a loader thread while Direct3D 11 draws, on
// the stand-in: the device is made for one thread, so the loader hands the
// texture's creation and upload, or the shader's creation, to the main
// thread and waits for them. Every device call must come from the main
// thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "ImageWriter.h"
#include "Library/Main/D3D11FakeGraphics.h"
#include "Support/TestLog.h"
#include "TvASyncLoad.h"
#include "TvMemory.h"
#include "TvSystem.h"
#include "TvThread.h"

using namespace Tovix;

namespace {

class D3D11LoaderThreadFakeTest : public D3D11FakeGraphicsTest {
protected:
    void SetUp() override {
        StartD3D11(64, 48);
        ASyncLoad_SetThreadCount(0);
        ASSERT_EQ(ASyncLoad_Initialize(Thread_GetCurrentId()), 0);
        ASSERT_EQ(ASyncLoad_SetupThreads(1), 0);
    }
    void TearDown() override {
        System_SetUseASyncLoadFlag(0);
        ASyncLoad_CloseThreads();
        ASyncLoad_Terminate();
        D3D11FakeGraphicsTest::TearDown();
    }
    // What a job on the loader thread gets: the graph it works on (or none)
    // and where it writes its result, which the main thread polls.
    struct LOADER_JOB {
        int Graph;
        std::atomic<int>* Result;
    };
    // Runs the body on the loader thread with the job, serving the loader's
    // requests as the frame loop does until the body has written a result
    // other than 1 (ten seconds at most); that result.
    static int RunOnLoader(int graph, void (*body)(ASYNC_LOAD_DATA* load, const LOADER_JOB& job)) {
        std::atomic<int> result{1};
        struct PACKED {
            LOADER_JOB Job;
            void (*Body)(ASYNC_LOAD_DATA*, const LOADER_JOB&);
        } packed{{graph, &result}, body};
        int size = 0;
        ASyncLoad_PackStruct(nullptr, &size, &packed, int(sizeof packed));
        ASYNC_LOAD_DATA* data = ASyncLoad_AllocData(size);
        if (data == nullptr) return -2;
        int offset = 0;
        ASyncLoad_PackStruct(ASyncLoad_GetDataBuffer(data), &offset, &packed, int(sizeof packed));
        data->Callback = [](ASYNC_LOAD_DATA* load) {
            int at = 0;
            PACKED job{};  // packed without alignment: copied out
            std::memcpy(&job, ASyncLoad_UnpackStruct(ASyncLoad_GetDataBuffer(load), &at, nullptr), sizeof job);
            job.Body(load, job.Job);
        };
        if (ASyncLoad_AddData(data) != 0) return -2;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (result == 1 && std::chrono::steady_clock::now() < deadline) {
            ASyncLoad_ProcessMainThreadRequests();
            Thread_Sleep(1);
        }
        return result;
    }
    // Serves the loader's requests as the frame loop does until the graph's
    // load has ended (false after ten seconds).
    static bool ServeUntilLoaded(int graph) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The loader thread frees its load record after the handle's load
        // has ended: a test that counts blocks waits for that too.
        while (Handle_IsASyncLoading(graph) == 1 || ASyncLoad_GetDataCount() > 0) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            ASyncLoad_ProcessMainThreadRequests();
            Thread_Sleep(1);
        }
        return true;
    }
};

TEST_F(D3D11LoaderThreadFakeTest, ATextureLoadedOnALoaderThreadIsMadeAndFilledOnTheMainThread) {
    constexpr int WIDTH = 12, HEIGHT = 10;
    std::vector<ImageWriter::Bytes> rows;
    for (int y = 0; y < HEIGHT; ++y) {
        ImageWriter::Bytes row;
        for (int x = 0; x < WIDTH; ++x) row.insert(row.end(), {uint8_t(x * 20), uint8_t(y * 20), 0x55});
        rows.push_back(row);
    }
    const ImageWriter::Bytes png = ImageWriter::PngSimple(WIDTH, HEIGHT, 8, 2, rows, {0});
    // A draw left in the batch: a flush on the loader's side would send it
    // from there.
    ASSERT_EQ(Graphics_DrawShape_Rect(1, 1, 9, 9, 0xFF0000, 1), 0);
    Fake11.CallingThreads.clear();
    const int textures = Fake11CallCount("CreateTexture2D");
    System_SetUseASyncLoadFlag(1);
    const int graph = Graphics_Image_GraphFromMemory(png.data(), int(png.size()), nullptr, 0, 1, 0);
    System_SetUseASyncLoadFlag(0);
    ASSERT_NE(graph, -1);
    ASSERT_TRUE(ServeUntilLoaded(graph));
    EXPECT_GT(Fake11CallCount("CreateTexture2D"), textures);
    EXPECT_GT(Fake11CallCount("UpdateSubresource 0"), 0);
    EXPECT_EQ(Fake11.CallingThreads, std::set<std::thread::id>{std::this_thread::get_id()});
    // What the loader decoded is in the texture.
    const int32_t rect[4] = {0, 0, WIDTH, HEIGHT};
    BASEIMAGE locked = {};
    ASSERT_EQ(Graphics_LockScreenImage(rect, &locked, graph, 0, 0, 0, 0), 0);
    for (int y = 0; y < HEIGHT; y += 3) {
        for (int x = 0; x < WIDTH; x += 5) {
            uint32_t value = 0;
            std::memcpy(&value, static_cast<const uint8_t*>(locked.Pixels) + y * locked.Pitch + x * 4, 4);
            int r = 0, g = 0, b = 0, a = 0;
            ColorCode_ToRgba(&locked.Format, value, &r, &g, &b, &a);
            EXPECT_EQ(r, x * 20) << x << "," << y;
            EXPECT_EQ(g, y * 20) << x << "," << y;
            EXPECT_EQ(b, 0x55) << x << "," << y;
        }
    }
    Graphics_UnlockScreenImage();
}

// A flush asked for on a loader thread is drawn by the main thread: the
// device is made for one thread.
TEST_F(D3D11LoaderThreadFakeTest, ABatchFlushAskedForOnALoaderThreadIsDrawnByTheMainThread) {
    ASSERT_EQ(Graphics_DrawShape_Rect(1, 1, 9, 9, 0xFF0000, 1), 0);
    Fake11.CallingThreads.clear();
    const int draws = Fake11CallCount("Draw");
    EXPECT_EQ(RunOnLoader(0, [](ASYNC_LOAD_DATA*, const LOADER_JOB& job) {
                  job.Result->store(Graphics_D3D11_FlushBatch(-1, 1));
              }),
              0);
    EXPECT_EQ(Fake11CallCount("Draw"), draws + 1) << "the pending rectangle";
    EXPECT_EQ(Fake11.CallingThreads, std::set<std::thread::id>{std::this_thread::get_id()});
}

// A movie loaded as a graph on a loader thread clears its drawable graph
// there: the clear, and the flush of the pending draws before it, are the
// main thread's.
TEST_F(D3D11LoaderThreadFakeTest, AGraphClearedOnALoaderThreadIsClearedByTheMainThread) {
    const int graph = Graphics_Image_CreateDrawableScreen(16, 8, 1);
    ASSERT_GT(graph, 0);
    ASSERT_EQ(Graphics_DrawShape_Rect(1, 1, 9, 9, 0xFF0000, 1), 0);
    Fake11.CallingThreads.clear();
    const int clears = Fake11CallCount("ClearRenderTargetView");
    const int draws = Fake11CallCount("Draw");
    EXPECT_EQ(RunOnLoader(graph, [](ASYNC_LOAD_DATA* load, const LOADER_JOB& job) {
                  job.Result->store(Graphics_Image_FillGraph(job.Graph, 0, 0, 0, 0, load));
              }),
              0);
    EXPECT_GT(Fake11CallCount("ClearRenderTargetView"), clears);
    EXPECT_EQ(Fake11CallCount("Draw"), draws + 1) << "the pending rectangle";
    EXPECT_EQ(Fake11.CallingThreads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(D3D11LoaderThreadFakeTest, AShaderQueuedWithTheLoadFlagIsMadeOnTheMainThreadWhenItsLoadRuns) {
    TestLog log("D3D11ShaderOnLoader");
    static const char code[] = "pixel shader code";
    const int shadersBefore = Fake11CallCount("CreatePixelShader");
    Fake11.CallingThreads.clear();
    System_SetUseASyncLoadFlag(1);
    const int pixel = Graphics_Shader_LoadFromMemory(code, sizeof code);
    System_SetUseASyncLoadFlag(0);
    ASSERT_GT(pixel, 0);
    // The loader cannot reach the device before the main thread serves it.
    EXPECT_EQ(Handle_IsASyncLoading(pixel), 1);
    EXPECT_EQ(Fake11CallCount("CreatePixelShader"), shadersBefore);
    ASSERT_TRUE(ServeUntilLoaded(pixel));
    const SHADER_HANDLE* made = Graphics_GetShaderEntry(pixel, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Kind, GRAPHICS_SHADER_PIXEL);
    EXPECT_NE(Graphics_D3D11_Shader_PixelObject(made), nullptr);
    EXPECT_EQ(made->Header.OwnerValue, 0);
    EXPECT_EQ(Fake11.CallingThreads, std::set<std::thread::id>{std::this_thread::get_id()});

    // A lookup on the main thread finishes a pending creation at once: a
    // filter uses its shader in the same call that made the handle.
    const int vertex = Graphics_Shader_CreateHandleFromMemory(GRAPHICS_SHADER_VERTEX, code, sizeof code, 0, 1, nullptr);
    ASSERT_GT(vertex, 0);
    const SHADER_HANDLE* looked = Graphics_GetShaderEntry(vertex, nullptr);
    ASSERT_NE(looked, nullptr);
    EXPECT_EQ(Handle_IsASyncLoading(vertex), 0);
    EXPECT_EQ(looked->Kind, GRAPHICS_SHADER_VERTEX);
    EXPECT_NE(*static_cast<void* const*>(looked->BackendData), nullptr);

    // A shader the device refuses takes its handle with it, and the block
    // handed over with the free flag goes all the same.
    Fake11.Failing.insert("CreatePixelShader");
    const int blocks = Memory_GetAllocCount();
    void* handedOver = Memory_Alloc(sizeof code, __FILE__, __LINE__);
    std::memcpy(handedOver, code, sizeof code);
    const int refused =
        Graphics_Shader_CreateHandleFromMemory(GRAPHICS_SHADER_PIXEL, handedOver, sizeof code, 1, 1, nullptr);
    ASSERT_GT(refused, 0);
    ASSERT_TRUE(ServeUntilLoaded(refused));
    EXPECT_EQ(Handle_GetInfo(refused), nullptr);
    EXPECT_EQ(Memory_GetAllocCount(), blocks);
    EXPECT_EQ(log.Count("ピクセルシェーダーの作成に失敗しました"), 1u);
    Fake11.Failing.clear();
}

}  // namespace

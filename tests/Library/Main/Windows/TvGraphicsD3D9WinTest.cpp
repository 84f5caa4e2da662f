// The Direct3D 9 back end on the real device (wined3d under Wine): start-up
// chosen by the device kind, the blank waits, uploads, draws and read-back:
// the device scene (DeviceSceneWin.h) and the Direct3D 9 paths' own scenes
// compared with the software renderer drawing the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Library/Main/Windows/DeviceSceneWin.h"
#include "Support/TestLog.h"
#include "TvD3D9.h"
#include "TvGraphicsD3D9State3D.h"
#include "TvHandle.h"
#include "TvMemory.h"
#include "TvTimer.h"

using namespace Tovix;

namespace {

// Every blend mode the software renderer has, each in a row: an untextured
// rectangle, the alpha gradient and the keyed graph, over a striped
// background, at a blend parameter of 160 (and 255 for no blending).
constexpr int D3D9WIN_BLEND_MODES[] = {MEMIMG_BLEND_NONE, MEMIMG_BLEND_ALPHA, MEMIMG_BLEND_ADD, MEMIMG_BLEND_SUB,
                                       MEMIMG_BLEND_MUL,  MEMIMG_BLEND_INVSRC, MEMIMG_BLEND_MULA};
constexpr int D3D9WIN_ROW_HEIGHT = 40;
constexpr int D3D9WIN_BLEND_BACKGROUND = 64;

std::vector<uint32_t> D3D9WinDrawBlendModes() {
    const int gradient = DeviceScene_MakeGraph(true);
    const int keyed = DeviceScene_MakeGraph(false);
    // Grey between the stripes, not black: a keyed graph's transparent
    // block lies over a gap, and a draw that blackens it must show.
    Graphics_SetBackgroundColor(D3D9WIN_BLEND_BACKGROUND, D3D9WIN_BLEND_BACKGROUND, D3D9WIN_BLEND_BACKGROUND);
    Graphics_ClearDrawScreenWhole();
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    for (int x = 0; x < DEVICE_SCENE_WIDTH; x += 20)
        Graphics_DrawShape_Rect(x, 0, x + 10, DEVICE_SCENE_HEIGHT, ColorCode_FromRgb(90, 140 + x / 8, 200 - x / 4), 1);
    int y = 5;
    for (int mode : D3D9WIN_BLEND_MODES) {
        Graphics_SetBlendMode(mode, mode == MEMIMG_BLEND_NONE ? 255 : 160);
        Graphics_DrawShape_Rect(5, y, 65, y + 30, ColorCode_FromRgb(200, 100, 50), 1);
        Graphics_DrawImage_At(80, y - 4, gradient, 1);
        Graphics_DrawImage_At(160, y, keyed, 1);
        Graphics_SetBrightness(255, 160, 80);
        Graphics_DrawImage_At(220, y - 4, gradient, 1);
        Graphics_DrawImage_At(300, y, keyed, 1);
        Graphics_SetBrightness(255, 255, 255);
        y += D3D9WIN_ROW_HEIGHT;
    }
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    return DeviceScene_ReadBack();
}

// A drawable graph drawn into (a rectangle, a graph, a disc over a clear of
// its own colour), then drawn onto the screen plainly and stretched.
std::vector<uint32_t> D3D9WinDrawIntoAGraph() {
    const int keyed = DeviceScene_MakeGraph(false);
    const int target = Graphics_Image_CreateDrawableScreen(120, 90, 0);
    EXPECT_GE(target, 0);
    EXPECT_EQ(Graphics_SelectDrawScreen(target), 0);
    Graphics_SetBackgroundColor(30, 30, 90);
    Graphics_ClearDrawScreenWhole();
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    Graphics_DrawShape_Rect(10, 10, 70, 40, ColorCode_FromRgb(220, 120, 40), 1);
    Graphics_DrawImage_At(60, 30, keyed, 1);
    Graphics_DrawShape_Circle(30, 65, 18, ColorCode_FromRgb(250, 250, 250), 1, 1);
    EXPECT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    Graphics_SetBackgroundColor(0, 0, 0);
    Graphics_ClearDrawScreenWhole();
    Graphics_DrawImage_At(20, 20, target, 0);
    Graphics_DrawImage_Stretch(160, 100, 400, 280, target, 0);
    return DeviceScene_ReadBack();
}

class GraphicsD3D9Win : public DeviceSceneTest {
protected:
    GraphicsD3D9Win() : DeviceSceneTest(GRAPHICS_API_D3D9) {}
};

TEST_F(GraphicsD3D9Win, BothDeviceKindsStartPresentAndEnd) {
    for (int kind : {1, 2}) {
        TestLog log("d3d9-win-start-" + std::to_string(kind));
        StartLibrary(kind);
        EXPECT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9) << kind;
        EXPECT_EQ(GraphicsState.HardwareInUse, 1) << kind;
        EXPECT_EQ(D3D9Objects.Direct3DEx != nullptr, kind == 2) << kind;
        EXPECT_EQ(Graphics_FlipScreen(), 0);
        EXPECT_EQ(Graphics_FlipScreen(), 0);
        StopLibrary();
        EXPECT_EQ(D3D9Objects.Device, nullptr);
        const std::string text = log.Text();
        EXPECT_NE(text.find("Direct3DDevice9 の解放 2"), std::string::npos) << text;
        D3D9Objects.NoEx = 0;
    }
}

// Wine's blank wait returns at once: the start's measurement sees that (no
// period) and the waits are not slept towards a blank, so they cost a frame
// nothing (slept towards, ten would take 40 ms). A display with blanks has
// its period measured, and its waits pace the frames by it.
TEST_F(GraphicsD3D9Win, TheBlankWaitsPaceFramesOnlyWhereThereAreBlanks) {
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    constexpr int WAITS = 10;
    const int64_t period = Graphics_DDraw_GetVSyncPeriod();
    const uint64_t start = Timer_GetPerformanceCount();
    for (int i = 0; i < WAITS; ++i) Graphics_DDraw_WaitVSync();
    const uint64_t microseconds = Timer_CountToMicroseconds(Timer_GetPerformanceCount() - start);
    if (period < 0) {
        EXPECT_LT(microseconds, 20000u);
    } else {
        EXPECT_GE(microseconds, (WAITS - 1) * Timer_CountToMicroseconds(uint64_t(period)) * 9 / 10);
    }
    StopLibrary();
}

// The device's fetches of render-target data, counted on the way through.
const D3D9_API* D3D9WinReal = nullptr;
int D3D9WinFetches = 0;
int32_t D3D9WinCountedFetch(D3D9_DEVICE* device, D3D9_SURFACE* target, D3D9_SURFACE* destination) {
    ++D3D9WinFetches;
    return D3D9WinReal->GetRenderTargetData(device, target, destination);
}

// Start-up times reading the real back buffer both ways and keeps the
// faster. Drawing goes into the sub back buffer, which only the copy can
// read; the back buffer, holding the same frame, reads alike both ways.
TEST_F(GraphicsD3D9Win, TheTimedReadBackChoiceReadsWhatTheOtherWayReads) {
    TestLog log("d3d9-win-read-timing");
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    const std::string text = log.Text();
    const size_t timed = text.find("バックバッファロック転送の時間:");
    ASSERT_NE(timed, std::string::npos) << "the back buffer is made lockable: both reads are timed\n" << text;
    std::printf("Direct3D 9 read-back timing: %s, lock in place %s\n",
                text.substr(timed, text.find('\n', timed) - timed).c_str(),
                D3D9Objects.UseBackBufferLock ? "chosen" : "not chosen");
    const int chosen = D3D9Objects.UseBackBufferLock;
    const std::vector<uint32_t> scene = DeviceScene_Draw(DEVICE_SCENE_RINGS);
    ASSERT_FALSE(scene.empty());
    D3D9_SURFACE* const sub = D3D9Objects.SubBackBuffer;
    ASSERT_NE(sub, nullptr) << "the first present made it";
    const D3D9_RECT whole{0, 0, DEVICE_SCENE_WIDTH, DEVICE_SCENE_HEIGHT};
    ASSERT_GE(D3D9Api_Get()->StretchRect(D3D9Objects.Device, sub, &whole, D3D9Objects.BackBuffer, &whole, D9TEXF_NONE),
              0);
    D3D9WinReal = D3D9Api_Get();
    D3D9_API counting = *D3D9WinReal;
    counting.GetRenderTargetData = D3D9WinCountedFetch;
    D3D9Api_Install(&counting);
    D3D9Objects.SubBackBuffer = nullptr;
    std::vector<uint32_t> read[2];
    int fetches[2] = {};
    for (int useLock : {0, 1}) {
        D3D9Objects.UseBackBufferLock = useLock;
        D3D9WinFetches = 0;
        read[useLock] = DeviceScene_ReadBack();
        fetches[useLock] = D3D9WinFetches;
    }
    D3D9Objects.SubBackBuffer = sub;
    D3D9Objects.UseBackBufferLock = chosen;
    D3D9Api_Install(D3D9WinReal);
    EXPECT_EQ(fetches[0], 1);
    EXPECT_EQ(fetches[1], 0) << "the back buffer was locked in place";
    EXPECT_TRUE(read[0] == scene) << "the copy of the back buffer reads the scene";
    EXPECT_TRUE(read[1] == scene) << "the lock in place reads the scene";
}

TEST_F(GraphicsD3D9Win, TheSceneMatchesTheSoftwareRenderer) {
    StartLibrary(0);
    ASSERT_EQ(GraphicsState.HardwareInUse, 0);
    const std::vector<uint32_t> software = DeviceScene_Draw(DEVICE_SCENE_RINGS);
    StopLibrary();
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    const std::vector<uint32_t> device = DeviceScene_Draw(DEVICE_SCENE_RINGS);
    Graphics_FlipScreen();
    DeviceScene_KeepFrame(software, "/d3d9-scene-software.bmp");
    DeviceScene_KeepFrame(device, "/d3d9-scene-device.bmp");
    ASSERT_EQ(software.size(), device.size());
    ASSERT_FALSE(device.empty());
    const DEVICE_SCENE_DIFFERENCE difference = DeviceScene_Compare(software, device, {});
    std::printf("Direct3D 9 against software: %d pixels differ, largest difference %d, %d beyond what is explained\n",
                difference.Differing, difference.Largest, difference.Beyond);
    EXPECT_EQ(difference.Beyond, 0) << DeviceScene_Describe(difference, software, device);
}

// Both device paths against the software renderer, mode by mode: the
// shader path (the base pixel shaders) and the stage path (shaders switched
// off after start-up, as on a device without them).
TEST_F(GraphicsD3D9Win, EveryBlendModeDrawsAlikeOnBothPathsAndInSoftware) {
    StartLibrary(0);
    const std::vector<uint32_t> software = D3D9WinDrawBlendModes();
    StopLibrary();
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    ASSERT_EQ(GraphicsState.ShadersUsable, 1) << "the device makes every base shader";
    const std::vector<uint32_t> shader = D3D9WinDrawBlendModes();
    GraphicsState.ShadersUsable = 0;
    const std::vector<uint32_t> stages = D3D9WinDrawBlendModes();
    GraphicsState.ShadersUsable = 1;
    Graphics_FlipScreen();
    ASSERT_EQ(shader.size(), software.size());
    ASSERT_EQ(stages.size(), software.size());
    DeviceScene_KeepFrame(software, "/d3d9-blend-software.bmp");
    DeviceScene_KeepFrame(shader, "/d3d9-blend-shader.bmp");
    DeviceScene_KeepFrame(stages, "/d3d9-blend-stages.bmp");
    // Rectangles and keyed graphs: no partial alpha, where the device and the
    // software renderer round alike.
    const auto opaqueDraws = [](int x, int) {
        return (x >= 5 && x < 65) || (x >= 160 && x < 200) || (x >= 300 && x < 340);
    };
    // The whole frame, the tinted inverted graphs included: both paths
    // invert a graph before tinting it.
    const DEVICE_SCENE_DIFFERENCE paths = DeviceScene_CompareWithin(shader, stages, 1);
    const DEVICE_SCENE_DIFFERENCE shaderSoft = DeviceScene_CompareWhere(shader, software, 3, opaqueDraws);
    const DEVICE_SCENE_DIFFERENCE stageSoft = DeviceScene_CompareWhere(stages, software, 3, opaqueDraws);
    const DEVICE_SCENE_DIFFERENCE shaderAll = DeviceScene_CompareWithin(shader, software, 2);
    const DEVICE_SCENE_DIFFERENCE stageAll = DeviceScene_CompareWithin(stages, software, 2);
    std::printf("Direct3D 9 blend modes: shader against stages largest %d (%d beyond 1); opaque draws against "
                "software: shader largest %d, stages largest %d; whole frame beyond 2: shader %d (largest %d), "
                "stages %d (largest %d)\n",
                paths.Largest, paths.Beyond, shaderSoft.Largest, stageSoft.Largest, shaderAll.Beyond,
                shaderAll.Largest, stageAll.Beyond, stageAll.Largest);
    EXPECT_EQ(paths.Beyond, 0) << DeviceScene_Where(paths);
    EXPECT_EQ(shaderSoft.Beyond, 0) << DeviceScene_Where(shaderSoft);
    EXPECT_EQ(stageSoft.Beyond, 0) << DeviceScene_Where(stageSoft);
}

// A restore (as after a lost device) makes the device, its shaders and
// states again: the same scene draws the same pixels afterwards.
TEST_F(GraphicsD3D9Win, AfterARestoreTheSceneDrawsAsBefore) {
    TestLog log("d3d9-win-restore");
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    // The shaders' full-brightness volume is made, filled and copied into
    // the default pool on the real device, and again after the restore.
    EXPECT_NE(D3D9Objects.FullBrightVolume, nullptr);
    const std::vector<uint32_t> before = D3D9WinDrawBlendModes();
    ASSERT_EQ(Graphics_D3D9_RestoreOrChangeGraphMode(0, -1, -1, -1, -1), 0);
    EXPECT_NE(D3D9Objects.Device, nullptr);
    EXPECT_NE(D3D9Objects.FullBrightVolume, nullptr);
    EXPECT_EQ(log.Text().find("ボリュームテクスチャ"), std::string::npos) << "no step of it failed";
    EXPECT_NE(log.Text().find("プログラマブルシェーダーを使用します"), std::string::npos);
    EXPECT_EQ(GraphicsState.ShadersUsable, 1);
    const std::vector<uint32_t> after = D3D9WinDrawBlendModes();
    Graphics_FlipScreen();
    ASSERT_EQ(before.size(), after.size());
    const DEVICE_SCENE_DIFFERENCE d = DeviceScene_CompareWithin(before, after, 0);
    EXPECT_EQ(d.Beyond, 0) << DeviceScene_Where(d);
}

// Vertex- and index-buffer handles through a restore on the real device:
// the write-only default-pool buffers (the library's 3D layout, 32- and
// 16-bit indices) are made on the new device and filled through their
// locks. They used to stay the lost device's.
TEST_F(GraphicsD3D9Win, BufferHandlesGetBuffersOfTheNewDeviceFilledFromTheirCopies) {
    TestLog log("d3d9-win-buffers");
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    ASSERT_EQ(GraphicsState.ShadersUsable, 1);
    const struct {
        int Type, ElementBytes, Count;
    } kinds[] = {{HANDLE_TYPE_VERTEX_BUFFER, 48, 4}, {HANDLE_TYPE_INDEX_BUFFER, 4, 6},
                 {HANDLE_TYPE_INDEX_BUFFER, 2, 6}};
    std::vector<int> handles;
    std::vector<void*> before;
    for (const auto& k : kinds) {
        const int handle = Handle_Add(k.Type, 0, -1);
        auto* record = reinterpret_cast<GRAPHICS_BUFFER_HANDLE*>(Handle_GetInfo(handle));
        ASSERT_NE(record, nullptr);
        record->ElementBytes = k.ElementBytes;
        record->ElementCount = k.Count;
        const size_t bytes = size_t(k.ElementBytes) * size_t(k.Count);
        record->Data = Memory_Alloc(bytes, __FILE__, __LINE__);
        for (size_t i = 0; i < bytes; ++i) static_cast<uint8_t*>(record->Data)[i] = uint8_t(i);
        ASSERT_EQ(k.Type == HANDLE_TYPE_INDEX_BUFFER ? Graphics_D3D9_IndexBuffer_Recreate(record)
                                                     : Graphics_D3D9_VertexBuffer_Recreate(record),
                  0);
        handles.push_back(handle);
        before.push_back(record->BackendArea[0]);
    }
    ASSERT_EQ(Graphics_D3D9_RestoreOrChangeGraphMode(0, -1, -1, -1, -1), 0);
    for (size_t i = 0; i < handles.size(); ++i) {
        auto* record = reinterpret_cast<GRAPHICS_BUFFER_HANDLE*>(Handle_GetInfo(handles[i]));
        EXPECT_NE(record->BackendArea[0], nullptr) << i;
        EXPECT_NE(record->BackendArea[0], before[i]) << i;
        // A later change reaches the new buffer through its lock.
        EXPECT_EQ(kinds[i].Type == HANDLE_TYPE_INDEX_BUFFER
                      ? Graphics_IndexBuffer_SetData(1, record->Data, 2, handles[i])
                      : Graphics_VertexBuffer_SetData(1, record->Data, 2, handles[i]),
                  0)
            << i;
    }
    EXPECT_EQ(log.Text().find("バッファの作成に失敗しました"), std::string::npos) << log.Text();
    EXPECT_EQ(log.Text().find("バッファのロックに失敗しました"), std::string::npos) << log.Text();
    for (int handle : handles) {
        auto* record = reinterpret_cast<GRAPHICS_BUFFER_HANDLE*>(Handle_GetInfo(handle));
        Memory_Free(record->Data);
        record->Data = nullptr;
    }
}

// The mask screen on the device: where the mask is clear, exactly what the
// device draws without a mask; where it is set, the cleared screen. Against
// the software renderer's masked frame the difference is printed.
TEST_F(GraphicsD3D9Win, MaskedDrawingKeepsExactlyTheClearSquares) {
    StartLibrary(0);
    const std::vector<uint32_t> software = DeviceScene_DrawMasked(true);
    StopLibrary();
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    const std::vector<uint32_t> unmasked = DeviceScene_DrawMasked(false);
    const std::vector<uint32_t> device = DeviceScene_DrawMasked(true);
    Graphics_FlipScreen();
    DeviceScene_KeepFrame(software, "/d3d9-mask-software.bmp");
    DeviceScene_KeepFrame(device, "/d3d9-mask-device.bmp");
    ASSERT_EQ(unmasked.size(), device.size());
    ASSERT_FALSE(device.empty());
    int wrong = 0, firstAt = -1;
    for (size_t i = 0; i < device.size(); ++i) {
        const bool set = DeviceScene_MaskSet(int(i % DEVICE_SCENE_WIDTH), int(i / DEVICE_SCENE_WIDTH));
        if (device[i] == (set ? 0u : unmasked[i])) continue;
        if (firstAt < 0) firstAt = int(i);
        ++wrong;
    }
    const DEVICE_SCENE_DIFFERENCE beyond = DeviceScene_CompareWithin(software, device, DEVICE_SCENE_ALLOWED);
    // The same comparison with the device's unmasked drawing on the clear
    // squares: what differs there is the drawing's, not the mask's.
    const DEVICE_SCENE_DIFFERENCE drawing = DeviceScene_CompareWhere(
        software, unmasked, DEVICE_SCENE_ALLOWED, [](int x, int y) { return !DeviceScene_MaskSet(x, y); });
    std::printf("Direct3D 9 masked drawing: %d pixels not as the mask says; against software %d pixels differ, "
                "largest %d, %d beyond 2 (unmasked drawing on the clear squares: %d beyond 2)\n",
                wrong, beyond.Differing, beyond.Largest, beyond.Beyond, drawing.Beyond);
    EXPECT_EQ(wrong, 0) << "first at (" << firstAt % DEVICE_SCENE_WIDTH << ", " << firstAt / DEVICE_SCENE_WIDTH << ")";
}

// Drawing into a graph and drawing that graph: the same pixels as software.
TEST_F(GraphicsD3D9Win, AGraphDrawnIntoMatchesTheSoftwareRenderer) {
    StartLibrary(0);
    const std::vector<uint32_t> software = D3D9WinDrawIntoAGraph();
    StopLibrary();
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    const std::vector<uint32_t> device = D3D9WinDrawIntoAGraph();
    Graphics_FlipScreen();
    DeviceScene_KeepFrame(software, "/d3d9-target-software.bmp");
    DeviceScene_KeepFrame(device, "/d3d9-target-device.bmp");
    ASSERT_EQ(software.size(), device.size());
    ASSERT_FALSE(device.empty());
    const DEVICE_SCENE_DIFFERENCE d = DeviceScene_CompareWithin(software, device, DEVICE_SCENE_ALLOWED);
    std::printf("Direct3D 9 draw target against software: %d pixels differ, largest difference %d\n", d.Differing,
                d.Largest);
    EXPECT_EQ(d.Beyond, 0) << DeviceScene_Describe(d, software, device);
}

}  // namespace

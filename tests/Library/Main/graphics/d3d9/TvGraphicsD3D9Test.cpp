// The Direct3D 9 back end on a recording device: start-up with its
// fall-backs, the format and depth tables, the staging pools, uploads,
// read-back, present placement, the state cache, the blend of a draw and the
// batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Library/Main/D3D9FakeDevice.h"
#include "Support/TestLog.h"
#include "Support/TestPlatform.h"
#include "TvASyncLoad.h"
#include "TvD3D9.h"
#include "TvD3D9Table.h"
#include "TvMemImg.h"
#include "TvMovie.h"
#include "TvThread.h"
#include "TvTimer.h"
#include "TvWindow.h"

using namespace Tovix;

namespace {

// A fresh back end on a fresh fake device; everything put back afterwards.
class D3D9BackEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ResetBackEndRecords();
        GraphicsState.Screen.Width = GraphicsState.Screen.RequestedWidth = 640;
        GraphicsState.Screen.Height = GraphicsState.Screen.RequestedHeight = 480;
        GraphicsState.Screen.ColorBits = 32;
        GraphicsState.Screen.CurrentFullScreenKind = 0;
    }
    void TearDown() override {
        if (D3D9Objects.Device != nullptr) Graphics_D3D9_EndGraphics();
        ResetBackEndRecords();
        MemImg_SetDefaultKind(0);
    }
    static void ResetBackEndRecords() {
        D3D9Objects = D3D9_DEVICE_OBJECTS{};
        std::memset(&D3D9State, 0, sizeof D3D9State);
        std::memset(&D3D9TexturePool, 0, sizeof D3D9TexturePool);
        std::memset(&D3D9SurfacePool, 0, sizeof D3D9SurfacePool);
        D3D9Batch.Count = 0;
    }
    int Start() {
        const int result = Graphics_D3D9_InitBackEnd();
        if (result == 0) Graphics_D3D9_InitDeviceState();
        return result;
    }

    TestPlatform_KeptGraphics kept_;
    D3D9FakeDevice fake_;
};

// The table's decision for each image kind: a DXT image stays compressed
// when its graph's texture is of its own DXT format (the device offers it),
// and is decoded otherwise; the compressed kinds past DXT5 are always
// decoded, and a graph without textures decodes every compressed kind.
TEST_F(D3D9BackEnd, TheFrontEndDecodesOnlyWhatTheGraphsTextureCannotTake) {
    constexpr GRAPHICS_BACKEND table = Graphics_D3D9_MakeBackendTable();
    constexpr int DXT1_ENTRY = 12, DXT5_ENTRY = 16;
    D3D9Objects.TextureFormats[DXT1_ENTRY] = D9FMT_DXT1;
    D3D9Objects.TextureFormats[DXT5_ENTRY] = D9FMT_A8R8G8B8;  // a device without DXT5
    GRAPH_SHARED_IMAGE image{};
    image.Format.HardwareTexture = 1;
    struct {
        int Entry, Kind, AlphaKind, Decode, DecodeAlpha;
    } cases[] = {
        {DXT1_ENTRY, 1, -1, 0, 0}, {DXT1_ENTRY, 5, 1, 1, 0}, {DXT5_ENTRY, 5, 5, 1, 1},
        {DXT1_ENTRY, 0, 0, 0, 0},  {DXT1_ENTRY, 6, 7, 1, 1}, {DXT1_ENTRY, 8, -1, 0, 0},
    };
    for (const auto& c : cases) {
        image.TextureFormatIndex = c.Entry;
        int decode = -1, decodeAlpha = -1;
        EXPECT_EQ(table.BltImageToGraph(&image, c.Kind, &decode, c.AlphaKind, &decodeAlpha), 0);
        EXPECT_EQ(decode, c.Decode) << c.Entry << " " << c.Kind;
        EXPECT_EQ(decodeAlpha, c.DecodeAlpha) << c.Entry << " " << c.AlphaKind;
    }
    image.Format.HardwareTexture = 0;
    image.TextureFormatIndex = DXT1_ENTRY;
    for (int kind = 0; kind <= 8; ++kind) {
        int decode = -1, decodeAlpha = -1;
        table.BltImageToGraph(&image, kind, &decode, -1, &decodeAlpha);
        EXPECT_EQ(decode, kind >= 1 && kind <= 7 ? 1 : 0) << kind;
    }
}

TEST_F(D3D9BackEnd, StartsOnTheExtendedDeviceAndChoosesEveryFormatKind) {
    TestLog log("d3d9-start");
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(GraphicsState.HardwareInUse, 1);
    EXPECT_NE(D3D9Objects.Direct3DEx, nullptr);
    EXPECT_TRUE(fake_.Called("SetMaximumFrameLatency 1"));
    EXPECT_EQ(fake_.Count("Present"), 3) << "three cleared frames at creation";
    const uint32_t* t = D3D9Objects.TextureFormats;
    EXPECT_EQ(t[7], D9FMT_X8R8G8B8);
    EXPECT_EQ(t[0], t[7]) << "a 32-bit screen's colour kind";
    EXPECT_EQ(t[9], D9FMT_A8R8G8B8);
    EXPECT_EQ(t[10], D9FMT_A1R5G5B5);
    EXPECT_EQ(t[12], t[10]) << "no DXT1 on the device: the alpha-test kind";
    EXPECT_EQ(t[36], D9FMT_X8R8G8B8);
    EXPECT_EQ(t[24], 0u) << "a kind without a format stays 0 without stopping start-up";
    EXPECT_EQ(D3D9Objects.DepthFormats[1], D9FMT_D24X8);
    EXPECT_EQ(GraphicsState.ShadersUsable, 1) << "a shader model 3 device with the built-in archive";
    EXPECT_EQ(GraphicsState.RenderTargetCount, 4);
    const std::string text = log.Text();
    EXPECT_NE(text.find("ハードウエア頂点演算を使用します"), std::string::npos);
    EXPECT_NE(text.find("アルファ付き 32bit カラーフォーマットは D3DFMT_A8R8G8B8 です"), std::string::npos) << text;
}

TEST_F(D3D9BackEnd, ExtendedCreationFailingTwiceGoesRoundWithThePlainObject) {
    TestLog log("d3d9-ex-fails");
    fake_.ExFailures = 2;
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(D3D9Objects.NoEx, 1);
    EXPECT_EQ(D3D9Objects.Direct3DEx, nullptr);
    EXPECT_EQ(fake_.Count("CreateDeviceEx"), 2);
    EXPECT_EQ(fake_.Count("CreateDevice "), 1);
    // Mixed vertex processing first, then software; both keep the process's
    // floating-point precision (0x2), which the device would otherwise lower.
    std::vector<std::string> creations;
    std::copy_if(fake_.Calls.begin(), fake_.Calls.end(), std::back_inserter(creations),
                 [](const std::string& c) { return c.find("CreateDevice") == 0; });
    ASSERT_EQ(creations.size(), 3u);
    EXPECT_NE(creations[0].find("behaviour 130"), std::string::npos) << creations[0];
    EXPECT_NE(creations[1].find("behaviour 34"), std::string::npos) << creations[1];
    EXPECT_NE(creations[2].find("behaviour 130"), std::string::npos) << creations[2];
    EXPECT_NE(log.Text().find("Direct3DDevice9Ex の作成に失敗しました"), std::string::npos);
}

// What the device offers is logged after the formats, in this order; a
// device without vertex shaders names the card's version (low half only)
// beside the emulation's.
TEST_F(D3D9BackEnd, StartUpLogsVertexFetchFormatsLimitsAndShaderVersions) {
    const struct {
        uint32_t VertexShader;
        std::vector<std::string> Versions;
    } cases[] = {
        {0xFFFE0300,
         {"ハードウェア頂点シェーダーバージョンコード：fffe0300",
          "エミュレーション頂点シェーダーバージョンコード：エミュレーション無し"}},
        {0xFFFE0101,
         {"ハードウェア頂点シェーダーバージョンコード：101",
          "エミュレーション頂点シェーダーバージョンコード：fffe0101"}},
    };
    fake_.TextureFormats.erase(D9FMT_R5G6B5);
    fake_.Caps.PrimitiveMiscCaps = D9PMISCCAPS_BLENDOP;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.VertexShader);
        TestLog log("d3d9-device-limits-" + std::to_string(c.VertexShader));
        fake_.Caps.VertexShaderVersion = c.VertexShader;
        ASSERT_EQ(Start(), 0);
        std::vector<std::string> lines = {
            "A8R8G8B8 カラーフォーマットは頂点テクスチャフェッチに使用できます",
            "R5G6B5 カラーフォーマットは頂点テクスチャフェッチに使用できません",
            "一度に描画できるプリミティブの最大数:1048575",
            "対応している最大頂点インデックス:1048575",
            "同時にレンダリングできるバッファの数:4",
            "最大テクスチャサイズ　幅:4096 高さ:4096",
            "テクスチャステージテンポラリレジスタ：使用不可",
            "減算合成のハードウェア対応：ネイティブ",
        };
        lines.insert(lines.end(), c.Versions.begin(), c.Versions.end());
        lines.push_back("ピクセルシェーダーバージョンコード：ffff0300");
        const std::string text = log.Text();
        size_t at = text.find("Zバッファフォーマットは");
        for (const std::string& line : lines) {
            const size_t found = text.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << " after byte " << at << " of\n" << text;
            if (found != std::string::npos) at = found;
        }
        Graphics_D3D9_EndGraphics();
    }
}

TEST_F(D3D9BackEnd, FailingCreationsFallBackTo32BitsThenTheStandardSizes) {
    TestLog log("d3d9-size-fallback");
    fake_.HasEx = false;
    fake_.PlainFailures = 6;  // asked size twice, 32 bits twice, 800 x 600 twice
    GraphicsState.Screen.ColorBits = 16;
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(GraphicsState.Screen.Width, 1024);
    EXPECT_EQ(GraphicsState.Screen.Height, 768);
    EXPECT_EQ(GraphicsState.Screen.ColorBits, 32) << "the desktop's depth";
    // The size the game asked for is given up in the log, each step.
    const std::string text = log.Text();
    EXPECT_NE(text.find("画面サイズを 800 x 600 に変更して再試行します"), std::string::npos) << text;
    EXPECT_NE(text.find("画面サイズを 1024 x 768 に変更して再試行します"), std::string::npos);
}

TEST_F(D3D9BackEnd, AStopRowWithoutAFormatFailsStartUpAndLeavesNothing) {
    TestLog log("d3d9-stop-row");
    fake_.TextureFormats.erase(D9FMT_A8R8G8B8);
    fake_.TextureFormats.erase(D9FMT_A4R4G4B4);
    EXPECT_EQ(Start(), -1);
    EXPECT_NE(log.Text().find("使用できるアルファ付き 16bit カラーフォーマットが見つかりませんでした"), std::string::npos);
    EXPECT_EQ(D3D9Objects.Device, nullptr);
    EXPECT_EQ(D3D9Objects.Direct3D, nullptr);
    EXPECT_EQ(GraphicsState.HardwareInUse, 0);
    EXPECT_EQ(fake_.LiveObjects(), 0) << "every object made was released";
    EXPECT_TRUE(fake_.Called("CloseModule"));
}

// The 24- and 32-bit kinds fall back on each other before 16 bits.
TEST_F(D3D9BackEnd, DepthKindsWithoutTheirFormatsTake16Bits) {
    const struct {
        std::set<uint32_t> Usable;
        uint32_t Expected[3];
    } cases[] = {
        {{D9FMT_D16}, {D9FMT_D16, D9FMT_D16, D9FMT_D16}},
        {{D9FMT_D16, D9FMT_D32}, {D9FMT_D16, D9FMT_D32, D9FMT_D32}},
        {{D9FMT_D16, D9FMT_D24X8}, {D9FMT_D16, D9FMT_D24X8, D9FMT_D24X8}},
    };
    for (const auto& c : cases) {
        fake_.DepthFormats = c.Usable;
        ASSERT_EQ(Start(), 0);
        for (int kind = 0; kind < 3; ++kind)
            EXPECT_EQ(D3D9Objects.DepthFormats[kind], c.Expected[kind]) << "kind " << kind << ", " << c.Usable.size();
        Graphics_D3D9_EndGraphics();
    }
}

TEST_F(D3D9BackEnd, PresentParametersFollowTheDesktopAndRefuseOddFullScreenDepths) {
    ASSERT_EQ(D3D9Api_LoadD3D9Dll(), 0);
    ASSERT_EQ(D3D9Api_CreateDirect3D9(), 0);
    D3D9_PRESENT_PARAMS params{};
    D3D9_DISPLAY_MODE mode{};
    fake_.DesktopFormat = D9FMT_R5G6B5;
    GraphicsState.Screen.ColorBits = 32;
    ASSERT_EQ(D3D9Api_BuildPresentParams(&params, &mode), 0);
    EXPECT_EQ(params.Windowed, 1);
    EXPECT_EQ(params.BackBufferFormat, D9FMT_R5G6B5);
    EXPECT_EQ(params.SwapEffect, D9SWAP_COPY);
    EXPECT_EQ(GraphicsState.Screen.ColorBits, 16) << "a 16-bit desktop makes a 16-bit screen";
    // Exclusive full screen: 16 bits (R5G6B5 where the adapter lists it) or
    // 32 bits, any other depth refused with its line.
    TestLog log("d3d9-full-screen-depth");
    const struct {
        int Bits;
        uint32_t R5G6B5Modes;
        int Result;
        uint32_t Format;
    } depths[] = {{16, 1, 0, D9FMT_R5G6B5}, {16, 0, 0, D9FMT_X1R5G5B5}, {32, 0, 0, D9FMT_X8R8G8B8}, {24, 1, -1, 0}};
    for (const auto& d : depths) {
        fake_.R5G6B5Modes = d.R5G6B5Modes;
        uint32_t format = 0;
        EXPECT_EQ(D3D9Api_FullScreenBackBufferFormat(d.Bits, &format), d.Result) << d.Bits;
        EXPECT_EQ(format, d.Format) << d.Bits << " bits, R5G6B5 modes " << d.R5G6B5Modes;
    }
    EXPECT_NE(log.Text().find("非対応のバックバッファービット深度が指定されました"), std::string::npos);
    D3D9Api_ReleaseDirect3D9();
}

TEST_F(D3D9BackEnd, TheCopyPathReadsTheScreenBack) {
    EXPECT_EQ(Graphics_D3D9_ChooseBackBufferLock(100, 200), 1);
    EXPECT_EQ(Graphics_D3D9_ChooseBackBufferLock(200, 200), 0);
    EXPECT_EQ(Graphics_D3D9_ChooseBackBufferLock(-1, 200), 0) << "an unknown time never picks the lock";
}

// The device's clock charges the back buffer's lock and the copy's fetch:
// what start-up measures is what a case says. firstRounds is charged to the
// lock in the rounds before the last.
void ChargeReads(D3D9FakeDevice& fake, uint64_t lock, uint64_t copy, uint64_t firstRounds = 0) {
    auto locks = std::make_shared<int>(0);
    fake.CallCost = [=](const std::string& call) -> uint64_t {
        if (call == "LockRect BackBuffer") return ++*locks < 3 && firstRounds != 0 ? firstRounds : lock;
        return call == "GetRenderTargetData" ? copy : 0;
    };
}

TEST_F(D3D9BackEnd, StartUpTimesBothReadsAndLocksOnlyWhenThatIsFaster) {
    const std::string times = "バックバッファロック転送の時間:";
    const struct {
        uint64_t Lock, Copy, FirstRounds;
        bool LockRefused;
        int RenderTargetFailures;
        int Flag;
        std::string Lines[2];
    } cases[] = {
        {300, 500, 0, false, 0, 1, {times + "300nsec  一時的な描画可能バッファを使用した転送の時間:500nsec", "バックバッファロックを使用します"}},
        {500, 500, 0, false, 0, 0, {times + "500nsec  一時的な描画可能バッファを使用した転送の時間:500nsec", "バックバッファロックを使用しません"}},
        {700, 500, 0, false, 0, 0, {times + "700nsec", "バックバッファロックを使用しません"}},
        // The first reads of a device are slow: only the last round counts.
        {300, 500, 90000, false, 0, 1, {times + "300nsec", "バックバッファロックを使用します"}},
        {300, 500, 0, true, 0, 0, {"バックバッファはロックできません", ""}},
        // Without its render target the copy loses to any lock.
        {300, 500, 0, false, 3, 1, {times + "300nsec  一時的な描画可能バッファを使用した転送の時間:2147483647nsec", "バックバッファロックを使用します"}},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(index);
        TestLog log("d3d9-read-timing-" + std::to_string(index++));
        ChargeReads(fake_, c.Lock, c.Copy, c.FirstRounds);
        fake_.UnlockableKinds.clear();
        if (c.LockRefused) fake_.UnlockableKinds.insert("BackBuffer");
        fake_.RenderTargetFailures = c.RenderTargetFailures;
        ASSERT_EQ(Start(), 0);
        EXPECT_EQ(D3D9Objects.UseBackBufferLock, c.Flag);
        for (const std::string& line : c.Lines) EXPECT_NE(log.Text().find(line), std::string::npos) << line;
        Graphics_D3D9_EndGraphics();
    }
}

// The square is 256 pixels a side, halved until it fits the screen; every
// surface the timing makes is released again.
TEST_F(D3D9BackEnd, TheTimedSquareFitsASmallScreenAndLeavesNoSurfaceBehind) {
    GraphicsState.Screen.Width = GraphicsState.Screen.RequestedWidth = 200;
    GraphicsState.Screen.Height = GraphicsState.Screen.RequestedHeight = 150;
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(fake_.Count("CreateRenderTarget 128x128"), 3) << "one copy a round";
    EXPECT_EQ(fake_.Count("CreateOffscreenPlainSurface 128x128"), 6) << "the kept surface and the copy's";
    for (const auto& object : fake_.Objects) {
        if (object->Width == 128 && object->Height == 128) {
            EXPECT_TRUE(object->Released) << object->Kind;
        }
    }
}

// Both paths read the same pixels; the lock in place takes no staging
// surface, and a screen that refuses the lock is read through the copy.
TEST_F(D3D9BackEnd, TheLockInPlaceAndTheCopyReadTheSamePixels) {
    ASSERT_EQ(Start(), 0);
    auto* back = D3D9FakeOf(D3D9Objects.BackBuffer);
    for (size_t i = 0; i < back->Pixels.size(); ++i) back->Pixels[i] = uint8_t(i * 7 + i / 2560);
    GraphicsState.Draw.RenderTargets[0] = GRAPHICS_SCREEN_BACK;
    const int32_t rect[4] = {7, 5, 12, 9};
    const auto read = [&](int useLock) {
        D3D9Objects.UseBackBufferLock = useLock;
        BASEIMAGE image{};
        EXPECT_EQ(Graphics_D3D9_LockDrawScreen(rect, &image, -1, nullptr, 0, 0, 1, 0), 0);
        std::vector<uint8_t> pixels;
        for (int y = 0; y < image.Height; ++y) {
            const uint8_t* row = static_cast<const uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch;
            pixels.insert(pixels.end(), row, row + image.Width * image.Format.BytesPerPixel);
        }
        Graphics_D3D9_UnlockDrawScreen();
        return pixels;
    };
    const std::vector<uint8_t> copied = read(0);
    ASSERT_EQ(copied.size(), size_t(5 * 4 * 4));
    EXPECT_EQ(copied[0], back->Pixels[size_t(5) * size_t(back->Pitch) + 7 * 4]);
    const int fetches = fake_.Count("GetRenderTargetData");
    EXPECT_EQ(read(1), copied);
    EXPECT_EQ(fake_.Count("GetRenderTargetData"), fetches) << "the lock in place copies nothing on the device";
    EXPECT_EQ(fake_.Calls.back(), "UnlockRect BackBuffer");
    fake_.UnlockableKinds.insert("BackBuffer");
    EXPECT_EQ(read(1), copied);
    EXPECT_EQ(fake_.Count("GetRenderTargetData"), fetches + 1) << "the refused lock falls back on the copy";
    // Once drawing goes into the sub back buffer (a render-target texture),
    // that is what is read, and only through the copy.
    fake_.UnlockableKinds.clear();
    ASSERT_EQ(Graphics_D3D9_SubBackBuffer_Create(), 0);
    const int locks = fake_.Count("LockRect TextureSurface");
    EXPECT_EQ(read(1), copied);
    EXPECT_EQ(fake_.Count("GetRenderTargetData"), fetches + 2);
    EXPECT_EQ(fake_.Count("LockRect TextureSurface"), locks);
    for (const D3D9_SYSMEM_ENTRY& e : D3D9SurfacePool.Entries) EXPECT_EQ(e.InUse, 0);
}

// ---------------------------------------------------------------------------
// Pools.

TEST_F(D3D9BackEnd, StagingPoolReusesShapesAndRefusesASixteenthBusyOne) {
    ASSERT_EQ(Start(), 0);
    const int first = Graphics_D3D9_SysMemSurface_Acquire(64, 32, D9FMT_A8R8G8B8);
    ASSERT_GE(first, 0);
    Graphics_D3D9_SysMemSurface_Release(first);
    const int made = fake_.Count("CreateOffscreenPlainSurface");
    EXPECT_EQ(Graphics_D3D9_SysMemSurface_Acquire(64, 32, D9FMT_A8R8G8B8), first) << "the same shape is reused";
    EXPECT_EQ(fake_.Count("CreateOffscreenPlainSurface"), made);
    EXPECT_EQ(D3D9SurfacePool.Entries[first].UseCount, 2u);
    std::vector<int> held{first};
    for (int i = 1; i < D3D9_SYSMEM_BUSY_LIMIT; ++i) held.push_back(Graphics_D3D9_SysMemSurface_Acquire(64, 32, D9FMT_A8R8G8B8));
    EXPECT_EQ(held.back(), D3D9_SYSMEM_BUSY_LIMIT - 1);
    EXPECT_EQ(Graphics_D3D9_SysMemSurface_Acquire(64, 32, D9FMT_A8R8G8B8), -1) << "sixteen of the shape are busy";
    EXPECT_GE(Graphics_D3D9_SysMemSurface_Acquire(32, 32, D9FMT_A8R8G8B8), 0) << "another shape is still made";
}

TEST_F(D3D9BackEnd, AFullPoolEvictsTheLeastUsedIdleEntry) {
    ASSERT_EQ(Start(), 0);
    for (int i = 0; i < D3D9_SYSMEM_POOL_ENTRIES; ++i) {
        D3D9_SYSMEM_ENTRY& e = D3D9SurfacePool.Entries[i];
        e.Used = 1;
        e.InUse = i % 2 == 0 ? 1 : 0;
        e.Width = int16_t(i + 1);
        e.Height = 1;
        e.UseCount = i == 7 || i == 9 ? 1 : 5;
        e.Surface = D3D9FakeAs<D3D9_SURFACE>(fake_.Make("Staging", 1, 1, D9FMT_A8R8G8B8));
    }
    D3D9SurfacePool.UsedCount = D3D9_SYSMEM_POOL_ENTRIES;
    EXPECT_EQ(Graphics_D3D9_SysMemSurface_Acquire(4000, 2, D9FMT_A8R8G8B8), 9) << "the last of the least used";
    for (D3D9_SYSMEM_ENTRY& e : D3D9SurfacePool.Entries) e.InUse = 1;
    EXPECT_EQ(Graphics_D3D9_SysMemSurface_Acquire(4001, 2, D9FMT_A8R8G8B8), -1) << "every entry held";
}

TEST_F(D3D9BackEnd, IdleEntriesGoAfterTwoSecondsAcrossTheClockWrap) {
    EXPECT_FALSE(Graphics_D3D9_SysMemIdleExpired(10000, 8001));
    EXPECT_TRUE(Graphics_D3D9_SysMemIdleExpired(10000, 8000));
    EXPECT_TRUE(Graphics_D3D9_SysMemIdleExpired(1000, 0x7FFFFC17u)) << "given back 2001 ms before the wrap";
    EXPECT_FALSE(Graphics_D3D9_SysMemIdleExpired(10, 0x7FFFFFF0u));
    ASSERT_EQ(Start(), 0);
    const int kept = Graphics_D3D9_SysMemSurface_Acquire(8, 8, D9FMT_A8R8G8B8);
    const int old = Graphics_D3D9_SysMemSurface_Acquire(16, 8, D9FMT_A8R8G8B8);
    Graphics_D3D9_SysMemSurface_Release(kept);
    Graphics_D3D9_SysMemSurface_Release(old);
    D3D9SurfacePool.Entries[old].ReleaseTime = uint32_t(Timer_GetMilliseconds() - 5000) & 0x7FFFFFFF;
    ASSERT_EQ(ASyncLoad_Initialize(Thread_GetCurrentId()), 0);
    int offMainThread = 0;
    std::thread([&] { offMainThread = Graphics_D3D9_SysMemPools_ReleaseIdle(); }).join();
    EXPECT_EQ(offMainThread, -1) << "only the main thread releases";
    EXPECT_EQ(D3D9SurfacePool.Entries[old].Used, 1);
    EXPECT_EQ(Graphics_D3D9_SysMemPools_ReleaseIdle(), 0);
    ASyncLoad_Terminate();
    EXPECT_EQ(D3D9SurfacePool.Entries[old].Used, 0);
    EXPECT_EQ(D3D9SurfacePool.Entries[kept].Used, 1);
}

// An upload or read-back waits for its staging surface while the main
// thread's message pump runs, and gives up when the pump reports the end.
TEST_F(D3D9BackEnd, AWaitForABusyShapeEndsWhenTheMainThreadsPumpReportsTheEnd) {
    ASSERT_EQ(Start(), 0);
    std::vector<int> held;
    for (int i = 0; i < D3D9_SYSMEM_BUSY_LIMIT; ++i) held.push_back(Graphics_D3D9_SysMemSurface_Acquire(8, 8, D9FMT_A8R8G8B8));
    ASSERT_EQ(ASyncLoad_Initialize(Thread_GetCurrentId()), 0);
    WindowState.QuitRequested = 1;
    EXPECT_EQ(Graphics_D3D9_SysMemSurface_Wait(8, 8, D9FMT_A8R8G8B8), -1);
    WindowState.QuitRequested = 0;
    ASyncLoad_Terminate();
    Graphics_D3D9_SysMemSurface_Release(held[3]);
    EXPECT_EQ(Graphics_D3D9_SysMemSurface_Wait(8, 8, D9FMT_A8R8G8B8), held[3]) << "a free one is taken at once";
}

// ---------------------------------------------------------------------------
// Uploads and read-back.

TEST(D3D9Upload, EdgesRepeatIntoTheTexelAfterTheImage) {
    // A 3 x 2 image in a 4 x 4 texture of one byte a texel.
    uint8_t texels[16] = {1, 2, 3, 0, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Graphics_D3D9_ExtendEdges(texels, 4, 1, D3D9_RECT{0, 0, 3, 2}, 3, 2, 4, 4);
    const uint8_t expected[16] = {1, 2, 3, 3, 4, 5, 6, 6, 4, 5, 6, 6, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(texels, expected, 16), 0);
    // A part that does not reach the image's edge extends nothing.
    uint8_t inner[16] = {1, 2, 3, 0, 4, 5, 6, 0};
    Graphics_D3D9_ExtendEdges(inner, 4, 1, D3D9_RECT{0, 0, 2, 1}, 3, 2, 4, 4);
    EXPECT_EQ(inner[2], 3);
    EXPECT_EQ(inner[4], 4);
}

TEST_F(D3D9BackEnd, ScreenReadBackGoesThroughARenderTargetAndGivesTheStagingSurfaceBack) {
    ASSERT_EQ(Start(), 0);
    D3D9FakeObject* back = D3D9FakeOf(D3D9Objects.BackBuffer);
    const uint32_t pixel = 0x00123456;
    std::memcpy(&back->Pixels[size_t(5) * size_t(back->Pitch) + 7 * 4], &pixel, 4);
    GraphicsState.Draw.RenderTargets[0] = GRAPHICS_SCREEN_BACK;
    const int32_t rect[4] = {7, 5, 8, 6};
    BASEIMAGE image{};
    ASSERT_EQ(Graphics_D3D9_LockDrawScreen(rect, &image, -1, nullptr, 0, 0, 1, 0), 0);
    uint32_t read = 0;
    std::memcpy(&read, image.Pixels, 4);
    EXPECT_EQ(read, pixel);
    EXPECT_EQ(image.Format.BytesPerPixel, 4);
    EXPECT_TRUE(fake_.Called("GetRenderTargetData"));
    Graphics_D3D9_UnlockDrawScreen();
    for (const D3D9_SYSMEM_ENTRY& e : D3D9SurfacePool.Entries) EXPECT_EQ(e.InUse, 0);
}

// A screen rectangle copied into a drawable graph of two pieces side by side:
// each piece takes its own part, at its own place in its texture (a graph
// that is not a render target: TvGraphicsD3D9TargetTest.cpp).
TEST_F(D3D9BackEnd, AScreenRectangleCopiesIntoEachPieceOfADrawableGraph) {
    ASSERT_EQ(Start(), 0);
    D3D9FakeObject* back = D3D9FakeOf(D3D9Objects.BackBuffer);
    const auto put = [](D3D9FakeObject* o, int x, int y, uint32_t v) {
        std::memcpy(&o->Pixels[size_t(y) * size_t(o->Pitch) + size_t(x) * 4], &v, 4);
    };
    const auto get = [](const D3D9FakeObject* o, int x, int y) {
        uint32_t v = 0;
        std::memcpy(&v, &o->Pixels[size_t(y) * size_t(o->Pitch) + size_t(x) * 4], 4);
        return v;
    };
    put(back, 10, 5, 0x00AA0001);
    put(back, 45, 5, 0x00BB0002);
    D3D9FakeObject* left = fake_.Make("RenderTarget", 32, 16, D9FMT_X8R8G8B8);
    D3D9FakeObject* right = fake_.Make("RenderTarget", 64, 16, D9FMT_X8R8G8B8);
    D3D9_PIECE_OBJECTS leftObjects{{nullptr}, {D3D9FakeAs<D3D9_SURFACE>(left)}, nullptr, nullptr};
    D3D9_PIECE_OBJECTS rightObjects{{nullptr}, {D3D9FakeAs<D3D9_SURFACE>(right)}, nullptr, nullptr};
    GRAPH_TEXTURE_PIECE pieces[2]{};
    pieces[0].BackendTexture = &leftObjects;
    pieces[1].BackendTexture = &rightObjects;
    GRAPH_SHARED_IMAGE shared{};
    shared.Format.Drawable = 1;
    GRAPH_HANDLE graph{};
    graph.Shared = &shared;
    graph.DrawPieceCount = 2;
    graph.DrawPieces[0].Width = graph.DrawPieces[1].Width = 32;
    graph.DrawPieces[0].Height = graph.DrawPieces[1].Height = 16;
    graph.DrawPieces[1].X = 32;
    graph.DrawPieces[1].TextureX = 16;  // the second piece's part starts inside its texture
    graph.DrawPieces[0].TexturePiece = &pieces[0];
    graph.DrawPieces[1].TexturePiece = &pieces[1];
    // Start-up's read timing copied the back buffer too.
    const int copies = fake_.Count("StretchRect BackBuffer RenderTarget");
    ASSERT_EQ(Graphics_D3D9_CopyScreenRectToGraph(&graph, nullptr, -2, 0, 0, 640, 480, 8, 4, 50, 8, 2, 1), 0);
    EXPECT_EQ(get(left, 4, 2), 0x00AA0001u);
    EXPECT_EQ(get(right, 16 + 39 - 32, 2), 0x00BB0002u);
    EXPECT_EQ(fake_.Count("StretchRect BackBuffer RenderTarget") - copies, 2);
}

// ---------------------------------------------------------------------------
// Present.

TEST(D3D9Present, AMaximisedWindowCentresTheScreenAndSnapsEdges) {
    D3D9_PRESENT_WINDOW w{};
    w.Windowed = 1;
    w.RateX = w.RateY = 1079.0 / 480.0;
    w.RequestedWidth = w.ScreenWidth = 640;
    w.RequestedHeight = w.ScreenHeight = 480;
    w.Maximised = 1;
    const int32_t area[4] = {0, 0, 1920, 1080};
    std::memcpy(w.Area, area, sizeof area);
    const D3D9_RECT d = Graphics_D3D9_PresentDestination(w);
    EXPECT_EQ(d.Left, 241);
    EXPECT_EQ(d.Top, 0);
    EXPECT_EQ(d.Right, 1679);
    EXPECT_EQ(d.Bottom, 1080);
    w.Maximised = 0;
    w.RateX = w.RateY = 2.0;
    const D3D9_RECT plain = Graphics_D3D9_PresentDestination(w);
    EXPECT_EQ(plain.Right, 1280);
    EXPECT_EQ(plain.Bottom, 960);
}

// With a tool bar the picture sits at the bottom of a window kept at a fixed
// size, else just below the tool bar (Direct3D 11 places it the same way).
TEST(D3D9Present, AToolBarMovesThePictureBelowIt) {
    const struct {
        int UserResize;
        int32_t Top, Bottom;
    } cases[] = {{0, 520 - 480, 520}, {1, 40, 40 + 480}};
    for (const auto& c : cases) {
        D3D9_PRESENT_WINDOW w{};
        w.Windowed = 1;
        w.RateX = w.RateY = 1.0;
        w.RequestedWidth = w.ScreenWidth = 640;
        w.RequestedHeight = w.ScreenHeight = 480;
        w.UserResize = c.UserResize;
        w.ToolBarHeight = 40;
        w.ClientHeight = 520;
        const D3D9_RECT d = Graphics_D3D9_PresentDestination(w);
        EXPECT_EQ(d.Top, c.Top) << c.UserResize;
        EXPECT_EQ(d.Bottom, c.Bottom) << c.UserResize;
        EXPECT_EQ(d.Right, 640) << c.UserResize;
    }
}

TEST_F(D3D9BackEnd, TheFirstPresentMakesTheSubBackBufferAndCopiesIt) {
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(D3D9Objects.SubBackBuffer, nullptr) << "window mode makes it at the first flip";
    ASSERT_EQ(Graphics_D3D9_PresentScreen(), 0);
    EXPECT_NE(D3D9Objects.SubBackBuffer, nullptr);
    EXPECT_TRUE(fake_.Called("StretchRect TextureSurface BackBuffer"));
    EXPECT_TRUE(fake_.Called("SwapChainPresent 0,0,640,480"));
}

// ---------------------------------------------------------------------------
// The state cache, blends and the batch.

TEST_F(D3D9BackEnd, AnUnchangedStateCostsNothingAndForceSendsWithoutFlushing) {
    ASSERT_EQ(Start(), 0);
    D3D9Batch.Count = 6;
    fake_.Calls.clear();
    Graphics_D3D9_StateCache_SetCullMode(0);
    EXPECT_TRUE(fake_.Calls.empty()) << "same value: no flush, no call";
    D3D9State.Force = 1;
    Graphics_D3D9_StateCache_SetCullMode(0);
    D3D9State.Force = 0;
    EXPECT_EQ(fake_.Calls, std::vector<std::string>{"SetRenderState 22 1"}) << "forced: sent, batch kept";
    EXPECT_EQ(D3D9Batch.Count, 6);
    fake_.Calls.clear();
    Graphics_D3D9_StateCache_SetCullMode(1);
    ASSERT_GE(fake_.Calls.size(), 2u);
    EXPECT_EQ(fake_.Calls[fake_.Calls.size() - 2].rfind("DrawPrimitiveUP", 0), 0u) << "the batch is drawn first";
    EXPECT_EQ(fake_.Calls.back(), "SetRenderState 22 3") << "counter-clockwise faces";
    Graphics_D3D9_StateCache_SetCullMode(2);
    EXPECT_EQ(fake_.Calls.back(), "SetRenderState 22 2");
    Graphics_D3D9_StateCache_SetCullMode(7);
    EXPECT_EQ(fake_.Calls.back(), "SetRenderState 22 1") << "an unknown mode draws as none";
}

// A viewport the device refuses is logged with the device's result and not
// cached: the same request is sent again.
TEST_F(D3D9BackEnd, ARefusedViewportIsLoggedAndAskedForAgain) {
    ASSERT_EQ(Start(), 0);
    TestLog log("d3d9-viewport");
    fake_.ViewportFailures = 1;
    fake_.Calls.clear();
    EXPECT_EQ(Graphics_D3D9_StateCache_SetViewportRect(10, 20, 110, 70), -1);
    EXPECT_NE(log.Text().find("ビューポートのセットに失敗しました ErrorCode 8876086c"), std::string::npos) << log.Text();
    EXPECT_EQ(Graphics_D3D9_StateCache_SetViewportRect(10, 20, 110, 70), 0);
    EXPECT_TRUE(fake_.Called("SetViewport 10,20,100,50"));
    fake_.Calls.clear();
    EXPECT_EQ(Graphics_D3D9_StateCache_SetViewportRect(10, 20, 110, 70), 0);
    EXPECT_TRUE(fake_.Calls.empty()) << "now cached";
}

// A new viewport or scissor ends the open scene first; an unchanged one
// leaves it open, and the next draw opens a scene again.
TEST_F(D3D9BackEnd, ANewViewportOrScissorEndsTheOpenSceneFirst) {
    ASSERT_EQ(Start(), 0);
    Graphics_D3D9_BeginScene();
    ASSERT_EQ(D3D9State.SceneOpen, 1);
    const D3D9_VIEWPORT v = D3D9State.Viewport;
    fake_.Calls.clear();
    EXPECT_EQ(Graphics_D3D9_StateCache_SetViewportRect(int(v.X), int(v.Y), int(v.X + v.Width), int(v.Y + v.Height)), 0);
    EXPECT_TRUE(fake_.Calls.empty()) << "unchanged";
    EXPECT_EQ(D3D9State.SceneOpen, 1);
    EXPECT_EQ(Graphics_D3D9_StateCache_SetViewportRect(0, 0, 100, 50), 0);
    EXPECT_EQ(fake_.Calls, (std::vector<std::string>{"EndScene", "SetViewport 0,0,100,50"}));
    EXPECT_EQ(D3D9State.SceneOpen, 0);
    Graphics_D3D9_BeginScene();
    fake_.Calls.clear();
    EXPECT_EQ(Graphics_D3D9_StateCache_SetScissorRect(D3D9_RECT{1, 2, 30, 40}), 0);
    ASSERT_EQ(fake_.Calls.size(), 2u);
    EXPECT_EQ(fake_.Calls[0], "EndScene");
    EXPECT_EQ(D3D9State.SceneOpen, 0);
}

TEST(D3D9Filter, ModesMapToSamplerFilters) {
    uint32_t f[3];
    Graphics_D3D9_FilterModeFilters(0, f);
    EXPECT_EQ(f[0], D9TEXF_POINT);
    Graphics_D3D9_FilterModeFilters(2, f);
    EXPECT_EQ(f[0], D9TEXF_LINEAR) << "magnification stays linear";
    EXPECT_EQ(f[1], D9TEXF_ANISOTROPIC);
    EXPECT_EQ(f[2], D9TEXF_LINEAR);
}

// The blend of a draw on the stage path, from the front end's settings.
TEST(D3D9Blend, TheModesSetTheirFactorsAndStages) {
    TestPlatform_KeptGraphics kept;
    GraphicsState.ShadersUsable = 0;
    GraphicsState.Draw.Brightness = 0xFFFFFF;
    GraphicsState.Draw.AlphaTestMode = -1;
    D3D9Objects.BlendOperations = 1;
    constexpr int16_t SELECT1 = D9TOP_SELECTARG1, SELECT2 = D9TOP_SELECTARG2, MODULATE = D9TOP_MODULATE;
    struct {
        int Mode, Textured, Alpha, Trans;
        int32_t Enable, Source, Dest, Op;
        int16_t AlphaOp, ColorOp;
        int32_t AlphaTest;
    } const cases[] = {
        {MEMIMG_BLEND_NONE, 1, 0, 0, 0, -1, -1, -1, SELECT2, SELECT1, 0},
        // A texture's alpha channel turns no blending into alpha blending.
        {MEMIMG_BLEND_NONE, 1, 1, 1, 1, D9BLEND_SRCALPHA, D9BLEND_INVSRCALPHA, D9BLENDOP_ADD, MODULATE, SELECT1, 1},
        {MEMIMG_BLEND_ALPHA, 1, 0, 0, 1, D9BLEND_SRCALPHA, D9BLEND_INVSRCALPHA, D9BLENDOP_ADD, SELECT2, SELECT1, 1},
        {MEMIMG_BLEND_ALPHA, 0, 0, 0, 1, D9BLEND_SRCALPHA, D9BLEND_INVSRCALPHA, D9BLENDOP_ADD, SELECT1, SELECT1, 0},
        {MEMIMG_BLEND_ADD, 1, 1, 1, 1, D9BLEND_SRCALPHA, D9BLEND_ONE, D9BLENDOP_ADD, MODULATE, SELECT1, 1},
        // The subtraction takes the reverse-subtract row on a device that has it.
        {MEMIMG_BLEND_SUB, 0, 0, 0, 1, D9BLEND_SRCALPHA, D9BLEND_ONE, D9BLENDOP_REVSUBTRACT, SELECT1, SELECT1, 0},
        {MEMIMG_BLEND_MUL, 1, 0, 0, 1, D9BLEND_ZERO, D9BLEND_SRCCOLOR, D9BLENDOP_ADD, SELECT2, SELECT1, 0},
        // Multiply reads no alpha: a see-through graph's transparent texels
        // (keyed or alpha 0) are cut out, or they would darken the target.
        {MEMIMG_BLEND_MUL, 1, 0, 1, 1, D9BLEND_ZERO, D9BLEND_SRCCOLOR, D9BLENDOP_ADD, MODULATE, SELECT1, 1},
        {MEMIMG_BLEND_MUL, 1, 1, 1, 1, D9BLEND_ZERO, D9BLEND_SRCCOLOR, D9BLENDOP_ADD, MODULATE, SELECT1, 1},
    };
    for (const auto& c : cases) {
        const D3D9_BLEND_INFO b = Graphics_D3D9_DeriveBlendInfo(c.Mode, 255, c.Textured, c.Alpha, c.Trans);
        SCOPED_TRACE("mode " + std::to_string(c.Mode) + " textured " + std::to_string(c.Textured));
        EXPECT_EQ(b.AlphaBlendEnable, c.Enable);
        if (c.Enable) {
            EXPECT_EQ(b.SourceBlend, c.Source);
            EXPECT_EQ(b.DestBlend, c.Dest);
            EXPECT_EQ(b.BlendOp, c.Op);
        }
        EXPECT_EQ(b.Stages[0].AlphaOp, c.AlphaOp);
        EXPECT_EQ(b.Stages[0].ColorOp, c.ColorOp);
        EXPECT_EQ(b.AlphaTestEnable, c.AlphaTest);
        EXPECT_EQ(b.PixelShader, nullptr) << "no shaders: the stage path";
    }
    D3D9Objects.BlendOperations = 0;
}

TEST_F(D3D9BackEnd, TheBatchHolds389RectanglesWithTheirColourOnEveryVertex) {
    ASSERT_EQ(Start(), 0);
    const int32_t screen[4] = {0, 0, 640, 480};  // rectangles outside the draw area are left out
    std::memcpy(GraphicsState.Draw.DrawArea, screen, sizeof screen);
    GraphicsState.Draw.Brightness = 0xFFFFFF;
    GraphicsState.Draw.BlendMode = MEMIMG_BLEND_NONE;
    fake_.Draws = 0;
    for (int i = 0; i < D3D9_BATCH_QUADS; ++i) Graphics_D3D9_DrawFilledRect(i, 0, i + 1, 10, 0xFF102030);
    EXPECT_EQ(fake_.Draws, 0) << "one state: nothing drawn until the batch is full";
    Graphics_D3D9_DrawFilledRect(0, 20, 5, 30, 0xFF102030);
    ASSERT_EQ(fake_.Draws, 1);
    EXPECT_EQ(fake_.DrawnPrimitives, 2 * D3D9_BATCH_QUADS);
    for (const VERTEX_2D& v : fake_.LastDraw) {
        EXPECT_EQ(v.Red, 0x10);
        EXPECT_EQ(v.Green, 0x20);
        EXPECT_EQ(v.Blue, 0x30);
        EXPECT_EQ(v.Alpha, 255);
    }
    EXPECT_FLOAT_EQ(fake_.LastDraw[0].X, -0.5f) << "positions at the device's pixel centres";
    Graphics_D3D9_FlushVertexBatch(0);
    EXPECT_EQ(fake_.Draws, 2);
    EXPECT_EQ(fake_.LastDraw.size(), 6u);
}

// A blended vertex is larger: its array holds fewer rectangles, and a run of
// them is drawn before it would run past the array's end.
TEST_F(D3D9BackEnd, ARunOfRectanglesIsDrawnBeforeItReachesItsArraysCapacity) {
    ASSERT_EQ(Start(), 0);
    const struct {
        int32_t Kind;
        int Quads;
    } runs[] = {{D3D9_BATCH_PLAIN, 389}, {D3D9_BATCH_BLEND, 272}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.Kind);
        Graphics_D3D9_SetBatchKind(run.Kind);
        fake_.Draws = fake_.DrawnPrimitives = 0;
        const auto append = [&run] {
            const VERTEX_2D plain[4] = {};
            const D3D9_BLEND_VERTEX blend[4] = {};
            return run.Kind == D3D9_BATCH_BLEND ? Graphics_D3D9_BatchBlendQuad(blend) : Graphics_D3D9_BatchQuad(plain);
        };
        for (int i = 0; i < run.Quads; ++i) append();
        EXPECT_EQ(fake_.Draws, 0);
        append();
        ASSERT_EQ(fake_.Draws, 1);
        EXPECT_EQ(fake_.DrawnPrimitives, 2 * run.Quads);
        Graphics_D3D9_FlushVertexBatch(0);
    }
}

// The device copies a movie decoder's surface into a drawable graph: set-up
// says so (movie graphs are then made drawable), and the copy stretches the
// graph's image size from the surface's top-left into the graph's surface.
TEST_F(D3D9BackEnd, AMovieSurfaceIsStretchedIntoTheGraphsOwnSurface) {
    EXPECT_EQ(Graphics_D3D9_CopyMovieSurfaceToGraph(nullptr, nullptr), -1) << "no device";
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(GraphicsState.MovieSurfaceCopy, 1);
    D3D9FakeGraph graph(fake_, 64, 32, false);
    graph.Image.Width = 48;
    graph.Image.Height = 20;
    graph.Image.PieceCount = 1;
    graph.Image.Pieces = &graph.Piece;
    graph.Objects.Surfaces[0] = D3D9FakeAs<D3D9_SURFACE>(fake_.Make("GraphSurface", 64, 32, D9FMT_X8R8G8B8));
    auto* const frame = D3D9FakeAs<D3D9_SURFACE>(fake_.Make("MovieSurface", 48, 20, D9FMT_X8R8G8B8));
    fake_.Calls.clear();
    EXPECT_EQ(Graphics_D3D9_StretchSurfaceToGraph(frame, &graph.Graph), 0);
    EXPECT_EQ(fake_.Calls, (std::vector<std::string>{"StretchRect MovieSurface GraphSurface"}));
    // A movie whose decoder holds no surface (this system's decoder never
    // makes one) copies nothing and is no failure.
    MOVIE_HANDLE movie{};
    fake_.Calls.clear();
    EXPECT_EQ(Graphics_D3D9_CopyMovieSurfaceToGraph(&movie, &graph.Graph), 0);
    EXPECT_EQ(Graphics_D3D9_StretchSurfaceToGraph(nullptr, &graph.Graph), 0);
    EXPECT_TRUE(fake_.Calls.empty());
    Graphics_D3D9_EndGraphics();
    EXPECT_EQ(GraphicsState.MovieSurfaceCopy, 0) << "the next device says again what it does";
}

TEST(D3D9VBlank, ThePeriodSettlesOnTenSteadyIntervalsOrStaysUnknown) {
    const int64_t ms = 1000;
    std::vector<int64_t> steady(12, 16667);
    steady[0] = 3000;  // the first interval after the start is odd
    EXPECT_EQ(Graphics_DDraw_PeriodFromIntervals(steady.data(), int(steady.size()), ms), 16667);
    std::vector<int64_t> jitter;
    for (int i = 0; i < 60; ++i) jitter.push_back(i % 2 == 0 ? 16000 : 17500);
    EXPECT_EQ(Graphics_DDraw_PeriodFromIntervals(jitter.data(), int(jitter.size()), ms), -1);
    EXPECT_EQ(Graphics_DDraw_WaitThreshold(-1, ms), 4 * ms);
    EXPECT_EQ(Graphics_DDraw_WaitThreshold(16667, ms), 13667);
}

}  // namespace

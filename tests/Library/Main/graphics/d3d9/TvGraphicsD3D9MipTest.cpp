// The mip levels of a Direct3D 9 upload on the recording device: each level
// is the 2 x 2 box reduction of the one above over the part the upload
// wrote, in place for a managed texture and through staging otherwise.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Library/Main/D3D9FakeDevice.h"
#include "Support/TestLog.h"
#include "Support/TestPlatform.h"
#include "TvD3D9.h"

using namespace Tovix;

namespace {

class D3D9MipUpload : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        GraphicsState.Screen.Width = GraphicsState.Screen.RequestedWidth = 640;
        GraphicsState.Screen.Height = GraphicsState.Screen.RequestedHeight = 480;
        GraphicsState.Screen.ColorBits = 32;
        ASSERT_EQ(Graphics_D3D9_InitBackEnd(), 0);
        ASSERT_EQ(D3D9Api_Get()->CreateTexture(D3D9Objects.Device, 8, 8, 4, 0, D9FMT_A8R8G8B8, 0, &objects_.Texture),
                  0);
        piece_.BackendTexture = &objects_;
        piece_.TextureWidth = piece_.TextureHeight = 8;
        piece_.UsedWidth = piece_.UsedHeight = 8;
        // Level 0: each texel's blue is 16 times its column, its red 16
        // times its row, alpha opaque.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) level0_[y * 8 + x] = 0xFF000000u | uint32_t(y * 16) << 16 | uint32_t(x * 16);
    }
    void TearDown() override {
        if (D3D9Objects.Device != nullptr) Graphics_D3D9_EndGraphics();
        Reset();
    }
    static void Reset() {
        D3D9Objects = D3D9_DEVICE_OBJECTS{};
        std::memset(&D3D9State, 0, sizeof D3D9State);
        std::memset(&D3D9SurfacePool, 0, sizeof D3D9SurfacePool);
    }
    uint32_t Texel(int level, int x, int y) const {
        const D3D9FakeObject* surface = D3D9FakeOf(objects_.Texture)->Levels[size_t(level - 1)];
        uint32_t value = 0;
        std::memcpy(&value, &surface->Pixels[size_t(y) * size_t(surface->Pitch) + size_t(x) * 4], 4);
        return value;
    }
    int Write(bool managed, const D3D9_RECT& written) {
        return Graphics_D3D9_WriteMipLevels(&piece_, 4, D9FMT_A8R8G8B8, D3D9_FACE{objects_.Texture, nullptr, 0},
                                            managed, reinterpret_cast<const uint8_t*>(level0_), 8 * 4, written);
    }

    TestPlatform_KeptGraphics kept_;
    D3D9FakeDevice fake_;
    D3D9_PIECE_OBJECTS objects_{};
    GRAPH_TEXTURE_PIECE piece_{};
    uint32_t level0_[64] = {};
};

TEST_F(D3D9MipUpload, EveryLevelIsTheBoxReductionOfTheOneAbove) {
    for (bool managed : {true, false}) {
        SCOPED_TRACE(managed ? "managed" : "staged");
        fake_.Calls.clear();
        ASSERT_EQ(Write(managed, D3D9_RECT{0, 0, 8, 8}), 0);
        // Level 1 texel (1, 2) averages columns 2-3 and rows 4-5: blue 40,
        // red 72; level 2 texel (1, 1) columns 4-7, rows 4-7: 88 and 88;
        // level 3 is the whole image: 56 and 56.
        EXPECT_EQ(Texel(1, 1, 2), 0xFF000000u | 72u << 16 | 40u);
        EXPECT_EQ(Texel(2, 1, 1), 0xFF000000u | 88u << 16 | 88u);
        EXPECT_EQ(Texel(3, 0, 0), 0xFF000000u | 56u << 16 | 56u);
        EXPECT_EQ(fake_.Count("UpdateSurface"), managed ? 0 : 3);
    }
}

TEST_F(D3D9MipUpload, APartialUploadRewritesOnlyTheTexelsItCovers) {
    ASSERT_EQ(Write(false, D3D9_RECT{0, 0, 8, 8}), 0);
    const uint32_t untouched = Texel(1, 3, 3);
    level0_[2 * 8 + 2] = level0_[2 * 8 + 3] = level0_[3 * 8 + 2] = level0_[3 * 8 + 3] = 0xFFFFFFFFu;
    fake_.Calls.clear();
    ASSERT_EQ(Write(false, D3D9_RECT{2, 2, 4, 4}), 0);
    EXPECT_EQ(Texel(1, 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(Texel(1, 3, 3), untouched);
    EXPECT_TRUE(fake_.Called("UpdateSurface 1,1,2,2"));
    EXPECT_TRUE(fake_.Called("UpdateSurface 0,0,1,1"));
    // A single level has nothing to make.
    fake_.Calls.clear();
    EXPECT_EQ(Graphics_D3D9_WriteMipLevels(&piece_, 1, D9FMT_A8R8G8B8, D3D9_FACE{objects_.Texture, nullptr, 0}, false,
                                           reinterpret_cast<const uint8_t*>(level0_), 32, D3D9_RECT{0, 0, 8, 8}),
              0);
    EXPECT_TRUE(fake_.Calls.empty());
}

// A work buffer the heaps cannot give fails the upload with its message; it
// threw out of the upload, past the caller's error handling.
TEST_F(D3D9MipUpload, AWorkBufferTheHeapsCannotGiveFailsTheUploadWithItsMessage) {
    TestLog log("d3d9mipalloc");
    // Far beyond the heaps' largest block; nothing is read from level0_
    // before the buffer is had.
    const D3D9_RECT huge{0, 0, 1 << 20, 1 << 20};
    const D3D9_FACE face{objects_.Texture, nullptr, 0};
    const std::function<int()> uploads[] = {
        [&] { return Write(true, huge); },
        [&] {
            return Graphics_D3D9_WriteMipLevel(face, 1, true, D9FMT_A8R8G8B8, reinterpret_cast<const uint8_t*>(level0_),
                                               huge, 1 << 20, 1 << 20);
        },
    };
    for (const std::function<int()>& upload : uploads) EXPECT_EQ(upload(), -1);
    EXPECT_EQ(log.Count("テクスチャへ転送する画像を一時的に格納するメモリ領域の確保に失敗しました"), 2u);
    EXPECT_EQ(fake_.Count("UpdateSurface"), 0);
}

}  // namespace

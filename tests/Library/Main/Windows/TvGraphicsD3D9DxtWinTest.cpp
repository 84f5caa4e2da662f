// Compressed (DXT1 and DXT5) images with their own mip levels on the real
// Direct3D 9 device (wined3d under Wine, which offers both formats): drawn
// whole and shrunk, each size shows the decoded image of the level it
// samples. Each level of the test's image is one solid colour of its own, so
// a level made again from the first (as a decoded upload makes them) would
// show the first level's colour instead, and a blank texture black. A plain
// image with its own levels draws from them the same way.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "ImageWriter.h"
#include "Library/Main/MipDdsFixture.h"
#include "Library/Main/Windows/DeviceSceneWin.h"
#include "TvD3D9.h"

using namespace Tovix;

namespace {

constexpr int DXTWIN_EDGE = 64, DXTWIN_LEVELS = 7;  // 64, 32, 16, 8, 4, 2, 1 texels
// The colour of each level as 5:6:5, and the same decoded (0xRRGGBB).
constexpr uint16_t DXTWIN_565[DXTWIN_LEVELS] = {0xF800, 0x07E0, 0x001F, 0xFFE0, 0x07FF, 0xF81F, 0xFFFF};
constexpr uint32_t DXTWIN_RGB[DXTWIN_LEVELS] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};

// A block of one colour: both end colours the same, every index 0; DXT5
// adds an opaque alpha block in front.
void AppendSolidBlock(ImageWriter::Bytes& data, uint16_t colour, bool dxt5) {
    if (dxt5) {
        const uint8_t alpha[8] = {255, 255, 0, 0, 0, 0, 0, 0};
        data.insert(data.end(), alpha, alpha + 8);
    }
    const uint8_t block[8] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour), uint8_t(colour >> 8), 0, 0, 0, 0};
    data.insert(data.end(), block, block + 8);
}

ImageWriter::Bytes DxtWinFile(bool dxt5) {
    ImageWriter::DdsLayout layout;
    layout.pfFlags = 0x4;
    layout.fourCC = ImageWriter::FourCC(dxt5 ? "DXT5" : "DXT1");
    layout.width = layout.height = DXTWIN_EDGE;
    layout.flags |= 0x20000;
    layout.mipCount = DXTWIN_LEVELS;
    layout.caps = 0x401008;
    for (int level = 0; level < DXTWIN_LEVELS; ++level) {
        const int edge = DXTWIN_EDGE >> level;
        const int blocks = (edge + 3) / 4;
        for (int i = 0; i < blocks * blocks; ++i) AppendSolidBlock(layout.data, DXTWIN_565[level], dxt5);
    }
    return ImageWriter::DdsFile(layout);
}

class GraphicsD3D9DxtWin : public DeviceSceneTest {
protected:
    GraphicsD3D9DxtWin() : DeviceSceneTest(GRAPHICS_API_D3D9) {}
};

// Nearest sampling picks level n for a draw shrunk 2^n times; the centre of
// each drawn square is that level's decoded colour.
TEST_F(GraphicsD3D9DxtWin, DxtImagesDrawShrunkFromTheirOwnLevels) {
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    ASSERT_EQ(D3D9Objects.TextureFormats[12], D9FMT_DXT1) << "the device offers DXT1";
    for (bool dxt5 : {false, true}) {
        SCOPED_TRACE(dxt5 ? "DXT5" : "DXT1");
        const ImageWriter::Bytes file = DxtWinFile(dxt5);
        const int graph = Graphics_Image_GraphFromMemory(file.data(), int(file.size()), nullptr, 0, 1, 0);
        ASSERT_GE(graph, 0);
        Graphics_SetBackgroundColor(0, 0, 0);
        Graphics_ClearDrawScreenWhole();
        Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
        int x = 4;
        for (int level = 0; level < 4; ++level) {
            const int edge = DXTWIN_EDGE >> level;
            Graphics_DrawImage_Stretch(x, 4, x + edge, 4 + edge, graph, 0);
            x += edge + 4;
        }
        const std::vector<uint32_t> frame = DeviceScene_ReadBack();
        DeviceScene_KeepFrame(frame, dxt5 ? "/d3d9-dxt5.bmp" : "/d3d9-dxt1.bmp");
        ASSERT_FALSE(frame.empty());
        x = 4;
        for (int level = 0; level < 4; ++level) {
            const int edge = DXTWIN_EDGE >> level;
            const uint32_t centre = frame[size_t((4 + edge / 2) * DEVICE_SCENE_WIDTH + x + edge / 2)];
            EXPECT_EQ(centre, DXTWIN_RGB[level]) << "level " << level;
            x += edge + 4;
        }
        Graphics_DeleteGraphHandle(graph);
    }
}

// A plain image that carries its levels (each an even grey of its own) used
// to draw its shrunk sizes from levels halved again from the first, all of
// the first level's grey.
TEST_F(GraphicsD3D9DxtWin, APlainImageDrawsShrunkFromItsOwnLevels) {
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    const MipDds::LEVELLED_IMAGE image = MipDds::PlainImage(1);
    const int graph = Graphics_Image_GraphFromMemory(image.File.data(), int(image.File.size()), nullptr, 0, 1, 0);
    ASSERT_GE(graph, 0);
    Graphics_SetBackgroundColor(0, 0, 0);
    Graphics_ClearDrawScreenWhole();
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    constexpr int DRAWN_LEVELS = 3;  // 8, 4 and 2 pixels
    int x = 4;
    for (int level = 0; level < DRAWN_LEVELS; ++level) {
        const int edge = image.Side >> level;
        Graphics_DrawImage_Stretch(x, 4, x + edge, 4 + edge, graph, 0);
        x += edge + 4;
    }
    const std::vector<uint32_t> frame = DeviceScene_ReadBack();
    ASSERT_FALSE(frame.empty());
    x = 4;
    for (int level = 0; level < DRAWN_LEVELS; ++level) {
        const int edge = image.Side >> level;
        const uint32_t grey = MipDds::PlainGrey(0, level);
        const uint32_t centre = frame[size_t((4 + edge / 2) * DEVICE_SCENE_WIDTH + x + edge / 2)];
        EXPECT_EQ(centre & 0xFFFFFF, grey << 16 | grey << 8 | grey) << "level " << level;
        x += edge + 4;
    }
    Graphics_DeleteGraphHandle(graph);
}

// Each level of that image read back is the level's own grey (every level
// was read from the first level's corner): on the plain device (kind 1) the
// managed texture is locked in place, on the extended one (kind 2) the level
// is copied out on the device.
void ExpectEachLevelReadsBackAsItsOwn() {
    const MipDds::LEVELLED_IMAGE image = MipDds::PlainImage(1);
    const int graph = Graphics_Image_GraphFromMemory(image.File.data(), int(image.File.size()), nullptr, 0, 1, 0);
    ASSERT_GE(graph, 0);
    for (int level = 0; level < 3; ++level) {
        const int edge = image.Side >> level;
        const int32_t rect[4] = {0, 0, edge, edge};
        BASEIMAGE locked{};
        ASSERT_EQ(Graphics_LockScreenImage(rect, &locked, graph, 0, level, 1, 0), 0) << "level " << level;
        const uint8_t* centre = static_cast<const uint8_t*>(locked.Pixels) + (edge / 2) * locked.Pitch +
                                (edge / 2) * locked.Format.BytesPerPixel;
        const uint32_t grey = MipDds::PlainGrey(0, level);
        EXPECT_EQ(ColorCode_ReadOpaqueRgb(&locked.Format, centre) & 0xFFFFFF, grey << 16 | grey << 8 | grey)
            << "level " << level;
        Graphics_UnlockScreenImage();
    }
    Graphics_DeleteGraphHandle(graph);
}

TEST_F(GraphicsD3D9DxtWin, EachLevelReadsBackAsItsOwnOnThePlainDevice) {
    StartLibrary(1);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    ASSERT_EQ(D3D9Objects.Direct3DEx, nullptr);
    ExpectEachLevelReadsBackAsItsOwn();
}

TEST_F(GraphicsD3D9DxtWin, EachLevelReadsBackAsItsOwnOnTheExtendedDevice) {
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    ASSERT_NE(D3D9Objects.Direct3DEx, nullptr);
    ExpectEachLevelReadsBackAsItsOwn();
}

}  // namespace

/*
 * Checks the conversion of four YUV frame layouts, NV12, YV12, YUY2 and UYVY, to 32-bit pixels and
 * to separate planes. Single colours are first compared with worked values through YUY2; then one
 * picture is encoded in each layout, and the YUY2 result serves as the yardstick for the other
 * three. Frames or output buffers that are too small must be refused with -1.
 */
#include <gtest/gtest.h>

#include "BaseImageTestSupport.h"
#include "TvBaseImage.h"

using namespace Tovix;
using namespace BaseImageTest;

namespace {

uint32_t YuvPixel(const BASEIMAGE& image, int x, int y) {
    uint32_t v;
    // Copying the four bytes reads the pixel without casting the byte pointer to a wider type.
    std::memcpy(&v, static_cast<const uint8_t*>(image.Pixels) + int64_t(y) * image.Pitch + 4 * x, 4);
    return v;
}

TEST(BaseImageYuv, WorkedValuesThroughYuy2) {
    struct Case {
        uint8_t y, u, v;
        uint32_t xrgb;
    } cases[] = {{128, 128, 128, 0xFF808080}, {0, 128, 128, 0xFF000000}, {255, 128, 128, 0xFFFFFFFF},
                 {255, 128, 255, 0xFFFFA4FF}, {0, 0, 0, 0xFF008700},    {16, 128, 128, 0xFF101010}};
    for (const Case& c : cases) {
        BASEIMAGE dest{};
        ASSERT_EQ(BaseImage_CreateXrgb8(2, 1, &dest), 0);
        // Two pixels share one U and V pair. The check reads pixel 1, so it covers the second luma
        // byte together with the shared chroma.
        const uint8_t frame[4] = {c.y, c.u, c.y, c.v};
        ASSERT_EQ(Yuv_Yuy2ToXrgb32(frame, sizeof frame, 2, 1, &dest), 0);
        EXPECT_EQ(YuvPixel(dest, 1, 0), c.xrgb) << int(c.y) << " " << int(c.u) << " " << int(c.v);
        BaseImage_Release(&dest);
    }
}

TEST(BaseImageYuv, LayoutsAgreeAndShortFramesAreRefused) {
    // One picture in every layout: 4 x 3 (odd height), two chroma pairs per row pair.
    const int w = 4, h = 3;
    const uint8_t luma[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    const uint8_t u = 90, v = 200;
    Bytes nv12(luma, luma + 12), yv12(luma, luma + 12), yuy2, uyvy;
    // Odd heights round down for chroma: 3 / 2 gives one chroma row, so the planar frames hold 12
    // + 4 = 16 bytes. The packed frames carry chroma on each row and hold 24.
    nv12.insert(nv12.end(), {u, v, u, v});
    yv12.insert(yv12.end(), {v, v, u, u});
    for (int y = 0; y < h; ++y)
        for (int g = 0; g < 2; ++g) {
            const uint8_t y0 = luma[y * w + 2 * g], y1 = luma[y * w + 2 * g + 1];
            yuy2.insert(yuy2.end(), {y0, u, y1, v});
            uyvy.insert(uyvy.end(), {u, y0, v, y1});
        }
    BASEIMAGE a{}, b{}, c{}, d{};
    for (BASEIMAGE* image : {&a, &b, &c, &d}) {
        ASSERT_EQ(BaseImage_CreateXrgb8(w, h, image), 0);
        // The fill value makes pixels that a converter leaves alone recognisable afterwards.
        std::memset(image->Pixels, 0xEE, size_t(image->Pitch) * h);
    }
    ASSERT_EQ(Yuv_Nv12ToXrgb32(nv12.data(), nv12.size(), w, h, &a), 0);
    ASSERT_EQ(Yuv_Yv12ToXrgb32(yv12.data(), yv12.size(), w, h, &b), 0);
    ASSERT_EQ(Yuv_Yuy2ToXrgb32(yuy2.data(), yuy2.size(), w, h, &c), 0);
    ASSERT_EQ(Yuv_UyvyToXrgb32(uyvy.data(), uyvy.size(), w, h, &d), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < w; ++x) {
            EXPECT_EQ(YuvPixel(a, x, y), YuvPixel(c, x, y));
            EXPECT_EQ(YuvPixel(b, x, y), YuvPixel(c, x, y));
            EXPECT_EQ(YuvPixel(d, x, y), YuvPixel(c, x, y));
        }
    EXPECT_EQ(YuvPixel(a, 0, 2), 0xEEEEEEEEu);  // the odd last row is not written
    EXPECT_EQ(Yuv_Nv12ToXrgb32(nv12.data(), nv12.size() - 1, w, h, &a), -1);
    EXPECT_EQ(Yuv_Yuy2ToXrgb32(yuy2.data(), yuy2.size(), w + 1, h, &a), -1);  // frame and picture too small

    uint8_t lumaPlane[12], chroma[12];
    // YV12 stores V before U, but the chroma output is interleaved with U first.
    ASSERT_EQ(Yuv_Yv12ToPlanes(yv12.data(), yv12.size(), w, h, lumaPlane, sizeof lumaPlane, chroma, sizeof chroma), 0);
    EXPECT_EQ(chroma[0], u);
    EXPECT_EQ(chroma[1], v);
    // The luma plane needs 4 x 3 = 12 bytes, so a stated capacity of 11 is refused.
    EXPECT_EQ(Yuv_Nv12ToPlanes(nv12.data(), nv12.size(), w, h, lumaPlane, 11, chroma, sizeof chroma), -1);
    ASSERT_EQ(Yuv_UyvyToPlanes(uyvy.data(), uyvy.size(), w, h, lumaPlane, sizeof lumaPlane, chroma, sizeof chroma), 0);
    // Unlike the planar conversion to pixels, the luma output includes the odd last row.
    EXPECT_EQ(std::memcmp(lumaPlane, luma, 12), 0);
    for (BASEIMAGE* image : {&a, &b, &c, &d}) BaseImage_Release(image);
}

}  // namespace

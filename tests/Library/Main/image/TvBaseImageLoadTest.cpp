/*
 * Exercises loading from the outside: companion file names, caller-supplied loaders, load
 * parameters, a separate alpha image and DIB output. Most tests feed a two-pixel PNG, one magenta
 * and one grey, through BaseImage_LoadFromFileOrMemory or BaseImage_LoadWithAlphaImage and compare
 * the pixels as ARGB. The caller releases each image it receives. The two test loaders report what
 * they saw through shared counters, which have to be reset before use.
 */
#include <gtest/gtest.h>

#include <string>

#include "BaseImageTestSupport.h"
#include "TvBaseImage.h"
#include "TvMemory.h"

using namespace Tovix;
using namespace BaseImageTest;

namespace {

std::u16string LoadTestWide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The suffix goes before the last dot of the last path part. A dot in a folder name does not
// count, with either kind of slash, and a name without a dot gets the suffix at its end.
TEST(BaseImageLoad, AlphaFileNames) {
    struct Case {
        const char* path;
        const char* alpha;
    } cases[] = {{"dir/pic.png", "dir/pic_a.png"},
                 {"pic", "pic_a"},
                 {"dir.old/pic", "dir.old/pic_a"},
                 {"dir.old\\pic.bmp", "dir.old\\pic_a.bmp"},
                 {"a.b.c", "a.b_a.c"}};
    for (const Case& c : cases) {
        char16_t out[64];
        // The output size is given in bytes, not characters.
        BaseImage_MakeAlphaFileName(LoadTestWide(c.path).c_str(), out, sizeof out);
        EXPECT_EQ(std::u16string(out), LoadTestWide(c.alpha)) << c.path;
    }
    // Bounded by the output.
    char16_t small[4];
    BaseImage_MakeAlphaFileName(u"picture.png", small, sizeof small);
    // Eight bytes leave room for three characters and the terminator, so the name is cut before
    // the suffix.
    EXPECT_EQ(std::u16string(small), u"pic");
}

int LoadTestUserCalls = 0;
int64_t LoadTestPositionSeen = -1;
// Fails on purpose after moving the stream and writing to the image, so the next loader can tell
// whether both were reset.
int LoadTestRefusingLoader(STREAM_DATA* stream, BASEIMAGE* image) {
    ++LoadTestUserCalls;
    uint8_t skip[3];
    stream->Functions.Read(skip, 1, 3, stream->Data);  // leaves the stream moved
    image->Width = 99;
    return -1;
}
int LoadTestAcceptingLoader(STREAM_DATA* stream, BASEIMAGE* image) {
    ++LoadTestUserCalls;
    // Position 0 means the stream was rewound after the refusing loader read its 3 bytes.
    LoadTestPositionSeen = stream->Functions.Tell(stream->Data);
    EXPECT_EQ(image->Width, 0) << "each loader gets a zeroed image";
    return BaseImage_CreateArgb8(2, 1, image);
}

TEST(BaseImageLoad, UserLoadersComeFirstOnARewoundStream) {
    IMAGE_LOAD_PARAMS params;
    ImageLoadParams_InitFromDefaults(&params, 0);
    params.UserLoaders[0] = LoadTestRefusingLoader;
    params.UserLoaders[1] = LoadTestAcceptingLoader;
    params.UserLoaderCount = 2;
    // Forty equal bytes match no image signature, so only a user loader can accept them.
    const Bytes junk(40, 7);
    BASEIMAGE image{};
    LoadTestUserCalls = 0;
    ASSERT_EQ(BaseImage_LoadFromFileOrMemory(&params, nullptr, junk.data(), junk.size(), 1, 0, 0, 0, &image, nullptr,
                                             nullptr),
              0);
    EXPECT_EQ(LoadTestUserCalls, 2);
    EXPECT_EQ(LoadTestPositionSeen, 0);
    EXPECT_EQ(image.Width, 2);
    BaseImage_Release(&image);

    // Nothing recognises it: -1 after every loader.
    LoadedImage none;
    LoadBytes(junk, &none);
    EXPECT_EQ(none.result, -1);
    EXPECT_EQ(none.image.Pixels, nullptr);
    // With neither a path nor data there is nothing to load.
    EXPECT_EQ(BaseImage_Load(nullptr, nullptr, 0, 1, 0, 0, 0, &image, nullptr, nullptr), -1);
}

Bytes LoadTestRgbPng() {
    // 2 x 1 RGB: magenta and grey.
    return ImageWriter::PngSimple(2, 1, 8, 2, {{255, 0, 255, 9, 9, 9}}, {0});
}

TEST(BaseImageLoad, FormatOnlyKeyPremultiplyAndMirror) {
    IMAGE_LOAD_PARAMS params;
    // The second argument 1 asks for the format only: size and depth are filled in but no pixels
    // are allocated.
    ImageLoadParams_InitFromDefaults(&params, 1);
    const Bytes png = LoadTestRgbPng();
    BASEIMAGE image{};
    ASSERT_EQ(BaseImage_LoadFromFileOrMemory(&params, nullptr, png.data(), png.size(), 1, 0, 0, 0, &image, nullptr,
                                             nullptr),
              0);
    EXPECT_EQ(image.Pixels, nullptr);
    EXPECT_EQ(image.Width, 2);
    EXPECT_EQ(image.Format.ColorBits, 24);

    // Premultiply with the key: ARGB, the key colour becomes 0.
    ImageLoadParams_InitFromDefaults(&params, 0);
    params.Premultiply = 1;
    params.UseTransparentColor = 1;
    params.TransparentColor = 0xFF00FF;
    ASSERT_EQ(BaseImage_LoadFromFileOrMemory(&params, nullptr, png.data(), png.size(), 1, 0, 0, 0, &image, nullptr,
                                             nullptr),
              0);
    // Magenta matches the key and loses its colour along with its alpha. Grey is opaque, so
    // premultiplying leaves it as it was.
    EXPECT_EQ(AsArgb(&image), (std::vector<uint32_t>{0, 0xFF090909}));
    BaseImage_Release(&image);
    // With no-key the image comes back unchanged; mirrored on request.
    ASSERT_EQ(BaseImage_LoadFromFileOrMemory(&params, nullptr, png.data(), png.size(), 1, 0, 1, 1, &image, nullptr,
                                             nullptr),
              0);
    EXPECT_EQ(image.Format.ColorBits, 24);
    // The pixels have changed places and magenta is opaque again, although the parameters still
    // carry the key.
    EXPECT_EQ(AsArgb(&image), (std::vector<uint32_t>{0xFF090909, 0xFFFF00FF}));
    BaseImage_Release(&image);
    // An image with alpha is premultiplied (through the tables of the start).
    BaseImageSystem_Initialize();
    // BaseImageSystem_Initialize has to come before this load, which relies on its tables.
    const Bytes rgba = ImageWriter::PngSimple(1, 1, 8, 6, {{200, 100, 50, 128}}, {0});
    ASSERT_EQ(BaseImage_LoadFromFileOrMemory(&params, nullptr, rgba.data(), rgba.size(), 1, 0, 0, 0, &image, nullptr,
                                             nullptr),
              0);
    // Each colour is scaled by 128 / 255 and cut: 200 gives 100 = 0x64, 100 gives 50 = 0x32 and 50
    // gives 25 = 0x19.
    EXPECT_EQ(AsArgb(&image), (std::vector<uint32_t>{0x80643219}));
    BaseImage_Release(&image);
}

TEST(BaseImageLoad, CompanionAlphaImage) {
    IMAGE_LOAD_PARAMS params;
    ImageLoadParams_InitFromDefaults(&params, 0);
    const Bytes png = LoadTestRgbPng();
    const std::string base = testing::TempDir() + "companion.png";
    ASSERT_TRUE(ImageWriter::WriteFile(base, png));
    // A companion left by an earlier run would turn the expected 1 into 0.
    std::remove((testing::TempDir() + "companion_a.png").c_str());
    BASEIMAGE image{}, alpha{};
    const std::u16string path = LoadTestWide(base);
    // The result 1 means the main image loaded but no alpha image was found, so only the main one
    // is released.
    EXPECT_EQ(BaseImage_LoadWithAlphaImage(&params, path.c_str(), nullptr, 0, 0, nullptr, 0, 0, &image, &alpha, 0, 0), 1);
    BaseImage_Release(&image);
    ASSERT_TRUE(ImageWriter::WriteFile(testing::TempDir() + "companion_a.png", png));
    // With the companion on disk its name is derived from the main path, and both images now need
    // releasing.
    EXPECT_EQ(BaseImage_LoadWithAlphaImage(&params, path.c_str(), nullptr, 0, 0, nullptr, 0, 0, &image, &alpha, 0, 0), 0);
    EXPECT_EQ(alpha.Width, 2);
    BaseImage_Release(&image);
    BaseImage_Release(&alpha);
    EXPECT_EQ(BaseImage_LoadWithAlphaImage(&params, nullptr, png.data(), png.size(), 1, png.data(), png.size(), 1,
                                           &image, &alpha, 0, 0),
              0);
    BaseImage_Release(&image);
    BaseImage_Release(&alpha);
    // Empty alpha data counts as no alpha image, not as a failure.
    EXPECT_EQ(BaseImage_LoadWithAlphaImage(&params, nullptr, png.data(), png.size(), 1, nullptr, 0, 5, &image, &alpha,
                                           0, 0),
              1);
    BaseImage_Release(&image);
    // When the main image itself cannot be loaded the result is -1.
    EXPECT_EQ(BaseImage_LoadWithAlphaImage(&params, u"/no/such/file.png", nullptr, 0, 0, nullptr, 0, 0, &image, &alpha,
                                           0, 0),
              -1);
}

TEST(BaseImageLoad, DibOutput) {
    const Bytes png = LoadTestRgbPng();
    DIB_INFO* info = nullptr;
    void* bits = nullptr;
    ASSERT_EQ(BaseImage_Load(nullptr, png.data(), png.size(), 1, 1, 0, 0, nullptr, &info, &bits), 0);
    EXPECT_EQ(info->Header.BitCount, 24);
    // A negative height marks rows stored from the top down.
    EXPECT_EQ(info->Header.Height, -1);
    // Byte 3 is the blue of the second pixel, the grey one.
    EXPECT_EQ(static_cast<uint8_t*>(bits)[3], 9);
    // Header and bits are separate allocations that now belong to the caller.
    Memory_Free(info);
    Memory_Free(bits);
}

}  // namespace

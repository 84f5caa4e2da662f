/*
 * Checks the JPEG, PNG and TIFF code of the image library against files made with known content.
 * The sources come from libjpeg, libtiff and the ImageWriter helpers, are loaded through
 * RunLoader, and are compared at chosen pixels, with a small tolerance where JPEG loses precision.
 * Each format is also loaded from damaged copies, where only a normal return matters. The last
 * test goes the other way: it saves images to the temp directory, reads the files back and loads
 * them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "BaseImageTestSupport.h"
#include "TvBaseImage.h"

using namespace Tovix;
using namespace BaseImageTest;

namespace {

// A JPEG of flat samples written by libjpeg, optionally with an APP1 segment.
Bytes CodecTestJpeg(int width, int height, int components, J_COLOR_SPACE space, const Bytes& pixel,
                    const Bytes& app1 = {}) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it. The standard handler ends the process on a fatal error.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With no buffer given, libjpeg allocates one with malloc and replaces it as the data grows.
    // The pointer and size are final only after jpeg_finish_compress, and the caller frees the
    // buffer.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = space;
    // The defaults depend on the input colour space, so that is set before, and the quality after,
    // as it would otherwise be overwritten.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    // Extra markers may be written only between jpeg_start_compress and the first scanline.
    if (!app1.empty()) jpeg_write_marker(&info, JPEG_APP0 + 1, app1.data(), unsigned(app1.size()));
    // No pixel given: noise, so that most of the file is scan data.
    std::mt19937 random(11);
    for (int y = 0; y < height; ++y) {
        Bytes row;
        for (int x = 0; x < width; ++x)
            if (pixel.empty())
                for (int c = 0; c < components; ++c) row.push_back(uint8_t(random()));
            else
                row.insert(row.end(), pixel.begin(), pixel.end());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}

TEST(BaseImageCodec, JpegComponentsAndDamage) {
    LoadedImage grey, rgb, cmyk, truncated, empty;
    RunLoader(BaseImage_LoadJpeg, CodecTestJpeg(10, 3, 1, JCS_GRAYSCALE, {77}), &grey);
    ASSERT_EQ(grey.result, 0);
    // The pitch is exactly the width here, with no rounding up to 4 as in the BMP loader.
    EXPECT_EQ(grey.image.Pitch, 10);
    EXPECT_EQ(grey.image.Format.BytesPerPixel, 1);
    EXPECT_NEAR(grey.Row(2)[9], 77, 1);

    RunLoader(BaseImage_LoadJpeg, CodecTestJpeg(8, 8, 3, JCS_RGB, {200, 100, 30}), &rgb);
    ASSERT_EQ(rgb.result, 0);
    EXPECT_EQ(rgb.image.Pitch, 24);
    EXPECT_NEAR(rgb.Row(0)[0], 30, 2);  // blue first
    EXPECT_NEAR(rgb.Row(0)[2], 200, 2);

    // (C, M, Y, K) = (255, 0, 0, 128): blue 0, green 0, red 128.
    RunLoader(BaseImage_LoadJpeg, CodecTestJpeg(8, 8, 4, JCS_CMYK, {255, 0, 0, 128}), &cmyk);
    // The result fits C * K / 255 for red, 255 * 128 / 255 = 128, and likewise M and Y for green
    // and blue, which are 0.
    ASSERT_EQ(cmyk.result, 0);
    EXPECT_NEAR(cmyk.Row(4)[0], 0, 2);
    EXPECT_NEAR(cmyk.Row(4)[1], 0, 2);
    EXPECT_NEAR(cmyk.Row(4)[2], 128, 2);

    const Bytes whole = CodecTestJpeg(64, 64, 3, JCS_RGB, {});
    // Noise makes the scan data large, so a cut at two thirds falls inside it and not in the
    // headers. Such a file still counts as loaded, while a single byte does not.
    RunLoader(BaseImage_LoadJpeg, Bytes(whole.begin(), whole.begin() + whole.size() * 2 / 3), &truncated);
    EXPECT_EQ(truncated.result, 0);
    RunLoader(BaseImage_LoadJpeg, Bytes{0xFF}, &empty);
    EXPECT_EQ(empty.result, -1);
    // At most 900 bytes are used, which keeps the number and cost of the damaged loads small.
    ForEachDamagedCopy(Bytes(whole.begin(), whole.begin() + std::min<size_t>(whole.size(), 900)), 0, [](const Bytes& damaged) {
        LoadedImage image;
        RunLoader(BaseImage_LoadJpeg, damaged, &image);
    });

    // The Exif segment instead of the image.
    Bytes exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42};
    const Bytes withExif = CodecTestJpeg(8, 8, 1, JCS_GRAYSCALE, {5}, exif);
    MEM_STREAM* memory = MemStream_Open(withExif.data(), uint32_t(withExif.size()));
    STREAM_DATA stream{*File_GetMemStreamOps(), memory};
    BASEIMAGE image{};
    // Without a buffer the call returns only the segment's size: 6 bytes of "Exif" and zeros plus
    // 4 more, 10 in all.
    EXPECT_EQ(BaseImage_LoadJpegCore(&stream, &image, 0, 1, nullptr, 0), int(exif.size()));
    // The first call has moved the stream forward, so it is rewound before the segment is read
    // again.
    stream.Functions.Seek(stream.Data, 0, 0);
    uint8_t copy[16] = {};
    EXPECT_EQ(BaseImage_LoadJpegCore(&stream, &image, 0, 1, copy, sizeof copy), int(exif.size()));
    EXPECT_EQ(copy[9], 42);
    MemStream_Close(memory);
}

TEST(BaseImageCodec, PngThroughLibpng) {
    // 16-bit RGB keeps the high bytes; 2-bit grey is scaled as the own decoder does.
    LoadedImage wide, grey;
    RunLoader(BaseImage_LoadPngLib, ImageWriter::PngSimple(1, 1, 16, 2, {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}}, {0}),
              &wide);
    ASSERT_EQ(wide.result, 0);
    EXPECT_EQ(wide.image.Format.ColorBits, 24);
    // The samples are 0x1234, 0x5678 and 0x9ABC; blue is stored first, so byte 0 is 0x9A and byte
    // 2 is 0x12.
    EXPECT_EQ(wide.Row(0)[0], 0x9A);
    EXPECT_EQ(wide.Row(0)[2], 0x12);
    RunLoader(BaseImage_LoadPngLib, ImageWriter::PngSimple(4, 1, 2, 0, {{0x1B}}, {0}), &grey);
    ASSERT_EQ(grey.result, 0);
    // 0x1B holds the values 0, 1, 2, 3, and each is multiplied by 255 / 3 = 85.
    const uint8_t levels[4] = {0, 85, 170, 255};
    EXPECT_EQ(std::memcmp(grey.Row(0), levels, 4), 0);
    // Reads past the data end the load.
    const Bytes png = ImageWriter::PngSimple(3, 3, 8, 6, {Bytes(12, 1), Bytes(12, 2), Bytes(12, 3)}, {1});
    ForEachDamagedCopy(png, 33, [](const Bytes& damaged) {
        LoadedImage image;
        RunLoader(BaseImage_LoadPngLib, damaged, &image);
    });
}

TEST(BaseImageCodec, TiffStripsAreTurnedRightWayUp) {
    const std::string path = testing::TempDir() + "strips.tif";
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    const uint32_t width = 3, height = 40;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // 40 rows give strips of 16, 16 and 8, so the last one is short.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t row[9];
        for (uint32_t x = 0; x < width; ++x) row[3 * x] = uint8_t(y), row[3 * x + 1] = uint8_t(x), row[3 * x + 2] = 7;
        TIFFWriteScanline(tiff, row, y, 0);
    }
    // Closing writes the TIFF directory, so the file is complete only after this.
    TIFFClose(tiff);
    const Bytes file = ImageWriter::ReadFile(path);
    LoadedImage image;
    RunLoader(BaseImage_LoadTiff, file, &image);
    ASSERT_EQ(image.result, 0);
    EXPECT_EQ(image.image.Pitch, 12);
    // These are the first and last rows of each strip. Red holds the row number, so a second strip
    // left upside down would show 31 in row 16.
    for (int y : {0, 15, 16, 31, 32, 39}) {
        EXPECT_EQ(image.Row(y)[2], y) << y;  // red
        EXPECT_EQ(image.Row(y)[4 + 1], 1);    // green of x 1
        // The file has three samples per pixel; the fourth byte, which makes the pitch 12, must be
        // filled with 255.
        EXPECT_EQ(image.Row(y)[3], 255);
    }
    ForEachDamagedCopy(file, 0, [](const Bytes& damaged) {
        LoadedImage cut;
        RunLoader(BaseImage_LoadTiff, damaged, &cut);
    });
}

// The save functions called with this path take UTF-16 names, while reading back uses the narrow
// form of the same path.
std::u16string CodecTestPath(const char* name) {
    const std::string native = testing::TempDir() + name;
    return std::u16string(native.begin(), native.end());
}

TEST(BaseImageCodec, SavedPngAndJpegLoadBack) {
    BASEIMAGE argb{}, xrgb{};
    ASSERT_EQ(BaseImage_CreateArgb8(5, 4, &argb), 0);
    ASSERT_EQ(BaseImage_CreateXrgb8(16, 16, &xrgb), 0);
    // Alpha runs from 10 to 210 and is never 0, so every pixel's colour has to survive the round
    // trip.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) BaseImage_SetPixelRgba(&argb, x, y, 40 * x, 60 * y, 9, 50 * x + 10);
    BaseImage_Fill(&xrgb, 90, 160, 30, 255);

    ASSERT_EQ(BaseImage_SavePng(CodecTestPath("alpha.png").c_str(), &argb, 9), 0);
    Bytes png = ImageWriter::ReadFile(testing::TempDir() + "alpha.png");
    // Byte 25 is the colour type: 8 signature bytes, 8 for the chunk's length and name, 8 for
    // width and height, 1 for the depth. The size check keeps the index inside the file.
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[25], 6);  // colour type RGBA
    LoadedImage back;
    LoadBytes(png, &back);
    ASSERT_EQ(back.result, 0);
    EXPECT_EQ(AsArgb(&back.image), AsArgb(&argb));

    ASSERT_EQ(BaseImage_SavePng(CodecTestPath("plain.png").c_str(), &xrgb, 1), 0);
    png = ImageWriter::ReadFile(testing::TempDir() + "plain.png");
    // An image without alpha is written as plain RGB, type 2.
    EXPECT_EQ(png[25], 2);

    ASSERT_EQ(BaseImage_SaveJpeg(CodecTestPath("photo.jpg").c_str(), &xrgb, 95, 0), 0);
    LoadedImage jpeg;
    LoadBytes(ImageWriter::ReadFile(testing::TempDir() + "photo.jpg"), &jpeg);
    ASSERT_EQ(jpeg.result, 0);
    // This is the green byte of pixel (8, 8) at 3 bytes per pixel; the tolerance allows for JPEG
    // rounding.
    EXPECT_NEAR(jpeg.Row(8)[3 * 8 + 1], 160, 3);
    EXPECT_EQ(BaseImage_SaveJpegCore(nullptr, (testing::TempDir() + "narrow.jpg").c_str(), &xrgb, 50), 0);
    // No file can be made there: -1.
    EXPECT_EQ(BaseImage_SavePng(u"/no/such/dir/x.png", &xrgb, 1), -1);
    BaseImage_Release(&argb);
    BaseImage_Release(&xrgb);
}

}  // namespace

// Small builders and readers for software-renderer tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "TvMemImg.h"

namespace MemImgTest {

// Puts the software renderer into a known drawing state and wraps image records so that tests can
// write, read and compare raw pixels. ResetDrawState builds the blend tables, then sets the blend
// mode, bright colour, clip rectangle and image ramp. Image sets up a record with cleared pixels
// and releases it in its destructor; copying is barred so that a record isn't released twice. Its
// accessors work on the stored bytes, without converting colours.
inline void ResetDrawState() {
    Tovix::MemImg_BuildBlendTables();
    Tovix::MemImg_SetBlendMode(0, 255);
    Tovix::MemImg_SetBrightColor(0xFFFFFF);
    const int32_t everything[4] = {-100000, -100000, 100000, 100000};
    Tovix::MemImg_SetClipRect(everything);
    Tovix::MemImg_SetBlendImageRamp(128, 255);  // identity
}

// An image record released with the test.
struct Image {
    Tovix::MEMIMG m{};
    Image(int width, int height, int kind, int palette = 0, int alpha = 0, uint32_t key = 0) {
        EXPECT_EQ(Tovix::MemImg_Setup(&m, width, height, -1, key, kind, palette, alpha, 1, nullptr), 0);
        std::memset(m.Store->Pixels, 0, size_t(m.Store->Pitch) * height);
    }
    ~Image() { Tovix::MemImg_Release(&m); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int Bytes() const { return m.Store->ColorFormat->BytesPerPixel; }
    // Steps by the store's pitch from the record's own first pixel, which may lie inside the
    // store's block. x and y aren't checked against the image.
    uint8_t* At(int x, int y) const { return m.Pixels + ptrdiff_t(y) * m.Store->Pitch + ptrdiff_t(x) * Bytes(); }
    uint32_t Get(int x, int y) const {
        uint32_t v = 0;
        std::memcpy(&v, At(x, y), size_t(Bytes()));
        return v;
    }
    void Set(int x, int y, uint32_t v) { std::memcpy(At(x, y), &v, size_t(Bytes())); }
    std::vector<uint8_t> Bytes_() const {
        return std::vector<uint8_t>(m.Store->Pixels, m.Store->Pixels + size_t(m.Store->Pitch) * m.Store->Height);
    }
    void SetPaletteEntry(int index, uint32_t value) {
        const int size = m.Store->Kind == 0 ? 2 : 4;
        std::memcpy(m.Store->Palette + index * size, &value, size_t(size));
    }
    uint32_t PaletteEntry(int index) const {
        uint32_t v = 0;
        const int size = m.Store->Kind == 0 ? 2 : 4;
        std::memcpy(&v, m.Store->Palette + index * size, size_t(size));
        return v;
    }
    // Builds the run table from the pixels as a whole-image upload does.
    void BuildRunTable() {
        // The upload reads from this copy, so source and destination never share memory.
        std::vector<uint8_t> copy = Bytes_();
        std::vector<uint8_t> palette;
        if (m.Store->Palette != nullptr) palette.assign(m.Store->Palette, m.Store->Palette + 1024);
        Tovix::BASEIMAGE base{};
        base.Width = m.Width;
        base.Height = m.Height;
        base.Pitch = m.Store->Pitch;
        // Keeps the record's offset into its store, so the copy is read from the same pixel that
        // the record starts at.
        base.Pixels = copy.data() + (m.Pixels - m.Store->Pixels);
        base.Format = *m.Store->ColorFormat;
        base.MipLevels = 1;
        // The transparency flag and the palette are put back after the upload, so a test's own
        // settings outlast it.
        const int keep = m.Store->UseTransparency;
        ASSERT_GE(Tovix::MemImg_CopyFromBaseImage(&base, nullptr, &m, 0, 0, m.Width, m.Height, 0, 0, 0), 0);
        m.Store->UseTransparency = keep;
        if (!palette.empty()) std::memcpy(m.Store->Palette, palette.data(), palette.size());
    }
};

}  // namespace MemImgTest

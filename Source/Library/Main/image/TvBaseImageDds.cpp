// DDS files: block-compressed (kept compressed, with the block kind in the
// format), mask and channel formats, mip levels and cube maps; the decoding
// of DXT blocks into plain pixels; and the uncompressed DDS writer.
#include <algorithm>
#include <cstring>

#include "TvBaseImage.h"
#include "TvFile.h"
#include "TvBaseImageRead.h"
#include "TvLog.h"

namespace Tovix {

namespace {

constexpr uint32_t DDS_HEADER_BYTES = 124;  // after the magic
constexpr uint32_t DDS_FLAG_PITCH = 0x8, DDS_FLAG_MIP_COUNT = 0x20000;
constexpr uint32_t DDS_PF_ALPHA = 0x1, DDS_PF_FOURCC = 0x4, DDS_PF_RGB = 0x40;
constexpr uint32_t DDS_CAPS_COMPLEX = 0x8, DDS_CAPS_MIPMAP = 0x400000, DDS_CAPS_TEXTURE = 0x1000, DDS_CAPS_ALPHA = 0x2;
// The cube bit and the six face bits together are the 0xFE00 the writer stores; the loader treats
// a file as a cube only when all of them are set.
constexpr uint32_t DDS_CAPS2_CUBE = 0x200, DDS_CAPS2_ALL_FACES = 0xFC00;
constexpr uint32_t DXGI_BC7 = 98, DXGI_BC7_SRGB = 99;
constexpr int CUBE_FACES = 6;

// The first character goes in the lowest byte, so the result equals ReadLe32 of the same four file
// bytes: "DXT1" becomes 0x31545844.
constexpr uint32_t FourCC(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// The Direct3D 9 format numbers a FourCC may carry.
struct D3DFormat {
    uint32_t number;
    // A row fills either the bit count with its masks or the three channel fields and leaves the
    // other group 0; PixelFormat_Setup receives both groups.
    int bits;
    uint32_t red, green, blue, alpha;
    int channels, channelBits, isFloat;
};
// FillDdsPixelFormat writes the numbers of the channel rows (34, 36, 81 and 111 to 116), so those
// must stay in step with it for saved files to load again.
constexpr D3DFormat D3DFormats[] = {
    {20, 24, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0},
    {21, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 0, 0},
    {22, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0},
    {23, 16, 0xF800, 0x7E0, 0x1F, 0, 0, 0, 0},
    {24, 16, 0x7C00, 0x3E0, 0x1F, 0, 0, 0, 0},
    {25, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, 0, 0, 0},
    {26, 16, 0xF00, 0xF0, 0xF, 0xF000, 0, 0, 0},
    {27, 8, 0xE0, 0x1C, 0x3, 0, 0, 0, 0},
    {29, 16, 0xE0, 0x1C, 0x3, 0xFF00, 0, 0, 0},
    {30, 16, 0xF00, 0xF0, 0xF, 0, 0, 0, 0},
    {31, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, 0, 0, 0},
    {32, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0, 0, 0},
    {33, 32, 0xFF, 0xFF00, 0xFF0000, 0, 0, 0, 0},
    {34, 0, 0, 0, 0, 0, 2, 16, 0},
    {35, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 0, 0, 0},
    {36, 0, 0, 0, 0, 0, 4, 16, 0},
    {81, 0, 0, 0, 0, 0, 1, 16, 0},
    {111, 0, 0, 0, 0, 0, 1, 16, 1},
    {112, 0, 0, 0, 0, 0, 2, 16, 1},
    {113, 0, 0, 0, 0, 0, 4, 16, 1},
    {114, 0, 0, 0, 0, 0, 1, 32, 1},
    {115, 0, 0, 0, 0, 0, 2, 32, 1},
    {116, 0, 0, 0, 0, 0, 4, 32, 1},
};

// The image format from the header; false when the file has none we know.
bool SetupDdsFormat(const uint8_t* h, STREAM_DATA* stream, PIXEL_FORMAT* f) {
    // Offsets count from the magic, which is why the pixel-format block begins at 76 and its flags
    // sit at 80.
    const uint32_t pfFlags = ReadLe32(h + 80), fourCC = ReadLe32(h + 84), bitCount = ReadLe32(h + 88);
    const uint32_t red = ReadLe32(h + 92), green = ReadLe32(h + 96), blue = ReadLe32(h + 100), alpha = ReadLe32(h + 104);
    // The numeric table is tried only when the FourCC flag stands alone. Real character codes are
    // far larger than the table's numbers and fall through to the next test.
    if (pfFlags == DDS_PF_FOURCC)
        for (const D3DFormat& d : D3DFormats)
            if (d.number == fourCC) {
                PixelFormat_Setup(f, d.bits, d.red, d.green, d.blue, d.alpha, d.channels, d.channelBits, d.isFloat);
                return true;
            }
    if (pfFlags & DDS_PF_FOURCC) {
        int kind = 0;
        // The 20 extra bytes sit between header and pixels, so reading them here also moves the
        // stream to the pixel data. Any longer header must have been skipped before this call.
        if (fourCC == FourCC("DX10")) {
            uint8_t dx10[20];
            if (!Stream_ReadExact(stream, dx10, sizeof dx10)) return false;
            const uint32_t dxgi = ReadLe32(dx10);
            kind = dxgi == DXGI_BC7 ? 6 : dxgi == DXGI_BC7_SRGB ? 7 : 0;
        } else if ((fourCC & 0xFFFFFF) == (FourCC("DXT1") & 0xFFFFFF) && (fourCC >> 24) >= '1' && (fourCC >> 24) <= '5') {
            // The last character is the kind, so "DXT3" gives 3; 6 and 7 are left for the two BC7
            // variants above.
            kind = int((fourCC >> 24) - '0');
        }
        // Block data is described as ARGB8 with Kind non-zero, which tells later code that the
        // pixels are still blocks. ColorBits then holds the stored density: 8 bytes for 16 pixels
        // is 4 bits, 16 bytes is 8.
        if (kind != 0) {
            PixelFormat_SetArgb8(f);
            f->Kind = uint8_t(kind);
            f->ColorBits = kind == 1 ? 4 : 8;
            return true;
        }
    }
    if (!(pfFlags & DDS_PF_RGB)) return false;
    // These two mask patterns are what the writer emits for one and two 8-bit channels, so they
    // must be caught before the general mask setup below turns them into mask formats.
    if (bitCount == 8 && red == 0xFF) return PixelFormat_Setup(f, 0, 0, 0, 0, 0, 1, 8, 0), true;
    if (bitCount == 16 && red == 0xFF00 && green == 0xFF) return PixelFormat_Setup(f, 0, 0, 0, 0, 0, 2, 8, 0), true;
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return false;
    PixelFormat_Setup(f, int(bitCount), red, green, blue, alpha, 0, 0, 0);
    return true;
}

}  // namespace

// Returns 0 or -1. Format and size fields may already be filled when a later check fails, so a
// caller must disregard the image after -1; TryLoader clears it. With formatOnly the sizes are
// still validated, but no pixels are read.
int BaseImage_LoadDds(STREAM_DATA* stream, BASEIMAGE* image, int formatOnly) {
    uint8_t start[8];
    if (!Stream_ReadExact(stream, start, sizeof start) || std::memcmp(start, "DDS ", 4) != 0) return -1;
    const uint32_t headerBytes = ReadLe32(start + 4);
    if (headerBytes < DDS_HEADER_BYTES) return -1;
    // The header as laid out from the magic on; a longer one is skipped.
    uint8_t h[4 + DDS_HEADER_BYTES];
    // The first eight bytes were consumed to learn the header length; putting them back in front
    // keeps the offsets below counted from the magic.
    std::memcpy(h, start, sizeof start);
    if (!Stream_ReadExact(stream, h + 8, DDS_HEADER_BYTES - 4)) return -1;
    if (headerBytes > DDS_HEADER_BYTES) {
        // A header of 128 bytes leaves 4 to skip. This has to happen before SetupDdsFormat, which
        // may read further bytes from the stream.
        const int64_t excess = headerBytes - DDS_HEADER_BYTES;
        if (Stream_BytesLeft(stream) < excess) return -1;
        Stream_SeekTo(stream, Stream_TellPosition(stream) + excess);
    }
    const uint32_t flags = ReadLe32(h + 8), height = ReadLe32(h + 12), width = ReadLe32(h + 16);
    const uint32_t headerPitch = ReadLe32(h + 20), caps = ReadLe32(h + 108), caps2 = ReadLe32(h + 112);
    if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) return -1;
    PIXEL_FORMAT& f = image->Format;
    if (!SetupDdsFormat(h, stream, &f)) return -1;
    // The count is believed only when the flag and both caps bits agree; otherwise 0 stands for a
    // single level. Clamping before the cast keeps a huge count from turning negative and slipping
    // past the limit check.
    int mipCount = (flags & DDS_FLAG_MIP_COUNT) && (caps & DDS_CAPS_COMPLEX) && (caps & DDS_CAPS_MIPMAP)
                       ? int(std::min<uint32_t>(ReadLe32(h + 28), INT32_MAX))
                       : 0;
    if (mipCount > MaxLevels(int(width), int(height))) return -1;
    const bool cube = (caps2 & DDS_CAPS2_CUBE) && (caps2 & DDS_CAPS2_ALL_FACES) == DDS_CAPS2_ALL_FACES;
    image->Width = int(width);
    image->Height = int(height);
    image->MipLevels = mipCount;
    image->FaceCount = cube ? CUBE_FACES : 0;
    if (f.Kind == 0) {
        // Only plain formats get a pitch here. It is set before the size call because that call is
        // given nothing but the image.
        const int64_t rowBytes = BaseImage_CheckedBytes(f.BytesPerPixel, width);
        if (rowBytes <= 0) return -1;
        int64_t pitch = rowBytes;
        // Levels lie back to back; the header's pitch serves a single level.
        if (mipCount < 2 && (flags & DDS_FLAG_PITCH)) {
            // A pitch below the row length would make rows overlap. With 3 pixels of 24 bits a row
            // is 9 bytes: a header pitch of 12 is taken, 8 is refused.
            if (headerPitch < rowBytes) return -1;
            pitch = headerPitch;
        }
        image->Pitch = int32_t(pitch);
    }
    const int64_t bytes = BaseImage_WholeDataSize(image);
    if (bytes < 0) return -1;
    if (formatOnly) {
        image->Pitch = 0;
        return 0;
    }
    // Comparing with what is left in the stream first means a short file that declares a huge size
    // is refused before memory is allocated.
    if (Stream_BytesLeft(stream) < bytes) return -1;
    OwnedBuffer data(size_t(bytes), __FILE__, __LINE__);
    if (!data || !Stream_ReadExact(stream, data.get(), size_t(bytes))) return -1;
    // The image receives the buffer only after the complete read, so a short read leaves Pixels
    // unset.
    image->Pixels = data.release();
    return 0;
}

// ---- block decoding -----------------------------------------------------

namespace {

// The member order is the byte order of ARGB8 in little-endian memory, which lets decoded pixels
// be copied out with memcpy.
struct Rgba {
    uint8_t b, g, r, a;
};

// Each field is scaled to 0..255 with the fraction dropped: 31 becomes 255 and 16 becomes 131. Red
// is the topmost field.
Rgba Expand565(uint32_t c) {
    return {uint8_t((c & 31) * 255 / 31), uint8_t(((c >> 5) & 63) * 255 / 63), uint8_t(((c >> 11) & 31) * 255 / 31), 255};
}

// Builds the four colours that the 2-bit indices select. For DXT1 the order of the two raw 16-bit
// values picks the mode: first larger gives two blends at thirds, otherwise one midpoint and a
// transparent entry. Other kinds carry alpha separately and use thirds regardless of order.
// Endpoints 255 and 0 blend to 170 and 85.
void ColorPalette(const uint8_t* block, bool dxt1, Rgba palette[4]) {
    const uint32_t c0 = ReadLe16(block), c1 = ReadLe16(block + 2);
    palette[0] = Expand565(c0);
    palette[1] = Expand565(c1);
    // Reads the first two palette entries by reference, so they must be filled before any call.
    auto mix = [&](int w0, int w1, int d) {
        return Rgba{uint8_t((w0 * palette[0].b + w1 * palette[1].b) / d), uint8_t((w0 * palette[0].g + w1 * palette[1].g) / d),
                    uint8_t((w0 * palette[0].r + w1 * palette[1].r) / d), 255};
    };
    if (!dxt1 || c0 > c1) {
        palette[2] = mix(2, 1, 3);
        palette[3] = mix(1, 2, 3);
    } else {
        palette[2] = mix(1, 1, 2);
        // The transparent entry keeps the midpoint colour; only its alpha is 0, and kind 1 does
        // not pass through the step in DecodeBlock that blackens such pixels.
        palette[3] = palette[2];
        palette[3].a = 0;
    }
}

// The order of the endpoints picks the mode here too. With 255 and 0 there are six blends in
// sevenths, the first being 218; with 0 and 255 there are four in fifths, the first being 51, and
// the last two entries are fixed at 0 and 255.
void AlphaPalette(const uint8_t* block, int palette[8]) {
    const int a0 = block[0], a1 = block[1];
    palette[0] = a0;
    palette[1] = a1;
    if (a0 > a1) {
        for (int i = 1; i <= 6; ++i) palette[1 + i] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (int i = 1; i <= 4; ++i) palette[1 + i] = ((5 - i) * a0 + i * a1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
}

// One block's 16 pixels (row by row) as blue, green, red, alpha.
void DecodeBlock(int kind, const uint8_t* block, Rgba out[16]) {
    // Every kind but 1 stores 8 bytes of alpha ahead of the colour half.
    const uint8_t* color = kind == 1 ? block : block + 8;
    Rgba palette[4];
    ColorPalette(color, kind == 1, palette);
    const uint32_t indices = ReadLe32(color + 4);
    for (int i = 0; i < 16; ++i) out[i] = palette[(indices >> (2 * i)) & 3];
    if (kind == 2 || kind == 3) {
        // Two pixels share a byte, the low four bits first; 15 scales to 255 and 8 to 136.
        for (int i = 0; i < 16; ++i) out[i].a = uint8_t(((block[i / 2] >> (4 * (i % 2))) & 15) * 255 / 15);
    } else if (kind == 4 || kind == 5) {
        int alphas[8];
        AlphaPalette(block, alphas);
        // The 3-bit indices fill 48 bits, taken as two 24-bit groups of eight pixels so that each
        // fits a 32-bit value. The second group starts at byte 5, after the two endpoints.
        for (int group = 0; group < 2; ++group) {
            const uint32_t bits = uint32_t(block[2 + 3 * group]) | uint32_t(block[3 + 3 * group]) << 8 |
                                  uint32_t(block[4 + 3 * group]) << 16;
            for (int i = 0; i < 8; ++i) out[8 * group + i].a = uint8_t(alphas[(bits >> (3 * i)) & 7]);
        }
    }
    if (kind == 2 || kind == 4) {
        // Premultiplied colour back to straight; values above their alpha clamp.
        for (int i = 0; i < 16; ++i) {
            Rgba& p = out[i];
            // Alpha 0 would divide by zero below, and no colour can be recovered from it.
            if (p.a == 0) {
                p.r = p.g = p.b = 0;
                continue;
            }
            // Blue 64 at alpha 128 becomes 127; blue 200 at alpha 100 would be 510 and is held at
            // 255.
            p.b = uint8_t(std::min(255, p.b * 255 / p.a));
            p.g = uint8_t(std::min(255, p.g * 255 / p.a));
            p.r = uint8_t(std::min(255, p.r * 255 / p.a));
        }
    }
}

}  // namespace

// Replaces block data with ARGB8 rows, first level only, for each face. A plain image succeeds
// untouched, which lets callers invoke it freely; kinds 6 and 7 return -1. The image is changed
// only after everything has succeeded.
int BaseImage_DecodeToPlain(BASEIMAGE* image, int releaseFlag) {
    const int kind = image->Format.Kind;
    if (kind == 0) return 0;
    if (kind < 1 || kind > 5 || image->Pixels == nullptr) return -1;
    // Partial blocks count as whole ones: 5 by 5 pixels need 2 by 2 blocks.
    const int blocksWide = (image->Width + 3) / 4, blocksHigh = (image->Height + 3) / 4;
    const int faces = image->FaceCount != 0 ? CUBE_FACES : 1;
    // Rows span whole blocks, so no copy needs clipping. A width of 5 gives a pitch of 32 bytes
    // although 20 hold visible pixels; readers must step by Pitch, not by width.
    const int64_t pitch = BaseImage_CheckedBytes(blocksWide, 16);
    const int64_t faceOut = pitch < 0 ? -1 : BaseImage_CheckedBytes(pitch, blocksHigh, 4);
    const int64_t wholeOut = faceOut < 0 ? -1 : BaseImage_CheckedBytes(faceOut, faces);
    const int64_t faceIn = BaseImage_DataSize(image);
    if (wholeOut < 0 || faceIn < 0) return -1;
    auto* out = static_cast<uint8_t*>(Memory_Alloc(size_t(wholeOut), __FILE__, __LINE__));
    if (out == nullptr) return -1;
    const int blockBytes = kind == 1 ? 8 : 16;
    for (int face = 0; face < faces; ++face) {
        const uint8_t* in = static_cast<const uint8_t*>(image->Pixels) + face * faceIn;
        uint8_t* faceRows = out + face * faceOut;
        for (int by = 0; by < blocksHigh; ++by)
            for (int bx = 0; bx < blocksWide; ++bx, in += blockBytes) {
                Rgba pixels[16];
                DecodeBlock(kind, in, pixels);
                for (int row = 0; row < 4; ++row)
                    std::memcpy(faceRows + (int64_t(by) * 4 + row) * pitch + bx * 16, pixels + 4 * row, 16);
            }
    }
    // Without releaseFlag the old buffer survives, but the image no longer points to it, so the
    // caller must have kept its own pointer.
    if (releaseFlag) Memory_Free(image->Pixels);
    image->Pixels = out;
    PixelFormat_SetArgb8(&image->Format);
    image->Pitch = int32_t(pitch);
    image->MipLevels = 1;
    return 0;
}

// ---- writing ----------------------------------------------------------------

namespace {

// The pixel-format part of the header; false (with the message logged) for
// formats the file cannot describe.
bool FillDdsPixelFormat(const PIXEL_FORMAT& f, uint8_t* h, uint32_t* caps) {
    uint32_t flags = DDS_PF_RGB, fourCC = 0, bits = 0, red = 0, green = 0, blue = 0, alpha = 0;
    const int count = f.ChannelCount;
    // Integer channels, float channels and masks are three separate routes; the header is written
    // only at the end, so a refused format leaves it untouched.
    if (f.ChannelCount != 0 && f.ChannelBits != 0 && !f.IsFloat) {
        if (f.ChannelBits == 16) {
            flags = DDS_PF_FOURCC;
            fourCC = count == 1 ? 81 : count == 2 ? 34 : count == 4 ? 36 : 0;
            if (fourCC == 0) {
                Log_AddTextUTF16(u"ＤＤＳセーブエラー：非対応の整数型1チャンネル16ビットの型チャンネル数です\n");
                return false;
            }
        } else if (f.ChannelBits == 8 && count >= 1 && count <= 4) {
            bits = 8 * uint32_t(count);
            if (count == 1) red = 0xFF;
            // One and two channels reload as channel formats through the matching tests in
            // SetupDdsFormat; three and four come back as mask formats.
            if (count == 2) red = 0xFF00, green = 0xFF;
            if (count >= 3) red = 0xFF0000, green = 0xFF00, blue = 0xFF;
            if (count == 4) alpha = 0xFF000000;
        } else {
            return false;
        }
    } else if (f.IsFloat) {
        flags = DDS_PF_FOURCC;
        if (f.ChannelBits != 16 && f.ChannelBits != 32) {
            Log_AddTextUTF16(u"ＤＤＳセーブエラー：非対応のfloat型ビット数です\n");
            return false;
        }
        // The one-, two- and four-channel numbers are consecutive, so two 32-bit floats give 115.
        // Three channels have no number and are refused.
        const uint32_t base = f.ChannelBits == 16 ? 111 : 114;
        fourCC = count == 1 ? base : count == 2 ? base + 1 : count == 4 ? base + 2 : 0;
        if (fourCC == 0) {
            Log_AddTextUTF16(u"ＤＤＳセーブエラー：非対応のfloat型チャンネル数です\n");
            return false;
        }
    } else {
        if (f.ColorBits != 8 && f.ColorBits != 16 && f.ColorBits != 24 && f.ColorBits != 32) return false;
        bits = f.ColorBits, red = f.RedMask, green = f.GreenMask, blue = f.BlueMask, alpha = f.AlphaMask;
        if (f.AlphaWidth != 0) {
            flags = DDS_PF_RGB | DDS_PF_ALPHA;
            *caps |= DDS_CAPS_ALPHA;
        }
    }
    PutLe32(h + 76, 32);
    PutLe32(h + 80, flags);
    PutLe32(h + 84, fourCC);
    PutLe32(h + 88, bits);
    PutLe32(h + 92, red);
    PutLe32(h + 96, green);
    PutLe32(h + 100, blue);
    PutLe32(h + 104, alpha);
    return true;
}

}  // namespace

// The array holds faces one after another, each with its levels from the top down: for a cube with
// 3 levels, images[3] is the top of the second face and 18 entries are needed. Block-compressed
// images are refused.
int BaseImage_SaveDds(const char16_t* path, BASEIMAGE* images, int cubeFlag, int mipCount) {
    if (images == nullptr) return -1;
    const BASEIMAGE& first = images[0];
    const PIXEL_FORMAT& f = first.Format;
    if (f.Kind != 0 || first.Width <= 0 || first.Height <= 0 || f.BytesPerPixel == 0) return -1;
    const int levels = mipCount < 2 ? 1 : mipCount;
    const int faces = cubeFlag ? CUBE_FACES : 1;
    uint8_t h[4 + DDS_HEADER_BYTES] = {};
    std::memcpy(h, "DDS ", 4);
    PutLe32(h + 4, DDS_HEADER_BYTES);
    uint32_t caps = DDS_CAPS_TEXTURE;
    PutLe32(h + 8, levels >= 2 ? 0x2100F : 0x100F);
    // The value joins the texture, complex and mipmap bits; the loader ignores the level count
    // unless the last two are present.
    if (levels >= 2) caps = 0x401008, PutLe32(h + 28, uint32_t(levels));
    PutLe32(h + 12, uint32_t(first.Height));
    PutLe32(h + 16, uint32_t(first.Width));
    // This is the tight row length, not the source pitch, because rows are written without
    // padding.
    PutLe32(h + 20, uint32_t(f.BytesPerPixel) * uint32_t(first.Width));
    // This call may add the alpha bit to caps, so caps is stored afterwards.
    if (!FillDdsPixelFormat(f, h, &caps)) return -1;
    PutLe32(h + 108, caps);
    if (cubeFlag) PutLe32(h + 112, 0xFE00);
    // Every level is checked before the file is opened, so bad input does not touch the target
    // path.
    for (int i = 0; i < faces * levels; ++i) {
        const BASEIMAGE& level = images[i];
        if (level.Pixels == nullptr || level.Format.BytesPerPixel != f.BytesPerPixel || level.Width <= 0 ||
            level.Height <= 0)
            return -1;
    }
    ReplacingFile file;
    if (!file.Open(path)) {
        Log_AddTextUTF16(u"ＤＤＳセーブ用ファイルのオープンに失敗しました\n");
        return -1;
    }
    file.Write(h, sizeof h);
    // Levels are written back to back with no padding, so a cube's later
    // faces lie where the loader expects them.
    for (int i = 0; i < faces * levels; ++i) {
        const BASEIMAGE& level = images[i];
        const size_t rowBytes = size_t(level.Format.BytesPerPixel) * size_t(level.Width);
        // Rows go out one at a time because the source pitch may be wider than the pixels in a
        // row.
        for (int y = 0; y < level.Height; ++y)
            file.Write(static_cast<const uint8_t*>(level.Pixels) + int64_t(y) * level.Pitch, rowBytes);
    }
    return file.Commit() ? 0 : -1;
}

}  // namespace Tovix

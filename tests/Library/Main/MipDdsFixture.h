// Mip-mapped DDS images made at test time for the upload tests: every level
// of every face holds bytes of its own, so a level sent to the wrong
// subresource, left out or made again by halving shows when read back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ImageWriter.h"

namespace MipDds {

using ImageWriter::Bytes;

struct LEVELLED_IMAGE {
    Bytes File;
    std::vector<std::vector<Bytes>> Levels;  // [face][level], as the file holds them
    int Side = 8;
};

constexpr int CUBE_FACES = 6;
constexpr uint32_t DDS_FLAG_MIP_COUNT = 0x20000;
constexpr uint32_t DDS_CAPS_MIPMAPPED = 0x401008;  // complex, texture, mipmap
constexpr uint32_t DDS_CAPS2_ALL_CUBE_FACES = 0xFE00;

inline ImageWriter::DdsLayout MippedLayout(int side, int levels, int faces) {
    ImageWriter::DdsLayout layout;
    layout.width = layout.height = uint32_t(side);
    layout.flags |= DDS_FLAG_MIP_COUNT;
    layout.mipCount = uint32_t(levels);
    layout.caps = DDS_CAPS_MIPMAPPED;
    if (faces == CUBE_FACES) layout.caps2 = DDS_CAPS2_ALL_CUBE_FACES;
    return layout;
}

inline LEVELLED_IMAGE Finish(ImageWriter::DdsLayout layout, LEVELLED_IMAGE image) {
    for (const auto& face : image.Levels)
        for (const Bytes& level : face) layout.data.insert(layout.data.end(), level.begin(), level.end());
    image.File = ImageWriter::DdsFile(layout);
    return image;
}

// An 8 x 8 block-compressed image ("DXT1" or "DXT5") of three levels (2 x 2,
// 1 x 1 and 1 x 1 blocks), one face or a cube of six. Any bytes are blocks.
inline LEVELLED_IMAGE BlockImage(const char* fourCC, int faces) {
    const int blockBytes = std::string(fourCC) == "DXT1" ? 8 : 16;
    const int blocks[] = {4, 1, 1};
    LEVELLED_IMAGE image;
    ImageWriter::DdsLayout layout = MippedLayout(image.Side, 3, faces);
    layout.pfFlags = 0x4;
    layout.fourCC = ImageWriter::FourCC(fourCC);
    image.Levels.resize(size_t(faces));
    for (int face = 0; face < faces; ++face) {
        for (int level = 0; level < 3; ++level) {
            Bytes bytes(size_t(blocks[level] * blockBytes));
            for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(face * 40 + level * 13 + int(i) * 3 + 1);
            image.Levels[size_t(face)].push_back(bytes);
        }
    }
    return Finish(layout, image);
}

// The grey of each level of each face of the plain image: no level is what
// halving the one above gives, and no face repeats another.
inline uint8_t PlainGrey(int face, int level) {
    constexpr uint8_t greys[] = {200, 100, 50, 25};
    return uint8_t(greys[level] - face * 4);
}

// A 32-bit ARGB image (8 x 8 of four levels unless asked otherwise), one
// face or a cube of six, each level of each face an even grey of its own.
inline LEVELLED_IMAGE PlainImage(int faces, int side0 = 8, int levels = 4) {
    LEVELLED_IMAGE image;
    image.Side = side0;
    const ImageWriter::DdsLayout layout = MippedLayout(image.Side, levels, faces);
    image.Levels.resize(size_t(faces));
    for (int face = 0; face < faces; ++face) {
        for (int level = 0; level < levels; ++level) {
            const int side = image.Side >> level > 1 ? image.Side >> level : 1;
            const uint8_t grey = PlainGrey(face, level);
            Bytes bytes;
            for (int i = 0; i < side * side; ++i) bytes.insert(bytes.end(), {grey, grey, grey, 0xFF});
            image.Levels[size_t(face)].push_back(bytes);
        }
    }
    return Finish(layout, image);
}

}  // namespace MipDds

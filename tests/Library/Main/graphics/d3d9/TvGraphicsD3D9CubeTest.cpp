// Graph textures and uploads on the recording device through the front end:
// a cube image makes a cube texture whose every face holds the image's own
// face (plain or compressed); a whole upload into a default-pool texture
// goes through a pooled system-memory texture copied in one go, a part of
// one through a staging surface; a graph that asks for a device format is
// made and filled in it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Library/Main/D3D9BackEndFixture.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "Library/Main/MipDdsFixture.h"
#include "Support/TestLog.h"
#include "TvBaseImage.h"

using namespace Tovix;

namespace {

class D3D9CubeUpload : public D3D9UploadFrontEnd {
protected:
    void SetUp() override {
        fake_.TextureFormats.insert(D9FMT_DXT1);
        StartUploads();
    }
    static const D3D9FakeObject* LevelOf(const D3D9FakeObject* texture, int level) {
        return level == 0 ? texture->Level0 : texture->Levels[size_t(level - 1)];
    }
    // A 64 x 64 image every byte of which is 0x5A; false when none is made.
    static bool MakeFilledImage(BASEIMAGE* image) {
        if (BaseImage_CreateArgb8(UPLOAD_SIDE, UPLOAD_SIDE, image) != 0) return false;
        std::memset(image->Pixels, UPLOAD_BYTE, size_t(image->Pitch) * UPLOAD_SIDE);
        return true;
    }
    static constexpr int UPLOAD_SIDE = 64;
    static constexpr int UPLOAD_BYTE = 0x5A;
};

// Cube graphs used to be refused when made. Each face of the compressed cube
// holds the image's blocks of that face at every level; each face of the
// plain one its own grey at level 0.
TEST_F(D3D9CubeUpload, EachFaceOfACubeImageLandsOnItsFace) {
    const MipDds::LEVELLED_IMAGE blocks = MipDds::BlockImage("DXT1", MipDds::CUBE_FACES);
    const MipDds::LEVELLED_IMAGE plain = MipDds::PlainImage(MipDds::CUBE_FACES);
    for (const MipDds::LEVELLED_IMAGE* image : {&blocks, &plain}) {
        const bool compressed = image == &blocks;
        SCOPED_TRACE(compressed ? "DXT1" : "plain");
        fake_.Calls.clear();
        const int graph = Graphics_Image_GraphFromMemory(image->File.data(), int(image->File.size()), nullptr, 0, 1, 0);
        ASSERT_GE(graph, 0);
        const D3D9FakeObject* cube = TextureOf(graph);
        ASSERT_NE(cube, nullptr);
        ASSERT_EQ(cube->Kind, "CubeTexture");
        ASSERT_EQ(cube->Faces.size(), size_t(MipDds::CUBE_FACES));
        EXPECT_EQ(cube->Format, compressed ? D9FMT_DXT1 : D9FMT_A8R8G8B8);
        EXPECT_TRUE(fake_.Called("UpdateTexture CubeTexture")) << "the whole cube in one copy";
        for (int face = 0; face < MipDds::CUBE_FACES; ++face) {
            const D3D9FakeObject* faceLevels = cube->Faces[size_t(face)];
            if (compressed) {
                for (int level = 0; level < 3; ++level)
                    EXPECT_EQ(LevelOf(faceLevels, level)->Pixels, image->Levels[size_t(face)][size_t(level)])
                        << "face " << face << " level " << level;
                continue;
            }
            const uint8_t grey = MipDds::PlainGrey(face, 0);
            const std::vector<uint8_t>& texels = faceLevels->Level0->Pixels;
            int wrong = 0;
            for (size_t i = 0; i < texels.size(); i += 4)
                wrong += texels[i] != grey || texels[i + 1] != grey || texels[i + 2] != grey || texels[i + 3] != 0xFF;
            EXPECT_EQ(wrong, 0) << "face " << face;
        }
        Graphics_DeleteGraphHandle(graph);
    }
}

// A plain image that carries all its levels used to have levels 1 and on
// made again by halving level 0 (its own levels thrown away); each level's
// grey here is not what halving the one above gives.
TEST_F(D3D9CubeUpload, APlainImagesOwnLevelsAreUsedRatherThanHalvedAgainOnEachFace) {
    for (int faces : {1, MipDds::CUBE_FACES}) {
        SCOPED_TRACE(faces);
        const MipDds::LEVELLED_IMAGE image = MipDds::PlainImage(faces);
        const int graph = Graphics_Image_GraphFromMemory(image.File.data(), int(image.File.size()), nullptr, 0, 1, 0);
        ASSERT_GE(graph, 0);
        const D3D9FakeObject* texture = TextureOf(graph);
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(texture->Format, D9FMT_A8R8G8B8);
        for (int face = 0; face < faces; ++face) {
            const D3D9FakeObject* faceLevels = faces == 1 ? texture : texture->Faces[size_t(face)];
            ASSERT_EQ(faceLevels->Levels.size(), 3u);
            for (int level = 0; level < 4; ++level) {
                const std::vector<uint8_t>& texels = LevelOf(faceLevels, level)->Pixels;
                const int side = image.Side >> level;
                ASSERT_EQ(texels.size(), size_t(side * side * 4)) << "face " << face << " level " << level;
                const uint8_t grey = MipDds::PlainGrey(face, level);
                int wrong = 0;
                for (size_t i = 0; i < texels.size(); i += 4)
                    wrong += texels[i] != grey || texels[i + 1] != grey || texels[i + 2] != grey || texels[i + 3] != 0xFF;
                EXPECT_EQ(wrong, 0) << "face " << face << " level " << level;
            }
        }
        Graphics_DeleteGraphHandle(graph);
    }
}

// A 6 x 6 image in an 8 x 8 texture: its own levels land at the top-left of
// each texture level, as level 0 does (they used to be made again by halving
// once the texture was larger than the image).
TEST_F(D3D9CubeUpload, AnImagesOwnLevelsAreUsedAlsoInALargerTexture) {
    const MipDds::LEVELLED_IMAGE image = MipDds::PlainImage(1, 6, 3);
    GraphicsState.PowerOfTwoTextures = 1;
    GraphicsState.NonPowerOfTwoAllowed = 0;
    const int graph = Graphics_Image_GraphFromMemory(image.File.data(), int(image.File.size()), nullptr, 0, 1, 0);
    ASSERT_GE(graph, 0);
    const D3D9FakeObject* texture = TextureOf(graph);
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->Width, 8u);
    ASSERT_EQ(texture->Levels.size(), 2u);
    const int imageSides[3] = {6, 3, 1};
    for (int level = 1; level < 3; ++level) {
        const D3D9FakeObject* texels = LevelOf(texture, level);
        const int imageSide = imageSides[level];
        const uint8_t grey = MipDds::PlainGrey(0, level);
        int wrong = 0;
        for (int y = 0; y < imageSide; ++y)
            for (int x = 0; x < imageSide; ++x) wrong += texels->Pixels[size_t(y * texels->Pitch + x * 4)] != grey;
        EXPECT_EQ(wrong, 0) << "level " << level;
    }
    Graphics_DeleteGraphHandle(graph);
}

// A default-pool texture used to be written through a staging surface of its
// whole size whatever the upload covered.
TEST_F(D3D9CubeUpload, AWholeUploadGoesThroughAPooledTextureAndAPartThroughAStagingSurface) {
    const int graph = Graphics_Image_CreateEmptyGraph(64, 64, 1);
    ASSERT_GE(graph, 0);
    BASEIMAGE image{};
    ASSERT_TRUE(MakeFilledImage(&image));
    const struct {
        int32_t Rect[4];
        const char* Copy;
        const char* NotCopy;
    } cases[] = {{{0, 0, 64, 64}, "UpdateTexture Texture", "UpdateSurface"},
                 {{8, 8, 24, 24}, "UpdateSurface 8,8,24,24", "UpdateTexture"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Copy);
        fake_.Calls.clear();
        ASSERT_EQ(Graphics_Image_TransferToGraph(c.Rect, c.Rect[0], c.Rect[1], graph, &image, nullptr, 0, 0, 1,
                                                 nullptr),
                  0);
        EXPECT_TRUE(fake_.Called(c.Copy));
        EXPECT_FALSE(fake_.Called(c.NotCopy));
        const D3D9FakeObject* level0 = TextureOf(graph)->Level0;
        const size_t at = size_t(c.Rect[1] + 1) * size_t(level0->Pitch) + size_t(c.Rect[0] + 1) * 4;
        EXPECT_EQ(level0->Pixels[at], 0x5A);
    }
    BaseImage_Release(&image);
    Graphics_DeleteGraphHandle(graph);
}

// A copy the device refused used to count as an upload: the texture kept
// what it held and the caller was told it was filled. A part goes through a
// staging surface, the whole texture through a pooled texture copied in one
// go; each refusal fails the upload, and the next one goes through.
TEST_F(D3D9CubeUpload, ARefusedCopyIntoADefaultPoolTextureFailsTheUpload) {
    TestLog log("d3d9-refused-update-surface");
    const int graph = Graphics_Image_CreateEmptyGraph(64, 64, 1);
    ASSERT_GE(graph, 0);
    BASEIMAGE image{};
    ASSERT_TRUE(MakeFilledImage(&image));
    const struct {
        int32_t Rect[4];
        int* Failures;
        const char* Message;
    } cases[] = {{{8, 8, 24, 24}, &fake_.UpdateSurfaceFailures, "描画可能テクスチャへの画像の転送に失敗しました"},
                 {{0, 0, 64, 64}, &fake_.UpdateTextureFailures, "テクスチャへの画像の転送に失敗しました"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        const size_t before = log.Count(c.Message);
        *c.Failures = 1;
        EXPECT_EQ(Graphics_Image_TransferToGraph(c.Rect, c.Rect[0], c.Rect[1], graph, &image, nullptr, 0, 0, 1,
                                                 nullptr),
                  -1);
        EXPECT_EQ(log.Count(c.Message), before + 1);
        EXPECT_EQ(Graphics_Image_TransferToGraph(c.Rect, c.Rect[0], c.Rect[1], graph, &image, nullptr, 0, 0, 1,
                                                 nullptr),
                  0);
    }
    BaseImage_Release(&image);
    Graphics_DeleteGraphHandle(graph);
}

// A compressed image goes into a default-pool texture through a pooled
// texture as well: a refused copy fails the load rather than leaving an
// empty texture behind a graph that looks loaded.
TEST_F(D3D9CubeUpload, ARefusedCopyOfBlocksFailsTheLoad) {
    TestLog log("d3d9-refused-update-texture-blocks");
    const MipDds::LEVELLED_IMAGE blocks = MipDds::BlockImage("DXT1", 1);
    fake_.UpdateTextureFailures = 1;
    const int graph = Graphics_Image_GraphFromMemory(blocks.File.data(), int(blocks.File.size()), nullptr, 0, 1, 0);
    EXPECT_EQ(graph, -1);
    EXPECT_EQ(log.Count("テクスチャへの画像の転送に失敗しました"), 1u);
    if (graph >= 0) Graphics_DeleteGraphHandle(graph);
}

// Without system-memory surfaces a drawable graph of one texture still takes
// an upload that covers it, through a texture of its own copied in whole;
// a partial one would wipe the texels around it, and fails.
TEST_F(D3D9CubeUpload, ADrawableGraphWithoutStagingSurfacesTakesAWholeUploadThroughATexture) {
    TestLog log("d3d9-drawable-own-texture");
    const int graph = Graphics_Image_CreateDrawableScreen(64, 64, 1);
    ASSERT_GE(graph, 0);
    const GRAPH_SHARED_IMAGE* shared = Graphics_GetGraphEntry(graph, nullptr)->Shared;
    ASSERT_EQ(shared->PieceCount, 1);
    const D3D9FakeObject* texture = D3D9FakeOf(Graphics_D3D9_PieceObjects(&shared->Pieces[0])->Texture);
    BASEIMAGE image{};
    ASSERT_TRUE(MakeFilledImage(&image));
    fake_.OffscreenFailures = 1 << 30;
    const int32_t whole[4] = {0, 0, 64, 64}, part[4] = {8, 8, 24, 24};
    EXPECT_EQ(Graphics_Image_TransferToGraph(whole, 0, 0, graph, &image, nullptr, 0, 0, 1, nullptr), 0);
    EXPECT_TRUE(fake_.Called("UpdateTexture Texture"));
    EXPECT_EQ(texture->Level0->Pixels[size_t(40) * size_t(texture->Level0->Pitch) + 40 * 4], 0x5A);
    EXPECT_EQ(Graphics_Image_TransferToGraph(part, 8, 8, graph, &image, nullptr, 0, 0, 1, nullptr), -1);
    EXPECT_EQ(log.Count("画像転送用のシステムメモリテクスチャの作成に失敗しました"), 1u);
    fake_.OffscreenFailures = 0;
    BaseImage_Release(&image);
    Graphics_DeleteGraphHandle(graph);
}

// The requested format used to be ignored: the texture took its image
// kind's format, and an upload converted into that.
TEST_F(D3D9CubeUpload, AGraphThatAsksForAFormatIsMadeAndFilledInIt) {
    GRAPH_CREATE_PARAMS params;
    Graphics_Image_InitGraphCreateParams(&params);
    const int graph = Graphics_Image_CreateBlankGraph(&params, 16, 16, 1, 0, 0, 0, nullptr);
    ASSERT_GE(graph, 0);
    GRAPH_SHARED_IMAGE* shared = Graphics_GetGraphEntry(graph, nullptr)->Shared;
    ASSERT_NE(Graphics_D3D9_GraphTextureFormat(shared), D9FMT_A4R4G4B4);
    Graphics_D3D9_ReleaseGraphTextures(shared);
    shared->Format.PlatformFormat = 7;  // A4R4G4B4
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_D3D9_CreateGraphTextures(shared, nullptr), 0);
    EXPECT_TRUE(fake_.Called("CreateTexture 16x16 usage 0 format " + std::to_string(D9FMT_A4R4G4B4)));
    BASEIMAGE image{};
    ASSERT_EQ(BaseImage_CreateArgb8(16, 16, &image), 0);
    for (int i = 0; i < 16 * 16; ++i) static_cast<uint32_t*>(image.Pixels)[i] = 0xFF336699u;
    const int32_t whole[4] = {0, 0, 16, 16};
    ASSERT_EQ(Graphics_Image_TransferToGraph(whole, 0, 0, graph, &image, nullptr, 0, 0, 1, nullptr), 0);
    const D3D9FakeObject* level0 = TextureOf(graph)->Level0;
    ASSERT_EQ(level0->Pitch, 16 * 2) << "16-bit texels";
    EXPECT_EQ(level0->Pixels[0] | level0->Pixels[1] << 8, 0xF369) << "each channel's top four bits";
    BaseImage_Release(&image);
    Graphics_DeleteGraphHandle(graph);
}

}  // namespace

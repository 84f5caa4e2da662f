// Reading back and copying out of graphs on the recording Direct3D 9 device:
// the face of a cube graph asked for is the one read, and a multisampled
// graph that leaves a further render target has what was drawn into it put
// into its texture; on the plain device a loaded (managed) graph is read
// without the device's copy, which that pool refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Library/Main/D3D9BackEndFixture.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "TvGraphFilter.h"

using namespace Tovix;

namespace {

class D3D9ReadBack : public D3D9FilterFrontEnd {
protected:
    // The recording table leaves the read-backs out.
    void SetUp() override {
        StartFilters();
        backend_.Table.CopyScreenRectToGraph = Graphics_D3D9_CopyScreenRectToGraph;
        backend_.Table.LockScreen = Graphics_D3D9_LockDrawScreen;
        backend_.Table.UnlockScreen = Graphics_D3D9_UnlockDrawScreen;
    }
    static int MakeTarget(int cube, int samples, int drawable = 1) {
        GRAPH_CREATE_PARAMS params;
        Graphics_Image_InitRenderTargetSetupParams(&params, 32, 1);
        params.Drawable = drawable;
        params.CubeMap = cube;
        params.MultiSampleCount = samples;
        return Graphics_Image_CreateBlankGraph(&params, 16, 16, 1, 0, 0, 0, nullptr);
    }
    // A 16 x 16 graph as a loaded one is made: not drawable, of the
    // managed pool where the device has one.
    static int MakeLoaded(int mipLevels = 0) {
        GRAPH_CREATE_PARAMS params;
        Graphics_Image_InitGraphSetupParams(&params, 32, 1, 0);
        params.MipLevels = mipLevels;
        return Graphics_Image_CreateBlankGraph(&params, 16, 16, 1, 0, 0, 0, nullptr);
    }
};

// Both used to read face 0 whatever face was asked for.
TEST_F(D3D9ReadBack, ALockAndACopyReadTheCubeFaceAskedFor) {
    const int cube = MakeTarget(1, 0), flat = MakeTarget(0, 0);
    ASSERT_GE(cube, 0);
    ASSERT_GE(flat, 0);
    const int32_t rect[4] = {0, 0, 4, 4};
    BASEIMAGE image{};
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_LockScreenImage(rect, &image, cube, 3, 0, 1, 0), 0);
    Graphics_UnlockScreenImage();
    EXPECT_TRUE(fake_.Called("StretchRect CubeFace3Level0 RenderTarget"));
    EXPECT_FALSE(fake_.Called("StretchRect CubeFace0Level0"));
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_CopyScreenRectToGraphCore(cube, 2, 0, 0, 0, 4, 4, 0, 0, flat), 0);
    EXPECT_TRUE(fake_.Called("StretchRect CubeFace2Level0 TextureSurface"));
    EXPECT_FALSE(fake_.Called("StretchRect CubeFace0Level0"));
}

// Only the draw screen's graph was resolved when it changed; a further
// target kept what was drawn into it in its own surface.
TEST_F(D3D9ReadBack, AMultisampledGraphLeavingAFurtherTargetGetsWhatWasDrawnIntoIt) {
    const int graph = MakeTarget(0, 4);
    ASSERT_GE(graph, 0);
    ASSERT_EQ(Graphics_SetRenderTarget(1, graph, 0, 0), 0);
    EXPECT_FALSE(fake_.Called("StretchRect RenderTarget TextureSurface"));
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_SetRenderTarget(1, -1, 0, 0), 0);
    EXPECT_TRUE(fake_.Called("StretchRect RenderTarget TextureSurface"));
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_SetRenderTarget(1, -1, 0, 0), 0);
    EXPECT_FALSE(fake_.Called("StretchRect")) << "resolved once, when it left";
}

// A drawable graph is filled on the device in the colour given; any other
// answers 2 and is left as it is.
TEST_F(D3D9ReadBack, AFillReachesOnlyADrawableGraph) {
    const int drawable = MakeTarget(0, 0), plain = MakeTarget(0, 0, 0);
    ASSERT_GE(drawable, 0);
    ASSERT_GE(plain, 0);
    fake_.Calls.clear();
    EXPECT_EQ(Graphics_D3D9_FillGraph(Graphics_GetGraphEntry(plain, nullptr), 10, 20, 30, 40, nullptr), 2);
    EXPECT_FALSE(fake_.Called("ColorFill"));
    EXPECT_EQ(Graphics_D3D9_FillGraph(Graphics_GetGraphEntry(drawable, nullptr), 10, 20, 30, 40, nullptr), 0);
    const uint32_t colour = 40u << 24 | 10u << 16 | 20u << 8 | 30u;
    EXPECT_TRUE(fake_.Called("ColorFill TextureSurface " + std::to_string(colour) + " at 0,0,16,16"));
}

// The plain device (what the old-device setting gives) keeps a loaded graph
// in the managed pool, out of which it copies nothing: a lock used to copy
// it with StretchRect and failed. It is locked where it is, and a copy of
// it into a drawable graph goes through memory.
class D3D9PlainReadBack : public D3D9ReadBack {
protected:
    void SetUp() override {
        fake_.HasEx = false;
        D3D9ReadBack::SetUp();
    }
};

TEST_F(D3D9PlainReadBack, AManagedGraphIsLockedInPlaceAndCopiedThroughMemory) {
    ASSERT_EQ(D3D9Objects.Direct3DEx, nullptr);
    const int loaded = MakeLoaded(), drawable = MakeTarget(0, 0);
    ASSERT_GE(loaded, 0);
    ASSERT_GE(drawable, 0);
    GRAPH_HANDLE* record = Graphics_GetGraphEntry(loaded, nullptr);
    ASSERT_TRUE(Graphics_D3D9_IsManagedGraph(record->Shared));
    D3D9FakeObject* texture = D3D9FakeOf(Graphics_D3D9_PieceObjects(&record->Shared->Pieces[0])->Texture);
    ASSERT_EQ(texture->Pool, D9POOL_MANAGED);
    texture->Level0->Pixels[size_t(2 * texture->Level0->Pitch + 3 * 4)] = 0x77;

    const int32_t rect[4] = {0, 0, 4, 4};
    BASEIMAGE image{};
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_LockScreenImage(rect, &image, loaded, 0, 0, 1, 0), 0);
    EXPECT_EQ(static_cast<const uint8_t*>(image.Pixels)[2 * image.Pitch + 3 * 4], 0x77);
    Graphics_UnlockScreenImage();
    EXPECT_TRUE(fake_.Called("LockRect TextureSurface"));
    EXPECT_FALSE(fake_.Called("StretchRect"));
    // A tile of it is read where it lies in the texture (it was read from
    // the texture's corner).
    const int tile = Graphics_DeriveGraph(2, 1, 8, 8, loaded);
    ASSERT_GE(tile, 0);
    ASSERT_EQ(Graphics_LockScreenImage(rect, &image, tile, 0, 0, 1, 0), 0);
    EXPECT_EQ(static_cast<const uint8_t*>(image.Pixels)[1 * image.Pitch + 1 * 4], 0x77);
    Graphics_UnlockScreenImage();

    fake_.Calls.clear();
    EXPECT_EQ(Graphics_CopyScreenRectToGraphCore(loaded, 0, 0, 0, 0, 4, 4, 0, 0, drawable), 0);
    EXPECT_FALSE(fake_.Called("StretchRect refused"));
}

// A tile cut from a loaded graph is not a texture of its own: a filter
// copies it into a work texture first. Copied with StretchRect, which the
// plain device refuses for the managed pool, the filter drew nothing; the
// piece is drawn into the work texture as a textured quad.
TEST_F(D3D9PlainReadBack, AFilteredTileOfALoadedGraphIsDrawnIntoTheWorkTexture) {
    const int loaded = MakeLoaded(), dest = MakeTarget(0, 0);
    ASSERT_GE(loaded, 0);
    const int tile = Graphics_DeriveGraph(4, 4, 8, 8, loaded);
    ASSERT_GE(tile, 0);
    fake_.Calls.clear();
    fake_.Drawn.clear();
    EXPECT_EQ(Filter_ApplyBlt(tile, dest, FILTER_INVERT), 0);
    EXPECT_FALSE(fake_.Called("StretchRect"));
    ASSERT_EQ(fake_.Drawn.size(), 4u) << "one quad of screen vertices: the piece";
    EXPECT_FLOAT_EQ(fake_.Drawn[0].U, 4.0f / 16.0f);
    EXPECT_FLOAT_EQ(fake_.Drawn[3].U, 12.0f / 16.0f);
    EXPECT_FLOAT_EQ(fake_.Drawn[3].V, 12.0f / 16.0f);
    EXPECT_FLOAT_EQ(fake_.Drawn[3].X - fake_.Drawn[0].X, 8.0f);
}

// A level above 0 is read from that level: every level of a graph saved
// whole as DDS was read from level 0's corner. The managed graph is locked
// in place on the plain device; on the extended one (no managed pool) the
// level is copied out on the device.
TEST_F(D3D9PlainReadBack, ALevelAboveZeroIsReadFromThatLevel) {
    const int loaded = MakeLoaded(3);
    ASSERT_GE(loaded, 0);
    GRAPH_HANDLE* record = Graphics_GetGraphEntry(loaded, nullptr);
    D3D9FakeObject* texture = D3D9FakeOf(Graphics_D3D9_PieceObjects(&record->Shared->Pieces[0])->Texture);
    ASSERT_EQ(texture->Levels.size(), 2u);
    D3D9FakeObject* level1 = texture->Levels[0];
    level1->Pixels[size_t(1 * level1->Pitch + 2 * 4)] = 0x55;

    const int32_t rect[4] = {0, 0, 8, 8};
    BASEIMAGE image{};
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_LockScreenImage(rect, &image, loaded, 0, 1, 1, 0), 0);
    EXPECT_EQ(image.Width, 8);
    EXPECT_EQ(static_cast<const uint8_t*>(image.Pixels)[1 * image.Pitch + 2 * 4], 0x55);
    Graphics_UnlockScreenImage();
    EXPECT_TRUE(fake_.Called("LockRect TextureLevel1"));
    EXPECT_FALSE(fake_.Called("LockRect TextureSurface"));
    EXPECT_TRUE(fake_.Called("Release TextureLevel1")) << "the level's reference goes with the lock";

    fake_.Calls.clear();
    const std::string path = ::testing::TempDir() + "d3d9_levels.dds";
    const std::u16string wide(path.begin(), path.end());
    EXPECT_EQ(Graphics_SaveGraphRect(loaded, 0, 0, 16, 16, wide.c_str(), 3, 80, 1, -1), 0);
    EXPECT_EQ(fake_.Count("LockRect TextureSurface"), 1);
    EXPECT_EQ(fake_.Count("LockRect TextureLevel1"), 1);
    EXPECT_EQ(fake_.Count("LockRect TextureLevel2"), 1);
    std::remove(path.c_str());
}

TEST_F(D3D9ReadBack, ALevelAboveZeroIsCopiedOutOfThatLevel) {
    const int loaded = MakeLoaded(3);
    ASSERT_GE(loaded, 0);
    const int32_t rect[4] = {0, 0, 4, 4};
    BASEIMAGE image{};
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_LockScreenImage(rect, &image, loaded, 0, 2, 1, 0), 0);
    Graphics_UnlockScreenImage();
    EXPECT_TRUE(fake_.Called("StretchRect TextureLevel2 RenderTarget"));
    EXPECT_FALSE(fake_.Called("StretchRect TextureSurface"));
    EXPECT_FALSE(fake_.Called("StretchRect refused"));
    const int32_t tooLarge[4] = {0, 0, 8, 8};
    EXPECT_EQ(Graphics_LockScreenImage(tooLarge, &image, loaded, 0, 2, 1, 0), -1) << "level 2 is 4 x 4";
}

}  // namespace

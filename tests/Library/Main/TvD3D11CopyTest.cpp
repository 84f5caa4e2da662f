// Copies from the Direct3D 11 screen into drawable graphs on the stand-in.
// The screen is R8G8B8A8 while a drawable graph without alpha is B8G8R8X8:
// the device's region copy refuses two formats without a word (a player's
// screenshots came out black), so such a copy is drawn instead.
#include <gtest/gtest.h>

#include "Library/Main/D3D11FakeGraphics.h"
#include "TvGraphicsDrawInternal.h"

namespace {

class D3D11ScreenCopyFakeTest : public D3D11FakeGraphicsTest {
protected:
    void SetUp() override { StartD3D11(160, 120); }

    // The texture of a graph's first piece.
    static Tovix::D3D11_TEXTURE2D* PieceTexture(int graph) {
        return Tovix::D3D11_PieceTexture(Tovix::Graphics_ResolveGraph(graph)->DrawPieces[0].TexturePiece)->Texture;
    }
    static int RegionCopies() { return Fake11CallCount("CopySubresourceRegion 0 0"); }
};

TEST_F(D3D11ScreenCopyFakeTest, ScreenCopiesAreDrawnBetweenFormatsAndCopiedWithinOne) {
    const struct {
        int Alpha;
        bool Drawn;
    } cases[] = {{0, true}, {1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Alpha);
        const int graph = Tovix::Graphics_Image_CreateDrawableScreen(160, 120, c.Alpha);
        ASSERT_GE(graph, 0);
        const bool sameFormat = Fake11Desc(PieceTexture(graph)).Format == Fake11Desc(Tovix::D3D11State.Main.SubTexture).Format;
        EXPECT_EQ(sameFormat, !c.Drawn) << "the drawable formats the table chose";
        const int copies = RegionCopies();
        Fake11.Draws.clear();
        ASSERT_EQ(Tovix::Graphics_CopyDrawScreenRectToGraph(0, 0, 160, 120, graph), 0);
        EXPECT_EQ(Fake11.Draws.size(), c.Drawn ? 1u : 0u);
        EXPECT_EQ(RegionCopies(), copies + (c.Drawn ? 0 : 1));
        Tovix::Graphics_DeleteGraphHandle(graph);
    }
}

}  // namespace

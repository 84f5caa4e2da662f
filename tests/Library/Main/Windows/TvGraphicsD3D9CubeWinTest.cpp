// Cube images on the real Direct3D 9 device (wined3d under Wine): a cube
// DDS, plain and DXT1, each face one solid colour of its own, becomes a cube
// graph; a quad drawn per face with the fixed-function stage sampling the
// cube along that face's axis shows the face's colour. A face left blank
// shows black, a face written into the wrong place another face's colour.
// Beside it, the device hands back the depth surface and material it was
// given.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ImageWriter.h"
#include "Library/Main/Windows/DeviceSceneWin.h"
#include "TvBaseImage.h"
#include "TvD3D9.h"
#include "TvGraphicsD3D9State3D.h"

using namespace Tovix;

namespace {

constexpr int CUBEWIN_EDGE = 16, CUBEWIN_FACES = 6;
constexpr uint32_t CUBEWIN_CAPS2_ALL_FACES = 0xFE00;
// Each face's colour as 5:6:5 (exact when decoded) and as 0xRRGGBB.
constexpr uint16_t CUBEWIN_565[CUBEWIN_FACES] = {0xF800, 0x07E0, 0x001F, 0xFFE0, 0x07FF, 0xF81F};
constexpr uint32_t CUBEWIN_RGB[CUBEWIN_FACES] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
// The axis of each face, in the device's face order (+X, -X, +Y, -Y, +Z, -Z).
constexpr float CUBEWIN_AXES[CUBEWIN_FACES][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

ImageWriter::Bytes CubeFile(bool dxt) {
    ImageWriter::DdsLayout layout;
    layout.width = layout.height = CUBEWIN_EDGE;
    layout.caps = 0x1008;  // complex, texture
    layout.caps2 = CUBEWIN_CAPS2_ALL_FACES;
    if (dxt) {
        layout.pfFlags = 0x4;
        layout.fourCC = ImageWriter::FourCC("DXT1");
    }
    for (int face = 0; face < CUBEWIN_FACES; ++face) {
        const uint16_t c = CUBEWIN_565[face];
        if (dxt) {
            // Blocks of one colour: both end colours the same, every index 0.
            const uint8_t block[8] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 8), 0, 0, 0, 0};
            for (int i = 0; i < (CUBEWIN_EDGE / 4) * (CUBEWIN_EDGE / 4); ++i)
                layout.data.insert(layout.data.end(), block, block + 8);
            continue;
        }
        const uint32_t rgb = CUBEWIN_RGB[face];
        for (int i = 0; i < CUBEWIN_EDGE * CUBEWIN_EDGE; ++i)
            layout.data.insert(layout.data.end(), {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 0xFF});
    }
    return ImageWriter::DdsFile(layout);
}

struct CUBE_VERTEX {
    float X, Y, Z, Rhw;
    float U, V, W;
};
constexpr uint32_t FVF_CUBE = 0x004 | 0x100 | 0x10000;  // rhw, one coordinate set of three

// A square at x, y whose every corner looks along the face's axis: the
// whole square samples that face.
void DrawFace(int x, int y, int face) {
    const float* a = CUBEWIN_AXES[face];
    CUBE_VERTEX quad[4];
    for (int c = 0; c < 4; ++c) {
        quad[c] = CUBE_VERTEX{float(x + (c & 1) * 20) - 0.5f, float(y + (c >> 1) * 20) - 0.5f, 0, 1, a[0], a[1], a[2]};
    }
    D3D9Api_Get()->DrawPrimitiveUP(D3D9Objects.Device, D9PT_TRIANGLESTRIP, 2, quad, sizeof(CUBE_VERTEX));
}

std::vector<uint32_t> DrawCube(int graph) {
    Graphics_SetBackgroundColor(0, 0, 0);
    Graphics_ClearDrawScreenWhole();
    Graphics_D3D9_FlushVertexBatch(0);
    Graphics_D3D9_BeginScene();
    GRAPH_HANDLE* record = Graphics_GetGraphEntry(graph, nullptr);
    Graphics_D3D9_StateCache_SetTexture(0, D3D9_AsBaseTexture(Graphics_D3D9_PieceObjects(&record->Shared->Pieces[0])->Cube));
    Graphics_D3D9_StateCache_SetTexture(1, nullptr);
    Graphics_D3D9_StateCache_SetVertexShader(nullptr);
    Graphics_D3D9_StateCache_SetPixelShader(nullptr);
    Graphics_D3D9_StateCache_SetFvf(FVF_CUBE);
    Graphics_D3D9_StateCache_SetFilterMode(0);
    for (uint32_t state : {D9RS_ALPHABLENDENABLE, D9RS_ALPHATESTENABLE, D9RS_ZENABLE, D9RS_LIGHTING})
        Graphics_D3D9_StateCache_SetRenderState(state, 0);
    Graphics_D3D9_StateCache_SetStageState(0, D9TSS_COLOROP, D9TOP_SELECTARG1);
    Graphics_D3D9_StateCache_SetStageState(0, D9TSS_COLORARG1, D9TA_TEXTURE);
    Graphics_D3D9_StateCache_SetStageState(0, D9TSS_ALPHAOP, D9TOP_SELECTARG1);
    Graphics_D3D9_StateCache_SetStageState(0, D9TSS_ALPHAARG1, D9TA_TEXTURE);
    Graphics_D3D9_StateCache_SetStageState(1, D9TSS_COLOROP, D9TOP_DISABLE);
    for (int face = 0; face < CUBEWIN_FACES; ++face) DrawFace(10 + face * 30, 10, face);
    // The next ordinary draw sets every state it needs again.
    D3D9State.Changed = 1;
    return DeviceScene_ReadBack();
}

class GraphicsD3D9CubeWin : public DeviceSceneTest {
protected:
    GraphicsD3D9CubeWin() : DeviceSceneTest(GRAPHICS_API_D3D9) {}
};

// Cube graphs were refused when made; the compressed one comes in blocks as
// they are, the plain one converted face by face.
TEST_F(GraphicsD3D9CubeWin, EachFaceOfACubeGraphShowsItsOwnColour) {
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    for (bool dxt : {false, true}) {
        SCOPED_TRACE(dxt ? "DXT1" : "plain");
        const ImageWriter::Bytes file = CubeFile(dxt);
        const int graph = Graphics_Image_GraphFromMemory(file.data(), int(file.size()), nullptr, 0, 1, 0);
        ASSERT_GE(graph, 0);
        const std::vector<uint32_t> frame = DrawCube(graph);
        DeviceScene_KeepFrame(frame, dxt ? "/d3d9-cube-dxt1.bmp" : "/d3d9-cube-plain.bmp");
        ASSERT_FALSE(frame.empty());
        for (int face = 0; face < CUBEWIN_FACES; ++face)
            EXPECT_EQ(frame[size_t(20 * DEVICE_SCENE_WIDTH + 20 + face * 30)], CUBEWIN_RGB[face]) << "face " << face;
        Graphics_DeleteGraphHandle(graph);
    }
}

// Each face of a drawable cube cleared to its own colour and read back by
// face: a read of any face used to give face 0's colour.
TEST_F(GraphicsD3D9CubeWin, EachFaceOfADrawableCubeReadsBackAsItsOwnColour) {
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    GRAPH_CREATE_PARAMS params;
    Graphics_Image_InitRenderTargetSetupParams(&params, 32, 0);
    params.CubeMap = 1;
    const int cube = Graphics_Image_CreateBlankGraph(&params, CUBEWIN_EDGE, CUBEWIN_EDGE, 1, 0, 0, 0, nullptr);
    ASSERT_GE(cube, 0);
    for (int face = 0; face < CUBEWIN_FACES; ++face) {
        const uint32_t rgb = CUBEWIN_RGB[face];
        ASSERT_EQ(Graphics_SetRenderTarget(0, cube, face, 0), 0);
        Graphics_SetBackgroundColor(int(rgb >> 16), int(rgb >> 8 & 0xFF), int(rgb & 0xFF));
        ASSERT_EQ(Graphics_ClearDrawScreenWhole(), 0);
    }
    Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK);
    const int32_t rect[4] = {4, 4, 5, 5};
    for (int face = 0; face < CUBEWIN_FACES; ++face) {
        BASEIMAGE image{};
        ASSERT_EQ(Graphics_LockScreenImage(rect, &image, cube, face, 0, 1, 0), 0);
        EXPECT_EQ(ColorCode_ReadOpaqueRgb(&image.Format, image.Pixels) & 0xFFFFFF, CUBEWIN_RGB[face]) << "face " << face;
        Graphics_UnlockScreenImage();
    }
    Graphics_DeleteGraphHandle(cube);
}

TEST_F(GraphicsD3D9CubeWin, TheDeviceHandsBackItsDepthSurfaceAndMaterial) {
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    D3D9_SURFACE* bound = nullptr;
    ASSERT_EQ(D3D9Api_Get()->GetDepthStencilSurface(D3D9Objects.Device, &bound), 0);
    EXPECT_EQ(bound, D3D9Objects.DepthSurface);
    D3D9Api_ReleaseObject(&bound);
    D3D9_MATERIAL given{{0.25f, 0.5f, 0.75f, 1}, {0.125f, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 0.5f, 1}, 8};
    ASSERT_EQ(D3D9Api3D_Get()->SetMaterial(D3D9Objects.Device, &given), 0);
    D3D9_MATERIAL back{};
    ASSERT_EQ(D3D9Api3D_Get()->GetMaterial(D3D9Objects.Device, &back), 0);
    EXPECT_EQ(std::memcmp(&back, &given, sizeof given), 0);
}

}  // namespace

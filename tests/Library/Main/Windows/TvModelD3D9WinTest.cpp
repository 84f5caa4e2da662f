// The model scene (a toon cube with its outline and a strip skinned by two
// bones) drawn by the Direct3D 9 model renderer on the real device (wined3d
// under Wine) through the fixed-function path (the strip skinned on the
// processor) and through the model shaders (the strip skinned on the device),
// each checked against a slow reference of the lighting at chosen pixels and
// the two against each other, with a 2D draw after it that must not see the
// model's states; then the same under a point and a spot light, under a
// linear fog, and drawn packed (four instances) against single draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DeviceSceneWin.h"
#include "ModelPackWin.h"
#include "Library/Main/ModelSceneSupport.h"
#include "TvGraphicsD3D9Fog.h"
#include "TvModelBackend.h"
#include "TvModelD3D9.h"
#include "TvShaderArchiveModelD3D9.h"

using namespace Tovix;

namespace {

constexpr int MD9W_WIDTH = DEVICE_SCENE_WIDTH, MD9W_HEIGHT = DEVICE_SCENE_HEIGHT;
constexpr int MD9W_BACKGROUND = 64;
constexpr int MD9W_SAVE_PNG = 2;  // the screen saver's PNG file kind
// Measured: the device's colour sums and its 8-bit stage products stay within
// this of the reference.
constexpr int MD9W_TOLERANCE = 3;
// Measured between the two paths: the shaders light in floats what the
// processor rounds to colour bytes before the stages multiply.
constexpr int MD9W_PATH_TOLERANCE = 3;

// The screen's pixels carry the back buffer's unused top byte: colours only.
uint32_t Md9wPixel(const std::vector<uint32_t>& pixels, int x, int y) {
    return pixels[size_t(y) * MD9W_WIDTH + x] & 0xFFFFFF;
}

int Md9wChannel(uint32_t pixel, int shift) { return int(pixel >> shift & 255); }

void Md9wExpectColour(uint32_t pixel, const float* rgb, const char* what) {
    for (int c = 0; c < 3; ++c) {
        const int expected = int(std::lround(rgb[c]));
        EXPECT_NEAR(Md9wChannel(pixel, 16 - 8 * c), expected, MD9W_TOLERANCE) << what << " channel " << c;
    }
}

class ModelD3D9Win : public DeviceSceneTest {
protected:
    ModelD3D9Win() : DeviceSceneTest(GRAPHICS_API_D3D9) {}
    void Start() {
        StartLibrary(2);
        ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    }
    // The library on the device, and the scene with its strip bent.
    void StartScene(ModelScene::Scene* scene) {
        Start();
        ASSERT_EQ(GraphicsState.ShadersUsable, 1) << "the device has shaders: the model shaders can be made";
        Graphics_SetBackgroundColor(MD9W_BACKGROUND, MD9W_BACKGROUND, MD9W_BACKGROUND);
        const int checker = ModelScene::MakeCheckerGraph();
        ASSERT_GE(checker, 0);
        *scene = ModelScene::Build(checker);
        ModelScene::Bend(scene, 0.5f);
    }
};

// A fixed-function frame: the model archive withheld while it lives, and the
// code an earlier shader frame unpacked dropped.
struct Md9wWithheldArchive {
    D3D9_API Withheld = *D3D9Api_Get();
    const D3D9_API* Kept = nullptr;
    Md9wWithheldArchive() {
        Withheld.ModelShaderCode = nullptr;
        Kept = D3D9Api_Install(&Withheld);
        Graphics_D3D9_ModelShaderCode_Free();
    }
    ~Md9wWithheldArchive() { D3D9Api_Install(Kept); }
};

// Where a point of the cube (face f, at face coordinates s, t) lands, and
// the brightness its face takes from the default light: its ambient times
// the material's plus the light's share, as the gradation coordinate of the
// toon ramp.
struct Md9wFacePoint {
    int X, Y;
    float Gradation;
    bool Visible;
};

Md9wFacePoint Md9wCubePoint(const MODEL_FRAME& frame, const float* normal, const float* u, const float* v, float s,
                            float t) {
    const Matrix4x3F& m = frame.World.F;
    float local[3], world[3], n[3];
    for (int i = 0; i < 3; ++i) local[i] = ModelScene::CUBE_HALF * (normal[i] + u[i] * s + v[i] * t);
    for (int r = 0; r < 3; ++r) {
        world[r] = m.m[r][0] * local[0] + m.m[r][1] * local[1] + m.m[r][2] * local[2] + m.m[r][3];
        n[r] = m.m[r][0] * normal[0] + m.m[r][1] * normal[1] + m.m[r][2] * normal[2];
    }
    Vector3D screen;
    Graphics_Camera_WorldToScreenPosD(&screen, Vector3D{world[0], world[1], world[2]});
    const LIGHT_RECORD* light = GraphicsState.Lights.Slots[GraphicsState.Lights.DefaultLight & 0x3FFFF];
    const float* d = light->Desc.Direction;
    const float intensity = std::fmax(0.0f, -(d[0] * n[0] + d[1] * n[1] + d[2] * n[2]));
    // Facing the eye: the camera looks along +z from in front of the plane z = 0.
    return {int(screen.x), int(screen.y), intensity + light->Desc.Ambient[0] * ModelScene::TOON_AMBIENT, n[2] < -0.2f};
}

// The built-in ramp's grey at a coordinate: four steps of 64 texels,
// sampled between texel centres.
float Md9wRamp(float u) {
    static const float LEVELS[4] = {0.0f, 85.0f, 170.0f, 255.0f};
    const float texel = std::fmin(std::fmax(u * 256.0f - 0.5f, 0.0f), 255.0f);
    const int a = int(texel), b = a + 1 < 256 ? a + 1 : 255;
    const float f = texel - float(a);
    return LEVELS[a / 64] * (1.0f - f) + LEVELS[b / 64] * f;
}

// The scene, a 2D draw after the model (no depth test, culling or lighting
// of the model may reach it), read back and kept as a picture to look at.
std::vector<uint32_t> Md9wDraw(const ModelScene::Scene& scene, const char* picture) {
    EXPECT_EQ(Graphics_ClearDrawScreenWhole(), 0);
    EXPECT_EQ(MDL_RenderModel(scene.Built.Model), 0);
    Graphics_DrawShape_Rect(4, 4, 24, 24, ColorCode_FromRgb(250, 20, 120), 1);
    std::vector<uint32_t> pixels = DeviceScene_ReadBack();
    Graphics_SaveScreenRectNarrow(0, 0, MD9W_WIDTH, MD9W_HEIGHT, picture, MD9W_SAVE_PNG, 0, 0, 6);
    return pixels;
}

void Md9wCheckReference(const std::vector<uint32_t>& pixels, const ModelScene::Scene& scene, const char* path) {
    SCOPED_TRACE(path);
    ASSERT_EQ(pixels.size(), size_t(MD9W_WIDTH * MD9W_HEIGHT));
    EXPECT_EQ(Md9wPixel(pixels, 10, 10), 0xFA1478u) << "the 2D rectangle after the model";
    EXPECT_EQ(Md9wPixel(pixels, MD9W_WIDTH - 20, MD9W_HEIGHT - 10), uint32_t(MD9W_BACKGROUND * 0x010101))
        << "background";

    // The strip's first half, lit by the device: the light's ambient times
    // the material's, plus its diffuse times the material's by the angle.
    const float* d = GraphicsState.Lights.Slots[GraphicsState.Lights.DefaultLight & 0x3FFFF]->Desc.Direction;
    const float facing = std::fmax(0.0f, d[2]);  // the strip's normal is (0, 0, -1)
    const MODEL_BASE_MATERIAL& plain = scene.Built.Base->Materials[1];
    float strip[3];
    for (int c = 0; c < 3; ++c) strip[c] = 255.0f * std::fmin(1.0f, 0.33f * plain.Ambient[c] + plain.Diffuse[c] * facing);
    Md9wExpectColour(Md9wPixel(pixels, 212, MD9W_HEIGHT - 112), strip, "strip");

    // Visible cube faces: checker texel times the toon colour times the ramp
    // step of the face's brightness.
    static const float AXES[6][3][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, -1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
    };
    const float texel[3] = {0x40, 0x60, 0xE0};  // the checker's cell at (0.375, 0.375)
    const float toon[3] = {254.0f, 216.0f, 178.0f};  // the material's bytes under a white light
    int faces = 0;
    for (const auto& axes : AXES) {
        const Md9wFacePoint p = Md9wCubePoint(scene.Built.Model->Frames[0], axes[0], axes[1], axes[2], -0.25f, -0.25f);
        if (!p.Visible) continue;
        ++faces;
        float expected[3];
        const float ramp = Md9wRamp(p.Gradation);
        for (int c = 0; c < 3; ++c) expected[c] = texel[c] * (toon[c] / 255.0f) * (ramp / 255.0f);
        Md9wExpectColour(Md9wPixel(pixels, p.X, p.Y), expected, "cube face");
        std::printf("%s: face (%d, %d) gradation %.3f pixel %06X\n", path, p.X, p.Y, p.Gradation,
                    Md9wPixel(pixels, p.X, p.Y));
    }
    EXPECT_EQ(faces, 3);
    // The outline: black pixels around the cube's silhouette.
    int black = 0;
    for (uint32_t pixel : pixels) black += (pixel & 0xFFFFFF) == 0 ? 1 : 0;
    EXPECT_GT(black, 200) << "the outline ring";
}

TEST_F(ModelD3D9Win, BothPathsMatchTheLightingReferenceAndEachOther) {
    ModelScene::Scene scene;
    ASSERT_NO_FATAL_FAILURE(StartScene(&scene));

    std::vector<uint32_t> fixed;
    {
        const Md9wWithheldArchive withheld;
        fixed = Md9wDraw(scene, "model-d3d9-fixed.png");
    }
    EXPECT_EQ(Graphics_D3D9_ModelShaders_Count(), 0);
    const std::vector<uint32_t> shaded = Md9wDraw(scene, "model-d3d9-shader.png");
    EXPECT_EQ(Graphics_D3D9_ModelShaders_Count(), 6)
        << "the toon pair, the plain pair (its vertex entry skinning on the device) and the outline pair";

    Md9wCheckReference(fixed, scene, "fixed-function");
    Md9wCheckReference(shaded, scene, "shader");
    ASSERT_EQ(fixed.size(), shaded.size());
    int largest = 0, beyond = 0;
    for (size_t i = 0; i < fixed.size(); ++i) {
        const int distance = DeviceScene_ChannelDistance(fixed[i], shaded[i]);
        largest = std::max(largest, distance);
        beyond += distance > MD9W_PATH_TOLERANCE ? 1 : 0;
        if (distance > MD9W_PATH_TOLERANCE && beyond < 30)
            std::printf("at (%d, %d): %06X %06X\n", int(i % MD9W_WIDTH), int(i / MD9W_WIDTH), fixed[i], shaded[i]);
    }
    std::printf("paths: largest channel difference %d, %d pixels beyond %d\n", largest, beyond, MD9W_PATH_TOLERANCE);
    EXPECT_EQ(beyond, 0);
}

// The base's shared device buffers draw the scene as its memory records do:
// the same layout, the same shaders, read by the device from its own buffers.
TEST_F(ModelD3D9Win, TheSharedBuffersDrawWhatTheMemoryRecordsDraw) {
    ModelScene::Scene scene;
    ASSERT_NO_FATAL_FAILURE(StartScene(&scene));
    const std::vector<uint32_t> memory = Md9wDraw(scene, "model-d3d9-memory.png");
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(scene.Built.BaseHandle, 0, 0), 0);
    for (int i = 0; i < 2; ++i) ASSERT_NE(scene.Built.Base->TriangleLists[i].VertexBuffer, nullptr) << "list " << i;
    const std::vector<uint32_t> buffers = Md9wDraw(scene, "model-d3d9-buffers.png");
    Md9wCheckReference(buffers, scene, "shared buffers");
    ASSERT_EQ(memory.size(), buffers.size());
    int beyond = 0;
    for (size_t i = 0; i < memory.size(); ++i) beyond += DeviceScene_ChannelDistance(memory[i], buffers[i]) > 1 ? 1 : 0;
    EXPECT_EQ(beyond, 0);
    EXPECT_EQ(MDL_PF_ReleaseModelBaseVertexBuffers(scene.Built.BaseHandle), 0);
}

// Under a chequered mask the model shows on the open squares as it shows
// without one, and the hidden squares keep the cleared screen: the masked
// draw the model opens goes through the mask when the 2D draw after it
// opens its own.
TEST_F(ModelD3D9Win, AModelUnderTheMaskShowsOnlyOnTheOpenSquares) {
    ModelScene::Scene scene;
    ASSERT_NO_FATAL_FAILURE(StartScene(&scene));
    const std::vector<uint32_t> plain = Md9wDraw(scene, "model-d3d9-unmasked.png");
    ASSERT_EQ(Mask_CreateScreen(), 0);
    ASSERT_EQ(Mask_FillScreen(0), 0);
    MASK_STATE& mask = GraphicsState.Mask;
    for (int y = 0; y < MD9W_HEIGHT; ++y)
        for (int x = 0; x < MD9W_WIDTH; ++x) mask.Buffer[y * mask.Pitch + x] = DeviceScene_MaskSet(x, y) ? 0xFF : 0;
    const int32_t whole[4] = {0, 0, MD9W_WIDTH, MD9W_HEIGHT};
    ASSERT_EQ(Mask_Hw_UpdateMaskTexture(whole), 0);
    const std::vector<uint32_t> masked = Md9wDraw(scene, "model-d3d9-masked.png");
    EXPECT_EQ(Mask_DeleteScreen(), 0);
    ASSERT_EQ(plain.size(), masked.size());
    int shown = 0, wrong = 0;
    for (int y = 0; y < MD9W_HEIGHT; ++y) {
        for (int x = 0; x < MD9W_WIDTH; ++x) {
            const uint32_t expected =
                DeviceScene_MaskSet(x, y) ? uint32_t(MD9W_BACKGROUND * 0x010101) : Md9wPixel(plain, x, y);
            const uint32_t drawn = Md9wPixel(masked, x, y);
            wrong += DeviceScene_ChannelDistance(drawn, expected) > 1 ? 1 : 0;
            shown += !DeviceScene_MaskSet(x, y) && drawn != uint32_t(MD9W_BACKGROUND * 0x010101) ? 1 : 0;
        }
    }
    std::printf("masked model: %d pixels shown on open squares, %d pixels wrong\n", shown, wrong);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(shown, 2000) << "the model reached the screen";
}

// Every entry of the generated set is accepted by the device.
TEST_F(ModelD3D9Win, TheDeviceMakesEveryModelShader) {
    Start();
    ASSERT_EQ(GraphicsState.ShadersUsable, 1);
    for (int entry = 0; entry < SHADER_D9MODEL_CODED_COUNT; ++entry) {
        const bool vertex = ShaderD9Model_IsVertexEntry(entry);
        EXPECT_EQ(Graphics_D3D9_ModelShader_Select(vertex ? entry : SHADER_D9MODEL_OUTLINE_VERTEX,
                                                   vertex ? SHADER_D9MODEL_OUTLINE_PIXEL : entry),
                  1)
            << "entry " << entry;
    }
    EXPECT_EQ(Graphics_D3D9_ModelShaders_Count(), SHADER_D9MODEL_CODED_COUNT);
}

// Under a point and a spot light the plain strip (against the device's own
// lighting) and the toon cube (against the processor's gradation
// coordinates, whose ramp steps now cross its faces) were measured within 2
// of the shader path, no pixel beyond: the tolerance of the directional
// scene holds.
constexpr int MD9W_LOCAL_TOLERANCE = MD9W_PATH_TOLERANCE;

struct Md9wLocalLight {
    const char* Name;
    int32_t Type;
    float Position[3], Direction[3];
    float Attenuation0, Attenuation1, Theta, Phi;
    int Entries;  // made by then: the spot adds its own two vertex entries
    float Range = 2000.0f, Falloff = 1.0f;  // the light's defaults
    bool ReachesStripEnd = true;  // the strip's far end lies within the range
};


// A point and a spot light: the fixed-function path lights the plain strip
// on the device and the toon cube on the processor; the shader path lights
// both in the vertex entries, which must agree with both. A spot whose cone
// is raised to a falloff, and a point light whose range ends inside the
// scene, light the plain strip as the device's own lighting does.
TEST_F(ModelD3D9Win, PointAndSpotLightsMatchTheFixedPathAndTheProcessor) {
    ModelScene::Scene scene;
    ASSERT_NO_FATAL_FAILURE(StartScene(&scene));
    LIGHT_RECORD* light = GraphicsState.Lights.Slots[GraphicsState.Lights.DefaultLight & 0x3FFFF];
    const LIGHT_DESC kept = light->Desc;
    const Md9wLocalLight lights[] = {
        {"point", 1, {160.0f, 140.0f, -150.0f}, {0.0f, 0.0f, 1.0f}, 0.2f, 0.004f, 0.0f, 0.0f, 6},
        {"spot", 2, {230.0f, 120.0f, -200.0f}, {-0.1f, 0.0f, 1.0f}, 0.8f, 0.0f, 0.5f, 1.1f, 8},
        {"spot-falloff", 2, {230.0f, 120.0f, -200.0f}, {-0.1f, 0.0f, 1.0f}, 0.8f, 0.0f, 0.5f, 1.1f, 8, 2000.0f, 4.0f},
        {"point-range", 1, {160.0f, 140.0f, -150.0f}, {0.0f, 0.0f, 1.0f}, 0.2f, 0.004f, 0.0f, 0.0f, 8, 190.0f, 1.0f,
         false},
    };
    for (const Md9wLocalLight& l : lights) {
        SCOPED_TRACE(l.Name);
        light->Desc.Type = l.Type;
        std::memcpy(light->Desc.Position, l.Position, sizeof l.Position);
        std::memcpy(light->Desc.Direction, l.Direction, sizeof l.Direction);
        light->Desc.Attenuation0 = l.Attenuation0;
        light->Desc.Attenuation1 = l.Attenuation1;
        light->Desc.Theta = l.Theta;
        light->Desc.Phi = l.Phi;
        light->Desc.Range = l.Range;
        light->Desc.Falloff = l.Falloff;
        light->Changed = 1;
        GraphicsState.Lights.Changed = 1;
        const std::string name = std::string("model-d3d9-") + l.Name;
        std::vector<uint32_t> fixed;
        {
            const Md9wWithheldArchive withheld;
            fixed = Md9wDraw(scene, (name + "-fixed.png").c_str());
        }
        const std::vector<uint32_t> shaded = Md9wDraw(scene, (name + "-shader.png").c_str());
        const int made = Graphics_D3D9_ModelShaders_Count();
        const DEVICE_SCENE_DIFFERENCE d = DeviceScene_CompareWithin(fixed, shaded, MD9W_LOCAL_TOLERANCE);
        std::printf("%s: %d entries, largest channel difference %d, %d pixels beyond %d (%s)\n", l.Name, made,
                    d.Largest, d.Beyond, MD9W_LOCAL_TOLERANCE, DeviceScene_Where(d).c_str());
        EXPECT_EQ(d.Beyond, 0) << DeviceScene_Where(d);
        EXPECT_EQ(made, l.Entries);
        // Lit at all: the strip's far end is neither black nor the background.
        const uint32_t strip = Md9wPixel(shaded, 212, MD9W_HEIGHT - 112);
        if (l.ReachesStripEnd) { EXPECT_GT(Md9wChannel(strip, 0), MD9W_BACKGROUND) << std::hex << strip; }
    }
    light->Desc = kept;
    light->Changed = 1;
    GraphicsState.Lights.Changed = 1;
}

// A linear vertex fog set through the device's fog setters, as the front
// end's fog functions send it: the render states of the fixed-function path
// and the fog register the shader entries read.
struct Md9wFog {
    float Start, End;
    uint32_t Colour;
};
// Measured between the paths under fog: the shaders' factor in floats
// against the device's own vertex fog.
constexpr int MD9W_FOG_TOLERANCE = 3;

void Md9wSetFog(const Md9wFog* fog) {
    DRAW_SETTINGS& draw = GraphicsState.Draw;
    draw.FogEnable = fog != nullptr ? 1 : 0;
    Graphics_D3D9_StateCache_SetFogEnable(draw.FogEnable);
    if (fog == nullptr) return;
    draw.FogMode = D3D9_FOG_LINEAR;
    draw.FogStart = fog->Start;
    draw.FogEnd = fog->End;
    draw.FogColor = fog->Colour;
    Graphics_D3D9_StateCache_SetFogMode(D3D9_FOG_LINEAR);
    Graphics_D3D9_StateCache_SetFogColor(fog->Colour);
    Graphics_D3D9_StateCache_SetFogRange(fog->Start, fog->End);
}

std::vector<uint32_t> Md9wDrawFogged(const ModelScene::Scene& scene, const Md9wFog* fog, const char* picture) {
    EXPECT_EQ(Graphics_ClearDrawScreenWhole(), 0);
    Md9wSetFog(fog);
    EXPECT_EQ(MDL_RenderModel(scene.Built.Model), 0);
    Md9wSetFog(nullptr);
    std::vector<uint32_t> pixels = DeviceScene_ReadBack();
    Graphics_SaveScreenRectNarrow(0, 0, MD9W_WIDTH, MD9W_HEIGHT, picture, MD9W_SAVE_PNG, 0, 0, 6);
    return pixels;
}

// A linear fog across the cube's depth: the shader entries of the fog mode
// hand their factor to the device's fog stage, which must colour the frame
// as the fixed-function path's own vertex fog does.
TEST_F(ModelD3D9Win, AFoggedModelMatchesTheFixedFunctionFog) {
    ModelScene::Scene scene;
    ASSERT_NO_FATAL_FAILURE(StartScene(&scene));
    const Md9wFog fog{120.0f, 320.0f, 0xFF30C060u};
    std::vector<uint32_t> fixed;
    {
        const Md9wWithheldArchive withheld;
        fixed = Md9wDrawFogged(scene, &fog, "model-d3d9-fog-fixed.png");
    }
    const std::vector<uint32_t> clear = Md9wDrawFogged(scene, nullptr, "model-d3d9-nofog-shader.png");
    const std::vector<uint32_t> shaded = Md9wDrawFogged(scene, &fog, "model-d3d9-fog-shader.png");
    const DEVICE_SCENE_DIFFERENCE d = DeviceScene_CompareWithin(fixed, shaded, MD9W_FOG_TOLERANCE);
    std::printf("fog: largest channel difference %d, %d pixels beyond %d (%s)\n", d.Largest, d.Beyond,
                MD9W_FOG_TOLERANCE, DeviceScene_Where(d).c_str());
    EXPECT_EQ(d.Beyond, 0) << DeviceScene_Where(d);
    // Fogged at all: the strip's far end moved towards the fog's green.
    const uint32_t before = Md9wPixel(clear, 212, MD9W_HEIGHT - 112), after = Md9wPixel(shaded, 212, MD9W_HEIGHT - 112);
    std::printf("fog: strip %06X without fog, %06X with it\n", before, after);
    EXPECT_GT(Md9wChannel(after, 8) - Md9wChannel(before, 8), 20) << std::hex << before << " " << after;
    EXPECT_EQ(Md9wPixel(shaded, MD9W_WIDTH - 20, MD9W_HEIGHT - 10), uint32_t(MD9W_BACKGROUND * 0x010101))
        << "the background is no model's: vertex fog leaves it alone";
}

// Pack drawing: four instances of a base whose lists hold three copies,
// in two batches, against the same model drawn once at each instance's
// place through its own matrices (the lists' work keeps its copies; with
// nothing queued the model draws once, at its own matrices).
TEST_F(ModelD3D9Win, PackedInstancesMatchTheModelDrawnAtEachPlace) {
    ModelScene::Scene scene;
    ASSERT_NO_FATAL_FAILURE(StartScene(&scene));
    ModelPackWin_Compare(&scene, "model-d3d9-pack", false);
}

}  // namespace

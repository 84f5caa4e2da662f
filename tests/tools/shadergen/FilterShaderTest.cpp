// The filter shaders against the software filters, which are the oracle:
// each program runs through the tool's shader-model-4 reader on every pixel
// of a random graph, and its bytes are compared with what the CPU body of
// the same filter writes. The device runs what the reader runs (a Windows
// test); the shader model 2 twins are built from the same descriptions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "FilterShaderFamilies.h"
#include "Sm2Encoder.h"
#include "Sm4Encoder.h"
#include "Sm4Reader.h"
#include "TvBaseImage.h"
#include "TvGraphFilter.h"
#include "TvGraphFilterHwPlan.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvMemImg.h"
#include "TvShaderArchive.h"
#include "TvSystem.h"

using namespace Tovix;
using namespace TovixTools;

namespace {

using FsPixels = std::vector<uint32_t>;  // bytes blue, green, red, alpha

Sm4Vec4 FsUnorm(uint32_t pixel) {
    const auto byte = [&](int shift) { return float((pixel >> shift) & 0xFF) / 255.0f; };
    return {byte(16), byte(8), byte(0), byte(24)};
}

uint32_t FsBytes(const Sm4Vec4& v) {
    const auto byte = [](float f) { return uint32_t(std::lround((f < 0 ? 0 : f > 1 ? 1 : f) * 255.0f)); };
    return byte(v[2]) | byte(v[1]) << 8 | byte(v[0]) << 16 | byte(v[3]) << 24;
}

// The program on each pixel; the blend graph's pixel on texture 1.
FsPixels FsRun(const ShaderProgram& program, const FsPixels& source, const FsPixels& blend) {
    Sm4Decoded decoded;
    std::string error;
    EXPECT_TRUE(Sm4_Decode(Sm4_Encode(program), &decoded, &error)) << error;
    FsPixels out;
    for (size_t i = 0; i < source.size(); ++i) {
        Sm4RunInput in;
        in.Inputs = {{0.5f, 0.5f, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}};
        in.Sample = [&](int unit, float, float) { return FsUnorm(unit == 0 ? source[i] : blend[i]); };
        Sm4RunResult result;
        EXPECT_TRUE(Sm4_Run(decoded, in, &result, &error)) << error;
        out.push_back(result.Outputs.empty() ? 0xDEADBEEFu : FsBytes(result.Outputs[0]));
    }
    return out;
}

int FsLargestDifference(const FsPixels& a, const FsPixels& b) {
    int largest = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            largest = std::max(largest, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
    return a.size() == b.size() ? largest : 256;
}

// A whole-graph blend at full ratio through the one dispatcher.
int FsBlend(int source, int blendGraph, int dest, int type, ...) {
    int width = 0, height = 0;
    Graphics_QueryGraphSize(source, &width, &height);
    va_list args;
    va_start(args, type);
    const int result =
        Filter_Dispatch(1, source, blendGraph, dest, 255, type, 0, 0, width, height, 0, 0, 0, 0, 0, 0, 0, 0, args);
    va_end(args);
    return result;
}

ShaderProgram FsNamed(const char* name) {
    for (const ShaderNamedProgram& named : FilterShader_Archive(ShaderTarget::D3D11))
        if (named.FileName == name) return named.Program;
    ADD_FAILURE() << "no program " << name;
    return {};
}

}  // namespace

class FilterShaderOracleTest : public ::testing::Test {
protected:
    static constexpr int Width = 32, Height = 16;

    void SetUp() override {
        BaseImageSystem_Initialize();
        Graphics_SetHardwareRenderingFlag(0);
        Graphics_SetScreenMode(64, 48, 32, 0);
        MemImg_SetDefaultKind(1);
        ASSERT_EQ(Graphics_StartUp(), 0);
        Tovix::SystemState.Initialised = 1;
        std::mt19937 random(38);
        std::uniform_int_distribution<uint32_t> word;
        for (int i = 0; i < Width * Height; ++i) {
            uint32_t v = word(random);
            if (i % 7 == 0) v &= 0x00FFFFFFu;  // transparent pixels
            if (i % 5 == 0) v |= 0xFF000000u;  // opaque ones
            Source.push_back(v);
            Blend.push_back(word(random));
        }
        // Premultiplied pixels: no colour above its alpha.
        for (uint32_t v : Source) {
            const uint32_t a = v >> 24;
            uint32_t p = v & 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) p |= (((v >> shift) & 0xFF) * a / 255) << shift;
            Premultiplied.push_back(p);
        }
    }

    void TearDown() override {
        for (int graph : graphs) Graphics_DeleteGraphHandle(graph);
        Graphics_ShutDown();
        Tovix::SystemState.Initialised = 0;
        SCREEN_SETTINGS& screen = GraphicsState.Screen;
        screen.Width = screen.Height = screen.RequestedWidth = screen.RequestedHeight = 0;
        screen.ColorBits = 0;
        Math_SetProjectionScreenSize(0, 0);
        MemImg_SetDefaultKind(0);
        Graphics_SetHardwareRenderingFlag(1);
    }

    int MakeGraph(const FsPixels& pixels) {
        BASEIMAGE image{};
        EXPECT_EQ(BaseImage_CreateArgb8(Width, Height, &image), 0);
        for (int y = 0; y < Height; ++y)
            std::memcpy(static_cast<uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch, &pixels[size_t(y * Width)],
                        size_t(Width) * 4);
        const int graph = Graphics_Image_GraphFromBaseImage(&image, nullptr, 1, 0);
        BaseImage_Release(&image);
        graphs.push_back(graph);
        return graph;
    }

    static FsPixels ReadGraph(int graph) {
        BASEIMAGE image{};
        FsPixels out;
        if (Filter_ReadGraphImage(graph, &image, nullptr) != 0) return out;
        for (int y = 0; y < image.Height; ++y)
            for (int x = 0; x < image.Width; ++x) {
                uint32_t v;
                std::memcpy(&v, static_cast<const uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch + 4 * x, 4);
                out.push_back(v);
            }
        BaseImage_Release(&image);
        return out;
    }

    // The software filter of the type on the pixels.
    FsPixels Software(const FsPixels& pixels, int type) {
        const int graph = MakeGraph(pixels);
        EXPECT_EQ(Filter_Apply(graph, type), 0);
        return ReadGraph(graph);
    }

    FsPixels Source, Blend, Premultiplied;
    std::vector<int> graphs;
};

TEST_F(FilterShaderOracleTest, NamedProgramsMatchTheSoftwareFilters) {
    struct Case {
        const char* Name;
        int Type;
        bool PremultipliedInput;
        int Tolerance;  // per channel, measured
    };
    const Case cases[] = {
        {"Invert.pso", FILTER_INVERT, false, 0},
        {"Invert_PMA.pso", FILTER_INVERT + FILTER_PREMULTIPLIED_OFFSET, true, 0},
        {"PremultipliedAlpha.pso", FILTER_PREMULTIPLY_ALPHA, false, 0},
        {"InterpolatedAlpha.pso", FILTER_INTERP_ALPHA, true, 0},
    };
    for (const Case& c : cases) {
        const FsPixels& input = c.PremultipliedInput ? Premultiplied : Source;
        const FsPixels want = Software(input, c.Type);
        const FsPixels got = FsRun(FsNamed(c.Name), input, Blend);
        EXPECT_LE(FsLargestDifference(got, want), c.Tolerance) << c.Name;
    }
}

TEST_F(FilterShaderOracleTest, PrecompiledSelectsCopyTheNamedChannels) {
    const int source = MakeGraph(Source), blend = MakeGraph(Blend);
    for (int number = 0; number < SHADER_MIX_ENTRY_COUNT; number += 7) {
        const int s = number / 2;
        const int red = s >> 6 & 3, green = s >> 4 & 3, blue = s >> 2 & 3, alpha = s & 3;
        ASSERT_EQ(Filter_RgbaMixPrecompiledNumber(red, green, blue, alpha, number & 1), number);
        const int dest = MakeGraph(FsPixels(Source.size(), 0));
        const int type = GRAPH_BLEND_RGBA_MIX + (number & 1) * GRAPH_BLEND_PREMULTIPLIED_OFFSET;
        ASSERT_EQ(FsBlend(source, blend, dest, type, red, green, blue, alpha), 0);
        EXPECT_EQ(FsRun(FilterShader_RgbaMixPrecompiled(number), Source, Blend), ReadGraph(dest)) << number;
    }
}

TEST(FilterShaderModels, EveryFilterProgramHasBothShaderModels) {
    for (ShaderTarget target : {ShaderTarget::D3D11, ShaderTarget::D3D9})
        for (const ShaderNamedProgram& named : FilterShader_Archive(target)) {
            EXPECT_FALSE(Sm4_BuildBlob(named.Program).empty()) << named.FileName;
            EXPECT_FALSE(Sm2_BuildBlob(named.Program).empty()) << named.FileName;
        }
    for (int n = 0; n < SHADER_MIX_ENTRY_COUNT; ++n) EXPECT_NO_THROW(Sm2_BuildBlob(FilterShader_RgbaMixPrecompiled(n)));
}

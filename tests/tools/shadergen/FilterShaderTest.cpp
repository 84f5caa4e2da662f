// The filter shaders against the software filters, which are the oracle:
// each program runs through the tool's shader-model-4 reader on every pixel
// of a random graph, and its bytes are compared with what the CPU body of
// the same filter writes. The device runs what the reader runs (a Windows
// test); the shader model 2 twins are built from the same descriptions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "FilterShaderFamilies.h"
#include "Sm2Encoder.h"
#include "Sm4Encoder.h"
#include "Sm4Reader.h"
#include "TvBase.h"
#include "TvBaseImage.h"
#include "TvD3D11.h"
#include "TvGraphFilter.h"
#include "TvGraphFilterHwPass.h"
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

// Bits 16, 8, 0 and 24 go to lanes 0 to 3, so a shader sees red, green, blue, alpha as it would
// from a normalised texture. 0x80FF0040 becomes {1, 0, 0.251, 0.502}.
Sm4Vec4 FsUnorm(uint32_t pixel) {
    const auto byte = [&](int shift) { return float((pixel >> shift) & 0xFF) / 255.0f; };
    return {byte(16), byte(8), byte(0), byte(24)};
}

// The inverse of FsUnorm: values outside 0..1 are clamped, then rounded to the nearest byte, so a
// byte that went through FsUnorm unchanged comes back as itself. 0.5 gives 127.5 and is written as
// 128.
uint32_t FsBytes(const Sm4Vec4& v) {
    const auto byte = [](float f) { return uint32_t(std::lround((f < 0 ? 0 : f > 1 ? 1 : f) * 255.0f)); };
    return byte(v[2]) | byte(v[1]) << 8 | byte(v[0]) << 16 | byte(v[3]) << 24;
}

// The program on each pixel; the blend graph's pixel on texture 1.
FsPixels FsRun(const ShaderProgram& program, const FsPixels& source, const FsPixels& blend,
              const FILTER_CONSTANTS* constants = nullptr) {
    // The program is encoded and decoded again, so the encoder's bytes are under test along with
    // the shader description. EXPECT is used because a function that returns a value cannot hold
    // an ASSERT.
    Sm4Decoded decoded;
    std::string error;
    EXPECT_TRUE(Sm4_Decode(Sm4_Encode(program), &decoded, &error)) << error;
    FsPixels out;
    for (size_t i = 0; i < source.size(); ++i) {
        Sm4RunInput in;
        // Position, then two texture coordinates. The coordinates can stay zero because the
        // sampler below ignores them and picks the pixel by index.
        in.Inputs = {{0.5f, 0.5f, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}};
        // Unit 0 reads the source and any other unit the blend pixels at the same index, so
        // `blend` must be at least as long as `source` for a program that samples a second
        // texture.
        in.Sample = [&](int unit, float, float) { return FsUnorm(unit == 0 ? source[i] : blend[i]); };
        // One register is four consecutive floats. The null test comes first, so a program without
        // constants runs with an empty list and Filter_ConstantRegisters is not called.
        for (int r = 0; constants != nullptr && r < Filter_ConstantRegisters(constants); ++r) {
            const float* v = constants->Values + 4 * r;
            in.Constants.push_back({v[0], v[1], v[2], v[3]});
        }
        Sm4RunResult result;
        EXPECT_TRUE(Sm4_Run(decoded, in, &result, &error)) << error;
        // A run without an output still adds a pixel. That keeps the result as long as the source,
        // so later pixels stay lined up with the software image when they are compared.
        out.push_back(result.Outputs.empty() ? 0xDEADBEEFu : FsBytes(result.Outputs[0]));
    }
    return out;
}

// The program over a W x H image held in one texture of that size, each
// output pixel at its centre, texture 0 sampled bilinearly with clamped
// edges as the Gaussian passes sample it. The output is the image's size,
// or outW x outH (a down-scale's).
FsPixels FsRunImage(const ShaderProgram& program, const FsPixels& image, int w, int h,
                    const FILTER_CONSTANTS& constants, int outW = 0, int outH = 0) {
    // One missing size is enough to drop both: the output then takes the input's width and height.
    if (outW <= 0 || outH <= 0) outW = w, outH = h;
    Sm4Decoded decoded;
    std::string error;
    EXPECT_TRUE(Sm4_Decode(Sm4_Encode(program), &decoded, &error)) << error;
    // Coordinates are clamped per axis, so the sampler may ask for column -1 or w and gets the
    // edge texel again.
    const auto texel = [&](int x, int y) {
        return FsUnorm(image[size_t(std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1))]);
    };
    // The constants and the sampler are the same for the whole image, so they are set once and the
    // loop below replaces just the inputs.
    Sm4RunInput in;
    for (int r = 0; r < Filter_ConstantRegisters(&constants); ++r) {
        const float* v = constants.Values + 4 * r;
        in.Constants.push_back({v[0], v[1], v[2], v[3]});
    }
    in.Sample = [&](int, float u, float v) {
        // Texel centres lie at half steps, hence the 0.5. At equal sizes pixel 3 of 32 gives u =
        // 3.5/32 and x = 3, exactly texel 3. With the output halved to 16, u = 3.5/16 gives x =
        // 6.5, the even mix of texels 6 and 7.
        const float x = u * float(w) - 0.5f, y = v * float(h) - 0.5f;
        // floor and not a plain cast: near the left edge x can be -0.5, which must give texel -1
        // with weight 0.5. A cast would give texel 0 and a weight of -0.5.
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        const float fx = x - float(x0), fy = y - float(y0);
        Sm4Vec4 out{};
        for (int lane = 0; lane < 4; ++lane) {
            const float top = texel(x0, y0)[size_t(lane)] * (1 - fx) + texel(x0 + 1, y0)[size_t(lane)] * fx;
            const float bottom = texel(x0, y0 + 1)[size_t(lane)] * (1 - fx) + texel(x0 + 1, y0 + 1)[size_t(lane)] * fx;
            out[size_t(lane)] = top * (1 - fy) + bottom * fy;
        }
        return out;
    };
    FsPixels out;
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) {
            // The coordinate is divided by the output's size, so a smaller output still spans the
            // whole texture. FsRunNearest differs here: it divides by the source's size.
            in.Inputs = {{0, 0, 0, 1}, {(float(x) + 0.5f) / float(outW), (float(y) + 0.5f) / float(outH), 0, 0},
                         {0, 0, 0, 0}};
            Sm4RunResult result;
            EXPECT_TRUE(Sm4_Run(decoded, in, &result, &error)) << error;
            out.push_back(result.Outputs.empty() ? 0xDEADBEEFu : FsBytes(result.Outputs[0]));
        }
    return out;
}

// Compares byte by byte over the four channels. Images of different length give 256, more than two
// bytes can differ by, so a graph that could not be read (an empty result) fails whatever the
// tolerance.
int FsLargestDifference(const FsPixels& a, const FsPixels& b) {
    int largest = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            largest = std::max(largest, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
    return a.size() == b.size() ? largest : 256;
}

// A whole-graph blend through the one dispatcher.
int FsBlendArgs(int source, int blendGraph, int dest, int ratio, int type, va_list args) {
    // Shared by the two variadic helpers below, since a `...` cannot be handed on but a va_list
    // can. The rectangle starts at 0, 0 and takes the source graph's full size. The caller opens
    // and closes `args`.
    int width = 0, height = 0;
    Graphics_QueryGraphSize(source, &width, &height);
    return Filter_Dispatch(1, source, blendGraph, dest, ratio, type, 0, 0, width, height, 0, 0, 0, 0, 0, 0, 0, 0,
                           args);
}

// Blend with a chosen ratio out of 255. What follows `type` are the blend type's own arguments,
// such as the four selectors of GRAPH_BLEND_RGBA_MIX; types without any are called with none.
int FsBlendAt(int source, int blendGraph, int dest, int ratio, int type, ...) {
    va_list args;
    va_start(args, type);
    const int result = FsBlendArgs(source, blendGraph, dest, ratio, type, args);
    va_end(args);
    return result;
}

// Blend at the full ratio, 255, which matches a ratio of 1.0 in the shader constants. It opens its
// own argument list because it cannot pass its `...` to FsBlendAt.
int FsBlend(int source, int blendGraph, int dest, int type, ...) {
    va_list args;
    va_start(args, type);
    const int result = FsBlendArgs(source, blendGraph, dest, 255, type, args);
    va_end(args);
    return result;
}

// Looks the program up by file name in the target's archive and returns a copy. An unknown name
// marks the test as failed and returns an empty program, so the caller carries on and may report
// further failures.
ShaderProgram FsNamed(const char* name, ShaderTarget target = ShaderTarget::D3D11) {
    for (const ShaderNamedProgram& named : FilterShader_Archive(target))
        if (named.FileName == name) return named.Program;
    ADD_FAILURE() << "no program " << name;
    return {};
}

}  // namespace

// Starts the graphics library without hardware rendering requested off, builds the shared input
// pixels, and undoes both after the test. GoogleTest makes a new object per test, so the pixel
// lists start empty each time. Tests turn pixels into graphs with MakeGraph, run the CPU filter on
// them and read the result back with ReadGraph to compare it with a shader run.
class FilterShaderOracleTest : public ::testing::Test {
protected:
    // Both sizes divide by 8, so the down-scale test gets whole blocks for its largest divisor (4
    // x 2 pixels), and the half-size UV graph of the YUV test has no odd row or column.
    static constexpr int Width = 32, Height = 16;

    void SetUp() override {
        BaseImageSystem_Initialize();
        // Put back as found: the suite may run after one that asked for
        // software on purpose, in the same process under Wine.
        keptNoHardware = GraphicsState.NoHardwareRequest;
        Graphics_SetHardwareRenderingFlag(0);
        Graphics_SetScreenMode(64, 48, 32, 0);
        // A process-wide default, set back to 0 in TearDown.
        MemImg_SetDefaultKind(1);
        // A failure here keeps the test body from running, but GoogleTest still calls TearDown.
        ASSERT_EQ(Graphics_StartUp(), 0);
        Tovix::LibraryState.Initialised = 1;
        // A fixed seed, so the tests share the same pixels and the measured tolerances stay
        // repeatable.
        std::mt19937 random(38);
        std::uniform_int_distribution<uint32_t> word;
        for (int i = 0; i < Width * Height; ++i) {
            // The order of the two masks matters: an index divisible by both 7 and 5 is first made
            // transparent and then opaque, so pixel 35 ends with alpha 255. The replacement case
            // of the colour test relies on that.
            uint32_t v = word(random);
            if (i % 7 == 0) v &= 0x00FFFFFFu;  // transparent pixels
            if (i % 5 == 0) v |= 0xFF000000u;  // opaque ones
            Source.push_back(v);
            Blend.push_back(word(random));
        }
        // Premultiplied pixels: no colour above its alpha.
        for (uint32_t v : Source) {
            // Integer division truncates: colour 200 at alpha 128 gives 25600 / 255 = 100. Alpha
            // 255 leaves a colour as it was and alpha 0 makes it 0. FsPremultiplied does the same
            // arithmetic and must stay in step with this.
            const uint32_t a = v >> 24;
            uint32_t p = v & 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) p |= (((v >> shift) & 0xFF) * a / 255) << shift;
            Premultiplied.push_back(p);
        }
    }

    void TearDown() override {
        // Graphs are deleted while the library is still up. After the shutdown the screen state
        // goes back to zero, so that a later test in the same process does not see the 64 x 48
        // mode set here.
        for (int graph : graphs) Graphics_DeleteGraphHandle(graph);
        Graphics_ShutDown();
        Tovix::LibraryState.Initialised = 0;
        SCREEN_SETTINGS& screen = GraphicsState.Screen;
        screen.Width = screen.Height = screen.RequestedWidth = screen.RequestedHeight = 0;
        screen.ColorBits = 0;
        Math_SetProjectionScreenSize(0, 0);
        MemImg_SetDefaultKind(0);
        GraphicsState.NoHardwareRequest = keptNoHardware;
    }

    // Makes a Width x Height graph from the pixels, which must number at least Width * Height. The
    // temporary image is released once the graph exists, and the handle goes on `graphs`, so a
    // test never deletes it itself.
    int MakeGraph(const FsPixels& pixels) {
        BASEIMAGE image{};
        EXPECT_EQ(BaseImage_CreateArgb8(Width, Height, &image), 0);
        // Copied row by row because the image's pitch is its own and need not equal Width * 4.
        for (int y = 0; y < Height; ++y)
            std::memcpy(static_cast<uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch, &pixels[size_t(y * Width)],
                        size_t(Width) * 4);
        const int graph = Graphics_Image_GraphFromBaseImage(&image, nullptr, 1, 0);
        BaseImage_Release(&image);
        graphs.push_back(graph);
        return graph;
    }

    // Reads a graph back as tightly packed pixels, row by row from the top, dropping any padding
    // the pitch adds. A failed read returns an empty list, which FsLargestDifference reports as
    // 256 against a real image.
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
        // Filter_Apply works in place, so it gets a graph of its own and `pixels` stays usable as
        // the shader's input.
        const int graph = MakeGraph(pixels);
        EXPECT_EQ(Filter_Apply(graph, type), 0);
        return ReadGraph(graph);
    }

    // Source has straight alpha with forced transparent and opaque pixels, Blend is plain random,
    // and Premultiplied is Source with its colours multiplied by alpha. Tests read them and do not
    // change them.
    FsPixels Source, Blend, Premultiplied;
    // Handles of the graphs made by the test, deleted in TearDown.
    std::vector<int> graphs;
    int keptNoHardware = 0;
};

// Programs that need no constants, held to an exact match with the CPU filter.
TEST_F(FilterShaderOracleTest, NamedProgramsMatchTheSoftwareFilters) {
    struct Case {
        const char* Name;
        int Type;
        // Kept apart from Type because FILTER_INTERP_ALPHA takes premultiplied pixels although its
        // type carries no premultiplied offset.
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

// Monochrome, then seven blends at two ratios. One FILTER_CONSTANTS is reused, so it has to be
// packed again before each run that reads it.
TEST_F(FilterShaderOracleTest, ProgramsWithConstantsMatchTheSoftwareFilters) {
    // Monochrome with Cb 60 and Cr -90 of the caller's -255..255.
    const int graph = MakeGraph(Source);
    ASSERT_EQ(Filter_Apply(graph, FILTER_MONO, 60, -90), 0);
    FILTER_CONSTANTS k;
    // Scales -255..255 to -0.5..0.5: 60 becomes 6000 / 255 / 200 = 0.118 and -90 becomes -0.176.
    // The pack function gets these fractions, while the CPU filter gets the caller's integers.
    const float cb = float(60 * 100) / 255.0f / 200.0f, cr = float(-90 * 100) / 255.0f / 200.0f;
    Filter_PackMono(cb, cr, &k);
    EXPECT_LE(FsLargestDifference(FsRun(FsNamed("Mono.pso"), Source, Blend, &k), ReadGraph(graph)), 1) << "Mono";

    struct Case {
        const char* Name;
        int Type, Tolerance;
    };
    const Case blends[] = {
        {"BasBF_Normal.pso", GRAPH_BLEND_NORMAL, 1},         {"BasBF_Multiple.pso", GRAPH_BLEND_MULTIPLE, 2},
        {"BasBF_Difference.pso", GRAPH_BLEND_DIFFERENCE, 1}, {"BasBF_Add.pso", GRAPH_BLEND_ADD, 1},
        {"BasBF_Screen.pso", GRAPH_BLEND_SCREEN, 2},         {"BasBF_Darken.pso", GRAPH_BLEND_DARKEN, 1},
        {"BasBF_Lighten.pso", GRAPH_BLEND_LIGHTEN, 1},
    };
    const int source = MakeGraph(Source), blend = MakeGraph(Blend);
    // Full strength and about half: 128 / 255 = 0.502. The second shows errors in the mix with the
    // source that a ratio of 1 may hide.
    for (int ratio : {255, 128}) {
        for (const Case& c : blends) {
            // A zeroed destination per case, so no pixels of an earlier blend can pass for this
            // one's result.
            const int dest = MakeGraph(FsPixels(Source.size(), 0));
            ASSERT_EQ(FsBlendAt(source, blend, dest, ratio, c.Type), 0);
            Filter_PackBlend(GRAPHICS_API_D3D11, float(ratio) / 255.0f, &k);
            EXPECT_LE(FsLargestDifference(FsRun(FsNamed(c.Name), Source, Blend, &k), ReadGraph(dest)), c.Tolerance)
                << c.Name << " ratio " << ratio;
        }
    }
}

TEST_F(FilterShaderOracleTest, GaussianPassesMatchTheSoftwareBlur) {
    // Smooth content: a blur of noise has the truncations of both sides
    // pile up; a picture has few. Measured: at most 2 per channel.
    FsPixels picture;
    // Blue runs to 248 and green to 240. x * y reaches 465, so it is masked to a byte to keep it
    // out of the alpha bits; at (31, 15) it becomes 209. Alpha comes from Source, so transparent
    // and opaque pixels take part too.
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            picture.push_back(uint32_t(x * 8) | uint32_t(y * 16) << 8 | uint32_t((x * y) & 0xFF) << 16 |
                              (Source[size_t(y * Width + x)] & 0xFF000000u));
    struct Case {
        // This Width is the blur's, reached as c.Width. A bare Width in the loop below is still
        // the image's.
        int Width, Strength, Tolerance;
    };
    for (const Case& c : {Case{8, 100, 2}, Case{16, 300, 2}, Case{32, 800, 2}}) {
        const int graph = MakeGraph(picture);
        ASSERT_EQ(Filter_Apply(graph, FILTER_GAUSS, c.Width, c.Strength), 0);
        const FsPixels want = ReadGraph(graph);
        // The call takes neither width nor strength, so it is made after this case's Filter_Apply,
        // and the weights are packed before the next case runs.
        const float* weights = Filter_GaussWeights();
        char name[FILTER_SHADER_NAME_BYTES];
        // The file name is asked for once, with the Direct3D 11 value, and then looked up in both
        // archives.
        ASSERT_EQ(Filter_ShaderFileName(GRAPHICS_API_D3D11, FILTER_SHADER_GAUSS, Filter_GaussVariant(c.Width), name,
                                        sizeof name),
                  0);
        // Each back end's program with its own constant layout (the
        // Direct3D 9 one run through the same reader).
        for (const auto& [api, target] : {std::pair{GRAPHICS_API_D3D11, ShaderTarget::D3D11},
                                          std::pair{GRAPHICS_API_D3D9, ShaderTarget::D3D9}}) {
            // Direction 0 is packed for the first pass and 1 for the second, which reads the first
            // one's output. FsRunImage returns bytes, so the value between the passes is rounded
            // to 8 bits, as in a work image.
            FILTER_CONSTANTS k;
            Filter_PackGauss(api, weights, 0, Width, Height, &k);
            const FsPixels across = FsRunImage(FsNamed(name, target), picture, Width, Height, k);
            Filter_PackGauss(api, weights, 1, Width, Height, &k);
            const FsPixels both = FsRunImage(FsNamed(name, target), across, Width, Height, k);
            EXPECT_LE(FsLargestDifference(both, want), c.Tolerance) << name << " strength " << c.Strength << " api "
                                                                    << api;
        }
    }
}

// The CPU filter writes its small result into the corner of a full-size graph, while the shader
// run returns just the small image, so the corner is cut out before the comparison.
TEST_F(FilterShaderOracleTest, DownScalesAverageEachBlockInBothLayouts) {
    for (int divisor : {2, 4, 8}) {
        const int source = MakeGraph(Source), dest = MakeGraph(FsPixels(Source.size(), 0));
        ASSERT_EQ(Filter_ApplyBlt(source, dest, FILTER_DOWN_SCALE, divisor), 0);
        const int w = Width / divisor, h = Height / divisor;
        const FsPixels whole = ReadGraph(dest);
        FsPixels want;
        // The rows of `whole` are still Width pixels apart. With divisor 4 the result is 8 x 4,
        // and its pixel (2, 1) is read at 1 * 32 + 2 = 34.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) want.push_back(whole[size_t(y * Width + x)]);
        char name[FILTER_SHADER_NAME_BYTES];
        ASSERT_EQ(Filter_ShaderFileName(GRAPHICS_API_D3D11, FILTER_SHADER_DOWN_SCALE,
                                        Filter_DownScaleVariant(divisor), name, sizeof name),
                  0);
        for (const auto& [api, target] : {std::pair{GRAPHICS_API_D3D11, ShaderTarget::D3D11},
                                          std::pair{GRAPHICS_API_D3D9, ShaderTarget::D3D9}}) {
            FILTER_CONSTANTS k;
            Filter_PackDownScale(api, divisor, Width, Height, &k);
            // The constants and the texture keep the full size and only the target shrinks, so an
            // output pixel's coordinate falls at the centre of its block.
            const FsPixels got = FsRunImage(FsNamed(name, target), Source, Width, Height, k, w, h);
            // Measured: exact but for the reader's rounding of a mean.
            EXPECT_LE(FsLargestDifference(got, want), 1) << name << " api " << api;
        }
    }
}

// The number holds the select: its lowest bit chooses the premultiplied type, and above it come
// two bits per output channel with red highest. 35 is s = 17 with the bit set: red 0, green 1,
// blue 0, alpha 1.
TEST_F(FilterShaderOracleTest, PrecompiledSelectsCopyTheNamedChannels) {
    const int source = MakeGraph(Source), blend = MakeGraph(Blend);
    // A step of 7 keeps the run short. Being odd, it alternates between the straight and
    // premultiplied forms.
    for (int number = 0; number < SHADER_MIX_ENTRY_COUNT; number += 7) {
        const int s = number / 2;
        const int red = s >> 6 & 3, green = s >> 4 & 3, blue = s >> 2 & 3, alpha = s & 3;
        // Checks that this test's unpacking and the library's packing agree. If they did not, the
        // program and the CPU blend below would be given different selects.
        ASSERT_EQ(Filter_RgbaMixPrecompiledNumber(red, green, blue, alpha, number & 1), number);
        const int dest = MakeGraph(FsPixels(Source.size(), 0));
        const int type = GRAPH_BLEND_RGBA_MIX + (number & 1) * GRAPH_BLEND_PREMULTIPLIED_OFFSET;
        ASSERT_EQ(FsBlend(source, blend, dest, type, red, green, blue, alpha), 0);
        // Channels are copied without arithmetic, so the match must be exact. No constants are
        // passed: the select is built into the program.
        EXPECT_EQ(FsRun(FilterShader_RgbaMixPrecompiled(number), Source, Blend), ReadGraph(dest)) << number;
    }
}

// Plain TEST, since building blobs needs neither graphs nor a started library.
TEST(FilterShaderModels, EveryFilterProgramHasBothShaderModels) {
    for (const ShaderNamedProgram& named : FilterShader_Archive(ShaderTarget::D3D11))
        EXPECT_FALSE(Sm4_BuildBlob(named.Program).empty()) << named.FileName;
    for (const ShaderNamedProgram& named : FilterShader_Archive(ShaderTarget::D3D9)) {
        EXPECT_FALSE(Sm2_BuildBlob(named.Program).empty()) << named.FileName;
        // ps_2_0 has c0-c31: the literals of the long programs share
        // registers to stay within them.
        const std::string text = Sm2_Assembly(named.Program);
        // The register number starts five characters after the match and stoi stops at the first
        // non-digit, so "def c12, ..." yields 12. Searching on from at + 1 finds the next
        // definition.
        for (size_t at = text.find("def c"); at != std::string::npos; at = text.find("def c", at + 1))
            EXPECT_LE(std::stoi(text.substr(at + 5)), 31) << named.FileName;
    }
    // Here the select programs are built for each number, not one in seven, as building is far
    // cheaper than running them over an image.
    for (int n = 0; n < SHADER_MIX_ENTRY_COUNT; ++n) EXPECT_NO_THROW(Sm2_BuildBlob(FilterShader_RgbaMixPrecompiled(n)));
}

namespace {

// A view of pixels owned elsewhere, so the list must outlive the run. It has its own size because
// the gradient, gamma and UV textures are not as large as the image.
struct FsTexture {
    const FsPixels* Pixels;
    int Width, Height;
};

// The program over an outW x outH target at the top-left of texture 0,
// every texture sampled at its nearest texel (as the colour filters'
// passes sample); a pixel the program discards keeps `keep`'s.
FsPixels FsRunNearest(const ShaderProgram& program, const std::vector<FsTexture>& textures, int outW, int outH,
                      const FILTER_CONSTANTS& constants, const FsPixels& keep) {
    Sm4Decoded decoded;
    std::string error;
    EXPECT_TRUE(Sm4_Decode(Sm4_Encode(program), &decoded, &error)) << error;
    Sm4RunInput in;
    for (int r = 0; r < Filter_ConstantRegisters(&constants); ++r) {
        const float* v = constants.Values + 4 * r;
        in.Constants.push_back({v[0], v[1], v[2], v[3]});
    }
    in.Sample = [&](int unit, float u, float v) {
        // at() throws for a unit the test did not supply, which GoogleTest reports as a failure,
        // where plain indexing would read past the list.
        const FsTexture& t = textures.at(size_t(unit));
        // No half-texel shift here: flooring a pixel centre gives its own texel, 3.5 to 3. In a
        // texture half as wide the same centre gives 1.75, so pixels 2 and 3 share texel 1. The
        // clamp turns u = 1 into the last texel.
        const int x = std::clamp(int(std::floor(u * float(t.Width))), 0, t.Width - 1);
        const int y = std::clamp(int(std::floor(v * float(t.Height))), 0, t.Height - 1);
        return FsUnorm((*t.Pixels)[size_t(y * t.Width + x)]);
    };
    FsPixels out;
    const FsTexture& source = textures.at(0);
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) {
            // Divided by the source's size and not the target's, so a narrower target covers the
            // left part of the source at the same scale. The packed YUV program is run this way at
            // 16 of 32 columns.
            const Sm4Vec4 uv{(float(x) + 0.5f) / float(source.Width), (float(y) + 0.5f) / float(source.Height), 0, 0};
            // Both coordinate registers get the same value, so a program may read either.
            in.Inputs = {{0, 0, 0, 1}, uv, uv};
            Sm4RunResult result;
            EXPECT_TRUE(Sm4_Run(decoded, in, &result, &error)) << error;
            // `keep` is indexed with the source's row length and has to cover the target. The
            // output is looked at only when the pixel was not discarded.
            out.push_back(result.Discarded ? keep[size_t(y * source.Width + x)] : FsBytes(result.Outputs.at(0)));
        }
    return out;
}

// One row of the colour test: the same operation stated twice, as a call of the CPU filter and as
// packed constants for the program. The values in Software and Pack have to agree, or the
// comparison means nothing.
struct FsColorCase {
    const char* Name;  // the program
    // Used to choose straight or premultiplied input; the Software function names its type itself.
    int Type;
    std::function<int(int graph)> Software;  // the CPU filter on the graph in place
    std::function<void(FILTER_CONSTANTS*)> Pack;
    int Extra;  // texture 1: 0 none, 1 the gradient, 2 the gamma curve
    int Tolerance;  // per channel, measured
};

constexpr int FS_GRADIENT_WIDTH = 64;
// The level cases pass this to the CPU filter as 160, in hundredths. The shader gets it through
// the gamma curve texture and not through its constants.
constexpr float FS_LEVEL_GAMMA = 1.6f;

// A plane of `channels` 8-bit channels (the low bytes of each value) as
// Direct3D 11 samples it from the four-channel texture a device without the
// one- and two-channel formats holds it in: the upload's own conversion
// spreads the bytes over the red, green, blue and alpha lanes.
FsPixels FsFourChannelTexels(const FsPixels& values, int channels) {
    PIXEL_FORMAT plane{};
    PixelFormat_Setup(&plane, channels * 8, 0, 0, 0, 0, channels, 8, 0);
    std::vector<uint8_t> bytes, texels(values.size() * 4);
    // Packs the low bytes tightly, lowest first: with two channels 0x3412 adds 0x12 and then 0x34.
    for (uint32_t v : values)
        for (int c = 0; c < channels; ++c) bytes.push_back(uint8_t(v >> (8 * c)));
    // The plane is treated as a single row, as wide as there are values and one pixel high.
    const int32_t row[4] = {0, 0, int32_t(values.size()), 1};
    EXPECT_EQ(BaseImage_ConvertBlit(texels.data(), int(texels.size()),
                                    Graphics_D3D11_GetDXGIFormatPixelFormat(DXGI_FMT_R8G8B8A8_UNORM), bytes.data(),
                                    int(bytes.size()), &plane, 0, 0, row, nullptr),
              0);
    FsPixels out;
    // The converted texels lie in memory as red, green, blue, alpha; they are put back into the
    // blue-first words the other helpers expect.
    for (size_t i = 0; i < texels.size(); i += 4)
        out.push_back(uint32_t(texels[i + 3]) << 24 | uint32_t(texels[i]) << 16 | uint32_t(texels[i + 1]) << 8 |
                      texels[i + 2]);
    return out;
}

// Writes four floats, red first, from a 0xRRGGBB colour and a separate alpha. 0x2060A0 with alpha
// 200 gives 0.125, 0.376, 0.627, 0.784.
void FsColor(int color, int alpha, float* out) {
    out[0] = float((color >> 16) & 0xFF) / 255.0f;
    out[1] = float((color >> 8) & 0xFF) / 255.0f;
    out[2] = float(color & 0xFF) / 255.0f;
    out[3] = float(alpha) / 255.0f;
}

}  // namespace

// Adds graphs of other sizes to the base fixture, for lookup rows and half-size planes.
class FilterShaderColorOracleTest : public FilterShaderOracleTest {
protected:
    // Like MakeGraph with a free size; `pixels` must hold width * height values in rows of
    // `width`. The handle joins the inherited list, so TearDown deletes it as well.
    int MakeSized(const FsPixels& pixels, int width, int height) {
        BASEIMAGE image{};
        EXPECT_EQ(BaseImage_CreateArgb8(width, height, &image), 0);
        for (int y = 0; y < height; ++y)
            std::memcpy(static_cast<uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch,
                        &pixels[size_t(y * width)], size_t(width) * 4);
        const int graph = Graphics_Image_GraphFromBaseImage(&image, nullptr, 1, 0);
        BaseImage_Release(&image);
        graphs.push_back(graph);
        return graph;
    }
};

TEST_F(FilterShaderColorOracleTest, ColourProgramsMatchTheSoftwareFilters) {
    FsPixels gradient;
    // The same 64 pixels serve as the CPU filter's gradient graph and as the shader's texture 1.
    for (int i = 0; i < FS_GRADIENT_WIDTH; ++i) gradient.push_back(Blend[size_t(i)]);
    const int gradientGraph = MakeSized(gradient, FS_GRADIENT_WIDTH, 1);
    FsPixels gamma;
    for (int i = 0; i < 256; ++i) {
        // The curve is truncated, not rounded: entry 64 is 0.251 to the power 0.625, times 255, or
        // 107.5, stored as 107. The value is repeated in red, green and blue, so it does not
        // matter which of them is read.
        const auto v = uint32_t(std::min(255, int(Math_PowF(float(i) / 255.0f, 1.0f / FS_LEVEL_GAMMA) * 255.0f)));
        gamma.push_back(0xFF000000u | v << 16 | v << 8 | v);
    }
    float low[4], high[4], fill[4];
    // These repeat the colours and alphas that the cases below pass to the CPU filters as
    // integers. Change them in both places.
    FsColor(0x2060A0, 200, low);
    FsColor(0xF0C010, 90, high);
    FsColor(0x40FF80, 160, fill);
    // Taken from the image itself, so at least one pixel is sure to match the colour being
    // replaced.
    const uint32_t matched = Source[35];  // opaque: the same in both forms
    const auto replaceArgs = [&](int g, int type) {
        return Filter_Apply(g, type, int(matched >> 16 & 255), int(matched >> 8 & 255), int(matched & 255), 255, 10,
                            20, 30, 130);
    };
    const auto packReplace = [&](FILTER_CONSTANTS* k) {
        // The replacement colour as one word, alpha first: 0x82, 0x0A, 0x14, 0x1E are the 130, 10,
        // 20, 30 that replaceArgs passes.
        Filter_PackReplacement(matched, 0x820A141Eu, k);
    };
    const int pmo = FILTER_PREMULTIPLIED_OFFSET;
    // Mind the units: Filter_PackBrightClip and Filter_PackLevel take levels divided by 255, while
    // Filter_PackTwoColor and Filter_PackBrightScale take them as the caller gives them. The
    // clip's comparison is not among the constants: it lies in the program's name, and in the 2 or
    // 5 given to the CPU filter. A null fill goes with the clip whose fill flag is 0.
    const FsColorCase cases[] = {
        {"BrightClipLess.pso", FILTER_BRIGHT_CLIP, [](int g) { return Filter_Apply(g, FILTER_BRIGHT_CLIP, 2, 120, 0); },
         [](FILTER_CONSTANTS* k) { Filter_PackBrightClip(120.0f / 255.0f, nullptr, k); }, 0, 0},
        {"BrightClipFillGreater.pso", FILTER_BRIGHT_CLIP,
         [](int g) { return Filter_Apply(g, FILTER_BRIGHT_CLIP, 5, 140, 1, 0x40FF80, 160); },
         [&](FILTER_CONSTANTS* k) { Filter_PackBrightClip(140.0f / 255.0f, fill, k); }, 0, 1},
        {"BrightClipFillLess_PMA.pso", FILTER_BRIGHT_CLIP + pmo,
         [&](int g) { return Filter_Apply(g, FILTER_BRIGHT_CLIP + pmo, 2, 100, 1, 0x40FF80, 160); },
         [&](FILTER_CONSTANTS* k) { Filter_PackBrightClip(100.0f / 255.0f, fill, k); }, 0, 1},
        {"TwoColor.pso", FILTER_TWO_COLOR,
         [](int g) { return Filter_Apply(g, FILTER_TWO_COLOR, 110, 0x2060A0, 200, 0xF0C010, 90); },
         [&](FILTER_CONSTANTS* k) { Filter_PackTwoColor(110.0f, low, high, k); }, 0, 1},
        {"TwoColor_PMA.pso", FILTER_TWO_COLOR + pmo,
         [](int g) { return Filter_Apply(g, FILTER_TWO_COLOR + pmo, 110, 0x2060A0, 200, 0xF0C010, 90); },
         [&](FILTER_CONSTANTS* k) { Filter_PackTwoColor(110.0f, low, high, k); }, 0, 1},
        {"GradientMap.pso", FILTER_GRADIENT_MAP,
         [&](int g) { return Filter_Apply(g, FILTER_GRADIENT_MAP, gradientGraph, 0); },
         [](FILTER_CONSTANTS* k) { Filter_PackLuminance(k); }, 1, 0},
        {"GradientMapRev_PMA.pso", FILTER_GRADIENT_MAP + pmo,
         [&](int g) { return Filter_Apply(g, FILTER_GRADIENT_MAP + pmo, gradientGraph, 1); },
         [](FILTER_CONSTANTS* k) { Filter_PackLuminance(k); }, 1, 1},
        {"Replacement.pso", FILTER_REPLACEMENT, [&](int g) { return replaceArgs(g, FILTER_REPLACEMENT); }, packReplace,
         0, 0},
        {"Replacement_PMA.pso", FILTER_REPLACEMENT + pmo,
         [&](int g) { return replaceArgs(g, FILTER_REPLACEMENT + pmo); }, packReplace, 0, 1},
        {"BrightnessScale.pso", FILTER_BRIGHT_SCALE, [](int g) { return Filter_Apply(g, FILTER_BRIGHT_SCALE, 30, 200); },
         [](FILTER_CONSTANTS* k) { Filter_PackBrightScale(30, 200, k); }, 0, 4},
        {"BrightnessScale_PMA.pso", FILTER_BRIGHT_SCALE + pmo,
         [](int g) { return Filter_Apply(g, FILTER_BRIGHT_SCALE + pmo, 30, 200); },
         [](FILTER_CONSTANTS* k) { Filter_PackBrightScale(30, 200, k); }, 0, 4},
        {"Level.pso", FILTER_LEVEL, [](int g) { return Filter_Apply(g, FILTER_LEVEL, 20, 230, 160, 10, 240); },
         [](FILTER_CONSTANTS* k) { Filter_PackLevel(20 / 255.0f, 230 / 255.0f, 10 / 255.0f, 240 / 255.0f, k); }, 2, 1},
        {"Level_PMA.pso", FILTER_LEVEL + pmo,
         [](int g) { return Filter_Apply(g, FILTER_LEVEL + pmo, 20, 230, 160, 10, 240); },
         [](FILTER_CONSTANTS* k) { Filter_PackLevel(20 / 255.0f, 230 / 255.0f, 10 / 255.0f, 240 / 255.0f, k); }, 2, 1},
    };
    for (const FsColorCase& c : cases) {
        // Decided from the type's number, which works as long as the premultiplied types lie at or
        // above FILTER_PREMULTIPLIED_FIRST.
        const bool pm = c.Type >= FILTER_PREMULTIPLIED_FIRST;
        const FsPixels& input = pm ? Premultiplied : Source;
        const int graph = MakeGraph(input);
        ASSERT_EQ(c.Software(graph), 0) << c.Name;
        const FsPixels want = ReadGraph(graph);
        FILTER_CONSTANTS k{};
        c.Pack(&k);
        // The position in this list is the texture unit, so the input must come first and the
        // lookup row second.
        std::vector<FsTexture> textures = {{&input, Width, Height}};
        if (c.Extra == 1) textures.push_back({&gradient, FS_GRADIENT_WIDTH, 1});
        if (c.Extra == 2) textures.push_back({&gamma, 256, 1});
        for (ShaderTarget target : {ShaderTarget::D3D11, ShaderTarget::D3D9}) {
            // `input` is also the `keep` image: the CPU filter works in place, so a pixel it
            // leaves alone still has its input value, as a discarded one does here.
            const FsPixels got = FsRunNearest(FsNamed(c.Name, target), textures, Width, Height, k, input);
            EXPECT_LE(FsLargestDifference(got, want), c.Tolerance) << c.Name;
        }
    }
}

// The movies' conversion: Y in the source's blue, U and V in the UV graph's
// blue and green at half the size each way; the packed form makes the right
// picture's red the alpha.
TEST_F(FilterShaderColorOracleTest, YuvProgramsMatchTheSoftwareConversion) {
    constexpr int UvWidth = Width / 2, UvHeight = Height / 2;
    const FsPixels uv(Blend.begin(), Blend.begin() + UvWidth * UvHeight);
    const float ratio[2] = {1.0f, 1.0f};
    for (bool packed : {false, true}) {
        const int type = packed ? FILTER_YUV_TO_RGB_UV_PACKED : FILTER_YUV_TO_RGB_UV;
        const int source = MakeGraph(Source), dest = MakeGraph(FsPixels(Source.size(), 0));
        const int uvGraph = MakeSized(uv, UvWidth, UvHeight);
        // The packed form uses the left half of the source for colour and the right half for
        // alpha, so its result is 16 pixels wide instead of 32.
        const int outW = packed ? Width / 2 : Width;
        ASSERT_EQ(Filter_ApplyRectBlt(source, dest, 0, 0, outW, Height, 0, 0, type, uvGraph), 0);
        const FsPixels whole = ReadGraph(dest);
        FsPixels want;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < outW; ++x) want.push_back(whole[size_t(y * Width + x)]);
        FILTER_CONSTANTS k{};
        Filter_PackYuv(type, ratio, ratio, &k);
        // Both copies start from the common constants and then get their own lane settings; `k`
        // itself stays as packed for the Direct3D 9 run.
        FILTER_CONSTANTS colourLanes = k, channelLanes = k;
        Filter_D3D11_PackYuvLanes(false, true, false, &colourLanes);
        Filter_D3D11_PackYuvLanes(true, true, true, &channelLanes);
        const std::vector<FsTexture> textures = {{&Source, Width, Height}, {&uv, UvWidth, UvHeight}};
        // The planes as Direct3D 11 samples graphs of one and two channels:
        // the first byte in red, the second in green.
        FsPixels yPlane, uvPlane;
        // Y, the low byte, moves to red. In the UV plane the low byte moves to red and the second
        // is already in green's place: 0x3412 becomes 0xFF123400.
        for (uint32_t v : Source) yPlane.push_back(0xFF000000u | (v & 0xFF) << 16);
        for (uint32_t v : uv) uvPlane.push_back(0xFF000000u | (v & 0xFF) << 16 | (v & 0xFF00));
        const std::vector<FsTexture> planes = {{&yPlane, Width, Height}, {&uvPlane, UvWidth, UvHeight}};
        // Where the device lacks those formats the graphs fall back to four
        // channels, which the filter reads through the colour lanes.
        const FsPixels yFour = FsFourChannelTexels(Source, 1), uvFour = FsFourChannelTexels(uv, 2);
        const std::vector<FsTexture> fourChannelPlanes = {{&yFour, Width, Height}, {&uvFour, UvWidth, UvHeight}};
        const char* name = packed ? "Y2uv1ToRgb_RRA.pso" : "Y2uv1ToRgb.pso";
        // One run is a shader model, a set of textures and the constants that fit how those
        // textures hold their channels. The pairs must stay together: planes with channelLanes,
        // four-channel textures with colourLanes.
        const struct {
            ShaderTarget Target;
            const std::vector<FsTexture>* Textures;
            const FILTER_CONSTANTS* Constants;
        } runs[] = {{ShaderTarget::D3D9, &textures, &k},
                    {ShaderTarget::D3D11, &textures, &colourLanes},
                    {ShaderTarget::D3D11, &planes, &channelLanes},
                    {ShaderTarget::D3D11, &fourChannelPlanes, &colourLanes}};
        for (const auto& run : runs) {
            const FsPixels got = FsRunNearest(FsNamed(name, run.Target), *run.Textures, outW, Height, *run.Constants,
                                              Source);
            EXPECT_LE(FsLargestDifference(got, want), 1)
                << name << (run.Textures == &planes              ? " planes"
                            : run.Textures == &fourChannelPlanes ? " four-channel planes"
                                                                 : "");
        }
    }
}

// Hue, saturation and brightness: the one Direct3D 11 pass, and the two
// Direct3D 9 passes with the work image's bytes between them.
TEST_F(FilterShaderColorOracleTest, HsbProgramsMatchTheSoftwareFilter) {
    struct Case {
        int HueType, Hue, Saturation, Brightness;
        bool Pm;
    };
    const Case cases[] = {{0, 60, 40, 0, false}, {0, -100, -50, 30, false}, {1, 200, 20, -40, false},
                          {0, 45, 30, 20, true},  {1, 90, -30, 10, true}};
    for (const Case& c : cases) {
        const int type = FILTER_HSB + (c.Pm ? FILTER_PREMULTIPLIED_OFFSET : 0);
        const FsPixels& input = c.Pm ? Premultiplied : Source;
        const int graph = MakeGraph(input);
        ASSERT_EQ(Filter_Apply(graph, type, c.HueType, c.Hue, c.Saturation, c.Brightness), 0);
        const FsPixels want = ReadGraph(graph);
        // The entry's own clamping of the caller's values.
        const float turn = float(c.Hue) / 360.0f;
        // Hue in sixths of a turn. Type 0 is a shift, limited to half a turn either way (-3..3):
        // -100 degrees gives -1.67. Type 1 is limited to 0..1 turn (0..6): 200 degrees gives 3.33.
        const float hue = (c.HueType == 0 ? std::clamp(turn, -0.5f, 0.5f) : std::clamp(turn, 0.0f, 1.0f)) * 6.0f;
        FILTER_CONSTANTS k{};
        // Maps -255..255 to -1..1 and clamps beyond that: 40 gives 0.157.
        const auto percent = [](int value) { return std::clamp(float(value * 100) / 255.0f / 100.0f, -1.0f, 1.0f); };
        Filter_PackHsb(hue, percent(c.Saturation), percent(c.Brightness), &k);
        const std::string pm = c.Pm ? "_PMA" : "";
        const std::vector<FsTexture> source = {{&input, Width, Height}};
        const std::string one = c.HueType == 1 ? "Hsb_HSB_HLOCK" : "Hsb_HSB_BASE";
        const FsPixels single = FsRunNearest(FsNamed((one + pm + ".pso").c_str()), source, Width, Height, k, input);
        EXPECT_LE(FsLargestDifference(single, want), 4) << one << pm << " hue " << c.Hue;
        FsPixels twice;
        // With HueType 1 the Direct3D 9 side also has a single program. The other type goes
        // through two, and `lifted` carries hue, saturation and brightness between them as rounded
        // bytes.
        if (c.HueType == 1) {
            twice = FsRunNearest(FsNamed(("Hsb_HSB_HLOCK" + pm + ".pso").c_str(), ShaderTarget::D3D9), source, Width,
                                 Height, k, input);
        } else {
            const FsPixels lifted = FsRunNearest(FsNamed(("Hsb_RGB_TO_HSB" + pm + ".pso").c_str(), ShaderTarget::D3D9),
                                                 source, Width, Height, k, input);
            twice = FsRunNearest(FsNamed(("Hsb_HSB_TO_RGB" + pm + ".pso").c_str(), ShaderTarget::D3D9),
                                 {{&lifted, Width, Height}}, Width, Height, k, input);
        }
        EXPECT_LE(FsLargestDifference(twice, want), 4) << "Direct3D 9 " << pm << " hue " << c.Hue;
    }
}

namespace {

FsPixels FsPremultiplied(const FsPixels& pixels) {
    FsPixels out;
    for (uint32_t v : pixels) {
        const uint32_t a = v >> 24;
        uint32_t p = v & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) p |= (((v >> shift) & 0xFF) * a / 255) << shift;
        out.push_back(p);
    }
    return out;
}

// The largest difference measured for each blend type (0-16), straight and
// premultiplied alike; the formulas with a division or a power carry the
// CPU body's integer steps furthest.
const int FS_BLEND_TOLERANCE[GRAPH_BLEND_PREMULTIPLIED_OFFSET] = {1, 0, 2, 1, 1, 2, 2, 2, 2, 1, 1, 2, 2, 2, 1, 1, 1};

}  // namespace

TEST_F(FilterShaderColorOracleTest, EveryBlendProgramMatchesTheSoftwareBlend) {
    // Source and blend change form together: the premultiplied programs expect both inputs
    // multiplied by their alpha.
    const FsPixels premultipliedBlend = FsPremultiplied(Blend);
    for (int pm = 0; pm < 2; ++pm) {
        const FsPixels& source = pm ? Premultiplied : Source;
        const FsPixels& blend = pm ? premultipliedBlend : Blend;
        const int sourceGraph = MakeGraph(source), blendGraph = MakeGraph(blend);
        for (int type = 0; type < GRAPH_BLEND_PREMULTIPLIED_OFFSET; ++type) {
            // This type needs four selectors, which the call below does not pass, and its programs
            // have names of their own. SelectProgramsCopyTheChannelsTheyName covers it.
            if (type == GRAPH_BLEND_RGBA_MIX) continue;
            for (int ratio : {255, 128}) {
                const int dest = MakeGraph(FsPixels(Source.size(), 0));
                ASSERT_EQ(FsBlendAt(sourceGraph, blendGraph, dest, ratio, type + pm * GRAPH_BLEND_PREMULTIPLIED_OFFSET),
                          0);
                FILTER_CONSTANTS k{};
                // The constants do not depend on the form: straight and premultiplied differ in
                // the program's name and in the CPU type's offset.
                Filter_PackBlend(GRAPHICS_API_D3D11, float(ratio) / 255.0f, &k);
                const std::string name =
                    std::string("BasBF_") + GRAPH_BLEND_TYPE_NAMES[type] + (pm ? "_PMA" : "") + ".pso";
                const int largest = FsLargestDifference(FsRun(FsNamed(name.c_str()), source, blend, &k), ReadGraph(dest));
                // Indexed by the straight type, so both forms and both ratios are held to the same
                // limit.
                EXPECT_LE(largest, FS_BLEND_TOLERANCE[type]) << name << " ratio " << ratio;
            }
        }
    }
}

// The general per-channel select in both constant layouts, and the named
// ones, against the CPU body (selectors as the pass adjusted them).
TEST_F(FilterShaderColorOracleTest, SelectProgramsCopyTheChannelsTheyName) {
    const int source = MakeGraph(Source), blend = MakeGraph(Blend);
    // 0-3 name the source's red, green, blue and alpha, 4-7 the blend's. So red comes from the
    // blend's green, green from the source's red, blue from the blend's alpha and alpha from the
    // source's blue.
    const int32_t general[4] = {5, 0, 7, 2};
    const int dest = MakeGraph(FsPixels(Source.size(), 0));
    ASSERT_EQ(FsBlend(source, blend, dest, GRAPH_BLEND_RGBA_MIX, general[0], general[1], general[2], general[3]), 0);
    const FsPixels want = ReadGraph(dest);
    for (const auto& [api, target] : {std::pair{GRAPHICS_API_D3D11, ShaderTarget::D3D11},
                                      std::pair{GRAPHICS_API_D3D9, ShaderTarget::D3D9}}) {
        FILTER_CONSTANTS k{};
        // Ratio 1.0 matches the 255 that FsBlend uses. The selectors are the same for both layouts
        // and just their packing differs, so both runs are compared with one CPU result, exactly.
        Filter_PackRgbaMix(api, 1.0f, general, &k);
        EXPECT_EQ(FsRun(FsNamed("RGBAMix_Base.pso", target), Source, Blend, &k), want) << api;
    }
    // Grey from green with the blend's blue as alpha: (1, 1, 1, 6).
    const int named = MakeGraph(FsPixels(Source.size(), 0));
    ASSERT_EQ(FsBlend(source, blend, named, GRAPH_BLEND_RGBA_MIX, 1, 1, 1, 6), 0);
    // Run without constants, as this select is fixed in the program.
    EXPECT_EQ(FsRun(FsNamed("RGBAMix_SGSGSGBB.pso"), Source, Blend), ReadGraph(named));
}

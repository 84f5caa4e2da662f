// Graph filters and blends in software: every body against a slow reference
// written from its definition on random small graphs, the worked values of
// each filter, the dispatcher's clipping and refusals, and the in-place
// down-scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "GraphFilterReference.h"
#include "TvBaseImage.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "TvGraphFilter.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvMemImg.h"
#include "TvSystem.h"

using namespace Tovix;
namespace ref = GraphFilterReference;

namespace {

using GraphFilterPixels = std::vector<uint32_t>;

// A blend through the one dispatcher, with its variable parameters.
int GraphFilterBlend(int source, int blendGraph, int dest, int ratio, int type, ...) {
    // The rectangle is the whole source graph, read from the source and not from the blend graph
    // or the destination. Filter_Dispatch receives the variable parameters as an open va_list, so
    // it has to return before va_end.
    int width = 0, height = 0;
    Graphics_QueryGraphSize(source, &width, &height);
    va_list args;
    va_start(args, type);
    const int result =
        Filter_Dispatch(1, source, blendGraph, dest, ratio, type, 0, 0, width, height, 0, 0, 0, 0, 0, 0, 0, 0, args);
    va_end(args);
    return result;
}

}  // namespace

// Each test runs against a software renderer started in SetUp and stopped in TearDown. Tests make
// their graphs with MakeGraph, which records the handles for deletion, and read the results back
// with ReadGraph as packed 32-bit pixels in row order.
class GraphFilterTest : public ::testing::Test {
protected:
    static constexpr int ScreenW = 64, ScreenH = 48;

    // The hardware flag, screen mode and image defaults are set before Graphics_StartUp, so the
    // renderer comes up already in software with a 64 x 48 screen of 32 bits. The back screen is
    // selected last, once there is a started renderer to select it on.
    void SetUp() override {
        BaseImageSystem_Initialize();
        Graphics_SetHardwareRenderingFlag(0);
        Graphics_SetScreenMode(ScreenW, ScreenH, 32, 0);
        MemImg_SetDefaultKind(1);
        MemImg_SetBlendMode(MEMIMG_BLEND_NONE, 0);
        ASSERT_EQ(Graphics_StartUp(), 0);
        LibraryState.Initialised = 1;
        ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    }

    // The graphs go first, while the graphics system that owns their handles is still running. The
    // rest puts global state back, since the library's globals outlive the fixture and the next
    // test would otherwise inherit the screen size, the default image kind and the software flag.
    void TearDown() override {
        for (int graph : graphs) Graphics_DeleteGraphHandle(graph);
        Graphics_ShutDown();
        LibraryState.Initialised = 0;
        SCREEN_SETTINGS& screen = GraphicsState.Screen;
        screen.Width = screen.Height = screen.RequestedWidth = screen.RequestedHeight = 0;
        screen.ColorBits = 0;
        Math_SetProjectionScreenSize(0, 0);
        MemImg_SetDefaultKind(0);
        Graphics_SetHardwareRenderingFlag(1);
    }

    // A graph with alpha holding the pixels.
    int MakeGraph(const GraphFilterPixels& pixels, int width, int height) {
        // Copies the pixels into a temporary image and turns that into a graph. The function
        // returns a value, so it can only use EXPECT: a failure is reported but the test goes on
        // with the handle it got. The image is released here once the graph exists.
        BASEIMAGE image{};
        EXPECT_EQ(BaseImage_CreateArgb8(width, height, &image), 0);
        // Rows are copied one at a time because the image's pitch may be larger than width * 4.
        // One copy of the whole block would then shift each row after the first.
        for (int y = 0; y < height; ++y)
            std::memcpy(static_cast<uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch, &pixels[size_t(y * width)],
                        size_t(width) * 4);
        const int graph = Graphics_Image_GraphFromBaseImage(&image, nullptr, 1, 0);
        BaseImage_Release(&image);
        EXPECT_GE(graph, 0);
        graphs.push_back(graph);
        return graph;
    }

    // Returns the pixels row by row without the padding of the pitch. When the graph can't be read
    // the vector is empty, so a comparison with the expected pixels fails instead of passing on
    // stale data.
    static GraphFilterPixels ReadGraph(int graph) {
        BASEIMAGE image{};
        GraphFilterPixels out;
        if (Filter_ReadGraphImage(graph, &image, nullptr) != 0) return out;
        for (int y = 0; y < image.Height; ++y) {
            const auto* row = static_cast<const uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch;
            for (int x = 0; x < image.Width; ++x) {
                uint32_t v;
                // memcpy reads the four bytes as one value without needing the row pointer to be
                // aligned for, or typed as, uint32_t.
                std::memcpy(&v, row + 4 * x, 4);
                out.push_back(v);
            }
        }
        BaseImage_Release(&image);
        return out;
    }

    // Random pixels with many greys, extremes and equal channels, which
    // take the filters' special branches.
    static GraphFilterPixels RandomPixels(std::mt19937& random, int count) {
        GraphFilterPixels out(static_cast<size_t>(count));
        // Kinds 3 to 5 fall to the default, so about half the pixels stay fully random. A pixel's
        // channels are ordered blue, green, red, alpha: kind 0 makes a grey of random alpha, kind
        // 1 draws all four from the extremes, and kind 2 makes red equal to blue.
        std::uniform_int_distribution<int> byte(0, 255), kind(0, 5);
        const int extremes[] = {0, 1, 127, 128, 254, 255};
        for (uint32_t& v : out) {
            ref::Pixel p{byte(random), byte(random), byte(random), byte(random)};
            switch (kind(random)) {
                case 0: p[1] = p[2] = p[0]; break;
                case 1:
                    for (int& c : p) c = extremes[size_t(byte(random) % 6)];
                    break;
                case 2: p[2] = p[0]; break;
                default: break;
            }
            v = ref::Join(p);
        }
        return out;
    }

    // Failure messages show pixels as eight hex digits, so a wrong channel can be read off
    // directly, which a decimal number would hide.
    static std::string Hex(uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof text, "%08x", v);
        return text;
    }

    // Runs the filter on a graph of the pixels and compares each pixel with
    // the reference of the original pixel.
    void ExpectPerPixel(const GraphFilterPixels& pixels, int width, int height,
                        const std::function<int(int graph)>& run,
                        const std::function<ref::Pixel(const ref::Pixel&)>& expected, const std::string& what) {
        // The graph is read back before the filter runs. If the pixels were already changed by
        // making or reading the graph, the test stops here and the difference is not blamed on the
        // filter.
        const int graph = MakeGraph(pixels, width, height);
        ASSERT_EQ(ReadGraph(graph), pixels) << "the graph keeps its pixels";
        ASSERT_EQ(run(graph), 0) << what;
        const GraphFilterPixels out = ReadGraph(graph);
        ASSERT_EQ(out.size(), pixels.size());
        // The expected value comes from the saved input, not from the graph, which the filter has
        // overwritten in place. A fatal assertion stops at the first wrong pixel but returns only
        // from this helper, so callers that loop must check HasFatalFailure themselves.
        for (size_t i = 0; i < pixels.size(); ++i) {
            const uint32_t want = ref::Join(expected(ref::Split(pixels[i])));
            ASSERT_EQ(Hex(out[i]), Hex(want)) << what << " at pixel " << i << " from " << Hex(pixels[i]);
        }
    }

    // Handles made by MakeGraph, deleted in TearDown. Tests never delete a graph themselves, even
    // those that make hundreds in a loop.
    std::vector<int> graphs;
};

// First builds a list that pairs each filter call with the reference function for the same
// parameters, then runs every pair on its own 253 random pixels. One seeded generator feeds all
// the cases, so inserting a case changes the pixels of those after it.
TEST_F(GraphFilterTest, ColourFiltersMatchTheReferenceOnRandomGraphs) {
    std::mt19937 random(17);
    constexpr int W = 23, H = 11;
    // The two functions must be given the same parameters. The lambdas capture by copy because
    // they run after the loops that built them have ended and their loop variables are gone.
    struct Case {
        std::string name;
        std::function<int(int)> run;
        std::function<ref::Pixel(const ref::Pixel&)> expected;
    };
    std::vector<Case> cases;
    for (int cb : {0, -255, 100, 255}) {
        for (int cr : {0, 255, -90}) {
            cases.push_back({"mono " + std::to_string(cb) + "," + std::to_string(cr),
                             [=](int g) { return Filter_Apply(g, FILTER_MONO, cb, cr); },
                             [=](const ref::Pixel& p) { return ref::Mono(p, cb, cr); }});
        }
    }
    // The second round repeats the filters below in their premultiplied form, which is the plain
    // filter number plus a fixed offset. The reference takes the same choice as its last argument.
    for (int pm = 0; pm < 2; ++pm) {
        const int offset = pm ? FILTER_PREMULTIPLIED_OFFSET : 0;
        // Besides ordinary ranges these hold equal ends (100, 100), reversed ends (200, 30) and
        // ends outside 0 to 255 (-5, 300), where a division by the range or a missing clamp would
        // show.
        const std::pair<int, int> scales[] = {{0, 255}, {100, 100}, {30, 200}, {200, 30}, {-5, 300}, {255, 255}};
        for (const auto& scale : scales) {
            const int lo = scale.first, hi = scale.second;
            cases.push_back({"bright scale " + std::to_string(lo) + ".." + std::to_string(hi) + " pm " + std::to_string(pm),
                             [=](int g) { return Filter_Apply(g, FILTER_BRIGHT_SCALE + offset, lo, hi); },
                             [=](const ref::Pixel& p) { return ref::BrightScale(p, lo, hi, pm); }});
        }
        for (int hueType : {0, 1, 2}) {
            // Hues below 0 and at or beyond a full turn check the wrapping: -170, 360 and 719 must
            // land where the reference puts them for each of the three hue types.
            for (int hue : {0, 45, -170, 200, 360, 719}) {
                // Saturation and brightness pairs at both ends of their range, with mixed signs,
                // plus a brightness of 600 that lies far outside it.
                const std::pair<int, int> looks[] = {{0, 0}, {-255, 40}, {255, -100}, {90, 255}, {-30, -255}, {0, 600}};
                for (const auto& look : looks) {
                    const int sat = look.first, bright = look.second;
                    cases.push_back({"hsb " + std::to_string(hueType) + "/" + std::to_string(hue) + "/" +
                                         std::to_string(sat) + "/" + std::to_string(bright) + " pm " + std::to_string(pm),
                                     [=](int g) { return Filter_Apply(g, FILTER_HSB + offset, hueType, hue, sat, bright); },
                                     [=](const ref::Pixel& p) { return ref::Hsb(p, hueType, hue, sat, bright, pm); }});
                }
            }
        }
        cases.push_back({"invert pm " + std::to_string(pm), [=](int g) { return Filter_Apply(g, FILTER_INVERT + offset); },
                         [=](const ref::Pixel& p) { return ref::Invert(p, pm); }});
        // The fields are input minimum, input maximum, gamma, output minimum and output maximum.
        // The rows include an empty input range (100, 100), reversed input and output (200 to 50,
        // 255 to 0), a gamma of 0 and limits outside a byte.
        const std::array<int, 5> levels[] = {{0, 255, 100, 0, 255}, {30, 200, 50, 10, 240}, {100, 100, 100, 0, 255},
                                             {200, 50, 300, 255, 0}, {0, 255, 0, 0, 255}, {-20, 400, 100, -4, 999}};
        // The row is a reference here, but the by-copy capture stores the whole array in each
        // lambda, so the cases don't depend on the table that ends with this round.
        for (const auto& level : levels) {
            cases.push_back({"level " + std::to_string(level[0]) + "," + std::to_string(level[1]) + "," +
                                 std::to_string(level[2]) + " pm " + std::to_string(pm),
                             [=](int g) {
                                 return Filter_Apply(g, FILTER_LEVEL + offset, level[0], level[1], level[2], level[3],
                                                     level[4]);
                             },
                             [=](const ref::Pixel& p) {
                                 return ref::Level(p, level[0], level[1], level[2], level[3], level[4], pm);
                             }});
        }
        // Thresholds 0 and 256 are the two ends at which the whole picture goes one way: at 0 even
        // black takes the high colour, at 256 even white takes the low one.
        for (int threshold : {0, 100, 256}) {
            // The filter gets colour codes with the alphas 77 and 200 as separate arguments. The
            // reference builds its colours from the same components, and has to premultiply them
            // itself when the premultiplied form is tested.
            const uint32_t low = ColorCode_FromRgb(10, 200, 30), high = ColorCode_FromRgb(250, 5, 99);
            cases.push_back({"two colour " + std::to_string(threshold) + " pm " + std::to_string(pm),
                             [=](int g) { return Filter_Apply(g, FILTER_TWO_COLOR + offset, threshold, low, 77, high, 200); },
                             [=](const ref::Pixel& p) {
                                 return ref::TwoColor(p, threshold, ref::ColorOf(10, 200, 30, 77, pm),
                                                      ref::ColorOf(250, 5, 99, 200, pm), pm);
                             }});
        }
    }
    // These two convert between the alpha forms, so they have no premultiplied variant and stand
    // outside the loop.
    cases.push_back({"premultiply", [](int g) { return Filter_Apply(g, FILTER_PREMULTIPLY_ALPHA); },
                     [](const ref::Pixel& p) { return ref::PremultiplyAlpha(p); }});
    cases.push_back({"straight alpha", [](int g) { return Filter_Apply(g, FILTER_INTERP_ALPHA); },
                     [](const ref::Pixel& p) { return ref::InterpAlpha(p); }});

    for (const Case& c : cases) {
        const GraphFilterPixels pixels = RandomPixels(random, W * H);
        ExpectPerPixel(pixels, W, H, c.run, c.expected, c.name);
        // The assertions inside ExpectPerPixel leave only that helper. Without this check the loop
        // would go on through the remaining cases after the first failure.
        if (HasFatalFailure()) return;
    }
}

// Both graphs start from equal pixels, and one takes the typed call while the other takes the
// variable one. The blur runs on the result of the colour filter, so its comparison means
// something only if the first one held.
TEST_F(GraphFilterTest, TypedFormsFilterAsTheVariableCall) {
    std::mt19937 random(5);
    const GraphFilterPixels pixels = RandomPixels(random, 30 * 20);
    const int a = MakeGraph(pixels, 30, 20), b = MakeGraph(pixels, 30, 20);
    ASSERT_EQ(Filter_ApplyHsb(a, 0, -40, 120, -60), 0);
    ASSERT_EQ(Filter_Apply(b, FILTER_HSB, 0, -40, 120, -60), 0);
    EXPECT_EQ(ReadGraph(a), ReadGraph(b));
    ASSERT_EQ(Filter_ApplyGauss(a, 16, 700), 0);
    ASSERT_EQ(Filter_Apply(b, FILTER_GAUSS, 16, 700), 0);
    EXPECT_EQ(ReadGraph(a), ReadGraph(b));
}

TEST_F(GraphFilterTest, ReplacementAndBrightClipWorkOnExactValues) {
    // One pixel differs from the match by a single step in blue, another by a single step in
    // alpha. Both must survive, which shows that all four channels are compared and that there is
    // no tolerance.
    const uint32_t match = 0x80102030, near = 0x80102031, other = 0x7f102030;
    const int graph = MakeGraph({match, near, other, match}, 4, 1);
    // The parameters are red, green, blue and alpha to find, then the same four to write: 1, 2, 3,
    // 4 becomes 0x04010203. Both matching pixels change, not just the first.
    ASSERT_EQ(Filter_Apply(graph, FILTER_REPLACEMENT, 0x10, 0x20, 0x30, 0x80, 1, 2, 3, 4), 0);
    EXPECT_EQ(ReadGraph(graph), (GraphFilterPixels{0x04010203, near, other, 0x04010203}));
    // Premultiplied: the match is on the straight colour, the target
    // premultiplied by its own alpha.
    const uint32_t straightMatch = ref::Join({200, 100, 50, 128});
    const ref::Pixel premultiplied{ref::Premultiply(200, 128), ref::Premultiply(100, 128), ref::Premultiply(50, 128), 128};
    const int pm = MakeGraph({ref::Join(premultiplied), straightMatch}, 2, 1);
    // Premultiplying and dividing back can lose a step, so the colour to find is computed by the
    // same round trip instead of being taken as 200, 100, 50.
    const ref::Pixel straight{ref::Unpremultiply(premultiplied[0], 128), ref::Unpremultiply(premultiplied[1], 128),
                              ref::Unpremultiply(premultiplied[2], 128), 128};
    // A ref::Pixel starts with blue while the filter's parameters start with red, hence the
    // reversed indices. The second pixel holds the straight colour as if it were premultiplied;
    // divided by its alpha it is a different colour and has to stay.
    ASSERT_EQ(Filter_Apply(pm, FILTER_REPLACEMENT + FILTER_PREMULTIPLIED_OFFSET, straight[2], straight[1], straight[0],
                           128, 200, 100, 50, 128),
              0);
    const uint32_t target = ref::Join({ref::Premultiply(50, 128), ref::Premultiply(100, 128), ref::Premultiply(200, 128), 128});
    EXPECT_EQ(ReadGraph(pm), (GraphFilterPixels{target, straightMatch}));

    // Bright clip "less" without fill in place: dark pixels keep their
    // value, the others are copied onto themselves; with fill the dark ones
    // take the fill colour.
    const uint32_t dark = 0xff101010, light = 0xffc0c0c0;
    // The greys are 16 and 192, on either side of the threshold 100 used below. The same graph
    // goes through all the calls, so each one starts from the result of the one before.
    const int clip = MakeGraph({dark, light, dark}, 3, 1);
    ASSERT_EQ(Filter_Apply(clip, FILTER_BRIGHT_CLIP, FILTER_COMPARE_LESS, 100, 0), 0);
    EXPECT_EQ(ReadGraph(clip), (GraphFilterPixels{dark, light, dark}));
    // The fill alpha 40 is 0x28, so the two dark pixels become 0x28010203. They are still far
    // below 100, which is why the "greater" call that follows changes the light pixel alone.
    ASSERT_EQ(Filter_Apply(clip, FILTER_BRIGHT_CLIP, FILTER_COMPARE_LESS, 100, 1, ColorCode_FromRgb(1, 2, 3), 40), 0);
    EXPECT_EQ(ReadGraph(clip), (GraphFilterPixels{0x28010203, light, 0x28010203}));
    ASSERT_EQ(Filter_Apply(clip, FILTER_BRIGHT_CLIP, FILTER_COMPARE_GREATER, 100, 1, ColorCode_FromRgb(9, 9, 9), 255), 0);
    EXPECT_EQ(ReadGraph(clip), (GraphFilterPixels{0x28010203, 0xff090909, 0x28010203}));
    EXPECT_EQ(Filter_Apply(clip, FILTER_BRIGHT_CLIP, 3, 100, 0), -1) << "comparison other than less or greater";
}

// Fixed results for single pixels, to pin the rounding independently of the reference functions.
// The two rows that do call the reference state an equivalence: an absolute hue of 360 acts as 0,
// and the empty brightness range 100..100 acts as 100..101.
TEST_F(GraphFilterTest, WorkedValues) {
    struct Case {
        const char* what;
        uint32_t in;
        std::function<int(int)> run;
        uint32_t out;
    };
    // Several rows show that full scale loses a step: white comes out as 0xfe in mono, level and
    // premultiply. Saturation -255 turns red 200, green 50, blue 20 into 110 (0x6e), the midpoint
    // of the largest and smallest channel, (200 + 20) / 2, and not a weighted luma.
    const Case cases[] = {
        {"mono of white", 0xffffffff, [](int g) { return Filter_Apply(g, FILTER_MONO, 0, 0); }, 0xfffefefe},
        {"hsb keeps mid grey", 0xff808080, [](int g) { return Filter_Apply(g, FILTER_HSB, 0, 0, 0, 0); }, 0xff808080},
        {"hsb red by lightness", 0xffff0000, [](int g) { return Filter_Apply(g, FILTER_HSB, 0, 0, 0, 0); }, 0xfffd0000},
        {"hsb absolute 360 as 0", 0xff20a040, [](int g) { return Filter_Apply(g, FILTER_HSB, 1, 360, 0, 0); },
         ref::Join(ref::Hsb(ref::Split(0xff20a040), 1, 0, 0, 0, false))},
        {"saturation -255 greys", 0xffc83214, [](int g) { return Filter_Apply(g, FILTER_HSB, 0, 0, -255, 0); },
         0xff6e6e6e},
        {"level 128", 0xff808080, [](int g) { return Filter_Apply(g, FILTER_LEVEL, 0, 255, 100, 0, 255); }, 0xff7f7f7f},
        {"level 255", 0xffffffff, [](int g) { return Filter_Apply(g, FILTER_LEVEL, 0, 255, 100, 0, 255); }, 0xfffefefe},
        {"premultiply white", 0xffffffff, [](int g) { return Filter_Apply(g, FILTER_PREMULTIPLY_ALPHA); }, 0xfffefefe},
        {"straight of alpha 0", 0x00405060, [](int g) { return Filter_Apply(g, FILTER_INTERP_ALPHA); }, 0x00000000},
        {"two colour threshold 0 high", 0xff000000,
         [](int g) { return Filter_Apply(g, FILTER_TWO_COLOR, 0, 0, 0, ColorCode_FromRgb(255, 255, 255), 255); },
         0xffffffff},
        {"two colour threshold 256 low", 0xffffffff,
         [](int g) { return Filter_Apply(g, FILTER_TWO_COLOR, 256, ColorCode_FromRgb(1, 2, 3), 9, 0, 0); }, 0x09010203},
        {"brightness scale 100..100", 0xff656565, [](int g) { return Filter_Apply(g, FILTER_BRIGHT_SCALE, 100, 100); },
         ref::Join(ref::BrightScale(ref::Split(0xff656565), 100, 101, false))},
    };
    for (const Case& c : cases) {
        const int graph = MakeGraph({c.in}, 1, 1);
        ASSERT_EQ(c.run(graph), 0) << c.what;
        EXPECT_EQ(Hex(ReadGraph(graph)[0]), Hex(c.out)) << c.what;
    }
}

TEST_F(GraphFilterTest, GradientMapTakesTheColourAtTheLuma) {
    // A gradient two pixels wide: dark inputs pick the left one and light inputs the right one.
    const int gradient = MakeGraph({0xff0000ff, 0x80ff0000}, 2, 1);
    const uint32_t dark = 0xff101010, light = 0x40f0f0f0;
    // The inputs have luma 16 and 240. The second has alpha 0x40 and comes out as 0x80ff0000, so
    // the alpha is taken from the gradient as well and the input's own is dropped.
    const int graph = MakeGraph({dark, light}, 2, 1);
    ASSERT_EQ(Filter_Apply(graph, FILTER_GRADIENT_MAP, gradient, 0), 0);
    EXPECT_EQ(ReadGraph(graph), (GraphFilterPixels{0xff0000ff, 0x80ff0000}));
    // A fresh graph is needed because the first call replaced the dark and light pixels. With the
    // last parameter at 1 the gradient is read from the other end, which swaps the two results.
    const int reversed = MakeGraph({dark, light}, 2, 1);
    ASSERT_EQ(Filter_Apply(reversed, FILTER_GRADIENT_MAP, gradient, 1), 0);
    EXPECT_EQ(ReadGraph(reversed), (GraphFilterPixels{0x80ff0000, 0xff0000ff}));
    EXPECT_EQ(Filter_Apply(reversed, FILTER_GRADIENT_MAP, -1, 0), -1) << "a gradient graph that does not resolve";
}

// Runs each combination of width, strength and size on new random pixels. Widths 0, 9, 17 and 100
// are not among the regular 8, 16 and 32, and must be brought to a usable one in the same way as
// in the reference.
TEST_F(GraphFilterTest, GaussianBlurMatchesTheReference) {
    std::mt19937 random(8);
    for (int width : {0, 8, 9, 16, 17, 32, 100}) {
        for (int strength : {0, 10, 100, 250, 800, 1600}) {
            // The 1 x 9 and 70 x 3 graphs are narrower or lower than the blur reaches, so nearly
            // every sample there runs past an edge.
            const std::pair<int, int> sizes[] = {{37, 29}, {1, 9}, {70, 3}};
            for (auto [w, h] : sizes) {
                const GraphFilterPixels pixels = RandomPixels(random, w * h);
                const int graph = MakeGraph(pixels, w, h);
                ASSERT_EQ(Filter_Apply(graph, FILTER_GAUSS, width, strength), 0);
                // The filter takes its strength in hundredths as an integer, the reference as a
                // float: 250 is 2.5. EXPECT lets the remaining combinations run after a mismatch.
                EXPECT_EQ(ReadGraph(graph), ref::Gauss(pixels, w, h, width, float(strength) / 100.0f))
                    << "width " << width << " strength " << strength << " size " << w << "x" << h;
            }
        }
    }
}

TEST_F(GraphFilterTest, GaussianUniformAreaLosesOneStepAPassAndTinyStrengthsCopy) {
    // With every pixel equal, a blur would ideally change nothing, so any difference is pure
    // rounding. It affects all four channels, alpha included.
    const int graph = MakeGraph(GraphFilterPixels(16 * 16, 0xffffffff), 16, 16);
    ASSERT_EQ(Filter_Apply(graph, FILTER_GAUSS, 8, 100), 0);
    EXPECT_EQ(ReadGraph(graph)[5 * 16 + 5], 0xfdfdfdfdu) << "255 becomes 254 after one pass, 253 after both";
    const int copy = MakeGraph({0x12345678, 0x9abcdef0}, 2, 1);
    // At strength 0 the pixels come back exactly, without the step that a real pass loses.
    ASSERT_EQ(Filter_Apply(copy, FILTER_GAUSS, 8, 0), 0);
    EXPECT_EQ(ReadGraph(copy), (GraphFilterPixels{0x12345678, 0x9abcdef0}));
}

TEST_F(GraphFilterTest, GaussianWeightsAreReusedWithinTheTolerance) {
    const int graph = MakeGraph(GraphFilterPixels(4, 0xff000000), 2, 2);
    ASSERT_EQ(Filter_Apply(graph, FILTER_GAUSS, 8, 100), 0);
    // The four weights are copied out because Filter_GaussWeights points at the library's own
    // table, which the later calls may rewrite.
    const std::vector<float> first(Filter_GaussWeights(), Filter_GaussWeights() + 4);
    // 1.0001: within 0.0002 of 1.0, so the table stays as it was.
    FILTER_PARAMS params{};
    // The parameters are filled in by hand because the variable call takes whole hundredths and
    // cannot express a strength of 1.0001.
    params.GaussPixelWidth = 8;
    params.GaussStrength = 1.0001f;
    // The fields follow the arguments of Filter_Dispatch: 0 for a filter where a blend has 1, the
    // source, -1 for no blend graph, the source again as destination, a ratio that is not used
    // here, the type, then the rectangle 0, 0 to 2, 2.
    const FILTER_CALL call{0, graph, -1, graph, 0, FILTER_GAUSS, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(Filter_DispatchUnpacked(&call, &params), 0);
    // The comparison is exact, so a table computed again for 1.0001 would be noticed even though
    // its weights are almost the same. The strength of 1.5 below lies outside the tolerance and
    // must produce new weights.
    EXPECT_EQ(std::vector<float>(Filter_GaussWeights(), Filter_GaussWeights() + 4), first);
    params.GaussStrength = 1.5f;
    ASSERT_EQ(Filter_DispatchUnpacked(&call, &params), 0);
    EXPECT_NE(std::vector<float>(Filter_GaussWeights(), Filter_GaussWeights() + 4), first);
}

TEST_F(GraphFilterTest, DownScaleAveragesBlocksAndClearsInPlace) {
    // 5 x 5 by 2 into another graph: 2 x 2, the last row and column unused.
    GraphFilterPixels pixels(25);
    // All four bytes of pixel i hold i * 9. The largest is 24 * 9 = 216, which fits a byte, so the
    // multiplication never carries from one channel into the next.
    for (int i = 0; i < 25; ++i) pixels[size_t(i)] = 0x01010101u * uint32_t(i * 9);
    const int source = MakeGraph(pixels, 5, 5);
    const int dest = MakeGraph(GraphFilterPixels(9, 0xdeadbeef), 3, 3);
    ASSERT_EQ(Filter_ApplyBlt(source, dest, FILTER_DOWN_SCALE, 2), 0);
    // Expected value of one block: the sum of its four pixels shifted right by 2, which rounds
    // down. Block (0, 0) covers pixels 0, 1, 5 and 6, so 0 + 9 + 45 + 54 = 108 gives 27.
    const auto average = [&](int x, int y) {
        int sum = 0;
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) sum += int(pixels[size_t((2 * y + dy) * 5 + 2 * x + dx)] & 255);
        return 0x01010101u * uint32_t(sum >> 2);
    };
    // The destination is larger than the 2 x 2 result. Its other pixels keep 0xdeadbeef, so the
    // clearing belongs to the in-place form and is not done on a separate destination.
    EXPECT_EQ(ReadGraph(dest), (GraphFilterPixels{average(0, 0), average(1, 0), 0xdeadbeef, average(0, 1),
                                                  average(1, 1), 0xdeadbeef, 0xdeadbeef, 0xdeadbeef, 0xdeadbeef}));
    // 0, 1, 1, 1 gives 0.
    const int block = MakeGraph({0, 0x01010101, 0x01010101, 0x01010101}, 2, 2);
    const int one = MakeGraph({0xdeadbeef}, 1, 1);
    // A scale of 1 still halves, as four pixels go into one. Their sum is 3 and 3 >> 2 is 0, where
    // rounding to the nearest would give 1.
    ASSERT_EQ(Filter_ApplyBlt(block, one, FILTER_DOWN_SCALE, 1), 0);
    EXPECT_EQ(ReadGraph(one)[0], 0u);

    // In place by 2 on 8 x 8: the reduced 4 x 4 at (0, 0), transparent
    // black elsewhere.
    GraphFilterPixels big(64, 0xff204060);
    // The average of four equal pixels is that pixel, without loss, so this part checks only where
    // the result is placed and what is cleared around it.
    const int graph = MakeGraph(big, 8, 8);
    ASSERT_EQ(Filter_Apply(graph, FILTER_DOWN_SCALE, 2), 0);
    const GraphFilterPixels out = ReadGraph(graph);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(out[size_t(y * 8 + x)], x < 4 && y < 4 ? 0xff204060u : 0u) << x << "," << y;
}

TEST_F(GraphFilterTest, DownScaleDivisorsAndSmallRectangles) {
    // The divisor is rounded up to 2, 4 or 8: anything up to 2 gives 2, 3 and 4 give 4, and from 5
    // on it stays at 8. Negative and huge values therefore can't produce an invalid block size.
    EXPECT_EQ(Filter_DownScaleDivisor(-3), 2);
    EXPECT_EQ(Filter_DownScaleDivisor(2), 2);
    EXPECT_EQ(Filter_DownScaleDivisor(3), 4);
    EXPECT_EQ(Filter_DownScaleDivisor(4), 4);
    EXPECT_EQ(Filter_DownScaleDivisor(5), 8);
    EXPECT_EQ(Filter_DownScaleDivisor(100), 8);
    // Smaller than one block: nothing written, not even the in-place clear.
    const int graph = MakeGraph({0xff112233, 0xff445566, 0xff778899}, 3, 1);
    // One row is less than a 2 x 2 block. The call still counts as a success, so the return value
    // alone doesn't tell whether anything was written.
    EXPECT_EQ(Filter_Apply(graph, FILTER_DOWN_SCALE, 2), 0);
    EXPECT_EQ(ReadGraph(graph), (GraphFilterPixels{0xff112233, 0xff445566, 0xff778899}));
}

// Runs every blend type below the type count, premultiplied ones included, on separate random
// source and blend graphs. A newly added type is picked up by the loop and needs a matching branch
// in ref::Blend.
TEST_F(GraphFilterTest, BlendsMatchTheReferenceOnRandomGraphs) {
    std::mt19937 random(33);
    constexpr int W = 19, H = 7;
    for (int type = 0; type < GRAPH_BLEND_TYPE_COUNT; ++type) {
        // The per-channel select reads four more parameters, which this call doesn't pass, and
        // reading absent variable arguments is undefined. It is tested with its selectors in
        // BlendWorkedValues.
        if (type == GRAPH_BLEND_RGBA_MIX || type == GRAPH_BLEND_RGBA_MIX + GRAPH_BLEND_PREMULTIPLIED_OFFSET) continue;
        // Ratios 300 and -4 lie outside 0 to 255 and go to the reference unchanged, so both sides
        // have to treat them alike. 0, 1, 254 and 255 cover the rounding at the ends.
        for (int ratio : {0, 1, 100, 254, 255, 300, -4}) {
            const GraphFilterPixels source = RandomPixels(random, W * H), blend = RandomPixels(random, W * H);
            const int s = MakeGraph(source, W, H), b = MakeGraph(blend, W, H);
            // The destination starts with a conspicuous colour, so a pixel that the blend skips
            // shows up as a mismatch.
            const int d = MakeGraph(GraphFilterPixels(W * H, 0xdeadbeef), W, H);
            ASSERT_EQ(GraphFilterBlend(s, b, d, ratio, type), 0) << type;
            const GraphFilterPixels out = ReadGraph(d);
            for (size_t i = 0; i < source.size(); ++i) {
                const uint32_t want = ref::Join(ref::Blend(type, ref::Split(source[i]), ref::Split(blend[i]), ratio));
                ASSERT_EQ(Hex(out[i]), Hex(want)) << "type " << type << " ratio " << ratio << " source "
                                                  << Hex(source[i]) << " blend " << Hex(blend[i]);
            }
        }
    }
}

TEST_F(GraphFilterTest, BlendWorkedValues) {
    // Blends two single pixels into a third graph and returns the result. The destination starts
    // at 0, which some of the expected results also are; for those the return code is the sign
    // that the blend ran.
    const auto blendOne = [&](int type, uint32_t s, uint32_t b, int ratio) {
        const int sg = MakeGraph({s}, 1, 1), bg = MakeGraph({b}, 1, 1), dg = MakeGraph({0}, 1, 1);
        EXPECT_EQ(GraphFilterBlend(sg, bg, dg, ratio, type), 0);
        return ReadGraph(dg)[0];
    };
    // Full ratio and full blend alpha still give 254 for white over black, while the alpha stays
    // at 255. The reverse case below reaches 0 exactly, so the loss is only downwards.
    EXPECT_EQ(blendOne(GRAPH_BLEND_NORMAL, 0xff000000, 0xffffffff, 255), 0xfffefefeu);
    EXPECT_EQ(blendOne(GRAPH_BLEND_NORMAL, 0xffffffff, 0xff000000, 255), 0xff000000u);
    EXPECT_EQ(blendOne(GRAPH_BLEND_NORMAL, 0x80102030, 0x00ffffff, 255), 0x80102030u) << "blend alpha 0";
    EXPECT_EQ(blendOne(GRAPH_BLEND_MULTIPLE, 0xffffffff, 0xffffffff, 255), 0xfffefefeu) << "255 times 255 is 254";
    // Only the alpha is multiplied: 255 times 255 becomes 254 (0xfe), and the black of the blend
    // graph leaves the colour 0x102030 as it was.
    EXPECT_EQ(blendOne(GRAPH_BLEND_MULTIPLE_A_ONLY, 0xff102030, 0xff000000, 255), 0xfe102030u);
    // Where neither image has alpha the alpha blends write colour 0.
    EXPECT_EQ(blendOne(GRAPH_BLEND_NORMAL_ALPHA_CH, 0x00ffffff, 0x00ffffff, 255), 0x00000000u);
    EXPECT_EQ(blendOne(GRAPH_BLEND_ADD_ALPHA_CH, 0x00ffffff, 0x00ffffff, 255), 0x00000000u);
    EXPECT_EQ(blendOne(GRAPH_BLEND_NORMAL_ALPHA_CH + GRAPH_BLEND_PREMULTIPLIED_OFFSET, 0x00ffffff, 0x00ffffff, 255), 0u);
    // Per-channel select: blend colour under the source alpha; a selector
    // outside 0-7 writes 0.
    const int sg = MakeGraph({0x11223344}, 1, 1), bg = MakeGraph({0x55667788}, 1, 1), dg = MakeGraph({0}, 1, 1);
    // The selectors are given for red, green, blue and alpha in turn. 0 to 3 pick those channels
    // of the source and 4 to 7 those of the blend graph, so 4, 5, 6, 3 takes 0x66, 0x77, 0x88 from
    // the blend and alpha 0x11 from the source.
    ASSERT_EQ(GraphFilterBlend(sg, bg, dg, 255, GRAPH_BLEND_RGBA_MIX, 4, 5, 6, 3), 0);
    EXPECT_EQ(ReadGraph(dg)[0], 0x11667788u);
    // Selector 9 writes alpha 0, yet the colour stays 0x223344: the premultiplied form does not
    // scale the colour by the alpha it has just chosen.
    ASSERT_EQ(GraphFilterBlend(sg, bg, dg, 255, GRAPH_BLEND_RGBA_MIX + GRAPH_BLEND_PREMULTIPLIED_OFFSET, 0, 1, 2, 9),
              0);
    EXPECT_EQ(ReadGraph(dg)[0], 0x00223344u);
    // The type count itself is the first number that is not a blend, so this checks the upper
    // limit of the dispatcher.
    EXPECT_EQ(GraphFilterBlend(sg, bg, dg, 255, GRAPH_BLEND_TYPE_COUNT), -1);
    EXPECT_EQ(GraphFilterBlend(sg, -1, dg, 255, GRAPH_BLEND_NORMAL), -1) << "blend graph that does not resolve";
}

TEST_F(GraphFilterTest, YuvToRgbConvertsThroughTheUvLayouts) {
    // Y in blue; U in blue and V in green of the UV graph.
    const int yGraph = MakeGraph({0xff000000, 0xff0000ff, 0xff000010, 0xff000080}, 4, 1);
    // The UV graph is half as wide, so each of its pixels serves two columns: the first two are
    // converted with neutral colour, the last two with V = 0.
    const int uv = MakeGraph({0xff008080, 0xff000080}, 2, 1);  // (U, V) = (128, 128), (128, 0)
    const int dest = MakeGraph(GraphFilterPixels(4, 0x12345678), 4, 1);
    ASSERT_EQ(Filter_ApplyBlt(yGraph, dest, FILTER_YUV_TO_RGB_UV, uv), 0);
    // The same conversion in fixed point with 15 fraction bits, returned as opaque. For Y = 16, U
    // = 128, V = 0 red is 524288 - 5880320, below 0 and so 0; green is (524288 + 2994688) >> 15 =
    // 107; blue stays 16. The pixel is 0xff006b10.
    const auto convert = [](int y, int u, int v) {
        // Values below 0 are caught before the shift, so no negative number is shifted right.
        const auto clamp = [](int value) { return value < 0 ? 0 : value >= 255 * 32768 + 1 ? 255 : value >> 15; };
        const int yf = y * 32768, cb = u - 128, cr = v - 128;
        return ref::Join({clamp(yf + 58064 * cb), clamp(yf - 11272 * cb - 23396 * cr), clamp(yf + 45940 * cr), 255});
    };
    EXPECT_EQ(ReadGraph(dest), (GraphFilterPixels{0xff000000, 0xffffffff, convert(0x10, 128, 0), convert(0x80, 128, 0)}));
    EXPECT_EQ(convert(0, 128, 0) & 0x00ff0000u, 0u) << "red below 0 clamps to 0";

    // A third of the width is refused; types without a UV graph fail in
    // software; the destination keeps its pixels.
    const int six = MakeGraph(GraphFilterPixels(6, 0xff000000), 6, 1);
    const int sixDest = MakeGraph(GraphFilterPixels(6, 0x12345678), 6, 1);
    const int uvThird = MakeGraph(GraphFilterPixels(2, 0xff008080), 2, 1);
    EXPECT_EQ(Filter_ApplyBlt(six, sixDest, FILTER_YUV_TO_RGB_UV, uvThird), -1);
    EXPECT_EQ(Filter_ApplyBlt(six, sixDest, FILTER_YUV_TO_RGB), -1);
    EXPECT_EQ(Filter_ApplyBlt(six, sixDest, FILTER_YUV_TO_RGB_PACKED), -1);
    // The test further down relies on this as well: it uses the same destination and expects its
    // last two pixels to be untouched still.
    EXPECT_EQ(ReadGraph(sixDest), GraphFilterPixels(6, 0x12345678));

    // A quarter-width UV graph on 6 columns converts 4; the last 2 keep the
    // destination.
    const int quarter = MakeGraph({0xff008080}, 1, 1);
    // One UV pixel at a quarter of the width covers four columns. The six source columns are
    // therefore cut to 4 and not refused, although 6 / 4 is not a whole number.
    ASSERT_EQ(Filter_ApplyBlt(six, sixDest, FILTER_YUV_TO_RGB_UV, quarter), 0);
    EXPECT_EQ(ReadGraph(sixDest), (GraphFilterPixels{0xff000000, 0xff000000, 0xff000000, 0xff000000, 0x12345678,
                                                     0x12345678}));
}

TEST_F(GraphFilterTest, YuvPackedLayoutTakesAlphaFromTheRightHalf) {
    // Colour half Y = 255, alpha half Y = 0x40; UV half-width: left (128,
    // 128), right V = 128 (the alpha picture's red is its Y).
    const int source = MakeGraph({0xff0000ff, 0xff0000ff, 0xff000040, 0xff000040}, 4, 1);
    const int uv = MakeGraph({0xff008080, 0xff008080}, 2, 1);
    const int dest = MakeGraph(GraphFilterPixels(2, 0), 2, 1);
    // The rectangle names only the colour half, columns 0 and 1, and the filter finds the alpha
    // half beside it. Y = 255 with neutral U and V is white, and Y = 0x40 on the right becomes the
    // alpha, giving 0x40ffffff.
    ASSERT_EQ(Filter_ApplyRectBlt(source, dest, 0, 0, 2, 1, 0, 0, FILTER_YUV_TO_RGB_UV_PACKED, uv), 0);
    EXPECT_EQ(ReadGraph(dest), (GraphFilterPixels{0x40ffffff, 0x40ffffff}));
    // One column of a source four wide is not its left half, so the position of the alpha picture
    // would not be defined.
    EXPECT_EQ(Filter_ApplyRectBlt(source, dest, 0, 0, 1, 1, 0, 0, FILTER_YUV_TO_RGB_UV_PACKED, uv), -1)
        << "a rectangle other than the left half";
}

TEST_F(GraphFilterTest, DispatcherClipsAndRefuses) {
    std::mt19937 random(1);
    const GraphFilterPixels pixels = RandomPixels(random, 20 * 20);
    const GraphFilterPixels blank(30 * 30, 0xdeadbeef);
    // What the filter does to one pixel, used to build the expected destination. Inversion changes
    // nearly every pixel, so a copied or skipped area stands out.
    const auto inverted = [](uint32_t v) { return ref::Join(ref::Invert(ref::Split(v), false)); };
    // One call with its rectangle and destination position, the return value, and the area that
    // should change: where it comes from in the source, its size, and where it lands. A size of 0
    // means that the destination stays blank.
    struct Case {
        int x1, y1, x2, y2, destX, destY;
        int result;
        int fromX, fromY, width, height, toX, toY;  // the part that changes
    };
    // A cut at the left or top moves the destination by the same amount: from -10 the 20 x 20
    // source lands at (10, 10). The 3 x 4 rectangle at (28, 27) keeps 2 columns and 3 rows in a
    // destination of 30 x 30. A rectangle that clipping empties succeeds; one that is empty or
    // reversed as given is refused.
    const Case cases[] = {
        {-10, -10, 50, 50, 0, 0, 0, 0, 0, 20, 20, 10, 10},
        {0, 0, 20, 20, -5, 0, 0, 5, 0, 15, 20, 0, 0},
        {5, 5, 8, 9, 28, 27, 0, 5, 5, 2, 3, 28, 27},
        {0, 0, 20, 20, 30, 0, 0, 0, 0, 0, 0, 0, 0},
        {25, 0, 40, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {10, 10, 10, 20, 0, 0, -1, 0, 0, 0, 0, 0, 0},
        {0, 0, 20, -1, 0, 0, -1, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const int source = MakeGraph(pixels, 20, 20);
        const int dest = MakeGraph(blank, 30, 30);
        EXPECT_EQ(Filter_ApplyRectBlt(source, dest, c.x1, c.y1, c.x2, c.y2, c.destX, c.destY, FILTER_INVERT), c.result);
        // Starting from the blank picture makes the comparison cover the pixels outside the area
        // too, so a filter that writes beyond the clipped part fails.
        GraphFilterPixels want = blank;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                want[size_t((c.toY + y) * 30 + c.toX + x)] = inverted(pixels[size_t((c.fromY + y) * 20 + c.fromX + x)]);
        EXPECT_EQ(ReadGraph(dest), want) << "rect " << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2 << " to "
                                         << c.destX << "," << c.destY;
    }
    const int graph = MakeGraph(pixels, 20, 20);
    // The numbers just past both ends of the filter types, then a missing source and a destination
    // that is no graph. All have to fail with -1.
    EXPECT_EQ(Filter_Apply(graph, FILTER_TYPE_COUNT), -1);
    EXPECT_EQ(Filter_Apply(graph, -1), -1);
    EXPECT_EQ(Filter_Apply(-1, FILTER_INVERT), -1);
    EXPECT_EQ(Filter_ApplyBlt(graph, 12345, FILTER_INVERT), -1);
    // The device-only filters leave the graph alone and report failure.
    EXPECT_EQ(Filter_Apply(graph, FILTER_BICUBIC, 10, 10), -1);
    EXPECT_EQ(Filter_Apply(graph, FILTER_LANCZOS3, 10, 10), -1);
    // An ellipsis does not convert a number to the type the callee reads, so the form of each
    // literal matters: 0 passes an int, 1.0 a double.
    EXPECT_EQ(Filter_Apply(graph, FILTER_SSAO, 0, 1.0, 2.0, 3.0, 4.0, 0, 1.0), -1);
    EXPECT_EQ(Filter_Apply(graph, FILTER_FLOAT_COLOR_SCALE, 1.0, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0), -1);
    // One comparison after all the refusals, which shows that none of them changed the graph
    // before failing.
    EXPECT_EQ(ReadGraph(graph), pixels);
}

// Calls the software versions of the pass functions directly, without a filter run around them,
// then checks a filter whose destination is the screen and not a graph.
TEST_F(GraphFilterTest, SoftwarePassPlanAndScreenDestination) {
    FILTER_INFO info{};
    FILTER_PARAMS params{};
    info.Type = FILTER_GAUSS;
    ASSERT_EQ(Filter_BeginPass_HW(&info, &params), 0);
    EXPECT_EQ(info.PassCount, 2) << "planned as the device runs it; the CPU body blurs both ways in the first";
    EXPECT_EQ(info.WorkImageFlag, 1);
    // The target and source are arbitrary, distinct numbers. The function must put the pass target
    // into the target variable and leave the source alone.
    info.PassTarget = 77;
    int source = 5, target = -1;
    ASSERT_EQ(Filter_GetWorkTexture_HW(&info, &source, &target), 0);
    EXPECT_EQ(target, 77);
    EXPECT_EQ(source, 5);

    // To the screen: inverted pixels drawn at the destination position.
    const int graph = MakeGraph({0xff102030, 0xff405060}, 2, 1);
    ASSERT_EQ(Filter_ApplyRectBlt(graph, GRAPHICS_SCREEN_BACK, 0, 0, 2, 1, 3, 4, FILTER_INVERT), 0);
    const GraphFilterPixels screen = ReadGraph(GRAPHICS_SCREEN_BACK);
    ASSERT_EQ(screen.size(), size_t(ScreenW * ScreenH));
    // Row 4, column 3 of a screen 64 wide is index 4 * 64 + 3 = 259. The mask drops the alpha, so
    // only the inverted colour is checked: 0x102030 gives 0xefdfcf.
    EXPECT_EQ(screen[size_t(4 * ScreenW + 3)] & 0xffffffu, 0xefdfcfu);
    EXPECT_EQ(screen[size_t(4 * ScreenW + 4)] & 0xffffffu, 0xbfaf9fu);
}

namespace {

// What the replaced table functions saw. Their lambdas capture nothing, so they can pass results
// to the test only through a global; the test resets it at the start.
struct GraphFilterHwRecord {
    int Begins = 0, Ends = 0, Copies = 0, HsbCalls = 0;
    float Hue = 0, Saturation = 0, Brightness = 0;
    int LastResult = 0;
};
GraphFilterHwRecord GraphFilterHwSeen;

}  // namespace

// Puts recording functions in place of the device's filter table and checks the sequence for one
// filter: begin, the filter's own pass, end, copy of the result. The pass fails on purpose, to
// show that the closing steps still run and that the failure reaches the caller.
TEST_F(GraphFilterTest, WithUsableShadersBodiesHandTheirPassToTheSelectedTable) {
    GraphFilterHwSeen = {};
    FILTER_HW_TABLE table{};
    table.BeginPass = [](FILTER_INFO* info, const FILTER_PARAMS*) {
        GraphFilterHwSeen.Begins += 1;
        // The number of passes set here decides how often the filter's own function is called;
        // with 1 the test can expect exactly one Hsb call.
        info->PassCount = 1;
        return 0;
    };
    table.EndPass = [] { return ++GraphFilterHwSeen.Ends, 0; };
    table.CopyResult = [](FILTER_INFO*, int, int result) {
        GraphFilterHwSeen.Copies += 1;
        GraphFilterHwSeen.LastResult = result;
        return 0;
    };
    table.Hsb = [](FILTER_INFO*, int, float hue, float saturation, float brightness, int) {
        GraphFilterHwSeen.HsbCalls += 1;
        GraphFilterHwSeen.Hue = hue, GraphFilterHwSeen.Saturation = saturation, GraphFilterHwSeen.Brightness = brightness;
        return -1;  // the device pass failed
    };
    // The filter table is declared before this object, which points to it, and therefore outlives
    // it.
    GraphicsTest_BackendTable d3d11(GRAPHICS_API_D3D11);
    d3d11.Table.Filters = &table;
    const int graph = MakeGraph({0xff102030}, 1, 1);
    // The graph is made before the switch, so it is an ordinary software graph. The settings go
    // back right after the call and before any check, since reading the graph and the clean-up in
    // TearDown have to run in software again.
    GraphicsState.Api = GRAPHICS_API_D3D11;
    GraphicsState.ShadersUsable = 1;
    const int result = Filter_Apply(graph, FILTER_HSB, 0, 90, 255, -255);
    GraphicsState.ShadersUsable = 0;
    GraphicsState.Api = GRAPHICS_API_SOFTWARE;
    EXPECT_EQ(result, -1) << "the pass's failure is reported";
    EXPECT_EQ(GraphFilterHwSeen.Begins, 1);
    EXPECT_EQ(GraphFilterHwSeen.HsbCalls, 1);
    EXPECT_EQ(GraphFilterHwSeen.Ends, 1);
    EXPECT_EQ(GraphFilterHwSeen.Copies, 1);
    EXPECT_EQ(GraphFilterHwSeen.LastResult, -1);
    // The pass gets converted values, not the parameters as given: the hue in sixths of a turn, so
    // 90 degrees is 1.5, and saturation and brightness divided by 255, so 255 and -255 become 1
    // and -1.
    EXPECT_FLOAT_EQ(GraphFilterHwSeen.Hue, 90.0f / 360.0f * 6.0f);
    EXPECT_FLOAT_EQ(GraphFilterHwSeen.Saturation, 1.0f);
    EXPECT_FLOAT_EQ(GraphFilterHwSeen.Brightness, -1.0f);
    EXPECT_EQ(ReadGraph(graph)[0], 0xff102030u) << "nothing drawn on the CPU";

    // Arbitrary numbers are put into the cache so that the reset can be seen. The empty mark is -1
    // and not 0, for the shaders as well as for the gamma graph.
    FilterShaderCache.Shaders[5] = 1234;
    FilterShaderCache.LevelGammaGraph = 77;
    EXPECT_EQ(Filter_ClearShaderHandles(), 0);
    EXPECT_EQ(FilterShaderCache.Shaders[5], -1);
    EXPECT_EQ(FilterShaderCache.LevelGammaGraph, -1);
}

namespace {

// The rectangle and sizes that the scaling function received, kept in a global for the same reason
// as the record above. It is reset for each case, so Calls must be exactly 1 every time.
struct GraphFilterScalingSeen {
    int Calls = 0;
    int32_t Rect[4] = {};
    int Width = 0, Height = 0;
    int32_t InfoWidth = 0, InfoHeight = 0;
};
GraphFilterScalingSeen GraphFilterScaling;

}  // namespace

// A scaling into a graph smaller than its source reads the whole source
// rectangle: the destination's size must not cut the part that is scaled.
// Only a rectangle past the source's own edge is cut.
TEST_F(GraphFilterTest, AScalingReadsItsWholeRectangleWhateverTheDestinationsSize) {
    FILTER_HW_TABLE table{};
    table.BeginPass = [](FILTER_INFO* info, const FILTER_PARAMS*) { return info->PassCount = 1, 0; };
    table.EndPass = [] { return 0; };
    table.CopyResult = [](FILTER_INFO*, int, int) { return 0; };
    // One function serves both scalings, as they take the same parameters. It copies the rectangle
    // from the pass information after the dispatcher has clipped it, which is the value this test
    // is about.
    table.Bicubic = table.Lanczos3 = [](FILTER_INFO* info, int width, int height) {
        GraphFilterScaling.Calls += 1;
        const int32_t rect[4] = {info->SourceX1, info->SourceY1, info->SourceX2, info->SourceY2};
        std::copy(rect, rect + 4, GraphFilterScaling.Rect);
        GraphFilterScaling.Width = width, GraphFilterScaling.Height = height;
        GraphFilterScaling.InfoWidth = info->ScaledWidth, GraphFilterScaling.InfoHeight = info->ScaledHeight;
        return 0;
    };
    GraphicsTest_BackendTable d3d11(GRAPHICS_API_D3D11);
    d3d11.Table.Filters = &table;
    const int source = MakeGraph(GraphFilterPixels(96 * 64, 0xff336699), 96, 64);
    const int dest = MakeGraph(GraphFilterPixels(40 * 30, 0), 40, 30);
    struct Case {
        int Type, X1, X2, Width, Height;
        std::vector<int32_t> Rect;
    };
    // The source is 96 x 64 and the destination 40 x 30. In the last row the rectangle from 10 to
    // 200 is cut to 96 at the source's edge, while the requested width of 60, wider than the
    // destination, must arrive unchanged.
    const Case cases[] = {
        {FILTER_BICUBIC, 0, 96, 32, 20, {0, 0, 96, 64}},
        {FILTER_LANCZOS3, 0, 96, 40, 30, {0, 0, 96, 64}},
        {FILTER_BICUBIC, 10, 200, 60, 20, {10, 0, 96, 64}},
    };
    GraphicsState.Api = GRAPHICS_API_D3D11;
    GraphicsState.ShadersUsable = 1;
    for (const Case& c : cases) {
        GraphFilterScaling = {};
        // The checks in this loop are EXPECT and not ASSERT, so a failure can't leave the test
        // before the software settings are restored below.
        EXPECT_EQ(Filter_ApplyRectBlt(source, dest, c.X1, 0, c.X2, 64, 0, 0, c.Type, c.Width, c.Height), 0);
        EXPECT_EQ(GraphFilterScaling.Calls, 1);
        EXPECT_EQ(std::vector<int32_t>(GraphFilterScaling.Rect, GraphFilterScaling.Rect + 4), c.Rect)
            << "type " << c.Type << " to " << c.Width << " x " << c.Height;
        // The size arrives twice, as arguments and in the pass information, and neither may be
        // reduced to the destination's size.
        EXPECT_EQ(GraphFilterScaling.Width, c.Width);
        EXPECT_EQ(GraphFilterScaling.InfoWidth, c.Width);
        EXPECT_EQ(GraphFilterScaling.InfoHeight, c.Height);
    }
    GraphicsState.ShadersUsable = 0;
    GraphicsState.Api = GRAPHICS_API_SOFTWARE;
}

// The blur of a fixed image at each tap width, as a hash: the same on every
// platform the library is built for (the weights go through the C library's
// exponential, which must not make the results differ).
TEST_F(GraphFilterTest, GaussianResultsAreTheSameOnEveryPlatform) {
    GraphFilterPixels pixels(48 * 40);
    // The pixels come from plain unsigned arithmetic, which wraps at 32 bits in the same way
    // everywhere. RandomPixels would not do here: the standard doesn't fix the numbers that
    // uniform_int_distribution returns.
    uint32_t state = 12345;
    for (uint32_t& v : pixels) {
        state = state * 1664525u + 1013904223u;
        v = state;
    }
    // One hash for each tap width. A change of even one step in one pixel changes the hash, so any
    // edit to the weights, the rounding or the edge handling shows up here.
    const std::pair<int, uint32_t> expected[] = {{8, 988446807u}, {16, 519740240u}, {32, 1191818749u}};
    for (auto [width, hash] : expected) {
        const int graph = MakeGraph(pixels, 48, 40);
        ASSERT_EQ(Filter_ApplyGauss(graph, width, 730), 0);
        // Each step takes in a whole 32-bit pixel, not a single byte, and the order of the pixels
        // counts. If the graph could not be read the loop would not run, and the starting value
        // matches none of the expected hashes.
        uint32_t fnv = 2166136261u;
        for (uint32_t v : ReadGraph(graph)) fnv = (fnv ^ v) * 16777619u;
        EXPECT_EQ(fnv, hash) << "pixel width " << width;
    }
}

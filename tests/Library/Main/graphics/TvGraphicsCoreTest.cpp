// The graphics front end on the software back end: start-up and settings, the
// back-end tables, graph handles and their texture layout, loading and
// transfer, the restore walk and soft images.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ImageWriter.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "Support/TestLog.h"
#include "Support/TestPlatform.h"
#include "TvBaseImage.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvSystem.h"

using namespace Tovix;

namespace {

// Graphics started on the software back end at a small 32-bit screen; every
// test leaves the graphics record as it found it.
class GraphicsCoreTest : public ::testing::Test {
protected:
    // The screen mode goes in before the start, which builds the screen from it. A failed ASSERT
    // here makes gtest skip the test body, yet TearDown still runs.
    void SetUp() override {
        Graphics_SetScreenMode(64, 48, 32, 0);
        ASSERT_EQ(Graphics_StartUp(), 0);
    }
    // Members outlive TearDown, so this shut-down still finds whatever back-end tables and
    // settings the test put in place.
    void TearDown() override { Graphics_ShutDown(); }
    // Hardware in use through a recording Direct3D 11 table with the device
    // limits given.
    void UseCoreHardware(int maxTexture, int powerOfTwo, int square);

    // Declared ahead of the two tables so that it is destroyed after them: members go in reverse
    // order.
    TestPlatform_KeptGraphics kept_;
    // The hardware slots hold copies for the test, written by the tests that
    // record what reaches a back end.
    GraphicsTest_BackendTable d3d9_{GRAPHICS_API_D3D9};
    GraphicsTest_BackendTable d3d11_{GRAPHICS_API_D3D11};
};

// A 32-bit XRGB image whose pixel (x, y) is 0x00xxyy10 plus a row offset.
struct CoreImage {
    BASEIMAGE image{};
    // Picks the format by alpha and then fills every pixel, so each test starts from known
    // contents and can name an expected value with PixelAt.
    CoreImage(int width, int height, bool alpha = false) {
        // EXPECT and not ASSERT, because the fatal form returns from the function and a
        // constructor cannot use it.
        EXPECT_EQ(alpha ? BaseImage_CreateArgb8(width, height, &image) : BaseImage_CreateXrgb8(width, height, &image),
                  0);
        for (int y = 0; y < height; ++y) {
            // Alpha images get an opaque top byte; XRGB images keep it at zero. Pixel (2, 1) is
            // 0x00020110 in the one and 0xFF020110 in the other.
            for (int x = 0; x < width; ++x) Set(x, y, PixelAt(x, y) | (alpha ? 0xFF000000u : 0u));
        }
    }
    ~CoreImage() { BaseImage_Release(&image); }
    // The destructor releases the pixels, so a copy of this struct would release the same ones
    // twice.
    CoreImage(const CoreImage&) = delete;
    CoreImage& operator=(const CoreImage&) = delete;
    // The constant low byte keeps even pixel (0, 0) from being zero, so a copied pixel never looks
    // like a cleared one. Pixel (4, 3) gives 0x040310. Coordinates must stay below 256 or they run
    // into the next channel.
    static uint32_t PixelAt(int x, int y) { return uint32_t(x) << 16 | uint32_t(y) << 8 | 0x10u; }
    void Set(int x, int y, uint32_t v) {
        // Rows are stepped by Pitch, in bytes, and not by width * 4, since a row may be longer
        // than its pixels. There is no bounds check: x and y must lie inside the image.
        std::memcpy(static_cast<uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch + x * 4, &v, 4);
    }
};

// A pixel of a software graph's view, colour bits only.
uint32_t CoreGraphPixel(int handle, int x, int y) {
    // The entry is used without a null check, so the handle must be a live software graph.
    const GRAPH_HANDLE* graph = Graphics_GetGraphEntry(handle, nullptr);
    uint32_t v = 0;
    // Pixels points at the view's own first pixel while the row step comes from the store behind
    // it. That lets the same code read a derived graph with coordinates counted from its own
    // corner.
    std::memcpy(&v, graph->View.Pixels + ptrdiff_t(y) * graph->View.Store->Pitch + x * 4, 4);
    // The top byte is dropped, so the comparison holds for formats with and without alpha.
    return v & 0xFFFFFFu;
}

// A PNG of width x height RGB pixels (r = x, g = y, b = tag).
ImageWriter::Bytes CorePng(int width, int height, uint8_t tag) {
    // Each row is three bytes per pixel at 8 bits a channel; colour type 2 is RGB in the PNG
    // format. CorePng(6, 4, 0x40) holds 0x050340 at pixel (5, 3). The tag tells two images of one
    // size apart.
    std::vector<ImageWriter::Bytes> rows;
    for (int y = 0; y < height; ++y) {
        ImageWriter::Bytes row;
        for (int x = 0; x < width; ++x) row.insert(row.end(), {uint8_t(x), uint8_t(y), tag});
        rows.push_back(row);
    }
    return ImageWriter::PngSimple(uint32_t(width), uint32_t(height), 8, 2, rows, {0});
}

// ---------------------------------------------------------------------------
// A back end that records what reaches it.

struct CORE_RECORDING {
    // Names in order of arrival, added to until a test clears them. Arguments and LastRect hold
    // just the latest values written.
    std::vector<std::string> Calls;
    std::vector<double> Arguments;
    // What the recording entries answer, so a test can see that the result comes back through the
    // dispatcher. The texture entries and the transfer entry ignore it and answer 0.
    int Result = 0;
    std::vector<int32_t> LastRect;
};
// Shared by the whole file because the table entries are free functions with no object to keep
// state in. Tests that read it must reset it first.
CORE_RECORDING CoreRecorded;

// Arguments are widened to double so that one vector can hold integers and floats. The two graph
// pointers are not recorded, which lets the caller pass null for them.
int CoreRecordRotate(int x, int y, float xf, float yf, double scale, double angle, GRAPH_HANDLE*, GRAPH_HANDLE*,
                     int transparency, int turnX, int turnY, int flag) {
    CoreRecorded.Calls.push_back("DrawImageRotate");
    CoreRecorded.Arguments = {double(x), double(y), xf, yf, scale, angle, double(transparency), double(turnX),
                              double(turnY), double(flag)};
    return CoreRecorded.Result;
}
int CoreRecordFogStartEnd(float start, float end) {
    CoreRecorded.Calls.push_back("SetFogStartEnd");
    CoreRecorded.Arguments = {start, end};
    return CoreRecorded.Result;
}
uint32_t CoreRecordGetPixel(int x, int y) {
    CoreRecorded.Calls.push_back("GetPixel");
    CoreRecorded.Arguments = {double(x), double(y)};
    return uint32_t(CoreRecorded.Result);
}
// Copies the four values instead of keeping the pointer, so the record stays valid after the
// caller's array is gone. The rectangle must not be null.
int CoreRecordMaskBegin(const int32_t* rect) {
    CoreRecorded.Calls.push_back("MaskBeginDraw");
    CoreRecorded.LastRect.assign(rect, rect + 4);
    return CoreRecorded.Result;
}
int CoreRecordDialogBoxMode(int flag) {
    CoreRecorded.Calls.push_back("SetDialogBoxMode");
    CoreRecorded.Arguments = {double(flag)};
    return CoreRecorded.Result;
}
// Succeeds without leaving a record, so Calls is still empty after a graph is made and a later
// release stands alone in it.
int CoreCreateTexture(GRAPH_SHARED_IMAGE*, void*) { return 0; }
int CoreReleaseTexture(GRAPH_SHARED_IMAGE*) {
    CoreRecorded.Calls.push_back("ReleaseGraphTexture");
    return 0;
}
// Keeps the source rectangle and the destination as they arrive after clipping. The images are
// never touched, so a test may pass a header that has no pixels.
int CoreRecordBlt(const int32_t* source, int x, int y, int, const BASEIMAGE*, const BASEIMAGE*, int, int, int,
                  void*) {
    CoreRecorded.Calls.push_back("BltImageToTexturePieces");
    CoreRecorded.LastRect.assign(source, source + 4);
    CoreRecorded.Arguments = {double(x), double(y)};
    return 0;
}
// Clears both outputs and answers 0 for every image. The two pointers are written without a check
// and must be valid.
int CoreNoDecode(GRAPH_SHARED_IMAGE*, int, int* decode, int, int* decodeAlpha) {
    *decode = 0;
    *decodeAlpha = 0;
    return 0;
}

// Entries not named here stay null from the empty initialiser. The dispatcher test counts on that
// for SetDrawMode, which has to fall back to the fixed result.
GRAPHICS_BACKEND CoreRecordingTable() {
    GRAPHICS_BACKEND table{};
    table.DrawImageRotate = CoreRecordRotate;
    table.SetFogStartEnd = CoreRecordFogStartEnd;
    table.GetPixel = CoreRecordGetPixel;
    table.MaskBeginDraw = CoreRecordMaskBegin;
    table.SetDialogBoxMode = CoreRecordDialogBoxMode;
    table.CreateGraphTexture = CoreCreateTexture;
    table.ReleaseGraphTexture = CoreReleaseTexture;
    table.BltImageToTexturePieces = CoreRecordBlt;
    table.BltImageToGraph = CoreNoDecode;
    return table;
}

// Turns the running software start into a hardware one by writing the state directly; no device is
// made. The limits passed in steer the texture layout. Nothing is set back here, so the rest of
// the test and the shut-down in TearDown run against the recording table.
void GraphicsCoreTest::UseCoreHardware(int maxTexture, int powerOfTwo, int square) {
    d3d11_.Table = CoreRecordingTable();
    GraphicsState.Api = GRAPHICS_API_D3D11;
    GraphicsState.HardwareInUse = 1;
    GraphicsState.MaxTextureWidth = GraphicsState.MaxTextureHeight = maxTexture;
    GraphicsState.PowerOfTwoTextures = powerOfTwo;
    GraphicsState.SquareTextures = square;
    // Reset last, and with Result at 0, so that creations and transfers made through the table
    // succeed.
    CoreRecorded = CORE_RECORDING{};
}

// ---------------------------------------------------------------------------
// Start-up, settings and the back-end tables.

TEST_F(GraphicsCoreTest, StartUpSetsTheDefaultsOfASoftwareStart) {
    EXPECT_EQ(GraphicsState.Started, 1);
    EXPECT_EQ(GraphicsState.Api, GRAPHICS_API_SOFTWARE);
    EXPECT_EQ(GraphicsState.HardwareInUse, 0);
    EXPECT_TRUE(MemImg_IsValid(&GraphicsState.Screen.MainScreen));
    EXPECT_EQ(GraphicsState.Screen.MainScreen.Store->Kind, MEMIMG_KIND_XRGB8888);
    EXPECT_EQ(GraphicsState.Screen.DrawDestination, &GraphicsState.Screen.MainScreen);
    const DRAW_SETTINGS& d = GraphicsState.Draw;
    EXPECT_EQ(d.AddressU[15], 3);
    EXPECT_EQ(d.Depth.Compare, 4);
    EXPECT_EQ(d.FillMode, 3);
    EXPECT_FLOAT_EQ(d.DrawZ, 0.2f);
    EXPECT_EQ(d.BlendGraph, -1);
    EXPECT_EQ(d.AlphaTestMode, -1);
    EXPECT_EQ(d.Brightness, 0xFFFFFFu);
    EXPECT_EQ(d.FogColor, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(d.FogEnd, 1500.0f);
    // The value is pi / 3, 60 degrees, rounded to float and then widened. Comparing with pi / 3 in
    // full double precision would fail: the two differ by about 3e-8, far more than
    // EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(d.Transform.FieldOfView, double(1.0471975803375244f));
    EXPECT_FLOAT_EQ(d.Transform.Material.Power, 20.0f);
    EXPECT_EQ(GraphicsState.Mask.Wanted, 1);
    // The six start-up presents set the flip times.
    EXPECT_NE(GraphicsState.LastFlipTime, 0);
    EXPECT_EQ(Graphics_StartUp(), 0);  // again: nothing to do
}

// The fixture's own start has to be undone first, because a start while running does nothing. Size
// and colour depth are then cleared so that the next start must fall back to its defaults;
// TearDown shuts that second start down.
TEST_F(GraphicsCoreTest, StartUpWithoutAModeTakes640x480At16Bits) {
    Graphics_ShutDown();
    Graphics_SetMainScreenSize(0, 0);
    GraphicsState.Screen.ColorBits = 0;
    ASSERT_EQ(Graphics_StartUp(), 0);
    int width = 0, height = 0;
    EXPECT_EQ(Graphics_QueryGraphSize(GRAPHICS_SCREEN_BACK, &width, &height), 0);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(GraphicsState.Screen.ColorBits, 16);
    EXPECT_EQ(GraphicsState.Screen.MainScreen.Store->Kind, MEMIMG_KIND_RGB565);
}

TEST_F(GraphicsCoreTest, SettingsOfTheStartAreRefusedOnceTheLibraryRuns) {
    const int initialised = LibraryState.Initialised;
    // Set by hand to stand for a running library and put back at the end of the test. The checks
    // between are all EXPECT, so a failure still reaches that last line.
    LibraryState.Initialised = 1;
    // A copy from before the calls: a refused setting must return -1 and also leave its field
    // alone.
    const GRAPHICS_STATE before = GraphicsState;
    EXPECT_EQ(Graphics_SetHardwareRenderingFlag(0), -1);
    EXPECT_EQ(Graphics_AllowDirect3D11(0), -1);
    EXPECT_EQ(Graphics_SetDeviceKind(0), -1);
    EXPECT_EQ(Graphics_SetHardwareAndD3D9(0), -1);
    EXPECT_EQ(Graphics_SetVBlankWait(0), -1);
    EXPECT_EQ(GraphicsState.NoHardwareRequest, before.NoHardwareRequest);
    EXPECT_EQ(GraphicsState.D3D11Forbidden, before.D3D11Forbidden);
    EXPECT_EQ(GraphicsState.Screen.NoVBlankWait, before.Screen.NoVBlankWait);
    // The image-creation switches are taken at any time.
    EXPECT_EQ(Graphics_SetImageCreateFlagD(0), 0);
    EXPECT_EQ(Graphics_GetImageCreateFlagD(), 0);
    // Back to 1 so that graphs made later are not marked as kept ones; the bulk-deletion test
    // shows what 0 does.
    Graphics_SetImageCreateFlagD(1);
    LibraryState.Initialised = initialised;
}

TEST_F(GraphicsCoreTest, DeviceKindsChooseTheBackEnd) {
    // Kinds 1 and 2 are Direct3D 9's choice, made by its table (2 allows the
    // extended device); what that choice sets is the back end's own.
    static int selectedFlag;
    // A lambda without captures can still write the static flag. The comma expression stores the
    // argument and then returns 0 as the entry's result.
    d3d9_.Table.SelectAsRenderer = [](int flag) { return selectedFlag = flag, 0; };
    // Kind 0 asks for no hardware, kind 3 lifts the Direct3D 11 ban, and kinds 1 and 2 call the
    // table with 0 and 1. Kinds 4 and -1 lie outside the range and change nothing. A selected
    // value of -1 means the table was not called.
    struct {
        int kind, result, noHardware, d3d11Forbidden, selected;
    } const cases[] = {{0, 0, 1, 1, -1},  {1, 0, 0, 1, 0},   {2, 0, 0, 1, 1},
                       {3, 0, 0, 0, -1}, {4, -1, 0, 1, -1}, {-1, -1, 0, 1, -1}};
    for (const auto& c : cases) {
        // The start values are the opposite of what kinds 0 and 3 write, so both changes show.
        // They are set again for each case to keep one from leaking into the next.
        GraphicsState.NoHardwareRequest = 0;
        GraphicsState.D3D11Forbidden = 1;
        selectedFlag = -1;
        EXPECT_EQ(Graphics_SetDeviceKind(c.kind), c.result) << c.kind;
        EXPECT_EQ(GraphicsState.NoHardwareRequest, c.noHardware) << c.kind;
        EXPECT_EQ(GraphicsState.D3D11Forbidden, c.d3d11Forbidden) << c.kind;
        EXPECT_EQ(selectedFlag, c.selected) << c.kind;
    }
    EXPECT_EQ(Graphics_IsHardwareAccelerated(), 1);  // before the library runs: asked for
}

TEST_F(GraphicsCoreTest, WorkBuffersGrowOnlyWhenAsked) {
    // Index 3 is out of range and is refused before anything is allocated for it.
    EXPECT_EQ(Graphics_EnsureWorkBuffer(3, 16), -1);
    ASSERT_EQ(Graphics_EnsureWorkBuffer(1, 64), 0);
    void* buffer = GraphicsState.Screen.WorkBuffers[1];
    // 32 bytes already fit in the 64, so the same pointer and the recorded size of 64 must remain.
    // Pointers taken earlier stay usable as long as no larger size is asked for.
    EXPECT_EQ(Graphics_EnsureWorkBuffer(1, 32), 0);
    EXPECT_EQ(GraphicsState.Screen.WorkBuffers[1], buffer);
    EXPECT_EQ(GraphicsState.Screen.WorkBufferBytes[1], 64u);
}

// The draws are not among them: in software mode they reach the software
// table, which draws on the processor.
TEST_F(GraphicsCoreTest, DispatchersGiveTheFixedResultInSoftwareMode) {
    const float m[16] = {};
    const auto* matrix = reinterpret_cast<const Matrix4F*>(m);
    const int32_t rect[4] = {0, 0, 1, 1};
    // Null pointers and made-up handles go in on purpose: in software mode the answer has to come
    // without using them. GetPixel is cast because a uint32_t would narrow to int inside braces,
    // which does not compile.
    const int results[] = {
        Graphics_Hw_InitDeviceState(), Graphics_Hw_GetShaderModelLevel(), Graphics_Hw_IsDeviceReady(),
        Graphics_Hw_ClearDrawScreen(rect), Graphics_Hw_CreateGraphTexture(nullptr, nullptr),
        Graphics_Hw_ReleaseGraphTexture(nullptr), Graphics_Hw_FillGraph(nullptr, 1, 2, 3, 4, nullptr),
        int(Graphics_Hw_GetPixel(1, 2)), Graphics_Hw_UnlockScreen(), Graphics_Hw_ReleaseWorkTextures(),
        Graphics_Hw_CheckDrawScreenGraph(-2, nullptr), Graphics_Hw_FlushVertexBatch(0),
        Graphics_Hw_ReleaseConstantBuffer(nullptr), Graphics_Hw_SetAddColor(1, 2, 3), Graphics_Hw_ApplyBlendColor(),
        Graphics_Hw_SetDrawArea(), Graphics_Hw_SetDrawMode(1), Graphics_Hw_SetUVAddressing(1, 1, -1),
        Graphics_Hw_SetFogStartEnd(0.0f, 1.0f), Graphics_Hw_SetViewMatrix(matrix),
        Graphics_Hw_SetProjectionMatrix(matrix), Graphics_Hw_AfterSetDrawScreen(-2),
        Graphics_Hw_SetRenderTarget(1, -1, 0, 0), Graphics_Hw_SelectBlendGraph(nullptr, 1, nullptr),
        Graphics_Hw_ReleaseDeviceResources(),
        Graphics_Hw_CheckDeviceOnActivate(), Mask_Hw_BeginMaskedDraw(rect), Mask_Hw_ReleaseScreen(),
        Graphics_Hw_AfterStartUp(), Graphics_Hw_SetDialogBoxMode(1)};
    for (int result : results) EXPECT_EQ(result, 0);
}

// Runs once for each hardware slot and checks that the call, its arguments and its result all pass
// through the table chosen by Api.
TEST_F(GraphicsCoreTest, DispatchersPassArgumentsAndResultsOfTheSelectorsTable) {
    for (GraphicsTest_BackendTable* slot : {&d3d9_, &d3d11_}) {
        // Only the selector's table records.
        d3d9_.Table = d3d11_.Table = GRAPHICS_BACKEND{};
        slot->Table = CoreRecordingTable();
        const int api = slot->Api();
        // HardwareInUse stays 0 from the software start, so the selector alone decides which table
        // is used here.
        GraphicsState.Api = api;
        CoreRecorded = CORE_RECORDING{};
        // Adding the selector makes the expected answer differ between the two rounds and keeps it
        // apart from the fixed result 0.
        CoreRecorded.Result = 7 + api;
        EXPECT_EQ(Graphics_Hw_DrawImageRotate(3, 4, 3.5f, 4.5f, 2.0, 0.25, nullptr, nullptr, 1, 1, 0, 1), 7 + api);
        EXPECT_EQ(CoreRecorded.Arguments, (std::vector<double>{3, 4, 3.5, 4.5, 2.0, 0.25, 1, 1, 0, 1}));
        EXPECT_EQ(Graphics_Hw_SetFogStartEnd(1.5f, 99.0f), 7 + api);
        EXPECT_EQ(CoreRecorded.Arguments, (std::vector<double>{1.5, 99.0}));
        EXPECT_EQ(Graphics_Hw_GetPixel(5, 6), uint32_t(7 + api));
        const int32_t rect[4] = {1, 2, 3, 4};
        EXPECT_EQ(Mask_Hw_BeginMaskedDraw(rect), 7 + api);
        EXPECT_EQ(CoreRecorded.LastRect, (std::vector<int32_t>{1, 2, 3, 4}));
        // The dialog-box mode too goes to the selector's own table.
        EXPECT_EQ(Graphics_Hw_SetDialogBoxMode(1), 7 + api);
        EXPECT_EQ(CoreRecorded.Arguments, (std::vector<double>{1}));
        // An empty entry gives the fixed result.
        EXPECT_EQ(Graphics_Hw_SetDrawMode(2), 0);
        // Rotate, fog, pixel, mask and dialog box make five. The SetDrawMode call has no entry and
        // must leave no trace.
        EXPECT_EQ(CoreRecorded.Calls.size(), 5u);
    }
    // Put back so that TearDown shuts down on the software path that SetUp started.
    GraphicsState.Api = GRAPHICS_API_SOFTWARE;
}

// ---------------------------------------------------------------------------
// The texture layout.

TEST(GraphicsTextureLayout, PieceSizesAlongOneAxis) {
    // A device made earlier in the program may have left its own answer.
    const int savedPowerOfTwo = GraphicsState.PowerOfTwoTextures, savedAllowed = GraphicsState.NonPowerOfTwoAllowed;
    // Cleared so that the powerOfTwo column alone decides whether sizes are rounded.
    GraphicsState.NonPowerOfTwoAllowed = 0;
    // Full pieces of max come first, then the rest. For 5000 the rest is 904 and takes one piece
    // of 1024; for 4500 it is 404 and splits into 256 + 128 + 16 + 4. The block column rounds up
    // to a multiple of 4, so 10 becomes 12. An empty list marks a refusal: 200000 / 4096 needs 49
    // pieces.
    struct {
        int size, max, block, powerOfTwo;
        std::vector<int16_t> pieces;
    } const cases[] = {
        {5000, 4096, 0, 0, {4096, 1024}},
        {4500, 4096, 0, 0, {4096, 256, 128, 16, 4}},
        {300, 4096, 0, 1, {512}},
        {200, 4096, 0, 1, {256}},
        {256, 4096, 0, 1, {256}},
        {300, 4096, 0, 0, {300}},
        {10, 4096, 1, 0, {12}},
        {3, 4096, 1, 1, {4}},
        {8192, 4096, 0, 0, {4096, 4096}},
        {200000, 4096, 0, 0, {}},  // above 32 pieces: refused
    };
    for (const auto& c : cases) {
        GraphicsState.PowerOfTwoTextures = c.powerOfTwo;
        int16_t sizes[GRAPH_MAX_PIECES_PER_AXIS] = {};
        const int count = Graphics_Image_ListTextureSizes(c.size, sizes, c.max, c.block);
        if (c.pieces.empty()) {
            EXPECT_EQ(count, -1) << c.size;
            continue;
        }
        // Fatal on a mismatch, because count sets the range read from the array on the next check.
        ASSERT_EQ(count, int(c.pieces.size())) << c.size;
        EXPECT_EQ(std::vector<int16_t>(sizes, sizes + count), c.pieces) << c.size;
        // With a null array the function just counts, and the count must agree with the call that
        // filled the sizes.
        EXPECT_EQ(Graphics_Image_ListTextureSizes(c.size, nullptr, c.max, c.block), count);
    }
    GraphicsState.PowerOfTwoTextures = savedPowerOfTwo;
    GraphicsState.NonPowerOfTwoAllowed = savedAllowed;
}

TEST(GraphicsTextureLayout, FormatIndicesFollowTheDescriptor) {
    // Starts from a zeroed descriptor so that fields not listed cannot affect the index.
    auto desc = [](int bits, int alpha, int tca, int drawable, int channels, int channelBits, int isFloat,
                   int block) {
        GRAPH_FORMAT_DESC d{};
        d.ColorBits = uint8_t(bits);
        d.AlphaChannel = uint8_t(alpha);
        d.TransColorAlpha = uint8_t(tca);
        d.Drawable = uint8_t(drawable);
        d.ChannelCount = uint8_t(channels);
        d.ChannelBits = uint8_t(channelBits);
        d.FloatChannels = uint8_t(isFloat);
        d.BlockKind = uint8_t(block);
        return d;
    };
    // The index depends on how the fields combine. Plain, alpha and TransColorAlpha give 6, 8 and
    // 10 at 16 bits and 7, 9 and 11 at 32 bits; Drawable moves the 32-bit ones to 36 and 37.
    // ChannelCount, ChannelBits and FloatChannels select further groups, such as 27 for one 8-bit
    // channel.
    struct {
        GRAPH_FORMAT_DESC d;
        int index;
    } const cases[] = {
        {desc(32, 0, 0, 0, 0, 0, 0, 3), 14},  {desc(16, 0, 0, 0, 0, 0, 0, 0), 6},   {desc(16, 1, 0, 0, 0, 0, 0, 0), 8},
        {desc(16, 0, 1, 0, 0, 0, 0, 0), 10},  {desc(32, 0, 0, 0, 0, 0, 0, 0), 7},   {desc(32, 1, 0, 0, 0, 0, 0, 0), 9},
        {desc(32, 0, 1, 0, 0, 0, 0, 0), 11},  {desc(8, 1, 0, 0, 0, 0, 0, 0), 3},    {desc(4, 0, 1, 0, 0, 0, 0, 0), 4},
        {desc(16, 0, 0, 1, 0, 0, 0, 0), 35},  {desc(32, 0, 0, 1, 0, 0, 0, 0), 36},  {desc(32, 1, 0, 1, 0, 0, 0, 0), 37},
        {desc(64, 0, 0, 1, 0, 16, 0, 0), 38}, {desc(128, 0, 0, 1, 0, 0, 1, 0), 40}, {desc(64, 0, 0, 0, 0, 0, 1, 0), 25},
        {desc(8, 0, 0, 0, 1, 8, 0, 0), 27},   {desc(32, 0, 0, 0, 1, 32, 1, 0), 30}, {desc(16, 0, 0, 1, 1, 16, 0, 0), 42},
        {desc(16, 0, 0, 0, 2, 8, 0, 0), 31},  {desc(64, 0, 0, 1, 2, 0, 1, 0), 48},  {desc(64, 0, 0, 0, 0, 16, 0, 0), 24},
    };
    for (const auto& c : cases) EXPECT_EQ(Graphics_Image_GetTextureFormatIndex(&c.d), c.index) << c.index;
    const PIXEL_FORMAT* alpha16 = Graphics_Image_GetTextureColorFormat(1, 0, 0, 0);
    ASSERT_NE(alpha16, nullptr);
    // The mask covers the top four of 16 bits, so this format has four bits of alpha.
    EXPECT_EQ(alpha16->AlphaMask, 0xF000u);
    EXPECT_EQ(Graphics_Image_BuildTextureColorFormatTable(13)->Kind, 2);
    // Index 49 is beyond the end of the table and must give null, not a neighbouring entry.
    EXPECT_EQ(Graphics_Image_BuildTextureColorFormatTable(49), nullptr);
}

TEST_F(GraphicsCoreTest, WideImagesAreLaidOverTexturePiecesAndDerivedGraphsOverDrawPieces) {
    UseCoreHardware(4096, 0, 0);
    // 5000 is cut into textures of 4096 and 1024. The second one uses 5000 - 4096 = 904 of its
    // columns. The height stays 100 because sizes need not be powers of two here.
    const int graph = Graphics_Image_CreateEmptyGraph(5000, 100, 1);
    ASSERT_NE(graph, -1);
    const GRAPH_HANDLE* record = Graphics_GetGraphEntry(graph, nullptr);
    ASSERT_EQ(record->Shared->PieceCount, 2);
    const GRAPH_TEXTURE_PIECE& second = record->Shared->Pieces[1];
    EXPECT_EQ(second.X, 4096);
    EXPECT_EQ(second.TextureWidth, 1024);
    EXPECT_EQ(second.UsedWidth, 904);
    EXPECT_EQ(second.TextureHeight, 100);
    EXPECT_EQ(record->DrawPieceCount, 2);

    // Columns 4000 to 4199 cross the seam at 4096, so the graph needs two draw pieces: 96 columns
    // from the first texture and 104 from the second. X counts from the derived graph's corner and
    // TextureX from the texture's.
    const int across = Graphics_DeriveGraph(4000, 10, 200, 20, graph);
    ASSERT_NE(across, -1);
    const GRAPH_HANDLE* a = Graphics_GetGraphEntry(across, nullptr);
    ASSERT_EQ(a->DrawPieceCount, 2);
    EXPECT_EQ(a->DrawPieces[0].TextureX, 4000);
    EXPECT_EQ(a->DrawPieces[0].Width, 96);
    EXPECT_EQ(a->DrawPieces[1].X, 96);
    EXPECT_EQ(a->DrawPieces[1].TextureX, 0);
    EXPECT_EQ(a->DrawPieces[1].Width, 104);
    // The coordinate is divided by the full texture width of 1024, not by the 904 columns in use;
    // otherwise the piece would be drawn stretched.
    EXPECT_FLOAT_EQ(a->DrawPieces[1].Corners[3].U, 104.0f / 1024.0f);
    // 4200 is past the seam, so the whole graph lies in the second texture at 4200 - 4096 = 104.
    const int inside = Graphics_DeriveGraph(4200, 0, 50, 50, graph);
    const GRAPH_HANDLE* b = Graphics_GetGraphEntry(inside, nullptr);
    ASSERT_EQ(b->DrawPieceCount, 1);
    EXPECT_EQ(b->DrawPieces[0].TextureX, 104);

    // One of three graphs sharing the image goes: the textures stay.
    Graphics_DeleteGraphHandle(across);
    // The parent goes before its last derived graph, which shows that the image belongs to all its
    // graphs together and not to the first one.
    Graphics_DeleteGraphHandle(graph);
    EXPECT_TRUE(CoreRecorded.Calls.empty());
    Graphics_DeleteGraphHandle(inside);
    // One release for the shared image, although it has two texture pieces.
    EXPECT_EQ(CoreRecorded.Calls, std::vector<std::string>{"ReleaseGraphTexture"});
}

// The device takes only square power-of-two textures, so 512 x 128 becomes four textures of 128 x
// 128 side by side, each with its own draw piece.
TEST_F(GraphicsCoreTest, SquareOnlyDevicesCutOblongPiecesIntoSquares) {
    UseCoreHardware(4096, 1, 1);
    const int graph = Graphics_Image_CreateEmptyGraph(512, 128, 1);
    ASSERT_NE(graph, -1);
    const GRAPH_SHARED_IMAGE* shared = Graphics_GetGraphEntry(graph, nullptr)->Shared;
    ASSERT_EQ(shared->PieceCount, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(shared->Pieces[i].X, 128 * i);
        EXPECT_EQ(shared->Pieces[i].TextureWidth, 128);
        EXPECT_EQ(shared->Pieces[i].TextureHeight, 128);
    }
    EXPECT_EQ(Graphics_GetGraphEntry(graph, nullptr)->DrawPieceCount, 4);
    // A drawable graph needs one piece.
    GRAPH_CREATE_PARAMS params;
    Graphics_Image_InitRenderTargetSetupParams(&params, 32, 0);
    // 8192 is twice the largest texture and cannot fit in one piece, so the creation is refused
    // instead of being split as a plain graph would be.
    EXPECT_EQ(Graphics_Image_CreateBlankGraph(&params, 8192, 16, 1, 0, 0, 0, nullptr), -1);
    Graphics_DeleteGraphHandle(graph);
}

TEST_F(GraphicsCoreTest, LayoutsOfTooManyPiecesAreRefused) {
    UseCoreHardware(16, 0, 0);
    // 320 / 16 gives 20 pieces along each axis, which is within the limit per axis; it is the
    // total of 20 * 20 that is too large.
    EXPECT_EQ(Graphics_Image_CreateEmptyGraph(16 * 20, 16 * 20, 1), -1);  // 400 pieces
    // The refusal must also give back the handle it may have taken.
    EXPECT_EQ(Graphics_GetGraphHandleCount(), 0);
}

// ---------------------------------------------------------------------------
// Software graphs.

TEST_F(GraphicsCoreTest, SoftwareGraphsAreViewsOfTheirImage) {
    const int graph = Graphics_Image_CreateEmptyGraph(32, 16, 1);
    ASSERT_NE(graph, -1);
    int width = 0, height = 0;
    EXPECT_EQ(Graphics_QueryGraphSize(graph, &width, &height), 0);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 16);
    EXPECT_EQ(Graphics_GetGraphEntry(graph, nullptr)->Shared->TextureFormatIndex, GRAPH_SOFT_FORMAT_32);
    EXPECT_EQ(Graphics_QueryGraphSize(GRAPHICS_SCREEN_BACK, &width, &height), 0);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(Graphics_GetGraphTextureSize(GRAPHICS_SCREEN_BACK, &width, &height), -1);
    EXPECT_EQ(Graphics_Image_CreateDrawableScreen(8, 8, 1), -1);  // alpha screens need hardware

    // Column 32 is one past the last, so nothing of the rectangle is left and the call fails.
    EXPECT_EQ(Graphics_DeriveGraph(32, 0, 4, 4, graph), -1);
    // A rectangle that starts inside is cut to the image instead: from (30, 14) just 2 x 2 of the
    // 10 x 10 remain.
    const int cut = Graphics_DeriveGraph(30, 14, 10, 10, graph);
    ASSERT_NE(cut, -1);
    EXPECT_EQ(Graphics_QueryGraphSize(cut, &width, &height), 0);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(Graphics_GetGraphHandleCount(), 2);

    // Neither 0 nor 1, so both writes can be seen: 0 when the pointer is registered and 1 when the
    // graph goes. The variable must outlive the registration.
    int lost = -5;
    EXPECT_EQ(Graphics_SetGraphLostFlagPointer(cut, &lost), 0);
    EXPECT_EQ(lost, 0);
    Graphics_DeleteGraphHandle(cut);
    EXPECT_EQ(lost, 1);
    Graphics_DeleteGraphHandle(graph);
    // A deleted handle is answered with 0, not with an error.
    EXPECT_EQ(Graphics_IsGraphReady(graph), 0);
}

TEST_F(GraphicsCoreTest, KeptGraphsSurviveBulkDeletionUntilShutDown) {
    // The switch is read when a graph is created. Turning it back on before the second creation
    // leaves the first graph marked as kept.
    Graphics_SetImageCreateFlagD(0);
    const int kept = Graphics_Image_CreateEmptyGraph(4, 4, 1);
    Graphics_SetImageCreateFlagD(1);
    const int plain = Graphics_Image_CreateEmptyGraph(4, 4, 1);
    Graphics_DeleteAllGraphs();
    EXPECT_EQ(Graphics_IsGraphReady(kept), 1);
    EXPECT_EQ(Graphics_IsGraphReady(plain), 0);
    int lost = 0;
    Graphics_SetGraphLostFlagPointer(kept, &lost);
    Graphics_ShutDown();
    EXPECT_EQ(lost, 1);
    // Started again so that TearDown finds running graphics, as after any other test.
    ASSERT_EQ(Graphics_StartUp(), 0);
}

// ---------------------------------------------------------------------------
// Transfer and fills.

TEST_F(GraphicsCoreTest, TransferClipsToTheImageAndToTheGraphNegativesIncluded) {
    CoreImage image(8, 8);
    const int graph = Graphics_Image_CreateEmptyGraph(6, 6, 1);
    ASSERT_NE(graph, -1);
    // Zero everywhere, so a pixel the transfer did not reach reads as 0, which PixelAt never
    // returns.
    Graphics_Image_FillGraph(graph, 0, 0, 0, 0, nullptr);
    // Left, top, right, bottom, with right and bottom exclusive: columns -2 to 11 and rows 1 to 3.
    const int32_t source[4] = {-2, 1, 12, 4};
    EXPECT_EQ(Graphics_Image_TransferToGraph(source, -1, 2, graph, &image.image, nullptr, 0, 0, 0, nullptr), 0);
    // Source x -2..-1 falls off the image (destination moves right by 2, to 1);
    // then nothing is cut by the destination; rows 1..3 land at 2..4.
    EXPECT_EQ(CoreGraphPixel(graph, 1, 2), CoreImage::PixelAt(0, 1));
    // Column 5 is the graph's last. Source columns land one to the right, so column 4 arrives here
    // and columns 5 to 7 do not fit. Source row 3 lands at 2 + (3 - 1) = 4.
    EXPECT_EQ(CoreGraphPixel(graph, 5, 4), CoreImage::PixelAt(4, 3));
    EXPECT_EQ(CoreGraphPixel(graph, 0, 2), 0u);
    EXPECT_EQ(CoreGraphPixel(graph, 1, 5), 0u);
    // Wholly outside: nothing changes, no failure.
    const int32_t outside[4] = {0, 0, 8, 8};
    EXPECT_EQ(Graphics_Image_TransferToGraph(outside, 6, 0, graph, &image.image, nullptr, 0, 0, 0, nullptr), 0);
    // Eight columns from -9 end at -2, wholly to the left of the graph.
    EXPECT_EQ(Graphics_Image_TransferToGraph(outside, -9, -9, graph, &image.image, nullptr, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(CoreGraphPixel(graph, 0, 0), 0u);
    // A cube map into a plain graph is refused.
    image.image.FaceCount = 6;
    // Changing FaceCount in the header is enough to trigger the refusal; it is set back to 0 so
    // that the next check fails for its own reason.
    EXPECT_EQ(Graphics_Image_TransferToGraph(outside, 0, 0, graph, &image.image, nullptr, 0, 0, 0, nullptr), -1);
    image.image.FaceCount = 0;
    // A copy that fails (an alpha image smaller than the rectangle) was
    // reported as done.
    CoreImage smallAlpha(2, 2);
    // The rectangle is 8 x 8 and the alpha image 2 x 2, so the copy cannot be made and its failure
    // has to reach the caller.
    EXPECT_EQ(Graphics_Image_TransferToGraph(outside, 0, 0, graph, &image.image, &smallAlpha.image, 0, 0, 0, nullptr), -1);
    Graphics_DeleteGraphHandle(graph);
}

TEST_F(GraphicsCoreTest, BlockCompressedTransfersCoverWholeBlocks) {
    UseCoreHardware(4096, 0, 0);
    const int graph = Graphics_Image_CreateEmptyGraph(12, 12, 1);
    BASEIMAGE dxt{};
    // Kind 1 marks the image as block-compressed. It has no pixels, which works because the
    // recording entry keeps only the coordinates.
    dxt.Format.Kind = 1;
    dxt.Width = dxt.Height = 10;
    const int32_t source[4] = {1, 1, 5, 5};
    EXPECT_EQ(Graphics_Image_TransferToGraph(source, 0, 0, graph, &dxt, nullptr, 0, 0, 0, nullptr), 0);
    // Both edges are rounded up to a multiple of 4, the side of a block: 1 becomes 4 and 5 becomes
    // 8.
    EXPECT_EQ(CoreRecorded.LastRect, (std::vector<int32_t>{4, 4, 8, 8}));
    // Left equals right, so the rectangle has no width. The call still reports success, but
    // nothing may reach the back end.
    const int32_t thin[4] = {4, 4, 4, 9};
    CoreRecorded.Calls.clear();
    EXPECT_EQ(Graphics_Image_TransferToGraph(thin, 0, 0, graph, &dxt, nullptr, 0, 0, 0, nullptr), 0);
    EXPECT_TRUE(CoreRecorded.Calls.empty());
    Graphics_DeleteGraphHandle(graph);
}

TEST(GraphicsTransferArithmetic, PiecesClipTransfersAndMipLevelsHalve) {
    GRAPH_DRAW_PIECE piece{};
    piece.X = 10;
    piece.Y = 0;
    piece.Width = 20;
    piece.Height = 20;
    piece.TextureX = 100;
    int32_t texture[4], source[4];
    // Only the left and top of this rectangle count here, as the point in the source where the
    // transfer starts.
    const int32_t offset[4] = {5, 6, 0, 0};
    // The transfer covers graph columns 0 to 29 and rows 5 to 14; the piece covers columns 10 to
    // 29. Ten columns are cut on the left, so the texture range starts at 100 and the source range
    // at 5 + 10 = 15. Rows need no cut: 5 to 15 in the texture, 6 to 16 in the source.
    ASSERT_EQ(Graphics_Image_ClipRectToDrawPiece(&piece, offset, 30, 10, 0, 5, texture, source, 0), 0);
    EXPECT_EQ(std::vector<int32_t>(texture, texture + 4), (std::vector<int32_t>{100, 5, 120, 15}));
    EXPECT_EQ(std::vector<int32_t>(source, source + 4), (std::vector<int32_t>{15, 6, 35, 16}));
    // Ten columns from 0 end at 10, exactly where the piece begins. Right edges are exclusive, so
    // nothing overlaps and the answer is -1.
    EXPECT_EQ(Graphics_Image_ClipRectToDrawPiece(&piece, nullptr, 10, 10, 0, 0, texture, source, 0), -1);
    GRAPH_TEXTURE_PIECE t{};
    t.X = 4;
    t.UsedWidth = t.UsedHeight = 8;
    // The last argument asks for whole blocks. The transfer spans 1 to 6 on both axes; less the
    // piece's X of 4 that is 0 to 2 across and 1 to 6 down. Rounding each edge up to a multiple of
    // 4 gives 0 to 4 and 4 to 8.
    ASSERT_EQ(Graphics_Image_ClipRectToTexturePiece(&t, nullptr, 5, 5, 1, 1, texture, source, 1), 0);
    EXPECT_EQ(std::vector<int32_t>(texture, texture + 4), (std::vector<int32_t>{0, 4, 4, 8}));
    int w = 0, h = 0;
    // Three halvings take 100 to 50, 25 and 12. The height of 3 would reach 0 and is held at 1,
    // since a level is at least one pixel in each direction.
    Graphics_Image_ComputeMipLevelSize(100, 3, 3, &w, &h);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 1);
}

TEST_F(GraphicsCoreTest, SoftwareFillsWriteTheColourWhateverTheBlendState) {
    const int graph = Graphics_Image_CreateEmptyGraph(8, 8, 1);
    // Blend mode and brightness are set to values that would change the colour if the fill went
    // through the ordinary drawing path.
    MemImg_SetBlendMode(MEMIMG_BLEND_ALPHA, 64);
    MemImg_SetBrightColor(0x102030);
    // Channels are clamped to 0 to 255 and do not wrap: 300 becomes 0xFF, 20 is 0x14 and -5
    // becomes 0.
    EXPECT_EQ(Graphics_Image_FillGraph(graph, 300, 20, -5, 255, nullptr), 0);
    EXPECT_EQ(CoreGraphPixel(graph, 7, 7), 0xFF1400u);
    // Three columns from x = 2 cover 2, 3 and 4. The two pixel checks that follow sit on either
    // side of the right edge.
    EXPECT_EQ(Graphics_Image_FillGraphRect(graph, 2, 2, 3, 1, 1, 2, 3, 255), 0);
    EXPECT_EQ(CoreGraphPixel(graph, 4, 2), 0x010203u);
    EXPECT_EQ(CoreGraphPixel(graph, 5, 2), 0xFF1400u);
    // Columns 2 to 8 in a graph 8 wide. Unlike a transfer, a fill that sticks out is refused and
    // not clipped, and so is one without width.
    EXPECT_EQ(Graphics_Image_FillGraphRect(graph, 2, 2, 7, 1, 0, 0, 0, 255), -1);  // one beyond
    EXPECT_EQ(Graphics_Image_FillGraphRect(graph, 2, 2, 0, 1, 0, 0, 0, 255), -1);
    // Set back by hand to no blending and full brightness, so that the changed drawing state does
    // not last beyond this test.
    MemImg_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    MemImg_SetBrightColor(0xFFFFFF);
    Graphics_DeleteGraphHandle(graph);
}

// ---------------------------------------------------------------------------
// Loading.

TEST_F(GraphicsCoreTest, GraphsFromImagesKeepTheirPixelsAndTheirSource) {
    CoreImage image(5, 3);
    const int graph = Graphics_Image_GraphFromBaseImage(&image.image, nullptr, 1, 0);
    ASSERT_NE(graph, -1);
    EXPECT_EQ(CoreGraphPixel(graph, 4, 2), CoreImage::PixelAt(4, 2));
    const GRAPH_RESTORE_SOURCE* kept = Graphics_GetGraphEntry(graph, nullptr)->RestoreSource;
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->Image, nullptr);
    // The kept image has pixels of its own, so restoring still works after the caller has released
    // or changed theirs.
    EXPECT_NE(kept->Image->Pixels, image.image.Pixels);

    // The last argument mirrors the image: column 0 of the graph holds column 4 of the five.
    const int mirrored = Graphics_Image_GraphFromBaseImage(&image.image, nullptr, 1, 1);
    EXPECT_EQ(CoreGraphPixel(mirrored, 0, 1), CoreImage::PixelAt(4, 1));
    // The caller's image is put back.
    uint32_t first = 0;
    std::memcpy(&first, image.image.Pixels, 4);
    EXPECT_EQ(first & 0xFFFFFFu, CoreImage::PixelAt(0, 0));

    // With a null restore source nothing is kept, so the restore walk has nothing to refill this
    // graph from.
    const int temporary = Graphics_Image_GraphFromBaseImageEx(&image.image, nullptr, 1, nullptr);
    EXPECT_EQ(Graphics_GetGraphEntry(temporary, nullptr)->RestoreSource, nullptr);
}

TEST_F(GraphicsCoreTest, MemoryLoadsDecodeAndReloadsKeepTheSize) {
    const ImageWriter::Bytes png = CorePng(6, 4, 0x40);
    const int graph = Graphics_Image_GraphFromMemory(png.data(), int(png.size()), nullptr, 0, 1, 0);
    ASSERT_NE(graph, -1);
    EXPECT_EQ(CoreGraphPixel(graph, 5, 3), 0x050340u);
    const ImageWriter::Bytes other = CorePng(6, 4, 0x80);
    // The reload writes into the existing handle, so code that holds the handle sees the new
    // picture.
    EXPECT_EQ(Graphics_Image_RecreateGraphFromMemory(other.data(), int(other.size()), graph, nullptr, 0, 1, 0), 0);
    EXPECT_EQ(CoreGraphPixel(graph, 5, 3), 0x050380u);
    const ImageWriter::Bytes wrongSize = CorePng(5, 4, 0xC0);
    // Five columns do not match the graph's six. The load is refused before anything is written,
    // and the pixel from the previous reload is still there.
    EXPECT_EQ(Graphics_Image_RecreateGraphFromMemory(wrongSize.data(), int(wrongSize.size()), graph, nullptr, 0, 1, 0),
              -1);
    EXPECT_EQ(CoreGraphPixel(graph, 5, 3), 0x050380u);
    const uint8_t garbage[16] = {1, 2, 3};
    EXPECT_EQ(Graphics_Image_GraphFromMemory(garbage, sizeof garbage, nullptr, 0, 1, 0), -1);
    // Only the first graph remains: neither the reload nor the failed decode may leave a handle
    // behind.
    EXPECT_EQ(Graphics_GetGraphHandleCount(), 1);
}

TEST_F(GraphicsCoreTest, FileLoadsTakeTheCompanionAlphaImageAndReportMissingFiles) {
    const std::filesystem::path folder = TestPlatform_MakeTempDirectory("graphics-core-alpha");
    BASEIMAGE colour{}, alpha{};
    // Colour and alpha are separate opaque files. The second has black columns 0 and 1 and white
    // columns 2 and 3, which must turn into alpha 0 and 255 in the loaded graph.
    ASSERT_EQ(BaseImage_CreateXrgb8(4, 2, &colour), 0);
    ASSERT_EQ(BaseImage_CreateXrgb8(4, 2, &alpha), 0);
    BaseImage_Fill(&colour, 200, 100, 50, 255);
    BaseImage_Fill(&alpha, 0, 0, 0, 255);
    BaseImage_FillRect(&alpha, 2, 0, 2, 2, 255, 255, 255, 255);
    ASSERT_EQ(BaseImage_SavePng((folder / "pic.png").u16string().c_str(), &colour, 1), 0);
    // The companion is found by its name alone, the colour file's with _a before the extension.
    // The load below is given just pic.png.
    ASSERT_EQ(BaseImage_SavePng((folder / "pic_a.png").u16string().c_str(), &alpha, 1), 0);
    BaseImage_Release(&colour);
    BaseImage_Release(&alpha);

    GraphicsState.Screen.ColorBits = 32;
    const int graph = Graphics_Image_LoadFileWide((folder / "pic.png").u16string().c_str(), 1, 0, 0);
    ASSERT_NE(graph, -1);
    const GRAPH_HANDLE* record = Graphics_GetGraphEntry(graph, nullptr);
    EXPECT_EQ(record->Shared->TextureFormatIndex, GRAPH_SOFT_FORMAT_32_ALPHA);
    uint32_t left = 0, right = 0;
    std::memcpy(&left, record->View.Pixels, 4);
    // Twelve bytes in is the pixel at x = 3, four bytes each, and so in the white half of the
    // alpha image.
    std::memcpy(&right, record->View.Pixels + 12, 4);
    EXPECT_EQ(left >> 24, 0u);
    EXPECT_EQ(right >> 24, 255u);
    EXPECT_EQ(right & 0xFFFFFFu, 0xC86432u);
    ASSERT_NE(record->RestoreSource, nullptr);
    EXPECT_NE(std::u16string(record->RestoreSource->FileName).find(u"pic.png"), std::u16string::npos);

    // Opened just before the failing load, so the text searched comes from it. The expected
    // message says that none.png does not exist.
    TestLog log("graphics-core-missing");
    EXPECT_EQ(Graphics_Image_LoadFileWide((folder / "none.png").u16string().c_str(), 1, 0, 0), -1);
    EXPECT_NE(log.Text().find("none.png がありません"), std::string::npos);
}

TEST_F(GraphicsCoreTest, DividedLoadsCutCellsAndRefuseCellsBeyondTheImage) {
    const ImageWriter::Bytes png = CorePng(64, 48, 0x11);
    // Starts at zero so that the -1 written to the handles after a refusal can be told from an
    // untouched array.
    int handles[4] = {};
    {
        TestLog log("graphics-core-divided");
        // Two rows of 32 need 64 lines and the image has 48. The whole call fails: no cells are
        // made, and the log states the total size after dividing.
        EXPECT_EQ(Graphics_Image_CreateDivGraphsFromMemory(png.data(), int(png.size()), 4, 2, 2, 32, 32, handles, 1,
                                                           0, nullptr, 0),
                  -1);
        EXPECT_NE(log.Text().find("分割後の総サイズ"), std::string::npos);
        EXPECT_EQ(handles[2], -1);
        EXPECT_EQ(Graphics_GetGraphHandleCount(), 0);
    }
    ASSERT_EQ(Graphics_Image_CreateDivGraphsFromMemory(png.data(), int(png.size()), 4, 2, 2, 32, 24, handles, 1, 1,
                                                       nullptr, 0),
              0);
    // Reversed: the image is mirrored and the columns run from the right, so
    // cell 0 holds the image's left column turned round.
    EXPECT_EQ(CoreGraphPixel(handles[0], 31, 0), 0x000011u);
    EXPECT_EQ(CoreGraphPixel(handles[0], 0, 0), 0x1F0011u);
    // Cell 3 covers columns 32 to 63 and rows 24 to 47 of the image. Mirrored, its pixel 0 comes
    // from column 63 (0x3F), and its row 23 is image row 47 (0x2F).
    EXPECT_EQ(CoreGraphPixel(handles[3], 0, 23), 0x3F2F11u);
    EXPECT_EQ(Graphics_GetGraphHandleCount(), 4);  // the base graph went
    const GRAPH_HANDLE* cell = Graphics_GetGraphEntry(handles[1], nullptr);
    // All cells of one load share a single restore source, so a restore has to decode the picture
    // just once.
    EXPECT_EQ(cell->RestoreSource, Graphics_GetGraphEntry(handles[0], nullptr)->RestoreSource);
    // Cell 1 is the right column of the picture, which lies at x = 0 once the image is mirrored.
    // SourceX therefore counts in the mirrored image.
    EXPECT_EQ(cell->SourceX, 0);
}

TEST_F(GraphicsCoreTest, TheRestoreWalkRefillsGraphsFromOneDecodePerSource) {
    const std::filesystem::path folder = TestPlatform_MakeTempDirectory("graphics-core-restore");
    const ImageWriter::Bytes png = CorePng(8, 8, 0x22);
    const std::filesystem::path file = folder / "tiles.png";
    {
        FILE* out = std::fopen(file.string().c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(png.data(), 1, png.size(), out);
        std::fclose(out);
    }
    // The four graphs stand for the kinds of source: a file, a part sharing that file's image,
    // nothing kept, and a kept copy of an image. All are then cleared, so any colour seen later
    // came from the restore.
    const int whole = Graphics_Image_LoadFileWide(file.u16string().c_str(), 1, 0, 0);
    const int part = Graphics_DeriveGraph(4, 4, 4, 4, whole);
    CoreImage image(8, 8);
    const int temporary = Graphics_Image_GraphFromBaseImageEx(&image.image, nullptr, 1, nullptr);
    const int fromImage = Graphics_Image_GraphFromBaseImage(&image.image, nullptr, 1, 0);
    for (int graph : {whole, part, temporary, fromImage}) Graphics_Image_FillGraph(graph, 0, 0, 0, 0, nullptr);

    // Null is accepted, and a callback still counts as present afterwards.
    EXPECT_EQ(Graphics_SetGraphRestoreFunction(nullptr), 0);
    EXPECT_EQ(Graphics_HasGraphRestoreCallback(), 1);
    EXPECT_EQ(Graphics_RestoreGraphContents(), 0);
    EXPECT_EQ(CoreGraphPixel(whole, 7, 7), 0x070722u);
    // The part begins at (4, 4), so its first pixel shows the picture's colour from there.
    EXPECT_EQ(CoreGraphPixel(part, 0, 0), 0x040422u);
    EXPECT_EQ(CoreGraphPixel(fromImage, 3, 5), CoreImage::PixelAt(3, 5));
    EXPECT_EQ(CoreGraphPixel(temporary, 3, 5), 0u);  // nothing kept for it

    // With the file gone the walk reports it once for both of its graphs.
    std::filesystem::remove(file);
    TestLog log("graphics-core-restore-log");
    Graphics_ReloadAllGraphs();
    const std::string text = log.Text();
    const size_t first = text.find("Image File Load Error");
    ASSERT_NE(first, std::string::npos);
    // The second search starts just after the first hit and must find nothing, which proves a
    // single report.
    EXPECT_EQ(text.find("Image File Load Error", first + 1), std::string::npos);
}

TEST_F(GraphicsCoreTest, DeviceBoundGraphsGoBeforeADeviceReset) {
    const int bound = Graphics_Image_CreateEmptyGraph(4, 4, 1);
    const int kept = Graphics_Image_CreateEmptyGraph(4, 4, 1);
    // The value 5 shows that the flag need not be exactly 1.
    EXPECT_EQ(Graphics_SetGraphDeleteOnDeviceReset(bound, 5), 0);
    EXPECT_EQ(Graphics_DeleteDeviceBoundGraphs(), 0);
    EXPECT_EQ(Graphics_IsGraphReady(bound), 0);
    EXPECT_EQ(Graphics_IsGraphReady(kept), 1);
    // The built-in white graph is one of them and is made again after.
    const int white = Graphics_GetWhiteGraph();
    ASSERT_GT(white, 0);
    EXPECT_EQ(Graphics_GetWhiteGraph(), white);
    Graphics_DeleteDeviceBoundGraphs();
    // The stored handle is reset along with the graph; without that the next request would hand
    // out a deleted graph.
    EXPECT_EQ(GraphicsState.Screen.WhiteGraph, -1);
    const int again = Graphics_GetWhiteGraph();
    EXPECT_GT(again, 0);
    // A different number, so a caller that still holds the old handle does not reach the new graph
    // through it.
    EXPECT_NE(again, white);
}

// ---------------------------------------------------------------------------
// Soft images.

TEST(GraphicsSoftImage, TypeRegistersOnceAndImagesLiveBehindHandles) {
    ASSERT_EQ(SoftImage_InitHandleType(), 0);
    // Registering twice fails, so every test that registers the type must also terminate it.
    // Terminating twice fails in the same way.
    EXPECT_EQ(SoftImage_InitHandleType(), -1);
    const int soft = SoftImage_CreateXRGB8(16, 8);
    ASSERT_NE(soft, -1);
    const BASEIMAGE* image = SoftImage_GetImage(soft);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width, 16);
    EXPECT_EQ(image->Format.BytesPerPixel, 4);
    EXPECT_EQ(SoftImage_Delete(soft), 0);
    // The handle is already gone: a second delete is answered with -1.
    EXPECT_EQ(SoftImage_Delete(soft), -1);
    EXPECT_EQ(SoftImage_CreateXRGB8(-1, 8), -1);
    EXPECT_EQ(SoftImage_TerminateHandleType(), 0);
    EXPECT_EQ(SoftImage_TerminateHandleType(), -1);
}

TEST_F(GraphicsCoreTest, GraphsFromSoftImagesCopyTheirPixels) {
    ASSERT_EQ(SoftImage_InitHandleType(), 0);
    const int soft = SoftImage_CreateXRGB8(4, 4);
    // The pointer from the handle gives write access to the image itself, so the fill is what the
    // graph is later made from.
    BaseImage_Fill(SoftImage_GetImage(soft), 9, 8, 7, 255);
    const int graph = Graphics_Image_GraphFromSoftImage(soft);
    ASSERT_NE(graph, -1);
    EXPECT_EQ(CoreGraphPixel(graph, 3, 3), 0x090807u);
    EXPECT_EQ(Graphics_Image_GraphFromSoftImage(-1), -1);
    // Ends the registration so that another test can register the type again.
    SoftImage_TerminateHandleType();
}

}  // namespace

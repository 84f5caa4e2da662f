// The Direct3D 11 call layer on the recording stand-in: live counters and
// their log, library loading, the factory's fall-back order, multisample
// fitting and the device release.
#include <gtest/gtest.h>

#include <type_traits>

#include "Library/Main/D3D11FakeCalls.h"
#include "Support/TestLog.h"
#include "TvD3D11.h"

using namespace Tovix;

namespace {

// Each object's description is read by a forwarder typed for its own
// interface: one forwarder shared by interfaces whose methods sit in the
// same vtable slot would take any of them and call the wrong method.
template <typename FUNCTION, typename OBJECT, typename DESC>
constexpr bool TakesObject = std::is_invocable_v<FUNCTION, OBJECT*, DESC*>;
// The two asserts that must hold, one for the adapter and one for the output forwarder, show that
// the trait can be true for that function and description. The negated asserts beside them
// therefore fail because of the object type alone.
static_assert(TakesObject<decltype(&D3D11Api_AdapterGetDesc), D3D11_ADAPTER, D3D11_ADAPTER_DESC_>);
static_assert(!TakesObject<decltype(&D3D11Api_AdapterGetDesc), D3D11_OUTPUT, D3D11_ADAPTER_DESC_>);
static_assert(!TakesObject<decltype(&D3D11Api_AdapterGetDesc), D3D11_RTV, D3D11_ADAPTER_DESC_>);
static_assert(TakesObject<decltype(&D3D11Api_OutputGetDesc), D3D11_OUTPUT, D3D11_OUTPUT_DESC_>);
static_assert(!TakesObject<decltype(&D3D11Api_OutputGetDesc), D3D11_ADAPTER, D3D11_OUTPUT_DESC_>);
static_assert(!TakesObject<decltype(&D3D11Api_OutputGetDesc), D3D11_SRV, D3D11_OUTPUT_DESC_>);
static_assert(!TakesObject<decltype(&D3D11Api_Texture2DGetDesc), D3D11_TEXTURE3D, D3D11_TEX2D_DESC>);
// A call also counts as possible through an implicit conversion, so this holds only while a
// D3D11_RESOURCE pointer does not turn into a texture pointer by itself.
static_assert(!TakesObject<decltype(&D3D11Api_Texture2DGetDesc), D3D11_RESOURCE, D3D11_TEX2D_DESC>);
static_assert(!TakesObject<decltype(&D3DApi_SurfaceOrSwapChainGetDesc), D3D11_TEXTURE2D, D3D11_SWAP_CHAIN_DESC_>);

class D3D11ApiTest : public ::testing::Test {
protected:
    Fake11Scope fake;

    // The order matters: both libraries are loaded before the factory is made, and the factory
    // before the device. A failed ASSERT returns from this helper only, and the calling test body
    // goes on.
    void StartDevice() {
        ASSERT_EQ(D3D11Api_LoadD3D11Dll(), 0);
        ASSERT_EQ(D3D11Api_LoadDXGIDll(0), 0);
        ASSERT_EQ(D3D11Api_CreateDXGIFactory(0), 0);
        ASSERT_EQ(D3D11Api_CreateDevice(), 0);
    }
    // Undoes StartDevice in reverse. Releasing the device also drops the factory, so there is no
    // separate factory release before the libraries are freed.
    void EndDevice() {
        D3D11Api_ReleaseDevice();
        D3D11Api_FreeDXGIDll(0);
        D3D11Api_FreeD3D11Dll();
    }
};

TEST_F(D3D11ApiTest, CountersFollowSuccessfulCreationsAndEveryRelease) {
    TestLog log("D3D11ApiCounters");
    StartDevice();
    // The shader resource bind flag is what allows the view below to be created on this texture.
    const D3D11_TEX2D_DESC desc = {4, 4, 1, 1, DXGI_FMT_R8G8B8A8_UNORM, 1, 0, 0, D3D11_BIND_SHADER_RESOURCE_, 0, 0};
    D3D11_TEXTURE2D* texture = nullptr;
    ASSERT_EQ(D3D11Api_DevCreateTexture2D(&desc, nullptr, &texture), 0);
    D3D11_SRV* view = nullptr;
    ASSERT_EQ(D3D11Api_DevCreateShaderResourceView(D3D11_AsResource(texture), nullptr, &view), 0);
    // Set only after the first texture has been made, so the same call succeeds once and then
    // fails. The texture counter must stay at 1.
    Fake11.Failing.insert("CreateTexture2D");
    D3D11_TEXTURE2D* failed = nullptr;
    EXPECT_NE(D3D11Api_DevCreateTexture2D(&desc, nullptr, &failed), 0);
    EXPECT_EQ(D3D11Objects.Counters[D3D11_COUNT_TEXTURE2D], 1);
    EXPECT_EQ(D3D11Objects.Counters[D3D11_COUNT_SRV], 1);
    D3D11Objects.Counters[D3D11_COUNT_GEOMETRY_SHADER] = 2;  // as if two were made and kept
    D3D11Api_LogObjectCounts();
    const std::string text = log.Text();
    EXPECT_NE(text.find("ID3D11Texture2D : 1"), std::string::npos);
    EXPECT_NE(text.find("ID3D11ShaderResourceView : 1"), std::string::npos);
    EXPECT_EQ(text.find("ID3D11GeometryShader"), std::string::npos) << "counted, not logged";
    // One texture and one view give 2. Had the two geometry shaders been added to the total, it
    // would read 4.
    EXPECT_NE(text.find("Direct3D11 のオブジェクト合計数 : 2"), std::string::npos);
    EXPECT_EQ(text.find("ID3D11Buffer"), std::string::npos);
    // No objects stand behind this count, so no release would bring it down; it is put back by
    // hand.
    D3D11Objects.Counters[D3D11_COUNT_GEOMETRY_SHADER] = 0;
    D3D11Api_ReleaseShaderResourceView(view);
    D3D11Api_ReleaseTexture2D(texture);
    EXPECT_EQ(D3D11Objects.Counters[D3D11_COUNT_TEXTURE2D], 0);
    EndDevice();
    EXPECT_EQ(Fake11.LiveObjects, 0);
}

TEST_F(D3D11ApiTest, EmptyCountLogWritesItsFirstAndTotalLines) {
    TestLog log("D3D11ApiEmptyCounts");
    D3D11Api_LogObjectCounts();
    const std::string text = log.Text();
    EXPECT_NE(text.find("Direct3D11 のオブジェクト数を出力"), std::string::npos);
    EXPECT_NE(text.find("Direct3D11 のオブジェクト合計数 : 0"), std::string::npos);
    // "Direct3D11" in the first and total lines does not contain "ID3D11", so this search finds
    // only lines for single interface types.
    EXPECT_EQ(text.find("ID3D11"), std::string::npos);
}

TEST_F(D3D11ApiTest, MissingDxgiAlsoUnloadsD3D11) {
    Fake11.Failing.insert("LoadLibrary dxgi.dll");
    ASSERT_EQ(D3D11Api_LoadD3D11Dll(), 0);
    EXPECT_EQ(D3D11Api_LoadDXGIDll(1), -1);
    // The first load succeeded, so the null pointer shows that the failed DXGI load undid it.
    EXPECT_EQ(D3D11Objects.D3D11Module, nullptr);
    EXPECT_EQ(Fake11.LiveObjects, 0);
}

TEST_F(D3D11ApiTest, FactoryFallsBackFromNewestToOldest) {
    struct CASE {
        // Missing names entry points the library does not have, Failing names creation calls that
        // are found but return an error. Either one must lead on to the next older entry point.
        std::set<std::string> Missing;
        std::set<std::string> Failing;
        const char* Created;
        int Result;
    };
    const CASE cases[] = {
        {{}, {}, "CreateFactory2", 0},
        {{"CreateDXGIFactory2"}, {}, "CreateFactory1", 0},
        {{}, {"CreateFactory2", "CreateFactory1"}, "CreateFactory0", 0},
        {{"CreateDXGIFactory2", "CreateDXGIFactory1", "CreateDXGIFactory"}, {}, nullptr, -1},
    };
    for (const CASE& c : cases) {
        Fake11.Calls.clear();
        Fake11.MissingEntries = c.Missing;
        Fake11.Failing = c.Failing;
        ASSERT_EQ(D3D11Api_LoadDXGIDll(0), 0);
        EXPECT_EQ(D3D11Api_CreateDXGIFactory(0), c.Result);
        if (c.Created != nullptr) {
            EXPECT_EQ(Fake11CallCount(c.Created), 1) << c.Created;
            EXPECT_EQ(D3D11Api_FactoryExists(), 1);
            // Each newer pointer is set exactly when its own entry point made the factory. After
            // "CreateFactory0" both must be null.
            EXPECT_EQ(D3D11Objects.Factory2 != nullptr, std::string(c.Created) == "CreateFactory2");
            EXPECT_EQ(D3D11Objects.Factory1 != nullptr, std::string(c.Created) == "CreateFactory1");
        }
        // A factory made by the newest entry never tries the older ones.
        if (c.Failing.empty() && c.Missing.empty()) {
            EXPECT_EQ(Fake11CallCount("CreateFactory1"), 0);
        }
        // Also runs after the last case, where no factory was made, so the release has to accept
        // that state.
        D3D11Api_ReleaseDXGIFactory();
        D3D11Api_FreeDXGIDll(0);
        EXPECT_EQ(Fake11.LiveObjects, 0);
    }
}

TEST_F(D3D11ApiTest, MultisampleFittingLowersCountAndQuality) {
    StartDevice();
    struct CASE {
        uint32_t Count, Quality;
        int Strict;
        // Maps a sample count to its number of quality levels; a count not listed is unsupported.
        // With {{4, 3}} the qualities at 4 samples are 0 to 2, so a request for 9 becomes 2 and a
        // request for 1 stays.
        std::map<uint32_t, uint32_t> Levels;
        int Result;
        uint32_t WantCount, WantQuality;
    };
    const CASE cases[] = {
        {1, 5, 0, {}, 0, 1, 0},  // one sample: no device call, quality 0
        {8, 9, 0, {{4, 3}}, 0, 4, 2},  // down to 4, quality capped at levels - 1
        {8, 1, 0, {{4, 3}}, 0, 4, 1},
        {4, 2, 0, {}, 0, 1, 0},  // nothing supported: one sample
        {8, 2, 1, {{4, 3}}, -1, 8, 0},  // strict: the failing count stays, quality 0
    };
    for (const CASE& c : cases) {
        Fake11.Calls.clear();
        Fake11.SampleLevels = c.Levels;
        // The fitting writes its results through these pointers, so it gets copies and the table
        // keeps the requested values.
        uint32_t count = c.Count, quality = c.Quality;
        EXPECT_EQ(D3D11Api_DevFitMultiSample(DXGI_FMT_R8G8B8A8_UNORM, &count, &quality, c.Strict), c.Result);
        EXPECT_EQ(count, c.WantCount);
        EXPECT_EQ(quality, c.WantQuality);
        if (c.Count == 1) {
            EXPECT_TRUE(Fake11.Calls.empty());
        }
    }
    EndDevice();
}

TEST_F(D3D11ApiTest, DeviceReleaseFlushesContextsAndReleasesEverything) {
    // Set before the start because the adapter is picked during StartDevice, which must then use
    // the lookup by GPU preference.
    Fake11.Factory6 = true;
    StartDevice();
    EXPECT_EQ(D3D11Api_Factory6Exists(), 1);
    EXPECT_EQ(Fake11CallCount("EnumAdapterByGpuPreference"), 1);
    EXPECT_EQ(Fake11CallCount("SetMaximumFrameLatency 1"), 1);
    // Drops the calls made by the start, so index 0 below is the first call of the release.
    Fake11.Calls.clear();
    EXPECT_EQ(D3D11Api_ReleaseDevice(), 0);
    // An ASSERT, because the three lines after it index the list and would read past the end of a
    // shorter one.
    ASSERT_GE(Fake11.Calls.size(), 3u);
    // Clearing the state unbinds what the context still holds, and the flush lets Direct3D 11
    // carry out destruction it has put off. Both need the context, so its release comes last.
    EXPECT_EQ(Fake11.Calls[0], "ClearState");
    EXPECT_EQ(Fake11.Calls[1], "Flush");
    EXPECT_EQ(Fake11.Calls[2], "Release context");
    EXPECT_EQ(D3D11Api_DeviceExists(), 0);
    EXPECT_EQ(D3D11Api_FactoryExists(), 0);
    D3D11Api_FreeDXGIDll(0);
    D3D11Api_FreeD3D11Dll();
    EXPECT_EQ(Fake11.LiveObjects, 0);
}

}  // namespace

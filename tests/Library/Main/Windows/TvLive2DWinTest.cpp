// The Live2D layer on a real device (wined3d under Wine) loading a core
// library through the system's own loader: the stand-in library of
// tools/live2d, built whole and without csmGetMocVersion into two folders
// below the test program's, each found by letting the loader search its
// folder. Without any core library the library starts as usual and the
// layer stays off.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DeviceSceneWin.h"
#include "Support/TestLog.h"
#include "TvHandle.h"
#include "TvLive2DCubism4.h"

using namespace Tovix;

namespace {

const wchar_t L2dwCoreFile[] = L"Live2DCubismCore.dll";
const char L2dwLoaded[] = "Live2DCubismCore.dll の読み込みに成功しました\r\n";
const char L2dwMocVersionMissing[] = "Error : Live2D API _csmGetMocVersion@8\t\t\t\tを取得できませんでした\r\n";

// The folder of one stand-in variant, beside the test program.
std::wstring L2dwStandInFolder(const wchar_t* variant) {
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    return (std::filesystem::path(program).parent_path() / L"live2d-standin" / variant).wstring();
}

struct L2DW_CASE {
    const wchar_t* Variant;  // nullptr: no folder searched, no core found
    int Result;
    const char* Message;  // nullptr: the log says nothing of Live2D
};

class Live2DWin : public DeviceSceneTest {
protected:
    void TearDown() override {
        SetDllDirectoryW(nullptr);
        DeviceSceneTest::TearDown();
    }
    // The layer started afresh with one variant findable, and ended again:
    // the core library must then be gone from the process.
    void StartAndEnd(const L2DW_CASE& c) {
        SCOPED_TRACE(c.Variant != nullptr ? testing::PrintToString(std::wstring(c.Variant)) : "no core");
        ASSERT_TRUE(SetDllDirectoryW(c.Variant != nullptr ? L2dwStandInFolder(c.Variant).c_str() : nullptr));
        TestLog log("Live2DWin");
        EXPECT_EQ(Live2D_Initialize(), c.Result);
        EXPECT_EQ(Live2DState.Initialised, c.Result == 0 ? 1 : 0);
        EXPECT_EQ(HandleTables[HANDLE_TYPE_LIVE2D_MODEL].Initialised, c.Result == 0 ? 1 : 0);
        EXPECT_EQ(Live2D_Shutdown(), 0);
        EXPECT_EQ(CubismCoreApi.Module, nullptr);
        EXPECT_EQ(GetModuleHandleW(L2dwCoreFile), nullptr);
        const std::string text = log.Text();
        if (c.Message != nullptr) {
            EXPECT_NE(text.find(c.Message), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("Live2D"), std::string::npos) << text;
        }
        SetDllDirectoryW(nullptr);
    }
};

TEST_F(Live2DWin, TheStandInCoreStartsTheLayerAndTheLackingOneIsNamed) {
    const L2DW_CASE cases[] = {
        {nullptr, -1, nullptr},
        {L"full", 0, L2dwLoaded},
        {L"lacking", -1, L2dwMocVersionMissing},
        {L"full", 0, L2dwLoaded},  // the lacking library was let go
    };
    for (int kind : {3, 2}) {
        SCOPED_TRACE(kind);
        // The start itself tries the layer, finds no core and goes on.
        StartLibrary(kind);
        ASSERT_EQ(GraphicsState.Api, kind == 3 ? GRAPHICS_API_D3D11 : GRAPHICS_API_D3D9);
        EXPECT_EQ(Live2DState.Initialised, 0);
        for (const L2DW_CASE& c : cases) StartAndEnd(c);
        StopLibrary();
    }
}

}  // namespace

// The recording-device fixtures of the Direct3D 9 model renderer's tests:
// the software front end with a Direct3D 9 back end on the fake device, the
// model back end's table in its slot, and (ModelD3D9ShaderTest) the model
// shader archive offered.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "Library/Main/D3D9FakeDevice3D.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "Library/Main/ModelSceneSupport.h"
#include "TvModelD3D9.h"

namespace {

using namespace Tovix;

constexpr int MD9_WIDTH = 320, MD9_HEIGHT = 240;

class ModelD3D9Test : public ::testing::Test {
protected:
    void SetUp() override {
        GraphicsTest_StartSoftware(MD9_WIDTH, MD9_HEIGHT, 32);
        ModelTest_RegisterTypes();
        // The built-in graphs and the texture are made while the software
        // renderer holds them: this device makes no graph textures.
        checker_ = ModelScene::MakeCheckerGraph();
        MDL_GetBuiltInToonRamp(-1);
        MDL_MakeBlankTextureGraphs();
        D3D9Objects = D3D9_DEVICE_OBJECTS{};
        std::memset(&D3D9State, 0, sizeof D3D9State);
        D3D9State3D = D3D9_STATE_3D{};
        ASSERT_EQ(Graphics_D3D9_InitBackEnd(), 0);
        Graphics_D3D9_ShaderConstants_Init(&D3D9Constants);
        Graphics_D3D9_InitDeviceState();
        GraphicsState.HardwareInUse = 0;
        table_.Table.FlushVertexBatch = Graphics_D3D9_FlushVertexBatch;
        table_.Table.IsDeviceReady = Graphics_D3D9_IsDeviceReady;
        Graphics_D3D9_Fill3DEntries(&table_.Table);
        table_.Table.Models = &D3D9ModelTable;
        keptApi_ = GraphicsState.Api;
    }
    void TearDown() override {
        // The model back end releases its buffers and work; the graphs were
        // made by the software renderer and go back to it.
        GraphicsState.Api = GRAPHICS_API_D3D9;
        MDL_ShutdownModelSystem();
        GraphicsState.Api = keptApi_;
        Graphics_D3D9_EndGraphics();
        GraphicsState.HardwareInUse = 0;
        D3D9Objects = D3D9_DEVICE_OBJECTS{};
        GraphicsTest_ShutDown();
    }
    // The front end runs on this back end while a test draws.
    void Enter() {
        GraphicsState.Api = GRAPHICS_API_D3D9;
        GraphicsState.HardwareInUse = 1;
    }
    void Leave() {
        GraphicsState.Api = keptApi_;
        GraphicsState.HardwareInUse = 0;
    }
    int Render(MODEL_HANDLE* model) {
        Enter();
        const int result = MDL_RenderModel(model);
        Leave();
        return result;
    }

    D3D9FakeDevice fake_;
    D3D9FakeDevice3D fake3D_;
    GraphicsTest_BackendTable table_{GRAPHICS_API_D3D9};
    int keptApi_ = 0;
    int checker_ = -1;
};

class ModelD3D9ShaderTest : public ModelD3D9Test {
protected:
    void SetUp() override {
        ModelD3D9Test::SetUp();
        fake_.ModelShaderCode = true;
    }
    // What the last draw read (before any, what the device holds).
    float VertexRegister(int reg, int lane) const {
        const std::vector<uint8_t>& atDraw = fake_.ConstantsAtDraw[D3D9_CONST_VERTEX_FLOAT];
        const std::vector<uint8_t>& file = atDraw.empty() ? fake_.Constants[D3D9_CONST_VERTEX_FLOAT] : atDraw;
        float value;
        std::memcpy(&value, file.data() + 16 * reg + 4 * lane, 4);
        return value;
    }
};

}  // namespace

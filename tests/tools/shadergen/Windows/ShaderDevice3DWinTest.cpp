// The standard 3D set on the platform's Direct3D 11: every one of its 2,822
// entries created on a device, and the 3D layouts that carry a position,
// colour and coordinate validated against its vertex shaders.
#include <gtest/gtest.h>

#include <windows.h>
#include <d3d11.h>

#include <string>
#include <vector>

#include "ShaderArchiveBuild.h"
#include "TvShaderArchive3D.h"
#include "TvShaderCodeBuiltIn.inc"

using namespace TovixTools;
using namespace Tovix;

namespace {

using Sd3CreateDevice = HRESULT(WINAPI*)(IDXGIAdapter*, D3D_DRIVER_TYPE, HMODULE, UINT, const D3D_FEATURE_LEVEL*, UINT,
                                         UINT, ID3D11Device**, D3D_FEATURE_LEVEL*, ID3D11DeviceContext**);

bool Sd3IsVertexEntry(int i) {
    return i < SHADER_3D_FIRST_PPL_PIXEL || (i >= SHADER_3D_FIRST_SHADOW_VERTEX && i < SHADER_3D_FIRST_SHADOW_PIXEL);
}

void Sd3Release(IUnknown* object) {
    if (object != nullptr) object->Release();
}

// The 3D textured, lit and full standard layouts (colour R8G8B8A8_UNORM).
std::vector<D3D11_INPUT_ELEMENT_DESC> Sd3Layout(int layout) {
    const DXGI_FORMAT f4 = DXGI_FORMAT_R32G32B32A32_FLOAT, f3 = DXGI_FORMAT_R32G32B32_FLOAT,
                      f2 = DXGI_FORMAT_R32G32_FLOAT, c = DXGI_FORMAT_R8G8B8A8_UNORM;
    auto e = [](const char* name, UINT index, DXGI_FORMAT format, UINT offset) {
        return D3D11_INPUT_ELEMENT_DESC{name, index, format, 0, offset, D3D11_INPUT_PER_VERTEX_DATA, 0};
    };
    if (layout == 4) return {e("POSITION", 0, f3, 0), e("COLOR", 0, c, 12), e("TEXCOORD", 0, f2, 16)};
    if (layout == 5)
        return {e("POSITION", 0, f3, 0), e("NORMAL", 0, f3, 12), e("COLOR", 0, c, 24), e("COLOR", 1, c, 28),
                e("TEXCOORD", 0, f2, 32), e("TEXCOORD", 1, f2, 40)};
    return {e("POSITION", 0, f3, 0),  e("POSITION", 1, f4, 12), e("NORMAL", 0, f3, 28),
            e("TANGENT", 0, f3, 40),  e("BINORMAL", 0, f3, 52), e("COLOR", 0, c, 64),
            e("COLOR", 1, c, 68),     e("TEXCOORD", 0, f2, 72), e("TEXCOORD", 1, f2, 80)};
}

}  // namespace

TEST(ShaderDevice3DWin, EveryNormal3DEntryIsCreatedOnDirect3D11) {
    HMODULE library = LoadLibraryW(L"d3d11.dll");
    ASSERT_NE(library, nullptr);
    auto create = reinterpret_cast<Sd3CreateDevice>(GetProcAddress(library, "D3D11CreateDevice"));
    ASSERT_NE(create, nullptr);
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    D3D_FEATURE_LEVEL got;
    ASSERT_EQ(create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 3, D3D11_SDK_VERSION, &device, &got,
                     &context),
              S_OK);
    const std::vector<std::string> entries = ShaderArchive_Entries(
        ShaderArchive_UnpackText(ShaderCodeD3D11Normal3D), SHADER_3D_ENTRY_COUNT, 2 * SHADER_3D_ENTRY_COUNT);
    ASSERT_EQ(int(entries.size()), SHADER_3D_ENTRY_COUNT);
    int created = 0;
    for (int i = 0; i < SHADER_3D_ENTRY_COUNT; ++i) {
        const std::string& code = entries[size_t(i)];
        IUnknown* shader = nullptr;
        HRESULT hr;
        if (Sd3IsVertexEntry(i))
            hr = device->CreateVertexShader(code.data(), code.size(), nullptr, reinterpret_cast<ID3D11VertexShader**>(&shader));
        else
            hr = device->CreatePixelShader(code.data(), code.size(), nullptr, reinterpret_cast<ID3D11PixelShader**>(&shader));
        EXPECT_EQ(hr, S_OK) << "entry " << i;
        created += hr == S_OK;
        Sd3Release(shader);
    }
    EXPECT_EQ(created, SHADER_3D_ENTRY_COUNT);
    const int vertexEntries[] = {SHADER_3D_FIRST_PPL_VERTEX, SHADER_3D_FIRST_UNLIT_VERTEX, SHADER_3D_FIRST_PVL_VERTEX,
                                 SHADER_3D_FIRST_SHADOW_VERTEX};
    for (int layout = 4; layout <= 6; ++layout) {
        for (int entry : vertexEntries) {
            const std::vector<D3D11_INPUT_ELEMENT_DESC> elements = Sd3Layout(layout);
            ID3D11InputLayout* input = nullptr;
            EXPECT_EQ(device->CreateInputLayout(elements.data(), UINT(elements.size()), entries[size_t(entry)].data(),
                                                entries[size_t(entry)].size(), &input),
                      S_OK)
                << "layout " << layout << " entry " << entry;
            Sd3Release(input);
        }
    }
    Sd3Release(context);
    Sd3Release(device);
    FreeLibrary(library);
}

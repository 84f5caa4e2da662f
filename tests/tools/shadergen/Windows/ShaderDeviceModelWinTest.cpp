// The model set on the platform's Direct3D 11: every entry with code created
// on a device (the per-pixel ones too), and the six model layouts validated
// against the vertex shaders they are made with (the bone numbers as
// unsigned integers).
#include <gtest/gtest.h>

#include <windows.h>
#include <d3d11.h>

#include <string>
#include <vector>

#include "ShaderArchiveBuild.h"
#include "TvShaderArchiveModel.h"
#include "TvShaderCodeBuiltIn.inc"

using namespace TovixTools;
using namespace Tovix;

namespace {

using SdmCreateDevice = HRESULT(WINAPI*)(IDXGIAdapter*, D3D_DRIVER_TYPE, HMODULE, UINT, const D3D_FEATURE_LEVEL*, UINT,
                                         UINT, ID3D11Device**, D3D_FEATURE_LEVEL*, ID3D11DeviceContext**);

// Accepts null, so a shader or layout whose creation failed can be handed over without a check at
// the call.
void SdmRelease(IUnknown* object) {
    if (object != nullptr) object->Release();
}

// The model layout of (mesh kind, skin kind), as the back end builds it.
std::vector<D3D11_INPUT_ELEMENT_DESC> SdmLayout(int meshKind, int skin) {
    const DXGI_FORMAT f4 = DXGI_FORMAT_R32G32B32A32_FLOAT, f3 = DXGI_FORMAT_R32G32B32_FLOAT,
                      c = DXGI_FORMAT_R8G8B8A8_UNORM;
    auto e = [](const char* name, UINT index, DXGI_FORMAT format, UINT offset) {
        return D3D11_INPUT_ELEMENT_DESC{name, index, format, 0, offset, D3D11_INPUT_PER_VERTEX_DATA, 0};
    };
    // The part shared by both mesh kinds is packed without gaps: two 12-byte vectors, two 4-byte
    // colours and two 16-byte coordinates, ending at byte 64.
    std::vector<D3D11_INPUT_ELEMENT_DESC> l = {e("POSITION", 0, f3, 0),  e("NORMAL", 0, f3, 12),
                                               e("COLOR", 0, c, 24),     e("COLOR", 1, c, 28),
                                               e("TEXCOORD", 0, f4, 32), e("TEXCOORD", 1, f4, 48)};
    // The tangent frame adds two 12-byte vectors at 64 and 76, so whatever follows starts at 88.
    if (meshKind == 1) {
        l.push_back(e("TANGENT", 0, f3, 64));
        l.push_back(e("BINORMAL", 0, f3, 76));
    }
    const UINT at = meshKind == 1 ? 88 : 64;
    // A skin group takes 20 bytes, four one-byte bone numbers and then four float weights. With
    // mesh kind 1 and skin 2 the numbers lie at 88 and 108 and the weights at 92 and 112; skin 0
    // adds nothing.
    for (int g = 0; g < skin; ++g) {
        l.push_back(e("BLENDINDICES", UINT(g), DXGI_FORMAT_R8G8B8A8_UINT, at + 20 * UINT(g)));
        l.push_back(e("BLENDWEIGHT", UINT(g), f4, at + 20 * UINT(g) + 4));
    }
    return l;
}

}  // namespace

TEST(ShaderDeviceModelWin, EveryModelEntryIsCreatedOnDirect3D11) {
    HMODULE library = LoadLibraryW(L"d3d11.dll");
    ASSERT_NE(library, nullptr);
    // GetProcAddress returns an untyped function pointer, so the alias has to repeat the export's
    // exact parameters and calling convention.
    auto create = reinterpret_cast<SdmCreateDevice>(reinterpret_cast<void*>(GetProcAddress(library, "D3D11CreateDevice")));
    ASSERT_NE(create, nullptr);
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    D3D_FEATURE_LEVEL got;
    ASSERT_EQ(create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 3, D3D11_SDK_VERSION, &device, &got,
                     &context),
              S_OK);
    const std::vector<std::string> entries = ShaderArchive_Entries(
        ShaderArchive_UnpackText(ShaderCodeD3D11Model), SHADER_MODEL_ENTRY_COUNT, 2 * SHADER_MODEL_ENTRY_COUNT);
    ASSERT_EQ(int(entries.size()), SHADER_MODEL_ENTRY_COUNT);
    int withCode = 0, created = 0;
    for (int i = 0; i < SHADER_MODEL_ENTRY_COUNT; ++i) {
        const std::string& code = entries[size_t(i)];
        // An entry without code is stepped over before it is counted, so the later comparison of
        // withCode with SHADER_MODEL_FAMILY_END also catches code that is absent or turns up where
        // none is expected.
        if (code.empty()) continue;
        ++withCode;
        // One IUnknown pointer serves both shader kinds, since each COM interface starts with
        // IUnknown and a release is all that is needed afterwards.
        IUnknown* shader = nullptr;
        HRESULT hr;
        if (ShaderModel_IsVertexEntry(i))
            hr = device->CreateVertexShader(code.data(), code.size(), nullptr, reinterpret_cast<ID3D11VertexShader**>(&shader));
        else
            hr = device->CreatePixelShader(code.data(), code.size(), nullptr, reinterpret_cast<ID3D11PixelShader**>(&shader));
        // A failure is recorded with its entry number and the loop goes on, so one run lists every
        // entry the device refuses.
        EXPECT_EQ(hr, S_OK) << "entry " << i;
        created += hr == S_OK;
        SdmRelease(shader);
    }
    EXPECT_EQ(created, withCode);
    EXPECT_EQ(withCode, SHADER_MODEL_FAMILY_END);
    for (int meshKind = 0; meshKind < 2; ++meshKind)
        for (int skin = 0; skin < SHADER_MODEL_SKINS; ++skin) {
            // As the back end makes them: the tangent frame's layouts against
            // the normal-map vertex shader.
            const int first = meshKind == 1 ? SHADER_MODEL_FIRST_PPL_VERTEX + ShaderModel_PplVertex(skin, 1, 0)
                                            : SHADER_MODEL_FIRST_PVL_VERTEX + ShaderModel_PvlVertex(skin, 0, 0);
            const std::string& vertex = entries[size_t(first)];
            const std::vector<D3D11_INPUT_ELEMENT_DESC> elements = SdmLayout(meshKind, skin);
            ID3D11InputLayout* input = nullptr;
            // The device checks the elements against the input signature inside the vertex
            // shader's bytecode, so the blob is passed and no shader object is needed. An input
            // the shader reads but the layout lacks, by name and index, makes the call fail.
            EXPECT_EQ(device->CreateInputLayout(elements.data(), UINT(elements.size()), vertex.data(), vertex.size(), &input),
                      S_OK)
                << "mesh kind " << meshKind << " skin " << skin;
            SdmRelease(input);
        }
    // The context and device go before the library is unloaded, because their release code lives
    // in that library.
    SdmRelease(context);
    SdmRelease(device);
    FreeLibrary(library);
}

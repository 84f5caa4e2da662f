// The standard 3D set on the platform's Direct3D 11: every one of its 2,822
// entries created on a device, the 3D layouts validated against the vertex
// shaders that can read them, and lit quads drawn on the device agreeing
// with what our reader computes for the same shaders.
#include <gtest/gtest.h>

#include <windows.h>
#include <d3d11.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ShaderArchiveBuild.h"
#include "ShaderDrawRigWin.h"
#include "ShaderFamilies3D.h"
#include "Sm4Encoder.h"
#include "Sm4Reader.h"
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
    auto create = reinterpret_cast<Sd3CreateDevice>(reinterpret_cast<void*>(GetProcAddress(library, "D3D11CreateDevice")));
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
    // The unlit entries read position, colour and coordinate; the lit ones
    // the normal and specular colour too, which the 3D textured layout lacks.
    const int vertexEntries[] = {SHADER_3D_FIRST_PPL_VERTEX, SHADER_3D_FIRST_UNLIT_VERTEX, SHADER_3D_FIRST_PVL_VERTEX,
                                 SHADER_3D_FIRST_SHADOW_VERTEX};
    for (int layout = 4; layout <= 6; ++layout) {
        for (int entry : vertexEntries) {
            const bool lit = entry == SHADER_3D_FIRST_PPL_VERTEX || entry == SHADER_3D_FIRST_PVL_VERTEX;
            if (lit && layout == 4) continue;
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

namespace {

template <typename T>
using Sd3Ref = ShaderDrawRigWin::Ref<T>;

// The common buffers of one lit draw, as floats (the lighting buffer's type
// and colour-source words as integer bits).
struct Sd3Constants {
    float Lighting[192] = {};
    float Transform[64] = {};
    float Pixel[20] = {};
};

void Sd3PutInt(float* at, int32_t value) { std::memcpy(at, &value, 4); }

void Sd3PutLight(Sd3Constants& c, int block, int type, const float pos[3], const float dir[3], float range) {
    float* b = c.Lighting + 28 * block;
    Sd3PutInt(b, type);
    for (int i = 0; i < 3; ++i) b[4 + i] = pos[i], b[8 + i] = dir[i];
    b[7] = range * range;
    b[11] = 1;                                            // falloff
    const float diffuse[3] = {0.9f, 0.7f, 0.5f}, specular[3] = {0.6f, 0.6f, 0.8f};
    for (int i = 0; i < 3; ++i) b[12 + i] = diffuse[i], b[16 + i] = specular[i], b[20 + i] = 0.05f;
    b[15] = std::cos(0.6f);                                // phi 1.2
    b[19] = 1 / (std::cos(0.2f) - std::cos(0.6f));         // theta 0.4
    b[24] = 1, b[25] = 0.2f, b[26] = 0.05f;                // attenuation
}

// Identity world, view and projection; a material, fog from 0 to 2, the
// specular switch, no alpha test, a fog colour.
Sd3Constants Sd3Scene(float specularSwitch) {
    Sd3Constants c;
    const float material[12] = {0.8f, 0.9f, 0.7f, 1, 0.5f, 0.5f, 0.5f, 0, 0.05f, 0.05f, 0.1f, 0};
    std::memcpy(c.Lighting + 168, material, sizeof material);
    c.Lighting[180] = 10;                                  // power
    const float fog[8] = {1, -0.5f, 1, 2.7182817f, 0.1f, 0.1f, 0.1f, 1};
    std::memcpy(c.Lighting + 184, fog, sizeof fog);
    for (int row : {4, 8, 11})
        for (int i = 0; i < (row == 4 ? 4 : 3); ++i) c.Transform[4 * (row + i) + i] = 1;
    c.Transform[62] = specularSwitch;
    c.Pixel[5] = -1 / 255.0f;
    c.Pixel[SHADER_3D_FOG_COLOUR_RED_FLOAT] = 0.2f;
    c.Pixel[SHADER_3D_FOG_COLOUR_GREEN_FLOAT] = 0.6f;
    c.Pixel[SHADER_3D_FOG_COLOUR_BLUE_FLOAT] = 1.0f;
    return c;
}

std::vector<Sm4Vec4> Sd3Vec4s(const float* floats, int count) {
    std::vector<Sm4Vec4> out;
    for (int i = 0; i < count; i += 4) out.push_back({floats[i], floats[i + 1], floats[i + 2], floats[i + 3]});
    return out;
}

constexpr int SD3_SIZE = 4;
// The quad's normal and vertex colours, and the view position at the centre
// of pixel (1, 1): with identity matrices the view position is the clip one.
const float SD3_NORMAL[3] = {0.2f, -0.3f, -1.0f};
const uint8_t SD3_DIFFUSE[4] = {255, 200, 150, 255}, SD3_SPECULAR[4] = {255, 255, 255, 255};
const float SD3_PIXEL_POSITION[3] = {-0.25f, 0.25f, 0.5f};

// What the reader says pixel (1, 1) becomes: the vertex shader run at the
// pixel's position (its outputs are linear in the position or constant over
// the quad in the cases drawn), then the pixel shader, as RGBA bytes.
uint32_t Sd3Expected(const ShaderProgram& vertex, const ShaderProgram& pixel, const Sd3Constants& c) {
    Sm4Decoded vs, ps;
    std::string error;
    EXPECT_TRUE(Sm4_Decode(Sm4_Encode(vertex), &vs, &error)) << error;
    EXPECT_TRUE(Sm4_Decode(Sm4_Encode(pixel), &ps, &error)) << error;
    auto unorm = [](const uint8_t b[4]) { return Sm4Vec4{b[0] / 255.0f, b[1] / 255.0f, b[2] / 255.0f, b[3] / 255.0f}; };
    Sm4RunInput in;
    in.Inputs = {{SD3_PIXEL_POSITION[0], SD3_PIXEL_POSITION[1], SD3_PIXEL_POSITION[2], 0},
                 {SD3_NORMAL[0], SD3_NORMAL[1], SD3_NORMAL[2], 0}, unorm(SD3_DIFFUSE), unorm(SD3_SPECULAR), {0.5f, 0.5f, 0, 0}};
    in.Slots = {Sd3Vec4s(c.Lighting, 192), Sd3Vec4s(c.Transform, 64)};
    Sm4RunResult varyings, out;
    EXPECT_TRUE(Sm4_Run(vs, in, &varyings, &error)) << error;
    Sm4RunInput pin;
    pin.Inputs = varyings.Outputs;
    pin.Slots = {Sd3Vec4s(c.Lighting, 192), Sd3Vec4s(c.Pixel, 20)};
    pin.Sample = [](int, float, float) { return Sm4Vec4{1, 1, 1, 1}; };
    EXPECT_TRUE(Sm4_Run(ps, pin, &out, &error)) << error;
    uint32_t bytes = 0;
    for (int i = 0; i < 4; ++i) {
        const float v = out.Outputs.at(0)[size_t(i)];
        bytes |= uint32_t(std::lround((v < 0 ? 0 : v > 1 ? 1 : v) * 255)) << (8 * i);
    }
    return bytes;
}

// A 4 x 4 target and one quad at view depth 0.5 over x, y from -1 to 1 in
// the 3D lit layout, a white texture: enough to see a lit pair's pixel.
struct Sd3LitRig : ShaderDrawRigWin::Rig {
    Sd3Ref<ID3D11ShaderResourceView> WhiteView;
    std::vector<std::string> Entries;

    bool Start() {
        const uint8_t white[4] = {255, 255, 255, 255};
        if (!Rig::Start(SD3_SIZE) || (WhiteView.P = Texture(white)) == nullptr) return false;
        Entries = ShaderArchive_Entries(ShaderArchive_UnpackText(ShaderCodeD3D11Normal3D), SHADER_3D_ENTRY_COUNT,
                                        2 * SHADER_3D_ENTRY_COUNT);
        return int(Entries.size()) == SHADER_3D_ENTRY_COUNT;
    }

    // Pixel (1, 1) as RGBA bytes after drawing the quad with the entries.
    uint32_t Draw(int vertexEntry, int pixelEntry, const Sd3Constants& c) {
        BindClearedTarget();
        const UINT stride = 48;
        std::vector<uint8_t> vertices(4 * stride);
        for (int i = 0; i < 4; ++i) {
            uint8_t* v = vertices.data() + i * stride;
            const float position[3] = {i % 2 ? 1.0f : -1.0f, i / 2 ? -1.0f : 1.0f, 0.5f};
            const float uv[4] = {0.5f, 0.5f, 0.5f, 0.5f};
            std::memcpy(v, position, 12);
            std::memcpy(v + 12, SD3_NORMAL, 12);
            std::memcpy(v + 24, SD3_DIFFUSE, 4);
            std::memcpy(v + 28, SD3_SPECULAR, 4);
            std::memcpy(v + 32, uv, 16);
        }
        Sd3Ref<ID3D11Buffer> vb, lighting, transform, pixel;
        vb.P = Buffer(D3D11_BIND_VERTEX_BUFFER, vertices.data(), UINT(vertices.size()));
        lighting.P = Buffer(D3D11_BIND_CONSTANT_BUFFER, c.Lighting, sizeof c.Lighting);
        transform.P = Buffer(D3D11_BIND_CONSTANT_BUFFER, c.Transform, sizeof c.Transform);
        pixel.P = Buffer(D3D11_BIND_CONSTANT_BUFFER, c.Pixel, sizeof c.Pixel);
        const std::vector<D3D11_INPUT_ELEMENT_DESC> elements = Sd3Layout(5);
        const std::string& vsCode = Entries[size_t(vertexEntry)];
        const std::string& psCode = Entries[size_t(pixelEntry)];
        Sd3Ref<ID3D11InputLayout> input;
        Sd3Ref<ID3D11VertexShader> vs;
        Sd3Ref<ID3D11PixelShader> ps;
        if (vb.P == nullptr || lighting.P == nullptr || transform.P == nullptr || pixel.P == nullptr ||
            Device->CreateInputLayout(elements.data(), UINT(elements.size()), vsCode.data(), vsCode.size(), &input) != S_OK ||
            Device->CreateVertexShader(vsCode.data(), vsCode.size(), nullptr, &vs) != S_OK ||
            Device->CreatePixelShader(psCode.data(), psCode.size(), nullptr, &ps) != S_OK)
            return 0xDEADBEEF;
        const UINT offset = 0;
        Context->IASetInputLayout(input.P);
        Context->IASetVertexBuffers(0, 1, &vb.P, &stride, &offset);
        Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        ID3D11Buffer* vsBuffers[2] = {lighting.P, transform.P};
        ID3D11Buffer* psBuffers[2] = {lighting.P, pixel.P};
        Context->VSSetShader(vs.P, nullptr, 0);
        Context->VSSetConstantBuffers(0, 2, vsBuffers);
        Context->PSSetShader(ps.P, nullptr, 0);
        Context->PSSetConstantBuffers(0, 2, psBuffers);
        Context->PSSetShaderResources(0, 1, &WhiteView.P);
        Context->PSSetSamplers(0, 1, &Sampler.P);
        Context->Draw(4, 0);
        return ReadPixel(1, 1);
    }
};

// The largest difference of one channel between two RGBA words.
int Sd3Difference(uint32_t a, uint32_t b) {
    int most = 0;
    for (int i = 0; i < 4; ++i) most = std::max(most, std::abs(int(a >> (8 * i) & 0xFF) - int(b >> (8 * i) & 0xFF)));
    return most;
}

}  // namespace

TEST(ShaderDevice3DWin, LitQuadsOnTheDeviceMatchTheReader) {
    Sd3LitRig rig;
    ASSERT_TRUE(rig.Start());
    SHADER_LIGHT_COMBO_TABLES tables;
    Shader3D_BuildLightComboTables(&tables);
    const std::vector<ShaderProgram> all = ShaderFamily_D3D11Normal3D();
    const float origin[3] = {0, 0, 0}, down[3] = {0.3f, -0.6f, 1}, side[3] = {-1, 0.2f, 0.5f};
    // Per vertex: one directional light, linear fog, no specular (so the
    // vertex colours are the same all over the quad).
    Sd3Constants perVertex = Sd3Scene(0);
    Sd3PutLight(perVertex, 0, 3, origin, down, 0);
    const int pvlVertex = SHADER_3D_FIRST_PVL_VERTEX + Shader3D_PvlVertex(tables.ThreeByKey[3 * 16], 3, 0);
    const int pvlPixel = SHADER_3D_FIRST_PVL_PIXEL + Shader3D_PvlPixel(tables.ClassByKey[2 * 9], 0, 0, 0);
    // Per pixel: two directional lights, a spot and a point light with the
    // specular on.
    Sd3Constants perPixel = Sd3Scene(1);
    const float spotAt[3] = {0.3f, 0.1f, -0.5f}, spotDir[3] = {-0.4f, 0.1f, 1}, pointAt[3] = {-0.5f, 0.8f, 0};
    Sd3PutLight(perPixel, 0, 3, origin, down, 0);
    Sd3PutLight(perPixel, 1, 3, origin, side, 0);
    Sd3PutLight(perPixel, 2, 2, spotAt, spotDir, 50);
    Sd3PutLight(perPixel, 3, 1, pointAt, origin, 50);
    const int pplVertex = SHADER_3D_FIRST_PPL_VERTEX + Shader3D_PplVertex(0, 0);
    const int pplPixel = SHADER_3D_FIRST_PPL_PIXEL +
                         Shader3D_PplPixel(tables.SixByKey[3 * 1024 + 3 * 256 + 2 * 64 + 1 * 16], 0, 0, 0);
    struct Case {
        const char* What;
        int Vertex, Pixel;
        const Sd3Constants* Constants;
    };
    const Case cases[] = {{"per vertex", pvlVertex, pvlPixel, &perVertex}, {"per pixel", pplVertex, pplPixel, &perPixel}};
    for (const Case& c : cases) {
        const uint32_t want = Sd3Expected(all[size_t(c.Vertex)], all[size_t(c.Pixel)], *c.Constants);
        const uint32_t got = rig.Draw(c.Vertex, c.Pixel, *c.Constants);
        // 8-bit rounding of the target and the device's float maths: one step.
        EXPECT_LE(Sd3Difference(got, want), 1) << c.What << std::hex << ": device " << got << ", reader " << want;
        EXPECT_NE(want & 0xFFFFFF, 0u) << c.What;  // lit, not black
    }
}

// The generated shaders on the platform's own components: every base shader
// created on a Direct3D 11 device with the standard input layouts, the
// checksum against the one the platform's shader library writes, and the
// Direct3D 9 shaders against the platform's assembler and a Direct3D 9
// device. The platform libraries are loaded by name, as the library does.
#include <gtest/gtest.h>

#include <windows.h>
#include <d3d11.h>
#include <d3d9.h>
#include <d3dcompiler.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DxbcContainer.h"
#include "FilterShaderFamilies.h"
#include "ShaderArchiveBuild.h"
#include "ShaderFamilies.h"
#include "ShaderFamiliesModelD3D9.h"
#include "Sm2Encoder.h"
#include "Sm4Encoder.h"
#include "ShaderDrawRigWin.h"
#include "Sm4Reader.h"
#include "TvShaderArchive.h"
#include "TvShaderCodeBuiltIn.inc"

using namespace TovixTools;
using namespace Tovix;

namespace {

// Holds one COM reference and releases it at the end of the scope, also when an ASSERT leaves the
// test early. It must not be copied: the implicit copy would hold the same pointer and release it
// a second time.
template <typename T>
struct SdwRef {
    T* P = nullptr;
    ~SdwRef() {
        if (P != nullptr) P->Release();
    }
    // Lets a reference be passed straight to a create call as its out-pointer. Nothing already
    // held is released first, so use it on an empty reference.
    T** operator&() { return &P; }
    T* operator->() const { return P; }
};

using SdwCreateDevice = HRESULT(WINAPI*)(IDXGIAdapter*, D3D_DRIVER_TYPE, HMODULE, UINT, const D3D_FEATURE_LEVEL*, UINT,
                                         UINT, ID3D11Device**, D3D_FEATURE_LEVEL*, ID3D11DeviceContext**);
using SdwStripShader = HRESULT(WINAPI*)(const void*, SIZE_T, UINT, ID3DBlob**);
using SdwAssemble = HRESULT(WINAPI*)(const void*, SIZE_T, const char*, const D3D_SHADER_MACRO*, ID3DInclude*, UINT,
                                     ID3DBlob**, ID3DBlob**);
using SdwCreate9 = IDirect3D9*(WINAPI*)(UINT);

// The vertex shaders are the entries before the first untextured one plus the two copy shaders,
// which stand apart from that run. A new vertex entry placed elsewhere has to be added here, or it
// would be handed to CreatePixelShader.
bool SdwIsVertexEntry(int i) {
    return i < SHADER_D3D11_FIRST_UNTEXTURED || i == SHADER_D3D11_COPY_VERTEX || i == SHADER_D3D11_COPY8_VERTEX;
}

// The standard input layouts (colour as R8G8B8A8_UNORM) and the copy layouts.
std::vector<D3D11_INPUT_ELEMENT_DESC> SdwLayout(int layout) {
    const DXGI_FORMAT f4 = DXGI_FORMAT_R32G32B32A32_FLOAT, f3 = DXGI_FORMAT_R32G32B32_FLOAT,
                      f2 = DXGI_FORMAT_R32G32_FLOAT, c = DXGI_FORMAT_R8G8B8A8_UNORM;
    auto e = [](const char* name, UINT index, DXGI_FORMAT format, UINT offset) {
        return D3D11_INPUT_ELEMENT_DESC{name, index, format, 0, offset, D3D11_INPUT_PER_VERTEX_DATA, 0};
    };
    // Numbers 0 to 6 double as the index of the base vertex shader the layout belongs to; both the
    // creation test and the draw rig rely on that. The offsets are packed, so a vertex's size is
    // the last offset plus that element's size, such as 32 + 8 = 40 for layout 2.
    switch (layout) {
    case 0: return {e("POSITION", 0, f4, 0), e("COLOR", 0, c, 16)};
    case 1: return {e("POSITION", 0, f4, 0), e("COLOR", 0, c, 16), e("TEXCOORD", 0, f2, 20)};
    case 2:
        return {e("POSITION", 0, f4, 0), e("COLOR", 0, c, 16), e("COLOR", 1, c, 20), e("TEXCOORD", 0, f2, 24),
                e("TEXCOORD", 1, f2, 32)};
    case 3: return {e("POSITION", 0, f3, 0), e("COLOR", 0, c, 12)};
    case 4: return {e("POSITION", 0, f3, 0), e("COLOR", 0, c, 12), e("TEXCOORD", 0, f2, 16)};
    case 5:
        return {e("POSITION", 0, f3, 0), e("NORMAL", 0, f3, 12), e("COLOR", 0, c, 24), e("COLOR", 1, c, 28),
                e("TEXCOORD", 0, f2, 32), e("TEXCOORD", 1, f2, 40)};
    case 6:
        return {e("POSITION", 0, f3, 0),  e("POSITION", 1, f4, 12), e("NORMAL", 0, f3, 28),
                e("TANGENT", 0, f3, 40),  e("BINORMAL", 0, f3, 52), e("COLOR", 0, c, 64),
                e("COLOR", 1, c, 68),     e("TEXCOORD", 0, f2, 72), e("TEXCOORD", 1, f2, 80)};
    case 7: return {e("POSITION", 0, f2, 0), e("TEXCOORD", 0, f2, 8), e("TEXCOORD", 1, f2, 16)};
    default: {
        std::vector<D3D11_INPUT_ELEMENT_DESC> all = {e("POSITION", 0, f2, 0)};
        // Eight coordinate pairs follow the 8-byte position, at 8, 16 and so on up to 64, which
        // makes a 72-byte vertex.
        for (UINT i = 0; i < 8; ++i) all.push_back(e("TEXCOORD", i, f2, 8 + 8 * i));
        return all;
    }
    }
}

// Unpacks the whole archive on every call, so callers keep the result instead of calling again per
// entry.
std::vector<std::string> SdwBaseEntries() {
    return ShaderArchive_Entries(ShaderArchive_UnpackText(ShaderCodeD3D11Base), SHADER_D3D11_BASE_COUNT,
                                 2 * SHADER_D3D11_BASE_COUNT);
}

}  // namespace

TEST(ShaderDeviceWin, EveryBaseShaderAndLayoutIsCreatedOnDirect3D11) {
    HMODULE library = LoadLibraryW(L"d3d11.dll");
    ASSERT_NE(library, nullptr);
    auto create = reinterpret_cast<SdwCreateDevice>(reinterpret_cast<void*>(GetProcAddress(library, "D3D11CreateDevice")));
    ASSERT_NE(create, nullptr);
    // Feature level 10.0 is the lowest the shader model 4.0 code serves.
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
    {
        // The inner block makes these references release their objects before FreeLibrary below;
        // releasing them after the unload would call into code that is gone.
        SdwRef<ID3D11Device> device;
        SdwRef<ID3D11DeviceContext> context;
        D3D_FEATURE_LEVEL got;
        // The levels are tried in order, so the device gets the highest one the hardware offers.
        // The null adapter means the default one.
        ASSERT_EQ(create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 3, D3D11_SDK_VERSION, &device, &got,
                         &context),
                  S_OK);
        const std::vector<std::string> entries = SdwBaseEntries();
        ASSERT_EQ(int(entries.size()), SHADER_D3D11_BASE_COUNT);
        for (int i = 0; i < SHADER_D3D11_BASE_COUNT; ++i) {
            const std::string& code = entries[size_t(i)];
            HRESULT hr;
            // The shader reference lives in its own branch, so each shader is released before the
            // next one is made.
            if (SdwIsVertexEntry(i)) {
                SdwRef<ID3D11VertexShader> shader;
                hr = device->CreateVertexShader(code.data(), code.size(), nullptr, &shader);
            } else {
                SdwRef<ID3D11PixelShader> shader;
                hr = device->CreatePixelShader(code.data(), code.size(), nullptr, &shader);
            }
            EXPECT_EQ(hr, S_OK) << "entry " << i;
        }
        // Each layout against the vertex shader of its number; the copy layouts
        // against the two copy vertex shaders.
        for (int layout = 0; layout < 9; ++layout) {
            // Layout 3 is checked against entry 3, for example, while 7 and 8 have to be mapped to
            // the copy entries, which lie elsewhere in the archive.
            const int entry = layout < 7 ? layout : (layout == 7 ? SHADER_D3D11_COPY_VERTEX : SHADER_D3D11_COPY8_VERTEX);
            const std::vector<D3D11_INPUT_ELEMENT_DESC> elements = SdwLayout(layout);
            SdwRef<ID3D11InputLayout> input;
            // The check uses the signature in the vertex shader's bytecode: each input the shader
            // reads must have an element of the same name and index, while elements it doesn't
            // read are allowed.
            EXPECT_EQ(device->CreateInputLayout(elements.data(), UINT(elements.size()), entries[size_t(entry)].data(),
                                                entries[size_t(entry)].size(), &input),
                      S_OK)
                << "layout " << layout;
        }
    }
    FreeLibrary(library);
}

TEST(ShaderDeviceWin, TheFilterShadersAreCreatedAndAssembleAlike) {
    HMODULE library = LoadLibraryW(L"d3d11.dll");
    ASSERT_NE(library, nullptr);
    auto create = reinterpret_cast<SdwCreateDevice>(reinterpret_cast<void*>(GetProcAddress(library, "D3D11CreateDevice")));
    ASSERT_NE(create, nullptr);
    // Offering this level alone makes the device run at 10.0 even on newer hardware, so a filter
    // shader that needed more would be refused here.
    const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_10_0;
    {
        SdwRef<ID3D11Device> device;
        SdwRef<ID3D11DeviceContext> context;
        ASSERT_EQ(create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION, &device, nullptr,
                         &context),
                  S_OK);
        std::vector<ShaderNamedProgram> all = FilterShader_Archive(ShaderTarget::D3D11);
        // The mix programs are built one by one for each selection number and join the archive's
        // programs, named by their number so that a failure can be traced.
        for (int n = 0; n < SHADER_MIX_ENTRY_COUNT; ++n)
            all.push_back({"select " + std::to_string(n), FilterShader_RgbaMixPrecompiled(n)});
        for (const ShaderNamedProgram& named : all) {
            // The blob is built from the program here and not taken from the packed archive, so
            // this half tests the encoder's output directly.
            const std::string code = Sm4_BuildBlob(named.Program);
            SdwRef<ID3D11PixelShader> shader;
            EXPECT_EQ(device->CreatePixelShader(code.data(), code.size(), nullptr, &shader), S_OK) << named.FileName;
        }
    }
    FreeLibrary(library);

    // Shader model 2: the platform's assembler writes the same tokens.
    HMODULE compiler = LoadLibraryW(L"d3dcompiler_47.dll");
    ASSERT_NE(compiler, nullptr);
    auto assemble = reinterpret_cast<SdwAssemble>(reinterpret_cast<void*>(GetProcAddress(compiler, "D3DAssemble")));
    ASSERT_NE(assemble, nullptr);
    // The second half has no device: it turns each program into text, has the platform assemble it
    // and compares the tokens with those of our own encoder.
    std::vector<ShaderNamedProgram> all9 = FilterShader_Archive(ShaderTarget::D3D9);
    // Every 31st selection is taken (0, 31, 62 and so on) as a sample, where the Direct3D 11 half
    // goes through them all.
    for (int n = 0; n < SHADER_MIX_ENTRY_COUNT; n += 31)
        all9.push_back({"select " + std::to_string(n), FilterShader_RgbaMixPrecompiled(n)});
    for (const ShaderNamedProgram& named : all9) {
        const std::string text = Sm2_Assembly(named.Program);
        SdwRef<ID3DBlob> blob, errors;
        // This has to be an ASSERT, since the blob is dereferenced right after and stays null when
        // assembling fails.
        ASSERT_EQ(assemble(text.data(), text.size(), named.FileName.c_str(), nullptr, nullptr, 0, &blob, &errors), S_OK)
            << named.FileName << "\n" << text;
        // Shader model 2 code is a stream of 32-bit tokens, so the byte size is divided by 4 to
        // get the token count.
        std::vector<uint32_t> theirs(blob->GetBufferSize() / 4);
        std::memcpy(theirs.data(), blob->GetBufferPointer(), theirs.size() * 4);
        // Comparing whole vectors also catches a missing or extra token at the end, and the
        // listing is printed to show which instruction differs.
        EXPECT_EQ(theirs, Sm2_Encode(named.Program)) << named.FileName << "\n" << text;
    }
    FreeLibrary(compiler);
}

TEST(ShaderDeviceWin, TheChecksumAgreesWithThePlatformShaderLibrary) {
    HMODULE library = LoadLibraryW(L"d3dcompiler_47.dll");
    ASSERT_NE(library, nullptr);
    auto strip = reinterpret_cast<SdwStripShader>(reinterpret_cast<void*>(GetProcAddress(library, "D3DStripShader")));
    ASSERT_NE(strip, nullptr);
    int checked = 0;
    // The temporary vector lives until the loop ends, because the range-based for keeps a
    // reference to it.
    for (const std::string& code : SdwBaseEntries()) {
        SdwRef<ID3DBlob> stripped;
        // Stripping makes the platform library write a new, smaller container, so the checksum
        // compared below is one it computed itself and not the one our encoder put into the entry.
        ASSERT_EQ(strip(code.data(), code.size(), D3DCOMPILER_STRIP_REFLECTION_DATA, &stripped), S_OK);
        const auto* bytes = static_cast<const uint8_t*>(stripped->GetBufferPointer());
        const size_t size = stripped->GetBufferSize();
        ASSERT_LT(size, code.size());  // the reflection data went
        static const uint8_t zero[16] = {};
        // A library that leaves the checksum zero checks nothing here.
        if (std::memcmp(bytes + DXBC_CHECKSUM_OFFSET, zero, 16) == 0) continue;
        uint32_t sum[4];
        // Our checksum is computed over the stripped container with its stored checksum still in
        // place, so Dxbc_Checksum has to give the same result whatever those 16 bytes hold.
        Dxbc_Checksum(bytes, size, sum);
        EXPECT_EQ(std::memcmp(sum, bytes + DXBC_CHECKSUM_OFFSET, 16), 0);
        // Counts real comparisons, so that a run in which every checksum was zero is reported as
        // skipped and not as passed.
        ++checked;
    }
    FreeLibrary(library);
    // Wine's library writes zero there: then nothing was compared (Windows
    // writes the real checksum).
    if (checked == 0) GTEST_SKIP() << "the platform's shader library writes no checksum";
}

// The model set's listings read back to our tokens (the device makes them:
// ModelD3D9Win.TheDeviceMakesEveryModelShader).
TEST(ShaderDeviceWin, TheDirect3D9ModelShadersAssembleAlike) {
    HMODULE compiler = LoadLibraryW(L"d3dcompiler_47.dll");
    ASSERT_NE(compiler, nullptr);
    auto assemble = reinterpret_cast<SdwAssemble>(reinterpret_cast<void*>(GetProcAddress(compiler, "D3DAssemble")));
    ASSERT_NE(assemble, nullptr);
    for (const ShaderProgram& program : ShaderFamily_D3D9Model()) {
        if (program.Code.empty()) continue;  // the entry that keeps the count even
        const std::string text = Sm2_Assembly(program);
        SdwRef<ID3DBlob> blob, errors;
        // The program's name is passed as the source name, which the assembler uses in its
        // messages. Success is required before the blob is read.
        ASSERT_EQ(assemble(text.data(), text.size(), program.Name.c_str(), nullptr, nullptr, 0, &blob, &errors), S_OK)
            << program.Name << "\n" << text;
        // Both encodings start from the same program: ours directly, theirs by way of the listing.
        // A difference can therefore lie in the text writer as well as in the encoder.
        const std::vector<uint32_t> ours = Sm2_Encode(program);
        std::vector<uint32_t> theirs(blob->GetBufferSize() / 4);
        std::memcpy(theirs.data(), blob->GetBufferPointer(), theirs.size() * 4);
        EXPECT_EQ(theirs, ours) << program.Name << "\n" << text;
    }
    FreeLibrary(compiler);
}

TEST(ShaderDeviceWin, TheDirect3D9ShadersAssembleAlikeAndAreCreated) {
    HMODULE compiler = LoadLibraryW(L"d3dcompiler_47.dll");
    ASSERT_NE(compiler, nullptr);
    auto assemble = reinterpret_cast<SdwAssemble>(reinterpret_cast<void*>(GetProcAddress(compiler, "D3DAssemble")));
    ASSERT_NE(assemble, nullptr);
    // Kept for both halves of the test: first each program is compared with the assembler's
    // tokens, then the same programs are created on a device.
    const std::vector<ShaderNamedProgram> all = ShaderFamily_D3D9Base();
    for (const ShaderNamedProgram& named : all) {
        const std::string text = Sm2_Assembly(named.Program);
        SdwRef<ID3DBlob> blob, errors;
        ASSERT_EQ(assemble(text.data(), text.size(), named.FileName.c_str(), nullptr, nullptr, 0, &blob, &errors), S_OK)
            << named.FileName << "\n" << text;
        const std::vector<uint32_t> ours = Sm2_Encode(named.Program);
        std::vector<uint32_t> theirs(blob->GetBufferSize() / 4);
        std::memcpy(theirs.data(), blob->GetBufferPointer(), theirs.size() * 4);
        EXPECT_EQ(theirs, ours) << named.FileName << "\n" << text;
    }
    FreeLibrary(compiler);

    HMODULE d3d9 = LoadLibraryW(L"d3d9.dll");
    ASSERT_NE(d3d9, nullptr);
    auto create9 = reinterpret_cast<SdwCreate9>(reinterpret_cast<void*>(GetProcAddress(d3d9, "Direct3DCreate9")));
    ASSERT_NE(create9, nullptr);
    // A Direct3D 9 device needs a window even when nothing is presented. The system's STATIC class
    // spares registering one, and without WS_VISIBLE the window stays hidden.
    HWND window = CreateWindowExW(0, L"STATIC", L"shaders", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    {
        SdwRef<IDirect3D9> d3d;
        // Direct3DCreate9 returns the interface instead of filling an out-pointer, so it is stored
        // in P directly; the reference then owns it.
        d3d.P = create9(D3D_SDK_VERSION);
        ASSERT_NE(d3d.P, nullptr);
        D3DPRESENT_PARAMETERS pp = {};
        pp.Windowed = TRUE;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        // In windowed mode the unknown format means the desktop's current one, and the back buffer
        // size left at zero is taken from the window's client area.
        pp.BackBufferFormat = D3DFMT_UNKNOWN;
        pp.hDeviceWindow = window;
        SdwRef<IDirect3DDevice9> device;
        // Software vertex processing keeps the vertex shader results independent of what the
        // graphics hardware supports for vertices.
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                    &pp, &device),
                  D3D_OK);
        for (const ShaderNamedProgram& named : all) {
            const std::vector<uint32_t> code = Sm2_Encode(named.Program);
            HRESULT hr;
            if (named.Program.Stage == ShaderStage::Vertex) {
                SdwRef<IDirect3DVertexShader9> shader;
                // Direct3D 9 takes no length: it reads tokens up to the end token, so Sm2_Encode's
                // result must include one or the runtime would read past the vector.
                hr = device->CreateVertexShader(reinterpret_cast<const DWORD*>(code.data()), &shader);
            } else {
                SdwRef<IDirect3DPixelShader9> shader;
                hr = device->CreatePixelShader(reinterpret_cast<const DWORD*>(code.data()), &shader);
            }
            EXPECT_EQ(hr, D3D_OK) << named.FileName;
        }
    }
    // The window goes after the block above has released the device that was created on it, and
    // the library is unloaded last.
    DestroyWindow(window);
    FreeLibrary(d3d9);
}

namespace {

// A 4 x 4 target, one quad over it, the common constant buffers and two
// one-colour textures: enough to see a pixel shader's output on the device.
struct SdwDrawRig : ShaderDrawRigWin::Rig {
    // The projection rows in Draw are written out for this size: their 0.5 is 2 / 4. Changing SIZE
    // means changing them too, or the quad no longer covers the target exactly.
    static constexpr int SIZE = 4;
    std::vector<std::string> Entries;

    // Fails unless the archive yields the full number of entries, so Draw can index Entries by any
    // base entry without checking. Call it once before drawing.
    bool Start() {
        if (!Rig::Start(SIZE)) return false;
        Entries = SdwBaseEntries();
        return int(Entries.size()) == SHADER_D3D11_BASE_COUNT;
    }

    // Draws the quad with standard vertex shader `layout` (1 or 2) and pixel
    // entry `pixel`; the pixel at (1, 1) as RGBA bytes (the clear colour, 0,
    // where it was discarded).
    uint32_t Draw(int layout, int pixel, const uint8_t colour[4], const float pixelConstants[20],
                  const uint8_t graph[4], const uint8_t blend[4]) {
        BindClearedTarget();
        // Pixel to clip space in the projection rows (floats 16-31).
        float transform[64] = {};
        // The rows give x / 2 - 1 and 1 - y / 2, with depth kept and w fixed at 1. Corner (0, 0)
        // becomes (-1, 1), corner (4, 4) becomes (1, -1), and the centre of pixel (1, 1), at 1.5,
        // lands on (-0.25, 0.25).
        const float rows[16] = {0.5f, 0, 0, -1, 0, -0.5f, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
        std::memcpy(transform + 16, rows, sizeof rows);
        // These sizes must agree with SdwLayout: 20 + 8 for layout 1 and 32 + 8 for layout 2. Any
        // other layout number would get 40 as well.
        const UINT stride = layout == 1 ? 28 : 40;
        // The bytes start at zero and just the position and first colour are filled in, so the
        // second colour and the coordinates stay zero, as in the inputs SdwExpected uses.
        std::vector<uint8_t> vertices(4 * stride);
        for (int i = 0; i < 4; ++i) {
            uint8_t* v = vertices.data() + i * stride;
            // The corners come out as (0, 0), (4, 0), (0, 4) and (4, 4), the zigzag order a
            // triangle strip needs to cover the square with two triangles.
            const float position[4] = {float(i % 2 * SIZE), float(i / 2 * SIZE), 0.0f, 1.0f};
            std::memcpy(v, position, 16);
            std::memcpy(v + 16, colour, 4);
        }
        SdwRef<ID3D11Buffer> vb, vsConstants, psConstants;
        vb.P = Buffer(D3D11_BIND_VERTEX_BUFFER, vertices.data(), UINT(vertices.size()));
        vsConstants.P = Buffer(D3D11_BIND_CONSTANT_BUFFER, transform, sizeof transform);
        // The 80 bytes are the 20 floats, five vectors of four; a constant buffer's size has to be
        // a multiple of 16.
        psConstants.P = Buffer(D3D11_BIND_CONSTANT_BUFFER, pixelConstants, 80);
        const std::vector<D3D11_INPUT_ELEMENT_DESC> elements = SdwLayout(layout);
        // The layout number also picks the vertex shader, which is why the input layout made from
        // it matches this bytecode.
        const std::string& vsCode = Entries[size_t(layout)];
        const std::string& psCode = Entries[size_t(pixel)];
        SdwRef<ID3D11InputLayout> input;
        SdwRef<ID3D11VertexShader> vs;
        SdwRef<ID3D11PixelShader> ps;
        SdwRef<ID3D11ShaderResourceView> views[2];
        views[0].P = Texture(graph);
        views[1].P = Texture(blend);
        // The buffers and views are checked first and the create calls run after them, stopping at
        // the first failure. The marker value is then returned instead of a pixel, before any
        // shader or buffer of this draw is bound.
        if (vb.P == nullptr || vsConstants.P == nullptr || psConstants.P == nullptr || views[0].P == nullptr ||
            views[1].P == nullptr ||
            Device->CreateInputLayout(elements.data(), UINT(elements.size()), vsCode.data(), vsCode.size(), &input) != S_OK ||
            Device->CreateVertexShader(vsCode.data(), vsCode.size(), nullptr, &vs) != S_OK ||
            Device->CreatePixelShader(psCode.data(), psCode.size(), nullptr, &ps) != S_OK)
            return 0xDEADBEEF;
        const UINT offset = 0;
        Context->IASetInputLayout(input.P);
        Context->IASetVertexBuffers(0, 1, &vb.P, &stride, &offset);
        Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        Context->VSSetShader(vs.P, nullptr, 0);
        // The constants go to slot 1 in both stages; slot 0 is not set here.
        Context->VSSetConstantBuffers(1, 1, &vsConstants.P);
        Context->PSSetShader(ps.P, nullptr, 0);
        Context->PSSetConstantBuffers(1, 1, &psConstants.P);
        // The texture order has to match the Sample function in SdwExpected: unit 0 is the graph
        // colour, unit 1 the blend colour. Plain pointers are gathered because the call wants an
        // array of them.
        ID3D11ShaderResourceView* bound[2] = {views[0].P, views[1].P};
        Context->PSSetShaderResources(0, 2, bound);
        ID3D11SamplerState* samplers[2] = {Sampler.P, Sampler.P};
        Context->PSSetSamplers(0, 2, samplers);
        Context->Draw(4, 0);
        // Pixel (1, 1) lies inside the target, away from its border, and its centre (1.5, 1.5) is
        // the position SdwExpected passes to the reader.
        return ReadPixel(1, 1);
    }
};

// What the tool's reader says the same pixel shader writes, as RGBA bytes.
uint32_t SdwExpected(int pixel, const uint8_t colour[4], const float pixelConstants[20], const uint8_t graph[4],
                     const uint8_t blend[4], bool* discarded) {
    Sm4Decoded decoded;
    std::string error;
    // Static, so the family is generated on the first call and reused for all later cases. Its
    // order must be that of the packed archive, because the same entry number picks the program
    // here and the device's code in Draw.
    static const std::vector<ShaderProgram> all = ShaderFamily_D3D11Base();
    // The program is encoded and decoded again, so the reader runs the binary form, as the device
    // does, and not the generator's own description.
    Sm4_Decode(Sm4_Encode(all[size_t(pixel)]), &decoded, &error);
    auto unorm = [](const uint8_t b[4]) { return Sm4Vec4{b[0] / 255.0f, b[1] / 255.0f, b[2] / 255.0f, b[3] / 255.0f}; };
    Sm4RunInput in;
    // The inputs stand in the pixel shader's register order: the position at the pixel's centre,
    // the vertex colour, then two zero vectors for what Draw leaves zero in the vertices.
    in.Inputs = {{1.5f, 1.5f, 0, 1}, unorm(colour), {0, 0, 0, 0}, {0, 0, 0, 0}};
    // Groups the 20 floats into five vectors as the shader sees them, so constants[16] becomes the
    // first component of the fifth.
    for (int i = 0; i < 5; ++i)
        in.Constants.push_back({pixelConstants[4 * i], pixelConstants[4 * i + 1], pixelConstants[4 * i + 2],
                                pixelConstants[4 * i + 3]});
    // Each texture has a single colour, so the coordinate can be ignored and filtering can't
    // change the result.
    in.Sample = [&](int unit, float, float) { return unorm(unit == 0 ? graph : blend); };
    Sm4RunResult out;
    Sm4_Run(decoded, in, &out, &error);
    *discarded = out.Discarded;
    // Zero is also what the cleared target holds where the device discards a pixel, so both sides
    // agree without a special case.
    if (out.Discarded) return 0;
    uint32_t bytes = 0;
    for (int i = 0; i < 4; ++i) {
        const float v = out.Outputs.at(0)[size_t(i)];
        // Clamps and rounds as an 8-bit target does, with red in the lowest byte. An output of (1,
        // 0.5, 0, 1) gives 255, 128, 0 and 255, so the word is 0xFF0080FF.
        bytes |= uint32_t(std::lround((v < 0 ? 0 : v > 1 ? 1 : v) * 255)) << (8 * i);
    }
    return bytes;
}

// Compares channel by channel, since a difference of the whole words would mislead: 0x0100 and
// 0x00FF are one apart as numbers, but their red channels differ by 255. The casts to int let a
// difference go below zero.
bool SdwWithinOne(uint32_t a, uint32_t b) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(int(a >> (8 * i) & 0xFF) - int(b >> (8 * i) & 0xFF)) > 1) return false;
    return true;
}

}  // namespace

TEST(ShaderDeviceWin, TheDeviceDrawsWhatTheReaderComputes) {
    SdwDrawRig rig;
    ASSERT_TRUE(rig.Start());
    const uint8_t colour[4] = {128, 255, 64, 200}, graph[4] = {200, 100, 50, 180}, blend[4] = {20, 240, 130, 90};
    // These 20 floats are shared by all the cases below and go unchanged to both the reader and
    // the device; entries not set here stay zero.
    float constants[20] = {};
    constants[3] = 100 / 255.0f;  // the ratio
    constants[5] = -1 / 255.0f;   // no alpha test
    constants[16] = 20 / 255.0f;  // add colour red
    int32_t always = 8;
    // Copies the integer's bits into the float array. Assigning the number would store the float
    // 8.0, whose bits are 0x41000000.
    std::memcpy(&constants[8], &always, 4);
    struct Case {
        int Layout, Pixel;
    };
    std::vector<Case> cases;
    for (int group = 0; group < SHADER_BLEND_GROUP_COUNT; ++group)
        for (int test = 0; test < 2; ++test) {
            cases.push_back({1, ShaderD3D11_UntexturedEntry(group, test)});
            // The last two arguments change together with the test number, as 1, 0 and then 0, 1,
            // so two of their four combinations are drawn.
            cases.push_back({1, ShaderD3D11_TexturedEntry(SHADER_TEXTURED_PLAIN, group, test, 1 - test, test)});
            // The further tables are drawn with layout 2, which brings the second colour and
            // second coordinate pair, and keep the two middle arguments at 0.
            for (int table = 1; table < SHADER_D3D11_TEXTURED_TABLE_COUNT; ++table)
                cases.push_back({2, ShaderD3D11_TexturedEntry(table, group, 0, 0, test)});
        }
    for (const Case& c : cases) {
        bool discarded;
        const uint32_t want = SdwExpected(c.Pixel, colour, constants, graph, blend, &discarded);
        const uint32_t got = rig.Draw(c.Layout, c.Pixel, colour, constants, graph, blend);
        // One step per channel is allowed, because the device's float arithmetic and its rounding
        // to 8 bits may differ slightly from the reader's.
        EXPECT_TRUE(SdwWithinOne(got, want)) << "entry " << c.Pixel << std::hex << ": device " << got << ", reader " << want;
    }
    // A cut-out alpha at the reference is discarded on the device too.
    constants[5] = 180 / 255.0f;
    const int plain = ShaderD3D11_TexturedEntry(SHADER_TEXTURED_PLAIN, 0, 0, 0, 0);
    // White vertices leave the texture's alpha of 180 as it is, which puts it exactly on the
    // reference set above; this is the boundary case of the test.
    const uint8_t white[4] = {255, 255, 255, 255};
    bool discarded;
    EXPECT_EQ(SdwExpected(plain, white, constants, graph, blend, &discarded), 0u);
    // Checked apart from the value, because a pixel drawn as transparent black would be 0 as well.
    EXPECT_TRUE(discarded);
    EXPECT_EQ(rig.Draw(1, plain, white, constants, graph, blend), 0u);
}

// A small Direct3D 11 rig for seeing what a generated shader draws: a device
// from the platform's d3d11.dll, a square RGBA8 target read back through a
// staging copy, a point sampler, and buffers and one-colour textures made on
// request. Shared by the shader tests that draw.
#pragma once
#include <windows.h>
#include <d3d11.h>

#include <cstdint>
#include <cstring>

namespace ShaderDrawRigWin {

template <typename T>
struct Ref {
    T* P = nullptr;
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() {
        if (P != nullptr) P->Release();
    }
    T** operator&() { return &P; }
    T* operator->() const { return P; }
};

using CreateDevice = HRESULT(WINAPI*)(IDXGIAdapter*, D3D_DRIVER_TYPE, HMODULE, UINT, const D3D_FEATURE_LEVEL*, UINT,
                                      UINT, ID3D11Device**, D3D_FEATURE_LEVEL*, ID3D11DeviceContext**);

struct Rig {
    int Size = 0;
    HMODULE Library = nullptr;
    Ref<ID3D11Device> Device;
    Ref<ID3D11DeviceContext> Context;
    Ref<ID3D11Texture2D> Target, Staging;
    Ref<ID3D11RenderTargetView> TargetView;
    Ref<ID3D11SamplerState> Sampler;

    // A feature level 10.0 device and a size x size target.
    bool Start(int size) {
        Size = size;
        Library = LoadLibraryW(L"d3d11.dll");
        auto create = reinterpret_cast<CreateDevice>(reinterpret_cast<void*>(GetProcAddress(Library, "D3D11CreateDevice")));
        const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_10_0;
        if (create == nullptr || create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION,
                                        &Device, nullptr, &Context) != S_OK)
            return false;
        D3D11_TEXTURE2D_DESC desc = {UINT(size), UINT(size), 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0},
                                     D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0};
        if (Device->CreateTexture2D(&desc, nullptr, &Target) != S_OK) return false;
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        if (Device->CreateTexture2D(&desc, nullptr, &Staging) != S_OK) return false;
        if (Device->CreateRenderTargetView(Target.P, nullptr, &TargetView) != S_OK) return false;
        D3D11_SAMPLER_DESC sampler = {};
        sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
        sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
        sampler.ComparisonFunc = D3D11_COMPARISON_NEVER;
        sampler.MaxLOD = D3D11_FLOAT32_MAX;
        return Device->CreateSamplerState(&sampler, &Sampler) == S_OK;
    }

    ~Rig() {
        if (Context.P != nullptr) Context->ClearState();
    }

    ID3D11Buffer* Buffer(UINT bind, const void* data, UINT bytes) {
        D3D11_BUFFER_DESC desc = {bytes, D3D11_USAGE_DEFAULT, bind, 0, 0, 0};
        D3D11_SUBRESOURCE_DATA init = {data, 0, 0};
        ID3D11Buffer* buffer = nullptr;
        Device->CreateBuffer(&desc, &init, &buffer);
        return buffer;
    }

    // A 2 x 2 texture of one RGBA colour, as a view (null when it failed).
    ID3D11ShaderResourceView* Texture(const uint8_t rgba[4]) {
        uint32_t texels[4];
        for (uint32_t& t : texels) std::memcpy(&t, rgba, 4);
        D3D11_TEXTURE2D_DESC desc = {2, 2, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                                     D3D11_BIND_SHADER_RESOURCE, 0, 0};
        D3D11_SUBRESOURCE_DATA init = {texels, 8, 0};
        Ref<ID3D11Texture2D> texture;
        ID3D11ShaderResourceView* view = nullptr;
        if (Device->CreateTexture2D(&desc, &init, &texture) == S_OK)
            Device->CreateShaderResourceView(texture.P, nullptr, &view);
        return view;
    }

    // Clears the target to zero and makes it the one render target, with a
    // viewport over it.
    void BindClearedTarget() {
        const float clear[4] = {0, 0, 0, 0};
        Context->ClearRenderTargetView(TargetView.P, clear);
        const D3D11_VIEWPORT viewport = {0, 0, float(Size), float(Size), 0, 1};
        Context->RSSetViewports(1, &viewport);
        Context->OMSetRenderTargets(1, &TargetView.P, nullptr);
    }

    // The target's pixel (x, y) as RGBA bytes; 0xDEADBEEF when it cannot be read.
    uint32_t ReadPixel(int x, int y) {
        Context->CopyResource(Staging.P, Target.P);
        D3D11_MAPPED_SUBRESOURCE mapped;
        if (Context->Map(Staging.P, 0, D3D11_MAP_READ, 0, &mapped) != S_OK) return 0xDEADBEEF;
        uint32_t texel;
        std::memcpy(&texel, static_cast<const uint8_t*>(mapped.pData) + size_t(y) * mapped.RowPitch + 4 * size_t(x), 4);
        Context->Unmap(Staging.P, 0);
        return texel;
    }
};

}  // namespace ShaderDrawRigWin

// The keys of the Direct3D 11 state-object caches: one cache entry per
// possible description of the fields that matter, so that steady drawing
// creates no state objects. The ranges the keys rely on are the callers'.
// The caches and the objects bound from them go with the device.
#include "TvD3D11Pipeline.h"

namespace Tovix {

namespace {

constexpr int ADDRESS_MODES = 6;  // the system's address modes are 1..5
constexpr int ANISOTROPY_CLASSES = 3;  // 1, 2 and 16

struct FILTER_NUMBER {
    uint8_t Filter, Number;
};
constexpr FILTER_NUMBER FilterNumbers[D3D11_SAMPLER_FILTERS] = {
    {0x00, 0}, {0x01, 1}, {0x04, 2}, {0x05, 3}, {0x10, 4}, {0x11, 5}, {0x14, 6},  {0x15, 7},  {0x55, 8},
    {0x80, 9}, {0x81, 10}, {0x84, 11}, {0x85, 12}, {0x90, 13}, {0x91, 14}, {0x94, 15}, {0x95, 16}, {0xD5, 17},
};

}  // namespace

int Graphics_D3D11_SamplerFilterNumber(uint32_t filter) {
    for (const FILTER_NUMBER& entry : FilterNumbers) {
        if (entry.Filter == filter) return entry.Number;
    }
    return -1;
}

int Graphics_D3D11_SamplerCacheIndex(uint32_t filter, uint32_t addressU, uint32_t addressV, uint32_t addressW,
                                     uint32_t anisotropy) {
    const int number = Graphics_D3D11_SamplerFilterNumber(filter);
    const int anisotropyClass = anisotropy == 1 ? 0 : anisotropy == 2 ? 1 : anisotropy == 16 ? 2 : -1;
    const auto validAddress = [](uint32_t mode) { return mode >= 1 && mode < ADDRESS_MODES; };
    // A filter outside the table or another anisotropy has no entry: such a
    // sampler gets an object of its own instead of sharing point filtering's.
    if (number < 0 || anisotropyClass < 0 || !validAddress(addressU) || !validAddress(addressV) ||
        !validAddress(addressW)) {
        return -1;
    }
    const int address = (int(addressU) * ADDRESS_MODES + int(addressV)) * ADDRESS_MODES + int(addressW);
    return (number * ADDRESS_MODES * ADDRESS_MODES * ADDRESS_MODES + address) * ANISOTROPY_CLASSES + anisotropyClass;
}

int Graphics_D3D11_RasterizerCacheIndex(int depthClip, int cullMode, int fillMode, int multisample) {
    return depthClip * 2 + cullMode * 16 + fillMode * 4 + multisample;
}

int Graphics_D3D11_DepthStencilCacheIndex(int depthEnable, int depthWriteAll, int depthFunction) {
    return depthEnable * 18 + depthWriteAll * 9 + depthFunction;
}

int Graphics_D3D11_BlendCacheIndex(int blendMode, int keepDestinationAlpha) {
    return blendMode * 2 + keepDestinationAlpha;
}

namespace {

template <typename T, size_t N>
void ReleaseCache(T* (&cache)[N], uint32_t (*release)(T*)) {
    for (T*& object : cache) {
        release(object);
        object = nullptr;
    }
}

// One kind's bound object (when its slot owns it) and its whole cache.
template <typename T, size_t N>
void ReleaseKind(int32_t& owned, T*& bound, int32_t& changed, T* (&cache)[N], uint32_t (*release)(T*)) {
    if (owned) release(bound);
    owned = changed = 0;
    bound = nullptr;
    ReleaseCache(cache, release);
}

}  // namespace

// Each release lets go of the object its slot owns and of every cached
// one, and clears its changed flag: the next commit on a new device builds
// what the description then says.
int Graphics_D3D11_StateCache_ReleaseSamplerStates() {
    D3D11_DEVICE_STATE& S = D3D11DeviceState;
    for (int i = 0; i < D3D11_SAMPLER_SLOTS; ++i) {
        if (S.SamplerOwned[i]) D3D11Api_ReleaseSamplerState(S.BoundSamplers[i]);
        S.SamplerOwned[i] = 0;
        S.BoundSamplers[i] = nullptr;
        S.SamplerChanged[i] = 0;
    }
    S.AnySamplerChanged = 0;
    ReleaseCache(S.SamplerCache, D3D11Api_ReleaseSamplerState);
    return 0;
}

int Graphics_D3D11_StateCache_ReleaseRasterizerStates() {
    D3D11_DEVICE_STATE& S = D3D11DeviceState;
    ReleaseKind(S.RasterizerOwned, S.BoundRasterizer, S.RasterizerChanged, S.RasterizerCache,
                D3D11Api_ReleaseRasterizerState);
    return 0;
}

int Graphics_D3D11_StateCache_ReleaseDepthStencilStates() {
    D3D11_DEVICE_STATE& S = D3D11DeviceState;
    ReleaseKind(S.DepthStencilOwned, S.BoundDepthStencil, S.DepthStencilChanged, S.DepthStencilCache,
                D3D11Api_ReleaseDepthStencilState);
    return 0;
}

int Graphics_D3D11_StateCache_ReleaseBlendStates() {
    D3D11_DEVICE_STATE& S = D3D11DeviceState;
    ReleaseKind(S.BlendOwned, S.BoundBlend, S.BlendChanged, S.BlendCache, D3D11Api_ReleaseBlendState);
    return 0;
}

}  // namespace Tovix

// The Direct3D 9 shader constant store: four layered areas per constant kind,
// the owner of each register (the highest active area providing it), the
// mirror of what the device holds, and the uploads that keep the device in
// step. Producers never write constant registers on the device themselves.
#include <algorithm>
#include <cstring>

#include "TvGraphicsBackend.h"
#include "TvD3D9.h"

namespace Tovix {

D3D9_SHADER_CONSTANTS D3D9Constants;

namespace {

constexpr int KIND_REGISTERS[D3D9_CONST_KINDS] = {256, 16, 16, 224, 16, 16};
constexpr int KIND_REGISTER_BYTES[D3D9_CONST_KINDS] = {16, 16, 4, 16, 16, 4};

bool ValidKind(int kind) { return kind >= 0 && kind < D3D9_CONST_KINDS; }
bool ValidArea(int area) { return area >= 0 && area < D3D9_CONST_AREAS; }

// A register range inside the kind's register file; a bad one would write
// past the area's values.
bool ValidRange(int kind, int first, int count) {
    return ValidKind(kind) && first >= 0 && count >= 0 && count <= KIND_REGISTERS[kind] - first;
}

uint8_t* RegisterAt(D3D9_SHADER_CONSTANT_AREA& area, int reg) {
    return area.Values + size_t(reg) * size_t(area.RegisterSize);
}

void SendToDevice(int kind, int first, const void* values, int count) {
    const D3D9_API* api = D3D9Api_Get();
    D3D9_DEVICE* device = D3D9Objects.Device;
    const auto* f = static_cast<const float*>(values);
    const auto* i = static_cast<const int32_t*>(values);
    const uint32_t start = uint32_t(first), n = uint32_t(count);
    switch (kind) {
        case D3D9_CONST_VERTEX_FLOAT: api->SetVertexShaderConstantF(device, start, f, n); break;
        case D3D9_CONST_VERTEX_INT: api->SetVertexShaderConstantI(device, start, i, n); break;
        case D3D9_CONST_VERTEX_BOOL: api->SetVertexShaderConstantB(device, start, i, n); break;
        case D3D9_CONST_PIXEL_FLOAT: api->SetPixelShaderConstantF(device, start, f, n); break;
        case D3D9_CONST_PIXEL_INT: api->SetPixelShaderConstantI(device, start, i, n); break;
        default: api->SetPixelShaderConstantB(device, start, i, n); break;
    }
}

// Each register of the range from its owner area; registers without owner
// are zero. values is laid out as the kind's whole register file.
void Gather(D3D9_SHADER_CONSTANTS* store, int kind, int first, int count, uint8_t* values) {
    const size_t bytes = size_t(KIND_REGISTER_BYTES[kind]);
    std::memset(values, 0, D3D9_CONST_VALUE_BYTES);
    for (int reg = first; reg < first + count; ++reg) {
        const uint8_t owner = store->Owner[kind][reg];
        if (owner == D3D9_CONST_NO_OWNER) continue;
        std::memcpy(values + size_t(reg) * bytes, RegisterAt(store->Areas[kind][owner], reg), bytes);
    }
}

void CopyToMirror(D3D9_SHADER_CONSTANTS* store, int kind, int first, const void* values, int count) {
    D3D9_SHADER_CONSTANT_AREA& mirror = store->Mirror[kind];
    std::memcpy(RegisterAt(mirror, first), values, size_t(count) * size_t(mirror.RegisterSize));
}

// The highest area below `area` that still provides the register. Only
// active areas count: an inactive area's value is not in force, and sending
// it (a filter's leftover, say) would put a stale value on the device.
uint8_t NextLowerOwner(const D3D9_SHADER_CONSTANTS* store, int kind, int area, int reg) {
    for (int lower = area - 1; lower >= 0; --lower)
        if (store->AreaActive[lower] && store->Used[kind][lower][reg]) return uint8_t(lower);
    return D3D9_CONST_NO_OWNER;
}

void BuildOwners(const D3D9_SHADER_CONSTANTS* store, uint8_t owners[D3D9_CONST_KINDS][D3D9_CONST_MAX_REGISTERS]) {
    std::memset(owners, D3D9_CONST_NO_OWNER, sizeof(uint8_t) * D3D9_CONST_KINDS * D3D9_CONST_MAX_REGISTERS);
    for (int area = 0; area < D3D9_CONST_AREAS; ++area) {
        if (!store->AreaActive[area]) continue;
        for (int kind = 0; kind < D3D9_CONST_KINDS; ++kind) {
            const D3D9_SHADER_CONSTANT_AREA& record = store->Areas[kind][area];
            for (int r = 0; r < record.RangeCount; ++r)
                std::fill(owners[kind] + record.Ranges[r][0], owners[kind] + record.Ranges[r][1], uint8_t(area));
        }
    }
}

// Sends one run of registers whose owner changed, gathered from the new
// owners. Activation always reaches the device: it is what sets the device
// apart from the store after a filter or model pass.
void SendRun(D3D9_SHADER_CONSTANTS* store, int kind, int first, int end) {
    uint8_t values[D3D9_CONST_VALUE_BYTES];
    Gather(store, kind, first, end - first, values);
    const uint8_t* run = values + size_t(first) * size_t(KIND_REGISTER_BYTES[kind]);
    SendToDevice(kind, first, run, end - first);
    CopyToMirror(store, kind, first, run, end - first);
}

// Registers whose new owner is an area and differs from the old one; a
// register left without owner keeps whatever the device holds.
void SendChangedRuns(D3D9_SHADER_CONSTANTS* store, int kind, const uint8_t* oldOwners) {
    const int registers = KIND_REGISTERS[kind];
    int runStart = -1;
    for (int reg = 0; reg <= registers; ++reg) {
        const uint8_t owner = reg < registers ? store->Owner[kind][reg] : D3D9_CONST_NO_OWNER;
        const bool changed = reg < registers && owner != D3D9_CONST_NO_OWNER && owner != oldOwners[reg];
        if (changed && runStart < 0) runStart = reg;
        if (!changed && runStart >= 0) {
            SendRun(store, kind, runStart, reg);
            runStart = -1;
        }
    }
}

int AddRange(D3D9_SHADER_CONSTANT_AREA* area, int first, int end) {
    uint16_t kept[D3D9_CONST_MAX_REGISTERS][2];
    int count = 0;
    int r = 0;
    for (; r < area->RangeCount && area->Ranges[r][1] < first; ++r, ++count) {
        kept[count][0] = area->Ranges[r][0];
        kept[count][1] = area->Ranges[r][1];
    }
    // Everything overlapping or touching [first, end) joins it.
    for (; r < area->RangeCount && area->Ranges[r][0] <= end; ++r) {
        first = std::min<int>(first, area->Ranges[r][0]);
        end = std::max<int>(end, area->Ranges[r][1]);
    }
    kept[count][0] = uint16_t(first);
    kept[count][1] = uint16_t(end);
    ++count;
    for (; r < area->RangeCount; ++r, ++count) {
        kept[count][0] = area->Ranges[r][0];
        kept[count][1] = area->Ranges[r][1];
    }
    std::memcpy(area->Ranges, kept, sizeof(uint16_t) * 2 * size_t(count));
    area->RangeCount = count;
    return 0;
}

int RemoveRange(D3D9_SHADER_CONSTANT_AREA* area, int first, int end) {
    uint16_t kept[D3D9_CONST_MAX_REGISTERS][2];
    int count = 0;
    for (int r = 0; r < area->RangeCount; ++r) {
        const int from = area->Ranges[r][0], to = area->Ranges[r][1];
        // The part before the cut and the part after it; either may be empty.
        const int pieces[2][2] = {{from, std::min(to, first)}, {std::max(from, end), to}};
        for (const auto& piece : pieces) {
            if (piece[0] >= piece[1]) continue;
            kept[count][0] = uint16_t(piece[0]);
            kept[count][1] = uint16_t(piece[1]);
            ++count;
        }
    }
    std::memcpy(area->Ranges, kept, sizeof(uint16_t) * 2 * size_t(count));
    area->RangeCount = count;
    return 0;
}

}  // namespace

int Graphics_D3D9_ShaderConstants_RegisterCount(int kind) { return ValidKind(kind) ? KIND_REGISTERS[kind] : -1; }

int Graphics_D3D9_ShaderConstants_RegisterBytes(int kind) {
    return ValidKind(kind) ? KIND_REGISTER_BYTES[kind] : -1;
}

int Graphics_D3D9_ShaderConstants_Init(D3D9_SHADER_CONSTANTS* store) {
    std::memset(store, 0, sizeof *store);
    std::memset(store->Owner, D3D9_CONST_NO_OWNER, sizeof store->Owner);
    for (int kind = 0; kind < D3D9_CONST_KINDS; ++kind) {
        for (D3D9_SHADER_CONSTANT_AREA& area : store->Areas[kind]) {
            area.RegisterCount = KIND_REGISTERS[kind];
            area.RegisterSize = KIND_REGISTER_BYTES[kind];
        }
        store->Mirror[kind].RegisterCount = KIND_REGISTERS[kind];
        store->Mirror[kind].RegisterSize = KIND_REGISTER_BYTES[kind];
    }
    return 0;
}

int Graphics_D3D9_ShaderConstants_MarkRange(D3D9_SHADER_CONSTANT_AREA* area, int add, int first, int count) {
    if (count <= 0) return 0;
    const int end = std::min(first + count, int(area->RegisterCount));
    first = std::max(first, 0);
    if (first >= end) return 0;
    return add ? AddRange(area, first, end) : RemoveRange(area, first, end);
}

int Graphics_D3D9_ShaderConstants_Set(D3D9_SHADER_CONSTANTS* store, int kind, int area, int first,
                                      const void* values, int count, int keepRange) {
    if (!ValidArea(area) || !ValidRange(kind, first, count) || (values == nullptr && count > 0)) return -1;
    D3D9_SHADER_CONSTANT_AREA& record = store->Areas[kind][area];
    if (keepRange) Graphics_D3D9_ShaderConstants_MarkRange(&record, 1, first, count);
    std::memcpy(RegisterAt(record, first), values, size_t(count) * size_t(record.RegisterSize));
    const bool active = store->AreaActive[area] != 0;
    bool shadowed = false;
    for (int reg = first; reg < first + count; ++reg) {
        store->Used[kind][area][reg] = 1;
        if (!active) continue;
        uint8_t& owner = store->Owner[kind][reg];
        if (owner == D3D9_CONST_NO_OWNER || owner <= area)
            owner = uint8_t(area);
        else
            shadowed = true;
    }
    if (active && count > 0) Graphics_D3D9_ShaderConstants_Upload(store, kind, first, shadowed ? nullptr : values, count);
    return 0;
}

int Graphics_D3D9_ShaderConstants_Reset(D3D9_SHADER_CONSTANTS* store, int kind, int area, int first, int count) {
    if (!ValidArea(area) || !ValidRange(kind, first, count)) return -1;
    Graphics_D3D9_ShaderConstants_MarkRange(&store->Areas[kind][area], 0, first, count);
    bool reupload = false;
    for (int reg = first; reg < first + count; ++reg) {
        store->Used[kind][area][reg] = 0;
        uint8_t& owner = store->Owner[kind][reg];
        if (owner != area) continue;
        owner = NextLowerOwner(store, kind, area, reg);
        if (owner != D3D9_CONST_NO_OWNER) reupload = true;
    }
    if (reupload) Graphics_D3D9_ShaderConstants_Upload(store, kind, first, nullptr, count);
    return 0;
}

int Graphics_D3D9_ShaderConstants_Upload(D3D9_SHADER_CONSTANTS* store, int kind, int first, const void* values,
                                         int count) {
    if (D3D9Objects.Device == nullptr) return -1;
    if (!ValidRange(kind, first, count)) return -1;
    uint8_t gathered[D3D9_CONST_VALUE_BYTES];
    if (values == nullptr) {
        Gather(store, kind, first, count, gathered);
        values = gathered + size_t(first) * size_t(KIND_REGISTER_BYTES[kind]);
    }
    // Sent even when the mirror holds the same values: the mirror also learns
    // while shaders are off, so it may hold what the device never received.
    if (GraphicsState.ShadersUsable == 1) SendToDevice(kind, first, values, count);
    CopyToMirror(store, kind, first, values, count);
    return 0;
}

int Graphics_D3D9_ShaderConstants_SetActiveAreas(D3D9_SHADER_CONSTANTS* store, int mask) {
    if (D3D9Objects.Device == nullptr) return -1;
    if (mask == store->ActiveMask) return 0;
    store->ActiveMask = mask;
    for (int area = 0; area < D3D9_CONST_AREAS; ++area) store->AreaActive[area] = (mask >> area) & 1;
    uint8_t oldOwners[D3D9_CONST_KINDS][D3D9_CONST_MAX_REGISTERS];
    std::memcpy(oldOwners, store->Owner, sizeof oldOwners);
    BuildOwners(store, store->Owner);
    for (int kind = 0; kind < D3D9_CONST_KINDS; ++kind) SendChangedRuns(store, kind, oldOwners[kind]);
    return 0;
}

int Graphics_D3D9_ShaderConstants_ReapplyMirror(D3D9_SHADER_CONSTANTS* store) {
    if (D3D9Objects.Device == nullptr) return -1;
    for (int kind = 0; kind < D3D9_CONST_KINDS; ++kind)
        SendToDevice(kind, 0, store->Mirror[kind].Values, KIND_REGISTERS[kind]);
    return 0;
}

}  // namespace Tovix

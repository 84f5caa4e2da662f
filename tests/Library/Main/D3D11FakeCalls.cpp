// The recording Direct3D 11 stand-in (see D3D11FakeCalls.h).
#include "Library/Main/D3D11FakeCalls.h"

#include <algorithm>
#include <cstring>

#include "TvD3D11.h"
#include "TvShaderCodeBuiltIn.inc"

// The built-in code is included once in the test program: the Direct3D 9
// stand-in takes its archive from here.
const char* TestShaderCode_D3D9Base() { return ShaderCodeD3D9Base; }
const char* TestShaderCode_D3D9Model() { return ShaderCodeD3D9Model; }

using namespace Tovix;

// The one state shared by all the calls below: tests put their settings in it (what fails, which
// adapters exist), and the calls leave their log, counts and current bindings in it. Fake11Scope
// starts it afresh.
FAKE11_STATE Fake11;

namespace {

// One record type stands behind every kind of interface. The pointers handed to the library are
// addresses of these records cast to the interface type, so they must never be used as real COM
// objects.
struct FAKE11_OBJECT {
    std::string Kind;
    // No call here adds a reference, so the first Fake11Release of an object frees it.
    int References = 1;
    // For a swap chain this describes its back buffer; for a buffer it stays zero.
    D3D11_TEX2D_DESC Texture = {};
    // Subresource 0 of an uncompressed texture, rows packed without padding, or the bytes of a
    // buffer. It stays empty for the other kinds.
    std::vector<uint8_t> Pixels;
    // Every further subresource, and every one of a block-compressed
    // texture, as rows of its level (of 4 x 4 blocks for block data).
    std::map<uint32_t, std::vector<uint8_t>> Subresources;
    // Both indexes point into Fake11.Adapters and its Outputs, and are looked up again at each
    // query, so a test's later change to that list shows. -1 means not set.
    int AdapterIndex = -1;
    int OutputIndex = -1;
    int Device = 0;  // the number of devices made before it: which device it belongs to
};

// A live object: its record is freed at the last release.
template <typename T>
T* Fake11Make(const std::string& kind, FAKE11_OBJECT** record = nullptr) {
    auto* object = new FAKE11_OBJECT;
    object->Kind = kind;
    // Objects made before the first device, such as the factory, get 0.
    object->Device = Fake11.DevicesMade;
    ++Fake11.LiveObjects;
    if (record != nullptr) *record = object;
    return reinterpret_cast<T*>(object);
}

// The way back from a handle to its record. The handle must come from Fake11Make and not be
// released yet; null is not checked.
FAKE11_OBJECT* Fake11Record(const void* object) {
    return const_cast<FAKE11_OBJECT*>(static_cast<const FAKE11_OBJECT*>(object));
}

// Every logged call passes through here: it writes down the name and the thread, then tells
// whether the call may succeed. Several callers ignore the answer, so listing their names as
// failing changes nothing for them.
bool Fake11Call(const std::string& name) {
    Fake11.Calls.push_back(name);
    Fake11.CallingThreads.insert(std::this_thread::get_id());
    const auto later = Fake11.FailingAfter.find(name);
    // The count is how many calls still succeed. With 2, the first two calls see 2 and 1 and pass;
    // the third sees 0 and fails, as does each later one, since the count goes on below zero.
    if (later != Fake11.FailingAfter.end() && later->second-- <= 0) return false;
    return Fake11.Failing.count(name) == 0;
}

// Negative once cast to a signed 32-bit value, as a failing HRESULT is.
constexpr D3D11_RESULT FAKE11_FAIL = int32_t(0x80004005);

// The default of 4 also answers for block-compressed formats, which have no whole number of bytes
// per pixel in this sense; their true sizes come from Fake11BlockBytes.
int Fake11BytesPerPixel(uint32_t format) {
    switch (format) {
        case DXGI_FMT_R8_UNORM: return 1;
        case DXGI_FMT_B5G6R5_UNORM:
        case DXGI_FMT_B5G5R5A1_UNORM:
        case DXGI_FMT_B4G4R4A4_UNORM:
        case DXGI_FMT_R8G8_UNORM:
        case DXGI_FMT_D16_UNORM:
        case DXGI_FMT_R16_UNORM: return 2;
        case DXGI_FMT_R16G16B16A16_UNORM:
        case DXGI_FMT_R16G16B16A16_FLOAT: return 8;
        case DXGI_FMT_R32G32B32A32_FLOAT: return 16;
        default: return 4;
    }
}

void* Fake11LoadLibrary(const char16_t* name) {
    std::string text;
    // Each character is cut to one byte, so only plain ASCII names reach the log unchanged. The
    // name is part of the logged call, which lets a test fail one library and not another.
    for (const char16_t* p = name; *p != 0; ++p) text += char(*p);
    if (!Fake11Call("LoadLibrary " + text)) return nullptr;
    return Fake11Make<void>("module");
}

void Fake11FreeLibrary(void* module) {
    Fake11Call("FreeLibrary");
    // Modules do not go through Fake11Release, so the record is deleted and the live count lowered
    // here, or a leak check on LiveObjects would not come out even.
    delete Fake11Record(module);
    --Fake11.LiveObjects;
}

void* Fake11GetProcAddress(void*, const char* name) {
    Fake11Call(std::string("GetProcAddress ") + name);
    if (Fake11.MissingEntries.count(name) != 0) return nullptr;
    // Every entry that is not listed as missing gets the same non-null address. It is the address
    // of an int, good for a null test but never to be called.
    static int entry;
    return &entry;
}

D3D11_RESULT Fake11CreateFactory(void*, int kind, D3D11_FACTORY** factory) {
    // The kind is part of the name: kind 1 is logged, and can be failed, as CreateFactory1.
    if (!Fake11Call("CreateFactory" + std::to_string(kind))) return FAKE11_FAIL;
    *factory = Fake11Make<D3D11_FACTORY>("factory");
    return 0;
}

D3D11_RESULT Fake11FactoryQuery6(D3D11_FACTORY*, D3D11_FACTORY6** factory6) {
    Fake11Call("FactoryQuery6");
    // The Factory6 flag alone decides this answer; the lists of failing calls have no say.
    if (!Fake11.Factory6) return FAKE11_FAIL;
    *factory6 = Fake11Make<D3D11_FACTORY6>("factory6");
    return 0;
}

// Shared by both ways of listing adapters, so the preference order is the same as the plain order.
// Only the logged name differs.
D3D11_RESULT Fake11AdapterAt(const std::string& name, uint32_t index, D3D11_ADAPTER** adapter) {
    Fake11Call(name);
    // Failing past the last adapter is what ends a caller's enumeration; an empty list fails at
    // index 0.
    if (index >= Fake11.Adapters.size()) return FAKE11_FAIL;
    FAKE11_OBJECT* record = nullptr;
    *adapter = Fake11Make<D3D11_ADAPTER>("adapter", &record);
    record->AdapterIndex = int(index);
    return 0;
}

D3D11_RESULT Fake11FactoryEnumAdapters(D3D11_FACTORY*, uint32_t index, D3D11_ADAPTER** adapter) {
    return Fake11AdapterAt("EnumAdapters", index, adapter);
}

D3D11_RESULT Fake11EnumAdapterByGpuPreference(D3D11_FACTORY6*, uint32_t index, D3D11_ADAPTER** adapter) {
    return Fake11AdapterAt("EnumAdapterByGpuPreference", index, adapter);
}

D3D11_RESULT Fake11MakeWindowAssociation(D3D11_FACTORY*, void*, uint32_t) {
    Fake11Call("MakeWindowAssociation");
    return 0;
}

D3D11_RESULT Fake11CreateSwapChain(D3D11_FACTORY*, int kind, D3D11_DEVICE*, const D3D11_SWAP_CHAIN_DESC_* desc,
                                   D3D11_SWAP_CHAIN** chain) {
    // The two ways of making a chain are logged under their own names, so a test can refuse one
    // and let the other through.
    if (!Fake11Call(kind == D3D11_FACTORY_2 ? "CreateSwapChainForHwnd" : "CreateSwapChain")) return FAKE11_FAIL;
    FAKE11_OBJECT* record = nullptr;
    *chain = Fake11Make<D3D11_SWAP_CHAIN>("swapchain", &record);
    // The chain keeps the description of its back buffer here. Fake11SwapChainGetBuffer copies it
    // onto the textures it makes, and Fake11ResizeBuffers changes its width and height.
    record->Texture = {desc->Width, desc->Height, 1, 1, desc->Format, 1, 0, 0, 0x28, 0, 0};
    return 0;
}

D3D11_RESULT Fake11AdapterGetDesc(D3D11_ADAPTER* adapter, D3D11_ADAPTER_DESC_* desc) {
    Fake11Call("AdapterGetDesc");
    *desc = {};
    const std::u16string& name = Fake11.Adapters[size_t(Fake11Record(adapter)->AdapterIndex)].Name;
    // The terminator is copied too, and the length is not checked: a test's adapter name must fit
    // the Description array.
    std::memcpy(desc->Description, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    // 512 shifted by 20 bits is 536,870,912 bytes, or 512 MiB.
    desc->DedicatedVideoMemory = uint64_t(512) << 20;
    return 0;
}

D3D11_RESULT Fake11AdapterQueryView(D3D11_ADAPTER* adapter, int version, D3D11_ADAPTER** view) {
    if (!Fake11Call("AdapterQueryView" + std::to_string(version))) return FAKE11_FAIL;
    FAKE11_OBJECT* record = nullptr;
    *view = Fake11Make<D3D11_ADAPTER>("adapterview", &record);
    // The view is an object of its own that needs its own release, but it carries the same index,
    // so descriptions and outputs can be asked for through it as well.
    record->AdapterIndex = Fake11Record(adapter)->AdapterIndex;
    return 0;
}

D3D11_RESULT Fake11AdapterEnumOutputs(D3D11_ADAPTER* adapter, uint32_t index, D3D11_OUTPUT** output) {
    Fake11Call("EnumOutputs");
    const int adapterIndex = Fake11Record(adapter)->AdapterIndex;
    // As with adapters, failing past the last output ends the enumeration.
    if (index >= Fake11.Adapters[size_t(adapterIndex)].Outputs.size()) return FAKE11_FAIL;
    FAKE11_OBJECT* record = nullptr;
    *output = Fake11Make<D3D11_OUTPUT>("output", &record);
    record->AdapterIndex = adapterIndex;
    record->OutputIndex = int(index);
    return 0;
}

D3D11_RESULT Fake11OutputGetDesc(D3D11_OUTPUT* output, D3D11_OUTPUT_DESC_* desc) {
    Fake11Call("OutputGetDesc");
    const FAKE11_OBJECT* record = Fake11Record(output);
    const FAKE11_OUTPUT& o = Fake11.Adapters[size_t(record->AdapterIndex)].Outputs[size_t(record->OutputIndex)];
    *desc = {};
    // Five characters: the four letters and the terminator.
    std::memcpy(desc->DeviceName, u"FAKE", 5 * sizeof(char16_t));
    desc->Left = o.Left, desc->Top = o.Top, desc->Right = o.Right, desc->Bottom = o.Bottom;
    desc->AttachedToDesktop = o.Attached;
    return 0;
}

D3D11_RESULT Fake11OutputQuery1(D3D11_OUTPUT*, D3D11_OUTPUT1** view) {
    Fake11Call("OutputQuery1");
    *view = Fake11Make<D3D11_OUTPUT1>("output1");
    return 0;
}

D3D11_RESULT Fake11WaitForVBlank(D3D11_OUTPUT*) {
    Fake11Call("WaitForVBlank");
    return 0;
}

D3D11_RESULT Fake11CreateDevice(void*, D3D11_ADAPTER*, const uint32_t* levels, int, D3D11_DEVICE** device,
                                uint32_t* level, D3D11_CONTEXT** context) {
    if (!Fake11Call("CreateDevice")) return FAKE11_FAIL;
    // Counted after the failure test, so a refused device does not count, and before the objects
    // are made, so the first device and its context carry 1, as do the objects made until the next
    // device.
    ++Fake11.DevicesMade;
    *device = Fake11Make<D3D11_DEVICE>("device");
    *context = Fake11Make<D3D11_CONTEXT>("context");
    *level = Fake11.FeatureLevel != 0 ? Fake11.FeatureLevel : levels[0];
    // The level written above is the test's FeatureLevel or, when that is 0, the first one the
    // caller listed. A forced level is given back even if the caller did not ask for it.
    return 0;
}

D3D11_RESULT Fake11QueryDXGIDevice1(D3D11_DEVICE*, D3D11_DXGI_DEVICE1** view) {
    if (!Fake11Call("QueryDXGIDevice1")) return FAKE11_FAIL;
    *view = Fake11Make<D3D11_DXGI_DEVICE1>("dxgidevice1");
    return 0;
}

D3D11_RESULT Fake11SetMaximumFrameLatency(D3D11_DXGI_DEVICE1*, uint32_t latency) {
    Fake11Call("SetMaximumFrameLatency " + std::to_string(latency));
    return 0;
}

// Drops one reference and returns how many are left, as COM's Release does. The object must still
// be live, since its record is read first.
uint32_t Fake11Release(void* object) {
    FAKE11_OBJECT* record = Fake11Record(object);
    // Logged with the kind, as in "Release texture2d", so releases can be counted per kind. This
    // has to come before the delete, which takes the name away.
    Fake11Call("Release " + record->Kind);
    const int left = --record->References;
    if (left == 0) {
        delete record;
        --Fake11.LiveObjects;
    }
    return uint32_t(left);
}

D3D11_RESULT Fake11CheckFormatSupport(D3D11_DEVICE*, uint32_t format, uint32_t* support) {
    Fake11Call("CheckFormatSupport");
    // A format the test did not list has every support bit set, so a test lists just the formats
    // it wants to limit.
    const auto found = Fake11.FormatSupport.find(format);
    *support = found != Fake11.FormatSupport.end() ? found->second : 0xFFFFFFFFu;
    return 0;
}

D3D11_RESULT Fake11CheckMultisampleQualityLevels(D3D11_DEVICE*, uint32_t format, uint32_t count, uint32_t* levels) {
    Fake11Call("CheckMultisampleQualityLevels " + std::to_string(format) + " " + std::to_string(count));
    // Here the default is the other way round: a sample count the test did not list gets 0 quality
    // levels, which in Direct3D means unsupported. The format is logged but does not change the
    // answer.
    const auto found = Fake11.SampleLevels.find(count);
    *levels = found != Fake11.SampleLevels.end() ? found->second : 0;
    return 0;
}

// Initial data is not copied: the bytes start at zero until a map, an update or a copy fills them.
D3D11_RESULT Fake11CreateBuffer(D3D11_DEVICE*, const D3D11_BUFFER_DESC_* desc, const D3D11_INIT_DATA*,
                                D3D11_BUFFER** buffer) {
    if (!Fake11Call("CreateBuffer")) return FAKE11_FAIL;
    FAKE11_OBJECT* record = nullptr;
    *buffer = Fake11Make<D3D11_BUFFER>("buffer", &record);
    // A buffer's bytes: mapped writes land here, draws read them.
    record->Pixels.assign(desc->ByteWidth, 0);
    return 0;
}

D3D11_RESULT Fake11CreateTexture2D(D3D11_DEVICE*, const D3D11_TEX2D_DESC* desc, const D3D11_INIT_DATA*,
                                   D3D11_TEXTURE2D** texture) {
    if (!Fake11Call("CreateTexture2D")) return FAKE11_FAIL;
    FAKE11_OBJECT* record = nullptr;
    *texture = Fake11Make<D3D11_TEXTURE2D>("texture2d", &record);
    record->Texture = *desc;
    // Room for the top level alone, 4 x 2 pixels of 4 bytes taking 32; further levels get theirs
    // in Subresources when first written. The first factor is widened to size_t, so the product is
    // not worked out in 32 bits.
    record->Pixels.assign(size_t(desc->Width) * desc->Height * size_t(Fake11BytesPerPixel(desc->Format)), 0);
    return 0;
}

// Volume textures keep neither description nor bytes, so an update of one is logged and then
// dropped.
D3D11_RESULT Fake11CreateTexture3D(D3D11_DEVICE*, const D3D11_TEX3D_DESC*, const D3D11_INIT_DATA*,
                                   D3D11_TEXTURE3D** texture) {
    if (!Fake11Call("CreateTexture3D")) return FAKE11_FAIL;
    *texture = Fake11Make<D3D11_TEXTURE3D>("texture3d");
    return 0;
}

// The call's name also becomes the object's kind, so letting go of a shader resource view is
// logged as "Release CreateShaderResourceView". The view keeps no link to its resource.
template <typename T>
D3D11_RESULT Fake11CreateView(const std::string& name, T** view) {
    if (!Fake11Call(name)) return FAKE11_FAIL;
    *view = Fake11Make<T>(name);
    return 0;
}

D3D11_RESULT Fake11CreateSRV(D3D11_DEVICE*, D3D11_RESOURCE*, const D3D11_VIEW_DESC_*, D3D11_SRV** view) {
    return Fake11CreateView("CreateShaderResourceView", view);
}
D3D11_RESULT Fake11CreateRTV(D3D11_DEVICE*, D3D11_RESOURCE*, const D3D11_VIEW_DESC_*, D3D11_RTV** view) {
    return Fake11CreateView("CreateRenderTargetView", view);
}
D3D11_RESULT Fake11CreateDSV(D3D11_DEVICE*, D3D11_RESOURCE*, const D3D11_VIEW_DESC_*, D3D11_DSV** view) {
    return Fake11CreateView("CreateDepthStencilView", view);
}

void Fake11ClearState(D3D11_CONTEXT*) { Fake11Call("ClearState"); }
void Fake11Flush(D3D11_CONTEXT*) { Fake11Call("Flush"); }
void Fake11ClearRTV(D3D11_CONTEXT*, D3D11_RTV* view, const float*) {
    Fake11Call("ClearRenderTargetView");
    // Colour and depth views go into one list in the order they were cleared. The pixels behind
    // the view are not touched.
    Fake11.ClearedViews.push_back(view);
}
void Fake11ClearDSV(D3D11_CONTEXT*, D3D11_DSV* view, uint32_t, float, uint8_t) {
    Fake11Call("ClearDepthStencilView");
    Fake11.ClearedViews.push_back(view);
}

void Fake11CopyResource(D3D11_CONTEXT*, D3D11_RESOURCE* destination, D3D11_RESOURCE* source) {
    Fake11Call("CopyResource");
    // The whole vector is replaced, so the destination takes on the source's byte count; levels
    // held in Subresources are not copied.
    Fake11Record(destination)->Pixels = Fake11Record(source)->Pixels;
}

// Copies a box of texels between two fake textures.
void Fake11CopyBox(FAKE11_OBJECT* to, uint32_t x, uint32_t y, const FAKE11_OBJECT* from, const D3D11_BOX_& box) {
    // The source's pixel size is used for both sides, so the two textures need formats of equal
    // size. Nothing is clipped: the box must lie inside the source and its copy inside the
    // destination.
    const int bytes = Fake11BytesPerPixel(from->Texture.Format);
    for (uint32_t row = box.Top; row < box.Bottom; ++row) {
        const size_t source = (size_t(row) * from->Texture.Width + box.Left) * size_t(bytes);
        // The box's first row lands on row y. With 4-byte pixels, a destination 8 wide, x = 2 and
        // y = 1, that row starts at byte (1 * 8 + 2) * 4 = 40.
        const size_t target = (size_t(y + row - box.Top) * to->Texture.Width + x) * size_t(bytes);
        std::memcpy(&to->Pixels[target], &from->Pixels[source], size_t(box.Right - box.Left) * size_t(bytes));
    }
}

void Fake11CopySubresourceRegion(D3D11_CONTEXT*, D3D11_RESOURCE* destination, uint32_t subresource, uint32_t x,
                                 uint32_t y, D3D11_RESOURCE* source, uint32_t sourceSubresource,
                                 const D3D11_BOX_* box) {
    Fake11Call("CopySubresourceRegion " + std::to_string(subresource) + " " + std::to_string(sourceSubresource));
    const FAKE11_OBJECT* from = Fake11Record(source);
    const D3D11_BOX_ whole = {0, 0, 0, from->Texture.Width, from->Texture.Height, 1};
    // A null box means the whole source texture. Copies from any further source subresource are
    // logged without moving bytes.
    if (sourceSubresource == 0) Fake11CopyBox(Fake11Record(destination), x, y, from, box != nullptr ? *box : whole);
}

void Fake11Resolve(D3D11_CONTEXT*, D3D11_RESOURCE*, uint32_t, D3D11_RESOURCE*, uint32_t, uint32_t) {
    // Samples are not modelled, so the destination's pixels stay as they are.
    Fake11Call("ResolveSubresource");
}

// Bytes of one 4 x 4 block. The 0 for other formats doubles as the test for block compression in
// Fake11LevelOf and Fake11UpdateSubresource.
int Fake11BlockBytes(uint32_t format) {
    switch (format) {
        case DXGI_FMT_BC1_UNORM: return 8;
        case DXGI_FMT_BC2_UNORM:
        case DXGI_FMT_BC3_UNORM:
        case DXGI_FMT_BC7_UNORM:
        case DXGI_FMT_BC7_UNORM_SRGB: return 16;
        default: return 0;
    }
}

// The rows of a subresource: their count and bytes, and the unit (1 pixel,
// or 4 for a block) a box is counted in.
struct FAKE11_LEVEL {
    uint32_t Rows, RowBytes, Unit, UnitBytes;
};

FAKE11_LEVEL Fake11LevelOf(const D3D11_TEX2D_DESC& desc, uint32_t subresource) {
    // Subresources count all levels of one array slice before the next, so the remainder is the
    // level: with 4 levels, subresource 6 is level 2 of slice 1. A level count of 0 is taken as 1,
    // which keeps the remainder defined.
    const uint32_t mips = desc.MipLevels > 0 ? desc.MipLevels : 1, mip = subresource % mips;
    // The shift reaches 0 on the short side of a long texture, while a level is never less than 1
    // pixel wide or high.
    const uint32_t width = std::max(1u, desc.Width >> mip), height = std::max(1u, desc.Height >> mip);
    if (const int block = Fake11BlockBytes(desc.Format)) {
        // Part blocks count as whole ones: a BC1 level of 10 x 10 pixels has (10 + 3) / 4 = 3 rows
        // of 3 * 8 = 24 bytes.
        return {(height + 3) / 4, (width + 3) / 4 * uint32_t(block), 4, uint32_t(block)};
    }
    const uint32_t bytes = uint32_t(Fake11BytesPerPixel(desc.Format));
    return {height, width * bytes, 1, bytes};
}

// Writes go to one of three places: Subresources for block data and further levels, the byte range
// of a buffer, or the packed Pixels of an uncompressed texture's top level.
void Fake11UpdateSubresource(D3D11_CONTEXT*, D3D11_RESOURCE* destination, uint32_t subresource,
                             const D3D11_BOX_* box, const void* data, uint32_t rowPitch, uint32_t) {
    Fake11Call("UpdateSubresource " + std::to_string(subresource));
    FAKE11_OBJECT* to = Fake11Record(destination);
    if (to->Kind == "texture2d" && (subresource != 0 || Fake11BlockBytes(to->Texture.Format) != 0)) {
        const FAKE11_LEVEL level = Fake11LevelOf(to->Texture, subresource);
        std::vector<uint8_t>& rows = to->Subresources[subresource];
        // The first write makes the level and fills it with zeros; later writes find the same size
        // and keep what the box does not cover.
        rows.resize(size_t(level.Rows) * level.RowBytes);
        const uint32_t top = box != nullptr ? box->Top / level.Unit : 0;
        const uint32_t bottom = box != nullptr ? (box->Bottom + level.Unit - 1) / level.Unit : level.Rows;
        // Left and right are byte offsets within a row, widened to whole blocks. A BC1 box from
        // pixel 4 to 12 gives 4 / 4 * 8 = 8 and (12 + 3) / 4 * 8 = 24, which is two blocks.
        const uint32_t left = box != nullptr ? box->Left / level.Unit * level.UnitBytes : 0;
        const uint32_t right = box != nullptr ? (box->Right + level.Unit - 1) / level.Unit * level.UnitBytes
                                              : level.RowBytes;
        // Rows below the level are left out, but a box that is empty or reaches past the right
        // edge copies nothing at all. The caller's data begins at the box, so its rows count from
        // top.
        for (uint32_t row = top; row < bottom && row < level.Rows && left < right && right <= level.RowBytes; ++row) {
            std::memcpy(&rows[size_t(row) * level.RowBytes + left],
                        static_cast<const uint8_t*>(data) + size_t(row - top) * rowPitch, right - left);
        }
        return;
    }
    // Objects without bytes, such as volume textures, end here.
    if (subresource != 0 || to->Pixels.empty()) return;
    if (to->Kind == "buffer") {
        // A buffer's box is a byte range.
        const uint32_t left = box != nullptr ? box->Left : 0;
        const uint32_t right = box != nullptr ? box->Right : uint32_t(to->Pixels.size());
        // A range that is empty or runs past the end is skipped whole, not shortened.
        if (left < right && right <= to->Pixels.size()) std::memcpy(&to->Pixels[left], data, right - left);
        return;
    }
    const int bytes = Fake11BytesPerPixel(to->Texture.Format);
    const D3D11_BOX_ whole = {0, 0, 0, to->Texture.Width, to->Texture.Height, 1};
    const D3D11_BOX_& b = box != nullptr ? *box : whole;
    for (uint32_t row = b.Top; row < b.Bottom; ++row) {
        // The caller's rows lie rowPitch bytes apart and start at the box's corner, while the
        // stored rows are packed, so each row is copied by itself. The box is not clipped here and
        // must lie inside the texture.
        const auto* line = static_cast<const uint8_t*>(data) + size_t(row - b.Top) * rowPitch;
        std::memcpy(&to->Pixels[(size_t(row) * to->Texture.Width + b.Left) * size_t(bytes)], line,
                    size_t(b.Right - b.Left) * size_t(bytes));
    }
}

D3D11_RESULT Fake11Map(D3D11_CONTEXT*, D3D11_RESOURCE* resource, uint32_t, uint32_t, D3D11_MAPPED* mapped) {
    if (!Fake11Call("Map")) return FAKE11_FAIL;
    FAKE11_OBJECT* record = Fake11Record(resource);
    // The caller writes straight into the record, so its writes count at once and Unmap has
    // nothing to copy back. The pointer lasts until the object is released or CopyResource
    // replaces its bytes.
    mapped->Data = record->Pixels.data();
    // Rows are packed, so the pitch is the plain row size. It is 0 for a buffer, whose description
    // is empty.
    mapped->RowPitch = record->Texture.Width * uint32_t(Fake11BytesPerPixel(record->Texture.Format));
    mapped->DepthPitch = 0;
    return 0;
}

void Fake11Unmap(D3D11_CONTEXT*, D3D11_RESOURCE*, uint32_t) { Fake11Call("Unmap"); }
void Fake11OMSetRenderTargets(D3D11_CONTEXT*, uint32_t count, D3D11_RTV* const* views, D3D11_DSV* depth) {
    Fake11Call("OMSetRenderTargets");
    // Only the first colour target is remembered; no targets, or a null list, count as none.
    Fake11.RenderTarget = count > 0 && views != nullptr ? views[0] : nullptr;
    Fake11.DepthTarget = depth;
}

void Fake11Texture2DGetDesc(D3D11_TEXTURE2D* texture, D3D11_TEX2D_DESC* desc) {
    Fake11Call("Texture2DGetDesc");
    *desc = Fake11Record(texture)->Texture;
}

D3D11_RESULT Fake11SwapChainGetDesc(D3D11_SWAP_CHAIN*, D3D11_SWAP_CHAIN_DESC_* desc) {
    Fake11Call("SwapChainGetDesc");
    *desc = {};
    return 0;
}

// Each call makes a new texture with zeroed pixels of its own, to be released separately. What was
// written through an earlier one does not show in it.
D3D11_RESULT Fake11SwapChainGetBuffer(D3D11_SWAP_CHAIN* chain, uint32_t, D3D11_TEXTURE2D** texture) {
    if (!Fake11Call("GetBuffer")) return FAKE11_FAIL;
    FAKE11_OBJECT* record = nullptr;
    *texture = Fake11Make<D3D11_TEXTURE2D>("texture2d", &record);
    record->Texture = Fake11Record(chain)->Texture;
    record->Pixels.assign(size_t(record->Texture.Width) * record->Texture.Height * 4, 0);
    return 0;
}

D3D11_RESULT Fake11GetContainingOutput(D3D11_SWAP_CHAIN*, D3D11_OUTPUT** output) {
    if (!Fake11Call("GetContainingOutput")) return FAKE11_FAIL;
    *output = Fake11Make<D3D11_OUTPUT>("output");
    return 0;
}

D3D11_RESULT Fake11Present(D3D11_SWAP_CHAIN*, uint32_t syncInterval, uint32_t) {
    if (!Fake11Call("Present")) return FAKE11_FAIL;
    // A refused present returns before this: it is not counted, and the bindings stay.
    ++Fake11.Presents;
    Fake11.LastSyncInterval = syncInterval;
    // With this flag the recorded bindings are gone after the flip, so a test can see whether the
    // next frame sets them again or trusts what it remembers. The render and depth targets stay.
    if (Fake11.PresentClearsPipeline) {
        Fake11.VertexBuffer = Fake11.IndexBuffer = nullptr;
        Fake11.VertexShader = nullptr;
        Fake11.PixelShader = nullptr;
        Fake11.GeometryShader = nullptr;
        Fake11.InputLayout = nullptr;
        Fake11.Topology = 0;
        Fake11.Viewport = {};
        for (D3D11_SAMPLER_STATE*& sampler : Fake11.Samplers) sampler = nullptr;
    }
    return 0;
}

D3D11_RESULT Fake11ResizeBuffers(D3D11_SWAP_CHAIN* chain, uint32_t, uint32_t width, uint32_t height, uint32_t,
                                 uint32_t) {
    if (!Fake11Call("ResizeBuffers")) return FAKE11_FAIL;
    // Textures already taken from the chain keep their old size; the next GetBuffer gives one of
    // the new size.
    Fake11Record(chain)->Texture.Width = width;
    Fake11Record(chain)->Texture.Height = height;
    return 0;
}

D3D11_RESULT Fake11SetFullscreenState(D3D11_SWAP_CHAIN*, int32_t fullscreen, D3D11_OUTPUT* output) {
    // Logged as "SetFullscreenState 1 output" or "SetFullscreenState 0 none", so both the mode and
    // whether an output was named can be checked.
    Fake11Call("SetFullscreenState " + std::to_string(fullscreen) + (output != nullptr ? " output" : " none"));
    return 0;
}

int Fake11WindowExists(void*) { return Fake11.WindowGone ? 0 : 1; }

// Client and frame are the same rectangle, so the window has no border or title bar to allow for.
void Fake11WindowGetRects(void*, WINDOW_RECT* client, WINDOW_RECT* frame) {
    *client = Fake11.WindowClient;
    *frame = Fake11.WindowClient;
}

template <typename T>
D3D11_RESULT Fake11CreateChild(const std::string& name, T** object) {
    if (!Fake11Call(name)) return FAKE11_FAIL;
    *object = Fake11Make<T>(name);
    return 0;
}

D3D11_RESULT Fake11CreateVS(D3D11_DEVICE*, const void* code, size_t bytes, D3D11_VERTEX_SHADER** shader) {
    // Kept before the creation can fail, so the code of a refused shader can be read too. The
    // three shader kinds share this field, and the last one made wins.
    Fake11.LastShaderCode.assign(static_cast<const char*>(code), bytes);
    return Fake11CreateChild("CreateVertexShader", shader);
}
D3D11_RESULT Fake11CreatePS(D3D11_DEVICE*, const void* code, size_t bytes, D3D11_PIXEL_SHADER** shader) {
    Fake11.LastShaderCode.assign(static_cast<const char*>(code), bytes);
    return Fake11CreateChild("CreatePixelShader", shader);
}
D3D11_RESULT Fake11CreateGS(D3D11_DEVICE*, const void* code, size_t bytes, D3D11_GEOMETRY_SHADER** shader) {
    Fake11.LastShaderCode.assign(static_cast<const char*>(code), bytes);
    return Fake11CreateChild("CreateGeometryShader", shader);
}
D3D11_RESULT Fake11CreateInputLayout(D3D11_DEVICE*, const D3D11_INPUT_ELEMENT*, uint32_t, const void*, size_t,
                                     D3D11_INPUT_LAYOUT** layout) {
    return Fake11CreateChild("CreateInputLayout", layout);
}
D3D11_RESULT Fake11CreateBlend(D3D11_DEVICE*, const D3D11_BLEND_DESC_* desc, D3D11_BLEND_STATE** state) {
    // Also kept before the failure test; the other state descriptions are not.
    Fake11.LastBlend = *desc;
    return Fake11CreateChild("CreateBlendState", state);
}
D3D11_RESULT Fake11CreateRasterizer(D3D11_DEVICE*, const D3D11_RASTERIZER_DESC_*, D3D11_RASTERIZER_STATE** state) {
    return Fake11CreateChild("CreateRasterizerState", state);
}
D3D11_RESULT Fake11CreateDepthStencil(D3D11_DEVICE*, const D3D11_DEPTH_STENCIL_DESC_*,
                                      D3D11_DEPTH_STENCIL_STATE** state) {
    return Fake11CreateChild("CreateDepthStencilState", state);
}
D3D11_RESULT Fake11CreateSampler(D3D11_DEVICE*, const D3D11_SAMPLER_DESC_*, D3D11_SAMPLER_STATE** state) {
    return Fake11CreateChild("CreateSamplerState", state);
}

void Fake11IASetInputLayout(D3D11_CONTEXT*, D3D11_INPUT_LAYOUT* layout) {
    Fake11Call("IASetInputLayout");
    Fake11.InputLayout = layout;
}
void Fake11IASetVertexBuffer(D3D11_CONTEXT*, D3D11_BUFFER* buffer, uint32_t stride) {
    Fake11Call("IASetVertexBuffers");
    // Bindings are bare pointers that hold no reference. With RecordDraws on, a draw reads through
    // this one, so the buffer must still be live then.
    Fake11.VertexBuffer = buffer;
    Fake11.VertexStride = stride;
}
void Fake11IASetTopology(D3D11_CONTEXT*, uint32_t topology) {
    Fake11Call("IASetPrimitiveTopology");
    Fake11.Topology = topology;
}
void Fake11VSSetShader(D3D11_CONTEXT*, D3D11_VERTEX_SHADER* shader) {
    Fake11Call("VSSetShader");
    Fake11.VertexShader = shader;
}
void Fake11PSSetShader(D3D11_CONTEXT*, D3D11_PIXEL_SHADER* shader) {
    Fake11Call("PSSetShader");
    Fake11.PixelShader = shader;
}
void Fake11GSSetShader(D3D11_CONTEXT*, D3D11_GEOMETRY_SHADER* shader) {
    Fake11Call("GSSetShader");
    Fake11.GeometryShader = shader;
}
// Nothing fills these stages: only the calls are written down.
void Fake11HSSetShader(D3D11_CONTEXT*, D3D11_HULL_SHADER*) { Fake11Call("HSSetShader"); }
void Fake11DSSetShader(D3D11_CONTEXT*, D3D11_DOMAIN_SHADER*) { Fake11Call("DSSetShader"); }
void Fake11CSSetShader(D3D11_CONTEXT*, D3D11_COMPUTE_SHADER*) { Fake11Call("CSSetShader"); }
void Fake11EnsureSystemLibraries() { Fake11Call("EnsureSystemLibraries"); }
void Fake11VSSetConstantBuffers(D3D11_CONTEXT*, uint32_t, uint32_t, D3D11_BUFFER* const*) {
    Fake11Call("VSSetConstantBuffers");
}
void Fake11PSSetConstantBuffers(D3D11_CONTEXT*, uint32_t, uint32_t, D3D11_BUFFER* const*) {
    Fake11Call("PSSetConstantBuffers");
}
void Fake11PSSetShaderResources(D3D11_CONTEXT*, uint32_t, uint32_t, D3D11_SRV* const*) {
    Fake11Call("PSSetShaderResources");
}
void Fake11PSSetSamplers(D3D11_CONTEXT*, uint32_t first, uint32_t count, D3D11_SAMPLER_STATE* const* samplers) {
    Fake11Call("PSSetSamplers");
    // Slots past the recorded ones are ignored, which keeps the write inside the array.
    for (uint32_t i = 0; i < count && first + i < uint32_t(FAKE11_SAMPLER_SLOTS); ++i) {
        Fake11.Samplers[first + i] = samplers[i];
    }
}
void Fake11RSSetViewport(D3D11_CONTEXT*, const D3D11_VIEWPORT_* viewport) {
    Fake11Call("RSSetViewports");
    Fake11.Viewport = *viewport;
}
void Fake11RSSetState(D3D11_CONTEXT*, D3D11_RASTERIZER_STATE*) { Fake11Call("RSSetState"); }
void Fake11OMSetBlendState(D3D11_CONTEXT*, D3D11_BLEND_STATE*, const float*, uint32_t) {
    Fake11Call("OMSetBlendState");
}
void Fake11OMSetDepthStencilState(D3D11_CONTEXT*, D3D11_DEPTH_STENCIL_STATE*, uint32_t) {
    Fake11Call("OMSetDepthStencilState");
}
void Fake11Draw(D3D11_CONTEXT*, uint32_t count, uint32_t start) {
    Fake11Call("Draw");
    // Draws are counted even when their contents are not recorded.
    ++Fake11.DrawCount;
    if (!Fake11.RecordDraws) return;
    // What the draw reads: the vertices of the bound buffer.
    const std::vector<uint8_t>& bytes = Fake11Record(Fake11.VertexBuffer)->Pixels;
    // Three vertices from vertex 4 at a stride of 20 are bytes 80 to 140. The range is not cut to
    // the buffer, so it must lie inside it.
    const size_t from = size_t(start) * Fake11.VertexStride, size = size_t(count) * Fake11.VertexStride;
    // The vertices are copied, so mapping the buffer again for the next draw does not change this
    // record. The empty list is the indices, which a plain draw has none of.
    Fake11.Draws.push_back({Fake11.Topology, Fake11.VertexStride,
                            std::vector<uint8_t>(bytes.begin() + long(from), bytes.begin() + long(from + size)),
                            {}, Fake11.GeometryShader});
}
// The shader code is read from the shared state at each call, so a test can put its own in place
// of what Fake11Scope set.
const char* Fake11BaseShaderCode() { return Fake11.ShaderCode; }
const char* Fake11Normal3DShaderCode() { return Fake11.Normal3DCode; }
const char* Fake11ModelShaderCode() { return Fake11.ModelCode; }
void Fake11IASetIndexBuffer(D3D11_CONTEXT*, D3D11_BUFFER* buffer, uint32_t format, uint32_t) {
    Fake11Call("IASetIndexBuffer");
    Fake11.IndexBuffer = buffer;
    Fake11.IndexFormat = format;
}
// What the draw reads: its indices, and the vertices they reach.
void Fake11DrawIndexed(D3D11_CONTEXT*, uint32_t count, uint32_t start, int32_t baseVertex) {
    Fake11Call("DrawIndexed");
    ++Fake11.DrawCount;
    if (!Fake11.RecordDraws) return;
    const std::vector<uint8_t>& indexBytes = Fake11Record(Fake11.IndexBuffer)->Pixels;
    // Every format other than the 32-bit one is read as 16-bit indices.
    const size_t size = Fake11.IndexFormat == DXGI_FMT_R32_UINT ? 4 : 2;
    FAKE11_DRAW draw = {Fake11.Topology, Fake11.VertexStride, {}, {}, Fake11.GeometryShader};
    uint32_t highest = 0;
    for (uint32_t i = start; i < start + count; ++i) {
        uint32_t index = 0;
        // A 16-bit index fills just the low two bytes on a little-endian machine, so the variable
        // has to be zero beforehand.
        std::memcpy(&index, indexBytes.data() + i * size, size);
        draw.Indices.push_back(index);
        highest = index > highest ? index : highest;
    }
    // The indices count from the base vertex.
    const std::vector<uint8_t>& bytes = Fake11Record(Fake11.VertexBuffer)->Pixels;
    // Copying starts at the base vertex, so a recorded index i finds its vertex at i * stride in
    // the copy. Base 10, highest index 3 and stride 20 give bytes 200 to 280. Both ends are cut to
    // the buffer's size.
    const size_t begin = std::min(size_t(baseVertex) * Fake11.VertexStride, bytes.size());
    const size_t end = std::min(size_t(baseVertex + int32_t(highest) + 1) * Fake11.VertexStride, bytes.size());
    draw.Vertices.assign(bytes.begin() + long(begin), bytes.begin() + long(end));
    Fake11.Draws.push_back(draw);
}

// The entries are matched to the table's members by position alone. Calls of the same signature,
// such as ClearState and Flush, could trade places without a compile error, so a new entry must go
// exactly where its member is declared.
constexpr D3D11_PLATFORM_CALLS Fake11Table = {
    Fake11LoadLibrary, Fake11FreeLibrary, Fake11GetProcAddress, Fake11CreateFactory, Fake11FactoryQuery6,
    Fake11FactoryEnumAdapters, Fake11EnumAdapterByGpuPreference, Fake11MakeWindowAssociation, Fake11CreateSwapChain,
    Fake11AdapterGetDesc, Fake11AdapterQueryView, Fake11AdapterEnumOutputs, Fake11OutputGetDesc, Fake11OutputQuery1,
    Fake11WaitForVBlank, Fake11CreateDevice, Fake11QueryDXGIDevice1, Fake11SetMaximumFrameLatency, Fake11Release,
    Fake11CheckFormatSupport, Fake11CheckMultisampleQualityLevels, Fake11CreateBuffer, Fake11CreateTexture2D,
    Fake11CreateTexture3D, Fake11CreateSRV, Fake11CreateRTV, Fake11CreateDSV, Fake11ClearState, Fake11Flush,
    Fake11ClearRTV, Fake11ClearDSV, Fake11CopyResource, Fake11CopySubresourceRegion, Fake11Resolve,
    Fake11UpdateSubresource, Fake11Map, Fake11Unmap, Fake11OMSetRenderTargets, Fake11Texture2DGetDesc,
    Fake11SwapChainGetDesc, Fake11SwapChainGetBuffer, Fake11GetContainingOutput, Fake11Present, Fake11ResizeBuffers,
    Fake11SetFullscreenState, Fake11WindowGetRects, Fake11WindowExists, Fake11CreateVS, Fake11CreatePS, Fake11CreateInputLayout,
    Fake11CreateBlend, Fake11CreateRasterizer, Fake11CreateDepthStencil, Fake11CreateSampler, Fake11IASetInputLayout,
    Fake11IASetVertexBuffer, Fake11IASetTopology, Fake11VSSetShader, Fake11PSSetShader, Fake11VSSetConstantBuffers,
    Fake11PSSetConstantBuffers, Fake11PSSetShaderResources, Fake11PSSetSamplers, Fake11RSSetViewport,
    Fake11RSSetState, Fake11OMSetBlendState, Fake11OMSetDepthStencilState, Fake11Draw, Fake11BaseShaderCode,
    Fake11Normal3DShaderCode,
    Fake11IASetIndexBuffer, Fake11DrawIndexed, Fake11ModelShaderCode,
    Fake11CreateGS, Fake11GSSetShader, Fake11HSSetShader, Fake11DSSetShader, Fake11CSSetShader,
    Fake11EnsureSystemLibraries,
};

}  // namespace

// Puts the recording calls in place and keeps the table that was there for the destructor. The
// state is emptied before the shader code is set, as the other order would wipe the code again.
Fake11Scope::Fake11Scope() : previous_(D3D11Api_SetCalls(&Fake11Table)) {
    Fake11 = FAKE11_STATE{};
    // The build's own shaders: start-up creates every one of them.
    Fake11.ShaderCode = ShaderCodeD3D11Base;
    Fake11.Normal3DCode = ShaderCodeD3D11Normal3D;
    Fake11.ModelCode = ShaderCodeD3D11Model;
    // The library's own device globals start empty too, so no handle from an earlier test is taken
    // for one of this scope.
    D3D11Objects = D3D11_DEVICE_OBJECTS{};
    D3D11State = D3D11_BACKEND_STATE{};
}

Fake11Scope::~Fake11Scope() {
    // The globals that may hold handles to fake records are emptied before the earlier calls
    // return, so those calls never meet such a handle. Fake11 itself is left alone, and its log
    // can still be read afterwards.
    D3D11Objects = D3D11_DEVICE_OBJECTS{};
    D3D11State = D3D11_BACKEND_STATE{};
    // If the earlier table was the platform's own, null is passed in its place. A scope opened
    // inside another puts the recording table back.
    D3D11Api_SetCalls(previous_ == D3D11Platform_GetCalls() ? nullptr : previous_);
}

int Fake11CallCount(const std::string& name) {
    int count = 0;
    // The whole text must match: "Release" does not count "Release texture2d", and calls logged
    // with numbers need those numbers in the name.
    for (const std::string& call : Fake11.Calls) count += call == name ? 1 : 0;
    return count;
}

// A reference to the live bytes, which a test may also write to; it ends with the texture.
std::vector<uint8_t>& Fake11Pixels(D3D11_TEXTURE2D* texture) { return Fake11Record(texture)->Pixels; }
int Fake11DeviceOf(const void* object) { return Fake11Record(object)->Device; }

std::vector<uint8_t>& Fake11SubresourceBytes(D3D11_TEXTURE2D* texture, uint32_t subresource) {
    // Asking for a subresource never written makes an empty entry, so an empty result means no
    // update reached it. The top level of an uncompressed texture is found through Fake11Pixels
    // instead.
    return Fake11Record(texture)->Subresources[subresource];
}

const D3D11_TEX2D_DESC& Fake11Desc(D3D11_TEXTURE2D* texture) { return Fake11Record(texture)->Texture; }

// The build's own filter shader sets, for tests that hand them to the filter
// layer in place of the platform (the headless one carries none).
const char* Fake11FilterShaderCode(int api, int set) {
    // Set 0 is the filter code and set 1 the mix code, each in the version of the asked API; any
    // other set or API gives null.
    const bool d3d9 = api == Tovix::GRAPHICS_API_D3D9;
    if (api != Tovix::GRAPHICS_API_D3D9 && api != Tovix::GRAPHICS_API_D3D11) return nullptr;
    if (set == 0) return d3d9 ? ShaderCodeD3D9Filter : ShaderCodeD3D11Filter;
    return set == 1 ? (d3d9 ? ShaderCodeD3D9Mix : ShaderCodeD3D11Mix) : nullptr;
}

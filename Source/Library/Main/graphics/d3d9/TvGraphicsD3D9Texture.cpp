// Direct3D 9 graph textures, the pools of system-memory staging textures and
// surfaces, and image uploads into graph textures.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

#include "TvASyncLoad.h"
#include "TvD3D9.h"
#include "TvGraphicsHardware.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvThread.h"
#include "TvTimer.h"
#include "TvWindow.h"

namespace Tovix {

D3D9_SYSMEM_POOL D3D9TexturePool;
D3D9_SYSMEM_POOL D3D9SurfacePool;

namespace {

constexpr uint32_t CLOCK_MASK = 0x7FFFFFFF;  // the library clock counts 31 bits

bool IsSurfacePool(const D3D9_SYSMEM_POOL& pool) { return &pool == &D3D9SurfacePool; }


int CreateEntryObject(D3D9_SYSMEM_POOL& pool, int index) {
    return IsSurfacePool(pool) ? Graphics_D3D9_SysMemSurface_Create(index) : Graphics_D3D9_SysMemTexture_Create(index);
}

void EmptyEntry(D3D9_SYSMEM_POOL& pool, D3D9_SYSMEM_ENTRY& entry) {
    D3D9Api_ReleaseObject(&entry.Texture);
    D3D9Api_ReleaseObject(&entry.Surface);
    entry.Used = entry.InUse = 0;
    entry.UseCount = 0;
    pool.UsedCount -= 1;
}

bool SameShape(const D3D9_SYSMEM_ENTRY& e, const D3D9_SYSMEM_ENTRY& shape) {
    return e.Cube == shape.Cube && e.Width == shape.Width && e.Height == shape.Height &&
           e.MipLevels == shape.MipLevels && e.Format == shape.Format;
}

// The slot a new entry goes into: a free one, or the least used idle one of
// a full pool (the last among equals); -1 when every entry is held.
int SlotForNewEntry(D3D9_SYSMEM_POOL& pool, int firstFree) {
    if (firstFree >= 0) return firstFree;
    int chosen = -1;
    for (int i = 0; i < D3D9_SYSMEM_POOL_ENTRIES; ++i) {
        const D3D9_SYSMEM_ENTRY& e = pool.Entries[i];
        if (e.InUse) continue;
        if (chosen < 0 || e.UseCount <= pool.Entries[chosen].UseCount) chosen = i;
    }
    if (chosen >= 0) EmptyEntry(pool, pool.Entries[chosen]);
    return chosen;
}

// What an acquisition answers when the object itself could not be made (out
// of memory): waiting for a busy entry to come back would not help then.
constexpr int ACQUIRE_CREATION_FAILED = -2;

// An entry index; -1 when every fitting entry is held, or
// ACQUIRE_CREATION_FAILED.
int Acquire(D3D9_SYSMEM_POOL& pool, const D3D9_SYSMEM_ENTRY& shape) {
    int firstFree = -1, busy = 0;
    for (int i = 0; i < D3D9_SYSMEM_POOL_ENTRIES; ++i) {
        D3D9_SYSMEM_ENTRY& e = pool.Entries[i];
        if (!e.Used) {
            if (firstFree < 0) firstFree = i;
            continue;
        }
        if (!SameShape(e, shape)) continue;
        if (!e.InUse) {
            e.UseCount += 1;
            e.InUse = 1;
            return i;
        }
        if (++busy >= D3D9_SYSMEM_BUSY_LIMIT) return -1;
    }
    const int index = SlotForNewEntry(pool, firstFree);
    if (index < 0) return -1;
    D3D9_SYSMEM_ENTRY& e = pool.Entries[index];
    e = shape;
    e.UseCount = 1;
    if (CreateEntryObject(pool, index) != 0) {
        // Idle staging objects of other shapes may hold the memory.
        if (IsSurfacePool(pool)) {
            Graphics_D3D9_SysMemSurface_ReleaseAll(1);
        } else {
            Graphics_D3D9_SysMemTexture_ReleaseAll(1);
        }
        if (CreateEntryObject(pool, index) != 0) {
            e = D3D9_SYSMEM_ENTRY{};
            return ACQUIRE_CREATION_FAILED;
        }
    }
    e.Used = 1;
    e.InUse = 1;
    pool.UsedCount += 1;
    return index;
}

int ReleaseEntry(D3D9_SYSMEM_POOL& pool, int index) {
    if (index < 0 || index >= D3D9_SYSMEM_POOL_ENTRIES) return 0;
    D3D9_SYSMEM_ENTRY& e = pool.Entries[index];
    if (e.Used && e.InUse) {
        e.InUse = 0;
        e.ReleaseTime = uint32_t(Timer_GetMilliseconds());
    }
    return 0;
}

int ReleaseAll(D3D9_SYSMEM_POOL& pool, int idleOnly) {
    for (D3D9_SYSMEM_ENTRY& e : pool.Entries) {
        if (!e.Used || (idleOnly && e.InUse)) continue;
        EmptyEntry(pool, e);
    }
    return 0;
}

int ReleaseIdle(D3D9_SYSMEM_POOL& pool) {
    const uint32_t now = uint32_t(Timer_GetMilliseconds());
    for (D3D9_SYSMEM_ENTRY& e : pool.Entries) {
        if (!e.Used || e.InUse || !Graphics_D3D9_SysMemIdleExpired(now, e.ReleaseTime)) continue;
        EmptyEntry(pool, e);
    }
    return 0;
}

void LogMemoryFailure(const char16_t* line, int32_t result, const D3D9_SYSMEM_ENTRY& e) {
    const int total = int(Memory_GetTotalSize());
    Log_AddFormatUTF16(line, uint32_t(result), int(e.Width), int(e.Height), int(e.Format), int(Memory_GetAllocCount()),
                       total, total / 1024);
}

}  // namespace

// How long ago an entry was given back, on the 31-bit clock: the masked
// difference stays right across the clock's wrap.
bool Graphics_D3D9_SysMemIdleExpired(uint32_t now, uint32_t releaseTime) {
    return ((now - releaseTime) & CLOCK_MASK) >= D3D9_SYSMEM_IDLE_MS;
}

namespace {

D3D9_SYSMEM_ENTRY TextureShape(int cube, int width, int height, int mipLevels, uint32_t format) {
    D3D9_SYSMEM_ENTRY shape{};
    shape.Cube = uint8_t(cube);
    shape.Width = int16_t(width);
    shape.Height = int16_t(height);
    shape.MipLevels = uint8_t(mipLevels);
    shape.Format = format;
    return shape;
}

D3D9_SYSMEM_ENTRY SurfaceShape(int width, int height, uint32_t format) {
    return TextureShape(0, width, height, 0, format);
}

}  // namespace

int Graphics_D3D9_SysMemTexture_Acquire(int cube, int width, int height, int mipLevels, uint32_t format) {
    return std::max(Acquire(D3D9TexturePool, TextureShape(cube, width, height, mipLevels, format)), -1);
}

int Graphics_D3D9_SysMemSurface_Acquire(int width, int height, uint32_t format) {
    return std::max(Acquire(D3D9SurfacePool, SurfaceShape(width, height, format)), -1);
}

int Graphics_D3D9_SysMemTexture_Release(int index) { return ReleaseEntry(D3D9TexturePool, index); }
int Graphics_D3D9_SysMemSurface_Release(int index) { return ReleaseEntry(D3D9SurfacePool, index); }
int Graphics_D3D9_SysMemTexture_ReleaseAll(int idleOnly) { return ReleaseAll(D3D9TexturePool, idleOnly); }
int Graphics_D3D9_SysMemSurface_ReleaseAll(int idleOnly) { return ReleaseAll(D3D9SurfacePool, idleOnly); }

int Graphics_D3D9_SysMemPools_ReleaseAll() {
    ReleaseAll(D3D9TexturePool, 0);
    return ReleaseAll(D3D9SurfacePool, 0);
}

int Graphics_D3D9_SysMemPools_ReleaseIdle() {
    if (!ASyncLoad_IsMainThread()) return -1;
    ReleaseIdle(D3D9TexturePool);
    return ReleaseIdle(D3D9SurfacePool);
}

namespace {

void ReleaseEntryObjects(D3D9_SYSMEM_POOL& pool) {
    for (D3D9_SYSMEM_ENTRY& e : pool.Entries) {
        if (!e.Used) continue;
        D3D9Api_ReleaseObject(&e.Texture);
        D3D9Api_ReleaseObject(&e.Surface);
    }
}

void RecreateEntryObjects(D3D9_SYSMEM_POOL& pool) {
    for (int i = 0; i < D3D9_SYSMEM_POOL_ENTRIES; ++i) {
        D3D9_SYSMEM_ENTRY& e = pool.Entries[i];
        if (!e.Used || e.Texture != nullptr || e.Surface != nullptr) continue;
        if (CreateEntryObject(pool, i) != 0) EmptyEntry(pool, e);
    }
}

}  // namespace

// An index a caller holds stays valid across a restore: the entry keeps its
// place, shape and flags, and only its object is made again.
int Graphics_D3D9_SysMemPools_ReleaseObjects() {
    ReleaseEntryObjects(D3D9TexturePool);
    ReleaseEntryObjects(D3D9SurfacePool);
    return 0;
}

int Graphics_D3D9_SysMemPools_RecreateObjects() {
    RecreateEntryObjects(D3D9TexturePool);
    RecreateEntryObjects(D3D9SurfacePool);
    return 0;
}

int Graphics_D3D9_SysMemSurface_Create(int index) {
    D3D9_SYSMEM_ENTRY& e = D3D9SurfacePool.Entries[index];
    const int32_t result = D3D9Api_Get()->CreateOffscreenPlainSurface(
        D3D9Objects.Device, uint32_t(e.Width), uint32_t(e.Height), e.Format, D9POOL_SYSTEMMEM, &e.Surface);
    if (result >= 0 && e.Surface != nullptr) return 0;
    e.Surface = nullptr;
    LogMemoryFailure(u"メモリサーフェスの作成に失敗しました PosNo.1  エラーコード:0x%08x SizeX:%d SizeY:%d Format:%d "
                     u"総メモリ確保数:%d 総確保メモリサイズ:%dByte(%dKByte)",
                     result, e);
    if (!D3D9SurfacePool.Dumped) {
        D3D9SurfacePool.Dumped = 1;
        LogMemoryFailure(u"メモリサーフェスの作成に失敗しました PosNo.2  エラーコード:0x%08x SizeX:%d SizeY:%d Format:%d "
                         u"総メモリ確保数:%d 総確保メモリサイズ:%dByte(%dKByte)",
                         result, e);
        Log_AddFormatUTF16(u"非管理テクスチャへのデータ転送用システムメモリ配置サーフェスの数：%d",
                           D3D9SurfacePool.UsedCount);
        for (int i = 0; i < D3D9_SYSMEM_POOL_ENTRIES; ++i) {
            const D3D9_SYSMEM_ENTRY& u = D3D9SurfacePool.Entries[i];
            if (!u.Used) continue;
            Log_AddFormatUTF16(u"No%d. UseFlag:%d UseCount:%d SizeX:%d SizeY:%d Format:%d", i, int(u.InUse),
                               int(u.UseCount), int(u.Width), int(u.Height), int(u.Format));
        }
    }
    return -1;
}

int Graphics_D3D9_SysMemTexture_Create(int index) {
    D3D9_SYSMEM_ENTRY& e = D3D9TexturePool.Entries[index];
    const D3D9_API* api = D3D9Api_Get();
    if (e.Cube) {
        const int32_t result = api->CreateCubeTexture(D3D9Objects.Device, uint32_t(e.Width), e.MipLevels,
                                                      D9USAGE_DYNAMIC, e.Format, D9POOL_SYSTEMMEM, &e.CubeTexture);
        if (result >= 0 && e.CubeTexture != nullptr) return 0;
        e.CubeTexture = nullptr;
        LogMemoryFailure(u"メモリキューブマップテクスチャの作成に失敗しました  エラーコード:0x%08x SizeX:%d SizeY:%d "
                         u"Format:%d 総メモリ確保数:%d 総確保メモリサイズ:%dByte(%dKByte)",
                         result, e);
        return -1;
    }
    const int32_t result = api->CreateTexture(D3D9Objects.Device, uint32_t(e.Width), uint32_t(e.Height), e.MipLevels,
                                              D9USAGE_DYNAMIC, e.Format, D9POOL_SYSTEMMEM, &e.Texture);
    if (result >= 0 && e.Texture != nullptr) return 0;
    e.Texture = nullptr;
    const char16_t* line = u"メモリテクスチャの作成に失敗しました  エラーコード:0x%08x SizeX:%d SizeY:%d Format:%d "
                           u"総メモリ確保数:%d 総確保メモリサイズ:%dByte(%dKByte)";
    LogMemoryFailure(line, result, e);
    if (!D3D9TexturePool.Dumped) {
        // The first failure of the run also lists what the pool holds.
        D3D9TexturePool.Dumped = 1;
        LogMemoryFailure(line, result, e);
        Log_AddFormatUTF16(u"非管理テクスチャへのデータ転送用システムメモリ配置テクスチャの数：%d",
                           D3D9TexturePool.UsedCount);
        for (int i = 0; i < D3D9_SYSMEM_POOL_ENTRIES; ++i) {
            const D3D9_SYSMEM_ENTRY& u = D3D9TexturePool.Entries[i];
            if (!u.Used) continue;
            Log_AddFormatUTF16(u"No%d. UseFlag:%d UseCount:%d CubeMap:%d SizeX:%d SizeY:%d MipMapCount:%d Format:%d", i,
                               int(u.InUse), int(u.UseCount), int(u.Cube), int(u.Width), int(u.Height),
                               int(u.MipLevels), int(u.Format));
        }
    }
    return -1;
}

// The upload and read-back wait for their staging object while the message
// pump runs, for a busy entry to be given back. The wait is bounded: an
// object that cannot be made (out of memory) fails at once, a holder that
// never gives its entry back fails the caller after the limit, and the end
// of the program ends it; the caller then fails with its message instead of
// hanging inside the upload.
namespace {

int Wait(D3D9_SYSMEM_POOL& pool, const D3D9_SYSMEM_ENTRY& shape) {
    const uint32_t started = uint32_t(Timer_GetMilliseconds());
    for (;;) {
        const int index = Acquire(pool, shape);
        if (index >= 0) return index;
        if (index == ACQUIRE_CREATION_FAILED) return -1;
        const uint32_t waited = (uint32_t(Timer_GetMilliseconds()) - started) & CLOCK_MASK;
        if (waited >= uint32_t(D3D9_SYSMEM_WAIT_LIMIT_MS)) return -1;
        // Only the main thread may pump; a loader thread just waits.
        if (ASyncLoad_IsMainThread() && System_PumpMessagesCore() != 0) return -1;
        Thread_Sleep(1);
    }
}

}  // namespace

int Graphics_D3D9_SysMemSurface_Wait(int width, int height, uint32_t format) {
    return Wait(D3D9SurfacePool, SurfaceShape(width, height, format));
}

int Graphics_D3D9_SysMemTexture_Wait(int cube, int width, int height, int mipLevels, uint32_t format) {
    return Wait(D3D9TexturePool, TextureShape(cube, width, height, mipLevels, format));
}

// ---------------------------------------------------------------------------
// Work of loader threads.

namespace {

// The device is made for one thread: a loader thread's device work is
// handed to the main thread, which runs it while the loader waits.
struct D3D9_POSTED_WORK : ASYNC_MAIN_REQUEST {
    const std::function<int()>* Body;
};

int RunPostedWork(ASYNC_MAIN_REQUEST* request) { return (*static_cast<D3D9_POSTED_WORK*>(request)->Body)(); }

}  // namespace

int Graphics_D3D9_RunOnMainThread(void* asyncData, const std::function<int()>& body) {
    if (asyncData == nullptr || ASyncLoad_IsMainThread()) return body();
    D3D9_POSTED_WORK work{};
    work.Callback = RunPostedWork;
    work.Body = &body;
    return ASyncLoad_RequestMainThread(&work);
}

// ---------------------------------------------------------------------------
// Colour formats of the device's formats.

namespace {

struct MASK_FORMAT {
    uint32_t Format;
    int Bits;
    uint32_t Red, Green, Blue, Alpha;
};
constexpr MASK_FORMAT MASK_FORMATS[] = {
    {D9FMT_R8G8B8, 24, 0xff0000, 0xff00, 0xff, 0},
    {D9FMT_A8R8G8B8, 32, 0xff0000, 0xff00, 0xff, 0xff000000},
    {D9FMT_X8R8G8B8, 32, 0xff0000, 0xff00, 0xff, 0},
    {D9FMT_R5G6B5, 16, 0xf800, 0x7e0, 0x1f, 0},
    {D9FMT_X1R5G5B5, 16, 0x7c00, 0x3e0, 0x1f, 0},
    {D9FMT_A1R5G5B5, 16, 0x7c00, 0x3e0, 0x1f, 0x8000},
    {D9FMT_A4R4G4B4, 16, 0xf00, 0xf0, 0xf, 0xf000},
    {D9FMT_X4R4G4B4, 16, 0xf00, 0xf0, 0xf, 0},
    {D9FMT_R3G3B2, 8, 0xe0, 0x1c, 0x3, 0},
    {D9FMT_A8R3G3B2, 16, 0xe0, 0x1c, 0x3, 0xff00},
    {D9FMT_A2B10G10R10, 32, 0x3ff, 0xffc00, 0x3ff00000, 0xc0000000},
    {D9FMT_A2R10G10B10, 32, 0x3ff00000, 0xffc00, 0x3ff, 0xc0000000},
    {D9FMT_A8B8G8R8, 32, 0xff, 0xff00, 0xff0000, 0xff000000},
    {D9FMT_X8B8G8R8, 32, 0xff, 0xff00, 0xff0000, 0},
};

struct CHANNEL_FORMAT {
    uint32_t Format;
    int Channels, Bits, Float;
};
constexpr CHANNEL_FORMAT CHANNEL_FORMATS[] = {
    {D9FMT_L8, 1, 8, 0},          {D9FMT_A8L8, 2, 8, 0},          {D9FMT_V8U8, 2, 8, 0},
    {D9FMT_L16, 1, 16, 0},        {D9FMT_G16R16, 2, 16, 0},       {D9FMT_A16B16G16R16, 4, 16, 0},
    {D9FMT_R16F, 1, 16, 1},       {D9FMT_G16R16F, 2, 16, 1},      {D9FMT_A16B16G16R16F, 4, 16, 1},
    {D9FMT_R32F, 1, 32, 1},       {D9FMT_G32R32F, 2, 32, 1},      {D9FMT_A32B32G32R32F, 4, 32, 1},
};

constexpr int COLOR_FORMAT_COUNT = int(sizeof MASK_FORMATS / sizeof MASK_FORMATS[0]) +
                                   int(sizeof CHANNEL_FORMATS / sizeof CHANNEL_FORMATS[0]);
PIXEL_FORMAT ColorFormats[COLOR_FORMAT_COUNT];
bool ColorFormatsBuilt = false;

void BuildColorFormats() {
    int i = 0;
    for (const MASK_FORMAT& m : MASK_FORMATS)
        PixelFormat_Setup(&ColorFormats[i++], m.Bits, m.Red, m.Green, m.Blue, m.Alpha, 0, 0, 0);
    for (const CHANNEL_FORMAT& c : CHANNEL_FORMATS)
        PixelFormat_Setup(&ColorFormats[i++], 0, 0, 0, 0, 0, c.Channels, c.Bits, c.Float);
    ColorFormatsBuilt = true;
}

}  // namespace

const PIXEL_FORMAT* Graphics_D3D9_ColorFormatOfD3DFormat(uint32_t format) {
    if (!ColorFormatsBuilt) BuildColorFormats();
    int i = 0;
    for (const MASK_FORMAT& m : MASK_FORMATS) {
        if (m.Format == format) return &ColorFormats[i];
        ++i;
    }
    for (const CHANNEL_FORMAT& c : CHANNEL_FORMATS) {
        if (c.Format == format) return &ColorFormats[i];
        ++i;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Graph textures.

bool Graphics_D3D9_IsManagedGraph(const GRAPH_SHARED_IMAGE* image) {
    // The extended device has no managed pool.
    return image->Format.ManagedTexture && !image->Format.Drawable && D3D9Objects.Direct3DEx == nullptr;
}

D3D9_PIECE_OBJECTS* Graphics_D3D9_PieceObjects(GRAPH_TEXTURE_PIECE* piece) {
    return static_cast<D3D9_PIECE_OBJECTS*>(piece->BackendTexture);
}

namespace {


int FaceCount(const GRAPH_SHARED_IMAGE* image) { return image->Format.CubeMap ? D3D9_CUBE_FACES : 1; }

int CreateTextureObject(const GRAPH_SHARED_IMAGE* image, const GRAPH_TEXTURE_PIECE* piece, uint32_t format,
                        bool managed, D3D9_PIECE_OBJECTS* objects) {
    const D3D9_API* api = D3D9Api_Get();
    const uint32_t levels = image->MipLevels > 0 ? uint32_t(image->MipLevels) : 1;
    const uint32_t usage = image->Format.Drawable ? D9USAGE_RENDERTARGET : 0;
    const uint32_t pool = managed ? D9POOL_MANAGED : D9POOL_DEFAULT;
    if (image->Format.CubeMap) {
        // A cube's faces are squares of the piece's width.
        if (api->CreateCubeTexture(D3D9Objects.Device, uint32_t(piece->TextureWidth), levels, usage, format, pool,
                                   &objects->Cube) >= 0 &&
            objects->Cube != nullptr)
            return 0;
        objects->Cube = nullptr;
        Log_AddTextUTF16(u"キューブマップテクスチャの作成に失敗しました\n");
        return -1;
    }
    if (api->CreateTexture(D3D9Objects.Device, uint32_t(piece->TextureWidth), uint32_t(piece->TextureHeight), levels,
                           usage, format, pool, &objects->Texture) >= 0 &&
        objects->Texture != nullptr)
        return 0;
    objects->Texture = nullptr;
    Log_AddTextUTF16(u"テクスチャの作成に失敗しました\n");
    return -1;
}

// Level 0 of the texture, or of each cube face.
int FetchSurfaces(const GRAPH_SHARED_IMAGE* image, GRAPH_TEXTURE_PIECE* piece, D3D9_PIECE_OBJECTS* objects) {
    for (int face = 0; face < FaceCount(image); ++face) {
        if (objects->Surfaces[face] != nullptr) continue;
        if (Graphics_D3D9_FaceLevelSurface(Graphics_D3D9_PieceFace(image, piece, face), 0, &objects->Surfaces[face]) ==
            0)
            continue;
        Log_AddTextUTF16(image->Format.CubeMap ? u"キューブテクスチャのサーフェスアドレスの取得に失敗しました\n"
                                               : u"テクスチャのサーフェスアドレスの取得に失敗しました\n");
        return -1;
    }
    return 0;
}

// A multisampled drawable graph draws into a surface of its own with those
// samples, resolved into its texture before anything reads it. The count is
// fitted to what the device takes, and the fitted count and quality go back
// to the record, so that whatever asks whether the graph is multisampled
// hears what was made.
int CreateMultiSample(GRAPH_SHARED_IMAGE* image, const GRAPH_TEXTURE_PIECE* piece, uint32_t format,
                      D3D9_PIECE_OBJECTS* objects) {
    GRAPH_FORMAT_DESC& f = image->Format;
    if (!f.Drawable || f.CubeMap || f.MultiSampleCount == 0) return 0;
    uint32_t type = f.MultiSampleCount, quality = f.MultiSampleQuality;
    D3D9Api_FitMultiSample(format, &type, &quality, 0);
    f.MultiSampleCount = uint8_t(type);
    f.MultiSampleQuality = uint8_t(quality);
    if (type == 0 || objects->MultiSample != nullptr) return 0;
    if (D3D9Api_Get()->CreateRenderTarget(D3D9Objects.Device, uint32_t(piece->TextureWidth),
                                          uint32_t(piece->TextureHeight), format, type, quality, 0,
                                          &objects->MultiSample) >= 0 &&
        objects->MultiSample != nullptr)
        return 0;
    objects->MultiSample = nullptr;
    Log_AddTextUTF16(u"書き込み専用サーフェスの作成に失敗しました\n");
    return -1;
}

// A drawable graph that asks for depth, or draws multisampled (the main
// depth buffer has other samples), gets a depth surface of its own with its
// samples; any other has none.
int CreateDepth(const GRAPH_SHARED_IMAGE* image, const GRAPH_TEXTURE_PIECE* piece, D3D9_PIECE_OBJECTS* objects) {
    D3D9Api_ReleaseObject(&objects->Depth);
    if (!image->Format.Drawable || (!image->DepthBuffer && objects->MultiSample == nullptr)) return 0;
    const int depthKind = image->DepthBufferKind >= 0 && image->DepthBufferKind <= 2 ? image->DepthBufferKind : 0;
    const bool multiSampled = objects->MultiSample != nullptr;
    if (D3D9Api_Get()->CreateDepthStencilSurface(
            D3D9Objects.Device, uint32_t(piece->TextureWidth), uint32_t(piece->TextureHeight),
            D3D9Objects.DepthFormats[depthKind], multiSampled ? image->Format.MultiSampleCount : 0,
            multiSampled ? image->Format.MultiSampleQuality : 0, 0, &objects->Depth) >= 0 &&
        objects->Depth != nullptr)
        return 0;
    objects->Depth = nullptr;
    Log_AddTextUTF16(u"書き込み専用マルチサンプル深度サーフェスの作成に失敗しました\n");
    return -1;
}

int CreatePieceObjects(GRAPH_SHARED_IMAGE* image, GRAPH_TEXTURE_PIECE* piece, uint32_t format) {
    const D3D9_API* api = D3D9Api_Get();
    D3D9_PIECE_OBJECTS* objects = Graphics_D3D9_PieceObjects(piece);
    const GRAPH_FORMAT_DESC& f = image->Format;
    const bool drawable = f.Drawable != 0;
    const bool managed = Graphics_D3D9_IsManagedGraph(image);
    if (CreateMultiSample(image, piece, format, objects) != 0 || CreateDepth(image, piece, objects) != 0) return -1;
    if (objects->Texture == nullptr && CreateTextureObject(image, piece, format, managed, objects) != 0) return -1;
    if (FetchSurfaces(image, piece, objects) != 0) return -1;
    if (!drawable) return 0;
    for (int face = 0; face < FaceCount(image); ++face)
        api->ColorFill(D3D9Objects.Device, objects->Surfaces[face], nullptr, 0);
    if (objects->MultiSample != nullptr) api->ColorFill(D3D9Objects.Device, objects->MultiSample, nullptr, 0);
    return 0;
}

}  // namespace

namespace {

// The formats a graph may ask for by number (1 to 22).
constexpr uint32_t PLATFORM_FORMATS[] = {
    D9FMT_R8G8B8,      D9FMT_A8R8G8B8,     D9FMT_X8R8G8B8,      D9FMT_R5G6B5,        D9FMT_X1R5G5B5,
    D9FMT_A1R5G5B5,    D9FMT_A4R4G4B4,     D9FMT_R3G3B2,        D9FMT_A8R3G3B2,      D9FMT_X4R4G4B4,
    D9FMT_A2B10G10R10, D9FMT_G16R16,       D9FMT_A8B8G8R8,      D9FMT_X8B8G8R8,      D9FMT_A2R10G10B10,
    D9FMT_A16B16G16R16, D9FMT_R16F,        D9FMT_G16R16F,       D9FMT_A16B16G16R16F, D9FMT_R32F,
    D9FMT_G32R32F,     D9FMT_A32B32G32R32F,
};
constexpr int PLATFORM_FORMAT_COUNT = int(sizeof PLATFORM_FORMATS / sizeof PLATFORM_FORMATS[0]);

uint32_t TableFormat(const GRAPH_SHARED_IMAGE* image) {
    const int kind = image->TextureFormatIndex;
    if (kind < 0 || kind >= D3D9_FORMAT_TABLE_ENTRIES) return 0;
    return D3D9Objects.TextureFormats[kind];
}

}  // namespace

// The format the graph asked for, where it asked for one the device has a
// number for; else the one of its image kind. Made, uploaded and read in
// the same format.
uint32_t Graphics_D3D9_GraphTextureFormat(const GRAPH_SHARED_IMAGE* image) {
    const int requested = image->Format.PlatformFormat;
    if (requested >= 1 && requested <= PLATFORM_FORMAT_COUNT && TableFormat(image) != 0)
        return PLATFORM_FORMATS[requested - 1];
    return TableFormat(image);
}

D3D9_FACE Graphics_D3D9_PieceFace(const GRAPH_SHARED_IMAGE* image, GRAPH_TEXTURE_PIECE* piece, int face) {
    const D3D9_PIECE_OBJECTS* objects = Graphics_D3D9_PieceObjects(piece);
    if (image->Format.CubeMap) return D3D9_FACE{nullptr, objects->Cube, face};
    return D3D9_FACE{objects->Texture, nullptr, 0};
}

int Graphics_D3D9_FaceLevelSurface(const D3D9_FACE& face, int level, D3D9_SURFACE** surface) {
    const D3D9_API* api = D3D9Api_Get();
    *surface = nullptr;
    const int32_t result =
        face.Cube != nullptr ? api->CubeTexGetCubeMapSurface(face.Cube, uint32_t(face.Face), uint32_t(level), surface)
        : face.Texture != nullptr ? api->TexGetSurfaceLevel(face.Texture, uint32_t(level), surface)
                                  : D9ERR_FAIL;
    if (result >= 0 && *surface != nullptr) return 0;
    *surface = nullptr;
    return -1;
}

int Graphics_D3D9_CreateGraphTextures(GRAPH_SHARED_IMAGE* image, void* asyncData) {
    if (asyncData != nullptr && !ASyncLoad_IsMainThread())
        return Graphics_D3D9_RunOnMainThread(asyncData, [&] { return Graphics_D3D9_CreateGraphTextures(image, nullptr); });
    if (D3D9Objects.Device == nullptr) return -1;
    if (!image->Format.HardwareTexture) return 0;
    if (TableFormat(image) == 0) {
        Log_AddTextUTF16(u"指定のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
        return -1;
    }
    const uint32_t format = Graphics_D3D9_GraphTextureFormat(image);
    for (int i = 0; i < image->PieceCount; ++i)
        if (CreatePieceObjects(image, &image->Pieces[i], format) != 0) return -1;
    return 0;
}

int Graphics_D3D9_ReleaseGraphTextures(GRAPH_SHARED_IMAGE* image) {
    if (!image->Format.HardwareTexture || image->Pieces == nullptr) return 0;
    for (int i = 0; i < image->PieceCount; ++i) {
        D3D9_PIECE_OBJECTS* objects = Graphics_D3D9_PieceObjects(&image->Pieces[i]);
        if (objects == nullptr) continue;
        // The state cache holds references it does not own: a released
        // texture must not stay bound.
        for (D3D9_BASE_TEXTURE*& bound : D3D9State.Textures)
            if (bound == D3D9_AsBaseTexture(objects->Texture)) bound = nullptr;
        // Blend-graph vertices may sample it as the blend texture too.
        const bool inBatch = D3D9Batch.Texture == objects->Texture || D3D9Batch.Kind == D3D9_BATCH_BLEND;
        if (inBatch && D3D9Batch.Count > 0) Graphics_D3D9_FlushVertexBatch(0);
        for (D3D9_SURFACE*& surface : objects->Surfaces) D3D9Api_ReleaseObject(&surface);
        D3D9Api_ReleaseObject(&objects->MultiSample);
        D3D9Api_ReleaseObject(&objects->Depth);
        D3D9Api_ReleaseObject(&objects->Texture);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The full-brightness volume texture.

namespace {

// A failed step leaves neither texture behind.
int VolumeFailure(const char16_t* message, D3D9_VOLUME_TEXTURE** source) {
    Log_AddTextUTF16(message);
    D3D9Api_ReleaseObject(source);
    D3D9Api_ReleaseObject(&D3D9Objects.FullBrightVolume);
    return -1;
}

int CreateVolume(uint32_t pool, D3D9_VOLUME_TEXTURE** texture) {
    const D3D9_API* api = D3D9Api_Get();
    if (api->CreateVolumeTexture == nullptr ||
        api->CreateVolumeTexture(D3D9Objects.Device, HW_FULL_BRIGHT_SIDE, HW_FULL_BRIGHT_SIDE, HW_FULL_BRIGHT_SIDE, 1, 0,
                                 D9FMT_X8R8G8B8, pool, texture) < 0 ||
        *texture == nullptr) {
        *texture = nullptr;
        return -1;
    }
    return 0;
}

// The shared texels (Hardware_FillFullBrightVolume), laid out by the lock's
// pitches.
void WriteVolumeTexels(const D3D9_LOCKED_BOX& box) {
    std::vector<uint8_t> texels(HW_FULL_BRIGHT_BYTES);
    Hardware_FillFullBrightVolume(texels.data());
    auto* bits = static_cast<uint8_t*>(box.Bits);
    for (int z = 0; z < HW_FULL_BRIGHT_SIDE; ++z)
        for (int y = 0; y < HW_FULL_BRIGHT_SIDE; ++y)
            std::memcpy(bits + ptrdiff_t(z) * box.SlicePitch + ptrdiff_t(y) * box.RowPitch,
                        texels.data() + size_t(z) * HW_FULL_BRIGHT_SLICE_BYTES + size_t(y) * HW_FULL_BRIGHT_ROW_BYTES,
                        HW_FULL_BRIGHT_ROW_BYTES);
}

}  // namespace

// Made in system memory, then copied into the default pool, where a device
// texture must live to be sampled.
int Graphics_D3D9_CreateMaxBrightnessVolumeTexture() {
    if (D3D9Objects.Device == nullptr) return -1;
    D3D9Api_ReleaseObject(&D3D9Objects.FullBrightVolume);
    D3D9_VOLUME_TEXTURE* source = nullptr;
    if (CreateVolume(D9POOL_DEFAULT, &D3D9Objects.FullBrightVolume) != 0)
        return VolumeFailure(u"RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しました\n",
                             &source);
    if (CreateVolume(D9POOL_SYSTEMMEM, &source) != 0)
        return VolumeFailure(
            u"RGBカラーを輝度を最大にしたRGB値に変換するための転送元用ボリュームテクスチャの作成に失敗しました\n", &source);
    const D3D9_API* api = D3D9Api_Get();
    D3D9_LOCKED_BOX box{};
    if (api->VolLockBox(source, &box) < 0 || box.Bits == nullptr)
        return VolumeFailure(
            u"RGBカラーを輝度を最大にしたRGB値に変換するための転送元用ボリュームテクスチャのロックに失敗しました\n",
            &source);
    WriteVolumeTexels(box);
    api->VolUnlockBox(source);
    api->UpdateTexture(D3D9Objects.Device, D3D9_AsBaseTexture(source),
                       D3D9_AsBaseTexture(D3D9Objects.FullBrightVolume));
    D3D9Api_ReleaseObject(&source);
    return 0;
}

}  // namespace Tovix

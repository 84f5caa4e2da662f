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

int Graphics_D3D9_SysMemTexture_Acquire(int cube, int width, int height, int mipLevels, uint32_t format) {
    D3D9_SYSMEM_ENTRY shape{};
    shape.Cube = uint8_t(cube);
    shape.Width = int16_t(width);
    shape.Height = int16_t(height);
    shape.MipLevels = uint8_t(mipLevels);
    shape.Format = format;
    return std::max(Acquire(D3D9TexturePool, shape), -1);
}

namespace {

int AcquireSurface(int width, int height, uint32_t format) {
    D3D9_SYSMEM_ENTRY shape{};
    shape.Width = int16_t(width);
    shape.Height = int16_t(height);
    shape.Format = format;
    return Acquire(D3D9SurfacePool, shape);
}

}  // namespace

int Graphics_D3D9_SysMemSurface_Acquire(int width, int height, uint32_t format) {
    return std::max(AcquireSurface(width, height, format), -1);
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
    const int32_t result =
        D3D9Api_Get()->CreateTexture(D3D9Objects.Device, uint32_t(e.Width), uint32_t(e.Height), e.MipLevels,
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

// The upload and read-back wait for their staging surface while the message
// pump runs, for a busy entry to be given back. The wait is bounded: a
// surface that cannot be made (out of memory) fails at once, a holder that
// never gives its entry back fails the caller after the limit, and the end
// of the program ends it; the caller then fails with its message instead of
// hanging inside the upload.
int Graphics_D3D9_SysMemSurface_Wait(int width, int height, uint32_t format) {
    const uint32_t started = uint32_t(Timer_GetMilliseconds());
    for (;;) {
        const int index = AcquireSurface(width, height, format);
        if (index >= 0) return index;
        if (index == ACQUIRE_CREATION_FAILED) return -1;
        const uint32_t waited = (uint32_t(Timer_GetMilliseconds()) - started) & CLOCK_MASK;
        if (waited >= uint32_t(D3D9_SYSMEM_WAIT_LIMIT_MS)) return -1;
        // Only the main thread may pump; a loader thread just waits.
        if (ASyncLoad_IsMainThread() && System_PumpMessagesCore() != 0) return -1;
        Thread_Sleep(1);
    }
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

D3D9_PIECE_OBJECTS* Graphics_D3D9_PieceObjects(GRAPH_TEXTURE_PIECE* piece) {
    return static_cast<D3D9_PIECE_OBJECTS*>(piece->BackendTexture);
}

namespace {

uint32_t TextureFormatOf(const GRAPH_SHARED_IMAGE* image) {
    const int kind = image->TextureFormatIndex;
    if (kind < 0 || kind >= D3D9_FORMAT_TABLE_ENTRIES) return 0;
    return D3D9Objects.TextureFormats[kind];
}

int CreatePieceObjects(GRAPH_SHARED_IMAGE* image, GRAPH_TEXTURE_PIECE* piece, uint32_t format) {
    const D3D9_API* api = D3D9Api_Get();
    D3D9_PIECE_OBJECTS* objects = Graphics_D3D9_PieceObjects(piece);
    const GRAPH_FORMAT_DESC& f = image->Format;
    const bool drawable = f.Drawable != 0;
    // The extended device has no managed pool.
    const bool managed = f.ManagedTexture && !drawable && D3D9Objects.Direct3DEx == nullptr;
    if (drawable && image->DepthBuffer) {
        D3D9Api_ReleaseObject(&objects->Depth);
        const int depthKind = image->DepthBufferKind >= 0 && image->DepthBufferKind <= 2 ? image->DepthBufferKind : 0;
        if (api->CreateDepthStencilSurface(D3D9Objects.Device, uint32_t(piece->TextureWidth),
                                           uint32_t(piece->TextureHeight), D3D9Objects.DepthFormats[depthKind], 0, 0, 0,
                                           &objects->Depth) < 0) {
            objects->Depth = nullptr;
            Log_AddTextUTF16(u"書き込み専用マルチサンプル深度サーフェスの作成に失敗しました\n");
            return -1;
        }
    }
    if (objects->Texture == nullptr) {
        const uint32_t levels = image->MipLevels > 0 ? uint32_t(image->MipLevels) : 1;
        if (api->CreateTexture(D3D9Objects.Device, uint32_t(piece->TextureWidth), uint32_t(piece->TextureHeight),
                               levels, drawable ? D9USAGE_RENDERTARGET : 0, format,
                               managed ? D9POOL_MANAGED : D9POOL_DEFAULT, &objects->Texture) < 0) {
            objects->Texture = nullptr;
            Log_AddTextUTF16(u"テクスチャの作成に失敗しました\n");
            return -1;
        }
    }
    if (objects->Surfaces[0] == nullptr && api->TexGetSurfaceLevel(objects->Texture, 0, &objects->Surfaces[0]) < 0) {
        objects->Surfaces[0] = nullptr;
        Log_AddTextUTF16(u"テクスチャのサーフェスアドレスの取得に失敗しました\n");
        return -1;
    }
    if (drawable) api->ColorFill(D3D9Objects.Device, objects->Surfaces[0], nullptr, 0);
    return 0;
}

}  // namespace

// Cube maps and multisampled drawable graphs are not made on this back end
// yet: such a graph is refused rather than made wrong.
int Graphics_D3D9_CreateGraphTextures(GRAPH_SHARED_IMAGE* image, void* asyncData) {
    if (asyncData != nullptr && !ASyncLoad_IsMainThread())
        return Graphics_D3D9_RunOnMainThread(asyncData, [&] { return Graphics_D3D9_CreateGraphTextures(image, nullptr); });
    if (D3D9Objects.Device == nullptr) return -1;
    if (!image->Format.HardwareTexture) return 0;
    const uint32_t tableFormat = TextureFormatOf(image);
    if (tableFormat == 0 || image->Format.CubeMap) {
        Log_AddTextUTF16(u"指定のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
        return -1;
    }
    for (int i = 0; i < image->PieceCount; ++i)
        if (CreatePieceObjects(image, &image->Pieces[i], tableFormat) != 0) return -1;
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
// Uploads.

void Graphics_D3D9_ExtendEdges(uint8_t* bits, int pitch, int bytesPerPixel, const D3D9_RECT& written,
                               int usedWidth, int usedHeight, int textureWidth, int textureHeight) {
    const bool column = usedWidth < textureWidth && written.Right == usedWidth;
    const bool row = usedHeight < textureHeight && written.Bottom == usedHeight;
    if (column) {
        for (int y = written.Top; y < written.Bottom; ++y) {
            uint8_t* line = bits + size_t(y) * size_t(pitch);
            std::memcpy(line + size_t(written.Right) * size_t(bytesPerPixel),
                        line + size_t(written.Right - 1) * size_t(bytesPerPixel), size_t(bytesPerPixel));
        }
    }
    if (row) {
        const int right = column ? written.Right + 1 : written.Right;
        const size_t bytes = size_t(right - written.Left) * size_t(bytesPerPixel);
        const size_t offset = size_t(written.Left) * size_t(bytesPerPixel);
        std::memcpy(bits + size_t(written.Bottom) * size_t(pitch) + offset,
                    bits + size_t(written.Bottom - 1) * size_t(pitch) + offset, bytes);
    }
}

namespace {

struct PIECE_UPLOAD {
    int32_t Source[4];  // the image rectangle that lands in this piece
    int32_t DestX, DestY;  // where, in the piece's texture
};

// The part of the transfer that lands in one piece; false when none does.
bool ClipToPiece(const GRAPH_TEXTURE_PIECE& piece, const int32_t* source, int x, int y, PIECE_UPLOAD* out) {
    const int width = source[2] - source[0], height = source[3] - source[1];
    const int left = x > piece.X ? x : piece.X;
    const int top = y > piece.Y ? y : piece.Y;
    const int right = x + width < piece.X + piece.UsedWidth ? x + width : piece.X + piece.UsedWidth;
    const int bottom = y + height < piece.Y + piece.UsedHeight ? y + height : piece.Y + piece.UsedHeight;
    if (right <= left || bottom <= top) return false;
    out->Source[0] = source[0] + (left - x);
    out->Source[1] = source[1] + (top - y);
    out->Source[2] = out->Source[0] + (right - left);
    out->Source[3] = out->Source[1] + (bottom - top);
    out->DestX = left - piece.X;
    out->DestY = top - piece.Y;
    return true;
}

struct UPLOAD_SOURCE {
    const BASEIMAGE* Image;
    const BASEIMAGE* Alpha;
    bool Transparency;
    uint32_t TransparentColor;
    // A blend image keeps its grey (the red channel) as the alpha the blend
    // stages read; the image's own alpha says nothing about it.
    bool BlendImage;
};

// Converts the image part into locked texels at the piece's rectangle and
// repeats its edges; the rectangle written, widened where the edges were.
D3D9_RECT WriteTexels(const D3D9_LOCKED_RECT& locked, const PIXEL_FORMAT* format, const GRAPH_TEXTURE_PIECE& piece,
                      const PIECE_UPLOAD& part, const UPLOAD_SOURCE& source) {
    CONVERT_BLIT_OPTIONS options;
    options.RedIsAlpha = source.BlendImage;
    if (source.Alpha != nullptr) {
        options.AlphaPixels = source.Alpha->Pixels;
        options.AlphaPitch = source.Alpha->Pitch;
        options.AlphaFormat = &source.Alpha->Format;
    } else if (source.Transparency && format->AlphaWidth > 0) {
        options.UseTransparentColor = true;
        options.TransparentColor = source.TransparentColor & 0xFFFFFF;
    }
    BaseImage_ConvertBlit(locked.Bits, locked.Pitch, format, source.Image->Pixels, source.Image->Pitch,
                          &source.Image->Format, part.DestX, part.DestY, part.Source, &options);
    D3D9_RECT written{part.DestX, part.DestY, part.DestX + part.Source[2] - part.Source[0],
                      part.DestY + part.Source[3] - part.Source[1]};
    Graphics_D3D9_ExtendEdges(static_cast<uint8_t*>(locked.Bits), locked.Pitch, format->BytesPerPixel, written,
                              piece.UsedWidth, piece.UsedHeight, piece.TextureWidth, piece.TextureHeight);
    if (written.Right == piece.UsedWidth && piece.UsedWidth < piece.TextureWidth) written.Right += 1;
    if (written.Bottom == piece.UsedHeight && piece.UsedHeight < piece.TextureHeight) written.Bottom += 1;
    return written;
}

// A managed texture is written in place; a default-pool one through a
// staging surface of the texture's size that is then copied in.
int UploadPiece(GRAPH_TEXTURE_PIECE* piece, uint32_t textureFormat, bool managed, int levels, const PIECE_UPLOAD& part,
                const UPLOAD_SOURCE& source) {
    const D3D9_API* api = D3D9Api_Get();
    const PIXEL_FORMAT* format = Graphics_D3D9_ColorFormatOfD3DFormat(textureFormat);
    D3D9_SURFACE* surface = Graphics_D3D9_PieceObjects(piece)->Surfaces[0];
    if (format == nullptr || surface == nullptr) return -1;
    int staging = -1;
    D3D9_SURFACE* target = surface;
    if (!managed) {
        staging = Graphics_D3D9_SysMemSurface_Wait(piece->TextureWidth, piece->TextureHeight, textureFormat);
        if (staging < 0) {
            Log_AddTextUTF16(u"画像転送用のシステムメモリテクスチャの作成に失敗しました\n");
            return -1;
        }
        target = D3D9SurfacePool.Entries[staging].Surface;
    }
    D3D9_LOCKED_RECT locked{};
    if (api->SurfLockRect(target, &locked, nullptr, 0) < 0) {
        Log_AddTextUTF16(u"テクスチャのロックに失敗しました\n");
        Graphics_D3D9_SysMemSurface_Release(staging);
        return -1;
    }
    const D3D9_RECT written = WriteTexels(locked, format, *piece, part, source);
    // The further levels are made from the texels just written, before
    // the staging surface goes back to the pool.
    const int mips = Graphics_D3D9_WriteMipLevels(piece, levels, textureFormat, managed,
                                                  static_cast<const uint8_t*>(locked.Bits), locked.Pitch, written);
    api->SurfUnlockRect(target);
    if (!managed) {
        api->UpdateSurface(D3D9Objects.Device, target, &written, surface, written.Left, written.Top);
        Graphics_D3D9_SysMemSurface_Release(staging);
    }
    return mips;
}

bool IsBlockFormat(uint32_t format) { return format >= D9FMT_DXT1 && format <= D9FMT_DXT5; }

}  // namespace

int Graphics_D3D9_BltImageToTexturePieces(const int32_t* source, int x, int y, int graph, const BASEIMAGE* image,
                                          const BASEIMAGE* alpha, int blendImage, int transparency, int wholeImage,
                                          void* asyncData) {
    if (asyncData != nullptr && !ASyncLoad_IsMainThread()) {
        // The graph is looked up here, where the loader may see it.
        GRAPH_HANDLE* handle = Graphics_GetGraphEntry(graph, asyncData);
        if (handle == nullptr) return -1;
        return Graphics_D3D9_RunOnMainThread(asyncData, [&] {
            return Graphics_D3D9_BltImageToTexturePieces(source, x, y, graph, image, alpha, blendImage, transparency,
                                                         wholeImage, nullptr);
        });
    }
    if (D3D9Objects.Device == nullptr) return -1;
    GRAPH_HANDLE* handle = Graphics_GetGraphEntry(graph, asyncData);
    if (handle == nullptr || handle->Shared == nullptr) return -1;
    GRAPH_SHARED_IMAGE* shared = handle->Shared;
    const uint32_t format = TextureFormatOf(shared);
    if (!wholeImage) {
        x += handle->ImageX;
        y += handle->ImageY;
    }
    const bool managed = shared->Format.ManagedTexture && !shared->Format.Drawable && D3D9Objects.Direct3DEx == nullptr;
    Graphics_D3D9_FlushVertexBatch(0);
    if (IsBlockFormat(format) && Graphics_D3D9_IsDxtCopy(shared, image))
        return Graphics_D3D9_UploadDxtBlocks(shared, source, x, y, image, managed);
    if (IsBlockFormat(format) || image->Format.Kind != 0) {
        // Any other compressed image was decoded by the front end before it
        // came here (IsDxtConversionNeeded); a plain one cannot be written
        // into blocks.
        Log_AddTextUTF16(u"DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n");
        return 0;
    }
    const UPLOAD_SOURCE from{image, alpha, transparency != 0, shared->TransparentColor, blendImage != 0};
    for (int i = 0; i < shared->PieceCount; ++i) {
        PIECE_UPLOAD part{};
        if (!ClipToPiece(shared->Pieces[i], source, x, y, &part)) continue;
        if (UploadPiece(&shared->Pieces[i], format, managed, shared->MipLevels, part, from) != 0) return -1;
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

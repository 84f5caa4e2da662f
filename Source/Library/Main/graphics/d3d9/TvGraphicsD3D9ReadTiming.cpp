// Direct3D 9 start-up's choice of how the screen is read back: locking the
// back buffer directly, or copying it through a render target into a
// system-memory surface. Which one is faster depends on the driver, so each
// new device times both on a square of its own back buffer.
#include <algorithm>
#include <climits>
#include <cstring>

#include "TvD3D9.h"
#include "TvLog.h"

namespace Tovix {

namespace {

// The first rounds pay for the driver's first-use costs (the first read-back
// of a device is many times slower than the next); only the last one counts.
constexpr int READ_TIMING_ROUNDS = 3;
constexpr int READ_TIMING_LARGEST_SIDE = 256;
constexpr int64_t UNKNOWN_TIME = -1;
// A copy that cannot even get its surfaces loses to any lock.
constexpr int64_t SLOWER_THAN_ANY_LOCK = INT64_MAX;

struct READ_TIMES {
    int64_t LockNanoseconds = UNKNOWN_TIME;
    int64_t CopyNanoseconds = UNKNOWN_TIME;
};

// The square that is read: 256 pixels a side, halved until it fits the screen.
int TimingSide() {
    int side = READ_TIMING_LARGEST_SIDE;
    while (side > 0 && (side > GraphicsState.Screen.Width || side > GraphicsState.Screen.Height)) side /= 2;
    return side;
}

int64_t Since(uint64_t start) { return int64_t(D3D9Api_Get()->Nanoseconds() - start); }

void CopyRows(const D3D9_LOCKED_RECT& from, const D3D9_LOCKED_RECT& to, int side, int bytesPerPixel) {
    const size_t rowBytes = size_t(side) * size_t(bytesPerPixel);
    for (int y = 0; y < side; ++y) {
        std::memcpy(static_cast<uint8_t*>(to.Bits) + ptrdiff_t(y) * to.Pitch,
                    static_cast<const uint8_t*>(from.Bits) + ptrdiff_t(y) * from.Pitch, rowBytes);
    }
}

// The back buffer's square locked read-only and copied row by row.
int64_t TimeLock(const D3D9_LOCKED_RECT& destination, int side, int bytesPerPixel) {
    const D3D9_API* api = D3D9Api_Get();
    const uint64_t start = api->Nanoseconds();
    const D3D9_RECT square{0, 0, side, side};
    D3D9_LOCKED_RECT source{};
    if (api->SurfLockRect(D3D9Objects.BackBuffer, &source, &square, D9LOCK_READONLY) < 0) return UNKNOWN_TIME;
    CopyRows(source, destination, side, bytesPerPixel);
    api->SurfUnlockRect(D3D9Objects.BackBuffer);
    return Since(start);
}

// The read-back path of a screen lock: the square copied on the device into a
// render target, fetched into system memory, locked there and copied out.
// Making and releasing the two surfaces is part of the time, as it is of
// every read-back that path does.
int64_t TimeCopy(const D3D9_LOCKED_RECT& destination, int side, int bytesPerPixel) {
    const D3D9_API* api = D3D9Api_Get();
    D3D9_DEVICE* device = D3D9Objects.Device;
    const uint32_t format = D3D9Objects.BackBufferFormat;
    const uint64_t start = api->Nanoseconds();
    D3D9_SURFACE* target = nullptr;
    D3D9_SURFACE* fetched = nullptr;
    if (api->CreateRenderTarget(device, uint32_t(side), uint32_t(side), format, 0, 0, 0, &target) < 0 ||
        api->CreateOffscreenPlainSurface(device, uint32_t(side), uint32_t(side), format, D9POOL_SYSTEMMEM,
                                         &fetched) < 0) {
        if (target != nullptr) D3D9Api_ReleaseObject(&target);
        return SLOWER_THAN_ANY_LOCK;
    }
    const D3D9_RECT square{0, 0, side, side};
    D3D9_LOCKED_RECT copied{};
    bool done = false;
    if (api->StretchRect(device, D3D9Objects.BackBuffer, &square, target, &square, D9TEXF_NONE) >= 0 &&
        api->GetRenderTargetData(device, target, fetched) >= 0 &&
        api->SurfLockRect(fetched, &copied, nullptr, D9LOCK_READONLY) >= 0) {
        CopyRows(copied, destination, side, bytesPerPixel);
        api->SurfUnlockRect(fetched);
        done = true;
    }
    D3D9Api_ReleaseObject(&target);
    D3D9Api_ReleaseObject(&fetched);
    return done ? Since(start) : UNKNOWN_TIME;
}

// One round: both reads land in the same locked system-memory surface.
READ_TIMES TimeRound(int side, int bytesPerPixel) {
    const D3D9_API* api = D3D9Api_Get();
    READ_TIMES times;
    D3D9_SURFACE* kept = nullptr;
    if (side < 1 || api->CreateOffscreenPlainSurface(D3D9Objects.Device, uint32_t(side), uint32_t(side),
                                                     D3D9Objects.BackBufferFormat, D9POOL_SYSTEMMEM, &kept) < 0) {
        return times;
    }
    D3D9_LOCKED_RECT destination{};
    if (api->SurfLockRect(kept, &destination, nullptr, 0) >= 0) {
        times.LockNanoseconds = TimeLock(destination, side, bytesPerPixel);
        times.CopyNanoseconds = TimeCopy(destination, side, bytesPerPixel);
        api->SurfUnlockRect(kept);
    }
    D3D9Api_ReleaseObject(&kept);
    return times;
}

// The log line takes 32-bit numbers: a time past that range is written as
// the largest.
int LoggedTime(int64_t nanoseconds) { return int(std::min<int64_t>(nanoseconds, INT_MAX)); }

}  // namespace

int Graphics_D3D9_ChooseBackBufferLock(int64_t lockNanoseconds, int64_t copyNanoseconds) {
    if (lockNanoseconds < 0 || copyNanoseconds < 0) return 0;
    return lockNanoseconds < copyNanoseconds ? 1 : 0;
}

// A multisampled back buffer cannot be locked: nothing to measure.
int Graphics_D3D9_MeasureBackBufferRead() {
    D3D9Objects.UseBackBufferLock = 0;
    if (GraphicsState.Screen.MultiSampleType > 0) {
        Log_AddTextUTF16(u"フルシーンアンチエイリアスを使用する場合はバックバッファはロックできません\n");
        return 0;
    }
    const PIXEL_FORMAT* colour = Graphics_D3D9_ColorFormatOfD3DFormat(D3D9Objects.BackBufferFormat);
    READ_TIMES last;
    if (colour != nullptr && D3D9Objects.BackBuffer != nullptr) {
        const int side = TimingSide();
        for (int round = 0; round < READ_TIMING_ROUNDS; ++round) last = TimeRound(side, colour->BytesPerPixel);
    }
    if (last.LockNanoseconds < 0 || last.CopyNanoseconds < 0) {
        Log_AddTextUTF16(u"バックバッファはロックできません\n");
        return 0;
    }
    Log_AddFormatUTF16(u"バックバッファロック転送の時間:%dnsec  一時的な描画可能バッファを使用した転送の時間:%dnsec",
                       LoggedTime(last.LockNanoseconds), LoggedTime(last.CopyNanoseconds));
    D3D9Objects.UseBackBufferLock = Graphics_D3D9_ChooseBackBufferLock(last.LockNanoseconds, last.CopyNanoseconds);
    Log_AddTextUTF16(D3D9Objects.UseBackBufferLock ? u"バックバッファロックを使用します\n"
                                                   : u"バックバッファロックを使用しません\n");
    return 0;
}

}  // namespace Tovix

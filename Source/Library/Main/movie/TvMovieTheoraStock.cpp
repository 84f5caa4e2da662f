// The Theora decode thread and its stock of decoded frames: the thread keeps
// the wanted packet and the packets after it decoded (wrapping to the movie's
// start, for loops), and the main thread's fetch converts the wanted one.
#include "TvMovieTheora.h"

#include "TvLog.h"

namespace Tovix {

namespace {

constexpr int IDLE_SLEEP_MS = 1;

void Lock(THEORA_MOVIE* m) { CriticalSection_Lock(&m->Lock, __FILE__, __LINE__); }
void Unlock(THEORA_MOVIE* m) { CriticalSection_Unlock(&m->Lock); }

// How many packets the stock covers from the wanted one on.
int64_t WindowPackets(const THEORA_MOVIE* m) {
    return m->StockCount < m->PacketCount ? m->StockCount : m->PacketCount;
}

// Whether the packet lies in the window, counted from the wanted packet and
// wrapping past the last packet to the first.
bool InWindow(const THEORA_MOVIE* m, int32_t packet) {
    if (m->WantedPacket < 0 || m->PacketCount <= 0) return false;
    const int64_t distance = (int64_t(packet) - m->WantedPacket + m->PacketCount) % m->PacketCount;
    return distance < WindowPackets(m);
}

THEORA_FRAME_STOCK* EntryHolding(THEORA_MOVIE* m, int32_t packet) {
    for (int i = 0; i < m->StockCount; ++i)
        if (m->Stock[i].Valid && m->Stock[i].Packet == packet) return &m->Stock[i];
    return nullptr;
}

// Under the lock: frees the entries the window left, and gives a free entry
// with the first packet of the window not in the stock, or null when the
// stock already holds the window.
THEORA_FRAME_STOCK* NextJob(THEORA_MOVIE* m, int32_t* packet) {
    THEORA_FRAME_STOCK* free = nullptr;
    for (int i = 0; i < m->StockCount; ++i) {
        THEORA_FRAME_STOCK& entry = m->Stock[i];
        if (entry.Valid && !InWindow(m, entry.Packet)) entry.Valid = 0;
        if (!entry.Valid && free == nullptr) free = &entry;
    }
    if (free == nullptr || m->WantedPacket < 0) return nullptr;
    for (int64_t d = 0; d < WindowPackets(m); ++d) {
        const int32_t p = int32_t((m->WantedPacket + d) % m->PacketCount);
        if (EntryHolding(m, p) == nullptr) {
            *packet = p;
            return free;
        }
    }
    return nullptr;
}

// Decodes one packet of the window into a free entry; false when there was
// nothing to do. A stream that ended early leaves a failed entry, so the
// fetch does not wait for a frame that cannot come.
bool DecodeOne(THEORA_MOVIE* m) {
    int32_t packet = -1;
    THEORA_FRAME_STOCK* entry = NextJob(m, &packet);
    if (entry == nullptr) return false;
    m->ThreadState = THEORA_THREAD_DECODING;
    Unlock(m);
    const int result = TheoraMovie_DecodeInto(m, packet, entry);
    Lock(m);
    entry->Packet = packet;
    entry->Valid = 1;
    if (result < 0) m->EndOfData = 1;
    return true;
}

void DecodeThreadMain(THREAD_RECORD*, void* parameter) {
    auto* m = static_cast<THEORA_MOVIE*>(parameter);
    while (TheoraMovie_DecodeStep(m) != 2) {
    }
}

}  // namespace

int TheoraMovie_DecodeStep(THEORA_MOVIE* m) {
    Lock(m);
    if (m->EndRequest) {
        m->ThreadState = THEORA_THREAD_ENDED;
        Unlock(m);
        return 2;
    }
    if (m->PauseRequest) {
        m->ThreadState = THEORA_THREAD_PAUSED;
        Unlock(m);
        Thread_Sleep(IDLE_SLEEP_MS);
        return 0;
    }
    const bool decoded = DecodeOne(m);
    if (!decoded) m->ThreadState = THEORA_THREAD_IDLE;
    Unlock(m);
    Thread_Sleep(decoded ? 0 : IDLE_SLEEP_MS);
    return 0;
}

int TheoraMovie_StartDecodeThread(THEORA_MOVIE* m) {
    m->PauseRequest = 1;
    m->ThreadState = THEORA_THREAD_IDLE;
    if (Thread_Create(&m->Thread, DecodeThreadMain, m) != 0) {
        Log_AddTextUTF16(u"Theora ムービーデコード用スレッドの作成に失敗しました\n");
        return -1;
    }
    m->ThreadMade = 1;
    // The new thread suspends itself before it runs: release it, and go on
    // only once it was really suspended and let go.
    while (Thread_Resume(&m->Thread) != 1) Thread_Sleep(0);
    return 0;
}

void TheoraMovie_EndDecodeThread(THEORA_MOVIE* m) {
    if (!m->ThreadMade) return;
    Lock(m);
    m->EndRequest = 1;
    while (m->ThreadState != THEORA_THREAD_ENDED) {
        Unlock(m);
        Thread_Sleep(IDLE_SLEEP_MS);
        Lock(m);
    }
    Unlock(m);
    Thread_Delete(&m->Thread);
    m->ThreadMade = 0;
}

int TheoraMovie_FetchFrame(THEORA_MOVIE* m, int wanted) {
    const bool picture = (wanted & THEORA_FETCH_PICTURE) != 0 && !m->PictureCurrent;
    const bool planes = (wanted & THEORA_FETCH_YUV_GRAPHS) != 0 && !m->YuvCurrent && TheoraMovie_UsesYuvGraphs(m);
    if ((!picture && !planes) || m->WantedPacket < 0) return 0;
    Lock(m);
    const THEORA_FRAME_STOCK* entry = nullptr;
    // Every packet the thread takes up becomes a valid entry (a failed one
    // when the stream ended before it), so this wait ends.
    while ((entry = EntryHolding(m, m->WantedPacket)) == nullptr) {
        Unlock(m);
        Thread_Sleep(0);
        Lock(m);
    }
    Unlock(m);
    // The thread never frees or refills the entry of the wanted packet, and
    // only this thread changes which packet is wanted.
    if (entry == nullptr || entry->Failed) return 0;
    // Graphs that could not be made or filled leave the flag clear: the
    // caller then shows the picture instead.
    if (planes) m->YuvCurrent = TheoraMovie_SendYuvGraphs(m, entry) ? 1 : 0;
    if (picture) {
        TheoraMovie_ConvertToXrgb(entry, int(m->Info.offset_x), int(m->Info.offset_y), &m->Image);
        m->PictureCurrent = 1;
    }
    return picture || m->YuvCurrent ? 1 : 0;
}

}  // namespace Tovix

#include "TvNetwork.h"

#include <cstdarg>
#include <cstdint>

#include "TvBase.h"
#include "TvChar.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvPlatform.h"

namespace Tovix {

NETWORK_STATE NetworkState;

namespace {

const char* const NetworkSourcePath = "TvNetwork.cpp";

const NETWORK_CALLS* Calls() {
    return NetworkState.Calls != nullptr ? NetworkState.Calls : NetworkPlatform_GetCalls();
}

// Holds the handle type's lock (re-entrant) while the type exists.
class NetworkLock {
public:
    NetworkLock() : table_(HandleTables[HANDLE_TYPE_NETWORK].Initialised ? &HandleTables[HANDLE_TYPE_NETWORK] : nullptr) {
        if (table_ != nullptr) CriticalSection_Lock(&table_->Lock, NetworkSourcePath, __LINE__);
    }
    ~NetworkLock() {
        if (table_ != nullptr) CriticalSection_Unlock(&table_->Lock);
    }
    NetworkLock(const NetworkLock&) = delete;
    NetworkLock& operator=(const NetworkLock&) = delete;

private:
    HANDLE_TYPE_TABLE* table_;
};

NETWORK_HANDLE* LiveHandle(HANDLE_ID handle) {
    if (Handle_GetType(handle) != HANDLE_TYPE_NETWORK) return nullptr;
    return reinterpret_cast<NETWORK_HANDLE*>(Handle_GetInfo(handle));
}

NETWORK_HANDLE* FindBySocket(NETWORK_SOCKET socket) {
    const HANDLE_TYPE_TABLE& table = HandleTables[HANDLE_TYPE_NETWORK];
    if (!table.Initialised) return nullptr;
    for (const HANDLE_LIST* node = table.ListHead.Next; node != nullptr && node->Next != nullptr; node = node->Next) {
        auto* net = static_cast<NETWORK_HANDLE*>(node->Data);
        if (net->Socket == socket) return net;
    }
    return nullptr;
}

// The length word travels little-endian whatever the machine.
void EncodeLength(int32_t length, unsigned char* bytes) {
    for (int i = 0; i < NETWORK_LENGTH_BYTES; ++i) bytes[i] = static_cast<unsigned char>(uint32_t(length) >> (8 * i));
}

int32_t DecodeLength(const unsigned char* bytes) {
    uint32_t value = 0;
    for (int i = 0; i < NETWORK_LENGTH_BYTES; ++i) value |= uint32_t(bytes[i]) << (8 * i);
    return int32_t(value);
}

bool LengthAllowed(int64_t length) { return length > 0 && length <= NETWORK_MESSAGE_MAX_BYTES; }

// Copies bytes in at the ring's end, wrapping at the capacity; the caller
// reserved the room.
void RingPut(RING_BUFFER* ring, const unsigned char* source, int bytes) {
    Network_RingBufferWrap(ring);
    const int untilCapacity = ring->Capacity - ring->End;
    const int first = bytes > untilCapacity ? untilCapacity : bytes;
    Base_MemCopy(ring->Data + ring->End, source, size_t(first));
    if (first < bytes) Base_MemCopy(ring->Data, source + first, size_t(bytes - first));
    ring->End = first < bytes ? bytes - first : ring->End + bytes;
    ring->DataSize += bytes;
}

// ---- receive ----------------------------------------------------------------

void NoteHeard(NETWORK_HANDLE* net) {
    net->HeardFrom = 1;
    net->LastHeardMs = Calls()->Milliseconds();
}

// Reads the next message's length as its bytes come: 1 when a message
// starts, 0 when the length has not fully arrived, -1 (error flag set) for
// a length outside the limit. The bytes are taken, never peeked: a peek
// leaves them in the socket, which then reports them at once again, so a
// peer that stopped inside a length kept the main thread busy.
int StartIncoming(NETWORK_HANDLE* net) {
    while (net->HeaderReceived < NETWORK_LENGTH_BYTES) {
        const int got = Calls()->Receive(net->Socket, net->HeaderBytes + net->HeaderReceived,
                                         NETWORK_LENGTH_BYTES - net->HeaderReceived, 0);
        if (got == 0) net->ReceiveEnded = 1;
        if (got <= 0) return 0;
        NoteHeard(net);
        if (net->HeaderReceived == 0) net->HeaderStartMs = Calls()->Milliseconds();
        net->HeaderReceived += got;
    }
    net->HeaderReceived = 0;
    const int32_t length = DecodeLength(net->HeaderBytes);
    if (!LengthAllowed(length)) {
        net->Error = 1;
        Log_AddFormatUTF16(u"受信したデータの長さ %d byte が許容範囲(1～%d byte)外です in RecvSocket\n", length,
                           NETWORK_MESSAGE_MAX_BYTES);
        return -1;
    }
    net->ReceiveRemaining = length;
    net->ReceiveLength = length;
    return 1;
}

// Whether the connection holds so much unread that it is read no further
// for now (logged once each time it starts).
bool HoldReceiving(NETWORK_HANDLE* net) {
    const bool hold = net->ReceivedTotal >= NETWORK_RECEIVE_HOLD_BYTES;
    if (hold && !net->ReceiveHeld) {
        Log_AddFormatUTF16(u"未読の受信データが %d byte に達したため受信を止めます in RecvSocket\n", net->ReceivedTotal);
    }
    net->ReceiveHeld = hold ? 1 : 0;
    return hold;
}

// Receives what has come of the current message into the ring, a step at
// a time: the count, or -1 on a socket error or a ring that cannot grow
// (error flag set). The room for the step is reserved first, so a step that
// reaches the capacity continues at the ring's start, before the stored
// data's first byte.
int ReceiveBody(NETWORK_HANDLE* net) {
    const int remaining =
        net->ReceiveRemaining < NETWORK_RECEIVE_STEP_BYTES ? net->ReceiveRemaining : NETWORK_RECEIVE_STEP_BYTES;
    if (RingBuffer_Reserve(&net->ReceiveRing, remaining) < 0) {
        net->Error = 1;
        Log_AddFormatUTF16(u"受信データを保存するリングバッファのリサイズに失敗しました(データサイズ %d byte)",
                           net->ReceiveLength);
        return -1;
    }
    RING_BUFFER* ring = Network_RingBufferWrap(&net->ReceiveRing);
    const int untilCapacity = ring->Capacity - ring->End;
    if (remaining <= untilCapacity) {
        const int got = Calls()->Receive(net->Socket, ring->Data + ring->End, remaining, 0);
        if (got < 0) return -1;
        ring->End += got;
        return got;
    }
    const int first = Calls()->Receive(net->Socket, ring->Data + ring->End, untilCapacity, 0);
    if (first < 0) return -1;
    if (first < untilCapacity) {
        ring->End += first;
        return first;
    }
    int second = Calls()->Receive(net->Socket, ring->Data, remaining - untilCapacity, 0);
    if (second < 0) second = 0;
    ring->End = second;
    return first + second;
}

int ReceiveMessages(HANDLE_ID handle) {
    NETWORK_HANDLE* net = LiveHandle(handle);
    if (net == nullptr) return -1;
    if (!net->Valid) return Log_AddTextUTF16(u"有効なネットワークハンドルではありません in RecvSocket\n"), -1;
    if (net->Error) return Log_AddTextUTF16(u"このネットワークハンドルにはエラーが発生しています in RecvSocket\n"), -1;
    if (!net->ProtocolMode) return 0;
    for (;;) {
        if (net->ReceiveRemaining == 0) {
            if (HoldReceiving(net)) return 0;
            const int started = StartIncoming(net);
            if (started != 1) return started;
        }
        const int got = ReceiveBody(net);
        if (got < 0) return net->Error ? -1 : 0;
        if (got > 0) NoteHeard(net);
        // A message is never empty, so nothing received is the peer's end.
        if (got == 0) net->ReceiveEnded = 1;
        net->ReceiveRing.DataSize += got;
        net->ReceiveRemaining -= got;
        if (net->ReceiveRemaining == 0) net->ReceivedTotal += net->ReceiveLength;
        Network_ProcessMessages(0);
        net = LiveHandle(handle);
        // Reading goes on until the socket has nothing more: only a receive
        // that finds the socket empty brings the next read event, and one
        // that arrived during the message processing above was refused as
        // nested.
        if (net == nullptr || got == 0) return 0;
    }
}

// ---- send -------------------------------------------------------------------

// Sends what is left of the length word until it is out (true) or the
// socket refuses. Only a refused send makes the socket report the next write
// event, so a short send is followed by another.
bool SendHeaderRest(NETWORK_HANDLE* net) {
    unsigned char bytes[NETWORK_LENGTH_BYTES];
    EncodeLength(net->SendRemaining, bytes);
    while (net->HeaderRemaining > 0) {
        const int offset = NETWORK_LENGTH_BYTES - net->HeaderRemaining;
        const int sent = Calls()->Send(net->Socket, bytes + offset, net->HeaderRemaining);
        if (sent <= 0) return false;
        net->HeaderRemaining -= sent;
    }
    return true;
}

// Takes the next queued message's length and sends it: true once all four
// bytes are out. The length leaves the ring only when some of it was sent,
// so a failed send leaves the queue as it was.
bool StartOutgoing(NETWORK_HANDLE* net) {
    unsigned char bytes[NETWORK_LENGTH_BYTES];
    if (RingBuffer_Get(&net->SendRing, bytes, NETWORK_LENGTH_BYTES, 1) < 0) return false;
    const int sent = Calls()->Send(net->Socket, bytes, NETWORK_LENGTH_BYTES);
    if (sent < 0) return false;
    RingBuffer_Get(&net->SendRing, bytes, NETWORK_LENGTH_BYTES, 0);
    net->SendRemaining = DecodeLength(bytes);
    net->HeaderRemaining = NETWORK_LENGTH_BYTES - sent;
    return SendHeaderRest(net);
}

// Sends the current message's bytes from the ring's start: the count, or -1
// on a socket error in the first part.
int SendBody(NETWORK_HANDLE* net) {
    RING_BUFFER* ring = Network_RingBufferWrap(&net->SendRing);
    const int bytes = net->SendRemaining;
    const int untilCapacity = ring->Capacity - ring->Start;
    if (bytes <= untilCapacity) {
        const int sent = Calls()->Send(net->Socket, ring->Data + ring->Start, bytes);
        if (sent < 0) return -1;
        ring->Start += sent;
        return sent;
    }
    const int first = Calls()->Send(net->Socket, ring->Data + ring->Start, untilCapacity);
    if (first < 0) return -1;
    if (first < untilCapacity) {
        ring->Start += first;
        return first;
    }
    const int second = Calls()->Send(net->Socket, ring->Data, bytes - untilCapacity);
    ring->Start = second < 0 ? 0 : second;
    return second < 0 ? first : first + second;
}

int SendMessages(HANDLE_ID handle) {
    NETWORK_HANDLE* net = LiveHandle(handle);
    if (net == nullptr) return -1;
    if (!net->Valid) return Log_AddTextUTF16(u"有効なネットワークハンドルではありません in SendSocket\n"), -1;
    if (net->Error) return Log_AddTextUTF16(u"このネットワークハンドルにはエラーが発生しています in SendSocket\n"), -1;
    if (net->SendRing.DataSize == 0 || !net->ProtocolMode) return 0;
    for (;;) {
        if (net->HeaderRemaining != 0) {
            if (!SendHeaderRest(net)) return 0;
        } else if (net->SendRemaining == 0) {
            if (!StartOutgoing(net)) return 0;
        }
        const int sent = SendBody(net);
        if (sent < 0) return 0;
        net->SendRing.DataSize -= sent;
        net->SendRemaining -= sent;
        Network_ProcessMessages(0);
        net = LiveHandle(handle);
        // A short send goes on until the socket refuses: only a refusal
        // brings the next write event.
        if (net == nullptr || sent == 0 || net->SendRing.DataSize == 0) return 0;
    }
}

// Runs the receives or sends another one asked for while it ran, until none
// is left (each drains its socket, so only new events ask again).
void ServePending(int32_t NETWORK_HANDLE::*pending, int (*work)(HANDLE_ID)) {
    const HANDLE_TYPE_TABLE& table = HandleTables[HANDLE_TYPE_NETWORK];
    for (bool served = true; served && table.Initialised;) {
        served = false;
        for (const HANDLE_LIST* node = table.ListHead.Next; node != nullptr && node->Next != nullptr; node = node->Next) {
            auto* net = static_cast<NETWORK_HANDLE*>(node->Data);
            if (!(net->*pending) || net->Suspended) continue;
            net->*pending = 0;
            work(node->Handle);
            served = true;  // the list may have changed: walk it again
            break;
        }
    }
}

// Runs a receive or a send under the type's lock. One nested in another of
// its kind is not run there but marked pending on its handle and run when
// the outer one ends: the socket reports its data only once, so a refused
// event of another connection would otherwise leave its messages unread.
int RunGuarded(HANDLE_ID handle, int* inProgress, int32_t NETWORK_HANDLE::*pending, int (*work)(HANDLE_ID)) {
    if (!NetworkState.Initialised) return -1;
    EntryPlatform_EnsureLoaded();
    NetworkLock lock;
    NETWORK_HANDLE* net = LiveHandle(handle);
    if (net == nullptr || net->Suspended) return -1;
    if (*inProgress) {
        net->*pending = 1;
        return -1;
    }
    *inProgress = 1;
    Network_ProcessMessages(0);
    const int result = work(handle);
    ServePending(pending, work);
    *inProgress = 0;
    return result;
}

// ---- accept and message processing -------------------------------------------

void FillAccepted(NETWORK_HANDLE* net, int ipv6) {
    net->Suspended = 0;
    net->Reserved1 = 0;
    net->IPv6 = ipv6;
    net->Error = 0;
    net->Valid = 1;
    net->Connecting = 0;
    net->Connected = 1;
    net->CloseRead = 0;
    net->Reserved2 = 0;
    net->Accepted = 1;
    net->ProtocolMode = NetworkState.ProtocolOff ? 0 : 1;
    net->AutoDelete = NetworkState.AutoDeleteOff ? 0 : 1;
    net->Socket = NETWORK_INVALID_SOCKET;
    RingBuffer_Initialize(&net->ReceiveRing);
    RingBuffer_Initialize(&net->SendRing);
    net->ReceiveRemaining = net->ReceiveLength = net->ReceivedTotal = 0;
    net->SendRemaining = net->HeaderRemaining = 0;
    net->HeaderReceived = net->ReceiveHeld = net->ReceiveEnded = 0;
    net->HeardFrom = 0;
    net->LastHeardMs = Calls()->Milliseconds();
}

// The clock counts 31 bits and wraps.
int MillisecondsSince(int32_t startMs) {
    return int((uint32_t(Calls()->Milliseconds()) - uint32_t(startMs)) & 0x7FFFFFFFu);
}

// A peer that began a length word and let it stall past the time limit
// fails its connection.
void FailStalledHeader(NETWORK_HANDLE* net) {
    if (net->Error || net->HeaderReceived == 0) return;
    if (MillisecondsSince(net->HeaderStartMs) < NETWORK_HEADER_TIMEOUT_MS) return;
    net->Error = 1;
    Log_AddFormatUTF16(u"データ長の受信が %d ミリ秒以上止まったため接続を切ります\n", NETWORK_HEADER_TIMEOUT_MS);
}

// An accepted peer that owes bytes (it has sent none yet, or stopped inside
// a message's body) and stays silent past the limit fails its connection.
// Without the protocol the program reads the socket itself, and the layer
// cannot tell.
void FailSilentPeer(NETWORK_HANDLE* net) {
    if (net->Error || !net->Accepted || !net->ProtocolMode || net->ReceiveEnded) return;
    if (net->HeardFrom && net->ReceiveRemaining == 0) return;
    if (MillisecondsSince(net->LastHeardMs) < NETWORK_SILENT_PEER_TIMEOUT_MS) return;
    net->Error = 1;
    Log_AddFormatUTF16(u"接続相手から %d ミリ秒以上データが届かないため接続を切ります\n", NETWORK_SILENT_PEER_TIMEOUT_MS);
}

// Failed handles go, and closed ones once the peer's end was read and the
// program took the complete messages. The close event alone is not enough:
// it comes while the peer's last bytes may still wait in the socket (a
// connection held at the unread limit reads them only after the program
// took what it holds), and they would go with the handle.
bool ShouldDeleteFailed(NETWORK_HANDLE* net) {
    if (!net->Valid || net->Header.Handle == NetworkState.ListenHandle) return false;
    FailStalledHeader(net);
    FailSilentPeer(net);
    // Without the protocol the program reads the socket itself.
    const bool allRead = net->ReceiveEnded || !net->ProtocolMode;
    return net->Error || (!net->Connected && net->CloseRead && allRead && !net->ReadPending && net->AutoDelete &&
                          net->ReceivedTotal == 0);
}

// A connection held at the unread limit reads on once the program took
// enough of it: the socket reports nothing new by itself, as what waits
// there was reported before.
void ResumeHeldReceives() {
    const HANDLE_TYPE_TABLE& table = HandleTables[HANDLE_TYPE_NETWORK];
    for (bool resumed = true; resumed && table.Initialised;) {
        resumed = false;
        for (const HANDLE_LIST* node = table.ListHead.Next; node != nullptr && node->Next != nullptr; node = node->Next) {
            auto* net = static_cast<NETWORK_HANDLE*>(node->Data);
            if (!net->ReceiveHeld || net->ReceivedTotal >= NETWORK_RECEIVE_HOLD_BYTES || net->Suspended) continue;
            net->ReceiveHeld = 0;  // set again only at the limit, which ends the walk for it
            RecvSocket(node->Handle);
            resumed = true;  // the list may have changed: walk it again
            break;
        }
    }
}

int ConnectionCount() {
    const HANDLE_TYPE_TABLE& table = HandleTables[HANDLE_TYPE_NETWORK];
    return table.Count - (LiveHandle(NetworkState.ListenHandle) != nullptr ? 1 : 0);
}

// Takes a connection the layer will not keep off the listener and closes
// it: the accept call is what makes the listener report the next one.
int RefuseConnection(NETWORK_SOCKET listenSocket, int ipv6, const char16_t* reason) {
    NETWORK_PEER peer{};
    const NETWORK_SOCKET socket = Calls()->Accept(listenSocket, ipv6, &peer);
    if (socket != NETWORK_INVALID_SOCKET) Calls()->CloseSocket(socket);
    return Network_LogError(reason);
}

void DeleteFailedHandles() {
    const HANDLE_TYPE_TABLE& table = HandleTables[HANDLE_TYPE_NETWORK];
    if (!table.Initialised) return;
    for (const HANDLE_LIST* node = table.ListHead.Next; node != nullptr && node->Next != nullptr;) {
        const HANDLE_LIST* next = node->Next;
        if (ShouldDeleteFailed(static_cast<NETWORK_HANDLE*>(node->Data))) Handle_Delete(node->Handle);
        node = next;
    }
}

// A close first reads what the peer sent before it (or leaves that read
// pending when another runs); then the connection is marked closed-read, so
// message processing deletes it once the read ran to the peer's end and the
// program took its messages.
void DispatchEvent(HANDLE_ID handle, int event, int error) {
    NETWORK_HANDLE* net = LiveHandle(handle);
    if (event == NETWORK_EVENT_CONNECT && error == 0) {
        net->Connected = 1;
        net->Connecting = 0;
    } else if (event == NETWORK_EVENT_CLOSE) {
        net->Connected = 0;
        net->CloseRead = 0;
        // A broken connection (reset, aborted) has nothing more to read.
        if (error != 0) net->ReceiveEnded = 1;
        RecvSocket(handle);
        net = LiveHandle(handle);
        if (net != nullptr) net->CloseRead = 1;
    }
}

}  // namespace

// Each position wraps on its own: moving both to 0 when only one reached the
// capacity would lose the place of the bytes still stored.
RING_BUFFER* Network_RingBufferWrap(RING_BUFFER* ring) {
    if (ring->Start == ring->Capacity) ring->Start = 0;
    if (ring->End == ring->Capacity) ring->End = 0;
    return ring;
}

int Network_LogError(const char16_t* format, ...) {
    char16_t text[NETWORK_LOG_UNITS];
    va_list args;
    va_start(args, format);
    String_FormatV(CHAR_CODE_UTF16LE, 1, DefaultCharFormat, CHAR_CODE_UTF16LE, text, NETWORK_LOG_UNITS, format, args);
    va_end(args);
    Log_AddFormatUTF16(u"ネットワークログ。%s[%d]", text, Calls()->LastError());
    return -1;
}

intptr_t Network_OnSocketMessage(void* window, uint32_t message, uintptr_t socket, intptr_t event) {
    (void)window;
    (void)message;
    EntryPlatform_EnsureLoaded();
    NetworkLock lock;
    NETWORK_HANDLE* net = FindBySocket(NETWORK_SOCKET(socket));
    if (net == nullptr) return Log_AddTextUTF16(u"通信エラー No.1\n"), 0;
    const int kind = int(uintptr_t(event) & 0xFFFF);
    const int error = int((uintptr_t(event) >> 16) & 0xFFFF);
    if (net->Suspended) {
        if (kind == NETWORK_EVENT_READ) net->ReadPending = 1;
        if (kind == NETWORK_EVENT_WRITE) net->WritePending = 1;
        return 1;
    }
    const HANDLE_ID handle = net->Header.Handle;
    if (kind == NETWORK_EVENT_READ) RecvSocket(handle);
    if (kind == NETWORK_EVENT_WRITE) SendSocket(handle);
    if (kind == NETWORK_EVENT_ACCEPT) return AcceptNetWork();
    if (LiveHandle(handle) != nullptr) DispatchEvent(handle, kind, error);
    return 1;
}

int AcceptNetWork() {
    if (!NetworkState.Initialised) return -1;
    EntryPlatform_EnsureLoaded();
    NetworkLock lock;
    Network_ProcessMessages(0);
    Handle_FinishASyncLoad(NetworkState.ListenHandle);
    const NETWORK_HANDLE* listener = LiveHandle(NetworkState.ListenHandle);
    if (listener == nullptr) return -1;
    const int ipv6 = listener->IPv6;
    const NETWORK_SOCKET listenSocket = listener->Socket;
    if (ConnectionCount() >= NETWORK_CONNECTION_MAX) {
        return RefuseConnection(listenSocket, ipv6, u"接続数が上限に達しているため接続を断りました in AcceptNetWork");
    }
    const HANDLE_ID handle = Handle_Add(HANDLE_TYPE_NETWORK, 0, HANDLE_NONE);
    NETWORK_HANDLE* net = handle == HANDLE_NONE ? nullptr : LiveHandle(handle);
    if (net == nullptr) {
        Log_AddTextUTF16(u"accept 用のハンドル作成に失敗しました \n");
        return RefuseConnection(listenSocket, ipv6, u"acceptした接続を閉じました in AcceptNetWork");
    }
    FillAccepted(net, ipv6);
    net->Socket = Calls()->Accept(listenSocket, ipv6, &net->Peer);
    const char16_t* failure = nullptr;
    if (net->Socket == NETWORK_INVALID_SOCKET) {
        failure = u"acceptに失敗しました";
    } else if (Calls()->Select(NetworkState.Window, net->Socket, NETWORK_CONNECTION_EVENTS) != 0) {
        failure = u"WSAAsyncSelectのエラー in AcceptNetWork";
    }
    if (failure == nullptr) return 1;
    Network_LogError(failure);
    Handle_Delete(handle);
    return -1;
}

int RecvSocket(HANDLE_ID handle) {
    return RunGuarded(handle, &NetworkState.ReceiveInProgress, &NETWORK_HANDLE::ReadPending, ReceiveMessages);
}

int SendSocket(HANDLE_ID handle) {
    return RunGuarded(handle, &NetworkState.SendInProgress, &NETWORK_HANDLE::WritePending, SendMessages);
}

int Network_ProcessMessages(int deleteFailed) {
    if (NetworkState.Window == nullptr || !NetworkState.Initialised) return 0;
    EntryPlatform_EnsureLoaded();
    NetworkLock lock;
    if (deleteFailed) {
        ResumeHeldReceives();
        DeleteFailedHandles();
    }
    Calls()->PumpWindow(NetworkState.Window);
    return 0;
}

int Network_Shutdown() {
    if (!NetworkState.Initialised) return 0;
    EntryPlatform_EnsureLoaded();
    Network_LogError(u"ネットワーク関連の終了処理を行います \n");
    if (NetworkState.Worker.Handle != nullptr) {
        NetworkState.WorkerEndRequest = 1;
        while (!NetworkState.WorkerEnded) Thread_Sleep(1);
        Thread_Delete(&NetworkState.Worker);
    }
    // Deleting the handles closes their sockets before the window goes.
    if (HandleTables[HANDLE_TYPE_NETWORK].Initialised) Handle_TerminateType(HANDLE_TYPE_NETWORK);
    for (void*& block : NetworkState.Blocks) {
        Memory_Free(block);
        block = nullptr;
    }
    const NETWORK_CALLS* calls = Calls();
    if (NetworkState.Window != nullptr) {
        calls->PostClose(NetworkState.Window);
        if (!NetworkState.WindowThread) calls->PumpWindow(NetworkState.Window);
    }
    NetworkState = NETWORK_STATE{};
    calls->Cleanup();
    Network_LogError(u"ネットワーク関連の終了処理は完了しました\n");
    return 0;
}

int Network_DeleteRecord(HANDLE_HEADER* record) {
    auto* net = reinterpret_cast<NETWORK_HANDLE*>(record);
    if (net->Socket != NETWORK_INVALID_SOCKET && net->Valid) Calls()->CloseSocket(net->Socket);
    net->Socket = NETWORK_INVALID_SOCKET;
    net->Valid = 0;
    RingBuffer_Terminate(&net->ReceiveRing);
    RingBuffer_Terminate(&net->SendRing);
    return 0;
}

int Network_QueueMessage(HANDLE_ID handle, const void* data, int bytes) {
    if (!NetworkState.Initialised || !LengthAllowed(bytes) || data == nullptr) return -1;
    {
        NetworkLock lock;
        NETWORK_HANDLE* net = LiveHandle(handle);
        if (net == nullptr || !net->Valid || net->Error || !net->ProtocolMode) return -1;
        if (RingBuffer_Reserve(&net->SendRing, NETWORK_LENGTH_BYTES + bytes) < 0) return -1;
        unsigned char length[NETWORK_LENGTH_BYTES];
        EncodeLength(bytes, length);
        RingPut(&net->SendRing, length, NETWORK_LENGTH_BYTES);
        RingPut(&net->SendRing, static_cast<const unsigned char*>(data), bytes);
    }
    // A write event comes only after a send was refused, so the first
    // bytes go now.
    SendSocket(handle);
    return 0;
}

}  // namespace Tovix

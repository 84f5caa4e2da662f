// Arbitrary bytes as what a peer sends to a network handle: the first byte
// chooses the size of the pieces the fake socket hands out (1..256), the
// rest is the stream of length words and message bodies. The receive must
// stay inside its ring, never store more than arrived, mark a bad length as
// an error instead of reserving it, and count only whole messages.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "TvHandle.h"
#include "TvNetwork.h"
#include "TvRingBuffer.h"

namespace {

const uint8_t* Stream = nullptr;
size_t StreamLeft = 0;
int Piece = 1;

int Receive(Tovix::NETWORK_SOCKET, void* buffer, int bytes, int peek) {
    if (StreamLeft == 0) return -1;
    const int count = int(std::min({size_t(bytes), size_t(Piece), StreamLeft}));
    std::memcpy(buffer, Stream, size_t(count));
    if (!peek) {
        Stream += count;
        StreamLeft -= size_t(count);
    }
    return count;
}
int Send(Tovix::NETWORK_SOCKET, const void*, int bytes) { return bytes; }
Tovix::NETWORK_SOCKET Accept(Tovix::NETWORK_SOCKET, int, Tovix::NETWORK_PEER*) { return 5; }
int Select(void*, Tovix::NETWORK_SOCKET, int) { return 0; }
int LastError() { return 0; }
void Close(Tovix::NETWORK_SOCKET) {}
void Cleanup() {}
void Window(void*) {}

const Tovix::NETWORK_CALLS Calls = {Receive, Send, Accept, Select, LastError, Close, Cleanup, Window, Window};
int WindowMark;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Tovix;
    if (size < 1) return 0;
    Piece = 1 + data[0];
    Stream = data + 1;
    StreamLeft = size - 1;
    Handle_InitializeType(HANDLE_TYPE_NETWORK, sizeof(NETWORK_HANDLE), 4, nullptr, Network_DeleteRecord, nullptr,
                          u"Network");
    NetworkState = NETWORK_STATE{};
    NetworkState.Calls = &Calls;
    NetworkState.Window = &WindowMark;
    NetworkState.ListenHandle = Handle_Add(HANDLE_TYPE_NETWORK, 0, HANDLE_NONE);
    NetworkState.Initialised = 1;
    AcceptNetWork();
    const HANDLE_LIST* node = HandleTables[HANDLE_TYPE_NETWORK].ListHead.Next->Next;
    if (node == nullptr || node->Next == nullptr) abort();
    const HANDLE_ID handle = node->Handle;
    auto* net = static_cast<NETWORK_HANDLE*>(node->Data);
    size_t taken = 0;
    for (size_t before = StreamLeft + 1; StreamLeft < before && !net->Error;) {
        before = StreamLeft;
        RecvSocket(handle);
        if (net->ReceivedTotal > net->ReceiveRing.DataSize) abort();
        static unsigned char sink[1 << 16];
        const int take = std::min(net->ReceivedTotal, int(sizeof sink));
        if (RingBuffer_Get(&net->ReceiveRing, sink, take, 0) != 0) abort();
        net->ReceivedTotal -= take;
        taken += size_t(take);
    }
    if (taken > size - 1) abort();
    Network_Shutdown();
    return 0;
}

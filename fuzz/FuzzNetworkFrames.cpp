// A connection driven by a script (FuzzNetworkScript.h): the peer sends raw
// bytes or well-framed messages in pieces of any size, the program takes
// received bytes a little at a time (so the receive ring wraps), queues
// messages and sends them through a socket that takes some bytes, in pieces,
// and then refuses (so queued messages wait in a ring that wraps too).
// After every step the handle must agree with a model of the framing: the
// stored and taken bytes are the bodies the peer framed, in order; a length
// outside 1..the limit, and nothing else, marks the handle failed; the bytes
// on the wire are a prefix of the queued messages, each behind its own length,
// and everything queued leaves once the socket takes it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzByteReader.h"
#include "FuzzNetworkScript.h"
#include "TvHandle.h"
#include "TvNetwork.h"
#include "TvRingBuffer.h"

namespace {

using namespace FuzzNetworkScript;

constexpr int MAX_STEPS = 2048;
constexpr int DRAIN_ROUNDS = 64;

// Names the broken check (its line) before stopping.
[[noreturn]] void Fail(int line = __builtin_LINE()) {
    std::fprintf(stderr, "FuzzNetworkFrames: the check at line %d failed\n", line);
    abort();
}

// The fake socket's two directions.
struct NetFuzzSocket {
    std::vector<uint8_t> incoming;  // what the peer sent
    size_t read = 0;                // how much of it the handle took
    bool peerClosed = false;
    int piece = 1;
    std::vector<uint8_t> wire;  // what the handle sent
    int budget = 0;             // bytes the socket still takes; then it refuses
    int sendPiece = 1;
};
NetFuzzSocket NetFuzz;

int NetFuzzReceive(Tovix::NETWORK_SOCKET, void* buffer, int bytes, int peek) {
    if (bytes < 0) Fail();
    const size_t left = NetFuzz.incoming.size() - NetFuzz.read;
    if (left == 0) return NetFuzz.peerClosed ? 0 : -1;
    const int count = int(std::min({size_t(bytes), size_t(NetFuzz.piece), left}));
    std::memcpy(buffer, NetFuzz.incoming.data() + NetFuzz.read, size_t(count));
    if (!peek) NetFuzz.read += size_t(count);
    return count;
}
int NetFuzzSend(Tovix::NETWORK_SOCKET, const void* buffer, int bytes) {
    if (bytes < 0) Fail();
    if (NetFuzz.budget == 0) return -1;
    const int count = std::min({bytes, NetFuzz.budget, NetFuzz.sendPiece});
    NetFuzz.budget -= count;
    const auto* from = static_cast<const uint8_t*>(buffer);
    NetFuzz.wire.insert(NetFuzz.wire.end(), from, from + count);
    return count;
}
Tovix::NETWORK_SOCKET NetFuzzAccept(Tovix::NETWORK_SOCKET, int, Tovix::NETWORK_PEER*) { return 5; }
int NetFuzzSelect(void*, Tovix::NETWORK_SOCKET, int) { return 0; }
int NetFuzzLastError() { return 0; }
void NetFuzzClose(Tovix::NETWORK_SOCKET) {}
void NetFuzzCleanup() {}
void NetFuzzWindow(void*) {}
// The clock stands still: an input is one instant, so no length header
// times out and a run does not depend on how fast the machine is.
int NetFuzzMilliseconds() { return 0; }

const Tovix::NETWORK_CALLS NetFuzzCalls = {NetFuzzReceive, NetFuzzSend,    NetFuzzAccept,  NetFuzzSelect,
                                           NetFuzzLastError, NetFuzzClose, NetFuzzCleanup, NetFuzzWindow,
                                           NetFuzzWindow,  NetFuzzMilliseconds};
int NetFuzzWindowMark;

// The peer's stream as the handle should read it: the bodies of the
// messages it has consumed, how many of their bytes belong to whole
// messages, and whether a length word was out of range.
struct NetFuzzReadModel {
    size_t parsed = 0;
    uint8_t header[Tovix::NETWORK_LENGTH_BYTES] = {};
    int headerBytes = 0;
    int64_t bodyLeft = 0;
    std::vector<uint8_t> bodies;
    size_t wholeBytes = 0;
    bool badLength = false;

    void Follow(const std::vector<uint8_t>& stream, size_t upTo) {
        for (; parsed < upTo && !badLength; ++parsed) {
            const uint8_t byte = stream[parsed];
            if (bodyLeft == 0) {
                header[headerBytes++] = byte;
                if (headerBytes == Tovix::NETWORK_LENGTH_BYTES) StartBody();
                continue;
            }
            bodies.push_back(byte);
            if (--bodyLeft == 0) wholeBytes = bodies.size();
        }
    }
    void StartBody() {
        headerBytes = 0;
        int32_t length = 0;
        std::memcpy(&length, header, sizeof length);  // little-endian, as the wire
        if (length <= 0 || length > Tovix::NETWORK_MESSAGE_MAX_BYTES) badLength = true;
        bodyLeft = length;
    }
};

struct NetFuzzRun {
    Tovix::HANDLE_ID handle = Tovix::HANDLE_NONE;
    Tovix::NETWORK_HANDLE* net = nullptr;
    NetFuzzReadModel model;
    size_t taken = 0;
    std::vector<uint8_t> expectedWire;

    void Check() {
        model.Follow(NetFuzz.incoming, NetFuzz.read);
        if (model.badLength != (net->Error != 0)) Fail();
        const Tovix::RING_BUFFER& ring = net->ReceiveRing;
        if (net->ReceivedTotal < 0 || net->ReceivedTotal > ring.DataSize) Fail();
        if (!model.badLength) {
            if (taken + size_t(ring.DataSize) != model.bodies.size()) Fail();
            if (taken + size_t(net->ReceivedTotal) != model.wholeBytes) Fail();
        }
        const size_t onWire = NetFuzz.wire.size();
        if (onWire > expectedWire.size() || !std::equal(NetFuzz.wire.begin(), NetFuzz.wire.end(), expectedWire.begin()))
            Fail();
        if (onWire + size_t(net->SendRing.DataSize) + size_t(net->HeaderRemaining) != expectedWire.size()) Fail();
    }
    void Take(int wanted) {
        static uint8_t sink[1 << 16];
        const int count = std::min({wanted, net->ReceivedTotal, int(sizeof sink)});
        if (count <= 0) return;
        model.Follow(NetFuzz.incoming, NetFuzz.read);
        if (taken + size_t(count) > model.bodies.size()) Fail();
        if (Tovix::RingBuffer_Get(&net->ReceiveRing, sink, count, 0) != 0) Fail();
        if (!std::equal(sink, sink + count, model.bodies.begin() + ptrdiff_t(taken))) Fail();
        net->ReceivedTotal -= count;
        taken += size_t(count);
    }
    void Queue(int length, uint8_t fill) {
        std::vector<uint8_t> body(size_t(std::max(length, 0)));
        for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t(fill + i);
        const int queued = Tovix::Network_QueueMessage(handle, body.data(), length);
        const bool wanted = length > 0 && !net->Error;
        if ((queued == 0) != wanted) Fail();
        if (queued != 0) return;
        for (int i = 0; i < Tovix::NETWORK_LENGTH_BYTES; ++i) expectedWire.push_back(uint8_t(uint32_t(length) >> (8 * i)));
        expectedWire.insert(expectedWire.end(), body.begin(), body.end());
    }
    void Step(FuzzByteReader& in) {
        switch (in.Take(1) % OP_COUNT) {
        case PEER_BYTES: {
            const std::vector<uint8_t> raw = in.Bytes(in.Take(1));
            NetFuzz.incoming.insert(NetFuzz.incoming.end(), raw.begin(), raw.end());
            break;
        }
        case PEER_MESSAGE: {
            const uint32_t length = in.Take(2);
            const uint8_t fill = uint8_t(in.Take(1));
            for (int i = 0; i < Tovix::NETWORK_LENGTH_BYTES; ++i) NetFuzz.incoming.push_back(uint8_t(length >> (8 * i)));
            for (uint32_t i = 0; i < length; ++i) NetFuzz.incoming.push_back(uint8_t(fill ^ i));
            break;
        }
        case RECEIVE:
            NetFuzz.piece = 1 + int(in.Take(2) % PIECE_SPAN);
            Tovix::RecvSocket(handle);
            break;
        case TAKE: Take(int(in.Take(2))); break;
        case QUEUE: {
            const int length = int(in.Take(2));
            Queue(length, uint8_t(in.Take(1)));
            break;
        }
        case SEND:
            NetFuzz.budget = int(in.Take(2));
            NetFuzz.sendPiece = 1 + int(in.Take(1));
            Tovix::SendSocket(handle);
            NetFuzz.budget = 0;
            break;
        default: NetFuzz.peerClosed = true; break;
        }
        Check();
    }
    // The socket takes everything and the peer has nothing more: every
    // queued message leaves whole, every framed body arrives.
    void Drain() {
        NetFuzz.budget = 1 << 30;
        NetFuzz.sendPiece = PIECE_SPAN;
        NetFuzz.piece = PIECE_SPAN;
        for (int round = 0; round < DRAIN_ROUNDS && !net->Error; ++round) {
            Tovix::SendSocket(handle);
            Tovix::RecvSocket(handle);
            Take(net->ReceivedTotal);
            Check();
        }
        if (net->Error) return;
        if (NetFuzz.wire != expectedWire || taken != model.wholeBytes) Fail();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Tovix;
    Handle_InitializeType(HANDLE_TYPE_NETWORK, sizeof(NETWORK_HANDLE), 4, nullptr, Network_DeleteRecord, nullptr,
                          u"Network");
    NetworkState = NETWORK_STATE{};
    NetworkState.Calls = &NetFuzzCalls;
    NetworkState.Window = &NetFuzzWindowMark;
    NetworkState.ListenHandle = Handle_Add(HANDLE_TYPE_NETWORK, 0, HANDLE_NONE);
    NetworkState.Initialised = 1;
    NetFuzz = NetFuzzSocket{};
    if (AcceptNetWork() != 1) Fail();
    NetFuzzRun run;
    // The accepted connection, not the listening handle beside it.
    for (const HANDLE_LIST* node = HandleTables[HANDLE_TYPE_NETWORK].ListHead.Next; node != nullptr && node->Next != nullptr;
         node = node->Next) {
        auto* net = static_cast<NETWORK_HANDLE*>(node->Data);
        if (net->Accepted) run.handle = node->Handle, run.net = net;
    }
    if (run.net == nullptr) Fail();
    FuzzByteReader in{data, size, 0};
    for (int step = 0; step < MAX_STEPS && in.More(); ++step) run.Step(in);
    run.Drain();
    Network_Shutdown();
    return 0;
}

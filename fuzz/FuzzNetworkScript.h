// The script FuzzNetworkFrames reads: a run of steps, each an operation byte
// and its values (little-endian, FuzzByteReader). The seed writer builds its
// inputs with the same codes, so the two cannot disagree.
#pragma once
#include <cstdint>
#include <vector>

namespace FuzzNetworkScript {

enum Op : uint8_t {
    PEER_BYTES = 0,    // count (1 byte), then that many raw bytes the peer sends
    PEER_MESSAGE = 1,  // length (2 bytes), fill (1 byte): a well-framed message from the peer
    RECEIVE = 2,       // piece (2 bytes): a read event; each receive hands out at most 1 + piece % 8192
    TAKE = 3,          // count (2 bytes): the program takes up to that many received bytes
    QUEUE = 4,         // length (2 bytes), fill (1 byte): the program queues a message
    SEND = 5,          // budget (2 bytes), piece (1 byte): a write event; the socket takes up to the budget,
                       // at most 1 + piece a call, then refuses
    PEER_CLOSE = 6,    // the peer closes once its bytes are read
    OP_COUNT = 7,
};

constexpr int PIECE_SPAN = 8192;

struct Writer {
    std::vector<uint8_t> Bytes;
    Writer& Step(Op op) { return Put(op, 1); }
    Writer& Put(uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) Bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    Writer& Raw(const std::vector<uint8_t>& raw) {
        Put(uint32_t(raw.size()), 1);
        Bytes.insert(Bytes.end(), raw.begin(), raw.end());
        return *this;
    }
};

}  // namespace FuzzNetworkScript

// The network layer: TCP connections held as library handles of type 10,
// driven by socket events that arrive as window message NETWORK_SOCKET_MESSAGE
// on a hidden network window. In protocol mode every message on the wire is
// a 4-byte little-endian length followed by that many bytes.
//
// The player never starts the layer: its state stays zero, so every entry
// point returns at once. A program that wants connections fills the state
// (window, listening handle, handle type with Network_DeleteRecord, calls)
// and sets Initialised itself.
#pragma once
#include <cstddef>
#include <cstdint>

#include "TvHandle.h"
#include "TvRingBuffer.h"
#include "TvThread.h"

namespace Tovix {

// WM_USER + 261: the message every socket is registered to send.
constexpr uint32_t NETWORK_SOCKET_MESSAGE = 0x0400 + 261;
// The socket events of that message's low word.
enum : int {
    NETWORK_EVENT_READ = 1,
    NETWORK_EVENT_WRITE = 2,
    NETWORK_EVENT_ACCEPT = 8,
    NETWORK_EVENT_CONNECT = 16,
    NETWORK_EVENT_CLOSE = 32,
};
// Read, write and close: what an accepted socket is registered for.
constexpr int NETWORK_CONNECTION_EVENTS = NETWORK_EVENT_READ | NETWORK_EVENT_WRITE | NETWORK_EVENT_CLOSE;
constexpr int NETWORK_LENGTH_BYTES = 4;
// The largest message either side accepts. A peer's length outside
// 1..this marks the connection failed instead of reserving the memory.
constexpr int NETWORK_MESSAGE_MAX_BYTES = 64 * 1024 * 1024;
constexpr int NETWORK_LOG_UNITS = 512;
// Connections held at once, the listening handle not counted. A peer beyond
// them is accepted and closed at once: only an accept call makes the socket
// report the next connection, so refusing one must not stop the listener.
constexpr int NETWORK_CONNECTION_MAX = 64;
// Unread bytes of complete messages after which a connection is read no
// further: the rest waits in the socket (the peer's sending slows down) until
// the program has taken what is there and receives again.
constexpr int NETWORK_RECEIVE_HOLD_BYTES = 16 * 1024 * 1024;
// Receive-ring room is reserved in steps of this as a body arrives, not for
// the whole length a peer announces.
constexpr int NETWORK_RECEIVE_STEP_BYTES = 64 * 1024;
// A peer that starts a length word and does not finish it within this is
// dropped.
constexpr int NETWORK_HEADER_TIMEOUT_MS = 10000;
// An accepted peer that has sent nothing since it connected, or stopped
// inside a message's body, and sends nothing more within this is dropped:
// silent peers would otherwise hold the connection slots for ever. A peer
// silent between whole messages is kept (it owes nothing).
constexpr int NETWORK_SILENT_PEER_TIMEOUT_MS = 30000;

using NETWORK_SOCKET = uintptr_t;
constexpr NETWORK_SOCKET NETWORK_INVALID_SOCKET = ~NETWORK_SOCKET(0);

// A peer as accept reports it. Port is copied from the socket address as it
// is there, in network byte order (big-endian): 80 reads 0x5000 on this
// little-endian machine.
struct NETWORK_PEER {
    uint8_t IPv4[4];
    uint16_t IPv6[8];
    int32_t Port;
};

// The socket calls the layer makes, one table so that tests drive it with
// fake sockets (Windows: ws2_32 and user32 through the entry table).
struct NETWORK_CALLS {
    // Bytes received, 0 when the peer closed, -1 on a socket error (including
    // "nothing there yet" on a non-blocking socket).
    int (*Receive)(NETWORK_SOCKET socket, void* buffer, int bytes, int peek);
    // Bytes sent (possibly fewer), or -1.
    int (*Send)(NETWORK_SOCKET socket, const void* buffer, int bytes);
    // The accepted socket with its peer, or NETWORK_INVALID_SOCKET.
    NETWORK_SOCKET (*Accept)(NETWORK_SOCKET listener, int ipv6, NETWORK_PEER* peer);
    // Registers the socket for `events` as NETWORK_SOCKET_MESSAGE to the
    // window: 0 or -1.
    int (*Select)(void* window, NETWORK_SOCKET socket, int events);
    int (*LastError)();
    void (*CloseSocket)(NETWORK_SOCKET socket);
    void (*Cleanup)();
    // Removes and dispatches the window's queued messages until none is left.
    void (*PumpWindow)(void* window);
    void (*PostClose)(void* window);
    // The library clock, in milliseconds (31 bits, wrapping).
    int (*Milliseconds)();
};

struct NETWORK_HANDLE {
    HANDLE_HEADER Header;
    int32_t Suspended;
    int32_t Reserved1;
    int32_t Valid;
    int32_t IPv6;
    int32_t Error;
    int32_t Connecting;
    int32_t Connected;
    int32_t CloseRead;
    int32_t Reserved2;
    int32_t Accepted;
    int32_t ProtocolMode;
    int32_t AutoDelete;
    NETWORK_SOCKET Socket;
    int32_t ReceiveRemaining;
    RING_BUFFER ReceiveRing;  // message bodies, one after another
    int32_t ReceiveLength;
    int32_t ReceivedTotal;  // bytes of completely received messages
    // Queued messages, each as its 4-byte length and its bytes, so that
    // messages queued one by one leave as one message each.
    RING_BUFFER SendRing;
    int32_t SendRemaining;  // also the length word being sent
    int32_t HeaderRemaining;
    NETWORK_PEER Peer;
    int32_t ReadPending;
    int32_t WritePending;
    // The length word as it arrives: taken from the socket byte by byte, so
    // that part of it never sits there to be reported again and again.
    uint8_t HeaderBytes[NETWORK_LENGTH_BYTES];
    int32_t HeaderReceived;
    int32_t HeaderStartMs;  // when its first byte came
    int32_t ReceiveHeld;    // reading stopped at NETWORK_RECEIVE_HOLD_BYTES
    // A receive found the peer's end (or the close reported a broken
    // connection): everything the peer sent has been read.
    int32_t ReceiveEnded;
    int32_t HeardFrom;    // an accepted peer sent at least one byte
    int32_t LastHeardMs;  // when it was accepted or its last byte came
};

struct NETWORK_STATE {
    HANDLE_ID ListenHandle;
    int Initialised;
    void* Blocks[2];  // memory owned by the layer, freed at shutdown
    void* Window;
    int ProtocolOff;
    int AutoDeleteOff;
    int WindowThread;  // the window's messages are pumped elsewhere
    THREAD_RECORD Worker;
    volatile int WorkerEnded;
    volatile int WorkerEndRequest;
    const NETWORK_CALLS* Calls;
    int ReceiveInProgress;
    int SendInProgress;
};
extern NETWORK_STATE NetworkState;

intptr_t Network_OnSocketMessage(void* window, uint32_t message, uintptr_t socket, intptr_t event);
int AcceptNetWork();
int RecvSocket(HANDLE_ID handle);
int SendSocket(HANDLE_ID handle);
int Network_ProcessMessages(int deleteFailed);
int Network_Shutdown();
int Network_LogError(const char16_t* format, ...);
RING_BUFFER* Network_RingBufferWrap(RING_BUFFER* ring);
// The handle type's delete callback: closes the socket, frees both rings.
int Network_DeleteRecord(HANDLE_HEADER* record);
// Queues one message of `bytes` (1..NETWORK_MESSAGE_MAX_BYTES) on a
// protocol-mode handle and starts sending: 0, or -1 (nothing queued).
int Network_QueueMessage(HANDLE_ID handle, const void* data, int bytes);

}  // namespace Tovix

// The Windows socket calls of the network layer over ws2_32 and user32,
// reached through the library's entry table.
#include <cstring>

#include "TvNetwork.h"
#include "TvPlatform.h"
#include "TvTimer.h"
#include "TvWinAPI.h"

namespace Tovix {
namespace {

// Gives 0 once the peer has closed its side in order, so only -1 is an error. With `peek` the
// bytes stay queued and the next call returns them again.
int Receive(NETWORK_SOCKET socket, void* buffer, int bytes, int peek) {
    const int got = WinAPI.recvFunc(SOCKET(socket), static_cast<char*>(buffer), bytes, peek ? MSG_PEEK : 0);
    return got == SOCKET_ERROR ? -1 : got;
}

// May take fewer bytes than asked: of 1000 with 600 returned, the caller still has 400 to send.
int Send(NETWORK_SOCKET socket, const void* buffer, int bytes) {
    const int sent = WinAPI.sendFunc(SOCKET(socket), static_cast<const char*>(buffer), bytes, 0);
    return sent == SOCKET_ERROR ? -1 : sent;
}

void CopyPeer(const sockaddr_storage& address, int ipv6, NETWORK_PEER* peer) {
    std::memset(peer, 0, sizeof(*peer));
    if (ipv6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        std::memcpy(peer->IPv6, &in6.sin6_addr, sizeof peer->IPv6);
        // The port stays in network byte order: port 80 reads as 0x5000 on a little-endian
        // machine.
        peer->Port = in6.sin6_port;
        return;
    }
    const auto& in4 = reinterpret_cast<const sockaddr_in&>(address);
    std::memcpy(peer->IPv4, &in4.sin_addr, sizeof peer->IPv4);
    peer->Port = in4.sin_port;
}

NETWORK_SOCKET Accept(NETWORK_SOCKET listener, int ipv6, NETWORK_PEER* peer) {
    sockaddr_storage address = {};
    // In and out: accept reads the room for the address here and writes back the length used.
    int bytes = ipv6 ? int(sizeof(sockaddr_in6)) : int(sizeof(sockaddr_in));
    const SOCKET accepted = WinAPI.acceptFunc(SOCKET(listener), reinterpret_cast<sockaddr*>(&address), &bytes);
    if (accepted == INVALID_SOCKET) return NETWORK_INVALID_SOCKET;
    CopyPeer(address, ipv6, peer);
    return NETWORK_SOCKET(accepted);
}

// WSAAsyncSelect also makes the socket non-blocking, and each call replaces the socket's earlier
// event mask.
int Select(void* window, NETWORK_SOCKET socket, int events) {
    const int result = WinAPI.WSAAsyncSelectFunc(SOCKET(socket), static_cast<HWND>(window), NETWORK_SOCKET_MESSAGE, events);
    return result == SOCKET_ERROR ? -1 : 0;
}

int LastError() { return WinAPI.WSAGetLastErrorFunc != nullptr ? WinAPI.WSAGetLastErrorFunc() : 0; }

void CloseSocket(NETWORK_SOCKET socket) { WinAPI.closesocketFunc(SOCKET(socket)); }

void Cleanup() { WinAPI.WSACleanupFunc(); }

// Handles queued messages until none is left for the window, the notices requested through Select
// among them. Must run on the window's own thread.
void PumpWindow(void* window) {
    MSG message;
    while (WinAPI_PeekMessage(&message, static_cast<HWND>(window), 0, 0, PM_REMOVE)) {
        WinAPI.TranslateMessageFunc(&message);
        WinAPI_DispatchMessage(&message);
    }
}

void PostClose(void* window) { WinAPI_PostMessage(static_cast<HWND>(window), WM_CLOSE, 0, 0); }

// Filled by position: PumpWindow and PostClose share a signature, so swapping them would still
// compile.
const NETWORK_CALLS WindowsNetworkCalls = {Receive,     Send,    Accept,     Select,   LastError,
                                           CloseSocket, Cleanup, PumpWindow, PostClose, Timer_GetMilliseconds};

}  // namespace

const NETWORK_CALLS* NetworkPlatform_GetCalls() { return &WindowsNetworkCalls; }

}  // namespace Tovix

// The network layer over real Winsock on loopback. The player never starts
// the layer, so the fixture does what a program using it would: a hidden
// window for the socket messages, a listening socket registered for accept
// events, the handle type and its listening handle.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Support/TestLog.h"
#include "TvHandle.h"
#include "TvNetwork.h"
#include "TvPlatform.h"
#include "Windows/TvWinAPI.h"

using namespace Tovix;

namespace {

const wchar_t* const NetWinClassName = L"TovixNetworkTestWindow";

LRESULT CALLBACK NetWinProcedure(HWND window, UINT message, WPARAM first, LPARAM second) {
    if (message == NETWORK_SOCKET_MESSAGE) return LRESULT(Network_OnSocketMessage(window, message, first, second));
    return DefWindowProcW(window, message, first, second);
}

// The platform's socket calls with the accepts counted: a test that connects
// and leaves again and again waits until the layer took every connection
// off the listener, not only until it holds none (which it also does when
// it accepted nothing).
int NetWinAccepts = 0;
NETWORK_SOCKET NetWinCountingAccept(NETWORK_SOCKET listener, int ipv6, NETWORK_PEER* peer) {
    ++NetWinAccepts;
    return NetworkPlatform_GetCalls()->Accept(listener, ipv6, peer);
}
const NETWORK_CALLS* NetWinCountingCalls() {
    static NETWORK_CALLS calls = [] {
        NETWORK_CALLS counting = *NetworkPlatform_GetCalls();
        counting.Accept = NetWinCountingAccept;
        return counting;
    }();
    return &calls;
}

std::string NetWinFrame(const std::string& body) {
    const uint32_t length = uint32_t(body.size());
    std::string frame(4, '\0');
    for (int i = 0; i < 4; ++i) frame[size_t(i)] = char(length >> (8 * i));
    return frame + body;
}

std::string NetWinPattern(size_t bytes, int seed) {
    std::string body(bytes, '\0');
    uint32_t state = uint32_t(seed) * 2654435761u + 1;
    for (char& c : body) {
        state = state * 1664525u + 1013904223u;
        c = char(state >> 24);
    }
    return body;
}

class NetworkWinTest : public testing::Test {
protected:
    void SetUp() override {
        WinAPI_EnsureLoaded();
        WSADATA data;
        ASSERT_EQ(WinAPI.WSAStartupFunc(MAKEWORD(2, 2), &data), 0);
        instance_ = GetModuleHandleW(nullptr);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = NetWinProcedure;
        windowClass.hInstance = instance_;
        windowClass.lpszClassName = NetWinClassName;
        ASSERT_NE(RegisterClassExW(&windowClass), 0);
        window_ = CreateWindowExW(0, NetWinClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance_, nullptr);
        ASSERT_NE(window_, nullptr);
        ASSERT_EQ(Handle_InitializeType(HANDLE_TYPE_NETWORK, sizeof(NETWORK_HANDLE), 64, nullptr,
                                        Network_DeleteRecord, nullptr, u"Network"),
                  0);
        NetworkState = NETWORK_STATE{};
        NetworkState.Calls = NetWinCountingCalls();
        NetWinAccepts = 0;
        NetworkState.Window = window_;
        NetworkState.ListenHandle = AddHandle(Listen());
        NetworkState.Initialised = 1;
    }

    void TearDown() override {
        Network_Shutdown();
        EXPECT_FALSE(IsWindow(window_));  // destroyed by the shutdown, on this thread
        UnregisterClassW(NetWinClassName, instance_);
    }

    SOCKET Listen() {
        const SOCKET listener = WinAPI.socketFunc(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        EXPECT_NE(listener, INVALID_SOCKET);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = WinAPI.inet_addrFunc("127.0.0.1");
        EXPECT_EQ(WinAPI.bindFunc(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        int bytes = sizeof address;
        EXPECT_EQ(WinAPI.getsocknameFunc(listener, reinterpret_cast<sockaddr*>(&address), &bytes), 0);
        port_ = address.sin_port;
        EXPECT_EQ(WinAPI.listenFunc(listener, SOMAXCONN), 0);
        EXPECT_EQ(WinAPI.WSAAsyncSelectFunc(listener, window_, NETWORK_SOCKET_MESSAGE, FD_ACCEPT), 0);
        return listener;
    }

    // A blocking socket connected to the listener, not yet a handle.
    SOCKET Connect() {
        const SOCKET client = WinAPI.socketFunc(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = WinAPI.inet_addrFunc("127.0.0.1");
        address.sin_port = port_;
        EXPECT_EQ(WinAPI.connectFunc(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return client;
    }

    // A protocol-mode handle around a connected socket, as a program's own
    // connect would make it.
    static HANDLE_ID AddHandle(SOCKET socket) {
        const HANDLE_ID handle = Handle_Add(HANDLE_TYPE_NETWORK, 0, HANDLE_NONE);
        NETWORK_HANDLE* net = Record(handle);
        net->Valid = 1;
        net->Connected = 1;
        net->ProtocolMode = 1;
        net->AutoDelete = 1;
        net->Socket = NETWORK_SOCKET(socket);
        return handle;
    }

    static NETWORK_HANDLE* Record(HANDLE_ID handle) {
        return reinterpret_cast<NETWORK_HANDLE*>(Handle_GetInfo(handle));
    }

    // Pumps the socket messages until the condition holds (false after 30 s).
    template <typename CONDITION>
    static bool PumpUntil(CONDITION condition) {
        const DWORD start = GetTickCount();
        while (!condition()) {
            if (GetTickCount() - start > 30000) return false;
            Network_ProcessMessages(1);
            Sleep(1);
        }
        return true;
    }

    // The newest accepted handle (the list keeps the order of adding).
    static HANDLE_ID AcceptedHandle() {
        HANDLE_ID newest = HANDLE_NONE;
        for (const HANDLE_LIST* node = HandleTables[HANDLE_TYPE_NETWORK].ListHead.Next; node->Next != nullptr;
             node = node->Next) {
            if (static_cast<NETWORK_HANDLE*>(node->Data)->Accepted) newest = node->Handle;
        }
        return newest;
    }

    // Connects a client and waits for the layer to accept it: the handle of
    // this connection, not of an earlier one still closing.
    SOCKET ConnectAccepted(HANDLE_ID* accepted) {
        const int before = NetWinAccepts;
        const SOCKET client = Connect();
        EXPECT_TRUE(PumpUntil([&] { return NetWinAccepts > before && AcceptedHandle() != HANDLE_NONE; }));
        *accepted = AcceptedHandle();
        return client;
    }

    static int Connections() { return HandleTables[HANDLE_TYPE_NETWORK].Count - 1; }  // less the listener

    static std::string TakeMessage(HANDLE_ID handle, int bytes) {
        NETWORK_HANDLE* net = Record(handle);
        std::string body(size_t(bytes), '\0');
        EXPECT_EQ(RingBuffer_Get(&net->ReceiveRing, body.data(), bytes, 0), 0);
        net->ReceivedTotal -= bytes;
        return body;
    }

    HINSTANCE instance_ = nullptr;
    HWND window_ = nullptr;
    uint16_t port_ = 0;
};

TEST_F(NetworkWinTest, TwoHandlesExchangeFramedMessagesBothWays) {
    HANDLE_ID server = HANDLE_NONE;
    const SOCKET clientSocket = ConnectAccepted(&server);
    ASSERT_NE(server, HANDLE_NONE);
    ASSERT_EQ(WinAPI.WSAAsyncSelectFunc(clientSocket, window_, NETWORK_SOCKET_MESSAGE, NETWORK_CONNECTION_EVENTS), 0);
    const HANDLE_ID client = AddHandle(clientSocket);
    EXPECT_EQ(Record(server)->Peer.IPv4[0], 127);

    int seed = 0;
    for (const size_t bytes : {size_t(1), size_t(64 * 1024), size_t(8 * 1024 * 1024)}) {
        for (const auto& [from, to] : {std::pair{client, server}, std::pair{server, client}}) {
            const std::string body = NetWinPattern(bytes, ++seed);
            ASSERT_EQ(Network_QueueMessage(from, body.data(), int(body.size())), 0);
            ASSERT_TRUE(PumpUntil([&] { return Record(to)->ReceivedTotal >= int(bytes); }))
                << bytes << " queued " << Record(from)->SendRing.DataSize << " sending " << Record(from)->SendRemaining
                << " arriving " << Record(to)->ReceiveRemaining << " error " << Record(to)->Error << "/"
                << Record(from)->Error;
            EXPECT_EQ(Record(to)->ReceivedTotal, int(bytes));
            EXPECT_TRUE(TakeMessage(to, int(bytes)) == body) << bytes;
        }
    }
    // Two messages queued back to back arrive as two.
    ASSERT_EQ(Network_QueueMessage(client, "ab", 2), 0);
    ASSERT_EQ(Network_QueueMessage(client, "cde", 3), 0);
    ASSERT_TRUE(PumpUntil([&] { return Record(server)->ReceivedTotal >= 5; }));
    EXPECT_EQ(Record(server)->ReceiveLength, 3);
    EXPECT_EQ(TakeMessage(server, 5), "abcde");
}

TEST_F(NetworkWinTest, APeerSendingABadLengthLosesItsConnection) {
    for (const int32_t length : {-1, int32_t(0x7FFFFFFF)}) {
        TestLog log("network-win-length");
        HANDLE_ID server = HANDLE_NONE;
        const SOCKET peer = ConnectAccepted(&server);
        ASSERT_NE(server, HANDLE_NONE);
        const std::string frame(reinterpret_cast<const char*>(&length), 4);
        ASSERT_EQ(WinAPI.sendFunc(peer, frame.data(), 4, 0), 4);
        // The failed handle is deleted by the next message processing.
        ASSERT_TRUE(PumpUntil([&] { return Record(server) == nullptr; })) << length;
        EXPECT_NE(log.Text().find("許容範囲"), std::string::npos) << log.Text();
        WinAPI.closesocketFunc(peer);
    }
}

TEST_F(NetworkWinTest, APeerThatClosesAfterAMessageIsReadThenMarkedClosed) {
    HANDLE_ID server = HANDLE_NONE;
    const SOCKET peer = ConnectAccepted(&server);
    ASSERT_NE(server, HANDLE_NONE);
    const std::string frame = NetWinFrame("last words");
    ASSERT_EQ(WinAPI.sendFunc(peer, frame.data(), int(frame.size()), 0), int(frame.size()));
    WinAPI.closesocketFunc(peer);
    ASSERT_TRUE(PumpUntil([&] { return Record(server) != nullptr && Record(server)->Connected == 0; }));
    EXPECT_EQ(Record(server)->ReceivedTotal, 10);
    EXPECT_EQ(TakeMessage(server, 10), "last words");
    EXPECT_EQ(RecvSocket(server), 0);  // nothing more, no failure
}

// Hostile peers on real sockets. Connecting and leaving 10,000 times never
// fills the table (64 handles here, full after 63 when closed connections
// stayed) nor the listener's queue of connections not yet accepted (4,096
// on this machine: the 4,097th connect failed when the layer was not given
// the chance to accept): each connection is accepted, its close deleted,
// and the listener still takes the next one.
TEST_F(NetworkWinTest, PeersConnectingAndLeavingTenThousandTimesNeverFillTheTable) {
    constexpr int Rounds = 10000, Batch = 32;
    for (int round = 0; round < Rounds; ++round) {
        WinAPI.closesocketFunc(Connect());
        ASSERT_FALSE(HasFailure()) << "connect " << round << " failed: " << WinAPI.WSAGetLastErrorFunc();
        if (round % Batch == Batch - 1) {
            ASSERT_TRUE(PumpUntil([&] { return NetWinAccepts == round + 1 && Connections() == 0; }))
                << round << ": accepted " << NetWinAccepts << ", held " << Connections();
        }
    }
    HANDLE_ID accepted = HANDLE_NONE;
    const SOCKET peer = ConnectAccepted(&accepted);
    EXPECT_NE(accepted, HANDLE_NONE);
    WinAPI.closesocketFunc(peer);
}

// A fast sender held at the unread limit: once the program took what was
// held, message processing reads on by itself (the socket reports nothing
// new for what waits there), and the connection goes only after its last
// message, sent before the peer left, was read and taken too.
TEST_F(NetworkWinTest, AFastSenderHeldAtTheLimitLosesNoMessage) {
    HANDLE_ID flooded = HANDLE_NONE;
    const SOCKET flooder = ConnectAccepted(&flooded);
    ASSERT_NE(flooded, HANDLE_NONE);
    constexpr int Big = 1 << 20, Last = 64 * 1024;
    std::thread sender([flooder] {
        std::string stream;
        for (int i = 0; i < NETWORK_RECEIVE_HOLD_BYTES / Big; ++i) stream += NetWinFrame(std::string(Big, 'y'));
        stream += NetWinFrame(NetWinPattern(Last, 7));
        for (size_t at = 0; at < stream.size();) {
            const int piece = WinAPI.sendFunc(flooder, stream.data() + at, int(stream.size() - at), 0);
            if (piece <= 0) break;
            at += size_t(piece);
        }
        WinAPI.closesocketFunc(flooder);
    });
    const bool held = PumpUntil([&] { return Record(flooded) == nullptr || Record(flooded)->ReceiveHeld != 0; });
    if (held && Record(flooded) != nullptr) {
        EXPECT_EQ(Record(flooded)->ReceivedTotal, NETWORK_RECEIVE_HOLD_BYTES);
        EXPECT_EQ(TakeMessage(flooded, NETWORK_RECEIVE_HOLD_BYTES), std::string(NETWORK_RECEIVE_HOLD_BYTES, 'y'));
    }
    const bool last = PumpUntil([&] {
        return Record(flooded) == nullptr || (Record(flooded)->ReceivedTotal == Last && Record(flooded)->Connected == 0);
    });
    if (!last) {
        // Reads what the sender still waits to send, so that it ends.
        PumpUntil([&] {
            if (Record(flooded) == nullptr) return true;
            if (Record(flooded)->ReceivedTotal > 0) TakeMessage(flooded, Record(flooded)->ReceivedTotal);
            RecvSocket(flooded);
            return Record(flooded) == nullptr || Record(flooded)->Connected == 0;
        });
    }
    sender.join();
    ASSERT_TRUE(held);
    ASSERT_TRUE(last) << "the rest was never read";
    ASSERT_NE(Record(flooded), nullptr) << "deleted with its last message unread";
    EXPECT_TRUE(TakeMessage(flooded, Last) == NetWinPattern(Last, 7));
    EXPECT_TRUE(PumpUntil([&] { return Record(flooded) == nullptr; }));
}

// A peer that sends part of a length word and stalls loses its connection
// after the limit; the others are served meanwhile.
TEST_F(NetworkWinTest, APeerStallingInsideALengthIsDroppedAfterTheLimit) {
    TestLog log("network-win-stall");
    HANDLE_ID stalled = HANDLE_NONE;
    const SOCKET staller = ConnectAccepted(&stalled);
    ASSERT_NE(stalled, HANDLE_NONE);
    ASSERT_EQ(WinAPI.sendFunc(staller, "\x10\x00", 2, 0), 2);
    const DWORD start = GetTickCount();
    ASSERT_TRUE(PumpUntil([&] { return Record(stalled) == nullptr; }));
    EXPECT_GE(GetTickCount() - start, DWORD(NETWORK_HEADER_TIMEOUT_MS - 1000));
    EXPECT_EQ(log.Count("データ長の受信が 10000 ミリ秒以上止まったため接続を切ります"), 1u) << log.Text();
    WinAPI.closesocketFunc(staller);
}

// Many peers at once: each connection's message arrives, none is lost to
// another's read; a length word reserves nothing by itself.
TEST_F(NetworkWinTest, AFloodOfPeersLosesNoMessageAndReservesOnlyWhatArrived) {
    std::vector<SOCKET> peers;
    for (int i = 0; i < 40; ++i) peers.push_back(Connect());
    ASSERT_TRUE(PumpUntil([&] { return Connections() == 40; })) << Connections();
    for (size_t i = 0; i < peers.size(); ++i) {
        const std::string frame = NetWinFrame("peer " + std::to_string(i));
        ASSERT_EQ(WinAPI.sendFunc(peers[i], frame.data(), int(frame.size()), 0), int(frame.size()));
    }
    int delivered = 0;
    ASSERT_TRUE(PumpUntil([&] {
        delivered = 0;
        for (const HANDLE_LIST* node = HandleTables[HANDLE_TYPE_NETWORK].ListHead.Next; node->Next != nullptr;
             node = node->Next) {
            delivered += static_cast<NETWORK_HANDLE*>(node->Data)->ReceivedTotal > 0 ? 1 : 0;
        }
        return delivered == 40;
    })) << delivered;
    for (SOCKET peer : peers) WinAPI.closesocketFunc(peer);
    ASSERT_TRUE(PumpUntil([] {
        // Closed connections go once their messages are taken.
        for (const HANDLE_LIST* node = HandleTables[HANDLE_TYPE_NETWORK].ListHead.Next; node->Next != nullptr;
             node = node->Next) {
            NETWORK_HANDLE* net = static_cast<NETWORK_HANDLE*>(node->Data);
            if (net->ReceivedTotal > 0) TakeMessage(node->Handle, net->ReceivedTotal);
        }
        return Connections() == 0;
    })) << Connections();

    // The largest length word and ten bytes: the ring holds what came.
    HANDLE_ID announced = HANDLE_NONE;
    const SOCKET announcer = ConnectAccepted(&announced);
    ASSERT_NE(announced, HANDLE_NONE);
    const std::string head = NetWinFrame(std::string(NETWORK_MESSAGE_MAX_BYTES, 'x')).substr(0, 4 + 10);
    ASSERT_EQ(WinAPI.sendFunc(announcer, head.data(), int(head.size()), 0), int(head.size()));
    ASSERT_TRUE(PumpUntil([&] {
        return Record(announced) == nullptr || Record(announced)->ReceiveRemaining == NETWORK_MESSAGE_MAX_BYTES - 10;
    }));
    ASSERT_NE(Record(announced), nullptr);
    EXPECT_LT(Record(announced)->ReceiveRing.Capacity, 1 << 20);
    WinAPI.closesocketFunc(announcer);
}

}  // namespace

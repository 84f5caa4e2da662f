// The network layer over fake sockets: framing, ring wrap on both sides,
// partial reads and writes, the peer's length check, accept and shutdown.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Support/TestLog.h"
#include "TvHandle.h"
#include "TvNetwork.h"
#include "TvRingBuffer.h"

using namespace Tovix;

namespace {

// One fake socket: the bytes waiting to be received, what was sent, and how
// many bytes one call may move (-1 from send when the budget is spent, like
// a full socket buffer).
struct NetFakeSocket {
    std::string incoming;
    std::string sent;
    int receiveChunk = 1 << 30;
    int sendBudget = 1 << 30;
    int sendChunk = 1 << 30;
    bool closed = false;
    bool peerEnded = false;  // once incoming is read, a receive finds the end
};

struct NetFakeWorld {
    std::map<NETWORK_SOCKET, NetFakeSocket> sockets;
    NETWORK_SOCKET nextAccept = NETWORK_INVALID_SOCKET;
    int selectResult = 0;
    int cleanups = 0;
    int closes = 0;
    int pumps = 0;
    int accepts = 0;
    int now = 0;  // the clock, in milliseconds
    // Socket events the next pump delivers, as the window would.
    std::vector<std::pair<NETWORK_SOCKET, int>> queued;
};
NetFakeWorld* NetWorld = nullptr;

int NetFakeReceive(NETWORK_SOCKET socket, void* buffer, int bytes, int peek) {
    NetFakeSocket& s = NetWorld->sockets[socket];
    if (s.incoming.empty()) return s.peerEnded ? 0 : -1;
    const int count = std::min({bytes, s.receiveChunk, int(s.incoming.size())});
    std::memcpy(buffer, s.incoming.data(), size_t(count));
    if (!peek) s.incoming.erase(0, size_t(count));
    return count;
}

int NetFakeSend(NETWORK_SOCKET socket, const void* buffer, int bytes) {
    NetFakeSocket& s = NetWorld->sockets[socket];
    if (s.sendBudget <= 0) return -1;
    const int count = std::min({bytes, s.sendBudget, s.sendChunk});
    s.sent.append(static_cast<const char*>(buffer), size_t(count));
    s.sendBudget -= count;
    return count;
}

NETWORK_SOCKET NetFakeAccept(NETWORK_SOCKET, int, NETWORK_PEER* peer) {
    *peer = NETWORK_PEER{{127, 0, 0, 1}, {}, 0x5000};
    ++NetWorld->accepts;
    return NetWorld->nextAccept;
}

int NetFakeSelect(void*, NETWORK_SOCKET, int) { return NetWorld->selectResult; }
int NetFakeLastError() { return 10035; }
void NetFakeClose(NETWORK_SOCKET socket) {
    NetWorld->sockets[socket].closed = true;
    ++NetWorld->closes;
}
void NetFakeCleanup() { ++NetWorld->cleanups; }
void NetFakePump(void* window) {
    ++NetWorld->pumps;
    const auto events = std::move(NetWorld->queued);
    NetWorld->queued.clear();
    for (const auto& [socket, event] : events) Network_OnSocketMessage(window, NETWORK_SOCKET_MESSAGE, socket, event);
}
void NetFakePostClose(void*) {}
int NetFakeNow() { return NetWorld->now; }

const NETWORK_CALLS NetFakeCalls = {NetFakeReceive, NetFakeSend,    NetFakeAccept, NetFakeSelect,    NetFakeLastError,
                                    NetFakeClose,   NetFakeCleanup, NetFakePump,   NetFakePostClose, NetFakeNow};

std::string NetFrame(const std::string& body) {
    const uint32_t length = uint32_t(body.size());
    std::string frame(4, '\0');
    for (int i = 0; i < 4; ++i) frame[size_t(i)] = char(length >> (8 * i));
    return frame + body;
}

int NetDummyWindow;
constexpr NETWORK_SOCKET NetListenSocket = 100;

// A running layer over the fake sockets, with a listening handle, the way a
// program that starts the layer would set it up.
class NetworkLayerTest : public testing::Test {
protected:
    void SetUp() override {
        NetWorld = &world_;
        ASSERT_EQ(Handle_InitializeType(HANDLE_TYPE_NETWORK, sizeof(NETWORK_HANDLE), TableMax(), nullptr, Network_DeleteRecord,
                                        nullptr, u"Network"),
                  0);
        NetworkState = NETWORK_STATE{};
        NetworkState.Calls = &NetFakeCalls;
        NetworkState.Window = &NetDummyWindow;
        NetworkState.Initialised = 1;
        NetworkState.ListenHandle = Handle_Add(HANDLE_TYPE_NETWORK, 0, HANDLE_NONE);
        NETWORK_HANDLE* listener = Record(NetworkState.ListenHandle);
        listener->Valid = 1;
        listener->Socket = NetListenSocket;
    }
    void TearDown() override {
        Network_Shutdown();
        NetworkState = NETWORK_STATE{};
        if (HandleTables[HANDLE_TYPE_NETWORK].Initialised) Handle_TerminateType(HANDLE_TYPE_NETWORK);
        NetWorld = nullptr;
    }
    virtual int TableMax() const { return 64; }
    static NETWORK_HANDLE* Record(HANDLE_ID handle) { return reinterpret_cast<NETWORK_HANDLE*>(Handle_GetInfo(handle)); }
    // Accepts a connection on the fake socket and gives its handle.
    HANDLE_ID Connection(NETWORK_SOCKET socket) {
        world_.nextAccept = socket;
        world_.sockets[socket];
        EXPECT_EQ(AcceptNetWork(), 1);
        for (const HANDLE_LIST* node = HandleTables[HANDLE_TYPE_NETWORK].ListHead.Next; node->Next != nullptr;
             node = node->Next) {
            if (static_cast<NETWORK_HANDLE*>(node->Data)->Socket == socket) return node->Handle;
        }
        return HANDLE_NONE;
    }
    // A close event comes after the peer ended its side (an error: the
    // connection broke, and a receive fails).
    intptr_t Event(NETWORK_SOCKET socket, int event, int error = 0) {
        if (event == NETWORK_EVENT_CLOSE && error == 0) world_.sockets[socket].peerEnded = true;
        return Network_OnSocketMessage(&NetDummyWindow, NETWORK_SOCKET_MESSAGE, socket, intptr_t(error) << 16 | event);
    }
    // Takes the complete messages' bytes out of the handle's receive ring.
    static std::string TakeReceived(HANDLE_ID handle) {
        NETWORK_HANDLE* net = Record(handle);
        std::string bytes(size_t(net->ReceivedTotal), '\0');
        EXPECT_EQ(RingBuffer_Get(&net->ReceiveRing, bytes.data(), net->ReceivedTotal, 0), 0);
        net->ReceivedTotal = 0;
        return bytes;
    }
    // After `held` connections the next one is taken off the listener,
    // closed and logged with `message`.
    void ExpectRefusedAfter(int held, const std::string& message) {
        TestLog log("network-refused");
        for (int i = 0; i < held; ++i) ASSERT_NE(Connection(NETWORK_SOCKET(200 + i)), HANDLE_NONE);
        world_.nextAccept = 500;
        const int accepts = world_.accepts;
        EXPECT_EQ(AcceptNetWork(), -1);
        EXPECT_EQ(world_.accepts, accepts + 1);
        EXPECT_TRUE(world_.sockets[500].closed);
        EXPECT_NE(log.Text().find(message), std::string::npos) << log.Text();
    }
    NetFakeWorld world_;
};

TEST(NetworkIdleTest, BeforeTheLayerStartsEveryEntryReturnsAtOnceAndLogsNothing) {
    TestLog log("network-idle");
    NetworkState = NETWORK_STATE{};
    EXPECT_EQ(Network_ProcessMessages(1), 0);
    EXPECT_EQ(Network_Shutdown(), 0);
    EXPECT_EQ(RecvSocket(Handle_Compose(HANDLE_TYPE_NETWORK, 1, 0)), -1);
    EXPECT_EQ(SendSocket(Handle_Compose(HANDLE_TYPE_NETWORK, 1, 0)), -1);
    EXPECT_EQ(AcceptNetWork(), -1);
    EXPECT_EQ(log.Text().find("ネットワーク"), std::string::npos);
}

TEST(NetworkIdleTest, EachRingPositionWrapsOnItsOwn) {
    struct Case {
        int start, end, wantStart, wantEnd;
    };
    for (const Case& c : {Case{16, 5, 0, 5}, Case{3, 16, 3, 0}, Case{16, 16, 0, 0}, Case{4, 9, 4, 9}}) {
        RING_BUFFER ring{nullptr, c.start, c.end, 0, 16};
        Network_RingBufferWrap(&ring);
        EXPECT_EQ(ring.Start, c.wantStart) << c.start << "," << c.end;
        EXPECT_EQ(ring.End, c.wantEnd) << c.start << "," << c.end;
    }
}

TEST_F(NetworkLayerTest, AcceptFillsTheNewHandleFromTheListenerAndTheSettings) {
    NetworkState.AutoDeleteOff = 1;
    const HANDLE_ID handle = Connection(7);
    const NETWORK_HANDLE* net = Record(handle);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->Valid, 1);
    EXPECT_EQ(net->Connected, 1);
    EXPECT_EQ(net->Accepted, 1);
    EXPECT_EQ(net->ProtocolMode, 1);
    EXPECT_EQ(net->AutoDelete, 0);
    EXPECT_EQ(net->Peer.IPv4[0], 127);
    EXPECT_EQ(net->Peer.Port, 0x5000);  // port 80 as the socket address holds it
}

TEST_F(NetworkLayerTest, AFailedAcceptOrRegistrationLeavesNoHandleAndClosesTheSocket) {
    TestLog log("network-accept");
    world_.nextAccept = NETWORK_INVALID_SOCKET;
    EXPECT_EQ(AcceptNetWork(), -1);
    world_.nextAccept = 9;
    world_.selectResult = -1;
    EXPECT_EQ(AcceptNetWork(), -1);
    EXPECT_EQ(HandleTables[HANDLE_TYPE_NETWORK].Count, 1);  // the listener only
    EXPECT_TRUE(world_.sockets[9].closed);
    const std::string text = log.Text();
    EXPECT_NE(text.find("ネットワークログ。acceptに失敗しました[10035]"), std::string::npos);
    EXPECT_NE(text.find("WSAAsyncSelectのエラー in AcceptNetWork"), std::string::npos);
}

TEST_F(NetworkLayerTest, SocketEventsReachTheirHandle) {
    TestLog log("network-events");
    const HANDLE_ID handle = Connection(7);
    EXPECT_EQ(Event(55, NETWORK_EVENT_READ), 0);
    EXPECT_NE(log.Text().find("通信エラー No.1"), std::string::npos);

    NETWORK_HANDLE* net = Record(handle);
    net->Connected = 0;
    EXPECT_EQ(Event(7, NETWORK_EVENT_CONNECT, 10061), 1);
    EXPECT_EQ(net->Connected, 0);
    EXPECT_EQ(Event(7, NETWORK_EVENT_CONNECT), 1);
    EXPECT_EQ(net->Connected, 1);

    net->Suspended = 1;
    world_.sockets[7].incoming = NetFrame("x");
    EXPECT_EQ(Event(7, NETWORK_EVENT_READ), 1);
    EXPECT_EQ(net->ReadPending, 1);
    EXPECT_EQ(net->ReceivedTotal, 0);
    net->Suspended = 0;
    EXPECT_EQ(Event(7, NETWORK_EVENT_READ), 1);
    EXPECT_EQ(TakeReceived(handle), "x");

    EXPECT_EQ(Event(7, NETWORK_EVENT_CLOSE), 1);
    EXPECT_EQ(net->Connected, 0);
}

// The length's bytes are taken as they come: left in the socket, they would
// be reported again at once, and again, while the peer stalls.
TEST_F(NetworkLayerTest, ALengthThatArrivesInPiecesWaitsForItsLastByte) {
    const HANDLE_ID handle = Connection(7);
    NetFakeSocket& socket = world_.sockets[7];
    const std::string frame = NetFrame("hello");
    socket.incoming = frame.substr(0, 3);
    EXPECT_EQ(RecvSocket(handle), 0);
    EXPECT_TRUE(socket.incoming.empty());
    EXPECT_EQ(Record(handle)->HeaderReceived, 3);
    socket.incoming += frame.substr(3, 3);
    EXPECT_EQ(RecvSocket(handle), 0);
    EXPECT_EQ(Record(handle)->HeaderReceived, 0);
    EXPECT_EQ(Record(handle)->ReceivedTotal, 0);
    EXPECT_EQ(Record(handle)->ReceiveRemaining, 3);
    socket.incoming += frame.substr(6);
    EXPECT_EQ(RecvSocket(handle), 0);
    EXPECT_EQ(TakeReceived(handle), "hello");
}

// A read event that arrives while a receive runs is refused as nested, so
// one receive reads on until the socket is empty.
TEST_F(NetworkLayerTest, ShortReceivesGoOnUntilTheSocketIsEmpty) {
    const HANDLE_ID handle = Connection(7);
    world_.sockets[7].incoming = NetFrame("abcdefghij") + NetFrame("kl") + NetFrame("mnop").substr(0, 6);
    world_.sockets[7].receiveChunk = 5;
    EXPECT_EQ(RecvSocket(handle), 0);
    EXPECT_EQ(TakeReceived(handle), "abcdefghijkl");
    EXPECT_EQ(Record(handle)->ReceiveRemaining, 2);
    EXPECT_TRUE(world_.sockets[7].incoming.empty());
}

TEST_F(NetworkLayerTest, ABodyAcrossTheRingsEndIsStoredInTwoPartsAndCountedOnce) {
    const HANDLE_ID handle = Connection(7);
    world_.sockets[7].incoming = NetFrame(std::string(1000, 'a'));
    ASSERT_EQ(RecvSocket(handle), 0);
    ASSERT_EQ(TakeReceived(handle), std::string(1000, 'a'));
    const RING_BUFFER& ring = Record(handle)->ReceiveRing;
    const int capacity = ring.Capacity;
    ASSERT_LT(capacity - ring.End, 1500);

    std::string body(1500, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = char('A' + i % 26);
    world_.sockets[7].incoming = NetFrame(body);
    ASSERT_EQ(RecvSocket(handle), 0);
    EXPECT_EQ(ring.Capacity, capacity);  // no growth: the message wrapped
    EXPECT_EQ(Record(handle)->ReceivedTotal, 1500);
    EXPECT_EQ(TakeReceived(handle), body);
}

TEST_F(NetworkLayerTest, APeersLengthOutsideTheLimitMarksTheHandleFailed) {
    for (const int32_t length : {-5, 0, NETWORK_MESSAGE_MAX_BYTES + 1, INT32_MAX}) {
        TestLog log("network-length");
        const HANDLE_ID handle = Connection(7);
        std::string frame(4, '\0');
        for (int i = 0; i < 4; ++i) frame[size_t(i)] = char(uint32_t(length) >> (8 * i));
        world_.sockets[7].incoming = frame + "rest";
        EXPECT_EQ(RecvSocket(handle), -1) << length;
        EXPECT_EQ(Record(handle)->Error, 1);
        EXPECT_EQ(Record(handle)->ReceiveRing.Capacity, 0);
        EXPECT_EQ(RecvSocket(handle), -1);
        EXPECT_NE(log.Text().find("このネットワークハンドルにはエラーが発生しています in RecvSocket"), std::string::npos);
        Network_ProcessMessages(1);
        EXPECT_EQ(Record(handle), nullptr);
        EXPECT_TRUE(world_.sockets[7].closed);
        world_.sockets.erase(7);
    }
}

TEST_F(NetworkLayerTest, AHeaderSentInPartFinishesBeforeTheBody) {
    const HANDLE_ID handle = Connection(7);
    NetFakeSocket& socket = world_.sockets[7];
    socket.sendBudget = 2;
    ASSERT_EQ(Network_QueueMessage(handle, "abc", 3), 0);
    EXPECT_EQ(socket.sent, NetFrame("abc").substr(0, 2));
    EXPECT_EQ(Record(handle)->HeaderRemaining, 2);
    socket.sendBudget = 100;
    EXPECT_EQ(Event(7, NETWORK_EVENT_WRITE), 1);
    EXPECT_EQ(socket.sent, NetFrame("abc"));
    EXPECT_EQ(Record(handle)->SendRing.DataSize, 0);
}

// A socket reports the next write event only after it refused a send, so
// sends that are taken short must go on until one is refused.
TEST_F(NetworkLayerTest, ShortSendsGoOnUntilTheSocketRefuses) {
    const HANDLE_ID handle = Connection(7);
    NetFakeSocket& socket = world_.sockets[7];
    socket.sendChunk = 3;
    socket.sendBudget = 4 + 7;
    ASSERT_EQ(Network_QueueMessage(handle, "abcdefghij", 10), 0);
    EXPECT_EQ(socket.sent, NetFrame("abcdefghij").substr(0, 11));
    socket.sendBudget = 100;
    EXPECT_EQ(Event(7, NETWORK_EVENT_WRITE), 1);
    EXPECT_EQ(socket.sent, NetFrame("abcdefghij"));
}

TEST_F(NetworkLayerTest, MessagesQueuedOneByOneLeaveAsOneMessageEach) {
    const HANDLE_ID handle = Connection(7);
    NetFakeSocket& socket = world_.sockets[7];
    socket.sendBudget = 0;
    ASSERT_EQ(Network_QueueMessage(handle, "ab", 2), 0);
    ASSERT_EQ(Network_QueueMessage(handle, "cde", 3), 0);
    EXPECT_EQ(Network_QueueMessage(handle, "x", 0), -1);
    EXPECT_EQ(socket.sent, "");
    socket.sendBudget = 100;
    EXPECT_EQ(SendSocket(handle), 0);
    EXPECT_EQ(socket.sent, NetFrame("ab") + NetFrame("cde"));
}

// Messages of many sizes through small receive and send pieces, taken out
// as they arrive, so both rings wrap many times.
TEST_F(NetworkLayerTest, AStreamInSmallPiecesArrivesWhole) {
    const HANDLE_ID sender = Connection(7);
    const HANDLE_ID receiver = Connection(8);
    std::mt19937 random(41);
    std::string expected, received;
    for (int round = 0; round < 300; ++round) {
        std::string body(size_t(1 + random() % 700), '\0');
        for (char& c : body) c = char(random());
        expected += body;
        world_.sockets[7].sendBudget = int(random() % 900);
        ASSERT_EQ(Network_QueueMessage(sender, body.data(), int(body.size())), 0);
        std::string& wire = world_.sockets[7].sent;
        world_.sockets[8].incoming += wire;
        wire.clear();
        world_.sockets[8].receiveChunk = 1 + int(random() % 500);
        RecvSocket(receiver);
        received += TakeReceived(receiver);
    }
    world_.sockets[7].sendBudget = 1 << 30;
    SendSocket(sender);
    world_.sockets[8].incoming += world_.sockets[7].sent;
    world_.sockets[8].receiveChunk = 1 << 30;
    RecvSocket(receiver);
    received += TakeReceived(receiver);
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
}

TEST_F(NetworkLayerTest, ShutdownClosesEveryConnectionAndClearsTheState) {
    TestLog log("network-shutdown");
    Connection(7);
    Connection(8);
    EXPECT_EQ(Network_Shutdown(), 0);
    EXPECT_EQ(world_.closes, 3);  // both connections and the listener
    EXPECT_EQ(world_.cleanups, 1);
    EXPECT_EQ(NetworkState.Initialised, 0);
    EXPECT_EQ(HandleTables[HANDLE_TYPE_NETWORK].Initialised, 0);
    EXPECT_NE(log.Text().find("ネットワークログ。ネットワーク関連の終了処理は完了しました"), std::string::npos);
    EXPECT_EQ(RecvSocket(NetworkState.ListenHandle), -1);
}

// A peer that stops inside a length word is dropped after the time limit.
TEST_F(NetworkLayerTest, AStalledLengthFailsTheConnectionAfterTheLimit) {
    TestLog log("network-stalled-length");
    const HANDLE_ID handle = Connection(7);
    world_.now = 1000;
    world_.sockets[7].incoming = std::string(2, '\x10');
    EXPECT_EQ(RecvSocket(handle), 0);
    world_.now += NETWORK_HEADER_TIMEOUT_MS - 1;
    Network_ProcessMessages(1);
    ASSERT_NE(Record(handle), nullptr);
    world_.now += 1;
    Network_ProcessMessages(1);
    EXPECT_EQ(Record(handle), nullptr);
    EXPECT_TRUE(world_.sockets[7].closed);
    EXPECT_EQ(log.Count("データ長の受信が 10000 ミリ秒以上止まったため接続を切ります"), 1u) << log.Text();
}

// A close reads what came before it; the connection goes once the program
// took its messages, so connecting and leaving again and again never fills
// the table.
TEST_F(NetworkLayerTest, AClosedConnectionIsDeletedOnceItsMessagesAreTaken) {
    const HANDLE_ID handle = Connection(7);
    world_.sockets[7].incoming = NetFrame("last words");
    EXPECT_EQ(Event(7, NETWORK_EVENT_CLOSE), 1);
    Network_ProcessMessages(1);
    ASSERT_NE(Record(handle), nullptr);
    EXPECT_EQ(TakeReceived(handle), "last words");
    Network_ProcessMessages(1);
    EXPECT_EQ(Record(handle), nullptr);
    for (int round = 0; round < 10000; ++round) {
        const NETWORK_SOCKET socket = NETWORK_SOCKET(1000 + round);
        ASSERT_NE(Connection(socket), HANDLE_NONE) << round;
        Event(socket, NETWORK_EVENT_CLOSE);
        Network_ProcessMessages(1);
        world_.sockets.erase(socket);
    }
    EXPECT_EQ(HandleTables[HANDLE_TYPE_NETWORK].Count, 1);  // the listener
}

// A read event of another connection that comes while one is read is run
// when that read ends: the socket would not report it again.
TEST_F(NetworkLayerTest, AReadOfAnotherConnectionDuringAReceiveIsNotLost) {
    std::vector<HANDLE_ID> handles;
    for (NETWORK_SOCKET socket = 7; socket < 12; ++socket) {
        handles.push_back(Connection(socket));
        world_.sockets[socket].incoming = NetFrame("from " + std::to_string(socket));
        if (socket != 7) world_.queued.push_back({socket, NETWORK_EVENT_READ});
    }
    EXPECT_EQ(RecvSocket(handles[0]), 0);
    for (NETWORK_SOCKET socket = 7; socket < 12; ++socket) {
        EXPECT_EQ(TakeReceived(handles[size_t(socket - 7)]), "from " + std::to_string(socket));
    }
}

// A peer's length word reserves nothing by itself: the ring grows with what
// arrives. A connection holding too much unread is read no further until
// the program took it and receives again.
TEST_F(NetworkLayerTest, ReceivingIsBoundedByWhatArrivedAndWhatIsUnread) {
    TestLog log("network-receive-bounds");
    const HANDLE_ID handle = Connection(7);
    NetFakeSocket& socket = world_.sockets[7];
    socket.incoming = NetFrame(std::string(NETWORK_MESSAGE_MAX_BYTES, 'x')).substr(0, 4 + 10);
    EXPECT_EQ(RecvSocket(handle), 0);
    EXPECT_LT(Record(handle)->ReceiveRing.Capacity, 1 << 20);
    EXPECT_EQ(Record(handle)->ReceiveRemaining, NETWORK_MESSAGE_MAX_BYTES - 10);
    Network_ProcessMessages(1);
    ASSERT_NE(Record(handle), nullptr);

    const HANDLE_ID flooded = Connection(8);
    const std::string message = NetFrame(std::string(1 << 20, 'y'));
    for (int i = 0; i < 20; ++i) world_.sockets[8].incoming += message;
    EXPECT_EQ(RecvSocket(flooded), 0);
    EXPECT_EQ(Record(flooded)->ReceivedTotal, NETWORK_RECEIVE_HOLD_BYTES);
    EXPECT_EQ(world_.sockets[8].incoming.size(), 4 * message.size());
    EXPECT_EQ(log.Count("未読の受信データが 16777216 byte に達したため受信を止めます in RecvSocket"), 1u);
    EXPECT_EQ(TakeReceived(flooded).size(), size_t(NETWORK_RECEIVE_HOLD_BYTES));
    EXPECT_EQ(RecvSocket(flooded), 0);
    EXPECT_EQ(Record(flooded)->ReceivedTotal, 4 << 20);
    EXPECT_TRUE(world_.sockets[8].incoming.empty());
}

// A fast sender that ends while its connection is held at the unread limit:
// its last message still waits in the socket when the close comes. The
// connection stays until that was read (message processing reads on once the
// program took what was held) and taken too.
TEST_F(NetworkLayerTest, APeerThatEndsWhileHeldIsReadToItsEndBeforeItGoes) {
    const HANDLE_ID handle = Connection(7);
    const std::string message = NetFrame(std::string(1 << 20, 'z'));
    const int messages = NETWORK_RECEIVE_HOLD_BYTES / (1 << 20) + 1;
    for (int i = 0; i < messages; ++i) world_.sockets[7].incoming += message;
    EXPECT_EQ(Event(7, NETWORK_EVENT_CLOSE), 1);
    ASSERT_EQ(Record(handle)->ReceivedTotal, NETWORK_RECEIVE_HOLD_BYTES);
    EXPECT_EQ(TakeReceived(handle).size(), size_t(NETWORK_RECEIVE_HOLD_BYTES));
    Network_ProcessMessages(1);
    ASSERT_NE(Record(handle), nullptr) << "deleted with a message unread";
    EXPECT_EQ(TakeReceived(handle), std::string(1 << 20, 'z'));
    Network_ProcessMessages(1);
    EXPECT_EQ(Record(handle), nullptr);
    // A close that reports a broken connection has nothing more to read.
    const HANDLE_ID broken = Connection(8);
    world_.sockets[8].incoming = NetFrame("cut").substr(0, 5);
    EXPECT_EQ(Event(8, NETWORK_EVENT_CLOSE, 10054), 1);
    Network_ProcessMessages(1);
    EXPECT_EQ(Record(broken), nullptr);
}

// Connections beyond the cap, or beyond the handle table, are accepted and
// closed at once, so the listener keeps reporting the next ones.
class NetworkCapTest : public NetworkLayerTest {
protected:
    int TableMax() const override { return NETWORK_CONNECTION_MAX + 8; }
};

TEST_F(NetworkCapTest, ConnectionsBeyondTheCapAreRefusedAndAcceptingGoesOn) {
    ExpectRefusedAfter(NETWORK_CONNECTION_MAX, "接続数が上限に達しているため接続を断りました");
    Event(200, NETWORK_EVENT_CLOSE);
    Network_ProcessMessages(1);
    EXPECT_NE(Connection(501), HANDLE_NONE);
}

// Peers that connect and send nothing, or stop inside a body, held every
// slot for ever and every later peer was refused. They go after the time
// limit; a peer silent between whole messages owes nothing and stays.
TEST_F(NetworkCapTest, SilentPeersAreDroppedAfterTheLimitAndTheListenerTakesNewOnes) {
    TestLog log("network-silent-peers");
    world_.now = 5000;
    std::vector<HANDLE_ID> silent;
    for (int i = 0; i < NETWORK_CONNECTION_MAX - 2; ++i) silent.push_back(Connection(NETWORK_SOCKET(200 + i)));
    const HANDLE_ID midBody = Connection(300);
    world_.sockets[300].incoming = NetFrame("cut short").substr(0, 7);
    EXPECT_EQ(RecvSocket(midBody), 0);
    const HANDLE_ID talked = Connection(301);
    world_.sockets[301].incoming = NetFrame("hello");
    EXPECT_EQ(RecvSocket(talked), 0);
    world_.nextAccept = 500;
    EXPECT_EQ(AcceptNetWork(), -1) << "the slots are full";
    world_.now += NETWORK_SILENT_PEER_TIMEOUT_MS - 1;
    Network_ProcessMessages(1);
    EXPECT_NE(Record(silent[0]), nullptr);
    EXPECT_NE(Record(midBody), nullptr);
    world_.now += 1;
    Network_ProcessMessages(1);
    for (const HANDLE_ID handle : silent) EXPECT_EQ(Record(handle), nullptr);
    EXPECT_EQ(Record(midBody), nullptr);
    EXPECT_TRUE(world_.sockets[300].closed);
    ASSERT_NE(Record(talked), nullptr);
    EXPECT_EQ(TakeReceived(talked), "hello");
    EXPECT_EQ(log.Count("接続相手から 30000 ミリ秒以上データが届かないため接続を切ります"),
              size_t(NETWORK_CONNECTION_MAX - 1))
        << log.Text();
    EXPECT_NE(Connection(501), HANDLE_NONE);
}

TEST_F(NetworkLayerTest, AFullHandleTableStillTakesTheConnectionOffTheListener) {
    ExpectRefusedAfter(TableMax() - 1, "accept 用のハンドル作成に失敗しました");
}

}  // namespace

// Constant buffers and the data of vertex and index buffer handles on the
// Direct3D 11 stand-in: every constant buffer is listed (newest first), a
// deleted one leaves no state-cache slot naming it, a loader thread's buffer
// joins the list only under the graphics lock (which the shader archives
// are unpacked under too); buffer handles keep their own copy of what they
// hold and send the changed range to the device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "Library/Main/D3D11FakeGraphics.h"
#include "TvASyncLoad.h"
#include "TvD3D11ShadersModel.h"
#include "TvGraphicsBackend.h"
#include "TvMemory.h"
#include "TvThread.h"

using namespace Tovix;

namespace {

// Follows Next from First and checks at each node that Prev names the node just left, then that
// Count equals the number of nodes walked. The result holds addresses in list order, so the tests
// compare identity and order, not contents. Call it only while no other thread can change the
// list.
std::vector<const D3D11_CONSTANT_BUFFER*> ListedBuffers() {
    std::vector<const D3D11_CONSTANT_BUFFER*> listed;
    const D3D11_CONSTANT_BUFFER* previous = nullptr;
    for (const D3D11_CONSTANT_BUFFER* r = D3D11ConstantBuffers.First; r != nullptr; r = r->Next) {
        EXPECT_EQ(r->Prev, previous) << "the list is linked both ways";
        previous = r;
        listed.push_back(r);
    }
    EXPECT_EQ(int(listed.size()), D3D11ConstantBuffers.Count);
    return listed;
}

class D3D11ConstantBufferFakeTest : public D3D11FakeGraphicsTest {
protected:
    void SetUp() override { StartD3D11(64, 48); }
};

TEST_F(D3D11ConstantBufferFakeTest, BuffersAreListedNewestFirstAndADeletedOneLeavesNoCacheSlot) {
    // Starting the device already lists D3D11_CB_COUNT buffers. They stay at the tail of every
    // list expected below, because new ones go in at the head.
    const std::vector<const D3D11_CONSTANT_BUFFER*> common = ListedBuffers();
    ASSERT_EQ(common.size(), size_t(D3D11_CB_COUNT));
    // All three sizes are multiples of 16, which Direct3D 11 demands of a constant buffer's width.
    D3D11_CONSTANT_BUFFER* a = Graphics_D3D11_ConstantBuffer_Create(96, nullptr);
    D3D11_CONSTANT_BUFFER* b = Graphics_D3D11_ConstantBuffer_Create(32, nullptr);
    D3D11_CONSTANT_BUFFER* c = Graphics_D3D11_ConstantBuffer_Create(48, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    // The memory behind Data is readable straight after creation, and all 96 bytes of it start as
    // zero.
    EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(a->Data), reinterpret_cast<uint8_t*>(a->Data) + 96),
              std::vector<uint8_t>(96, 0));
    std::vector<const D3D11_CONSTANT_BUFFER*> expected = {c, b, a};
    expected.insert(expected.end(), common.begin(), common.end());
    EXPECT_EQ(ListedBuffers(), expected);

    // b in vertex-shader slot 6 and pixel-shader slots 5 and 7, a beside it.
    D3D11_BUFFER* vs[1] = {b->Buffer};
    // This call takes the raw device buffer, while the pixel-shader call below takes the records.
    // Both end in slots of D3D11DeviceState, and the deletion has to find b in either stage.
    ASSERT_EQ(Graphics_D3D11_StateCache_BindVSConstantBuffers(6, 1, vs), 0);
    D3D11_CONSTANT_BUFFER* const ps[3] = {b, a, b};
    // Slots 5, 6 and 7 receive b, a and b. With a between the two, a deletion that stopped at the
    // first match would leave b in slot 7, and one that cleared the whole run would lose a.
    ASSERT_EQ(Graphics_D3D11_ConstantBuffer_BindPS(5, 3, ps), 0);
    EXPECT_EQ(D3D11DeviceState.PSConstants[6], a->Buffer);
    // Three buffers from slot 12 would need slots 12 to 14, but the last slot is 13, so 11 is the
    // highest start that fits three.
    EXPECT_EQ(Graphics_D3D11_ConstantBuffer_BindPS(12, 3, ps), -1) << "slots end at 14";

    // Remembers where the call log stands, so that only the calls made by the deletion are
    // compared below.
    const size_t callsBefore = Fake11.Calls.size();
    ASSERT_EQ(Graphics_D3D11_ConstantBuffer_Delete(b), 0);
    EXPECT_EQ(D3D11DeviceState.VSConstants[6], nullptr);
    EXPECT_EQ(D3D11DeviceState.PSConstants[5], nullptr);
    EXPECT_EQ(D3D11DeviceState.PSConstants[7], nullptr);
    EXPECT_EQ(D3D11DeviceState.PSConstants[6], a->Buffer);
    // The cache only: the context is not told.
    const std::vector<std::string> after(Fake11.Calls.begin() + std::ptrdiff_t(callsBefore), Fake11.Calls.end());
    EXPECT_EQ(after, std::vector<std::string>{"Release buffer"});
    // Index 1 of {c, b, a, ...} is b. The walk that follows also proves that c and a were joined
    // to each other in both directions.
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(ListedBuffers(), expected);

    // At this point a stands between c and the common buffers, and c is the head. The two
    // deletions thus cover unlinking from the middle and moving First.
    Graphics_D3D11_ConstantBuffer_Delete(a);
    Graphics_D3D11_ConstantBuffer_Delete(c);
    EXPECT_EQ(ListedBuffers(), common);
}

// A loader thread makes a constant buffer; the main thread serves its device
// call and holds the graphics lock meanwhile.
class D3D11ConstantBufferLoaderFakeTest : public D3D11ConstantBufferFakeTest {
protected:
    void SetUp() override {
        D3D11ConstantBufferFakeTest::SetUp();
        ASyncLoad_SetThreadCount(0);
        // The id handed over is that of the test's own thread, the same one that later answers the
        // loader's requests in Serve.
        ASSERT_EQ(ASyncLoad_Initialize(Thread_GetCurrentId()), 0);
        ASSERT_EQ(ASyncLoad_SetupThreads(1), 0);
    }
    void TearDown() override {
        // The loader goes down before the base fixture, in reverse of SetUp, so that no callback
        // is still running while the graphics state is taken apart.
        ASyncLoad_CloseThreads();
        ASyncLoad_Terminate();
        D3D11ConstantBufferFakeTest::TearDown();
    }
    // Written on the loader thread and read on the test's thread, hence atomic. Being static, both
    // values outlive a test, so each test resets what it uses before queuing a job.
    static std::atomic<D3D11_CONSTANT_BUFFER*> made;
    static std::atomic<int> done;
    static void MakeOnLoader(ASYNC_LOAD_DATA* data) {
        // The pointer is stored before done is set, so whoever reads done as 1 also sees the
        // finished result, even if that is null.
        made = Graphics_D3D11_ConstantBuffer_Create(64, data);
        done = 1;
    }
    // Serves requests as the frame loop does, for a while or until done.
    static void Serve(std::chrono::milliseconds span, bool untilDone) {
        const auto end = std::chrono::steady_clock::now() + span;
        // With untilDone false the whole span is used up even if the job ends early. With it true
        // the span is only an upper limit. The loader's device call waits for this loop to serve
        // it.
        while (std::chrono::steady_clock::now() < end && !(untilDone && done)) {
            ASyncLoad_ProcessMainThreadRequests();
            Thread_Sleep(1);
        }
    }
};
std::atomic<D3D11_CONSTANT_BUFFER*> D3D11ConstantBufferLoaderFakeTest::made{nullptr};
std::atomic<int> D3D11ConstantBufferLoaderFakeTest::done{0};

TEST_F(D3D11ConstantBufferLoaderFakeTest, ALoaderThreadsBufferIsMadeOnTheMainThreadAndListedUnderTheLock) {
    made = nullptr;
    done = 0;
    const int listed = D3D11ConstantBuffers.Count;
    const int created = Fake11CallCount("CreateBuffer");
    // Forgets the threads seen during the start, so that the set checked at the end holds only
    // callers from this job.
    Fake11.CallingThreads.clear();
    // Taken before the job is queued; otherwise the loader could list its buffer before the checks
    // below run.
    CriticalSection_Lock(Graphics_GetLock(), __FILE__, __LINE__);
    ASYNC_LOAD_DATA* data = ASyncLoad_AllocData(0);
    ASSERT_NE(data, nullptr);
    data->Callback = MakeOnLoader;
    ASSERT_EQ(ASyncLoad_AddData(data), 0);
    Serve(std::chrono::milliseconds(150), false);
    // The device buffer is made (the main thread served the request), but
    // the list waits for the lock.
    EXPECT_EQ(Fake11CallCount("CreateBuffer"), created + 1);
    EXPECT_EQ(D3D11ConstantBuffers.Count, listed);
    EXPECT_EQ(done.load(), 0);
    // Has to come before the second Serve, since the loader cannot set done while this thread
    // keeps the lock.
    CriticalSection_Unlock(Graphics_GetLock());
    Serve(std::chrono::seconds(10), true);
    ASSERT_EQ(done.load(), 1);
    ASSERT_NE(made.load(), nullptr);
    EXPECT_EQ(D3D11ConstantBuffers.First, made.load());
    EXPECT_EQ(D3D11ConstantBuffers.Count, listed + 1);
    // MakeOnLoader ran on the loader, yet the only thread that reached the device is this one.
    EXPECT_EQ(Fake11.CallingThreads, std::set<std::thread::id>{std::this_thread::get_id()});
    Graphics_D3D11_ConstantBuffer_Delete(made.load());
}

TEST_F(D3D11ConstantBufferLoaderFakeTest, TheThreeDAndModelCodeIsUnpackedUnderTheGraphicsLock) {
    const struct {
        const char* What;
        int (*Unpack)();
        int (*Free)();
    } archives[] = {
        {"standard 3D", Graphics_D3D11_ShaderCode_Normal3D_Unpack, Graphics_D3D11_ShaderCode_Normal3D_Free},
        {"model", Graphics_D3D11_ShaderCode_Model_Unpack, Graphics_D3D11_ShaderCode_Model_Free},
    };
    for (const auto& archive : archives) {
        // Drops the code first, so that the unpack starts without it.
        archive.Free();
        // The callback lambda captures nothing and reaches these two only because they are static.
        // The initialiser runs once, so unpack is assigned anew for each archive before its job is
        // queued.
        static int (*unpack)() = nullptr;
        static std::atomic<int> result{0};
        unpack = archive.Unpack;
        done = 0;
        CriticalSection_Lock(Graphics_GetLock(), __FILE__, __LINE__);
        ASYNC_LOAD_DATA* data = ASyncLoad_AllocData(0);
        ASSERT_NE(data, nullptr);
        data->Callback = [](ASYNC_LOAD_DATA*) {
            result = unpack();
            done = 1;
        };
        ASSERT_EQ(ASyncLoad_AddData(data), 0);
        Serve(std::chrono::milliseconds(150), false);
        EXPECT_EQ(done.load(), 0) << archive.What << ": waits for the lock";
        CriticalSection_Unlock(Graphics_GetLock());
        Serve(std::chrono::seconds(10), true);
        EXPECT_EQ(done.load(), 1) << archive.What;
        // Success is 1 here, unlike the 0 that most calls in these tests return.
        EXPECT_EQ(result.load(), 1) << archive.What;
    }
}

// ---------------------------------------------------------------------------
// Vertex and index buffer handles.

class D3D11BufferDataFakeTest : public D3D11FakeGraphicsTest {
protected:
    void SetUp() override { StartD3D11(64, 48); }
    void TearDown() override {
        for (int handle : handles_) {
            auto* record = Record(handle);
            if (record == nullptr) continue;
            // MakeBuffer allocated this copy, so the fixture frees it. Clearing the pointer keeps
            // the base teardown from meeting a freed block.
            Memory_Free(record->Data);
            record->Data = nullptr;
        }
        D3D11FakeGraphicsTest::TearDown();
    }
    // A buffer handle with its own copy and a device buffer (nothing in the
    // system creates them: the record is made here).
    int MakeBuffer(int type, uint32_t bindFlag, int elementBytes, int count) {
        const int handle = Handle_Add(type, 0, -1);
        auto* record = Record(handle);
        if (record == nullptr) return -1;
        record->ElementBytes = elementBytes;
        record->ElementCount = count;
        // Zeroed, so that bytes outside a written range have a known value to compare with.
        record->Data = Memory_AllocZeroed(size_t(elementBytes) * size_t(count), __FILE__, __LINE__);
        // Noted before the device buffer is made, so the copy is freed even when that step fails
        // and -1 is returned.
        handles_.push_back(handle);
        return Graphics_D3D11_RecreateHandleBuffer(record, bindFlag) == 0 ? handle : -1;
    }
    static GRAPHICS_BUFFER_HANDLE* Record(int handle) {
        // The cast holds only for vertex and index buffer handles. Copy and Device use the result
        // without a null check, so they need a live handle.
        return reinterpret_cast<GRAPHICS_BUFFER_HANDLE*>(Handle_GetInfo(handle));
    }
    static std::vector<uint8_t> Copy(int handle) {
        const GRAPHICS_BUFFER_HANDLE* record = Record(handle);
        const auto* bytes = static_cast<const uint8_t*>(record->Data);
        return std::vector<uint8_t>(bytes, bytes + size_t(record->ElementBytes) * size_t(record->ElementCount));
    }
    static std::vector<uint8_t> Device(int handle) {
        // BackendData begins with the pointer to the device object. The cast only suits the
        // parameter of Fake11Pixels, which here hands back the buffer's bytes.
        return Fake11Pixels(*static_cast<D3D11_TEXTURE2D**>(Record(handle)->BackendData));
    }

private:
    std::vector<int> handles_;
};

TEST_F(D3D11BufferDataFakeTest, DataGoesToTheHandlesCopyAndTheDevicesRangeOnlyWithinTheBuffer) {
    const int vertices = MakeBuffer(HANDLE_TYPE_VERTEX_BUFFER, D3D11_BIND_VERTEX_BUFFER_, 4, 4);
    const int indices = MakeBuffer(HANDLE_TYPE_INDEX_BUFFER, D3D11_BIND_INDEX_BUFFER_, 2, 6);
    ASSERT_GE(vertices, 0);
    ASSERT_GE(indices, 0);
    const uint8_t vertexData[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint16_t indexData[3] = {0x0102, 0x0304, 0x0506};
    // First element 1 and count 2 at 4 bytes each cover bytes 4 to 11 of 16, leaving an untouched
    // element on either side.
    ASSERT_EQ(Graphics_VertexBuffer_SetData(1, vertexData, 2, vertices), 0);
    // First index 3 and count 3 at 2 bytes each cover bytes 6 to 11 of 12, so a range ending
    // exactly at the buffer's end is accepted.
    ASSERT_EQ(Graphics_IndexBuffer_SetData(3, indexData, 3, indices), 0);
    const std::vector<uint8_t> vertexBytes = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0};
    // Each index is stored low byte first, so 0x0102 appears as 2, 1.
    const std::vector<uint8_t> indexBytes = {0, 0, 0, 0, 0, 0, 2, 1, 4, 3, 6, 5};
    EXPECT_EQ(Copy(vertices), vertexBytes);
    EXPECT_EQ(Device(vertices), vertexBytes);
    EXPECT_EQ(Copy(indices), indexBytes);
    EXPECT_EQ(Device(indices), indexBytes);

    // The range rows fail by their sums: 3 + 2 is 5 of 4 vertices, and 4 + 3 is 7 of 6 indices.
    // For -1 + 1 the sum is 0, so the start needs a check of its own. The two swapped handles come
    // with a valid range, which leaves the type as the only ground for refusal.
    const struct {
        int First, Count, Handle;
        bool Vertex;
        const char* What;
    } refused[] = {
        {-1, 1, vertices, true, "before the first element"},
        {3, 2, vertices, true, "past the last element"},
        {4, 3, indices, false, "past the last index"},
        {0, 1, indices, true, "an index buffer named as vertex buffer"},
        {0, 1, vertices, false, "a vertex buffer named as index buffer"},
        {0, 1, -1, true, "no handle"},
    };
    // Twelve bytes cover the largest request in the table, two vertices of 4 bytes. The value 9
    // occurs in neither expected content, so a partial write would show.
    const uint8_t other[12] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    for (const auto& r : refused) {
        const int result = r.Vertex ? Graphics_VertexBuffer_SetData(r.First, other, r.Count, r.Handle)
                                    : Graphics_IndexBuffer_SetData(r.First, other, r.Count, r.Handle);
        EXPECT_EQ(result, -1) << r.What;
    }
    // Compared in full after all the refusals: neither the handle's copy nor the device buffer may
    // have changed.
    EXPECT_EQ(Copy(vertices), vertexBytes);
    EXPECT_EQ(Device(vertices), vertexBytes);
    EXPECT_EQ(Copy(indices), indexBytes);
    EXPECT_EQ(Device(indices), indexBytes);
}

}  // namespace

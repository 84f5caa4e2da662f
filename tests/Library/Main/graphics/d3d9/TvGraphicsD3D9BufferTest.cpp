// Vertex- and index-buffer handles on the recording Direct3D 9 device: a
// range of elements reaches its place in the device buffer through the
// buffer kind's own lock, a range outside the buffer is refused, and the
// release leaves the handle without a buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Library/Main/D3D9FakeDevice3D.h"
#include "TvGraphicsD3D9State3D.h"

using namespace Tovix;

namespace {

// Checks the vertex- and index-buffer update and release calls against fake device objects. Make
// builds a handle over a new device buffer, an update copies a range of elements into it, and
// Bytes shows what landed there. The fake's call log is cleared just before the updates a test
// watches, so a lock found afterwards, or the lack of one, belongs to those updates.
struct D3D9BufferHandleFixture : ::testing::Test {
    D3D9FakeDevice fake_;
    D3D9FakeDevice3D fake3D_;

    // A handle of count elements of elementBytes over a device buffer made
    // by the given call.
    GRAPHICS_BUFFER_HANDLE Make(bool index, int elementBytes, int count) {
        GRAPHICS_BUFFER_HANDLE handle{};
        handle.BackendData = handle.BackendArea;
        handle.ElementBytes = elementBytes;
        handle.ElementCount = count;
        const D3D9_API_3D* api = D3D9Api3D_Get();
        const uint32_t bytes = uint32_t(elementBytes * count);
        if (index) {
            D3D9_INDEX_BUFFER* buffer = nullptr;
            api->CreateIndexBuffer(nullptr, bytes, 0, D9FMT_INDEX16, 0, &buffer);
            // Both kinds keep their device buffer in slot 0 of the area, which is where Bytes and
            // the release test look for it.
            handle.BackendArea[0] = buffer;
        } else {
            D3D9_VERTEX_BUFFER* buffer = nullptr;
            api->CreateVertexBuffer(nullptr, bytes, 0, 0, 0, &buffer);
            handle.BackendArea[0] = buffer;
        }
        return handle;
    }
    static const std::vector<uint8_t>& Bytes(const GRAPHICS_BUFFER_HANDLE& handle) {
        return D3D9FakeOf(handle.BackendArea[0])->Pixels;
    }
};

TEST_F(D3D9BufferHandleFixture, ARangeLandsAtItsElementsThroughItsOwnKindsLock) {
    GRAPHICS_BUFFER_HANDLE vertices = Make(false, 12, 4);
    const float corner[6] = {1, 2, 3, 4, 5, 6};
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_D3D9_VertexBuffer_Update(&vertices, 2, corner, 2), 0);
    // Element 2 of 12 bytes starts at byte 24, and two elements take 24 bytes, the size of the six
    // floats.
    EXPECT_EQ(std::memcmp(Bytes(vertices).data() + 24, corner, sizeof corner), 0);
    EXPECT_EQ(Bytes(vertices)[0], 0) << "elements before the range are left alone";
    EXPECT_TRUE(fake_.Called("Lock VertexBuffer"));
    GRAPHICS_BUFFER_HANDLE indices = Make(true, 2, 6);
    const uint16_t triangle[3] = {7, 8, 9};
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_D3D9_IndexBuffer_Update(&indices, 3, triangle, 3), 0);
    // Index 3 of 2 bytes starts at byte 6, so the three indices fill bytes 6 to 11, up to the end
    // of the buffer.
    EXPECT_EQ(std::memcmp(Bytes(indices).data() + 6, triangle, sizeof triangle), 0);
    EXPECT_TRUE(fake_.Called("Lock IndexBuffer"));
    EXPECT_FALSE(fake_.Called("Lock VertexBuffer"));
}

TEST_F(D3D9BufferHandleFixture, RangesOutsideTheBufferAreRefusedAndNothingIsWritten) {
    GRAPHICS_BUFFER_HANDLE vertices = Make(false, 8, 4);
    const uint8_t data[64] = {0xAB};
    // In order: a start before the buffer, an end at 5 of 4 elements, a negative count, and a
    // start so large that adding the count overflows a 32-bit int.
    const struct {
        int First, Count;
    } outside[] = {{-1, 1}, {3, 2}, {0, -1}, {0x7FFFFFFF, 1}};
    fake_.Calls.clear();
    for (const auto& range : outside) {
        EXPECT_EQ(Graphics_D3D9_VertexBuffer_Update(&vertices, range.First, data, range.Count), -1)
            << range.First << "+" << range.Count;
    }
    EXPECT_FALSE(fake_.Called("Lock"));
    EXPECT_EQ(Graphics_D3D9_VertexBuffer_Update(&vertices, 1, nullptr, 2), -1) << "no data for a range";
    EXPECT_EQ(Graphics_D3D9_VertexBuffer_Update(&vertices, 4, data, 0), 0) << "an empty range at the end";
}

TEST_F(D3D9BufferHandleFixture, AReleasedHandleHasNoBufferAndItsUpdatesDoNothing) {
    GRAPHICS_BUFFER_HANDLE indices = Make(true, 2, 6);
    // Taken before the release, which sets the slot to null; the fake object can still be read
    // afterwards.
    auto* object = D3D9FakeOf(indices.BackendArea[0]);
    EXPECT_EQ(Graphics_D3D9_BufferHandle_Release(&indices), 0);
    EXPECT_EQ(indices.BackendArea[0], nullptr);
    EXPECT_TRUE(object->Released);
    const uint16_t one = 1;
    fake_.Calls.clear();
    // A handle without a buffer makes the update a successful no-op, unlike a bad range, which
    // gives -1.
    EXPECT_EQ(Graphics_D3D9_IndexBuffer_Update(&indices, 0, &one, 1), 0);
    EXPECT_FALSE(fake_.Called("Lock"));
    GRAPHICS_BUFFER_HANDLE bare{};
    EXPECT_EQ(Graphics_D3D9_BufferHandle_Release(&bare), 0) << "a record without its area";
}

}  // namespace

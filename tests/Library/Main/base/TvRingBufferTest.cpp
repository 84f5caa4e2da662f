/*
 * Exercises the growing byte ring of TvRingBuffer.h through its public fields and functions. Data
 * is appended at End and taken from Start, both wrap at Capacity, and DataSize tells how many
 * bytes are held. Put plays the writer, since the tests append by hand after RingBuffer_Reserve
 * has made room. FillWrapped builds the state in which the content crosses the end of the buffer,
 * which the reading and growing tests share. The fixture initializes a ring before each test and
 * terminates it afterwards.
 */
#include "TvRingBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TvMemory.h"

using namespace Tovix;

namespace {

// Appends bytes the way the ring's writers do: reserve, copy at the end with
// wrap-around, move the end.
void Put(RING_BUFFER* ring, const std::vector<unsigned char>& bytes) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(RingBuffer_Reserve(ring, int(bytes.size())), 0);
    for (unsigned char byte : bytes) {
        // End may rest at Capacity after a write and goes back to 0 only when another byte
        // follows.
        if (ring->End == ring->Capacity) ring->End = 0;
        ring->Data[ring->End++] = byte;
    }
    // DataSize has to grow here because the next reserve works out the free room from it.
    ring->DataSize += int(bytes.size());
}

// Values wrap at 256, so the byte at index i is (first + i) modulo 256.
std::vector<unsigned char> Sequence(int first, int count) {
    std::vector<unsigned char> bytes;
    for (int i = 0; i < count; ++i) bytes.push_back((unsigned char)(first + i));
    return bytes;
}

class RingBufferTest : public ::testing::Test {
protected:
    void SetUp() override { RingBuffer_Initialize(&ring_); }
    void TearDown() override {
        RingBuffer_Terminate(&ring_);
        EXPECT_EQ(ring_.Data, nullptr);
    }
    RING_BUFFER ring_;
};

TEST_F(RingBufferTest, FirstReserveAddsAThousandBytes) {
    EXPECT_EQ(ring_.Data, nullptr);
    ASSERT_EQ(RingBuffer_Reserve(&ring_, 24), 0);
    EXPECT_EQ(ring_.Capacity, 1024);
    // The ring holds no data yet, so a request equal to the whole capacity still fits.
    EXPECT_EQ(RingBuffer_Reserve(&ring_, 1024), 0);  // fits: nothing happens
    EXPECT_EQ(ring_.Capacity, 1024);
}

TEST_F(RingBufferTest, GetTakesThePeekLeaves) {
    Put(&ring_, Sequence(1, 10));
    unsigned char out[10];
    ASSERT_EQ(RingBuffer_Get(&ring_, out, 4, 1), 0);
    // The last argument 1 peeks and leaves Start in place, so the second call sees the same four
    // bytes. 0 takes them.
    ASSERT_EQ(RingBuffer_Get(&ring_, out + 4, 4, 1), 0);
    EXPECT_EQ(std::memcmp(out, out + 4, 4), 0);
    EXPECT_EQ(out[0], 1);
    ASSERT_EQ(RingBuffer_Get(&ring_, out, 10, 0), 0);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 10), Sequence(1, 10));
    EXPECT_EQ(ring_.DataSize, 0);
    // Asking for more bytes than are held fails, for a take and a peek alike.
    EXPECT_EQ(RingBuffer_Get(&ring_, out, 1, 0), -1);
    EXPECT_EQ(RingBuffer_Get(&ring_, out, 1, 1), -1);
}

// A 1024-byte ring holding 300 bytes at its end and 600 wrapped to its start.
void FillWrapped(RING_BUFFER* ring, std::vector<unsigned char>* expected) {
    // Reserving 24 first fixes the capacity at 1024. Put alone would ask for 1000 and get 2000,
    // and nothing would wrap.
    ASSERT_EQ(RingBuffer_Reserve(ring, 24), 0);
    Put(ring, Sequence(0, 1000));
    std::vector<unsigned char> out(700);
    ASSERT_EQ(RingBuffer_Get(ring, out.data(), 700, 0), 0);
    // 300 bytes are left, so 600 more fit without growth. The first 24 fill positions 1000 to 1023
    // and the other 576 go to the start, which leaves End at 576 and Start at 700.
    Put(ring, Sequence(50, 600));
    ASSERT_EQ(ring->Capacity, 1024);
    ASSERT_LT(ring->End, ring->Start);
    expected->clear();
    for (int i = 700; i < 1000; ++i) expected->push_back((unsigned char)i);
    for (unsigned char b : Sequence(50, 600)) expected->push_back(b);
}

TEST_F(RingBufferTest, ContentWrapsAroundTheEnd) {
    std::vector<unsigned char> expected;
    FillWrapped(&ring_, &expected);
    std::vector<unsigned char> out(expected.size());
    ASSERT_EQ(RingBuffer_Get(&ring_, out.data(), int(out.size()), 1), 0);
    EXPECT_EQ(out, expected);
    // Taking in two parts crosses the end as well.
    ASSERT_EQ(RingBuffer_Get(&ring_, out.data(), 400, 0), 0);
    // The first take read the 324 bytes up to the end and 76 from the start, so these 500 are the
    // rest.
    ASSERT_EQ(RingBuffer_Get(&ring_, out.data() + 400, 500, 0), 0);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(ring_.DataSize, 0);
}

TEST_F(RingBufferTest, GrowingAWrappedRingKeepsTheOrder) {
    std::vector<unsigned char> expected;
    FillWrapped(&ring_, &expected);
    ASSERT_EQ(RingBuffer_Reserve(&ring_, 5000), 0);
    // The new capacity is one and a half times the held data plus the request plus 1000: 1350 +
    // 5000 + 1000 = 7350.
    EXPECT_EQ(ring_.Capacity, 900 * 3 / 2 + 5000 + 1000);
    // Growing also lays the two pieces out in one run from position 0.
    EXPECT_EQ(ring_.Start, 0);
    EXPECT_EQ(ring_.End, 900);
    std::vector<unsigned char> out(900);
    ASSERT_EQ(RingBuffer_Get(&ring_, out.data(), 900, 0), 0);
    EXPECT_EQ(out, expected);
}

TEST_F(RingBufferTest, ImpossibleGrowthFailsAndKeepsTheData) {
    Put(&ring_, Sequence(0, 10));
    EXPECT_EQ(RingBuffer_Reserve(&ring_, -1), -1);
    // The request is 15 below the largest int, so adding the usual reserve of 1000 would overflow.
    EXPECT_EQ(RingBuffer_Reserve(&ring_, 0x7FFFFFF0), -1);
    EXPECT_EQ(ring_.DataSize, 10);
    unsigned char out[10];
    ASSERT_EQ(RingBuffer_Get(&ring_, out, 10, 0), 0);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 10), Sequence(0, 10));
}

}  // namespace

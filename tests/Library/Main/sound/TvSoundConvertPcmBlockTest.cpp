#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "TvMemory.h"
#include "TvSound.h"

using namespace Tovix;

namespace {

// A kind-4 converter as the media graph's set-up leaves it: 16-bit stereo,
// a conversion buffer of `bufferBytes`, and the PCM block for a file.
class SoundPcmBlockTest : public ::testing::Test {
protected:
    void SetUp() override { allocations_ = Memory_GetAllocCount(); }
    void TearDown() override {
        SoundConvert_TerminatePlatformConverter(&converter_);
        buffer_.clear();
        EXPECT_EQ(Memory_GetAllocCount(), allocations_);
    }
    void Start(int64_t fileBytes, int64_t bufferBytes) {
        converter_.Kind = SOUND_CONVERT_KIND_DSHOW_MP3;
        converter_.DestFormat.BlockAlign = 4;
        buffer_.assign(size_t(bufferBytes), 0);
        converter_.Buffer = buffer_.data();
        converter_.BufferBytes = bufferBytes;
        ASSERT_EQ(SoundConvert_StartPcmBlock(&converter_, fileBytes), 0);
    }
    SOUND_CONVERT_PCM_BLOCK* Pcm() { return reinterpret_cast<SOUND_CONVERT_PCM_BLOCK*>(converter_.KindArea); }
    // Bytes whose value tells their position in the decoded sound.
    static std::vector<uint8_t> Pattern(int64_t from, int64_t bytes) {
        std::vector<uint8_t> out(static_cast<size_t>(bytes));
        for (int64_t i = 0; i < bytes; ++i) out[size_t(i)] = uint8_t((from + i) * 7 + (from + i) / 251);
        return out;
    }
    void Grab(int64_t bytes) {
        const std::vector<uint8_t> piece = Pattern(grabbed_, bytes);
        EXPECT_EQ(SoundConvert_GrabPcm(&converter_, piece.data(), bytes), 0);
        grabbed_ += bytes;
    }
    std::vector<uint8_t> Step() {
        if (SoundConvert_RunPlatform(&converter_) != 0) return {};
        return std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + converter_.ValidBytes);
    }
    SOUND_CONVERTER converter_{};
    std::vector<uint8_t> buffer_;
    int64_t grabbed_ = 0;
    int allocations_ = 0;
};

TEST_F(SoundPcmBlockTest, GrowsInMegabyteStepsUntilAPieceFits) {
    Start(1000, 4096);
    EXPECT_EQ(Pcm()->Capacity, 10000);
    Grab(6000);
    EXPECT_EQ(Pcm()->Capacity, 10000);
    Grab(6000);  // one step
    EXPECT_EQ(Pcm()->Capacity, 10000 + SOUND_PCM_BLOCK_GROWTH_BYTES);
    // A piece larger than one step: as many steps as it needs, not a write
    // past the block.
    Grab(3 * SOUND_PCM_BLOCK_GROWTH_BYTES + 5);
    EXPECT_EQ(Pcm()->Capacity, 10000 + 4 * SOUND_PCM_BLOCK_GROWTH_BYTES);
    ASSERT_EQ(Pcm()->Collected, grabbed_);
    EXPECT_EQ(0, std::memcmp(Pcm()->Block, Pattern(0, grabbed_).data(), size_t(grabbed_)));
    EXPECT_EQ(SoundConvert_GetDestSizePlatform(&converter_), grabbed_);
}

TEST_F(SoundPcmBlockTest, APieceBeyondTheLimitLosesTheBlockAndLaterPiecesAreIgnored) {
    Start(100, 4096);
    Grab(400);
    const uint8_t byte = 0;
    // The count alone decides: the block is given up before anything is copied.
    EXPECT_EQ(SoundConvert_GrabPcm(&converter_, &byte, SOUND_PCM_BLOCK_LIMIT_BYTES), 0);
    EXPECT_EQ(Pcm()->Block, nullptr);
    Grab(10);
    EXPECT_EQ(Pcm()->Block, nullptr);
    EXPECT_TRUE(Step().empty());
}

TEST_F(SoundPcmBlockTest, StepsCopyTheBufferSizeAndSeeksLandExactlyOrAtTheEnd) {
    Start(50000, 4096);
    for (int i = 0; i < 30; ++i) Grab(1152 * 4);
    EXPECT_EQ(Step(), Pattern(0, 4096));
    EXPECT_EQ(Step(), Pattern(4096, 4096));
    ASSERT_EQ(SoundConvert_SeekPlatform(&converter_, 10001), 0);
    EXPECT_EQ(converter_.DestPosition, 40004);
    EXPECT_EQ(Step(), Pattern(40004, 4096));
    // The last step gives what is left; then no more data.
    SoundConvert_SeekPlatform(&converter_, grabbed_ / 4 - 10);
    EXPECT_EQ(Step(), Pattern(grabbed_ - 40, 40));
    EXPECT_TRUE(Step().empty());
    // Past the end nothing is read (not the memory after the block).
    SoundConvert_SeekPlatform(&converter_, grabbed_);
    EXPECT_TRUE(Step().empty());
    SoundConvert_SeekPlatform(&converter_, 0);
    EXPECT_EQ(Step(), Pattern(0, 4096));
}

TEST_F(SoundPcmBlockTest, TheStartingBlockIsCapped) {
    SOUND_CONVERTER converter{};
    EXPECT_EQ(SoundConvert_StartPcmBlock(&converter, 0), -1);
    EXPECT_EQ(reinterpret_cast<SOUND_CONVERT_PCM_BLOCK*>(converter.KindArea)->Block, nullptr);
}

}  // namespace

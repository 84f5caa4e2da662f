// Helpers of the sound tests: WAVE files built in memory, a sound system on
// the memory output, and reading back what it rendered.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "TvMemory.h"
#include "TvSound.h"

namespace SoundTest {

// Appends the low 16 bits, low byte first as RIFF stores numbers. Higher bits are dropped: 0x12345
// is written as 45 23.
inline void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}
// Low byte first as well: 44100 (0xAC44) becomes 44 AC 00 00.
inline void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
// Copies exactly four characters and no terminator, so a shorter id must be filled with spaces, as
// in "fmt ".
inline void PutId(std::vector<uint8_t>& out, const char* id) { out.insert(out.end(), id, id + 4); }
inline void PutChunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body) {
    PutId(out, id);
    Put32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    // RIFF chunks start on even offsets, so an odd body gets a zero byte that the size field
    // leaves out. A 3-byte body states size 3 and takes 12 bytes with its header.
    if (body.size() & 1) out.push_back(0);
}

// Gives 18 bytes, or 16 when withExtra is false and the trailing extra-size field is left off. For
// 16-bit stereo at 44100 the block is 4 bytes and the byte rate 176400.
inline std::vector<uint8_t> FormatBody(int tag, int channels, int rate, int bits, bool withExtra = true) {
    std::vector<uint8_t> body;
    const int blockAlign = channels * bits / 8;
    Put16(body, uint32_t(tag));
    Put16(body, uint32_t(channels));
    Put32(body, uint32_t(rate));
    Put32(body, uint32_t(blockAlign * rate));
    Put16(body, uint32_t(blockAlign));
    Put16(body, uint32_t(bits));
    if (withExtra) Put16(body, 0);
    return body;
}

inline std::vector<uint8_t> SamplerBody(uint32_t loopStart, uint32_t loopEnd, size_t bytes = 60) {
    std::vector<uint8_t> body(bytes, 0);
    // The loop points fill bytes 44 to 51, so a body shorter than 52 bytes stays all zero instead
    // of being written past its end.
    if (bytes >= 52) {
        for (int i = 0; i < 4; ++i) body[44 + i] = uint8_t(loopStart >> (8 * i));
        for (int i = 0; i < 4; ++i) body[48 + i] = uint8_t(loopEnd >> (8 * i));
    }
    return body;
}

// The format record of integer or float PCM.
inline Tovix::SOUND_WAVE_FORMAT WaveFormat(int tag, int channels, int rate, int bits) {
    Tovix::SOUND_WAVE_FORMAT format{};
    format.FormatTag = uint16_t(tag);
    format.Channels = uint16_t(channels);
    format.SamplesPerSec = uint32_t(rate);
    format.BitsPerSample = uint16_t(bits);
    format.BlockAlign = uint16_t(channels * bits / 8);
    // Reads BlockAlign back, so that field must be set first.
    format.AvgBytesPerSec = format.BlockAlign * uint32_t(rate);
    return format;
}

// A RIFF WAVE file from its chunks in order.
inline std::vector<uint8_t> RiffWave(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks) {
    // The body is built first because the RIFF size counts the "WAVE" id and every chunk with
    // header and padding, but not the eight bytes of "RIFF" and the size itself.
    std::vector<uint8_t> body;
    PutId(body, "WAVE");
    for (const auto& [id, data] : chunks) PutChunk(body, id.c_str(), data);
    std::vector<uint8_t> file;
    PutId(file, "RIFF");
    Put32(file, uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// A 16-bit PCM WAVE of the given samples (interleaved).
inline std::vector<uint8_t> PcmWave16(int channels, int rate, const std::vector<int16_t>& samples) {
    std::vector<uint8_t> data;
    // The cast keeps the bit pattern of negative samples: -2 is stored as FE FF.
    for (int16_t s : samples) Put16(data, uint16_t(s));
    return RiffWave({{"fmt ", FormatBody(1, channels, rate, 16)}, {"data", data}});
}

// Frame i of a test signal that never repeats within 2^16 frames.
inline int16_t Ramp(int64_t frame, int channel) { return int16_t(uint16_t((frame * 7 + channel * 12345) & 0xFFFF)); }

// Frames run in the outer loop, so the channels come out interleaved. firstFrame starts partway
// into the signal: one channel, two frames from frame 10 gives 70 and 77.
inline std::vector<int16_t> RampSamples(int channels, int64_t frames, int64_t firstFrame = 0) {
    std::vector<int16_t> samples;
    samples.reserve(size_t(channels * frames));
    for (int64_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) samples.push_back(Ramp(firstFrame + f, c));
    }
    return samples;
}

// The default block of 441 frames is 10 ms at 44100.
inline Tovix::SOUND_MEMORY_OUTPUT_FORMAT OutputFormat(int rate = 44100, int channels = 2, int container = 16,
                                                      int valid = 16, int floatFlag = 0, int rightJustified = 0,
                                                      int blockFrames = 441) {
    return {rate, channels, container, valid, floatFlag, rightJustified, blockFrames};
}

// A sound system on the memory output for one test; checks that every
// block it allocated is given back.
class SoundSystemFixture : public ::testing::Test {
protected:
    // The format and the output are chosen before the system starts on them. A failed assertion
    // leaves only this helper, so the calling test still runs on.
    void StartSound(const Tovix::SOUND_MEMORY_OUTPUT_FORMAT& format = OutputFormat()) {
        Tovix::SoundMemoryOutput_SetFormat(&format);
        Tovix::SoundSystem_SelectOutput(&Tovix::SoundMemoryOutputTable);
        ASSERT_EQ(Tovix::SoundSystem_Initialize(), 0);
    }
    void SetUp() override { allocations_ = Tovix::Memory_GetAllocCount(); }
    void TearDown() override {
        // Runs only if the test has not already ended the system itself, and before the output is
        // deselected. The allocation count is compared last, after the shutdown has released its
        // blocks.
        if (Tovix::SoundSystemState.Initialised) Tovix::SoundSystem_Terminate();
        Tovix::SoundSystem_SelectOutput(nullptr);
        Tovix::SoundMemoryOutput_SetFormat(nullptr);
        Tovix::SoundMemoryOutput_SetRenderPerPump(0);
        EXPECT_EQ(Tovix::Memory_GetAllocCount(), allocations_);
    }
    // The 16-bit stereo samples rendered so far.
    static std::vector<int16_t> Rendered16() {
        size_t bytes = 0;
        const uint8_t* data = Tovix::SoundMemoryOutput_GetData(&bytes);
        // Two bytes make one sample, so this suits only a 16-bit container. An odd last byte would
        // be dropped.
        std::vector<int16_t> samples(bytes / 2);
        if (bytes > 0) std::memcpy(samples.data(), data, samples.size() * 2);
        return samples;
    }
    int allocations_ = 0;
};

}  // namespace SoundTest

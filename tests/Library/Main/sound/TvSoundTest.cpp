/*
 * Exercises the sound library through its public calls and checks the results as exact numbers.
 * Most tests build a small sample ramp as a wave image in memory, load it to a handle and operate
 * it. They then read back either the handle's record or the mixed output. The fixture starts the
 * sound system before each of these tests, and rendering a chosen number of frames moves playback
 * forward, so positions and samples can be predicted. The last groups call text, path and time
 * conversions that need no running system.
 */
#include "TvSound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Library/Main/SoundTestSupport.h"
#include "Support/TestPlatform.h"
#include "TvASyncLoad.h"
#include "TvHandle.h"
#include "TvMemory.h"
#include "TvThread.h"

using namespace Tovix;
using SoundTest::PcmWave16;
using SoundTest::RampSamples;

namespace {

class SoundSystemTest : public SoundTest::SoundSystemFixture {
protected:
    void SetUp() override {
        SoundSystemFixture::SetUp();
        StartSound();
    }
    // The wave image is a local that dies on return, so the handle must not depend on it
    // afterwards. Later calls, even those that turn the sound into a stream, work from what the
    // load kept.
    static HANDLE_ID LoadRamp(int channels, int rate, int64_t frames, int buffers = 1) {
        const std::vector<uint8_t> wave = PcmWave16(channels, rate, RampSamples(channels, frames));
        return SoundHandle_LoadFromMemory(wave.data(), wave.size(), buffers, -1);
    }
    // Gives direct access to the record behind a handle. Handle_GetInfo returns null once the
    // handle is deleted, so dereference the result only while the sound is alive.
    static SOUND_HANDLE* Record(HANDLE_ID handle) { return reinterpret_cast<SOUND_HANDLE*>(Handle_GetInfo(handle)); }
};

TEST_F(SoundSystemTest, StartFillsTheTablesAndTheDefaultsAndRunsOnce) {
    // The fixture has already started the system, so a second start is refused.
    EXPECT_EQ(SoundSystem_Initialize(), -1);
    EXPECT_EQ(SoundSystem_HasOutput(), 1);
    EXPECT_EQ(SoundOutputState.SelfMixInUse, 1);
    EXPECT_EQ(SoundSystemState.OutputRate, 44100);
    // The table covers a full turn in 65536 steps with an amplitude of 16384. Index 16384 is a
    // quarter turn, and index 8192 is an eighth: 16384 * 0.7071 = 11585.
    const int16_t* sine = SoundSystemState.SineTable;
    EXPECT_EQ(sine[0], 0);
    EXPECT_EQ(sine[16384], 16384);
    EXPECT_EQ(sine[8192], 11585);
    EXPECT_EQ(sine[49152], -16384);
    // The three values fit v * 257 - 32768, which reaches both ends of the 16-bit range. The
    // middle byte 128 therefore becomes 128 and not 0.
    EXPECT_EQ(SoundSystemState.Expand8[0], -32768);
    EXPECT_EQ(SoundSystemState.Expand8[128], 128);
    EXPECT_EQ(SoundSystemState.Expand8[255], 32767);
    const SOUND_LOAD_PARAMS& d = SoundSystemState.LoadDefaults;
    EXPECT_EQ(d.DataType, 0);
    EXPECT_EQ(d.OggSampleWidth, 2);
    EXPECT_FLOAT_EQ(d.PitchRate, 1.0f);
    EXPECT_FLOAT_EQ(SoundSystemState.Listener.OuterAngle, 5.7595868f);
    EXPECT_EQ(SelfMixState.LimiterRelease, 22050);
    // Loaded before the shutdown so that the play below uses a handle that was once valid, not an
    // invented number.
    const HANDLE_ID sound = LoadRamp(2, 44100, 100);
    ASSERT_GE(sound, 0);
    EXPECT_EQ(SoundSystem_Terminate(), 0);
    EXPECT_EQ(SoundSystem_HasOutput(), 0);
    EXPECT_EQ(SoundHandle_Play(sound, SOUND_PLAY_BACKGROUND, 1), -1);
    EXPECT_EQ(SoundHandle_DeleteAll(), -1);
}

TEST_F(SoundSystemTest, VolumeCurvesInBothScales) {
    const HANDLE_ID sound = LoadRamp(2, 44100, 100);
    struct Case {
        int Old, Volume, Db;
    };
    // The expected values fit 5000 * log10(volume / 255) in the normal scale and 1000 *
    // log10(volume / 255) in the old one, with the fraction dropped. For 128 that gives -1496 and
    // -299. Volumes of 0 or less, and results below the floor such as 1 in the normal scale, give
    // -10000. Values above 255 are not capped: 300 gives +352.
    for (const Case& c : {Case{0, 255, 0}, Case{0, 254, -8}, Case{0, 200, -527}, Case{0, 128, -1496},
                          Case{0, 64, -3001}, Case{0, 1, -10000}, Case{0, 0, -10000}, Case{0, -5, -10000},
                          Case{0, 300, 352}, Case{1, 128, -299}, Case{1, 1, -2406}, Case{1, 255, 0}}) {
        SoundSystem_SetOldVolumeCurve(c.Old);
        ASSERT_EQ(SoundHandle_SetVolume255(c.Volume, sound), 0);
        // The getter adds 10000 to the stored value, so -1496 reads as 8504. Looking at channels 3
        // and 7 shows that one call sets more than the first channel.
        EXPECT_EQ(SoundHandle_GetChannelVolume(3, sound), c.Db + 10000) << c.Volume << " old " << c.Old;
        EXPECT_EQ(Record(sound)->ChannelVolumeDb[7], c.Db);
    }
    // The last case leaves the old curve selected, and the setting belongs to the system rather
    // than to one sound.
    SoundSystem_SetOldVolumeCurve(0);
    struct DbCase {
        int Value, Db, Scale255;
    };
    // Here the input already has the 10000 offset, and -1 is raised to 0. The way back to the 255
    // scale is not symmetric: full volume is stored as 256 and the floor as 2, not 0.
    for (const DbCase& c : {DbCase{10000, 0, 256}, DbCase{0, -10000, 2}, DbCase{-1, -10000, 2}}) {
        ASSERT_EQ(SoundHandle_SetVolumeDb(c.Value, sound), 0);
        EXPECT_EQ(Record(sound)->ChannelVolumeDb[0], c.Db);
        EXPECT_EQ(Record(sound)->ChannelVolume255[0], c.Scale255);
    }
    // Channel 7 was readable above, so 8 is the first index out of range.
    EXPECT_EQ(SoundHandle_GetChannelVolume(8, sound), -1);
}

TEST_F(SoundSystemTest, BufferEdges) {
    // Stereo 16-bit frames take 4 bytes, which is why sizes and positions below are written as
    // frames * 4.
    SOUND_WAVE_FORMAT format{1, 2, 44100, 176400, 4, 16, 0};
    SOUND_BUFFER buffer{};
    ASSERT_EQ(SoundBuffer_Create(&buffer, 4000 * 4, &format, nullptr, 1, 0, 0), 0);
    EXPECT_EQ(SoundBuffer_Create(&buffer, 16, &format, nullptr, 1, 0, 0), -1) << "already valid";
    int value = 0;
    // Pan is limited to the range -10000 to 10000 instead of being refused.
    SoundBuffer_ChangePan(&buffer, 20000);
    SoundBuffer_ReadPan(&buffer, &value);
    EXPECT_EQ(value, 10000);
    SoundBuffer_ChangePan(&buffer, -20000);
    SoundBuffer_ReadPan(&buffer, &value);
    EXPECT_EQ(value, -10000);
    // A frequency of 0 selects the rate given in the buffer's format.
    SoundBuffer_ChangeFrequency(&buffer, 0);
    SoundBuffer_ReadFrequency(&buffer, &value);
    EXPECT_EQ(value, 44100);
    // A position must lie inside the buffer: the end itself is refused and the last of the 4000
    // frames is accepted.
    EXPECT_EQ(SoundBuffer_SeekBytes(&buffer, 4000 * 4), -1);
    EXPECT_EQ(SoundBuffer_SeekBytes(&buffer, 3999 * 4), 0);
    void *part1 = nullptr, *part2 = nullptr;
    uint32_t bytes1 = 0, bytes2 = 0;
    // The region runs past the end and comes back in two parts. Frames 3800 to 3999 make 200 in
    // the first part, and the other 800 start again at the beginning of the block.
    ASSERT_EQ(SoundBuffer_LockRegion(&buffer, 3800 * 4, 1000 * 4, &part1, &bytes1, &part2, &bytes2), 0);
    EXPECT_EQ(bytes1, 200u * 4);
    EXPECT_EQ(part2, buffer.PcmBlock->Data);
    EXPECT_EQ(bytes2, 800u * 4);
    // A lock may wrap, but it can neither start at the end nor be longer than the whole buffer.
    EXPECT_EQ(SoundBuffer_LockRegion(&buffer, 4000 * 4, 4, &part1, &bytes1, &part2, &bytes2), -1);
    EXPECT_EQ(SoundBuffer_LockRegion(&buffer, 0, 4001 * 4, &part1, &bytes1, &part2, &bytes2), -1);
    struct FactorCase {
        int Volume, Pan;
        float VolumeFactor, PanFactor;
    };
    // The factors follow 10 ^ (value / 2000): -2000 gives 0.1, and a pan of 2000 gives 1 - 0.1 =
    // 0.9, with the sign showing the side. The limits are exact: -10000 gives 0 rather than
    // 0.00001, and a full pan gives 1.
    for (const FactorCase& c : {FactorCase{-10000, 0, 0.0f, 0.0f}, FactorCase{-2000, 2000, 0.1f, 0.9f},
                                FactorCase{0, -2000, 1.0f, -0.9f}, FactorCase{0, 10000, 1.0f, 1.0f},
                                FactorCase{0, -10000, 1.0f, -1.0f}}) {
        SoundBuffer_ChangeChannelVolumes(&buffer, c.Volume);
        SoundBuffer_ChangePan(&buffer, c.Pan);
        EXPECT_FLOAT_EQ(buffer.VolumeFactor, c.VolumeFactor) << c.Volume;
        EXPECT_FLOAT_EQ(buffer.PanFactor, c.PanFactor) << c.Pan;
    }
    SOUND_BUFFER clone{};
    // The clone uses the same PCM block and adds a reference. Releasing the source first shows
    // that the block lives on until its last user is gone.
    ASSERT_EQ(SoundBuffer_CreateDefault(&clone, &buffer, 0), 0);
    EXPECT_EQ(clone.PcmBlock, buffer.PcmBlock);
    EXPECT_EQ(buffer.PcmBlock->ReferenceCount, 2u);
    SoundBuffer_Release(&buffer);
    EXPECT_EQ(clone.PcmBlock->ReferenceCount, 1u);
    EXPECT_EQ(SoundBuffer_Release(&clone), 0);
    EXPECT_EQ(SoundBuffer_Release(&clone), -1);
    // Two float channels need 8 bytes a frame, but the block size here says 4. The buffer was
    // released above, so the refusal comes from the format and not from a buffer still in use.
    SOUND_WAVE_FORMAT badFloat{3, 2, 44100, 352800, 4, 32, 0};
    EXPECT_EQ(SoundBuffer_Create(&buffer, 64, &badFloat, nullptr, 1, 0, 0), -1) << "float needs 4 bytes a channel";
}

TEST_F(SoundSystemTest, ADecodedWavePlaysThroughTheMixerSampleExact) {
    // The sound has the same rate as the output, 44100, so no resampling changes the samples and
    // the comparison can be exact.
    const HANDLE_ID sound = LoadRamp(2, 44100, 3000);
    ASSERT_GE(sound, 0);
    EXPECT_EQ(Record(sound)->StreamFlag, 0);
    EXPECT_EQ(SoundHandle_GetLengthSamples(sound, nullptr), 3000);
    EXPECT_EQ(SoundHandle_GetFrequency(sound), 44100);
    ASSERT_EQ(SoundHandle_Play(sound, SOUND_PLAY_BACKGROUND, 1), 0);
    EXPECT_EQ(SoundHandle_IsPlaying(sound), 1);
    SoundMemoryOutput_Render(1000);
    // 1000 frames of 4 bytes give 4000, and 1000 * 1000 / 44100 gives 22 whole milliseconds.
    EXPECT_EQ(SoundHandle_GetPlayPositionBytes(sound), 4000);
    EXPECT_EQ(SoundHandle_GetPlayTimeMs(sound), 1000 * 1000 / 44100);
    SoundMemoryOutput_Render(2500);
    const std::vector<int16_t> out = Rendered16();
    std::vector<int16_t> expected = RampSamples(2, 3000);
    // 3500 frames were rendered from a sound of 3000, so the last 500 must be silent.
    expected.resize(3500 * 2, 0);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(SoundHandle_IsPlaying(sound), 0);
    // The list entry is checked after a processing pass, which is where an ended sound leaves the
    // list.
    SoundHandle_ProcessPlayingList();
    EXPECT_EQ(Record(sound)->OnPlayingList, 0);
}

TEST_F(SoundSystemTest, BuffersTakeTurnsAndTheTopFlagDecides) {
    const HANDLE_ID sound = LoadRamp(1, 44100, 1000, 3);
    ASSERT_EQ(Record(sound)->BufferCount, 3);
    // The index starts at 0 and steps once for each play, wrapping at three: 1, 2, 0, 1.
    for (int play = 0; play < 4; ++play) ASSERT_EQ(SoundHandle_Play(sound, SOUND_PLAY_BACKGROUND, 1), 0);
    EXPECT_EQ(Record(sound)->CurrentBuffer, 1) << "the fourth play comes round to the second buffer";
    const HANDLE_ID single = LoadRamp(1, 44100, 1000);
    ASSERT_EQ(SoundHandle_Play(single, SOUND_PLAY_BACKGROUND, 1), 0);
    SoundMemoryOutput_Render(100);
    // With the last argument 0, play does not rewind. On a playing sound it succeeds without
    // touching the position, and after a stop it goes on from frame 100.
    EXPECT_EQ(SoundHandle_Play(single, SOUND_PLAY_BACKGROUND, 0), 0);
    EXPECT_EQ(Record(single)->Buffers[0].MixPosition, 100u) << "nothing changes while it plays";
    EXPECT_EQ(SoundHandle_Stop(single, 0), 0);
    EXPECT_EQ(SoundHandle_Play(single, SOUND_PLAY_BACKGROUND, 0), 0);
    EXPECT_EQ(Record(single)->Buffers[0].MixPosition, 100u) << "continues from the stop";
}

TEST_F(SoundSystemTest, PanFrequencyAndPositionOperations) {
    const HANDLE_ID sound = LoadRamp(2, 22050, 2000);
    EXPECT_EQ(SoundHandle_SetPan(12000, sound), 0);
    EXPECT_EQ(SoundHandle_GetPan(sound), 10000);
    EXPECT_EQ(SoundHandle_SetFrequency(30000, sound), 0);
    EXPECT_EQ(SoundHandle_GetFrequency(sound), 30000);
    // A frequency of -1 returns to the sound's own rate.
    EXPECT_EQ(SoundHandle_SetFrequency(-1, sound), 0);
    EXPECT_EQ(SoundHandle_GetFrequency(sound), 22050);
    // The pitch fields are set directly in the record. The factor applies to the rate that is
    // reported, 44100 * 1.5 = 66150, while the record keeps the requested 44100.
    Record(sound)->PitchRateFlag = 1;
    Record(sound)->RateFactor = 1.5f;
    SoundHandle_SetFrequency(44100, sound);
    EXPECT_EQ(SoundHandle_GetFrequency(sound), 66150);
    EXPECT_EQ(Record(sound)->Frequency, 44100);
    // Times use the sound's own rate, not the raised one: 50 * 22050 / 1000 = 1102 whole frames.
    EXPECT_EQ(SoundHandle_SetPlayPositionMs(50, sound), 0);
    EXPECT_EQ(SoundHandle_GetPlayPositionBytes(sound), 1102 * 4);
    EXPECT_EQ(SoundHandle_SetPlayPositionBytes(2000 * 4, sound), -1);
    EXPECT_EQ(SoundHandle_GetLengthMs(sound), 2000 * 1000 / 22050);
    EXPECT_EQ(SoundHandle_Play(12345, SOUND_PLAY_BACKGROUND, 1), -1);
}

TEST_F(SoundSystemTest, DuplicatesShareThePcm) {
    const HANDLE_ID sound = LoadRamp(2, 44100, 500);
    // The 20 requested buffers are reduced to the limit of 10.
    const HANDLE_ID copy = SoundHandle_Duplicate(sound, 20);
    ASSERT_GE(copy, 0);
    EXPECT_EQ(Record(copy)->BufferCount, 10);
    EXPECT_EQ(Record(copy)->PcmData, Record(sound)->PcmData);
    EXPECT_EQ(*Record(copy)->PcmReferenceCount, 2u);
    // Deleting the original first shows that the copy's reference alone keeps the shared samples
    // alive.
    Handle_Delete(sound);
    ASSERT_EQ(SoundHandle_Play(copy, SOUND_PLAY_BACKGROUND, 1), 0);
    SoundMemoryOutput_Render(500);
    EXPECT_EQ(Rendered16(), RampSamples(2, 500));
    const HANDLE_ID looped = LoadRamp(2, 44100, 500);
    // A loop start turns the decoded sound into a stream, which has no shared PCM to duplicate
    // from.
    ASSERT_EQ(SoundHandle_SetLoopStartPoint(100, looped), 0);
    EXPECT_EQ(SoundHandle_Duplicate(looped, 1), -1) << "a stream sound is not duplicated";
}

TEST_F(SoundSystemTest, LongDecodedSoundsBecomeStreams) {
    struct Case {
        int64_t Frames;
        int Stream;
    };
    // 8 kHz mono 8-bit: one byte a frame; the rule is on whole seconds.
    for (const Case& c : {Case{180 * 8000, 0}, Case{180 * 8000 + 7200, 0}, Case{181 * 8000, 1}}) {
        // The middle case lasts 180.9 seconds, which counts as 180 and stays decoded; 181 seconds
        // is streamed. Byte 128 is silence in unsigned 8-bit PCM.
        std::vector<uint8_t> data(size_t(c.Frames), 128);
        const std::vector<uint8_t> wave =
            SoundTest::RiffWave({{"fmt ", SoundTest::FormatBody(1, 1, 8000, 8)}, {"data", data}});
        const HANDLE_ID sound = SoundHandle_LoadFromMemory(wave.data(), wave.size(), 1, -1);
        ASSERT_GE(sound, 0);
        EXPECT_EQ(Record(sound)->StreamFlag, c.Stream) << c.Frames;
        Handle_Delete(sound);
    }
}

TEST_F(SoundSystemTest, LoopPointsMakeAStreamAndCheckTheirValues) {
    const HANDLE_ID sound = LoadRamp(1, 44100, 1000);
    // -1 means no loop start. Other negative values are refused, and so is a start equal to the
    // length of 1000 frames.
    EXPECT_EQ(SoundHandle_SetLoopStartPoint(-1, sound), 0);
    EXPECT_EQ(Record(sound)->StreamFlag, 0) << "clearing needs no stream";
    EXPECT_EQ(SoundHandle_SetLoopStartPoint(-2, sound), -1);
    EXPECT_EQ(SoundHandle_SetLoopStartPoint(1000, sound), -1);
    // The end must lie above the start, so an empty range is refused like a reversed one.
    EXPECT_EQ(SoundHandle_SetLoopRangeSamples(100, 100, sound, nullptr), -1);
    EXPECT_EQ(SoundHandle_SetLoopRangeSamples(200, 100, sound, nullptr), -1);
    // The volume is set before the range so that the check below can tell whether it survives the
    // change to a stream.
    SoundHandle_SetVolume255(128, sound);
    ASSERT_EQ(SoundHandle_SetLoopRangeSamples(100, 900, sound, nullptr), 0);
    SOUND_HANDLE* record = Record(sound);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->StreamFlag, 1);
    EXPECT_EQ(record->Sources[0].LoopStart, 100);
    EXPECT_EQ(record->Sources[0].LoopEnd, 900);
    EXPECT_EQ(record->Sources[0].LoopCount, 255);
    EXPECT_EQ(record->ChannelVolumeDb[0], -1496) << "the volume carries over";
    EXPECT_EQ(SoundHandle_GetLengthSamples(sound, nullptr), 1000);
}

TEST_F(SoundSystemTest, PlayAndWaitReturnsWhenTheSoundEnds) {
    // Playing with wait returns only when the sound ends, and here nothing else renders. The pump
    // must therefore produce output itself, and this has to be set before the play.
    SoundMemoryOutput_SetRenderPerPump(1);
    const HANDLE_ID sound = LoadRamp(2, 44100, 2000);
    ASSERT_EQ(SoundHandle_Play(sound, SOUND_PLAY_WAIT, 1), 0);
    EXPECT_EQ(SoundHandle_IsPlaying(sound), 0);
    const std::vector<int16_t> out = Rendered16();
    ASSERT_GE(out.size(), 4000u);
    // The pump may render beyond the end of the sound, so only the first 2000 stereo frames are
    // compared.
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 4000), RampSamples(2, 2000));
}

TEST_F(SoundSystemTest, DeactivationPausesAndActivationResumes) {
    const HANDLE_ID playing = LoadRamp(2, 44100, 5000);
    const HANDLE_ID stopped = LoadRamp(2, 44100, 5000);
    SoundHandle_Play(playing, SOUND_PLAY_LOOP, 1);
    SoundHandle_Play(stopped, SOUND_PLAY_BACKGROUND, 1);
    // This sound is stopped before the pause, so the resume must leave it stopped.
    SoundHandle_Stop(stopped, 0);
    SoundMemoryOutput_Render(10);
    ASSERT_EQ(SoundHandle_PauseAllForDeactivate(1), 0);
    EXPECT_EQ(Record(playing)->Buffers[0].Playing, 0);
    EXPECT_EQ(SoundHandle_IsPlaying(playing), 1) << "paused counts as playing";
    // The pass must not drop a paused sound from the list, although its buffer is not playing.
    SoundHandle_ProcessPlayingList();
    EXPECT_EQ(Record(playing)->OnPlayingList, 1);
    SoundMemoryOutput_Render(10);
    // The ten frames rendered during the pause did not move the position.
    EXPECT_EQ(Record(playing)->Buffers[0].MixPosition, 10u);
    ASSERT_EQ(SoundHandle_PauseAllForDeactivate(0), 0);
    EXPECT_EQ(Record(playing)->Buffers[0].Playing, 1);
    EXPECT_EQ(Record(playing)->Buffers[0].LoopFlag, 1);
    EXPECT_EQ(Record(stopped)->Buffers[0].Playing, 0);
    // A sound stopped while paused is not resumed.
    SoundHandle_PauseAllForDeactivate(1);
    // The stop must also cancel the pending resume, because the buffer itself was already halted
    // by the pause.
    SoundHandle_Stop(playing, 0);
    SoundHandle_PauseAllForDeactivate(0);
    EXPECT_EQ(Record(playing)->Buffers[0].Playing, 0);
}

TEST_F(SoundSystemTest, KeptHandlesSurviveDeleteAll) {
    const std::vector<uint8_t> wave = PcmWave16(1, 44100, RampSamples(1, 10));
    SOUND_LOAD_PARAMS params{};
    SoundLoadParams_InitFromDefaults(&params);
    // The flag is set for this one load; the plain sound below is loaded without these parameters.
    params.KeepFlag = 1;
    const HANDLE_ID kept = SoundHandle_LoadFromMemoryWithParams(&params, 1, -1, wave.data(), wave.size(), 1, -1, 0, nullptr);
    const HANDLE_ID plain = SoundHandle_LoadFromMemory(wave.data(), wave.size(), 1, -1);
    EXPECT_EQ(SoundHandle_DeleteAll(), 0);
    EXPECT_NE(Handle_GetInfo(kept), nullptr);
    EXPECT_EQ(Handle_GetInfo(plain), nullptr);
}

TEST_F(SoundSystemTest, LoadSettingsDataTypes) {
    struct Case {
        int Type, Result, Stored;
    };
    // Type 1 is accepted but stored as 0. The refused values 4 and -1 leave the earlier 3 in
    // place, so the order of the cases matters.
    for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 0}, Case{2, 0, 2}, Case{3, 0, 3}, Case{4, -1, 3}, Case{-1, -1, 3}}) {
        EXPECT_EQ(SoundLoad_SetDataType(c.Type), c.Result) << c.Type;
        EXPECT_EQ(SoundSystemState.LoadDefaults.DataType, c.Stored) << c.Type;
    }
    // Back to 0, so that the 2 found below can only come from the loop setting.
    SoundLoad_SetDataType(0);
    SOUND_LOAD_PARAMS params{};
    SoundSystemState.LoadDefaults.LoopStartMs = 10;
    SoundLoadParams_InitFromDefaults(&params);
    EXPECT_EQ(params.DataType, 2) << "a loop pair asks for a stream";
    SoundSystemState.LoadDefaults.LoopStartMs = 0;
}

TEST_F(SoundSystemTest, FilesLoadWithTheirLoopText) {
    const auto folder = TestPlatform_MakeTempDirectory("sound_loop_text");
    const std::vector<uint8_t> wave = PcmWave16(1, 8000, RampSamples(1, 4000));
    std::ofstream((folder / "bgm.wav").string(), std::ios::binary).write(reinterpret_cast<const char*>(wave.data()),
                                                                          std::streamsize(wave.size()));
    // The text lies beside bgm.wav under the same base name. Start 1000 plus length 2000 gives the
    // end 3000. The second sound has no such text and stays decoded with the same parameters.
    std::ofstream((folder / "bgm_loop.txt").string()) << "LOOPSTART=1000\nLOOPLENGTH=2000";
    std::ofstream((folder / "se.wav").string(), std::ios::binary).write(reinterpret_cast<const char*>(wave.data()),
                                                                         std::streamsize(wave.size()));
    SOUND_LOAD_PARAMS params{};
    SoundLoadParams_InitFromDefaults(&params);
    const std::u16string bgm = (folder / "bgm.wav").u16string();
    const HANDLE_ID music = SoundHandle_LoadFile(&params, bgm.c_str(), 1, -1, 0, nullptr);
    ASSERT_GE(music, 0);
    EXPECT_EQ(Record(music)->StreamFlag, 1);
    EXPECT_EQ(Record(music)->Sources[0].LoopStart, 1000);
    EXPECT_EQ(Record(music)->Sources[0].LoopEnd, 3000);
    const std::u16string se = (folder / "se.wav").u16string();
    const HANDLE_ID effect = SoundHandle_LoadFile(&params, se.c_str(), 1, -1, 0, nullptr);
    EXPECT_EQ(Record(effect)->StreamFlag, 0);
    const std::u16string upper = (folder / "se.WAV").u16string();
    // Renaming makes the upper-case extension real on file systems that distinguish case.
    std::filesystem::rename(folder / "se.wav", folder / "se.WAV");
    const HANDLE_ID streamed = SoundHandle_LoadStreamed(upper.c_str());
    ASSERT_GE(streamed, 0);
    EXPECT_EQ(Record(streamed)->Sources[0].DataType, SOUND_DATA_TYPE_FILE);
    EXPECT_EQ(SoundSystemState.LoadDefaults.DataType, 0) << "the global data type is untouched";
    const std::u16string missing = (folder / "none.wav").u16string();
    EXPECT_EQ(SoundHandle_LoadFile(&params, missing.c_str(), 1, -1, 0, nullptr), -1);
}

TEST_F(SoundSystemTest, AnAsynchronousLoadIsFinishedByTheNextCall) {
    // The loader is started here because the fixture does not do it, and it is closed again at the
    // end of the test.
    ASSERT_EQ(ASyncLoad_Initialize(Thread_GetCurrentId()), 0);
    ASSERT_EQ(ASyncLoad_SetupThreads(2), 0);
    const std::vector<uint8_t> wave = PcmWave16(2, 44100, RampSamples(2, 700));
    SOUND_LOAD_PARAMS params{};
    SoundLoadParams_InitFromDefaults(&params);
    const HANDLE_ID sound =
        SoundHandle_LoadFromMemoryWithParams(&params, 1, -1, wave.data(), wave.size(), 1, -1, 1, nullptr);
    ASSERT_GE(sound, 0);
    // The load was requested asynchronously, so this query has to complete it before the length is
    // known.
    EXPECT_EQ(SoundHandle_GetLengthSamples(sound, nullptr), 700);
    // Forty zero bytes hold no wave header. The handle is still returned, and the failure shows at
    // the next call, which also removes the handle.
    const std::vector<uint8_t> broken(40, 0);
    const HANDLE_ID failed =
        SoundHandle_LoadFromMemoryWithParams(&params, 1, -1, broken.data(), broken.size(), 1, -1, 1, nullptr);
    ASSERT_GE(failed, 0);
    EXPECT_EQ(SoundHandle_Play(failed, SOUND_PLAY_BACKGROUND, 1), -1);
    EXPECT_EQ(Handle_GetInfo(failed), nullptr);
    Handle_DeleteAllOfType(HANDLE_TYPE_SOUND, nullptr);
    ASyncLoad_CloseThreads();
    ASyncLoad_Terminate();
}

// ---- Loop text and conversions (no sound system needed) ----------------------

TEST(SoundLoopText, VariantsOfTheText) {
    struct Case {
        const char* Name;
        std::string Bytes;
        int Result;
        int64_t Start, End;
    };
    // On a little-endian machine these units have the byte order of UTF-16LE, mark included. The
    // explicit size keeps the zero bytes that would end a C string.
    const std::u16string wide = u"\xFEFFLOOPSTART=10 LOOPEND=99";
    const std::string utf16le(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    // The start must come first and be followed by an end or a length. A length is added to the
    // start: 44100 + 88200 = 132300. Signs are skipped, so -100 reads as 100. Ends above
    // 2147483647 are refused, whether written directly or reached by a sum such as 2200000000.
    const Case cases[] = {
        {"start and length", "LOOPSTART=44100\nLOOPLENGTH=88200", 0, 44100, 132300},
        {"start and end", "LOOPSTART=44100\r\nLOOPEND=88200\r\n", 0, 44100, 88200},
        {"start alone", "LOOPSTART=44100", -1, 0, 0},
        {"start ends the text", "LOOPSTART=44100", -1, 0, 0},
        {"comment first", "Loop points\nLOOPSTART=1\nLOOPEND=2", -1, 0, 0},
        {"start not below end", "LOOPSTART=500\nLOOPEND=500", -1, 0, 0},
        {"spaces and signs skipped", "LOOPSTART = -100 LOOPEND ==+200", 0, 100, 200},
        {"UTF-8 prefix", "\xEF\xBB\xBFLOOPSTART=5 LOOPEND=6", 0, 5, 6},
        {"UTF-16LE", utf16le, 0, 10, 99},
        {"digits over 31 bits", "LOOPSTART=1 LOOPEND=2147483648", -1, 0, 0},
        {"start + length over 31 bits", "LOOPSTART=2000000000 LOOPLENGTH=200000000", -1, 0, 0},
        {"largest end", "LOOPSTART=1 LOOPEND=2147483647", 0, 1, 2147483647},
        {"other word", "LOOPSTART=1 LOOPBACK=2", -1, 0, 0},
        {"too short", "LO", -1, 0, 0},
    };
    for (const Case& c : cases) {
        int64_t start = 0, end = 0;
        EXPECT_EQ(SoundFile_ParseLoopText(c.Bytes.data(), c.Bytes.size(), &start, &end), c.Result) << c.Name;
        // The outputs are compared only on success; their content after a failure is not part of
        // the check.
        if (c.Result == 0) {
            EXPECT_EQ(start, c.Start) << c.Name;
            EXPECT_EQ(end, c.End) << c.Name;
        }
    }
}

TEST(SoundLoopText, PathBesideTheSoundFile) {
    struct Case {
        const char16_t* Path;
        const char16_t* Expected;
    };
    // Only the last extension is replaced, and a dot counts only after the last slash or
    // backslash. The dot in a/b.c/bgm belongs to a folder, so the name is simply extended.
    for (const Case& c : {Case{u"bgm.ogg", u"bgm_loop.txt"}, Case{u"a/b.c/bgm", u"a/b.c/bgm_loop.txt"},
                          Case{u"a.b\\c", u"a.b\\c_loop.txt"}, Case{u"x.y.wav", u"x.y_loop.txt"}}) {
        char16_t out[64];
        SoundFile_MakeLoopTextPath(c.Path, out, sizeof out);
        EXPECT_EQ(std::u16string(out), std::u16string(c.Expected));
    }
    // The size is passed in bytes. Six units leave room for five characters and the terminator, so
    // the path is cut.
    char16_t small[6];
    SoundFile_MakeLoopTextPath(u"bgm.ogg", small, sizeof small);
    EXPECT_EQ(std::u16string(small), u"bgm_l");
}

TEST(SoundConversions, MillisecondsAndSamples) {
    EXPECT_EQ(Sound_MsToSamples(44100, 1000), 44100);
    // Fractions are dropped: 44.1 becomes 44 and 999.98 becomes 999.
    EXPECT_EQ(Sound_MsToSamples(44100, 1), 44);
    EXPECT_EQ(Sound_SamplesToMs(44100, 44099), 999);
    // A rate of 0 gives -1 instead of a division by zero.
    EXPECT_EQ(Sound_MsToSamples(0, 5), -1);
    EXPECT_EQ(Sound_SamplesToMs(0, 5), -1);
    // The plain product 192000 * 2^50 does not fit in 64 bits although the result does, so the
    // conversion cannot simply multiply first in int64_t.
    EXPECT_EQ(Sound_MsToSamples(192000, int64_t(1) << 50), INT64_C(216172782113783808));
    EXPECT_EQ(Sound_SamplesToMs(48000, (int64_t(1) << 52) + 7), INT64_C(93824992236885));
}

}  // namespace

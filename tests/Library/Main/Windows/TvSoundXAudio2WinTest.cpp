/*
 * Exercises the XAudio2 half of the sound output in two ways. One fixture puts a recording fake
 * voice under a hand-made buffer, so the pass and buffer-end callbacks and the shared SoundBuffer_
 * calls can be checked without a sound device. The other mostly runs the real system start with
 * substituted load and create entries, then reads the choice between XAudio2 and DirectSound from
 * the log text and the output state. Both change global sound state, so the first saves and
 * restores it and the second resets it after each test. The two tests that play real sounds skip
 * when no device opens.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Library/Main/SoundTestSupport.h"
#include "Support/TestLog.h"
#include "TvThread.h"
#include "TvMemory.h"
#include "TvSound.h"
#include "Windows/TvSoundWinInterfaces.h"

using namespace Tovix;

namespace {

// A source voice that records what the buffer half asks of it.
struct XAudio2FakeVoice final : D_IXAudio2SourceVoice {
    // One submitted buffer, reduced to the values the tests compare. Data is a bare pointer into
    // the PCM block, so it may only be read while that block lives.
    struct Piece {
        const BYTE* Data;
        UINT32 Bytes;
        void* Context;
    };
    std::vector<Piece> Pieces;
    int Starts = 0;
    int Stops = 0;
    int Flushes = 0;
    // Starts at 0, a ratio no check expects, so a frequency call that never reaches the voice
    // cannot pass.
    float Ratio = 0.0f;
    std::vector<float> Volumes;

    // The members that record nothing only satisfy the interface: those with a result report
    // success, and the getters leave their output arguments as they were.
    void STDMETHODCALLTYPE GetVoiceDetails(D_XAUDIO2_VOICE_DETAILS*) override {}
    HRESULT STDMETHODCALLTYPE SetOutputVoices(const D_XAUDIO2_VOICE_SENDS*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetEffectChain(const D_XAUDIO2_EFFECT_CHAIN*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableEffect(UINT32, UINT32) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DisableEffect(UINT32, UINT32) override { return S_OK; }
    void STDMETHODCALLTYPE GetEffectState(UINT32, BOOL*) override {}
    HRESULT STDMETHODCALLTYPE SetEffectParameters(UINT32, const void*, UINT32, UINT32) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetEffectParameters(UINT32, void*, UINT32) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetFilterParameters(const D_XAUDIO2_FILTER_PARAMETERS*, UINT32) override { return S_OK; }
    void STDMETHODCALLTYPE GetFilterParameters(D_XAUDIO2_FILTER_PARAMETERS*) override {}
    HRESULT STDMETHODCALLTYPE SetOutputFilterParameters(D_IXAudio2Voice*, const D_XAUDIO2_FILTER_PARAMETERS*,
                                                        UINT32) override {
        return S_OK;
    }
    void STDMETHODCALLTYPE GetOutputFilterParameters(D_IXAudio2Voice*, D_XAUDIO2_FILTER_PARAMETERS*) override {}
    HRESULT STDMETHODCALLTYPE SetVolume(float, UINT32) override { return S_OK; }
    void STDMETHODCALLTYPE GetVolume(float*) override {}
    // Keeps only the latest set of levels; its size shows how many channels the caller believes
    // the voice has.
    HRESULT STDMETHODCALLTYPE SetChannelVolumes(UINT32 channels, const float* volumes, UINT32) override {
        Volumes.assign(volumes, volumes + channels);
        return S_OK;
    }
    void STDMETHODCALLTYPE GetChannelVolumes(UINT32, float*) override {}
    HRESULT STDMETHODCALLTYPE SetOutputMatrix(D_IXAudio2Voice*, UINT32, UINT32, const float*, UINT32) override {
        return S_OK;
    }
    void STDMETHODCALLTYPE GetOutputMatrix(D_IXAudio2Voice*, UINT32, UINT32, float*) override {}
    void STDMETHODCALLTYPE DestroyVoice() override {}
    HRESULT STDMETHODCALLTYPE Start(UINT32, UINT32) override {
        ++Starts;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop(UINT32, UINT32) override {
        ++Stops;
        return S_OK;
    }
    // Copies the three values out of the descriptor, so the record does not depend on the
    // descriptor outliving the call. Nothing is played or completed here: a test reports the end
    // itself through OnBufferEnd.
    HRESULT STDMETHODCALLTYPE SubmitSourceBuffer(const D_XAUDIO2_BUFFER* buffer, const D_XAUDIO2_BUFFER_WMA*) override {
        Pieces.push_back({buffer->pAudioData, buffer->AudioBytes, buffer->pContext});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FlushSourceBuffers() override {
        ++Flushes;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Discontinuity() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ExitLoop(UINT32) override { return S_OK; }
    void STDMETHODCALLTYPE GetState(D_XAUDIO2_VOICE_STATE*, UINT32) override {}
    HRESULT STDMETHODCALLTYPE SetFrequencyRatio(float ratio, UINT32) override {
        Ratio = ratio;
        return S_OK;
    }
    void STDMETHODCALLTYPE GetFrequencyRatio(float*) override {}
    HRESULT STDMETHODCALLTYPE SetSourceSampleRate(UINT32) override { return S_OK; }
};

class SoundXAudio2CallbackTest : public ::testing::Test {
protected:
    // Installs the XAudio2 buffer table in the global output state, which is how the shared
    // SoundBuffer_ calls come to act on the fake voice. The state found here is put back in
    // TearDown, so later suites see no trace of it.
    void SetUp() override {
        Saved = SoundOutputState;
        SoundOutputState.SelfMixInUse = 0;
        SoundOutputState.BufferPlatform = SoundXAudio2_BufferTable();
    }
    void TearDown() override {
        SoundBuffer_DropPcmBlock(Buffer.PcmBlock);
        SoundOutputState = Saved;
    }
    // A buffer on the fake voice as the XAudio2 output makes it (a mono
    // buffer plays from its stereo copy).
    void MakeBuffer(uint32_t frames, int channels, int bits, int loop = 0) {
        // The block of an earlier call has to go first, because clearing the record below loses
        // the only pointer the fixture keeps to it.
        SoundBuffer_DropPcmBlock(Buffer.PcmBlock);
        Buffer = SOUND_BUFFER{};
        Buffer.Valid = 1;
        Buffer.Format.FormatTag = SOUND_FORMAT_TAG_PCM;
        Buffer.Format.Channels = uint16_t(channels);
        Buffer.Format.SamplesPerSec = 44100;
        Buffer.Format.BitsPerSample = uint16_t(bits);
        // Bytes of one frame over all channels: 2 channels of 16 bits give 4, and mono 24 bits
        // gives 3.
        Buffer.Format.BlockAlign = uint16_t(channels * bits / 8);
        Buffer.Format.AvgBytesPerSec = Buffer.Format.BlockAlign * 44100u;
        Buffer.FrameCount = frames;
        Buffer.LoopFlag = loop;
        // The size is that of the data as the caller sees it; the second argument is set for mono
        // only, where a stereo copy is needed as well.
        Buffer.PcmBlock = SoundBuffer_AllocPcmBlock(frames * Buffer.Format.BlockAlign, channels == 1);
        // The voice side counts 2 channels for mono while the format keeps 1, so sizes handed to
        // the voice are twice the mono sizes.
        Buffer.PlatformChannelCount = channels == 1 ? 2 : channels;
        Buffer.PlatformObject = &Voice;
        // Assigning a fresh object clears the records but keeps the address, so the pointer stored
        // in PlatformObject stays good.
        Voice = XAudio2FakeVoice{};
    }
    SOUND_OUTPUT_STATE Saved{};
    SOUND_BUFFER Buffer{};
    XAudio2FakeVoice Voice;
};

// Drives one processing pass per case and compares the submitted pieces with a table. At 4 bytes a
// frame and 44100 Hz, 1/60 s is 735 frames or 2940 bytes. A request of 6000 bytes takes three such
// pieces, since two give only 5880, and the cursor ends at 3 * 735 = 2205.
TEST_F(SoundXAudio2CallbackTest, PassesSubmitPiecesOfTheBlockAndStopOrWrapAtTheEnd) {
    struct Case {
        // Start and Cursor count frames, while Required and Bytes count bytes.
        uint32_t Start;
        int Loop;
        UINT32 Required;
        std::vector<UINT32> Bytes;
        uint32_t Cursor;
        int Stops;
    };
    constexpr uint32_t frames = 5000;
    const Case cases[] = {
        {0, 0, 3, {}, 0, 0},                           // below one frame: nothing, and no empty piece
        {0, 0, 1000, {1000}, 250, 0},                  // one piece trimmed to whole frames
        {0, 0, 6000, {2940, 2940, 2940}, 2205, 0},      // several of 1/60 s
        {frames - 10, 0, 2940, {40}, frames, 1},        // the end: the buffer stops itself
        {frames - 10, 1, 2940, {40, 2940}, 735, 0},     // a loop wraps within the pass
    };
    for (const Case& c : cases) {
        MakeBuffer(frames, 2, 16, c.Loop);
        // Set by hand because the case goes straight to the callback without SoundBuffer_Start;
        // the pass clears it again when a buffer without a loop reaches its end.
        Buffer.Playing = 1;
        SoundVoice_SetPositions(&Buffer, c.Start);
        SOUNDBUFFER_CALLBACK callback(&Buffer);
        // Taken after MakeBuffer, so the block's own allocation is not counted against the pass.
        const int allocations = Memory_GetAllocCount();
        callback.OnVoiceProcessingPassStart(c.Required);
        EXPECT_EQ(Memory_GetAllocCount(), allocations);
        ASSERT_EQ(Voice.Pieces.size(), c.Bytes.size()) << c.Start << " " << c.Required;
        uint32_t frame = c.Start;
        for (size_t i = 0; i < c.Bytes.size(); ++i) {
            // Follows the wrap of a loop: from frame 4990 the first piece of 40 bytes moves on 10
            // frames to 5000, so the second piece must start at the beginning of the block.
            if (frame >= frames) frame = 0;
            EXPECT_EQ(Voice.Pieces[i].Bytes, c.Bytes[i]);
            EXPECT_EQ(Voice.Pieces[i].Data, Buffer.PcmBlock->Data + size_t(frame) * 4) << "no copy: the block itself";
            EXPECT_EQ(Voice.Pieces[i].Context, &Buffer);
            frame += c.Bytes[i] / 4;
        }
        EXPECT_EQ(Voice.Stops, c.Stops);
        EXPECT_EQ(Buffer.Playing, c.Stops ? 0 : 1);
        // Each finished piece moves the play position the cursor query reads.
        callback.OnBufferEnd(&Buffer);
        uint32_t play = 0;
        uint32_t write = 0;
        // The cursor is read in bytes, so the frame count of the table is multiplied by 4. One
        // OnBufferEnd is enough even after three pieces: the position then stands where the
        // submitted data ends.
        ASSERT_EQ(SoundBuffer_ReadCursor(&Buffer, &play, &write), 0);
        EXPECT_EQ(play, c.Cursor * 4);
        EXPECT_EQ(write, c.Cursor * 4);
    }
}

// Writes a mono block through lock and unlock, lets one pass submit it, and checks that each
// sample appears twice in a row in what the voice got. In 24 bits, mono bytes 3 to 5 of frame 1
// must show up at stereo bytes 6 to 8 and again at 9 to 11.
TEST_F(SoundXAudio2CallbackTest, MonoPlaysAsEqualStereoAtEveryWidth) {
    for (int bits : {8, 16, 24, 32}) {
        const uint32_t width = uint32_t(bits / 8);
        MakeBuffer(100, 1, bits);
        void* part1 = nullptr;
        void* part2 = nullptr;
        uint32_t bytes1 = 0;
        uint32_t bytes2 = 0;
        // The voice has no lock: the block is written directly, the unlock
        // writes the stereo copy.
        ASSERT_EQ(SoundBuffer_LockRegion(&Buffer, 0, 100 * width, &part1, &bytes1, &part2, &bytes2), 0);
        ASSERT_EQ(part1, Buffer.PcmBlock->Data);
        // The bytes run 1, 8, 15 and so on, and repeat only after 256 of them, so neighbouring
        // samples differ and a copy shifted by a byte or a frame is noticed.
        for (uint32_t i = 0; i < bytes1; ++i) static_cast<uint8_t*>(part1)[i] = uint8_t(i * 7 + 1);
        ASSERT_EQ(SoundBuffer_UnlockRegion(&Buffer, part1, bytes1, part2, bytes2), 0);
        SOUNDBUFFER_CALLBACK callback(&Buffer);
        // Asks for the whole sound in stereo bytes. Its 100 frames are less than the 735 of 1/60
        // s, so exactly one piece is expected.
        callback.OnVoiceProcessingPassStart(100 * width * 2);
        ASSERT_EQ(Voice.Pieces.size(), 1u) << bits;
        ASSERT_EQ(Voice.Pieces[0].Bytes, 100 * width * 2);
        const BYTE* stereo = Voice.Pieces[0].Data;
        for (uint32_t frame = 0; frame < 100; ++frame) {
            const uint8_t* mono = Buffer.PcmBlock->Data + frame * width;
            ASSERT_EQ(std::memcmp(stereo + frame * width * 2, mono, width), 0) << bits << " bits, frame " << frame;
            ASSERT_EQ(std::memcmp(stereo + frame * width * 2 + width, mono, width), 0) << bits << " bits, frame " << frame;
        }
        // Both channels get the same level.
        ASSERT_EQ(SoundBuffer_ChangeChannelVolume(&Buffer, 0, -2000), 0);
        ASSERT_EQ(Voice.Volumes.size(), 2u);
        EXPECT_FLOAT_EQ(Voice.Volumes[0], Voice.Volumes[1]);
        EXPECT_NEAR(Voice.Volumes[0], 0.1f, 1e-6f);
    }
}

// The table answers "not applicable" for position, frequency and lock, and the shared code then
// works from the buffer's own record. That is why ReadFrequency can still return 22050 after a
// change the voice only knows as a ratio.
TEST_F(SoundXAudio2CallbackTest, NoCursorLockOrFrequencyOfItsOwnAndRatiosOfTheDataRate) {
    MakeBuffer(1000, 2, 16);
    const SOUND_BUFFER_PLATFORM_TABLE* table = SoundXAudio2_BufferTable();
    uint32_t value = 0;
    void* part = nullptr;
    // One variable serves for several outputs, since only the return value matters in these three
    // calls.
    EXPECT_EQ(table->GetPosition(&Buffer, &value, &value), SOUND_PLATFORM_NOT_APPLICABLE);
    EXPECT_EQ(table->GetFrequency(&Buffer, &value), SOUND_PLATFORM_NOT_APPLICABLE);
    EXPECT_EQ(table->Lock(&Buffer, 0, 4, &part, &value, &part, &value), SOUND_PLATFORM_NOT_APPLICABLE);
    // The ratio is the asked rate over the rate of the data: 22050 / 44100 = 0.5. A rate of 0 asks
    // for the data's own rate again, which gives 1.0 and reads back as 44100.
    ASSERT_EQ(SoundBuffer_ChangeFrequency(&Buffer, 22050), 0);
    EXPECT_FLOAT_EQ(Voice.Ratio, 0.5f);
    int frequency = 0;
    ASSERT_EQ(SoundBuffer_ReadFrequency(&Buffer, &frequency), 0);
    EXPECT_EQ(frequency, 22050);
    ASSERT_EQ(SoundBuffer_ChangeFrequency(&Buffer, 0), 0);
    EXPECT_FLOAT_EQ(Voice.Ratio, 1.0f);
    ASSERT_EQ(SoundBuffer_ReadFrequency(&Buffer, &frequency), 0);
    EXPECT_EQ(frequency, 44100);
    // A seek moves both positions and drops what the voice had queued.
    ASSERT_EQ(SoundBuffer_SeekBytes(&Buffer, 400), 0);
    EXPECT_EQ(Voice.Flushes, 1);
    EXPECT_EQ(SoundVoice_GetSubmitCursor(&Buffer), 100u);
    // Play switches the reverb timer on; a stop leaves it to the cycle step.
    ASSERT_EQ(SoundBuffer_Start(&Buffer, 0), 0);
    EXPECT_EQ(Voice.Starts, 1);
    EXPECT_EQ(Buffer.EffectState, 1);
    EXPECT_EQ(SoundBuffer_QueryPlaying(&Buffer), 1);
    ASSERT_EQ(SoundBuffer_Halt(&Buffer, 0), 0);
    EXPECT_EQ(SoundBuffer_QueryPlaying(&Buffer), 0);
    // Without an effect voice there is no reverb work.
    EXPECT_EQ(table->CycleStep(&Buffer), -1);
}

// ---- The choice of the output, with refusals injected through the entries ----

HMODULE WINAPI XAudio2RowNoModule(LPCWSTR) { return nullptr; }
// Refuses each class as COM does for one that is not registered, and clears the output pointer as
// COM does on failure.
HRESULT WINAPI XAudio2RowNoInstance(REFCLSID, LPUNKNOWN, DWORD, REFIID, void** object) {
    *object = nullptr;
    return REGDB_E_CLASSNOTREG;
}
// The refusal test looks for these hexadecimal digits in the log, so the two have to change
// together.
constexpr HRESULT XAudio2RowCreateFailure = HRESULT(0x88960001);
HRESULT WINAPI XAudio2RowFailingCreate(D_IXAudio2** engine, UINT32, UINT32) {
    *engine = nullptr;
    return XAudio2RowCreateFailure;
}
// The newer module "loads" (any module will do) and its create fails.
HMODULE WINAPI XAudio2RowNewerModuleOnly(LPCWSTR name) {
    // The handle is the running program's own and is taken without adding a reference, so it must
    // not be freed; XAudio2RowFreeNothing stands in for the free call for this reason.
    return std::wstring(name) == L"XAudio2_8.dll" ? GetModuleHandleW(nullptr) : nullptr;
}
FARPROC WINAPI XAudio2RowEntries(HMODULE, LPCSTR name) {
    // Any other entry name gets nullptr, so only the create call can be found in the pretended
    // module.
    return std::string(name) == "XAudio2Create" ? reinterpret_cast<FARPROC>(reinterpret_cast<void*>(XAudio2RowFailingCreate)) : nullptr;
}
BOOL WINAPI XAudio2RowFreeNothing(HMODULE) { return TRUE; }
// Everything but DirectSound, which is refused.
HRESULT WINAPI XAudio2RowNoDirectSound(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID id, void** object) {
    // Other classes go on to the real COM entry, which lets the older engine be created while the
    // fallback to DirectSound stays closed.
    if (IsEqualGUID(classId, D_CLSID_DirectSound)) return XAudio2RowNoInstance(classId, outer, context, id, object);
    return WinAPI.CoCreateInstanceFunc(classId, outer, context, id, object);
}
// Hides two modules and loads the others normally. Without the first, the start turns to the older
// engine; without the second, that engine has no 3D audio and is given up.
HMODULE WINAPI XAudio2RowSystemModule(LPCWSTR name) {
    return std::wstring(name) == L"XAudio2_8.dll" || std::wstring(name) == L"X3DAudio1_7.dll" ? nullptr
                                                                                             : LoadLibraryW(name);
}

// Runs the start with XAudio2 asked for. Each test puts its substitutes into SoundFamilyEntries
// before SoundSystem_Initialize, since the start calls through them.
class SoundXAudio2SelectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The COM call on the next line goes through a pointer of the WinAPI table, so the table
        // has to be loaded first.
        WinAPI_EnsureLoaded();
        WinAPI.CoInitializeExFunc(nullptr, COINIT_APARTMENTTHREADED);
        SoundSystem_SelectOutput(nullptr);
        ASSERT_EQ(SoundSystem_SetUseXAudio2(1), 0);
    }
    void TearDown() override {
        // Terminating comes before the entries are reset, so the shutdown still runs with the
        // entries the start used. A start that failed has nothing to terminate.
        if (SoundSystemState.Initialised) SoundSystem_Terminate();
        SoundFamily_ResetEntries();
        SoundSystem_SetUseXAudio2(0);
        SoundOutputState = SOUND_OUTPUT_STATE{};
    }
    // The log ends its lines with CR LF here.
    static bool Has(std::string log, const char* text) {
        // The log comes in by value, so the caller's text keeps its CRs and can still be printed
        // whole. With them gone, an expected text may end in a plain \n and so also check that the
        // line ends there.
        std::erase(log, '\r');
        return log.find(text) != std::string::npos;
    }
};

// Both ways are closed, so the start must try XAudio2, then DirectSound, and return -1.
// XAudio2Requested is back at 0 although SetUp asked for the engine, which is how the other tests
// recognise an engine that was given up.
TEST_F(SoundXAudio2SelectTest, WithNeitherEngineNorDirectSoundTheStartFails) {
    TestLog log("xaudio2-none");
    SoundFamilyEntries.LoadDll = XAudio2RowNoModule;
    SoundFamilyEntries.CreateInstance = XAudio2RowNoInstance;
    EXPECT_EQ(SoundSystem_Initialize(), -1);
    EXPECT_EQ(SoundSystem_HasOutput(), 0);
    EXPECT_EQ(SoundOutputState.XAudio2Requested, 0);
    const std::string text = log.Text();
    EXPECT_TRUE(Has(text, "XAudio2 の初期化を行います\n")) << text;
    EXPECT_TRUE(Has(text, "XAudio2 インターフェースの取得を行います....  XAudio2インターフェースの取得に失敗しました\n"))
        << text;
    EXPECT_TRUE(Has(text, "DirectSound の初期化を行います\n")) << text;
    EXPECT_TRUE(Has(text, "DirectSound インターフェースの取得を行います....  DirectSoundインターフェースの取得に失敗しました\n"))
        << text;
    // Both texts were checked above, so a line that is missing cannot make this comparison of
    // positions pass unnoticed.
    EXPECT_LT(text.find("XAudio2インターフェース"), text.find("DirectSound の初期化")) << "XAudio2 first";
}

// The newer module is found and its create entry called, but the call fails. The failure code has
// to reach the log, and the start must go on to DirectSound, which is refused as well.
TEST_F(SoundXAudio2SelectTest, ARefusedNewerEngineLogsItsCodeAndFallsThrough) {
    TestLog log("xaudio2-refused");
    SoundFamilyEntries.LoadDll = XAudio2RowNewerModuleOnly;
    SoundFamilyEntries.FreeDll = XAudio2RowFreeNothing;
    SoundFamilyEntries.GetEntry = XAudio2RowEntries;
    SoundFamilyEntries.CreateInstance = XAudio2RowNoInstance;
    EXPECT_EQ(SoundSystem_Initialize(), -1);
    const std::string text = log.Text();
    EXPECT_TRUE(Has(text, "XAudio2_8.dll を使用します\n")) << text;
    EXPECT_TRUE(Has(text, "XAudio2 インターフェースの取得と初期化を行います....  初期化に失敗しました\n")) << text;
    EXPECT_TRUE(Has(text, "エラーコード 88960001")) << text;
    EXPECT_TRUE(Has(text, "DirectSoundインターフェースの取得に失敗しました\n")) << text;
    EXPECT_EQ(SoundOutputState.XAudio2Requested, 0);
}

// The engine itself is the real one, created through COM, so the machine has to provide XAudio2
// 2.7. It comes up and initialises, and is dropped only because its 3D audio module does not load.
TEST_F(SoundXAudio2SelectTest, TheOlderEngineWithoutX3DAudioIsGivenUp) {
    TestLog log("xaudio2-old-no-x3d");
    SoundFamilyEntries.LoadDll = XAudio2RowSystemModule;
    SoundFamilyEntries.CreateInstance = XAudio2RowNoDirectSound;
    EXPECT_EQ(SoundSystem_Initialize(), -1);
    const std::string text = log.Text();
    EXPECT_TRUE(Has(text, "XAudio2 インターフェースの取得を行います....  成功 Ver2.7\n")) << text;
    EXPECT_TRUE(Has(text, "引き続きインターフェースの初期化処理...  成功\n")) << text;
    EXPECT_TRUE(Has(text, "X3DAudio.DLL の読み込み中... 失敗、X3DAudio、XAudio2は使用しません\n")) << text;
    EXPECT_TRUE(Has(text, "DirectSoundインターフェースの取得に失敗しました\n")) << text;
}

// Plays a short sound through the output the system opened and waits for
// its end; the device may be missing on the machine (then the output did not
// open and there is nothing to play through).
void XAudio2RowPlayToTheEnd(int threeD) {
    // 2205 mono samples at 22050 Hz last a tenth of a second.
    const std::vector<uint8_t> wave = SoundTest::PcmWave16(1, 22050, SoundTest::RampSamples(1, 2205));
    // The 3D flag is a default read at load time, so it is set just for this load and cleared
    // before any check can leave the function.
    SoundSystemState.LoadDefaults.ThreeDFlag = threeD;
    const HANDLE_ID sound = SoundHandle_LoadFromMemory(wave.data(), wave.size(), 2, -1);
    SoundSystemState.LoadDefaults.ThreeDFlag = 0;
    // A failing ASSERT leaves only this helper; the test that called it carries on with its next
    // line.
    ASSERT_GE(sound, 0);
    ASSERT_EQ(SoundHandle_Play(sound, SOUND_PLAY_BACKGROUND, 1), 0);
    EXPECT_EQ(SoundHandle_IsPlaying(sound), 1);
    int waited = 0;
    // The limit adds up the sleeps asked for, not the time that really passed. At 3000 ms it is
    // thirty times the length of the sound and only keeps a stuck sound from hanging the run.
    while (SoundHandle_IsPlaying(sound) == 1 && waited < 3000) {
        Thread_Sleep(10);
        waited += 10;
    }
    EXPECT_EQ(SoundHandle_IsPlaying(sound), 0) << "a tenth of a second ends by itself";
    // A sound that ended at once would also count as finished. At least five waits of 10 ms show
    // that it really ran for a good part of its 100 ms.
    EXPECT_GE(waited, 50);
    if (!threeD) return;
    auto* record = reinterpret_cast<SOUND_HANDLE*>(Handle_GetInfo(sound));
    ASSERT_NE(record, nullptr);
    if (!SoundOutputState.XAudio2Requested) {
        // No reverb: the stopped sound leaves the 3D list at the next step.
        Sound3D_ProcessPlayingList();
        EXPECT_EQ(record->OnPlaying3DList, 0);
        return;
    }
    // The reverb keeps the sound on the 3D list until 3 s after the stop.
    ASSERT_NE(record->Buffers[0].EffectVoice, nullptr);
    Sound3D_ProcessPlayingList();
    EXPECT_EQ(record->OnPlaying3DList, 1);
    // Just over the 3 s the reverb is kept, so the next step is the one that takes the sound off
    // the list and clears EffectState, which the start of play had set to 1.
    Thread_Sleep(3100);
    Sound3D_ProcessPlayingList();
    EXPECT_EQ(record->OnPlaying3DList, 0);
    EXPECT_EQ(record->Buffers[0].EffectState, 0);
}

TEST_F(SoundXAudio2SelectTest, TheNewerEnginePlaysNormalAnd3DSounds) {
    TestLog log("xaudio2-play");
    const int started = SoundSystem_Initialize();
    const std::string text = log.Text();
    // A start that returns 0 is not enough, since DirectSound may have taken over;
    // XAudio2Requested shows which output is in use.
    if (started != 0 || SoundOutputState.XAudio2Requested == 0) {
        // No device: the engine is given up before its mastering voice.
        EXPECT_TRUE(Has(text, "XAudio2MasteringVoiceの作成に失敗しました\n")) << text;
        GTEST_SKIP() << "no sound device here:\n" << text;
    }
    EXPECT_TRUE(Has(text, "XAudio2_8.dll を使用します\n")) << text;
    EXPECT_TRUE(Has(text, "XAudio2 インターフェースの取得と初期化を行います....  成功 Ver2.8\n")) << text;
    EXPECT_TRUE(Has(text, "XAudio2 の初期化は正常に終了しました\n")) << text;
    // The fallback must not even be tried once XAudio2 is running.
    EXPECT_FALSE(Has(text, "DirectSound")) << text;
    XAudio2RowPlayToTheEnd(0);
    XAudio2RowPlayToTheEnd(1);
}

TEST_F(SoundXAudio2SelectTest, DirectSoundPlaysWhenXAudio2IsNotAsked) {
    TestLog log("directsound-play");
    // Takes back the request made in SetUp before the start reads it.
    ASSERT_EQ(SoundSystem_SetUseXAudio2(0), 0);
    const int started = SoundSystem_Initialize();
    const std::string text = log.Text();
    if (started != 0) GTEST_SKIP() << "no DirectSound device here:\n" << text;
    EXPECT_TRUE(Has(text, "DirectSound の初期化を行います\n")) << text;
    EXPECT_TRUE(Has(text, "DirectSound デバイスを列挙します\n")) << text;
    EXPECT_TRUE(Has(text, "DirectSound の初期化は正常に終了しました\n")) << text;
    EXPECT_FALSE(Has(text, "XAudio2")) << text;
    XAudio2RowPlayToTheEnd(0);
    XAudio2RowPlayToTheEnd(1);
    // Ended here and not left to TearDown, because the log object goes away with the test body and
    // the closing line has to be read before that.
    SoundSystem_Terminate();
    EXPECT_TRUE(Has(log.Text(), "DirectSound の終了処理は正常に終了しました\n"));
}

// Needs no running engine: the flag is set by hand, ConvertAll fills the presets, and TearDown
// clears the whole output state again. Index 0 is accepted, while -1 and 30 lie outside the range
// on either side.
TEST_F(SoundXAudio2SelectTest, ReverbPresetsOnlyOnXAudio2) {
    SOUND_REVERB_PARAMETERS parameters{};
    EXPECT_EQ(Reverb_GetPreset_Win(&parameters, 0), -1) << "no engine yet";
    SoundOutputState.XAudio2Requested = 1;
    SoundReverb_ConvertAll();
    ASSERT_EQ(Reverb_GetPreset_Win(&parameters, 0), 0);
    EXPECT_EQ(parameters.ReflectionsDelay, 162u);
    EXPECT_EQ(parameters.ReverbDelay, 84);
    EXPECT_EQ(Reverb_GetPreset_Win(&parameters, 30), -1);
    EXPECT_EQ(Reverb_GetPreset_Win(&parameters, -1), -1);
}

}  // namespace

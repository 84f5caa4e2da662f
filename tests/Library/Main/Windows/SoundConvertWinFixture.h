// The fixture of the Windows sound converter tests: the encoded files and the
// tools' reference decodes, a converter over one of them, and the masks that
// leave one system kind.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Support/TestPlatform.h"
#include "TvFile.h"
#include "TvMemory.h"
#include "TvSound.h"
#include "Windows/TvUseCDirectShow.h"

namespace SoundConvertWin {

using namespace Tovix;

// The encoded files and the tools' reference decodes are made before the
// test program starts (tools/sound-fixtures.sh, run by ctest beside it).
inline const char* const ConvWinFixtureFolder = "sound-fixtures/";

inline std::vector<uint8_t> ConvWinRead(const std::string& name) {
    const std::string text = TestPlatform_ReadFile(std::string(ConvWinFixtureFolder) + name);
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline std::vector<int16_t> ConvWinSamples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Every kind before the one asked for is masked off.
constexpr int ConvWinOnlyAcm = SOUND_DECODER_MASK_WAVE | SOUND_DECODER_MASK_OGG_VORBIS | SOUND_DECODER_MASK_OPUS;
// Media Foundation is tried last: every other kind masked off.
constexpr int ConvWinOnlyMediaFoundation = ConvWinOnlyAcm | SOUND_DECODER_MASK_ACM | SOUND_DECODER_MASK_ACM_MP3 |
                                           SOUND_DECODER_MASK_DSHOW_MP3;
constexpr int ConvWinOnlyDirectShow = ConvWinOnlyAcm | SOUND_DECODER_MASK_ACM | SOUND_DECODER_MASK_ACM_MP3 |
                                      SOUND_DECODER_MASK_MEDIA_FOUNDATION;

// What the system's decoders need on this machine, named when they fail.
inline const char* const ConvWinDecodersNeeded =
    "(under Wine: winegstreamer with the GStreamer plug-ins tools/setup.sh installs)";

class SoundConvertWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (ConvWinRead("sine.mp3").empty()) {
            GTEST_SKIP() << "no sound fixtures in " << ConvWinFixtureFolder << " (tools/sound-fixtures.sh needs sox, lame, mpg123)";
        }
        ASSERT_EQ(SoundConvert_InitializeAcm(), 0) << "msacm32.dll and its entries";
        allocations_ = Memory_GetAllocCount();
    }
    void TearDown() override {
        Close();
        // A test skipped (or stopped) before the count was taken has nothing
        // to compare: its check would fail the skip.
        if (allocations_ >= 0) { EXPECT_EQ(Memory_GetAllocCount(), allocations_); }
    }
    int Open(const std::vector<uint8_t>& file, int mask) {
        Close();
        file_ = file;
        memory_ = MemStream_Open(file_.data(), uint32_t(file_.size()));
        const STREAM_DATA stream{*File_GetMemStreamOps(), memory_};
        return SoundConvert_Setup(&converter_, &stream, mask, 2, 0);
    }
    void Close() {
        if (converter_.Initialised) SoundConvert_Terminate(&converter_);
        if (memory_ != nullptr) MemStream_Close(memory_);
        memory_ = nullptr;
    }
    // Decodes to the end in requests of 1/8 s, as streaming makes them.
    std::vector<int16_t> DecodeAll() {
        std::vector<uint8_t> all;
        const int64_t step = converter_.DestFormat.AvgBytesPerSec / 8;
        std::vector<uint8_t> stepBytes(static_cast<size_t>(step));
        for (int guard = 0; guard < 100000 && !SoundConvert_IsEnd(&converter_); ++guard) {
            const int64_t got = SoundConvert_Run(&converter_, stepBytes.data(), step);
            if (got <= 0) break;
            all.insert(all.end(), stepBytes.begin(), stepBytes.begin() + got);
        }
        return ConvWinSamples(all);
    }
    std::vector<uint8_t> file_;
    MEM_STREAM* memory_ = nullptr;
    SOUND_CONVERTER converter_{};
    int allocations_ = -1;  // the library's blocks once the set-up is done
};

// Answers for the built graph's event interface, whatever the real graph is
// doing: the waits time out until the one that reports that the run aborted
// (by default the second), or for ever.
struct ConvWinAbortingEvents final : IMediaEvent {
    IMediaEvent* Real = nullptr;
    volatile LONG Refs = 1;
    int Waits = 0;
    int AbortAtWait = 2;  // 0: the run never ends
    HRESULT WINAPI QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG WINAPI AddRef() override { return ULONG(InterlockedIncrement(&Refs)); }
    ULONG WINAPI Release() override {
        const LONG refs = InterlockedDecrement(&Refs);
        if (refs == 0 && Real != nullptr) {
            Real->Release();
            Real = nullptr;
        }
        return ULONG(refs);
    }
    HRESULT WINAPI WaitForCompletion(__LONG32 milliseconds, __LONG32* code) override {
        *code = 0;
        if (++Waits != AbortAtWait) {
            if (AbortAtWait == 0) Sleep(DWORD(milliseconds));
            return E_ABORT;
        }
        *code = D_EC_ERRORABORT;
        return S_OK;
    }
    HRESULT WINAPI GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT WINAPI GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT WINAPI GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT WINAPI Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT WINAPI GetEventHandle(OAEVENT*) override { return E_NOTIMPL; }
    HRESULT WINAPI GetEvent(__LONG32*, LONG_PTR*, LONG_PTR*, __LONG32) override { return E_NOTIMPL; }
    HRESULT WINAPI CancelDefaultHandling(__LONG32) override { return E_NOTIMPL; }
    HRESULT WINAPI RestoreDefaultHandling(__LONG32) override { return E_NOTIMPL; }
    HRESULT WINAPI FreeEventParams(__LONG32, LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
};
inline ConvWinAbortingEvents* ConvWinAborting = nullptr;

// The graph's own interface is taken (and kept until the stand-in goes), so
// the graph lives exactly as long as with its own answers.
inline HRESULT ConvWinAbortingQuery(IGraphBuilder* graph, IMediaEvent** events) {
    *events = nullptr;
    const HRESULT made = graph->QueryInterface(D_IID_IMediaEvent, reinterpret_cast<void**>(&ConvWinAborting->Real));
    if (FAILED(made)) return made;
    *events = ConvWinAborting;
    return S_OK;
}

}  // namespace SoundConvertWin

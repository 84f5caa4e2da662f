// The system's media graph stuck inside a call, as a parser waiting for ever
// on a damaged file leaves it: stand-ins for the graph's connect, its run and
// the reader's calls wait until the test lets them go. The converter must
// give each up after its bound with the step's message, and once a stuck call
// is let go its worker must give back everything it held.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Library/Main/Windows/SoundConvertWinFixture.h"
#include "Support/TestLog.h"
#include "Windows/TvSoundWinInterfaces.h"
#include "Windows/TvUseCStrmBaseFilter.h"

using namespace Tovix;
using namespace SoundConvertWin;

namespace {

// The bound of a wait that only a stand-in holds up, and of a wait for the
// real graph's next sample or call, which a loaded machine must still meet.
constexpr DWORD ConvWinStuckBoundMs = 300;
constexpr DWORD ConvWinStuckRealStallMs = 1000;
// What the set-up may take beyond the bound: the wait's slices and a loaded
// machine.
constexpr ULONGLONG ConvWinStuckSlackMs = 3000;

HANDLE ConvWinStuckGo = nullptr;
volatile LONG ConvWinStuckCalls = 0;

void ConvWinStuckWait() {
    InterlockedIncrement(&ConvWinStuckCalls);
    WaitForSingleObject(ConvWinStuckGo, INFINITE);
}

HRESULT ConvWinStuckRender(IGraphBuilder*, IPin*) {
    ConvWinStuckWait();
    return E_FAIL;
}

// The reader's opening gets stuck; let go, it reads the byte stream it was
// handed, which the converter has let go of by then.
HRESULT ConvWinStuckReadAfterGo = S_OK;
HRESULT WINAPI ConvWinStuckOpen(IMFByteStream* stream, IMFAttributes*, IMFSourceReader** reader) {
    *reader = nullptr;
    ConvWinStuckWait();
    BYTE byte = 0;
    ULONG read = 0;
    ConvWinStuckReadAfterGo = stream->Read(&byte, 1, &read);
    return E_FAIL;
}

// The real reader, whose reads get stuck from a given one on.
struct ConvWinStuckReader final : IMFSourceReader {
    IMFSourceReader* Real = nullptr;
    volatile LONG Refs = 1;
    volatile LONG Reads = 0;
    LONG StuckFromRead = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override { return Real->QueryInterface(id, object); }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&Refs)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG refs = InterlockedDecrement(&Refs);
        if (refs == 0) Real->Release();
        return ULONG(refs);
    }
    HRESULT STDMETHODCALLTYPE GetStreamSelection(DWORD s, BOOL* on) override { return Real->GetStreamSelection(s, on); }
    HRESULT STDMETHODCALLTYPE SetStreamSelection(DWORD s, BOOL on) override { return Real->SetStreamSelection(s, on); }
    HRESULT STDMETHODCALLTYPE GetNativeMediaType(DWORD s, DWORD i, IMFMediaType** t) override {
        return Real->GetNativeMediaType(s, i, t);
    }
    HRESULT STDMETHODCALLTYPE GetCurrentMediaType(DWORD s, IMFMediaType** t) override {
        return Real->GetCurrentMediaType(s, t);
    }
    HRESULT STDMETHODCALLTYPE SetCurrentMediaType(DWORD s, DWORD* r, IMFMediaType* t) override {
        return Real->SetCurrentMediaType(s, r, t);
    }
    HRESULT STDMETHODCALLTYPE SetCurrentPosition(REFGUID format, REFPROPVARIANT position) override {
        return Real->SetCurrentPosition(format, position);
    }
    HRESULT STDMETHODCALLTYPE ReadSample(DWORD s, DWORD c, DWORD* i, DWORD* f, LONGLONG* t, IMFSample** sample) override {
        if (InterlockedIncrement(&Reads) >= StuckFromRead) ConvWinStuckWait();
        return Real->ReadSample(s, c, i, f, t, sample);
    }
    HRESULT STDMETHODCALLTYPE Flush(DWORD s) override { return Real->Flush(s); }
    HRESULT STDMETHODCALLTYPE GetServiceForStream(DWORD s, REFGUID service, REFIID id, void** object) override {
        return Real->GetServiceForStream(s, service, id, object);
    }
    HRESULT STDMETHODCALLTYPE GetPresentationAttribute(DWORD s, REFGUID key, PROPVARIANT* value) override {
        return Real->GetPresentationAttribute(s, key, value);
    }
};
ConvWinStuckReader ConvWinStuckWrapped;
decltype(WinAPI.MFCreateSourceReaderFromByteStreamFunc) ConvWinStuckRealOpen = nullptr;

HRESULT WINAPI ConvWinStuckWrappingOpen(IMFByteStream* stream, IMFAttributes* attributes, IMFSourceReader** reader) {
    const HRESULT made = ConvWinStuckRealOpen(stream, attributes, &ConvWinStuckWrapped.Real);
    if (FAILED(made)) return made;
    ConvWinStuckWrapped.Refs = 1;
    *reader = &ConvWinStuckWrapped;
    return S_OK;
}

bool ConvWinStuckWaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 10000 && !done(); ++i) Sleep(1);
    return done();
}

class SoundConvertWinStuckTest : public SoundConvertWinTest {
protected:
    void SetUp() override {
        SoundConvertWinTest::SetUp();
        if (IsSkipped()) return;
        MediaGraphBounds = {ConvWinStuckBoundMs, ConvWinStuckBoundMs};
        ConvWinStuckGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ConvWinStuckCalls = 0;
        ConvWinStuckRealOpen = WinAPI.MFCreateSourceReaderFromByteStreamFunc;
    }
    void TearDown() override {
        if (ConvWinStuckGo != nullptr) {
            Close();
            SetEvent(ConvWinStuckGo);
            // The stuck calls come back to workers that give back what they held.
            EXPECT_TRUE(ConvWinStuckWaitFor([this] { return Memory_GetAllocCount() == allocations_; }));
            CloseHandle(ConvWinStuckGo);
            ConvWinStuckGo = nullptr;
            WinAPI.MFCreateSourceReaderFromByteStreamFunc = ConvWinStuckRealOpen;
            DirectShowMp3_ResetEntries();
            MediaGraph_ResetBounds();
        }
        SoundConvertWinTest::TearDown();
    }
    // The set-up's result, checking that it took the bound and not much more.
    int OpenGivingUp(const std::vector<uint8_t>& file, int mask) {
        const ULONGLONG started = GetTickCount64();
        const int result = Open(file, mask);
        const ULONGLONG took = GetTickCount64() - started;
        EXPECT_GE(took, ConvWinStuckBoundMs);
        EXPECT_LT(took, ConvWinStuckBoundMs + ConvWinStuckSlackMs);
        EXPECT_EQ(ConvWinStuckCalls, 1);
        return result;
    }
};

TEST_F(SoundConvertWinStuckTest, DirectShowGivesUpAConnectAndARunThatStall) {
    TestLog log("ConvWinStuckDirectShow");
    DirectShowMp3Entries.RenderPin = ConvWinStuckRender;
    EXPECT_EQ(OpenGivingUp(ConvWinRead("sine.mp3"), ConvWinOnlyDirectShow), -1);
    EXPECT_EQ(converter_.Initialised, 0);
    // The run: the graph decodes the whole file, but its end never comes.
    DirectShowMp3_ResetEntries();
    MediaGraph_ResetBounds();
    MediaGraphBounds.StallMs = ConvWinStuckRealStallMs;
    ConvWinAbortingEvents events;
    events.AbortAtWait = 0;
    ConvWinAborting = &events;
    DirectShowMp3Entries.QueryEvents = ConvWinAbortingQuery;
    const ULONGLONG started = GetTickCount64();
    EXPECT_EQ(Open(ConvWinRead("sine.mp3"), ConvWinOnlyDirectShow), -1);
    EXPECT_LT(GetTickCount64() - started, ConvWinStuckRealStallMs + ConvWinStuckSlackMs);
    // The first graph, once let go, builds with the graph's own answers.
    DirectShowMp3_ResetEntries();
    EXPECT_GT(events.Waits, 0);
    EXPECT_EQ(converter_.Initialised, 0);
    // Given up, the run ends at its next wait and the graph goes.
    EXPECT_TRUE(ConvWinStuckWaitFor([&] { return events.Refs == 0; }));
    ConvWinAborting = nullptr;
    std::string text = log.Text();
    std::erase(text, '\r');
    EXPECT_NE(text.find("グラフの構築に失敗しました\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MP3変換の途中でエラーが発生しました\n"), std::string::npos) << text;
}

TEST_F(SoundConvertWinStuckTest, MediaFoundationGivesUpAnOpeningAndLetsGoOfTheStream) {
    WinAPI.MFCreateSourceReaderFromByteStreamFunc = ConvWinStuckOpen;
    ConvWinStuckReadAfterGo = S_OK;
    EXPECT_EQ(OpenGivingUp(ConvWinRead("sine.mp3"), ConvWinOnlyMediaFoundation), -1);
    EXPECT_EQ(converter_.Initialised, 0);
    SetEvent(ConvWinStuckGo);
    EXPECT_TRUE(ConvWinStuckWaitFor([] { return ConvWinStuckReadAfterGo != S_OK; }));
    EXPECT_EQ(ConvWinStuckReadAfterGo, E_FAIL) << "the stuck reader no longer reaches the converter's stream";
}

TEST_F(SoundConvertWinStuckTest, MediaFoundationEndsASourceWhoseReadStalls) {
    WinAPI.MFCreateSourceReaderFromByteStreamFunc = ConvWinStuckWrappingOpen;
    ConvWinStuckWrapped.Reads = 0;
    ConvWinStuckWrapped.StuckFromRead = 6;  // the set-up's probe and four samples pass
    MediaGraph_ResetBounds();
    MediaGraphBounds.StallMs = ConvWinStuckRealStallMs;
    ASSERT_EQ(Open(ConvWinRead("sine.mp3"), ConvWinOnlyMediaFoundation), 0) << ConvWinDecodersNeeded;
    const ULONGLONG started = GetTickCount64();
    const std::vector<int16_t> decoded = DecodeAll();
    EXPECT_LT(GetTickCount64() - started, ConvWinStuckRealStallMs + ConvWinStuckSlackMs);
    EXPECT_EQ(decoded.size(), 4u * 1152 * 2) << "the samples read before the stall";
    EXPECT_EQ(SoundConvert_IsEnd(&converter_), 1);
    // A seek and the release do not wait for the stuck reader.
    EXPECT_EQ(SoundConvert_SeekSample(&converter_, 0), 0);
    const ULONGLONG closing = GetTickCount64();
    Close();
    EXPECT_LT(GetTickCount64() - closing, 1000u);
    SetEvent(ConvWinStuckGo);
    EXPECT_TRUE(ConvWinStuckWaitFor([] { return ConvWinStuckWrapped.Refs == 0; }));
}

}  // namespace

// The DirectShow filters of the MP3 graph: the memory source with its pull
// pin and the pass-through sample grabber. Each filter lives as long as a
// reference to it or to one of its pins does; pins hand their references to
// their filter.
#include "TvUseCDirectShowBase.h"

#include <cstring>
#include <new>

namespace Tovix {

namespace {

// Feeds an MP3 image in memory to a DirectShow graph and taps the decoded samples on their way
// through. The parser pulls bytes from READER_PIN, either directly or by queued requests; no
// worker thread exists, so a queued read is done on the thread that waits for it. Further down,
// GRABBER_INPUT shows each sample to the callback and then hands the same sample to the peer of
// GRABBER_OUTPUT. The grabber's input must be connected before its output, which offers the
// input's type. The stream is borrowed, so it must outlive the source filter.
constexpr LONGLONG UNITS_PER_BYTE = 10000000;  // the pull interface's positions are bytes × 10^7

// ---- The memory source ----------------------------------------------------------

class D_CMemReader;

// Answers both as a pin and as a pull reader. Request only queues a sample; WaitForNext takes it
// out and fills it, while the SyncRead calls bypass the queue.
class READER_PIN final : public D_CPinBase, public IAsyncReader {
public:
    READER_PIN(D_CFilterBase* filter, D_CMemStream* stream, const GUID& major, const GUID& sub)
        : D_CPinBase(filter, PINDIR_OUTPUT, L"Output"), Stream(stream) {
        Offered.majortype = major;
        Offered.subtype = sub;
        // Samples of one byte each describe a plain byte stream, so a read may have any length. No
        // format block is set, so Offered owns nothing that needs freeing.
        Offered.bFixedSizeSamples = TRUE;
        Offered.lSampleSize = 1;
        Offered.formattype = GUID_NULL;
        InitializeCriticalSection(&QueueLock);
        Ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~READER_PIN() override {
        // Samples still queued hold a reference taken in Request, which has to be given back here.
        ClearQueue();
        if (Ready != nullptr) CloseHandle(Ready);
        DeleteCriticalSection(&QueueLock);
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        return AnswerInterface(id, object, D_IID_IAsyncReader, static_cast<IAsyncReader*>(this));
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return Filter->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return Filter->Release(); }

    // IPin
    HRESULT STDMETHODCALLTYPE Connect(IPin* receiver, const AM_MEDIA_TYPE* type) override {
        // A null type or a null major type leaves the choice to this pin; anything else must match
        // both major and sub type. The connection is made with Offered in either case.
        if (type != nullptr && !IsEqualGUID(type->majortype, GUID_NULL) &&
            !DirectShow_SameType(type, Offered.majortype, Offered.subtype)) {
            return VFW_E_TYPE_NOT_ACCEPTED;
        }
        return ConnectTo(receiver, &Offered);
    }
    // Connections start from the output pin, so an output is not the one to receive them.
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override {
        // S_FALSE counts as success for the SUCCEEDED macro; callers have to compare with S_OK.
        return DirectShow_SameType(type, Offered.majortype, Offered.subtype) ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override {
        if (types == nullptr) return E_POINTER;
        *types = new (std::nothrow) D_CTypeList(&Offered, 0);
        return *types != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return E_UNEXPECTED; }

    // IAsyncReader
    HRESULT STDMETHODCALLTYPE RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                                               IMemAllocator** actual) override {
        if (properties == nullptr || actual == nullptr) return E_POINTER;
        *actual = nullptr;
        ALLOCATOR_PROPERTIES wanted = *properties;
        // An alignment of 0 states no wish and is passed on as 1, which leaves addresses free.
        if (wanted.cbAlign == 0) wanted.cbAlign = 1;
        ALLOCATOR_PROPERTIES given{};
        if (preferred != nullptr && SUCCEEDED(preferred->SetProperties(&wanted, &given))) {
            // The caller receives a reference of its own. A newly created allocator already
            // carries one, so the path below adds none.
            preferred->AddRef();
            *actual = preferred;
            return S_OK;
        }
        // Reached when the caller prefers no allocator or its allocator refuses the properties.
        IMemAllocator* allocator = nullptr;
        HRESULT made = CoCreateInstance(D_CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, D_IID_IMemAllocator,
                                        reinterpret_cast<void**>(&allocator));
        if (FAILED(made)) return made;
        made = allocator->SetProperties(&wanted, &given);
        if (FAILED(made)) {
            allocator->Release();
            return made;
        }
        *actual = allocator;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Request(IMediaSample* sample, DWORD_PTR user) override {
        if (sample == nullptr) return E_POINTER;
        EnterCriticalSection(&QueueLock);
        HRESULT result = VFW_E_WRONG_STATE;
        if (!Flushing && QueueCount < QUEUE_CAPACITY) {
            // The queue keeps the sample alive until WaitForNext hands it out, reference included,
            // or ClearQueue releases it.
            sample->AddRef();
            // The free slot lies behind the last request, going round the ring: first 62 and count
            // 3 give slot 65 % 64 = 1.
            Queue[(QueueFirst + QueueCount) % QUEUE_CAPACITY] = {sample, user};
            ++QueueCount;
            SetEvent(Ready);
            result = S_OK;
        } else if (!Flushing) {
            // A full queue refuses the request at once instead of blocking; during a flush the
            // answer is VFW_E_WRONG_STATE.
            result = E_OUTOFMEMORY;
        }
        LeaveCriticalSection(&QueueLock);
        return result;
    }
    HRESULT STDMETHODCALLTYPE WaitForNext(DWORD timeout, IMediaSample** sample, DWORD_PTR* user) override {
        if (sample == nullptr || user == nullptr) return E_POINTER;
        *sample = nullptr;
        *user = 0;
        // A signal only means that the state is worth another look, as another waiter may have
        // taken the request. Each new wait starts with the full timeout.
        for (;;) {
            EnterCriticalSection(&QueueLock);
            if (QueueCount > 0) {
                const REQUEST request = Queue[QueueFirst];
                QueueFirst = (QueueFirst + 1) % QUEUE_CAPACITY;
                --QueueCount;
                // Copied under the lock, because the flag may change once the lock is left. The
                // read itself runs outside the lock, so a long copy does not hold up Request.
                const bool flushing = Flushing;
                // During a flush the event must stay signalled, or other waiters would sleep
                // through it.
                if (QueueCount == 0 && !Flushing) ResetEvent(Ready);
                LeaveCriticalSection(&QueueLock);
                *sample = request.Sample;
                *user = request.User;
                // A sample handed back during a flush is returned unread.
                return flushing ? VFW_E_WRONG_STATE : SyncReadAligned(request.Sample);
            }
            // Tested only once the queue is empty, so a flush first hands back every queued
            // sample, one per call.
            if (Flushing) {
                LeaveCriticalSection(&QueueLock);
                return VFW_E_WRONG_STATE;
            }
            LeaveCriticalSection(&QueueLock);
            if (WaitForSingleObject(Ready, timeout) == WAIT_TIMEOUT) return VFW_E_TIMEOUT;
        }
    }
    HRESULT STDMETHODCALLTYPE SyncReadAligned(IMediaSample* sample) override {
        if (sample == nullptr) return E_POINTER;
        REFERENCE_TIME start = 0, stop = 0;
        BYTE* data = nullptr;
        if (FAILED(sample->GetTime(&start, &stop)) || FAILED(sample->GetPointer(&data))) return E_FAIL;
        // The sample's times carry byte positions. Start 20,480,000,000 and stop 61,440,000,000
        // mean position 2048 and 4096 bytes.
        const int64_t position = start / UNITS_PER_BYTE;
        int64_t wanted = (stop - start) / UNITS_PER_BYTE;
        // A range longer than the sample's buffer is cut to it, so the copy cannot run past its
        // end.
        if (wanted > sample->GetSize()) wanted = sample->GetSize();
        const int64_t got = position < 0 || wanted < 0 ? 0 : Stream->ReadAt(position, data, wanted);
        sample->SetActualDataLength(LONG(got));
        // S_FALSE marks a short read, as at the end of the stream; the actual data length tells
        // how much is valid.
        return got == wanted ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG position, LONG bytes, BYTE* buffer) override {
        if (buffer == nullptr) return E_POINTER;
        if (position < 0 || bytes < 0) return E_INVALIDARG;
        return Stream->ReadAt(position, buffer, bytes) == bytes ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Length(LONGLONG* total, LONGLONG* available) override {
        // The whole image is in memory, so the available length equals the total.
        if (total != nullptr) *total = Stream->Length;
        if (available != nullptr) *available = Stream->Length;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE BeginFlush() override {
        EnterCriticalSection(&QueueLock);
        Flushing = true;
        // Wakes threads blocked in WaitForNext so that they see the flag. Flag and event change
        // under one lock, which keeps them in step.
        SetEvent(Ready);
        LeaveCriticalSection(&QueueLock);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EndFlush() override {
        EnterCriticalSection(&QueueLock);
        Flushing = false;
        // With requests still queued the event stays set, so the next WaitForNext finds them
        // without waiting.
        if (QueueCount == 0) ResetEvent(Ready);
        LeaveCriticalSection(&QueueLock);
        return S_OK;
    }

private:
    static constexpr int QUEUE_CAPACITY = 64;
    struct REQUEST {
        IMediaSample* Sample;
        DWORD_PTR User;
    };
    // Takes no lock: it runs from the destructor, when no other caller may hold the pin.
    void ClearQueue() {
        for (; QueueCount > 0; --QueueCount, QueueFirst = (QueueFirst + 1) % QUEUE_CAPACITY) {
            Queue[QueueFirst].Sample->Release();
        }
    }
    D_CMemStream* Stream;
    AM_MEDIA_TYPE Offered{};
    // Guards Flushing, the ring and its two indexes, along with the matching state of Ready.
    CRITICAL_SECTION QueueLock;
    // Manual-reset; signalled while requests are queued or a flush is on.
    HANDLE Ready = nullptr;
    bool Flushing = false;
    REQUEST Queue[QUEUE_CAPACITY] = {};
    int QueueFirst = 0;
    int QueueCount = 0;
};

class D_CMemReader final : public D_CFilterBase {
public:
    D_CMemReader(D_CMemStream* stream, const GUID& major, const GUID& sub) : Output(this, stream, major, sub) {}

protected:
    IPin* PinAt(int index) override { return index == 0 ? static_cast<IPin*>(&Output) : nullptr; }

private:
    READER_PIN Output;
};

// ---- The sample grabber -----------------------------------------------------------

class D_CSampleGrabber;

// The input: takes the accepted type from upstream, passes every sample
// through the callback and on to the output's peer.
class GRABBER_INPUT final : public D_CInputPinBase {
public:
    GRABBER_INPUT(D_CFilterBase* filter, class GRABBER_OUTPUT* output) : D_CInputPinBase(filter), Output(output) {}

    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override {
        return DirectShow_SameType(type, AcceptedMajor, AcceptedSub) ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_FALSE; }

    // Compared in QueryAccept, so SetAcceptedMediaType has to be called before the graph connects
    // this input.
    GUID AcceptedMajor = GUID_NULL;
    GUID AcceptedSub = GUID_NULL;
    D_GRAB_CALLBACK Callback = nullptr;
    void* User = nullptr;

private:
    class GRABBER_OUTPUT* Output;
};

// The output: offers the input's type and hands samples to its peer's
// memory input.
class GRABBER_OUTPUT final : public D_CPinBase {
public:
    GRABBER_OUTPUT(D_CFilterBase* filter, GRABBER_INPUT* input)
        : D_CPinBase(filter, PINDIR_OUTPUT, L"Out"), Input(input) {}
    // The base destructor can no longer reach this class's Disconnected, so the peer's reference
    // is released here.
    ~GRABBER_OUTPUT() override {
        if (PeerInput != nullptr) PeerInput->Release();
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (!IsEqualGUID(id, D_IID_IPin) && !IsEqualGUID(id, IID_IUnknown)) return E_NOINTERFACE;
        *object = static_cast<IPin*>(this);
        Filter->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Connect(IPin* receiver, const AM_MEDIA_TYPE* type) override {
        // The type offered is the input's connected type, which does not exist before the input
        // has a peer.
        if (Input->Peer == nullptr) return VFW_E_NOT_CONNECTED;
        if (type != nullptr && !IsEqualGUID(type->majortype, GUID_NULL) &&
            !DirectShow_SameType(type, Input->Type.majortype, Input->Type.subtype)) {
            return VFW_E_TYPE_NOT_ACCEPTED;
        }
        HRESULT connected = ConnectTo(receiver, &Input->Type);
        if (FAILED(connected)) return connected;
        // Samples are delivered through IMemInputPin, so a receiver without it cannot be used. The
        // reference gained is kept until Disconnected.
        connected = receiver->QueryInterface(D_IID_IMemInputPin, reinterpret_cast<void**>(&PeerInput));
        if (SUCCEEDED(connected)) connected = NotifyPeerAllocator();
        if (FAILED(connected)) {
            // By now both ends count as connected, so a late failure has to undo both.
            receiver->Disconnect();
            D_CPinBase::Disconnect();
        }
        return connected;
    }
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override {
        const bool same = DirectShow_SameType(type, Input->Type.majortype, Input->Type.subtype);
        return Input->Peer != nullptr && same ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override {
        if (types == nullptr) return E_POINTER;
        *types = new (std::nothrow) D_CTypeList(Input->Peer != nullptr ? &Input->Type : nullptr, 0);
        return *types != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return E_UNEXPECTED; }

    IMemInputPin* PeerInput = nullptr;

protected:
    void Disconnected() override {
        if (PeerInput != nullptr) PeerInput->Release();
        PeerInput = nullptr;
    }

private:
    // The samples passed on come from the upstream allocator; the peer is
    // told of it (or of its own, when upstream named none yet).
    HRESULT NotifyPeerAllocator() {
        IMemAllocator* allocator = Input->Allocator;
        // TRUE marks the samples as read-only: they belong to the upstream allocator and are
        // shared, so the peer must not write into them. The input's allocator is only borrowed
        // here, hence no Release.
        if (allocator != nullptr) return PeerInput->NotifyAllocator(allocator, TRUE);
        HRESULT result = PeerInput->GetAllocator(&allocator);
        if (FAILED(result)) {
            // Last resort, when upstream has named no allocator and the peer supplies none.
            result = CoCreateInstance(D_CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, D_IID_IMemAllocator,
                                      reinterpret_cast<void**>(&allocator));
            if (FAILED(result)) return result;
        }
        result = PeerInput->NotifyAllocator(allocator, TRUE);
        // Gives up the reference gained above from GetAllocator or CoCreateInstance.
        allocator->Release();
        return result;
    }
    GRABBER_INPUT* Input;
};

// Defined after both pin classes because it uses members of GRABBER_OUTPUT. The callback runs on
// the delivering thread and before the peer, so it sees the sample first and holds up the stream
// while it works.
HRESULT GRABBER_INPUT::Receive(IMediaSample* sample) {
    if (sample == nullptr) return E_POINTER;
    if (Filter->State == State_Stopped) return VFW_E_WRONG_STATE;
    // The callback's result is not used, so an error from it does not stop the stream.
    if (Callback != nullptr) Callback(sample, User);
    // Without a connected output the sample ends here and counts as delivered.
    return Output->PeerInput != nullptr ? Output->PeerInput->Receive(sample) : S_OK;
}

// Stream notices are IPin calls and go to Peer, while samples go to PeerInput. Without a peer
// there is nobody to tell, and that is a success.
HRESULT GRABBER_INPUT::EndOfStream() { return Output->Peer != nullptr ? Output->Peer->EndOfStream() : S_OK; }
HRESULT GRABBER_INPUT::BeginFlush() { return Output->Peer != nullptr ? Output->Peer->BeginFlush() : S_OK; }
HRESULT GRABBER_INPUT::EndFlush() { return Output->Peer != nullptr ? Output->Peer->EndFlush() : S_OK; }
HRESULT GRABBER_INPUT::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    return Output->Peer != nullptr ? Output->Peer->NewSegment(start, stop, rate) : S_OK;
}

class D_CSampleGrabber final : public D_CFilterBase, public D_IGrabberSample {
public:
    // Input is built before Output, by member order, so it may only store the address it gets and
    // not use it while being constructed.
    D_CSampleGrabber() : Input(this, &Output), Output(this, &Input) {}
    HRESULT SetAcceptedMediaType(const GUID& major, const GUID& sub) override {
        Input.AcceptedMajor = major;
        Input.AcceptedSub = sub;
        return S_OK;
    }
    HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) override { return Input.ConnectionMediaType(type); }
    // Two plain stores without a lock: set them before samples flow, so that Receive sees a
    // callback and its matching user value.
    HRESULT SetCallback(D_GRAB_CALLBACK callback, void* user) override {
        Input.Callback = callback;
        Input.User = user;
        return S_OK;
    }

protected:
    IPin* PinAt(int index) override {
        // Index 0 is the input and 1 the output; other indexes give null.
        return index == 0 ? static_cast<IPin*>(&Input) : index == 1 ? static_cast<IPin*>(&Output) : nullptr;
    }

private:
    GRABBER_INPUT Input;
    GRABBER_OUTPUT Output;
};

}  // namespace

int64_t D_CMemStream::ReadAt(int64_t position, uint8_t* out, int64_t bytes) const {
    if (position < 0 || bytes <= 0 || position >= Length) return 0;
    // Takes the smaller of request and remainder: with length 1000, position 900 and 4096 bytes
    // asked, 100 are copied. Subtracting from Length avoids the overflow that position + bytes
    // could have.
    const int64_t count = bytes < Length - position ? bytes : Length - position;
    std::memcpy(out, Bytes + position, size_t(count));
    return count;
}

D_CMemStream* D_CMemStream_Create(const uint8_t* bytes, int64_t length) {
    if (bytes == nullptr || length < 0) return nullptr;
    // Keeps only the pointer, so the caller's bytes must outlive the stream. A length of 0 is
    // accepted; its reads copy nothing.
    return new (std::nothrow) D_CMemStream{bytes, length};
}

void D_CMemStream_Delete(D_CMemStream* stream) { delete stream; }

IBaseFilter* D_CMemReader_Create(D_CMemStream* stream, const GUID& major, const GUID& sub) {
    if (stream == nullptr) return nullptr;
    return new (std::nothrow) D_CMemReader(stream, major, sub);
}

// Without memory both the result and the grabber interface are null.
IBaseFilter* D_CSampleGrabber_Create(D_IGrabberSample** grabber) {
    auto* filter = new (std::nothrow) D_CSampleGrabber();
    if (grabber != nullptr) *grabber = filter;
    return filter;
}

void DirectShow_FreeMediaType(AM_MEDIA_TYPE* type) {
    if (type->pbFormat != nullptr) CoTaskMemFree(type->pbFormat);
    // The fields are cleared after release, so a second call on the same type does nothing.
    type->pbFormat = nullptr;
    type->cbFormat = 0;
    if (type->pUnk != nullptr) type->pUnk->Release();
    type->pUnk = nullptr;
}

}  // namespace Tovix

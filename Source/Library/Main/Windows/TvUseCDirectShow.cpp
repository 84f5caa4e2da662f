// The DirectShow filters of the MP3 graph: the memory source with its pull
// pin and the pass-through sample grabber. Each filter lives as long as a
// reference to it or to one of its pins does; pins hand their references to
// their filter.
#include "TvUseCDirectShow.h"

#include <cstring>
#include <new>

namespace Tovix {

namespace {

constexpr LONGLONG UNITS_PER_BYTE = 10000000;  // the pull interface's positions are bytes × 10^7

bool SameType(const AM_MEDIA_TYPE* type, const GUID& major, const GUID& sub) {
    return type != nullptr && IsEqualGUID(type->majortype, major) && IsEqualGUID(type->subtype, sub);
}

// A deep copy: the format block is allocated anew.
HRESULT CopyMediaType(AM_MEDIA_TYPE* to, const AM_MEDIA_TYPE* from) {
    *to = *from;
    to->pbFormat = nullptr;
    to->cbFormat = 0;
    if (from->cbFormat > 0 && from->pbFormat != nullptr) {
        to->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(from->cbFormat));
        if (to->pbFormat == nullptr) return E_OUTOFMEMORY;
        std::memcpy(to->pbFormat, from->pbFormat, from->cbFormat);
        to->cbFormat = from->cbFormat;
    }
    if (to->pUnk != nullptr) to->pUnk->AddRef();
    return S_OK;
}

HRESULT CopyName(const wchar_t* name, LPWSTR* out) {
    const size_t bytes = (wcslen(name) + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*out == nullptr) return E_OUTOFMEMORY;
    std::memcpy(*out, name, bytes);
    return S_OK;
}

// The reference count and interface answer both enumerators share.
template <typename INTERFACE, const GUID& ID>
class ENUM_BASE : public INTERFACE {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (!IsEqualGUID(id, ID) && !IsEqualGUID(id, IID_IUnknown)) return E_NOINTERFACE;
        this->AddRef();
        *object = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&Count)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG count = InterlockedDecrement(&Count);
        if (count == 0) delete this;
        return ULONG(count);
    }

protected:
    virtual ~ENUM_BASE() = default;

private:
    volatile LONG Count = 1;
};

// Enumerates up to two pins or one media type (a pin or type less means an
// empty list).
class PIN_LIST final : public ENUM_BASE<IEnumPins, D_IID_IEnumPins> {
public:
    PIN_LIST(IPin* first, IPin* second, ULONG at) : Pins{first, second}, At(at) {
        for (IPin* pin : Pins) {
            if (pin != nullptr) pin->AddRef();
        }
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG wanted, IPin** pins, ULONG* fetched) override {
        ULONG given = 0;
        while (given < wanted && At < 2 && Pins[At] != nullptr) {
            pins[given] = Pins[At++];
            pins[given++]->AddRef();
        }
        if (fetched != nullptr) *fetched = given;
        return given == wanted ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        At += count;
        return At <= Size() ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        At = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins** clone) override {
        *clone = new (std::nothrow) PIN_LIST(Pins[0], Pins[1], At);
        return *clone != nullptr ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~PIN_LIST() override {
        for (IPin* pin : Pins) {
            if (pin != nullptr) pin->Release();
        }
    }
    ULONG Size() const { return Pins[0] == nullptr ? 0 : Pins[1] == nullptr ? 1 : 2; }
    IPin* Pins[2];
    ULONG At;
};

class TYPE_LIST final : public ENUM_BASE<IEnumMediaTypes, D_IID_IEnumMediaTypes> {
public:
    TYPE_LIST(const AM_MEDIA_TYPE* type, ULONG at) : Has(type != nullptr), At(at) {
        if (Has) CopyMediaType(&Type, type);
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG wanted, AM_MEDIA_TYPE** types, ULONG* fetched) override {
        ULONG given = 0;
        if (wanted > 0 && Has && At == 0) {
            types[0] = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
            if (types[0] == nullptr) return E_OUTOFMEMORY;
            CopyMediaType(types[0], &Type);
            ++At;
            given = 1;
        }
        if (fetched != nullptr) *fetched = given;
        return given == wanted ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        At += count;
        return At <= (Has ? 1u : 0u) ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        At = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** clone) override {
        *clone = new (std::nothrow) TYPE_LIST(Has ? &Type : nullptr, At);
        return *clone != nullptr ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~TYPE_LIST() override {
        if (Has) DirectShow_FreeMediaType(&Type);
    }
    AM_MEDIA_TYPE Type{};
    bool Has;
    ULONG At;
};

// What both filters share: the reference count (pins count on it), the
// state, the clock, the graph they were added to and their name there.
class FILTER_BASE : public IBaseFilter {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (IsEqualGUID(id, D_IID_IBaseFilter) || IsEqualGUID(id, D_IID_IMediaFilter) ||
            IsEqualGUID(id, D_IID_IPersist) || IsEqualGUID(id, IID_IUnknown)) {
            *object = static_cast<IBaseFilter*>(this);
        } else {
            *object = OtherInterface(id);
        }
        if (*object == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&Count)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG count = InterlockedDecrement(&Count);
        if (count == 0) delete this;
        return ULONG(count);
    }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override {
        if (id == nullptr) return E_POINTER;
        *id = GUID_NULL;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop() override {
        State = State_Stopped;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Pause() override {
        State = State_Paused;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override {
        State = State_Running;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE* state) override {
        if (state == nullptr) return E_POINTER;
        *state = State;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override {
        if (clock != nullptr) clock->AddRef();
        if (Clock != nullptr) Clock->Release();
        Clock = clock;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override {
        if (clock == nullptr) return E_POINTER;
        *clock = Clock;
        if (Clock != nullptr) Clock->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override {
        if (pin == nullptr) return E_POINTER;
        *pin = nullptr;
        for (int i = 0; i < 2; ++i) {
            IPin* candidate = PinAt(i);
            LPWSTR name = nullptr;
            if (candidate == nullptr || FAILED(candidate->QueryId(&name))) continue;
            const bool same = wcscmp(name, id) == 0;
            CoTaskMemFree(name);
            if (same) {
                candidate->AddRef();
                *pin = candidate;
                return S_OK;
            }
        }
        return VFW_E_NOT_FOUND;
    }
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override {
        if (pins == nullptr) return E_POINTER;
        *pins = new (std::nothrow) PIN_LIST(PinAt(0), PinAt(1), 0);
        return *pins != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override {
        if (info == nullptr) return E_POINTER;
        std::memset(info, 0, sizeof *info);
        wcsncpy(info->achName, Name, MAX_FILTER_NAME - 1);
        info->pGraph = Graph;
        if (Graph != nullptr) Graph->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override {
        // The graph holds the filter, not the other way round.
        Graph = graph;
        std::memset(Name, 0, sizeof Name);
        if (name != nullptr) wcsncpy(Name, name, MAX_FILTER_NAME - 1);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

    FILTER_STATE State = State_Stopped;

protected:
    virtual ~FILTER_BASE() {
        if (Clock != nullptr) Clock->Release();
    }
    virtual IPin* PinAt(int index) = 0;
    virtual void* OtherInterface(REFIID) { return nullptr; }

private:
    volatile LONG Count = 1;
    IReferenceClock* Clock = nullptr;
    IFilterGraph* Graph = nullptr;
    wchar_t Name[MAX_FILTER_NAME] = {};
};

// What every pin shares: its filter (whose count it uses), direction, name,
// the pin it is connected to and the type of that connection.
class PIN_BASE : public IPin {
public:
    PIN_BASE(FILTER_BASE* filter, PIN_DIRECTION direction, const wchar_t* name)
        : Filter(filter), Direction(direction), Name(name) {}
    virtual ~PIN_BASE() {
        if (Peer != nullptr) Peer->Release();
        DirectShow_FreeMediaType(&Type);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return Filter->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return Filter->Release(); }
    HRESULT STDMETHODCALLTYPE Disconnect() override {
        if (Peer == nullptr) return S_FALSE;
        Peer->Release();
        Peer = nullptr;
        DirectShow_FreeMediaType(&Type);
        Type = AM_MEDIA_TYPE{};
        Disconnected();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override {
        if (pin == nullptr) return E_POINTER;
        *pin = Peer;
        if (Peer == nullptr) return VFW_E_NOT_CONNECTED;
        Peer->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override {
        if (type == nullptr) return E_POINTER;
        if (Peer == nullptr) {
            *type = AM_MEDIA_TYPE{};
            return VFW_E_NOT_CONNECTED;
        }
        return CopyMediaType(type, &Type);
    }
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override {
        if (info == nullptr) return E_POINTER;
        std::memset(info, 0, sizeof *info);
        info->pFilter = Filter;
        Filter->AddRef();
        info->dir = Direction;
        wcsncpy(info->achName, Name, MAX_PIN_NAME - 1);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override {
        if (direction == nullptr) return E_POINTER;
        *direction = Direction;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override {
        if (id == nullptr) return E_POINTER;
        return CopyName(Name, id);
    }
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    FILTER_BASE* Filter;
    PIN_DIRECTION Direction;
    const wchar_t* Name;
    IPin* Peer = nullptr;
    AM_MEDIA_TYPE Type{};

protected:
    virtual void Disconnected() {}
    // An output pin's connection: the receiving pin takes the type, then the
    // pin keeps both.
    HRESULT ConnectTo(IPin* receiver, const AM_MEDIA_TYPE* type) {
        if (receiver == nullptr || type == nullptr) return E_POINTER;
        if (Peer != nullptr) return VFW_E_ALREADY_CONNECTED;
        const HRESULT received = receiver->ReceiveConnection(this, type);
        if (FAILED(received)) return received;
        const HRESULT copied = CopyMediaType(&Type, type);
        if (FAILED(copied)) {
            receiver->Disconnect();
            return copied;
        }
        Peer = receiver;
        Peer->AddRef();
        return S_OK;
    }
};

// ---- The memory source ----------------------------------------------------------

class D_CMemReader;

class READER_PIN final : public PIN_BASE, public IAsyncReader {
public:
    READER_PIN(FILTER_BASE* filter, D_CMemStream* stream, const GUID& major, const GUID& sub)
        : PIN_BASE(filter, PINDIR_OUTPUT, L"Output"), Stream(stream) {
        Offered.majortype = major;
        Offered.subtype = sub;
        Offered.bFixedSizeSamples = TRUE;
        Offered.lSampleSize = 1;
        Offered.formattype = GUID_NULL;
        InitializeCriticalSection(&QueueLock);
        Ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~READER_PIN() override {
        ClearQueue();
        if (Ready != nullptr) CloseHandle(Ready);
        DeleteCriticalSection(&QueueLock);
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (IsEqualGUID(id, D_IID_IPin) || IsEqualGUID(id, IID_IUnknown)) {
            *object = static_cast<IPin*>(this);
        } else if (IsEqualGUID(id, D_IID_IAsyncReader)) {
            *object = static_cast<IAsyncReader*>(this);
        } else {
            return E_NOINTERFACE;
        }
        Filter->AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return Filter->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return Filter->Release(); }

    // IPin
    HRESULT STDMETHODCALLTYPE Connect(IPin* receiver, const AM_MEDIA_TYPE* type) override {
        if (type != nullptr && !IsEqualGUID(type->majortype, GUID_NULL) &&
            !SameType(type, Offered.majortype, Offered.subtype)) {
            return VFW_E_TYPE_NOT_ACCEPTED;
        }
        return ConnectTo(receiver, &Offered);
    }
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override {
        return SameType(type, Offered.majortype, Offered.subtype) ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override {
        if (types == nullptr) return E_POINTER;
        *types = new (std::nothrow) TYPE_LIST(&Offered, 0);
        return *types != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return E_UNEXPECTED; }

    // IAsyncReader
    HRESULT STDMETHODCALLTYPE RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                                               IMemAllocator** actual) override {
        if (properties == nullptr || actual == nullptr) return E_POINTER;
        *actual = nullptr;
        ALLOCATOR_PROPERTIES wanted = *properties;
        if (wanted.cbAlign == 0) wanted.cbAlign = 1;
        ALLOCATOR_PROPERTIES given{};
        if (preferred != nullptr && SUCCEEDED(preferred->SetProperties(&wanted, &given))) {
            preferred->AddRef();
            *actual = preferred;
            return S_OK;
        }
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
            sample->AddRef();
            Queue[(QueueFirst + QueueCount) % QUEUE_CAPACITY] = {sample, user};
            ++QueueCount;
            SetEvent(Ready);
            result = S_OK;
        } else if (!Flushing) {
            result = E_OUTOFMEMORY;
        }
        LeaveCriticalSection(&QueueLock);
        return result;
    }
    HRESULT STDMETHODCALLTYPE WaitForNext(DWORD timeout, IMediaSample** sample, DWORD_PTR* user) override {
        if (sample == nullptr || user == nullptr) return E_POINTER;
        *sample = nullptr;
        *user = 0;
        for (;;) {
            EnterCriticalSection(&QueueLock);
            if (QueueCount > 0) {
                const REQUEST request = Queue[QueueFirst];
                QueueFirst = (QueueFirst + 1) % QUEUE_CAPACITY;
                --QueueCount;
                const bool flushing = Flushing;
                if (QueueCount == 0 && !Flushing) ResetEvent(Ready);
                LeaveCriticalSection(&QueueLock);
                *sample = request.Sample;
                *user = request.User;
                // A sample handed back during a flush is returned unread.
                return flushing ? VFW_E_WRONG_STATE : SyncReadAligned(request.Sample);
            }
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
        const int64_t position = start / UNITS_PER_BYTE;
        int64_t wanted = (stop - start) / UNITS_PER_BYTE;
        if (wanted > sample->GetSize()) wanted = sample->GetSize();
        const int64_t got = position < 0 || wanted < 0 ? 0 : Stream->ReadAt(position, data, wanted);
        sample->SetActualDataLength(LONG(got));
        return got == wanted ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG position, LONG bytes, BYTE* buffer) override {
        if (buffer == nullptr) return E_POINTER;
        if (position < 0 || bytes < 0) return E_INVALIDARG;
        return Stream->ReadAt(position, buffer, bytes) == bytes ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Length(LONGLONG* total, LONGLONG* available) override {
        if (total != nullptr) *total = Stream->Length;
        if (available != nullptr) *available = Stream->Length;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE BeginFlush() override {
        EnterCriticalSection(&QueueLock);
        Flushing = true;
        SetEvent(Ready);
        LeaveCriticalSection(&QueueLock);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EndFlush() override {
        EnterCriticalSection(&QueueLock);
        Flushing = false;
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
    void ClearQueue() {
        for (; QueueCount > 0; --QueueCount, QueueFirst = (QueueFirst + 1) % QUEUE_CAPACITY) {
            Queue[QueueFirst].Sample->Release();
        }
    }
    D_CMemStream* Stream;
    AM_MEDIA_TYPE Offered{};
    CRITICAL_SECTION QueueLock;
    HANDLE Ready = nullptr;
    bool Flushing = false;
    REQUEST Queue[QUEUE_CAPACITY] = {};
    int QueueFirst = 0;
    int QueueCount = 0;
};

class D_CMemReader final : public FILTER_BASE {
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
class GRABBER_INPUT final : public PIN_BASE, public IMemInputPin {
public:
    GRABBER_INPUT(FILTER_BASE* filter, class GRABBER_OUTPUT* output)
        : PIN_BASE(filter, PINDIR_INPUT, L"In"), Output(output) {}
    ~GRABBER_INPUT() override {
        if (Allocator != nullptr) Allocator->Release();
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return Filter->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return Filter->Release(); }

    HRESULT STDMETHODCALLTYPE Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override {
        if (connector == nullptr || type == nullptr) return E_POINTER;
        if (Peer != nullptr) return VFW_E_ALREADY_CONNECTED;
        if (QueryAccept(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
        const HRESULT copied = CopyMediaType(&Type, type);
        if (FAILED(copied)) return copied;
        Peer = connector;
        Peer->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override {
        return SameType(type, AcceptedMajor, AcceptedSub) ? S_OK : S_FALSE;
    }
    // No types of its own: the upstream pin proposes.
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override {
        if (types == nullptr) return E_POINTER;
        *types = new (std::nothrow) TYPE_LIST(nullptr, 0);
        return *types != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // IMemInputPin
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override {
        if (allocator == nullptr) return E_POINTER;
        *allocator = Allocator;
        if (Allocator == nullptr) return VFW_E_NO_ALLOCATOR;
        Allocator->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL) override {
        if (allocator != nullptr) allocator->AddRef();
        if (Allocator != nullptr) Allocator->Release();
        Allocator = allocator;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override {
        LONG done = 0;
        HRESULT result = S_OK;
        while (done < count && (result = Receive(samples[done])) == S_OK) ++done;
        if (processed != nullptr) *processed = done;
        return result;
    }
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_FALSE; }

    GUID AcceptedMajor = GUID_NULL;
    GUID AcceptedSub = GUID_NULL;
    D_GRAB_CALLBACK Callback = nullptr;
    void* User = nullptr;
    IMemAllocator* Allocator = nullptr;

private:
    class GRABBER_OUTPUT* Output;
};

// The output: offers the input's type and hands samples to its peer's
// memory input.
class GRABBER_OUTPUT final : public PIN_BASE {
public:
    GRABBER_OUTPUT(FILTER_BASE* filter, GRABBER_INPUT* input) : PIN_BASE(filter, PINDIR_OUTPUT, L"Out"), Input(input) {}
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
        if (Input->Peer == nullptr) return VFW_E_NOT_CONNECTED;
        if (type != nullptr && !IsEqualGUID(type->majortype, GUID_NULL) &&
            !SameType(type, Input->Type.majortype, Input->Type.subtype)) {
            return VFW_E_TYPE_NOT_ACCEPTED;
        }
        HRESULT connected = ConnectTo(receiver, &Input->Type);
        if (FAILED(connected)) return connected;
        connected = receiver->QueryInterface(D_IID_IMemInputPin, reinterpret_cast<void**>(&PeerInput));
        if (SUCCEEDED(connected)) connected = NotifyPeerAllocator();
        if (FAILED(connected)) {
            receiver->Disconnect();
            PIN_BASE::Disconnect();
        }
        return connected;
    }
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override {
        return Input->Peer != nullptr && SameType(type, Input->Type.majortype, Input->Type.subtype) ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override {
        if (types == nullptr) return E_POINTER;
        *types = new (std::nothrow) TYPE_LIST(Input->Peer != nullptr ? &Input->Type : nullptr, 0);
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
        if (allocator != nullptr) return PeerInput->NotifyAllocator(allocator, TRUE);
        HRESULT result = PeerInput->GetAllocator(&allocator);
        if (FAILED(result)) {
            result = CoCreateInstance(D_CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, D_IID_IMemAllocator,
                                      reinterpret_cast<void**>(&allocator));
            if (FAILED(result)) return result;
        }
        result = PeerInput->NotifyAllocator(allocator, TRUE);
        allocator->Release();
        return result;
    }
    GRABBER_INPUT* Input;
};

HRESULT GRABBER_INPUT::QueryInterface(REFIID id, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (IsEqualGUID(id, D_IID_IPin) || IsEqualGUID(id, IID_IUnknown)) {
        *object = static_cast<IPin*>(this);
    } else if (IsEqualGUID(id, D_IID_IMemInputPin)) {
        *object = static_cast<IMemInputPin*>(this);
    } else {
        return E_NOINTERFACE;
    }
    Filter->AddRef();
    return S_OK;
}

HRESULT GRABBER_INPUT::Receive(IMediaSample* sample) {
    if (sample == nullptr) return E_POINTER;
    if (Filter->State == State_Stopped) return VFW_E_WRONG_STATE;
    if (Callback != nullptr) Callback(sample, User);
    return Output->PeerInput != nullptr ? Output->PeerInput->Receive(sample) : S_OK;
}

HRESULT GRABBER_INPUT::EndOfStream() { return Output->Peer != nullptr ? Output->Peer->EndOfStream() : S_OK; }
HRESULT GRABBER_INPUT::BeginFlush() { return Output->Peer != nullptr ? Output->Peer->BeginFlush() : S_OK; }
HRESULT GRABBER_INPUT::EndFlush() { return Output->Peer != nullptr ? Output->Peer->EndFlush() : S_OK; }
HRESULT GRABBER_INPUT::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    return Output->Peer != nullptr ? Output->Peer->NewSegment(start, stop, rate) : S_OK;
}

class D_CSampleGrabber final : public FILTER_BASE, public D_IGrabberSample {
public:
    D_CSampleGrabber() : Input(this, &Output), Output(this, &Input) {}
    HRESULT SetAcceptedMediaType(const GUID& major, const GUID& sub) override {
        Input.AcceptedMajor = major;
        Input.AcceptedSub = sub;
        return S_OK;
    }
    HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) override { return Input.ConnectionMediaType(type); }
    HRESULT SetCallback(D_GRAB_CALLBACK callback, void* user) override {
        Input.Callback = callback;
        Input.User = user;
        return S_OK;
    }

protected:
    IPin* PinAt(int index) override {
        return index == 0 ? static_cast<IPin*>(&Input) : index == 1 ? static_cast<IPin*>(&Output) : nullptr;
    }

private:
    GRABBER_INPUT Input;
    GRABBER_OUTPUT Output;
};

}  // namespace

int64_t D_CMemStream::ReadAt(int64_t position, uint8_t* out, int64_t bytes) const {
    if (position < 0 || bytes <= 0 || position >= Length) return 0;
    const int64_t count = bytes < Length - position ? bytes : Length - position;
    std::memcpy(out, Bytes + position, size_t(count));
    return count;
}

D_CMemStream* D_CMemStream_Create(const uint8_t* bytes, int64_t length) {
    if (bytes == nullptr || length < 0) return nullptr;
    return new (std::nothrow) D_CMemStream{bytes, length};
}

void D_CMemStream_Delete(D_CMemStream* stream) { delete stream; }

IBaseFilter* D_CMemReader_Create(D_CMemStream* stream, const GUID& major, const GUID& sub) {
    if (stream == nullptr) return nullptr;
    return new (std::nothrow) D_CMemReader(stream, major, sub);
}

IBaseFilter* D_CSampleGrabber_Create(D_IGrabberSample** grabber) {
    auto* filter = new (std::nothrow) D_CSampleGrabber();
    if (grabber != nullptr) *grabber = filter;
    return filter;
}

void DirectShow_FreeMediaType(AM_MEDIA_TYPE* type) {
    if (type->pbFormat != nullptr) CoTaskMemFree(type->pbFormat);
    type->pbFormat = nullptr;
    type->cbFormat = 0;
    if (type->pUnk != nullptr) type->pUnk->Release();
    type->pUnk = nullptr;
}

}  // namespace Tovix

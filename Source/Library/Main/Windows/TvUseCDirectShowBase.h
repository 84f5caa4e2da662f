// The base of our own DirectShow filters: the reference count a filter
// shares with its pins, its state, clock, graph and name; what every pin
// shares (its connection and the connected type); and the pin and media
// type lists the graph enumerates. The MP3 graph's source and grabber and
// the movie renderer build on it. Windows builds only.
#pragma once
#include <cstring>
#include <new>

#include "TvUseCDirectShow.h"

namespace Tovix {

// A null type matches nothing, so callers may pass one without checking first.
inline bool DirectShow_SameType(const AM_MEDIA_TYPE* type, const GUID& major, const GUID& sub) {
    return type != nullptr && IsEqualGUID(type->majortype, major) && IsEqualGUID(type->subtype, sub);
}

// A deep copy: the format block is allocated anew.
inline HRESULT DirectShow_CopyMediaType(AM_MEDIA_TYPE* to, const AM_MEDIA_TYPE* from) {
    *to = *from;
    // The plain assignment above copied the pointer of the source's block. Clearing it and its
    // size first means a failed allocation leaves no second owner of that block. Whatever the
    // target held before is overwritten, not freed, so it has to be empty on entry.
    to->pbFormat = nullptr;
    to->cbFormat = 0;
    if (from->cbFormat > 0 && from->pbFormat != nullptr) {
        to->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(from->cbFormat));
        if (to->pbFormat == nullptr) return E_OUTOFMEMORY;
        std::memcpy(to->pbFormat, from->pbFormat, from->cbFormat);
        // The size is set only once the block is filled, so size and pointer agree at each return.
        to->cbFormat = from->cbFormat;
    }
    // The attached object is shared rather than copied, so the copy takes a reference of its own.
    if (to->pUnk != nullptr) to->pUnk->AddRef();
    return S_OK;
}

inline HRESULT DirectShow_CopyName(const wchar_t* name, LPWSTR* out) {
    // The terminator is counted too: "In" needs 3 characters, 6 bytes with the 2-byte wchar_t of
    // Windows. The caller frees the block with CoTaskMemFree, as FindPin does.
    const size_t bytes = (wcslen(name) + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*out == nullptr) return E_OUTOFMEMORY;
    std::memcpy(*out, name, bytes);
    return S_OK;
}

// The reference count and interface answer both enumerators share.
template <typename INTERFACE>
class D_CEnumBase : public INTERFACE {
public:
    explicit D_CEnumBase(const GUID& id) : Id(id) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        // Id is the one enumerator interface the derived list passes in. The object has a single
        // interface base, so the same pointer serves for it and for IUnknown.
        if (!IsEqualGUID(id, Id) && !IsEqualGUID(id, IID_IUnknown)) return E_NOINTERFACE;
        this->AddRef();
        *object = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&Count)); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because the object may be gone by the time it is returned.
        const LONG count = InterlockedDecrement(&Count);
        if (count == 0) delete this;
        return ULONG(count);
    }

protected:
    virtual ~D_CEnumBase() = default;

private:
    GUID Id;
    // Starts at one for whoever created the object, which is why EnumPins, EnumMediaTypes and
    // Clone hand out a new list without another AddRef.
    volatile LONG Count = 1;
};

// Enumerates up to two pins or one media type (a pin or type less means an
// empty list).
class D_CPinList final : public D_CEnumBase<IEnumPins> {
public:
    // The list fills from the front: a null first pin makes it empty even when a second is given.
    // Each pin is referenced, which keeps its filter alive as long as the list.
    D_CPinList(IPin* first, IPin* second, ULONG at)
        : D_CEnumBase(D_IID_IEnumPins), Pins{first, second}, At(at) {
        for (IPin* pin : Pins) {
            if (pin != nullptr) pin->AddRef();
        }
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG wanted, IPin** pins, ULONG* fetched) override {
        ULONG given = 0;
        // The bound on At is tested before Pins[At] is read, since Skip can move At past the
        // array. With two pins and three wanted from the start, two are handed out, fetched
        // becomes 2 and the answer is S_FALSE.
        while (given < wanted && At < 2 && Pins[At] != nullptr) {
            pins[given] = Pins[At++];
            // The caller gets a reference of its own for each pin and has to release it.
            pins[given++]->AddRef();
        }
        if (fetched != nullptr) *fetched = given;
        return given == wanted ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        // The position may pass the end and stays there until Reset: with one pin, Skip(2) from
        // the start gives At = 2, S_FALSE, and Next then finds nothing.
        At += count;
        return At <= Size() ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        At = 0;
        return S_OK;
    }
    // The clone continues from the current position and takes its own references on the pins.
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins** clone) override {
        *clone = new (std::nothrow) D_CPinList(Pins[0], Pins[1], At);
        return *clone != nullptr ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~D_CPinList() override {
        for (IPin* pin : Pins) {
            if (pin != nullptr) pin->Release();
        }
    }
    ULONG Size() const { return Pins[0] == nullptr ? 0 : Pins[1] == nullptr ? 1 : 2; }
    IPin* Pins[2];
    ULONG At;
};

// Holds its own deep copy, so the list does not depend on the type it was made from. Has, not the
// contents of Type, tells an empty list from a list of one.
class D_CTypeList final : public D_CEnumBase<IEnumMediaTypes> {
public:
    D_CTypeList(const AM_MEDIA_TYPE* type, ULONG at)
        : D_CEnumBase(D_IID_IEnumMediaTypes), Has(type != nullptr), At(at) {
        if (Has) DirectShow_CopyMediaType(&Type, type);
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG wanted, AM_MEDIA_TYPE** types, ULONG* fetched) override {
        ULONG given = 0;
        // There is one entry at most, so two wanted from the start give one type, fetched = 1 and
        // S_FALSE; a further call gives none.
        if (wanted > 0 && Has && At == 0) {
            // The record and its format block are both allocated for the caller, who has to free
            // the two.
            types[0] = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
            if (types[0] == nullptr) return E_OUTOFMEMORY;
            DirectShow_CopyMediaType(types[0], &Type);
            ++At;
            given = 1;
        }
        if (fetched != nullptr) *fetched = given;
        return given == wanted ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        At += count;
        // Reaching the end exactly still counts as success: with one type, Skip(1) from the start
        // is S_OK and Skip(2) is S_FALSE.
        return At <= (Has ? 1u : 0u) ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        At = 0;
        return S_OK;
    }
    // An empty list passes null on, so its clone is empty as well.
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** clone) override {
        *clone = new (std::nothrow) D_CTypeList(Has ? &Type : nullptr, At);
        return *clone != nullptr ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~D_CTypeList() override {
        if (Has) DirectShow_FreeMediaType(&Type);
    }
    AM_MEDIA_TYPE Type{};
    bool Has;
    ULONG At;
};

// What both filters share: the reference count (pins count on it), the
// state, the clock, the graph they were added to and their name there.
class D_CFilterBase : public IBaseFilter {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        // The cast fixes one pointer for the whole IBaseFilter chain, so each of these four ids
        // gets the same address, as COM's identity rule asks for IUnknown. Other ids go to the
        // derived filter.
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
    // Pins forward their own counting here, so a reference held on a pin keeps the whole filter
    // alive.
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&Count)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG count = InterlockedDecrement(&Count);
        if (count == 0) delete this;
        return ULONG(count);
    }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override {
        if (id == nullptr) return E_POINTER;
        *id = ClassId;
        return S_OK;
    }
    // Stop, Pause and Run only record the state here, with no check of the order they come in; Run
    // ignores the start time it is given.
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
    // The timeout is ignored because the state changes at once in the calls above, leaving nothing
    // to wait for.
    HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE* state) override {
        if (state == nullptr) return E_POINTER;
        *state = State;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override {
        // The new clock is referenced before the old one is released, so setting the same clock
        // again cannot drop its last reference. Null leaves the filter without a clock.
        if (clock != nullptr) clock->AddRef();
        if (Clock != nullptr) Clock->Release();
        Clock = clock;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override {
        if (clock == nullptr) return E_POINTER;
        *clock = Clock;
        // Having no clock is not an error: the caller then gets null and S_OK.
        if (Clock != nullptr) Clock->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override {
        if (pin == nullptr) return E_POINTER;
        *pin = nullptr;
        for (int i = 0; i < 2; ++i) {
            IPin* candidate = PinAt(i);
            LPWSTR name = nullptr;
            // QueryId allocates a name for each pin tried, freed below whether it matches or not.
            // A missing pin or a failed name is passed over.
            if (candidate == nullptr || FAILED(candidate->QueryId(&name))) continue;
            const bool same = wcscmp(name, id) == 0;
            CoTaskMemFree(name);
            if (same) {
                // PinAt lends its pin without a reference, so the one the caller receives is added
                // here.
                candidate->AddRef();
                *pin = candidate;
                return S_OK;
            }
        }
        return VFW_E_NOT_FOUND;
    }
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override {
        // The list ends at the first null, so a filter with a single pin has to return it for
        // index 0.
        if (pins == nullptr) return E_POINTER;
        *pins = new (std::nothrow) D_CPinList(PinAt(0), PinAt(1), 0);
        return *pins != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    // The platform's record: the library has a FILTER_INFO of its own.
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(::FILTER_INFO* info) override {
        if (info == nullptr) return E_POINTER;
        std::memset(info, 0, sizeof *info);
        // At most MAX_FILTER_NAME - 1 characters go into the cleared array, so a name that is too
        // long is cut and still terminated.
        wcsncpy(info->achName, Name, MAX_FILTER_NAME - 1);
        info->pGraph = Graph;
        // The graph pointer handed out carries a reference the caller has to release.
        if (Graph != nullptr) Graph->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override {
        // The graph holds the filter, not the other way round.
        Graph = graph;
        // Clearing keeps the last character zero for the bounded copy below, and leaves an empty
        // name when none is given.
        std::memset(Name, 0, sizeof Name);
        if (name != nullptr) wcsncpy(Name, name, MAX_FILTER_NAME - 1);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

    FILTER_STATE State = State_Stopped;
    GUID ClassId = GUID_NULL;

protected:
    virtual ~D_CFilterBase() {
        // Only the clock is released, since the graph pointer was stored without a reference.
        if (Clock != nullptr) Clock->Release();
    }
    // Asked for index 0 and 1. Returns null where there is no pin, and otherwise a pointer without
    // an added reference.
    virtual IPin* PinAt(int index) = 0;
    // Returns a pointer already converted to the interface asked for, or null. QueryInterface adds
    // the reference itself, so an override must not, and the interface has to count on this
    // filter.
    virtual void* OtherInterface(REFIID) { return nullptr; }
    IFilterGraph* JoinedGraph() const { return Graph; }
    IReferenceClock* SyncClock() const { return Clock; }

private:
    volatile LONG Count = 1;
    IReferenceClock* Clock = nullptr;
    IFilterGraph* Graph = nullptr;
    wchar_t Name[MAX_FILTER_NAME] = {};
};

// What every pin shares: its filter (whose count it uses), direction, name,
// the pin it is connected to and the type of that connection.
class D_CPinBase : public IPin {
public:
    // The filter is stored without a reference, and the name as a bare pointer, so both have to
    // outlive the pin.
    D_CPinBase(D_CFilterBase* filter, PIN_DIRECTION direction, const wchar_t* name)
        : Filter(filter), Direction(direction), Name(name) {}
    // Release never deletes a pin, as its count belongs to the filter. A pin destroyed while
    // connected drops its peer here without the Disconnected call.
    virtual ~D_CPinBase() {
        if (Peer != nullptr) Peer->Release();
        DirectShow_FreeMediaType(&Type);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return Filter->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return Filter->Release(); }
    // Undoes this side only; the peer keeps its half until its own Disconnect is called.
    HRESULT STDMETHODCALLTYPE Disconnect() override {
        if (Peer == nullptr) return S_FALSE;
        Peer->Release();
        Peer = nullptr;
        DirectShow_FreeMediaType(&Type);
        // Zeroed so that the destructor does not find the freed block again.
        Type = AM_MEDIA_TYPE{};
        // Called last, so an override sees a pin that is already unconnected and has no type.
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
        // An unconnected pin hands back an empty record along with the error; a connected one
        // gives a deep copy the caller frees.
        if (Peer == nullptr) {
            *type = AM_MEDIA_TYPE{};
            return VFW_E_NOT_CONNECTED;
        }
        return DirectShow_CopyMediaType(type, &Type);
    }
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override {
        if (info == nullptr) return E_POINTER;
        std::memset(info, 0, sizeof *info);
        info->pFilter = Filter;
        // The filter in the record carries a reference the caller has to release.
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
        return DirectShow_CopyName(Name, id);
    }
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    D_CFilterBase* Filter;
    PIN_DIRECTION Direction;
    const wchar_t* Name;
    IPin* Peer = nullptr;
    AM_MEDIA_TYPE Type{};

protected:
    virtual void Disconnected() {}
    // A pin answers for IPin (and IUnknown) and the one other interface it
    // has; the reference it hands out counts on its filter.
    HRESULT AnswerInterface(REFIID id, void** object, REFIID other, void* otherInterface) {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        // IUnknown is answered with the IPin part, so it has the same address whichever interface
        // is asked.
        if (IsEqualGUID(id, D_IID_IPin) || IsEqualGUID(id, IID_IUnknown)) {
            *object = static_cast<IPin*>(this);
        } else if (IsEqualGUID(id, other)) {
            *object = otherInterface;
        } else {
            return E_NOINTERFACE;
        }
        Filter->AddRef();
        return S_OK;
    }
    // An output pin's connection: the receiving pin takes the type, then the
    // pin keeps both.
    HRESULT ConnectTo(IPin* receiver, const AM_MEDIA_TYPE* type) {
        if (receiver == nullptr || type == nullptr) return E_POINTER;
        // A connected pin has to be disconnected first; otherwise its present peer and type would
        // be overwritten without being released.
        if (Peer != nullptr) return VFW_E_ALREADY_CONNECTED;
        const HRESULT received = receiver->ReceiveConnection(this, type);
        if (FAILED(received)) return received;
        const HRESULT copied = DirectShow_CopyMediaType(&Type, type);
        if (FAILED(copied)) {
            // The receiver has already accepted and holds this pin, so its half is undone before
            // the failure is returned.
            receiver->Disconnect();
            return copied;
        }
        Peer = receiver;
        // Each side now holds a reference on the other, so the two filters keep each other alive
        // until the pins are disconnected.
        Peer->AddRef();
        return S_OK;
    }
};

// What every input pin shares: it offers no types of its own (the upstream
// pin proposes), takes a proposed type when QueryAccept does, keeps the
// allocator the upstream pin chose and receives sample arrays one by one.
// The filter decides what a type and a sample mean.
class D_CInputPinBase : public D_CPinBase, public IMemInputPin {
public:
    explicit D_CInputPinBase(D_CFilterBase* filter) : D_CPinBase(filter, PINDIR_INPUT, L"In") {}
    ~D_CInputPinBase() override {
        if (Allocator != nullptr) Allocator->Release();
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        // The cast is made here because the IMemInputPin part lies at another address than the
        // IPin part, and AnswerInterface passes on the untyped pointer as it is.
        return AnswerInterface(id, object, D_IID_IMemInputPin, static_cast<IMemInputPin*>(this));
    }
    // Repeated although D_CPinBase has the same: that one covers only IPin's AddRef and Release,
    // and these also override the pair inherited through IMemInputPin.
    ULONG STDMETHODCALLTYPE AddRef() override { return Filter->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return Filter->Release(); }

    // Connections are started from the output pin, whose ConnectTo calls ReceiveConnection below.
    HRESULT STDMETHODCALLTYPE Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override {
        if (connector == nullptr || type == nullptr) return E_POINTER;
        if (Peer != nullptr) return VFW_E_ALREADY_CONNECTED;
        // Anything but S_OK refuses the type, S_FALSE included, although it is a success code.
        if (QueryAccept(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
        HRESULT taken = DirectShow_CopyMediaType(&Type, type);
        // TakeType runs after the copy but before Peer is set, so the pin still counts as
        // unconnected while the filter decides.
        if (SUCCEEDED(taken)) taken = TakeType(type);
        if (FAILED(taken)) {
            // A refusal empties the type again, which leaves the pin as it was for the next
            // attempt.
            DirectShow_FreeMediaType(&Type);
            Type = AM_MEDIA_TYPE{};
            return taken;
        }
        Peer = connector;
        Peer->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override {
        if (types == nullptr) return E_POINTER;
        *types = new (std::nothrow) D_CTypeList(nullptr, 0);
        return *types != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    // IMemInputPin
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override {
        if (allocator == nullptr) return E_POINTER;
        *allocator = Allocator;
        // Until NotifyAllocator has been given an allocator there is none to offer, and the
        // upstream pin has to bring its own.
        if (Allocator == nullptr) return VFW_E_NO_ALLOCATOR;
        Allocator->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL) override {
        // Referenced before the old one is released, for the case that the same allocator is
        // announced twice.
        if (allocator != nullptr) allocator->AddRef();
        if (Allocator != nullptr) Allocator->Release();
        Allocator = allocator;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override {
        // Counts only the samples taken with S_OK and stops at the first other answer, which is
        // returned: of three samples with the second answered S_FALSE, done is 1 and the third is
        // not offered. An empty array gives 0 and S_OK.
        LONG done = 0;
        HRESULT result = S_OK;
        while (done < count && (result = Receive(samples[done])) == S_OK) ++done;
        if (processed != nullptr) *processed = done;
        return result;
    }

    // A counted reference, released when it is replaced or when the pin is destroyed.
    IMemAllocator* Allocator = nullptr;

protected:
    // The filter's hold on an accepted type, after the pin copied it; a
    // failure refuses the connection.
    virtual HRESULT TakeType(const AM_MEDIA_TYPE*) { return S_OK; }
};

}  // namespace Tovix

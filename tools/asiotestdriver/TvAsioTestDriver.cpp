// A small ASIO driver of our own for the Windows tests (never part of the
// player): an in-process COM server whose class id may be any the registry
// gives it, so one file serves as many registered drivers as a test makes.
// From a thread of its own it calls the host's buffer switch at the buffer
// period, alternating the halves, and keeps every half it was handed; when
// its buffers are disposed it writes them, the two output channels
// interleaved, as a WAVE file the test reads.
//
// It is steered by values of its key below HKEY_LOCAL_MACHINE\software\asio
// (the subkey whose "clsid" names it):
//   "SampleType"  DWORD  the sample type of its outputs (default 18, 32-bit LSB)
//   "BufferSize"  DWORD  preferred buffer size in frames (default 256)
//   "Rate"        DWORD  its current rate (default 44100)
//   "RefuseRate"  DWORD  1: a rate change is refused
//   "FailAt"      text   the call that fails: init, getBufferSize,
//                        getChannelInfo, getSampleRate, createBuffers, start
//   "WavePath"    text   where the halves are written
#include <windows.h>
#include <objbase.h>
#include <unknwn.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Windows/TvSoundAsioWinInterfaces.h"

using namespace Tovix;

namespace {

constexpr int ASIO_TEST_OUTPUTS = 4;
constexpr wchar_t ASIO_TEST_ROOT[] = L"software\\asio";

struct ASIO_TEST_SETTINGS {
    long SampleType = 18;
    long BufferSize = 256;
    double Rate = 44100.0;
    bool RefuseRate = false;
    std::wstring FailAt;
    std::wstring WavePath;
};

std::wstring ClassIdText(const CLSID& id) {
    wchar_t text[64] = {};
    StringFromGUID2(id, text, 64);
    std::wstring lower(text);
    for (wchar_t& c : lower) c = wchar_t(towlower(c));
    return lower;
}

std::wstring ReadText(HKEY key, const wchar_t* name) {
    wchar_t text[512] = {};
    DWORD bytes = sizeof text - sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &bytes) != ERROR_SUCCESS) {
        return L"";
    }
    return text;
}

bool ReadNumber(HKEY key, const wchar_t* name, DWORD* value) {
    DWORD bytes = sizeof *value;
    return RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &bytes) == ERROR_SUCCESS;
}

// The settings of the driver key that names this class id.
ASIO_TEST_SETTINGS ReadSettings(const CLSID& id) {
    ASIO_TEST_SETTINGS settings;
    HKEY root = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ASIO_TEST_ROOT, 0, KEY_READ, &root) != ERROR_SUCCESS) return settings;
    const std::wstring wanted = ClassIdText(id);
    wchar_t name[256];
    for (DWORD index = 0; RegEnumKeyW(root, index, name, 256) == ERROR_SUCCESS; ++index) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, name, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        std::wstring classId = ReadText(key, L"clsid");
        for (wchar_t& c : classId) c = wchar_t(towlower(c));
        if (classId == wanted) {
            DWORD value = 0;
            if (ReadNumber(key, L"SampleType", &value)) settings.SampleType = long(value);
            if (ReadNumber(key, L"BufferSize", &value)) settings.BufferSize = long(value);
            if (ReadNumber(key, L"Rate", &value)) settings.Rate = double(value);
            if (ReadNumber(key, L"RefuseRate", &value)) settings.RefuseRate = value != 0;
            settings.FailAt = ReadText(key, L"FailAt");
            settings.WavePath = ReadText(key, L"WavePath");
            RegCloseKey(key);
            break;
        }
        RegCloseKey(key);
    }
    RegCloseKey(root);
    return settings;
}

int SampleBytesOf(long type) {
    switch (type) {
    case 0:
    case 16:
        return 2;
    case 1:
    case 17:
        return 3;
    case 4:
    case 20:
        return 8;
    case 32:
    case 33:
    case 40:
        return 1;
    default:
        return 4;
    }
}

void Put16(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 2; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// The object base both COM objects here share: one interface besides
// IUnknown, a reference count, deleted at 0.
template <typename INTERFACE>
class AsioTestObject : public INTERFACE {
public:
    AsioTestObject(const GUID& id) : id_(id) {}
    virtual ~AsioTestObject() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (IsEqualGUID(id, IID_IUnknown) || IsEqualGUID(id, id_)) {
            AddRef();
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const long left = --references_;
        if (left == 0) delete this;
        return ULONG(left);
    }

private:
    GUID id_;
    std::atomic<long> references_{1};
};

class AsioTestDriver final : public AsioTestObject<D_IASIO> {
public:
    // The driver answers to its class id as its interface id.
    explicit AsioTestDriver(const CLSID& id) : AsioTestObject<D_IASIO>(id), settings_(ReadSettings(id)) {}
    ~AsioTestDriver() override { disposeBuffers(); }

    D_ASIOBool init(void*) override { return Fails(L"init") ? 0 : 1; }
    void getDriverName(char* name) override { std::strcpy(name, "Tovix test driver"); }
    long getDriverVersion() override { return 1; }
    void getErrorMessage(char* text) override { std::strcpy(text, ""); }
    D_ASIOError start() override {
        if (Fails(L"start") || buffers_.empty()) return D_ASE_HWMalfunction;
        if (running_.exchange(true)) return D_ASE_OK;
        thread_ = std::thread([this] { Run(); });
        return D_ASE_OK;
    }
    D_ASIOError stop() override {
        if (running_.exchange(false)) thread_.join();
        return D_ASE_OK;
    }
    D_ASIOError getChannels(long* inputs, long* outputs) override {
        *inputs = 0;
        *outputs = ASIO_TEST_OUTPUTS;
        return D_ASE_OK;
    }
    D_ASIOError getLatencies(long* input, long* output) override {
        *input = *output = settings_.BufferSize;
        return D_ASE_OK;
    }
    D_ASIOError getBufferSize(long* minSize, long* maxSize, long* preferred, long* granularity) override {
        if (Fails(L"getBufferSize")) return D_ASE_NotPresent;
        *minSize = 64;
        *maxSize = 4096;
        *preferred = settings_.BufferSize;
        *granularity = -1;
        return D_ASE_OK;
    }
    D_ASIOError canSampleRate(D_ASIOSampleRate rate) override {
        return settings_.RefuseRate && rate != settings_.Rate ? D_ASE_NoClock : D_ASE_OK;
    }
    D_ASIOError getSampleRate(D_ASIOSampleRate* rate) override {
        if (Fails(L"getSampleRate")) return D_ASE_NotPresent;
        *rate = settings_.Rate;
        return D_ASE_OK;
    }
    D_ASIOError setSampleRate(D_ASIOSampleRate rate) override {
        if (settings_.RefuseRate) return D_ASE_NoClock;
        settings_.Rate = rate;
        return D_ASE_OK;
    }
    D_ASIOError getClockSources(void*, long* count) override {
        *count = 0;
        return D_ASE_OK;
    }
    D_ASIOError setClockSource(long) override { return D_ASE_OK; }
    D_ASIOError getSamplePosition(void*, void*) override { return D_ASE_NotPresent; }
    D_ASIOError getChannelInfo(D_ASIOChannelInfo* info) override {
        if (Fails(L"getChannelInfo") || info->channel < 0 || info->channel >= ASIO_TEST_OUTPUTS) {
            return D_ASE_InvalidParameter;
        }
        info->isActive = 0;
        info->channelGroup = 0;
        info->type = settings_.SampleType;
        std::strcpy(info->name, "Test out");
        return D_ASE_OK;
    }
    D_ASIOError createBuffers(D_ASIOBufferInfo* infos, long count, long frames, D_ASIOCallbacks* callbacks) override {
        if (Fails(L"createBuffers") || count <= 0 || frames <= 0 || callbacks == nullptr) return D_ASE_InvalidMode;
        frames_ = frames;
        sampleBytes_ = SampleBytesOf(settings_.SampleType);
        callbacks_ = *callbacks;
        infos_ = infos;
        count_ = count;
        // Unwritten bytes show as a pattern no mixer writes.
        buffers_.assign(size_t(count) * 2, std::vector<uint8_t>(size_t(frames) * size_t(sampleBytes_), 0xA5));
        for (long channel = 0; channel < count; ++channel) {
            for (int half = 0; half < 2; ++half) infos[channel].buffers[half] = buffers_[size_t(channel * 2 + half)].data();
        }
        return D_ASE_OK;
    }
    D_ASIOError disposeBuffers() override {
        stop();
        if (!buffers_.empty()) WriteWave();
        buffers_.clear();
        return D_ASE_OK;
    }
    D_ASIOError controlPanel() override { return D_ASE_NotPresent; }
    D_ASIOError future(long, void*) override { return D_ASE_NotPresent; }
    D_ASIOError outputReady() override { return D_ASE_OK; }

private:
    bool Fails(const wchar_t* call) const { return settings_.FailAt == call; }

    // The buffer period in whole milliseconds (at least one).
    DWORD PeriodMs() const {
        const double ms = double(frames_) * 1000.0 / (settings_.Rate > 0 ? settings_.Rate : 44100.0);
        return ms < 1.0 ? 1 : DWORD(ms);
    }

    void Run() {
        long half = 0;
        while (running_.load()) {
            Sleep(PeriodMs());
            callbacks_.bufferSwitch(half, 1);
            KeepHalf(half);
            half ^= 1;
        }
    }

    // The two first output channels, interleaved as a WAVE file holds them.
    void KeepHalf(long half) {
        const size_t channels = count_ < 2 ? size_t(count_) : 2;
        for (long frame = 0; frame < frames_; ++frame) {
            for (size_t channel = 0; channel < channels; ++channel) {
                const uint8_t* sample = buffers_[channel * 2 + size_t(half)].data() + size_t(frame) * sampleBytes_;
                played_.insert(played_.end(), sample, sample + sampleBytes_);
            }
        }
    }

    void WriteWave() {
        if (settings_.WavePath.empty()) return;
        const bool isFloat = settings_.SampleType == 19 || settings_.SampleType == 20;
        std::vector<uint8_t> file;
        const uint32_t dataBytes = uint32_t(played_.size());
        const uint16_t blockAlign = uint16_t(2 * sampleBytes_);
        file.insert(file.end(), {'R', 'I', 'F', 'F'});
        Put32(file, 36 + dataBytes);
        file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        Put32(file, 16);
        Put16(file, isFloat ? 3 : 1);
        Put16(file, 2);
        Put32(file, uint32_t(settings_.Rate));
        Put32(file, uint32_t(settings_.Rate) * blockAlign);
        Put16(file, blockAlign);
        Put16(file, uint16_t(sampleBytes_ * 8));
        file.insert(file.end(), {'d', 'a', 't', 'a'});
        Put32(file, dataBytes);
        file.insert(file.end(), played_.begin(), played_.end());
        const HANDLE out = CreateFileW(settings_.WavePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE) return;
        DWORD written = 0;
        WriteFile(out, file.data(), DWORD(file.size()), &written, nullptr);
        CloseHandle(out);
    }

    ASIO_TEST_SETTINGS settings_;
    std::atomic<bool> running_{false};
    std::thread thread_;
    long frames_ = 0;
    int sampleBytes_ = 4;
    long count_ = 0;
    D_ASIOBufferInfo* infos_ = nullptr;
    D_ASIOCallbacks callbacks_{};
    std::vector<std::vector<uint8_t>> buffers_;
    std::vector<uint8_t> played_;
};

class AsioTestFactory final : public AsioTestObject<IClassFactory> {
public:
    explicit AsioTestFactory(const CLSID& id) : AsioTestObject<IClassFactory>(IID_IClassFactory), classId_(id) {}
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID id, void** object) override {
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        auto* driver = new AsioTestDriver(classId_);
        const HRESULT result = driver->QueryInterface(id, object);
        driver->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    CLSID classId_;
};

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID classId, REFIID id, void** object) {
    auto* factory = new AsioTestFactory(classId);
    const HRESULT result = factory->QueryInterface(id, object);
    factory->Release();
    return result;
}

// Kept loaded: its drivers may still run.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }

// Our own declarations of the ASIO driver interface: the driver object a
// driver's class id creates in process, its records and the callbacks it
// calls. The driver methods use the compiler's member-call convention (as
// drivers are built); only the three of the object's base use the system's.
// Windows builds only; the test driver shares it.
#pragma once
#include <windows.h>
#include <objbase.h>

namespace Tovix {

using D_ASIOBool = long;
using D_ASIOError = long;
using D_ASIOSampleRate = double;
using D_ASIOSampleType = long;
constexpr D_ASIOError D_ASE_OK = 0;
constexpr D_ASIOError D_ASE_NotPresent = -1000;
constexpr D_ASIOError D_ASE_HWMalfunction = -999;
constexpr D_ASIOError D_ASE_InvalidParameter = -998;
constexpr D_ASIOError D_ASE_InvalidMode = -997;
constexpr D_ASIOError D_ASE_NoClock = -995;
constexpr D_ASIOError D_ASE_NoMemory = -994;

struct D_ASIOChannelInfo {
    long channel;
    D_ASIOBool isInput;
    D_ASIOBool isActive;
    long channelGroup;
    D_ASIOSampleType type;
    char name[32];
};

struct D_ASIOBufferInfo {
    D_ASIOBool isInput;
    long channelNum;
    void* buffers[2];
};

struct D_ASIOTime;
struct D_ASIOCallbacks {
    void (*bufferSwitch)(long doubleBufferIndex, D_ASIOBool directProcess);
    void (*sampleRateDidChange)(D_ASIOSampleRate rate);
    long (*asioMessage)(long selector, long value, void* message, double* opt);
    D_ASIOTime* (*bufferSwitchTimeInfo)(D_ASIOTime* params, long doubleBufferIndex, D_ASIOBool directProcess);
};

struct D_IASIO {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
    virtual D_ASIOBool init(void* systemHandle) = 0;
    virtual void getDriverName(char* name) = 0;
    virtual long getDriverVersion() = 0;
    virtual void getErrorMessage(char* text) = 0;
    virtual D_ASIOError start() = 0;
    virtual D_ASIOError stop() = 0;
    virtual D_ASIOError getChannels(long* inputChannels, long* outputChannels) = 0;
    virtual D_ASIOError getLatencies(long* inputLatency, long* outputLatency) = 0;
    virtual D_ASIOError getBufferSize(long* minSize, long* maxSize, long* preferredSize, long* granularity) = 0;
    virtual D_ASIOError canSampleRate(D_ASIOSampleRate rate) = 0;
    virtual D_ASIOError getSampleRate(D_ASIOSampleRate* rate) = 0;
    virtual D_ASIOError setSampleRate(D_ASIOSampleRate rate) = 0;
    virtual D_ASIOError getClockSources(void* clocks, long* sourceCount) = 0;
    virtual D_ASIOError setClockSource(long reference) = 0;
    virtual D_ASIOError getSamplePosition(void* position, void* timeStamp) = 0;
    virtual D_ASIOError getChannelInfo(D_ASIOChannelInfo* info) = 0;
    virtual D_ASIOError createBuffers(D_ASIOBufferInfo* infos, long channelCount, long bufferSize,
                                      D_ASIOCallbacks* callbacks) = 0;
    virtual D_ASIOError disposeBuffers() = 0;
    virtual D_ASIOError controlPanel() = 0;
    virtual D_ASIOError future(long selector, void* option) = 0;
    virtual D_ASIOError outputReady() = 0;
};

}  // namespace Tovix

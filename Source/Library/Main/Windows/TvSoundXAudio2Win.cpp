// The XAudio2 output: the engine (version 2.8 from its module, else 2.7
// through COM), its mastering voice and X3DAudio, and the buffer half: one
// source voice a buffer, fed from the buffer's PCM block by the buffer's
// voice callback on the engine's own thread, and for a 3D buffer a submix
// voice carrying its reverb.
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "TvLog.h"
#include "TvSound.h"
#include "TvTimer.h"
#include "TvSoundWinInterfaces.h"

namespace Tovix {

namespace {

// These four wrappers are the default contents of SoundFamilyEntries. The code below loads, frees
// and looks things up through that table instead of calling Windows directly, so a replaced entry
// takes effect everywhere in this output.
HMODULE WINAPI SystemLoadModule(LPCWSTR name) { return LoadLibraryW(name); }
BOOL WINAPI SystemFreeModule(HMODULE module) { return FreeLibrary(module); }
FARPROC WINAPI SystemGetEntry(HMODULE module, LPCSTR name) { return GetProcAddress(module, name); }
HRESULT WINAPI SystemCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID interfaceId,
                                    void** object) {
    // A missing COM function becomes an ordinary failure code, so the callers' FAILED checks
    // handle it like a failed creation.
    if (WinAPI.CoCreateInstanceFunc == nullptr) return E_NOTIMPL;
    return WinAPI.CoCreateInstanceFunc(classId, outer, context, interfaceId, object);
}

// Room for source channels times output channels; two channels into eight speakers take 16 floats.
// VoiceApply3D refuses a larger product.
constexpr int X3D_MATRIX_CAPACITY = 256;
constexpr float REVERB_INNER_RADIUS = 2.0f;
constexpr float REVERB_INNER_RADIUS_ANGLE = 3.14159265f / 4.0f;
constexpr float EMITTER_CHANNEL_RADIUS = 0.1f;
// The distance curves run from 0 to 1 and are stretched by this value, so a new emitter fades out
// at 14 units until VoiceSet3DRadius changes it.
constexpr float EMITTER_CURVE_DISTANCE = 14.0f;
constexpr float PI_FLOAT = 3.14159265f;

// A start fills one engine and its matching mastering voice, 8 or 7, and the other pair stays
// null. The X3DAudio entries come from Module with 2.8 and from X3DModule with 2.7. Listener
// points at ListenerCone inside this same object, so a copy of the struct would still refer to the
// original's cone.
struct XAUDIO2_STATE {
    D_IXAudio2* Engine8 = nullptr;
    D_IXAudio2_7* Engine7 = nullptr;
    HMODULE Module = nullptr;
    HMODULE X3DModule = nullptr;
    D_XAudio2CreateProc Create = nullptr;
    D_CreateAudioReverbProc CreateReverb = nullptr;
    D_X3DAudioInitializeProc X3DInitialize = nullptr;
    D_X3DAudioCalculateProc X3DCalculate = nullptr;
    D_IXAudio2MasteringVoice* Master7 = nullptr;
    D_IXAudio2MasteringVoice* Master8 = nullptr;
    DWORD ChannelMask = 0;
    // Zero until SoundSystem_AfterXAudio2Start_Win has run; VoiceApply3D does nothing while it is
    // zero.
    int ChannelCount = 0;
    BYTE X3DInstance[D_X3DAUDIO_HANDLE_BYTES]{};
    D_X3DAUDIO_LISTENER Listener{};
    D_X3DAUDIO_CONE ListenerCone{};
};
XAUDIO2_STATE XAudio2;

// The distance curves every emitter shares.
D_X3DAUDIO_DISTANCE_CURVE_POINT VolumePoints[] = {{0.0f, 1.0f}, {1.0f, 0.0f}};
// X3DAudio interpolates between the points and emitters keep a pointer to the curve, so the arrays
// must outlive them. With a radius of 14 the volume is 0.5 at 7 units and 0 at 14.
D_X3DAUDIO_DISTANCE_CURVE VolumeCurve = {VolumePoints, 2};
D_X3DAUDIO_DISTANCE_CURVE_POINT LfePoints[] = {{0.0f, 1.0f}, {0.25f, 0.0f}, {1.0f, 0.0f}};
// The low-frequency level is gone at a quarter of the radius, 3.5 units out of 14.
D_X3DAUDIO_DISTANCE_CURVE LfeCurve = {LfePoints, 3};
D_X3DAUDIO_DISTANCE_CURVE_POINT ReverbPoints[] = {{0.0f, 0.5f}, {0.75f, 1.0f}, {1.0f, 0.0f}};
// The reverb send grows with distance, from 0.5 at the emitter to 1.0 at three quarters of the
// radius (10.5 of 14), then drops to 0 at the edge.
D_X3DAUDIO_DISTANCE_CURVE ReverbCurve = {ReverbPoints, 3};

// Decides between the two interfaces throughout. It is meaningful only while an engine exists:
// with none it is false, and the 2.7 branches would use a null Engine7.
bool Newer() { return XAudio2.Engine8 != nullptr; }
D_IXAudio2MasteringVoice* Master() { return Newer() ? XAudio2.Master8 : XAudio2.Master7; }

void LogFailureCode(HRESULT result) {
    Log_AddTextUTF16(u"初期化に失敗しました\n");
    Log_AddFormatUTF16(u"エラーコード %x", unsigned(result));
}

// The entry pointers are cleared along with the modules because they point into them. Call this
// after ReleaseEngine, since the engine's own code lives in the loaded module.
void FreeModules() {
    if (XAudio2.Module != nullptr) SoundFamilyEntries.FreeDll(XAudio2.Module);
    if (XAudio2.X3DModule != nullptr) SoundFamilyEntries.FreeDll(XAudio2.X3DModule);
    XAudio2.Module = nullptr;
    XAudio2.X3DModule = nullptr;
    XAudio2.Create = nullptr;
    XAudio2.CreateReverb = nullptr;
    XAudio2.X3DInitialize = nullptr;
    XAudio2.X3DCalculate = nullptr;
}

// Voices are destroyed before the engine that owns them, and with DestroyVoice, as they are not
// reference-counted COM objects. Buffers must have given up their voices by then, because XAudio2
// does not destroy a voice that others still send to.
void ReleaseEngine() {
    if (XAudio2.Master8 != nullptr) XAudio2.Master8->DestroyVoice();
    if (XAudio2.Master7 != nullptr) XAudio2.Master7->DestroyVoice();
    XAudio2.Master8 = nullptr;
    XAudio2.Master7 = nullptr;
    if (XAudio2.Engine8 != nullptr) XAudio2.Engine8->Release();
    if (XAudio2.Engine7 != nullptr) XAudio2.Engine7->Release();
    XAudio2.Engine8 = nullptr;
    XAudio2.Engine7 = nullptr;
}

// A failed attempt: whatever was made goes, and the choice moves on.
int GiveUp() {
    ReleaseEngine();
    FreeModules();
    Log_IndentOut();
    return SOUND_OUTPUT_ATTEMPT_FAILED;
}

// 1 when the system says there is no sound device to play on. Some engine
// builds fault in the mastering voice's creation then instead of failing it,
// and without a device the creation fails everywhere, so it is not tried.
// A system without the device enumerator has nothing to say here.
bool NoRenderDevice() {
    D_IMMDeviceEnumerator* enumerator = nullptr;
    if (FAILED(SoundFamilyEntries.CreateInstance(D_CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL,
                                                 D_IID_IMMDeviceEnumerator, reinterpret_cast<void**>(&enumerator))) ||
        enumerator == nullptr) {
        return false;
    }
    D_IMMDevice* device = nullptr;
    const HRESULT found = enumerator->GetDefaultAudioEndpoint(D_eRender, D_eConsole, &device);
    if (device != nullptr) device->Release();
    enumerator->Release();
    // The device was already released; its pointer is only compared with null here, not used.
    return FAILED(found) || device == nullptr;
}

// A name the module does not export gives a null pointer, which the code tests before calling.
// PROC must match the export's real signature, since the casts remove any compiler check.
template <typename PROC>
PROC Entry(HMODULE module, const char* name) {
    return reinterpret_cast<PROC>(reinterpret_cast<void*>(SoundFamilyEntries.GetEntry(module, name)));
}

// Only a missing XAudio2Create ends the start. Without CreateAudioReverb the engine still runs but
// 3D buffers cannot be created, and without X3DAudioCalculate VoiceApply3D returns without doing
// anything.
int StartNewer() {
    Log_AddTextUTF16(u"XAudio2_8.dll を使用します\n");
    XAudio2.Create = Entry<D_XAudio2CreateProc>(XAudio2.Module, "XAudio2Create");
    XAudio2.CreateReverb = Entry<D_CreateAudioReverbProc>(XAudio2.Module, "CreateAudioReverb");
    XAudio2.X3DInitialize = Entry<D_X3DAudioInitializeProc>(XAudio2.Module, "X3DAudioInitialize");
    XAudio2.X3DCalculate = Entry<D_X3DAudioCalculateProc>(XAudio2.Module, "X3DAudioCalculate");
    Log_AddTextUTF16(u"XAudio2 インターフェースの取得と初期化を行います....  ");
    const HRESULT result =
        XAudio2.Create != nullptr ? XAudio2.Create(&XAudio2.Engine8, 0, D_XAUDIO2_ANY_PROCESSOR) : E_NOTIMPL;
    if (FAILED(result) || XAudio2.Engine8 == nullptr) {
        // Cleared so that GiveUp does not release whatever a failing call may have left in the
        // pointer.
        XAudio2.Engine8 = nullptr;
        LogFailureCode(result);
        return GiveUp();
    }
    Log_AddTextUTF16(u"成功 Ver2.8\n");
    // The device test comes first so that the || skips the creation when there is no device. Zero
    // input channels asks for the device's own count, which is why
    // SoundSystem_AfterXAudio2Start_Win has to find it out later.
    if (NoRenderDevice() || FAILED(XAudio2.Engine8->CreateMasteringVoice(&XAudio2.Master8, 0, uint32_t(SoundSystemState.OutputRate), 0,
                                                     nullptr, nullptr, D_AudioCategory_GameEffects))) {
        XAudio2.Master8 = nullptr;
        Log_AddTextUTF16(u"XAudio2MasteringVoiceの作成に失敗しました\n");
        return GiveUp();
    }
    return 0;
}

int StartOlder() {
    Log_AddTextUTF16(u"XAudio2 インターフェースの取得を行います....  ");
    // COM must already be initialised on the calling thread for this creation to succeed.
    if (FAILED(SoundFamilyEntries.CreateInstance(D_CLSID_XAudio2_7, nullptr, CLSCTX_ALL, D_IID_IXAudio2_7,
                                                 reinterpret_cast<void**>(&XAudio2.Engine7))) ||
        XAudio2.Engine7 == nullptr) {
        XAudio2.Engine7 = nullptr;
        Log_AddTextUTF16(u"XAudio2インターフェースの取得に失敗しました\n");
        return GiveUp();
    }
    // The minor version in the success line (a format line would add a
    // second line end).
    Log_AddTextUTF16(u"成功 Ver2.7\n");
    Log_AddTextUTF16(u"引き続きインターフェースの初期化処理...  ");
    // A 2.7 engine made through COM needs this separate step before any other use; XAudio2Create
    // covers it for 2.8.
    const HRESULT result = XAudio2.Engine7->Initialize(0, D_XAUDIO2_ANY_PROCESSOR);
    if (FAILED(result)) {
        LogFailureCode(result);
        return GiveUp();
    }
    Log_AddTextUTF16(u"成功\n");
    Log_AddTextUTF16(u"X3DAudio.DLL の読み込み中... ");
    // With 2.7 the 3D maths sits in a DLL of its own. If it does not load, the whole output is
    // given up, even though the engine itself came up.
    XAudio2.X3DModule = SoundFamilyEntries.LoadDll(L"X3DAudio1_7.dll");
    if (XAudio2.X3DModule == nullptr) {
        Log_AddTextUTF16(u"失敗、X3DAudio、XAudio2は使用しません\n");
        return GiveUp();
    }
    Log_AddTextUTF16(u"成功\n");
    XAudio2.X3DInitialize = Entry<D_X3DAudioInitializeProc>(XAudio2.X3DModule, "X3DAudioInitialize");
    XAudio2.X3DCalculate = Entry<D_X3DAudioCalculateProc>(XAudio2.X3DModule, "X3DAudioCalculate");
    if (NoRenderDevice() || FAILED(XAudio2.Engine7->CreateMasteringVoice(&XAudio2.Master7, 0, uint32_t(SoundSystemState.OutputRate), 0,
                                                     0, nullptr))) {
        XAudio2.Master7 = nullptr;
        Log_AddTextUTF16(u"XAudio2MasteringVoiceの作成に失敗しました\n");
        return GiveUp();
    }
    return 0;
}

void SetListenerDefaults() {
    // The inner cone is 150 degrees wide and the outer 330. Sound from the front is heard at full
    // volume; towards the back it falls to 0.75 while the low-pass and reverb values rise.
    XAudio2.ListenerCone = {PI_FLOAT * 5.0f / 6.0f, PI_FLOAT * 11.0f / 6.0f, 1.0f, 0.75f, 0.0f, 0.25f, 0.708f, 1.0f};
    XAudio2.Listener = D_X3DAUDIO_LISTENER{};
    // Front is +z and top is +y. X3DAudio needs the two to be unit vectors at right angles, so
    // change them together.
    XAudio2.Listener.OrientFront = {0.0f, 0.0f, 1.0f};
    XAudio2.Listener.OrientTop = {0.0f, 1.0f, 0.0f};
    XAudio2.Listener.pCone = &XAudio2.ListenerCone;
}

// ---- The buffer half ----------------------------------------------------------

// A voice's own thread clears the playing flag when the data ends.
void SetPlaying(SOUND_BUFFER* buffer, int playing) {
    // Playing is a plain int shared with the engine's thread, so access must go through
    // atomic_ref. The release store pairs with the acquire load in IsPlaying: a reader that sees
    // the new flag also sees what was written before it.
    std::atomic_ref<int>(buffer->Playing).store(playing, std::memory_order_release);
}
int IsPlaying(SOUND_BUFFER* buffer) { return std::atomic_ref<int>(buffer->Playing).load(std::memory_order_acquire); }

// PlatformObject is an untyped pointer, so it must be stored as exactly this interface type for
// the cast back to be valid. Null passes through and means there is no voice.
D_IXAudio2SourceVoice* SourceVoice(SOUND_BUFFER* buffer) {
    return static_cast<D_IXAudio2SourceVoice*>(buffer->PlatformObject);
}
D_IXAudio2SubmixVoice* EffectVoice(SOUND_BUFFER* buffer) {
    return static_cast<D_IXAudio2SubmixVoice*>(buffer->EffectVoice);
}
SOUNDBUFFER_CALLBACK* Callback(SOUND_BUFFER* buffer) { return static_cast<SOUNDBUFFER_CALLBACK*>(buffer->VoiceCallback); }

// The rate is the one the mastering voice was made with. A source voice that sends to both needs
// its targets to share one input rate. With no send list the submix plays into the mastering
// voice.
HRESULT CreateSubmix(D_IXAudio2SubmixVoice** voice, UINT32 channels, const D_XAUDIO2_EFFECT_CHAIN* chain) {
    const UINT32 rate = uint32_t(SoundSystemState.OutputRate);
    if (Newer()) return XAudio2.Engine8->CreateSubmixVoice(voice, channels, rate, 0, 0, nullptr, chain);
    return XAudio2.Engine7->CreateSubmixVoice(voice, channels, rate, 0, 0, nullptr, chain);
}

// The highest frequency ratio is fixed here for the life of the voice and limits what
// VoiceSetFrequency and the Doppler factor can reach later. Null sends route the voice straight to
// the mastering voice.
HRESULT CreateSource(D_IXAudio2SourceVoice** voice, const WAVEFORMATEX* format, D_IXAudio2VoiceCallback* callback,
                     const D_XAUDIO2_VOICE_SENDS* sends) {
    if (Newer()) {
        return XAudio2.Engine8->CreateSourceVoice(voice, format, 0, SOUND_VOICE_MAX_FREQUENCY_RATIO, callback, sends,
                                                  nullptr);
    }
    return XAudio2.Engine7->CreateSourceVoice(voice, format, 0, SOUND_VOICE_MAX_FREQUENCY_RATIO, callback, sends,
                                              nullptr);
}

// The reverb parameter block differs in size between the versions, and SetEffectParameters must be
// told the size the running engine expects.
uint32_t ReverbBytes() { return Newer() ? SOUND_REVERB_PARAMETERS_BYTES_NEW : SOUND_REVERB_PARAMETERS_BYTES_OLD; }

// The reverb of a 3D buffer: the effect, the submix voice that holds it
// (the buffer keeps no reference of its own once the voice has one), and
// preset 0, switched off until the buffer plays.
int CreateReverbVoice(SOUND_BUFFER* buffer, UINT32 channels) {
    IUnknown* effect = nullptr;
    const HRESULT made = Newer() ? (XAudio2.CreateReverb != nullptr ? XAudio2.CreateReverb(&effect) : E_NOTIMPL)
                                 : SoundFamilyEntries.CreateInstance(D_CLSID_AudioReverb_7, nullptr,
                                                                     CLSCTX_INPROC_SERVER, D_IID_IUnknown,
                                                                     reinterpret_cast<void**>(&effect));
    if (FAILED(made) || effect == nullptr) return -1;
    D_XAUDIO2_EFFECT_DESCRIPTOR descriptor = {effect, TRUE, channels};
    const D_XAUDIO2_EFFECT_CHAIN chain = {1, &descriptor};
    D_IXAudio2SubmixVoice* submix = nullptr;
    const HRESULT created = CreateSubmix(&submix, channels, &chain);
    // Released before the result is checked, so a failed creation drops the effect as well.
    effect->Release();
    if (FAILED(created) || submix == nullptr) return -1;
    buffer->EffectVoice = submix;
    buffer->ReverbEffect = nullptr;
    SoundReverb_CopyPreset(&buffer->ReverbParameters, sizeof buffer->ReverbParameters, 0);
    submix->SetEffectParameters(0, &buffer->ReverbParameters, ReverbBytes(), D_XAUDIO2_COMMIT_NOW);
    submix->DisableEffect(0, D_XAUDIO2_COMMIT_NOW);
    return 0;
}

// The source voice goes first, because the submix cannot be destroyed while something sends to it.
// DestroyVoice also waits for the engine's thread to finish with the voice, so the callback may be
// deleted afterwards; for the same reason this must not run inside a voice callback. Null members
// are skipped, which lets it clean up a half-built buffer. The PCM block stays on the buffer.
void DestroyVoices(SOUND_BUFFER* buffer) {
    if (SourceVoice(buffer) != nullptr) SourceVoice(buffer)->DestroyVoice();
    if (EffectVoice(buffer) != nullptr) EffectVoice(buffer)->DestroyVoice();
    delete Callback(buffer);
    buffer->PlatformObject = nullptr;
    buffer->EffectVoice = nullptr;
    buffer->ReverbEffect = nullptr;
    buffer->VoiceCallback = nullptr;
}

// Builds a buffer from a format, or as a duplicate when source is given; format is then not read
// and bytes is worked out again from the source. A 3D buffer gets its reverb submix first, because
// the source voice's send list has to name it.
int VoiceCreate(SOUND_BUFFER* buffer, uint32_t bytes, const SOUND_WAVE_FORMAT* format, SOUND_BUFFER* source,
                int threeD) {
    // Cleared up front so that the failure paths destroy only what this call made.
    buffer->PlatformObject = buffer->EffectVoice = buffer->ReverbEffect = buffer->VoiceCallback = nullptr;
    SOUND_WAVE_FORMAT data = source != nullptr ? source->Format : *format;
    if (source != nullptr) bytes = uint32_t(data.BlockAlign) * source->FrameCount;
    if (threeD && CreateReverbVoice(buffer, data.Channels) != 0) return -1;
    WAVEFORMATEX voiceFormat = SoundWin_ToWaveFormat(data);
    // Mono data that is not 3D plays as stereo from its copy, as long as a
    // shared block has that copy.
    const bool stereoCopy = data.Channels == 1 && !threeD &&
                            (source == nullptr || (source->PcmBlock != nullptr && source->PcmBlock->ExpandedData));
    // The voice format must describe the doubled data. For 16-bit mono at 44100 Hz the block grows
    // from 2 to 4 bytes and the byte rate from 88200 to 176400.
    if (stereoCopy) {
        voiceFormat.nChannels = 2;
        voiceFormat.nBlockAlign = WORD(voiceFormat.wBitsPerSample * 2 / 8);
        voiceFormat.nAvgBytesPerSec = DWORD(voiceFormat.nBlockAlign) * voiceFormat.nSamplesPerSec;
    }
    // This counts the voice's channels, not the data's: 2 for a mono buffer that plays its stereo
    // copy. VoiceApplyVolume relies on it.
    buffer->PlatformChannelCount = voiceFormat.nChannels;
    // A duplicate shares the source's block by taking a reference, so no samples are copied and
    // both buffers play the same memory.
    buffer->PcmBlock = source != nullptr && source->PcmBlock != nullptr ? SoundBuffer_RetainPcmBlock(source->PcmBlock)
                                                                        : SoundBuffer_AllocPcmBlock(bytes, stereoCopy);
    // The callback must exist before the voice, which takes it at creation. Storing it in the
    // buffer at once lets DestroyVoices delete it if a later step fails.
    auto* callback = new (std::nothrow) SOUNDBUFFER_CALLBACK(buffer);
    buffer->VoiceCallback = callback;
    if (buffer->PcmBlock == nullptr || callback == nullptr) {
        DestroyVoices(buffer);
        return -1;
    }
    // Both sends carry the filter flag because VoiceApply3D sets a low-pass filter on each path,
    // which XAudio2 refuses on a send made without it. The list is passed for 3D buffers alone.
    D_XAUDIO2_SEND_DESCRIPTOR targets[2] = {{D_XAUDIO2_SEND_USEFILTER, Master()},
                                            {D_XAUDIO2_SEND_USEFILTER, EffectVoice(buffer)}};
    const D_XAUDIO2_VOICE_SENDS sends = {2, targets};
    D_IXAudio2SourceVoice* voice = nullptr;
    if (FAILED(CreateSource(&voice, &voiceFormat, callback, threeD ? &sends : nullptr)) || voice == nullptr) {
        DestroyVoices(buffer);
        return -1;
    }
    // Until this is set, OnVoiceProcessingPassStart finds null and submits nothing.
    buffer->PlatformObject = voice;
    return 0;
}

int VoiceRelease(SOUND_BUFFER* buffer) {
    DestroyVoices(buffer);
    return 0;
}

// There is no platform memory to lock: the samples live in the buffer's own PCM block, which the
// voice reads directly.
int VoiceLock(SOUND_BUFFER*, uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*) {
    return SOUND_PLATFORM_NOT_APPLICABLE;
}

// Both parts of the locked range go to the stereo copy, so that a mono buffer's voice plays what
// was just written.
int VoiceUnlock(SOUND_BUFFER* buffer, void* part1, uint32_t part1Bytes, void* part2, uint32_t part2Bytes) {
    const int bits = buffer->Format.BitsPerSample;
    SoundPcm_WriteStereoCopy(buffer->PcmBlock, part1, part1Bytes, bits);
    SoundPcm_WriteStereoCopy(buffer->PcmBlock, part2, part2Bytes, bits);
    return 0;
}

int VoicePlay(SOUND_BUFFER* buffer, int) {
    if (SourceVoice(buffer) == nullptr) return -1;
    // Set before Start: a very short sound could end on the engine's thread straight away, and a
    // later store of 1 would overwrite its 0.
    SetPlaying(buffer, 1);
    SourceVoice(buffer)->Start(0, D_XAUDIO2_COMMIT_NOW);
    if (EffectVoice(buffer) != nullptr) EffectVoice(buffer)->EnableEffect(0, D_XAUDIO2_COMMIT_NOW);
    buffer->EffectState = 1;
    buffer->StopTime = 0;
    return 0;
}

// Stop keeps the queued pieces and the place in them, so a later VoicePlay carries on from there.
// With disableEffect at 0 the reverb keeps ringing, and VoiceCycleStep switches it off later.
int VoiceStop(SOUND_BUFFER* buffer, int disableEffect) {
    if (SourceVoice(buffer) == nullptr) return -1;
    SourceVoice(buffer)->Stop(0, D_XAUDIO2_COMMIT_NOW);
    if (EffectVoice(buffer) != nullptr && disableEffect) EffectVoice(buffer)->DisableEffect(0, D_XAUDIO2_COMMIT_NOW);
    SetPlaying(buffer, 0);
    return 0;
}

int VoiceQueryPlaying(SOUND_BUFFER* buffer) {
    if (SourceVoice(buffer) == nullptr) return -1;
    return IsPlaying(buffer) ? 1 : 0;
}

int VoiceGetPosition(SOUND_BUFFER*, uint32_t*, uint32_t*) { return SOUND_PLATFORM_NOT_APPLICABLE; }

// The byte position becomes a frame by whole division, so with 4-byte frames byte 4099 gives frame
// 1024. It uses the data's BlockAlign, which keeps the frame right for a voice playing the stereo
// copy too.
int VoiceSetPosition(SOUND_BUFFER* buffer, uint32_t bytePosition) {
    if (SourceVoice(buffer) == nullptr) return -1;
    SoundVoice_SetPositions(buffer, bytePosition / buffer->Format.BlockAlign);
    // Drops pieces queued from the old position, after the new one is set, so the next pass fills
    // from there. XAudio2 reports each dropped piece through OnBufferEnd; on a running voice the
    // piece being played stays.
    SourceVoice(buffer)->FlushSourceBuffers();
    return 0;
}

int VoiceGetFrequency(SOUND_BUFFER*, uint32_t*) { return SOUND_PLATFORM_NOT_APPLICABLE; }

int VoiceSetFrequency(SOUND_BUFFER* buffer, uint32_t hz) {
    if (SourceVoice(buffer) == nullptr) return -1;
    // A voice takes a ratio to its own rate, not a rate in hertz, hence the conversion against the
    // data's rate.
    const float ratio = SoundVoice_FrequencyRatio(hz, buffer->Format.SamplesPerSec);
    return FAILED(SourceVoice(buffer)->SetFrequencyRatio(ratio, D_XAUDIO2_COMMIT_NOW)) ? -1 : 0;
}

int VoiceApplyVolume(SOUND_BUFFER* buffer) {
    if (SourceVoice(buffer) == nullptr) return -1;
    float amplitudes[SOUND_CHANNEL_VOLUME_COUNT];
    SoundVoice_ChannelAmplitudes(buffer, amplitudes);
    // XAudio2 accepts channel volumes only when the count equals the voice's input channels, so
    // the platform count is passed and not the format's.
    const UINT32 channels = UINT32(buffer->PlatformChannelCount);
    return FAILED(SourceVoice(buffer)->SetChannelVolumes(channels, amplitudes, D_XAUDIO2_COMMIT_NOW)) ? -1 : 0;
}

int VoiceSetup3D(SOUND_BUFFER* buffer, SOUND_BUFFER* source, int threeD) {
    SOUNDBUFFER_CALLBACK* callback = Callback(buffer);
    if (!threeD || callback == nullptr) return 0;
    D_X3DAUDIO_EMITTER& emitter = callback->Emitter;
    if (source != nullptr && Callback(source) != nullptr) {
        // The copied struct still points at the source's cone and azimuths, which die with the
        // source's callback. The two assignments at the end must therefore stay.
        emitter = Callback(source)->Emitter;
        callback->EmitterCone = Callback(source)->EmitterCone;
        std::memcpy(callback->ChannelAzimuths, Callback(source)->ChannelAzimuths, sizeof callback->ChannelAzimuths);
    } else {
        // With both angles 0 X3DAudio uses only the outer values, so the emitter sounds the same
        // in every direction, at volume 1.0.
        callback->EmitterCone = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
        emitter = D_X3DAUDIO_EMITTER{};
        emitter.OrientFront = {0.0f, 0.0f, 1.0f};
        emitter.OrientTop = {0.0f, 1.0f, 0.0f};
        emitter.InnerRadius = REVERB_INNER_RADIUS;
        emitter.InnerRadiusAngle = REVERB_INNER_RADIUS_ANGLE;
        // Must equal the SrcChannelCount that VoiceApply3D hands to X3DAudio; both are taken from
        // the buffer's format.
        emitter.ChannelCount = buffer->Format.Channels;
        emitter.ChannelRadius = EMITTER_CHANNEL_RADIUS;
        emitter.pVolumeCurve = &VolumeCurve;
        emitter.pLFECurve = &LfeCurve;
        emitter.pReverbCurve = &ReverbCurve;
        emitter.CurveDistanceScaler = EMITTER_CURVE_DISTANCE;
        emitter.DopplerScaler = 1.0f;
        buffer->HearingRadius = EMITTER_CURVE_DISTANCE;
    }
    // The copy points at its own cone and azimuths.
    emitter.pCone = &callback->EmitterCone;
    emitter.pChannelAzimuths = callback->ChannelAzimuths;
    return 0;
}

// This and the two setters below only store values in the emitter. Nothing is heard until
// VoiceApply3D calculates with them, and a buffer without a callback is quietly accepted.
int VoiceSet3DPosition(SOUND_BUFFER* buffer, const float position[3]) {
    if (Callback(buffer) != nullptr) Callback(buffer)->Emitter.Position = {position[0], position[1], position[2]};
    return 0;
}

int VoiceSet3DVelocity(SOUND_BUFFER* buffer, const float velocity[3]) {
    if (Callback(buffer) != nullptr) Callback(buffer)->Emitter.Velocity = {velocity[0], velocity[1], velocity[2]};
    return 0;
}

int VoiceSet3DRadius(SOUND_BUFFER* buffer, float radius) {
    // Stretches all three curves at once: with a radius of 28 the volume reaches 0.5 at 14 units.
    // X3DAudio expects a value above zero.
    if (Callback(buffer) != nullptr) Callback(buffer)->Emitter.CurveDistanceScaler = radius;
    return 0;
}

// Turns the emitter and the listener into voice settings: pitch, speaker levels, reverb level and
// two low-pass filters. If a needed piece is absent it returns 0, so a buffer that cannot be
// placed in space is not treated as an error.
int VoiceApply3D(SOUND_BUFFER* buffer) {
    D_IXAudio2SourceVoice* voice = SourceVoice(buffer);
    if (voice == nullptr || Callback(buffer) == nullptr || XAudio2.X3DCalculate == nullptr ||
        XAudio2.ChannelCount == 0) {
        return 0;
    }
    UINT32 flags = D_X3DAUDIO_CALCULATE_MATRIX | D_X3DAUDIO_CALCULATE_LPF_DIRECT | D_X3DAUDIO_CALCULATE_LPF_REVERB |
                   D_X3DAUDIO_CALCULATE_REVERB | D_X3DAUDIO_CALCULATE_DOPPLER;
    // Redirection needs a low-frequency speaker in the output, so it is requested only when the
    // mask contains one.
    if (XAudio2.ChannelMask & D_SPEAKER_LOW_FREQUENCY) flags |= D_X3DAUDIO_CALCULATE_REDIRECT_TO_LFE;
    float matrix[X3D_MATRIX_CAPACITY] = {};
    D_X3DAUDIO_DSP_SETTINGS dsp{};
    dsp.pMatrixCoefficients = matrix;
    dsp.SrcChannelCount = buffer->Format.Channels;
    dsp.DstChannelCount = UINT32(XAudio2.ChannelCount);
    // Must come before the calculation, which writes one coefficient for each source and output
    // pair into the fixed array.
    if (dsp.SrcChannelCount * dsp.DstChannelCount > X3D_MATRIX_CAPACITY) return -1;
    XAudio2.X3DCalculate(XAudio2.X3DInstance, &XAudio2.Listener, &Callback(buffer)->Emitter, flags, &dsp);
    voice->SetFrequencyRatio(dsp.DopplerFactor, D_XAUDIO2_COMMIT_NOW);
    // X3DAudio fills the matrix in the layout SetOutputMatrix reads, so it passes through
    // unchanged. The source count matches the voice because 3D buffers do not use the stereo copy.
    voice->SetOutputMatrix(Master(), dsp.SrcChannelCount, dsp.DstChannelCount, matrix, D_XAUDIO2_COMMIT_NOW);
    if (EffectVoice(buffer) != nullptr) {
        float reverb[SOUND_CHANNEL_VOLUME_COUNT * SOUND_CHANNEL_VOLUME_COUNT];
        // Too many channels gives 0, which skips the reverb matrix and keeps the loop inside the
        // array. For stereo, four cells get the same level, so both source channels feed both
        // submix channels.
        const UINT32 channels = dsp.SrcChannelCount <= SOUND_CHANNEL_VOLUME_COUNT ? dsp.SrcChannelCount : 0;
        for (UINT32 i = 0; i < channels * channels; ++i) reverb[i] = dsp.ReverbLevel;
        if (channels > 0) voice->SetOutputMatrix(EffectVoice(buffer), channels, channels, reverb, D_XAUDIO2_COMMIT_NOW);
    }
    // Turns X3DAudio's coefficient into XAudio2's filter frequency. A coefficient of 1.0 gives 2 *
    // sin(30 degrees) = 1.0, fully open; 0.5 gives about 0.52; 0 closes the filter.
    const D_XAUDIO2_FILTER_PARAMETERS direct = {D_LowPassFilter,
                                                2.0f * std::sin(PI_FLOAT / 6.0f * dsp.LPFDirectCoefficient), 1.0f};
    voice->SetOutputFilterParameters(Master(), &direct, D_XAUDIO2_COMMIT_NOW);
    if (EffectVoice(buffer) != nullptr) {
        // The same conversion for the path into the reverb, which can be muffled independently of
        // the direct path.
        const D_XAUDIO2_FILTER_PARAMETERS reverbFilter = {
            D_LowPassFilter, 2.0f * std::sin(PI_FLOAT / 6.0f * dsp.LPFReverbCoefficient), 1.0f};
        voice->SetOutputFilterParameters(EffectVoice(buffer), &reverbFilter, D_XAUDIO2_COMMIT_NOW);
    }
    return 0;
}

// Returns -1 both for a buffer without reverb and once the reverb has just been switched off;
// otherwise the step from SoundReverb_TimerStep is passed on.
int VoiceCycleStep(SOUND_BUFFER* buffer) {
    if (EffectVoice(buffer) == nullptr) return -1;
    const int step = SoundReverb_TimerStep(buffer, IsPlaying(buffer), uint32_t(Timer_GetMilliseconds()));
    if (step == SOUND_REVERB_SWITCH_OFF) {
        EffectVoice(buffer)->DisableEffect(0, D_XAUDIO2_COMMIT_NOW);
        return -1;
    }
    return step;
}

// The entries are matched by position. Neighbours such as VoiceSet3DPosition and
// VoiceSet3DVelocity share a signature, so swapping them would compile without complaint.
const SOUND_BUFFER_PLATFORM_TABLE XAudio2BufferTable = {
    VoiceCreate,      VoiceRelease,       VoiceLock,          VoiceUnlock,       VoicePlay,
    VoiceStop,        VoiceQueryPlaying,  VoiceGetPosition,   VoiceSetPosition,  VoiceGetFrequency,
    VoiceSetFrequency, VoiceApplyVolume,  VoiceSetup3D,       VoiceSet3DPosition, VoiceSet3DVelocity,
    VoiceSet3DRadius, VoiceApply3D,       VoiceCycleStep};

// The sink of a pass: one engine buffer a piece, its context the buffer.
int SubmitPiece(void* context, SOUND_BUFFER* buffer, const uint8_t* data, uint32_t bytes) {
    // The zeroed fields mean the whole piece is played once, without a loop. XAudio2 does not copy
    // the samples, so the memory must stay valid until OnBufferEnd reports the piece.
    D_XAUDIO2_BUFFER piece{};
    piece.AudioBytes = bytes;
    piece.pAudioData = data;
    piece.pContext = buffer;
    return FAILED(static_cast<D_IXAudio2SourceVoice*>(context)->SubmitSourceBuffer(&piece, nullptr)) ? -1 : 0;
}

}  // namespace

SOUND_FAMILY_ENTRIES SoundFamilyEntries = {SystemLoadModule, SystemFreeModule, SystemGetEntry, SystemCreateInstance};

// Do this while no module is loaded, because FreeModules releases with whichever entries are in
// the table at that moment.
void SoundFamily_ResetEntries() {
    SoundFamilyEntries = {SystemLoadModule, SystemFreeModule, SystemGetEntry, SystemCreateInstance};
}

// Runs on the engine's thread before the voice reads its data, and queues pieces through
// SubmitPiece. Slow or blocking work here would break up the sound.
void SOUNDBUFFER_CALLBACK::OnVoiceProcessingPassStart(UINT32 bytesRequired) {
    auto* voice = static_cast<D_IXAudio2SourceVoice*>(Buffer->PlatformObject);
    if (voice == nullptr) return;
    const SOUND_VOICE_SINK sink = {voice, SubmitPiece};
    SoundVoice_RunPass(Buffer, bytesRequired, &sink);
}

void SOUNDBUFFER_CALLBACK::OnBufferEnd(void* context) {
    // The context is the buffer that SubmitPiece attached to the piece.
    SoundVoice_OnPieceDone(static_cast<SOUND_BUFFER*>(context));
}

int SoundSystem_InitializeXAudio2_Win() {
    Log_AddTextUTF16(u"XAudio2 の初期化を行います\n");
    Log_IndentIn();
    XAudio2.Module = SoundFamilyEntries.LoadDll(L"XAudio2_8.dll");
    // Whether the 2.8 module loads decides the version. If it loads but its start fails, 2.7 is
    // not tried and the failure is returned, with GiveUp having already released everything.
    const int result = XAudio2.Module != nullptr ? StartNewer() : StartOlder();
    if (result != 0) return result;
    SoundReverb_ConvertAll();
    SoundOutputState.OutputObject =
        Newer() ? static_cast<void*>(XAudio2.Engine8) : static_cast<void*>(XAudio2.Engine7);
    // Published only after a successful start, so buffer calls are not routed here for an engine
    // that failed.
    SoundOutputState.BufferPlatform = &XAudio2BufferTable;
    return 0;
}

// The device report and X3DAudio once the engine is the output.
int SoundSystem_AfterXAudio2Start_Win() {
    if (Newer()) {
        XAudio2.Master8->GetChannelMask(&XAudio2.ChannelMask);
        int count = 0;
        // Clearing the lowest set bit each round counts the speakers: mask 0x3 becomes 0x2, then
        // 0, giving 2 channels.
        for (DWORD mask = XAudio2.ChannelMask; mask != 0; mask &= mask - 1) ++count;
        XAudio2.ChannelCount = count;
    } else {
        D_XAUDIO2_DEVICE_DETAILS details{};
        // Device 0 is the same index the 2.7 mastering voice was created on, so the details
        // describe the output in use.
        XAudio2.Engine7->GetDeviceDetails(0, &details);
        Log_IndentIn();
        Log_AddFormatUTF16(u"Device Name : %s", reinterpret_cast<const char16_t*>(details.DisplayName));
        Log_AddFormatUTF16(u"チャンネル数:%d", int(details.OutputFormat.Format.nChannels));
        Log_AddFormatUTF16(u"ビット精度:%dbit", int(details.OutputFormat.Format.wBitsPerSample));
        Log_AddFormatUTF16(u"サンプリングレート:%dHz", int(details.OutputFormat.Format.nSamplesPerSec));
        Log_IndentOut();
        XAudio2.ChannelMask = details.OutputFormat.ChannelMask;
        XAudio2.ChannelCount = details.OutputFormat.Format.nChannels;
    }
    // X3DInstance must be filled before VoiceApply3D reads it, and the mask must be known first.
    // The speed of sound is in metres a second, so distances and velocities in metres give a
    // natural Doppler shift.
    if (XAudio2.X3DInitialize != nullptr) {
        XAudio2.X3DInitialize(XAudio2.ChannelMask, D_X3DAUDIO_SPEED_OF_SOUND, XAudio2.X3DInstance);
    }
    SetListenerDefaults();
    return 0;
}

// The engine goes before its modules, for its code is in them. Buffers have to release their
// voices before this call, while the table still leads here.
int SoundSystem_TerminateXAudio2_Win() {
    ReleaseEngine();
    FreeModules();
    SoundOutputState.OutputObject = nullptr;
    SoundOutputState.BufferPlatform = nullptr;
    return 0;
}

// The table can be had before a start, but VoiceCreate through it needs a running engine.
const SOUND_BUFFER_PLATFORM_TABLE* SoundXAudio2_BufferTable() { return &XAudio2BufferTable; }

int Reverb_GetPreset_Win(void* destination, int preset) {
    if (!SoundOutputState.XAudio2Requested) return -1;
    // Copies the older block size whichever engine runs, so the destination must have room for
    // that many bytes.
    return SoundReverb_CopyPreset(destination, SOUND_REVERB_PARAMETERS_BYTES_OLD, preset);
}

}  // namespace Tovix

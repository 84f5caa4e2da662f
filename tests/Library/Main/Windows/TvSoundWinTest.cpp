#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TvSound.h"
#include "TvThread.h"
#include "TvWindow.h"
#include "Windows/TvSoundWinInterfaces.h"

using namespace Tovix;

namespace {

// Plays the sound file named by TOVIX_SOUND_CHECK_WAV through the output of
// TOVIX_SOUND_CHECK_OUTPUT ("waveout", "wasapi", "wasapi-exclusive",
// "wasapi-restart": a default-device change half-way, "xaudio2", "xaudio2.7":
// the newer engine's module refused, "directsound"; a "-3d" ending plays the
// sound as a 3D sound to the listener's right) at the volume (0..255) and pan of
// TOVIX_SOUND_CHECK_VOLUME and TOVIX_SOUND_CHECK_PAN, for a recording made
// outside (tools/sound-output-check.sh). First the same sound is rendered
// through the memory output, and the levels it gives are written to
// TOVIX_SOUND_CHECK_EXPECT: what the device should be heard to play.
// Without the file the test is skipped.
std::string SoundCheckSetting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

HMODULE WINAPI SoundCheckNoNewerEngine(LPCWSTR name) {
    return std::wstring(name) == L"XAudio2_8.dll" ? nullptr : LoadLibraryW(name);
}

// The sound five units to the listener's right (its buffers take the
// position when they play).
void SoundCheckPlaceRight(HANDLE_ID sound) {
    auto* record = reinterpret_cast<SOUND_HANDLE*>(Handle_GetInfo(sound));
    if (record == nullptr) return;
    record->Position3D[0] = 5.0f;
    record->Position3D[1] = 0.0f;
    record->Position3D[2] = 0.0f;
}

HANDLE_ID SoundCheckLoad(const std::vector<uint8_t>& image, int volume, int pan) {
    const HANDLE_ID sound = SoundHandle_LoadFromMemory(image.data(), image.size(), 1, -1);
    if (sound < 0) return sound;
    SoundHandle_SetVolume255(volume, sound);
    SoundHandle_SetPan(pan, sound);
    return sound;
}

double SoundCheckRms(const std::vector<int16_t>& samples, int channel) {
    double sum = 0;
    size_t count = 0;
    for (size_t i = size_t(channel); i < samples.size(); i += 2, ++count) sum += double(samples[i]) * samples[i];
    return count > 0 ? std::sqrt(sum / double(count)) : 0.0;
}

TEST(SoundWinOutputTest, PlaysTheCheckSoundThroughTheChosenOutput) {
    const std::string path = SoundCheckSetting("TOVIX_SOUND_CHECK_WAV", "");
    if (path.empty()) GTEST_SKIP() << "run by tools/sound-output-check.sh";
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(image.empty()) << path;
    const int volume = std::atoi(SoundCheckSetting("TOVIX_SOUND_CHECK_VOLUME", "255").c_str());
    const int pan = std::atoi(SoundCheckSetting("TOVIX_SOUND_CHECK_PAN", "0").c_str());

    // The reference: the memory output, rendered whole.
    SoundSystem_SelectOutput(&SoundMemoryOutputTable);
    ASSERT_EQ(SoundSystem_Initialize(), 0);
    HANDLE_ID sound = SoundCheckLoad(image, volume, pan);
    ASSERT_GE(sound, 0);
    const int64_t lengthMs = SoundHandle_GetLengthMs(sound);
    ASSERT_EQ(SoundHandle_Play(sound, SOUND_PLAY_BACKGROUND, 1), 0);
    SoundMemoryOutput_Render(int(lengthMs * 44100 / 1000));
    size_t bytes = 0;
    const uint8_t* data = SoundMemoryOutput_GetData(&bytes);
    std::vector<int16_t> rendered(bytes / 2);
    std::memcpy(rendered.data(), data, rendered.size() * 2);
    ASSERT_EQ(SoundSystem_Terminate(), 0);
    std::ofstream expect(SoundCheckSetting("TOVIX_SOUND_CHECK_EXPECT", "expect.txt"));
    expect << SoundCheckRms(rendered, 0) << " " << SoundCheckRms(rendered, 1) << " " << lengthMs << "\n";
    expect.close();

    // The device.
    SoundSystem_SelectOutput(nullptr);
    std::string output = SoundCheckSetting("TOVIX_SOUND_CHECK_OUTPUT", "waveout");
    const bool threeD = output.size() > 3 && output.substr(output.size() - 3) == "-3d";
    if (threeD) output.resize(output.size() - 3);
    if (output == "waveout") SoundSystem_SetUseWaveOut(1);
    if (output == "wasapi-exclusive") SoundSystem_SetWasapiExclusive(1);
    if (output == "xaudio2" || output == "xaudio2.7" || output == "directsound") SoundSystem_SetUseXAudio2(1);
    if (output == "xaudio2.7") SoundFamilyEntries.LoadDll = SoundCheckNoNewerEngine;
    if (output == "directsound") SoundSystem_SetUseXAudio2(0);
    WinAPI_EnsureLoaded();
    WinAPI.CoInitializeExFunc(nullptr, COINIT_APARTMENTTHREADED);
    ASSERT_EQ(SoundSystem_Initialize(), 0);
    ASSERT_EQ(SoundSystem_HasOutput(), 1);
    if (output == "xaudio2" || output == "xaudio2.7") {
        ASSERT_EQ(SoundOutputState.XAudio2Requested, 1);
    }
    if (output == "directsound") {
        ASSERT_NE(SoundOutputState.BufferPlatform, nullptr);
    }
    SoundSystemState.LoadDefaults.ThreeDFlag = threeD ? 1 : 0;
    sound = SoundCheckLoad(image, volume, pan);
    SoundSystemState.LoadDefaults.ThreeDFlag = 0;
    ASSERT_GE(sound, 0);
    if (threeD) SoundCheckPlaceRight(sound);
    ASSERT_EQ(SoundHandle_Play(sound, SOUND_PLAY_BACKGROUND, 1), 0);
    for (int waited = 0; waited < lengthMs + 2000 && SoundHandle_IsPlaying(sound) == 1; waited += 10) {
        Thread_Sleep(10);
        if (output == "wasapi-restart" && waited == lengthMs / 2) {
            SoundSystem_SetWasapiDeviceChangedForTest();
            SoundSystem_RestartWasapiIfDeviceChanged();
            EXPECT_EQ(SoundSystem_HasOutput(), 1);
        }
    }
    EXPECT_EQ(SoundHandle_IsPlaying(sound), 0);
    // The last blocks still sound.
    Thread_Sleep(200);
    EXPECT_EQ(SoundSystem_Terminate(), 0);
    SoundSystem_SetUseWaveOut(0);
    SoundSystem_SetWasapiExclusive(0);
    SoundSystem_SetUseXAudio2(0);
    SoundOutputState.DirectSoundFamilyRequested = 0;
    SoundFamily_ResetEntries();
}

}  // namespace

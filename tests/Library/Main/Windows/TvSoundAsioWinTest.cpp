/*
 * Drives the ASIO output against a test driver registered afresh for each case, and judges it by
 * the library's state, its log lines and the samples the driver captures. The fixture clears the
 * registry and keeps a copy of the output state, which has to be put back before another start
 * because a failed start gives the ASIO request up. Registration therefore comes before StartAsio.
 * The sample-type test plays one sound twice, through the memory output and then through the
 * driver, reduces the capture to the mixer's own values and looks for the reference inside it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Support/TestLog.h"
#include "Support/TestPlatform.h"
#include "TvSound.h"
#include "TvSoundAsio.h"
#include "TvThread.h"
#include "Windows/TvSoundWinInterfaces.h"

using namespace Tovix;

namespace {

// Drivers are registered in the test prefix as the system's installer would:
// a key below HKEY_LOCAL_MACHINE\software\asio naming a class id, and the
// class id's in-process server, our test driver beside the test program.
constexpr wchar_t AsioWinRoot[] = L"Software\\ASIO";
// One more than the highest driver number AsioWinClear removes. The fullest test uses 0 to 33; a
// number of 40 or above would leave its class id behind.
constexpr int AsioWinMaxRegistered = 40;

// The number goes in as two hex digits, so driver 31 ends in 1F although its key is named "Tovix
// test 31".
std::wstring AsioWinClassId(int n) {
    wchar_t text[64];
    swprintf(text, 64, L"{7A0C5D00-0000-4000-8000-0000000000%02X}", n);
    return text;
}

std::wstring AsioWinDriverFile() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return (std::filesystem::path(path).parent_path() / L"TvAsioTestDriver.dll").wstring();
}

// Removes the whole ASIO key, not just the test entries. Results are ignored because the keys are
// usually absent.
void AsioWinClear() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, AsioWinRoot);
    for (int n = 0; n < AsioWinMaxRegistered; ++n) {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + AsioWinClassId(n)).c_str());
    }
}

// Text without its terminator: the library must end what it reads itself.
void AsioWinSetText(HKEY key, const wchar_t* name, const std::wstring& text) {
    // The size is in bytes, two for each UTF-16 unit: a text of four characters is stored as 8
    // bytes.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()), DWORD(text.size() * 2));
}

void AsioWinSetNumber(HKEY key, const wchar_t* name, DWORD value) {
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// The defaults describe a driver that opens. FailAt names the driver call that is to fail and
// WavePath the file for the capture; left empty, neither value is written at all.
struct AsioWinDriverSettings {
    std::wstring File = AsioWinDriverFile();
    long SampleType = 18;
    DWORD Rate = 44100;
    DWORD RefuseRate = 0;
    std::wstring FailAt;
    std::wstring WavePath;
};

void AsioWinRegister(int n, const AsioWinDriverSettings& settings) {
    wchar_t name[32];
    // Two decimal digits keep the text order of the keys equal to the number order (02 before 10),
    // which the tests count on when they look for "No.0" or "No.31" in the log.
    swprintf(name, 32, L"Tovix test %02d", n);
    HKEY key = nullptr;
    // A failed assertion leaves only this helper, so the calling test would go on without the
    // driver.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(AsioWinRoot) + L"\\" + name).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    AsioWinSetText(key, L"clsid", AsioWinClassId(n));
    AsioWinSetText(key, L"description", std::wstring(L"Tovix test driver ") + name);
    AsioWinSetNumber(key, L"SampleType", DWORD(settings.SampleType));
    AsioWinSetNumber(key, L"Rate", settings.Rate);
    AsioWinSetNumber(key, L"RefuseRate", settings.RefuseRate);
    if (!settings.FailAt.empty()) AsioWinSetText(key, L"FailAt", settings.FailAt);
    if (!settings.WavePath.empty()) AsioWinSetText(key, L"WavePath", settings.WavePath);
    RegCloseKey(key);
    HKEY server = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (L"CLSID\\" + AsioWinClassId(n) + L"\\InprocServer32").c_str(), 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &server, nullptr),
              ERROR_SUCCESS);
    // The null name writes the key's default value, which is where COM looks for the server's
    // path.
    AsioWinSetText(server, nullptr, settings.File);
    AsioWinSetText(server, L"ThreadingModel", L"Both");
    RegCloseKey(server);
}

// A short 16-bit stereo sound whose every sample is non-zero, so that where
// it starts in a capture is plain.
std::vector<uint8_t> AsioWinSound(int frames) {
    // A 44-byte header, then 4 bytes a frame: 4410 frames make 17684 bytes, and the RIFF size
    // below leaves out the first 8, giving 17676.
    std::vector<uint8_t> image(44 + size_t(frames) * 4);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&image[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&image[at], &v, 2); };
    std::memcpy(&image[0], "RIFF", 4);
    put32(4, uint32_t(image.size() - 8));
    std::memcpy(&image[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 2);
    put32(24, 44100);
    put32(28, 44100 * 4);
    put16(32, 4);
    put16(34, 16);
    std::memcpy(&image[36], "data", 4);
    put32(40, uint32_t(frames) * 4);
    for (int i = 0; i < frames; ++i) {
        // Left runs from 1500 to 1999 and right from -1200 down to -1499, so both stay clear of
        // zero and the channels differ in sign if they are ever swapped.
        put16(44 + size_t(i) * 4, uint16_t(int16_t(1500 + i % 500)));
        put16(46 + size_t(i) * 4, uint16_t(int16_t(-1200 - i % 300)));
    }
    return image;
}

constexpr int AsioWinSoundFrames = 4410;

// Plays the sound once through the output chosen and waits until it has
// been mixed whole.
void AsioWinPlay(const std::vector<uint8_t>& image) {
    // Background play returns at once. The waiting is the caller's part: it renders the memory
    // output, or polls MixedFrames for the ASIO one.
    const HANDLE_ID sound = SoundHandle_LoadFromMemory(image.data(), image.size(), 1, -1);
    ASSERT_GE(sound, 0);
    ASSERT_EQ(SoundHandle_Play(sound, SOUND_PLAY_BACKGROUND, 1), 0);
}

// The samples of a capture as the mixer's 16-bit values (integer types) or
// floats, one list a sample; a sample the mixer did not write as it should
// fails the test.
struct AsioWinSamples {
    // Just one of the two lists is filled, chosen by the sample type's FloatFlag.
    std::vector<int> Integers;
    std::vector<float> Floats;
};

AsioWinSamples AsioWinDecode(const std::string& wave, long type) {
    AsioWinSamples out;
    // The result is used unchecked, so the type must be one the library's table knows.
    const ASIO_SAMPLE_TYPE_INFO* info = AsioSampleType_Find(type);
    const size_t bytes = size_t(info->Bits / 8);
    // Starts behind the 44-byte header and drops an incomplete sample at the end.
    for (size_t at = 44; at + bytes <= wave.size(); at += bytes) {
        const auto* p = reinterpret_cast<const uint8_t*>(wave.data() + at);
        if (info->FloatFlag) {
            float value;
            std::memcpy(&value, p, 4);
            out.Floats.push_back(value);
        } else if (bytes == 2) {
            out.Integers.push_back(int16_t(uint16_t(p[0] | p[1] << 8)));
        } else if (bytes == 3) {
            // A 24-bit sample holds the 16-bit value in its upper two bytes: 00 DC 05 reads as
            // 0x05DC, 1500.
            EXPECT_EQ(p[0], 0) << at;
            out.Integers.push_back(int16_t(uint16_t(p[1] | p[2] << 8)));
        } else {
            int32_t raw;
            std::memcpy(&raw, p, 4);
            // With 32 valid bits the shift is 16, with 24 it is 8, with 16 it is 0. For 24 bits,
            // 1500 is stored as 384000, and 384000 >> 8 gives 1500 back.
            const int shift = info->ValidBits - 16;
            const int value = raw >> shift;
            // Right-justified: the low bits clear, the value sign-extended.
            EXPECT_EQ(int64_t(raw), int64_t(value) * (int64_t(1) << shift)) << at;
            // Catches upper bits that are not a plain sign extension, which the check above lets
            // through, above all at shift 0, where it holds for any number.
            EXPECT_TRUE(value >= -32768 && value <= 32767) << at;
            out.Integers.push_back(value);
        }
    }
    return out;
}

template <typename T>
void AsioWinExpectSoundAt(const std::vector<T>& captured, const std::vector<T>& reference, long type) {
    // Skips the silence mixed before the sound began. This lines up only because the sound's first
    // sample is non-zero; in an all-silent capture start reaches the end, nothing remains and the
    // length check fails.
    size_t start = 0;
    while (start < captured.size() && captured[start] == T(0)) ++start;
    ASSERT_GE(captured.size() - start, reference.size()) << "type " << type << ": the whole sound was captured";
    for (size_t i = 0; i < reference.size(); ++i) {
        // Compared exactly, floats too, and stopped at the first difference, since one shift would
        // make thousands of samples fail.
        ASSERT_EQ(captured[start + i], reference[i]) << "type " << type << " sample " << i;
    }
}

class SoundAsioWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come first: CoInitializeEx is called through the table this loads.
        WinAPI_EnsureLoaded();
        WinAPI.CoInitializeExFunc(nullptr, COINIT_APARTMENTTHREADED);
        AsioWinClear();
        saved_ = SoundOutputState;
        SoundSystem_SelectOutput(nullptr);
    }
    void TearDown() override {
        // A test that stopped at an assertion may leave the sound system running; it is ended
        // before the state under it is replaced.
        if (SoundSystemState.Initialised) SoundSystem_Terminate();
        SoundOutputState = saved_;
        SOUND_MEMORY_OUTPUT_FORMAT defaults{};
        SoundMemoryOutput_SetFormat(&defaults);
        SoundSystem_SelectOutput(nullptr);
        AsioWinClear();
    }
    // ASIO first; after it only the outputs this build does not make, so a
    // failed ASIO start fails the whole start.
    int StartAsio() {
        SoundSystem_SetUseXAudio2(1);
        SoundSystem_SetUseAsio(1, 0);
        return SoundSystem_Initialize();
    }
    // One driver with these settings: the start fails with the line, never
    // reaching the step of the other, and gives the ASIO request up.
    void ExpectStartFails(const AsioWinDriverSettings& settings, const char* line, const char* notReached) {
        AsioWinClear();
        AsioWinRegister(0, settings);
        // An earlier case's failed start has cleared AsioRequested, so each case begins again from
        // the state SetUp kept.
        SoundOutputState = saved_;
        TestLog log("SoundAsioWinFail");
        EXPECT_EQ(StartAsio(), -1) << line;
        EXPECT_EQ(SoundOutputState.AsioRequested, 0) << line;
        EXPECT_EQ(SoundOutputState.SelfMixInUse, 0) << line;
        EXPECT_NE(log.Text().find(line), std::string::npos) << line;
        EXPECT_EQ(log.Text().find(notReached), std::string::npos) << line;
    }
    SOUND_OUTPUT_STATE saved_{};
};

// Numbers in the log follow the registry entries, not the list: the driver that opens is still
// No.1 although No.0 never joined the list.
TEST_F(SoundAsioWinTest, AMissingDriverFileIsSkippedAndTheNextDriverOpens) {
    AsioWinDriverSettings missing;
    missing.File = L"C:\\windows\\no such folder\\missing.dll";
    AsioWinRegister(0, missing);
    AsioWinRegister(1, AsioWinDriverSettings{});
    TestLog log("SoundAsioWinMissing");
    ASSERT_EQ(StartAsio(), 0);
    EXPECT_EQ(SoundOutputState.SelfMixInUse, 1);
    EXPECT_EQ(SoundOutputState.AsioRequested, 1);
    SoundSystem_Terminate();
    const std::string text = log.Text();
    for (const char* line : {"ASIOドライバNo.0 のドライバDllの存在が確認できませんでした",
                             "ASIOドライバNo.1 のドライバDllの存在が確認できました",
                             "ASIOドライバNo.1 のドライバをリストに追加しました", "フォーマットタイプ : ASIOSTInt32LSB",
                             "ASIOのサンプルレートの設定に成功しました", "ASIO の初期化に成功しました"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(text.find("ASIOドライバNo.0 のドライバをリストに追加しました"), std::string::npos);
}

TEST_F(SoundAsioWinTest, ThirtyTwoDriversFillTheList) {
    // Two more than fit. The list ends with No.31, and No.32 must not be mentioned at all, not
    // even by the check for its file.
    for (int n = 0; n < 34; ++n) AsioWinRegister(n, AsioWinDriverSettings{});
    TestLog log("SoundAsioWinFull");
    ASSERT_EQ(StartAsio(), 0);
    SoundSystem_Terminate();
    const std::string text = log.Text();
    EXPECT_NE(text.find("ASIOドライバNo.31 のドライバをリストに追加しました"), std::string::npos);
    EXPECT_EQ(text.find("ASIOドライバNo.32 "), std::string::npos);
}

TEST_F(SoundAsioWinTest, ADriverThatRefuses44100OpensAtItsOwnRate) {
    AsioWinDriverSettings settings;
    settings.Rate = 48000;
    settings.RefuseRate = 1;
    AsioWinRegister(0, settings);
    TestLog log("SoundAsioWinRate");
    ASSERT_EQ(StartAsio(), 0);
    EXPECT_EQ(SelfMixState.Output.Format.SamplesPerSec, 48000u);
    // The default sample type takes 4 bytes, so a stereo frame is 8 bytes and the rate 384000
    // bytes a second.
    EXPECT_EQ(SelfMixState.Output.Format.AvgBytesPerSec, 8u * 48000u);
    SoundSystem_Terminate();
    EXPECT_NE(log.Text().find("ASIOのサンプルレートの設定に失敗しました"), std::string::npos);
    EXPECT_NE(log.Text().find("サンプルレート : 48000.000"), std::string::npos);
}

TEST_F(SoundAsioWinTest, AFailingDriverCallFailsTheAttemptWithItsLine) {
    const std::pair<const wchar_t*, const char*> cases[] = {
        {L"init", "ASIOの初期化に失敗しました"},
        {L"getBufferSize", "ASIOの作成可能なバッファサイズの取得に失敗しました"},
        {L"getChannelInfo", "ASIOのチャンネル情報の取得に失敗しました"},
        {L"getSampleRate", "ASIOのサンプルレートの取得に失敗しました"},
        {L"createBuffers", "ASIOのバッファー作成に失敗しました"},
        {L"start", "ASIOのサウンドの再生の開始に失敗しました"},
    };
    for (const auto& [call, line] : cases) {
        AsioWinDriverSettings settings;
        settings.FailAt = call;
        // The success line serves as the step not reached, whichever call fails.
        ExpectStartFails(settings, line, "ASIO の初期化に成功しました");
    }
}

TEST_F(SoundAsioWinTest, SampleTypesTheMixerCannotWriteFailTheAttempt) {
    for (long type : {0L, 3L, 4L, 5L, 11L, 20L, 32L, 33L, 40L, 41L, 99L, -1L}) {
        AsioWinDriverSettings settings;
        // The refusal must come before any buffer is made, so the line announcing the buffers is
        // the one that may not appear.
        settings.SampleType = type;
        ExpectStartFails(settings, "ASIOのフォーマットタイプに対応していません", "ASIOのバッファを作成します");
    }
}

TEST_F(SoundAsioWinTest, EachPlayableSampleTypeCarriesTheMixedSamples) {
    const std::vector<uint8_t> image = AsioWinSound(AsioWinSoundFrames);
    const std::filesystem::path folder = TestPlatform_MakeTempDirectory("SoundAsioWinTypes");
    for (long type : {16L, 17L, 18L, 19L, 24L, 25L, 26L, 27L}) {
        const bool isFloat = type == 19;
        // The reference: the same sound through the memory output, mixed in
        // the same kind (integer or float).
        SOUND_MEMORY_OUTPUT_FORMAT format{44100, 2, isFloat ? 32 : 16, isFloat ? 32 : 16, isFloat ? 1 : 0, 0, 441};
        SoundMemoryOutput_SetFormat(&format);
        SoundSystem_SelectOutput(&SoundMemoryOutputTable);
        ASSERT_EQ(SoundSystem_Initialize(), 0);
        AsioWinPlay(image);
        SoundMemoryOutput_Render(AsioWinSoundFrames);
        size_t bytes = 0;
        const uint8_t* data = SoundMemoryOutput_GetData(&bytes);
        AsioWinSamples reference;
        for (size_t at = 0; at + (isFloat ? 4 : 2) <= bytes; at += isFloat ? 4 : 2) {
            if (isFloat) {
                float value;
                std::memcpy(&value, data + at, 4);
                reference.Floats.push_back(value);
            } else {
                reference.Integers.push_back(int16_t(uint16_t(data[at] | data[at + 1] << 8)));
            }
        }
        // The memory output is shut down before it is deselected, and only then is the ASIO start
        // set up.
        ASSERT_EQ(SoundSystem_Terminate(), 0);
        SoundSystem_SelectOutput(nullptr);

        AsioWinClear();
        AsioWinDriverSettings settings;
        settings.SampleType = type;
        settings.WavePath = (folder / ("type" + std::to_string(type) + ".wav")).wstring();
        AsioWinRegister(0, settings);
        SoundOutputState = saved_;
        ASSERT_EQ(StartAsio(), 0) << type;
        AsioWinPlay(image);
        // Counted from the frames already mixed: the sound's 4410 and 2048 to spare, so 6458 more.
        const uint64_t target = SelfMixState.MixedFrames + AsioWinSoundFrames + 2048;
        // Gives up after about 5 seconds without failing here; a capture that is too short shows
        // in AsioWinExpectSoundAt.
        for (int waited = 0; waited < 5000 && SelfMixState.MixedFrames < target; waited += 10) Thread_Sleep(10);
        // Ended before the capture is read, so the driver is no longer running while its file is
        // examined.
        ASSERT_EQ(SoundSystem_Terminate(), 0);
        const std::string wave = TestPlatform_ReadFile(settings.WavePath);
        ASSERT_GT(wave.size(), 44u) << type;
        const AsioWinSamples captured = AsioWinDecode(wave, type);
        if (isFloat) {
            AsioWinExpectSoundAt(captured.Floats, reference.Floats, type);
        } else {
            AsioWinExpectSoundAt(captured.Integers, reference.Integers, type);
        }
    }
}

}  // namespace

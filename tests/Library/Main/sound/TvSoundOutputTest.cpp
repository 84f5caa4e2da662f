/*
 * Checks the order in which SoundOutput_Select tries the sound outputs, without opening a device.
 * A test scripts the answers, makes its requests through the SoundSystem_Set functions and calls
 * Select; the attempt table logs names into the script for comparison with the expected order. The
 * table finds the script through a global pointer, and requests and results share the global
 * SoundOutputState, so the fixture sets both up before a test and puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TvSound.h"

using namespace Tovix;

namespace {

// A recording set of attempts: each answers what the test set for it (the
// first answer for its first call, and so on; the last answer repeats).
struct OutputAttemptScript {
    // An output the test leaves alone fails on each call. A list needs at least one answer, since
    // OutputAnswer reads its front first.
    std::vector<int> DirectMusic{SOUND_OUTPUT_ATTEMPT_FAILED}, Asio{SOUND_OUTPUT_ATTEMPT_FAILED},
        WaveOut{SOUND_OUTPUT_ATTEMPT_FAILED}, Wasapi{SOUND_OUTPUT_ATTEMPT_FAILED}, XAudio2{SOUND_OUTPUT_ATTEMPT_FAILED},
        DirectSound{SOUND_OUTPUT_ATTEMPT_FAILED};
    std::vector<std::string> Calls;
    int AfterFamily = 0;
};
// The table's lambdas capture nothing, so they reach the running test's script through this
// pointer.
OutputAttemptScript* OutputScript = nullptr;

// Logs the call, then takes the front answer; the list shrinks until one is left. With
// {SOUND_OUTPUT_ATTEMPT_RETRY_SHARED, 0} the first call gets the retry and later calls get 0.
int OutputAnswer(const char* name, std::vector<int>& answers) {
    OutputScript->Calls.push_back(name);
    // The flag is read at the time of the call, so Wasapi(exclusive) followed by Wasapi shows that
    // it was cleared in between.
    if (std::string(name) == "Wasapi" && SoundOutputState.WasapiExclusive) OutputScript->Calls.back() += "(exclusive)";
    const int answer = answers.front();
    if (answers.size() > 1) answers.erase(answers.begin());
    // Success has to leave a non-null object behind; this address is never dereferenced here.
    if (answer == 0) SoundOutputState.OutputObject = reinterpret_cast<void*>(uintptr_t(0x1234));
    return answer;
}

// Filled by position, so the entries must keep the member order of SOUND_OUTPUT_ATTEMPTS.
const SOUND_OUTPUT_ATTEMPTS OutputRecordingAttempts = {
    [] { return OutputAnswer("DirectMusic", OutputScript->DirectMusic); },
    [] { return OutputAnswer("Asio", OutputScript->Asio); },
    [] { return OutputAnswer("WaveOut", OutputScript->WaveOut); },
    [] { return OutputAnswer("Wasapi", OutputScript->Wasapi); },
    [] { return OutputAnswer("XAudio2", OutputScript->XAudio2); },
    [] { return OutputAnswer("DirectSound", OutputScript->DirectSound); },
    [] {
        OutputScript->AfterFamily += 1;
        return 0;
    },
};

class SoundOutputSelectTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = SoundOutputState;
        SoundOutputState = SOUND_OUTPUT_STATE{};
        OutputScript = &script_;
    }
    // script_ dies with the fixture, so the pointer to it is cleared as well.
    void TearDown() override {
        SoundOutputState = saved_;
        OutputScript = nullptr;
    }
    int Select() { return SoundOutput_Select(&OutputRecordingAttempts); }
    SOUND_OUTPUT_STATE saved_{};
    OutputAttemptScript script_;
};

using OutputCalls = std::vector<std::string>;

// With no request made, WASAPI fails by default and DirectSound answers 0; the last table entry
// must then have run once.
TEST_F(SoundOutputSelectTest, WithoutRequestsWasapiComesFirstThenDirectSound) {
    script_.DirectSound = {0};
    EXPECT_EQ(Select(), 0);
    EXPECT_EQ(script_.Calls, (OutputCalls{"Wasapi", "DirectSound"}));
    EXPECT_EQ(SoundOutputState.DirectSoundFamilyRequested, 1);
    EXPECT_EQ(script_.AfterFamily, 1);
    // The refusal comes before any attempt, so the log keeps its two entries.
    EXPECT_EQ(Select(), -1) << "an open output refuses a second start";
    EXPECT_EQ(script_.Calls.size(), 2u);
}

TEST_F(SoundOutputSelectTest, RequestsSelectTheOrder) {
    struct Case {
        const char* Name;
        void (*Request)();
        void (*Answers)(OutputAttemptScript&);
        int Result;
        OutputCalls Calls;
    };
    const Case cases[] = {
        {"XAudio2 opens", [] { SoundSystem_SetUseXAudio2(1); }, [](OutputAttemptScript& s) { s.XAudio2 = {0}; }, 0,
         {"XAudio2"}},
        {"XAudio2 fails, DirectSound opens", [] { SoundSystem_SetUseXAudio2(1); },
         [](OutputAttemptScript& s) { s.DirectSound = {0}; }, 0, {"XAudio2", "DirectSound"}},
        {"XAudio2 asked and withdrawn keeps the family", [] {
             // Withdrawing differs from never asking: WASAPI is skipped here, while a start
             // without requests tries it first.
             SoundSystem_SetUseXAudio2(1);
             SoundSystem_SetUseXAudio2(0);
         },
         [](OutputAttemptScript& s) { s.DirectSound = {0}; }, 0, {"DirectSound"}},
        {"DirectSound failing ends the start", [] { SoundSystem_SetUseXAudio2(1); }, [](OutputAttemptScript&) {}, -1,
         {"XAudio2", "DirectSound"}},
        {"waveOut, then WASAPI, then DirectSound", [] { SoundSystem_SetUseWaveOut(1); },
         [](OutputAttemptScript& s) { s.DirectSound = {0}; }, 0, {"WaveOut", "Wasapi", "DirectSound"}},
        {"ASIO opens", [] { SoundSystem_SetUseAsio(1, 3); }, [](OutputAttemptScript& s) { s.Asio = {0}; }, 0,
         {"Asio"}},
        {"ASIO, then waveOut", [] {
             SoundSystem_SetUseAsio(1, 0);
             SoundSystem_SetUseWaveOut(1);
         },
         [](OutputAttemptScript& s) { s.WaveOut = {0}; }, 0, {"Asio", "WaveOut"}},
        {"exclusive WASAPI retries shared", [] { SoundSystem_SetWasapiExclusive(1); },
         [](OutputAttemptScript& s) { s.Wasapi = {SOUND_OUTPUT_ATTEMPT_RETRY_SHARED, 0}; }, 0,
         {"Wasapi(exclusive)", "Wasapi"}},
        {"exclusive WASAPI failing for good", [] { SoundSystem_SetWasapiExclusive(1); },
         [](OutputAttemptScript& s) { s.DirectSound = {0}; }, 0, {"Wasapi(exclusive)", "DirectSound"}},
        {"a shared failure answering retry still gives up WASAPI", [] {},
         [](OutputAttemptScript& s) {
             // The single answer repeats, so a retry honoured in shared mode would show as a
             // second Wasapi entry.
             s.Wasapi = {SOUND_OUTPUT_ATTEMPT_RETRY_SHARED};
             s.DirectSound = {0};
         },
         0, {"Wasapi", "DirectSound"}},
        {"DirectMusic without its objects falls back", [] { SoundSystem_SetDirectMusicMode(2); },
         [](OutputAttemptScript& s) { s.DirectSound = {0}; }, 0, {"DirectMusic", "Wasapi", "DirectSound"}},
        {"a late DirectMusic failure ends the start", [] { SoundSystem_SetDirectMusicMode(1); },
         [](OutputAttemptScript& s) { s.DirectMusic = {SOUND_OUTPUT_ATTEMPT_FATAL}; }, -1, {"DirectMusic"}},
    };
    for (const Case& c : cases) {
        // This reset must come before c.Request(), whose setters write into the same state.
        SoundOutputState = SOUND_OUTPUT_STATE{};
        script_ = OutputAttemptScript{};
        c.Request();
        c.Answers(script_);
        EXPECT_EQ(Select(), c.Result) << c.Name;
        EXPECT_EQ(script_.Calls, c.Calls) << c.Name;
        if (c.Result != 0) {
            EXPECT_EQ(SoundOutputState.OutputObject, nullptr) << c.Name;
            EXPECT_EQ(SoundOutputState.SelfMixInUse, 0) << c.Name;
        }
    }
}

// Also covers arguments before the start: mode 3 is refused, while a driver index of -4 is
// accepted and reads back as 0.
TEST_F(SoundOutputSelectTest, SettersAreRefusedOnceStarted) {
    EXPECT_EQ(SoundSystem_SetDirectMusicMode(3), -1);
    EXPECT_EQ(SoundSystem_SetUseAsio(1, -4), 0);
    EXPECT_EQ(SoundOutputState.AsioDriverIndex, 0);
    // The fixture saves SoundOutputState alone, so this flag is saved and restored by hand.
    const int wasInitialised = SoundSystemState.Initialised;
    SoundSystemState.Initialised = 1;
    EXPECT_EQ(SoundSystem_SetUseXAudio2(1), -1);
    EXPECT_EQ(SoundSystem_SetUseWaveOut(1), -1);
    EXPECT_EQ(SoundSystem_SetUseAsio(1, 0), -1);
    EXPECT_EQ(SoundSystem_SetWasapiExclusive(1), -1);
    EXPECT_EQ(SoundSystem_SetDirectMusicMode(1), -1);
    SoundSystemState.Initialised = wasInitialised;
    EXPECT_EQ(SoundOutputState.XAudio2Requested, 0);
    EXPECT_EQ(SoundOutputState.WaveOutRequested, 0);
}

}  // namespace

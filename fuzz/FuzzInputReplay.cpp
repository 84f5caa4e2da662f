// Arbitrary bytes as the replay part of a save, then as a replay script: the
// reader stays inside the bytes and refuses what it cannot hold; what it
// accepts plays to its end (every run consumed, the stop asked for) within
// a bound of frames, and its text form reads back to the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzHooks.h"
#include "startup/InputReplay.h"

namespace {

// Runs above this many frames are not played out (a long recording is
// legal; playing it would only spend time).
constexpr int64_t FUZZ_REPLAY_FRAME_LIMIT = 200000;

void PlayToTheEnd(Game_InputReplay& replay) {
    int64_t frames = 0;
    for (size_t i = 0; i < replay.Codes.size(); ++i) {
        if (replay.Codes[i] >= 1 && replay.Codes[i] < REPLAY_CODE_SEED) frames += replay.Codes[i];
    }
    if (frames > FUZZ_REPLAY_FRAME_LIMIT) return;
    ReplayStopRequest = 0;
    uint8_t outputs[8];
    for (int64_t frame = 0; frame <= frames; ++frame) StepInputReplay(replay, outputs);
    if (ReplayStopRequest != 1 || replay.ReadPosition != replay.Codes.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    Game_InputReplay replay;
    if (ReadReplayFromBytes(data, size, replay)) {
        if (replay.Codes.size() != replay.Values.size()) std::abort();
        Game_InputReplay back;
        if (!ReplayFromText(ReplayToText(replay), back) || back.Codes != replay.Codes || back.Values != replay.Values) {
            std::abort();
        }
        PlayToTheEnd(replay);
    }
    Game_InputReplay scripted;
    if (ReplayFromText(std::string(reinterpret_cast<const char*>(data), size), scripted)) PlayToTheEnd(scripted);
    return 0;
}

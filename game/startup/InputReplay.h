// The input recording and its replay. In normal play every poll appends
// the frame's eight basic inputs to the global recording as runs; a
// recording starts with the random seed of its start. In replay mode the
// poll takes the eight inputs from the recording instead, and seed checks
// report a divergence.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Game_SaveBuffer;
class Game_SaveTextIo;

enum : uint8_t {
    REPLAY_CODE_USED = 0,
    REPLAY_RUN_MAX = 240,
    REPLAY_CODE_SEED = 250,
    REPLAY_CODE_SEED_CHECK = 251,
};

// Up + 2 down + 4 left + 8 right + 16 confirm + 32 cancel + 64 sub + 128
// button 11.
enum : uint8_t {
    REPLAY_BIT_UP = 1,
    REPLAY_BIT_DOWN = 2,
    REPLAY_BIT_LEFT = 4,
    REPLAY_BIT_RIGHT = 8,
    REPLAY_BIT_CONFIRM = 16,
    REPLAY_BIT_CANCEL = 32,
    REPLAY_BIT_SUB = 64,
    REPLAY_BIT_BUTTON_11 = 128,
};

struct Game_InputReplay {
    uint8_t CurrentCode = 0;
    int32_t RunLength = 0;
    std::vector<uint8_t> Codes;
    std::vector<int32_t> Values;
    uint32_t ReadPosition = 0;
    int32_t FramesPlayed = 0;

    // Empty, then the seed entry with the current game random seed.
    Game_InputReplay();
    void Destroy();
};

extern Game_InputReplay InputReplay;
// 1 while a recording is being played.
extern uint8_t ReplayMode;
// 1 when the replay ran out or the player asked to stop it.
extern uint8_t ReplayStopRequest;
// Set while a window waits for the player during a replay: the poll reads
// the devices and records nothing.
extern uint8_t InputRecordingPaused;

// For the life of the object a screen of the player's own (the error
// window, the test-play lists) waits for the player: a replay takes the
// game's input from its recording, and a finished one reads nothing at all,
// so the screen reads the player's devices instead, and nothing it reads
// is recorded.
class Game_DevicePollScope {
public:
    Game_DevicePollScope() : savedMode_(ReplayMode) {
        ReplayMode = 0;
        InputRecordingPaused = 1;
    }
    ~Game_DevicePollScope() {
        ReplayMode = savedMode_;
        InputRecordingPaused = 0;
    }
    Game_DevicePollScope(const Game_DevicePollScope&) = delete;
    Game_DevicePollScope& operator=(const Game_DevicePollScope&) = delete;

private:
    uint8_t savedMode_;
};

// Appends one frame's code to the recording as runs.
void RecordReplayFrame(Game_InputReplay& replay, uint8_t code);
// One frame of the replay: the eight outputs (up, down, left, right,
// confirm, cancel, sub, button 11) from the recording.
void StepInputReplay(Game_InputReplay& replay, uint8_t outputs[8]);
// The replay part of a save at the buffer's position; false on an overrun
// (or a negative count), with the buffer's overrun flag set.
bool ReadReplayFromSave(Game_SaveBuffer& buffer, Game_InputReplay& replay);
// The replay part of a save: the presence byte, then, for a recording, its
// entries (a run's value as a byte, a seed as an int32). The game's saves
// carry none (null); a tool building a save may give one.
void WriteReplayToSave(Game_SaveBuffer& buffer, const Game_InputReplay* replay);
// The recording's entries as text, as a save file's dump shows them.
void DescribeReplayText(Game_SaveTextIo& io, Game_InputReplay& replay);
// The same from bytes (the part as stored); false when damaged.
bool ReadReplayFromBytes(const uint8_t* data, size_t bytes, Game_InputReplay& replay);

// A recording as text, one entry a line: "code value" in decimal. Lines
// starting with "#" and empty lines are skipped. False (with the line) for a
// line that is not two numbers in range.
bool ReplayFromText(const std::string& text, Game_InputReplay& replay, std::string* error = nullptr);
std::string ReplayToText(const Game_InputReplay& replay);

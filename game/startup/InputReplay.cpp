/*
 * Keeps the player's input as a list of code and value pairs, plays it back, and converts it to
 * and from save data and text. A code below REPLAY_CODE_SEED is a run length whose value holds the
 * eight input bits; higher codes carry a full 32-bit value such as a random seed. Recording
 * extends an open run and appends it when the input changes, and playback counts the same entries
 * down. Codes and Values are parallel, so they must grow and shrink together.
 */
#include "startup/InputReplay.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "data/GameFailureHooks.h"
#include "data/SaveBuffer.h"
#include "data/SaveFields.h"
#include "lang/MessageLookup.h"
#include "common/GameRandom.h"

Game_InputReplay InputReplay;
uint8_t ReplayMode = 0;
uint8_t ReplayStopRequest = 0;
uint8_t InputRecordingPaused = 0;

namespace {

// Seed checks this close to the start are skipped: the restart itself may
// have drawn numbers before the recording's checks were taken.
constexpr uint32_t REPLAY_FIRST_CHECKED_POSITION = 10;
constexpr int32_t REPLAY_OUTPUT_COUNT = 8;

void AppendEntry(Game_InputReplay& replay, uint8_t code, int32_t value) {
    replay.Codes.push_back(code);
    replay.Values.push_back(value);
}

// The position counts entries, not frames, so the first ten entries are exempt however long their
// runs are.
void CheckSeed(const Game_InputReplay& replay, int32_t saved) {
    if (replay.ReadPosition < REPLAY_FIRST_CHECKED_POSITION) return;
    const int32_t current = GameRandom(GAME_RANDOM_CURRENT);
    if (current == saved) return;
    char line[256];
    std::snprintf(line, sizeof line, LookupMessageText(u"乱数シードが違います 保存=%d 現在=%d"), saved, current);
    ShowErrorWindow(line, "", "");
}

// Zero is left out because it marks a run that playback has used up.
bool IsRunCode(uint8_t code) { return code >= 1 && code < REPLAY_CODE_SEED; }

}  // namespace

Game_InputReplay::Game_InputReplay() { AppendEntry(*this, REPLAY_CODE_SEED, GameRandom(GAME_RANDOM_CURRENT)); }

void Game_InputReplay::Destroy() {
    Codes.clear();
    Codes.shrink_to_fit();
    Values.clear();
    Values.shrink_to_fit();
}

// The open run lives in CurrentCode and RunLength and enters the list only when it ends or is
// full. For example, 300 frames of code 16 followed by code 0 append (240, 16) and then (60, 16).
void RecordReplayFrame(Game_InputReplay& replay, uint8_t code) {
    if (code == replay.CurrentCode) {
        if (++replay.RunLength >= REPLAY_RUN_MAX) {
            AppendEntry(replay, REPLAY_RUN_MAX, code);
            replay.RunLength = 0;
        }
        return;
    }
    // The length is zero before the first frame and right after a full run was appended; there is
    // nothing to write then.
    if (replay.RunLength != 0) AppendEntry(replay, uint8_t(replay.RunLength), replay.CurrentCode);
    replay.CurrentCode = code;
    replay.RunLength = 1;
}

// Playback consumes the recording, because the run length itself is the countdown. An entry (3,
// 17) turns on up and confirm for three calls and ends as (0, 17), which the next call steps over.
void StepInputReplay(Game_InputReplay& replay, uint8_t outputs[8]) {
    for (int32_t k = 0; k < REPLAY_OUTPUT_COUNT; ++k) outputs[k] = 0;
    while (replay.ReadPosition < replay.Codes.size()) {
        const uint32_t at = replay.ReadPosition;
        const uint8_t code = replay.Codes[at];
        const int32_t value = replay.Values[at];
        if (IsRunCode(code)) {
            for (int32_t k = 0; k < REPLAY_OUTPUT_COUNT; ++k) outputs[k] = uint8_t((value >> k) & 1);
            --replay.Codes[at];
            ++replay.FramesPlayed;
            return;
        }
        // Seed entries take no frame of their own: the loop goes on until it finds a run.
        if (code == REPLAY_CODE_SEED_CHECK) CheckSeed(replay, value);
        ++replay.ReadPosition;
    }
    // The stop is asked for before the message: the error window polls
    // input while it waits, and must not step the finished replay again.
    ReplayStopRequest = 1;
    ++replay.FramesPlayed;
    ShowErrorWindow(LookupMessageText(u"リプレイデータが終了しました"), "", "");
}

bool ReadReplayFromSave(Game_SaveBuffer& buffer, Game_InputReplay& replay) {
    // Without a stored recording the part is just this byte, and the replay passed in stays as it
    // was.
    if (buffer.ReadByte() != 1) return !buffer.Overrun;
    const int32_t count = buffer.ReadInt32();
    if (buffer.Overrun) return false;
    // Every entry takes at least two bytes; a negative count is damage too.
    if (count < 0 || !buffer.CanHold(count, 2)) {
        buffer.Overrun = true;
        return false;
    }
    // Sized before reading, so a failure partway leaves the unread entries at zero.
    replay.Codes.assign(size_t(count), 0);
    replay.Values.assign(size_t(count), 0);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t code = buffer.ReadByte();
        replay.Codes[size_t(i)] = code;
        // Runs store their value in one byte and codes from REPLAY_CODE_SEED up in four. The
        // writer makes the same split; changing only one side would shift everything read
        // afterwards.
        replay.Values[size_t(i)] = code < REPLAY_CODE_SEED ? buffer.ReadByte() : buffer.ReadInt32();
        if (buffer.Overrun) return false;
    }
    return true;
}

void WriteReplayToSave(Game_SaveBuffer& buffer, const Game_InputReplay* replay) {
    buffer.WriteByte(replay != nullptr ? 1 : 0);
    if (replay == nullptr) return;
    const size_t count = std::min(replay->Codes.size(), replay->Values.size());
    buffer.WriteInt32(int32_t(count));
    for (size_t i = 0; i < count; ++i) {
        const uint8_t code = replay->Codes[i];
        buffer.WriteByte(code);
        if (code < REPLAY_CODE_SEED) {
            buffer.WriteByte(uint8_t(replay->Values[i]));
        } else {
            buffer.WriteInt32(replay->Values[i]);
        }
    }
}

void DescribeReplayText(Game_SaveTextIo& io, Game_InputReplay& replay) {
    DescribeSaveNumbers(io, "codes", replay.Codes);
    DescribeSaveNumbers(io, "values", replay.Values);
    io.Require(replay.Codes.size() == replay.Values.size(), "a recording holds as many values as codes");
}

bool ReadReplayFromBytes(const uint8_t* data, size_t bytes, Game_InputReplay& replay) {
    // The buffer takes its length as an int32, so a larger size would be cut by the cast below.
    if (bytes > size_t(INT32_MAX)) return false;
    Game_SaveBuffer buffer;
    buffer.StartReading(const_cast<uint8_t*>(data), int32_t(bytes), 0);
    return ReadReplayFromSave(buffer, replay);
}

bool ReplayFromText(const std::string& text, Game_InputReplay& replay, std::string* error) {
    // Parsing fills a separate object, so a bad line leaves the caller's replay untouched. The
    // seed entry its constructor adds is removed, since the text brings its own entries.
    Game_InputReplay read;
    read.Codes.clear();
    read.Values.clear();
    std::istringstream lines(text);
    std::string line;
    int32_t number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        long long code = -1, value = 0;
        std::string rest;
        // A third field fails the line, and a run's value must fit one byte: "240 16" passes, "240
        // 300" does not, and "250 300" does.
        const bool ok = bool(fields >> code >> value) && !(fields >> rest) && code >= 0 && code <= 255 &&
                        (code >= REPLAY_CODE_SEED ? value >= INT32_MIN && value <= INT32_MAX : value >= 0 && value <= 255);
        if (!ok) {
            if (error) *error = "line " + std::to_string(number) + ": expected \"code value\" in range";
            return false;
        }
        AppendEntry(read, uint8_t(code), int32_t(value));
    }
    replay.Codes = std::move(read.Codes);
    replay.Values = std::move(read.Values);
    // The new entries are to be played from the start, with no run left open from before.
    replay.CurrentCode = 0;
    replay.RunLength = 0;
    replay.ReadPosition = 0;
    replay.FramesPlayed = 0;
    return true;
}

std::string ReplayToText(const Game_InputReplay& replay) {
    std::string text;
    for (size_t i = 0; i < replay.Codes.size(); ++i) {
        text += std::to_string(replay.Codes[i]) + " " + std::to_string(replay.Values[i]) + "\n";
    }
    return text;
}

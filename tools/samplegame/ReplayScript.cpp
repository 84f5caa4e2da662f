// The replay driver's scripts: read line by line, each fault named with its
// line.
#include "ReplayScript.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Splits the word at each "+" and ORs together the bits of the names, so their order and repeats
// make no difference. An unknown name returns false and leaves in `*code` the bits of the names
// before it.
bool InputCode(const std::string& word, uint8_t* code) {
    static const std::map<std::string, uint8_t> bits = {
        {"up", REPLAY_BIT_UP},           {"down", REPLAY_BIT_DOWN},     {"left", REPLAY_BIT_LEFT},
        {"right", REPLAY_BIT_RIGHT},     {"confirm", REPLAY_BIT_CONFIRM}, {"cancel", REPLAY_BIT_CANCEL},
        {"sub", REPLAY_BIT_SUB}};
    *code = 0;
    // Matched against the whole word only: "none+up" fails, as "none" is not in the table.
    if (word == "none") return true;
    std::stringstream names(word);
    std::string name;
    while (std::getline(names, name, '+')) {
        const auto bit = bits.find(name);
        if (bit == bits.end()) return false;
        *code |= bit->second;
    }
    return true;
}

}  // namespace

// Adds to `script` without clearing it, and a fault leaves the lines already read in place. Event
// lines are stamped with TotalFrames as it stands, so their position matters: after "up 30" and
// "none 10", a "save" gets frame 40.
bool ReadReplayScript(const std::string& path, ReplayScript* script, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = path + ": cannot be read";
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Without a "#", find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string first, second;
        if (!(words >> first)) continue;
        words >> second;
        const std::string where = path + ": line " + std::to_string(number) + ": ";
        if (first == "seed") {
            script->Seed = std::atoi(second.c_str());
        } else if (first == "save" && !second.empty()) {
            script->Saves.emplace_back(script->TotalFrames, second);
        } else if (first == "error" && !second.empty()) {
            script->ErrorFrames.push_back(second);
        } else if (first == "pictures" && second.empty()) {
            script->PictureScenes.push_back(script->TotalFrames);
        } else if (first == "filters" && second.empty()) {
            script->FilterScenes.push_back(script->TotalFrames);
        } else if (first == "clip" && second.empty()) {
            script->ClipScenes.push_back(script->TotalFrames);
        } else if (first == "ended" && second.empty()) {
            script->EndedWithin = script->TotalFrames;
        } else if ((first == "savegame" || first == "load") && !second.empty()) {
            script->SaveSteps.push_back({script->TotalFrames, first == "load", std::atoi(second.c_str())});
        } else {
            // Malformed commands also land here: a "save" without a name fails in InputCode. A
            // missing or non-numeric count becomes 0 through atoi and is refused too.
            ReplayStep step;
            const int frames = std::atoi(second.c_str());
            if (!InputCode(first, &step.Code) || frames <= 0) {
                *error = where + "expected \"<inputs> <frames>\", \"save NAME\", \"error NAME\", \"pictures\", \"filters\", \"clip\", \"ended\", \"savegame SLOT\", \"load SLOT\" or \"seed N\"";
                return false;
            }
            step.Frames = frames;
            script->Steps.push_back(step);
            script->TotalFrames += frames;
        }
    }
    return true;
}

// Codes and Values grow in pairs: a run's length goes in Codes, the inputs held in Values. With
// runs of at most 240, a 500-frame step becomes 240, 240 and 20.
Game_InputReplay ReplayScriptRecording(const ReplayScript& script) {
    Game_InputReplay replay;
    replay.Codes = {REPLAY_CODE_SEED};
    replay.Values = {script.Seed};
    for (const ReplayStep& step : script.Steps) {
        for (int32_t left = step.Frames; left > 0; left -= REPLAY_RUN_MAX) {
            replay.Codes.push_back(uint8_t(std::min<int32_t>(left, REPLAY_RUN_MAX)));
            replay.Values.push_back(step.Code);
        }
    }
    return replay;
}

// `frame` is reduced by each step passed: with steps of 30 and 10, frame 35 becomes 5 and falls in
// the second.
uint8_t ReplayScriptCodeAt(const ReplayScript& script, int32_t frame) {
    for (const ReplayStep& step : script.Steps) {
        if (frame < step.Frames) return step.Code;
        frame -= step.Frames;
    }
    // Past the last step nothing is held, the same code as "none".
    return 0;
}

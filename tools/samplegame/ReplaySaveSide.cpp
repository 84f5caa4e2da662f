#include "ReplaySaveSide.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>

#include "data/DataFile.h"
#include "data/SaveFile.h"
#include "data/SaveHooks.h"
#include "data/SaveManager.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/GameFolders.h"

namespace fs = std::filesystem;

namespace {

// Every run's saves are made at the same second, so two runs of one script
// write the same bytes.
constexpr uint32_t SAVE_CLOCK_SECONDS = 1700000000;
// Slots the watch recognises in a written file's name.
constexpr int32_t WATCHED_SLOTS = 99;

uint32_t SaveClockSeconds() { return SAVE_CLOCK_SECONDS; }

// What the game saved and loaded since the end of the last frame, seen
// through the file calls and the save hooks.
struct SaveWatch {
    std::vector<int32_t> SavedSlots;
    bool Loaded = false;
    bool (*Replace)(const std::string&, const std::string&) = nullptr;
    void (*ApplyLoadedState)() = nullptr;
};
SaveWatch Watch;

int32_t SlotOfFile(const std::string& path) {
    for (int32_t slot = 1; slot <= WATCHED_SLOTS; ++slot) {
        if (path == SaveFilePath(slot, SAVE_FILE_DEFAULT_PREFIX)) return slot;
    }
    return 0;
}

bool ReplaceWatched(const std::string& from, const std::string& to) {
    const bool replaced = Watch.Replace(from, to);
    if (replaced && SlotOfFile(to) > 0) Watch.SavedSlots.push_back(SlotOfFile(to));
    return replaced;
}

void ApplyLoadedStateWatched() {
    Watch.ApplyLoadedState();
    Watch.Loaded = true;
}

// The game installs its save hooks when it starts (and again after a
// reset): the watch goes back in front of them whenever they are new.
void WatchLoads() {
    if (SaveHooks.ApplyLoadedState == ApplyLoadedStateWatched) return;
    Watch.ApplyLoadedState = SaveHooks.ApplyLoadedState;
    SaveHooks.ApplyLoadedState = ApplyLoadedStateWatched;
}

// A save file's bytes after the header, unscrambled: what two saves of one
// game share whatever their seeds.
std::vector<uint8_t> SaveBody(const std::string& path) {
    std::ifstream in(fs::path(std::u8string(path.begin(), path.end())), std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() <= size_t(SAVE_HEADER_BYTES)) return {};
    const uint8_t seeds[3] = {file[0], file[3], file[9]};
    UnscrambleDataFile(file.data(), SAVE_HEADER_BYTES, int32_t(file.size()), 3, seeds, 0, nullptr, nullptr);
    return std::vector<uint8_t>(file.begin() + SAVE_HEADER_BYTES, file.end());
}

bool Listed(const std::vector<int32_t>& slots, int32_t slot) {
    return std::find(slots.begin(), slots.end(), slot) != slots.end();
}

}  // namespace

ReplaySaveSide::ReplaySaveSide(std::vector<std::string>* failures) : failures_(failures) {
    Watch = SaveWatch();
    SaveFileCalls.Seconds = SaveClockSeconds;
    Watch.Replace = SaveFileCalls.Replace;
    SaveFileCalls.Replace = ReplaceWatched;
}

ReplaySaveSide::~ReplaySaveSide() {
    SaveFileCalls = LibrarySaveFileCalls;
    if (SaveHooks.ApplyLoadedState == ApplyLoadedStateWatched) SaveHooks.ApplyLoadedState = Watch.ApplyLoadedState;
}

void ReplaySaveSide::BeforeFrame() { WatchLoads(); }

void ReplaySaveSide::SaveToSlot(int32_t slot) {
    if (!SaveGame(slot, SAVE_FILE_DEFAULT_PREFIX)) failures_->push_back("the save to slot " + std::to_string(slot) + " failed");
}

// A load that fails (a damaged save) has shown its message; play goes on.
void ReplaySaveSide::LoadSlot(int32_t slot) {
    const std::string path = SaveFilePath(slot, SAVE_FILE_DEFAULT_PREFIX);
    std::error_code error;
    if (!fs::exists(fs::path(std::u8string(path.begin(), path.end())), error)) {
        failures_->push_back("no save in slot " + std::to_string(slot) + " to load");
        return;
    }
    LoadSaveFile(slot, true, false, SAVE_FILE_DEFAULT_PREFIX);
}

void ReplaySaveSide::NoteSave(int32_t slot) {
    if (Listed(savedSlots_, slot)) return;
    savedSlots_.push_back(slot);
    keepNext_ = "after-save-" + std::to_string(slot);
}

// What a load put in the game is saved again: the same bytes as the file.
void ReplaySaveSide::NoteLoad(int32_t slot) {
    const std::string loaded = "Save/Loaded" + std::to_string(slot) + ".sav";
    if (!SaveGame(0, loaded) || SaveBody(ProgramFolder + loaded) != SaveBody(SaveFilePath(slot, SAVE_FILE_DEFAULT_PREFIX))) {
        failures_->push_back("the game loaded from slot " + std::to_string(slot) + " is not the one saved there");
    }
    if (Listed(loadedSlots_, slot)) return;
    loadedSlots_.push_back(slot);
    keepNext_ = "after-load-" + std::to_string(slot);
}

void ReplaySaveSide::AfterFrame(int32_t frame, const std::vector<ReplaySaveStep>& steps) {
    WatchLoads();
    for (; nextStep_ < steps.size() && steps[nextStep_].Frame <= frame; ++nextStep_) {
        if (steps[nextStep_].Load) {
            LoadSlot(steps[nextStep_].Slot);
        } else {
            SaveToSlot(steps[nextStep_].Slot);
        }
    }
    const SaveWatch seen = std::exchange(Watch, SaveWatch{{}, false, Watch.Replace, Watch.ApplyLoadedState});
    for (int32_t slot : seen.SavedSlots) NoteSave(slot);
    // A load of a named file (slot 0) is not compared.
    if (seen.Loaded && SystemState.LastSaveSlot > 0) NoteLoad(SystemState.LastSaveSlot);
}

std::string ReplaySaveSide::TakeFrameToKeep() {
    // A game whose load fades the screen in shows its frame after the load
    // part-way through the fade: kept, but not held to the save's frame.
    const std::string prefix = "after-load-";
    if (keepNext_.rfind(prefix, 0) == 0 && RuntimeState.TransitionRunning()) {
        fadedSlots_.push_back(std::stoi(keepNext_.substr(prefix.size())));
    }
    return std::exchange(keepNext_, std::string());
}

void ReplaySaveSide::CheckLoadsShowTheSaves(const fs::path& out, bool (*sameFrames)(const fs::path&, const fs::path&)) {
    for (int32_t slot : loadedSlots_) {
        if (!Listed(savedSlots_, slot)) continue;
        const std::string number = std::to_string(slot);
        if (Listed(fadedSlots_, slot)) {
            std::printf("TvReplayFrames: the load of slot %s fades in: its frame is not compared with the save's\n",
                        number.c_str());
            continue;
        }
        if (!sameFrames(out / ("after-save-" + number + ".png"), out / ("after-load-" + number + ".png"))) {
            failures_->push_back("the frame after loading slot " + number + " differs from the frame after its save");
        }
    }
}

bool CopyReplaySaves(const fs::path& runOut, const fs::path& program) {
    std::error_code error;
    fs::create_directories(program / "Save", error);
    for (const auto& entry : fs::directory_iterator(runOut / "game" / "Save", error)) {
        if (entry.path().extension() != ".sav") continue;
        fs::copy_file(entry.path(), program / "Save" / entry.path().filename(), fs::copy_options::overwrite_existing, error);
        if (error) return false;
    }
    return !error;
}

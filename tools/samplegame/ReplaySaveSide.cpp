#include "ReplaySaveSide.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

#include "data/DataFile.h"
#include "data/SaveFile.h"
#include "data/SaveHooks.h"
#include "data/SaveManager.h"
#include "interpreter/VariableStore.h"
#include "startup/GameFolders.h"

namespace fs = std::filesystem;

namespace {

// The sample game's saving common event asks through variable 5.
constexpr int32_t SAVE_REQUEST_VARIABLE = VARIABLE_ID_BANK + 5;
enum : int32_t {
    REQUEST_SAVE_SLOT_1 = 1,
    REQUEST_LOAD_SLOT_1 = 2,
    REQUEST_SAVE_NAMED = 3,
};
constexpr const char* NAMED_SAVE = "Save/Named.sav";
// Every run's saves are made at the same second, so two runs of one script
// write the same bytes.
constexpr uint32_t SAVE_CLOCK_SECONDS = 1700000000;

uint32_t SaveClockSeconds() { return SAVE_CLOCK_SECONDS; }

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
    SaveFileCalls.Seconds = SaveClockSeconds;
}

ReplaySaveSide::~ReplaySaveSide() { SaveFileCalls = LibrarySaveFileCalls; }

void ReplaySaveSide::SaveToSlot(int32_t slot) {
    if (!SaveGame(slot, SAVE_FILE_DEFAULT_PREFIX)) {
        failures_->push_back("the save to slot " + std::to_string(slot) + " failed");
        return;
    }
    if (Listed(savedSlots_, slot)) return;
    savedSlots_.push_back(slot);
    keepNext_ = "after-save-" + std::to_string(slot);
}

// A load that fails (a damaged save) has shown its message; play goes on.
// What a load put in the game is saved again: the same bytes as the file.
void ReplaySaveSide::LoadSlot(int32_t slot) {
    const std::string path = SaveFilePath(slot, SAVE_FILE_DEFAULT_PREFIX);
    std::error_code error;
    if (!fs::exists(fs::path(std::u8string(path.begin(), path.end())), error)) {
        failures_->push_back("no save in slot " + std::to_string(slot) + " to load");
        return;
    }
    if (!LoadSaveFile(slot, true, false, SAVE_FILE_DEFAULT_PREFIX)) return;
    const std::string loaded = "Save/Loaded" + std::to_string(slot) + ".sav";
    if (!SaveGame(0, loaded) || SaveBody(ProgramFolder + loaded) != SaveBody(path)) {
        failures_->push_back("the game loaded from slot " + std::to_string(slot) + " is not the one saved there");
    }
    if (Listed(loadedSlots_, slot)) return;
    loadedSlots_.push_back(slot);
    keepNext_ = "after-load-" + std::to_string(slot);
}

void ReplaySaveSide::AfterFrame(int32_t frame, const std::vector<ReplaySaveStep>& steps) {
    const int32_t request = ReadVariableInt(SAVE_REQUEST_VARIABLE);
    if (request != 0) WriteVariableInt(SAVE_REQUEST_VARIABLE, 0);
    if (request == REQUEST_SAVE_SLOT_1) SaveToSlot(1);
    if (request == REQUEST_SAVE_NAMED && !SaveGame(0, NAMED_SAVE)) failures_->push_back("the named save failed");
    if (request == REQUEST_LOAD_SLOT_1) LoadSlot(1);
    for (; nextStep_ < steps.size() && steps[nextStep_].Frame <= frame; ++nextStep_) {
        if (steps[nextStep_].Load) {
            LoadSlot(steps[nextStep_].Slot);
        } else {
            SaveToSlot(steps[nextStep_].Slot);
        }
    }
}

std::string ReplaySaveSide::TakeFrameToKeep() { return std::exchange(keepNext_, std::string()); }

void ReplaySaveSide::CheckLoadsShowTheSaves(const fs::path& out, bool (*sameFrames)(const fs::path&, const fs::path&)) {
    for (int32_t slot : loadedSlots_) {
        if (!Listed(savedSlots_, slot)) continue;
        const std::string number = std::to_string(slot);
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

// The replay driver's save side (TvReplayFrames): it watches the saves and
// loads the game makes (the sample game's save and load commands) and
// carries out those the script asks for, at the end of a frame.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ReplaySaveStep {
    int32_t Frame;  // input frames from the start
    bool Load;      // else a save
    int32_t Slot;
};

class ReplaySaveSide {
public:
    // Failures go to the list; saves take their header from the driver's
    // clock while the side lives, and the side learns of every save file
    // written and every load into the running game.
    explicit ReplaySaveSide(std::vector<std::string>* failures);
    ~ReplaySaveSide();
    ReplaySaveSide(const ReplaySaveSide&) = delete;
    ReplaySaveSide& operator=(const ReplaySaveSide&) = delete;

    // Puts the watch of loads in front of the game's save hooks (called
    // before every frame: the game installs its hooks when it starts).
    void BeforeFrame();
    // The script's steps up to `frame`, then what the frame saved and
    // loaded: the next frame is kept after a slot's first save and first
    // load, and a loaded game is saved again to compare with its file.
    void AfterFrame(int32_t frame, const std::vector<ReplaySaveStep>& steps);
    // The name to keep the frame just drawn under (after-save-<slot> or
    // after-load-<slot>, once a slot), or empty.
    std::string TakeFrameToKeep();
    // The frames after a slot's save and after its load must be the same,
    // unless the load faded the screen in (the game's own transition).
    void CheckLoadsShowTheSaves(const std::filesystem::path& out,
                                bool (*sameFrames)(const std::filesystem::path&, const std::filesystem::path&));

private:
    void SaveToSlot(int32_t slot);
    void LoadSlot(int32_t slot);
    // A slot's first save and first load keep the next frame.
    void NoteSave(int32_t slot);
    void NoteLoad(int32_t slot);
    std::vector<std::string>* failures_;
    size_t nextStep_ = 0;
    std::string keepNext_;
    std::vector<int32_t> savedSlots_, loadedSlots_, fadedSlots_;
};

// Puts the save files of another run's out folder where this run's game
// saves (<program>/Save); false when one cannot be copied.
bool CopyReplaySaves(const std::filesystem::path& runOut, const std::filesystem::path& program);

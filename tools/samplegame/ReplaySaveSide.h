// The replay driver's save side (TvReplayFrames): saves and loads asked for
// by the script or by the sample game's saving common event, carried out at
// the end of a frame, until the save and load commands take them over.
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
    // clock while the side lives.
    explicit ReplaySaveSide(std::vector<std::string>* failures);
    ~ReplaySaveSide();
    ReplaySaveSide(const ReplaySaveSide&) = delete;
    ReplaySaveSide& operator=(const ReplaySaveSide&) = delete;

    // The game's request (variable 5: 1 save to slot 1, 2 load slot 1, 3 save
    // to Save/Named.sav; cleared first) and the script's steps up to `frame`.
    void AfterFrame(int32_t frame, const std::vector<ReplaySaveStep>& steps);
    // The name to keep the frame just drawn under (after-save-<slot> or
    // after-load-<slot>, once a slot), or empty.
    std::string TakeFrameToKeep();
    // The frames after a slot's save and after its load must be the same.
    void CheckLoadsShowTheSaves(const std::filesystem::path& out,
                                bool (*sameFrames)(const std::filesystem::path&, const std::filesystem::path&));

private:
    void SaveToSlot(int32_t slot);
    void LoadSlot(int32_t slot);
    std::vector<std::string>* failures_;
    size_t nextStep_ = 0;
    std::string keepNext_;
    std::vector<int32_t> savedSlots_, loadedSlots_;
};

// Puts the save files of another run's out folder where this run's game
// saves (<program>/Save); false when one cannot be copied.
bool CopyReplaySaves(const std::filesystem::path& runOut, const std::filesystem::path& program);

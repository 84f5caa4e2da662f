// The status caption and the test-play debug overlay, drawn last in every
// drawn frame: the window caption (the game's title, or the frame rates and
// load figures, chosen with F8), a countdown notice in the caption after the
// window's scale changed, the replay clock while a recording plays, and in
// test play while F8 is held a darkened screen listing what is loaded and
// running.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The overlay's own state; a fresh one starts as the process does.
struct Game_StatusOverlay {
    bool Started = false;
    // Drawn frames counted in the current second, its start, and the draw
    // rate of the last whole second.
    int32_t DrawnFrames = 0;
    int32_t SecondStartMs = 0;
    int32_t DrawRate = 0;
    // The scale notice: the extend rate last seen, the notice's end, and the
    // whole seconds last shown (0 idle, -1 cancelled).
    double ExtendRate = 1.0;
    int32_t NoticeEndMs = 0;
    int32_t NoticeShown = 0;
    // The info mode of the previous call (NO_PREVIOUS_INFO_MODE: rebuild the
    // caption) and what the rate caption last showed.
    int32_t PreviousInfoMode = -1;
    int32_t ShownDrawRate = 60;
    int32_t ShownInternalRate = 60;
    int32_t ShownSkip = -1;
    // The last five event-command counts and update durations (µs) the test
    // play caption took, and the ring's place.
    int32_t EventCounts[5] = {};
    int64_t UpdateDurations[5] = {};
    int32_t RingIndex = 0;
};
extern Game_StatusOverlay StatusOverlay;

// Info modes (the runtime state's overlay state, stepped by F8).
enum : int32_t {
    INFO_MODE_TITLE = 0,
    INFO_MODE_RATES = 1,
    INFO_MODE_REBUILD_TITLE = -10,
    INFO_MODE_REBUILD_RATES = -11,
};
constexpr int32_t SCALE_NOTICE_MS = 3500;

// Once per drawn frame, last in the frame's drawing.
void DrawStatusOverlay();

// A replay position of `frames` 60-Hz frames as hours, minutes and seconds.
std::string ReplayClockText(int32_t frames);
// The load text of the slowest update of `microseconds`: milliseconds with
// one decimal and a bar of one mark per whole millisecond.
std::string FrameLoadText(int64_t microseconds);
// The captions: the title caption, the rate caption outside test play and
// the notice after a scale change.
std::string TitleCaption();
std::string RateCaption(int32_t drawRate, int32_t internalRate, int32_t skip);
std::string ScaleNoticeCaption(int32_t seconds);

// The sounds the overlay lists: the system database's file text of every
// database sound the sound manager holds loaded (BGM, BGS, SE in turn, by
// entry), and the files loaded by name.
struct Game_OverlaySounds {
    std::vector<std::string> Entries;
    std::vector<std::string> Files;
};
Game_OverlaySounds LoadedOverlaySounds();

// The replay driver's scripts (TvReplayFrames play): the input held frame by
// frame, the frames to keep, and the scenes, saves and loads started at
// chosen frames.
//
// Script lines ("#" starts a comment):
//   seed N                  the game's random seed at the start
//   <inputs> N              N frames holding the inputs: "none" or names
//                           joined by "+": up down left right confirm
//                           cancel sub
//   save NAME               keep the frame drawn after the inputs so far
//   error NAME              (--live only) the run must show an error
//                           window; its frame is kept as NAME.png and it
//                           is confirmed
//   pictures                the picture scene starts at this frame: turned,
//                           added, window, gradient and four-corner
//                           pictures, the screen tone (-50, 50, 0), and a
//                           30-frame fade from the screen as it stands
//   filters                 the filter scene starts at this frame: the
//                           picture scene's pictures erased, a row of
//                           pictures each under a filter of its own (hue,
//                           hue set, blur, invert, levels, monochrome and a
//                           multiplying blend) and the screen filter (hue
//                           and blur) on the map (ReplayFilterScene.h)
//   clip                    the clip scene starts at this frame: the clip of
//                           --clip (default Picture/clip_loop.ogv) on a
//                           picture of its own, played by the framework of
//                           --clip-framework (media-foundation or
//                           directshow under Windows; the library's own
//                           decoder by default); clip-compare holds its
//                           frames to a native run's within a tolerance
//                           (ReplayClipScene.h)
//   ended                   the game has ended itself by now (its end-game
//                           command): it asked for the process end with the
//                           normal code before the frames so far ran out
//   savegame SLOT           save the running game to the slot at the end of
//                           the inputs so far (--live: a replay saves
//                           nothing)
//   load SLOT               load the slot into the running game there
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ReplaySaveSide.h"
#include "startup/InputReplay.h"

struct ReplayStep {
    uint8_t Code = 0;      // the eight-input code held
    int32_t Frames = 0;
};

struct ReplayScript {
    int32_t Seed = 1;
    std::vector<ReplayStep> Steps;
    // Frames (input frames from the start) after which a frame is kept.
    std::vector<std::pair<int32_t, std::string>> Saves;
    std::vector<std::string> ErrorFrames;
    // Frames (input frames from the start) at which the picture scene starts.
    std::vector<int32_t> PictureScenes;
    std::vector<int32_t> FilterScenes;
    std::vector<int32_t> ClipScenes;
    // Saves and loads asked for by the script.
    std::vector<ReplaySaveStep> SaveSteps;
    int32_t TotalFrames = 0;
    // The frames within which the game must end itself; -1 when it need not.
    int32_t EndedWithin = -1;
};

// The script of the file at `path`; false with the line at fault in `error`.
bool ReadReplayScript(const std::string& path, ReplayScript* script, std::string* error);

// The script's input as a recording: the seed, then runs of at most 240.
Game_InputReplay ReplayScriptRecording(const ReplayScript& script);

// The code the script holds in input frame `frame` (0 from the start).
uint8_t ReplayScriptCodeAt(const ReplayScript& script, int32_t frame);

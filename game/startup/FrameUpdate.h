// The order of one frame's update, as data: one table of steps per order,
// walked from the first row to the last by UpdateAndDrawFrame. Games older
// than the player-first data version run the event runners before the
// player moves; newer ones move the player first and take its input after
// the runners. A step returns false when the frame ends after it (a load, a
// reload or the end of the game): no later step, no save and no drawing.
//
// A new per-frame update is a step function here and one row in each
// order's table (FrameUpdate.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

struct Game_Scene;

using Game_FrameStep = bool (*)(Game_Scene& scene);

struct Game_FrameStepRow {
    Game_FrameStep Run;
};

enum class Game_FrameOrder : uint8_t {
    RunnersFirst,
    PlayerFirst,
};

// The order a game of this data version updates in.
Game_FrameOrder FrameOrderFor(int32_t dataVersion);
// The rows of an order, in the order they run; an order outside the enum
// has none (null and a count of 0).
const Game_FrameStepRow* FrameOrderRows(Game_FrameOrder order, size_t* count);

// The steps. Each returns true but the stop check.
bool UpdateMapStep(Game_Scene& scene);              // UpdateActiveMap
bool PlayerAdvanceStep(Game_Scene& scene);          // UpdatePlayer: move, no input
bool PlayerInputStep(Game_Scene& scene);            // UpdatePlayer: input, no move
bool PlayerInputAndAdvanceStep(Game_Scene& scene);  // UpdatePlayer: both
bool LayerScrollStep(Game_Scene& scene);            // panorama and fog scroll
bool DownloadPollStep(Game_Scene& scene);
bool MainRunnerStep(Game_Scene& scene);             // the main event runner's frame
bool ParallelCommonEventsStep(Game_Scene& scene);
// False when a load, a reload or the end of the game came up so far.
bool StopCheckStep(Game_Scene& scene);
bool TransferCheckStep(Game_Scene& scene);          // a requested map transfer
bool WindowsStep(Game_Scene& scene);               // the choice window, then the message window
bool PicturesSoundStep(Game_Scene& scene);
bool CountdownStep(Game_Scene& scene);
bool CursorClipStep(Game_Scene& scene);
bool ScreenToneStep(Game_Scene& scene);

// Draws the frame into the back screen (nothing is presented).
void DrawFrame(Game_Scene& scene);

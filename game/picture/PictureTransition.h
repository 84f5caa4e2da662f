// The start values of a picture's transition, shared by shows and moves: a
// new transition starts from where the running one has got to.
#pragma once
#include <cstdint>

#include <string>

struct Game_PictureSlot;
struct Game_PictureShowArgs;

enum Game_PictureStartKind : int32_t {
    // The position (x, y) moves.
    START_POSITION = 0,
    // The four corners move; the position stays.
    START_CORNERS = 1,
};

// trunc(target + (start - target) x remaining / duration).
double TruncatedStep(double target, double start, int32_t remaining, int32_t duration);
// Every start value becomes its current value, remaining frames r out of the
// transition's duration (above 0): the position or corners (truncated),
// zooms, angle and colour channels, and the opacity when asked; pattern and
// blend keep their start values.
void TakeCurrentAsStart(Game_PictureSlot& slot, Game_PictureStartKind kind, bool opacity = false);
// Every start value becomes its target.
void TakeTargetsAsStart(Game_PictureSlot& slot, Game_PictureStartKind kind);
// The corner targets from their start values: shifted by (x, y) when
// relative, else so that the truncated mean of the corners is (x, y).
void MoveCornerTargets(Game_PictureSlot& slot, double x, double y, bool relative);
// The new targets of a show or move: pattern, opacity, zooms and angle
// unless PICTURE_KEEP, blend unless PICTURE_KEEP_BLEND, colour unless the
// word's keep bit. `zoomTogether`: both zooms or neither.
void SetNewValues(Game_PictureSlot& slot, int32_t pattern, int32_t opacity, int32_t blend, int32_t zoomX,
                  int32_t zoomY, int32_t angle, int32_t colorWord, bool zoomTogether);
// False, after reporting, when the picture has pieces but fewer than its
// pattern.
bool PicturePatternFits(Game_PictureSlot& slot);

// The split checks of an image show: counts below 1 become 1 (reported in
// test play); false, with the picture erased, when the pieces would be
// 10000 or more or take the live graphs to 32000.
bool CheckPictureSplit(Game_PictureSlot& slot, int32_t& across, int32_t& down);
// The map-scroll flag of a show on `count` points: following the scroll adds
// it (unless relative on a picture that already followed), leaving it takes
// it off a relative position.
void ApplyScrollFlag(Game_PictureSlot& slot, int32_t flags, bool relative, double* xs, double* ys, int32_t count);
// Loads the image of a show (a cut, a screenshot or a file), or for the
// window kind a 3 x 3 skin or a shape; `name` loses a cut prefix. False when
// the picture was erased.
bool TakePictureImage(Game_PictureSlot& slot, const Game_PictureShowArgs& args, int32_t across, int32_t down,
                      std::string& name);
// Moves the start position so that the transition starts where the picture
// stood under its old anchor, measured on the new piece size.
void ShiftStartForAnchorChange(Game_PictureSlot& slot, int32_t oldAnchor, int32_t newAnchor);
// The picture's current screen rectangle, unturned, as the drawing places
// it (interpolated position, anchor, piece size and zoom, less the map
// scroll of a scroll-linked picture), stored in drawnLeft ... drawnBottom.
void PlacePictureRectangle(Game_PictureSlot& slot);

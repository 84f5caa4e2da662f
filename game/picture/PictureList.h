// Screen pictures: one Game_PictureSlot per picture (its image, position,
// zoom, angle, opacity, blend, colour and pattern with the start values of
// the transition running towards them, a queue of delayed commands, effect
// and filter state and what the last drawing computed), all kept in one
// Game_PictureList sorted by picture ID; and the picture image cache that
// lets pictures showing the same file share one set of graphs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "TvHandle.h"
#include "message/TextDrawer.h"

struct Game_SaveBuffer;
class Game_SaveTextIo;
template <typename Record>
struct Game_SaveField;

// A value that keeps the picture's current one (zoom, angle, pattern,
// opacity).
constexpr int32_t PICTURE_KEEP = -1000000;
// The blend number that keeps the current one.
constexpr int32_t PICTURE_KEEP_BLEND = 15;
// Colour-word bit that keeps the current colour.
constexpr int32_t PICTURE_KEEP_COLOR = 1 << 24;
// Show flags.
constexpr int32_t PICTURE_FLAG_FOLLOW_SCROLL = 256;
constexpr int32_t PICTURE_FLAG_TILE_WINDOW = 512;

enum : int32_t {
    PICTURE_KIND_IMAGE = 0,
    PICTURE_KIND_WINDOW = 4,
    PICTURE_KIND_FOUR_CORNERS = 5,
};

enum : int32_t {
    SHAPE_NONE = -1,
    SHAPE_SQUARE = 0,
    SHAPE_LINE = 1,
    SHAPE_CIRCLE = 2,
    SHAPE_TRIANGLE = 3,
    SHAPE_GRADIENT_X = 4,
    SHAPE_GRADIENT_Y = 5,
};

// Types of the delayed-command queue.
enum : int32_t {
    DELAYED_SHOW = 0,
    DELAYED_SHOW_TEXT = 1,
    DELAYED_MOVE = 2,
    DELAYED_ERASE = 3,
    DELAYED_SHOW_WINDOW = 4,
    DELAYED_SHOW_FOUR_CORNERS = 5,
    DELAYED_MOVE_FOUR_CORNERS = 6,
};

// The effect state of a picture, by effect type; neutral values as
// constructed.
struct Game_PictureEffects {
    // Type 0, flash.
    int32_t flashColor = 0, flashDuration = 0, flashRemaining = 0;
    // Type 17, colour wave.
    int32_t waveColor = 0, wavePeriod = 0, waveCounter = 0;
    // Type 1, colour change (packed red x 65536 + green x 256 + blue, each
    // 0-200, neutral 100).
    int32_t colorTarget = 0x646464, colorStart = 0x646464, colorDuration = 0, colorRemaining = 0;
    // Type 2, offset move.
    int32_t offsetXTarget = 0, offsetXStart = 0, offsetYTarget = 0, offsetYStart = 0, offsetDuration = 0,
            offsetRemaining = 0;
    // Type 3, shake.
    int32_t shakeX = 0, shakeY = 0, shakeCount = 0, shakeHalfPeriod = 0, shakeCountdown = 0;
    // Type 4, zoom about a point.
    int32_t pointXTarget = 0, pointXStart = 0, pointYTarget = 0, pointYStart = 0, pointZoomTarget = 100,
            pointZoomStart = 100, pointDuration = 0, pointRemaining = 0;
    // Types 5 and 6, colour pulse.
    int32_t pulseColor = 0, pulseFrames = 0, pulsePhase = 0, pulseMode = 0;
    // Type 7, swing.
    int32_t swingX = 0, swingY = 0, swingCountdown = 0, swingPeriod = 0, swingLimit = 0;
    // Types 8 to 10, pattern animation (mode = type - 8; -2 while a back and
    // forth animation returns).
    int32_t animationFrom = 0, animationTo = 0, animationCountdown = 0, animationInterval = 0, animationMode = 0,
            animationPattern = 0;
    // Type 11, pivot.
    int32_t pivotXTarget = 0, pivotXStart = 0, pivotYTarget = 0, pivotYStart = 0, pivotDuration = 0,
            pivotRemaining = 0;
    // Type 12, extra zoom.
    int32_t zoomXTarget = 100, zoomXStart = 100, zoomYTarget = 100, zoomYStart = 100, zoomDuration = 0,
            zoomRemaining = 0;
    // Type 13, extra angle (tenths of a degree).
    int32_t angleTarget = 0, angleStart = 0, angleDuration = 0, angleRemaining = 0;
    // Type 14, extra opacity.
    int32_t opacityTarget = 0, opacityStart = 0, opacityDuration = 0, opacityRemaining = 0;
};

// Where a show or a move came from: map, map event, common event, line.
struct Game_PictureOrigin {
    int32_t mapId = -1, eventId = -1, commonId = -1, line = -1;
};

struct Game_PictureSlot {
    // The image in use (owned by the image cache, or the filtered copy); 0
    // when none.
    Tovix::HANDLE_ID imageHandle = 0;
    // imageHandle when the latest show began; 0: that show was a fresh one.
    Tovix::HANDLE_ID previousImageHandle = 0;
    Game_TextDrawer textDrawer;
    std::vector<Tovix::HANDLE_ID> pieceHandles;
    std::vector<Tovix::HANDLE_ID> previousPieceHandles;
    // The name the image in use is cached under.
    std::string loadedImageName;
    // The file or shape name as shown.
    std::string sourceName;
    double x = 0, xFrom = 0, y = 0, yFrom = 0;
    int32_t pattern = 1, patternFrom = 1;
    int32_t opacity = 0, opacityFrom = 0;
    int32_t blendMode = 0, blendModeFrom = 0;
    // Frames left of the running transition (-1 none) and its length.
    int32_t transitionRemaining = 0;
    int32_t transitionDuration = 0;
    // Tenths of a degree.
    int32_t angle = 0, angleFrom = 0;
    int32_t pieceWidth = 0, previousPieceWidth = 0, pieceHeight = 0, previousPieceHeight = 0;
    // Per cent.
    double zoomX = 100.0, zoomXFrom = 100.0, zoomY = 100.0, zoomYFrom = 100.0;
    // Colour shift per channel, -254..254.
    int32_t colorR = 0, colorG = 0, colorB = 0;
    int32_t colorRFrom = 0, colorGFrom = 0, colorBFrom = 0;
    int32_t loopOffsetX = 0, loopOffsetY = 0;
    // Top-left, top-right, bottom-left, bottom-right.
    double cornerX[4] = {}, cornerXFrom[4] = {}, cornerY[4] = {}, cornerYFrom[4] = {};
    uint8_t hasFourCorners = 0;
    // Per queued command: the name or text, and the watch log text.
    std::vector<std::vector<std::string>> delayedCommandTexts;
    // Per queued command: delay, type, then its arguments.
    std::vector<std::vector<int32_t>> delayedCommandArgs;
    uint8_t isTextPicture = 0;
    uint8_t isWindowPicture = 0;
    uint8_t followsMapScroll = 0;
    uint8_t windowDrawVariant = 0;
    int16_t anchor = 0, anchorFrom = 0;
    int32_t pictureId = -1;
    // Pieces across and down; a window picture's or shape's size instead.
    int32_t splitCountX = 1, splitCountY = 1;
    uint8_t eraseWhenDone = 0;
    uint8_t isErased = 0;
    uint8_t isHidden = 1;
    double drawnLeft = -100.0, drawnRight = -100.0, drawnTop = -100.0, drawnBottom = -100.0;
    double drawnCornerX[4] = {}, drawnCornerY[4] = {};
    Game_PictureEffects effects;
    Game_PictureOrigin shownAt, movedAt;
    int32_t shapeKind = SHAPE_NONE;
    int32_t shapeParam = -1;
    int32_t shapeFilled = 1;
    int32_t nearestSampling = 0;
    int32_t moviePosition = 0, moviePlaying = 0, movieLoops = 0, movieVolume = 0, movieSpeed = 0;
    int32_t movieStateRestorePending = 0;
    uint8_t effect12Active = 0, effect13And14Active = 0, effect11Active = 0;
    std::vector<std::vector<int32_t>> filterList;
    Tovix::HANDLE_ID filteredImageHandle = -1;
    Tovix::HANDLE_ID unfilteredImageHandle = -1;
    std::vector<Tovix::HANDLE_ID> unfilteredPieceHandles;
    int32_t maskMode = 0;
    // 2 for a "<SCREENSHOT>" picture, 1 (from a save) the map screenshot.
    int32_t screenshotSource = -1;
    int32_t cutActive = 0, cutX = 0, cutWidth = 0, cutY = 0, cutHeight = 0;
    int32_t imageWidth = 0, imageHeight = 0;
    int32_t isMovie = 0;
    int32_t drawnOpacity = -1;
};

constexpr int32_t PICTURE_SAMPLE_COUNT = 31;

struct Game_PictureList {
    // Sorted by pictureId, ascending, IDs unique.
    std::vector<Game_PictureSlot> slots;
    int32_t sampledCount = 0;
    int32_t sampledIds[PICTURE_SAMPLE_COUNT] = {};
};

extern Game_PictureList PictureList;

// The picture image cache: parallel lists, one element per entry.
struct Game_PictureImageCache {
    std::vector<std::string> names;
    std::vector<Tovix::HANDLE_ID> imageHandles;
    std::vector<int32_t> splitCountsX;
    std::vector<int32_t> splitCountsY;
    std::vector<std::vector<Tovix::HANDLE_ID>> pieceHandles;
    // Bit 0 movie, bit 1 looping movie.
    std::vector<int32_t> flags;
    std::vector<int32_t> imageWidths, imageHeights;
    std::vector<int32_t> pieceWidths, pieceHeights;
    // Names handed in since the last release pass, and the picture that
    // handed each in last.
    std::map<std::string, int32_t> releaseCandidates;
    std::map<std::string, int32_t> releasingPictures;
};

extern Game_PictureImageCache PictureImageCache;

enum : int32_t {
    PICTURE_CACHE_FLAG_MOVIE = 1,
    PICTURE_CACHE_FLAG_LOOPS = 2,
};

// --- The slot and the list ---
// A constructed slot (text drawer made, every member at its reset value).
void InitPictureSlot(Game_PictureSlot& slot);
// The same for a slot just made by its constructor, whose members are
// already at their reset values: only its text drawer is made.
void InitNewPictureSlot(Game_PictureSlot& slot);
void ResetPictureSlot(Game_PictureSlot& slot);
// Frees the texts and lists and the text drawer, and deletes the slot's
// filtered copy with its pieces; no graph of the image cache.
void DestroyPictureSlot(Game_PictureSlot& slot);
// Destroys every slot and empties the list; with `images` also deletes every
// graph of the image cache and empties its lists (not its release maps).
void ClearPictureList(bool images);
// The lower bound of the ID: the first slot whose ID is not below it, or the
// number of slots.
int32_t FindPictureIndex(int32_t id);
void RebuildPictureSamples();
void RebuildPictureSamples(Game_PictureList& list);

// --- The image cache ---
// Hands a name in: it is released at the next pass unless a picture still
// shows it. A picture ID of -1 hands it in without a picture.
void HandInPictureImage(const std::string& name, int32_t pictureId);
// Takes a name into use: it is no longer a release candidate.
void TakePictureImageIntoUse(const std::string& name);
// Deletes the entries of handed-in names that no other picture shows.
void ReleaseUnusedPictureImages();
// Drops the cached image of a name (compared without case) and reloads it in
// every picture that shows it.
void FindPictureImageFile(const std::string& name);
// The file a picture shows, or its text; "<<NotFound>>" for no picture.
std::string GetPictureFileName(int32_t pictureId);
// The same; false, the name untouched, for a picture that is not listed.
bool ListedPictureName(int32_t pictureId, std::string* name);
// Fills the slot from the cache entry for the name and division, loading and
// cutting it on a miss; false (slot unchanged) on failure.
bool LoadPictureImage(Game_PictureSlot& slot, int32_t splitX, int32_t splitY, std::string name);
// Loads and cuts a file for the slot alone, outside the cache (the filter
// code owns what it makes); false, slot unchanged, on failure.
bool LoadPictureSourceImage(Game_PictureSlot& slot, int32_t splitX, int32_t splitY, const std::string& name);
// After a graphics reset: mode 0 reloads each cached file into its graph,
// mode 1 loads it into a new graph and cuts new pieces; screenshot entries
// take the screenshot sources' current graphs.
void ReloadPictureCacheImages(int32_t mode);
// Deletes the piece graphs of a cache entry and its whole graph, unless that
// is a screenshot source's capture (the system state owns it).
void DeletePictureCacheGraphs(size_t entry);
// "<SCREENSHOT>" or "<MAP_SCREENSHOT>".
bool IsScreenshotName(const std::string& name);
// The library volume of a movie at per-cent volume v: 10000 - (100 - v)^3 / 100.
int32_t MovieLibraryVolume(int32_t volume);

// --- Filters ---
// Drops the slot's filtered copy and restores the plain image; 0 when there
// was none.
int32_t ReleaseFilteredPictureImage(Game_PictureSlot& slot);
// Gives the slot a private copy of its image (and pieces cut from it) that
// filters may change; nothing when it has one.
void CreateFilteredPictureImage(Game_PictureSlot& slot);
// Runs one filter entry [type, p1, p2, p3, p4] on the slot's copy, making
// the copy first when needed; shapes and text pictures are left alone.
void ApplyPictureFilters(Game_PictureSlot& slot, const std::vector<int32_t>& entry);
// Runs every entry of the slot's filter list again, in list order, on a new
// copy of its current image (after a reload, a copy or a saved game).
void ReapplyPictureFilters(Game_PictureSlot& slot);

// --- Effects ---
// Starts effect `type` (0-27) on the picture; frames of 2 or more count in
// frame steps.
void ApplyPictureEffect(Game_PictureSlot& slot, int32_t type, int32_t p1, int32_t p2, int32_t p3, int32_t frames);

// --- Drawing ---
// Works out where the picture stands this frame (kept in the slot's drawn
// rectangle and opacity) and, when `draw` is true, draws it.
void DrawPicture(Game_PictureSlot& slot, bool draw);
// Band codes: -2 IDs up to -100000, -1 IDs -99999..-1, 0 IDs 0..99999, 1 IDs
// from 100000; any other code draws nothing.
void DrawPictureBand(int32_t band);
// One frame of every picture; erased pictures with nothing queued leave the
// list, and images no picture shows any more are released.
void UpdateAllPictures();
// After a graphics reset: mode 0 reloads every cached image into its graph,
// mode 1 loads every image again into new graphs.
void ReloadAllPictureImages(int32_t mode);

// --- Watch log ---
enum : int32_t {
    PICTURE_WATCH_NEW = 0,
    PICTURE_WATCH_MOVE = 1,
    PICTURE_WATCH_DELETE = 2,
};
// The debug log line for a watched picture's change; empty when the picture
// is not watched or the debug log is closed.
std::string LogPictureWatch(const Game_PictureSlot& slot, int32_t kind);
// True while the debug log is open and the ID is watched.
bool IsPictureWatched(int32_t pictureId);
// "# PictureWatch=> <id> <tag>", a line break and the running command's
// location.
std::string PictureWatchLine(int32_t pictureId, const std::string& tag);
// The texts a command queued with a delay keeps: its name or text, and in
// test play the watch line of its change (kind PICTURE_WATCH_*) when the
// picture is watched, which the update writes when the command runs.
std::vector<std::string> QueuedPictureTexts(const Game_PictureSlot& slot, const std::string& first, int32_t kind);
void LogQueuedPictureWatch(const std::vector<std::string>& texts);

// --- Show, move, erase, update ---
struct Game_PictureShowArgs {
    int32_t splitX = 1, splitY = 1;
    int32_t x = 0, y = 0;
    int32_t pattern = 1;
    int32_t opacity = 255;
    // Bits 0-3 blend number, PICTURE_FLAG_*.
    int32_t blendFlags = 0;
    int32_t frames = 0;
    int32_t zoomX = 100, zoomY = 100;
    int32_t angle = 0;
    int32_t anchor = 0;
    int32_t colorWord = PICTURE_KEEP_COLOR;
    int32_t delay = 0;
    bool relative = false;
    int32_t kind = PICTURE_KIND_IMAGE;
};
void ShowPictureFromFile(Game_PictureSlot& slot, const Game_PictureShowArgs& args, std::string name);

struct Game_PictureMoveArgs {
    int32_t x = 0, y = 0;
    int32_t pattern = PICTURE_KEEP;
    int32_t opacity = PICTURE_KEEP;
    int32_t blend = PICTURE_KEEP_BLEND;
    int32_t frames = 0;
    int32_t zoomX = PICTURE_KEEP, zoomY = PICTURE_KEEP;
    int32_t angle = PICTURE_KEEP;
    int32_t colorWord = PICTURE_KEEP_COLOR;
    int32_t delay = 0;
    bool relative = false;
};
void MovePicture(Game_PictureSlot& slot, const Game_PictureMoveArgs& args);

// Four free corners (top-left, top-right, bottom-left, bottom-right).
struct Game_PictureCornerArgs {
    int32_t splitX = 1, splitY = 1;
    int32_t cornerX[4] = {}, cornerY[4] = {};
    int32_t pattern = 1;
    int32_t opacity = 255;
    // Bits 0-3 blend number, PICTURE_FLAG_FOLLOW_SCROLL.
    int32_t blendFlags = 0;
    int32_t frames = 0;
    int32_t zoomX = 100, zoomY = 100;
    int32_t angle = 0;
    int32_t anchor = 0;
    int32_t colorWord = PICTURE_KEEP_COLOR;
    int32_t delay = 0;
    bool relative = false;
    int32_t kind = PICTURE_KIND_FOUR_CORNERS;
};
void ShowPictureFourCorners(Game_PictureSlot& slot, const Game_PictureCornerArgs& args, std::string name);
// The corner arguments' splits, kind and anchor are not used by a move.
void MovePictureFourCorners(Game_PictureSlot& slot, const Game_PictureCornerArgs& args);

struct Game_PictureTextArgs {
    int32_t x = 0, y = 0;
    int32_t pattern = 1;
    int32_t opacity = 255;
    // Bits 0-3 blend number, PICTURE_FLAG_FOLLOW_SCROLL.
    int32_t blendFlags = 0;
    int32_t frames = 0;
    int32_t zoomX = 100, zoomY = 100;
    int32_t angle = 0;
    int32_t anchor = 0;
    int32_t colorWord = PICTURE_KEEP_COLOR;
    int32_t delay = 0;
    bool relative = false;
};
// A text (escape codes already expanded) laid out and drawn by the
// picture's text drawer.
void ShowTextPicture(Game_PictureSlot& slot, const Game_PictureTextArgs& args, std::string text);
// Sets the text drawer up for the slot's text as a show does (revealed at
// the game's text-picture speed from the slot's start place) and measures
// the text into the piece sizes. A text picture read from a save comes back
// through it too.
void MeasureTextPicture(Game_PictureSlot& slot);

// --- Ranges ---
// The same show in every ID from `from` to `to`; a range of 10,000 or more is
// reported and still shown.
void ShowPicturesFromFile(int32_t from, int32_t to, const std::string& name, const Game_PictureShowArgs& args);
void ShowPicturesFourCorners(int32_t from, int32_t to, const std::string& name, const Game_PictureCornerArgs& args);
void ShowTextPictures(int32_t from, int32_t to, const std::string& text, const Game_PictureTextArgs& args);
// An effect over the pictures of an ID range; 15 and 16 copy and move
// picture p1 into the range, 1001 and 1002 switch masking on and off.
void RunPictureEffectRange(int32_t from, int32_t to, int32_t type, int32_t p1, int32_t p2, int32_t p3, int32_t frames);
void CopyPictureToRange(int32_t from, int32_t to, int32_t source, bool move);


void ErasePicture(Game_PictureSlot& slot, int32_t frames, int32_t delay, int32_t colorWord);
void FinishPictureErase(Game_PictureSlot& slot);
void UpdatePicture(Game_PictureSlot& slot);

// One property of a picture as the drawing shows it (0 x, 1 y, 2 width,
// 3 height, 4 pattern, 5 opacity, 6 angle, 7 zoom, 8 mouse over, 9 shown,
// 10 text fully shown, 11 and 12 zooms, 13-20 corners, 21 movie time,
// 22 movie length); -1 for any other.
int32_t GetPictureProperty(Game_PictureSlot& slot, int32_t property);
// The property of the picture with that number as the variable operation
// plus reads it; false when no picture has that number.
bool ListedPictureProperty(int32_t picture, int32_t property, int32_t* value);

// --- Save files ---
// The saved fields of a picture in record order, with the formats that have
// them (PictureSave.cpp).
extern const std::span<const Game_SaveField<Game_PictureSlot>> PictureSaveFields;
// One picture record; true.
bool WritePictureToSave(Game_SaveBuffer& save, const Game_PictureSlot& slot);
// Reads one record of the save's format into a constructed slot; `reload`
// loads its image again. False (the slot keeps what was read) when the data
// ends early.
bool ReadPictureFromSave(Game_SaveBuffer& save, Game_PictureSlot& slot, bool reload);
// The most pictures a save holds: its count is a signed 16-bit number.
constexpr size_t SAVE_PICTURE_COUNT_MAX = 32767;
// The list: a 16-bit count and the records in list order (the running
// game's list, or a saved game's).
void WritePictureListToSave(Game_SaveBuffer& save);
void WritePictureListToSave(Game_SaveBuffer& save, const Game_PictureList& list);
// Replaces the list by the saved one, erased pictures left out; false, with
// the list as it was, when the count is negative or a record is short. Only
// with `reload` (the running game's list) are images loaded and handed in.
bool ReadPictureListFromSave(Game_SaveBuffer& save, bool reload);
bool ReadPictureListFromSave(Game_SaveBuffer& save, Game_PictureList& list, bool reload);
// The list's readable text, as a save file's dump shows it.
void DescribePictureListText(Game_SaveTextIo& io, Game_PictureList& list);
// Forgets the slot's graphs without deleting them: for a copy (a saved
// game's) whose graphs stay with the picture copied.
void DetachPictureSlotGraphics(Game_PictureSlot& slot);

// The colour shift of one channel of a colour word (0-200, 100 neutral):
// (channel - 100) x 2.55, truncated.
void DecodePictureColor(int32_t word, int32_t* red, int32_t* green, int32_t* blue);


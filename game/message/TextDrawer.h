// The text drawer: the object through which game text with internal control
// codes reaches the screen. The message window, the choice window and every
// picture slot own one. The owner writes the inputs (sourceText, origin,
// speed, showAll, nearestSampling, coloursDirty) and advances the reveal
// once a frame; DrawMessageText walks the whole text from its first byte,
// once as a layout pass after each new text and every frame as a draw pass.
// Only the fields below persist from one call to the next.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The reveal never counts past this many display units.
constexpr double TEXT_PROGRESS_LIMIT = 50000000.0;
// A reset with showAll set starts the reveal here.
constexpr double TEXT_PROGRESS_SHOW_ALL = 1000000.0;
constexpr double TEXT_DEFAULT_SPEED = 240.0;
constexpr int32_t TEXT_DEFAULT_FONT_SIZE = 24;
// Frames a timed-wait code holds the reveal.
constexpr int32_t TEXT_WAIT_FRAMES = 16;

// Errors the draw pass reports once per text (bits of reportedErrors).
enum : uint8_t {
    TEXT_REPORTED_GLYPH_CACHE = 1,
    TEXT_REPORTED_DRAW_FAILED = 2,
    TEXT_REPORTED_PICTURE = 4,
};

struct Game_TextDrawer {
    // The working copy that is walked and drawn (sourceText at the last
    // reset).
    std::string text;
    // The text the owner wants shown.
    std::string sourceText;
    // sourceText as it was at the last reset; an owner empties it to force
    // a reset.
    std::string laidOutText;
    // Screen position of the text's top-left corner, device pixels.
    float originX = 0.0f;
    float originY = 0.0f;
    // Pen inside the text, pixels at pixelScale; penY is the current line's
    // top.
    int32_t penX = 0;
    int32_t penY = 0;
    int32_t lineIndex = 0;
    // Byte position of the next character of text.
    int32_t readPos = 0;
    // Running style: colour number, font size (font units), outline width 0-9.
    int32_t colourIndex = 0;
    int32_t fontSize = TEXT_DEFAULT_FONT_SIZE;
    int32_t edgeSize = 0;
    // Display units the owner adds a frame: speed x FrameStep / 30.
    double speed = TEXT_DEFAULT_SPEED;
    // Display units revealed, and the owner's copy from before this frame's
    // advance.
    double progress = 0.0;
    double previousProgress = 0.0;
    // A reset starts progress at TEXT_PROGRESS_SHOW_ALL instead of 0.
    bool showAll = false;
    // Per line, recorded by the layout pass: the widest pen position (font
    // units), the line's top (font units), its height (font units) and the
    // pen at the widest position (pixels).
    std::vector<int32_t> lineWidths;
    std::vector<int32_t> lineTops;
    std::vector<int32_t> lineHeights;
    std::vector<int32_t> linePixelWidths;
    // Game font slot 0-3.
    int32_t fontSlot = 0;
    // The choice window's drawer: key waits are ignored, empty lines take no
    // room, and lineHeights holds exactly the choice count.
    bool choiceMode = false;
    // A key-wait code was reached; the owner waits for a key and clears it.
    bool keyWait = false;
    // An auto-close code was reached.
    bool autoClose = false;
    // One more than the byte position after the last timed-wait code reached,
    // and the frames left of that wait (the owner counts them down).
    int32_t waitPos = 0;
    int32_t waitFrames = 0;
    // The byte position after the last key-wait code reached.
    int32_t keyWaitPos = 0;
    // Largest entries of lineWidths and linePixelWidths.
    int32_t maxLineWidth = 0;
    int32_t maxLinePixelWidth = 0;
    // Bytes of text before readPos that are not display units: a character
    // ending at byte p is revealed when p <= hiddenBytes + (int)progress.
    int32_t hiddenBytes = 0;
    // Twice the screen's pixel scale, halved at a text scale of 200 %.
    int32_t pixelScale = 1;
    // Rebuild the colour table at the next call.
    bool coloursDirty = true;
    // Colour numbers of the outline and the shadow; -1 none.
    int32_t edgeColourIndex = -1;
    int32_t shadowColourIndex = -1;
    // Screen colour code per colour number (system database type 12).
    std::vector<uint32_t> colours;
    // 1 when the owner draws with nearest-neighbour sampling.
    int32_t nearestSampling = 0;
    // TEXT_REPORTED_* errors already shown for this text; cleared at a reset.
    uint8_t reportedErrors = 0;
    // The ordinary characters of the last layout pass in text order: the
    // byte position after each, its font and its measured width. The draw
    // pass advances by these instead of measuring every character again
    // each frame.
    struct MeasuredCharacter {
        int32_t readPos, font, width;
    };
    std::vector<MeasuredCharacter> measuredCharacters;
};

// Constructs a drawer in place (fields as above) and sets the font
// library's default font type (anti-aliased 8 x 8) and thickness (5).
void InitTextDrawer(Game_TextDrawer& drawer);
// Releases its texts, lists and colour table.
void DestroyTextDrawer(Game_TextDrawer& drawer);

// The layout pass (draw false) or the draw pass (draw true) over the text,
// turned by the angle (radians) about the origin and scaled. The windows
// pass 0 and 1.0; text pictures their rotation and zoom. An empty
// sourceText does nothing.
void DrawMessageText(Game_TextDrawer& drawer, bool draw, double angle, double scaleX, double scaleY);

// Text pictures: runs the layout pass and gives the widest line's width and
// the text's height (largest line top + height), font units; 0 x 0 when no
// line was measured.
void DrawTextPictureText(Game_TextDrawer& drawer, int32_t* width, int32_t* height);

// colours[index], or black for an index outside the table.
uint32_t GetTextColor(const Game_TextDrawer& drawer, int32_t index);

// Layout pass: records the current line's width, top and height.
void TrackTextLineMetrics(Game_TextDrawer& drawer, int32_t lineHeight);

// The font size actually used for a requested one (screen scale and data
// version rules).
int32_t ClampTextFontSize(int32_t size);

// The owner's advance once a frame: keeps previousProgress, adds
// speed x FrameStep / 30 unless a key wait or a timed wait holds the reveal
// (never past TEXT_PROGRESS_LIMIT), and counts a timed wait down by the
// frame step.
void AdvanceTextReveal(Game_TextDrawer& drawer);

// The whole text is revealed: (int)progress + hiddenBytes reaches its length.
bool TextFullyRevealed(const Game_TextDrawer& drawer);

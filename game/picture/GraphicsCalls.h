// The graphics library calls the frame, map, picture and screen-effect
// drawing makes, as one replaceable table. The defaults pass straight to the library; tests
// install a recording fake to follow every graph made and deleted and every
// draw without a graphics device.
#pragma once
#include <cstdint>

#include "TvHandle.h"

using Tovix::HANDLE_ID;

struct Game_GraphicsCalls {
    // Graphs. Loads from memory take no alpha image, make textures and keep
    // the image's own transparency setting.
    HANDLE_ID (*GraphFromMemory)(const void* image, int32_t bytes);
    int32_t (*RecreateGraphFromMemory)(const void* image, int32_t bytes, HANDLE_ID graph);
    HANDLE_ID (*LoadGraphFile)(const char* path);
    HANDLE_ID (*LoadBlendImageFile)(const char* path);
    // Loads the file again into an existing graph.
    int32_t (*ReloadGraphFile)(const char* path, HANDLE_ID graph);
    HANDLE_ID (*CreateEmptyGraph)(int32_t width, int32_t height);
    HANDLE_ID (*CreateDrawableScreen)(int32_t width, int32_t height, int32_t alpha);
    HANDLE_ID (*GraphFromSoftImage)(HANDLE_ID softImage);
    HANDLE_ID (*DeriveGraph)(int32_t x, int32_t y, int32_t width, int32_t height, HANDLE_ID source);
    int32_t (*DeleteGraph)(HANDLE_ID graph);
    int32_t (*QueryGraphSize)(HANDLE_ID graph, int32_t* width, int32_t* height);
    int32_t (*CopyDrawScreenRectToGraph)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, HANDLE_ID graph);

    // Soft images (CPU-side captures of the screen).
    HANDLE_ID (*CreateSoftImage)(int32_t width, int32_t height);
    int32_t (*CopyDrawScreenToSoftImage)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, HANDLE_ID softImage);
    int32_t (*DeleteSoftImage)(HANDLE_ID softImage);

    // Draw state and drawing.
    int32_t (*SelectDrawScreen)(HANDLE_ID screen);
    // Clears the whole draw area of the screen in use.
    int32_t (*ClearDrawScreen)();
    int32_t (*SetBlendMode)(int32_t mode, int32_t parameter);
    int32_t (*SetBrightness)(int32_t red, int32_t green, int32_t blue);
    int32_t (*DrawImageAt)(int32_t x, int32_t y, HANDLE_ID graph, int32_t transparent);
    int32_t (*DrawImageWithBlendImage)(int32_t x, int32_t y, HANDLE_ID graph, int32_t transparent,
                                       HANDLE_ID blendImage, int32_t borderParameter, int32_t borderRange);
    int32_t (*DrawRect)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color, int32_t fill);
    uint32_t (*ColorFromRgb)(int32_t red, int32_t green, int32_t blue);
    // Graph filters: the Gauss blur (pixel width, strength) and the
    // hue-saturation-brightness filter (hue mode, hue, saturation,
    // brightness).
    int32_t (*FilterGauss)(HANDLE_ID graph, int32_t pixelWidth, int32_t strength);
    int32_t (*FilterHsb)(HANDLE_ID graph, int32_t hueMode, int32_t hue, int32_t saturation, int32_t brightness);

    // The number of live graphs.
    int32_t (*GraphCount)();
    // Movies on graphs. Play starts the graph's movie (-1: the graph has
    // none); times in ms; volume 0-10000; speed 1.0 normal; state 1 while
    // playing.
    int32_t (*MoviePlay)(HANDLE_ID graph);
    int32_t (*MoviePause)(HANDLE_ID graph);
    int32_t (*MovieSeek)(HANDLE_ID graph, int32_t milliseconds);
    int32_t (*MovieTell)(HANDLE_ID graph);
    int32_t (*MovieGetState)(HANDLE_ID graph);
    int32_t (*MovieSetPlaySpeed)(HANDLE_ID graph, double rate);
    int32_t (*MovieSetVolume)(int32_t volume, HANDLE_ID graph);
    // The movie's frame count and the time of one frame in 1/1000 ms.
    int64_t (*MovieTotalFrames)(HANDLE_ID graph);
    int64_t (*MovieFrameTime)(HANDLE_ID graph);

    // Picture drawing: sampling (GAME_SAMPLING_*), draw screen in use, and the
    // image and shape draws in device pixels. Angles are radians.
    int32_t (*SetSamplingMode)(int32_t mode);
    HANDLE_ID (*QueryDrawScreen)();
    // A rectangle of a graph drawn unscaled.
    int32_t (*DrawImagePart)(int32_t x, int32_t y, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                             HANDLE_ID graph, int32_t transparent);
    int32_t (*DrawImageStretch)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, HANDLE_ID graph, int32_t transparent);
    int32_t (*DrawImageStretchF)(float x1, float y1, float x2, float y2, HANDLE_ID graph, int32_t transparent);
    // Centred at (x, y), uniformly scaled and turned.
    int32_t (*DrawRotate)(float x, float y, double scale, double angle, HANDLE_ID graph, int32_t transparent);
    // The graph's point (centreX, centreY) at (x, y), scaled per axis and turned.
    int32_t (*DrawRotateAboutPoint)(float x, float y, float centreX, float centreY, float scaleX, float scaleY,
                                    float angle, HANDLE_ID graph, int32_t transparent);
    // Corners top-left, top-right, bottom-right, bottom-left as the library
    // takes them.
    int32_t (*DrawQuad)(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                        HANDLE_ID graph, int32_t transparent);
    int32_t (*DrawRotateTiled)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float offsetX, float offsetY,
                               double scale, double angle, HANDLE_ID graph, int32_t transparent);
    int32_t (*DrawLine)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color, int32_t thickness);
    int32_t (*DrawOval)(int32_t x, int32_t y, int32_t radiusX, int32_t radiusY, uint32_t color, int32_t fill,
                        int32_t thickness);
    int32_t (*DrawTriangle)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, uint32_t color,
                            int32_t fill);
    // The invert filter, and the levels filter (gamma x 100).
    int32_t (*FilterInvert)(HANDLE_ID graph);
    int32_t (*FilterLevels)(HANDLE_ID graph, int32_t inMin, int32_t inMax, int32_t gamma, int32_t outMin,
                            int32_t outMax);

    // The mask screen and mask images.
    int32_t (*MaskCreateScreen)();
    int32_t (*MaskDeleteScreen)();
    int32_t (*MaskFillScreen)(int32_t value);
    HANDLE_ID (*MaskLoadFile)(const char* path);
    int32_t (*MaskQuerySize)(HANDLE_ID mask, int32_t* width, int32_t* height);
    int32_t (*MaskDraw)(int32_t x, int32_t y, HANDLE_ID mask, int32_t combine);
    int32_t (*MaskDeleteAll)();
    int32_t (*MaskDelete)(HANDLE_ID mask);
    int32_t (*EnableMasking)(int32_t on);

    // Fonts (names and strings UTF-8 for character set 7, always drawn
    // horizontally). A font made by name, -1 on failure; the number of
    // installed fonts of a name (-1 any character set); the font system's
    // reset, which deletes every font handle and makes the default font
    // again; the glyph-cache size of fonts made afterwards; the default
    // font's settings.
    HANDLE_ID (*CreateFont)(const char* name, int32_t size, int32_t thickness, int32_t type, int32_t charSet,
                            int32_t edgeSize, int32_t italic, HANDLE_ID reuse);
    int32_t (*FontNameExists)(const char* name, int32_t charSet);
    int32_t (*ResetFonts)();
    int32_t (*SetFontCreateOption)(int32_t glyphCount);
    int32_t (*SetDefaultFontName)(const char* name, int32_t charSet);
    int32_t (*SetDefaultFontSize)(int32_t size);
    int32_t (*SetDefaultFontThickness)(int32_t thickness);
    int32_t (*SetDefaultFontType)(int32_t type);
    // 1 for a valid font handle, else 0; whether it draws from a texture
    // glyph cache (1), not (0), or is invalid (-1).
    int32_t (*FontIsValid)(HANDLE_ID font);
    int32_t (*FontUsesTextureCache)(HANDLE_ID font);
    // The width in pixels of a whole string.
    int32_t (*StringWidth)(const char* text, HANDLE_ID font);
    // String draws: 0, or -1 when the string cannot be drawn. The turned one
    // places the string's point (centreX, centreY) at (x, y).
    int32_t (*DrawString)(int32_t x, int32_t y, const char* text, uint32_t colour, HANDLE_ID font,
                          uint32_t edgeColour);
    int32_t (*DrawStringScaled)(float x, float y, double scaleX, double scaleY, const char* text, uint32_t colour,
                                HANDLE_ID font, uint32_t edgeColour);
    int32_t (*DrawStringRotated)(int32_t x, int32_t y, double scaleX, double scaleY, double centreX,
                                 double centreY, double angle, uint32_t colour, HANDLE_ID font, uint32_t edgeColour,
                                 const char* text);
    // 1 while drawing goes through a hardware device (fonts then keep their
    // glyphs in textures), 0 when the software renderer draws.
    int32_t (*HardwareAccelerated)();
};

// The table in use; replace members or the whole table.
extern Game_GraphicsCalls GraphicsCalls;
// The library's calls, to put back after a test.
extern const Game_GraphicsCalls LibraryGraphicsCalls;

// The blend modes and screens the game names.
enum : int32_t {
    GAME_BLEND_NONE = 0,
    GAME_BLEND_ALPHA = 1,
    GAME_BLEND_ADD = 2,
    GAME_BLEND_SUBTRACT = 3,
    GAME_BLEND_MULTIPLY = 4,
    GAME_BLEND_MULTIPLY_ALPHA = 11,
    GAME_DRAW_SCREEN_BACK = -2,
};

// How images are sampled when scaled.
enum : int32_t {
    GAME_SAMPLING_NEAREST = 0,
    GAME_SAMPLING_BILINEAR = 1,
    GAME_SAMPLING_ANISOTROPIC = 2,
};

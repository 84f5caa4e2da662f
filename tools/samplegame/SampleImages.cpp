// Draws the sample game's images and writes them as PNG files into a data
// folder: the tile set and its water autotile, four character sheets, the
// panorama, a picture, a window skin and an opaque swatch, an icon of the
// message text, and the message window's pause cursor and the choice
// window's frame and cursor. Everything is drawn from code, the
// same on every run, so no image is kept in the repository.
//   TvSampleImages <data folder>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ImageWriter.h"

namespace {

constexpr int TILE = 32;
constexpr int TILESET_COLUMNS = 8;
constexpr int TILESET_ROWS = 4;
// The autotile: two animation frames across, five shapes down.
constexpr int WATER_FRAMES = 2;
constexpr int AUTOTILE_SHAPES = 5;
// A character sheet of the eight directions the game's Game.dat asks for
// (byte 1): three patterns across for the straight directions, three more
// for the diagonals; four rows down (down, left, right, up beside
// down-left, down-right, up-left, up-right), each cell one tile.
constexpr int SHEET_PATTERNS = 3;
constexpr int SHEET_HALVES = 2;
constexpr int SHEET_DIRECTIONS = 4;

struct Rgba {
    uint8_t r, g, b, a;
};

constexpr Rgba CLEAR{0, 0, 0, 0};

class Canvas {
public:
    Canvas(int width, int height, Rgba fill) : width_(width), height_(height), pixels_(size_t(width) * height, fill) {}

    void Set(int x, int y, Rgba colour) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[size_t(y) * width_ + x] = colour;
    }
    void Rect(int x, int y, int w, int h, Rgba colour) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) Set(i, j, colour);
    }
    // A disc of radius r around (cx, cy), centre on a pixel corner when
    // the doubled coordinates are even.
    void Disc(int cx2, int cy2, int r2, Rgba colour) {
        for (int j = (cy2 - r2) / 2 - 1; j <= (cy2 + r2) / 2 + 1; ++j)
            for (int i = (cx2 - r2) / 2 - 1; i <= (cx2 + r2) / 2 + 1; ++i) {
                const int dx = 2 * i + 1 - cx2, dy = 2 * j + 1 - cy2;
                if (dx * dx + dy * dy <= r2 * r2) Set(i, j, colour);
            }
    }
    bool WritePng(const std::string& path) const {
        std::vector<ImageWriter::Bytes> rows(static_cast<size_t>(height_));
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const Rgba& p = pixels_[size_t(y) * width_ + x];
                rows[size_t(y)].insert(rows[size_t(y)].end(), {p.r, p.g, p.b, p.a});
            }
        }
        const std::vector<int> filters(static_cast<size_t>(height_), 1);
        return ImageWriter::WriteFile(path, ImageWriter::PngSimple(width_, height_, 8, 6, rows, filters));
    }

private:
    int width_, height_;
    std::vector<Rgba> pixels_;
};

// A fixed pseudo-random sequence for speckles and stars.
class Speckle {
public:
    struct Spot {
        int x, y;
    };

    explicit Speckle(uint32_t seed) : state_(seed) {}
    int Next(int bound) {
        state_ = state_ * 1103515245u + 12345u;
        return int((state_ >> 16) % uint32_t(bound));
    }
    // A spot below the bounds, y drawn before x: the order in which the
    // images were first made. Two draws in one call's arguments would come in
    // whichever order the compiler evaluates them, and the data would differ
    // between compilers.
    Spot At(int xBound, int yBound) {
        const int y = Next(yBound);
        return {Next(xBound), y};
    }

private:
    uint32_t state_;
};

constexpr Rgba GRASS{86, 160, 72, 255};
constexpr Rgba GRASS_DARK{66, 132, 56, 255};
constexpr Rgba SAND{214, 190, 128, 255};
constexpr Rgba SAND_DARK{188, 162, 104, 255};

void GrassTile(Canvas& c, int x0, int y0, uint32_t seed) {
    c.Rect(x0, y0, TILE, TILE, GRASS);
    Speckle s(seed);
    for (int n = 0; n < 14; ++n) {
        const Speckle::Spot p = s.At(TILE - 1, TILE - 2);
        c.Rect(x0 + p.x, y0 + p.y, 1, 2, GRASS_DARK);
    }
}

void DrawTileset(Canvas& c) {
    for (int v = 0; v < TILESET_COLUMNS * TILESET_ROWS; ++v) {
        const int x0 = v % TILESET_COLUMNS * TILE, y0 = v / TILESET_COLUMNS * TILE;
        GrassTile(c, x0, y0, 7);
        switch (v) {
        case 0: break;
        case 1: {  // path
            c.Rect(x0, y0, TILE, TILE, SAND);
            Speckle s(11);
            for (int n = 0; n < 10; ++n) {
                const Speckle::Spot p = s.At(TILE - 2, TILE - 2);
                c.Rect(x0 + p.x, y0 + p.y, 2, 2, SAND_DARK);
            }
            break;
        }
        case 2:  // tree
            c.Rect(x0 + 13, y0 + 20, 6, 11, Rgba{110, 72, 40, 255});
            c.Disc(2 * x0 + 32, 2 * y0 + 28, 26, Rgba{34, 98, 44, 255});
            c.Disc(2 * x0 + 26, 2 * y0 + 22, 10, Rgba{58, 130, 62, 255});
            break;
        case 3: {  // flowers
            Speckle s(5);
            const Rgba petals[3] = {{236, 92, 120, 255}, {250, 230, 90, 255}, {240, 240, 250, 255}};
            for (int n = 0; n < 6; ++n) {
                const int x = x0 + 3 + s.Next(TILE - 6), y = y0 + 3 + s.Next(TILE - 6);
                c.Disc(2 * x, 2 * y, 5, petals[n % 3]);
                c.Set(x, y, Rgba{250, 170, 40, 255});
            }
            break;
        }
        case 4:  // rock
            c.Disc(2 * x0 + 32, 2 * y0 + 36, 24, Rgba{120, 120, 128, 255});
            c.Disc(2 * x0 + 26, 2 * y0 + 30, 8, Rgba{168, 168, 176, 255});
            break;
        default:  // unused tiles: numbered colour blocks, easy to tell apart
            c.Rect(x0 + 4, y0 + 4, TILE - 8, TILE - 8, Rgba{uint8_t(40 + v * 6), uint8_t(200 - v * 5), uint8_t(90 + v * 4), 255});
            break;
        }
    }
}

// Tile row d of the water: 0 open water, 1 banks left and right, 2 banks
// above and below, 3 banks all round, 4 bank only in the corners. The map
// picks each quarter of a cell from its own corner of a row.
void DrawWater(Canvas& c) {
    constexpr Rgba WATER{52, 104, 196, 255};
    constexpr Rgba WAVE{120, 168, 236, 255};
    constexpr Rgba BANK{214, 190, 128, 255};
    constexpr int B = 4;
    for (int f = 0; f < WATER_FRAMES; ++f) {
        for (int d = 0; d < AUTOTILE_SHAPES; ++d) {
            const int x0 = f * TILE, y0 = d * TILE;
            c.Rect(x0, y0, TILE, TILE, WATER);
            for (int w = 0; w < 3; ++w) c.Rect(x0 + 4 + f * 6 + (w % 2) * 8, y0 + 6 + w * 9, 8, 2, WAVE);
            const bool sides = d == 1 || d == 3, ends = d == 2 || d == 3;
            if (sides) {
                c.Rect(x0, y0, B, TILE, BANK);
                c.Rect(x0 + TILE - B, y0, B, TILE, BANK);
            }
            if (ends) {
                c.Rect(x0, y0, TILE, B, BANK);
                c.Rect(x0, y0 + TILE - B, TILE, B, BANK);
            }
            if (d == 4) {
                for (int corner = 0; corner < 4; ++corner)
                    c.Rect(x0 + (corner % 2) * (TILE - B), y0 + (corner / 2) * (TILE - B), B, B, BANK);
            }
        }
    }
}

struct Figure {
    Rgba body, hair;
};

// The face of a direction: eyes and hair over the head of one cell. The
// straight rows are down, left, right, up; the diagonal rows down-left,
// down-right, up-left, up-right.
void DrawFace(Canvas& c, int x0, int y0, int row, bool diagonal, const Figure& figure) {
    constexpr Rgba EYE{30, 30, 40, 255};
    if (diagonal) {
        const bool left = row % 2 == 0;
        if (row < 2) {  // turned down and to a side: both eyes moved over
            const int x = left ? x0 + 10 : x0 + 16;
            c.Rect(x, y0 + 9, 2, 3, EYE);
            c.Rect(x + 5, y0 + 9, 2, 3, EYE);
            c.Rect(left ? x0 + 21 : x0 + 8, y0 + 4, 3, 7, figure.hair);
        } else {  // turned up and to a side: the back of the head, an ear's edge of face
            c.Rect(left ? x0 + 11 : x0 + 8, y0 + 4, 13, 8, figure.hair);
        }
        return;
    }
    switch (row) {
    case 0:  // down: both eyes
        c.Rect(x0 + 12, y0 + 9, 2, 3, EYE);
        c.Rect(x0 + 18, y0 + 9, 2, 3, EYE);
        break;
    case 1:  // left
        c.Rect(x0 + 10, y0 + 9, 2, 3, EYE);
        c.Rect(x0 + 18, y0 + 4, 6, 8, figure.hair);
        break;
    case 2:  // right
        c.Rect(x0 + 20, y0 + 9, 2, 3, EYE);
        c.Rect(x0 + 8, y0 + 4, 6, 8, figure.hair);
        break;
    default:  // up: the back of the head
        c.Rect(x0 + 8, y0 + 4, 16, 8, figure.hair);
        break;
    }
}

// One figure a cell: the column is the step pattern (legs apart, together,
// the other leg) in each half, the row and the half the direction it faces.
void DrawSheet(Canvas& c, const Figure& figure) {
    constexpr Rgba SKIN{240, 200, 160, 255};
    constexpr Rgba LEGS{60, 60, 90, 255};
    for (int half = 0; half < SHEET_HALVES; ++half) {
        for (int row = 0; row < SHEET_DIRECTIONS; ++row) {
            for (int pattern = 0; pattern < SHEET_PATTERNS; ++pattern) {
                const int x0 = (half * SHEET_PATTERNS + pattern) * TILE, y0 = row * TILE;
                const int stride = pattern == 1 ? 0 : (pattern == 0 ? -2 : 2);
                c.Rect(x0 + 11 + stride, y0 + 24, 4, 7, LEGS);
                c.Rect(x0 + 17 - stride, y0 + 24, 4, 7, LEGS);
                c.Rect(x0 + 9, y0 + 14, 14, 11, figure.body);
                c.Disc(2 * x0 + 32, 2 * y0 + 18, 16, SKIN);
                c.Rect(x0 + 8, y0 + 1, 16, 5, figure.hair);
                DrawFace(c, x0, y0, row, half == 1, figure);
            }
        }
    }
}

void DrawSun(Canvas& c) {
    for (int r = 30; r >= 20; r -= 2) c.Disc(64, 64, 2 * r, Rgba{255, 200, 60, uint8_t(255 - (r - 20) * 20)});
    c.Disc(64, 64, 36, Rgba{255, 240, 150, 255});
}

// A window skin, split 3 x 3 by window pictures: a dark rim, a light edge
// band and a see-through blue centre.
void DrawFrame(Canvas& c, int size) {
    c.Rect(0, 0, size, size, Rgba{40, 30, 20, 255});
    c.Rect(2, 2, size - 4, size - 4, Rgba{230, 210, 160, 255});
    c.Rect(size / 3, size / 3, size / 3, size / 3, Rgba{40, 70, 160, 160});
}

// An opaque swatch for the image filters: hues across, darker downwards,
// a grey ramp along the bottom and a hard-edged dark square with a white
// core in the middle (edges for the blur). Opaque, so that a filtered copy
// holds exactly what a picture of the file shows.
void DrawSwatch(Canvas& c, int size) {
    const int ramp = size / 8;
    for (int y = 0; y < size - ramp; ++y)
        for (int x = 0; x < size; ++x) {
            const int sector = x * 6 / size, within = (x * 6 % size) * 255 / size;
            const int rising = within, falling = 255 - within;
            const int rgb[6][3] = {{255, rising, 0}, {falling, 255, 0}, {0, 255, rising},
                                   {0, falling, 255}, {rising, 0, 255}, {255, 0, falling}};
            const int shade = 255 - y * 160 / size;
            c.Set(x, y, Rgba{uint8_t(rgb[sector][0] * shade / 255), uint8_t(rgb[sector][1] * shade / 255),
                             uint8_t(rgb[sector][2] * shade / 255), 255});
        }
    for (int x = 0; x < size; ++x) {
        const uint8_t grey = uint8_t(x * 255 / (size - 1));
        c.Rect(x, size - ramp, 1, ramp, Rgba{grey, grey, grey, 255});
    }
    c.Rect(size / 2 - 10, size / 2 - 14, 20, 20, Rgba{30, 30, 40, 255});
    c.Rect(size / 2 - 4, size / 2 - 8, 8, 8, Rgba{250, 250, 250, 255});
}

void DrawPanorama(Canvas& c, int width, int height) {
    for (int y = 0; y < height; ++y) c.Rect(0, y, width, 1, Rgba{uint8_t(20 + y / 6), uint8_t(24 + y / 4), uint8_t(70 + y / 3), 255});
    Speckle s(2026);
    for (int n = 0; n < 90; ++n) {
        const Speckle::Spot p = s.At(width, height * 2 / 3);
        c.Set(p.x, p.y, Rgba{240, 240, 255, 255});
    }
    for (int x = 0; x < width; ++x) {
        const int ridge = height * 3 / 4 - ((x * 37) % 61) / 2 - ((x * 13) % 29) / 3;
        c.Rect(x, ridge, 1, height - ridge, Rgba{40, 48, 70, 255});
    }
}

// Icon 1 of the message texts: a cut gem.
void DrawIcon(Canvas& c, int size) {
    const int mid = size / 2;
    for (int y = 0; y < size; ++y) {
        const int half = y < mid ? y + 1 : size - y;
        const Rgba colour = y < mid / 2 ? Rgba{180, 240, 255, 255} : y < mid ? Rgba{90, 200, 240, 255}
                                                                            : Rgba{40, 120, 200, 255};
        c.Rect(mid - half, y, 2 * half, 1, colour);
    }
    c.Rect(mid - 2, 3, 2, 2, Rgba{255, 255, 255, 255});
}

// The pause cursor: a down arrow that bobs, one frame below the other.
void DrawPauseCursor(Canvas& c, int size, int frames) {
    for (int f = 0; f < frames; ++f) {
        const int y0 = f * size + (f == 1 ? 2 : f == 2 ? 1 : 0);
        for (int row = 0; row < size / 2; ++row) c.Rect(row, y0 + size / 4 + row, size - 2 * row, 1, Rgba{250, 240, 200, 255});
    }
}

// The choice window's frame: a light rim around a dark see-through blue,
// split 3 x 3 and stretched around the options.
void DrawChoiceFrame(Canvas& c, int size) {
    c.Rect(0, 0, size, size, Rgba{250, 240, 210, 255});
    c.Rect(2, 2, size - 4, size - 4, Rgba{20, 30, 70, 215});
}

// The choice cursor: two frames of a light box with a brighter rim, split
// 3 x 3 each by the choice window.
void DrawChoiceCursor(Canvas& c, int size, int frames) {
    for (int f = 0; f < frames; ++f) {
        const int y0 = f * size;
        c.Rect(0, y0, size, size, Rgba{255, 255, 200, uint8_t(f == 0 ? 200 : 150)});
        c.Rect(3, y0 + 3, size - 6, size - 6, Rgba{200, 220, 255, 90});
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: TvSampleImages <data folder>\n");
        return 2;
    }
    const std::string data = std::string(argv[1]) + "/";
    std::error_code error;
    for (const char* folder : {"MapChip", "CharaChip", "Picture", "BasicData", "SystemFile"}) std::filesystem::create_directories(data + folder, error);

    bool written = true;
    Canvas tileset(TILESET_COLUMNS * TILE, TILESET_ROWS * TILE, GRASS);
    DrawTileset(tileset);
    written &= tileset.WritePng(data + "MapChip/fields.png");
    Canvas water(WATER_FRAMES * TILE, AUTOTILE_SHAPES * TILE, CLEAR);
    DrawWater(water);
    written &= water.WritePng(data + "MapChip/water.png");

    const struct {
        const char* file;
        Figure figure;
    } sheets[] = {
        {"CharaChip/hero.png", {{200, 60, 50, 255}, {90, 50, 30, 255}}},
        {"CharaChip/keeper.png", {{60, 90, 190, 255}, {40, 40, 40, 255}}},
        {"CharaChip/keeper2.png", {{230, 200, 40, 255}, {200, 200, 210, 255}}},
        {"CharaChip/wanderer.png", {{120, 60, 150, 255}, {230, 140, 40, 255}}},
    };
    for (const auto& sheet : sheets) {
        Canvas canvas(SHEET_HALVES * SHEET_PATTERNS * TILE, SHEET_DIRECTIONS * TILE, CLEAR);
        DrawSheet(canvas, sheet.figure);
        written &= canvas.WritePng(data + sheet.file);
    }

    Canvas sun(64, 64, CLEAR);
    DrawSun(sun);
    written &= sun.WritePng(data + "Picture/sun.png");
    constexpr int FRAME_SIZE = 48;
    Canvas frame(FRAME_SIZE, FRAME_SIZE, CLEAR);
    DrawFrame(frame, FRAME_SIZE);
    written &= frame.WritePng(data + "Picture/frame.png");
    constexpr int SWATCH_SIZE = 64;
    Canvas swatch(SWATCH_SIZE, SWATCH_SIZE, CLEAR);
    DrawSwatch(swatch, SWATCH_SIZE);
    written &= swatch.WritePng(data + "Picture/swatch.png");
    // A panorama covers at least the whole 640 x 480 screen.
    constexpr int PANORAMA_WIDTH = 640, PANORAMA_HEIGHT = 480;
    Canvas panorama(PANORAMA_WIDTH, PANORAMA_HEIGHT, CLEAR);
    DrawPanorama(panorama, PANORAMA_WIDTH, PANORAMA_HEIGHT);
    written &= panorama.WritePng(data + "Picture/panorama.png");

    constexpr int ICON_SIZE = 20;
    Canvas icon(ICON_SIZE, ICON_SIZE, CLEAR);
    DrawIcon(icon, ICON_SIZE);
    written &= icon.WritePng(data + "BasicData/icon001.png");
    constexpr int PAUSE_SIZE = 16, PAUSE_FRAMES = 3;
    Canvas pause(PAUSE_SIZE, PAUSE_SIZE * PAUSE_FRAMES, CLEAR);
    DrawPauseCursor(pause, PAUSE_SIZE, PAUSE_FRAMES);
    written &= pause.WritePng(data + "SystemFile/pause.png");
    constexpr int CHOICE_FRAME_SIZE = 24;
    Canvas choiceFrame(CHOICE_FRAME_SIZE, CHOICE_FRAME_SIZE, CLEAR);
    DrawChoiceFrame(choiceFrame, CHOICE_FRAME_SIZE);
    written &= choiceFrame.WritePng(data + "SystemFile/choice-frame.png");
    constexpr int CURSOR_SIZE = 24, CURSOR_FRAMES = 2;
    Canvas cursor(CURSOR_SIZE, CURSOR_SIZE * CURSOR_FRAMES, CLEAR);
    DrawChoiceCursor(cursor, CURSOR_SIZE, CURSOR_FRAMES);
    written &= cursor.WritePng(data + "SystemFile/choice-cursor.png");

    if (!written) {
        std::fprintf(stderr, "TvSampleImages: an image could not be written into %s\n", data.c_str());
        return 1;
    }
    return 0;
}

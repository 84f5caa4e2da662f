#!/usr/bin/env python3
"""Reference frame of a message drawn by the text drawer, made from the
layout and drawing rules alone.

Builds the frame that tests/game/message/TextDrawGoldenTest.cpp draws: a
640 x 480 32-bit software screen cleared to (30, 40, 50), and four lines of
message text at (16, 304) with a colour change, an icon, an outline, a ruby
group, a size change, right alignment and a shadow. The fonts are font data
images of one bit a pixel at sizes 16, 12 and 20 (and 16 with an outline of
1) whose glyphs come from the same formula as the test's; the icon is a
16 x 16 image with clear and half-clear pixels.

The text walk follows the drawer's rules (a layout pass that measures the
lines, then a draw pass that places every element); the glyphs and the icon
are written as the software renderer writes plain fonts and images: glyph
pixels replace the screen's, outline pixels too, image pixels are copied or
blended by their alpha.

Prints the FNV-1a 64-bit digest of the frame's red, green and blue bytes,
row by row. Standard library only:

    python3 tools/text_golden.py [png-file]
    python3 tools/text_golden.py --compare <raw RGB frame of the test>
"""
import struct
import sys
import zlib

W, H = 640, 480
CLEAR = (30, 40, 50)
ORIGIN_X, ORIGIN_Y = 16, 304
PIXEL_SCALE = 2          # twice the screen's scale of 1
LINE_MUL = 2
LINE_SPACING = 6         # Game.dat's line spacing at a tile size of 32
BASE_SIZE, RUBY_SIZE = 16, 12
WIDE = 0x3042
ICON = 16
RUBY_COLOUR = 13
BLACK = (0, 0, 0)


def colour(i):
    """Colour i of the table (16 entries); black outside it."""
    if i < 0 or i >= 16:
        return BLACK
    if i == 0:
        return (255, 255, 255)
    if i == 2:
        return (255, 64, 64)
    if i == 13:
        return (128, 255, 128)
    return (255 - i * 10, 200, i * 15)


def glyph(code, size):
    """Offset x, offset y, advance, width, height and the set pixels."""
    advance = size if code >= 0x3000 else size // 2
    if code == ord(" "):
        return 0, 0, advance, 0, 0, set()
    w, h = advance - 2, size - 3 - code % 3
    pixels = {(x, y) for y in range(h) for x in range(w) if (x * 7 + y * 3 + code) % 5 < 3}
    return 1, 1 + code % 2, advance, w, h, pixels


def edge_offsets():
    """The outline pattern of width 1."""
    return [(0, -1), (-1, 0), (0, 0), (1, 0), (0, 1)]


class Font:
    def __init__(self, size, edge):
        self.size, self.edge = size, edge
        e = edge
        cell = (size + 2 * e + 7) // 8 * 8
        height = (size + 2 * e + 1) // 2 * 2
        self.cell = max(cell, height)

    def width(self, ch):
        return glyph(ord(ch), self.size)[2] + 2 * self.edge

    def stored(self, ch):
        """The cell's values: 1 glyph, 2 outline, at (x, y) of the glyph box."""
        ox, oy, _, w, h, pixels = glyph(ord(ch), self.size)
        e = self.edge
        cell = {}
        if e:
            for x, y in pixels:
                for dx, dy in edge_offsets():
                    cell.setdefault((e + x + dx, e + y + dy), 2)
        for x, y in pixels:
            cell[(e + x, e + y)] = 1
        return ox, oy, w + 2 * e, h + 2 * e, cell


def new_frame():
    return [[list(CLEAR) for _ in range(W)] for _ in range(H)]


def draw_string(frame, x, y, ch, font, text_colour, edge_colour):
    ox, oy, gw, gh, cell = font.stored(ch)
    for (px, py), value in cell.items():
        if px >= min(gw, font.cell) or py >= min(gh, font.cell):
            continue
        dx, dy = x + ox + px, y + oy + py
        if 0 <= dx < W and 0 <= dy < H:
            frame[dy][dx] = list(text_colour if value == 1 else edge_colour)


def icon_pixel(x, y):
    a = 0 if (x + y) % 5 == 0 else 128 if (x * y) % 7 == 3 else 255
    return x * 15, y * 15, 200, a


def draw_icon(frame, left, top):
    for y in range(ICON):
        for x in range(ICON):
            r, g, b, a = icon_pixel(x, y)
            if a == 0:
                continue
            d = frame[top + y][left + x]
            s = (r, g, b)
            frame[top + y][left + x] = list(s) if a == 255 else [d[i] + (((s[i] - d[i]) * a) >> 8) for i in range(3)]


# The expanded message, element by element.
TOKENS = (
    [("char", c) for c in "Hello "] + [("colour", 2)] + [("char", c) for c in "world"] + [("colour", 0)] +
    [("char", "!"), ("lf",)] +
    [("icon",)] + [("char", c) for c in " icon "] + [("edge", 1)] + [("char", c) for c in "edge"] + [("edge", 0)] +
    [("char", c) for c in " text"] + [("lf",)] +
    [("ruby", "ab", "xy")] + [("char", c) for c in "z "] + [("size", 20)] + [("char", c) for c in "Big"] +
    [("size", 16)] + [("lf",)] +
    [("align", 2), ("shadow",)] + [("char", c) for c in "shadow "] + [("char", chr(WIDE))]
)


class Walk:
    def __init__(self, measured, frame):
        self.measured, self.frame = measured, frame
        self.pen_x = self.pen_y = self.line = 0
        self.line_height = 0
        self.size = BASE_SIZE
        self.colour = 0
        self.edge = 0
        self.align = 0
        self.shadow = 0
        self.widths = {}        # line -> widest pen x (layout pass)
        self.heights = {}       # line -> height (layout pass)

    def track(self):
        if self.frame is None:
            self.widths[self.line] = max(self.widths.get(self.line, 0), self.pen_x)
            self.heights[self.line] = self.line_height

    def align_shift(self):
        widest = max(self.measured.values()) if self.measured else 0
        return int((widest - self.measured.get(self.line, widest)) * self.align * 0.5)

    def font(self, size=None, edge=None):
        return Font(size or self.size, self.edge if edge is None else edge)

    def put(self, ex, ey, ch, font, main):
        """The shadow, then the string, at whole pixels."""
        x0 = self.align_shift() + ORIGIN_X
        if self.shadow:
            draw_string(self.frame, x0 + ex + self.shadow, ORIGIN_Y + ey + self.shadow, ch, font, BLACK, BLACK)
        draw_string(self.frame, x0 + ex, ORIGIN_Y + ey, ch, font, main, BLACK)

    def char(self, ch):
        self.line_height = max(self.line_height, self.size)
        font = self.font()
        if self.frame is not None:
            ey = (self.line_height - self.size) * LINE_MUL // 2 + self.pen_y
            self.put(self.pen_x, ey, ch, font, colour(self.colour))
        self.pen_x += font.width(ch)
        self.track()

    def line_feed(self):
        self.pen_x = 0
        if self.line_height == 0:
            self.line_height = self.size
        self.pen_y += PIXEL_SCALE * self.line_height // 2
        if self.measured_heights.get(self.line, 0):
            self.pen_y += (LINE_SPACING * 32 // 32) * PIXEL_SCALE // 2
        self.line += 1
        self.line_height = self.size

    def icon(self):
        self.line_height = max(self.line_height, ICON)
        if self.frame is not None:
            left = self.align_shift() + ORIGIN_X + self.pen_x
            draw_icon(self.frame, left, ORIGIN_Y + self.line_height - ICON + self.pen_y)
        self.pen_x += PIXEL_SCALE * ICON // 2
        self.track()

    def ruby(self, base, reading):
        self.line_height = max(self.line_height, self.size)
        self.track()
        font, x0, base_size = self.font(), self.pen_x, self.size
        for ch in base:
            if self.frame is not None:
                self.put(self.pen_x, self.pen_y + self.line_height - self.size, ch, font, colour(self.colour))
            self.pen_x += font.width(ch)
        small = self.font(RUBY_SIZE)
        total = sum(small.width(ch) for ch in reading)
        base_width = self.pen_x - x0
        ey = self.pen_y + self.line_height - PIXEL_SCALE * RUBY_SIZE // 2 - base_size
        if self.frame is not None:
            if total > base_width:
                for k, ch in enumerate(reading):
                    at = (self.pen_x + x0) // 2 - total // 2 + sum(small.width(c) for c in reading[:k])
                    self.put(at, ey, ch, small, colour(RUBY_COLOUR))
            else:
                n = len(reading)
                for i, ch in enumerate(reading):
                    ex = i * base_width // n + x0 + (base_width // n - small.width(ch)) // 2
                    self.put(ex, ey, ch, small, colour(RUBY_COLOUR))
        self.track()

    def run(self, tokens):
        for token in tokens:
            kind = token[0]
            if kind == "char":
                self.char(token[1])
            elif kind == "lf":
                self.line_feed()
            elif kind == "colour":
                self.colour = token[1]
            elif kind == "edge":
                self.edge = token[1]
            elif kind == "icon":
                self.icon()
            elif kind == "ruby":
                self.ruby(token[1], token[2])
            elif kind == "size":
                self.size = token[1]
                self.line_height = max(self.line_height, self.size)
            elif kind == "align":
                self.align = token[1]
            elif kind == "shadow":
                self.shadow = 1


def build_frame():
    layout = Walk({}, None)
    layout.measured_heights = layout.heights
    layout.run(TOKENS)
    frame = new_frame()
    draw = Walk(layout.widths, frame)
    draw.measured_heights = layout.heights
    draw.run(TOKENS)
    return frame


def frame_bytes(frame):
    return bytes(v for row in frame for pixel in row for v in pixel)


def digest(data):
    h = 0xCBF29CE484222325
    for byte in data:
        h ^= byte
        h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def write_png(path, frame):
    raw = b"".join(b"\x00" + bytes(v for pixel in row for v in pixel) for row in frame)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def compare(path):
    want = frame_bytes(build_frame())
    with open(path, "rb") as f:
        drawn = f.read()
    diffs = [i // 3 for i in range(0, len(want), 3) if want[i:i + 3] != drawn[i:i + 3]]
    if not diffs:
        print("frames equal")
        return 0
    first = diffs[0]
    print("%d pixels differ, first at (%d, %d): want %s drawn %s" % (
        len(diffs), first % W, first // W, want[first * 3:first * 3 + 3].hex(), drawn[first * 3:first * 3 + 3].hex()))
    return 1


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--compare":
        sys.exit(compare(sys.argv[2]))
    frame = build_frame()
    print("message %016x" % digest(frame_bytes(frame)))
    if len(sys.argv) > 1:
        write_png(sys.argv[1], frame)


if __name__ == "__main__":
    main()

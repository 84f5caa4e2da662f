#!/usr/bin/env python3
"""Reference frames of the picture drawing, made from the drawing rules alone.

Builds the 640 x 480 XRGB8888 frame the software renderer must produce for
the scenes of tests/game/picture/PictureGoldenTest.cpp: the screen cleared to
one colour, then pictures placed by their anchor and drawn with the blend
modes, opacity, colour tint and additive colour pass, and shape pictures
(squares and gradients). Prints one FNV-1a 64-bit digest per scene over the
frame's red, green and blue bytes (row by row, left to right, in that order)
and, given a folder, writes each frame there as a PNG to look at.

Standard library only: python3 tools/picture_golden.py [png-folder]
"""
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 640, 480
CLEAR = (30, 40, 50)


def source_pixel(x, y):
    """The test image's pixel: red, green, blue, alpha."""
    r = (x * 7 + y * 3) & 255
    g = (x * 5 + 40) & 255
    b = (y * 9) & 255
    if (x + y) % 7 == 0:
        a = 0
    elif (x * y) % 5 == 1:
        a = 128
    else:
        a = 255
    return r, g, b, a


IMAGE_W, IMAGE_H = 40, 30


def new_frame():
    return [[list(CLEAR) for _ in range(WIDTH)] for _ in range(HEIGHT)]


def scale(p, c):
    return p * c // 255


def packed_add(d, t):
    """The renderer's saturating add of three packed channels."""
    dv = d[0] << 16 | d[1] << 8 | d[2]
    tv = t[0] << 16 | t[1] << 8 | t[2]
    s = (dv & 0x00FEFEFF) + (tv & 0x00FEFEFF)
    k = s & 0x01010100
    v = (s | (k - (k >> 8)) | ((dv | tv) & 0x00010100)) & 0xFFFFFFFF
    return [(v >> 16) & 255, (v >> 8) & 255, v & 255]


def tint(value, bright):
    return value if bright == 255 else value * bright // 255


def draw_image(frame, left, top, mode, p, bright):
    """One draw of the test image, unscaled, transparency on."""
    untinted = bright == (255, 255, 255)
    for y in range(IMAGE_H):
        for x in range(IMAGE_W):
            r, g, b, a = source_pixel(x, y)
            if a == 0:
                continue
            dx, dy = left + x, top + y
            if not (0 <= dx < WIDTH and 0 <= dy < HEIGHT):
                continue
            d = frame[dy][dx]
            s = [tint(v, bright[i]) if not untinted else v for i, v in enumerate((r, g, b))]
            weights = []
            if mode == 1 and p == 255:
                mode_now = 0
            else:
                mode_now = mode
                weights.append(p)
            if a != 255:
                weights.append(a)
            w = 1
            for weight in weights:
                w *= weight
            k = len(weights)
            if mode_now in (0, 1):
                if k == 0:
                    frame[dy][dx] = s
                else:
                    frame[dy][dx] = [d[i] + (((s[i] - d[i]) * w) >> (8 * k)) for i in range(3)]
            elif mode_now == 2:
                if weights == [p]:
                    t = [scale(p, v) for v in s]
                else:
                    t = [(v * w) >> (8 * k) for v in s]
                frame[dy][dx] = packed_add(d, t)


def fill_rect(frame, x1, y1, x2, y2, colour, mode, p, bright):
    """A filled rectangle of one colour, right and bottom exclusive."""
    c = list(colour)
    if bright != (255, 255, 255):
        c = [(c[i] * bright[i]) >> 8 for i in range(3)]
    if mode == 1 and p == 255:
        mode = 0
    for y in range(max(0, y1), min(HEIGHT, y2)):
        for x in range(max(0, x1), min(WIDTH, x2)):
            d = frame[y][x]
            if mode == 0:
                frame[y][x] = list(c)
            elif mode == 1:
                frame[y][x] = [(256 * d[i] + (c[i] - d[i]) * p) >> 8 for i in range(3)]
            elif mode == 2:
                frame[y][x] = packed_add(d, [scale(p, v) for v in c])


def colour_shift(percent):
    """A colour channel 0-200 as the picture's shift: (c - 100) x 2.55, truncated."""
    return int((percent - 100) * 2.55)


def draw_picture_passes(frame, draw, opacity, blend_mode, colour):
    """The picture's passes: the tinted one, then the added light."""
    shifts = [colour_shift(c) for c in colour]
    bright = tuple(min(s + 255, 255) for s in shifts)
    draw(blend_mode, opacity, bright)
    if any(s >= 1 for s in shifts):
        draw(2, opacity, tuple(max(0, s) for s in shifts))


def gradient(frame, x1, y1, x2, y2, digits, horizontal):
    start = [min(255, int(d) * 29) for d in digits[:3]]
    end = [min(255, int(d) * 29) for d in digits[3:]]
    length = (x2 - x1) if horizontal else (y2 - y1)
    n = abs(length)
    at = x1 if horizontal else y1
    for i in range(n):
        # The integer division truncates toward zero.
        c = [start[k] - int((start[k] - end[k]) * i / n) for k in range(3)]
        if horizontal:
            fill_rect(frame, at, y1, at + 1, y2, c, 0, 255, (255, 255, 255))
        else:
            fill_rect(frame, x1, at, x2, at + 1, c, 0, 255, (255, 255, 255))
        at += 1
    if horizontal:
        fill_rect(frame, at, y1, x2, y2, end, 0, 255, (255, 255, 255))
    else:
        fill_rect(frame, x1, at, x2, y2, end, 0, 255, (255, 255, 255))


def anchored(x, y, anchor):
    fx = {0: 0, 1: 0.5, 2: 0, 3: 1, 4: 1, 5: 0.5, 6: 0.5}[anchor]
    fy = {0: 0, 1: 0.5, 2: 1, 3: 0, 4: 1, 5: 0, 6: 1}[anchor]
    return int(x - fx * IMAGE_W), int(y - fy * IMAGE_H)


def scene_pictures():
    """Images in four blends and colours, a gradient each way, a square."""
    frame = new_frame()

    def image_at(x, y, anchor, opacity, blend, colour):
        left, top = anchored(x, y, anchor)
        draw_picture_passes(frame, lambda mode, p, bright: draw_image(frame, left, top, mode, p, bright),
                            opacity, {0: 1, 1: 2}[blend], colour)

    image_at(10, 10, 0, 255, 0, (100, 100, 100))
    image_at(80, 25, 1, 128, 0, (100, 100, 100))
    image_at(150, 40, 4, 200, 1, (100, 100, 100))
    image_at(160, 10, 0, 255, 0, (50, 100, 150))
    image_at(210, 10, 0, 160, 0, (200, 100, 60))
    gradient(frame, 10, 60, 110, 80, "925159", True)
    gradient(frame, 120, 60, 140, 160, "099900", False)
    square = (150, 60, 190, 100)
    draw_picture_passes(frame, lambda mode, p, bright: fill_rect(frame, *square, (255, 255, 255), mode, p, bright),
                        128, 1, (200, 100, 100))
    return frame


SCENES = {"pictures": scene_pictures}


def digest(frame):
    h = 0xCBF29CE484222325
    for row in frame:
        for pixel in row:
            for byte in pixel:
                h ^= byte
                h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def write_png(path, frame):
    raw = b"".join(b"\x00" + bytes(v for pixel in row for v in pixel) for row in frame)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else None
    for name, build in SCENES.items():
        frame = build()
        print("%s %016x" % (name, digest(frame)))
        if folder:
            os.makedirs(folder, exist_ok=True)
            write_png(os.path.join(folder, name + ".png"), frame)


if __name__ == "__main__":
    main()

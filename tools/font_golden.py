#!/usr/bin/env python3
"""Reference frames of software string drawing, made from the drawing rules alone.

Builds the frames that tests/Library/Main/TvFontGoldenTest.cpp draws: one
string in a font of each type (0, 1, 2, 3, 18, 35, 51) on a 16-bit and a
32-bit software screen, drawn in several ways: straight (blend mode none), through
a work image (alpha blend 128), scaled and rotated, tinted, vertical, and
as single characters drawn one after another. The glyphs come from the
same formulas as the test's fonts: the glyph cache reduces them to levels,
grows the edge and stores them; the string is laid out with spacing,
kerning and a line feed; the stored levels become pixels, and the work image
is drawn onto the screen by the unscaled, scaled or rotated drawing rules.

Prints one FNV-1a 64-bit digest per scene over the screen's pixel bytes
(16-bit: each pixel's two bytes, little-endian; 32-bit: red, green, blue),
row by row. Standard library only:

    python3 tools/font_golden.py [png-folder]
    python3 tools/font_golden.py --compare <folder of the test's .raw frames>
"""
import math
import os
import struct
import sys
import zlib

W, H = 160, 96
TEXT = "AB C\nDA"
CODES = "ABCD"
KERNING = {("A", "B"): -2, ("C", "A"): 1}
FONT_SIZE, FONT_HEIGHT, TOP_ADJUST, CELL = 12, 12, 2, 12

# (type, source of the glyphs, edge size): "image N" is a data image of
# pixel format N; "kind K" renders the glyphs into the cache as glyph kind K,
# as a platform back end does.
FONTS = [
    (0, ("image", 0), 0),
    (1, ("image", 0), 1),
    (2, ("kind", 6), 0),
    (3, ("kind", 7), 2),
    (18, ("image", 1), 0),
    (35, ("image", 2), 3),
    (51, ("kind", 3), 4),
]
MODES = ["direct", "work", "scaled", "rotated", "tinted", "vertical", "letters", "letters-work"]
PLACES = {"direct": (5, 7), "work": (5, 7), "tinted": (5, 7), "vertical": (60, 4)}
# The letters scenes: characters drawn one at a time (as a message draws
# them), cut by each edge of the screen, and one drawn over another; in
# blend mode none, and through the work image (alpha blend 128).
LETTERS = [("A", -3, 5), ("B", W - 4, 20), ("C", 20, -4), ("D", 40, H - 5), ("A", 60, 30), ("B", 70, 30),
           ("C", 73, 31)]
BRIGHT = (200, 128, 255)  # the draw colour of the tinted scenes
SCALED = (4, 6, 1.5, 1.25)                       # x, y, x scale, y scale
ROTATED = (80, 48, 1.25, 1.0, 10.0, 6.0, 0.4)    # x, y, scales, centre, angle
COLOURS = {32: (0xF0E040, 0x2040C0), 16: (0xF710, 0x1218)}
SUPER = 16  # kind 3 is rendered at 16 times the size


def glyph_box(i):
    """Width, height, x offset, y offset and advance of glyph i."""
    w = 5 + i % 2
    h = 8 + i % 3
    return w, h, i % 2, 1 + i % 2, w + 2


def coverage(i, x, y):
    """The glyph's coverage at a pixel, 0 to 255."""
    if (x * y + i) % 4 == 0:
        return 0
    if (x + 2 * y + i) % 5 == 0:
        return 255
    return (x * 53 + y * 97 + i * 31) % 256


def super_bit(i, x, y):
    """A pixel of the 16-times glyph: set below the coverage of its pixel."""
    return (x * 7 + y * 13) % 256 < coverage(i, x // SUPER, y // SUPER)


def background(x, y, bits):
    r, g, b = (x * 5 + y * 3) & 255, (x * 2 + 90) & 255, (y * 7 + 20) & 255
    if bits == 32:
        return r << 16 | g << 8 | b
    return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)


# ---- The glyph cache ---------------------------------------------------------

def edge_pattern(e):
    """Offsets of the edge pattern of size 1 to 4."""
    widths = {1: [1, 3, 1], 2: [3, 5, 5, 5, 3], 3: [1, 5, 5, 7, 5, 5, 1], 4: [5, 7, 9, 9, 9, 9, 9, 7, 5]}[e]
    out = []
    for row, width in enumerate(widths):
        for col in range(width):
            out.append((col - width // 2, row - e))
    return out


def floor_div(a, b):
    return a // b


def ceil_div(a, b):
    return -((-a) // b)


def reduce_glyph(source, i):
    """The glyph's levels (0..16, or two-level as 0/1) and its box, as the cache reduces it."""
    w, h, ox, oy, adv = glyph_box(i)
    kind_or_format = source[1]
    if source[0] == "kind" and kind_or_format == 3:
        s = SUPER
        sw, sh = w * s, h * s
        sox, soy, sadv = ox * s + 3, oy * s + 5, adv * s + 5
        r = soy % s
        bw, bh = ceil_div(sw, s), ceil_div(sh + r, s)
        levels = [[0] * bw for _ in range(bh)]
        for by in range(bh):
            for bx in range(bw):
                count = 0
                for yy in range(by * s - r, by * s - r + s):
                    if yy < 0 or yy >= sh:
                        continue
                    for xx in range(bx * s, min(bx * s + s, sw)):
                        count += super_bit(i, xx, yy)
                levels[by][bx] = count // 16
        return levels, bw, bh, floor_div(sox + s // 4, s), floor_div(soy, s), floor_div(sadv + s // 4, s), False
    levels = [[0] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            v = coverage(i, x, y)
            if source == ("image", 0):
                levels[y][x] = 1 if v >= 128 else 0
            elif source == ("image", 1):
                n = v * 15 // 255
                levels[y][x] = 0 if n == 0 else n + 1
            elif source == ("image", 2):
                levels[y][x] = 16 * v // 255
            elif source == ("kind", 6):
                levels[y][x] = v * 16 // 255
            elif source == ("kind", 7):
                levels[y][x] = (v * 64 // 255) // 4
    return levels, w, h, ox, oy, adv, source == ("image", 0)


def store_glyph(font_type, edge, levels, bw, bh, two_level):
    """The cell's stored bytes (a dict of (x, y) within the glyph box, edge included)."""
    antialiased = font_type & 2 != 0
    edged = font_type & 1 != 0
    e = edge if edged else 0
    cell = {}
    if e > 0:
        pattern = edge_pattern(e)
        for y in range(bh):
            for x in range(bw):
                level = levels[y][x]
                if level == 0:
                    continue
                stored = max(level - 1, 0) if antialiased else 0
                for dx, dy in pattern:
                    at = (e + x + dx, e + y + dy)
                    old = cell.get(at, 0)
                    if not antialiased:
                        if old == 0:
                            cell[at] = 2
                    elif (old >> 4) < stored:
                        cell[at] = (old & 15) | stored << 4
    for y in range(bh):
        for x in range(bw):
            level = levels[y][x]
            if level == 0:
                continue
            at = (e + x, e + y)
            if not antialiased:
                cell[at] = 1
            else:
                stored = max(level - 1, 0)
                cell[at] = (cell.get(at, 0) & 0xF0) | stored if edged else stored
    return cell


class Font:
    def __init__(self, font_type, source, edge):
        self.type = font_type
        self.edge = edge if font_type & 1 else 0
        e = self.edge
        cell = CELL + 2 * e
        height = FONT_HEIGHT + 2 * e
        cell = (cell + 7) // 8 * 8
        height = (height + 1) // 2 * 2
        self.cell = max(cell, height)
        self.height = height
        self.glyphs = {}
        for i, ch in enumerate(CODES):
            levels, bw, bh, ox, oy, adv, two = reduce_glyph(source, i)
            stored = store_glyph(font_type, edge, levels, bw, bh, two)
            self.glyphs[ch] = (ox, oy, adv + 2 * e, bw + 2 * e, bh + 2 * e, stored)
        space_advance = 4 if source[0] != "kind" or source[1] != 3 else floor_div(4 * SUPER + SUPER // 4, SUPER)
        self.glyphs[" "] = (0, 0, space_advance + 2 * e, 0, 0, {})


# ---- Layout and pixel writing -------------------------------------------------

def layout(font, text, vertical=False):
    """The placed glyphs (x, y, glyph) at pen origin 0, the string's width
    and height (along the pen and across the lines)."""
    half = TOP_ADJUST // 2
    line_height = font.height - TOP_ADJUST
    pen, line, widest, height = 0, 0, 0, line_height
    placed = []
    for k, ch in enumerate(text):
        if ch == "\n":
            line += line_height
            height += line_height
            pen = 0
            continue
        ox, oy, adv, gw, gh, stored = font.glyphs[ch]
        if ch != " " and (gw or gh):
            if vertical:
                # Turned a quarter clockwise: the pen runs down, lines right to left.
                placed.append((-half - line + font.height - oy - 1, pen + ox, font.glyphs[ch]))
            else:
                placed.append((pen + ox, line + oy - half, font.glyphs[ch]))
        pen += adv
        if k + 1 < len(text):
            pen += KERNING.get((ch, text[k + 1]), 0)
        widest = max(widest, pen)
    return placed, widest, height


def measure(font, vertical, text=TEXT):
    """The drawn box: width along x, height along y."""
    _, widest, height = layout(font, text, vertical)
    return (height, widest) if vertical else (widest, height)


def tint(c, bits, bright):
    """A colour with the draw colour folded in: each component taken to 8
    bits, multiplied by the draw colour's / 255, and back to the screen format."""
    if bright is None:
        return c
    widths = (8, 8, 8) if bits == 32 else (5, 6, 5)
    return tuple(((c[k] << (8 - widths[k])) * bright[k] // 255) >> (8 - widths[k]) for k in range(3))


def split(colour, bits):
    if bits == 32:
        return (colour >> 16 & 255, colour >> 8 & 255, colour & 255)
    return (colour >> 11 & 31, colour >> 5 & 63, colour & 31)


def join(c, bits):
    return c[0] << 16 | c[1] << 8 | c[2] if bits == 32 else c[0] << 11 | c[1] << 5 | c[2]


def glyph_pixel(font, value, text, edge, bits):
    """What a stored byte writes: (colour, alpha) where alpha is None for plain fonts."""
    t = font.type
    if t == 0:
        return (join(text, bits), None)
    if not t & 2:
        return (join(text, bits), None) if value == 1 else (join(edge, bits), None)
    if not t & 1:
        # Full coverage is opaque, as for the edged types.
        return (join(text, bits), 255 if value >= 15 else value * 16)
    b, e = value & 15, value >> 4
    if b == 15:
        return (join(text, bits), 255)
    if b == 0:
        return (join(edge, bits), 16 * e)
    a = 16 * b + (15 - b) * e
    mix = tuple(edge[k] + (text[k] - edge[k]) * 16 * b // a if (text[k] - edge[k]) >= 0
                else edge[k] - ((edge[k] - text[k]) * 16 * b // a) for k in range(3))
    return (join(mix, bits), a)


def render_string(font, x, y, clip, bits, target, vertical=False, bright=None, string=TEXT):
    """Writes the glyph pixels into target ({(x, y): (colour, alpha)}) within clip."""
    text_colour, edge_colour = COLOURS[bits]
    text, edge = tint(split(text_colour, bits), bits, bright), tint(split(edge_colour, bits), bits, bright)
    placed, _, _ = layout(font, string, vertical)
    for gx, gy, glyph in placed:
        _, _, _, gw, gh, stored = glyph
        for (px, py), value in stored.items():
            if value == 0 or px >= min(gw, font.cell) or py >= min(gh, font.cell):
                continue
            dx, dy = (x + gx - py, y + gy + px) if vertical else (x + gx + px, y + gy + py)
            if clip[0] <= dx < clip[2] and clip[1] <= dy < clip[3]:
                target[(dx, dy)] = glyph_pixel(font, value, text, edge, bits)


# ---- Drawing onto the screen -------------------------------------------------

def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def channels(pixel, bits):
    return split(pixel, bits)


def mix(v, d, weights):
    n = len(weights)
    w = 1
    for f in weights:
        w *= f
    return (d * 256 ** n + (v - d) * w) // 256 ** n


def blend_pixel(dest, source, alpha, mode, p, bits):
    """One source pixel onto one destination pixel (transparency on, untinted,
    no blend image); None when the pixel is skipped."""
    if alpha == 0:
        return None
    if mode == 1 and p == 255:
        mode = 0
    s, d = channels(source, bits), channels(dest, bits)
    weights = [] if mode == 0 else [p]
    if alpha is not None and alpha != 255:
        weights.append(alpha)
    if not weights:
        return source
    if bits == 16 and weights == [p]:
        return join(tuple(d[k] + trunc_div(p * (s[k] - d[k]), 255) for k in range(3)), bits)
    return join(tuple(mix(s[k], d[k], weights) for k in range(3)), bits)


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def trunc(x):
    return int(x)


class Scene:
    def __init__(self, font, bits, mode):
        self.font, self.bits, self.mode = font, bits, mode
        self.screen = [[background(x, y, bits) for x in range(W)] for y in range(H)]

    def put(self, x, y, pixel, blend_mode=0, p=255):
        colour, alpha = pixel
        new = blend_pixel(self.screen[y][x], colour, alpha, blend_mode, p, self.bits)
        if new is not None:
            self.screen[y][x] = new

    def draw(self):
        if self.mode.startswith("letters"):
            for letter, x, y in LETTERS:
                self.draw_string(letter, x, y)
            return
        self.draw_string(TEXT, 0, 0)

    def draw_string(self, string, x, y):
        font, bits = self.font, self.bits
        vertical = self.mode == "vertical"
        bright = BRIGHT if self.mode == "tinted" else None
        width, height = measure(font, vertical, string)
        antialiased = font.type & 2 != 0
        if self.mode in PLACES or self.mode.startswith("letters"):
            if self.mode in PLACES:
                x, y = PLACES[self.mode]
            blend = (1, 128) if self.mode in ("work", "letters-work") else (0, 255)
            if not antialiased and blend[0] == 0:
                target = {}
                render_string(font, x, y, (0, 0, W, H), bits, target, vertical, bright, string)
                for (px, py), pixel in target.items():
                    self.screen[py][px] = pixel[0]
                return
            # Vertical lines run leftwards from the first: the string is drawn
            # with its first line at the work image's right edge, and the
            # image placed as far left of x.
            shift = width - font.height if vertical else 0
            rect = (0, 0, min(width, W), min(height, H))
            work = {}
            render_string(font, shift, 0, rect, bits, work, vertical, bright, string)
            left = x - shift
            clip = (max(left, 0), max(y, 0), min(left + rect[2], W), min(y + height, H))
            for (px, py), pixel in work.items():
                dx, dy = left + px, y + py
                if clip[0] <= dx < clip[2] and clip[1] <= dy < clip[3]:
                    self.put(dx, dy, pixel, *blend)
            return
        work = {}
        render_string(font, 0, 0, (0, 0, min(width + 4, W), min(height + 4, H)), bits, work)
        if self.mode == "scaled":
            x, y, sx, sy = SCALED
            clip = (x, y, min(x + int(width * sx) + 3, W), min(y + int(height * sy) + 3, H))
            dw, dh = int(W * sx) + 3, int(H * sy) + 3
            hs, vs = (dw << 16) // W, (dh << 16) // H
            for dy in range(clip[1], clip[3]):
                for dx in range(clip[0], clip[2]):
                    u, v = ((dx - x) << 16) // hs, ((dy - y) << 16) // vs
                    if (u, v) in work:
                        self.put(dx, dy, work[(u, v)])
            return
        self.rotate(work, width, height)

    def rotate(self, work, w, h):
        x, y, sx, sy, cx, cy, angle = ROTATED
        dx, dy = (w / 2.0 - cx) * sx, (h / 2.0 - cy) * sy
        c, s = math.cos(angle), math.sin(angle)
        centre_x, centre_y = int(x + c * dx - s * dy), int(y + s * dx + c * dy)
        a32, sx32, sy32 = f32(angle), f32(sx), f32(sy)
        s1, c1 = f32(math.sin(-a32)), f32(math.cos(-a32))
        s2, c2 = f32(math.sin(a32)), f32(math.cos(a32))
        si, ci = trunc(f32(s1 * 262144.0)), trunc(f32(c1 * 262144.0))
        cf, sf = trunc(f32(c2 * 262144.0)), trunc(f32(s2 * 262144.0))
        hw = f32(f32(f32(w) * sx32) * f32(0.5))
        hh = f32(f32(f32(h) * sy32) * f32(0.5))
        fcf, fsf = f32(cf), f32(sf)

        def corner(p1, p2, op):
            a, b = f32(fcf * p1), f32(fsf * p2)
            return trunc(f32(a - b) if op < 0 else f32(a + b))

        a = corner(hw, hh, -1)
        b = trunc(f32(f32(fcf * hh) + f32(fsf * hw)))
        d = trunc(f32(f32(fcf * hw) + f32(fsf * hh)))
        e = trunc(f32(f32(fcf * hh) - f32(fsf * hw)))
        X, Y = centre_x << 18, centre_y << 18
        corners = [(X - a, Y - b), (X + d, Y - e), (X - d, Y + e), (X + a, Y + b)]
        box = [trunc_div(min(p[0] for p in corners), 262144) - 2, trunc_div(min(p[1] for p in corners), 262144) - 2,
               trunc_div(max(p[0] for p in corners), 262144) + 4, trunc_div(max(p[1] for p in corners), 262144) + 4]
        left, top = max(box[0], 0), max(box[1], 0)
        right, bottom = min(box[2], W), min(box[3], H)
        if left >= right or top >= bottom:
            return
        ddx, dy0, dy1 = left - centre_x, top - centre_y, bottom - centre_y
        cu, cv = (w >> 1) << 18, (h >> 1) << 18

        def inverse(dyv):
            u = trunc(f32(f32(float(ddx * ci - dyv * si)) / sx32)) + cu
            v = trunc(f32(f32(float(dyv * ci + ddx * si)) / sy32)) + cv
            return u, v

        u0, v0 = inverse(dy0)
        u1, v1 = inverse(dy1)
        rows = bottom - top
        du_r, dv_r = trunc_div(u1 - u0, rows), trunc_div(v1 - v0, rows)
        du_c, dv_c = trunc(f32(f32(float(cf)) / sx32)), trunc(f32(f32(float(si)) / sy32))
        ulimit, vlimit = w << 18, h << 18
        for k in range(rows):
            u, v = u0 + k * du_r, v0 + k * dv_r
            for col in range(right - left):
                uu, vv = u & 0xFFFFFFFF, v & 0xFFFFFFFF
                if uu < ulimit and vv < vlimit:
                    pixel = work.get((u >> 18, v >> 18))
                    if pixel is not None:
                        self.put(left + col, top + k, pixel)
                u += du_c
                v += dv_c


# ---- Output ------------------------------------------------------------------

def frame_bytes(scene):
    out = bytearray()
    for row in scene.screen:
        for v in row:
            if scene.bits == 32:
                out += bytes((v >> 16 & 255, v >> 8 & 255, v & 255))
            else:
                out += bytes((v & 255, v >> 8))
    return bytes(out)


def digest(data):
    h = 0xCBF29CE484222325
    for byte in data:
        h ^= byte
        h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def rgb_rows(scene):
    rows = []
    for row in scene.screen:
        line = bytearray()
        for v in row:
            if scene.bits == 32:
                line += bytes((v >> 16 & 255, v >> 8 & 255, v & 255))
            else:
                r, g, b = v >> 11 & 31, v >> 5 & 63, v & 31
                line += bytes((r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2))
        rows.append(bytes(line))
    return rows


def write_png(path, rows, width, height):
    raw = b"".join(b"\x00" + row for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def scenes():
    for font_type, source, edge in FONTS:
        font = Font(font_type, source, edge)
        for bits in (16, 32):
            for mode in MODES:
                scene = Scene(font, bits, mode)
                scene.draw()
                yield "type%d-%d-%s" % (font_type, bits, mode), scene


def compare(folder):
    bad = 0
    for name, scene in scenes():
        path = os.path.join(folder, name + ".raw")
        if not os.path.exists(path):
            continue
        with open(path, "rb") as f:
            drawn = f.read()
        want = frame_bytes(scene)
        per = 3 if scene.bits == 32 else 2
        diffs = [i // per for i in range(0, len(want), per) if want[i:i + per] != drawn[i:i + per]]
        if diffs:
            bad += 1
            first = diffs[0]
            print("%s: %d pixels differ, first at (%d, %d): want %s drawn %s" % (
                name, len(diffs), first % W, first // W, want[first * per:first * per + per].hex(),
                drawn[first * per:first * per + per].hex()))
    return 1 if bad else 0


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--compare":
        sys.exit(compare(sys.argv[2]))
    folder = sys.argv[1] if len(sys.argv) > 1 else None
    for name, scene in scenes():
        print("%s %016x" % (name, digest(frame_bytes(scene))))
        if folder:
            os.makedirs(folder, exist_ok=True)
            write_png(os.path.join(folder, name + ".png"), rgb_rows(scene), W, H)


if __name__ == "__main__":
    main()

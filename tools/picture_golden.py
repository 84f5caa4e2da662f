#!/usr/bin/env python3
"""Reference frames of the picture drawing, made from the drawing rules alone.

Builds the 640 x 480 XRGB8888 frame the software renderer must produce for
the scenes of tests/game/picture/PictureGoldenTest.cpp: the screen cleared to
one colour, then pictures placed by their anchor and drawn with the blend
modes, opacity, colour tint and additive colour pass, and shape pictures
(squares and gradients); turned pictures (the rotated blit and the quad of a
scaled turn) and four-corner pictures, through the renderer's fixed-point
walks with its single-precision set-up; the screen tone's darkening and
additive passes, also along a 31-tick change at frame steps 1 and 2; and the
fade and blend-image screen transitions at their start, middle and end.
Prints one FNV-1a 64-bit digest per scene over the frame's red, green and
blue bytes (row by row, left to right, in that order) and, given a folder,
writes each frame there as a PNG to look at.

Standard library only: python3 tools/picture_golden.py [png-folder]
"""
import math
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


# The library's blend modes whose weight includes the blend parameter.
MODES_WITH_PARAMETER = (1, 2, 3, 10, 11)


def effective_mode(mode, p):
    """Alpha at 255 copies; alpha and add at 0 draw nothing (None)."""
    if mode == 1 and p == 255:
        return 0
    if mode in (1, 2) and p == 0:
        return None
    return mode


def blend_pixel(frame, dx, dy, pixel, mode, p, bright, g=None):
    """One source pixel (red, green, blue, alpha) into the frame: keyed alpha,
    the bright colour's tint, the blend parameter, the blend image's weight g."""
    r, gr, b, a = pixel
    if a == 0:
        return
    if not (0 <= dx < WIDTH and 0 <= dy < HEIGHT):
        return
    d = frame[dy][dx]
    s = [tint(v, bright[i]) for i, v in enumerate((r, gr, b))]
    weights = []
    if mode in MODES_WITH_PARAMETER:
        weights.append(p)
    if g is not None:
        weights.append(g)
    if a != 255:
        weights.append(a)
    w = 1
    for weight in weights:
        w *= weight
    k = len(weights)
    if mode in (0, 1):
        if k == 0:
            frame[dy][dx] = s
        else:
            frame[dy][dx] = [d[i] + (((s[i] - d[i]) * w) >> (8 * k)) for i in range(3)]
    elif mode == 2:
        if weights == [p]:
            t = [scale(p, v) for v in s]
        else:
            t = [(v * w) >> (8 * k) for v in s]
        frame[dy][dx] = packed_add(d, t)
    else:
        raise ValueError("blend mode %d has no reference" % mode)


def draw_image(frame, left, top, mode, p, bright):
    """One draw of the test image, unscaled, transparency on."""
    mode = effective_mode(mode, p)
    if mode is None:
        return
    for y in range(IMAGE_H):
        for x in range(IMAGE_W):
            blend_pixel(frame, left + x, top + y, source_pixel(x, y), mode, p, bright)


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


# ---- Single precision, as the renderer's float arithmetic rounds ----

def f32(value):
    """The value rounded to the nearest single-precision float."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def f32_bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def trunc_div(n, d):
    """Integer division truncated toward zero, as C++ divides."""
    q = abs(n) // abs(d)
    return q if (n >= 0) == (d >= 0) else -q


def sin_cos_f(angle):
    """sin and cos in double, each rounded to float."""
    return f32(math.sin(angle)), f32(math.cos(angle))


def sine_table_entry(i):
    i &= 0xFFFF
    if i == 16384:
        return 1.0
    if i == 49152:
        return -1.0
    step = f32(f32(3.14159265358979323846) * 2.0)
    angle = f32(f32(i * step) * f32(1.0 / 65536.0))
    return f32(math.sin(angle))


def sin_cos_from_table(angle):
    """The 65,536-entry sine table, indexed by the angle rounded in float."""
    if angle > 10.0 or angle < -10.0:
        return sin_cos_f(angle)
    scaled = f32(angle * f32(10430.378))
    biased = f32(scaled + 12582912.0)
    index = f32_bits(biased) & 0xFFFF
    return sine_table_entry(index), sine_table_entry(index + 0x4000)


# ---- Textured draws through the renderer's fixed-point walks (14.18) ----

FIXED_SHIFT = 18
FIXED_ONE = 1 << FIXED_SHIFT


def draw_rotated(frame, pixels, w, h, centre_x, centre_y, angle, sx, sy, mode, p, bright):
    """The rotated blit: the box of the turned image walked row by row, each
    destination pixel mapped back to the source at its top-left corner."""
    mode = effective_mode(mode, p)
    if mode is None:
        return
    s1, c1 = sin_cos_f(f32(-angle))
    si, ci = int(f32(s1 * 262144.0)), int(f32(c1 * 262144.0))
    s2, c2 = sin_cos_f(angle)
    cf, sf = int(f32(c2 * 262144.0)), int(f32(s2 * 262144.0))
    hw, hh = f32(f32(w * sx) * 0.5), f32(f32(h * sy) * 0.5)
    a = int(f32(f32(cf * hw) - f32(sf * hh)))
    b = int(f32(f32(cf * hh) + f32(sf * hw)))
    d = int(f32(f32(cf * hw) + f32(sf * hh)))
    e = int(f32(f32(cf * hh) - f32(sf * hw)))
    X, Y = centre_x * FIXED_ONE, centre_y * FIXED_ONE
    xs = [X - a, X + d, X - d, X + a]
    ys = [Y - b, Y - e, Y + e, Y + b]
    box = [trunc_div(min(xs), FIXED_ONE) - 2, trunc_div(min(ys), FIXED_ONE) - 2,
           trunc_div(max(xs), FIXED_ONE) + 4, trunc_div(max(ys), FIXED_ONE) + 4]
    box = [max(0, min(WIDTH, box[0])), max(0, min(HEIGHT, box[1])),
           max(0, min(WIDTH, box[2])), max(0, min(HEIGHT, box[3]))]
    if box[0] >= box[2] or box[1] >= box[3]:
        return
    dx, dy0, dy1 = box[0] - centre_x, box[1] - centre_y, box[3] - centre_y
    cu, cv = (w >> 1) << FIXED_SHIFT, (h >> 1) << FIXED_SHIFT
    u_start = int(f32(f32(dx * ci - dy0 * si) / sx))
    v_start = int(f32(f32(dy0 * ci + dx * si) / sy))
    u_end = int(f32(f32(dx * ci - dy1 * si) / sx))
    v_end = int(f32(f32(dy1 * ci + dx * si) / sy))
    du, dv = int(f32(cf / sx)), int(f32(si / sy))
    rows = box[3] - box[1]
    u_row, v_row = trunc_div(u_end - u_start, rows), trunc_div(v_end - v_start, rows)
    for k in range(rows):
        u = u_start + cu + k * u_row
        v = v_start + cv + k * v_row
        for column in range(box[2] - box[0]):
            if 0 <= u < (w << FIXED_SHIFT) and 0 <= v < (h << FIXED_SHIFT):
                blend_pixel(frame, box[0] + column, box[1] + k, pixels(u >> FIXED_SHIFT, v >> FIXED_SHIFT),
                            mode, p, bright)
            u += du
            v += dv


def pixel_of(fixed):
    return fixed // FIXED_ONE


def triangle_rows(v):
    """The rows of a textured triangle as (row, first, last) spans and its
    texture gradients, vertices on their pixel centres."""
    X = [vx * FIXED_ONE + FIXED_ONE // 2 for vx, _, _, _ in v]
    Y = [vy * FIXED_ONE + FIXED_ONE // 2 for _, vy, _, _ in v]
    xo, yo = [0, 1, 2], [0, 1, 2]
    for i in range(2):
        for j in range(i + 1, 3):
            if X[xo[i]] > X[xo[j]]:
                xo[i], xo[j] = xo[j], xo[i]
            if Y[yo[i]] > Y[yo[j]]:
                yo[i], yo[j] = yo[j], yo[i]
    l, m, r = xo
    dx1, dy1 = v[m][0] - v[l][0], v[m][1] - v[l][1]
    dx2, dy2 = v[r][0] - v[l][0], v[r][1] - v[l][1]
    du1, dv1 = v[m][2] - v[l][2], v[m][3] - v[l][3]
    du2, dv2 = v[r][2] - v[l][2], v[r][3] - v[l][3]
    cross = dx2 * dy1 - dx1 * dy2
    if cross == 0:
        return None
    D = float(cross)
    grad = {
        "dudx": int(float(du2 * dy1 - du1 * dy2) * 262144.0 / D),
        "dudy": int(float(du1 * dx2 - du2 * dx1) * 262144.0 / D),
        "dvdx": int(float(dv2 * dy1 - dv1 * dy2) * 262144.0 / D),
        "dvdy": int(float(dv1 * dx2 - dv2 * dx1) * 262144.0 / D),
        "ax": v[l][0], "ay": v[l][1], "au": v[l][2] * FIXED_ONE, "av": v[l][3] * FIXED_ONE,
    }

    def segment(xs, ys, xe, ye):
        rows = pixel_of(ye - ys)
        if rows <= 0:
            return None
        return (xs, ys, trunc_div(xe - xs, rows), rows)

    T, M, B = yo
    if Y[T] == Y[M]:
        lt = T if X[T] < X[M] else M
        rt = M if lt == T else T
        left, right = [segment(X[lt], Y[lt], X[B], Y[B])], [segment(X[rt], Y[rt], X[B], Y[B])]
    elif Y[M] == Y[B]:
        le = M if X[M] < X[B] else B
        re = B if le == M else M
        left, right = [segment(X[T], Y[T], X[le], Y[le])], [segment(X[T], Y[T], X[re], Y[re])]
    else:
        sM = float(X[M] - X[T]) / (float(Y[M] - Y[T]) / 262144.0)
        sB = float(X[B] - X[T]) / (float(Y[B] - Y[T]) / 262144.0)
        if sB > sM:
            left = [segment(X[T], Y[T], X[M], Y[M]), segment(X[M], Y[M], X[B], Y[B])]
            right = [segment(X[T], Y[T], X[B], Y[B])]
        else:
            right = [segment(X[T], Y[T], X[M], Y[M]), segment(X[M] + 1, Y[M], X[B], Y[B])]
            left = [segment(X[T], Y[T], X[B], Y[B])]
    if any(s is None for s in left + right):
        return None
    spans = []
    lp = rp = 0
    left_rows, right_rows = left[0][3], right[0][3]
    left_x, right_x = left[0][0], right[0][0]
    row = pixel_of(left[0][1])
    while True:
        spans.append((row, pixel_of(left_x), pixel_of(right_x)))
        left_x += left[lp][2]
        right_x += right[rp][2]
        row += 1
        left_rows -= 1
        right_rows -= 1
        if left_rows == 0:
            lp += 1
            if lp == len(left):
                break
            left_x, row, left_rows = left[lp][0], pixel_of(left[lp][1]), left[lp][3]
        if right_rows == 0:
            rp += 1
            if rp == len(right):
                break
            right_x, right_rows = right[rp][0], right[rp][3]
    return spans, grad


def draw_triangle(frame, pixels, w, h, v, mode, p, bright):
    mode = effective_mode(mode, p)
    if mode is None:
        return
    made = triangle_rows(v)
    if made is None:
        return
    spans, t = made
    for row, first, last in spans:
        if row < 0 or row >= HEIGHT:
            continue
        first, last = max(first, 0), min(last, WIDTH - 1)
        u = (first - t["ax"]) * t["dudx"] + (row - t["ay"]) * t["dudy"] + t["au"]
        vv = (first - t["ax"]) * t["dvdx"] + (row - t["ay"]) * t["dvdy"] + t["av"]
        for x in range(first, last + 1):
            if 0 <= u < (w << FIXED_SHIFT) and 0 <= vv < (h << FIXED_SHIFT):
                blend_pixel(frame, x, row, pixels(u >> FIXED_SHIFT, vv >> FIXED_SHIFT), mode, p, bright)
            u += t["dudx"]
            vv += t["dvdx"]


def draw_quad(frame, pixels, w, h, corners, mode, p, bright):
    """A quad given top-left, top-right, bottom-right, bottom-left as floats:
    truncated, drawn as two triangles sharing the diagonal (drawn twice)."""
    (x1, y1), (x2, y2), (x3, y3), (x4, y4) = [(int(x), int(y)) for x, y in corners]
    draw_triangle(frame, pixels, w, h, [(x1, y1, 0, 0), (x2, y2, w, 0), (x4, y4, 0, h)], mode, p, bright)
    draw_triangle(frame, pixels, w, h, [(x2, y2, w, 0), (x4, y4, 0, h), (x3, y3, w, h)], mode, p, bright)


def draw_rotate_about_point_fast(frame, pixels, w, h, x, y, cx, cy, sx, sy, angle, mode, p, bright):
    """The picture's turned draw (newer games): uniform scale 1 turns the
    image about its centre through the rotated blit, other scales go round
    the corners in float as a quad."""
    if angle != 0.0 and (sx != 1.0 or sy != 1.0):
        sine, cosine = sin_cos_from_table(angle)
        left, right = f32(-cx * sx), f32(f32(w - cx) * sx)
        top, bottom = f32(-cy * sy), f32(f32(h - cy) * sy)
        corners = []
        for cxs, cys in ((left, top), (right, top), (right, bottom), (left, bottom)):
            px = f32(f32(f32(cxs * cosine) - f32(cys * sine)) + x)
            py = f32(f32(f32(cxs * sine) + f32(cys * cosine)) + y)
            corners.append((f32(px - 0.5), f32(py - 0.5)))
        draw_quad(frame, pixels, w, h, corners, mode, p, bright)
        return
    if angle != 0.0:
        sine, cosine = sin_cos_from_table(angle)
        dx, dy = f32(f32(w * 0.5) - cx), f32(f32(h * 0.5) - cy)
        centre_x = f32(f32(f32(dx * cosine) - f32(dy * sine)) + x)
        centre_y = f32(f32(f32(dy * cosine) + f32(dx * sine)) + y)
        draw_rotated(frame, pixels, w, h, int(centre_x), int(centre_y), angle, 1.0, 1.0, mode, p, bright)
        return
    raise ValueError("unturned draws have no reference here")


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


def image_pixels(x, y):
    return source_pixel(x, y)


RADIANS_PER_TENTH_PLACING = 3.1415926535 / 1800.0
RADIANS_PER_TENTH_DRAWING = 0.0017453292519444446
ANCHOR_FRACTIONS = {0: (0, 0), 1: (0.5, 0.5), 2: (0, 1), 3: (1, 0), 4: (1, 1), 5: (0.5, 0), 6: (0.5, 1)}


def turned_picture(frame, x, y, anchor, zoom_x, zoom_y, angle, opacity, blend, colour):
    """A picture turned by `angle` tenths of a degree (newer games' draw):
    its anchored centre is where the image's centre lands."""
    fx, fy = ANCHOR_FRACTIONS[anchor]
    point_x = x + (0.5 - fx) * IMAGE_W * zoom_x / 100.0
    point_y = y + (0.5 - fy) * IMAGE_H * zoom_y / 100.0
    sx = zoom_x * 100.0 / 100.0 * 0.01 * 1.0
    sy = zoom_y * 100.0 / 100.0 * 0.01 * 1.0
    ox = oy = 0
    if anchor in (5, 6):
        # These anchors give the top edge and a point half a width right of
        # the centre, which the draw call moves back.
        point_x += IMAGE_W * zoom_x / 200.0
        point_y = y - fy * IMAGE_H * zoom_y / 100.0
        ox, oy = math.trunc(-IMAGE_W * sx * 0.5), math.trunc(IMAGE_H * sy * 0.5)
    radians = f32(angle * RADIANS_PER_TENTH_DRAWING)
    px, py = f32(point_x + ox), f32(point_y + oy)

    def draw(mode, p, bright):
        draw_rotate_about_point_fast(frame, image_pixels, IMAGE_W, IMAGE_H, px, py, f32(IMAGE_W / 2),
                                     f32(IMAGE_H / 2), f32(sx), f32(sy), radians, mode, p, bright)

    draw_picture_passes(frame, draw, opacity, {0: 1, 1: 2}[blend], colour)


def corner_picture(frame, corners, angle, zoom_x, zoom_y, opacity, blend, colour):
    """A four-corner picture, corners top-left, top-right, bottom-left,
    bottom-right: turned about their mean and scaled, drawn as a quad."""
    xs = [math.trunc(c[0]) for c in corners]
    ys = [math.trunc(c[1]) for c in corners]
    cx, cy = trunc_div(sum(xs), 4), trunc_div(sum(ys), 4)
    theta = angle * RADIANS_PER_TENTH_PLACING
    zx, zy = zoom_x / 100.0, zoom_y / 100.0
    placed = []
    for x, y in zip(xs, ys):
        dx, dy = x - cx, y - cy
        placed.append((f32(cx + (math.cos(theta) * dx - math.sin(theta) * dy) * zx),
                       f32(cy + (math.sin(theta) * dx + math.cos(theta) * dy) * zy)))
    around = [placed[0], placed[1], placed[3], placed[2]]

    def draw(mode, p, bright):
        draw_quad(frame, image_pixels, IMAGE_W, IMAGE_H, around, mode, p, bright)

    draw_picture_passes(frame, draw, opacity, {0: 1, 1: 2}[blend], colour)


def scene_turned():
    """Turned pictures (the rotated blit, the quad of a scaled turn, anchor
    5's shifted point) and four-corner pictures, plain and turned, and both
    kinds cut by the screen's edges."""
    frame = new_frame()
    turned_picture(frame, 100, 100, 1, 100, 100, 300, 255, 0, (100, 100, 100))
    turned_picture(frame, 230, 110, 0, 150, 80, -450, 200, 1, (100, 100, 100))
    turned_picture(frame, 330, 90, 5, 100, 100, 1350, 180, 0, (60, 120, 100))
    corner_picture(frame, [(420, 40), (540, 60), (400, 150), (560, 170)], 0, 100, 100, 255, 0, (100, 100, 100))
    corner_picture(frame, [(60, 250), (200, 230), (80, 400), (220, 380)], 200, 120, 90, 160, 0, (150, 100, 50))
    # Cut by the screen's edges: the left one, the right and bottom ones.
    turned_picture(frame, 5, 300, 1, 100, 100, 700, 255, 0, (100, 100, 100))
    corner_picture(frame, [(560, 430), (660, 440), (570, 500), (650, 520)], 0, 100, 100, 255, 0, (100, 100, 100))
    return frame


# ---- The screen tone ----

WHITE = (255, 255, 255)


def map_scene(frame, bright):
    """The stand-in map scene: the test image in a grid, drawn opaque under
    the darkening pass's brightness."""
    for row in range(8):
        for column in range(8):
            draw_image(frame, 8 + column * 80, 6 + row * 60, 1, 255, bright)


def toned_frame(tone):
    """Darkening pass (channels at or below 0 lower the brightness), the map
    scene, then the additive rectangle of the channels above 0."""
    frame = new_frame()
    bright = WHITE
    if not all(c > 0 for c in tone):
        bright = tuple(max(0, min(255, 255 + c)) if c <= 0 else 255 for c in tone)
    map_scene(frame, bright)
    if any(c > 0 for c in tone):
        fill_rect(frame, 0, 0, WIDTH, HEIGHT, [max(0, min(255, c)) for c in tone], 2, 255, WHITE)
    return frame


def tone_after_updates(updates, frame_step, start=(0, 0, 0), target=(-255, -255, -255), frames=31):
    """The current tone after that many per-frame updates of a change."""
    current, left = list(start), frames
    for _ in range(updates):
        if left >= 0:
            current = [t + trunc_div(left * (s - t), frames) for s, t in zip(start, target)]
            left = -1 if left == 0 else max(left - frame_step, 0)
    return tuple(current)


# ---- The screen transition ----

TRANSITION_TICKS = 30
TRANSITION_BORDER_RANGE = 64


def old_screen():
    frame = new_frame()
    map_scene(frame, WHITE)
    return frame


def new_screen():
    frame = [[[90, 20, 120] for _ in range(WIDTH)] for _ in range(HEIGHT)]
    for i in range(5):
        draw_image(frame, 60 + i * 110, 200, 1, 255, WHITE)
    gradient(frame, 40, 300, 600, 340, "925159", True)
    return frame


def blend_image_value(x, y):
    """The transition's blend image: a diagonal sweep from 0 to 255."""
    return (x + y) * 255 // (WIDTH - 1 + HEIGHT - 1)


def blend_ramp(param, border_range):
    r = border_range + 1
    a = param * (65536 // r + 256) // 256
    return [max(0, min(255, i * 256 // r + 256 - a)) for i in range(256)]


def transition_frame(kind, ticks_left):
    """The old screen drawn over the new one: faded by ticks left x 255 /
    ticks, or through the blend image with border 255 minus that share."""
    old, frame = old_screen(), new_screen()
    share = ticks_left * 255 // TRANSITION_TICKS
    if kind == "fade":
        mode = effective_mode(1, share)
        if mode is not None:
            for y in range(HEIGHT):
                for x in range(WIDTH):
                    blend_pixel(frame, x, y, old[y][x] + [255], mode, share, WHITE)
        return frame
    ramp = blend_ramp(255 - share, TRANSITION_BORDER_RANGE)
    for y in range(HEIGHT):
        for x in range(WIDTH):
            blend_pixel(frame, x, y, old[y][x] + [255], 0, 255, WHITE, ramp[blend_image_value(x, y)])
    return frame


SCENES = {"pictures": scene_pictures, "turned": scene_turned}
for tone_name, tone_value in (("tone-red-dark", (-255, 0, 0)), ("tone-light", (100, 100, 100)),
                              ("tone-mixed", (-50, 50, 0))):
    SCENES[tone_name] = (lambda t: lambda: toned_frame(t))(tone_value)
# A 30-frame change to black (31 ticks) at frame steps 1 and 2.
for step, updates in ((1, 16), (1, 31), (1, 32), (2, 9), (2, 17)):
    SCENES["tone-step%d-update%d" % (step, updates)] = (
        lambda s, u: lambda: toned_frame(tone_after_updates(u, s)))(step, updates)
for kind in ("fade", "blend"):
    for moment, left in (("start", TRANSITION_TICKS), ("middle", TRANSITION_TICKS // 2), ("end", 0)):
        SCENES["%s-%s" % (kind, moment)] = (lambda k, n: lambda: transition_frame(k, n))(kind, left)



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

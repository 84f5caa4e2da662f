#!/usr/bin/env python3
"""Slow, independent reference of one map-scene frame: panorama, tile layers
with autotiles in their three passes, character sprites (sheet kinds, eight
directions, shadow, half-tile translucency, alpha) and fog, worked out pixel
by pixel from the drawing rules and the software renderer's blend rule on a
32-bit screen. Only the standard library is used.

    map_golden_reference.py SCENE.txt FRAME_INDEX GOLDEN.png [DRAWN.png]

writes the golden frame as a PNG; with a drawn frame it compares the two
pixel for pixel (colour channels) and exits 1 on the first difference.

The scene file is plain text, one record per line (see the test that writes
it): screen, tile, map, flags, cells, tileset, autotile, setting, shadow,
char, panorama, fog, frame.
"""
import struct
import sys
import zlib

# ---------------------------------------------------------------- PNG io


def read_png(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', path
    at, idat, width, height, ctype = 8, b'', 0, 0, 0
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b'IHDR':
            width, height, depth, ctype = struct.unpack('>IIBB', body[:10])
            assert depth == 8 and ctype in (2, 6), path
        elif kind == b'IDAT':
            idat += body
    raw = zlib.decompress(idat)
    channels = 4 if ctype == 6 else 3
    stride = width * channels
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append(line)
        prev = line
    pixels = []
    for line in rows:
        row = []
        for x in range(width):
            px = line[x * channels:(x + 1) * channels]
            row.append((px[0], px[1], px[2], px[3] if channels == 4 else None))
        pixels.append(row)
    return Image(width, height, pixels, ctype == 6)


def write_png(path, width, height, rgb_rows):
    raw = b''.join(b'\x00' + bytes(v for px in row for v in px) for row in rgb_rows)

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
                  chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


class Image:
    def __init__(self, width, height, pixels, alpha):
        self.width, self.height, self.pixels, self.alpha = width, height, pixels, alpha


# ---------------------------------------------------------------- renderer pixel rule

class Screen:
    """32-bit screen; a draw is a source rectangle put at a place with the
    blend mode and parameter in force (after the renderer's short cut: alpha
    at 255 is no blend)."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.rows = [[(0, 0, 0) for _ in range(width)] for _ in range(height)]
        self.mode, self.param = 0, 255

    def blend(self, mode, param):
        param = max(0, min(255, param))
        self.mode, self.param = (0, 255) if mode == 1 and param == 255 else (mode, param)

    def put(self, image, sx, sy, w, h, dx, dy, keyed):
        for y in range(h):
            ty = dy + y
            if ty < 0 or ty >= self.height or sy + y < 0 or sy + y >= image.height:
                continue
            for x in range(w):
                tx = dx + x
                if tx < 0 or tx >= self.width or sx + x < 0 or sx + x >= image.width:
                    continue
                r, g, b, a = image.pixels[sy + y][sx + x]
                d = self.rows[ty][tx]
                factors = []
                if self.mode == 1:
                    factors.append(self.param)
                if image.alpha:
                    if keyed:
                        if a == 0:
                            continue
                        if a != 255:
                            factors.append(a)
                    else:
                        factors.append(a)
                if self.mode not in (0, 1):
                    raise ValueError('blend mode %d is not part of this reference' % self.mode)
                if not factors:
                    self.rows[ty][tx] = (r, g, b)
                    continue
                n, weight = len(factors), 1
                for f in factors:
                    weight *= f
                scale = 256 ** n
                self.rows[ty][tx] = tuple((dc * scale + (sc - dc) * weight) // scale
                                          for sc, dc in zip((r, g, b), d))


# ---------------------------------------------------------------- scene

def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def trunc_mod(a, b):
    return a - b * trunc_div(a, b)


def ceil_quarter(v):
    return (v + 3) // 4 if v >= 0 else trunc_div(v, 4)


class Scene:
    def __init__(self, path):
        self.chars, self.frames, self.autotiles, self.shadows, self.settings = [], [], {}, {}, {}
        self.cells = {}
        folder = path.rsplit('/', 1)[0] + '/'
        self.folder = folder
        for line in open(path):
            f = line.split()
            if not f:
                continue
            k = f[0]
            if k == 'screen':
                self.sw, self.sh = int(f[1]), int(f[2])
            elif k == 'tile':
                self.t = int(f[1])
            elif k == 'map':
                self.mw, self.mh, self.loopx, self.loopy = map(int, f[1:5])
            elif k == 'flags':
                self.flags = [int(v) for v in f[1:]]
            elif k == 'cells':
                layer = int(f[1])
                values = [int(v) for v in f[2:]]
                for y in range(self.mh):
                    for x in range(self.mw):
                        self.cells[(layer, x, y)] = values[y * self.mw + x]
            elif k == 'tileset':
                self.tileset = self.load(f[1])
            elif k == 'autotile':
                self.autotiles[int(f[1])] = self.load(f[2])
            elif k == 'setting':
                self.settings[f[1]] = int(f[2])
            elif k == 'shadow':
                self.shadows[int(f[1])] = f[2]
            elif k == 'char':
                keys = ['id', 'file', 'eight', 'dir', 'pattern', 'walking', 'opacity', 'blend', 'cx', 'cy',
                        'height', 'shadow', 'tile']
                c = dict(zip(keys, f[1:]))
                for key in keys:
                    if key != 'file':
                        c[key] = int(c[key])
                self.chars.append(c)
            elif k == 'panorama':
                self.pano = {'file': f[1], 'sx': int(f[2]), 'sy': int(f[3]), 'div': int(f[4])}
            elif k == 'fog':
                self.fog = {'file': f[1], 'sx': int(f[2]), 'sy': int(f[3]), 'div': int(f[4]), 'blend': int(f[5]),
                            'opacity': int(f[6])}
            elif k == 'frame':
                self.frames.append({'scrollx': int(f[1]), 'scrolly': int(f[2]), 'counter': int(f[3]),
                                    'updates': int(f[4])})

    def load(self, name):
        return read_png(self.folder + name)

    def cell(self, layer, x, y):
        return self.cells[(layer, x % self.mw, y % self.mh)]


# ---------------------------------------------------------------- panorama and fog

class Layer:
    """Scroll state in 1/8 pixel, as the rules state it (accumulated values
    adjusted by the wrap, remainders with the sign of the dividend)."""

    def __init__(self, settings, image, fog):
        self.settings, self.image, self.fog = settings, image, fog
        self.ax = self.ay = self.ox = self.oy = 0

    def update(self, scrollx, scrolly, step):
        W, H = self.image.width * 8, self.image.height * 8
        sx, sy = self.settings['sx'], self.settings['sy']
        if self.fog:
            sx, sy = trunc_div(sx, step), trunc_div(sy, step)
        else:
            sx, sy = sx * step, sy * step
        self.ax += W + sx
        self.ay += H + sy
        div = self.settings['div']
        fx = trunc_div(-2 * scrollx, div) if div else 0
        fy = trunc_div(-2 * scrolly, div) if div else 0
        tx = self.ax + fx + 0 + W
        ty = fy + H + self.ay + 0
        if tx > W:
            self.ax = self.ax - tx + trunc_mod(tx, W)
        if ty > H:
            self.ay = self.ay - ty + trunc_mod(ty, H)
        self.ox, self.oy = trunc_mod(tx, W), trunc_mod(ty, H)
        assert self.ox >= 0 and self.oy >= 0

    def draw(self, screen, keyed):
        W, H = self.image.width, self.image.height
        ox, oy = self.ox // 8, self.oy // 8
        screen.put(self.image, 0, 0, W - ox, H - oy, ox, oy, keyed)
        screen.put(self.image, W - ox, H - oy, ox, oy, 0, 0, keyed)
        screen.put(self.image, W - ox, 0, ox, H - oy, 0, oy, keyed)
        screen.put(self.image, 0, H - oy, W - ox, oy, ox, 0, keyed)


# ---------------------------------------------------------------- tiles

def visible_end(screen, t):
    end = screen // t + (1 if screen % t else 0) + 1
    if screen - end * t + 32 > 0:
        end += 1
    return end


class Tiles:
    def __init__(self, scene, counter):
        self.s = scene
        self.step = counter // 20
        t = scene.t
        self.passes = []
        for flag in scene.flags:
            self.passes.append(2 if flag & 0x10 else (flag & 0x100) >> 8)
        self.rows = visible_end(scene.sh, t)
        self.cols = visible_end(scene.sw, t)
        self.progress = {}

    def level(self, index):
        return self.passes[index] if 0 <= index < len(self.passes) else 0

    def draw_autotile(self, screen, n, digits, x, y):
        image = self.s.autotiles[n]
        t, half = self.s.t, self.s.t // 2
        F = image.width // t
        f = self.step % F
        for q in range(4):
            d = digits[q]
            # The quarter's corner of tile row d in animation column f.
            sx = f * t + (q % 2) * half
            sy = d * t + (q // 2) * half
            screen.put(image, sx, sy, half, half, x + (q % 2) * half, y + (q // 2) * half, True)

    def draw_cell(self, screen, pas, scroll, col, row):
        s, t = self.s, self.s.t
        sx, sy = scroll
        key = (col, row)
        start = self.progress.get(key, -1) + 1
        x = col * t - trunc_mod(sx, t)
        y = row * t - trunc_mod(sy, t)
        for layer in range(start, 3):
            mc = trunc_div(sx, t) + col
            mr = trunc_div(sy, t) + row
            if not s.loopx and (mc < 0 or mc >= s.mw):
                continue
            v = s.cell(layer, mc, mr)
            if v < 100000:
                if v + 1 >= 1 + (s.tileset.width // t) * (s.tileset.height // t):
                    continue
                if pas < self.level(32 + v):
                    return
                self.progress[key] = layer
                screen.put(s.tileset, (v % 8) * t, (v // 8) * t, t, t, x, y, True)
                continue
            n = v // 100000
            if pas < self.level(n - 1):
                return
            if v >= 3300001 or n == 1 or n not in s.autotiles:
                continue
            self.progress[key] = layer
            rest = v % 10000
            self.draw_autotile(screen, n, [rest // 1000 % 10, rest // 100 % 10, rest // 10 % 10, rest % 10], x, y)

    def row_inside(self, scroll, row):
        mr = trunc_div(scroll[1], self.s.t) + row
        return self.s.loopy or 0 <= mr < self.s.mh

    def draw_pass(self, screen, pas, scroll, screen_row=None):
        rows = range(-1, self.rows) if screen_row is None else [screen_row]
        for row in rows:
            if not self.row_inside(scroll, row):
                continue
            for col in range(-1, self.cols):
                if self.progress.get((col, row), -1) >= 2:
                    continue
                self.draw_cell(screen, pas, scroll, col, row)


# ---------------------------------------------------------------- characters

def sheet_kind(name):
    kind = 0
    if 'T.png' in name:
        kind = 1
    if 'TX.png' in name:
        kind = 2
    if '$.png' in name:
        kind = -1
    return kind


def choose_cell(c, kind, columns, frames):
    d, a, walking = c['dir'], c['pattern'], c['walking'] != 0
    if not (c['eight'] and d % 2 == 1):
        r = (d - 2) // 2
        standing = frames if c['eight'] else columns // 2
        if kind == 1:
            return r * columns + (a + 2 if walking else 1)
        if kind == 2:
            return r * columns + (standing if walking else 0) + a + 1
        return r * columns + a + 1
    r = (d + (-1 if d < 5 else -3)) // 2
    half = columns // 2
    if kind == 1:
        return half + r * columns + (a + 2 if walking else 1)
    if kind == 2:
        return half + r * columns + (columns // 4 if walking else 0) + a + 1
    return half + r * columns + a + 1


class Character:
    def __init__(self, scene, c):
        s, t = scene, scene.t
        self.s, self.c = scene, c
        frames = s.settings['frames']
        self.tile = c['tile']
        if self.tile >= 0:
            self.image, self.columns = s.tileset, 8
            self.cw = self.ch = t
            self.pattern = self.tile + 1
            self.kind = 0
        else:
            self.kind = sheet_kind(c['file'])
            self.image = s.load(c['file'])
            cols = {1: 2 * frames + 2, 2: 4 * frames}.get(self.kind, 2 * frames)
            if not c['eight']:
                cols //= 2
            if self.kind == -1:
                cols = 1
            self.columns = cols
            self.cw = self.image.width // cols
            self.ch = self.image.height // (1 if self.kind == -1 else 4)
            self.pattern = 1 if self.kind == -1 else choose_cell(c, self.kind, cols, frames)
        self.shadow = None
        if self.tile < 0 and c['shadow'] != 255 and s.settings['shadows'] == 1 and c['shadow'] in s.shadows:
            self.shadow = s.load(s.shadows[c['shadow']])
            self.shadow_cols = 2 * frames // (1 if c['eight'] else 2)
            self.shadow_pattern = choose_cell(c, 0, self.shadow_cols, frames)

    def positions(self, scrollx, scrolly):
        s, t, c = self.s, self.s.t, self.c
        finex, finey = c['cx'] * t * 2, c['cy'] * t * 2
        span_x, span_y = s.mw * t, s.mh * t
        x = ceil_quarter(finex - scrollx) + t // 2
        if s.loopx:
            if x < 0:
                x += ((-x + span_x - 1) // span_x) * span_x
            margin = (span_x - s.sw) // 2
            if x > s.sw + max(margin, 0):
                x -= span_x
        y = ceil_quarter(finey - scrolly) - c['height'] + t
        z = ceil_quarter(finey - scrolly) + t
        if s.loopy:
            if y < 0:
                y += ((-y + span_y - 1) // span_y) * span_y
            if y > span_y:
                y -= span_y
            if y <= 0:
                y += span_y
            if z < 0:
                z += ((-z + span_y - 1) // span_y) * span_y
            if z > span_y - trunc_div(scrolly, 4):
                z -= span_y
            if z <= 0:
                z += span_y
            if z > span_y:
                z -= span_y
        return x, y, z

    def in_bush(self):
        s, c = self.s, self.c
        for layer in (2, 1, 0):
            both = True
            for hx in (c['cx'], c['cx'] + 1):
                v = s.cell(layer, (hx % (2 * s.mw)) // 2, ((c['cy'] + 1) % (2 * s.mh)) // 2)
                index = v + 32 if v < 100000 else v // 100000 - 1
                index = max(0, min(index, len(s.flags) - 1))
                both = both and (s.flags[index] & 0x40) != 0
            if both:
                return c['height'] < 1
        return False

    def draw(self, screen, scrollx, scrolly):
        s, t, c = self.s, self.s.t, self.c
        x, y, z = self.positions(scrollx, scrolly)
        opacity = c['opacity']
        if opacity == 0:
            return
        translucent = self.in_bush()
        shown = opacity // 3 if translucent else opacity
        if opacity == 255 and not translucent:
            screen.blend(0, 255)
        else:
            screen.blend(1, shown)
        if (x + self.cw < -t or x - self.cw > s.sw + t or z < -4 * t or y - self.ch > s.sh + t):
            return
        if self.shadow is not None:
            sw_half = self.shadow.width // self.shadow_cols // 2
            sh = self.shadow.height // 4
            col = (self.shadow_pattern - 1) % self.shadow_cols
            row = (self.shadow_pattern - 1) // self.shadow_cols
            cell_w = self.shadow.width // self.shadow_cols
            assert cell_w == 2 * sw_half, 'the reference draws shadows one to one'
            screen.put(self.shadow, col * cell_w, row * sh, cell_w, sh, x - sw_half, z - sh, True)
        col = (self.pattern - 1) % self.columns
        row = (self.pattern - 1) // self.columns
        hw, h = self.cw // 2, self.ch
        if not translucent:
            screen.put(self.image, col * self.cw, row * self.ch, self.cw, self.ch, x - hw, y - h, True)
            return
        half = t // 2
        screen.put(self.image, col * self.cw, (row + 1) * self.ch - half, self.cw, half, x - hw, y - h + self.ch - half,
                   True)
        screen.blend(c['blend'] + 1, opacity)
        screen.put(self.image, col * self.cw, row * self.ch, self.cw, self.ch - half, x - hw, y - h, True)


# ---------------------------------------------------------------- the frame

def render(scene, index):
    screen = Screen(scene.sw, scene.sh)
    pano = Layer(scene.pano, scene.load(scene.pano['file']), False)
    fog = Layer(scene.fog, scene.load(scene.fog['file']), True)
    step = scene.settings['framestep']
    for frame in scene.frames[:index + 1]:
        for _ in range(frame['updates']):
            pano.update(frame['scrollx'], frame['scrolly'], step)
            fog.update(frame['scrollx'], frame['scrolly'], step)
    frame = scene.frames[index]
    t = scene.t
    pixel_height = t * scene.mh
    scroll = (trunc_div(frame['scrollx'], 4), trunc_div(frame['scrolly'], 4) % pixel_height)
    screen.blend(0, 255)
    pano.draw(screen, False)
    tiles = Tiles(scene, frame['counter'])
    screen.blend(0, 255)
    tiles.draw_pass(screen, 0, scroll)
    chars = [Character(scene, c) for c in scene.chars]
    # Row by row: the characters whose ground row ends in the row, then the
    # row's middle layers.
    for row in range(-1, tiles.rows):
        for ch in chars:
            _, _, z = ch.positions(frame['scrollx'], frame['scrolly'])
            if (z - 1) // t == row:
                ch.draw(screen, frame['scrollx'], frame['scrolly'])
        screen.blend(0, 255)
        tiles.draw_pass(screen, 1, scroll, row)
    screen.blend(0, 255)
    tiles.draw_pass(screen, 2, scroll)
    screen.blend(1, scene.fog['opacity'])
    fog.draw(screen, True)
    return screen


def main():
    scene = Scene(sys.argv[1])
    index = int(sys.argv[2])
    screen = render(scene, index)
    write_png(sys.argv[3], screen.width, screen.height, screen.rows)
    if len(sys.argv) < 5:
        return 0
    drawn = read_png(sys.argv[4])
    differences = 0
    for y in range(screen.height):
        for x in range(screen.width):
            got = drawn.pixels[y][x][:3]
            want = screen.rows[y][x]
            if got != want:
                if differences < 10:
                    print('pixel (%d, %d): drawn %s, reference %s' % (x, y, got, want))
                differences += 1
    print('%d pixels differ' % differences)
    return 1 if differences else 0


if __name__ == '__main__':
    sys.exit(main())

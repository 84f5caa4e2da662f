#!/usr/bin/env python3
"""Writes a small TrueType font for the tests: a family of its own name,
that no system has installed, with a square glyph for "A" and a space.

    make_test_font.py OUTPUT.ttf FAMILY

Every table the system font loaders ask for is written (OS/2, cmap, glyf,
head, hhea, hmtx, loca, maxp, name, post); the dates are zero, so every
build writes the same bytes.
"""
import struct
import sys

UNITS_PER_EM = 1000
ASCENT, DESCENT = 800, 200
ADVANCE = 600


def simple_glyph(points):
    """One closed contour of on-curve points, coordinates as 16-bit deltas."""
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    out = struct.pack(">hhhhh", 1, min(xs), min(ys), max(xs), max(ys))
    out += struct.pack(">HH", len(points) - 1, 0)  # end point, no instructions
    out += bytes([0x01] * len(points))  # on curve, 16-bit x and y deltas
    prev = 0
    for x in xs:
        out += struct.pack(">h", x - prev)
        prev = x
    prev = 0
    for y in ys:
        out += struct.pack(">h", y - prev)
        prev = y
    return out + b"\0" * (len(out) % 2)


def box(left, bottom, right, top):
    return simple_glyph([(left, bottom), (left, top), (right, top), (right, bottom)])


def cmap_table(mapping):
    """Format 4, one segment per character, over platform 3 encoding 1."""
    codes = sorted(mapping) + [0xFFFF]
    deltas = [(mapping[c] - c) % 65536 for c in codes[:-1]] + [1]
    seg = len(codes)
    search = 2 * (1 << (seg.bit_length() - 1))
    selector = (search // 2).bit_length() - 1
    body = struct.pack(">HHH", seg * 2, search, selector) + struct.pack(">H", seg * 2 - search)
    body += struct.pack(">%dH" % seg, *codes) + b"\0\0" + struct.pack(">%dH" % seg, *codes)
    body += struct.pack(">%dH" % seg, *deltas) + struct.pack(">%dH" % seg, *([0] * seg))
    sub = struct.pack(">HHH", 4, 6 + len(body), 0) + body
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub


def name_table(family):
    names = {1: family, 2: "Regular", 3: family + " Regular", 4: family, 6: family.replace(" ", "")}
    records, strings = b"", b""
    for name_id in sorted(names):
        text = names[name_id].encode("utf-16-be")
        records += struct.pack(">HHHHHH", 3, 1, 0x409, name_id, len(text), len(strings))
        strings += text
    return struct.pack(">HHH", 0, len(names), 6 + len(records)) + records + strings


def os2_table(first, last):
    return struct.pack(
        ">HhHHH" "hhhhhhhhhh" "h" "10s" "IIII" "4s" "HHH" "hhhHH" "II" "hhHHH",
        3, ADVANCE, 400, 5, 0,
        650, 700, 0, 140, 650, 700, 0, 480, 50, 250,
        0, bytes(10),
        1, 0, 0, 0, b"TVX ",
        0x40, first, last,
        ASCENT, -DESCENT, 0, ASCENT, DESCENT,
        1, 0,
        500, 700, 0, 0x20, 1)


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def build(family):
    glyphs = [box(50, 0, 550, 700), box(100, 0, 500, 400), b""]  # .notdef, A, space
    loca, offset = [], 0
    for g in glyphs:
        loca.append(offset // 2)
        offset += len(g)
    loca.append(offset // 2)
    count = len(glyphs)
    tables = {
        b"OS/2": os2_table(0x20, 0x41),
        b"cmap": cmap_table({0x41: 1, 0x20: 2}),
        b"glyf": b"".join(glyphs),
        b"head": struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, UNITS_PER_EM,
                             0, 0, 50, 0, 550, 700, 0, 8, 2, 0, 0),
        b"hhea": struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, ASCENT, -DESCENT, 0, ADVANCE, 50, 50, 550, 1, 0, 0,
                             0, 0, 0, 0, 0, count),
        b"hmtx": b"".join(struct.pack(">Hh", ADVANCE, 50) for _ in glyphs),
        b"loca": struct.pack(">%dH" % len(loca), *loca),
        b"maxp": struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, count, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0),
        b"name": name_table(family),
        b"post": struct.pack(">IihhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0),
    }
    tags = sorted(tables)
    search = 16 * (1 << (len(tags).bit_length() - 1))
    header = struct.pack(">IHHHH", 0x00010000, len(tags), search, (search // 16).bit_length() - 1,
                         len(tags) * 16 - search)
    offset = len(header) + 16 * len(tags)
    directory, body = b"", b""
    for tag in tags:
        data = tables[tag]
        directory += struct.pack(">4sIII", tag, checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    font = bytearray(header + directory + body)
    head_at = offset + sum(len(tables[t]) + (-len(tables[t]) % 4) for t in tags[:tags.index(b"head")])
    struct.pack_into(">I", font, head_at + 8, (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF)
    return bytes(font)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_test_font.py OUTPUT.ttf FAMILY")
    with open(sys.argv[1], "wb") as out:
        out.write(build(sys.argv[2]))


if __name__ == "__main__":
    main()

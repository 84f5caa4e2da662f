#!/usr/bin/env python3
"""Packs the built-in fallback font into the library's forms.

Reads fallback.txt (the fallback font's data image in the text form of
TvFontImageTool) and sheet.txt (128 glyphs of 8 x 16 pixels for the codes
0-127) from the folder given and writes a C++ fragment with
  FontBuiltInImage: the data image's bytes ("FNTF", header block LZ-packed),
  FontBuiltInSheet: the sheet as a 1-bit BMP, LZ-packed, as length-prefixed
                    Base64 text (the library's text-to-binary form).
Standard library only; a bad line fails the build with its number.
"""
import base64
import struct
import sys


def fail(path, number, why):
    sys.exit(f"{path}:{number}: {why}")


def parse(path):
    """The keys and the glyphs (code -> rows of '.'/'#') of a text form."""
    keys, glyphs = {}, {}
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    i = 0
    while i < len(lines):
        words = lines[i].split()
        i += 1
        if not words or words[0].startswith("#"):
            continue
        if words[0] != "glyph":
            keys[words[0]] = " ".join(words[1:])
            continue
        if len(words) != 7:
            fail(path, i, "glyph needs code, offsets, advance, width, height")
        code = int(words[1][2:], 16) if words[1].upper().startswith("U+") else int(words[1], 0)
        width, height = int(words[5]), int(words[6])
        rows = lines[i:i + height]
        if len(rows) != height or any(len(r) != width or set(r) - set(".#") for r in rows):
            fail(path, i, "glyph rows must be '.' and '#' of the glyph's width")
        glyphs[code] = rows
        i += height
    return keys, glyphs


def lz_pack(data):
    """The library's LZ form with literals only: the escape byte is the least
    used one and is doubled where it occurs."""
    counts = [0] * 256
    for b in data:
        counts[b] += 1
    escape = counts.index(min(counts))
    body = bytearray()
    for b in data:
        body.append(b)
        if b == escape:
            body.append(b)
    return struct.pack("<II", len(data), 9 + len(body)) + bytes([escape]) + bytes(body)


def to_text(data):
    """Base64 with the library's 6-character length header."""
    n = len(data)
    header = base64.b64encode(bytes([n & 0xFF, n >> 8 & 0xFF, n >> 16 & 0xFF])).decode()
    top = n >> 24 & 0xFF
    alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
    header += alphabet[top >> 2] + alphabet[(top & 3) << 4]
    return header + base64.b64encode(data).decode().rstrip("=")


def data_image(keys):
    def num(key, default):
        return int(keys.get(key, default), 0)
    name = keys.get("name", "").encode("utf-16-le")[:254]
    block = name + bytes(256 - len(name))
    block += struct.pack("<HHHHBBHHHhHI40x", num("thickness", 6), num("size", 16), num("height", 16),
                         num("topadjust", 0), num("italic", 0), 0, num("cell", 8), num("charset", 0),
                         num("codepage", 65535), num("ascent", 12), 0, 0)
    block += bytes([num("format", 0)]) + bytes(67)
    packed = lz_pack(block)
    return b"FNTF" + struct.pack("<HHIIII", num("version", 1), 0, 24 + len(packed), 0, 0, 0) + packed


def sheet_bmp(glyphs):
    """128 x 128, 1 bit a pixel, bottom-up rows; entry 0 the transparent
    magenta, entry 1 white."""
    width = height = 128
    pitch = 16
    pixels = bytearray(pitch * height)
    for code in range(128):
        rows = glyphs.get(code, ["." * 8] * 16)
        cx, cy = code % 16 * 8, code // 16 * 16
        for y, row in enumerate(rows):
            for x, c in enumerate(row):
                if c == "#":
                    line = height - 1 - (cy + y)
                    pixels[line * pitch + (cx + x) // 8] |= 0x80 >> ((cx + x) % 8)
    palette = bytes([255, 0, 255, 0, 255, 255, 255, 0])
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 1, 0, len(pixels), 2835, 2835, 2, 2)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + palette + bytes(pixels)


def main():
    folder, output = sys.argv[1], sys.argv[2]
    keys, _ = parse(f"{folder}/fallback.txt")
    _, glyphs = parse(f"{folder}/sheet.txt")
    if sorted(glyphs) != list(range(128)) or any(len(r) != 16 for r in glyphs.values()):
        sys.exit(f"{folder}/sheet.txt: the sheet needs the 128 codes 0-127 of 8 x 16 pixels")
    image = data_image(keys)
    sheet = to_text(lz_pack(sheet_bmp(glyphs)))
    with open(output, "w", encoding="ascii") as f:
        f.write("// Generated from tools/fontimage/builtin by pack_builtin.py; do not edit.\n")
        f.write("const uint8_t FontBuiltInImage[] = {\n")
        for i in range(0, len(image), 16):
            f.write("    " + ", ".join(str(b) for b in image[i:i + 16]) + ",\n")
        f.write("};\n")
        f.write("const char FontBuiltInSheet[] =\n")
        for i in range(0, len(sheet), 96):
            f.write(f'    "{sheet[i:i + 96]}"\n')
        f.write(";\n")


if __name__ == "__main__":
    main()

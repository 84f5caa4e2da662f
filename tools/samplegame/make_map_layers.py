#!/usr/bin/env python3
"""Prints the "layer" block of a sample map's text form from a small picture
of the map drawn in characters, so the layers in Map001.txt and Map002.txt
can be drawn again by hand and re-made:

    python3 make_map_layers.py 1   # the layers of map 1
    python3 make_map_layers.py 2   # the layers of map 2

Characters: '.' grass, '=' path, 'T' tree, '*' flowers, 'o' rock,
'~' water (the autotile, on layer 1 over grass), ' ' nothing (the panorama
shows through).
"""
import sys

EMPTY = 100000          # the empty autotile: nothing drawn
WATER = 2               # autotile number of the water
BASE = {'.': 0, '=': 1, 'T': 2, '*': 3, 'o': 4}

MAP1 = [
    "TTTTTTTTTTTTTTTTTTTT",
    "T..*.......*.......T",
    "T...........~~~~...T",
    "T....*......~~~~~..T",
    "T...........~~~~...T",
    "T..................T",
    "T.....*............T",
    "T==================T",
    "T.............=....T",
    "T.............=....T",
    "TTTTTTT.......=....T",
    "T.....T.......=....T",
    "T..o..T.....*.=....T",
    "T.....T.......=....T",
    "TTTTTTTTTTTTTTTTTTTT",
]


def map2():
    rows = []
    for y in range(30):
        row = ""
        for x in range(40):
            if x == 0 or y == 0 or x == 39 or y == 29:
                c = 'T'
            elif 26 <= x <= 33 and 5 <= y <= 10:
                c = ' '
            elif 8 <= x <= 13 and 17 <= y <= 21:
                c = '~'
            elif y == 3 or x == 3 or y == 25 or x == 24:
                c = '='
            elif (x * 7 + y * 13) % 23 == 0:
                c = 'T'
            elif (x * 5 + y * 3) % 17 == 0:
                c = '*'
            elif (x + y * 11) % 29 == 0:
                c = 'o'
            else:
                c = '.'
            row += c
        rows.append(row)
    return rows


def water_shape(rows, x, y, dx, dy):
    """The tile row of the water autotile one corner of cell (x, y) takes:
    0 inside, 1 side edge, 2 top or bottom edge, 3 outer corner, 4 inner
    corner."""
    def wet(cx, cy):
        return 0 <= cy < len(rows) and 0 <= cx < len(rows[0]) and rows[cy][cx] == '~'
    side, vertical, diagonal = wet(x + dx, y), wet(x, y + dy), wet(x + dx, y + dy)
    if not side and not vertical:
        return 3
    if not side:
        return 1
    if not vertical:
        return 2
    return 0 if diagonal else 4


def cell_layers(rows, x, y):
    c = rows[y][x]
    if c == ' ':
        return EMPTY, EMPTY
    if c == '~':
        digits = [water_shape(rows, x, y, dx, dy) for dy, dx in ((-1, -1), (-1, 1), (1, -1), (1, 1))]
        return BASE['.'], WATER * 100000 + int("".join(str(d) for d in digits))
    return BASE[c], EMPTY


def main():
    rows = MAP1 if sys.argv[1:] == ["1"] else map2()
    width, height = len(rows[0]), len(rows)
    layers = [[], [], []]
    for x in range(width):
        cells = [cell_layers(rows, x, y) for y in range(height)]
        layers[0].append([c[0] for c in cells])
        layers[1].append([c[1] for c in cells])
        layers[2].append([EMPTY] * height)
    print("layer 3")
    for layer in layers:
        print("  columns %d" % width)
        for column in layer:
            print("    cells " + " ".join(str(v) for v in column))


main()

#!/usr/bin/env python3
"""Draws the program's own pictures and writes them into resources/:

  logo_org.gif, fold_org.gif, file_org.gif   copied beside every saved page
  icon/tarnwick.svg, icon/tarnwick-32.png    the program icon

Python 3 standard library only; the GIF writer (GIF89a, LZW) and the PNG writer are
below. Run it again after changing a drawing: python3 resources/tools/make_pictures.py
"""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.dirname(HERE)

BLUE = (0x2F, 0x6F, 0xB3)
FOLD = (0xC6, 0xD6, 0xEA)
YELLOW = (0xF0, 0xB4, 0x29)
WHITE = (0xFF, 0xFF, 0xFF)


# --- GIF89a ---------------------------------------------------------------------------

def lzw_encode(indices, min_code_size):
    """The LZW code stream of a GIF image, packed least significant bit first."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bits = 0
    bit_count = 0

    def emit(code, size):
        nonlocal bits, bit_count
        bits |= code << bit_count
        bit_count += size
        while bit_count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            bit_count -= 8

    def fresh():
        return {}, end + 1, min_code_size + 1

    table, next_code, size = fresh()
    emit(clear, size)
    prefix = None
    for value in indices:
        if prefix is None:
            prefix = value
            continue
        key = (prefix, value)
        if key in table:
            prefix = table[key]
            continue
        emit(prefix, size)
        if next_code < 4096:
            table[key] = next_code
            next_code += 1
            # The decoder widens its codes one entry later than the encoder adds them.
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear, size)
            table, next_code, size = fresh()
        prefix = value
    if prefix is not None:
        emit(prefix, size)
    emit(end, size)
    if bit_count:
        out.append(bits & 0xFF)
    return bytes(out)


def write_gif(path, width, rows, transparent=None):
    """rows: list of rows of (r, g, b) or None (transparent)."""
    height = len(rows)
    colours = []
    index_of = {}
    if transparent is not None or any(p is None for row in rows for p in row):
        colours.append(WHITE)  # index 0: the transparent colour, white under it
        index_of[None] = 0
    for row in rows:
        for pixel in row:
            if pixel not in index_of:
                index_of[pixel] = len(colours)
                colours.append(pixel)
    if len(colours) > 256:
        raise ValueError(f"{path}: {len(colours)} colours, a GIF holds 256")
    depth = 1
    while (1 << depth) < len(colours):
        depth += 1
    palette = colours + [(0, 0, 0)] * ((1 << depth) - len(colours))
    indices = [index_of[p] for row in rows for p in row]

    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", width, height, 0x80 | 0x70 | (depth - 1), 0, 0)
    for r, g, b in palette:
        data += bytes((r, g, b))
    if None in index_of:
        data += bytes((0x21, 0xF9, 4, 0x01, 0, 0, index_of[None], 0))
    data += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    min_code_size = max(2, depth)
    data.append(min_code_size)
    stream = lzw_encode(indices, min_code_size)
    for start in range(0, len(stream), 255):
        block = stream[start:start + 255]
        data.append(len(block))
        data += block
    data += b"\x00\x3B"
    with open(path, "wb") as out:
        out.write(data)


# --- PNG (the icon) -------------------------------------------------------------------

def write_png(path, rows):
    """rows: list of rows of (r, g, b, a)."""
    height = len(rows)
    width = len(rows[0])
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for pixel in row:
            raw += bytes(pixel)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        out.write(chunk(b"IEND", b""))


# --- Shapes, drawn with 4 x 4 samples per pixel ----------------------------------------

def inside_polygon(points, x, y):
    hit = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def inside_rounded(box, radius, x, y):
    left, top, right, bottom = box
    if not (left <= x < right and top <= y < bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


# The program icon on a 32 x 32 grid: a blue tile holding a page with a folded corner
# and three listed entries, a bullet and a line each.
ICON_ROWS = (12, 17, 22)


def icon_shapes():
    shapes = [("rounded", (1, 1, 31, 31), 6, BLUE),
              ("polygon", [(8, 5), (19, 5), (24, 10), (24, 27), (8, 27)], WHITE),
              ("polygon", [(19, 5), (19, 10), (24, 10)], FOLD)]
    for top in ICON_ROWS:
        shapes.append(("rect", (11, top, 14, top + 3), YELLOW))
        shapes.append(("rect", (15, top + 1, 22, top + 2), BLUE))
    return shapes


def shape_colour(shapes, x, y):
    colour = None
    for shape in shapes:
        kind = shape[0]
        if kind == "rounded" and inside_rounded(shape[1], shape[2], x, y):
            colour = shape[3]
        elif kind == "polygon" and inside_polygon(shape[1], x, y):
            colour = shape[2]
        elif kind == "rect":
            left, top, right, bottom = shape[1]
            if left <= x < right and top <= y < bottom:
                colour = shape[2]
    return colour


def render(shapes, width, height, scale=1.0, background=None, samples=4):
    """Each pixel as (r, g, b, a), shapes given on a grid `scale` times smaller."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            total = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / scale
                    y = (py + (sy + 0.5) / samples) / scale
                    colour = shape_colour(shapes, x, y) or background
                    if colour is not None:
                        total[0] += colour[0]
                        total[1] += colour[1]
                        total[2] += colour[2]
                        total[3] += 255
            count = samples * samples
            alpha = total[3] // count
            if alpha == 0:
                row.append((0, 0, 0, 0))
            else:
                covered = total[3] // 255
                row.append((round(total[0] / covered), round(total[1] / covered),
                            round(total[2] / covered), alpha))
        rows.append(row)
    return rows


def icon_svg():
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" '
             'viewBox="0 0 32 32">',
             '  <title>Tarnwick</title>']

    def hex_colour(colour):
        return "#%02x%02x%02x" % colour

    for shape in icon_shapes():
        kind = shape[0]
        if kind == "rounded":
            left, top, right, bottom = shape[1]
            parts.append(f'  <rect x="{left}" y="{top}" width="{right - left}" '
                         f'height="{bottom - top}" rx="{shape[2]}" '
                         f'fill="{hex_colour(shape[3])}"/>')
        elif kind == "polygon":
            points = " ".join(f"{x},{y}" for x, y in shape[1])
            parts.append(f'  <polygon points="{points}" fill="{hex_colour(shape[2])}"/>')
        else:
            left, top, right, bottom = shape[1]
            parts.append(f'  <rect x="{left}" y="{top}" width="{right - left}" '
                         f'height="{bottom - top}" fill="{hex_colour(shape[2])}"/>')
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


# --- Pixel pictures -------------------------------------------------------------------

FOLDER_PICTURE = [
    "................",
    "................",
    ".ooooo..........",
    "oHHHHHo.........",
    "oHyyyyHoooooooo.",
    "oHHHHHHHHHHHHHHo",
    "oHyyyyyyyyyyyyyo",
    "oHyyyyyyyyyyyyyo",
    "oHyyyyyyyyyyyyyo",
    "oHyyyyyyyyyyyyyo",
    "oHyyyyyyyyyyyyyo",
    "oHyyyyyyyyyyyyso",
    "oyssssssssssssso",
    "oooooooooooooooo",
    "................",
    "................",
]
FOLDER_COLOURS = {"o": (0x8A, 0x62, 0x0E), "H": (0xFD, 0xE6, 0x9A), "y": YELLOW,
                  "s": (0xD0, 0x93, 0x1C), ".": None}

FILE_PICTURE = [
    "..oooooooo......",
    "..oWWWWWWoo.....",
    "..oWWWWWWogo....",
    "..oWWWWWWoggo...",
    "..oWWWWWWooooo..",
    "..oWWWWWWWWWWo..",
    "..oWllllllllWo..",
    "..oWWWWWWWWWWo..",
    "..oWllllllllWo..",
    "..oWWWWWWWWWWo..",
    "..oWllllllllWo..",
    "..oWWWWWWWWWWo..",
    "..oWllllllWWWo..",
    "..oWWWWWWWWWWo..",
    "..oooooooooooo..",
    "................",
]
FILE_COLOURS = {"o": (0x4A, 0x5A, 0x70), "W": WHITE, "g": FOLD,
                "l": (0x8F, 0xA9, 0xC9), ".": None}

# "Tarnwick" in a 7-row pixel face of our own.
GLYPHS = {
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "a": [".....", ".....", ".###.", "....#", ".####", "#...#", ".####"],
    "r": [".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."],
    "n": [".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"],
    "w": [".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."],
    "i": ["#", ".", "#", "#", "#", "#", "#"],
    "c": ["....", "....", ".###", "#...", "#...", "#...", ".###"],
    "k": ["#...", "#...", "#..#", "#.#.", "##..", "#.#.", "#..#"],
}


def text_shapes(text, left, top, cell, colour):
    shapes = []
    x = left
    for letter in text:
        glyph = GLYPHS[letter]
        for row, line in enumerate(glyph):
            for column, mark in enumerate(line):
                if mark == "#":
                    shapes.append(("rect", (x + column * cell, top + row * cell,
                                            x + (column + 1) * cell,
                                            top + (row + 1) * cell), colour))
        x += (len(glyph[0]) + 1) * cell
    return shapes


def pixel_rows(picture, colours):
    return [[colours[mark] for mark in line] for line in picture]


def logo_rows():
    """172 x 40: the icon at the left, the name beside it, on white."""
    width, height = 172, 40
    icon = [(kind, *[_moved(value, 4, 4) if i == 0 else value
                     for i, value in enumerate(rest)])
            for kind, *rest in icon_shapes()]
    shapes = icon + text_shapes("Tarnwick", 46, 10, 3, BLUE)
    rgba = render(shapes, width, height, background=WHITE)
    return width, [[(r, g, b) for r, g, b, _ in row] for row in rgba]


def _moved(geometry, dx, dy):
    if isinstance(geometry, tuple):
        left, top, right, bottom = geometry
        return (left + dx, top + dy, right + dx, bottom + dy)
    return [(x + dx, y + dy) for x, y in geometry]


def main():
    write_gif(os.path.join(RESOURCES, "fold_org.gif"), 16,
              pixel_rows(FOLDER_PICTURE, FOLDER_COLOURS))
    write_gif(os.path.join(RESOURCES, "file_org.gif"), 16,
              pixel_rows(FILE_PICTURE, FILE_COLOURS))
    width, rows = logo_rows()
    write_gif(os.path.join(RESOURCES, "logo_org.gif"), width, rows)
    os.makedirs(os.path.join(RESOURCES, "icon"), exist_ok=True)
    with open(os.path.join(RESOURCES, "icon", "tarnwick.svg"), "w") as out:
        out.write(icon_svg())
    write_png(os.path.join(RESOURCES, "icon", "tarnwick-32.png"),
              render(icon_shapes(), 32, 32))


if __name__ == "__main__":
    main()

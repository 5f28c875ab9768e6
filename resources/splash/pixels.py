"""The splash's small pictures: the words Load and Done (27 x 10, yellow on blue) and the two
6 x 15 textures of its load gauge (a dark olive bead on khaki for the empty part; an
orange-to-yellow bead on pure green, the colour that the gauge draws transparent, for the
filled part)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pixelart import hex_colour, write_bmp  # noqa: E402

GLYPHS = {
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "o": [".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."],
    "a": [".....", ".....", ".###.", "....#", ".####", "#...#", ".####"],
    "d": ["....#", "....#", ".####", "#...#", "#...#", "#...#", ".####"],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "n": [".....", ".....", "####.", "#...#", "#...#", "#...#", "#...#"],
    "e": [".....", ".....", ".###.", "#...#", "#####", "#....", ".###."],
}

BLUE = hex_colour("1b3f8f")
BLUE_SHADE = hex_colour("153272")
YELLOW = hex_colour("ffd83a")
YELLOW_EDGE = hex_colour("c9a62a")


def word(text, width=27, height=10):
    """The word in a 5 x 7 letter face, one pixel apart, centred, with a soft shadow."""
    pixels = [[BLUE if y < height - 1 else BLUE_SHADE for _ in range(width)] for y in range(height)]
    letters = len(text) * 6 - 1
    left, top = (width - letters) // 2, 1
    for i, letter in enumerate(text):
        for y, row in enumerate(GLYPHS[letter]):
            for x, c in enumerate(row):
                if c == "#":
                    px, py = left + i * 6 + x, top + y
                    pixels[py][px] = YELLOW
                    if py + 1 < height and pixels[py + 1][px] != YELLOW:
                        pixels[py + 1][px] = BLUE_SHADE
    # The shadow may not cover letters drawn later.
    for i, letter in enumerate(text):
        for y, row in enumerate(GLYPHS[letter]):
            for x, c in enumerate(row):
                if c == "#":
                    pixels[top + y][left + i * 6 + x] = YELLOW if y < 6 else YELLOW_EDGE
    return pixels


# The bead: four pixels wide, rounded at both ends, one pixel of ground around it.
BEAD = [
    "......",
    "..##..",
    ".####.",
    ".####.",
    ".####.",
    ".####.",
    ".####.",
    ".####.",
    ".####.",
    ".####.",
    ".####.",
    ".####.",
    ".####.",
    "..##..",
    "......",
]


def texture(ground, bead_colour):
    pixels = []
    for y, row in enumerate(BEAD):
        pixels.append([bead_colour(x, y) if c == "#" else ground for x, c in enumerate(row)])
    return pixels


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def olive(x, y):
    # Lit from the left: a lighter second column, a darker right edge.
    base = hex_colour("4f5217")
    return {1: mix(base, hex_colour("000000"), 0.15), 2: mix(base, hex_colour("9a9a50"), 0.35),
            3: base, 4: mix(base, hex_colour("000000"), 0.35)}[x]


def orange_to_yellow(x, y):
    # Orange at the bottom, yellow at the top, with a highlight in the second column.
    t = (13 - y) / 12
    base = mix(hex_colour("ff7a00"), hex_colour("ffe83a"), max(0.0, min(1.0, t)))
    return {1: mix(base, hex_colour("a04000"), 0.2), 2: mix(base, hex_colour("ffffff"), 0.35),
            3: base, 4: mix(base, hex_colour("a04000"), 0.4)}[x]


def main(out):
    write_bmp(os.path.join(out, "load.bmp"), word("Load"), 24)
    write_bmp(os.path.join(out, "done.bmp"), word("Done"), 24)
    write_bmp(os.path.join(out, "gauge_back.bmp"), texture(hex_colour("c3b091"), olive), 32)
    write_bmp(os.path.join(out, "gauge_fore.bmp"), texture(hex_colour("00ff00"), orange_to_yellow), 24)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))

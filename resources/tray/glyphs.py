"""The 11 x 11 glyphs of the tray menu's five items: start and stop the listener, the home
page, the program page and exit."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pixelart import hex_colour, parse, write_png  # noqa: E402

CLEAR = (0, 0, 0, 0)

GLYPHS = {
    "start": ("""
...........
..##.......
..#o##.....
..#ooo##...
..#ooooo##.
..#ooooooo#
..#ooooo##.
..#ooo##...
..#o##.....
..##.......
...........
""", {"#": hex_colour("1d7a2a", 255), "o": hex_colour("4cd964", 255)}),
    "stop": ("""
...........
...........
..#######..
..#ooooo#..
..#ooooo#..
..#ooooo#..
..#ooooo#..
..#ooooo#..
..#######..
...........
...........
""", {"#": hex_colour("8a1c12", 255), "o": hex_colour("ff5a45", 255)}),
    "home": ("""
.....#.....
....#o#....
...#ooo#...
..#ooooo#..
.#ooooooo#.
###ooooo###
..#oo#oo#..
..#oo#oo#..
..#oo#oo#..
..#######..
...........
""", {"#": hex_colour("10508d", 255), "o": hex_colour("7fb6ff", 255)}),
    "page": ("""
..######...
..#oooo##..
..#oooo#o#.
..#oooo####
..#o---ooo#
..#ooooooo#
..#o-----o#
..#ooooooo#
..#o-----o#
..#ooooooo#
..#########
""", {"#": hex_colour("10508d", 255), "o": hex_colour("ffffff", 255), "-": hex_colour("ff9a1a", 255)}),
    "exit": ("""
...........
.##.....##.
.#o#...#o#.
..#o#.#o#..
...#o#o#...
....#o#....
...#o#o#...
..#o#.#o#..
.#o#...#o#.
.##.....##.
...........
""", {"#": hex_colour("7a1010", 255), "o": hex_colour("ff6b5a", 255)}),
}


def main(out):
    for name, (art, colours) in GLYPHS.items():
        palette = dict(colours)
        palette["."] = CLEAR
        write_png(os.path.join(out, name + ".png"), parse(art, palette))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))

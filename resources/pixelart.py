"""Writes small bitmaps drawn as text: BMP (24 or 32 bits per pixel, bottom-up rows, as the
programs' resource pictures are) and PNG with transparency. Needs nothing but Python."""
import struct
import zlib


def parse(art, palette):
    """Rows of pixels from a picture drawn as lines of palette characters."""
    rows = [line for line in art.strip("\n").split("\n")]
    width = len(rows[0])
    for row in rows:
        if len(row) != width:
            raise ValueError("ragged picture row: %r" % row)
    return [[palette[c] for c in row] for row in rows]


def write_bmp(path, pixels, bits=24):
    """pixels: rows from the top, each pixel (r, g, b) or (r, g, b, a)."""
    height, width = len(pixels), len(pixels[0])
    bytes_per_pixel = bits // 8
    stride = (width * bytes_per_pixel + 3) & ~3
    body = bytearray()
    for row in reversed(pixels):
        line = bytearray()
        for p in row:
            r, g, b = p[0], p[1], p[2]
            line += bytes((b, g, r))
            if bits == 32:
                line.append(0)
        line += bytes(stride - len(line))
        body += line
    header_size = 14 + 40
    file_header = struct.pack("<2sIHHI", b"BM", header_size + len(body), 0, 0, header_size)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(body), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(file_header + info + body)


def write_png(path, pixels):
    """pixels: rows from the top, each pixel (r, g, b, a)."""
    height, width = len(pixels), len(pixels[0])
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
                + chunk(b"IEND", b""))


def hex_colour(text, alpha=None):
    text = text.lstrip("#")
    rgb = tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))
    return rgb if alpha is None else rgb + (alpha,)

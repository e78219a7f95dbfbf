#!/usr/bin/env python3
"""Draws Velmora's application icon and writes Velmora.ico.

The icon holds two images, 32x32 and 16x16, each 8 bits per pixel with a 256-colour palette
and one plane: a blue rounded tile with a white plug whose two prongs point up, and an amber
spark below it. Run it from anywhere; it writes the file beside itself.
"""
import os
import struct

# Palette: a few named colours, then a grey ramp to fill the 256 entries.
NAMED = {
    "clear": (0, 0, 0),
    "edge": (16, 52, 110),
    "tile": (32, 96, 188),
    "light": (92, 150, 226),
    "white": (250, 250, 250),
    "amber": (240, 168, 32),
}
NAMES = list(NAMED)
PALETTE = [NAMED[n] for n in NAMES]
PALETTE += [(g, g, g) for g in range(0, 256, 1)][: 256 - len(PALETTE)]
INDEX = {name: i for i, name in enumerate(NAMES)}


def draw(size):
    """Returns rows (top first) of colour names for an icon of the given size."""
    s = size / 32.0
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            # Sample at the pixel's centre in 32x32 units.
            u, v = (x + 0.5) / s, (y + 0.5) / s
            colour = "clear"
            # Rounded tile: 1..31 with corner radius 6.
            cx = min(max(u, 7), 25)
            cy = min(max(v, 7), 25)
            d = ((u - cx) ** 2 + (v - cy) ** 2) ** 0.5
            if 1 <= u <= 31 and 1 <= v <= 31 and d <= 6:
                colour = "edge" if d > 5 or u < 2 or u > 30 or v < 2 or v > 30 else "tile"
                if colour == "tile" and v < 12:
                    colour = "light"
            # Plug body, its two prongs and the cable.
            if 10 <= u <= 22 and 12 <= v <= 19:
                colour = "white"
            if (12 <= u <= 14.5 or 17.5 <= u <= 20) and 6 <= v < 12:
                colour = "white"
            if 14.5 <= u <= 17.5 and 19 < v <= 23:
                colour = "white"
            # Spark.
            if ((u - 16) ** 2 + (v - 26.5) ** 2) ** 0.5 <= 2.2:
                colour = "amber"
            row.append(colour)
        rows.append(row)
    return rows


def image(size):
    """The image as an icon resource stores it: BITMAPINFOHEADER, palette, XOR and AND masks."""
    rows = draw(size)
    xor_stride = (size + 3) // 4 * 4
    and_stride = ((size + 31) // 32) * 4
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bottom-up
        line = bytes(INDEX[c] for c in row)
        xor += line + bytes(xor_stride - len(line))
        bits = bytearray(and_stride)
        for x, c in enumerate(row):
            if c == "clear":
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack(
        "<IiiHHIIiiII", 40, size, size * 2, 1, 8, 0, len(xor) + len(mask), 0, 0, 256, 0
    )
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    return header + palette + bytes(xor) + bytes(mask)


def main():
    images = [(32, image(32)), (16, image(16))]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 8, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Velmora.ico")
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()

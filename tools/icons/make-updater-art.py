#!/usr/bin/env python3
"""Draws Update_Pelmar's pictures into updater/qrc: close.svg (16 x 16 cross, #595959) and
settingtitle.png (489 x 100 RGBA header: a warm gradient fading to white with soft circles)."""
import math
import pathlib
import struct
import zlib

OUT = pathlib.Path(__file__).resolve().parents[2] / "updater" / "qrc"

CLOSE_SVG = """<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
  <path fill="#595959" d="M3.4 2 8 6.6 12.6 2 14 3.4 9.4 8 14 12.6 12.6 14 8 9.4 3.4 14 2 12.6 6.6 8 2 3.4z"/>
</svg>
"""


def png(width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def header(x, y, w=489, h=100):
    # Warm pink at the top left fading into white; rounded top corners stay clear for the card.
    t = min(1.0, (x / w) * 0.8 + (y / h) * 0.5)
    r, g, b = 255, int(226 + 29 * t), int(222 + 33 * t)
    alpha = 255
    for cx, cy, rad, strength in ((400, 10, 70, 0.18), (455, 85, 45, 0.12), (330, 95, 30, 0.10)):
        d = math.hypot(x - cx, y - cy)
        if d < rad:
            k = strength * (1 - d / rad)
            r, g, b = int(r * (1 - k) + 253 * k), int(g * (1 - k) + 131 * k), int(b * (1 - k) + 123 * k)
    radius = 12
    for cx in (radius, w - 1 - radius):
        if (x < radius or x > w - 1 - radius) and y < radius:
            d = math.hypot(x - cx, y - radius)
            if d > radius:
                alpha = max(0, int(255 * (1 - (d - radius))))
    return bytes((r, g, b, alpha))


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    (OUT / "close.svg").write_text(CLOSE_SVG)
    (OUT / "settingtitle.png").write_bytes(png(489, 100, header))


if __name__ == "__main__":
    main()

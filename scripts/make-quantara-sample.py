#!/usr/bin/env python3
"""Writes samples/picture.png, the converter's sample input: a small RGBA scene (sky, sun, hills)
inside a transparent border, so that a conversion shows trimming, keying and dithering."""
import math
import pathlib
import struct
import zlib

WIDTH, HEIGHT, BORDER = 400, 300, 40


def pixel(x, y):
    if x < BORDER or y < BORDER or x >= WIDTH - BORDER or y >= HEIGHT - BORDER:
        return (0, 0, 0, 0)
    u = (x - BORDER) / (WIDTH - 2 * BORDER - 1)
    v = (y - BORDER) / (HEIGHT - 2 * BORDER - 1)
    hill = 0.62 + 0.08 * math.sin(u * 7.0) + 0.05 * math.sin(u * 17.0 + 1.0)
    if v > hill:
        shade = 1.0 - 0.5 * (v - hill) / (1.0 - hill)
        return (int(40 * shade), int(150 * shade + 40 * u), int(60 * shade), 255)
    if math.hypot(u - 0.7, v - 0.3) < 0.12:
        return (255, 214, 64, 255)
    return (int(30 + 200 * v), int(60 + 120 * v), int(200 - 60 * v), 255)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def main():
    raw = bytearray()
    for y in range(HEIGHT):
        raw.append(0)
        for x in range(WIDTH):
            raw.extend(pixel(x, y))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))
    out = pathlib.Path(__file__).resolve().parent.parent / "samples" / "picture.png"
    out.write_bytes(png)


if __name__ == "__main__":
    main()

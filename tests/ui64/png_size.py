#!/usr/bin/env python3
"""Decodes a PNG file far enough to know it is whole and prints "WIDTH HEIGHT".

Checks the signature, every chunk's CRC, the header, and that the image data
inflates to exactly one filtered row (filter byte 0-4) per line of the
header's size. Exit 1 with a message on stderr for anything else.
"""
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
# Samples per pixel of each colour type.
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def fail(path, why):
    sys.stderr.write(f"{path}: {why}\n")
    sys.exit(1)


def main(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        fail(path, e.strerror)
    if not data.startswith(SIGNATURE):
        fail(path, "no PNG signature")
    at = len(SIGNATURE)
    header = None
    idat = b""
    ended = False
    while at < len(data):
        if at + 8 > len(data):
            fail(path, "a cut chunk header")
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if len(body) != length or at + 12 + length > len(data):
            fail(path, f"chunk {kind!r} runs past the file")
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            fail(path, f"chunk {kind!r} has a bad CRC")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            ended = True
            break
        at += 12 + length
    if header is None or not ended:
        fail(path, "no IHDR or no IEND")
    width, height, depth, colour, _, _, interlace = header
    if width == 0 or height == 0 or colour not in CHANNELS or interlace != 0:
        fail(path, f"unexpected header {header}")
    try:
        raw = zlib.decompress(idat)
    except zlib.error as e:
        fail(path, f"image data does not inflate: {e}")
    row = 1 + (width * CHANNELS[colour] * depth + 7) // 8
    if len(raw) != row * height:
        fail(path, f"{len(raw)} bytes of image data, {row * height} expected")
    if any(raw[y * row] > 4 for y in range(height)):
        fail(path, "a row with an unknown filter")
    print(width, height)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.stderr.write("usage: png_size.py FILE\n")
        sys.exit(2)
    main(sys.argv[1])

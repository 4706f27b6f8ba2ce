#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Converts an X window dump (the output of xwd) to a PNG image, standard library only.

    python3 tools/xwd_to_png.py window.xwd window.png

Only true-colour dumps in ZPixmap format (what xwd takes from a 16, 24 or 32-bit visual)
are read; their colour masks say where each channel lies in a pixel.
"""

import struct
import sys
import zlib

XWD_VERSION = 7
Z_PIXMAP = 2
HEADER_FIELDS = 25
COLOUR_ENTRY_BYTES = 12


def _shift_and_scale(mask):
    """Where a channel starts in a pixel and how many values it holds."""
    if mask == 0:
        raise ValueError("xwd dump has an empty colour mask")
    shift = (mask & -mask).bit_length() - 1
    return shift, mask >> shift


def xwd_pixels(dump):
    """(width, height, rows of 8-bit RGB bytes) from an xwd dump; raises ValueError for a
    dump that is cut short or not a true-colour ZPixmap."""
    if len(dump) < HEADER_FIELDS * 4:
        raise ValueError("xwd dump shorter than its header")
    field = struct.unpack(">25I", dump[:HEADER_FIELDS * 4])
    header_size, version, pixmap_format = field[0], field[1], field[2]
    width, height = field[4], field[5]
    byte_order, bits_per_pixel, bytes_per_line = field[7], field[11], field[12]
    masks = field[14:17]
    colour_count = field[19]
    if version != XWD_VERSION or pixmap_format != Z_PIXMAP:
        raise ValueError(f"not a ZPixmap xwd dump (version {version}, format {pixmap_format})")
    if bits_per_pixel not in (16, 24, 32):
        raise ValueError(f"{bits_per_pixel} bits per pixel is not a true-colour dump")
    start = header_size + colour_count * COLOUR_ENTRY_BYTES
    if len(dump) < start + bytes_per_line * height:
        raise ValueError("xwd dump shorter than its pixels")
    pixel_bytes = bits_per_pixel // 8
    # byte_order 0 is the X11 LSBFirst: the least significant byte of a pixel comes first.
    endian = "little" if byte_order == 0 else "big"
    channels = [_shift_and_scale(m) for m in masks]
    rows = []
    for y in range(height):
        line = dump[start + y * bytes_per_line:start + y * bytes_per_line + width * pixel_bytes]
        row = bytearray()
        for x in range(0, width * pixel_bytes, pixel_bytes):
            value = int.from_bytes(line[x:x + pixel_bytes], endian)
            for shift, top in channels:
                row.append(((value >> shift) & top) * 255 // top)
        rows.append(bytes(row))
    return width, height, rows


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png_bytes(width, height, rows):
    """An 8-bit RGB PNG file holding rows (each 3 * width bytes, top row first)."""
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    # Filter type 0 on every row: text screens are long runs that deflate well as they are.
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) +
            _chunk(b"IDAT", zlib.compress(raw, 9)) + _chunk(b"IEND", b""))


def xwd_to_png(dump):
    """The PNG file of an xwd dump; raises ValueError as xwd_pixels does."""
    return png_bytes(*xwd_pixels(dump))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: xwd_to_png.py INPUT.xwd OUTPUT.png")
    with open(sys.argv[1], "rb") as source:
        dump = source.read()
    with open(sys.argv[2], "wb") as target:
        target.write(xwd_to_png(dump))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the generated seed files of tolvane's fuzz targets into the subject directories beside
this script (pak/, pix/, prg/), byte for byte the same on every run.

Each seed is a small file for one rule of a reader that the hand-made seeds do not reach; most
break one rule of the format, and the file name says which.

    tolvane/fuzz/seeds/make_seeds.py          write every seed
    tolvane/fuzz/seeds/make_seeds.py --check  exit 1 if a seed on disk differs from its bytes
"""
import struct
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
SEEDS = {}  # "subject/name" -> bytes


def seed(subject, name, data):
    key = f"{subject}/{name}"
    assert key not in SEEDS, key
    assert len(data) <= 2048, (key, len(data))
    SEEDS[key] = bytes(data)


# --- .pak: "PACK", file count, reserved 0, then 24-byte records (16-byte name, offset, size) ---


def pak(records, data=b"", count=None, reserved=0, magic=b"PACK"):
    """An archive of (name bytes, offset or None for the next one, size) records and `data`."""
    n = len(records) if count is None else count
    table = b""
    offset = 8 + 24 * len(records)
    for name, at, size in records:
        table += name.ljust(16, b"\0") + struct.pack("<II", offset if at is None else at, size)
        offset += size
    return magic + struct.pack("<HH", n, reserved) + table + data


def pak_seeds():
    seed("pak", "shorter_than_header.pak", b"PACK\x01")
    seed("pak", "wrong_magic.pak", pak([(b"A", None, 1)], b"a", magic=b"PAK!"))
    seed("pak", "reserved_not_zero.pak", pak([(b"A", None, 1)], b"a", reserved=1))
    seed("pak", "count_over_64.pak", pak([(b"A", None, 1)], b"a", count=65))
    seed("pak", "empty_name.pak", pak([(b"", None, 1)], b"a"))
    seed("pak", "zero_inside_name.pak", pak([(b"A\0B", None, 1)], b"a"))
    seed("pak", "name_not_utf8.pak", pak([(b"A\xff", None, 1)], b"a"))
    seed("pak", "slash_in_name.pak", pak([(b"A/B", None, 1)], b"a"))
    seed("pak", "dot_name.pak", pak([(b".", None, 1)], b"a"))
    seed("pak", "full_16_byte_name.pak", pak([(b"ABCDEFGHIJKLMNOP", None, 1)], b"a"))
    seed("pak", "offset_not_next.pak", pak([(b"A", 40, 1)], b"\0\0\0\0\0\0\0\0a"))
    seed("pak", "data_past_end.pak", pak([(b"A", None, 9)], b"a"))
    seed("pak", "same_name_twice.pak", pak([(b"A", None, 1), (b"A", None, 1)], b"ab"))
    seed("pak", "bytes_after_last_file.pak", pak([(b"A", None, 1)], b"abc"))


# --- .pix: "PIX4", width, height, then rows of 4-bit indices (two a byte, rows padded) ---------


def pix_seeds():
    seed("pix", "shorter_than_header.pix", b"PIX4\x01")
    seed("pix", "wrong_magic.pix", b"PIX8\x01\x00\x01\x00\x10")
    seed("pix", "one_byte_too_long.pix", b"PIX4\x01\x00\x01\x00\x10\x00")
    # An even width, every byte two pixels; the last byte picks scale 1 + 0x32 % 16 = 3.
    seed("pix", "even_width_4x2.pix", b"PIX4\x04\x00\x02\x00\x01\x23\x45\x32")


# --- .prg: a 2-byte load address, then the image ------------------------------------------------


def prg_seeds():
    seed("prg", "shorter_than_load_address.prg", b"\x01")
    seed("prg", "image_past_ffff.prg", b"\xff\xff\x01\x02")


def main():
    pak_seeds()
    pix_seeds()
    prg_seeds()
    check = "--check" in sys.argv[1:]
    differ = []
    for key, data in sorted(SEEDS.items()):
        path = HERE / key
        if path.exists() and path.read_bytes() == data:
            continue
        differ.append(key)
        if not check:
            path.parent.mkdir(exist_ok=True)
            path.write_bytes(data)
    for key in differ:
        print(("differs: " if check else "wrote: ") + key)
    return 1 if check and differ else 0


if __name__ == "__main__":
    sys.exit(main())

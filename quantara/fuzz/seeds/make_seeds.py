#!/usr/bin/env python3
"""Writes the generated seed files of the quantara fuzz targets into the subject directories
beside this script (bmp/, dds/, exr/, ...), byte for byte the same on every run.

Each seed is a small file built for one part of a decoder that the hand-made seeds and the
picture corpus do not reach: a header field, a pixel format, a way a real file ends, or a
damaged field that the decoder must refuse. The file name says which. Files whose names start
with "bad_" are refused by the decoder; the others decode.

    quantara/fuzz/seeds/make_seeds.py          write every seed
    quantara/fuzz/seeds/make_seeds.py --check  exit 1 if a seed on disk differs from its bytes
"""
import struct
import sys
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
SEEDS = {}  # "subject/name" -> bytes


def seed(subject, name, data):
    key = f"{subject}/{name}"
    assert key not in SEEDS, key
    assert len(data) <= 2048, (key, len(data))
    SEEDS[key] = bytes(data)


def u8(*values):
    return bytes(values)


def le16(*values):
    return struct.pack(f"<{len(values)}H", *values)


def le32(*values):
    return struct.pack(f"<{len(values)}I", *values)


def sle32(*values):
    return struct.pack(f"<{len(values)}i", *values)


def be16(*values):
    return struct.pack(f">{len(values)}H", *values)


def be32(*values):
    return struct.pack(f">{len(values)}I", *values)


# --- BMP ---------------------------------------------------------------------------------------


def bmp_info(header_size, width, height, bit_count, compression=0, colours_used=0, masks=()):
    """A Windows info header of `header_size` bytes (40 and up) with the given fields."""
    fields = sle32(width, height) + le16(1, bit_count) + le32(compression, 0, 2835, 2835, colours_used, 0)
    fields += le32(*masks)
    size_field = le32(header_size)
    fields = fields[: header_size - 4]
    return size_field + fields + bytes(header_size - 4 - len(fields))


def bmp_file(info, palette=b"", pixels=b"", pixel_offset=None, extra=b""):
    """A BMP file: file header, info header, `extra` (masks after the header), palette, pixels."""
    head_bytes = 14 + len(info) + len(extra) + len(palette)
    offset = head_bytes if pixel_offset is None else pixel_offset
    body = info + extra + palette
    body += bytes(max(0, offset - head_bytes)) + pixels
    return b"BM" + le32(14 + len(body), 0, offset) + body


def bmp_palette(*colours):
    return b"".join(bytes((b, g, r, 0)) for r, g, b in colours)


GREY4 = bmp_palette((0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255))


def bmp_seeds():
    # A 32-bit picture stored without compression whose V4 header names an alpha mask: the
    # fourth byte is alpha (0 all along the bottom row, which is stored first).
    seed("bmp", "rgb32_v4_alpha_mask.bmp",
         bmp_file(bmp_info(108, 2, 2, 32, 0, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000)),
                  pixels=bytes((1, 2, 3, 0, 4, 5, 6, 0, 10, 20, 30, 128, 40, 50, 60, 255))))
    # An alpha mask with every alpha value 0: writers mean "no alpha", the picture is opaque.
    seed("bmp", "rgba32_v5_alpha_all_zero.bmp",
         bmp_file(bmp_info(124, 2, 2, 32, 3, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000)),
                  pixels=bytes((10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0, 1, 2, 3, 0))))
    # An 8-bit picture whose pixels start right after the header: no room for a palette, every
    # index reads as black.
    seed("bmp", "pal8_no_palette_room.bmp", bmp_file(bmp_info(40, 3, 1, 8), pixels=bytes((0, 1, 2, 0))))
    # Run-length data that ends without the end-of-bitmap code, after a whole run and a lone byte.
    seed("bmp", "rle8_no_end_code.bmp",
         bmp_file(bmp_info(40, 4, 2, 8, 1, colours_used=4), GREY4, bytes((4, 1, 0, 0, 2, 2, 1))))
    # A move (delta) code cut off by the end of the data.
    seed("bmp", "rle8_delta_cut_short.bmp",
         bmp_file(bmp_info(40, 4, 2, 8, 1, colours_used=4), GREY4, bytes((2, 3, 0, 2, 1))))
    # A literal run of 5 indices of which the file holds 3.
    seed("bmp", "rle8_literal_cut_short.bmp",
         bmp_file(bmp_info(40, 6, 1, 8, 1, colours_used=4), GREY4, bytes((0, 5, 1, 2, 3))))
    # A 4-bit literal run of 3 indices (2 bytes, no padding) and one of 5 (3 bytes) that ends
    # the file without its padding byte.
    seed("bmp", "rle4_odd_literal_at_end.bmp",
         bmp_file(bmp_info(40, 8, 1, 4, 2, colours_used=4), GREY4, bytes((0, 3, 0x12, 0x30, 0, 5, 0x12, 0x31, 0x20))))

    seed("bmp", "bad_header_size_200.bmp", b"BM" + le32(250, 0, 214) + le32(200) + bytes(236))
    seed("bmp", "bad_os2_compression_6.bmp", bmp_file(bmp_info(64, 1, 1, 32, 6), pixels=bytes(4)))
    seed("bmp", "bad_header_size_8.bmp", b"BM" + le32(30, 0, 22) + le32(8) + bytes(8))
    for compression in (11, 12, 13):  # CMYK, CMYK with 8-bit and with 4-bit runs
        seed("bmp", f"bad_cmyk_{compression}.bmp", bmp_file(bmp_info(40, 1, 1, 32, compression), pixels=bytes(4)))
    seed("bmp", "bad_rle8_with_4_bits.bmp", bmp_file(bmp_info(40, 2, 1, 4, 1), GREY4, bytes((2, 0, 0, 1))))
    seed("bmp", "bad_rle4_with_8_bits.bmp", bmp_file(bmp_info(40, 2, 1, 8, 2), GREY4, bytes((2, 0, 0, 1))))
    seed("bmp", "bad_masks_with_8_bits.bmp",
         bmp_file(bmp_info(40, 1, 1, 8, 3), extra=le32(0xE0, 0x1C, 0x03), pixels=bytes(4)))
    seed("bmp", "bad_mask_not_one_run.bmp",
         bmp_file(bmp_info(40, 1, 1, 16, 3), extra=le32(0xF00F, 0x0F0, 0x000), pixels=bytes(4)))
    seed("bmp", "bad_height_zero.bmp", bmp_file(bmp_info(40, 1, 0, 24), pixels=bytes(4)))
    seed("bmp", "bad_rle8_top_down.bmp",
         bmp_file(bmp_info(40, 2, -1, 8, 1, colours_used=4), GREY4, bytes((2, 1, 0, 1))))
    seed("bmp", "bad_rle4_top_down.bmp",
         bmp_file(bmp_info(40, 2, -1, 4, 2, colours_used=4), GREY4, bytes((2, 0x12, 0, 1))))
    seed("bmp", "bad_pixel_offset_past_end.bmp", b"BM" + le32(58, 0, 4000) + bmp_info(40, 1, 1, 24) + bytes(4))


# --- DDS ---------------------------------------------------------------------------------------

DDPF_ALPHAPIXELS, DDPF_ALPHA, DDPF_FOURCC, DDPF_RGB, DDPF_YUV, DDPF_LUMINANCE = 0x1, 0x2, 0x4, 0x40, 0x200, 0x20000


def dds_file(width, height, pf_flags, fourcc=b"\0\0\0\0", bit_count=0, masks=(0, 0, 0, 0), dx10=None, data=b"",
             header_size=124, magic=b"DDS "):
    header = le32(header_size, 0x1007, height, width, 0, 0, 1) + bytes(44)
    pixel_format = le32(32, pf_flags) + (fourcc if isinstance(fourcc, bytes) else le32(fourcc)) + le32(bit_count, *masks)
    header += pixel_format + le32(0x1000, 0, 0, 0, 0)
    assert len(header) == 124
    if dx10 is not None:
        dxgi, alpha_mode = dx10
        header += le32(dxgi, 3, 0, 1, alpha_mode)
    return magic + header + data


# One 4x4 block of each kind, with end points and indices that reach every interpolated level.
BC1_BLOCK = le16(0xF800, 0x001F) + le32(0xE4E4E4E4)
BC4_BLOCK = u8(200, 40) + bytes((0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA))
BC2_ALPHA = bytes((0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE))


def dds_seeds():
    # Block-compressed formats named in the extended header.
    seed("dds", "dx10_bc2_4x4.dds", dds_file(4, 4, DDPF_FOURCC, b"DX10", dx10=(74, 1), data=BC2_ALPHA + BC1_BLOCK))
    seed("dds", "dx10_bc4_4x4.dds", dds_file(4, 4, DDPF_FOURCC, b"DX10", dx10=(80, 1), data=BC4_BLOCK))
    seed("dds", "dx10_bc5_4x4.dds", dds_file(4, 4, DDPF_FOURCC, b"DX10", dx10=(83, 1), data=BC4_BLOCK + BC4_BLOCK[::-1]))
    # Uncompressed formats of the extended header: BGRA, BGRX, and RGBA with premultiplied alpha.
    pixels = bytes((10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0, 255, 128, 0, 64))
    seed("dds", "dx10_bgra_2x2.dds", dds_file(2, 2, DDPF_FOURCC, b"DX10", dx10=(87, 1), data=pixels))
    seed("dds", "dx10_bgrx_2x2.dds", dds_file(2, 2, DDPF_FOURCC, b"DX10", dx10=(88, 1), data=pixels))
    seed("dds", "dx10_rgba_premultiplied_2x2.dds", dds_file(2, 2, DDPF_FOURCC, b"DX10", dx10=(28, 2), data=pixels))
    # The other DXGI numbers of each format: typeless, sRGB, signed and the like.
    blocks = {"bc1": BC1_BLOCK, "bc2": BC2_ALPHA + BC1_BLOCK, "bc3": BC4_BLOCK + BC1_BLOCK, "bc4": BC4_BLOCK,
              "bc5": BC4_BLOCK + BC4_BLOCK}
    for dxgi, kind in [(70, "bc1"), (71, "bc1"), (72, "bc1"), (73, "bc2"), (75, "bc2"), (76, "bc3"), (78, "bc3"), (79, "bc4"),
                       (82, "bc5")]:
        seed("dds", f"dx10_{dxgi}_{kind}_4x4.dds", dds_file(4, 4, DDPF_FOURCC, b"DX10", dx10=(dxgi, 1), data=blocks[kind]))
    for dxgi, kind in [(27, "rgba"), (29, "rgba_srgb"), (90, "bgra"), (91, "bgra_srgb"), (92, "bgrx"), (93, "bgrx_srgb")]:
        seed("dds", f"dx10_{dxgi}_{kind}_1x1.dds", dds_file(1, 1, DDPF_FOURCC, b"DX10", dx10=(dxgi, 1), data=pixels[4:8]))
    # The other FourCC names of BC4 and BC5.
    seed("dds", "bc4u_4x4.dds", dds_file(4, 4, DDPF_FOURCC, b"BC4U", data=BC4_BLOCK))
    seed("dds", "bc5u_4x4.dds", dds_file(4, 4, DDPF_FOURCC, b"BC5U", data=BC4_BLOCK + BC4_BLOCK))
    # Alpha alone (A8).
    seed("dds", "alpha8_2x2.dds", dds_file(2, 2, DDPF_ALPHA, bit_count=8, masks=(0, 0, 0, 0xFF), data=bytes((0, 85, 170, 255))))

    seed("dds", "bad_dx10_float16.dds", dds_file(1, 1, DDPF_FOURCC, b"DX10", dx10=(10, 1), data=bytes(8)))
    # A numeric FourCC as older writers use for float formats (113: 16-bit float RGBA).
    seed("dds", "bad_fourcc_number_113.dds", dds_file(1, 1, DDPF_FOURCC, 113, data=bytes(8)))
    seed("dds", "bad_fourcc_with_byte_over_7e.dds", dds_file(1, 1, DDPF_FOURCC, b"DX\x801", data=bytes(8)))
    seed("dds", "bad_magic_second_byte.dds", dds_file(1, 1, DDPF_RGB, bit_count=32, masks=(0xFF, 0xFF00, 0xFF0000, 0),
                                                      data=bytes(4), magic=b"DXS "))
    seed("dds", "bad_yuv.dds", dds_file(1, 1, DDPF_YUV, bit_count=16, masks=(0xFF, 0xFF00, 0, 0), data=bytes(2)))
    seed("dds", "bad_12_bit_pixels.dds", dds_file(1, 1, DDPF_RGB, bit_count=12, masks=(0xF00, 0xF0, 0xF, 0), data=bytes(2)))
    seed("dds", "bad_mask_wider_than_pixel.dds",
         dds_file(1, 1, DDPF_RGB, bit_count=16, masks=(0xFF0000, 0xFF00, 0xFF, 0), data=bytes(2)))
    seed("dds", "bad_mask_not_contiguous.dds",
         dds_file(1, 1, DDPF_RGB, bit_count=16, masks=(0xF00F, 0x0F0, 0xF00, 0), data=bytes(2)))
    seed("dds", "bad_magic.dds", dds_file(1, 1, DDPF_RGB, bit_count=32, masks=(0xFF, 0xFF00, 0xFF0000, 0), data=bytes(4),
                                          magic=b"DDS\0"))
    seed("dds", "bad_header_size.dds", dds_file(1, 1, DDPF_RGB, bit_count=32, masks=(0xFF, 0xFF00, 0xFF0000, 0), data=bytes(4),
                                                header_size=100))
    seed("dds", "bad_zero_height.dds", dds_file(1, 0, DDPF_RGB, bit_count=32, masks=(0xFF, 0xFF00, 0xFF0000, 0)))

# --- OpenEXR ------------------------------------------------------------------------------------

EXR_HALF, EXR_FLOAT = 1, 2
EXR_TILED, EXR_LONG_NAMES, EXR_DEEP, EXR_MULTI_PART = 0x200, 0x400, 0x800, 0x1000


def exr_attr(name, type_name, value):
    return name.encode() + b"\0" + type_name.encode() + b"\0" + sle32(len(value)) + value


def exr_channels(channels):
    """A chlist value from (name, pixel type, x sampling, y sampling)."""
    out = b""
    for name, pixel_type, xs, ys in channels:
        out += name.encode() + b"\0" + sle32(pixel_type) + bytes(4) + sle32(xs, ys)
    return out + b"\0"


def exr_header(channels, width, height, compression=0, extra=(), chlist=None, origin=(0, 0)):
    x0, y0 = origin
    window = sle32(x0, y0, x0 + width - 1, y0 + height - 1)
    attrs = [
        exr_attr("channels", "chlist", exr_channels(channels) if chlist is None else chlist),
        exr_attr("compression", "compression", u8(compression)),
        exr_attr("dataWindow", "box2i", window),
        exr_attr("displayWindow", "box2i", window),
        exr_attr("lineOrder", "lineOrder", u8(0)),
        exr_attr("pixelAspectRatio", "float", struct.pack("<f", 1.0)),
        exr_attr("screenWindowCenter", "v2f", struct.pack("<2f", 0, 0)),
        exr_attr("screenWindowWidth", "float", struct.pack("<f", 1.0)),
    ]
    return b"".join(attrs) + b"".join(extra) + b"\0"


def exr_sample(pixel_type, value):
    return struct.pack("<e", value) if pixel_type == EXR_HALF else struct.pack("<f", value)


def exr_line(channels, width, y, x0=0, y0=0):
    """One uncompressed scan line: every channel sampled on this line, in name order."""
    out = b""
    for name, pixel_type, xs, ys in sorted(channels):
        if (y0 + y) % ys:
            continue
        for x in range(0, width, xs):
            out += exr_sample(pixel_type, ((x + 1) * 0.25 + y * 0.125) * (0.5 if name in ("RY", "BY") else 1))
    return out


def exr_scanlines(channels, width, height, version=2, extra=(), chlist=None):
    """An uncompressed scan-line file, one line per chunk."""
    header = b"\x76\x2f\x31\x01" + le32(version) + exr_header(channels, width, height, 0, extra, chlist)
    chunks = [sle32(y) + sle32(len(line)) + line for y in range(height) for line in [exr_line(channels, width, y)]]
    offset = len(header) + 8 * height
    table = b""
    for chunk in chunks:
        table += struct.pack("<Q", offset)
        offset += len(chunk)
    return header + table + b"".join(chunks)


def exr_tiled(channels, width, height, tile, mode, levels):
    """An uncompressed tiled file; `levels` lists (level x, level y, width, height) in file order."""
    extra = (exr_attr("tiles", "tiledesc", le32(tile, tile) + u8(mode)),)
    header = b"\x76\x2f\x31\x01" + le32(2 | EXR_TILED) + exr_header(channels, width, height, 0, extra)
    chunks = []
    for lx, ly, w, h in levels:
        for ty in range((h + tile - 1) // tile):
            for tx in range((w + tile - 1) // tile):
                tw, th = min(tile, w - tx * tile), min(tile, h - ty * tile)
                data = b"".join(exr_line(channels, tw, y) for y in range(th))
                chunks.append(sle32(tx, ty, lx, ly) + sle32(len(data)) + data)
    offset = len(header) + 8 * len(chunks)
    table = b""
    for chunk in chunks:
        table += struct.pack("<Q", offset)
        offset += len(chunk)
    return header + table + b"".join(chunks)


def exr_multi_part(channels, width, height, part_type="scanlineimage", chunk_count=None, tiled=False):
    """A multi-part file of one uncompressed part."""
    chunks_n = height if chunk_count is None else chunk_count
    extra = [exr_attr("name", "string", b"one"), exr_attr("type", "string", part_type.encode()),
             exr_attr("chunkCount", "int", sle32(chunks_n))]
    if tiled:
        extra.append(exr_attr("tiles", "tiledesc", le32(width, height) + u8(0)))
    header = b"\x76\x2f\x31\x01" + le32(2 | EXR_MULTI_PART) + exr_header(channels, width, height, 0, extra) + b"\0"
    if tiled:
        data = b"".join(exr_line(channels, width, y) for y in range(height))
        chunks = [sle32(0) + sle32(0, 0, 0, 0) + sle32(len(data)) + data]
    else:
        chunks = [sle32(0) + sle32(y) + sle32(len(line)) + line for y in range(height)
                  for line in [exr_line(channels, width, y)]]
    offset = len(header) + 8 * len(chunks)
    table = b""
    for chunk in chunks:
        table += struct.pack("<Q", offset)
        offset += len(chunk)
    return header + table + b"".join(chunks)


RGB_HALF = [("B", EXR_HALF, 1, 1), ("G", EXR_HALF, 1, 1), ("R", EXR_HALF, 1, 1)]


def exr_seeds():
    # Files with one colour channel of R, G and B: the others read as 0.
    seed("exr", "green_only_2x2.exr", exr_scanlines([("G", EXR_HALF, 1, 1)], 2, 2))
    seed("exr", "blue_only_float_2x2.exr", exr_scanlines([("B", EXR_FLOAT, 1, 1)], 2, 2))
    # Luminance and subsampled chroma with alpha, read through the RGBA interface.
    yca = [("A", EXR_HALF, 1, 1), ("BY", EXR_HALF, 2, 2), ("RY", EXR_HALF, 2, 2), ("Y", EXR_HALF, 1, 1)]
    seed("exr", "luminance_chroma_alpha_4x2.exr", exr_scanlines(yca, 4, 2))
    # Chroma without its red half.
    seed("exr", "luminance_blue_chroma_only_4x2.exr",
         exr_scanlines([("BY", EXR_HALF, 2, 2), ("Y", EXR_HALF, 1, 1)], 4, 2))
    # Attributes that the decoder reads through to their ends: a name longer than 31 bytes (with
    # the long-names flag), string and float lists and a preview picture.
    long_name = "a" * 40
    seed("exr", "long_attribute_name_1x1.exr",
         exr_scanlines(RGB_HALF, 1, 1, 2 | EXR_LONG_NAMES, [exr_attr(long_name, "string", b"x")]))
    seed("exr", "list_attributes_1x1.exr", exr_scanlines(RGB_HALF, 1, 1, 2, [
        exr_attr("notes", "stringvector", sle32(3) + b"one" + sle32(0) + sle32(5) + b"three"),
        exr_attr("weights", "floatvector", struct.pack("<3f", 0.5, 1.0, 2.0)),
        exr_attr("preview", "preview", le32(1, 1) + bytes((255, 0, 0, 255))),
    ]))
    # Tiles with levels: a mipmap rounded up and a ripmap rounded down, 3x3 in 2x2 tiles.
    seed("exr", "tiled_mipmap_round_up_3x3.exr",
         exr_tiled(RGB_HALF, 3, 3, 2, 0x11, [(0, 0, 3, 3), (1, 1, 2, 2), (2, 2, 1, 1)]))
    seed("exr", "tiled_ripmap_3x3.exr",
         exr_tiled(RGB_HALF, 3, 3, 2, 0x02, [(0, 0, 3, 3), (1, 0, 1, 3), (0, 1, 3, 1), (1, 1, 1, 1)]))
    # Multi-part files of one part, scan lines and one tile.
    seed("exr", "multi_part_scanlines_2x2.exr", exr_multi_part(RGB_HALF, 2, 2))
    seed("exr", "multi_part_tiled_2x2.exr", exr_multi_part(RGB_HALF, 2, 2, "tiledimage", 1, tiled=True))

    # A mipmap of a picture taller than wide, whose width reaches 1 first.
    seed("exr", "tiled_mipmap_1x4.exr",
         exr_tiled(RGB_HALF, 1, 4, 2, 0x01, [(0, 0, 1, 4), (1, 1, 1, 2), (2, 2, 1, 1)]))
    # Colour channels beside a chroma channel: read as RGB.
    seed("exr", "rgb_beside_chroma_1x1.exr", exr_scanlines(RGB_HALF + [("RY", EXR_HALF, 1, 1)], 1, 1))

    seed("exr", "bad_version_1.exr", exr_scanlines(RGB_HALF, 1, 1, 1))
    seed("exr", "bad_deep_flag.exr", exr_scanlines(RGB_HALF, 1, 1, 2 | EXR_DEEP))
    seed("exr", "bad_long_name_without_flag.exr", exr_scanlines(RGB_HALF, 1, 1, 2, [exr_attr(long_name, "string", b"x")]))
    seed("exr", "bad_negative_attribute_size.exr",
         exr_scanlines(RGB_HALF, 1, 1, 2, [b"notes\0string\0" + sle32(-1)]))
    # An ID manifest as the format has it: 8 bytes of unpacked size, then the packed manifest.
    seed("exr", "bad_id_manifest.exr", exr_scanlines(RGB_HALF, 1, 1, 2, [
        exr_attr("idManifest", "idmanifest", struct.pack("<Q", 8) + zlib.compress(bytes(8)))]))
    seed("exr", "bad_preview_size.exr",
         exr_scanlines(RGB_HALF, 1, 1, 2, [exr_attr("preview", "preview", le32(2, 2) + bytes(4))]))
    seed("exr", "bad_channel_type_3.exr", exr_scanlines([("R", 3, 1, 1)], 1, 1))
    seed("exr", "bad_channel_y_sampling_0.exr",
         exr_scanlines([("R", EXR_HALF, 1, 1)], 1, 1, chlist=exr_channels([("R", EXR_HALF, 1, 0)])))
    seed("exr", "bad_subsampled_red_rows.exr",
         exr_scanlines([("G", EXR_HALF, 1, 1)], 1, 2, chlist=exr_channels([("G", EXR_HALF, 1, 1), ("R", EXR_HALF, 1, 2)])))
    seed("exr", "bad_float_list_of_6_bytes.exr", exr_scanlines(RGB_HALF, 1, 1, 2, [exr_attr("weights", "floatvector", bytes(6))]))
    seed("exr", "bad_string_list_cut.exr", exr_scanlines(RGB_HALF, 1, 1, 2, [exr_attr("notes", "stringvector", sle32(5) + b"abc")]))
    seed("exr", "bad_string_list_length_cut.exr", exr_scanlines(RGB_HALF, 1, 1, 2, [exr_attr("notes", "stringvector", b"ab")]))
    seed("exr", "bad_string_list_negative_length.exr",
         exr_scanlines(RGB_HALF, 1, 1, 2, [exr_attr("notes", "stringvector", sle32(-1))]))
    seed("exr", "bad_preview_of_4_bytes.exr", exr_scanlines(RGB_HALF, 1, 1, 2, [exr_attr("preview", "preview", bytes(4))]))
    seed("exr", "bad_data_window_of_type_box2f.exr",
         exr_scanlines(RGB_HALF, 1, 1, 2, [exr_attr("dataWindow", "box2f", struct.pack("<4f", 0, 0, 0, 0))]))
    seed("exr", "bad_compression_10.exr", exr_scanlines(RGB_HALF, 1, 1)
         .replace(exr_attr("compression", "compression", u8(0)), exr_attr("compression", "compression", u8(10))))
    seed("exr", "bad_data_window_rows_inverted.exr", exr_scanlines(RGB_HALF, 1, 1)
         .replace(exr_attr("dataWindow", "box2i", sle32(0, 0, 0, 0)), exr_attr("dataWindow", "box2i", sle32(0, 0, 0, -2))))
    seed("exr", "bad_chunk_table_cut.exr", exr_scanlines(RGB_HALF, 1, 4)[:-4 * (8 + 6) - 20])
    seed("exr", "bad_channel_sampling_0.exr",
         exr_scanlines([("R", EXR_HALF, 1, 1)], 1, 1, chlist=exr_channels([("R", EXR_HALF, 0, 1)])))
    seed("exr", "bad_channel_list_longer_than_its_end.exr",
         exr_scanlines(RGB_HALF, 1, 1, chlist=exr_channels(RGB_HALF) + b"R\0"))
    seed("exr", "bad_subsampled_red.exr", exr_scanlines([("G", EXR_HALF, 1, 1), ("R", EXR_HALF, 2, 2)], 2, 2))
    seed("exr", "bad_no_colour_channel.exr", exr_scanlines([("Z", EXR_FLOAT, 1, 1)], 1, 1))
    seed("exr", "bad_inverted_data_window.exr", exr_scanlines(RGB_HALF, 1, 1)
         .replace(exr_attr("dataWindow", "box2i", sle32(0, 0, 0, 0)), exr_attr("dataWindow", "box2i", sle32(0, 0, -2, 0))))
    seed("exr", "bad_tile_size_0.exr", exr_tiled(RGB_HALF, 2, 2, 2, 0, [(0, 0, 2, 2)])
         .replace(exr_attr("tiles", "tiledesc", le32(2, 2) + u8(0)), exr_attr("tiles", "tiledesc", le32(0, 2) + u8(0))))
    seed("exr", "bad_negative_chunk_count.exr", exr_multi_part(RGB_HALF, 1, 1, chunk_count=-1))
    seed("exr", "bad_deep_part.exr", exr_multi_part(RGB_HALF, 1, 1, "deepscanline"))
    seed("exr", "bad_multi_part_cut_after_header.exr", exr_multi_part(RGB_HALF, 1, 1)[:-27])
    # An uncompressed line of 400 float samples in a file of a few hundred bytes.
    seed("exr", "bad_line_longer_than_the_file.exr", exr_scanlines([("R", EXR_FLOAT, 1, 1)], 400, 1)[:400])
    # A chunk table entry past the end of the file, which the library rebuilds from the chunks,
    # and a last chunk cut short.
    good = exr_scanlines(RGB_HALF, 2, 2)
    table_at = len(good) - 2 * (8 + 2 * 3 * 2) - 2 * 8  # two chunks of a line of two RGB half pixels
    seed("exr", "chunk_offset_past_end_rebuilt.exr", good[:table_at + 8] + struct.pack("<Q", 100000) + good[table_at + 16:])
    seed("exr", "bad_chunk_cut_short.exr", good[:-3])

# --- TGA ---------------------------------------------------------------------------------------


def tga_file(image_type, width, height, bits, descriptor=0, pixels=b"", colour_map=None, map_first=0, map_bits=0,
             extension_attributes=None, extension_size=495, extension_offset=None):
    """A TGA file; `colour_map` is the map's bytes. With `extension_attributes`, a version 2 file
    whose extension area gives that attributes type (or whose footer points at `extension_offset`)."""
    map_bytes = colour_map or b""
    map_length = len(map_bytes) // ((map_bits + 7) // 8) if colour_map is not None else 0
    header = u8(0, 1 if colour_map is not None else 0, image_type) + le16(map_first, map_length) + u8(map_bits)
    header += le16(0, 0, width, height) + u8(bits, descriptor)
    body = header + map_bytes + pixels
    if extension_attributes is None and extension_offset is None:
        return body
    offset = len(body) if extension_offset is None else extension_offset
    if extension_attributes is not None:
        extension = le16(extension_size) + bytes(492) + u8(extension_attributes)
        body += extension
    return body + le32(offset, 0) + b"TRUEVISION-XFILE.\0"


def tga_seeds():
    bgra = bytes((10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0, 200, 100, 50, 64))
    # Version 2 files whose extension area says what the attribute bits are: alpha, premultiplied
    # alpha (true colour, grey with alpha, a 32-bit colour map), and a type it does not define.
    seed("tga", "v2_alpha_rgba32.tga", tga_file(2, 2, 2, 32, 0, bgra, extension_attributes=3))
    seed("tga", "v2_premultiplied_rgba32.tga", tga_file(2, 2, 2, 32, 8, bgra, extension_attributes=4))
    seed("tga", "v2_premultiplied_grey_alpha.tga", tga_file(3, 2, 1, 16, 8, bytes((100, 200, 50, 0)), extension_attributes=4))
    seed("tga", "v2_premultiplied_map32.tga",
         tga_file(1, 2, 2, 8, 0, bytes((0, 1, 2, 3)), colour_map=bgra, map_bits=32, extension_attributes=4))
    seed("tga", "v2_attributes_type_5.tga", tga_file(2, 2, 1, 32, 8, bgra[:8], extension_attributes=5))
    # Footers that point at no usable extension area: past the footer, too close to it, and an
    # area whose own size is too small.
    seed("tga", "v2_extension_offset_past_footer.tga", tga_file(2, 1, 1, 32, 8, bgra[:4], extension_offset=4000))
    seed("tga", "v2_extension_offset_too_late.tga", tga_file(2, 1, 1, 32, 8, bgra[:4], extension_offset=18))
    seed("tga", "v2_extension_size_too_small.tga", tga_file(2, 1, 1, 32, 8, bgra[:4], extension_attributes=3,
                                                            extension_size=100))
    # Colour-mapped pictures with 16-bit indices, and with 16-bit map entries whose top bit is alpha.
    seed("tga", "map_16_bit_indices.tga", tga_file(1, 2, 1, 16, 0, le16(5, 6), colour_map=bgra[:12], map_first=4, map_bits=32))
    seed("tga", "map_16_bit_entries_alpha.tga",
         tga_file(1, 2, 1, 8, 1, bytes((0, 1)), colour_map=le16(0x7C00, 0x83E0), map_bits=16))
    # 15-bit true colour, and 16-bit grey without alpha bits.
    seed("tga", "rgb15.tga", tga_file(2, 2, 1, 15, 0, le16(0x7C00, 0x03FF)))
    seed("tga", "grey16_no_alpha.tga", tga_file(3, 2, 1, 16, 0, bytes((100, 7, 200, 9))))

    # 15-bit colour with an attribute bit declared (15 bits have no alpha), and a true-colour
    # picture that carries a colour map it does not use.
    seed("tga", "rgb15_alpha_bit_declared.tga", tga_file(2, 2, 1, 15, 1, le16(0xFC00, 0x03FF)))
    seed("tga", "true_colour_with_unused_map.tga", tga_file(2, 1, 1, 24, 0, bytes((1, 2, 3)), colour_map=bytes(6), map_bits=24))

    seed("tga", "bad_map_pixels_24_bits.tga", tga_file(1, 1, 1, 24, 0, bytes(3), colour_map=bytes(3), map_bits=24))
    seed("tga", "bad_grey_24_bits.tga", tga_file(3, 1, 1, 24, 0, bytes(3)))
    seed("tga", "bad_zero_width.tga", tga_file(2, 0, 1, 24, 0, bytes(3)))
    seed("tga", "bad_zero_height.tga", tga_file(2, 1, 0, 24, 0, bytes(3)))
    seed("tga", "bad_map_entries_8_bits.tga", tga_file(1, 1, 1, 8, 0, bytes(1), colour_map=bytes(2), map_bits=8))
    seed("tga", "bad_index_below_map_first.tga", tga_file(1, 1, 1, 8, 0, bytes(1), colour_map=bytes(3), map_first=2, map_bits=24))
    seed("tga", "bad_index_past_map.tga", tga_file(1, 1, 1, 8, 0, bytes((3,)), colour_map=bytes(6), map_bits=24))


# --- Radiance HDR ------------------------------------------------------------------------------


def hdr_file(resolution, data, header=b"FORMAT=32-bit_rle_rgbe\n"):
    return b"#?RADIANCE\n" + header + b"\n" + resolution + b"\n" + data


def hdr_seeds():
    flat8 = bytes((2, 3, 4, 130)) + bytes((0, 0, 0, 0)) + bytes((100, 50, 25, 128)) * 6
    # Flat scanlines of 8 pixels whose first pixel looks like the start of a run-length scanline
    # but is not one (second byte not 2, or the length's top bit set); a pixel with exponent 0.
    seed("hdr", "flat_first_pixel_2_3.hdr", hdr_file(b"-Y 1 +X 8", flat8))
    seed("hdr", "flat_first_pixel_length_bit.hdr", hdr_file(b"-Y 1 +X 8", bytes((2, 2, 0x80, 130)) + flat8[4:]))
    # A run-length scanline followed by a last scanline that the file cuts short.
    rle8 = bytes((2, 2, 0, 8)) + bytes((136, 100)) * 4
    seed("hdr", "bad_cut_in_last_scanline.hdr", hdr_file(b"-Y 2 +X 8", rle8 + bytes(3)))

    seed("hdr", "bad_format_rgbf.hdr", hdr_file(b"-Y 1 +X 1", bytes(4), b"FORMAT=32-bit_rle_rgbf\n"))
    for name, line in [("same_axes", b"-Y 1 +Y 1"), ("no_sign", b"Y 1 +X 1"), ("axis_z", b"-Z 1 +X 1"),
                       ("no_space", b"-Y1 +X 1"), ("size_too_large", b"-Y 4294967296 +X 1"), ("size_0", b"-Y 0 +X 1"),
                       ("trailing_text", b"-Y 1 +X 1 x"), ("one_axis", b"-Y 1")]:
        seed("hdr", f"bad_resolution_{name}.hdr", hdr_file(line, bytes((50, 50, 50, 128))))
    # Flat pixels that begin with 1 but are not repeat codes.
    seed("hdr", "flat_pixels_starting_with_1.hdr", hdr_file(b"-Y 1 +X 3", bytes((1, 2, 3, 128, 1, 1, 2, 128, 1, 1, 1, 0))[:8] +
                                                             bytes((1, 1, 1, 1))))
    seed("hdr", "bad_resolution_sign_only.hdr", hdr_file(b"-Y", bytes(4)))
    seed("hdr", "bad_resolution_no_size.hdr", hdr_file(b"-Y ", bytes(4)))
    seed("hdr", "bad_truncated.hdr", hdr_file(b"-Y 4 +X 1", bytes(12)))
    seed("hdr", "bad_rle_length_mismatch.hdr", hdr_file(b"-Y 1 +X 8", bytes((2, 2, 0, 9)) + bytes((136, 100)) * 4))
    seed("hdr", "bad_rle_count_0.hdr", hdr_file(b"-Y 1 +X 8", bytes((2, 2, 0, 8, 0)) + bytes(40)))
    seed("hdr", "bad_rle_overrun.hdr", hdr_file(b"-Y 1 +X 8", bytes((2, 2, 0, 8, 137, 5)) + bytes(40)))
    pixel = bytes((50, 50, 50, 128))
    seed("hdr", "bad_repeat_at_start.hdr", hdr_file(b"-Y 1 +X 2", bytes((1, 1, 1, 1)) + pixel))
    seed("hdr", "bad_repeat_count_too_large.hdr", hdr_file(b"-Y 1 +X 2", pixel + bytes((1, 1, 1, 0)) * 4 + pixel))
    seed("hdr", "bad_repeat_overrun.hdr", hdr_file(b"-Y 1 +X 2", pixel + bytes((1, 1, 1, 5))))


# --- GIF ---------------------------------------------------------------------------------------


def lzw_codes(indices, min_size):
    """The LZW codes (with their widths) of `indices`, as a GIF encoder writes them."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    width, next_code = min_size + 1, end + 1
    table = {(i,): i for i in range(clear)}
    codes = [(clear, width)]
    current = ()
    for index in indices:
        longer = current + (index,)
        if longer in table:
            current = longer
            continue
        codes.append((table[current], width))
        if next_code < 4096:
            table[longer] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        current = (index,)
    if current:
        codes.append((table[current], width))
        # A decoder adds an entry for this last code too, which may widen the end code.
        if next_code < 4096 and next_code + 1 > (1 << width) and width < 12 and len(codes) > 2:
            width += 1
    codes.append((end, width))
    return codes


def pack_codes(codes):
    value, bits, out = 0, 0, bytearray()
    for code, width in codes:
        value |= code << bits
        bits += width
        while bits >= 8:
            out.append(value & 0xFF)
            value >>= 8
            bits -= 8
    if bits:
        out.append(value & 0xFF)
    return bytes(out)


def sub_blocks(data, terminate=True):
    out = b"".join(u8(len(data[i:i + 255])) + data[i:i + 255] for i in range(0, len(data), 255))
    return out + (b"\0" if terminate else b"")


def gif_file(width, height, frame, palette_bits=1, extensions=b"", trailer=b";"):
    """A GIF with a global table of 2^palette_bits colours (none for 0), `extensions`, then `frame`."""
    flags = 0x80 | 0x70 | (palette_bits - 1) if palette_bits else 0
    table = b"".join(bytes((i * 40 % 256, i * 90 % 256, i * 150 % 256)) for i in range(1 << palette_bits)) if palette_bits else b""
    return b"GIF89a" + le16(width, height) + u8(flags, 0, 0) + table + extensions + frame + trailer


def gif_frame(width, height, data, min_size=2, left=0, top=0, interlaced=False):
    return b"," + le16(left, top, width, height) + u8(0x40 if interlaced else 0) + u8(min_size) + data


def gif_seeds():
    two_by_two = gif_frame(2, 2, sub_blocks(pack_codes(lzw_codes([0, 1, 1, 0], 2))))
    # No colour table at all: indices are grey levels.
    seed("gif", "no_colour_table_2x2.gif", gif_file(2, 2, two_by_two, palette_bits=0))
    # A graphic control extension of 3 bytes, too short to hold a transparent index.
    seed("gif", "short_graphic_control.gif", gif_file(2, 2, two_by_two, extensions=b"\x21\xf9\x03\x01\x00\x00\x00"))
    # Frames that reach past the logical screen: to its right, and below it (interlaced).
    seed("gif", "frame_right_of_screen.gif", gif_file(2, 2, gif_frame(2, 2, sub_blocks(pack_codes(lzw_codes([1] * 4, 2))), left=3)))
    seed("gif", "interlaced_frame_below_screen.gif",
         gif_file(2, 2, gif_frame(2, 6, sub_blocks(pack_codes(lzw_codes([1, 0] * 6, 2))), interlaced=True)))
    # A frame of no rows.
    seed("gif", "frame_height_0.gif", gif_file(2, 2, gif_frame(2, 0, sub_blocks(pack_codes([(4, 3), (5, 3)])))))
    # Pixel data that the file cuts inside a sub-block: the rest stays undrawn.
    data = pack_codes(lzw_codes([(i * 7) % 4 for i in range(64)], 2))
    seed("gif", "cut_in_pixel_data.gif", gif_file(8, 8, gif_frame(8, 8, u8(len(data)) + data[: len(data) // 2]), palette_bits=2,
                                                  trailer=b""))
    # Minimum code sizes of 9: codes that grow to 10 bits over 32x32 varied indices; an end code
    # before the last pixel; data that stops at a zero block, or at the end of the file inside a
    # block, before its end code; and more pixels than the frame holds.
    varied = [(i * 37 + i // 7 * 11) % 251 for i in range(32 * 32)]
    seed("gif", "wide9_codes_grow_to_10_bits.gif", gif_file(32, 32, gif_frame(32, 32, sub_blocks(pack_codes(lzw_codes(varied, 9))), 9),
                                                            palette_bits=8))
    seed("gif", "wide9_end_code_early.gif", gif_file(4, 1, gif_frame(4, 1, sub_blocks(pack_codes(lzw_codes([1, 2], 9))), 9)))
    no_end = pack_codes(lzw_codes([1, 2], 9)[:-1])
    seed("gif", "wide9_data_ends_without_end_code.gif", gif_file(4, 1, gif_frame(4, 1, sub_blocks(no_end), 9)))
    seed("gif", "wide9_file_ends_in_block.gif", gif_file(4, 1, gif_frame(4, 1, u8(len(no_end) + 4) + no_end, 9), trailer=b""))
    seed("gif", "wide9_file_ends_at_block.gif", gif_file(4, 1, gif_frame(4, 1, sub_blocks(no_end, False), 9), trailer=b""))
    seed("gif", "wide9_more_pixels_than_frame.gif", gif_file(2, 1, gif_frame(2, 1, sub_blocks(pack_codes(lzw_codes([1, 1, 1, 1], 9))), 9)))
    # Wide codes in frames that reach past the screen, and indices past any colour table.
    wide_1111 = sub_blocks(pack_codes(lzw_codes([1] * 4, 9)))
    seed("gif", "wide9_frame_right_of_screen.gif", gif_file(2, 2, gif_frame(2, 2, wide_1111, 9, left=3)))
    seed("gif", "wide9_interlaced_frame_below_screen.gif", gif_file(2, 1, gif_frame(2, 2, wide_1111, 9, interlaced=True)))
    seed("gif", "wide9_indices_past_table.gif", gif_file(2, 1, gif_frame(2, 1, sub_blocks(pack_codes(lzw_codes([300, 1], 9))), 9)))
    # A graphic control extension with no data.
    seed("gif", "empty_graphic_control.gif", gif_file(2, 2, two_by_two, extensions=b"\x21\xf9\x00"))

    seed("gif", "bad_wide9_first_code_not_a_colour.gif",
         gif_file(2, 1, gif_frame(2, 1, sub_blocks(pack_codes([(512, 10), (514, 10), (513, 10)])), 9)))
    seed("gif", "bad_wide9_code_past_table.gif",
         gif_file(2, 1, gif_frame(2, 1, sub_blocks(pack_codes([(512, 10), (1, 10), (600, 10), (513, 10)])), 9)))
    seed("gif", "bad_min_code_size_12.gif", gif_file(2, 1, gif_frame(2, 1, sub_blocks(bytes(4)), 12)))
    seed("gif", "bad_screen_width_0.gif", gif_file(0, 1, two_by_two))
    seed("gif", "bad_screen_height_0.gif", gif_file(1, 0, two_by_two))
    seed("gif", "bad_cut_in_second_extension_block.gif", gif_file(2, 2, b"", extensions=b"\x21\xfe\x02ab\x05a", trailer=b""))
    seed("gif", "bad_unknown_record.gif", gif_file(2, 2, b"\x99" + two_by_two))
    seed("gif", "bad_cut_after_extension_introducer.gif", gif_file(2, 2, b"", extensions=b"\x21", trailer=b""))
    seed("gif", "bad_cut_in_extension.gif", gif_file(2, 2, b"", extensions=b"\x21\xfe\x05ab", trailer=b""))
    seed("gif", "bad_cut_in_frame_descriptor.gif", gif_file(2, 2, two_by_two[:6], trailer=b""))

# --- TIFF --------------------------------------------------------------------------------------

SHORT, LONG = 3, 4


def tiff_file(width, height, bits, photometric, chunks, samples=1, tags=None, tiles=None, rows_per_strip=None):
    """A little-endian, uncompressed TIFF whose strips (or `tiles`: (width, height)) are `chunks`;
    `tags` adds or replaces entries as {tag: (type, [values])}."""
    entries = {
        256: (LONG, [width]), 257: (LONG, [height]), 258: (SHORT, [bits] * samples), 259: (SHORT, [1]),
        262: (SHORT, [photometric]), 277: (SHORT, [samples]),
    }
    if tiles:
        entries[322] = (SHORT, [tiles[0]])
        entries[323] = (SHORT, [tiles[1]])
        offsets_tag, counts_tag = 324, 325
    else:
        entries[278] = (LONG, [height if rows_per_strip is None else rows_per_strip])
        offsets_tag, counts_tag = 273, 279
    entries[offsets_tag] = (LONG, [0] * len(chunks))
    entries[counts_tag] = (LONG, [len(c) for c in chunks])
    entries.update(tags or {})
    ifd_size = 2 + 12 * len(entries) + 4
    # Values longer than 4 bytes, then the chunks, follow the directory.
    extra_at = 8 + ifd_size
    extra = b""
    packed = {}
    for tag, (kind, values) in entries.items():
        data = struct.pack(f"<{len(values)}{'H' if kind == SHORT else 'I'}", *values)
        packed[tag] = data
        if len(data) > 4:
            extra += data + (b"\0" if len(data) % 2 else b"")
    chunk_at = extra_at + len(extra)
    offsets = []
    for chunk in chunks:
        offsets.append(chunk_at)
        chunk_at += len(chunk)
    if offsets_tag not in (tags or {}):
        entries[offsets_tag] = (LONG, offsets)
        packed[offsets_tag] = struct.pack(f"<{len(offsets)}I", *offsets)
    directory = le16(len(entries))
    extra = b""
    for tag in sorted(entries):
        kind, values = entries[tag]
        data = packed[tag]
        if len(data) > 4:
            directory += le16(tag, kind) + le32(len(values), extra_at + len(extra))
            extra += data + (b"\0" if len(data) % 2 else b"")
        else:
            directory += le16(tag, kind) + le32(len(values)) + data.ljust(4, b"\0")
    directory += le32(0)
    return b"II*\0" + le32(8) + directory + extra + b"".join(chunks)


def tiff_seeds():
    rgb2x2 = bytes((255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255))
    # Every orientation of a 2x2 RGB picture (5 to 8 are turned a quarter in the file's terms).
    for orientation in range(2, 9):
        seed("tiff", f"orientation_{orientation}_rgb8_2x2.tif",
             tiff_file(2, 2, 8, 2, [rgb2x2], 3, {274: (SHORT, [orientation])}))
    # Grey with 0 as white, at 8 and 16 bits.
    seed("tiff", "min_is_white_grey8_2x1.tif", tiff_file(2, 1, 8, 0, [bytes((0, 200))]))
    seed("tiff", "min_is_white_grey16_2x1.tif", tiff_file(2, 1, 16, 0, [le16(0, 50000)]))
    # Grey as 64-bit floats, and RGB with an extra sample that is not alpha.
    seed("tiff", "float64_grey_2x1.tif", tiff_file(2, 1, 64, 1, [struct.pack("<2d", 0.25, 1.0)], 1, {339: (SHORT, [3])}))
    seed("tiff", "rgb8_extra_sample_unspecified_2x1.tif",
         tiff_file(2, 1, 8, 2, [bytes((10, 20, 30, 40, 50, 60, 70, 80))], 4, {338: (SHORT, [0])}))
    # Separate planes, as strips and as tiles (16x16, the smallest tile).
    planes = [bytes((255, 0)), bytes((0, 255)), bytes((9, 9))]
    seed("tiff", "planar_rgb8_strips_2x1.tif", tiff_file(2, 1, 8, 2, planes, 3, {284: (SHORT, [2])}))
    tile_planes = [bytes((i * 85 + k) % 256 for k in range(256)) for i in (0, 1, 2)]
    seed("tiff", "planar_rgb8_tiles_16x16.tif", tiff_file(16, 16, 8, 2, tile_planes, 3, {284: (SHORT, [2])}, tiles=(16, 16)))
    # More rows per strip than the picture has.
    seed("tiff", "rows_per_strip_past_height.tif", tiff_file(2, 2, 8, 1, [bytes((1, 2, 3, 4))], rows_per_strip=100))

    seed("tiff", "bad_float_min_is_white.tif", tiff_file(1, 1, 32, 0, [struct.pack("<f", 0.5)], 1, {339: (SHORT, [3])}))
    seed("tiff", "bad_rgb_with_one_sample.tif", tiff_file(2, 1, 8, 2, [bytes((1, 2))]))
    seed("tiff", "bad_strip_cut_short.tif", tiff_file(2, 2, 8, 1, [bytes((1, 2, 3, 4))])[:-2])
    seed("tiff", "bad_tile_cut_short.tif", tiff_file(16, 16, 8, 1, [bytes(256)], tiles=(16, 16))[:-100])

# --- PNM and PAM -------------------------------------------------------------------------------


def pnm_seeds():
    # Vertical tab and form feed between header fields.
    seed("pnm", "p5_vt_ff_separators.pgm", b"P5\v2\f1\r255\n\x10\x20")

    seed("pnm", "bad_magic_p8.pnm", b"P8\n1 1\n255\n\0")
    seed("pnm", "bad_cut_in_header_number.pgm", b"P5\n1 ")
    seed("pnm", "bad_header_end_not_blank.pgm", b"P5\n1 1\n255x\0")
    seed("pnm", "bad_plain_bitmap_cut.pbm", b"P1\n2 2\n0 1 1")
    seed("pnm", "bad_plain_bitmap_digit_2.pbm", b"P1\n2 1\n0 2")
    seed("pnm", "bad_pam_cut_in_header.pam", b"P7\nWIDTH 1\n")
    seed("pnm", "bad_pam_tuple_type_too_long.pam",
         b"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE " + b"A" * 200 + b"\nTUPLTYPE " + b"B" * 60 + b"\nENDHDR\n\0")
    for missing in (b"WIDTH 1\n", b"HEIGHT 1\n", b"DEPTH 1\n", b"MAXVAL 255\n"):
        header = b"WIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n".replace(missing, b"")
        seed("pnm", f"bad_pam_without_{missing.split()[0].decode().lower()}.pam", b"P7\n" + header + b"ENDHDR\n\0")
    seed("pnm", "bad_pam_depth_5.pam", b"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\n" + bytes(5))
    # Two tuple type lines join with a space: "GRAYSCALE ALPHA" is no known type.
    seed("pnm", "bad_pam_two_tuple_type_lines.pam",
         b"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nTUPLTYPE ALPHA\nENDHDR\n\x10\x20")
    seed("pnm", "bad_pam_tuple_type_cmyk.pam", b"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n" + bytes(4))
    seed("pnm", "bad_pam_depth_not_tuple_type.pam", b"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n" + bytes(6))


# --- farbfeld, ICO -----------------------------------------------------------------------------


def farbfeld_ico_seeds():
    seed("farbfeld", "bad_height_0.ff", b"farbfeld" + be32(1, 0))
    # Two 1x1 pictures of the same size: the one of more bits per pixel is chosen.
    bitmap24 = bmp_info(40, 1, 2, 24) + bytes((10, 20, 30, 0)) + bytes(4)
    bitmap32 = bmp_info(40, 1, 2, 32) + bytes((10, 20, 30, 200)) + bytes(4)
    entries = (u8(1, 1, 0, 0) + le16(1, 24) + le32(len(bitmap24), 6 + 32) +
               u8(1, 1, 0, 0) + le16(1, 32) + le32(len(bitmap32), 6 + 32 + len(bitmap24)))
    seed("ico", "same_size_more_bits_second.ico", le16(0, 1, 2) + entries + bitmap24 + bitmap32)

    def icon(bitmap, bits=32):
        return le16(0, 1, 1) + u8(2, 2, 0, 0) + le16(1, bits) + le32(len(bitmap), 22) + bitmap

    masks = le32(0xFF0000, 0xFF00, 0xFF)
    # Bitmaps inside icons: 32-bit colour with masks and no alpha, under an AND mask; 32-bit
    # colour whose alpha is 0 everywhere (the AND mask decides); a mask cut short (opaque);
    # rows stored from the top.
    and_mask = bytes((0x40, 0, 0, 0, 0x80, 0, 0, 0))
    seed("ico", "bitmap32_masks_and_mask.ico", icon(bmp_info(40, 2, 4, 32, 3) + masks + bytes(range(16)) + and_mask))
    seed("ico", "bitmap32_alpha_all_zero.ico",
         icon(bmp_info(40, 2, 4, 32) + bytes((9, 8, 7, 0)) * 4 + and_mask))
    seed("ico", "bitmap24_mask_cut_short.ico", icon(bmp_info(40, 2, 4, 24) + bytes(16) + and_mask[:6], 24))
    seed("ico", "bitmap24_top_down.ico", icon(bmp_info(40, 2, -4, 24) + bytes(range(16)) + and_mask, 24))

    seed("ico", "bad_bitmap_rle8.ico", icon(bmp_info(40, 2, 4, 8, 1, colours_used=2) + bytes(8) + bytes((2, 1, 0, 1)), 8))
    seed("ico", "bad_bitmap_one_row.ico", icon(bmp_info(40, 2, 1, 24) + bytes(8), 24))
    # An 8-bit bitmap that does not say how many colours: 256 are implied, more than the entry holds.
    seed("ico", "bad_bitmap_palette_past_entry.ico", icon(bmp_info(40, 2, 4, 8) + bytes(64), 8))

# --- QOI ---------------------------------------------------------------------------------------


def qoi_chunks(pixels):
    """The chunks of `pixels` ((r, g, b, a) each), as the reference encoder writes them."""
    out = bytearray()
    index = [(0, 0, 0, 0)] * 64
    previous = (0, 0, 0, 255)
    run = 0
    for i, pixel in enumerate(pixels):
        if pixel == previous:
            run += 1
            if run == 62 or i == len(pixels) - 1:
                out.append(0xC0 | (run - 1))
                run = 0
            continue
        if run > 0:
            out.append(0xC0 | (run - 1))
            run = 0
        r, g, b, a = pixel
        slot = (r * 3 + g * 5 + b * 7 + a * 11) % 64
        if index[slot] == pixel:
            out.append(slot)
        else:
            index[slot] = pixel
            if a == previous[3]:
                dr, dg, db = ((r - previous[0] + 128) % 256 - 128, (g - previous[1] + 128) % 256 - 128,
                              (b - previous[2] + 128) % 256 - 128)
                if -2 <= dr <= 1 and -2 <= dg <= 1 and -2 <= db <= 1:
                    out.append(0x40 | (dr + 2) << 4 | (dg + 2) << 2 | (db + 2))
                elif -32 <= dg <= 31 and -8 <= dr - dg <= 7 and -8 <= db - dg <= 7:
                    out += u8(0x80 | (dg + 32), (dr - dg + 8) << 4 | (db - dg + 8))
                else:
                    out += u8(0xFE, r, g, b)
            else:
                out += u8(0xFF, r, g, b, a)
        previous = pixel
    return bytes(out)


QOI_END = bytes(7) + b"\x01"


def qoi_file(width, height, channels, pixels, colourspace=0, end=QOI_END):
    return b"qoif" + be32(width, height) + u8(channels, colourspace) + qoi_chunks(pixels) + end


def qoi_seeds():
    # Every kind of chunk: runs, index hits, small and luma differences, full colours, and (with
    # alpha) colours whose alpha changes.
    grey_ramp = [(v, v, v, 255) for v in (0, 0, 0, 1, 2, 40, 41, 0, 200, 90, 200, 7)]
    seed("qoi", "rgb_4x3.qoi", qoi_file(4, 3, 3, grey_ramp))
    colours = [(255, 0, 0, 255), (255, 0, 0, 128), (0, 0, 255, 0), (255, 0, 0, 128), (10, 20, 30, 40), (12, 21, 30, 40)]
    seed("qoi", "rgba_3x2.qoi", qoi_file(3, 2, 4, colours))
    seed("qoi", "linear_colourspace_2x2.qoi", qoi_file(2, 2, 3, colours[:4], colourspace=1))
    seed("qoi", "run_of_100_10x10.qoi", qoi_file(10, 10, 3, [(5, 6, 7, 255)] * 100))
    # A run over more pixels than the picture has; the end marker missing; the stream cut after
    # a few chunks (the last decoded pixel repeats).
    seed("qoi", "run_past_the_picture_2x2.qoi", b"qoif" + be32(2, 2) + u8(3, 0) + u8(0xFD) + QOI_END)
    seed("qoi", "no_end_marker_3x2.qoi", qoi_file(3, 2, 4, colours, end=b""))
    cut = qoi_file(20, 20, 3, [(x * 13 % 256, x * 7 % 256, x % 256, 255) for x in range(400)])
    seed("qoi", "cut_in_pixel_data_20x20.qoi", cut[:14 + 40] + QOI_END)
    seed("qoi", "bad_magic.qoi", b"qoig" + qoi_file(2, 2, 3, colours[:4])[4:])
    seed("qoi", "bad_channels_5.qoi", b"qoif" + be32(2, 2) + u8(5, 0) + qoi_chunks(colours[:4]) + QOI_END)
    seed("qoi", "bad_colourspace_2.qoi", qoi_file(2, 2, 3, colours[:4], colourspace=2))
    seed("qoi", "bad_width_0.qoi", b"qoif" + be32(0, 2) + u8(3, 0) + QOI_END)
    seed("qoi", "bad_header_cut.qoi", b"qoif" + be32(2))
    # Too short for even one chunk per 62 pixels; a picture past the decoding limit.
    seed("qoi", "bad_too_short_for_its_pixels.qoi", b"qoif" + be32(1000, 1000) + u8(3, 0) + u8(0xFD) * 8 + QOI_END)
    seed("qoi", "bad_past_the_limit.qoi", b"qoif" + be32(20000, 20000) + u8(4, 0) + u8(0xFD) * 64 + QOI_END)


# --- WebP --------------------------------------------------------------------------------------


def riff_chunk(tag, payload):
    return tag + le32(len(payload)) + payload + (b"\0" if len(payload) % 2 else b"")


def webp_animation(frames, width=1, height=1):
    """An animated WebP (VP8X, ANIM) of the given ANMF payloads."""
    vp8x = u8(0x02, 0, 0, 0) + le32(width - 1)[:3] + le32(height - 1)[:3]
    body = riff_chunk(b"VP8X", vp8x) + riff_chunk(b"ANIM", le32(0) + le16(0))
    body += b"".join(riff_chunk(b"ANMF", frame) for frame in frames)
    return b"RIFF" + le32(4 + len(body)) + b"WEBP" + body


def webp_seeds():
    # A frame whose lossless bitstream ends after its header: the animation opens, its first
    # frame does not decode.
    frame = bytes(6) + bytes(6) + le32(100)[:3] + u8(0) + riff_chunk(b"VP8L", b"\x2f\0\0\0\0")
    seed("webp", "bad_animation_first_frame_cut.webp", webp_animation([frame]))


# --- EXIF orientation ---------------------------------------------------------------------------

CORPUS = HERE.parents[2] / "testdata" / "corpus"


def exif_block(entries, big_endian=False, prefix=b""):
    """A TIFF-structured EXIF block whose first directory holds `entries` (tag, type, count,
    value), values inline."""
    order = ">" if big_endian else "<"
    out = prefix + (b"MM\0*" if big_endian else b"II*\0") + struct.pack(order + "IH", 8, len(entries))
    for tag, kind, count, value in entries:
        value_bytes = struct.pack(order + "HH", value, 0) if kind == SHORT else struct.pack(order + "I", value)
        out += struct.pack(order + "HHI", tag, kind, count) + value_bytes
    return out + struct.pack(order + "I", 0)


def orientation_exif(orientation):
    return exif_block([(0x010F, 2, 4, 0x00414243), (0x0112, SHORT, 1, orientation)])


def png_chunk(tag, data):
    return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))


def png_with_chunk(png, tag, data, before):
    at = png.index(before) - 4
    return png[:at] + png_chunk(tag, data) + png[at:]


def webp_extended_with_exif(simple, width, height, exif):
    vp8x = u8(0x08, 0, 0, 0) + le32(width - 1)[:3] + le32(height - 1)[:3]
    body = riff_chunk(b"VP8X", vp8x) + simple[12:] + riff_chunk(b"EXIF", exif)
    return b"RIFF" + le32(4 + len(body)) + b"WEBP" + body


def orientation_seeds():
    seed("exif", "little_rotate_cw.bin",
         exif_block([(0x010F, 2, 4, 0x41424300), (0x0112, SHORT, 1, 6), (0x011A, 5, 1, 100)]))
    seed("exif", "big_transverse.bin", exif_block([(0x0112, SHORT, 1, 7)], big_endian=True))
    seed("exif", "prefixed_mirror.bin", exif_block([(0x0112, SHORT, 1, 2)], prefix=b"Exif\0\0"))
    seed("exif", "long_type.bin", exif_block([(0x0100, LONG, 1, 640), (0x0112, LONG, 1, 3)], big_endian=True))

    # The formats that carry EXIF, from small corpus files, each with an orientation; and for
    # the converter's fuzz target, whose first byte picks the format (0 JPEG, 1 PNG, 2 TIFF, 3 WebP).
    jpeg = (CORPUS / "generated/jpeg/cjpeg_odd_37x23.jpg").read_bytes()
    segment = b"Exif\0\0" + orientation_exif(6)
    oriented_jpeg = jpeg[:2] + b"\xff\xe1" + struct.pack(">H", 2 + len(segment)) + segment + jpeg[2:]
    png = (CORPUS / "pngsuite/basn2c08.png").read_bytes()
    oriented_png = png_with_chunk(png, b"eXIf", orientation_exif(8), b"IDAT")
    late_exif_png = png_with_chunk(png, b"eXIf", orientation_exif(3), b"IEND")
    lossy = (CORPUS / "libwebp-test-data/small_31x13.webp").read_bytes()
    oriented_webp = webp_extended_with_exif(lossy, 31, 13, orientation_exif(2))
    rgb2x2 = bytes((255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255))
    oriented_tiff = tiff_file(2, 2, 8, 2, [rgb2x2], 3, {274: (SHORT, [5])})
    seed("jpeg", "exif_orientation_6.jpg", oriented_jpeg)
    seed("png", "exif_orientation_8.png", oriented_png)
    seed("png", "exif_after_image_data.png", late_exif_png)
    seed("webp", "extended_exif_orientation_2.webp", oriented_webp)
    seed("stream", "orientation_jpeg_6.jpg", u8(0) + oriented_jpeg)
    seed("stream", "orientation_png_8.png", u8(1) + oriented_png)
    seed("stream", "orientation_tiff_5.tif", u8(2) + oriented_tiff)
    seed("stream", "orientation_webp_2.webp", u8(3) + oriented_webp)


def main():
    bmp_seeds()
    dds_seeds()
    exr_seeds()
    tga_seeds()
    hdr_seeds()
    gif_seeds()
    tiff_seeds()
    pnm_seeds()
    farbfeld_ico_seeds()
    webp_seeds()
    orientation_seeds()
    qoi_seeds()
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

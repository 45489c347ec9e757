#!/usr/bin/env python3
"""Makes the four small sample images the start-up check decodes and writes
them as C++ byte arrays to src/app/sample_images.inc.

The PNG and the JPEG are drawn by ImageMagick's `convert`, the GIF and the
BMP are written here byte by byte; each is brought to its fixed size with the
format's own room for comments (a PNG tEXt chunk, a JPEG COM segment, a GIF
comment extension, spare bytes after the BMP pixels)."""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

SIZES = {"png": 118, "jpeg": 564, "gif": 48, "bmp": 104}


def convert(args, suffix):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "sample." + suffix)
        subprocess.run(["convert", *args, "-strip", path], check=True)
        with open(path, "rb") as f:
            return f.read()


def pad_png(data, size):
    iend = data.rindex(b"IEND") - 4
    missing = size - len(data) - 12 - len(b"Comment\0")
    assert missing >= 0, len(data)
    body = b"tEXt" + b"Comment\0" + b"p" * missing
    chunk = struct.pack(">I", len(body) - 4) + body + struct.pack(">I", zlib.crc32(body))
    return data[:iend] + chunk + data[iend:]


def pad_jpeg(data, size):
    missing = size - len(data) - 4
    assert missing >= 0, len(data)
    segment = b"\xff\xfe" + struct.pack(">H", missing + 2) + b"p" * missing
    return data[:2] + segment + data[2:]


def pad_gif(data, size):
    missing = size - len(data)
    if missing == 0:
        return data
    assert missing >= 4, len(data)
    text = b"p" * (missing - 4)
    block = b"\x21\xfe" + bytes([len(text)]) + text + b"\x00" if text else None
    assert block, "no room for a comment"
    return data[:-1] + block + data[-1:]


def lzw_encode(pixels, min_code_size):
    """GIF's variable-length LZW, least significant bit first."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    table = {bytes([i]): i for i in range(clear)}
    next_code, width = end + 1, min_code_size + 1
    bits, count, out = 0, 0, bytearray()

    def emit(code):
        nonlocal bits, count
        bits |= code << count
        count += width
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8

    emit(clear)
    current = b""
    for p in pixels:
        candidate = current + bytes([p])
        if candidate in table:
            current = candidate
            continue
        emit(table[current])
        table[candidate] = next_code
        next_code += 1
        if next_code > (1 << width) and width < 12:
            width += 1
        current = bytes([p])
    emit(table[current])
    emit(end)
    if count:
        out.append(bits & 0xFF)
    return bytes(out)


def make_gif():
    # 8 x 8, two colours: white with a blue band in the middle rows.
    pixels = [1 if 3 <= y <= 4 else 0 for y in range(8) for x in range(8)]
    data = lzw_encode(pixels, 2)
    gif = b"GIF89a" + struct.pack("<HHBBB", 8, 8, 0x80, 0, 0)
    gif += bytes([0xFF, 0xFF, 0xFF, 0x20, 0x40, 0xC0])
    gif += b"\x2c" + struct.pack("<HHHHB", 0, 0, 8, 8, 0)
    gif += bytes([2, len(data)]) + data + b"\x00"
    return gif + b"\x3b"


def make_bmp(size):
    # 4 x 4, 24 bits; rows of 12 bytes need no padding. The two spare bytes
    # after the pixels are counted in the image size, as many writers do.
    width = height = 4
    pixels = b"".join(bytes([0x30, 0x30, 0xC0]) * width for _ in range(height))
    spare = size - 54 - len(pixels)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels) + spare,
                       2835, 2835, 0, 0)
    header = b"BM" + struct.pack("<IHHI", size, 0, 0, 54)
    return header + info + pixels + b"\0" * spare


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    images = {
        "png": pad_png(convert(["-size", "4x4", "xc:#3070c0", "-define", "png:color-type=2"], "png"), SIZES["png"]),
        "jpeg": pad_jpeg(convert(["-size", "8x8", "gradient:#ffffff-#204080", "-quality", "50",
                                  "-sampling-factor", "2x2"], "jpg"), SIZES["jpeg"]),
        "gif": pad_gif(make_gif(), SIZES["gif"]),
        "bmp": make_bmp(SIZES["bmp"]),
    }
    for kind, data in images.items():
        assert len(data) == SIZES[kind], (kind, len(data))
    lines = ["// Made by scripts/make_sample_images.py; do not edit.", ""]
    for kind, data in images.items():
        lines.append("inline const unsigned char Sample%s[%d] = {" % (kind.capitalize(), len(data)))
        for i in range(0, len(data), 16):
            lines.append("    " + ", ".join("0x%02x" % b for b in data[i:i + 16]) + ",")
        lines.append("};")
    with open(os.path.join(root, "src", "app", "sample_images.inc"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    sys.exit(main())

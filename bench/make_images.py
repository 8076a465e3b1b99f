"""Makes a folder of JPEG, PNG, TIFF and WebP images that embed ICC profiles, some damaged,
for the benchmark of velunor-check against exiftool over images (bench/images.sh).

    make_images.py FOLDER COUNT PROFILE...

Each image is one pixel's container around one of the profiles, taken in turn; every format
in turn, JPEG in one or several segments, TIFF and BigTIFF in both byte orders. One image in
seven is damaged: cut short, a JPEG segment twice, or a TIFF IFD chain that loops.
"""
import os
import struct
import sys
import zlib


def jpeg(profile, segments, components=3):
    segments = max(segments, -(-len(profile) // 65000))  # a segment holds at most 65 519 bytes
    out = b"\xff\xd8" + b"\xff\xe0" + struct.pack(">H", 16) + b"JFIF\0\x01\x02\0\0\x01\0\x01\0\0"
    piece = -(-len(profile) // segments)
    for seq in range(segments):
        data = b"ICC_PROFILE\0" + bytes([seq + 1, segments]) + profile[seq * piece:(seq + 1) * piece]
        out += b"\xff\xe2" + struct.pack(">H", len(data) + 2) + data
    frame = bytes([8, 0, 1, 0, 1, components]) + bytes(3 * components)
    out += b"\xff\xc0" + struct.pack(">H", len(frame) + 2) + frame
    return out + b"\xff\xda\x00\x02\x12\x34\xff\xd9"


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(profile):
    header = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"iCCP", b"ICC Profile\0\0" + zlib.compress(profile)) +
            chunk(b"IDAT", zlib.compress(b"\0\0\0\0")) + chunk(b"IEND", b""))


def tiff(profile, little, big, loop=False):
    order = "<" if little else ">"
    mark = b"II" if little else b"MM"
    if big:
        head = mark + struct.pack(order + "HHHQ", 43, 8, 0, 16)
        entries = [(256, 3, 1, 1), (262, 3, 1, 2), (34675, 7, len(profile), 16 + 8 + 3 * 20 + 8)]
        ifd = struct.pack(order + "Q", len(entries))
        for tag, kind, count, value in entries:
            value_bytes = struct.pack(order + "H", value) + bytes(6) if kind == 3 else struct.pack(order + "Q", value)
            ifd += struct.pack(order + "HHQ", tag, kind, count) + value_bytes
        ifd += struct.pack(order + "Q", 16 if loop else 0)
    else:
        head = mark + struct.pack(order + "HI", 42, 8)
        entries = [(256, 3, 1, 1), (262, 3, 1, 2), (34675, 7, len(profile), 8 + 2 + 3 * 12 + 4)]
        ifd = struct.pack(order + "H", len(entries))
        for tag, kind, count, value in entries:
            value_bytes = struct.pack(order + "H", value) + bytes(2) if kind == 3 else struct.pack(order + "I", value)
            ifd += struct.pack(order + "HHI", tag, kind, count) + value_bytes
        ifd += struct.pack(order + "I", 8 if loop else 0)
    if loop:
        # The profile's tag dropped, so that the walk goes on into the loop.
        ifd = ifd.replace(struct.pack(order + "H", 34675), struct.pack(order + "H", 305), 1)
    return head + ifd + profile


def webp(profile):
    chunks = b"VP8X" + struct.pack("<I", 10) + bytes([0x20]) + bytes(9)
    chunks += b"ICCP" + struct.pack("<I", len(profile)) + profile + (b"\0" if len(profile) % 2 else b"")
    chunks += b"VP8L" + struct.pack("<I", 5) + b"\x2f\0\0\0\0" + b"\0"
    body = b"WEBP" + chunks
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    folder, count, profiles = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    os.makedirs(folder, exist_ok=True)
    datas = [open(p, "rb").read() for p in profiles]
    for n in range(count):
        profile = datas[n % len(datas)]
        kind = n % 4
        damaged = n % 7 == 6
        if kind == 0:
            image, ext = jpeg(profile, 1 + n % 3), "jpg"
            if damaged:
                image = jpeg(profile, 2).replace(b"ICC_PROFILE\0\x02", b"ICC_PROFILE\0\x01", 2)
        elif kind == 1:
            image, ext = png(profile), "png"
        elif kind == 2:
            # No loop in a BigTIFF: exiftool 12.57 walks one that loops back to itself forever.
            big = n % 5 == 0 and not damaged
            image, ext = tiff(profile, n % 3 != 0, big, loop=damaged), "tif"
        else:
            image, ext = webp(profile), "webp"
        if damaged and kind in (1, 3):
            image = image[: len(image) * 2 // 3]  # cut short
        with open(os.path.join(folder, f"image{n:04d}.{ext}"), "wb") as f:
            f.write(image)


main()

#!/usr/bin/env python3
"""Writes a damaged profile for the page's map: two tags inside, one whose data runs past the
end of the profile and one that starts beyond it.
    damaged_profile.py OUTPUT.icc"""
import struct
import sys

size = 260
header = struct.pack(">I", size) + bytes(32) + b"acsp" + bytes(128 - 40)
entries = [(b"wtpt", 180, 20), (b"cprt", 200, 40), (b"desc", 240, 500), (b"bkpt", 900, 20)]
table = struct.pack(">I", len(entries)) + b"".join(
    sig + struct.pack(">II", offset, length) for sig, offset, length in entries)
data = header + table
data += bytes(size - len(data))
with open(sys.argv[1], "wb") as out:
    out.write(data)

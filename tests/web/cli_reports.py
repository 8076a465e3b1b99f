#!/usr/bin/env python3
"""Writes, for every NAME.icc in a folder, what the command line writes for it: NAME.out to a
file, NAME.tty to a terminal (a pseudo-terminal in raw mode, so the bytes are as written).
    cli_reports.py VELUNOR FOLDER"""
import os
import pathlib
import subprocess
import sys
import tty

velunor, folder = sys.argv[1], pathlib.Path(sys.argv[2])
for profile in sorted(folder.glob("*.icc")):
    with open(profile.with_suffix(".out"), "wb") as out:
        subprocess.run([velunor, str(profile)], stdout=out, check=False)
    reader, writer = os.openpty()
    tty.setraw(writer)
    child = subprocess.Popen([velunor, str(profile)], stdout=writer)
    os.close(writer)
    shown = bytearray()
    while True:
        try:
            block = os.read(reader, 65536)
        except OSError:  # EIO: the terminal's last writer has gone
            break
        if not block:
            break
        shown += block
    child.wait()
    os.close(reader)
    profile.with_suffix(".tty").write_bytes(bytes(shown))

#!/usr/bin/env python3
"""Makes the one self-contained page: web/index.html with the style and the page's bundled
script (build.sh's esbuild bundle, which holds the worker's bundle and the module as text)
inlined, and a Content-Security-Policy that allows exactly those by their hashes. One file, so
that it works opened from file:// as from any static host.
    make_page.py SCRIPT.js OUTPUT.html"""
import base64
import hashlib
import pathlib
import re
import sys

web = pathlib.Path(__file__).resolve().parent
script_path, output = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
style = (web / "page.css").read_text()
script = script_path.read_text()
# Inlined, these would end their element early (esbuild writes "<\/script" in strings).
for name, text, end in (("style", style, "</style"), ("script", script, "</script")):
    if re.search(re.escape(end), text, re.IGNORECASE):
        sys.exit(f"make_page.py: the {name} holds '{end}' and cannot be inlined")


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


# Nothing is fetched: no default source beyond the page's own; the script and style by hash;
# the module compiled in the worker (wasm-unsafe-eval), which runs from a blob: URL.
csp = (f"default-src 'self'; script-src {digest(script)} 'wasm-unsafe-eval'; "
       f"style-src {digest(style)}; worker-src blob:; img-src 'self' data:")
page = (web / "index.html").read_text()
for key, value in (("@CSP@", csp), ("@STYLE@", style), ("@SCRIPT@", script)):
    if page.count(key) != 1:
        sys.exit(f"make_page.py: index.html must hold {key} once")
    page = page.replace(key, value)
output.write_text(page)

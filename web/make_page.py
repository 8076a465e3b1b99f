#!/usr/bin/env python3
"""Makes the one self-contained page: web/index.html with the style, the page script and the
worker (the WebAssembly module's script and web/worker.js, base64) inlined, and a
Content-Security-Policy that allows exactly those by their hashes. One file, so that it works
opened from file:// as from any static host.
    make_page.py MODULE.js OUTPUT.html"""
import base64
import hashlib
import pathlib
import sys

web = pathlib.Path(__file__).resolve().parent
module, output = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
style = (web / "page.css").read_text()
script = (web / "page.js").read_text()
worker = module.read_text() + "\n" + (web / "worker.js").read_text()


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


# Nothing is fetched: no default source beyond the page's own; the scripts and style by hash;
# the module compiled in the worker (wasm-unsafe-eval), which runs from a blob: URL.
csp = (f"default-src 'self'; script-src {digest(script)} 'wasm-unsafe-eval'; "
       f"style-src {digest(style)}; worker-src blob:; img-src 'self' data:")
page = (web / "index.html").read_text()
for key, value in (("@CSP@", csp), ("@STYLE@", style), ("@SCRIPT@", script),
                   ("@WORKER@", base64.b64encode(worker.encode()).decode())):
    assert page.count(key) == 1, key
    page = page.replace(key, value)
output.write_text(page)

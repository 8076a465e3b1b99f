#!/usr/bin/env python3
"""Makes the one self-contained page: web/index.html with the style, the page's script
(views.js, page.js) and the worker (the WebAssembly module's script, the decoders inspect.js
and images.js, the CIE colour-matching functions and worker.js, base64) inlined, and a
Content-Security-Policy that allows exactly those by their hashes. One file, so that it works
opened from file:// as from any static host. With WORKER.js, the worker's joined source is
written there too, for its tests.
    make_page.py MODULE.js OUTPUT.html [WORKER.js]"""
import base64
import hashlib
import json
import pathlib
import sys

web = pathlib.Path(__file__).resolve().parent
module, output = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
style = (web / "page.css").read_text()
script = (web / "views.js").read_text() + "\n" + (web / "page.js").read_text()
cie = "const cieTable = " + json.dumps((web / "cie1931-2deg-5nm.csv").read_text()) + ";\n"
worker = "\n".join([module.read_text(), (web / "inspect.js").read_text(),
                     (web / "images.js").read_text(), cie, (web / "worker.js").read_text()])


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
if len(sys.argv) > 3:
    pathlib.Path(sys.argv[3]).write_text(worker)

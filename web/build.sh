#!/usr/bin/env bash
# Builds the page: the core compiled to WebAssembly with Emscripten, the scripts bundled by
# esbuild (the worker's bundle first, then the page's, which holds the worker's as text), then
# one self-contained build-web/index.html. Without Emscripten or esbuild it fails, saying what
# to install: asked for a page, it has none to give.
set -euo pipefail
cd "$(dirname "$0")/.."
. tests/support/lacking.sh
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
for need in emcmake:emscripten esbuild:esbuild; do
  command -v "${need%%:*}" >/dev/null ||
    { echo "web page not built: no ${need%%:*} (Debian: apt-get install -y ${need#*:})" >&2; exit 1; }
done
# Debian's Emscripten finds its JavaScript modules there when the node on PATH is not Debian's.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-web -j "$jobs" --target velunor_web >/dev/null
# The module's code gzipped is a third of its size, and in the page base64 adds a third to
# what it holds; the worker inflates it with the browser's own inflater. No name or time in
# the gzip header, so that two builds give the same bytes.
gzip -9 -n -c build-web/velunor_web.wasm >build-web/velunor_web.wasm.gz
# The module also runs in node (for its tests), where it would load fs, path and crypto: never
# in a browser, so they are left out of the bundle. The scripts are minified, as the module's
# glue comes: printed out in full they are a fifth of the page more.
esbuild web/worker_main.js --bundle --format=iife --log-level=warning --minify \
  --alias:velunor-module=./build-web/velunor_web.js \
  --alias:velunor-code=./build-web/velunor_web.wasm.gz --loader:.gz=binary --external:fs --external:path --external:crypto \
  --outfile=build-web/worker.txt
esbuild web/page.js --bundle --format=iife --log-level=warning --minify \
  --alias:velunor-worker=./build-web/worker.txt --loader:.txt=text --loader:.csv=text \
  --outfile=build-web/page.js
python3 web/make_page.py build-web/page.js build-web/index.html
echo "web page built: build-web/index.html ($(stat -c %s build-web/index.html) bytes, the only file)"

#!/usr/bin/env bash
# Builds the page: the core compiled to WebAssembly with Emscripten, then one self-contained
# build-web/index.html. Without Emscripten it fails, saying what to install: asked for a
# page, it has none to give.
set -euo pipefail
cd "$(dirname "$0")/.."
. tests/support/lacking.sh
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
if ! command -v emcmake >/dev/null; then
  echo "web page not built: no Emscripten (Debian: apt-get install -y emscripten)" >&2
  exit 1
fi
# Debian's Emscripten finds its JavaScript modules there when the node on PATH is not Debian's.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-web -j "$jobs" --target velunor_web >/dev/null
python3 web/make_page.py build-web/velunor_web.js build-web/index.html
echo "web page built: build-web/index.html ($(stat -c %s build-web/index.html) bytes, the only file)"

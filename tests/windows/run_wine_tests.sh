#!/usr/bin/env bash
# Cross-builds the Windows binaries with MinGW-w64 and runs the end-to-end tests on them under
# wine. Says plainly why when it cannot (and fails with CI=true). The end-to-end tests are
# those of the one native build (tests/support/native.sh), which this only reads.
set -euo pipefail
cd "$(dirname "$0")/../.."
. tests/support/lacking.sh
. tests/support/native.sh
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

if ! command -v x86_64-w64-mingw32-g++ >/dev/null; then
  lacking "Windows tests not run" "no MinGW-w64 cross compiler (Debian: g++-mingw-w64-x86-64)"
  exit 0
fi
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-windows -j "$jobs"
echo "Windows binaries built: build-windows/velunor.exe, build-windows/velunor-check.exe," \
  "build-windows/velunor-lookup.exe"

wine=$(command -v wine64 || command -v wine || ls /usr/lib/wine/wine64 2>/dev/null || true)
if [ -z "$wine" ]; then
  lacking "Windows tests not run" "no wine to run the binaries in build-windows (Debian: wine64)"
  exit 0
fi

# The end-to-end tests are native; only the binaries they run are the Windows ones.
native_tree "Windows tests" e2e_tests

export WINEPREFIX="$PWD/build-windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
"$wine" wineboot --init >/dev/null 2>&1
wineserver -p 2>/dev/null || true # keep one server for all the runs
trap 'wineserver -k 2>/dev/null || true' EXIT
# Wine turns the Linux names of the test files into Windows ones by the locale: UTF-8 here.
LC_ALL=C.UTF-8 VELUNOR_LAUNCHER="$wine" VELUNOR_BINARY="$PWD/build-windows/velunor.exe" \
  VELUNOR_CHECK_BINARY="$PWD/build-windows/velunor-check.exe" \
  VELUNOR_LOOKUP_BINARY="$PWD/build-windows/velunor-lookup.exe" "$native/tests/e2e_tests" --gtest_brief=1

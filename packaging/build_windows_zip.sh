#!/usr/bin/env bash
# Builds the Windows download with MinGW-w64 and CPack: BUILD_DIR/package/velunor-VERSION-win64.zip
# holding velunor.exe, velunor-check.exe and velunor-lookup.exe, LICENSE.txt, README.md, the
# manuals as plain text (velunor.txt, velunor-check.txt, velunor-lookup.txt) and the record's
# schema. The same bytes from any folder: no
# time in the .exe files, and every file dated SOURCE_DATE_EPOCH (the last commit's date when
# it is not set).
#   packaging/build_windows_zip.sh [BUILD_DIR]   (default build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
. packaging/common.sh build_windows_zip build-windows "${1:-}" "x86_64-w64-mingw32-g++ groff cpack" "g++-mingw-w64-x86-64 groff-base cmake"

mkdir -p "$build"
# The manuals as plain text with Windows line ends: no overstriking, no escape sequences.
for page in velunor velunor-check velunor-lookup; do
  groff -man -Tascii -P-cbou "$source/man/$page.1" | sed 's/$/\r/' >"$build/$page.txt"
done
toolchain=() # given at the first configure only; CMake keeps it
[ -f "$build/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64-x86_64.cmake")
cmake -S "$source" -B "$build" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DVELUNOR_MANUAL_TEXT="$build/velunor.txt" -DVELUNOR_CHECK_MANUAL_TEXT="$build/velunor-check.txt" \
  -DVELUNOR_LOOKUP_MANUAL_TEXT="$build/velunor-lookup.txt" >/dev/null
cmake --build "$build" -j "$jobs" --target velunor velunor-check velunor-lookup >/dev/null
# CPack copies the files with their times; the folders it makes itself are dated by the
# archive's own rule, so every input is dated first.
touch -d "@$SOURCE_DATE_EPOCH" "$build/velunor.exe" "$build/velunor.txt" "$build/velunor-check.exe" \
  "$build/velunor-check.txt" "$build/velunor-lookup.exe" "$build/velunor-lookup.txt"
rm -rf "$build/package" "$build/_CPack_Packages"
(cd "$build" && cpack -G ZIP >/dev/null)
zip=$build/package/velunor-$version-win64.zip
[ -f "$zip" ] || { echo "build_windows_zip: CPack made no $zip" >&2; exit 1; }
echo "$zip"

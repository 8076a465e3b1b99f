#!/usr/bin/env bash
# Builds the packages twice, from copies of the tree in two folders of different depth, and
# compares them byte for byte: the Debian package always, the Windows zip where MinGW-w64
# is installed (with CI=true, a missing MinGW-w64 fails).
set -euo pipefail
cd "$(dirname "$0")/.."
. tests/support/lacking.sh
source=$PWD
# The copies are of the files git has, dated by its last commit.
command -v git >/dev/null || { lacking "reproducible: not checked" "no git (Debian: git)"; exit 0; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
windows=
if command -v x86_64-w64-mingw32-g++ >/dev/null; then
  windows=1
else
  lacking "reproducible: Windows zip not built" "no MinGW-w64 (Debian: g++-mingw-w64-x86-64)"
fi

for copy in "$scratch/a" "$scratch/b/deeper/still"; do
  mkdir -p "$copy"
  git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$copy"
  "$copy/packaging/build_deb.sh" "$copy/build-package" >/dev/null
  if [ -n "$windows" ]; then
    "$copy/packaging/build_windows_zip.sh" "$copy/build-windows" >/dev/null
  fi
done
same() { # NAME PATH-IN-A PATH-IN-B
  cmp "$2" "$3" || { echo "reproducible: $1 differs between the two builds" >&2; exit 1; }
  echo "reproducible: $1: $(basename "$2"), $(stat -c %s "$2") bytes, the same from both folders"
}
same "Debian package" "$scratch"/a/build-package/*.deb "$scratch"/b/deeper/still/build-package/*.deb
if [ -n "$windows" ]; then
  same "Windows zip" "$scratch"/a/build-windows/package/*.zip \
    "$scratch"/b/deeper/still/build-windows/package/*.zip
fi

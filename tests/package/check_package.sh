#!/usr/bin/env bash
# Builds the Debian package from a build folder, checks its metadata, unpacks it into a
# scratch folder and runs the unpacked binary on the sample; checks the man page too.
#   check_package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check_package: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >/dev/null
deb=$(ls "$scratch"/out/velunor_*.deb)

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velunor ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = 1.0.0 ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = graphics ] || fail "Section is '$(field Section)'"
field Maintainer | grep -q '<.*@.*>' || fail "Maintainer has no address"
field Description | grep -q 'ICC colour profile' || fail "Description is '$(field Description)'"
dpkg-deb -I "$deb" >/dev/null

dpkg-deb -x "$deb" "$scratch/root"
"$scratch/root/usr/bin/velunor" "$source/samples/velunor-srgb.icc" > "$scratch/report.txt" ||
  fail "the unpacked binary failed"
cmp -s "$scratch/report.txt" "$source/samples/velunor-srgb.txt" || fail "the unpacked binary's report differs"

page="$scratch/root/usr/share/man/man1/velunor.1.gz"
[ -f "$page" ] || fail "no man page in the package"
warnings=$(groff -ww -z -man "$source/man/velunor.1" 2>&1)
[ -z "$warnings" ] || fail "groff warns: $warnings"
if command -v man >/dev/null; then
  rendered=$(MANROFFOPT=-ww MANWIDTH=80 man -l "$page" 2>"$scratch/man.err")
  [ ! -s "$scratch/man.err" ] || fail "man warns: $(cat "$scratch/man.err")"
  grep -q 'EXIT STATUS' <<<"$rendered" || fail "the man page does not render"
fi
echo "package $(basename "$deb") checked"

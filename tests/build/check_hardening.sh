#!/usr/bin/env bash
# Checks that the built binary is hardened as it is meant to be: position-independent (ELF
# type DYN), full RELRO (GNU_RELRO and BIND_NOW), for the static link no interpreter and no
# shared libraries, and where the build packs them, packed relative relocations (DT_RELR).
#   check_hardening.sh BINARY static|runtime|dynamic [packed-relocations]
set -euo pipefail
binary=$1
link=$2
packed=${3:-}
fail() { echo "check_hardening: $binary: $*" >&2; exit 1; }
. "$(dirname "$0")/../support/lacking.sh"
command -v readelf >/dev/null ||
  { lacking "check_hardening: skipped" "no readelf (Debian: binutils)"; exit 77; }

header=$(readelf -h "$binary")
segments=$(readelf -lW "$binary")
dynamic=$(readelf -dW "$binary")
grep -qE 'Type: +DYN' <<<"$header" || fail "not position-independent: $(grep Type: <<<"$header")"
grep -q GNU_RELRO <<<"$segments" || fail "no GNU_RELRO segment"
grep -qE 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "no immediate binding (BIND_NOW)"
if [ "$link" = static ]; then
  ! grep -q INTERP <<<"$segments" || fail "static, yet it names a dynamic loader"
  ! grep -q NEEDED <<<"$dynamic" || fail "static, yet it needs shared libraries"
fi
if [ -n "$packed" ]; then
  grep -q '(RELR)' <<<"$dynamic" || fail "its relative relocations are not packed (no RELR)"
fi
echo "hardened: PIE, full RELRO${link:+, $link link}${packed:+, $packed}"

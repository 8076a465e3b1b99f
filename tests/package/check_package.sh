#!/usr/bin/env bash
# Builds the Debian package as `make package` does, checks its metadata and contents, runs the
# unpacked binaries on the sample, and has man, lintian and hardening-check look at it where
# they are installed. Exits 77 (skipped) when a tool it needs is missing, and leaves out a
# check whose tool is missing, saying which; with CI=true either fails instead.
#   check_package.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
build=$2
. "$source/tests/support/lacking.sh"
fail() { echo "check_package: $*" >&2; exit 1; }
skip() { lacking "check_package: skipped" "$*"; exit 77; }
command -v dpkg-shlibdeps >/dev/null || skip "no dpkg-shlibdeps (Debian: dpkg-dev)"
command -v groff >/dev/null || skip "no groff (Debian: groff-base)"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  command -v git >/dev/null || skip "no git to date the package, and no SOURCE_DATE_EPOCH (Debian: git)"
  git -C "$source" log -1 >/dev/null 2>&1 ||
    skip "no git history to date the package, and no SOURCE_DATE_EPOCH"
fi

deb=$("$source/packaging/build_deb.sh" "$build")
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velunor ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = 1.0.0 ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = graphics ] || fail "Section is '$(field Section)'"
# The C library, and zlib for velunor-check's PNG profiles (Debian's policy: its own shared copy).
field Depends | grep -qE '^libc6 \(>= [0-9.]*\), zlib1g \(>= [0-9.:]*\)$' ||
  fail "Depends is '$(field Depends)', not libc6 and zlib1g alone"
field Maintainer | grep -q '<.*@.*>' || fail "Maintainer has no address"
field Description | grep -q 'ICC colour profile' || fail "Description is '$(field Description)'"

root=$build/unpacked
rm -rf "$root"
dpkg-deb -x "$deb" "$root"
for doc in copyright changelog.gz README.md record.schema.json compare.schema.json; do
  [ -f "$root/usr/share/doc/velunor/$doc" ] || fail "no usr/share/doc/velunor/$doc"
done
binary=$root/usr/bin/velunor
check=$root/usr/bin/velunor-check
"$binary" "$source/samples/velunor-srgb.icc" >"$build/report.txt" || fail "the unpacked binary failed"
cmp -s "$build/report.txt" "$source/samples/velunor-srgb.txt" || fail "the unpacked binary's report differs"
(cd "$source/samples" && "$check" --json velunor-srgb.icc) >"$build/record.json" ||
  fail "the unpacked velunor-check failed"
cmp -s "$build/record.json" "$source/samples/velunor-srgb.json" ||
  fail "the unpacked velunor-check's record differs"
needed() { readelf -dW "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' '; }
# The C library shared, nothing of the C++ runtime's exception machinery pulled in by accident.
[ "$(needed "$binary")" = "libc.so.6 " ] || fail "velunor needs '$(needed "$binary")', not libc.so.6 alone"
# The record's containers bring the unwinder (which asks the loader for its tables) and its
# colour science the maths library, its images zlib; nothing beyond these and the C library's
# own parts.
for library in $(needed "$check"); do
  case $library in
  libc.so.6 | libm.so.6 | ld-linux*.so.* | libz.so.1) ;;
  *) fail "velunor-check needs '$library', beyond the C library's parts and zlib" ;;
  esac
done
lookup=$root/usr/bin/velunor-lookup
echo "1 0 0" | "$lookup" "$source/samples/velunor-srgb.icc" >"$build/lookup.txt" ||
  fail "the unpacked velunor-lookup failed"
grep -qE '^[0-9.]+ [0-9.-]+ [0-9.-]+$' "$build/lookup.txt" ||
  fail "the unpacked velunor-lookup wrote '$(cat "$build/lookup.txt")'"
# It loads its profile with velunor-check's loader, which brings the images' inflater along.
for library in $(needed "$lookup"); do
  case $library in
  libc.so.6 | libm.so.6 | ld-linux*.so.* | libz.so.1) ;;
  *) fail "velunor-lookup needs '$library', beyond the C library's parts and zlib" ;;
  esac
done
for program in "$binary" "$check" "$lookup"; do
  ! readelf -SW "$program" | grep -qE ' \.comment | \.note ' ||
    fail "$(basename "$program") keeps .comment or .note"
done

for name in velunor velunor-check velunor-lookup; do
  page=$root/usr/share/man/man1/$name.1.gz
  [ -f "$page" ] || fail "no man page $name.1.gz in the package"
  warnings=$(groff -ww -z -man "$source/man/$name.1" 2>&1)
  [ -z "$warnings" ] || fail "groff warns on $name.1: $warnings"
  if command -v man >/dev/null; then
    rendered=$(MANROFFOPT=-ww MANWIDTH=80 man -l "$page" 2>"$build/man.err")
    [ ! -s "$build/man.err" ] || fail "man warns on $name.1: $(cat "$build/man.err")"
    grep -q 'EXIT STATUS' <<<"$rendered" || fail "the man page $name.1 does not render"
  else
    lacking "check_package: the man pages not rendered by man" "no man (Debian: man-db)"
  fi
done

if command -v lintian >/dev/null; then
  # Every remark fails, down to the pedantic and informational ones not overridden.
  remarks=$(lintian --pedantic -I "$deb" 2>/dev/null) || fail "lintian failed: $remarks"
  [ -z "$remarks" ] || fail "lintian: $remarks"
else
  lacking "check_package: lintian not run" "not installed (Debian: lintian)"
fi
if command -v hardening-check >/dev/null; then
  # Control flow: the static C++ runtime's objects are not marked for it.
  for program in "$binary" "$check" "$lookup"; do
    hardening-check --nocfprotection "$program" >"$build/hardening.txt" ||
      fail "hardening-check: $(cat "$build/hardening.txt")"
  done
else
  lacking "check_package: hardening-check not run" "not installed (Debian: devscripts)"
fi
echo "package $(basename "$deb") checked"

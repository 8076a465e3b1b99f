#!/usr/bin/env bash
# Builds the Debian package: the C library linked dynamically (Debian policy: its security
# updates must reach the binary), the C++ runtime static; stripped as dh_strip strips; the
# same bytes from any folder (SOURCE_DATE_EPOCH, fixed owners, modes, order and times).
#   packaging/build_deb.sh [BUILD_DIR]   makes BUILD_DIR/velunor_VERSION_ARCH.deb
# BUILD_DIR defaults to build-package; SOURCE_DATE_EPOCH to the last commit's date.
set -euo pipefail
cd "$(dirname "$0")/.."
. packaging/common.sh build_deb build-package "${1:-}" "dpkg-deb dpkg-shlibdeps objcopy gzip" "dpkg-dev binutils"
arch=$(dpkg --print-architecture)

cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELUNOR_LINK=runtime \
  -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j "$jobs" --target velunor velunor-check velunor-lookup man_page >/dev/null

root=$build/root
rm -rf "$root"
DESTDIR=$root cmake --install "$build" --strip >/dev/null
binaries=("$root/usr/bin/velunor" "$root/usr/bin/velunor-check" "$root/usr/bin/velunor-lookup")
for binary in "${binaries[@]}"; do
  objcopy --remove-section=.comment --remove-section=.note "$binary"
done
doc=$root/usr/share/doc/velunor
rm "$doc/LICENSE" # Debian carries the licence in the copyright file
install -m 644 packaging/copyright "$doc/copyright"
gzip -9n <packaging/changelog >"$doc/changelog.gz"
install -D -m 644 packaging/lintian-overrides "$root/usr/share/lintian/overrides/velunor"

# Depends: what the binary links, as dpkg-shlibdeps works it out (it wants a control file).
mkdir -p "$build/shlibs/debian"
printf 'Source: velunor\n\nPackage: velunor\nArchitecture: any\n' >"$build/shlibs/debian/control"
depends=$(cd "$build/shlibs" && dpkg-shlibdeps -O "${binaries[@]}" 2>"$build/shlibs/log" | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { cat "$build/shlibs/log" >&2; echo "build_deb: no dependencies found" >&2; exit 1; }

mkdir -p "$root/DEBIAN"
cat >"$root/DEBIAN/control" <<CONTROL
Package: velunor
Version: $version
Architecture: $arch
Maintainer: Velunor developers <velunor@users.invalid>
Installed-Size: $(du -sk --apparent-size "$root/usr" | cut -f1)
Depends: $depends
Section: graphics
Priority: optional
Description: report, conformance grading and JSON record of ICC colour profiles
 Velunor examines one ICC colour management profile and writes a plain-text
 report of it: the header fields, the tag count and, for every tag, its
 signature, size and, for the kinds it knows, table dimensions, XYZ values,
 curve entry counts and embedded text. It is safe on damaged profiles.
 .
 velunor-check grades each profile against the ICC format (ICC.1:2001-04 for
 version 2, ICC.1:2022 for version 4): a verdict (valid, warning,
 noncompliant or critical) and a finding per fault, with a stable code, where
 it lies and the clause it breaks. With --json it prints what many profiles
 hold as JSON Lines, one record per file: the header decoded, the tag table,
 the texts in every language, the tone curves, the white point and
 primaries, and the verdict and findings.
 .
 velunor-lookup converts colours through a profile's transforms, forward
 (device to CIELAB or XYZ) or inverse, for each rendering intent.
CONTROL
(cd "$root" && find usr -type f | sort | xargs md5sum) >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

deb=$build/velunor_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"

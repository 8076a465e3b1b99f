#!/usr/bin/env bash
# Cross-builds the tool for s390x (big-endian), i686 (32-bit) and aarch64, and runs the native
# end-to-end tests on each binary under qemu-user; the i686 binary also directly where this
# host runs it, so that its memory bounds are measured too. What cannot be installed here is
# said plainly and skipped (with CI=true it fails the step). Each binary is built in
# build-cross/ARCH; the end-to-end tests are those of the one native build
# (tests/support/native.sh), which this only reads.
set -euo pipefail
cd "$(dirname "$0")/../.."
. tests/support/lacking.sh
. tests/support/native.sh
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

native_tree "cross tests" e2e_tests
failed=()
for entry in s390x:qemu-s390x i686:qemu-i386 aarch64:qemu-aarch64; do
  arch=${entry%%:*}
  qemu=${entry#*:}
  triple=$arch-linux-gnu
  if ! command -v "$triple-g++" >/dev/null; then
    lacking "$arch: not built" "no cross compiler (Debian: g++-$triple)"
    continue
  fi
  out=build-cross/$arch
  toolchain=() # given at the first configure only; CMake keeps it
  [ -f "$out/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/$triple.cmake")
  cmake -S . -B "$out" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$out" -j "$jobs" --target velunor velunor-check velunor-lookup >/dev/null
  echo "$arch: built $out/velunor, velunor-check and velunor-lookup ($(file -b "$out/velunor" | cut -d, -f1-2))"
  if ! command -v "$qemu" >/dev/null; then
    lacking "$arch: tests not run" "no $qemu (Debian: qemu-user)"
    continue
  fi
  echo "$arch: end-to-end tests under $qemu"
  export VELUNOR_BINARY=$PWD/$out/velunor VELUNOR_CHECK_BINARY=$PWD/$out/velunor-check
  export VELUNOR_LOOKUP_BINARY=$PWD/$out/velunor-lookup
  # Debian has no zlib for these targets short of multiarch: they are built without the
  # inflater, and their PNG tests expect the message that says so.
  if grep -q '^VELUNOR_ZLIB:FILEPATH=.*NOTFOUND' "$out/CMakeCache.txt"; then
    export VELUNOR_CHECK_INFLATES=0
  else
    export VELUNOR_CHECK_INFLATES=1
  fi
  VELUNOR_LAUNCHER=$qemu "$native/tests/e2e_tests" --gtest_brief=1 ||
    failed+=("$arch under $qemu")
  if [ "$arch" = i686 ]; then
    if "$out/velunor" samples/velunor-srgb.icc >/dev/null 2>&1; then
      echo "$arch: end-to-end tests run directly, memory measured"
      "$native/tests/e2e_tests" --gtest_brief=1 || failed+=("$arch directly")
    else
      lacking "$arch: memory not measured" "this host does not run i686 binaries directly"
    fi
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "cross: failed: ${failed[*]}" >&2
  exit 1
fi

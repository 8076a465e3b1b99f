#!/usr/bin/env bash
# Builds the fuzz target, seeds it with the project's own profiles and fuzzes for a bounded
# time with a fixed seed, with the dictionary tests/fuzz/velunor.dict. Fails on any crash,
# sanitizer report, leak, timeout or memory blow-up. The target is built in the fuzz folder;
# the seeds come from the end-to-end tests of the one native build (tests/support/native.sh),
# which this only reads.
#   tests/fuzz/run_fuzz.sh [SECONDS] [SEED]
set -euo pipefail
cd "$(dirname "$0")/../.."
. tests/support/lacking.sh
. tests/support/native.sh
seconds=${1:-120}
seed=${2:-1}
build=${FUZZ_BUILD:-build-fuzz}
case $build in /*) ;; *) build="$PWD/$build" ;; esac # absolute or relative to the checkout
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

command -v clang++ >/dev/null || { lacking "fuzzing not run" "no clang (Debian: clang)"; exit 0; }
# libFuzzer comes with clang's runtime, a package of its own.
if [ ! -f "$(clang++ -print-file-name=libclang_rt.fuzzer-"$(uname -m)".a)" ]; then
  lacking "fuzzing not run" \
    "no libFuzzer (Debian: libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev)"
  exit 0
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -DVELUNOR_FUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_report

# Seeds: the samples, the fuzzer's earlier findings, and every profile the end-to-end tests make.
corpus="$build/corpus"
rm -rf "$corpus" "$build/seeds"
mkdir -p "$corpus" "$build/seeds" "$build/findings"
cp samples/*.icc "$build/seeds/"
cp tests/fuzz/findings/*.icc "$build/seeds/" 2>/dev/null || true
native_tree "fuzzing" e2e_tests velunor
VELUNOR_CORPUS_DIR="$build/seeds" "$native/tests/e2e_tests" --gtest_brief=1 >/dev/null
# The fuzzer takes at most 64 KiB of an input; larger profiles would only be cut short. The
# images the tests make (HASH.image) seed the image containers' walks.
find "$build/seeds" \( -name '*.icc' -o -name '*.image' \) -size +64k -delete
# The end-to-end tests make some fifty profiles; far fewer means the seeding went wrong.
seeds=$(find "$build/seeds" -name '*.icc' | wc -l)
[ "$seeds" -ge 40 ] || { echo "only $seeds fuzzer seeds in $build/seeds" >&2; exit 1; }
images=$(find "$build/seeds" -name '*.image' | wc -l)
[ "$images" -ge 10 ] || { echo "only $images image seeds in $build/seeds" >&2; exit 1; }
echo "fuzzing from $seeds seeds and $images images"

# A declared size of up to 4 GiB is allocated before the read fails. Untouched, that costs
# address space only, but AddressSanitizer writes shadow memory for all of it; so allocations
# above 64 MiB fail here instead, which fuzzes the allocation-failure path as well.
ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=64:detect_leaks=1 \
"$build/fuzz_report" "$corpus" "$build/seeds" \
  -seed="$seed" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 -malloc_limit_mb=4200 \
  -max_len=65536 -dict=tests/fuzz/velunor.dict -artifact_prefix="$build/findings/" \
  -print_final_stats=1 \
  >"$build/fuzz.log" 2>&1 || {
  grep -v 'failed to allocate' "$build/fuzz.log" | tail -n 60
  echo "fuzzing found a problem; the input is in $build/findings/" >&2
  exit 1
}
grep -E '^(Done|stat::|#[0-9]+.*DONE)' "$build/fuzz.log"

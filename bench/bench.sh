#!/usr/bin/env bash
# Whole-process benchmarks against cat: (a) one small profile, (b) a loop over a folder of
# profiles, (c) a 500 000-tag profile against cat of its own report. Each comparison is one
# hyperfine run of both commands (all runs of one, then of the other; ratio of the medians),
# then RUNS pairs run alternately by bench/paired.py (median of the per-pair ratios).
# (d) the packaged binary (libc shared), where build-package/ holds one, in a loop of 200
# runs on the small profile. Last, callgrind's instruction counts (bench/counts.sh): the
# sample's whole run, and the report's cost per tag-table entry on the large profile and for
# each family alone (stable from machine to machine, unlike the times).
#   bench/bench.sh [FOLDER]    (FOLDER defaults to /usr/share/color; RUNS=N, default 40;
#                               BUILD=folder of the binary, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
runs=${RUNS:-40}
folder=${1:-/usr/share/color}
command -v hyperfine >/dev/null || { echo "bench: needs hyperfine (Debian: hyperfine)" >&2; exit 1; }
case $build in /*) ;; *) build=$PWD/$build ;; esac
velunor="$build/velunor"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

ratio() { # JSON from hyperfine with two commands: median of the first over the second
  python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"]
print("%.1f us / %.1f us = %.2f" % (r[0]["median"]*1e6, r[1]["median"]*1e6, r[0]["median"]/r[1]["median"]))' "$1"
}
compare() { # NAME COMMAND-A COMMAND-B
  hyperfine -N --style basic --warmup 5 --runs "$runs" --export-json "$scratch/$1.json" "$2" "$3" \
    >"$scratch/$1.log" 2>&1 || { cat "$scratch/$1.log"; exit 1; }
  printf '%-40s hyperfine: %s\n' "$1" "$(ratio "$scratch/$1.json")"
  printf '%-40s paired:    %s\n' "" "$(python3 bench/paired.py "$runs" "$2" "$3")"
}

echo "velunor: $(file -b "$velunor" | cut -d, -f1-5 | cut -c1-80)"
sample=samples/velunor-srgb.icc
compare "(a) sample profile" "$velunor $sample" "cat $sample"

{ find "$folder" -type f \( -name '*.icc' -o -name '*.icm' -o -name '*.ICC' -o -name '*.ICM' \) \
  2>/dev/null || true; } | sort > "$scratch/profiles" # no folder: no profiles
count=$(wc -l < "$scratch/profiles")
if [ "$count" -gt 0 ]; then
  printf 'while read -r f; do "$1" "$f" > /dev/null; done < %s\n' "$scratch/profiles" > "$scratch/loop.sh"
  compare "(b) loop over $count profiles" "sh $scratch/loop.sh $velunor" "sh $scratch/loop.sh cat"
else
  echo "(b) no profiles under $folder (Debian: icc-profiles-free, ghostscript)"
fi

"$build/bench/make_large" "$scratch/large.icc"
"$velunor" "$scratch/large.icc" > "$scratch/large.txt"
echo "large profile: $(stat -c %s "$scratch/large.icc") bytes, report $(stat -c %s "$scratch/large.txt") bytes"
compare "(c) 500 000 tags vs cat of the report" "$velunor $scratch/large.icc" "cat $scratch/large.txt"
/usr/bin/time -f "peak memory on the large profile: %M KiB" "$velunor" "$scratch/large.icc" >/dev/null

packaged=build-package/root/usr/bin/velunor
if [ -x "$packaged" ]; then
  printf 'for i in $(seq 200); do "$1" %s > /dev/null; done\n' "$sample" > "$scratch/loop200.sh"
  compare "(d) packaged binary, 200 runs" "sh $scratch/loop200.sh $PWD/$packaged" \
    "sh $scratch/loop200.sh cat"
else
  echo "(d) no packaged binary: make package first"
fi

if command -v valgrind >/dev/null; then
  echo "instructions (callgrind), cat of the sample: $(env -i "$(command -v valgrind)" \
    --tool=callgrind --callgrind-out-file=/dev/null /bin/cat "$sample" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p')"
  echo "instructions (callgrind), velunor (bench/counts.sh): the sample's run, then an entry:"
  bench/counts.sh "$build"
else
  echo "instruction counts: no valgrind (Debian: valgrind)"
fi

if [ -x "$build/bench/micro_bench" ]; then
  "$build/bench/micro_bench" --benchmark_min_time=0.2
fi

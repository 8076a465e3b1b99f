#!/usr/bin/env bash
# Instruction counts (callgrind) of a release build: the sample's whole run, and the report's
# cost per tag-table entry on the mixed 500 000-entry profile and on 100 000 entries of each
# family alone, each less the same profile with no entries. callgrind's counts are the same
# from run to run, so a rise means the code changed. Each run has an empty environment: the C
# library's start-up looks at every variable (1.5 KB of them cost 24 000 instructions).
#   bench/counts.sh [BUILD]          prints the counts (BUILD: folder of a built velunor and
#                                    bench/make_large, default build)
#   bench/counts.sh --check [BUILD]  fails when a count is more than 5 % over its ceiling in
#                                    bench/counts.txt; BUILD must be a Release build of the
#                                    default (static) link, by default the one native build
#                                    (tests/support/native.sh), which this only reads
# Without valgrind --check fails when CI=true and otherwise says so and passes.
set -euo pipefail
cd "$(dirname "$0")/.."
. tests/support/lacking.sh
. tests/support/native.sh
check=false
if [ "${1:-}" = --check ]; then
  check=true
  shift
fi
build=${1:-}

if ! command -v valgrind >/dev/null; then
  if [ "${CI:-}" = true ]; then
    echo "counts: FAILED: no valgrind (Debian: valgrind), and CI=true" >&2
    exit 1
  fi
  echo "counts: not checked: no valgrind (Debian: valgrind)"
  exit 0
fi
if $check && [ -z "$build" ]; then
  native_tree counts velunor make_large
  build=$native
fi
build=${build:-build}
if $check; then # the ceilings are those of the build that make builds
  for setting in CMAKE_BUILD_TYPE:STRING=Release VELUNOR_LINK:STRING=static; do
    grep -qx "$setting" "$build/CMakeCache.txt" 2>/dev/null ||
      { echo "counts: FAILED: $build is not built with ${setting/:STRING/}" >&2; exit 1; }
  done
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
instructions() { # what callgrind counts for one run of velunor on a profile, or a failure
  local log count
  log=$(env -i "$(command -v valgrind)" --tool=callgrind --callgrind-out-file=/dev/null \
    "$build/velunor" "$1" 2>&1 >/dev/null) || { echo "counts: velunor failed on $1" >&2; return 1; }
  count=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' <<<"$log")
  [ -n "$count" ] || { echo "counts: callgrind gave no count for $1: $log" >&2; return 1; }
  echo "$count"
}
per_entry() { # NAME ENTRIES [FAMILY]: the instructions an entry, with one decimal
  local total
  "$build/bench/make_large" "$scratch/p.icc" "$2" ${3:+"$3"}
  total=$(instructions "$scratch/p.icc")
  echo "$1 $(awk -v a="$total" -v b="$none" -v n="$2" 'BEGIN { printf "%.1f", (a - b) / n }')"
}
"$build/bench/make_large" "$scratch/none.icc" 0
none=$(instructions "$scratch/none.icc")
{
  sample=$(instructions samples/velunor-srgb.icc)
  echo "sample $sample"
  per_entry mixed 500000
  for family in Table Xyz Curve Text Description Other; do
    per_entry "$family" 100000 "$family"
  done
} > "$scratch/counts"

if ! $check; then
  cat "$scratch/counts"
  exit 0
fi
# Each count against its ceiling: more than 5 % over it fails.
awk 'NR == FNR { if ($1 !~ /^#/ && NF == 2) ceiling[$1] = $2; next }
  { measured[$1] = 1
    limit = ceiling[$1] * 1.05
    verdict = !($1 in ceiling) ? "no ceiling" : $2 > limit ? "over" : "ok"
    printf "%-12s %10s  ceiling %8s (+5 %%: %.1f)  %s\n", $1, $2, ceiling[$1], limit, verdict
    failed += verdict != "ok" }
  END { for (name in ceiling) if (!(name in measured)) { print name ": not measured"; failed++ }
    if (failed) { print "counts: FAILED: a count rose more than 5 % over its ceiling" \
          " in bench/counts.txt"; exit 1 } }' bench/counts.txt "$scratch/counts"

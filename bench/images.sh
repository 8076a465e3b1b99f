#!/usr/bin/env bash
# velunor-check over a folder of images with embedded profiles (bench/make_images.py: JPEG,
# PNG, TIFF and WebP, some damaged) against exiftool -icc_profile:all over the same files, in
# one run: RUNS pairs, each tool once a pair, one process for all the files; the median of
# each tool's times and their ratio.
#   bench/images.sh [COUNT] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-400}
runs=${2:-7}
build=${BUILD:-build}
command -v exiftool >/dev/null || { echo "no exiftool (Debian: libimage-exiftool-perl)" >&2; exit 1; }
folder=$build/bench-images
rm -rf "$folder"
mapfile -t profiles < <(find /usr/share/color -type f \( -iname '*.icc' -o -iname '*.icm' \) | sort)
python3 bench/make_images.py "$folder" "$count" "${profiles[@]}" samples/velunor-srgb.icc
files=("$folder"/*)
echo "${#files[@]} images ($(du -sh "$folder" | cut -f1)) around ${#profiles[@]} installed profiles and the sample"
seconds() { # COMMAND...: its time in seconds, its output dropped
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
check=() tool=()
for ((run = 0; run < runs; run++)); do
  check+=("$(seconds "$build/velunor-check" -q "${files[@]}")")
  tool+=("$(seconds exiftool -icc_profile:all "${files[@]}")")
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
a=$(median "${check[@]}")
b=$(median "${tool[@]}")
printf 'velunor-check -q: %.3f s, exiftool -icc_profile:all: %.3f s (medians of %d); exiftool / velunor-check: %.1f\n' \
  "$a" "$b" "$runs" "$(echo "$b / $a" | bc -l)"
{ "$build/velunor-check" -q "${files[@]}" 2>"$folder.err" || true; } | sed 's/.*): //; s/,.*//' | sort | uniq -c
echo "$(wc -l <"$folder.err") images said on standard error (damaged)"

#!/usr/bin/env bash
# Runs velunor-check --json once over every profile the tests have (those the end-to-end tests
# make, the sample, the fuzzer's findings and the profiles installed under /usr/share/color)
# and validates each record against src/record/record.schema.json, and their comparisons two
# by two (--compare) against src/record/compare.schema.json. Exits 77 (skipped) without
# a JSON Schema validator; with CI=true that fails instead.
#   validate_records.sh SOURCE_DIR VELUNOR_CHECK E2E_TESTS WORK_DIR
set -euo pipefail
source=$1
check=$2
e2e=$3
work=$4
. "$source/tests/support/lacking.sh"

# pyenv's python3 first, then Debian's, whose python3-jsonschema is a package of its own.
python=
for candidate in python3 /usr/bin/python3; do
  if command -v "$candidate" >/dev/null &&
    "$candidate" -c 'import jsonschema; jsonschema.Draft202012Validator' 2>/dev/null; then
    python=$candidate
    break
  fi
done
if [ -z "$python" ]; then
  lacking "record_schema: skipped" "no python3 with jsonschema 4 or later (Debian: python3-jsonschema)"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work/corpus"
# Only their profiles are wanted here: a failing end-to-end test fails as itself.
VELUNOR_CORPUS_DIR="$work/corpus" "$e2e" --gtest_brief=1 >"$work/e2e.log" 2>&1 || true
made=$(find "$work/corpus" -name '*.icc' | wc -l)
# They make some sixty profiles; far fewer means the seeding went wrong.
if [ "$made" -lt 50 ]; then
  tail -n 40 "$work/e2e.log" >&2
  echo "record_schema: only $made profiles from the end-to-end tests" >&2
  exit 1
fi

list=$work/files.txt
{
  find "$work/corpus" -name '*.icc' | sort
  find "$source/samples" "$source/tests/fuzz/findings" -name '*.icc' | sort
  if [ -d /usr/share/color ]; then
    find /usr/share/color -type f \( -iname '*.icc' -o -iname '*.icm' \) | sort
  fi
} >"$list"
installed=$( (grep -c '^/usr/share/color/' "$list" || true) | tail -n 1)
[ "$installed" -gt 0 ] || echo "record_schema: no profiles installed under /usr/share/color"

# One process for them all, as a user runs it.
mapfile -t files <"$list"
status=0
"$check" --json --boundary -- "${files[@]}" >"$work/records.jsonl" 2>"$work/stderr.txt" || status=$?
# 1 says that some are noncompliant or critical, as damaged profiles are; 2 is a failure.
if [ "$status" -gt 1 ] || [ -s "$work/stderr.txt" ]; then
  cat "$work/stderr.txt" >&2
  echo "record_schema: velunor-check exited with $status" >&2
  exit 1
fi
# Each file against the next, and the first against itself, through --compare --json: every
# pair that compares (exit 0) is validated against the comparison's schema; one that does not
# (2) must say why, and nothing else may come of it.
pairs=$work/pairs.txt
: >"$pairs"
: >"$work/comparisons.jsonl"
refused=0
for ((k = 0; k < ${#files[@]}; k++)); do
  a=${files[$k]}
  b=${files[$(((k + 1) % ${#files[@]}))]}
  [ "$k" -gt 0 ] || b=$a
  status=0
  "$check" --compare --json -- "$a" "$b" >"$work/one.json" 2>"$work/stderr.txt" || status=$?
  if [ "$status" -eq 0 ] && [ ! -s "$work/stderr.txt" ]; then
    cat "$work/one.json" >>"$work/comparisons.jsonl"
    printf '%s\t%s\n' "$a" "$b" >>"$pairs"
  elif [ "$status" -eq 2 ] && [ -s "$work/stderr.txt" ] && [ ! -s "$work/one.json" ]; then
    refused=$((refused + 1))
  else
    cat "$work/stderr.txt" >&2
    echo "record_schema: velunor-check --compare exited with $status on $a and $b" >&2
    exit 1
  fi
done
"$python" "$source/tests/check/validate_records.py" "$source/src/record/record.schema.json" \
  "$work/records.jsonl" "$list" "$source/src/record/compare.schema.json" \
  "$work/comparisons.jsonl" "$pairs"
echo "record_schema: $refused pairs without a transform to compare by"
# The images the end-to-end tests make: each that holds a profile has a record, with its image
# member; the others (no profile, damaged) are said on standard error and have none.
images=$work/images.txt
: >"$images"
: >"$work/image-records.jsonl"
for image in $(find "$work/corpus" -name '*.image' | sort); do
  if "$check" --json -- "$image" >>"$work/image-records.jsonl" 2>/dev/null || [ $? -eq 1 ]; then
    echo "$image" >>"$images"
  fi
done
imaged=$(wc -l <"$images")
[ "$imaged" -ge 10 ] || { echo "record_schema: only $imaged images with a profile" >&2; exit 1; }
"$python" "$source/tests/check/validate_records.py" "$source/src/record/record.schema.json" \
  "$work/image-records.jsonl" "$images"
echo "record_schema: $made profiles from the end-to-end tests, $installed installed, $imaged images"

#!/usr/bin/env bash
# velunor-check's lines read less of the record than --json (no colour figures, no MD5 where
# the ID is zero): over every profile the tests have (those the end-to-end tests make, the
# sample, the fuzzer's findings and the installed ones) the rules must find the same. Runs
# the unit test that compares the findings of both readings on each, and checks that the
# verdicts of -q, of the lines and of --json agree.
#   quiet_verdicts.sh SOURCE_DIR VELUNOR_CHECK E2E_TESTS UNIT_TESTS WORK_DIR
set -euo pipefail
source=$1
check=$2
e2e=$3
unit=$4
work=$5

rm -rf "$work"
mkdir -p "$work/corpus"
# Only their profiles are wanted here: a failing end-to-end test fails as itself.
VELUNOR_CORPUS_DIR="$work/corpus" "$e2e" --gtest_brief=1 >"$work/e2e.log" 2>&1 || true
made=$(find "$work/corpus" -name '*.icc' | wc -l)
if [ "$made" -lt 50 ]; then
  tail -n 40 "$work/e2e.log" >&2
  echo "quiet_verdicts: only $made profiles from the end-to-end tests" >&2
  exit 1
fi

VELUNOR_NEEDS_PROFILES="$work/corpus" "$unit" --gtest_brief=1 --gtest_filter='RecordNeeds.*'

list=$work/files.txt
{
  find "$work/corpus" -name '*.icc' | sort
  find "$source/samples" "$source/tests/fuzz/findings" -name '*.icc' | sort
  if [ -d /usr/share/color ]; then
    find /usr/share/color -type f \( -iname '*.icc' -o -iname '*.icm' \) | sort
  fi
} >"$list"
mapfile -t files <"$list"
status() { "$@" || [ $? -eq 1 ]; } # 1 says that some are noncompliant or critical
status "$check" -q -- "${files[@]}" >"$work/quiet.txt"
status "$check" -- "${files[@]}" >"$work/lines.txt"
status "$check" --json -- "${files[@]}" >"$work/records.jsonl"
# The verdict words of each: the lines' own, and the records' "verdict" member, in order.
grep -v '^  ' "$work/lines.txt" >"$work/lines-verdicts.txt"
if ! cmp -s "$work/quiet.txt" "$work/lines-verdicts.txt"; then
  diff "$work/quiet.txt" "$work/lines-verdicts.txt" | head -n 20 >&2
  echo "quiet_verdicts: -q and the lines give other verdicts" >&2
  exit 1
fi
sed -E 's/.*: (valid|warning|noncompliant|critical)(, .*)?$/\1/' "$work/quiet.txt" >"$work/quiet-words.txt"
sed -E 's/.*"verdict":"([a-z]+)","verdict_line":.*/\1/' "$work/records.jsonl" >"$work/json-words.txt"
if ! cmp -s "$work/quiet-words.txt" "$work/json-words.txt"; then
  diff "$work/quiet-words.txt" "$work/json-words.txt" | head -n 20 >&2
  echo "quiet_verdicts: -q and --json give other verdicts" >&2
  exit 1
fi
echo "quiet_verdicts: ${#files[@]} files, $made of them from the end-to-end tests, graded alike"

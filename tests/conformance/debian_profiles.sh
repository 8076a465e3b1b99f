#!/usr/bin/env bash
# Grades every profile of Debian's colour packages with velunor-check and compares each one's
# verdict and codes with the checked-in list, so that any change of grading is seen; then
# prints the tally (verdicts, and how many profiles have each code).
#   debian_profiles.sh VELUNOR_CHECK EXPECTED          compare (exit 77: skipped)
#   debian_profiles.sh VELUNOR_CHECK EXPECTED --update write EXPECTED anew
set -euo pipefail
check=$1
expected=$2
update=${3:-}
. "$(dirname "$0")/../support/lacking.sh"

packages=(icc-profiles-free colord-data argyll-ref libgs-common)
command -v dpkg-query >/dev/null || {
  lacking "debian_profiles: skipped" "no dpkg-query: not a Debian system"
  exit 77
}
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  lacking "debian_profiles: skipped" "not installed: ${missing[*]} (Debian: apt-get install ${missing[*]})"
  exit 77
fi

# One line a profile: package, path, verdict and its codes (each once, with "xN" when it
# is found N times), in the packages' own order of files.
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
{
  echo "# velunor-check over the profiles of ${packages[*]}: package, file, verdict, codes."
  echo "# Made by tests/conformance/debian_profiles.sh --update; the package versions were:"
  for package in "${packages[@]}"; do
    echo "#   $package $(dpkg-query -W -f='${Version}' "$package")"
  done
} >"$actual"
for package in "${packages[@]}"; do
  files=$(dpkg-query -L "$package" | { grep -iE '\.(icc|icm)$' || true; } | LC_ALL=C sort)
  while read -r file; do
    [ -n "$file" ] && [ -f "$file" ] && [ ! -L "$file" ] || continue
    status=0
    output=$("$check" "$file") || status=$?
    if [ "$status" -gt 1 ]; then
      echo "velunor-check $file: exit status $status" >&2
      exit 1
    fi
    verdict=$(printf '%s\n' "$output" | head -n 1 | sed -e "s|^$file: ||" -e 's|,.*||')
    codes=$(printf '%s\n' "$output" | tail -n +2 | awk '{ print $2 }' | sed 's/:$//' |
      LC_ALL=C sort | uniq -c | awk '{ printf " %s%s", $2, ($1 > 1 ? "x" $1 : "") }')
    # The status agrees with the verdict: 1 for noncompliant and critical ones, else 0.
    case $verdict in
      valid | warning) want=0 ;;
      *) want=1 ;;
    esac
    if [ "$status" != "$want" ]; then
      echo "velunor-check $file: $verdict with exit status $status" >&2
      exit 1
    fi
    echo "$package $file: $verdict$codes"
  done <<<"$files"
done >>"$actual"

# The tally, for the record.
grep -v '^#' "$actual" | awk '
  { sub(/^[^:]*: /, ""); verdicts[$1]++; profiles++
    for (i = 2; i <= NF; i++) { code = $i; sub(/x[0-9]+$/, "", code); codes[code]++ } }
  END {
    printf "%d profiles: %d valid, %d warning, %d noncompliant, %d critical\n", profiles,
      verdicts["valid"], verdicts["warning"], verdicts["noncompliant"], verdicts["critical"]
    for (code in codes) printf "  %-24s %d profiles\n", code, codes[code] | "LC_ALL=C sort"
  }'

if [ "$update" = --update ]; then
  cp "$actual" "$expected"
  echo "wrote $expected"
  exit 0
fi
if ! diff -u <(grep -v '^#' "$expected") <(grep -v '^#' "$actual"); then
  echo "the grading of Debian's profiles changed (above: - expected, + now); if that is" \
    "meant, run: $0 $check $expected --update" >&2
  exit 1
fi
echo "every profile graded as expected"

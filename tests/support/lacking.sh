# What a check does when a tool it needs is missing; sourced by the check scripts and the
# Makefile (POSIX sh). On a developer's machine it says what is lacking, and the caller skips
# that check; with CI=true, as CI runs, the check fails instead: CI never passes unchecked.
#   lacking WHAT REASON   e.g. lacking "Windows tests not run" "no wine (Debian: wine64)"; exit 0
lacking() {
  if [ "${CI:-}" = true ]; then
    echo "$1: $2; with CI=true every check must run" >&2
    exit 1
  fi
  echo "$1: $2"
}

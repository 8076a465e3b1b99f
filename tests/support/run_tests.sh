#!/usr/bin/env bash
# make test and make sanitize: every test of a built tree through CTest, failures with their
# output; then each test that skipped itself with the reason it gave, and what a test that ran
# left out for want of a tool (ctest alone shows those only with -V). A tree without tests
# fails, saying why: a test run that runs nothing has not tested.
#   tests/support/run_tests.sh BUILD [JOBS]
set -uo pipefail
build=$1
jobs=${2:-2}

if [ ! -f "$build/tests/CTestTestfile.cmake" ]; then
  if grep -qx 'BUILD_TESTING:BOOL=OFF' "$build/CMakeCache.txt" 2>/dev/null; then
    echo "no tests to run: they are turned off in $build (BUILD_TESTING=OFF): configure it with" \
      "-DBUILD_TESTING=ON, or remove $build, and run the tests again" >&2
  else
    echo "no tests to run in $build: they need GoogleTest (Debian: apt-get install -y" \
      "libgtest-dev); install it and run the tests again" >&2
  fi
  exit 1
fi

summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
ctest --test-dir "$build" -j "$jobs" --output-on-failure --no-tests=error | tee "$summary"
status=${PIPESTATUS[0]}

# ctest's summary names them ("  21 - TagReport.FuzzFindings (Skipped)"); its log holds each
# test's output, of which the reason is what is not GoogleTest's own frame. A test that ran
# says what it left out as tests/support/lacking.sh says it: "WHAT: REASON (Debian: ...)".
skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$summary")
awk -v skipped="$skipped" '
  BEGIN { count = split(skipped, names, "\n"); for (i = 1; i <= count; i++) is_skipped[names[i]] = 1 }
  /^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); next }
  /^Output:$/ { getline; out = 1; next } # the rule under it
  /^<end of output>$/ { out = 0; next }
  !out || !NF || /^\[/ || /^Running main\(\) from / || /^Note: Google Test filter = / || /: Skipped$/ { next }
  name in is_skipped { reasons[name] = reasons[name] "    " $0 "\n"; next }
  /\(Debian: [^)]*\)$/ && !($0 in left_out) { left_out[$0] = 1; left[++lefts] = $0 }
  END {
    if (count) { print "\nSkipped, and why:" }
    for (i = 1; i <= count; i++) {
      printf "  %s\n%s", names[i], names[i] in reasons ? reasons[names[i]] : "    (no reason given)\n"
    }
    if (lefts) { print "\nLeft out by tests that ran, for want of a tool:" }
    for (i = 1; i <= lefts; i++) { print "  " left[i] }
  }' "$build/Testing/Temporary/LastTest.log"
exit "$status"

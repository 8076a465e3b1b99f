#!/usr/bin/env bash
# velunor-check against exiftool -validate and -j over the same profiles, in one run: callgrind's
# instruction count of each command once, then RUNS runs of each, in turns (the order
# reversed every other round), and the median and best time of each. Each command is one
# process for all the files. Exit statuses are not checked: a noncompliant profile makes 1.
#   bench/check_speed.sh [OTHER_VELUNOR_CHECK]
# OTHER_VELUNOR_CHECK (an earlier build, say) is measured beside build/velunor-check.
# FOLDER (default /usr/share/color) holds the profiles; RUNS defaults to 15.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${FOLDER:-/usr/share/color}
runs=${RUNS:-15}
now=build/velunor-check
mapfile -t files < <(find "$folder" -type f \( -iname '*.icc' -o -iname '*.icm' \) | sort)
echo "${#files[@]} profiles under $folder"

commands=("$now -q" "$now" "$now --json")
if [ $# -gt 0 ]; then
  commands=("$1 -q" "${commands[0]}" "$1" "${commands[1]}" "$1 --json" "${commands[2]}")
fi
if command -v exiftool >/dev/null; then
  commands+=("exiftool -validate" "exiftool -j")
else
  echo "no exiftool (Debian: libimage-exiftool-perl): velunor-check alone"
fi

if command -v valgrind >/dev/null; then
  for command in "${commands[@]}"; do
    # shellcheck disable=SC2086 # the command's words
    count=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null $command "${files[@]}" \
      2>&1 >/dev/null | sed -n "s/.*refs: *//p" || true)
    echo "instructions: $command: $count"
  done
fi

python3 - "$runs" "${#commands[@]}" "${commands[@]}" "${files[@]}" <<'EOF'
import statistics, subprocess, sys, time
runs, n = int(sys.argv[1]), int(sys.argv[2])
commands, files = sys.argv[3:3 + n], sys.argv[3 + n:]

def once(command):
    start = time.perf_counter()
    subprocess.run(command.split() + files, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start

for command in commands:  # warm-up
    once(command)
times = {command: [] for command in commands}
for round in range(runs):
    for command in commands if round % 2 == 0 else commands[::-1]:
        times[command].append(once(command))
for command in commands:
    print(f"time: {command}: median {statistics.median(times[command]):.4f} s, "
          f"best {min(times[command]):.4f} s")
EOF

#!/usr/bin/env python3
"""Paired whole-process timing: runs two commands alternately, N pairs, each with standard
output to /dev/null, and prints the median of the per-pair ratios A/B and both medians.
Alternating (A B, then B A) cancels drift on a busy machine better than all-A-then-all-B.
    paired.py N 'COMMAND A' 'COMMAND B'"""
import os
import shlex
import statistics
import sys
import time


def run(argv, null):
    start = time.perf_counter_ns()
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, null, 1)])
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter_ns() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"paired: {' '.join(argv)} failed")
    return elapsed


def main():
    pairs, a, b = int(sys.argv[1]), shlex.split(sys.argv[2]), shlex.split(sys.argv[3])
    null = os.open(os.devnull, os.O_WRONLY)
    for _ in range(5):  # warm-up
        run(a, null), run(b, null)
    times_a, times_b, ratios = [], [], []
    for i in range(pairs):
        if i % 2 == 0:
            ta, tb = run(a, null), run(b, null)
        else:
            tb, ta = run(b, null), run(a, null)
        times_a.append(ta), times_b.append(tb), ratios.append(ta / tb)
    print("%.1f us / %.1f us, paired median ratio %.2f" % (
        statistics.median(times_a) / 1e3, statistics.median(times_b) / 1e3,
        statistics.median(ratios)))


main()

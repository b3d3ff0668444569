#!/usr/bin/env python3
"""Measures picture_demo's instructions and peak memory against bare reference programs.

Builds picture_demo and the reference programs with the default preset, then runs each with
standard input at end of input:

- instructions: valgrind --tool=callgrind, which counts them exactly and repeatably;
- peak memory: the largest resident set of the finished process (GNU time).

picture_demo's own work is its count minus that of a bare C++ program writing the same two
numbers. The goal is that work within 1.10 times what the same work costs a plain C program
over its runtime, and peak memory no more than the bare program's plus the picture plus 256 KiB.

    bench/run.py [--preset NAME]
"""

import argparse
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PICTURE_KIB = 2073600 / 1024
WORK_RATIO_GOAL = 1.10
MEMORY_SLACK_KIB = 256
RUNS = 5


def instructions(path: str) -> int:
    result = subprocess.run(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", path],
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE,
        text=True,
        check=True,
    )
    return int(re.search(r"Collected : (\d+)", result.stderr).group(1))


def peak_kib(path: str) -> int:
    """Smallest peak resident set over a few runs, in KiB: the least noisy figure.

    GNU time reads it from the finished child. It is measured from a small parent on
    purpose: a child's figure starts from its parent's, so one forked from this Python
    process would report Python's size instead of its own.
    """
    peaks = []
    for _ in range(RUNS):
        result = subprocess.run(
            ["/usr/bin/time", "--format=%M", path],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
            text=True,
            check=True,
        )
        peaks.append(int(result.stderr.split()[-1]))
    return min(peaks)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--preset", default="default", help="configure and build preset")
    args = parser.parse_args()

    programs = ["picture_demo", "bench_bare_cxx", "bench_picture_c", "bench_bare_c"]
    subprocess.run(["cmake", "--preset", args.preset], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", args.preset, "--target", *programs],
                   cwd=ROOT, check=True, stdout=subprocess.DEVNULL)

    bin_dir = os.path.join(ROOT, "build", args.preset, "bin")
    counts, peaks = {}, {}
    print(f"{'program':<18}{'instructions':>14}{'peak KiB':>10}")
    for name in programs:
        path = os.path.join(bin_dir, name)
        counts[name], peaks[name] = instructions(path), peak_kib(path)
        print(f"{name:<18}{counts[name]:>14,}{peaks[name]:>10,}")

    work = counts["picture_demo"] - counts["bench_bare_cxx"]
    c_work = counts["bench_picture_c"] - counts["bench_bare_c"]
    ratio = work / c_work
    memory_limit = peaks["bench_bare_cxx"] + PICTURE_KIB + MEMORY_SLACK_KIB
    work_ok = ratio <= WORK_RATIO_GOAL
    memory_ok = peaks["picture_demo"] <= memory_limit

    print()
    print(f"picture_demo's own work: {work:,} instructions; the same in C: {c_work:,}; "
          f"ratio {ratio:.3f} (goal <= {WORK_RATIO_GOAL:.2f}): {'met' if work_ok else 'MISSED'}")
    print(f"peak memory: {peaks['picture_demo']:,} KiB, limit {memory_limit:,.0f} KiB "
          f"(bare {peaks['bench_bare_cxx']:,} + picture {PICTURE_KIB:,.0f} + "
          f"{MEMORY_SLACK_KIB}): {'met' if memory_ok else 'MISSED'}")
    return 0 if work_ok and memory_ok else 1


if __name__ == "__main__":
    sys.exit(main())

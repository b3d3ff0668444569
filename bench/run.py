#!/usr/bin/env python3
"""Measures picture_demo side by side with reference programs and checks its goals.

Builds picture_demo and the reference programs with the default preset, then runs each with
standard input at end of input:

- wall time: the median of many runs, the programs taking turns so that whatever else the
  machine does falls on all of them alike;
- instructions: valgrind --tool=callgrind, which counts them exactly and repeatably;
- peak memory and page faults: the finished process's figures (GNU time);
- huge page: whether picture_demo's picture is backed by a transparent huge page, read from
  its /proc/PID/smaps_rollup while it waits for the key.

Goals: picture_demo's instructions within 1.05 times those of the plain C program doing the
same work, and within 1.3 times those of that C program built the way picture_demo is (huge
page, static): the floor of the technique; its median wall time no more than the plain C
program's; and its peak memory no more than a bare C++ program's (shared C++ runtime) plus the
picture plus 256 KiB.

    bench/run.py [--preset NAME] [--runs N]
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PICTURE_KIB = 2073600 / 1024
INSTRUCTION_RATIO_GOAL = 1.05
FLOOR_RATIO_GOAL = 1.3
MEMORY_SLACK_KIB = 256
MEMORY_RUNS = 5
THP_SETTING = "/sys/kernel/mm/transparent_hugepage/enabled"

PROGRAMS = {
    "picture_demo": "picture_demo",
    "bench_picture_c": "picture work in C",
    "bench_picture_c_like_ours": "the same, built like ours",
    "bench_bare_c": "bare C",
    "bench_bare_cxx": "bare C++ (shared runtime)",
}


def wall_times_ms(paths: list[str], runs: int) -> list[float]:
    """Median wall time of each program, in milliseconds, over runs taking turns."""
    samples: list[list[float]] = [[] for _ in paths]
    null = os.open(os.devnull, os.O_RDWR)
    actions = [(os.POSIX_SPAWN_DUP2, null, 0), (os.POSIX_SPAWN_DUP2, null, 1)]
    try:
        for _ in range(runs):
            for index, path in enumerate(paths):
                start = time.perf_counter_ns()
                pid = os.posix_spawn(path, [path], os.environ, file_actions=actions)
                _, status = os.waitpid(pid, 0)
                samples[index].append((time.perf_counter_ns() - start) / 1e6)
                if status != 0:
                    raise RuntimeError(f"{path} ended with status {status}")
    finally:
        os.close(null)
    return [statistics.median(times) for times in samples]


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


def peak_kib_and_faults(path: str) -> tuple[int, int]:
    """Smallest peak resident set (KiB) and page faults over a few runs: the least noisy.

    GNU time reads them from the finished child. It is measured from a small parent on
    purpose: a child's peak starts from its parent's, so one started from this Python process
    would report Python's size instead of its own.
    """
    peaks, faults = [], []
    for _ in range(MEMORY_RUNS):
        result = subprocess.run(
            ["/usr/bin/time", "--format=%M %R %F", path],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
            text=True,
            check=True,
        )
        peak, minor, major = map(int, result.stderr.split()[-3:])
        peaks.append(peak)
        faults.append(minor + major)
    return min(peaks), min(faults)


def huge_page_kib(path: str) -> int:
    """AnonHugePages of picture_demo while it waits for its key, after the picture is made."""
    process = subprocess.Popen(
        [path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL
    )
    try:
        process.stdout.readline()
        process.stdout.readline()  # both sizes written: the picture exists
        with open(f"/proc/{process.pid}/smaps_rollup") as rollup:
            found = re.search(r"^AnonHugePages:\s+(\d+) kB", rollup.read(), re.MULTILINE)
        return int(found.group(1)) if found else 0
    finally:
        process.communicate(b"x", timeout=60)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--preset", default="default", help="configure and build preset")
    parser.add_argument("--runs", type=int, default=300, help="timed runs of each program")
    args = parser.parse_args()

    subprocess.run(["cmake", "--preset", args.preset], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", args.preset, "--target", *PROGRAMS],
                   cwd=ROOT, check=True, stdout=subprocess.DEVNULL)

    bin_dir = os.path.join(ROOT, "build", args.preset, "bin")
    paths = [os.path.join(bin_dir, name) for name in PROGRAMS]
    walls = dict(zip(PROGRAMS, wall_times_ms(paths, args.runs)))
    counts, peaks, faults = {}, {}, {}
    for name, path in zip(PROGRAMS, paths):
        counts[name] = instructions(path)
        peaks[name], faults[name] = peak_kib_and_faults(path)
    huge_kib = huge_page_kib(paths[0])

    thp = "not available"
    if os.path.exists(THP_SETTING):
        with open(THP_SETTING) as setting:
            thp = setting.read().strip()
    print(f"transparent huge pages: {thp}; median of {args.runs} runs each, taking turns")
    print(f"{'program':<28}{'wall ms':>9}{'instructions':>14}{'peak KiB':>10}{'faults':>8}")
    for name, label in PROGRAMS.items():
        print(f"{label:<28}{walls[name]:>9.2f}{counts[name]:>14,}{peaks[name]:>10,}"
              f"{faults[name]:>8,}")
    print(f"picture_demo's picture in a huge page: "
          f"{'yes' if huge_kib >= 2048 else 'no'} (AnonHugePages {huge_kib} kB)")

    def verdict(ok: bool) -> str:
        return "holds" if ok else "MISSED"

    count_ratio = counts["picture_demo"] / counts["bench_picture_c"]
    floor_ratio = counts["picture_demo"] / counts["bench_picture_c_like_ours"]
    memory_limit = peaks["bench_bare_cxx"] + PICTURE_KIB + MEMORY_SLACK_KIB
    goals = [
        (f"instructions / picture work in C: {count_ratio:.2f} "
         f"(goal <= {INSTRUCTION_RATIO_GOAL})", count_ratio <= INSTRUCTION_RATIO_GOAL),
        (f"instructions / the same, built like ours: {floor_ratio:.2f} "
         f"(goal <= {FLOOR_RATIO_GOAL})", floor_ratio <= FLOOR_RATIO_GOAL),
        (f"wall time: {walls['picture_demo']:.2f} ms (goal <= picture work in C, "
         f"{walls['bench_picture_c']:.2f} ms)", walls["picture_demo"] <= walls["bench_picture_c"]),
        (f"peak memory: {peaks['picture_demo']:,} KiB (limit {memory_limit:,.0f}: bare C++ "
         f"{peaks['bench_bare_cxx']:,} + picture {PICTURE_KIB:,.0f} + {MEMORY_SLACK_KIB})",
         peaks["picture_demo"] <= memory_limit),
    ]
    print()
    for text, ok in goals:
        print(f"{text}: {verdict(ok)}")
    return 0 if all(ok for _, ok in goals) else 1


if __name__ == "__main__":
    sys.exit(main())

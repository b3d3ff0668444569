#!/usr/bin/env python3
"""Checks Windows executables' headers: format, console subsystem and stack reserve.

    windows_executables.py --objdump OBJDUMP --format PE32|PE32+
                           [--stack-reserve NAME=BYTES ...] EXE ...
"""

import argparse
import os
import re
import subprocess
import sys


def header(objdump: str, path: str) -> dict[str, str]:
    """The private header fields that objdump -p lists, by name."""
    listing = subprocess.run(
        [objdump, "-p", path], capture_output=True, text=True, check=True
    ).stdout
    return dict(re.findall(r"^(\w+)\s+(.+?)\s*$", listing, re.MULTILINE))


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--format", required=True, choices=["PE32", "PE32+"])
    parser.add_argument("--stack-reserve", action="append", default=[], metavar="NAME=BYTES",
                        help="least stack reserve of the program NAME")
    parser.add_argument("executables", nargs="+")
    args = parser.parse_args()
    least_stack = {name: int(size) for name, size in (s.split("=") for s in args.stack_reserve)}

    failed = set()
    for path in args.executables:
        name = os.path.splitext(os.path.basename(path))[0]
        fields = header(args.objdump, path)
        magic = fields.get("Magic", "")
        subsystem = fields.get("Subsystem", "")
        stack = int(fields.get("SizeOfStackReserve", "0"), 16)
        print(f"{name}: {magic}; subsystem {subsystem}; stack reserve {stack:,} bytes")
        problems = []
        if not magic.endswith(f"({args.format})"):
            problems.append(f"not {args.format}")
        if "(Windows CUI)" not in subsystem:
            problems.append("not a console program")
        if stack < least_stack.get(name, 0):
            problems.append(f"stack reserve below {least_stack[name]:,} bytes")
        for problem in problems:
            print(f"{name}: {problem}", file=sys.stderr)
        if problems:
            failed.add(name)

    print(f"{len(args.executables) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

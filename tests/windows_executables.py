#!/usr/bin/env python3
"""Checks Windows executables' headers and resources: format, console subsystem, stack
reserve, address space randomisation and non-executable data (with the high-entropy address
space on 64-bit), and the version resource that Windows shows in a file's properties.

    windows_executables.py --objdump OBJDUMP --windres WINDRES --format PE32|PE32+
                           --version X.Y.Z [--stack-reserve NAME=BYTES ...] EXE ...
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


# DllCharacteristics bits: ASLR, with 64-bit addresses on PE32+; data execution prevention.
HIGH_ENTROPY_VA, DYNAMIC_BASE, NX_COMPAT = 0x20, 0x40, 0x100


def version_resource(windres: str, path: str) -> tuple[str, dict[str, str]]:
    """The numeric file version ("1, 0, 0, 0") and the strings of the version resource."""
    listing = subprocess.run(
        [windres, "--input", path, "--output-format", "rc"],
        capture_output=True, text=True, check=True,
    ).stdout
    numbers = re.search(r"^\s*FILEVERSION\s+(.+?)\s*$", listing, re.MULTILINE)
    strings = dict(re.findall(r'^\s*VALUE "(\w+)", "(.*)"\s*$', listing, re.MULTILINE))
    return (numbers.group(1) if numbers else ""), strings


def version_problems(windres: str, path: str, name: str, version: str) -> list[str]:
    numbers, strings = version_resource(windres, path)
    wanted = {
        "FileVersion": version,
        "ProductVersion": version,
        "OriginalFilename": f"{name}.exe",
        "ProductName": "console demos",
    }
    problems = [
        f"version resource: {key} is {strings.get(key)!r}, not {value!r}"
        for key, value in wanted.items()
        if strings.get(key) != value
    ]
    if not strings.get("FileDescription"):
        problems.append("version resource: no FileDescription")
    if numbers != ", ".join(version.split(".") + ["0"]):
        problems.append(f"version resource: file version {numbers!r} is not {version}")
    return problems


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--windres", required=True)
    parser.add_argument("--version", required=True, help="the project's version, X.Y.Z")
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
        characteristics = int(fields.get("DllCharacteristics", "0"), 16)
        wanted = {"ASLR": DYNAMIC_BASE, "DEP": NX_COMPAT}
        if args.format == "PE32+":
            wanted["high-entropy ASLR"] = HIGH_ENTROPY_VA
        problems += [f"no {what}" for what, bit in wanted.items() if not characteristics & bit]
        problems += version_problems(args.windres, path, name, args.version)
        for problem in problems:
            print(f"{name}: {problem}", file=sys.stderr)
        if problems:
            failed.add(name)

    print(f"{len(args.executables) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""End-to-end tests for picture_demo and fraction_demo.

The programs are started as a user starts them: with their standard streams on pipes, or on a
pseudo-terminal that is their controlling terminal. Every --emulator word is put in front of
the program (qemu-i386, wine64), so cross builds run the same cases from the build host. The
suites are in picture_suites.py, fraction_suites.py and console_suites.py; what they share is
in support/.

    e2e.py --bin-dir DIR [--emulator WORD ...] [--windows] [--suffix .wasm] SUITE[.TEST] ...
    e2e.py --screens     # the keys and expected screens of the cases, for the browser tests
"""

import argparse
import sys
import unittest

import console_suites
import fraction_suites
import picture_suites
from support.cases import print_screens
from support.programs import Programs, load

SUITES = (picture_suites, fraction_suites, console_suites)


def main() -> None:
    if sys.argv[1:] == ["--screens"]:
        print_screens()
        return
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin-dir", required=True, help="folder of the built programs")
    parser.add_argument("--emulator", action="append", default=[], help="word put in front")
    parser.add_argument("--windows", action="store_true", help="the programs are Windows ones")
    parser.add_argument("--suffix", default="", help="of the programs' names (.exe implied)")
    parser.add_argument("suites", nargs="+", help="PictureOnPipe, FractionOnTerminal, ...")
    args = parser.parse_args()

    programs = Programs(folder=args.bin_dir, emulator=tuple(args.emulator),
                        windows=args.windows, suffix=".exe" if args.windows else args.suffix)
    loader = unittest.defaultTestLoader
    tests = unittest.TestSuite()
    for name in args.suites:
        module = next(m for m in SUITES if hasattr(m, name.split(".")[0]))
        tests.addTest(loader.loadTestsFromName(name, module))
    result = unittest.TextTestRunner(verbosity=2).run(load(tests, programs))
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()

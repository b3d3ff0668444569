#!/usr/bin/env python3
"""Makes the build's Wine prefix before the Windows tests run, once, and checks that Wine can
start the build's programs here. Where it cannot, says in one line what is missing.

It also keeps Wine's server, and the Windows services it starts, running until --stop: each
program then starts in a fraction of a second. Otherwise every program started after a pause
starts them anew, and they keep the program's standard streams open until they end, seconds
after the program itself.

    wine_prefix.py --bits 32|64 -- EMULATOR-WORD ...
    wine_prefix.py --stop -- EMULATOR-WORD ...
"""

import argparse
import errno
import os
import re
import subprocess
import sys
import tempfile

# Creating a prefix takes some 20 s under qemu; anything near this limit is broken, not slow.
TIMEOUT = 300
# Wine's loader for 32-bit programs, an i386 executable, as Debian installs it (wine32:i386).
WINE32_LOADER = "/usr/lib/wine/wine"
BINFMT = "/proc/sys/fs/binfmt_misc"
HELP = "README.md, 'Other platforms', says how to set this machine up (tools/setup-32bit.sh)"


def qemu_registered() -> str | None:
    """The interpreter that binfmt_misc hands i386 executables to, if any."""
    if not os.path.isdir(BINFMT):
        return None
    for name in os.listdir(BINFMT):
        try:
            with open(os.path.join(BINFMT, name)) as entry:
                text = entry.read()
        except OSError:
            continue
        # e_ident of a 32-bit little-endian ELF file, then e_machine 3 (Intel 386).
        if re.search(r"^magic 7f454c460101.{24}0300", text, re.M) and "enabled" in text:
            found = re.search(r"^interpreter (.+)$", text, re.M)
            return found.group(1) if found else None
    return None


def why_32bit_programs_cannot_run() -> str | None:
    if not os.path.exists(WINE32_LOADER):
        return "32-bit Wine is not installed (Debian: wine32:i386)"
    try:
        subprocess.run([WINE32_LOADER, "--version"], capture_output=True, timeout=60, check=True)
    except OSError as error:
        if error.errno == errno.ENOEXEC:
            return ("this kernel does not run 32-bit programs, and no qemu-i386 is registered "
                    "with binfmt_misc to run them")
        return f"32-bit Wine does not start: {error}"
    except subprocess.TimeoutExpired:
        interpreter = qemu_registered() or "the registered interpreter"
        return (f"32-bit Wine takes over a minute to start through {interpreter}; "
                "qemu-user 8 or later starts it in a fraction of a second")
    except subprocess.CalledProcessError as error:
        return f"32-bit Wine does not start: {error.stderr.decode(errors='replace').strip()}"
    interpreter = qemu_registered()
    if interpreter and "qemu" in os.path.basename(interpreter):
        version = subprocess.run([interpreter, "--version"], capture_output=True, text=True)
        found = re.search(r"version (\d+)\.", version.stdout)
        if found and int(found.group(1)) < 8:
            return (f"{interpreter} is version {found.group(1)}, under which each 32-bit Wine "
                    "process takes a minute or more; qemu-user 8 or later is needed")
    return None


def wine_command(emulator: list[str], program: str) -> list[str]:
    """The emulator's command (env, its settings, then wine) with another of Wine's programs."""
    return [*emulator[:-1], program]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bits", type=int, choices=[32, 64])
    parser.add_argument("--stop", action="store_true", help="end Wine's server and services")
    parser.add_argument("emulator", nargs="+", help="the command that runs Windows programs")
    args = parser.parse_args()

    if args.stop:
        subprocess.run(wine_command(args.emulator, "wineserver") + ["-k"], timeout=60)
        return 0

    if args.bits == 32:
        problem = why_32bit_programs_cannot_run()
        if problem:
            print(f"32-bit Windows programs cannot run on this machine: {problem}. {HELP}.",
                  file=sys.stderr)
            return 1

    # The server needs the prefix's folder; wineboot fills it.
    for word in args.emulator:
        if word.startswith("WINEPREFIX="):
            os.makedirs(word.removeprefix("WINEPREFIX="), exist_ok=True)

    # The server and the services outlive this script, so they get no pipe of the test runner's
    # (it would wait for them to close it): their output goes to a file.
    with tempfile.TemporaryFile() as output:
        detached = dict(stdin=subprocess.DEVNULL, stdout=output, stderr=output,
                        start_new_session=True)
        try:
            subprocess.run(wine_command(args.emulator, "wineserver") + ["--persistent"],
                           timeout=60, check=True, **detached)
            boot = subprocess.run([*args.emulator, "wineboot", "--init"], timeout=TIMEOUT,
                                  **detached)
        except subprocess.TimeoutExpired:
            print(f"Wine did not make its prefix within {TIMEOUT} s. {HELP}.", file=sys.stderr)
            return 1
        except (OSError, subprocess.CalledProcessError) as error:
            print(f"Wine cannot be started: {error}. {HELP}.", file=sys.stderr)
            return 1
        if boot.returncode != 0:
            output.seek(0)
            print(output.read().decode(errors="replace"), file=sys.stderr)
            print(f"Wine could not make its prefix. {HELP}.", file=sys.stderr)
            return 1
    print("Wine prefix ready")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Checks the release packages as a user gets them: each holds exactly the files it should,
its programs are stripped, and once unpacked into a new folder both programs run there.

Linux programs must be static programs for the package's machine: no program interpreter and
no needed library (read with readelf). With --alone, they run from a folder that holds nothing
but them (chroot), so that nothing of this machine's can help them; otherwise through the
build's emulator. An RPM package is installed with rpm into an empty folder, which is then that
root, and removed again.

    packages.py [--emulator WORD ...] [--windows] [--objdump OBJDUMP] [--readelf READELF]
                [--alone] [--link-maps DIR --node NODE] [--source-archive TGZ] PACKAGE ...
    packages.py --installed      # the programs as installed, found on PATH

With --link-maps, each package must also say what the programs are made of, exactly the
libraries that the linker's maps in DIR show it took in: in its notices (THIRD-PARTY-NOTICES, or
a .deb's copyright file and Built-Using field) and in its bill of materials PACKAGE.cdx.json
beside it, which must hold every file of the package with its SHA-256 sum and pass the CycloneDX
schema (checked with NODE and the npm package @cyclonedx/cyclonedx-library, installed by
`npm ci`). With --source-archive, the release's source must hold exactly the commit's files.
With --link-maps, the packages' folder must hold exactly the files named here (the packages,
their bills and the source archive) and SHA256SUMS, which must list each with its sum.

Packages are unpacked with Python's own zip and tar readers; a .deb's files come out of
dpkg-deb --fsys-tarfile.
"""

import argparse
import dataclasses
import errno
import functools
import hashlib
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

from support.cases import FRACTION_PROMPT, SIZES, fraction_results
from support.processes import TIMEOUT, read_until
from support.programs import Programs, ProgramCase, load, start_on_pipes, stop

# The same reading of link maps and of Debian's records as the build's, and the same kinds of
# release file.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packaging"))
from debian import owner, package_facts  # noqa: E402
from link_maps import link_inputs  # noqa: E402
from release_files import (AS_ROOT, PACKAGE, Deb, Page, ReleaseFile, Rpm,  # noqa: E402
                           files_under, release_file)

OBJDUMP = "objdump"
READELF = "readelf"
ALONE = False
PACKAGES: list[str] = []
LINK_MAPS = ""
NODE = "node"
SOURCE_ARCHIVE = ""
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The machine (readelf's name) of each package architecture, as the package names spell it.
MACHINES = {
    "amd64": "Advanced Micro Devices X86-64",
    "x86_64": "Advanced Micro Devices X86-64",
    "i386": "Intel 80386",
    "i686": "Intel 80386",
    "arm64": "AArch64",
    "aarch64": "AArch64",
    "armhf": "ARM",
    "armv7hl": "ARM",
}


# CHROOT makes a folder the root of a program's file system (as root, or in a user namespace).
CHROOT = [*AS_ROOT, "chroot"]


def rpm(*arguments: str) -> str:
    return subprocess.run(["rpm", *arguments], capture_output=True, text=True,
                          check=True).stdout


class ProgramsRun(ProgramCase):
    """The smoke cases of both programs on pipes."""

    def check_programs_run(self, programs: Programs):
        result = subprocess.run(programs.command("picture_demo"), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(programs.text(result.stdout).startswith(SIZES), result.stdout)

        process = start_on_pipes(self, "fraction_demo", programs)
        process.stdin.write(b"2 3\n")
        process.stdin.flush()
        output = read_until(process.stdout.fileno(),
                            lambda data: programs.text(data).endswith(b"1/6\n"))
        self.assertEqual(programs.text(output),
                         FRACTION_PROMPT + fraction_results(b"15/18", b"2/18"))
        self.assertIsNone(process.poll(), "fraction_demo must stay open")
        stop(process)


def in_link_map(link_map: str) -> set[tuple[str, str]]:
    """The Debian packages, as name and version, whose files a link map shows the linker took
    in."""
    packages = set()
    for path in link_inputs(link_map):
        facts = package_facts(owner(path))
        packages.add((facts["package"], facts["version"]))
    return packages


@functools.cache
def linked_libraries() -> dict[str, frozenset[tuple[str, str]]]:
    """What each program holds, from its link map: the same for every package of a build."""
    return {program: frozenset(in_link_map(os.path.join(LINK_MAPS, f"{program}.map")))
            for program in ("picture_demo", "fraction_demo")}


def runs_here(program: str) -> bool:
    """Whether this machine runs the program itself; it says so where it does not."""
    try:
        # Starting it is enough: the system refuses a program it cannot run at once.
        started = subprocess.Popen([program], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        started.kill()
        started.wait()
        return True
    except OSError as error:
        if error.errno != errno.ENOEXEC:
            raise
        print(f"{os.path.basename(program)}: this machine does not run its architecture, "
              "so it runs under the emulator instead of alone", file=sys.stderr)
        return False


def readelf(*arguments: str) -> str:
    return subprocess.run([READELF, "--wide", *arguments], capture_output=True, text=True,
                          check=True).stdout


class Packages(ProgramsRun):
    def check_linux_program(self, program: str, machine: str) -> None:
        """A static program for the machine, which needs nothing from the system it runs on,
        hardened as far as a program shows it: relocations read-only after start (RELRO),
        bound at once where it has a dynamic section, and a stack that cannot be executed."""
        self.assertRegex(readelf("--file-header", program), rf"Machine:\s+{re.escape(machine)}\n",
                         "wrong machine")
        segments = readelf("--program-headers", program)
        self.assertNotIn("INTERP", segments, "asks for a program interpreter")
        self.assertIn("GNU_RELRO", segments, "no read-only relocations")
        stack = re.search(r"^\s*GNU_STACK\s.*\s(R?W?E?)\s+0x\w+$", segments, re.MULTILINE)
        self.assertTrue(stack and "E" not in stack.group(1), "executable stack")
        dynamic = readelf("--dynamic", program)
        self.assertNotIn("(NEEDED)", dynamic, "needs a shared library")
        if "no dynamic section" not in dynamic:
            self.assertRegex(dynamic, r"\(FLAGS\)\s+.*BIND_NOW", "not bound at once")

    def check_page(self, page: str) -> None:
        """The browser page holds everything it needs: the programs' module with its decoder,
        and no reference to anything outside itself; its policy allows no request."""
        with open(page, encoding="utf-8") as opened:
            html = opened.read()
        for blocks in ("programs", "lz4_frame"):
            # (Not assertIn: its message would hold the whole page.)
            self.assertTrue(f'data-module="{blocks}"' in html, f"no {blocks} module")
        # The tags, without what scripts and styles hold; data: addresses and references to the
        # page's own elements (#id) are inside it.
        markup = re.sub(r"(<(script|style)\b[^>]*>).*?(</\2>)", r"\1\3", html, flags=re.S)
        self.assertEqual(re.findall(r"""<[^>]*\b(?:src|href)\s*=\s*(?!["']?(?:data:|#))[^>]*>""",
                                    markup),
                         [], "refers to something outside the page")
        policy = re.search(r'http-equiv="Content-Security-Policy" content="([^"]+)"', html)
        self.assertTrue(policy, "no Content-Security-Policy")
        self.assertIn("default-src 'none'", policy.group(1))

    def test_each_package(self):
        for package in PACKAGES:
            release = release_file(package)
            with self.subTest(release.name), tempfile.TemporaryDirectory() as folder:
                if isinstance(release, Page):
                    self.check_page(package)
                    if LINK_MAPS:
                        release.unpack(folder)
                        self.check_notices(release, folder)
                    continue
                self.assertEqual(release.unpack(folder), release.expected())
                programs = [os.path.join(folder, f) for f in release.expected()
                            if f.endswith(("_demo", "_demo.exe"))]
                for program in programs:
                    symbols = subprocess.run([OBJDUMP, "--syms", program],
                                             capture_output=True, text=True, check=True).stdout
                    self.assertIn("no symbols", symbols, f"{program} is not stripped")
                    if release.is_linux_package:
                        self.check_linux_program(program, MACHINES[release.architecture])
                if isinstance(release, Deb):
                    depends = subprocess.run(["dpkg-deb", "--field", package, "Depends"],
                                             capture_output=True, text=True, check=True).stdout
                    self.assertEqual(depends.strip(), "", "static programs need no package")
                if isinstance(release, Rpm):
                    self.check_rpm_header(release)
                if LINK_MAPS:
                    self.check_notices(release, folder)

                built = self.programs
                if ALONE and isinstance(release, Rpm) and runs_here(programs[0]):
                    # The folder it was installed into, which holds nothing else but rpm's
                    # database, made the programs' root.
                    unpacked = dataclasses.replace(built, emulator=(*CHROOT, folder),
                                                   folder="/usr/bin")
                elif ALONE and runs_here(programs[0]):
                    # A folder with nothing but the two programs, made the root of their
                    # file system: no C library, no loader, no /dev, /proc or /tmp.
                    alone = os.path.join(folder, "alone")
                    os.mkdir(alone)
                    for program in programs:
                        shutil.copy(program, alone)
                    unpacked = dataclasses.replace(built, emulator=(*CHROOT, alone), folder="/")
                else:
                    unpacked = dataclasses.replace(built, folder=os.path.dirname(programs[0]))
                self.check_programs_run(unpacked)

                if isinstance(release, Rpm):
                    release.in_root(folder, "--erase", PACKAGE)
                    self.assertEqual(files_under(folder), set(), "left behind when removed")

    def check_notices(self, release: ReleaseFile, folder: str) -> None:
        """The package names every library inside its programs, with its version, in its
        notices and its bill of materials, and the bill holds every file of the package."""
        linked = linked_libraries()
        everything = set().union(*linked.values())
        self.assertTrue(everything, "the link maps name no library")
        module = os.path.join(LINK_MAPS, "programs.map")
        package = release.path
        if isinstance(release, Page) and os.path.exists(module):
            self.assertEqual({name for name, _ in in_link_map(module)},
                             {name for name, _ in everything},
                             "the page's module holds other libraries than the programs")
            # The counts the page's notices give are those of the module it runs.
            with open(package, encoding="utf-8") as page:
                shown = " ".join(html.unescape(page.read()).split())
            for path, members in link_inputs(module).items():
                if members:
                    counted = f"{os.path.basename(path)} ({len(members)} member"
                    self.assertIn(counted, shown, "the notices count another module")
        if isinstance(release, Deb):
            notices = os.path.join(folder, f"usr/share/doc/{PACKAGE}/copyright")
            built_using = subprocess.run(["dpkg-deb", "--field", package, "Built-Using"],
                                         capture_output=True, text=True, check=True).stdout
            sources = {(f["source"], f["source_version"]) for f in
                       (package_facts(name) for name, _ in everything)}
            self.assertEqual(set(re.findall(r"([\w.+-]+) \(= ([^)]+)\)", built_using)), sources)
        elif isinstance(release, Page):
            notices = os.path.join(folder, release.name)  # the page shows them
        else:
            notices = next(os.path.join(folder, f) for f in release.expected()
                           if f.endswith("THIRD-PARTY-NOTICES"))
        with open(notices, encoding="utf-8") as opened:
            words = " ".join(opened.read().split())
        for name, version in everything:
            self.assertTrue(f"{name} {version}" in words,
                            f"{os.path.basename(notices)} does not name {name} {version}")

        with open(package + ".cdx.json", encoding="utf-8") as opened:
            bom = json.load(opened)
        files = {c["name"]: c["hashes"][0]["content"] for c in bom["components"]
                 if c["type"] in ("file", "application") and "hashes" in c}
        self.assertEqual(set(files), release.expected())
        for name, digest in files.items():
            with open(os.path.join(folder, name), "rb") as opened:
                self.assertEqual(hashlib.sha256(opened.read()).hexdigest(), digest, name)
        references = {c["bom-ref"]: c for c in bom["components"]}
        checked = set()
        for dependency in bom["dependencies"]:
            # file:PATH of a program, or program:NAME of one inside the page
            program = os.path.basename(dependency["ref"].split(":", 1)[-1]).removesuffix(".exe")
            if program in linked:
                named = {(references[r]["name"], references[r]["version"])
                         for r in dependency["dependsOn"]}
                self.assertEqual(named, linked[program], program)
                checked.add(program)
        self.assertEqual(checked, set(linked), "programs without their libraries")

    def check_rpm_header(self, release: Rpm) -> None:
        """What rpm says of the package before it is installed: its name, architecture and
        licence, what it requires (nothing but features of rpm itself), and its changelog."""
        package = release.path
        info = rpm("--query", "--package", "--info", package)
        self.assertRegex(info, rf"Name\s*: {PACKAGE}\n")
        self.assertRegex(info, rf"Architecture: {re.escape(release.architecture)}\n")
        self.assertRegex(info, r"License\s*: MIT\n")
        self.assertNotIn("Relocations : /", info, "relocatable")
        requires = rpm("--query", "--package", "--requires", package).splitlines()
        self.assertEqual([r for r in requires if not r.startswith("rpmlib(")], [],
                         "requires more than rpm itself")
        listed = {path.lstrip("/") for path in
                  rpm("--query", "--package", "--list", package).splitlines()}
        self.assertEqual(listed - {f"usr/share/doc/{PACKAGE}"}, release.expected())
        self.assertRegex(rpm("--query", "--package", "--changelog", package),
                         r"^\* \w{3} \w{3} \d+ \d{4} .+ - \d+\.\d+\.\d+-\d+\n- ")


class ReleaseFiles(unittest.TestCase):
    def test_bills_of_materials_pass_the_schema(self):
        boms = [package + ".cdx.json" for package in PACKAGES]
        validator = os.path.join(ROOT, "tests", "validate_sbom.mjs")
        result = subprocess.run([NODE, validator, *boms], capture_output=True, text=True,
                                cwd=ROOT)
        self.assertEqual(result.returncode, 0,
                         result.stdout + result.stderr + "\n(npm ci installs the validator)")

    def test_folder_holds_what_this_run_made_and_sums_it(self):
        """The packages' folder holds this run's packages, their bills and the source archive,
        nothing left by another run, and SHA256SUMS gives each of them its sum."""
        folder = os.path.dirname(PACKAGES[0])
        made = {os.path.basename(p) for p in PACKAGES}
        made |= {name + ".cdx.json" for name in made}
        if SOURCE_ARCHIVE:
            made.add(os.path.basename(SOURCE_ARCHIVE))
        self.assertEqual(set(os.listdir(folder)), made | {"SHA256SUMS"})
        with open(os.path.join(folder, "SHA256SUMS"), encoding="utf-8") as opened:
            listed = dict(reversed(line.split("  ", 1)) for line in opened.read().splitlines())
        self.assertEqual(set(listed), made)
        for name, digest in listed.items():
            with open(os.path.join(folder, name), "rb") as opened:
                self.assertEqual(hashlib.sha256(opened.read()).hexdigest(), digest, name)

    def test_source_archive_holds_the_commit(self):
        if not SOURCE_ARCHIVE:
            self.skipTest("no source archive with this build")
        commit = subprocess.run(["git", "-C", ROOT, "ls-files"], capture_output=True, text=True,
                                check=True).stdout.split()
        top = os.path.basename(SOURCE_ARCHIVE).removesuffix(".tar.gz")
        with tarfile.open(SOURCE_ARCHIVE) as archive:
            held = {m.name for m in archive.getmembers() if not m.isdir()}
        self.assertEqual(held, {f"{top}/{name}" for name in commit})


class Installed(ProgramsRun):
    def test_programs_on_path(self):
        for name in ["picture_demo", "fraction_demo"]:
            self.assertIsNotNone(shutil.which(name), f"{name} is not on PATH")
            print(f"{name}: {shutil.which(name)}", file=sys.stderr)
        self.check_programs_run(Programs())  # from PATH


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--emulator", action="append", default=[], help="word put in front")
    parser.add_argument("--windows", action="store_true", help="the programs are Windows ones")
    parser.add_argument("--suffix", default="", help="of the programs' names (.exe implied)")
    parser.add_argument("--objdump", default="objdump", help="objdump that reads the programs")
    parser.add_argument("--readelf", default="readelf", help="readelf that reads the programs")
    parser.add_argument("--alone", action="store_true",
                        help="run the programs from a folder holding only them (chroot)")
    parser.add_argument("--installed", action="store_true", help="run the installed programs")
    parser.add_argument("--link-maps", default="", help="folder of the programs' link maps")
    parser.add_argument("--node", default="node", help="Node.js, for the schema check")
    parser.add_argument("--source-archive", default="", help="the release's source archive")
    parser.add_argument("packages", nargs="*")
    args = parser.parse_args()

    global OBJDUMP, READELF, ALONE, PACKAGES, LINK_MAPS, NODE, SOURCE_ARCHIVE
    OBJDUMP, READELF, ALONE = args.objdump, args.readelf, args.alone
    LINK_MAPS, NODE, SOURCE_ARCHIVE = args.link_maps, args.node, args.source_archive
    PACKAGES = [os.path.abspath(p) for p in args.packages]
    programs = Programs(emulator=tuple(args.emulator), windows=args.windows,
                        suffix=".exe" if args.windows else args.suffix)
    suites = [Installed] if args.installed else [Packages]
    if args.link_maps and not args.installed:
        suites.append(ReleaseFiles)
    result = unittest.TextTestRunner(verbosity=2).run(load(suites, programs))
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()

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

Packages are unpacked with Python's own zip and tar readers; a .deb's files come out of
dpkg-deb --fsys-tarfile.
"""

import argparse
import errno
import functools
import hashlib
import html
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

import e2e

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packaging"))
import third_party  # noqa: E402  (the same reading of link maps as the build's)

PACKAGE = "console-demos"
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


def architecture(package: str) -> str:
    """The architecture a Linux package's name gives: ..._amd64.deb, ...-linux-x86_64.tar.gz,
    ...-1.x86_64.rpm."""
    name = os.path.basename(package)
    if name.endswith(".rpm"):
        return name.removesuffix(".rpm").rsplit(".", 1)[1]
    name = name.removesuffix(".deb").removesuffix(".tar.gz")
    return name.rsplit("_" if package.endswith(".deb") else "-", 1)[1]


# Runs a command as root: as root, or otherwise in a user namespace of one's own, where one is
# root. CHROOT makes a folder the root of a program's file system.
AS_ROOT = [] if os.geteuid() == 0 else ["unshare", "--map-root-user"]
CHROOT = [*AS_ROOT, "chroot"]

# rpm's database, in the root it installs into (Debian's rpm keeps its own in the home folder).
RPM_DATABASE = "/var/lib/rpm"


MANUAL_PAGES = ["share/man/man1/picture_demo.1.gz", "share/man/man1/fraction_demo.1.gz"]


def expected_files(package: str) -> set[str]:
    """The files (not folders) that a package should hold, by its kind."""
    name = os.path.basename(package)
    if name.endswith(".zip"):
        top = name.removesuffix(".zip")
        return {f"{top}/{f}" for f in ["picture_demo.exe", "fraction_demo.exe", "README.md",
                                       "LICENSE", "THIRD-PARTY-NOTICES"]}
    if name.endswith(".tar.gz"):
        top, doc = name.removesuffix(".tar.gz"), f"share/doc/{PACKAGE}"
        return {f"{top}/{f}" for f in ["bin/picture_demo", "bin/fraction_demo",
                                       f"{doc}/README.md", f"{doc}/LICENSE",
                                       f"{doc}/THIRD-PARTY-NOTICES", *MANUAL_PAGES]}
    if name.endswith(".deb"):
        doc = f"usr/share/doc/{PACKAGE}"
        return {"usr/bin/picture_demo", "usr/bin/fraction_demo", f"{doc}/README.md",
                f"{doc}/copyright", f"{doc}/changelog.gz",
                f"usr/share/lintian/overrides/{PACKAGE}",
                *(f"usr/{page}" for page in MANUAL_PAGES)}
    if name.endswith(".html"):
        return {name}
    if name.endswith(".rpm"):
        doc = f"usr/share/doc/{PACKAGE}"
        return {"usr/bin/picture_demo", "usr/bin/fraction_demo", f"{doc}/README.md",
                f"{doc}/LICENSE", f"{doc}/THIRD-PARTY-NOTICES",
                *(f"usr/{page}" for page in MANUAL_PAGES)}
    raise ValueError(f"not a package this project makes: {name}")


def rpm(*arguments: str) -> str:
    return subprocess.run(["rpm", *arguments], capture_output=True, text=True,
                          check=True).stdout


def rpm_in_root(root: str, *arguments: str) -> None:
    """Runs rpm on the system in root, with its database there."""
    subprocess.run([*AS_ROOT, "rpm", "--root", root, "--dbpath", RPM_DATABASE, *arguments],
                   check=True)


def files_under(folder: str) -> set[str]:
    """The files under folder, as paths relative to it, leaving out rpm's database."""
    database = RPM_DATABASE.lstrip("/")
    return {os.path.relpath(os.path.join(top, name), folder)
            for top, _, names in os.walk(folder) for name in names
            if not os.path.relpath(top, folder).startswith(database)}


def unpack(package: str, folder: str) -> set[str]:
    """Unpacks the package into folder (an RPM: installs it there, as into an empty system);
    returns the files it holds."""
    if package.endswith(".rpm"):
        # A package for another machine is installed all the same: its programs run under
        # the emulator.
        rpm_in_root(folder, "--install", "--ignorearch", package)
        return files_under(folder)
    if package.endswith(".zip"):
        with zipfile.ZipFile(package) as archive:
            archive.extractall(folder)
            return {n for n in archive.namelist() if not n.endswith("/")}
    if package.endswith(".deb"):
        # The files of a Debian package, as the tar archive that dpkg-deb -x unpacks.
        files = subprocess.run(["dpkg-deb", "--fsys-tarfile", package], capture_output=True,
                               check=True).stdout
        opened = tarfile.open(fileobj=io.BytesIO(files))
    else:
        opened = tarfile.open(package)
    with opened as archive:
        # Python versions that know extraction filters want one named.
        safe = {"filter": "data"} if hasattr(tarfile, "data_filter") else {}
        archive.extractall(folder, **safe)
        return {m.name.removeprefix("./") for m in archive.getmembers() if not m.isdir()}


class ProgramsRun(unittest.TestCase):
    """The smoke cases of both programs on pipes, from e2e.BIN_DIR or from PATH."""

    def check_programs_run(self):
        result = subprocess.run(e2e.program("picture_demo"), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=e2e.TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(e2e.text(result.stdout).startswith(e2e.SIZES), result.stdout)

        process = e2e.start_on_pipes(self, "fraction_demo")
        process.stdin.write(b"2 3\n")
        process.stdin.flush()
        output = e2e.read_until(process.stdout.fileno(),
                                lambda data: e2e.text(data).endswith(b"1/6\n"))
        self.assertEqual(e2e.text(output),
                         e2e.FRACTION_PROMPT + e2e.fraction_results(b"15/18", b"2/18"))
        self.assertIsNone(process.poll(), "fraction_demo must stay open")
        e2e.stop(process)


def in_link_map(link_map: str) -> set[tuple[str, str]]:
    """The Debian packages, as name and version, whose files a link map shows the linker took
    in."""
    packages = set()
    for path in third_party.link_inputs(link_map):
        facts = third_party.package_facts(third_party.owner(path))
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
        """The browser page holds everything it needs: the programs' module in both variants,
        and no reference to anything outside itself; its policy allows no request."""
        with open(page, encoding="utf-8") as opened:
            html = opened.read()
        for variant in ("promising", "asyncified"):
            self.assertIn(f'id="programs.{variant}"', html)
        # The tags, without what scripts and styles hold.
        markup = re.sub(r"(<(script|style)\b[^>]*>).*?(</\2>)", r"\1\3", html, flags=re.S)
        self.assertEqual(re.findall(r"""<[^>]*\b(?:src|href)\s*=\s*(?!["']?data:)[^>]*>""", markup),
                         [], "refers to something outside the page")
        policy = re.search(r'http-equiv="Content-Security-Policy" content="([^"]+)"', html)
        self.assertTrue(policy, "no Content-Security-Policy")
        self.assertIn("default-src 'none'", policy.group(1))

    def test_each_package(self):
        for package in PACKAGES:
            if package.endswith(".html"):
                with self.subTest(os.path.basename(package)), \
                        tempfile.TemporaryDirectory() as folder:
                    self.check_page(package)
                    if LINK_MAPS:
                        shutil.copy(package, folder)
                        self.check_notices(package, folder)
                continue
            with self.subTest(os.path.basename(package)), tempfile.TemporaryDirectory() as folder:
                self.assertEqual(unpack(package, folder), expected_files(package))
                programs = [os.path.join(folder, f) for f in expected_files(package)
                            if f.endswith(("_demo", "_demo.exe"))]
                for program in programs:
                    symbols = subprocess.run([OBJDUMP, "--syms", program],
                                             capture_output=True, text=True, check=True).stdout
                    self.assertIn("no symbols", symbols, f"{program} is not stripped")
                    if not package.endswith(".zip"):
                        self.check_linux_program(program, MACHINES[architecture(package)])
                if package.endswith(".deb"):
                    depends = subprocess.run(["dpkg-deb", "--field", package, "Depends"],
                                             capture_output=True, text=True, check=True).stdout
                    self.assertEqual(depends.strip(), "", "static programs need no package")
                if package.endswith(".rpm"):
                    self.check_rpm_header(package)
                if LINK_MAPS:
                    self.check_notices(package, folder)

                if ALONE and package.endswith(".rpm") and runs_here(programs[0]):
                    # The folder it was installed into, which holds nothing else but rpm's
                    # database, made the programs' root.
                    e2e.EMULATOR = [*CHROOT, folder]
                    e2e.BIN_DIR = "/usr/bin"
                elif ALONE and runs_here(programs[0]):
                    # A folder with nothing but the two programs, made the root of their
                    # file system: no C library, no loader, no /dev, /proc or /tmp.
                    alone = os.path.join(folder, "alone")
                    os.mkdir(alone)
                    for program in programs:
                        shutil.copy(program, alone)
                    e2e.EMULATOR = [*CHROOT, alone]
                    e2e.BIN_DIR = "/"
                else:
                    e2e.BIN_DIR = os.path.dirname(programs[0])
                self.check_programs_run()

                if package.endswith(".rpm"):
                    rpm_in_root(folder, "--erase", PACKAGE)
                    self.assertEqual(files_under(folder), set(), "left behind when removed")

    def check_notices(self, package: str, folder: str) -> None:
        """The package names every library inside its programs, with its version, in its
        notices and its bill of materials, and the bill holds every file of the package."""
        linked = linked_libraries()
        everything = set().union(*linked.values())
        self.assertTrue(everything, "the link maps name no library")
        module = os.path.join(LINK_MAPS, "programs.map")
        if package.endswith(".html") and os.path.exists(module):
            self.assertEqual({name for name, _ in in_link_map(module)},
                             {name for name, _ in everything},
                             "the page's module holds other libraries than the programs")
            # The counts the page's notices give are those of the module it runs.
            with open(package, encoding="utf-8") as page:
                shown = " ".join(html.unescape(page.read()).split())
            for path, members in third_party.link_inputs(module).items():
                if members:
                    counted = f"{os.path.basename(path)} ({len(members)} member"
                    self.assertIn(counted, shown, "the notices count another module")
        if package.endswith(".deb"):
            notices = os.path.join(folder, f"usr/share/doc/{PACKAGE}/copyright")
            built_using = subprocess.run(["dpkg-deb", "--field", package, "Built-Using"],
                                         capture_output=True, text=True, check=True).stdout
            sources = {(f["source"], f["source_version"]) for f in
                       (third_party.package_facts(name) for name, _ in everything)}
            self.assertEqual(set(re.findall(r"([\w.+-]+) \(= ([^)]+)\)", built_using)), sources)
        elif package.endswith(".html"):
            notices = os.path.join(folder, os.path.basename(package))  # the page shows them
        else:
            notices = next(os.path.join(folder, f) for f in expected_files(package)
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
        self.assertEqual(set(files), expected_files(package))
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

    def check_rpm_header(self, package: str) -> None:
        """What rpm says of the package before it is installed: its name, architecture and
        licence, what it requires (nothing but features of rpm itself), and its changelog."""
        info = rpm("--query", "--package", "--info", package)
        self.assertRegex(info, rf"Name\s*: {PACKAGE}\n")
        self.assertRegex(info, rf"Architecture: {re.escape(architecture(package))}\n")
        self.assertRegex(info, r"License\s*: MIT\n")
        self.assertNotIn("Relocations : /", info, "relocatable")
        requires = rpm("--query", "--package", "--requires", package).splitlines()
        self.assertEqual([r for r in requires if not r.startswith("rpmlib(")], [],
                         "requires more than rpm itself")
        listed = {path.lstrip("/") for path in
                  rpm("--query", "--package", "--list", package).splitlines()}
        self.assertEqual(listed - {f"usr/share/doc/{PACKAGE}"}, expected_files(package))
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
        e2e.BIN_DIR, e2e.EMULATOR, e2e.WINDOWS = "", [], False
        self.check_programs_run()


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
    e2e.EMULATOR, e2e.WINDOWS = args.emulator, args.windows
    e2e.SUFFIX = ".exe" if args.windows else args.suffix
    suites = ["Installed"] if args.installed else ["Packages"]
    if args.link_maps and not args.installed:
        suites.append("ReleaseFiles")
    unittest.main(argv=[sys.argv[0], "-v", *suites])


if __name__ == "__main__":
    main()

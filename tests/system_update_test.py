#!/usr/bin/env python3
"""A system update reaches the static programs without a clean build.

A build of the sources is made in WORK against a copy of dpkg's database (its status file
copied, the rest linked), so that the machine's own is never touched. Then the copy records, as
an upgrade would, a new version of each package whose library is inside the programs, one at a
time. Each next build must link both programs again and write notices and Built-Using that name
the new version; a build with nothing changed must have nothing to do.

    system_update_test.py --source DIR --work DIR --build-type T [--admindir /var/lib/dpkg]
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import unittest

ARGS = argparse.Namespace()


def run(*command: str) -> str:
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode:
        raise AssertionError(f"{' '.join(command)} failed:\n{done.stdout}{done.stderr}")
    return done.stdout


def with_version(status: str, package: str, architecture: str, version: str) -> str:
    """status with the package's installed version (its stanza for that architecture) changed."""
    stanzas = status.split("\n\n")
    for at, stanza in enumerate(stanzas):
        fields = dict(re.findall(r"^([\w-]+): (.*)$", stanza, re.MULTILINE))
        if fields.get("Package") == package and fields.get("Architecture") == architecture:
            stanzas[at] = re.sub(r"^Version: .*$", f"Version: {version}", stanza,
                                 flags=re.MULTILINE)
            return "\n\n".join(stanzas)
    raise AssertionError(f"dpkg's status file has no {package}:{architecture}")


class SystemUpdate(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(ARGS.work, ignore_errors=True)
        cls.database = os.path.join(ARGS.work, "dpkg")
        os.makedirs(cls.database)
        for entry in os.listdir(ARGS.admindir):
            if entry == "status":
                shutil.copyfile(os.path.join(ARGS.admindir, entry),
                                os.path.join(cls.database, entry))
            elif not entry.startswith("lock"):
                os.symlink(os.path.join(ARGS.admindir, entry), os.path.join(cls.database, entry))
        cls.build = os.path.join(ARGS.work, "build")
        run("cmake", "-S", ARGS.source, "-B", cls.build, "-G", "Ninja",
            f"-DCMAKE_BUILD_TYPE={ARGS.build_type}", "-DBUILD_TESTING=OFF",
            f"-DDPKG_ADMINDIR={cls.database}")
        cls.build_now()

    @classmethod
    def build_now(cls) -> str:
        return run("cmake", "--build", cls.build, "--target", "picture_demo", "fraction_demo",
                   "third_party_notices")

    def third_party(self, name: str) -> str:
        with open(os.path.join(self.build, "third-party", name), encoding="utf-8") as opened:
            return opened.read()

    def test_a_new_version_of_a_library_inside_the_programs_reaches_them(self):
        libraries = json.loads(self.third_party("record.json"))["libraries"]
        self.assertTrue(libraries, "the programs hold no library of a Debian package")
        status_file = os.path.join(self.database, "status")
        for library in libraries.values():
            package, version = library["package"], library["version"]
            with self.subTest(package=package):
                upgraded = f"{version}+update1"
                with open(status_file, encoding="utf-8") as opened:
                    status = opened.read()
                with open(status_file, "w", encoding="utf-8") as opened:
                    opened.write(with_version(status, package, library["architecture"], upgraded))
                built = self.build_now()
                for program in ("picture_demo", "fraction_demo"):
                    self.assertIn(f"Linking CXX executable bin/{program}", built,
                                  f"{program} was not linked again")
                record = json.loads(self.third_party("record.json"))
                self.assertIn(upgraded, [found["version"] for found in
                                         record["libraries"].values()])
                self.assertIn(f"{package} {upgraded}", self.third_party("THIRD-PARTY-NOTICES"))
                if library["source_version"] == version:  # no source version of its own
                    self.assertIn(upgraded, self.third_party("built-using"))
                self.assertIn("no work to do", self.build_now(), "a build with nothing changed")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--build-type", required=True)
    parser.add_argument("--admindir", default="/var/lib/dpkg")
    parser.parse_known_args(namespace=ARGS)
    unittest.main(argv=sys.argv[:1])

"""What Debian's package database says of the files the linker took in: which package
installed each, its version and source package, where its copyright file is; and the licence
of each source package, from the project's table (packaging/licences.tsv)."""

import os
import subprocess

COMMON_LICENSES = "/usr/share/common-licenses"

# dpkg-query, on the database of the packages installed (dpkg's own unless use_database names
# another: a copy, in the tests).
dpkg_query = ["dpkg-query"]


def use_database(admindir: str) -> None:
    """Asks dpkg's database in admindir (which holds its status file) from now on."""
    dpkg_query[1:] = [f"--admindir={admindir}"] if admindir else []


def owner(path: str) -> str:
    """The Debian binary package (with its architecture) that installed path."""
    # dpkg knows a file by the path its package gave, which on a merged /usr may lack /usr.
    candidates = [path, os.path.realpath(path)]
    candidates += [c.removeprefix("/usr") for c in candidates if c.startswith("/usr/lib")]
    for candidate in dict.fromkeys(candidates):
        found = subprocess.run([*dpkg_query, "--search", candidate], capture_output=True,
                               text=True)
        if found.returncode == 0:  # "libc6-dev:amd64: /usr/lib/x86_64-linux-gnu/libc.a"
            return found.stdout.splitlines()[0].split(": ", 1)[0]
    raise SystemExit(f"third_party.py: the linker took in {path}, which no Debian package installed")
    return ""


def package_facts(package: str) -> dict[str, str]:
    fields = ["Package", "Architecture", "Version", "source:Package", "source:Version"]
    shown = subprocess.run([*dpkg_query, "--show", "--showformat",
                            "\t".join(f"${{{f}}}" for f in fields), package],
                           capture_output=True, text=True, check=True).stdout
    name, architecture, version, source, source_version = shown.split("\t")
    return {"package": name, "architecture": architecture, "version": version,
            "source": source, "source_version": source_version}


def read_licences(table: str) -> dict[str, dict]:
    licences = {}
    with open(table, encoding="utf-8") as lines:
        for line in lines:
            if line.strip() and not line.startswith("#"):
                source, spdx, dep5, texts = line.rstrip("\n").split("\t")
                licences[source] = {"spdx": spdx, "dep5": dep5,
                                    "texts": [] if texts == "-" else texts.split(",")}
    return licences


def copyright_file(package: str) -> str:
    return os.path.realpath(f"/usr/share/doc/{package}/copyright")

"""The kinds of file a release is made of, one type each: the browser page, a zip, a tarball,
a Debian package and an RPM package. Each knows the files it should hold, reads the files it
does hold with their SHA-256 sums, and unpacks itself; the bill writer and the package tests
both use them. release_file() is the one place that tells the kinds apart by name."""

import hashlib
import io
import os
import subprocess
import tarfile
import zipfile

PACKAGE = "console-demos"
MANUAL_PAGES = ["share/man/man1/picture_demo.1.gz", "share/man/man1/fraction_demo.1.gz"]
DOC = f"share/doc/{PACKAGE}"
# What every Linux package holds, under its prefix (the archive's folder, or usr/), besides the
# licence in the form the package's kind wants.
LINUX_FILES = ["bin/picture_demo", "bin/fraction_demo", f"{DOC}/README.md", *MANUAL_PAGES]
LICENCE_FILES = [f"{DOC}/LICENSE", f"{DOC}/THIRD-PARTY-NOTICES"]

# Runs a command as root: as root, or otherwise in a user namespace of one's own, where one is
# root.
AS_ROOT = [] if os.geteuid() == 0 else ["unshare", "--map-root-user"]
# rpm's database, in the root it installs into (Debian's rpm keeps its own in the home folder).
RPM_DATABASE = "/var/lib/rpm"


def sha256(data: bytes) -> str:
    return hashlib.sha256(data).hexdigest()


def tar_files(archive: tarfile.TarFile) -> dict[str, str]:
    return {m.name.removeprefix("./"): sha256(archive.extractfile(m).read())
            for m in archive.getmembers() if m.isfile()}


def extract_tar(archive: tarfile.TarFile, folder: str) -> set[str]:
    # Python versions that know extraction filters want one named.
    safe = {"filter": "data"} if hasattr(tarfile, "data_filter") else {}
    archive.extractall(folder, **safe)
    return {m.name.removeprefix("./") for m in archive.getmembers() if not m.isdir()}


def files_under(folder: str) -> set[str]:
    """The files under folder, as paths relative to it, leaving out rpm's database."""
    database = RPM_DATABASE.lstrip("/")
    return {os.path.relpath(os.path.join(top, name), folder)
            for top, _, names in os.walk(folder) for name in names
            if not os.path.relpath(top, folder).startswith(database)}


class ReleaseFile:
    suffix = ""
    holds_programs_inside = False  # the programs are inside it, not files of their own
    is_linux_package = True

    def __init__(self, path: str):
        self.path = path
        self.name = os.path.basename(path)
        self.stem = self.name.removesuffix(self.suffix)

    def sha256(self) -> str:
        with open(self.path, "rb") as opened:
            return sha256(opened.read())

    def expected(self) -> set[str]:
        """The files (not folders) it should hold."""
        raise NotImplementedError

    def files(self) -> dict[str, str]:
        """The files it holds and their SHA-256 sums, by their paths in it."""
        raise NotImplementedError

    def unpack(self, folder: str) -> set[str]:
        """Unpacks it into folder; returns the files it holds."""
        raise NotImplementedError

    @property
    def architecture(self) -> str:
        """The architecture its name gives."""
        return self.stem.rsplit("-", 1)[1]


class Page(ReleaseFile):
    suffix = ".html"
    holds_programs_inside = True
    is_linux_package = False

    def expected(self) -> set[str]:
        return {self.name}

    def files(self) -> dict[str, str]:
        return {self.name: self.sha256()}

    def unpack(self, folder: str) -> set[str]:
        with open(self.path, "rb") as source, open(os.path.join(folder, self.name), "wb") as copy:
            copy.write(source.read())
        return {self.name}


class Zip(ReleaseFile):
    suffix = ".zip"
    is_linux_package = False

    def expected(self) -> set[str]:
        return {f"{self.stem}/{f}" for f in ["picture_demo.exe", "fraction_demo.exe",
                                             "README.md", "LICENSE", "THIRD-PARTY-NOTICES"]}

    def files(self) -> dict[str, str]:
        with zipfile.ZipFile(self.path) as archive:
            return {n: sha256(archive.read(n)) for n in archive.namelist() if not n.endswith("/")}

    def unpack(self, folder: str) -> set[str]:
        with zipfile.ZipFile(self.path) as archive:
            archive.extractall(folder)
            return {n for n in archive.namelist() if not n.endswith("/")}


class TarRelease(ReleaseFile):
    """A release file whose files are a tar archive."""

    def tar(self) -> tarfile.TarFile:
        raise NotImplementedError

    def files(self) -> dict[str, str]:
        with self.tar() as archive:
            return tar_files(archive)

    def unpack(self, folder: str) -> set[str]:
        with self.tar() as archive:
            return extract_tar(archive, folder)


class Tarball(TarRelease):
    suffix = ".tar.gz"

    def expected(self) -> set[str]:
        return {f"{self.stem}/{f}" for f in [*LINUX_FILES, *LICENCE_FILES]}

    def tar(self) -> tarfile.TarFile:
        return tarfile.open(self.path)


class Deb(TarRelease):
    suffix = ".deb"

    @property
    def architecture(self) -> str:
        return self.stem.rsplit("_", 1)[1]

    def expected(self) -> set[str]:
        # Debian's licence is its copyright file, and a Debian package has a changelog.
        return {f"usr/{f}" for f in [*LINUX_FILES, f"{DOC}/copyright", f"{DOC}/changelog.gz",
                                     f"share/lintian/overrides/{PACKAGE}"]}

    def tar(self) -> tarfile.TarFile:
        """Its files, as the tar archive that dpkg-deb -x unpacks."""
        files = subprocess.run(["dpkg-deb", "--fsys-tarfile", self.path], capture_output=True,
                               check=True).stdout
        return tarfile.open(fileobj=io.BytesIO(files))


class Rpm(ReleaseFile):
    suffix = ".rpm"

    @property
    def architecture(self) -> str:
        return self.stem.rsplit(".", 1)[1]

    def expected(self) -> set[str]:
        return {f"usr/{f}" for f in [*LINUX_FILES, *LICENCE_FILES]}

    def query(self, form: str) -> str:
        return subprocess.run(["rpm", "--query", "--package", "--queryformat", form, self.path],
                              capture_output=True, text=True, check=True).stdout

    def files(self) -> dict[str, str]:
        # rpm keeps each file's SHA-256 sum in the package's header.
        if self.query("%{FILEDIGESTALGO}") != "8":  # rpm's number for SHA-256
            raise SystemExit(f"{self.path} holds no SHA-256 sums of its files")
        files = {}
        for line in self.query("[%{FILEDIGESTS} %{FILENAMES}\\n]").splitlines():
            digest, name = line.split(" ", 1)
            if digest:  # folders have none
                files[name.lstrip("/")] = digest
        if not files:
            raise SystemExit(f"rpm lists no files in {self.path}")
        return files

    def in_root(self, root: str, *arguments: str) -> None:
        """Runs rpm on the system in root, with its database there."""
        subprocess.run([*AS_ROOT, "rpm", "--root", root, "--dbpath", RPM_DATABASE, *arguments],
                       check=True)

    def unpack(self, folder: str) -> set[str]:
        """Installs it into folder, as into an empty system. A package for another machine is
        installed all the same: its programs run under the emulator."""
        self.in_root(folder, "--install", "--ignorearch", self.path)
        return files_under(folder)


KINDS = (Page, Zip, Tarball, Deb, Rpm)


def release_file(path: str) -> ReleaseFile:
    """The release file at path, of the kind its name ends in."""
    for kind in KINDS:
        if path.endswith(kind.suffix):
            return kind(path)
    raise ValueError(f"not a file this project releases: {path}")

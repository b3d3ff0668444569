#!/usr/bin/env python3
"""What the programs are made of: the libraries the linker took into them, found from its link
maps, with their Debian packages, versions and licences; and from that, the notices and bills of
materials that go with every package.

    third_party.py record --licences TSV --license LICENSE --version V --out DIR MAP...
        at build time: DIR/record.json (the programs and their libraries), DIR/THIRD-PARTY-NOTICES
        (the licences, with the texts of the system's own copies), DIR/copyright (the same in
        Debian's machine-readable form) and DIR/built-using (the source packages, for the .deb)
    third_party.py sbom --record DIR/record.json [--npm JSON] PACKAGE OUTPUT
        at packaging time: OUTPUT, the CycloneDX 1.6 bill of materials of PACKAGE; for the
        browser page (.html), which holds the programs inside it, JSON lists the npm packages
        bundled into its code

A library is a Debian binary package that owns a file the linker took in: an archive of which
it included members, or an object it loaded (the start-up files). The program's own objects
(relative paths in the build folder) and the temporary objects of link-time optimisation are
the program's own code. A library whose source package packaging/licences.tsv does not know is
an error.
"""

import argparse
import functools
import hashlib
import io
import json
import os
import re
import subprocess
import sys
import tarfile
import textwrap
import uuid
import zipfile
from datetime import datetime, timezone

COMMON_LICENSES = "/usr/share/common-licenses"
# Wraps text at blanks only: package names and versions hold hyphens and must stay whole.
fill = functools.partial(textwrap.fill, break_on_hyphens=False, break_long_words=False)
# The objects that link-time optimisation writes for the program's own code.
LTO_OBJECT = re.compile(r"^cc\w+\.(?:ltrans\d+\.ltrans|debug\.temp)\.o(?:bj)?$")
MEMBER = re.compile(r"^(/\S+?\.a)\((.+)\)$")


def fail(message: str) -> None:
    sys.exit(f"third_party.py: {message}")


def link_inputs(link_map: str) -> dict[str, list[str]]:
    """The files of others that a link map shows the linker took in: each archive with the
    members it included, and each object it loaded whole (with no members). GNU ld's maps and
    LLVM lld's (WebAssembly) are read."""
    with open(link_map, encoding="utf-8", errors="replace") as opened:
        first = opened.readline()
    if first.split()[:3] == ["Addr", "Off", "Size"]:
        return lld_link_inputs(link_map)
    inputs: dict[str, set[str]] = {}
    with open(link_map, encoding="utf-8", errors="replace") as lines:
        section = ""
        for line in lines:
            line = line.rstrip("\n")
            # Headings stand at the line's start and have words; member lines are one path.
            if line and not line[0].isspace() and " " in line and not line.startswith("LOAD "):
                section = line
            if section.startswith("Archive member included"):
                member = MEMBER.match(line)
                if member:
                    archive = os.path.normpath(member.group(1))
                    inputs.setdefault(archive, set()).add(member.group(2))
            elif line.startswith("LOAD "):
                # Objects are taken in whole; shared libraries are not taken in at all.
                path = line[5:].strip()
                if (os.path.isabs(path) and path.endswith((".o", ".obj"))
                        and not LTO_OBJECT.match(os.path.basename(path))):
                    inputs.setdefault(os.path.normpath(path), set())
    return {path: sorted(members) for path, members in sorted(inputs.items())}


def lld_link_inputs(link_map: str) -> dict[str, list[str]]:
    """The same from lld's map, which names the input of every section it placed:
    /path/libc.a(member.o):(section) or /path/object.o:(section)."""
    inputs: dict[str, set[str]] = {}
    with open(link_map, encoding="utf-8", errors="replace") as text:
        for path, member in re.findall(r"(/[^\s():]+\.(?:a|o))(?:\(([^)]+)\))?:\(", text.read()):
            if not LTO_OBJECT.match(os.path.basename(path)):
                members = inputs.setdefault(os.path.normpath(path), set())
                if member:
                    members.add(member)
    return {path: sorted(members) for path, members in sorted(inputs.items())}


def owner(path: str) -> str:
    """The Debian binary package (with its architecture) that installed path."""
    # dpkg knows a file by the path its package gave, which on a merged /usr may lack /usr.
    candidates = [path, os.path.realpath(path)]
    candidates += [c.removeprefix("/usr") for c in candidates if c.startswith("/usr/lib")]
    for candidate in dict.fromkeys(candidates):
        found = subprocess.run(["dpkg-query", "--search", candidate], capture_output=True,
                               text=True)
        if found.returncode == 0:  # "libc6-dev:amd64: /usr/lib/x86_64-linux-gnu/libc.a"
            return found.stdout.splitlines()[0].split(": ", 1)[0]
    fail(f"the linker took in {path}, which no Debian package installed")
    return ""


def package_facts(package: str) -> dict[str, str]:
    fields = ["Package", "Architecture", "Version", "source:Package", "source:Version"]
    shown = subprocess.run(["dpkg-query", "--show", "--showformat",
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


def record(args) -> None:
    licences = read_licences(args.licences)
    programs: dict[str, list[str]] = {}
    libraries: dict[str, dict] = {}
    for link_map in args.maps:
        program = os.path.basename(link_map).removesuffix(".map")
        used = set()
        for path, members in link_inputs(link_map).items():
            package = owner(path)
            if package not in libraries:
                facts = package_facts(package)
                if facts["source"] not in licences:
                    fail(f"{program} holds {path} from the Debian package {facts['package']}, "
                         f"source package {facts['source']}, whose licence "
                         f"{os.path.relpath(args.licences)} does not give")
                libraries[package] = {**facts, **licences[facts["source"]],
                                      "copyright": copyright_file(facts["package"]),
                                      "files": {}, "programs": []}
            library = libraries[package]
            library["files"].setdefault(path, set()).update(members)
            if program not in library["programs"]:
                library["programs"].append(program)
            used.add(package)
        programs[program] = sorted(used)
    if args.module:
        # The programs are shipped inside one module (the browser page's): what it holds is
        # what is shipped, counted from its own map.
        held: dict[str, dict[str, set[str]]] = {}
        for path, members in link_inputs(args.module).items():
            package = owner(path)
            if package not in libraries:
                fail(f"the module {args.module} holds {path} from {package}, "
                     "which none of the programs holds")
            held.setdefault(package, {}).setdefault(path, set()).update(members)
        for package, library in libraries.items():
            library["files"] = held.get(package, {})
    for library in libraries.values():
        library["files"] = {path: len(members) for path, members in
                            sorted(library["files"].items())}
        library["programs"].sort()

    os.makedirs(args.out, exist_ok=True)
    result = {"name": "console-demos", "version": args.version, "programs": programs,
              "libraries": dict(sorted(libraries.items()))}
    write(os.path.join(args.out, "record.json"), json.dumps(result, indent=2) + "\n")
    write(os.path.join(args.out, "THIRD-PARTY-NOTICES"), notices(result, args.license))
    write(os.path.join(args.out, "copyright"), debian_copyright(result, args.license))
    sources = sorted({(l["source"], l["source_version"]) for l in libraries.values()})
    write(os.path.join(args.out, "built-using"),
          ", ".join(f"{source} (= {version})" for source, version in sources))


def write(path: str, text: str) -> None:
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def read(path: str) -> str:
    with open(path, encoding="utf-8", errors="replace") as text:
        return text.read()


def introduction(result: dict) -> str:
    libraries = result["libraries"].values()
    sources = sorted({f"apt-get source {l['source']}={l['source_version']}" for l in libraries})
    name, version = result["name"], result["version"]
    return (
        f"The programs of {name} {version} ({', '.join(sorted(result['programs']))}) are linked"
        " statically: besides their own code, under the MIT licence, they hold parts of the"
        " libraries listed below, as built by Debian. The source of the programs, with"
        f" everything needed to build them again, against a changed library too, is released"
        f" with them as {name}-{version}.tar.gz. The source of each library, in the very"
        " version used, is in Debian's archives: " + "; ".join(sources) + "."
    )


def notices(result: dict, own_license: str) -> str:
    rule = "=" * 79
    parts = [f"Third-party notices for {result['name']} {result['version']}", "",
             fill(introduction(result), 79), ""]
    for library in result["libraries"].values():
        parts.append(fill(
            f"- {library['package']} {library['version']} (source package"
            f" {library['source']} {library['source_version']}), licence"
            f" {library['spdx']}: in {', '.join(library['programs'])}, from "
            + ", ".join(f"{os.path.basename(p)}"
                        + (f" ({n} member{'s' if n > 1 else ''})" if n else "")
                        for p, n in library["files"].items()), 79, subsequent_indent="  "))
    parts += ["", rule, f"{result['name']}: {os.path.basename(own_license)}", rule, "",
              read(own_license).rstrip()]
    shown = set()
    for library in result["libraries"].values():
        if library["copyright"] in shown:
            continue
        shown.add(library["copyright"])
        users = [l["package"] for l in result["libraries"].values()
                 if l["copyright"] == library["copyright"]]
        parts += ["", rule, f"{', '.join(users)}: its copyright file", rule, "",
                  read(library["copyright"]).rstrip()]
    texts = sorted({t for l in result["libraries"].values() for t in l["texts"]})
    for name in texts:
        parts += ["", rule, f"{name}: the licence text", rule, "",
                  read(os.path.join(COMMON_LICENSES, name)).rstrip()]
    return "\n".join(parts) + "\n"


def field_text(text: str) -> str:
    """Text as the continuation lines of a field in Debian's control-file syntax."""
    lines = [line.rstrip().expandtabs() for line in text.strip("\n").splitlines()]
    return "\n".join(" " + line if line else " ." for line in lines)


def debian_copyright(result: dict, own_license: str) -> str:
    own = read(own_license)
    holder = re.search(r"^Copyright \(c\) (.+)$", own, re.M)
    if not holder:
        fail(f"{own_license} names no copyright holder")
    own_terms = own[holder.end():]
    parts = [
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
        f"Upstream-Name: {result['name']}",
        f"Source: {result['name']}-{result['version']}.tar.gz, released with this package",
        "Comment:", field_text(fill(introduction(result), 78)), "",
        "Files: *", f"Copyright: {holder.group(1)}", "License: Expat", field_text(own_terms),
    ]
    # A paragraph per library, and one per licence with the copyright files of the libraries
    # under it: libraries of one source package share a copyright file.
    texts: dict[str, list[str]] = {}
    for library in result["libraries"].values():
        text = read(library["copyright"])
        holders = list(dict.fromkeys(
            m.group(1).strip() for m in
            re.finditer(r"Copyright\s*(?:\([cC]\)|©)\s*(\d{4}.*)", text)))[:12]
        files = " ".join(p.lstrip("/") for p in library["files"])
        parts += [
            "", f"Files: {files}",
            "Copyright:", field_text("\n".join(holders or ["the holders its licence names"])),
            f"License: {library['dep5']}",
            "Comment:", field_text(fill(
                f"Linked statically into {', '.join(library['programs'])} from"
                f" {library['package']} {library['version']}, source package"
                f" {library['source']} {library['source_version']}. The licence text is"
                f" that package's copyright file.", 78)),
        ]
        if library["copyright"] not in texts.setdefault(library["dep5"], []):
            texts[library["dep5"]].append(library["copyright"])
    for name, paths in texts.items():
        parts += ["", f"License: {name}",
                  field_text("\n\n".join(read(path).strip("\n") for path in paths))]
    return "\n".join(parts) + "\n"


# Bills of materials.

def package_files(package: str) -> dict[str, str]:
    """The files a package holds and their SHA-256 sums, by their paths in it."""
    def tar_files(archive: tarfile.TarFile) -> dict[str, str]:
        return {m.name.removeprefix("./"): hashlib.sha256(archive.extractfile(m).read())
                .hexdigest() for m in archive.getmembers() if m.isfile()}

    if package.endswith(".html"):
        with open(package, "rb") as page:
            return {os.path.basename(package): hashlib.sha256(page.read()).hexdigest()}
    if package.endswith(".zip"):
        with zipfile.ZipFile(package) as archive:
            return {n: hashlib.sha256(archive.read(n)).hexdigest()
                    for n in archive.namelist() if not n.endswith("/")}
    if package.endswith(".deb"):
        data = subprocess.run(["dpkg-deb", "--fsys-tarfile", package], capture_output=True,
                              check=True).stdout
        with tarfile.open(fileobj=io.BytesIO(data)) as archive:
            return tar_files(archive)
    if package.endswith(".rpm"):
        # rpm keeps each file's SHA-256 sum in the package's header.
        def query(form: str) -> str:
            return subprocess.run(["rpm", "--query", "--package", "--queryformat", form, package],
                                  capture_output=True, text=True, check=True).stdout

        if query("%{FILEDIGESTALGO}") != "8":  # rpm's number for SHA-256
            fail(f"{package} holds no SHA-256 sums of its files")
        files = {}
        for line in query("[%{FILEDIGESTS} %{FILENAMES}\\n]").splitlines():
            digest, name = line.split(" ", 1)
            if digest:  # folders have none
                files[name.lstrip("/")] = digest
        if not files:
            fail(f"rpm lists no files in {package}")
        return files
    with tarfile.open(package) as archive:
        return tar_files(archive)


def purl(library: dict) -> str:
    version = library["version"].replace("+", "%2B").replace(":", "%3A")
    return f"pkg:deb/debian/{library['package']}@{version}?arch={library['architecture']}"


def sbom(args) -> None:
    with open(args.record, encoding="utf-8") as opened:
        result = json.load(opened)
    name, version = result["name"], result["version"]
    with open(args.package, "rb") as opened:
        package_sum = hashlib.sha256(opened.read()).hexdigest()
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0"))
    mit = [{"license": {"id": "MIT"}}]

    components, dependencies, holds = [], [], []
    for path, digest in sorted(package_files(args.package).items()):
        program = os.path.basename(path).removesuffix(".exe")
        reference = f"file:{path}"
        holds.append(reference)
        component = {"type": "file", "bom-ref": reference, "name": path,
                     "hashes": [{"alg": "SHA-256", "content": digest}]}
        if program in result["programs"]:
            component.update(type="application", version=version, licenses=mit,
                             description=f"the program {program}")
            dependencies.append({"ref": reference, "dependsOn": [
                f"library:{p}" for p in result["programs"][program]]})
        components.append(component)
    if args.package.endswith(".html"):
        # The programs are inside the page, not files of their own.
        for program, libraries in sorted(result["programs"].items()):
            reference = f"program:{program}"
            holds.append(reference)
            components.append({"type": "application", "bom-ref": reference, "name": program,
                               "version": version, "licenses": mit,
                               "description": f"the program {program}, in WebAssembly"})
            dependencies.append({"ref": reference,
                                 "dependsOn": [f"library:{p}" for p in libraries]})
    npm = []
    if args.npm:
        with open(args.npm, encoding="utf-8") as opened:
            npm = json.load(opened)
    for bundled in npm:
        reference = f"npm:{bundled['name']}"
        holds.append(reference)
        components.append({
            "type": "library", "bom-ref": reference, "name": bundled["name"],
            "version": bundled["version"], "licenses": [{"expression": bundled["license"]}],
            "purl": f"pkg:npm/{bundled['name'].replace('@', '%40')}@{bundled['version']}",
            "description": "in the page's code",
        })
        dependencies.append({"ref": reference, "dependsOn": []})
    for key, library in result["libraries"].items():
        components.append({
            "type": "library", "bom-ref": f"library:{key}", "name": library["package"],
            "version": library["version"], "licenses": [{"expression": library["spdx"]}],
            "purl": purl(library),
            "properties": [
                {"name": "debian:source", "value": library["source"]},
                {"name": "debian:source-version", "value": library["source_version"]},
                *({"name": "linked-from", "value": path} for path in library["files"]),
            ],
        })
        dependencies.append({"ref": f"library:{key}", "dependsOn": []})
    dependencies.insert(0, {"ref": "package", "dependsOn": holds})

    bom = {
        "$schema": "http://cyclonedx.org/schema/bom-1.6.schema.json",
        "bomFormat": "CycloneDX",
        "specVersion": "1.6",
        # The same package always has the same serial number: one derived from its contents.
        "serialNumber": f"urn:uuid:{uuid.uuid5(uuid.NAMESPACE_URL, 'sha256:' + package_sum)}",
        "version": 1,
        "metadata": {
            "timestamp": datetime.fromtimestamp(epoch, timezone.utc)
            .strftime("%Y-%m-%dT%H:%M:%SZ"),
            "component": {
                "type": "application", "bom-ref": "package", "name": name, "version": version,
                "description": os.path.basename(args.package), "licenses": mit,
                "hashes": [{"alg": "SHA-256", "content": package_sum}],
            },
        },
        "components": components,
        "dependencies": dependencies,
    }
    write(args.output, json.dumps(bom, indent=2, ensure_ascii=False) + "\n")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    made = commands.add_parser("record", help="at build time, from the link maps")
    made.add_argument("--licences", required=True, help="the table of source packages")
    made.add_argument("--license", required=True, help="the programs' own licence")
    made.add_argument("--version", required=True, help="the programs' version")
    made.add_argument("--out", required=True, help="folder to write into")
    made.add_argument("--module", default="",
                      help="the link map of the one module that ships all the programs")
    made.add_argument("maps", nargs="+", help="one link map per program, PROGRAM.map")
    bill = commands.add_parser("sbom", help="at packaging time, for one package")
    bill.add_argument("--record", required=True, help="record.json of the build")
    bill.add_argument("--npm", default="", help="the npm packages bundled into the page")
    bill.add_argument("package")
    bill.add_argument("output")
    args = parser.parse_args()
    record(args) if args.command == "record" else sbom(args)


if __name__ == "__main__":
    main()

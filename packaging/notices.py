"""The notices that go with every package, written from the build's record of what the
programs hold: THIRD-PARTY-NOTICES (each library, then the licence texts, from the system's own
copies), Debian's machine-readable copyright file, and the Built-Using field."""

import functools
import os
import re
import textwrap

from debian import COMMON_LICENSES

# Wraps text at blanks only: package names and versions hold hyphens and must stay whole.
fill = functools.partial(textwrap.fill, break_on_hyphens=False, break_long_words=False)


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
    # Each copyright file once, with every package that carries the same text (the packages
    # built from one source package each have their own copy of its file).
    users: dict[str, list[str]] = {}
    for library in result["libraries"].values():
        users.setdefault(read(library["copyright"]).rstrip(), []).append(library["package"])
    for text, packages in users.items():
        parts += ["", rule, f"{', '.join(packages)}: its copyright file", rule, "", text]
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
        raise SystemExit(f"third_party.py: {own_license} names no copyright holder")
    own_terms = own[holder.end():]
    parts = [
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
        f"Upstream-Name: {result['name']}",
        f"Source: {result['name']}-{result['version']}.tar.gz, released with this package",
        "Comment:", field_text(fill(introduction(result), 78)), "",
        "Files: *", f"Copyright: {holder.group(1)}", "License: Expat", field_text(own_terms),
    ]
    # A paragraph per library, and one per licence with the copyright files of the libraries
    # under it, each text once: the packages built from one source package carry the same file.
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
        if text not in texts.setdefault(library["dep5"], []):
            texts[library["dep5"]].append(text)
    for name, copyrights in texts.items():
        parts += ["", f"License: {name}",
                  field_text("\n\n".join(text.strip("\n") for text in copyrights))]
    return "\n".join(parts) + "\n"


def built_using(result: dict) -> str:
    """The source packages of the libraries, as the .deb's Built-Using field names them."""
    sources = sorted({(l["source"], l["source_version"]) for l in result["libraries"].values()})
    return ", ".join(f"{source} (= {version})" for source, version in sources)

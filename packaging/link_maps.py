"""What a linker took in, read from its map: each archive with the members it included, and
each object it loaded whole. GNU ld's maps (the native and cross builds) and LLVM lld's (the
WebAssembly build) are read. The program's own objects (relative paths in the build folder)
and the temporary objects of link-time optimisation are the program's own code, not counted;
shared libraries are not taken in at all."""

import os
import re

# The objects that link-time optimisation writes for the program's own code.
LTO_OBJECT = re.compile(r"^cc\w+\.(?:ltrans\d+\.ltrans|debug\.temp)\.o(?:bj)?$")
MEMBER = re.compile(r"^(/\S+?\.a)\((.+)\)$")
# lld names the input of every section it placed: /path/libc.a(member.o):(section) or
# /path/object.o:(section). A path starts a word: a relative path's tail is not another path.
LLD_INPUT = re.compile(r"(?<![^\s])(/[^\s():]+\.(?:a|o))(?:\(([^)]+)\))?:\(")


def gnu_ld_inputs(text: str) -> dict[str, list[str]]:
    """The files of others in a GNU ld map: archive or object path -> sorted members."""
    inputs: dict[str, set[str]] = {}
    section = ""
    for line in text.splitlines():
        # Headings stand at the line's start and have words; member lines are one path.
        if line and not line[0].isspace() and " " in line and not line.startswith("LOAD "):
            section = line
        if section.startswith("Archive member included"):
            member = MEMBER.match(line)
            if member:
                inputs.setdefault(os.path.normpath(member.group(1)), set()).add(member.group(2))
        elif line.startswith("LOAD "):
            path = line[5:].strip()
            if (os.path.isabs(path) and path.endswith((".o", ".obj"))
                    and not LTO_OBJECT.match(os.path.basename(path))):
                inputs.setdefault(os.path.normpath(path), set())
    return {path: sorted(members) for path, members in sorted(inputs.items())}


def lld_inputs(text: str) -> dict[str, list[str]]:
    """The same from an lld map."""
    inputs: dict[str, set[str]] = {}
    for path, member in LLD_INPUT.findall(text):
        if not LTO_OBJECT.match(os.path.basename(path)):
            members = inputs.setdefault(os.path.normpath(path), set())
            if member:
                members.add(member)
    return {path: sorted(members) for path, members in sorted(inputs.items())}


def link_inputs(link_map: str) -> dict[str, list[str]]:
    """The files of others that the link map (a file, of either linker) shows taken in."""
    with open(link_map, encoding="utf-8", errors="replace") as opened:
        text = opened.read()
    lld = text.split("\n", 1)[0].split()[:3] == ["Addr", "Off", "Size"]
    return lld_inputs(text) if lld else gnu_ld_inputs(text)

#!/usr/bin/env python3
"""What the programs are made of: the libraries the linker took into them, found from its link
maps, with their Debian packages, versions and licences; and from that, the notices and bills of
materials that go with every package.

    third_party.py record --licence-table TSV --own-licence LICENSE --version V --out DIR
                          [--admindir DPKG_DIR] [--module MODULE.map] PROGRAM.map...
        at build time: DIR/record.json (the programs and their libraries), DIR/THIRD-PARTY-NOTICES
        (the licences, with the texts of the system's own copies), DIR/copyright (the same in
        Debian's machine-readable form) and DIR/built-using (the source packages, for the .deb);
        with --module, the files are counted from the one module that ships all the programs;
        with --admindir, the packages are those of that dpkg database (else dpkg's own)
    third_party.py sbom --record DIR/record.json [--npm JSON] PACKAGE OUTPUT
        at packaging time: OUTPUT, the CycloneDX 1.6 bill of materials of PACKAGE; for the
        browser page (.html), which holds the programs inside it, JSON lists the npm packages
        bundled into its code

A library is a Debian binary package that owns a file the linker took in (link_maps.py reads
the maps, debian.py asks dpkg). A library whose source package the licence table
(packaging/licences.tsv) does not know is an error. notices.py writes the notices, sbom.py the
bills, release_files.py knows each kind of release file.
"""

import argparse
import json
import os
import sys

from debian import copyright_file, owner, package_facts, read_licences, use_database
from link_maps import link_inputs
from notices import built_using, debian_copyright, notices
from release_files import release_file
from sbom import bill


def fail(message: str) -> None:
    sys.exit(f"third_party.py: {message}")


def write(path: str, text: str) -> None:
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def record(args) -> None:
    use_database(args.admindir)
    licences = read_licences(args.licence_table)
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
                         f"{os.path.relpath(args.licence_table)} does not give")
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
    write(os.path.join(args.out, "THIRD-PARTY-NOTICES"), notices(result, args.own_licence))
    write(os.path.join(args.out, "copyright"), debian_copyright(result, args.own_licence))
    write(os.path.join(args.out, "built-using"), built_using(result))



def sbom(args) -> None:
    with open(args.record, encoding="utf-8") as opened:
        result = json.load(opened)
    npm = []
    if args.npm:
        with open(args.npm, encoding="utf-8") as opened:
            npm = json.load(opened)
    bom = bill(result, release_file(args.package), npm)
    write(args.output, json.dumps(bom, indent=2, ensure_ascii=False) + "\n")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    made = commands.add_parser("record", help="what the programs hold, and their notices")
    made.add_argument("--licence-table", required=True,
                      help="the licence of each source package (packaging/licences.tsv)")
    made.add_argument("--own-licence", required=True, help="the programs' own licence file")
    made.add_argument("--version", required=True, help="the programs' version")
    made.add_argument("--out", required=True, help="folder to write into")
    made.add_argument("--admindir", default="",
                      help="dpkg's database to ask (the folder of its status file)")
    made.add_argument("--module", default="",
                      help="the link map of the one module that ships all the programs")
    made.add_argument("maps", nargs="+", help="one link map per program, PROGRAM.map")
    bill_command = commands.add_parser("sbom", help="a package's bill of materials")
    bill_command.add_argument("--record", required=True, help="record.json of the build")
    bill_command.add_argument("--npm", default="", help="the npm packages bundled into the page")
    bill_command.add_argument("package")
    bill_command.add_argument("output")
    args = parser.parse_args()
    record(args) if args.command == "record" else sbom(args)


if __name__ == "__main__":
    main()

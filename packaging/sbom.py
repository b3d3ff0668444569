"""The bill of materials of a release file, in CycloneDX 1.6: its files with their SHA-256
sums, the programs as applications, each library with its Debian package, licence and source,
and the npm packages in the page."""

import os
import uuid
from datetime import datetime, timezone

from release_files import ReleaseFile


def purl(library: dict) -> str:
    version = library["version"].replace("+", "%2B").replace(":", "%3A")
    return f"pkg:deb/debian/{library['package']}@{version}?arch={library['architecture']}"


def bill(result: dict, package: ReleaseFile, npm: list[dict]) -> dict:
    """The CycloneDX 1.6 bill of materials of a release file."""
    name, version = result["name"], result["version"]
    package_sum = package.sha256()
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0"))
    mit = [{"license": {"id": "MIT"}}]

    components, dependencies, holds = [], [], []
    for path, digest in sorted(package.files().items()):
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
    if package.holds_programs_inside:
        # The programs are inside the page, not files of their own.
        for program, libraries in sorted(result["programs"].items()):
            reference = f"program:{program}"
            holds.append(reference)
            components.append({"type": "application", "bom-ref": reference, "name": program,
                               "version": version, "licenses": mit,
                               "description": f"the program {program}, in WebAssembly"})
            dependencies.append({"ref": reference,
                                 "dependsOn": [f"library:{p}" for p in libraries]})
    for bundled in npm:
        reference = f"npm:{bundled['name']}"
        holds.append(reference)
        components.append({
            "type": "library", "bom-ref": reference, "name": bundled["name"],
            "version": bundled["version"], "licenses": [{"expression": bundled["license"]}],
            "purl": f"pkg:npm/{bundled['name'].replace('@', '%40')}@{bundled['version']}",
            "description": "in the page",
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
                "description": package.name, "licenses": mit,
                "hashes": [{"alg": "SHA-256", "content": package_sum}],
            },
        },
        "components": components,
        "dependencies": dependencies,
    }
    return bom

#!/usr/bin/env python3
"""The notices: each library's copyright file is shown once, with every package that carries the
same text (the packages built from one source package each install their own copy)."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packaging"))
from notices import debian_copyright, notices  # noqa: E402

SHARED = "Upstream-Name: toolchain\nCopyright: 2003 The toolchain authors\n"
OTHER = "Upstream-Name: libc\nCopyright: 2010 The libc authors\n"


class CopyrightFiles(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)

        def file(name, text):
            path = os.path.join(folder.name, name)
            with open(path, "w", encoding="utf-8") as opened:
                opened.write(text)
            return path

        self.own_licence = file("LICENSE", "MIT License\n\nCopyright (c) 2026 Us\n\nTerms.\n")

        def library(package, source, copyright_text):
            return {"package": package, "version": "1", "source": source, "source_version": "1",
                    "spdx": "MIT", "dep5": "Expat", "programs": ["demo"],
                    "files": {f"/usr/lib/{package}.a": 1}, "texts": [],
                    "copyright": file(f"{package}.copyright", copyright_text)}

        self.result = {"name": "demos", "version": "1.0", "programs": ["demo"], "libraries": {
            "a": library("libcxx-dev", "toolchain", SHARED),
            "b": library("libc-dev", "libc", OTHER),
            "c": library("librt-dev", "toolchain", SHARED),
        }}

    def test_notices_show_each_text_once_under_all_its_packages(self):
        text = notices(self.result, self.own_licence)
        self.assertEqual(text.count("Upstream-Name: toolchain"), 1)
        self.assertEqual(text.count("Upstream-Name: libc"), 1)
        self.assertIn("libcxx-dev, librt-dev: its copyright file", text)
        self.assertIn("libc-dev: its copyright file", text)

    def test_debian_copyright_gives_each_text_once_under_its_licence(self):
        text = debian_copyright(self.result, self.own_licence)
        self.assertEqual(text.count("Upstream-Name: toolchain"), 1)
        self.assertEqual(text.count("Upstream-Name: libc"), 1)
        # Every library keeps its own paragraph.
        for package in ("libcxx-dev", "libc-dev", "librt-dev"):
            self.assertIn(f"Files: usr/lib/{package}.a", text)


if __name__ == "__main__":
    unittest.main()

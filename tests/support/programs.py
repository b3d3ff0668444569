"""The built programs and how to start them: from which folder, behind which emulator (qemu,
Wine, Node.js's WASI), with which suffix. A Programs object is handed to every suite's cases;
nothing here is changed from outside."""

import dataclasses
import os
import resource
import subprocess
import unittest


@dataclasses.dataclass(frozen=True)
class Programs:
    folder: str = ""  # "": found on PATH
    emulator: tuple[str, ...] = ()  # words put in front of the program: qemu-i386, wine64
    windows: bool = False
    suffix: str = ""  # of the programs' file names: .exe on Windows, .wasm for WebAssembly

    def command(self, name: str) -> list[str]:
        return [*self.emulator, os.path.join(self.folder, name + self.suffix)]

    def text(self, data: bytes) -> bytes:
        """Output as the cases spell it: Windows text mode writes \\r\\n for \\n."""
        return data.replace(b"\r\n", b"\n") if self.windows else data


class ProgramCase(unittest.TestCase):
    """A test case of the built programs; `programs` is given to each case by load()."""

    programs = Programs()


def load(cases: list[type[unittest.TestCase]] | unittest.TestSuite,
         programs: Programs) -> unittest.TestSuite:
    """The tests of the given cases (classes, or a suite already loaded), each with programs."""
    if isinstance(cases, unittest.TestSuite):
        suite = cases
    else:
        loader = unittest.defaultTestLoader
        suite = unittest.TestSuite(loader.loadTestsFromTestCase(case) for case in cases)

    def give(tests):
        for test in tests:
            if isinstance(test, unittest.TestSuite):
                give(test)
            else:
                test.programs = programs

    give(suite)
    return suite


def stop(process: subprocess.Popen) -> None:
    """Ends the process if it still runs, and closes its pipes."""
    if process.poll() is None:
        process.kill()
    for stream in (process.stdin, process.stdout, process.stderr):
        if stream:
            stream.close()
    process.wait()


def start_on_pipes(test: unittest.TestCase, name: str,
                   programs: Programs | None = None) -> subprocess.Popen:
    """Starts a program (of the test's programs, or of those given) with all three standard
    streams on pipes, stopped after the test."""
    process = subprocess.Popen(
        (programs or test.programs).command(name),
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
    )
    test.addCleanup(stop, process)
    return process


def no_core_dumps() -> None:
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

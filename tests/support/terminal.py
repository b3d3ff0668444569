"""Pseudo-terminals: a program started on one as its controlling terminal, a second terminal,
and a minimal job-control shell."""

import fcntl
import os
import pty
import select
import subprocess
import sys
import termios

from .processes import TIMEOUT, read_until, set_non_blocking
from .programs import ProgramCase, no_core_dumps


# A minimal job-control shell: runs its arguments as a foreground job in a process group of
# their own, as an interactive shell does, and sits out the job's stops.
JOB_SHELL = """
import os, signal, sys
signal.signal(signal.SIGTTOU, signal.SIG_IGN)
job = os.fork()
if job == 0:
    os.setpgid(0, 0)
    os.tcsetpgrp(0, os.getpid())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    os.execvp(sys.argv[1], sys.argv[1:])
while True:
    _, status = os.waitpid(job, os.WUNTRACED)
    if not os.WIFSTOPPED(status):
        sys.exit(os.waitstatus_to_exitcode(status))
"""


class PseudoTerminal:
    """A new pseudo-terminal: the test types at its master side; programs use its slave side."""

    def __init__(self):
        self.master, self.slave = pty.openpty()
        self.settings = termios.tcgetattr(self.slave)

    def in_noncanonical_mode(self) -> bool:
        """Whether the terminal takes single unechoed keys instead of edited lines."""
        return not termios.tcgetattr(self.slave)[3] & (termios.ICANON | termios.ECHO)

    def type(self, keys: bytes) -> None:
        os.write(self.master, keys)

    def close(self) -> None:
        """Closes the terminal; once is enough."""
        if self.master >= 0:
            os.close(self.master)
            os.close(self.slave)
            self.master = self.slave = -1


class Terminal(PseudoTerminal):
    """A program started on a new pseudo-terminal, which is its controlling terminal unless
    controlling is false (then the program has none: a new session that never took one)."""

    def __init__(self, argv: list[str], non_blocking: bool = False, env=None,
                 controlling: bool = True):
        super().__init__()
        self.output = b""
        if non_blocking:  # as another program may leave it; the program shares the flag
            set_non_blocking(self.slave)

        def take_terminal():
            no_core_dumps()
            if controlling:
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(
            argv,
            stdin=self.slave,
            stdout=self.slave,
            stderr=self.slave,
            start_new_session=True,
            preexec_fn=take_terminal,
            env=env,
        )

    def expect(self, wanted: bytes) -> bool:
        """Reads the screen until it shows wanted; False if it never does."""
        return self.expect_that(lambda output: wanted in output)

    def expect_that(self, holds) -> bool:
        """Reads the screen until holds(everything written so far); False if it never does."""
        self.output += read_until(self.master, lambda data: holds(self.output + data))
        return holds(self.output)

    def finish(self) -> int:
        """Waits for the program to end; returns its status and collects what it wrote last."""
        status = self.process.wait(TIMEOUT)
        self.output += read_until(self.master, lambda data: False, timeout=0.5)
        return status

    def next_line_read(self, typed: bytes) -> bytes:
        """Types a line and returns what the next reader of the terminal (a shell) gets."""
        self.type(typed)
        if not select.select([self.slave], [], [], TIMEOUT)[0]:
            return b""
        return os.read(self.slave, 4096)

    def close(self) -> None:
        """Ends the program if it still runs and closes the terminal; once is enough."""
        if self.master >= 0 and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        super().close()


class TerminalCase(ProgramCase):
    def start(self, name: str, job_control: bool = False, **options) -> Terminal:
        shell = [sys.executable, "-c", JOB_SHELL] if job_control else []
        terminal = Terminal(shell + self.programs.command(name), **options)
        self.addCleanup(terminal.close)
        return terminal

    def assert_terminal_restored(self, terminal: Terminal) -> None:
        self.assertEqual(termios.tcgetattr(terminal.slave), terminal.settings)

#!/usr/bin/env python3
"""End-to-end tests for picture_demo and fraction_demo.

The programs are started as a user starts them: with their standard streams on pipes, or on a
pseudo-terminal that is their controlling terminal. Every --emulator word is put in front of
the program (qemu-i386, wine64), so cross builds run the same cases from the build host.

    e2e.py --bin-dir DIR [--emulator WORD ...] [--windows] [--suffix .wasm] [SUITE ...]
    e2e.py --screens     # the keys and expected screens of the cases, for the browser tests
"""

import argparse
import ctypes
import fcntl
import json
import os
import pty
import re
import resource
import select
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

# Seconds. Reached only when something is wrong; generous for emulators and sanitizers.
TIMEOUT = 60.0

# More system calls than the key wait makes from the key to its end, even under an emulator.
MOST_SYSTEM_CALLS = 400

BIN_DIR = ""
EMULATOR: list[str] = []
WINDOWS = False
SUFFIX = ""  # of the programs' file names: .exe on Windows, .wasm for WebAssembly

SIZES = b"12\n2073600\n"
KEY_PROMPT = b"Press any key to continue . . . "

FRACTION_PROMPT = (
    b"Enter two values that will be used for this fraction:\n\t"
    b"(Use a space between the values.) \n>> "
)


def fraction_results(total: bytes, product: bytes) -> bytes:
    return (
        b"\n\nThe summation of your fraction and an existing is: " + total + b".\n"
        b"And multiplying those two brings: " + product + b".\n"
        b"\nThe first fraction is: The fraction is: 1/6\n"
    )


def program(name: str) -> list[str]:
    return [*EMULATOR, os.path.join(BIN_DIR, name + SUFFIX)]


def text(data: bytes) -> bytes:
    """Output as the cases spell it: Windows text mode writes \\r\\n for \\n."""
    return data.replace(b"\r\n", b"\n") if WINDOWS else data


def on_terminal(data: bytes) -> bytes:
    """What a terminal shows for data written to it: output processing turns \\n into \\r\\n."""
    return data.replace(b"\n", b"\r\n")


def read_until(fd: int, done, timeout: float = TIMEOUT) -> bytes:
    """Reads from fd until done(data) holds, the stream ends, or the timeout passes."""
    data = b""
    deadline = time.monotonic() + timeout
    while not done(data):
        remaining = deadline - time.monotonic()
        if remaining <= 0 or not select.select([fd], [], [], remaining)[0]:
            break
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # EIO once no process holds the terminal any more
            break
        if not chunk:
            break
        data += chunk
    return data


def cpu_ticks_and_state(pid: int) -> tuple[int, str]:
    """User plus system CPU time (clock ticks) of all threads of pid, and its run state."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12]), fields[0]


def state_of(pid: int) -> str | None:
    """The run state of pid (R, S, T, Z, ...), or None once it has been reaped."""
    try:
        return cpu_ticks_and_state(pid)[1]
    except (FileNotFoundError, ProcessLookupError):
        return None


def is_non_blocking(fd: int) -> bool:
    return bool(fcntl.fcntl(fd, fcntl.F_GETFL) & os.O_NONBLOCK)


def unread(fd: int) -> int:
    """How many bytes wait to be read from fd (a terminal: those the line discipline holds)."""
    count = fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0")
    return int.from_bytes(count, sys.byteorder)


def is_pending(pid: int, signal_number: int) -> bool:
    """Whether signal_number waits to be delivered to pid, to the process or one thread."""
    with open(f"/proc/{pid}/status") as status:
        fields = dict(line.split(":", 1) for line in status if ":" in line)
    pending = int(fields["SigPnd"], 16) | int(fields["ShdPnd"], 16)
    return bool(pending >> (signal_number - 1) & 1)


def set_non_blocking(fd: int) -> None:
    fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)


def wait_for(condition, timeout: float = TIMEOUT) -> bool:
    """Polls condition until it holds; False if it never does within the timeout."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


def stop(process: subprocess.Popen) -> None:
    """Ends the process if it still runs, and closes its pipes."""
    if process.poll() is None:
        process.kill()
    for stream in (process.stdin, process.stdout, process.stderr):
        if stream:
            stream.close()
    process.wait()


def start_on_pipes(test: unittest.TestCase, name: str) -> subprocess.Popen:
    """Starts a program with all three standard streams on pipes, stopped after the test."""
    process = subprocess.Popen(
        program(name), stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE
    )
    test.addCleanup(stop, process)
    return process


def no_core_dumps() -> None:
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


class PictureOnPipe(unittest.TestCase):
    """picture_demo with standard input on a pipe, a file or nothing at all."""

    def check_finished(self, result: subprocess.CompletedProcess) -> None:
        self.assertEqual(result.returncode, 0, result.stderr)
        if WINDOWS:
            # The command processor's pause command writes its own prompt after the sizes.
            self.assertTrue(text(result.stdout).startswith(SIZES), result.stdout)
            self.assertGreater(len(result.stdout), len(SIZES), "the pause command did not run")
        else:
            self.assertEqual(result.stdout, SIZES + KEY_PROMPT + b"\n")
        self.assertEqual(result.stderr, b"")

    def run_picture(self, **options) -> subprocess.CompletedProcess:
        return subprocess.run(
            program("picture_demo"), capture_output=True, timeout=TIMEOUT, **options
        )

    def test_one_byte_or_end_of_input_ends_the_wait(self):
        cases = [
            ("/dev/null", dict(stdin=subprocess.DEVNULL)),
            ("empty pipe", dict(input=b"")),
            ("one byte", dict(input=b"x")),
            ("a line", dict(input=b"hello\n")),
            ("closed", dict(stdin=subprocess.DEVNULL, preexec_fn=lambda: os.close(0))),
        ]
        for name, options in cases:
            with self.subTest(name):
                self.check_finished(self.run_picture(**options))

    def test_waits_until_a_byte_arrives(self):
        process = start_on_pipes(self, "picture_demo")
        shown = read_until(process.stdout.fileno(), lambda data: text(data).startswith(SIZES))
        self.assertEqual(text(shown)[: len(SIZES)], SIZES, "sizes not flushed before the wait")
        time.sleep(0.3)
        self.assertIsNone(process.poll(), "ended without a key")
        process.stdin.write(b"x")
        process.stdin.flush()
        self.assertEqual(process.wait(TIMEOUT), 0)

    def test_non_blocking_input_is_waited_on(self):
        # Another process may have left the pipe non-blocking; the wait is the same, and the
        # flag, shared with whoever else holds the pipe, stays as it was.
        for name, then in [("a byte", b"x"), ("end of input", None)]:
            with self.subTest(name):
                read_end, write_end = os.pipe()
                set_non_blocking(read_end)
                process = subprocess.Popen(program("picture_demo"), stdin=read_end,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.addCleanup(stop, process)
                self.addCleanup(os.close, read_end)
                shown = read_until(process.stdout.fileno(),
                                   lambda data: text(data).startswith(SIZES))
                time.sleep(0.3)
                self.assertIsNone(process.poll(), "ended without a byte")
                if then:
                    os.write(write_end, then)
                os.close(write_end)
                stdout, stderr = process.communicate(timeout=TIMEOUT)
                self.check_finished(subprocess.CompletedProcess([], process.returncode,
                                                                shown + stdout, stderr))
                self.assertTrue(is_non_blocking(read_end), "the pipe's flags were changed")

    def test_a_fifo_that_never_had_a_writer_is_end_of_input(self):
        # Opened without blocking, such a FIFO reads as end of input at once, though poll never
        # wakes for it: the wait must end as `head -c 1` does.
        if WINDOWS:
            self.skipTest("no FIFOs on Windows")
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        fifo = os.path.join(folder, "input")
        os.mkfifo(fifo)
        read_end = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, read_end)
        self.check_finished(self.run_picture(stdin=read_end))

    def test_consumes_exactly_one_byte(self):
        if WINDOWS:
            self.skipTest("the command processor decides how much it reads")
        # What the program leaves unread is there for the next reader of the same input.
        result = subprocess.run(
            ["sh", "-c", '"$@"; cat', "sh", *program("picture_demo")],
            input=b"xyz",
            capture_output=True,
            timeout=TIMEOUT,
        )
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, SIZES + KEY_PROMPT + b"\n" + b"yz")

    def test_picture_is_offered_a_huge_page(self):
        if WINDOWS or EMULATOR:
            self.skipTest("only a native Linux build asks for huge pages")
        if not os.path.isdir("/sys/kernel/mm/transparent_hugepage"):
            self.skipTest("this kernel has no transparent huge pages")
        process = start_on_pipes(self, "picture_demo")
        read_until(process.stdout.fileno(), lambda data: data.startswith(SIZES))
        with open(f"/proc/{process.pid}/smaps") as smaps:
            mappings = re.findall(
                r"^([0-9a-f]+)-([0-9a-f]+) .*?^VmFlags:(.*?)$", smaps.read(), re.M | re.S
            )
        # Whether the system then gives a huge page depends on its settings and free memory;
        # what the program controls is the advice, on storage that one huge page can back.
        huge_page = 2 << 20
        advised = [
            (int(start, 16), int(end, 16))
            for start, end, flags in mappings
            if "hg" in flags.split()
        ]
        self.assertIn(
            True,
            [start % huge_page == 0 and end - start == huge_page for start, end in advised],
            f"no 2 MiB aligned mapping advised for huge pages: {advised}",
        )

    def test_runs_with_a_one_mebibyte_stack(self):
        if WINDOWS:
            self.skipTest("Windows programs carry their own stack reserve")

        def small_stack():
            resource.setrlimit(resource.RLIMIT_STACK, (1 << 20, 1 << 20))

        self.check_finished(self.run_picture(stdin=subprocess.DEVNULL, preexec_fn=small_stack))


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


class SyscallStepper:
    """Holds a running process at each of its system calls in turn (ptrace, as a debugger does):
    a way to act at an exact moment of its run. Only the traced thread is held; signals that
    come meanwhile are passed on."""

    SEIZE, INTERRUPT, SYSCALL, DETACH = 0x4206, 0x4207, 24, 17
    TRACESYSGOOD = 1
    ALL_THREADS = 0x40000000  # __WALL: a traced process that is not a child
    _ptrace = ctypes.CDLL(None, use_errno=True).ptrace
    _ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
    _ptrace.restype = ctypes.c_long

    def __init__(self, pid: int):
        self.pid = pid
        self.call(self.SEIZE, self.TRACESYSGOOD)
        self.call(self.INTERRUPT, 0)
        self.signal = self.wait()

    def call(self, request: int, data: int) -> None:
        if self._ptrace(request, self.pid, None, data) == -1:
            error = ctypes.get_errno()
            raise OSError(error, os.strerror(error))

    def wait(self) -> int:
        """Waits for the next stop; returns the signal to pass on when it resumes, or 0."""
        _, status = os.waitpid(self.pid, self.ALL_THREADS)
        if not os.WIFSTOPPED(status):
            raise ProcessLookupError(f"process {self.pid} ended while held")
        stop = os.WSTOPSIG(status)
        held_by_tracer = stop == signal.SIGTRAP | 0x80 or status >> 16 != 0
        return 0 if held_by_tracer else stop

    def next_stop(self) -> None:
        """Lets the process run to its next system call entry or exit."""
        self.call(self.SYSCALL, self.signal)
        self.signal = self.wait()

    def detach(self) -> None:
        self.call(self.DETACH, self.signal)


class PseudoTerminal:
    """A new pseudo-terminal: the test types at its master side; programs use its slave side."""

    def __init__(self):
        self.master, self.slave = pty.openpty()
        self.settings = termios.tcgetattr(self.slave)

    def in_key_mode(self) -> bool:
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

    def read_available(self) -> None:
        """Collects what the program has written so far, without waiting."""
        while select.select([self.master], [], [], 0)[0]:
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                return
            if not chunk:
                return
            self.output += chunk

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


class TerminalCase(unittest.TestCase):
    def start(self, name: str, job_control: bool = False, **options) -> Terminal:
        shell = [sys.executable, "-c", JOB_SHELL] if job_control else []
        terminal = Terminal(shell + program(name), **options)
        self.addCleanup(terminal.close)
        return terminal

    def assert_terminal_restored(self, terminal: Terminal) -> None:
        self.assertEqual(termios.tcgetattr(terminal.slave), terminal.settings)


class PictureOnTerminal(TerminalCase):
    """picture_demo waiting for one key press on a terminal."""

    def start_waiting(self, job_control: bool = False, **options) -> Terminal:
        terminal = self.start("picture_demo", job_control, **options)
        shown = on_terminal(SIZES) + KEY_PROMPT
        self.assertTrue(terminal.expect(shown), terminal.output)
        self.assertEqual(terminal.output, shown)
        return terminal

    def assert_key_ends_the_wait(self, terminal: Terminal) -> None:
        terminal.type(b"x")
        self.assertEqual(terminal.finish(), 0)
        self.assertEqual(terminal.output, on_terminal(SIZES) + KEY_PROMPT + b"\r\n")
        self.assert_terminal_restored(terminal)

    def test_one_key_ends_the_wait_without_echo(self):
        terminal = self.start_waiting()
        self.assertTrue(terminal.in_key_mode(), "terminal not in key mode")
        time.sleep(0.2)
        self.assertIsNone(terminal.process.poll(), "ended without a key")

        self.assert_key_ends_the_wait(terminal)

    def test_a_key_of_several_bytes_is_consumed_whole(self):
        keys = [
            ("arrow up", b"\x1b[A"),
            ("F1", b"\x1bOP"),
            ("escape", b"\x1b"),
            ("pasted words", b"hello world"),
        ]
        for name, key in keys:
            with self.subTest(name):
                terminal = self.start_waiting()
                terminal.type(key)
                self.assertEqual(terminal.finish(), 0)
                self.assert_terminal_restored(terminal)
                self.assertEqual(terminal.next_line_read(b"next\n"), b"next\n")

    def stop_with_ctrl_z(self, terminal: Terminal, job: int) -> None:
        terminal.type(b"\x1a")
        self.assertTrue(wait_for(lambda: state_of(job) == "T"), "did not stop")
        self.assert_terminal_restored(terminal)

    def test_the_rest_of_a_key_has_a_deadline_that_signals_do_not_move(self):
        # SIGCONT, which the wait handles, comes every millisecond after the key: each one
        # interrupts the wait for the rest of the key, and the wait must still end.
        terminal = self.start_waiting()
        self.assertTrue(wait_for(terminal.in_key_mode), "terminal not in key mode")
        terminal.type(b"x")
        deadline = time.monotonic() + TIMEOUT
        while terminal.process.poll() is None and time.monotonic() < deadline:
            os.kill(terminal.process.pid, signal.SIGCONT)
            time.sleep(0.001)
        self.assertIsNotNone(terminal.process.poll(), "the wait did not end while signals came")
        self.assertEqual(terminal.finish(), 0)
        self.assert_terminal_restored(terminal)

    def test_ctrl_z_restores_the_terminal_until_continued(self):
        terminal = self.start_waiting(job_control=True)
        job = os.tcgetpgrp(terminal.master)
        self.stop_with_ctrl_z(terminal, job)

        os.kill(job, signal.SIGCONT)
        self.assertTrue(wait_for(terminal.in_key_mode), "key mode not back after continuing")
        self.assert_key_ends_the_wait(terminal)

    def test_terminal_is_waited_on_however_it_is_held(self):
        cases = [
            # Left non-blocking by another program: waited on like a blocking one, and its
            # flags, which it shares with other processes, are left as they are.
            ("non-blocking", dict(non_blocking=True)),
            # A new session that never took a controlling terminal (setsid): job control does
            # not apply to this terminal, and the wait takes it all the same.
            ("no controlling terminal", dict(controlling=False)),
        ]
        for name, options in cases:
            with self.subTest(name):
                terminal = self.start_waiting(**options)
                self.assertTrue(wait_for(terminal.in_key_mode), "terminal not in key mode")
                time.sleep(0.2)
                self.assertIsNone(terminal.process.poll(), "ended without a key")
                self.assert_key_ends_the_wait(terminal)
                self.assertEqual(is_non_blocking(terminal.slave), "non_blocking" in options,
                                 "the terminal's flags were changed")

    def at_each_system_call_after_a_key(self, job_control: bool, act) -> None:
        """Presses a key, then holds the program at each of its system calls in turn, from the
        key to the line break that ends the wait, one run each, so that every moment of the
        wait's end is tried; act(terminal, job, stepper, where) acts there and lets it go."""
        for stops in range(MOST_SYSTEM_CALLS):
            terminal = self.start_waiting(job_control=job_control)
            self.assertTrue(wait_for(terminal.in_key_mode), "terminal not in key mode")
            job = os.tcgetpgrp(terminal.master)
            try:
                stepper = SyscallStepper(job)
            except PermissionError as error:  # a container or a security module says no
                self.skipTest(f"this machine does not let a test hold a process (ptrace): {error}")
            terminal.type(b"x")
            self.assertTrue(wait_for(lambda: unread(terminal.slave) == 1), "the key never came")
            for _ in range(stops):
                stepper.next_stop()
            terminal.read_available()
            wait_ended = terminal.output.endswith(KEY_PROMPT + b"\r\n")
            act(terminal, job, stepper, f"held at system call {stops}")
            terminal.close()
            if wait_ended:
                return
        self.fail(f"the wait did not end within {MOST_SYSTEM_CALLS} system calls")

    def test_ctrl_z_as_the_wait_ends_leaves_the_terminal_restored(self):
        # Ctrl-Z at every moment of the wait's end, among them the one right after the terminal
        # is put back. Whether the program stops or ends, the terminal must be as it was, and
        # never in key mode at the end.
        def stop_there(terminal: Terminal, job: int, stepper: SyscallStepper, where: str):
            os.kill(job, signal.SIGTSTP)
            stepper.detach()
            self.assertTrue(wait_for(lambda: state_of(job) in ("T", "Z", None)), where)
            if state_of(job) == "T":
                self.assert_terminal_restored(terminal)
                os.kill(job, signal.SIGCONT)
            self.assertEqual(terminal.process.wait(TIMEOUT), 0, where)
            self.assert_terminal_restored(terminal)

        self.at_each_system_call_after_a_key(True, stop_there)

    def test_a_way_out_typed_after_the_key_still_works(self):
        # The terminal throws away unread input when it sends the signal of Ctrl-C, Ctrl-\ or
        # Ctrl-Z: typed at any moment after the key, the key may vanish after the program saw
        # it coming. The way out must still work, and the terminal be as it was: Ctrl-C and
        # Ctrl-\ end the program by their signal; Ctrl-Z stops it, and once continued it ends
        # by itself (its key had been read) or with the next key.
        ways_out = [
            ("Ctrl-C", b"\x03", signal.SIGINT),
            ("Ctrl-\\", b"\x1c", signal.SIGQUIT),
            ("Ctrl-Z", b"\x1a", signal.SIGTSTP),
        ]
        for name, key, signal_number in ways_out:
            stops = signal_number == signal.SIGTSTP

            def type_there(terminal: Terminal, job: int, stepper: SyscallStepper, where: str):
                where = f"{name} {where}"
                terminal.type(key)
                self.assertTrue(wait_for(lambda: is_pending(job, signal_number)
                                         and unread(terminal.slave) == 0), where)
                stepper.detach()
                if stops:
                    self.assertTrue(wait_for(lambda: state_of(job) in ("T", "Z", None)), where)
                    if state_of(job) == "T":
                        self.assert_terminal_restored(terminal)
                        os.kill(job, signal.SIGCONT)
                        wait_for(lambda: terminal.in_key_mode() or state_of(job) != "S")
                        terminal.type(b"y")
                self.assertTrue(wait_for(lambda: terminal.process.poll() is not None),
                                f"{where}: still waiting, in state {state_of(job)}")
                self.assertEqual(terminal.process.returncode, 0 if stops else -signal_number,
                                 where)
                self.assert_terminal_restored(terminal)

            self.at_each_system_call_after_a_key(stops, type_there)

    def start_shell(self) -> Terminal:
        """Starts an interactive bash, with job control, as a user does; returns its terminal
        once it shows its prompt."""
        environment = {**os.environ, "PS1": "$ ", "HISTFILE": "/dev/null", "TERM": "dumb"}
        # notify: the shell tells of a job's stop at once, not at its next prompt
        shell = ["bash", "--norc", "--noprofile", "--noediting", "-o", "notify", "-i"]
        terminal = Terminal(shell, env=environment)
        self.addCleanup(terminal.close)
        self.assertTrue(terminal.expect(b"$ "), terminal.output)
        return terminal

    def start_in_shell(self) -> tuple[Terminal, int]:
        """Starts picture_demo from an interactive bash; returns the terminal, once the program
        waits for its key, and the program's job."""
        terminal = self.start_shell()
        terminal.type(shlex.join(program("picture_demo")).encode() + b"\r")
        self.assertTrue(terminal.expect(KEY_PROMPT), terminal.output)
        self.assertTrue(wait_for(terminal.in_key_mode), "terminal not in key mode")
        return terminal, os.tcgetpgrp(terminal.master)

    def test_another_terminal_as_input_is_waited_on(self):
        # Standard input is a terminal other than the controlling one: the wait takes its keys,
        # and job control, which concerns only the controlling terminal, does not stop it.
        other = PseudoTerminal()
        self.addCleanup(other.close)
        terminal = self.start_shell()
        command = shlex.join(program("picture_demo")) + " < " + os.ttyname(other.slave)
        terminal.type(command.encode() + b"\r")
        self.assertTrue(terminal.expect(KEY_PROMPT), terminal.output)
        self.assertTrue(wait_for(other.in_key_mode), "the other terminal not in key mode")
        job = os.tcgetpgrp(terminal.master)
        time.sleep(0.2)
        self.assertIn(state_of(job), ("R", "S"), "stopped, or gone without a key")
        self.assertFalse(terminal.in_key_mode(), "key mode on the controlling terminal")

        other.type(b"x")
        self.assertTrue(wait_for(lambda: state_of(job) in ("Z", None)), "a key did not end it")
        terminal.type(b"echo status=$?\r")
        self.assertTrue(terminal.expect(b"status=0\r\n"), terminal.output)
        self.assertEqual(termios.tcgetattr(other.slave), other.settings)
        self.assert_terminal_restored(terminal)

    def test_a_stopped_program_ends_when_killed(self):
        # The shell sends SIGTERM and SIGHUP to a stopped job together with SIGCONT. SIGINT it
        # sends alone, and like any program, this one ends of it once continued: here in the
        # background, where it must not wait for the terminal first.
        for commands in [[b"kill %1"], [b"kill -HUP %1"], [b"kill -INT %1", b"bg"]]:
            with self.subTest(b"; ".join(commands).decode()):
                terminal, job = self.start_in_shell()
                self.stop_with_ctrl_z(terminal, job)
                terminal.type(b"".join(command + b"\r" for command in commands))
                self.assertTrue(wait_for(lambda: state_of(job) in ("Z", None)),
                                f"still there, state {state_of(job)}")
                self.assert_terminal_restored(terminal)

    def test_continued_in_the_background_it_waits_for_the_terminal(self):
        terminal, job = self.start_in_shell()
        self.stop_with_ctrl_z(terminal, job)

        # In the background it leaves the shell's terminal alone and stops again until it
        # is brought to the foreground.
        terminal.type(b"bg\r")
        stopped_again = re.compile(rb" &\r\n.*Stopped", re.DOTALL)
        self.assertTrue(terminal.expect_that(stopped_again.search), terminal.output)
        self.assertEqual(state_of(job), "T")
        self.assert_terminal_restored(terminal)

        terminal.type(b"fg\r")
        self.assertTrue(wait_for(terminal.in_key_mode), "key mode not back in the foreground")
        terminal.type(b"x")
        self.assertTrue(wait_for(lambda: state_of(job) in ("Z", None)), "a key did not end it")
        terminal.type(b"echo status=$?\r")
        self.assertTrue(terminal.expect(b"status=0\r\n"), terminal.output)
        self.assert_terminal_restored(terminal)

    def test_terminal_restored_when_ended_by_a_signal(self):
        ways_out = [
            ("Ctrl-C", signal.SIGINT, lambda t: t.type(b"\x03")),
            ("Ctrl-\\", signal.SIGQUIT, lambda t: t.type(b"\x1c")),
            ("SIGTERM", signal.SIGTERM, lambda t: t.process.send_signal(signal.SIGTERM)),
            ("SIGHUP", signal.SIGHUP, lambda t: t.process.send_signal(signal.SIGHUP)),
        ]
        for name, signal_number, send in ways_out:
            with self.subTest(name):
                terminal = self.start_waiting()
                send(terminal)
                self.assertEqual(terminal.finish(), -signal_number)
                self.assert_terminal_restored(terminal)


# Typed input, whether the input then ends, and the sum and product the program writes.
FRACTION_CASES = [
    ("2 and 3", b"2 3\n", False, b"15/18", b"2/18"),
    ("line break between", b"2\n3\n", False, b"15/18", b"2/18"),
    ("tabs and blank lines", b"\t 2 \t\n\n  3\n", False, b"15/18", b"2/18"),
    ("6/1", b"6 1\n", False, b"37/6", b"6/6"),
    ("-1/2", b"-1 2\n", False, b"-4/12", b"-1/12"),
    ("zero denominator", b"5 0\n", False, b"30/0", b"5/0"),
    ("0/0", b"0 0\n", False, b"0/0", b"0/0"),
    ("sum wraps", b"2147483647 1\n", False, b"-5/6", b"2147483647/6"),
    ("both wrap", b"-2147483648 -2147483648\n", False, b"-2147483648/0", b"-2147483648/0"),
    ("no newline before end", b"2 3", True, b"15/18", b"2/18"),
    ("letters", b"abc\n", False, b"0/0", b"0/0"),
    ("nothing", b"", True, b"0/0", b"0/0"),
    ("numerator then end", b"7", True, b"42/0", b"7/0"),
    ("letters as denominator", b"3 x\n", False, b"18/0", b"3/0"),
    ("numerator above range", b"99999999999 1\n", False, b"-6/0", b"2147483647/0"),
    ("numerator below range", b"-99999999999 1\n", False, b"0/0", b"-2147483648/0"),
    ("denominator above range", b"1 99999999999\n", False, b"-2147483643/-6", b"1/-6"),
]


# Keys that edit the line on a Linux terminal with its default settings (erase ^?, werase ^W,
# kill ^U, reprint ^R), what the terminal shows of them, and the sum and product the program
# then writes.
EDITING_CASES = [
    ("Backspace", b"9\x7f2 3\r", b"2 3", b"15/18", b"2/18"),
    ("Backspace over a tab", b"\t\x7f2 3\r", b"2 3", b"15/18", b"2/18"),
    ("Ctrl-U erases the line", b"7 7\x152 3\r", b"2 3", b"15/18", b"2/18"),
    ("Ctrl-H is typed, not an erase", b"5\x08 3\r", b"5^H 3", b"30/0", b"5/0"),
    ("Ctrl-W erases the last word", b"7 7\x172 3\r", b"7 2 3", b"44/12", b"7/12"),
    ("Ctrl-W erases blanks, then a word", b"1 2  \x17\x17 2 3\r", b" 2 3", b"15/18", b"2/18"),
    ("Ctrl-W stops at punctuation", b"4 x-y\x17\x7f\x7f\x7f 3\r", b"4 3", b"27/18", b"4/18"),
    ("Ctrl-R shows the line again", b"2 \x123\r", b"2 ^R\n2 3", b"15/18", b"2/18"),
]


def editing_screen(shown: bytes, total: bytes, product: bytes) -> list[str]:
    """What a terminal shows of a dialogue whose line was edited."""
    return as_shown(FRACTION_PROMPT + shown + b"\n" + fraction_results(total, product))


def keys_for(typed: bytes, then_end: bool) -> bytes:
    """The keys that give a program this input on a terminal: Enter for each line break, and
    where the input then ends, Ctrl-D: twice after an unfinished line (the first passes the line
    on, the second, now on an empty line, ends the input)."""
    keys = typed.replace(b"\n", b"\r")
    if then_end:
        keys += b"\x04" if typed == b"" or typed.endswith(b"\n") else b"\x04\x04"
    return keys


def fraction_screen(typed: bytes, total: bytes, product: bytes) -> list[str]:
    """What a terminal shows of the dialogue: the prompt, the input as the terminal echoes it
    (Ctrl-D is not echoed), and the results."""
    return as_shown(FRACTION_PROMPT + typed + fraction_results(total, product))


class FractionOnPipe(unittest.TestCase):
    """fraction_demo with its standard streams on pipes."""

    def start(self, typed: bytes, then_end: bool) -> tuple[subprocess.Popen, bytes]:
        """Starts the program, types into it, and returns it with everything it wrote."""
        process = start_on_pipes(self, "fraction_demo")
        process.stdin.write(typed)
        process.stdin.flush()
        if then_end:
            process.stdin.close()
        last_line = b"1/6\n"
        output = read_until(process.stdout.fileno(), lambda data: text(data).endswith(last_line))
        return process, text(output)

    def end(self, process: subprocess.Popen) -> bytes:
        """Terminates the waiting program; returns what it wrote to standard error."""
        process.terminate()
        errors = process.stderr.read()
        self.assertEqual(process.wait(TIMEOUT), -signal.SIGTERM)
        return errors

    def test_dialogue(self):
        for name, typed, then_end, total, product in FRACTION_CASES:
            with self.subTest(name):
                process, output = self.start(typed, then_end)
                self.assertEqual(output, FRACTION_PROMPT + fraction_results(total, product))
                self.assertIsNone(process.poll(), "the program must stay open")
                self.assertEqual(self.end(process), b"")

    def test_final_wait_is_idle_and_reads_nothing(self):
        process, _ = self.start(b"2 3\n", False)
        more = b"9 9\n"
        process.stdin.write(more)
        process.stdin.flush()

        ticks_before, _ = cpu_ticks_and_state(process.pid)
        time.sleep(1.0)
        ticks_after, state = cpu_ticks_and_state(process.pid)
        hz = os.sysconf("SC_CLK_TCK")
        # A spinning wait uses about a full second of CPU in that second.
        self.assertLess(ticks_after - ticks_before, hz // 10, "busy while waiting")
        self.assertEqual(state, "S", "not blocked")

        self.assertEqual(unread(process.stdin.fileno()), len(more), "read more input")
        self.assertEqual(self.end(process), b"")


class FractionOnTerminal(TerminalCase):
    """fraction_demo on a terminal, as a user types into it."""

    def test_dialogue(self):
        # Enter sends a carriage return; the terminal echoes what is typed.
        cases = [
            ("2 and 3", b"2 3\r", b"2 3\r\n"),
            ("line break between", b"2\r3\r", b"2\r\n3\r\n"),
        ]
        for name, typed, echoed in cases:
            with self.subTest(name):
                terminal = self.start("fraction_demo")
                prompt = on_terminal(FRACTION_PROMPT)
                self.assertTrue(terminal.expect(prompt), terminal.output)
                terminal.type(typed)
                shown = prompt + echoed + on_terminal(fraction_results(b"15/18", b"2/18"))
                self.assertTrue(terminal.expect(shown), terminal.output)
                self.assertEqual(terminal.output, shown)
                self.assertIsNone(terminal.process.poll(), "the program must stay open")

                terminal.type(b"\x03")
                self.assertEqual(terminal.finish(), -signal.SIGINT)

    def test_line_editing_shows_as_the_screens_say(self):
        # The browser page must edit lines as the terminal does: these screens are its test's.
        for name, keys, shown, total, product in EDITING_CASES:
            with self.subTest(name):
                terminal = self.start("fraction_demo")
                self.assertTrue(terminal.expect(on_terminal(FRACTION_PROMPT)), terminal.output)
                terminal.type(keys)
                wanted = editing_screen(shown, total, product)
                terminal.expect_that(lambda output: Screen(output).lines() == wanted)
                self.assertEqual(Screen(terminal.output).lines(), wanted)

    def test_every_input_shows_as_the_screens_say(self):
        # The screens that fraction_screen computes, which the browser page must show too, are
        # what a terminal shows of the program, for every input of the table.
        for name, typed, then_end, total, product in FRACTION_CASES:
            with self.subTest(name):
                terminal = self.start("fraction_demo")
                self.assertTrue(terminal.expect(on_terminal(FRACTION_PROMPT)), terminal.output)
                terminal.type(keys_for(typed, then_end))
                wanted = fraction_screen(typed, total, product)
                terminal.expect_that(lambda output: Screen(output).lines() == wanted)
                self.assertEqual(Screen(terminal.output).lines(), wanted)
                self.assertIsNone(terminal.process.poll(), "the program must stay open")


class Screen:
    """What a terminal shows after the given output: rows of text, trailing blanks dropped.

    Enough of a VT100 for the console that Wine draws onto a terminal: printable characters,
    carriage return, line feed, backspace, tab, cursor movement, erasing, and settings that do
    not change the text (cursor visibility, colours, window title). Any other control sequence
    fails the test, so that a change in what Wine writes shows up instead of being misread.
    """

    COLUMNS = 80
    CSI = re.compile(r"\x1b\[([?0-9;]*)([@-~])")
    OSC = re.compile(r"\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)")

    def __init__(self, output: bytes):
        self.rows: list[list[str]] = [[]]
        self.row = self.column = 0
        text = output.decode("utf-8", "replace")
        at = 0
        while at < len(text):
            char = text[at]
            if char == "\x1b":
                csi, osc = self.CSI.match(text, at), self.OSC.match(text, at)
                if not csi and not osc:
                    if len(text) - at < 16:  # a sequence still being written
                        break
                    raise ValueError(f"unknown control sequence {text[at:at + 16]!r}")
                if csi:
                    self.control(csi.group(1), csi.group(2))
                at = (csi or osc).end()
                continue
            if char == "\r":
                self.column = 0
            elif char == "\n":
                self.move_to(self.row + 1, self.column)
            elif char == "\b":
                self.column = max(self.column - 1, 0)
            elif char == "\t":
                self.column = min(self.column // 8 * 8 + 8, self.COLUMNS - 1)
            elif char >= " ":
                if self.column >= self.COLUMNS:
                    self.move_to(self.row + 1, 0)
                self.put(char)
            at += 1

    def move_to(self, row: int, column: int) -> None:
        self.row, self.column = max(row, 0), min(max(column, 0), self.COLUMNS - 1)
        while len(self.rows) <= self.row:
            self.rows.append([])

    def put(self, char: str) -> None:
        line = self.rows[self.row]
        line.extend(" " * (self.column + 1 - len(line)))
        line[self.column] = char
        self.column += 1

    def control(self, parameters: str, final: str) -> None:
        if parameters.startswith("?") or final == "m":
            return  # modes and colours
        numbers = [int(n) if n else 0 for n in parameters.split(";")] if parameters else []
        count = max(numbers[0], 1) if numbers else 1
        if final in "ABCD":
            moves = {"A": (-count, 0), "B": (count, 0), "C": (0, count), "D": (0, -count)}
            rows, columns = moves[final]
            self.move_to(self.row + rows, self.column + columns)
        elif final == "G":
            self.move_to(self.row, count - 1)
        elif final in "Hf":
            row = numbers[0] if numbers else 1
            column = numbers[1] if len(numbers) > 1 else 1
            self.move_to(max(row, 1) - 1, max(column, 1) - 1)
        elif final == "K":
            line = self.rows[self.row]
            how = numbers[0] if numbers else 0
            if how == 0:
                del line[self.column :]
            else:
                end = len(line) if how == 2 else self.column + 1
                line[:end] = " " * min(end, len(line))
        elif final == "J" and (numbers[0] if numbers else 0) == 2:
            self.rows = [[] for _ in self.rows]
        elif final == "J":
            del self.rows[self.row][self.column :]
            del self.rows[self.row + 1 :]
        else:
            raise ValueError(f"unknown control sequence CSI {parameters!r} {final!r}")

    def lines(self) -> list[str]:
        lines = ["".join(row).rstrip() for row in self.rows]
        while lines and not lines[-1]:
            lines.pop()
        return lines


def as_shown(text: bytes) -> list[str]:
    """The screen's lines for text written to a fresh terminal (tab stops every 8 columns)."""
    return Screen(on_terminal(text)).lines()


class ConsoleCase(TerminalCase):
    """A Windows program on a terminal: Wine gives it a console and draws it onto the terminal."""

    def start_console(self, name: str) -> Terminal:
        terminal = self.start(name)
        fcntl.ioctl(terminal.master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        return terminal

    def wait_for_console_input(self, terminal: Terminal) -> None:
        """Waits until the console reads keys itself: what is typed before, the terminal
        echoes on its own, and the console then reads as a line and draws a second time."""
        self.assertTrue(wait_for(terminal.in_key_mode), "the console never took the terminal")

    def expect_screen(self, terminal: Terminal, shows) -> list[str]:
        """Reads the terminal until its screen shows(lines) holds; returns the lines."""
        terminal.expect_that(lambda output: shows(Screen(output).lines()))
        return Screen(terminal.output).lines()


class PictureOnConsole(ConsoleCase):
    """picture_demo on a Windows console: the command processor's pause waits for one key."""

    def test_one_key_ends_the_pause(self):
        terminal = self.start_console("picture_demo")
        sizes = as_shown(SIZES)
        # The pause command's prompt, whatever its words, follows the sizes on a line of its own.
        lines = self.expect_screen(terminal, lambda lines: len(lines) > len(sizes))
        self.assertEqual(lines[: len(sizes)], sizes)
        self.assertEqual(len(lines), len(sizes) + 1, lines)
        time.sleep(0.5)
        self.assertIsNone(terminal.process.poll(), "ended without a key")

        self.wait_for_console_input(terminal)
        terminal.type(b"x")
        self.assertEqual(terminal.finish(), 0)
        self.assertEqual(Screen(terminal.output).lines()[: len(sizes)], sizes)
        self.assert_terminal_restored(terminal)


class FractionOnConsole(ConsoleCase):
    """fraction_demo on a Windows console, as a user types into it."""

    def test_dialogue(self):
        cases = [
            ("2 and 3", b"2 3", b"15/18", b"2/18"),
            ("sum wraps", b"2147483647 1", b"-5/6", b"2147483647/6"),
        ]
        for name, typed, total, product in cases:
            with self.subTest(name):
                terminal = self.start_console("fraction_demo")
                prompt = as_shown(FRACTION_PROMPT)
                self.assertEqual(self.expect_screen(terminal, lambda lines: lines == prompt),
                                 prompt)
                # Enter sends a carriage return; the console echoes what is typed.
                self.wait_for_console_input(terminal)
                terminal.type(typed + b"\r")
                shown = as_shown(FRACTION_PROMPT + typed + b"\n" + fraction_results(total, product))
                lines = self.expect_screen(terminal, lambda lines: lines[-1:] == shown[-1:])
                self.assertEqual(lines, shown)
                time.sleep(0.5)
                self.assertIsNone(terminal.process.poll(), "the program must stay open")
                self.assertEqual(Screen(terminal.output).lines(), shown, "wrote more")

                terminal.type(b"\x03")
                terminal.finish()  # Ctrl-C ends it; the status is the console's affair
                self.assert_terminal_restored(terminal)


def print_screens() -> None:
    """Prints, as JSON, the keys of every case and the screen a terminal shows for it: the
    browser tests type the same keys into the page and expect the same screens."""
    cases = [{"name": name, "keys": keys_for(typed, then_end).decode(),
              "screen": fraction_screen(typed, total, product)}
             for name, typed, then_end, total, product in FRACTION_CASES]
    editing = [{"name": name, "keys": keys.decode(),
                "screen": editing_screen(shown, total, product)}
               for name, keys, shown, total, product in EDITING_CASES]
    print(json.dumps({
        "fraction_demo": {"prompt": as_shown(FRACTION_PROMPT), "cases": cases,
                          "editing": editing},
        "picture_demo": {"waiting": as_shown(SIZES + KEY_PROMPT),
                         "ended": as_shown(SIZES + KEY_PROMPT + b"\n")},
    }, indent=1))


def main() -> None:
    if sys.argv[1:] == ["--screens"]:
        print_screens()
        return
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin-dir", required=True, help="folder of the built programs")
    parser.add_argument("--emulator", action="append", default=[], help="word put in front")
    parser.add_argument("--windows", action="store_true", help="the programs are Windows ones")
    parser.add_argument("--suffix", default="", help="of the programs' names (.exe implied)")
    args, rest = parser.parse_known_args()

    global BIN_DIR, EMULATOR, WINDOWS, SUFFIX
    BIN_DIR, EMULATOR, WINDOWS = args.bin_dir, args.emulator, args.windows
    SUFFIX = ".exe" if WINDOWS else args.suffix
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()

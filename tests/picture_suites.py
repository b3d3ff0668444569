"""picture_demo's key wait: on pipes, files and FIFOs, and on a terminal, with job control and
signals."""

import os
import re
import resource
import shlex
import shutil
import signal
import subprocess
import tempfile
import termios
import time

from support.cases import KEY_PROMPT, SIZES
from support.processes import (TIMEOUT, is_non_blocking, is_pending, read_until, set_non_blocking,
                               state_of, unread, wait_for)
from support.programs import ProgramCase, start_on_pipes, stop
from support.screen import on_terminal
from support.stepper import MOST_SYSTEM_CALLS, SyscallStepper
from support.terminal import PseudoTerminal, Terminal, TerminalCase


class PictureOnPipe(ProgramCase):
    """picture_demo with standard input on a pipe, a file or nothing at all."""

    def check_finished(self, result: subprocess.CompletedProcess) -> None:
        self.assertEqual(result.returncode, 0, result.stderr)
        if self.programs.windows:
            # The command processor's pause command writes its own prompt after the sizes.
            self.assertTrue(self.programs.text(result.stdout).startswith(SIZES), result.stdout)
            self.assertGreater(len(result.stdout), len(SIZES), "the pause command did not run")
        else:
            self.assertEqual(result.stdout, SIZES + KEY_PROMPT + b"\n")
        self.assertEqual(result.stderr, b"")

    def run_picture(self, **options) -> subprocess.CompletedProcess:
        return subprocess.run(
            self.programs.command("picture_demo"), capture_output=True, timeout=TIMEOUT, **options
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
        shown = read_until(process.stdout.fileno(),
                           lambda data: self.programs.text(data).startswith(SIZES))
        self.assertEqual(self.programs.text(shown)[: len(SIZES)], SIZES,
                         "sizes not flushed before the wait")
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
                process = subprocess.Popen(self.programs.command("picture_demo"), stdin=read_end,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.addCleanup(stop, process)
                self.addCleanup(os.close, read_end)
                shown = read_until(process.stdout.fileno(),
                                   lambda data: self.programs.text(data).startswith(SIZES))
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
        if self.programs.windows:
            self.skipTest("no FIFOs on Windows")
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        fifo = os.path.join(folder, "input")
        os.mkfifo(fifo)
        read_end = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, read_end)
        self.check_finished(self.run_picture(stdin=read_end))

    def test_consumes_exactly_one_byte(self):
        if self.programs.windows:
            self.skipTest("the command processor decides how much it reads")
        # What the program leaves unread is there for the next reader of the same input.
        result = subprocess.run(
            ["sh", "-c", '"$@"; cat', "sh", *self.programs.command("picture_demo")],
            input=b"xyz",
            capture_output=True,
            timeout=TIMEOUT,
        )
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, SIZES + KEY_PROMPT + b"\n" + b"yz")

    def test_picture_is_offered_a_huge_page(self):
        if self.programs.windows or self.programs.emulator:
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
        if self.programs.windows:
            self.skipTest("Windows programs carry their own stack reserve")

        def small_stack():
            resource.setrlimit(resource.RLIMIT_STACK, (1 << 20, 1 << 20))

        self.check_finished(self.run_picture(stdin=subprocess.DEVNULL, preexec_fn=small_stack))


class PictureOnTerminal(TerminalCase):
    """picture_demo waiting for one key press on a terminal."""

    # What the terminal shows while the program waits for its key, and once the wait has ended.
    WAITING = on_terminal(SIZES) + KEY_PROMPT
    ENDED = WAITING + b"\r\n"

    def start_waiting(self, job_control: bool = False, **options) -> Terminal:
        terminal = self.start("picture_demo", job_control, **options)
        self.assertTrue(terminal.expect(self.WAITING), terminal.output)
        self.assertEqual(terminal.output, self.WAITING)
        return terminal

    def assert_key_ends_the_wait(self, terminal: Terminal) -> None:
        terminal.type(b"x")
        self.assertEqual(terminal.finish(), 0)
        self.assertEqual(terminal.output, self.ENDED)
        self.assert_terminal_restored(terminal)

    def test_one_key_ends_the_wait_without_echo(self):
        terminal = self.start_waiting()
        self.assertTrue(terminal.in_noncanonical_mode(), "terminal not in non-canonical mode")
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
        # interrupts the wait for the rest of the key, and the wait must still end. The signals
        # stop once the wait has written its line break: what the process does after the wait
        # is not this test's concern (in the sanitizer build, the leak check at its exit traces
        # the process, and a signal every millisecond can keep that from ever finishing).
        terminal = self.start_waiting()
        self.assertTrue(wait_for(terminal.in_noncanonical_mode),
                        "terminal not in non-canonical mode")
        terminal.type(b"x")
        deadline = time.monotonic() + TIMEOUT
        while (self.ENDED not in terminal.output and terminal.process.poll() is None
               and time.monotonic() < deadline):
            os.kill(terminal.process.pid, signal.SIGCONT)
            terminal.output += read_until(terminal.master, lambda data: False, timeout=0.001)
        self.assertEqual(terminal.output, self.ENDED, "the wait did not end while signals came")
        self.assertEqual(terminal.finish(), 0)
        self.assert_terminal_restored(terminal)

    def test_ctrl_z_restores_the_terminal_until_continued(self):
        terminal = self.start_waiting(job_control=True)
        job = os.tcgetpgrp(terminal.master)
        self.stop_with_ctrl_z(terminal, job)

        os.kill(job, signal.SIGCONT)
        self.assertTrue(wait_for(terminal.in_noncanonical_mode),
                        "non-canonical mode not back after continuing")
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
                self.assertTrue(wait_for(terminal.in_noncanonical_mode),
                            "terminal not in non-canonical mode")
                time.sleep(0.2)
                self.assertIsNone(terminal.process.poll(), "ended without a key")
                self.assert_key_ends_the_wait(terminal)
                self.assertEqual(is_non_blocking(terminal.slave), "non_blocking" in options,
                                 "the terminal's flags were changed")

    def at_each_system_call_after_a_key(self, job_control: bool, act) -> None:
        """Presses a key, then holds the program at each of its system calls in turn, from the
        key to the line break that ends the wait, one run each, so that every moment of the
        wait's end is tried; act(terminal, job, stepper, where) acts there and lets it go."""
        STDOUT = 1
        for stops in range(MOST_SYSTEM_CALLS):
            terminal = self.start_waiting(job_control=job_control)
            self.assertTrue(wait_for(terminal.in_noncanonical_mode),
                            "terminal not in non-canonical mode")
            job = os.tcgetpgrp(terminal.master)
            try:
                stepper = SyscallStepper(job)
            except PermissionError as error:  # a container or a security module says no
                self.skipTest(f"this machine does not let a test hold a process (ptrace): {error}")
            terminal.type(b"x")
            self.assertTrue(wait_for(lambda: unread(terminal.slave) == 1), "the key never came")
            # The program's last moment to act at is the start of the line break's write,
            # which ends the wait: whatever comes later is its exit. How many system calls lead
            # there differs from run to run (a restarted sleep, an emulator's own calls), so
            # each run steps up to that write and never past it.
            taken = 0
            while taken < stops and not stepper.starts_writing_to(STDOUT):
                stepper.next_stop()
                taken += 1
            wait_ends = stepper.starts_writing_to(STDOUT)
            act(terminal, job, stepper, f"held at system call {taken}")
            terminal.close()
            if wait_ends:
                return
        self.fail(f"the wait did not end within {MOST_SYSTEM_CALLS} system calls")

    def test_ctrl_z_as_the_wait_ends_leaves_the_terminal_restored(self):
        # Ctrl-Z at every moment of the wait's end, among them the one right after the terminal
        # is put back. Whether the program stops or ends, the terminal must be as it was, and
        # never in non-canonical mode at the end.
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

    def test_a_signal_key_typed_after_the_key_still_works(self):
        # The terminal throws away unread input when it sends the signal of Ctrl-C, Ctrl-\ or
        # Ctrl-Z: typed at any moment after the key, the key may vanish after the program saw
        # it coming. The signal must still take effect, and the terminal be as it was: Ctrl-C and
        # Ctrl-\ end the program by their signal; Ctrl-Z stops it, and once continued it ends
        # by itself (its key had been read) or with the next key.
        signal_keys = [
            ("Ctrl-C", b"\x03", signal.SIGINT),
            ("Ctrl-\\", b"\x1c", signal.SIGQUIT),
            ("Ctrl-Z", b"\x1a", signal.SIGTSTP),
        ]
        for name, key, signal_number in signal_keys:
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
                        wait_for(lambda: terminal.in_noncanonical_mode() or state_of(job) != "S")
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
        terminal.type(shlex.join(self.programs.command("picture_demo")).encode() + b"\r")
        self.assertTrue(terminal.expect(KEY_PROMPT), terminal.output)
        self.assertTrue(wait_for(terminal.in_noncanonical_mode),
                        "terminal not in non-canonical mode")
        return terminal, os.tcgetpgrp(terminal.master)

    def test_another_terminal_as_input_is_waited_on(self):
        # Standard input is a terminal other than the controlling one: the wait takes its keys,
        # and job control, which concerns only the controlling terminal, does not stop it.
        other = PseudoTerminal()
        self.addCleanup(other.close)
        terminal = self.start_shell()
        program = shlex.join(self.programs.command("picture_demo"))
        command = program + " < " + os.ttyname(other.slave)
        terminal.type(command.encode() + b"\r")
        self.assertTrue(terminal.expect(KEY_PROMPT), terminal.output)
        self.assertTrue(wait_for(other.in_noncanonical_mode),
                        "the other terminal not in non-canonical mode")
        job = os.tcgetpgrp(terminal.master)
        time.sleep(0.2)
        self.assertIn(state_of(job), ("R", "S"), "stopped, or gone without a key")
        self.assertFalse(terminal.in_noncanonical_mode(),
                         "non-canonical mode on the controlling terminal")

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
        self.assertTrue(wait_for(terminal.in_noncanonical_mode),
                        "non-canonical mode not back in the foreground")
        terminal.type(b"x")
        self.assertTrue(wait_for(lambda: state_of(job) in ("Z", None)), "a key did not end it")
        terminal.type(b"echo status=$?\r")
        self.assertTrue(terminal.expect(b"status=0\r\n"), terminal.output)
        self.assert_terminal_restored(terminal)

    def test_terminal_restored_when_ended_by_a_signal(self):
        terminating = [
            ("Ctrl-C", signal.SIGINT, lambda t: t.type(b"\x03")),
            ("Ctrl-\\", signal.SIGQUIT, lambda t: t.type(b"\x1c")),
            ("SIGTERM", signal.SIGTERM, lambda t: t.process.send_signal(signal.SIGTERM)),
            ("SIGHUP", signal.SIGHUP, lambda t: t.process.send_signal(signal.SIGHUP)),
        ]
        for name, signal_number, send in terminating:
            with self.subTest(name):
                terminal = self.start_waiting()
                send(terminal)
                self.assertEqual(terminal.finish(), -signal_number)
                self.assert_terminal_restored(terminal)

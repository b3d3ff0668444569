"""fraction_demo's dialogue on pipes and on a terminal."""

import os
import signal
import subprocess
import time

from support.cases import (EDITING_CASES, FRACTION_CASES, FRACTION_PROMPT, editing_screen,
                           fraction_results, fraction_screen, keys_for)
from support.processes import TIMEOUT, cpu_ticks_and_state, read_until, unread
from support.programs import ProgramCase, start_on_pipes
from support.screen import Screen, on_terminal
from support.terminal import TerminalCase


class FractionOnPipe(ProgramCase):
    """fraction_demo with its standard streams on pipes."""

    def start(self, typed: bytes, then_end: bool) -> tuple[subprocess.Popen, bytes]:
        """Starts the program, types into it, and returns it with everything it wrote."""
        process = start_on_pipes(self, "fraction_demo")
        process.stdin.write(typed)
        process.stdin.flush()
        if then_end:
            process.stdin.close()
        last_line = b"1/6\n"
        output = read_until(process.stdout.fileno(),
                            lambda data: self.programs.text(data).endswith(last_line))
        return process, self.programs.text(output)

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

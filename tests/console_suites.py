"""The Windows programs on a terminal, under Wine: a console drawn onto the terminal."""

import fcntl
import struct
import sys
import termios
import time

from support.cases import FRACTION_PROMPT, SIZES, fraction_results
from support.processes import wait_for
from support.screen import Screen, as_shown
from support.terminal import Terminal, TerminalCase


# What Wine's start.exe writes when Wine could not start a program itself and could not start it
# through the shell either. It is seldom seen and gone on the next start (once in CI, right after
# the same program had started on pipes); the programs never write it.
WINE_COULD_NOT_START = "Application could not be started"
STARTS = 3


class ConsoleCase(TerminalCase):
    """A Windows program on a terminal: Wine gives it a console and draws it onto the terminal."""

    def start_console(self, name: str) -> Terminal:
        """Starts the program on a console, again where Wine itself failed to start it; the
        terminal is returned once the first line is whole (both programs write more than one
        before they wait)."""
        for start in range(1, STARTS + 1):
            terminal = self.start(name)
            fcntl.ioctl(terminal.master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            lines = self.expect_screen(terminal, lambda lines: len(lines) > 1)
            if not lines or not lines[0].startswith(WINE_COULD_NOT_START) or start == STARTS:
                return terminal
            print(f"Wine could not start {name} ({' '.join(lines)}); starting it again",
                  file=sys.stderr)
            terminal.close()

    def wait_for_console_input(self, terminal: Terminal) -> None:
        """Waits until the console reads keys itself: what is typed before, the terminal
        echoes on its own, and the console then reads as a line and draws a second time."""
        self.assertTrue(wait_for(terminal.in_noncanonical_mode),
                        "the console never took the terminal")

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

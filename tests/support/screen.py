"""What a terminal shows: a small VT100 screen interpreter."""

import re


def on_terminal(data: bytes) -> bytes:
    """What a terminal shows for data written to it: output processing turns \\n into \\r\\n."""
    return data.replace(b"\n", b"\r\n")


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

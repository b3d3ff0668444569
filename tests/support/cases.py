"""What the programs write, the inputs of the cases, and the screens a terminal shows of them;
`e2e.py --screens` gives the browser tests the same keys and screens as JSON."""

import json

from .screen import as_shown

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

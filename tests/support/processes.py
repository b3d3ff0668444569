"""Watching processes and file descriptors from outside, as the tests do: reading with a
deadline, a process's state and CPU time, pending signals, bytes not yet read."""

import fcntl
import os
import select
import sys
import termios
import time


# Seconds. Reached only when something is wrong; generous for emulators and sanitizers.
TIMEOUT = 60.0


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

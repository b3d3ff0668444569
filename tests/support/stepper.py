"""Holding a process at each of its system calls in turn, with ptrace."""

import ctypes
import os
import signal


# More system calls than the key wait makes from the key to its end, even under an emulator.


MOST_SYSTEM_CALLS = 400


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

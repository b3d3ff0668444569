"""Holding a process at each of its system calls in turn, with ptrace."""

import ctypes
import os
import signal


# More system calls than the key wait makes from the key to its end, even under an emulator.
MOST_SYSTEM_CALLS = 400


class SyscallInfo(ctypes.Structure):
    """struct ptrace_syscall_info, up to a system call entry's arguments."""

    _fields_ = [
        ("op", ctypes.c_uint8),
        ("pad", ctypes.c_uint8 * 3),
        ("arch", ctypes.c_uint32),
        ("instruction_pointer", ctypes.c_uint64),
        ("stack_pointer", ctypes.c_uint64),
        ("nr", ctypes.c_uint64),
        ("args", ctypes.c_uint64 * 6),
    ]


# The calls that write to a file descriptor given as their first argument, by the architecture
# the process makes them in (an emulator such as qemu-user makes the host's).
AUDIT_ARCH_X86_64, AUDIT_ARCH_I386 = 0xC000003E, 0x40000003
WRITE_CALLS = {
    AUDIT_ARCH_X86_64: {1, 18, 20, 296},  # write, pwrite64, writev, pwritev
    AUDIT_ARCH_I386: {4, 146, 180, 334},  # write, writev, pwrite64, pwritev
}


class SyscallStepper:
    """Holds a running process at each of its system calls in turn (ptrace, as a debugger does):
    a way to act at an exact moment of its run. Only the traced thread is held; signals that
    come meanwhile are passed on."""

    SEIZE, INTERRUPT, SYSCALL, DETACH, GET_SYSCALL_INFO = 0x4206, 0x4207, 24, 17, 0x420E
    TRACESYSGOOD = 1
    SYSCALL_INFO_ENTRY = 1
    ALL_THREADS = 0x40000000  # __WALL: a traced process that is not a child
    _ptrace = ctypes.CDLL(None, use_errno=True).ptrace
    _ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
    _ptrace.restype = ctypes.c_long

    def __init__(self, pid: int):
        self.pid = pid
        self.call(self.SEIZE, self.TRACESYSGOOD)
        self.call(self.INTERRUPT, 0)
        self.signal = self.wait()

    def call(self, request: int, data: int, address=None) -> int:
        result = self._ptrace(request, self.pid, address, data)
        if result == -1:
            error = ctypes.get_errno()
            raise OSError(error, os.strerror(error))
        return result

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

    def starts_writing_to(self, fd: int) -> bool:
        """Whether the process is held as it starts a call that writes to fd."""
        info = SyscallInfo()
        self.call(self.GET_SYSCALL_INFO, ctypes.byref(info), ctypes.c_void_p(ctypes.sizeof(info)))
        return (info.op == self.SYSCALL_INFO_ENTRY
                and info.nr in WRITE_CALLS.get(info.arch, ())
                and info.args[0] == fd)

    def detach(self) -> None:
        self.call(self.DETACH, self.signal)

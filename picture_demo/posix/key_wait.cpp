#include "platform.h"
#include "rest_of_key.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>

namespace {

constexpr int input_fd = STDIN_FILENO;

// The rule for system calls' results here. A call that cannot fail as it is used (valid signal
// numbers and sets, a clock every system has, signals to this process) goes through must(): a
// failure would be a fault in this code or the system, so it is reported and the process ends
// at once instead of waiting in a state nobody meant. A call that can fail (reading, sleeping,
// the terminal's settings, asking who holds the terminal) has its outcome written where it is
// made.
void must(int result, const char* call) {
    if (result != 0) {
        std::perror(call);
        std::abort();
    }
}

// The rest of a key (rest_of_key.h) is waited for until a deadline: signals that interrupt the
// wait meanwhile do not move it.
constexpr long rest_of_key_ns = std::chrono::nanoseconds(rest_of_key).count();

timespec monotonic_now() {
    timespec now{};
    must(clock_gettime(CLOCK_MONOTONIC, &now), "clock_gettime");
    return now;
}

timespec later_by(timespec time, long nanoseconds) {
    time.tv_nsec += nanoseconds;
    time.tv_sec += time.tv_nsec / 1'000'000'000;
    time.tv_nsec %= 1'000'000'000;
    return time;
}

// The time from now to `deadline`, or false if it has come.
bool time_until(const timespec& deadline, timespec* left) {
    const timespec now = monotonic_now();
    long long nanoseconds =
        (static_cast<long long>(deadline.tv_sec) - now.tv_sec) * 1'000'000'000LL +
        (deadline.tv_nsec - now.tv_nsec);
    if (nanoseconds <= 0) {
        return false;
    }
    left->tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000LL);
    left->tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000LL);
    return true;
}

// The signals the wait takes care of while it may have the terminal in non-canonical mode: the
// terminating signals that the process can catch, the job-control stop (Ctrl-Z), and the
// continue after a stop.
constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};

// What the handlers saw. They only take note; the wait acts on it in its own flow.
volatile std::sig_atomic_t ending_signal = 0; // a terminating signal, or 0
volatile std::sig_atomic_t stop_asked = 0;
volatile std::sig_atomic_t continued = 0;

void note_signal(int signal_number) {
    if (signal_number == SIGTSTP) {
        stop_asked = 1;
    } else if (signal_number == SIGCONT) {
        continued = 1;
    } else {
        ending_signal = signal_number;
    }
}

ssize_t read_input(char* buffer, std::size_t size) {
    ssize_t count = 0;
    do {
        count = read(input_fd, buffer, size);
    } while (count < 0 && errno == EINTR);
    return count;
}

// Sleeps until standard input has something to read (a byte, end of input, an error) or the
// timeout, if any, passes, letting in the signals of `open` meanwhile: ppoll's result, with
// what it found in `found`. A non-blocking standard input is waited on like a blocking one; its
// flags, which other processes may share, are left alone.
int wait_for_input(const timespec* timeout, const sigset_t* open, short* found = nullptr) {
    pollfd input{input_fd, POLLIN, 0};
    const int ready = ppoll(&input, 1, timeout, open);
    if (found != nullptr) {
        *found = input.revents;
    }
    return ready;
}

void write_prompt() {
    std::cout << "Press any key to continue . . . " << std::flush;
}

// One key press on the terminal that is standard input, unechoed and without Enter.
//
// All changes to the terminal happen here, never in a signal handler, and with the handled
// signals blocked: they are let in only while the wait sleeps, and the handlers merely note
// them. So no signal can come between changing the terminal and knowing it, nor between the
// last restoring and giving the signals back. The terminal-access signals are blocked too, so
// no terminal call can stop the process by itself while the terminating signals are held back;
// the wait decides itself when to stop for the terminal, and does so with them let in.
//
// Nothing blocks with the terminating signals held back: in non-canonical mode (VMIN and VTIME
// 0) a read returns at once with what the terminal holds, even nothing. That matters because a
// key can vanish between the sleep that saw it and the read: the terminal throws away unread
// input when it sends the signal of Ctrl-C, Ctrl-\ or Ctrl-Z, and the read then finds nothing
// and the wait sleeps again, letting that signal in.
//
// Job control concerns only the process's controlling terminal. A terminal that is not that
// one (another terminal, or none at all, as after setsid) is taken into non-canonical mode
// whenever the wait runs; no process group can hold it against this one.
class TerminalWait {
public:
    TerminalWait() {
        must(sigprocmask(SIG_SETMASK, nullptr, &open_mask), "sigprocmask");
        held_mask = open_mask;
        for (int signal_number : handled_signals) {
            must(sigaddset(&held_mask, signal_number), "sigaddset");
        }
        must(sigaddset(&held_mask, SIGTTOU), "sigaddset");
        must(sigaddset(&held_mask, SIGTTIN), "sigaddset");
        must(sigprocmask(SIG_SETMASK, &held_mask, nullptr), "sigprocmask");

        noting.sa_handler = note_signal;
        must(sigemptyset(&noting.sa_mask), "sigemptyset");
        noting.sa_flags = 0; // no restart: a noted signal ends the sleep it came in
        for (std::size_t i = 0; i < std::size(handled_signals); ++i) {
            must(sigaction(handled_signals[i], nullptr, &saved_actions[i]), "sigaction");
        }
        take_signals();
    }

    TerminalWait(const TerminalWait&) = delete;
    TerminalWait& operator=(const TerminalWait&) = delete;

    // Waits for the key; the terminal is as it was afterwards. Ended by a terminating signal,
    // the process dies of that signal, with the terminal as it was.
    void run() {
        bool prompted = false;
        bool key_pressed = false;
        timespec rest_of_key_deadline{};
        bool noncanonical_wanted = true;
        for (;;) {
            let_signals_in();
            if (ending_signal != 0) {
                break;
            }
            if (stop_asked != 0) {
                stop_asked = 0;
                restore_terminal();
                stop_as(SIGTSTP);
                continue;
            }
            if (noncanonical_wanted && !noncanonical) {
                if (held_by_another_job()) {
                    // In the background: stop until the shell gives the terminal back, as a
                    // terminal call would. If nothing stops the process (an orphaned job, the
                    // signal ignored), the terminal will not come back: wait on it as it is.
                    noncanonical_wanted = stop_as(SIGTTOU);
                    continue;
                }
                noncanonical_wanted = enter_noncanonical_mode();
            }
            if (!prompted) {
                write_prompt();
                prompted = true;
            }

            timespec rest_of_key{};
            if (key_pressed && !time_until(rest_of_key_deadline, &rest_of_key)) {
                break; // the rest of the key has had its time
            }
            short found = 0;
            const int ready =
                wait_for_input(key_pressed ? &rest_of_key : nullptr, &open_mask, &found);
            if (ready < 0 && errno == EINTR) {
                continue; // a signal to act on
            }
            if (ready <= 0) {
                break; // the rest of the key has been read, or the wait failed
            }
            char buffer[256];
            const ssize_t count = read_input(buffer, sizeof buffer);
            if (count > 0) {
                key_pressed = true;
                rest_of_key_deadline = later_by(monotonic_now(), rest_of_key_ns);
            } else if (count == 0 && noncanonical && (found & POLLHUP) == 0) {
                continue; // the input went before it was read: wait again
            } else if (count == 0 || errno != EAGAIN) {
                break; // end of input, or an error: no key can come
            }
        }

        // A terminating signal that came as the wait ended is noted too: the handled signals are
        // let in once more, while the handlers still only take note, so that the process ends
        // by it below whatever moment it came at.
        let_signals_in();
        restore_terminal();
        give_signals_back();
        if (ending_signal != 0) {
            must(raise(ending_signal), "raise");
        }
    }

private:
    // Whether the terminal is this process's controlling terminal and another process group
    // (the shell, another job) holds it. For any other terminal tcgetpgrp fails.
    bool held_by_another_job() const {
        const pid_t holder = tcgetpgrp(input_fd);
        return holder >= 0 && holder != getpgrp();
    }

    // Takes the terminal's settings as they are now, to put them back later, and switches it
    // to single unechoed keys, read without blocking; false if the terminal refuses.
    bool enter_noncanonical_mode() {
        if (tcgetattr(input_fd, &saved_settings) != 0) {
            return false;
        }
        termios keys = saved_settings;
        keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
        keys.c_cc[VMIN] = 0;
        keys.c_cc[VTIME] = 0;
        noncanonical = tcsetattr(input_fd, TCSANOW, &keys) == 0;
        return noncanonical;
    }

    // Puts the terminal's settings back. If the terminal refuses (it was hung up, or is gone),
    // there is nothing left to restore: the wait goes on as it would have.
    void restore_terminal() {
        if (noncanonical) {
            static_cast<void>(tcsetattr(input_fd, TCSANOW, &saved_settings));
            noncanonical = false;
        }
    }

    // Delivers the signals that came while they were held back; the handlers note them.
    void let_signals_in() {
        must(sigprocmask(SIG_SETMASK, &open_mask, nullptr), "sigprocmask");
        must(sigprocmask(SIG_SETMASK, &held_mask, nullptr), "sigprocmask");
    }

    void take_signals() {
        for (std::size_t i = 0; i < std::size(handled_signals); ++i) {
            // Signals that the process ignores (as under nohup) stay ignored.
            if (saved_actions[i].sa_handler != SIG_IGN) {
                must(sigaction(handled_signals[i], &noting, nullptr), "sigaction");
            }
        }
    }

    void give_signals_back() {
        for (std::size_t i = 0; i < std::size(handled_signals); ++i) {
            must(sigaction(handled_signals[i], &saved_actions[i], nullptr), "sigaction");
        }
        must(sigprocmask(SIG_SETMASK, &open_mask, nullptr), "sigprocmask");
    }

    // Stops the process with the terminal restored: by `signal_number` to itself
    // (SIGTSTP), or to its job as the terminal does (SIGTTOU). Meanwhile every signal has the
    // effect it has on any program: a terminating signal that comes while it is stopped ends it as
    // soon as it is continued, before it touches the terminal again. Returns whether it was stopped
    // and continued.
    bool stop_as(int signal_number) {
        give_signals_back();
        continued = 0;
        must(sigaction(SIGCONT, &noting, nullptr), "sigaction");
        if (signal_number == SIGTTOU) {
            must(kill(0, signal_number), "kill");
        } else {
            must(raise(signal_number), "raise");
        }
        must(sigprocmask(SIG_SETMASK, &held_mask, nullptr), "sigprocmask");
        take_signals();
        return continued != 0;
    }

    termios saved_settings{};
    bool noncanonical = false;
    sigset_t open_mask{};
    sigset_t held_mask{};
    struct sigaction noting {};
    struct sigaction saved_actions[std::size(handled_signals)]{};
};

// Standard input is a pipe, a file or closed: one byte, end of input or an error ends the wait.
// It reads first and sleeps only when a non-blocking input has nothing yet: a FIFO that never
// had a writer reads as end of input, but poll would not wake for it.
void wait_on_stream() {
    write_prompt();
    for (;;) {
        char byte = 0;
        if (read_input(&byte, 1) >= 0 || errno != EAGAIN) {
            return;
        }
        if (wait_for_input(nullptr, nullptr) < 0 && errno != EINTR) {
            return;
        }
    }
}

} // namespace

void wait_for_key() {
    if (isatty(input_fd)) {
        TerminalWait().run();
    } else {
        wait_on_stream();
    }
    std::cout << '\n' << std::flush;
}

#include "platform.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <iostream>
#include <iterator>

namespace {

constexpr int input_fd = STDIN_FILENO;

// A key can send several bytes (an escape sequence, a paste). After the first byte, bytes
// that follow within this many milliseconds belong to the same key and are consumed with it,
// so none of them is left for whatever reads the terminal next.
constexpr int rest_of_key_ms = 30;

// While the terminal is in key mode, these signals put its settings back first: the ways out
// that the process can catch, and the job-control stop (Ctrl-Z), after which key mode returns
// when the process is continued.
constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

// The terminal's settings as the program found them, and as it waits for a key.
termios saved_settings;
termios key_mode;
struct sigaction saved_actions[std::size(handled_signals)];
struct sigaction handling;

void restore_terminal(int signal_number) {
    const int saved_errno = errno;
    tcsetattr(input_fd, TCSANOW, &saved_settings);

    // With the default action back, the signal takes its usual effect once it is unblocked:
    // for a way out, as soon as this handler returns; a stop right here, by unblocking it.
    signal(signal_number, SIG_DFL);
    if (signal_number == SIGTSTP) {
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTSTP);
        sigprocmask(SIG_UNBLOCK, &stop, nullptr);
        raise(SIGTSTP);
        // Continued: wait for the key again.
        sigaction(SIGTSTP, &handling, nullptr);
        tcsetattr(input_fd, TCSANOW, &key_mode);
    } else {
        raise(signal_number);
    }
    errno = saved_errno;
}

// Signals that the process ignores (as under nohup) stay ignored.
void handle_signals() {
    handling.sa_handler = restore_terminal;
    sigemptyset(&handling.sa_mask);
    for (int signal_number : handled_signals) {
        sigaddset(&handling.sa_mask, signal_number);
    }
    for (std::size_t i = 0; i < std::size(handled_signals); ++i) {
        sigaction(handled_signals[i], nullptr, &saved_actions[i]);
        if (saved_actions[i].sa_handler != SIG_IGN) {
            sigaction(handled_signals[i], &handling, nullptr);
        }
    }
}

void release_signals() {
    for (std::size_t i = 0; i < std::size(handled_signals); ++i) {
        sigaction(handled_signals[i], &saved_actions[i], nullptr);
    }
}

ssize_t read_input(char* buffer, std::size_t size) {
    ssize_t count = 0;
    do {
        count = read(input_fd, buffer, size);
    } while (count < 0 && errno == EINTR);
    return count;
}

bool input_within(int milliseconds) {
    pollfd input{input_fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&input, 1, milliseconds);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

void write_prompt() {
    std::cout << "Press any key to continue . . . " << std::flush;
}

// Standard input is a terminal: take one key press, unechoed and without waiting for Enter.
void wait_on_terminal() {
    key_mode = saved_settings;
    key_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    key_mode.c_cc[VMIN] = 1;
    key_mode.c_cc[VTIME] = 0;

    handle_signals();
    tcsetattr(input_fd, TCSANOW, &key_mode);
    write_prompt();

    char buffer[256];
    if (read_input(buffer, sizeof buffer) > 0) {
        while (input_within(rest_of_key_ms) && read_input(buffer, sizeof buffer) > 0) {
        }
    }

    tcsetattr(input_fd, TCSANOW, &saved_settings);
    release_signals();
}

// Standard input is a pipe, a file or closed: one byte, end of input or an error ends the wait.
void wait_on_stream() {
    write_prompt();
    char byte = 0;
    read_input(&byte, 1);
}

} // namespace

void wait_for_key() {
    if (isatty(input_fd) && tcgetattr(input_fd, &saved_settings) == 0) {
        wait_on_terminal();
    } else {
        wait_on_stream();
    }
    std::cout << '\n' << std::flush;
}

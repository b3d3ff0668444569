#include "key_wait.h"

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

// Ways out that the process can catch while the terminal is in key mode.
constexpr int caught_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The terminal's settings as the program found them, restored on every way out.
termios saved_settings;
struct sigaction saved_actions[std::size(caught_signals)];

void restore_terminal_and_reraise(int signal_number) {
    tcsetattr(input_fd, TCSANOW, &saved_settings);
    // The signal is blocked while this handler runs; with the default action back in place it
    // takes its usual effect as soon as the handler returns.
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

// Signals that the process ignores (as under nohup) stay ignored.
void catch_exit_signals() {
    struct sigaction action {};
    action.sa_handler = restore_terminal_and_reraise;
    sigemptyset(&action.sa_mask);
    for (int signal_number : caught_signals) {
        sigaddset(&action.sa_mask, signal_number);
    }
    for (std::size_t i = 0; i < std::size(caught_signals); ++i) {
        sigaction(caught_signals[i], nullptr, &saved_actions[i]);
        if (saved_actions[i].sa_handler != SIG_IGN) {
            sigaction(caught_signals[i], &action, nullptr);
        }
    }
}

void release_exit_signals() {
    for (std::size_t i = 0; i < std::size(caught_signals); ++i) {
        sigaction(caught_signals[i], &saved_actions[i], nullptr);
    }
}

ssize_t read_input(char* buffer, std::size_t size) {
    ssize_t count = 0;
    do {
        count = read(input_fd, buffer, size);
    } while (count < 0 && errno == EINTR);
    return count;
}

void write_prompt() {
    std::cout << "Press any key to continue . . . " << std::flush;
}

// Standard input is a terminal: take one key press, unechoed and without waiting for Enter.
void wait_on_terminal() {
    termios key_mode = saved_settings;
    key_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    key_mode.c_cc[VMIN] = 1;
    key_mode.c_cc[VTIME] = 0;

    catch_exit_signals();
    tcsetattr(input_fd, TCSANOW, &key_mode);
    write_prompt();

    char buffer[256];
    if (read_input(buffer, sizeof buffer) > 0) {
        pollfd pending{input_fd, POLLIN, 0};
        while (poll(&pending, 1, rest_of_key_ms) > 0 && read_input(buffer, sizeof buffer) > 0) {
        }
    }

    tcsetattr(input_fd, TCSANOW, &saved_settings);
    release_exit_signals();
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

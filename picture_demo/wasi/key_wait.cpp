#include "platform.h"
#include "rest_of_key.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iostream>

namespace {

constexpr int input_fd = STDIN_FILENO;

// The rest of a key (rest_of_key.h), as poll's timeout.
constexpr int rest_of_key_ms = static_cast<int>(rest_of_key.count());

// Reads what standard input has, up to the buffer's size: the count, 0 at its end, or -1. A
// non-blocking standard input is waited on like a blocking one.
ssize_t read_input(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t count = read(input_fd, buffer, size);
        if (count >= 0 || (errno != EINTR && errno != EAGAIN)) {
            return count;
        }
        pollfd input{input_fd, POLLIN, 0};
        static_cast<void>(poll(&input, 1, -1));
    }
}

} // namespace

// WASI has no signals and no terminal settings: the host that provides standard input decides
// how keys arrive. A host that gives the program a terminal (a character device) delivers each
// key as it is pressed, unechoed, while the program waits for one; the wait consumes that key
// whole. Any other input is read like a pipe: one byte, or its end, ends the wait.
void wait_for_key() {
    std::cout << "Press any key to continue . . . " << std::flush;
    if (!isatty(input_fd)) {
        char byte = 0;
        static_cast<void>(read_input(&byte, 1));
    } else {
        char buffer[256];
        if (read_input(buffer, sizeof buffer) > 0) {
            pollfd input{input_fd, POLLIN, 0};
            while (poll(&input, 1, rest_of_key_ms) > 0 && read_input(buffer, sizeof buffer) > 0) {
            }
        }
    }
    std::cout << '\n' << std::flush;
}

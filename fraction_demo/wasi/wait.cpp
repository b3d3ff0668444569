#include "wait.h"

#include <time.h>

// WASI's C++ library has no threads; nanosleep is a blocking clock wait of the host.
void wait_until_ended() {
    for (;;) {
        timespec day{24 * 60 * 60, 0};
        nanosleep(&day, nullptr);
    }
}

/*
 * Blocks the calling thread for good, sleeping a day at a time.
 */
#include "wait.h"

#include <chrono>
#include <thread>

void wait_until_ended() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(24));
    }
}

#include "platform.h"

#include <cstdlib>

// The command processor's pause command writes its own prompt and waits for a key press.
// If it cannot be run, the call returns at once; either way its result does not matter.
void wait_for_key() {
    static_cast<void>(std::system("pause"));
}

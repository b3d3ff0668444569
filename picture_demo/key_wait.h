#pragma once

// Lets the user end the program: writes a prompt to standard output and returns once a key
// has been pressed (or standard input has nothing more to give). Standard output must be
// flushed before the call.
void wait_for_key();

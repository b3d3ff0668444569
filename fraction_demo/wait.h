#pragma once

// Stops all work without ending: the program then waits, reading and writing nothing more, until
// it is ended from outside. The wait blocks rather than spins, so it costs no CPU. Each platform
// has its implementation in a folder of its own (threads/, wasi/); the build picks one.
[[noreturn]] void wait_until_ended();

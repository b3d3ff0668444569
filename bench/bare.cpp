/*
 * Writes the same two numbers through iostream, flushing once at the end.
 */
#include <iostream>

int main() {
    std::cout << 12u << '\n' << 2073600u << '\n' << std::flush;
    return 0;
}

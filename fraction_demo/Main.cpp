#include <cstdint>
#include <iostream>

#include "wait.h"

namespace {

// 32-bit two's-complement arithmetic that wraps modulo 2^32 on overflow. It is done in
// unsigned arithmetic, where wrapping is defined, and converted back.
std::int32_t wrapping_mul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

} // namespace

// A fraction held exactly as given: never reduced, normalised or checked, and never divided.
// Its arithmetic writes the (unreduced) result to standard output.
class Frac {
public:
    Frac(std::int32_t numerator, std::int32_t denominator) : n(numerator), d(denominator) {}

    // Writes n/d + p/q as "(n*q + p*d)/(d*q).\n".
    void add(std::int32_t p, std::int32_t q) const {
        std::cout << wrapping_add(wrapping_mul(n, q), wrapping_mul(p, d)) << '/'
                  << wrapping_mul(d, q) << ".\n";
    }

    // Writes n/d * p/q as "(n*p)/(d*q).\n".
    void mult(std::int32_t p, std::int32_t q) const {
        std::cout << wrapping_mul(n, p) << '/' << wrapping_mul(d, q) << ".\n";
    }

    std::int32_t get_n() const { return n; }
    std::int32_t get_d() const { return d; }

    void set_frac(std::int32_t numerator, std::int32_t denominator) {
        n = numerator;
        d = denominator;
    }

    void print_stuff() const { std::cout << "The fraction is: " << n << '/' << d << '\n'; }

private:
    std::int32_t n;
    std::int32_t d;
};

int main() {
    const Frac existing(1, 6);
    Frac entered(0, 0);

    std::cout << "Enter two values that will be used for this fraction:\n\t"
              << "(Use a space between the values.) \n>> " << std::flush;

    // The outcome of the read is not checked. Both values start at 0, so what the stream's
    // extraction makes of bad input is defined: a non-number stores 0, a number out of range
    // the nearest 32-bit limit, and after a failed value nothing more is read.
    std::int32_t numerator = 0;
    std::int32_t denominator = 0;
    std::cin >> numerator >> denominator;
    entered.set_frac(numerator, denominator);

    std::cout << "\n\nThe summation of your fraction and an existing is: ";
    existing.add(entered.get_n(), entered.get_d());
    std::cout << "And multiplying those two brings: ";
    existing.mult(entered.get_n(), entered.get_d());
    std::cout << "\nThe first fraction is: ";
    existing.print_stuff();
    std::cout << std::flush;

    // The program stays open until it is terminated from outside, reading nothing more.
    wait_until_ended();
}

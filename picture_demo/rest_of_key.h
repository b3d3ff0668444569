#pragma once

#include <chrono>

// A key can send several bytes (an escape sequence, a paste). After the first byte, bytes that
// follow within this time of the last ones read belong to the same key and are consumed with
// it, so none of them is left for whatever reads the input next.
inline constexpr std::chrono::milliseconds rest_of_key{30};

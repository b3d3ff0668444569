#pragma once

#include <cstdint>

// One picture element: red, green and blue intensities, each kept within 0..255.
// The record is exactly three 32-bit channels; the program prints its size.
class Pixel {
public:
    // A new pixel is white.
    Pixel();

    // Stores all three channels, each clamped to 0..255.
    void set_pixel(std::int32_t red, std::int32_t green, std::int32_t blue);

    std::int32_t get_red() const { return red; }
    std::int32_t get_green() const { return green; }
    std::int32_t get_blue() const { return blue; }

private:
    std::int32_t red;
    std::int32_t green;
    std::int32_t blue;
};

static_assert(sizeof(Pixel) == 12, "a pixel is three 32-bit channels and nothing else");

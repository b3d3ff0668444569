#pragma once

#include <cstdint>

#include "pixel.h"

inline constexpr std::int32_t WIDTH = 720;
inline constexpr std::int32_t HEIGHT = 240;

// The picture, indexed image[x][y]: the HEIGHT pixels of one column lie next to each other.
using Image = Pixel[WIDTH][HEIGHT];
static_assert(sizeof(Image) == 2073600, "the program prints this size");

// Paints a 21x21 grey square with its corner at (100, 60) and a 21x21 green square with its
// corner at (150, 110). Every other pixel is left as it was.
void paint_squares(Image& image);

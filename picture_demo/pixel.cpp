/*
 * Keeps each channel within 0..255: a pixel starts white, and later stores are clamped, so 300
 * becomes 255 and -5 becomes 0.
 */
#include "pixel.h"

namespace {

std::int32_t clamp_channel(std::int32_t value) {
    if (value > 255) {
        return 255;
    }
    if (value < 0) {
        return 0;
    }
    return value;
}

} // namespace

Pixel::Pixel() : red(255), green(255), blue(255) {}

void Pixel::set_pixel(std::int32_t red_value, std::int32_t green_value, std::int32_t blue_value) {
    red = clamp_channel(red_value);
    green = clamp_channel(green_value);
    blue = clamp_channel(blue_value);
}

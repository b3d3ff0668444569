#include "picture.h"

namespace {

// Fills the square of side `side` whose top-left corner is (left, top), column by column.
void fill_square(Image& image, std::int32_t left, std::int32_t top, std::int32_t side,
                 std::int32_t red, std::int32_t green, std::int32_t blue) {
    for (std::int32_t x = left; x < left + side; ++x) {
        for (std::int32_t y = top; y < top + side; ++y) {
            image[x][y].set_pixel(red, green, blue);
        }
    }
}

} // namespace

void paint_squares(Image& image) {
    constexpr std::int32_t side = 21;
    fill_square(image, 100, 60, side, 128, 128, 128);
    fill_square(image, 150, 110, side, 0, 128, 0);
}

/*
 * Paints a fresh white picture before each test and reads it back as three-channel arrays. One
 * test samples corners and their outside neighbours, which pins the squares' position; the other
 * scans every pixel, which finds gaps and stray paint.
 */
#include <array>
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "picture.h"

namespace {

using Channels = std::array<std::int32_t, 3>;

constexpr Channels white{255, 255, 255};
constexpr Channels grey{128, 128, 128};
constexpr Channels green{0, 128, 0};

class PaintedPicture : public ::testing::Test {
protected:
    // 2 MiB: too much for the test's own stack on some platforms.
    struct Picture {
        Image image;
    };
    // Pixel's constructor makes the new picture white, so unpainted pixels compare equal to white.
    std::unique_ptr<Picture> picture = std::make_unique<Picture>();

    void SetUp() override { paint_squares(picture->image); }

    Channels at(std::int32_t x, std::int32_t y) const {
        const Pixel& pixel = picture->image[x][y];
        return {pixel.get_red(), pixel.get_green(), pixel.get_blue()};
    }
};

TEST_F(PaintedPicture, SquaresHaveTheirCornersInPlace) {
    struct Case {
        std::int32_t x;
        std::int32_t y;
        Channels expected;
    };
    const Case cases[] = {
        // Grey square, 100..120 by 60..80: corners in, neighbours out.
        {100, 60, grey},
        {120, 80, grey},
        {100, 80, grey},
        {120, 60, grey},
        {99, 60, white},
        {121, 80, white},
        {100, 59, white},
        {100, 81, white},
        // Green square, 150..170 by 110..130.
        {150, 110, green},
        {170, 130, green},
        {150, 130, green},
        {170, 110, green},
        {149, 110, white},
        {171, 130, white},
        {150, 109, white},
        {150, 131, white},
        // Far corners of the picture.
        {0, 0, white},
        {WIDTH - 1, HEIGHT - 1, white},
    };
    for (const Case& c : cases) {
        // Adds the coordinates to a failure, since all cases share one expectation.
        SCOPED_TRACE(::testing::Message() << "image[" << c.x << "][" << c.y << "]");
        EXPECT_EQ(at(c.x, c.y), c.expected);
    }
}

TEST_F(PaintedPicture, PaintsTwo21By21SquaresAndNothingElse) {
    int grey_count = 0;
    int green_count = 0;
    int other_count = 0;
    for (std::int32_t x = 0; x < WIDTH; ++x) {
        for (std::int32_t y = 0; y < HEIGHT; ++y) {
            const Channels pixel = at(x, y);
            // Both ends are inclusive: a side of 21 from 100 ends at 100 + 21 - 1 = 120.
            const bool in_grey = x >= 100 && x <= 120 && y >= 60 && y <= 80;
            const bool in_green = x >= 150 && x <= 170 && y >= 110 && y <= 130;
            if (pixel == grey && in_grey) {
                ++grey_count;
            } else if (pixel == green && in_green) {
                ++green_count;
            } else if (pixel != white || in_grey || in_green) {
                // Reached by a wrong colour inside a square as well as by a non-white pixel
                // outside both.
                ADD_FAILURE() << "unexpected pixel at image[" << x << "][" << y << "]";
                // The eleventh bad pixel ends the test, so a badly wrong picture does not flood
                // the output.
                if (++other_count > 10) {
                    return;
                }
            }
        }
    }
    // Each square has 21 * 21 = 441 pixels.
    EXPECT_EQ(grey_count, 441);
    EXPECT_EQ(green_count, 441);
}

} // namespace

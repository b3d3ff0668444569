/*
 * Checks a Pixel through its setter and getters: the white it starts with, the clamping of each
 * channel to 0..255, and later stores replacing earlier ones.
 */
#include <array>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "pixel.h"

namespace {

using Channels = std::array<std::int32_t, 3>;

Channels channels(const Pixel& pixel) {
    return {pixel.get_red(), pixel.get_green(), pixel.get_blue()};
}

constexpr std::int32_t min32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t max32 = std::numeric_limits<std::int32_t>::max();

TEST(Pixel, StartsWhite) {
    // The parentheses keep the macro from splitting its argument at the commas inside the braces.
    EXPECT_EQ(channels(Pixel()), (Channels{255, 255, 255}));
}

TEST(Pixel, ClampsEachChannelToByteRange) {
    struct Case {
        Channels given;
        Channels stored;
    };
    const Case cases[] = {
        {{256, -1, 255}, {255, 0, 255}},  {{0, 255, 128}, {0, 255, 128}},
        {{min32, max32, 0}, {0, 255, 0}}, {{max32, min32, -256}, {255, 0, 0}},
        {{-1, 1000, 1}, {0, 255, 1}},
    };
    for (const Case& c : cases) {
        // All cases share one assertion, so a failure needs the input printed with it.
        SCOPED_TRACE(::testing::Message()
                     << c.given[0] << ", " << c.given[1] << ", " << c.given[2]);
        Pixel pixel;
        pixel.set_pixel(c.given[0], c.given[1], c.given[2]);
        EXPECT_EQ(channels(pixel), c.stored);
    }
}

TEST(Pixel, StoreReplacesAllThreeChannels) {
    Pixel pixel;
    pixel.set_pixel(10, 20, 30);
    pixel.set_pixel(0, 0, 0);
    EXPECT_EQ(channels(pixel), (Channels{0, 0, 0}));
    // The pixel is black here, so red's 255 must come from clamping 300, not from the initial
    // white.
    pixel.set_pixel(300, 200, 100);
    EXPECT_EQ(channels(pixel), (Channels{255, 200, 100}));
}

} // namespace

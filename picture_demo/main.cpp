#include <iostream>
#include <new>

#include "picture.h"
#include "platform.h"

namespace {

// The picture as one object, so that it can be constructed in the storage the platform gives.
struct Picture {
    Image image;
};

} // namespace

int main() {
    // The picture takes 2 MiB, more than a small stack holds, so it lives in static storage
    // prepared by the platform. It is constructed here, pixel by pixel in storage order (all
    // white), and lives until the program ends; its pixels own nothing, so nothing destroys it.
    Image& image = (::new (picture_storage()) Picture)->image;

    std::cout << sizeof(Pixel) << '\n' << sizeof(image) << '\n' << std::flush;

    paint_squares(image);
    wait_for_key();
    return 0;
}

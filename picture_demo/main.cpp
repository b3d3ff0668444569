#include <iostream>

#include "key_wait.h"
#include "picture.h"

int main() {
    // Static storage: the picture takes 2 MiB, more than a small stack can hold. It is
    // constructed (all white) when control first passes here and lives until the program ends.
    static Image image;

    std::cout << sizeof(Pixel) << '\n' << sizeof(image) << '\n' << std::flush;

    paint_squares(image);
    wait_for_key();
    return 0;
}

#include "platform.h"

#include <cstddef>

#include "picture.h"

// Plain static storage: the executable format aligns static data to at most a few pages. It has
// a name of its own, so that a host that runs the program can find the picture in its memory
// (the browser page draws it; the page's module exports the name).
extern "C" {
alignas(Image) std::byte picture_demo_storage[sizeof(Image)];
}

void* picture_storage() {
    return picture_demo_storage;
}

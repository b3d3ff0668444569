#include "platform.h"

#include <cstddef>

#include "picture.h"

namespace {

// Plain static storage: the executable format aligns static data to at most a few pages.
alignas(Image) std::byte storage[sizeof(Image)];

} // namespace

void* picture_storage() {
    return storage;
}

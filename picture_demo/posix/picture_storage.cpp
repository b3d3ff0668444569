#include "platform.h"

#include <sys/mman.h>

#include <cstddef>

#include "picture.h"

namespace {

// The size and alignment of a transparent huge page on x86: the picture (2,073,600 bytes) just
// fits in one.
constexpr std::size_t huge_page_size = std::size_t{2} << 20;
static_assert(sizeof(Image) <= huge_page_size);

// Static storage, all zero until touched: the system maps it on first use, page by page.
alignas(huge_page_size) std::byte storage[huge_page_size];

} // namespace

void* picture_storage() {
    // A request, not a demand: without transparent huge pages (switched off, an older kernel,
    // an emulator) the call fails or is ignored, and ordinary pages serve as before.
    static_cast<void>(madvise(storage, sizeof storage, MADV_HUGEPAGE));
    return storage;
}

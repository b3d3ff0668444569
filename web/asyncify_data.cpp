// Room for the page's asyncified programs (wasm-opt --asyncify) to save their call stack while
// they wait for the host, and its size. The page finds it through this export; programs run by a
// host with JavaScript Promise Integration never touch it.
#include <cstdint>

namespace {

alignas(16) std::uint8_t saved_stack[64 * 1024];

} // namespace

extern "C" __attribute__((export_name("asyncify_data"))) std::uint8_t* asyncify_data() {
    return saved_stack;
}

extern "C" __attribute__((export_name("asyncify_data_size"))) std::uint32_t asyncify_data_size() {
    return sizeof saved_stack;
}

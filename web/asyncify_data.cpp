// Room for the page's asyncified programs (wasm-opt --asyncify) to save their call stack in
// while they wait for the host, with its size first. The link exports its address as the global
// asyncify_room (an exported function would not do: a WASI command runs its static
// constructors and destructors around every call of an export). Programs run by a host with
// JavaScript Promise Integration never touch it.
#include <cstdint>

struct AsyncifyRoom {
    std::uint32_t size;
    alignas(16) std::uint8_t bytes[64 * 1024];
};

extern "C" {
__attribute__((used)) AsyncifyRoom asyncify_room{sizeof AsyncifyRoom::bytes, {}};
}

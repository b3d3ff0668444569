# The WebAssembly System Interface as a CMake platform: programs are single .wasm modules, linked
# statically (there are no shared libraries).
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set_property(GLOBAL PROPERTY TARGET_SUPPORTS_SHARED_LIBS FALSE)

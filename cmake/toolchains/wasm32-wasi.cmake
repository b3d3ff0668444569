# WebAssembly (wasm32-wasi), for the browser page and any WASI host: Debian's clang 14 with
# wasi-libc and LLVM's libc++ for wasm32 (clang-14, lld-14, wasi-libc, libc++-14-dev-wasm32,
# libc++abi-14-dev-wasm32, libclang-rt-14-dev-wasm32), which find their own sysroot. Tests run
# the programs under Node.js's WASI (run_wasi.mjs, beside this file).
set(CMAKE_SYSTEM_NAME WASI) # see Platform/WASI.cmake beside this file
set(CMAKE_SYSTEM_PROCESSOR wasm32)
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})

set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_AR llvm-ar-14)
set(CMAKE_RANLIB llvm-ranlib-14)
# wasi's libc++ is built without exceptions.
set(CMAKE_CXX_FLAGS_INIT -fno-exceptions)

set(CMAKE_CROSSCOMPILING_EMULATOR node ${CMAKE_CURRENT_LIST_DIR}/run_wasi.mjs)

# 32-bit ARM Linux with hardware floating point, ARMv7 (Debian: g++-arm-linux-gnueabihf); tests
# run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(LINUX_TRIPLET arm-linux-gnueabihf)
set(QEMU_ARCH arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

# 32-bit Linux with Debian's i686 cross compiler (g++-i686-linux-gnu); tests run under qemu-i386,
# whether or not this machine's kernel runs 32-bit code itself.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(LINUX_TRIPLET i686-linux-gnu)
set(QEMU_ARCH i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

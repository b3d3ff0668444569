# Shared part of the Linux cross toolchains: Debian's cross compilers (g++-TRIPLET), whose C
# library lives in /usr/TRIPLET. LINUX_TRIPLET names the target and QEMU_ARCH the qemu-user
# program that runs its programs here (Debian's qemu-user); qemu finds the target's loader and
# libraries, which the test programs use, in the same folder.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${LINUX_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${LINUX_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${LINUX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${QEMU_ARCH} -L /usr/${LINUX_TRIPLET})

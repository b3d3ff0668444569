# 32-bit Windows with mingw-w64 (Debian: g++-mingw-w64-i686-posix); programs run under 32-bit
# Wine, which tools/setup-32bit.sh installs.
set(MINGW_TRIPLET i686-w64-mingw32)
set(WINEARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)

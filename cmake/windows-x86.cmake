# 32-bit Windows with mingw-w64 (Debian: g++-mingw-w64-i686-posix). Nothing on this machine
# runs these programs, so the build is checked, not run.
set(MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)

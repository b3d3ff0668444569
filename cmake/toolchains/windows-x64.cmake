# 64-bit Windows with mingw-w64 (Debian: g++-mingw-w64-x86-64-posix); programs run under Wine.
set(MINGW_TRIPLET x86_64-w64-mingw32)
set(WINEARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)

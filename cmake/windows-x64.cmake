# 64-bit Windows with mingw-w64 (Debian: g++-mingw-w64-x86-64-posix); programs run under Wine.
set(MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)

# Wine keeps its Windows folder inside the build folder, says nothing of its own, and neither
# offers to install its .NET and HTML engines nor touches the desktop's menus.
set(CMAKE_CROSSCOMPILING_EMULATOR
  env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all
  "WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=d" wine)

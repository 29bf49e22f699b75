# Builds 64-bit Windows code with Debian's MinGW-w64 cross compiler (g++-mingw-w64-x86-64):
# the build-win64 tree of scripts/build-windows.sh, whose programs run under Wine.

set(QV_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(QV_WINE_LOADER wine64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)

set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "JUCE's CMake package")

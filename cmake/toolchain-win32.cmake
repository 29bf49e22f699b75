# Builds 32-bit Windows code with Debian's MinGW-w64 cross compiler (g++-mingw-w64-i686):
# the build-win32 tree of scripts/build-windows.sh, whose programs run under 32-bit Wine.

set(QV_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(QV_WINE_LOADER wine)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)

# JUCE's package turns down builds of another word size; the 32-bit copy lends it.
set(JUCE_DIR ${CMAKE_CURRENT_LIST_DIR}/juce-i386 CACHE PATH "JUCE's CMake package")

# JUCE 7.0.5 swaps MinGW's interface ids for its own on 32-bit MinGW, which neither compiles
# nor finds the ids of Windows' own interfaces; the header puts the 32-bit tree on the 64-bit
# tree's path (see the header).
set(QV_JUCE_FORCED_HEADER ${CMAKE_CURRENT_LIST_DIR}/juce-mingw32/QuorvaneJuceMingw32.h)

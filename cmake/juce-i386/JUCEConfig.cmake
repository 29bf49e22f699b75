# JUCE's CMake package for 32-bit builds on a 64-bit host (cmake/toolchain-i386.cmake).
#
# Debian's package is all sources and CMake code apart from the helper program juceaide,
# which runs on the build machine. Its version file turns down every build whose word size
# differs from the package's, so this folder lends the amd64 package to the 32-bit build.
include(/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5/JUCEConfig.cmake)

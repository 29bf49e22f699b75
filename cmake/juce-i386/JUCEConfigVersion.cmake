# The amd64 package's version check without its word-size check (see JUCEConfig.cmake).
include(/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5/JUCEConfigVersion.cmake)
set(PACKAGE_VERSION 7.0.5)
unset(PACKAGE_VERSION_UNSUITABLE)

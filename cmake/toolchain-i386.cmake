# Builds 32-bit x86 code on a 64-bit Debian host: the host's compilers with -m32 (from
# g++-multilib) against the i386 development packages installed beside the amd64 ones
# (scripts/install-deps.sh). Used by scripts/build.sh for the build-m32 tree.
#
# The 32-bit code runs on the build machine, so the tests run there too.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)

# Packages are found in the i386 folders only (CMake configs, libraries, pkg-config files).
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(PKG_CONFIG_EXECUTABLE i686-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for i386")
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# JUCE comes from the amd64 package (see juce-i386/JUCEConfig.cmake).
set(JUCE_DIR ${CMAKE_CURRENT_LIST_DIR}/juce-i386 CACHE PATH "JUCE's CMake package")

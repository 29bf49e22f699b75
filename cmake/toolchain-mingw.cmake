# The part shared by the two Windows cross toolchains (toolchain-win64.cmake and
# toolchain-win32.cmake): Debian's MinGW-w64 compilers in their POSIX-threads flavour, which
# std::thread and std::mutex need.
#
# The caller sets QV_MINGW_TRIPLET and CMAKE_SYSTEM_PROCESSOR first. QV_WINDOWS_DEPS names
# the folder where scripts/build-windows.sh installed the Windows builds of libpng and
# libjpeg (Debian packages no MinGW build of either).

set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${QV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QV_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${QV_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${QV_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "Ranlib")

# The GCC runtime (libgcc, libstdc++, winpthread) is linked in statically, so that every DLL
# and program imports Windows system DLLs only and runs on a machine without MinGW.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)

# Libraries, headers and packages come from the MinGW folders and the dependency folder only;
# programs (juceaide, code generators) are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${QV_MINGW_TRIPLET})
if(QV_WINDOWS_DEPS)
    list(APPEND CMAKE_FIND_ROOT_PATH ${QV_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Boost and fst's VST 2.4 declarations are headers alone, which serve every target. The host's
# are lent through folders that hold nothing else: /usr/include as a whole would put the
# host's C headers before MinGW's. QV_HOST_FST_HEADERS is added where the VST interface is
# included.
function(qv_lend_host_headers folder)
    foreach(path ${ARGN})
        if(NOT EXISTS ${folder}/${path} AND EXISTS /usr/include/${path})
            get_filename_component(parent ${folder}/${path} DIRECTORY)
            file(MAKE_DIRECTORY ${parent})
            file(CREATE_LINK /usr/include/${path} ${folder}/${path} SYMBOLIC)
        endif()
    endforeach()
endfunction()
qv_lend_host_headers(${CMAKE_BINARY_DIR}/host-boost boost)
qv_lend_host_headers(${CMAKE_BINARY_DIR}/host-fst pluginterfaces/fst)
set(Boost_INCLUDE_DIR ${CMAKE_BINARY_DIR}/host-boost CACHE PATH "Boost's headers")
set(Boost_NO_BOOST_CMAKE ON)
set(QV_HOST_FST_HEADERS ${CMAKE_BINARY_DIR}/host-fst)

# GoogleTest is built from Debian's sources (tests/CMakeLists.txt), and the test programs run
# under Wine (QV_WINE_LOADER, set by the caller: Debian keeps the 64-bit loader out of PATH).
set(QV_GTEST_SOURCES /usr/src/googletest)
find_program(QV_WINE NAMES ${QV_WINE_LOADER} PATHS /usr/lib/wine)
if(QV_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QV_WINE})
endif()

# Static zlib: CMake would otherwise prefer the import library of zlib1.dll.
set(ZLIB_LIBRARY /usr/${QV_MINGW_TRIPLET}/lib/libz.a CACHE FILEPATH "zlib")
set(ZLIB_INCLUDE_DIR /usr/${QV_MINGW_TRIPLET}/include CACHE PATH "zlib's headers")

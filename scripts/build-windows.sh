#!/usr/bin/env bash
# Cross-builds the Windows DLLs with Debian's MinGW-w64 compilers: the 64-bit pair
# (iQuorvane64.dll, Quorvane64.dll) in build-win64/ and the 32-bit pair (iQuorvane32.dll,
# Quorvane32.dll) in build-win32/, and copies them into dist/windows/.
#
# Debian has no MinGW build of libpng or libjpeg, which JUCE's image code links; both are
# built once per word size from Debian's own source packages (apt-get source, which needs the
# deb-src entry that scripts/install-deps.sh adds) into build-windeps/.
#
# QV_WINDOWS_BITS picks the trees ("64 32" by default). QV_WINDOWS_TESTS=1 also builds what
# scripts/test-windows.sh runs under Wine: in the 64-bit tree the platform suite, the core
# suites (foundation, dsp, network, engine, concurrency), the bank suite and the plug-in-file
# suites (formats, pluginfiles); the VST test host in every tree. The interface suites stay
# on Linux: they need JUCE's windows under a display and would double the tree's build.
# Exits 0 without building when the cross
# compilers are missing and QV_WINDOWS_REQUIRED is not 1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QV_JOBS:-$(nproc)}
bits=${QV_WINDOWS_BITS:-64 32}
deps_root=${QV_WINDOWS_DEPS_DIR:-$root/build-windeps}
dist_dir=${QV_WINDOWS_DIST:-$root/dist/windows}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

triplet_of() { [ "$1" = 64 ] && echo x86_64-w64-mingw32 || echo i686-w64-mingw32; }

for b in $bits; do
    if ! command -v "$(triplet_of "$b")-g++-posix" >/dev/null; then
        if [ "${QV_WINDOWS_REQUIRED:-0}" = 1 ]; then
            echo "The MinGW-w64 cross compiler for $b-bit Windows is missing" >&2
            exit 1
        fi
        echo "No MinGW-w64 cross compilers: the Windows DLLs are not built."
        exit 0
    fi
done

# Unpacks a Debian source package into $deps_root/src/<name> (once).
fetch_source() {
    local package=$1 name=$2
    [ -d "$deps_root/src/$name" ] && return
    mkdir -p "$deps_root/src/download"
    (cd "$deps_root/src/download" && apt-get source --download-only -q "$package" >/dev/null)
    local dsc
    dsc=$(ls "$deps_root/src/download/${package}"_*.dsc | head -n 1)
    dpkg-source --no-check -x "$dsc" "$deps_root/src/$name.partial" >/dev/null
    mv "$deps_root/src/$name.partial" "$deps_root/src/$name"
}

# Builds one static library from its CMake project into the word size's prefix (once).
build_dependency() {
    local b=$1 name=$2 marker=$3
    shift 3
    local prefix="$deps_root/win$b"
    [ -f "$prefix/lib/$marker" ] && return
    cmake -S "$deps_root/src/$name" -B "$deps_root/build-$name-win$b" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-win$b.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache "$@" >/dev/null
    cmake --build "$deps_root/build-$name-win$b" -j "$jobs" --target install >/dev/null
}

build_tree() {
    local b=$1
    local tree="$root/build-win$b"
    local suites=vsthost
    if [ "${QV_WINDOWS_TESTS:-0}" = 1 ] && [ "$b" = 64 ]; then
        suites="platform;vsthost;foundation;dsp;network;engine;concurrency;banks;formats;pluginfiles"
    fi
    fetch_source libpng1.6 libpng
    fetch_source libjpeg-turbo libjpeg
    build_dependency "$b" libpng libpng16.a -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON
    build_dependency "$b" libjpeg libjpeg.a -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
        -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
    # JUCE's JPEG code reads libjpeg's internal header too, which Debian installs as well; and
    # it includes jpeglib.h inside a namespace after windows.h, where it needs the "boolean"
    # type declared again (C++ takes the repeated typedef; C keeps the original guard). Both
    # are changed once: a newer header would rebuild JUCE's image code and relink every DLL.
    if ! cmp -s "$deps_root/src/libjpeg/jpegint.h" "$deps_root/win$b/include/jpegint.h"; then
        cp "$deps_root/src/libjpeg/jpegint.h" "$deps_root/win$b/include/"
    fi
    if grep -q '^#ifndef __RPCNDR_H__ ' "$deps_root/win$b/include/jconfig.h"; then
        sed -i 's|^#ifndef __RPCNDR_H__ .*|#if !defined(__RPCNDR_H__) \|\| defined(__cplusplus)|' \
            "$deps_root/win$b/include/jconfig.h"
    fi
    cmake -S "$root" -B "$tree" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-win$b.cmake" \
        -DQV_WINDOWS_DEPS="$deps_root/win$b" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_WERROR=ON -DQV_BUILD_BENCH=OFF \
        -DQV_TEST_SUITES="$suites"
    local targets=(quorvane_plugins)
    if [ "${QV_WINDOWS_TESTS:-0}" = 1 ]; then
        targets=(all)
    fi
    cmake --build "$tree" -j "$jobs" --target "${targets[@]}"
    # The shipped copies leave the debug information (most of each file) in the build tree.
    mkdir -p "$dist_dir"
    while IFS= read -r plugin; do
        [ -n "$plugin" ] || continue
        local name
        name=$(basename -- "$plugin")
        "$(triplet_of "$b")-strip" --strip-debug -o "$dist_dir/.$name.tmp" "$plugin"
        mv -f -- "$dist_dir/.$name.tmp" "$dist_dir/$name"
        echo "Built $dist_dir/$name"
    done <"$tree/vst_plugins.txt"
}

for b in $bits; do
    build_tree "$b"
done

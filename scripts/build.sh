#!/usr/bin/env bash
# Configures and builds the release tree in build/: the core library, the tests, the
# benchmarks and the 64-bit VST plug-ins; then the 32-bit tree in build-m32/: the 32-bit
# plug-ins and the test host that loads them; then installs all four plug-ins into ~/.vst.
#
# QV_VST_DIR names another folder for the plug-ins; QV_VST_DIR= (empty) installs nothing.
# QV_BUILD_M32=0 skips the 32-bit tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${QV_BUILD_DIR:-$root/build}
m32_dir=${QV_BUILD_M32_DIR:-$root/build-m32}
jobs=${QV_JOBS:-$(nproc)}
vst_dir=${QV_VST_DIR-$HOME/.vst}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_WERROR=ON
cmake --build "$build_dir" -j "$jobs"
plugin_lists=("$build_dir/vst_plugins.txt")

if [ "${QV_BUILD_M32:-1}" != 0 ]; then
    # Only what the 32-bit plug-ins and their host test need: the suites themselves run in
    # the 64-bit trees.
    cmake -S "$root" -B "$m32_dir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i386.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_WERROR=ON -DQV_BUILD_BENCH=OFF \
        -DQV_TEST_SUITES=vsthost
    cmake --build "$m32_dir" -j "$jobs"
    plugin_lists+=("$m32_dir/vst_plugins.txt")
fi

# The Windows DLLs, when the MinGW-w64 cross compilers are installed.
"$root/scripts/build-windows.sh"

if [ -n "$vst_dir" ]; then
    for plugin_list in "${plugin_lists[@]}"; do
        [ -s "$plugin_list" ] || continue
        mkdir -p -- "$vst_dir"
        while IFS= read -r plugin; do
            [ -n "$plugin" ] || continue
            # Copy beside, then rename: a host scanning the folder never sees half a file.
            name=$(basename -- "$plugin")
            cp -- "$plugin" "$vst_dir/.$name.tmp"
            mv -f -- "$vst_dir/.$name.tmp" "$vst_dir/$name"
            echo "Installed $vst_dir/$name"
        done <"$plugin_list"
    done
fi

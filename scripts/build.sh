#!/usr/bin/env bash
# Configures and builds the release tree in build/: the core library, the tests, the
# benchmarks and the VST plug-ins, then installs the plug-ins into ~/.vst.
#
# QV_VST_DIR names another folder for the plug-ins; QV_VST_DIR= (empty) installs nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${QV_BUILD_DIR:-$root/build}
jobs=${QV_JOBS:-$(nproc)}
vst_dir=${QV_VST_DIR-$HOME/.vst}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_WERROR=ON
cmake --build "$build_dir" -j "$jobs"

plugin_list="$build_dir/vst_plugins.txt"
if [ -n "$vst_dir" ] && [ -s "$plugin_list" ]; then
    mkdir -p -- "$vst_dir"
    while IFS= read -r plugin; do
        [ -n "$plugin" ] || continue
        # Copy beside, then rename: a host scanning the folder never sees half a file.
        name=$(basename -- "$plugin")
        cp -- "$plugin" "$vst_dir/.$name.tmp"
        mv -f -- "$vst_dir/.$name.tmp" "$vst_dir/$name"
        echo "Installed $vst_dir/$name"
    done <"$plugin_list"
fi

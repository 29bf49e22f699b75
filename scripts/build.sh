#!/usr/bin/env bash
# Configures and builds the release tree in build/: the core library, the tests and
# the benchmarks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${QV_BUILD_DIR:-$root/build}
jobs=${QV_JOBS:-$(nproc)}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_WERROR=ON
cmake --build "$build_dir" -j "$jobs"

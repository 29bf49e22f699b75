#!/usr/bin/env bash
# Configures and builds the release tree in build/: the core library, the tests and
# the benchmarks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${QV_BUILD_DIR:-$root/build}
jobs=${QV_JOBS:-$(nproc)}

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_WERROR=ON
cmake --build "$build_dir" -j "$jobs"

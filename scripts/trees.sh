# Shared by scripts/build.sh and scripts/test.sh (sourced, not run): the build trees and how
# each is configured, so that installing and testing configure them alike and never make each
# other rebuild.
#
# Expects `root` (the repository) to be set. QV_BUILD_DIR and QV_BUILD_M32_DIR name other
# build folders; QV_JOBS the parallel jobs (default: all cores).

build_dir=${QV_BUILD_DIR:-$root/build}
m32_dir=${QV_BUILD_M32_DIR:-$root/build-m32}
jobs=${QV_JOBS:-$(nproc)}
# Let ccache reuse objects across checkouts in different folders (CI clones afresh each run).
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

step() { printf '\n==== %s ====\n' "$*"; }

# The 64-bit release tree: everything (tests and benchmarks too) is configured; what is built
# is the caller's choice of targets.
configure_release() {
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_WERROR=ON
}

# The 32-bit tree: the 32-bit plug-ins and the test host that loads them (the suites run in the
# 64-bit trees), with -m32 against Debian's i386 packages. On a kernel that runs no i386
# programs, the ones the build and the tests start (the factory-bank generator, the test host
# and the fixture program it starts) run under qemu-user's emulator when it is installed.
configure_m32() {
    check_i386
    local emulator=""
    if [ "$can_run_i386" = no ] && [ -n "$i386_emulator" ]; then
        emulator=$i386_emulator
    fi
    cmake -S "$root" -B "$m32_dir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i386.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_WERROR=ON -DQV_BUILD_BENCH=OFF \
        -DQV_TEST_SUITES=vsthost -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator"
}

# Whether this machine can build and run 32-bit programs: a tiny i386 program is compiled and
# run once, directly and through qemu-user. Sets can_build_i386 and can_run_i386 (yes/no), and
# i386_emulator to the emulator that ran it (empty when none did).
check_i386() {
    local probe
    probe=$(mktemp -d)
    printf 'int main(void) { return 0; }\n' >"$probe/probe.c"
    can_build_i386=no
    can_run_i386=no
    i386_emulator=""
    if cc -m32 -o "$probe/probe" "$probe/probe.c" >/dev/null 2>&1; then
        can_build_i386=yes
        # Run directly, never through a shell: a kernel without 32-bit support gives an exec
        # error here instead of a shell trying to read the file as a script.
        if "$probe/probe" >/dev/null 2>&1; then
            can_run_i386=yes
        fi
        local qemu
        qemu=$(command -v qemu-i386 || true)
        if [ -n "$qemu" ] && "$qemu" "$probe/probe" >/dev/null 2>&1; then
            i386_emulator=$qemu
        fi
    fi
    rm -rf "$probe"
}

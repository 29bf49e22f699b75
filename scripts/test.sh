#!/usr/bin/env bash
# Runs every test that this machine can run: the GoogleTest suites in the release build (the
# interface suites under a virtual display, then once more in a second font, our VST host
# against the built plug-ins and their factory bank), the 32-bit plug-ins in our 32-bit VST host (under qemu-user where the kernel
# runs no i386 programs), the Windows DLLs and suites under Wine, the core and bank suites
# under AddressSanitizer + UndefinedBehaviorSanitizer, the window under random state restores
# and our VST host against the 64-bit plug-ins in a tree of their own with the same
# sanitizers, each fuzz target for a few seconds, and the concurrency suite under
# ThreadSanitizer. Exits non-zero when any stage that ran failed.
#
# First it installs the packages only the tests need (scripts/install-deps.sh --tests; set
# QV_INSTALL_DEPS=0 to leave the packages alone). It installs no plug-in: ~/.vst is left
# alone (scripts/build.sh installs).
#
# QV_FUZZ_SECONDS sets the time per fuzz target (default 8). QV_BUILD_M32=0 skips the 32-bit
# stage; on a machine that cannot run 32-bit programs, even under qemu-user, it is skipped
# with a note.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/trees.sh"
fuzz_seconds=${QV_FUZZ_SECONDS:-8}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

if [ "${QV_INSTALL_DEPS:-1}" != 0 ]; then
    step "Packages the tests need (Wine, MinGW-w64, the i386 libraries, clang, Xvfb, qemu-user, openbox, xdotool, Liberation fonts)"
    bash "$root/scripts/install-deps.sh" --tests
fi

step "Release build and tests"
configure_release
cmake --build "$build_dir" -j "$jobs"
# The interface suites open windows: give the whole run a virtual display.
xvfb-run -a -s "-screen 0 1600x1200x24" \
    ctest --test-dir "$build_dir" -j "$jobs" --output-on-failure

# JUCE draws with the first of Verdana, Bitstream Vera Sans, Luxi Sans, Liberation Sans and
# DejaVu Sans that the machine has, and their widths differ: the window suites run once more
# with JUCE limited to the folder of another of them (Liberation Sans, or DejaVu Sans where
# JUCE's own choice is Liberation Sans).
font_folder() {
    { fc-list -f '%{file}\n' ":family=$1" 2>/dev/null || true; } | sort | sed -n '1s|/[^/]*$||p'
}
juce_font=""
for family in "Verdana" "Bitstream Vera Sans" "Luxi Sans" "Liberation Sans" "DejaVu Sans"; do
    if [ -n "$(font_folder "$family")" ]; then
        juce_font=$family
        break
    fi
done
other_font="Liberation Sans"
if [ "$juce_font" = "$other_font" ]; then
    other_font="DejaVu Sans"
fi
other_font_folder=$(font_folder "$other_font")
drawn_in=${juce_font:-"the fallback font of JUCE"}
step "The window suites again, in $other_font (the run above drew in $drawn_in)"
if [ -z "$other_font_folder" ]; then
    echo "Skipped: $other_font is not installed (run scripts/install-deps.sh --tests)."
else
    JUCE_FONT_PATH=$other_font_folder xvfb-run -a -s "-screen 0 1600x1200x24" \
        ctest --test-dir "$build_dir" -j "$jobs" --output-on-failure \
        -R '^(widgets|librarian|plugin|pluginstress|vsthost_desktop)$'
fi

if [ "${QV_BUILD_M32:-1}" != 0 ]; then
    step "32-bit plug-ins in the 32-bit test host"
    check_i386
    if [ "$can_build_i386" = no ]; then
        echo "Skipped: this machine cannot build 32-bit programs (run scripts/install-deps.sh --tests)."
    elif [ "$can_run_i386" = no ] && [ -z "$i386_emulator" ]; then
        echo "Skipped: this machine cannot run 32-bit programs (its kernel has no i386 support and qemu-user is not installed)."
    else
        if [ "$can_run_i386" = no ]; then
            echo "This kernel runs no i386 programs: they run under $i386_emulator."
        fi
        configure_m32
        cmake --build "$m32_dir" -j "$jobs" --target test_vsthost
        xvfb-run -a -s "-screen 0 1600x1200x24" \
            ctest --test-dir "$m32_dir" -j "$jobs" --output-on-failure
        # The host's cases may be shared among several processes: their sum, in one line.
        grep -h '^\[  PASSED  \]' "$m32_dir/Testing/Temporary/LastTest.log" |
            awk '{ passed += $4 } END { print "The 32-bit test host passed " passed " cases." }'
    fi
fi

step "Windows DLLs and suites under Wine"
"$root/scripts/test-windows.sh"

step "AddressSanitizer + UndefinedBehaviorSanitizer build, tests and fuzz targets"
cmake -S "$root" -B "$root/build-asan" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DQV_SANITIZE=address+undefined -DQV_BUILD_FUZZ=ON -DQV_BUILD_BENCH=OFF -DQV_BUILD_UI=OFF
cmake --build "$root/build-asan" -j "$jobs"
ctest --test-dir "$root/build-asan" -j "$jobs" --output-on-failure

step "AddressSanitizer + UndefinedBehaviorSanitizer: the window under random state restores, our VST host against the plug-ins"
# Only the window code, the plug-ins and the suites that need them here: the randomised restore
# suite, where restored values meet painting, and our VST host loading the 64-bit plug-ins as a
# host does (the other window suites run in the release tree).
cmake -S "$root" -B "$root/build-asan-ui" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DQV_SANITIZE=address+undefined -DQV_BUILD_FUZZ=OFF -DQV_BUILD_BENCH=OFF \
    -DQV_TEST_SUITES="pluginstress;vsthost"
cmake --build "$root/build-asan-ui" -j "$jobs" --target test_pluginstress test_vsthost
xvfb-run -a -s "-screen 0 1600x1200x24" \
    ctest --test-dir "$root/build-asan-ui" -j "$jobs" --output-on-failure

step "Fuzz targets, ${fuzz_seconds}s each"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shopt -s nullglob
for source in "$root"/tests/fuzz/*.cpp; do
    name=$(basename "$source" .cpp)
    fuzzer="$root/build-asan/tests/fuzz_$name"
    corpus="$work/$name"
    mkdir -p "$corpus"
    seeds=()
    if [ -d "$root/tests/fuzz/corpus/$name" ]; then
        seeds=("$root/tests/fuzz/corpus/$name")
    fi
    echo "-- $name"
    (cd "$work" && "$fuzzer" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=0 "$corpus" "${seeds[@]}" 2>"$work/$name.log") || {
        tail -n 60 "$work/$name.log"
        echo "fuzz target $name failed"
        exit 1
    }
done

step "ThreadSanitizer build and concurrency tests"
cmake -S "$root" -B "$root/build-tsan" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=thread -DQV_BUILD_BENCH=OFF \
    -DQV_BUILD_JUCE=OFF -DQV_TEST_SUITES=concurrency
cmake --build "$root/build-tsan" -j "$jobs"
if ctest --test-dir "$root/build-tsan" -N | grep -q "Total Tests: 0"; then
    echo "no concurrency suite yet"
else
    ctest --test-dir "$root/build-tsan" -j "$jobs" --output-on-failure
fi

step "All tests passed"

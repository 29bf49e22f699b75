#!/usr/bin/env bash
# Builds the Windows trees with their tests (scripts/build-windows.sh) and runs them under
# Wine: the import tables and entry points of the four DLLs, the platform, core, bank and
# plug-in-file suites (64-bit), and
# our VST host against each DLL of its word size (64-bit and 32-bit). The host's Windows cases
# (the editor's pixels as the screen shows them, also where DXGI gives no factory; a Win32
# host closed with each box up; the librarian left alone and clicked, each in a process of its
# own) point the user's application-data folder at roots of their own, which every process of
# the prefix would see: ctest runs them alone (vsthost_alone; vsthost_xproperties and
# vsthost_xclicks, which watch and click the librarian from the X server with python3; and
# vsthost_xrest and vsthost_xplaying, which measure the host and the prefix's wineserver from
# /proc). Exits 0 without testing when the cross compilers or Wine are missing, unless
# QV_WINDOWS_REQUIRED=1.
#
# Wine runs headless and quiet: a scratch prefix made once per run, no Mono or Gecko
# installer, no debug output, and a virtual X display for the editor test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QV_JOBS:-$(nproc)}
bits=${QV_WINDOWS_BITS:-64 32}

# Debian keeps the 64-bit loader and the server out of PATH.
export PATH=$PATH:/usr/lib/wine
if ! command -v wine64 >/dev/null || ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    if [ "${QV_WINDOWS_REQUIRED:-0}" = 1 ]; then
        echo "Wine or the MinGW-w64 cross compilers are missing" >&2
        exit 1
    fi
    echo "No Wine or no MinGW-w64 cross compilers: the Windows tests are skipped."
    exit 0
fi
# 32-bit Windows programs need Wine's 32-bit half (wine32, the i386 architecture) and a
# kernel that runs 32-bit programs. The 32-bit DLLs are still built and their import
# tables checked without it.
run_bits=$bits
if ! wine --version >/dev/null 2>&1; then
    echo "This machine runs no 32-bit Wine: the 32-bit tree is built but not run."
    run_bits=64
fi

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
fi

QV_WINDOWS_TESTS=1 QV_WINDOWS_BITS="$bits" "$root/scripts/build-windows.sh"

scratch=$(mktemp -d)
export WINEPREFIX=$scratch/prefix
export WINEDEBUG=-all
# No prompt to install Mono or Gecko: nothing here needs .NET or the HTML engine.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    rm -rf "$scratch"
}
trap cleanup EXIT
start=$SECONDS
wine64 wineboot -i >/dev/null 2>&1
# The prefix is finished only when its server has written it out and gone: a suite started
# while it is still settling can die before it prints anything.
wineserver -w >/dev/null 2>&1 || true
# No window manager runs on the virtual display: Wine is told so and looks after its windows
# itself. Otherwise it waits up to 2 s for a manager that never comes to confirm each window
# it hides, and closing an editor with the librarian up (five windows) takes 10 s.
wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
# No crash debugger: Wine prints where a program crashed and the program ends. The debugger
# would put up its box on the virtual display and keep the program stopped until the run's
# time limit. 32-bit programs read the 32-bit view of the registry: both views are set.
for view in 64 32; do
    wine64 reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d "" \
        /f /reg:$view >/dev/null 2>&1
done
wineserver -w >/dev/null 2>&1 || true
echo "Wine prefix made in $((SECONDS - start))s"

for b in $bits; do
    if [[ " $run_bits " == *" $b "* ]]; then
        ctest --test-dir "$root/build-win$b" -j "$jobs" --output-on-failure
    else
        ctest --test-dir "$root/build-win$b" -j "$jobs" --output-on-failure -R '^imports_'
    fi
done

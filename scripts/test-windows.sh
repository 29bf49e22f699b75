#!/usr/bin/env bash
# Builds the Windows trees with their tests (scripts/build-windows.sh) and runs them under
# Wine: the import tables of the four DLLs, the core, bank and plug-in-file suites (64-bit),
# and our VST host against each DLL of its word size (64-bit and 32-bit). Exits 0 without
# testing when the cross compilers or Wine are missing, unless QV_WINDOWS_REQUIRED=1.
#
# Wine runs headless and quiet: a scratch prefix made once per run, no Mono or Gecko
# installer, no debug output, and a virtual X display for the editor test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QV_JOBS:-$(nproc)}
bits=${QV_WINDOWS_BITS:-64 32}

if ! command -v wine >/dev/null || ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    if [ "${QV_WINDOWS_REQUIRED:-0}" = 1 ]; then
        echo "Wine or the MinGW-w64 cross compilers are missing" >&2
        exit 1
    fi
    echo "No Wine or no MinGW-w64 cross compilers: the Windows tests are skipped."
    exit 0
fi
# 32-bit Windows programs need Wine's 32-bit half (wine32, the i386 architecture).
if ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"; then
    echo "No 32-bit Wine: only the 64-bit tree is tested."
    bits=64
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
wineboot -i >/dev/null 2>&1
echo "Wine prefix made in $((SECONDS - start))s"

for b in $bits; do
    ctest --test-dir "$root/build-win$b" -j "$jobs" --output-on-failure
done

#!/usr/bin/env bash
# Installs the packages that building (and, with --tests, testing) needs on Debian 12. Safe to
# run again: packages already present are left alone and the package lists are refreshed only
# when something is missing.
#
#   scripts/install-deps.sh            what the 64-bit plug-ins need (the install command), and
#                                      xdg-utils, which opens the user guide
#   QV_BUILD_M32=1 ...                 also the 32-bit plug-ins' build (scripts/build.sh reads it too)
#   QV_BUILD_WINDOWS=1 ...             also the Windows DLLs' build
#   scripts/install-deps.sh --tests    everything scripts/test.sh builds and runs (it calls this)
#
# The 32-bit plug-ins are built with the host's compilers and -m32 (g++-multilib) against
# i386 development packages, which Debian installs beside the amd64 ones (multiarch). Where
# the kernel runs no i386 programs, the tests run them under qemu-user.
#
# The Windows DLLs are cross-built with MinGW-w64 and tested under Wine (wine32 runs the
# 32-bit ones); their libpng and libjpeg are built from Debian's source packages, fetched
# with apt-get source through the deb-src entry added below.
set -euo pipefail

m32=${QV_BUILD_M32:-0}
windows=${QV_BUILD_WINDOWS:-0}
tests=0
for argument in "$@"; do
    case $argument in
        --tests) tests=1 m32=1 windows=1 ;;
        *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
    esac
done

packages=(
    build-essential cmake ninja-build ccache pkg-config git patch
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    libboost-dev
    juce-modules-source fst-dev libpng-dev libjpeg-dev zlib1g-dev libfreetype-dev
    libfontconfig1-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    fonts-dejavu-core xdg-utils
    # The release tree's window tests drive real clicks and keys through XTest, and our VST
    # host counts what a plug-in holds in the X server through the X-Resource extension; the
    # tree is configured alike for installing and testing, so their headers are needed here too.
    libxtst-dev libxres-dev
)
if [ "$m32" != 0 ]; then
    packages+=(
        g++-multilib libgtest-dev:i386 libgmock-dev:i386
        libpng-dev:i386 libjpeg-dev:i386 zlib1g-dev:i386 libfreetype-dev:i386
        libfontconfig1-dev:i386 libx11-dev:i386 libxext-dev:i386 libxrandr-dev:i386
        libxinerama-dev:i386 libxcursor-dev:i386
        # The 32-bit test host, as the 64-bit one.
        libxtst-dev:i386 libxres-dev:i386
    )
fi
if [ "$windows" != 0 ]; then
    packages+=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev dpkg-dev)
fi
if [ "$tests" != 0 ]; then
    # The sanitizer and fuzzing trees (clang), the virtual display and the window manager of
    # the window tests, a second font family for them (with fontconfig's fc-list, which finds
    # its folder), Wine for the DLLs, the emulator for the 32-bit stage, and Python with the X
    # libraries it loads to watch and work the Windows windows from the X server.
    packages+=(
        clang llvm libclang-rt-14-dev
        xvfb xauth openbox xdotool python3 libx11-6 libxtst6
        fonts-liberation fontconfig
        wine wine64 wine32:i386
        qemu-user
    )
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

refresh=0
if [ "$m32" != 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Adding the i386 architecture"
    "${sudo_cmd[@]}" dpkg --add-architecture i386
    refresh=1
fi

# The deb-src entry for libpng's and libjpeg's sources (scripts/build-windows.sh), built from
# the archive this machine already installs from: the deb entries of its own apt sources for
# its release (deb822 files in sources.list.d, or one-line entries in sources.list) that
# offer "main". Prints the entry in deb822 form, nothing when no such entry is found.
source_entry() {
    local codename
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$codename" ] || return 0
    {
        local file
        for file in /etc/apt/sources.list.d/*.sources; do
            [ -f "$file" ] && [ "$file" != "$source_list" ] && cat -- "$file" && printf '\n\n'
        done
        # One-line entries in the same shape: deb [options] URI SUITE COMPONENT...
        if [ -f /etc/apt/sources.list ]; then
            sed -n 's/^[[:space:]]*deb[[:space:]]\+\(\[\([^]]*\)\][[:space:]]\+\)\?\([^[:space:]]\+\)[[:space:]]\+\([^[:space:]]\+\)[[:space:]]\+\(.*\)$/Types: deb\nURIs: \3\nSuites: \4\nComponents: \5\nOptions: \2\n/p' \
                /etc/apt/sources.list
        fi
    } | awk -v codename="$codename" '
        function flush() {
            if (types ~ /(^| )deb( |$)/ && enabled != "no" && (" " suites " ") ~ (" " codename " ") \
                && (" " components " ") ~ / main / && !done) {
                print "Types: deb-src"
                print "URIs: " uris
                print "Suites: " codename
                print "Components: main"
                if (signed != "") print "Signed-By: " signed
                done = 1
            }
            types = uris = suites = components = signed = enabled = ""
        }
        /^[[:space:]]*#/ { next }
        /^[[:space:]]*$/ { flush(); next }
        /^[[:space:]]/ { next }
        {
            field = tolower($1); sub(/:$/, "", field)
            value = $0; sub(/^[^:]*:[[:space:]]*/, "", value)
            if (field == "types") types = value
            else if (field == "uris") uris = value
            else if (field == "suites") suites = value
            else if (field == "components") components = value
            else if (field == "signed-by") signed = value
            else if (field == "enabled") enabled = tolower(value)
            else if (field == "options" && match(value, /signed-by=[^ ]+/))
                signed = substr(value, RSTART + 10, RLENGTH - 10)
        }
        END { flush() }'
}

if [ "$windows" != 0 ]; then
    source_list=/etc/apt/sources.list.d/quorvane-src.sources
    entry=$(source_entry)
    if [ -z "$entry" ]; then
        echo "No Debian archive with \"main\" among this machine's apt sources: the Windows" \
            "builds cannot fetch libpng's and libjpeg's sources." >&2
        exit 1
    fi
    if [ "$entry" != "$(cat -- "$source_list" 2>/dev/null)" ]; then
        echo "Adding the source packages of this machine's Debian archive (libpng and libjpeg for the Windows DLLs)"
        printf '%s\n' "$entry" | "${sudo_cmd[@]}" tee "$source_list" >/dev/null
        refresh=1
    fi
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ] || [ "$refresh" = 1 ]; then
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
else
    echo "All the packages needed are installed."
fi

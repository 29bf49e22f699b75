#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12. Safe to run again:
# packages already present are left alone and the package lists are refreshed only
# when something is missing.
#
# The 32-bit plug-ins are built with the host's compilers and -m32 (g++-multilib) against
# i386 development packages, which Debian installs beside the amd64 ones (multiarch).
#
# The Windows DLLs are cross-built with MinGW-w64 and tested under Wine (wine32 runs the
# 32-bit ones); their libpng and libjpeg are built from Debian's source packages, fetched
# with apt-get source through the deb-src entry added below.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config git
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    libboost-dev
    clang llvm libclang-rt-14-dev
    juce-modules-source fst-dev libpng-dev libjpeg-dev zlib1g-dev libfreetype-dev
    libfontconfig1-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    fonts-dejavu-core xvfb xauth
    g++-multilib libgtest-dev:i386 libgmock-dev:i386
    libpng-dev:i386 libjpeg-dev:i386 zlib1g-dev:i386 libfreetype-dev:i386
    libfontconfig1-dev:i386 libx11-dev:i386 libxext-dev:i386 libxrandr-dev:i386
    libxinerama-dev:i386 libxcursor-dev:i386
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev dpkg-dev
    wine wine64 wine32:i386
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Adding the i386 architecture"
    "${sudo_cmd[@]}" dpkg --add-architecture i386
fi

# Sources of libpng and libjpeg for the Windows builds (scripts/build-windows.sh).
source_list=/etc/apt/sources.list.d/quorvane-src.sources
refresh=0
if [ ! -f "$source_list" ]; then
    echo "Adding Debian's source packages for the Windows dependencies"
    "${sudo_cmd[@]}" tee "$source_list" >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    refresh=1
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
    echo "All build dependencies are installed."
fi

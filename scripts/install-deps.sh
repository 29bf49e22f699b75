#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12. Safe to run again:
# packages already present are left alone and the package lists are refreshed only
# when something is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config git
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    libboost-dev
    clang llvm libclang-rt-14-dev
    juce-modules-source fst-dev libpng-dev libjpeg-dev zlib1g-dev libfreetype-dev
    libfontconfig1-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    fonts-dejavu-core xvfb xauth
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
else
    echo "All build dependencies are installed."
fi

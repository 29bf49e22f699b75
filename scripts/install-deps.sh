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
    # the window tests, Wine for the DLLs, the emulator for the 32-bit stage, and Python with
    # the X libraries it loads to watch and work the Windows windows from the X server.
    packages+=(
        clang llvm libclang-rt-14-dev
        xvfb xauth openbox xdotool python3 libx11-6 libxtst6
        wine wine64 wine32:i386
        qemu-user
    )
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

# Another package manager may hold apt's and dpkg's locks for minutes (a desktop's automatic
# updates often do, just after boot). Every call below first waits until none of them is held,
# saying which lock and which process it waits for, and gives up with a message once it has
# waited QV_LOCK_WAIT seconds (default 300) in all.
lock_wait=${QV_LOCK_WAIT:-300}
if ! [[ $lock_wait =~ ^[0-9]+$ ]]; then
    echo "QV_LOCK_WAIT must be a number of seconds, not \"$lock_wait\"" >&2
    exit 2
fi
lock_waited=0
package_locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock
    /var/cache/apt/archives/lock)

# Prints the first held lock as "PATH, held by process PID (COMMAND)", nothing when none is
# held. /proc/locks names the holder and the locked file by device and inode, and anyone may
# read it, so this needs no root.
held_package_lock() {
    [ -r /proc/locks ] || return 0
    local path dev major minor id pid command
    for path in "${package_locks[@]}"; do
        [ -e "$path" ] || continue
        dev=$((0x$(stat -L -c '%D' -- "$path")))
        major=$(((dev >> 8) & 0xfff | (dev >> 32) & 0xfffff000))
        minor=$((dev & 0xff | (dev >> 12) & 0xffffff00))
        # "1: POSIX  ADVISORY  WRITE 1234 fe:00:131090 0 EOF"; a waiter's line has "->" second.
        id=$(printf '%02x:%02x:%s' "$major" "$minor" "$(stat -L -c '%i' -- "$path")")
        pid=$(awk -v id="$id" '$2 != "->" && $6 == id { print $5; exit }' /proc/locks)
        [ -n "$pid" ] || continue
        command=$(tr '\0' ' ' 2>/dev/null < "/proc/$pid/cmdline" | cut -c 1-100 || true)
        if [ "$pid" -gt 0 ] 2>/dev/null; then
            echo "$path, held by process $pid (${command% })"
        else
            echo "$path, held by another process"
        fi
        return 0
    done
}

# Waits until no package lock is held; ends the script once the waits reach lock_wait.
wait_for_package_locks() {
    local held told="" start=$SECONDS
    while held=$(held_package_lock) && [ -n "$held" ]; do
        if [ $((lock_waited + SECONDS - start)) -ge "$lock_wait" ]; then
            echo "Gave up waiting for another package manager after $lock_wait s: $held." \
                "Run this command again once it has finished (QV_LOCK_WAIT sets the wait in" \
                "seconds)." >&2
            exit 1
        fi
        if [ "$held" != "$told" ]; then
            echo "Waiting for another package manager to finish (up to" \
                "$((lock_wait - lock_waited - SECONDS + start)) s more): $held"
            told=$held
        fi
        sleep 1
    done
    lock_waited=$((lock_waited + SECONDS - start))
    if [ -n "$told" ]; then
        echo "The package manager's locks are free; going on."
    fi
}

# Runs a package command as root once the locks are free. apt-get also waits by itself for
# the rest of the time should another program take dpkg's lock in between; a run that failed
# while another program holds a lock lost that race, and runs again once the lock is free.
package_command() {
    local status start
    while :; do
        wait_for_package_locks
        local options=() left=$((lock_wait > lock_waited ? lock_wait - lock_waited : 0))
        if [ "$1" = apt-get ]; then
            options=(-o "DPkg::Lock::Timeout=$left")
        fi
        status=0 start=$SECONDS
        "${sudo_cmd[@]}" "$1" "${options[@]}" "${@:2}" || status=$?
        if [ $status = 0 ] || [ -z "$(held_package_lock)" ]; then
            return $status
        fi
        lock_waited=$((lock_waited + SECONDS - start))
    done
}

refresh=0
if [ "$m32" != 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Adding the i386 architecture"
    package_command dpkg --add-architecture i386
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
    package_command apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    package_command apt-get install -y -q --no-install-recommends "${missing[@]}"
else
    echo "All the packages needed are installed."
fi

#!/usr/bin/env bash
# Builds and installs what a Linux host loads: the 64-bit plug-ins (iQuorvane64.so,
# Quorvane64.so), the factory bank and the user guide. Tests, benchmarks and fuzz targets are
# not built here (scripts/test.sh builds and runs them).
#
# The plug-ins are installed stripped into ~/.vst, the bank and the guide into ~/.vst/Quorvane/;
# the unstripped plug-ins, with their debug information, stay in the build trees.
#
# QV_VST_DIR names another folder; QV_VST_DIR= (empty) installs nothing.
# QV_BUILD_M32=1 also builds and installs the 32-bit plug-ins (iQuorvane32.so, Quorvane32.so);
# QV_BUILD_WINDOWS=1 also cross-builds the Windows DLLs into dist/windows/ (each needs its
# packages: the same variable given to scripts/install-deps.sh installs them). See
# scripts/trees.sh for the build folders.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/trees.sh"
vst_dir=${QV_VST_DIR-$HOME/.vst}

# The built plug-in files of a tree, one a line.
plugin_files() { [ -s "$1/vst_plugins.txt" ] && grep -v '^$' "$1/vst_plugins.txt" || true; }

step "64-bit plug-ins, factory bank and user guide: building in $build_dir"
configure_release
cmake --build "$build_dir" -j "$jobs" --target quorvane_shipped_files
trees=("$build_dir")

if [ "${QV_BUILD_M32:-0}" != 0 ]; then
    check_i386
    if [ "$can_build_i386" != yes ]; then
        echo "This machine cannot build i386 programs: run QV_BUILD_M32=1 scripts/install-deps.sh" >&2
        exit 1
    fi
    step "32-bit plug-ins: building in $m32_dir"
    configure_m32
    cmake --build "$m32_dir" -j "$jobs" --target quorvane_plugins
    trees+=("$m32_dir")
fi

if [ "${QV_BUILD_WINDOWS:-0}" != 0 ]; then
    step "Windows DLLs: building into ${QV_WINDOWS_DIST:-$root/dist/windows}"
    QV_WINDOWS_REQUIRED=1 "$root/scripts/build-windows.sh"
fi
# The factory bank and the guide are the same files on every system; the DLLs find them in a
# Quorvane folder beside them, as the Linux plug-ins do.
shipped="$(dirname -- "$(plugin_files "$build_dir" | head -n 1)")/Quorvane"
windows_dist=${QV_WINDOWS_DIST:-$root/dist/windows}
if compgen -G "$windows_dist/*.dll" >/dev/null && [ -d "$shipped" ]; then
    mkdir -p -- "$windows_dist/Quorvane"
    for file in "$shipped"/*; do
        cp -- "$file" "$windows_dist/Quorvane/.$(basename -- "$file").tmp"
        mv -f -- "$windows_dist/Quorvane/.$(basename -- "$file").tmp" \
            "$windows_dist/Quorvane/$(basename -- "$file")"
    done
    echo "Copied the factory bank and the guide into $windows_dist/Quorvane"
fi

if [ -z "$vst_dir" ]; then
    step "Built; nothing installed (QV_VST_DIR is empty)"
    exit 0
fi

step "Installing into $vst_dir"
mkdir -p -- "$vst_dir/Quorvane"
# Copy beside, then rename: a host scanning the folder never sees half a file.
install_file() {
    local source=$1 target=$2
    local temporary
    temporary="$(dirname -- "$target")/.$(basename -- "$target").tmp"
    if [ "${3:-}" = strip ]; then
        strip --strip-unneeded -o "$temporary" -- "$source"
    else
        cp -- "$source" "$temporary"
    fi
    mv -f -- "$temporary" "$target"
    echo "Installed $target ($(du -h -- "$target" | cut -f1))"
}
for tree in "${trees[@]}"; do
    while IFS= read -r plugin; do
        install_file "$plugin" "$vst_dir/$(basename -- "$plugin")" strip
    done < <(plugin_files "$tree")
done
for file in "$shipped"/*; do
    install_file "$file" "$vst_dir/Quorvane/$(basename -- "$file")"
done
step "Done: point your host at $vst_dir and rescan"

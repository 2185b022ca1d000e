#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package tervalo_VERSION_ARCH.deb in build-package/: the
# program alone (no tests), installed under /usr, with its menu entry, icons,
# AppStream metainfo, manual page and documentation. Checks the package's
# desktop entry and metainfo, and prints the line that installs it.
# Extra CMake arguments: TERVALO_CMAKE_ARGS="-DFOO=ON".
set -euo pipefail

script_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo_root="$(cd "$script_dir/.." && pwd)"
build_dir="$repo_root/build-package"

bash "$script_dir/ensure-packages.sh"

extra_args=()
if [[ -n "${TERVALO_CMAKE_ARGS:-}" ]]; then
    read -r -a extra_args <<<"$TERVALO_CMAKE_ARGS"
fi
cmake -S "$repo_root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTERVALO_BUILD_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr "${extra_args[@]}" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
rm -f "$build_dir"/tervalo_*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)

debs=("$build_dir"/tervalo_*.deb)
[[ -f "${debs[0]}" ]] || {
    echo "package: cpack made no .deb" >&2
    exit 1
}
deb="${debs[0]}"

# What a desktop reads from the package must pass its validators.
unpacked="$(mktemp -d "${TMPDIR:-/tmp}/tervalo-deb.XXXXXX")"
trap 'rm -rf -- "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
desktop-file-validate "$unpacked/usr/share/applications/org.tervalo.Tervalo.desktop"
appstreamcli validate --no-net "$unpacked/usr/share/metainfo/org.tervalo.Tervalo.metainfo.xml"
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends

echo
echo "package: $deb"
echo "Install with: sudo apt install $deb"

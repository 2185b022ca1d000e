#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package tervalo_VERSION_ARCH.deb in build-package/: the
# program alone (no tests), installed under /usr, with its menu entry, icons,
# AppStream metainfo, manual page and documentation. Built with Debian's
# hardening flags (dpkg-buildflags). Checks the package's desktop entry and
# metainfo, runs lintian on it (fails on any error or warning), and prints the
# line that installs it.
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

# Debian's build flags with all hardening (stack protector, _FORTIFY_SOURCE,
# format checks, relro and bindnow), for the package's build only. Without -g:
# the installed program is stripped, so its debug info would only cost build
# time. Taken from the repository's root so that -ffile-prefix-map maps the
# sources to ".".
buildflag() {
    (cd "$repo_root" && DEB_BUILD_MAINT_OPTIONS=hardening=+all \
        DEB_CFLAGS_MAINT_STRIP=-g DEB_CXXFLAGS_MAINT_STRIP=-g dpkg-buildflags --get "$1")
}
cppflags="$(buildflag CPPFLAGS)"
cxxflags="$(buildflag CXXFLAGS)"
ldflags="$(buildflag LDFLAGS)"
# Passed on every configure: CMake reads CXXFLAGS and LDFLAGS from the
# environment only when it makes a build directory, and CPPFLAGS never.
cmake -S "$repo_root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTERVALO_BUILD_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
    -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" \
    "${extra_args[@]}" >/dev/null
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

# Debian's own checks of the package: no error and no warning may be left.
# (Run as root, lintian first says that it should not be.)
echo
echo "lintian:"
if ! lintian --fail-on error,warning "$deb"; then
    echo "package: lintian found errors or warnings in $deb" >&2
    exit 1
fi

echo
echo "package: $deb"
echo "Install with: sudo apt install $deb"

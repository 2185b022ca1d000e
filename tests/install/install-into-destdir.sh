#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary DESTDIR, checks that every installed
# desktop file is in place and valid, and runs the installed program.
#
#   install-into-destdir.sh BUILD_DIR
set -euo pipefail

build_dir="$1"
destdir="$(mktemp -d "${TMPDIR:-/tmp}/tervalo-install.XXXXXX")"
trap 'rm -rf -- "$destdir"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

DESTDIR="$destdir" cmake --install "$build_dir" --prefix /usr >"$destdir.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$destdir.log")"
rm -f "$destdir.log"
root="$destdir/usr"

for f in bin/tervalo \
    share/applications/org.tervalo.Tervalo.desktop \
    share/metainfo/org.tervalo.Tervalo.metainfo.xml \
    share/icons/hicolor/scalable/apps/tervalo.svg \
    share/icons/hicolor/16x16/apps/tervalo.png \
    share/icons/hicolor/48x48/apps/tervalo.png \
    share/icons/hicolor/256x256/apps/tervalo.png \
    share/man/man1/tervalo.1.gz \
    share/doc/tervalo/README.md \
    share/doc/tervalo/postgresql.md \
    share/doc/tervalo/copyright \
    share/doc/tervalo/changelog.Debian.gz \
    share/lintian/overrides/tervalo; do
    [[ -s "$root/$f" ]] || fail "not installed: /usr/$f"
done
file "$root/share/icons/hicolor/48x48/apps/tervalo.png" | grep -q '48 x 48' || fail "48x48 icon has another size"

# The menu entry starts what was installed, under the icon's name.
grep -qx 'Exec=tervalo' "$root/share/applications/org.tervalo.Tervalo.desktop" || fail "Exec is not tervalo"
grep -qx 'Icon=tervalo' "$root/share/applications/org.tervalo.Tervalo.desktop" || fail "Icon is not tervalo"

if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/share/applications/org.tervalo.Tervalo.desktop" || fail "desktop-file-validate"
else
    echo "note: desktop-file-validate is not installed"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$root/share/metainfo/org.tervalo.Tervalo.metainfo.xml" || fail "appstreamcli validate"
else
    echo "note: appstreamcli is not installed"
fi
# Every option of --help is in the manual page.
for option in $("$root/bin/tervalo" --help | grep -oE '^  (-h, )?--[a-z-]+' | grep -oE -- '--[a-z-]+'); do
    zcat "$root/share/man/man1/tervalo.1.gz" | grep -qF -- "${option//-/\\-}" || fail "$option is not in the manual page"
done

version="$(env -u TERVALO_DATABASE "$root/bin/tervalo" --version)" || fail "the installed program does not run"
[[ "$version" == "Tervalo "* ]] || fail "unexpected version line: $version"
echo "PASS: installed into $destdir; $version"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages listed in scripts/debian-packages.txt that are
# not installed yet. Does nothing (quickly) when all of them are present.
#
# As root: apt-get update + apt-get install of the missing packages.
# Otherwise: prints the command to run (with sudo, or su -c where there is no sudo) and exits 1.
# TERVALO_SKIP_PACKAGES=1 skips the check (e.g. on a system that is not Debian).
set -euo pipefail

script_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo_root="$(cd "$script_dir/.." && pwd)"
list="$script_dir/debian-packages.txt"

if [[ "${TERVALO_SKIP_PACKAGES:-0}" == 1 ]]; then
    exit 0
fi

if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "ensure-packages: dpkg-query not found; not a Debian system, skipping the package check" >&2
    exit 0
fi

# Package names from the list: drop comments, blank lines and surrounding blanks.
packages=()
while IFS= read -r line || [[ -n "$line" ]]; do
    line="${line%%#*}"
    line="${line//[[:space:]]/}"
    [[ -n "$line" ]] && packages+=("$line")
done <"$list"

# One dpkg-query call for all of them; unknown packages only produce a message on stderr.
declare -A installed=()
while IFS=' ' read -r name status; do
    if [[ "$status" == "install ok installed" ]]; then
        installed["$name"]=1
    fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)

missing=()
for p in "${packages[@]}"; do
    [[ -n "${installed[$p]:-}" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

if [[ "$(id -u)" -ne 0 ]]; then
    echo "ensure-packages: missing Debian packages: ${missing[*]}" >&2
    echo "Install them with:" >&2
    install="apt-get install -y --no-install-recommends ${missing[*]}"
    # A Debian installed with a root password has no sudo: su asks for root's password.
    if command -v sudo >/dev/null 2>&1; then
        echo "sudo $install"
    else
        echo "su -c '$install'"
    fi
    exit 1
fi

log_dir="$repo_root/build"
mkdir -p "$log_dir" 2>/dev/null || log_dir="${TMPDIR:-/tmp}"
log="$log_dir/apt-install.log"

echo "ensure-packages: installing ${#missing[@]} package(s): ${missing[*]} (log: $log)" >&2
export DEBIAN_FRONTEND=noninteractive
apt_opts=(-o DPkg::Lock::Timeout=300 -o Dpkg::Use-Pty=0)
if ! {
    apt-get "${apt_opts[@]}" update &&
        apt-get "${apt_opts[@]}" install -y --no-install-recommends "${missing[@]}"
} >"$log" 2>&1; then
    echo "ensure-packages: apt-get failed; last lines of $log:" >&2
    tail -n 30 "$log" >&2
    exit 1
fi
echo "ensure-packages: installed ${missing[*]}" >&2

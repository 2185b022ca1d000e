#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs missing packages, builds the program (not the tests), creates the
# default database in the data folder (~/.local/share/Tervalo/Tervalo.db) when
# it is absent, then starts Tervalo. Arguments are passed to the program.
# The database never lives in build/: a clean rebuild must not lose records.
set -euo pipefail

script_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo_root="$(cd "$script_dir/.." && pwd)"
bin_dir="$repo_root/build/bin"

bash "$script_dir/build.sh" tervalo

data_home="${XDG_DATA_HOME:-}"
[[ "$data_home" == /* ]] || data_home="$HOME/.local/share"
data_file="$data_home/Tervalo/Tervalo.db"
config_home="${XDG_CONFIG_HOME:-}"
[[ "$config_home" == /* ]] || config_home="$HOME/.config"

# A database left in the build folder by earlier versions of this script
# would be found first (a copy next to the program); it moves to the data folder.
if [[ -e "$bin_dir/Tervalo.db" ]]; then
    if [[ -e "$data_file" ]]; then
        echo "run: WARNING: $bin_dir/Tervalo.db is used instead of $data_file;" \
            "move one of them away" >&2
    else
        echo "run: moving $bin_dir/Tervalo.db to $data_file" >&2
        mkdir -p "$(dirname "$data_file")"
        chmod 700 "$(dirname "$data_file")"
        for suffix in "" -wal -shm; do
            [[ ! -e "$bin_dir/Tervalo.db$suffix" ]] || mv -n "$bin_dir/Tervalo.db$suffix" "$data_file$suffix"
        done
    fi
fi

# Create the default database only when the default one is going to be used.
use_default_db=1
[[ -n "${TERVALO_DATABASE:-}" ]] && use_default_db=0
for conf in "$config_home/Tervalo/tervalo.conf" /etc/tervalo.conf; do
    grep -qE '^[[:space:]]*database[[:space:]]*=' "$conf" 2>/dev/null && use_default_db=0
done
for arg in "$@"; do
    case "$arg" in
    --database | --database=* | --init-database | --init-database=*) use_default_db=0 ;;
    esac
done

if ((use_default_db)) && [[ ! -e "$data_file" ]]; then
    echo "run: creating the default database $data_file" >&2
    "$bin_dir/tervalo" --init-database
fi

exec "$bin_dir/tervalo" "$@"

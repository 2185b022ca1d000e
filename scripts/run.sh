#!/usr/bin/env bash
# Installs missing packages, builds, creates the default database build/bin/Tervalo.db
# when it is absent, then starts Tervalo. Arguments are passed to the program.
set -euo pipefail

script_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo_root="$(cd "$script_dir/.." && pwd)"
bin_dir="$repo_root/build/bin"

bash "$script_dir/build.sh"

# Create the default database only when the default one is going to be used.
use_default_db=1
[[ -n "${TERVALO_DATABASE:-}" ]] && use_default_db=0
for arg in "$@"; do
    case "$arg" in
    --database | --database=* | --init-database | --init-database=*) use_default_db=0 ;;
    esac
done

if ((use_default_db)) && [[ ! -e "$bin_dir/Tervalo.db" ]]; then
    echo "run: creating the default database $bin_dir/Tervalo.db" >&2
    "$bin_dir/tervalo" --init-database
fi

exec "$bin_dir/tervalo" "$@"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs missing packages, builds with the benchmarks enabled and runs every
# build/bin/bench_* in turn. Each prints lines of the form
#   NAME: VALUE UNIT; ratio R to BASELINE
# A throw-away PostgreSQL server runs meanwhile (TERVALO_TEST_POSTGRES_URL).
# Extra arguments are passed to every benchmark.
set -euo pipefail

script_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo_root="$(cd "$script_dir/.." && pwd)"
bin_dir="$repo_root/build/bin"

TERVALO_CMAKE_ARGS="-DTERVALO_BUILD_BENCH=ON ${TERVALO_CMAKE_ARGS:-}" bash "$script_dir/build.sh"

benches=()
for b in "$bin_dir"/bench_*; do
    [[ -f "$b" && -x "$b" ]] && benches+=("$b")
done
if ((${#benches[@]} == 0)); then
    echo "bench: no benchmark executables found in $bin_dir" >&2
    exit 1
fi

# shellcheck source=postgres-session.sh
source "$script_dir/postgres-session.sh"
start_throwaway_postgres bench
export QT_QPA_PLATFORM=offscreen

failed=()
for b in "${benches[@]}"; do
    echo "== $(basename "$b")" >&2
    if ! "$b" "$@"; then
        failed+=("$(basename "$b")")
    fi
done

if ((${#failed[@]} > 0)); then
    echo "bench: failed: ${failed[*]}" >&2
    exit 1
fi

#!/usr/bin/env bash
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

pg_dir="$(mktemp -d "${TMPDIR:-/tmp}/tervalo-pg.XXXXXX")"
# shellcheck disable=SC2317 # called through the EXIT trap
cleanup() {
    bash "$script_dir/throwaway-postgres.sh" stop "$pg_dir" || true
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if ! url="$(bash "$script_dir/throwaway-postgres.sh" start "$pg_dir")" || [[ -z "$url" ]]; then
    echo "bench: ERROR: the throw-away PostgreSQL server did not start" >&2
    exit 1
fi

export TERVALO_TEST_POSTGRES_URL="$url"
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

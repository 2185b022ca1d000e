#!/usr/bin/env bash
# Installs missing packages, builds, starts a throw-away PostgreSQL server and
# runs every test with ctest. Extra arguments are passed to ctest
# (e.g. scripts/test.sh -R Store). Exits with ctest's exit code.
set -euo pipefail

script_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo_root="$(cd "$script_dir/.." && pwd)"
build_dir="$repo_root/build"

bash "$script_dir/build.sh"

pg_dir="$(mktemp -d "${TMPDIR:-/tmp}/tervalo-pg.XXXXXX")"
# shellcheck disable=SC2317 # called through the EXIT trap
cleanup() {
    bash "$script_dir/throwaway-postgres.sh" stop "$pg_dir" || true
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if ! url="$(bash "$script_dir/throwaway-postgres.sh" start "$pg_dir")" || [[ -z "$url" ]]; then
    echo "test: ERROR: the throw-away PostgreSQL server did not start; the PostgreSQL tests cannot run" >&2
    exit 1
fi
echo "test: PostgreSQL test database at $url" >&2

export TERVALO_TEST_POSTGRES_URL="$url"
export QT_QPA_PLATFORM=offscreen

set +e
ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j2 "$@"
rc=$?
set -e
exit "$rc"

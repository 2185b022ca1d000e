#!/usr/bin/env bash
# Installs missing packages, builds, starts a throw-away PostgreSQL server and
# runs every test with ctest. Extra arguments are passed to ctest
# (e.g. scripts/test.sh -R Store). Exits with ctest's exit code.
set -euo pipefail

script_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo_root="$(cd "$script_dir/.." && pwd)"
build_dir="$repo_root/build"

bash "$script_dir/build.sh"

# shellcheck source=postgres-session.sh
source "$script_dir/postgres-session.sh"
start_throwaway_postgres test
export QT_QPA_PLATFORM=offscreen

set +e
ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j2 "$@"
rc=$?
set -e
exit "$rc"

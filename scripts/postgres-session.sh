# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by test.sh and bench.sh: starts a throw-away PostgreSQL server for
# the rest of the calling script, stops it when that script exits, and
# exports its URL as TERVALO_TEST_POSTGRES_URL.
# Usage: start_throwaway_postgres LABEL   (LABEL prefixes the messages)

start_throwaway_postgres() {
    local label="$1" here
    here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
    pg_session_dir="$(mktemp -d "${TMPDIR:-/tmp}/tervalo-pg.XXXXXX")"
    pg_session_script="$here/throwaway-postgres.sh"
    # shellcheck disable=SC2317 # called through the EXIT trap
    stop_throwaway_postgres() {
        bash "$pg_session_script" stop "$pg_session_dir" || true
    }
    trap stop_throwaway_postgres EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM

    local url
    if ! url="$(bash "$pg_session_script" start "$pg_session_dir")" || [[ -z "$url" ]]; then
        echo "$label: ERROR: the throw-away PostgreSQL server did not start" >&2
        exit 1
    fi
    echo "$label: PostgreSQL test database at $url" >&2
    export TERVALO_TEST_POSTGRES_URL="$url"
}

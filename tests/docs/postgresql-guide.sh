#!/usr/bin/env bash
# Runs docs/postgresql.md word for word against the throw-away PostgreSQL
# server of scripts/test.sh: every block fenced as "sh tested ROLE", in the
# guide's order. Server blocks run as the server's superuser; workstation
# blocks run for two workstations, each an account with a home of its own
# ("first-workstation" blocks on the first one only). Then both workstations
# save records, each reads the other's, and the workstation role is shown to
# be unable to delete.
#
#   postgresql-guide.sh GUIDE TERVALO_BIN_DIR
#
# Skips (exit 77) when TERVALO_TEST_POSTGRES_URL is not set.
set -euo pipefail

guide="$1"
bin_dir="$2"

if [[ -z "${TERVALO_TEST_POSTGRES_URL:-}" ]]; then
    echo "SKIP: TERVALO_TEST_POSTGRES_URL is not set (scripts/test.sh sets it)"
    exit 77
fi

# postgresql://USER@HOST:PORT/DB
url_rest="${TERVALO_TEST_POSTGRES_URL#postgresql://}"
superuser="${url_rest%%@*}"
host_port="${url_rest#*@}"
host_port="${host_port%%/*}"
db_host="${host_port%%:*}"
db_port="${host_port##*:}"

hba_file=""
work="$(mktemp -d "${TMPDIR:-/tmp}/tervalo-guide.XXXXXX")"
owner_password="Owner-$RANDOM:pw\\x"
clerk_password="Clerk-$RANDOM:pw\\y"

as_superuser() {
    env PGHOST="$db_host" PGPORT="$db_port" PGUSER="$superuser" PGDATABASE=postgres "$@"
}

cleanup() {
    [[ ! -f "$work/pg_hba.conf.before" ]] || cat "$work/pg_hba.conf.before" >"$hba_file"
    as_superuser psql -X -q -c 'DROP DATABASE IF EXISTS tervalo WITH (FORCE)' \
        -c 'DROP ROLE IF EXISTS tervalo_clerk' -c 'DROP ROLE IF EXISTS tervalo_owner' \
        -c 'ALTER SYSTEM RESET listen_addresses' -c 'SELECT pg_reload_conf()' >/dev/null 2>&1 || true
    rm -rf -- "$work"
}
trap cleanup EXIT
cleanup_roles_first() {
    as_superuser psql -X -q -c 'DROP DATABASE IF EXISTS tervalo WITH (FORCE)' \
        -c 'DROP ROLE IF EXISTS tervalo_clerk' -c 'DROP ROLE IF EXISTS tervalo_owner' >/dev/null
}
cleanup_roles_first

# Like Debian's server: SSL on, with a certificate for the server's name.
data_dir="$(as_superuser psql -XAt -c 'SHOW data_directory')"
if [[ "$(as_superuser psql -XAt -c 'SHOW ssl')" != on ]]; then
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$db_host" \
        -addext "subjectAltName=IP:$db_host" -keyout "$data_dir/server.key" -out "$data_dir/server.crt" \
        >/dev/null 2>&1
    chown "$(stat -c %U "$data_dir")" "$data_dir/server.key" "$data_dir/server.crt"
    chmod 600 "$data_dir/server.key"
    as_superuser psql -X -q -v ON_ERROR_STOP=1 -c 'ALTER SYSTEM SET ssl = on' -c 'SELECT pg_reload_conf()' >/dev/null
    sleep 1
fi

# The workstations reach the server from this computer: like the guide's line
# for the office network, but ahead of the scratch server's own trust lines,
# so that their passwords are really asked for.
hba_file="$(as_superuser psql -XAt -c 'SHOW hba_file')"
cp "$hba_file" "$work/pg_hba.conf.before"
{
    echo "hostssl tervalo tervalo_owner,tervalo_clerk $db_host/32 scram-sha-256"
    cat "$work/pg_hba.conf.before"
} >"$hba_file"
as_superuser psql -X -q -c 'SELECT pg_reload_conf()' >/dev/null

# Two workstations: a home each, with the server's certificate (the guide's scp).
for ws in ws1 ws2; do
    mkdir -p "$work/$ws/.postgresql"
    cp "$data_dir/server.crt" "$work/$ws/.postgresql/root.crt"
done
mkdir -p "$work/server"

# The blocks, in order: ROLE<TAB>FILE lines.
awk -v dir="$work" '
    /^```sh tested / { role = $3; n++; file = sprintf("%s/block%02d.sh", dir, n); print role "\t" file; inside = 1; next }
    /^```/ && inside { inside = 0; close(file); next }
    inside { print > file }
' "$guide" >"$work/blocks"
count="$(wc -l <"$work/blocks")"
((count >= 6)) || {
    echo "FAIL: only $count tested blocks found in $guide"
    exit 1
}

# What the person types: a password for every "Password for ROLE" prompt of a block.
answers() {
    { grep -o "Password for tervalo_[a-z]*" "$1" || true; } | while read -r _ _ role; do
        case "$role" in
        tervalo_owner) printf '%s\n' "$owner_password" ;;
        tervalo_clerk) printf '%s\n' "$clerk_password" ;;
        esac
    done
}

run_block() { # ROLE-LABEL FILE HOME ENV...
    local label="$1" file="$2" home="$3"
    shift 3
    echo "== $label: $(basename "$file")"
    sed 's/^/   | /' "$file"
    if ! answers "$file" | env -i PATH="$bin_dir:/usr/bin:/bin" HOME="$home" LANG=C.UTF-8 \
        QT_QPA_PLATFORM=offscreen "$@" bash -euo pipefail "$file"; then
        echo "FAIL: the block above failed ($label)"
        exit 1
    fi
}

fail() {
    echo "FAIL: $*"
    exit 1
}
ws() { # WS COMMAND...: runs a command as that workstation's account
    local home="$work/$1"
    shift
    env -i PATH="$bin_dir:/usr/bin:/bin" HOME="$home" LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen "$@"
}
clerk_url="postgresql://tervalo_clerk@$db_host:$db_port/tervalo?sslmode=verify-full"
record_count() {
    as_superuser psql -XAt -d tervalo -c 'SELECT count(*) FROM "tblTervalo"'
}

# Once the workstations are set up: each saves records as the program does
# and prints the other's; a correction is allowed, deleting is not.
check_sharing() {
    echo "== two workstations at work"
    for ws in ws1 ws2; do
        ws "$ws" tervalo --help | tail -n 1 | grep -qF "In use now: postgresql://tervalo_clerk@$db_host:$db_port/tervalo (from $work/$ws/.config/Tervalo/tervalo.conf)" ||
            fail "$ws does not use the shared database: $(ws "$ws" tervalo --help | tail -n 1)"
    done
    # The passwords are really checked: a wrong one gets nowhere.
    if env -i PATH=/usr/bin:/bin HOME="$work/server" PGPASSWORD=wrong PGSSLROOTCERT="$work/ws1/.postgresql/root.crt" \
        psql -X -q "$clerk_url" -c 'SELECT 1' >/dev/null 2>&1; then
        fail "a wrong password was accepted: the check of the passwords is not in force"
    fi
    ws1_serials="$(ws ws1 "$bin_dir/serial_race_worker" "$clerk_url" 2 ws1 "$(date +%F)")" || fail "ws1 could not save"
    ws2_serials="$(ws ws2 "$bin_dir/serial_race_worker" "$clerk_url" 2 ws2 "$(date +%F)")" || fail "ws2 could not save"
    echo "saved by ws1: $ws1_serials; by ws2: $ws2_serials"
    for serial in $ws2_serials; do
        ws ws1 tervalo --export-pdf "$serial" "$work/ws1-$serial.pdf" >/dev/null || fail "ws1 cannot print $serial of ws2"
    done
    for serial in $ws1_serials; do
        ws ws2 tervalo --export-pdf "$serial" "$work/ws2-$serial.pdf" >/dev/null || fail "ws2 cannot print $serial of ws1"
    done
    local first
    first="$(echo "$ws1_serials" | head -n 1)"
    ws ws2 psql -X -q -v ON_ERROR_STOP=1 "$clerk_url" \
        -c "UPDATE \"tblTervalo\" SET \"Name\" = 'corrected' WHERE \"SerialNo\" = '$first'" ||
        fail "the workstation role cannot correct a record"
    if ws ws2 psql -X -q -v ON_ERROR_STOP=1 "$clerk_url" -c 'DELETE FROM "tblTervalo"' 2>"$work/delete.err"; then
        fail "the workstation role could delete records"
    fi
    grep -q 'permission denied' "$work/delete.err" || fail "delete refused for another reason: $(cat "$work/delete.err")"
    [[ "$(record_count)" == 4 ]] || fail "expected 4 records, found $(record_count)"
    # The change log: every save and export is there, naming its role; it can only grow.
    local logged
    logged="$(as_superuser psql -XAt -d tervalo -c \
        "SELECT count(*) FROM \"tblTervaloHistory\" WHERE \"DbRole\" = 'tervalo_clerk' AND \"Kind\" IN ('new', 'exported')")"
    [[ "$logged" == 8 ]] || fail "expected 4 saves and 4 exports in the change log, found $logged"
    for change in 'UPDATE "tblTervaloHistory" SET "Kind" = '"'"'new'"'" 'DELETE FROM "tblTervaloHistory"'; do
        if ws ws2 psql -X -q -v ON_ERROR_STOP=1 "$clerk_url" -c "$change" 2>"$work/log.err"; then
            fail "the workstation role could change the change log: $change"
        fi
        grep -q 'permission denied' "$work/log.err" || fail "$change refused for another reason: $(cat "$work/log.err")"
    done
}

server_env=(PGHOST="$db_host" PGPORT="$db_port" PGUSER="$superuser" PGDATABASE=postgres OFFICE_NETWORK=10.77.0.0/16)
workstation_env=(DB_HOST="$db_host" DB_PORT="$db_port")
checked=0
while IFS=$'\t' read -r role file; do
    if ((!checked)) && grep -q pg_dump "$file"; then
        check_sharing
        checked=1
    fi
    case "$role" in
    server) run_block server "$file" "$work/server" "${server_env[@]}" ;;
    first-workstation) run_block ws1 "$file" "$work/ws1" "${workstation_env[@]}" ;;
    workstation)
        run_block ws1 "$file" "$work/ws1" "${workstation_env[@]}"
        run_block ws2 "$file" "$work/ws2" "${workstation_env[@]}"
        ;;
    *) fail "unknown role '$role' in $guide" ;;
    esac
done <"$work/blocks"
((checked)) || fail "the guide has no backup step"

echo "== after the restore"
[[ "$(record_count)" == 4 ]] || fail "the restore gave $(record_count) records, not 4"
ws ws2 "$bin_dir/serial_race_worker" "$clerk_url" 1 ws2 "$(date +%F)" >/dev/null || fail "no saving after the restore"
[[ "$(record_count)" == 5 ]] || fail "expected 5 records after the restore, found $(record_count)"

echo "PASS: $count tested blocks of the guide run; two workstations shared records, which survived backup and restore"

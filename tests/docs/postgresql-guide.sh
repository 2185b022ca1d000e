#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs docs/postgresql.md word for word against the throw-away PostgreSQL
# server of scripts/test.sh: every block fenced as "sh tested ROLE", in the
# guide's order. Server blocks run as the server's superuser; workstation
# blocks run for two workstations, each an account with a home of its own
# ("first-workstation" blocks on the first one only). Then both workstations
# save records, each reads the other's, and the workstation role is shown to
# be unable to delete, to bypass or forge the change log the database keeps,
# or to date its rows.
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
log_count() {
    as_superuser psql -XAt -d tervalo -c 'SELECT count(*) FROM "tblTervaloHistory"'
}
server_sql() { # psql variables NAME=VALUE...; the SQL on stdin: its answer, unaligned
    local vars=() var
    for var in "$@"; do vars+=(-v "$var"); done
    as_superuser psql -XAt -q -v ON_ERROR_STOP=1 -d tervalo "${vars[@]}"
}
clerk_sql() { # SQL...: each a command of one session as the workstation role (ws2's ~/.pgpass)
    local commands=() sql
    for sql in "$@"; do commands+=(-c "$sql"); done
    ws ws2 psql -X -q -At -v ON_ERROR_STOP=1 "$clerk_url" "${commands[@]}"
}
refused_to_clerk() { # WHAT REASON-PATTERN SQL...: the workstation role fails, for that reason
    local what="$1" reason="$2"
    shift 2
    if clerk_sql "$@" >/dev/null 2>"$work/refused.err"; then
        fail "the workstation role could $what"
    fi
    grep -qE -- "$reason" "$work/refused.err" || fail "$what refused for another reason: $(cat "$work/refused.err")"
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
    check_grants
    check_change_log "$first" "$(echo "$ws1_serials" | sed -n 2p)"
}

# The workstation role has exactly the rights the guide lists after its grants.
check_grants() {
    echo "== the workstation role's rights"
    local listed actual
    listed="$(awk '/^The last query lists what `tervalo_clerk` may do/ { found = 1; next }
                   found && /^```/ { if (inside) exit; inside = 1; next }
                   inside { print }' "$guide")"
    [[ -n "$listed" ]] || fail "the guide does not show what the listing of the workstation role's rights gives"
    actual="$(as_superuser psql -X -d tervalo <<'SQL'
SELECT table_name, string_agg(privilege_type, ', ' ORDER BY privilege_type) AS privileges
  FROM information_schema.role_table_grants
 WHERE grantee = 'tervalo_clerk' GROUP BY 1 ORDER BY 1;
SQL
)"
    # shellcheck disable=SC2001 # line by line: psql pads its header line
    actual="$(sed 's/ *$//' <<<"$actual")"
    [[ "$actual" == "$listed" ]] || fail "the workstation role's rights are not those the guide lists:
$actual"
    [[ "$(server_sql <<'SQL'
SELECT has_sequence_privilege('tervalo_clerk', pg_get_serial_sequence('"tblTervaloHistory"', 'HistoryId'), 'USAGE')
    OR has_table_privilege('tervalo_clerk', '"tblTervalo"', 'DELETE')
    OR has_table_privilege('tervalo_clerk', '"tblTervaloHistory"', 'INSERT, UPDATE, DELETE, TRUNCATE')
SQL
)" == f ]] || fail "the workstation role may delete records, write the change log or draw its row numbers"
}

# The change log is the database's: whoever writes gets a row stamped by the
# server; the workstation role can neither skip, forge, alter nor date one.
check_change_log() { # FIRST-SERIAL SECOND-SERIAL (saved by ws1)
    local first="$1" second="$2" host user before after marked
    echo "== the change log"
    host="$(uname -n)"
    user="$(id -un)"
    [[ -n "$second" ]] || fail "ws1 saved no second record"
    # The program's saves and exports name the computer, the account and the program.
    [[ "$(server_sql host="$host" user="$user" <<'SQL'
SELECT count(*) FROM "tblTervaloHistory"
 WHERE "Kind" IN ('new', 'exported') AND "DbRole" = 'tervalo_clerk' AND "Workstation" = :'host'
   AND "OsUser" = :'user' AND "Application" = 'tervalo@' || :'host' AND "SchemaVersion" IS NOT NULL
SQL
)" == 8 ]] || fail "the program's saves and exports do not name its computer, account and program in the change log"

    # psql says nothing of itself: its correction is logged all the same, by
    # role, address and program, with the old and new value.
    [[ "$(server_sql serial="$first" <<'SQL'
SELECT "DbRole", coalesce("Workstation", '-'), coalesce("OsUser", '-'), "Application", "ClientAddress",
       "Changes"::jsonb = '[{"column": "Name", "old": "ws1-0", "new": "corrected"}]'::jsonb
  FROM "tblTervaloHistory" WHERE "SerialNo" = :'serial' AND "Kind" = 'changed'
SQL
)" == "tervalo_clerk|-|-|psql|$db_host|t" ]] ||
        fail "the correction by psql is not logged as one row of tervalo_clerk from $db_host, Name ws1-0 -> corrected: $(
            server_sql serial="$first" <<<'SELECT * FROM "tblTervaloHistory" WHERE "SerialNo" = :'"'serial'")"
    # ... and its record waits for new search keys, which the workstation role may take on.
    [[ "$(server_sql serial="$first" <<'SQL'
SELECT count(*) FROM "tblSearchQueue" q JOIN "tblTervalo" t USING ("RecordId") WHERE t."SerialNo" = :'serial'
SQL
)" == 1 ]] || fail "the record corrected by psql is not queued for its search keys"
    clerk_sql 'BEGIN' 'SELECT count(*) FROM "tblSearchQueue"' 'DELETE FROM "tblSearchQueue"' 'ROLLBACK' >/dev/null ||
        fail "the workstation role cannot take records off the search keys' queue"

    # No row of its own making: not by INSERT, not through the marking function.
    refused_to_clerk "add a row to the change log" 'permission denied' \
        'INSERT INTO "tblTervaloHistory" ("RecordId", "SerialNo", "ChangedAt", "DbRole", "Kind", "SchemaVersion")
         SELECT "RecordId", "SerialNo", TIMESTAMP '"'2001-01-01 00:00'"', '"'tervalo_owner'"', '"'changed'"', 1
           FROM "tblTervalo" LIMIT 1'
    refused_to_clerk "empty the change log" 'permission denied' 'TRUNCATE "tblTervaloHistory"'
    refused_to_clerk "switch off the change log's triggers" 'must be owner|permission denied' \
        'ALTER TABLE "tblTervalo" DISABLE TRIGGER USER'
    refused_to_clerk "write without triggers" 'permission denied' 'SET session_replication_role = replica'
    before="$(log_count)"
    for kind in changed deleted new; do
        refused_to_clerk "log '$kind' through tervalo_mark_records" '修改记录只能由本函数标记打印或导出' \
            "SELECT tervalo_mark_records('ws', 'someone', 'psql', '$kind', NULL, ARRAY(SELECT \"RecordId\" FROM \"tblTervalo\"))"
    done
    marked="$(clerk_sql "SELECT tervalo_mark_records('ws', 'someone', 'psql', 'printed', NULL,
                                 ARRAY[(SELECT max(\"RecordId\") + 1000 FROM \"tblTervalo\")])")" ||
        fail "the workstation role cannot call tervalo_mark_records"
    [[ "$marked" == 0 && "$(log_count)" == "$before" ]] ||
        fail "marking a record that does not exist as printed added to the change log ($marked marked)"

    # Its session's clock settings do not date a row: the server's clock in UTC does.
    after="$(log_count)"
    before="$(server_sql <<<"SELECT statement_timestamp() AT TIME ZONE 'UTC'")"
    marked="$(clerk_sql "SET TIME ZONE 'Pacific/Kiritimati'" "SET DateStyle = 'SQL, DMY'" \
        "UPDATE \"tblTervalo\" SET \"Name\" = 'late' WHERE \"SerialNo\" = '$second'" \
        "SELECT tervalo_mark_records('ws', 'someone', 'psql', 'printed', NULL,
                                     ARRAY(SELECT \"RecordId\" FROM \"tblTervalo\" WHERE \"SerialNo\" = '$second'))")" ||
        fail "the workstation role cannot correct and mark a record in another time zone"
    [[ "$marked" == 1 ]] || fail "marking an existing record as printed marked $marked records, not 1"
    [[ "$(server_sql before="$before" seen="$after" <<'SQL'
SELECT count(*) FILTER (WHERE "ChangedAt" BETWEEN date_trunc('milliseconds', :'before'::timestamp) - INTERVAL '1 ms'
                                              AND statement_timestamp() AT TIME ZONE 'UTC'
                          AND "DbRole" = 'tervalo_clerk'),
       count(*)
  FROM (SELECT * FROM "tblTervaloHistory" ORDER BY "HistoryId" OFFSET :seen) AS added
SQL
)" == "2|2" ]] || fail "the correction and print of a workstation in another time zone are not logged at the server's UTC time: $(
        server_sql seen="$after" <<<'SELECT "Kind", "ChangedAt", "DbRole" FROM "tblTervaloHistory" ORDER BY "HistoryId" OFFSET :seen')"
    logged_before_backup="$(log_count)"
}

server_env=(PGHOST="$db_host" PGPORT="$db_port" PGUSER="$superuser" PGDATABASE=postgres OFFICE_NETWORK=10.77.0.0/16)
workstation_env=(DB_HOST="$db_host" DB_PORT="$db_port")
checked=0
logged_before_backup=""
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
# The log came back with the records, and the restored triggers keep it.
[[ "$(log_count)" == $((logged_before_backup + 1)) ]] ||
    fail "expected the $logged_before_backup rows of the change log and one for the new save, found $(log_count)"
[[ "$(server_sql <<<'SELECT "Kind", "DbRole" FROM "tblTervaloHistory" ORDER BY "HistoryId" DESC LIMIT 1')" == "new|tervalo_clerk" ]] ||
    fail "the save after the restore is not the change log's last row"

echo "PASS: $count tested blocks of the guide run; two workstations shared records, which survived backup and restore; the change log is kept by the database alone"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs docs/postgresql.md word for word against the throw-away PostgreSQL
# server of scripts/test.sh: every block fenced as "sh tested ROLE" or
# "crontab tested ROLE", in the guide's order. Server blocks run as the
# server's superuser, "server-account" blocks as another account of the
# server, workstation blocks for two workstations, each an account with a home
# of its own; a crontab line runs as cron would run it. Before a
# "new-server" block the database and its roles are dropped, as on a new
# server, and the guide's restore runs again after it. On the way, both
# workstations save records, each reads the other's, and the workstation role
# is shown to be unable to delete, to bypass or forge the change log the
# database keeps, or to date its rows; the dumps are private, and the records
# and the log survive a restore and a rebuilt server.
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

# The guide's databases and roles, as on a server that never had them.
drop_databases_and_roles() {
    local database
    for database in tervalo tervalo_restoring $(as_superuser psql -XAt -c \
        "SELECT datname FROM pg_database WHERE datname LIKE 'tervalo\\_before\\_restore\\_%'"); do
        as_superuser psql -X -q -v ON_ERROR_STOP=1 -c "DROP DATABASE IF EXISTS \"$database\" WITH (FORCE)" >/dev/null
    done
    as_superuser psql -X -q -v ON_ERROR_STOP=1 -c 'DROP ROLE IF EXISTS tervalo_clerk' \
        -c 'DROP ROLE IF EXISTS tervalo_owner' >/dev/null
}
cleanup() {
    [[ ! -f "$work/pg_hba.conf.before" ]] || cat "$work/pg_hba.conf.before" >"$hba_file"
    drop_databases_and_roles 2>/dev/null || true
    as_superuser psql -X -q -c 'ALTER SYSTEM RESET listen_addresses' -c 'SELECT pg_reload_conf()' >/dev/null 2>&1 || true
    rm -rf -- "$work"
}
trap cleanup EXIT
drop_databases_and_roles

# Like ssl-cert's certificate for the server's name; the guide switches SSL on.
data_dir="$(as_superuser psql -XAt -c 'SHOW data_directory')"
if [[ ! -f "$data_dir/server.crt" ]]; then
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$db_host" \
        -addext "subjectAltName=IP:$db_host" -keyout "$data_dir/server.key" -out "$data_dir/server.crt" \
        >/dev/null 2>&1
    chown "$(stat -c %U "$data_dir")" "$data_dir/server.key" "$data_dir/server.crt"
    chmod 600 "$data_dir/server.key"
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
mkdir -p "$work/server" "$work/account"

# The blocks, in order: ROLE<TAB>FILE<TAB>KIND lines (KIND: sh or crontab);
# a block indented in a list loses its indentation.
awk -v dir="$work" '
    /^ *```[a-z]+ tested / {
        match($0, /^ */); indent = RLENGTH; kind = substr($1, 4); role = $3; n++
        file = sprintf("%s/block%02d.%s", dir, n, kind); print role "\t" file "\t" kind; inside = 1; next
    }
    /^ *```/ && inside { inside = 0; close(file); next }
    inside { line = $0; if (substr(line, 1, indent) ~ /^ *$/) line = substr(line, indent + 1); print line > file }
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

dump_folder="$work/server/tervalo-dumps"
newest_dump() {
    # shellcheck disable=SC2012 # the guide's own names: no spaces
    ls -1t "$dump_folder"/tervalo-*.dump 2>/dev/null | head -n 1 || true
}
mode_of() { stat -c %a "$1"; }

# The pg_hba block refuses to run without its variable, and puts back a file
# the server finds a fault in; the owner may then log in from the server only.
run_hba_block() { # FILE
    local file="$1" before
    before="$(sha256sum <"$hba_file")"
    local env_without=()
    for variable in "${server_env[@]}"; do
        [[ "$variable" == OFFICE_NETWORK=* ]] || env_without+=("$variable")
    done
    for wrong in "" "10.77.0.0/99"; do
        if env -i PATH="$bin_dir:/usr/bin:/bin" HOME="$work/server" "${env_without[@]}" ${wrong:+OFFICE_NETWORK="$wrong"} \
            bash "$file" >"$work/hba.out" 2>&1; then
            fail "the pg_hba block ran with OFFICE_NETWORK='$wrong'"
        fi
        [[ "$(sha256sum <"$hba_file")" == "$before" ]] ||
            fail "the pg_hba block left pg_hba.conf changed after OFFICE_NETWORK='$wrong': $(cat "$work/hba.out")"
    done
    run_block server "$file" "$work/server" "${server_env[@]}"
    [[ "$(server_sql <<'SQL'
SELECT count(*) FILTER (WHERE 'tervalo_clerk' = ANY (user_name) AND address = '10.77.0.0' AND type = 'hostssl'),
       count(*) FILTER (WHERE 'tervalo_owner' = ANY (user_name) AND address NOT IN ('127.0.0.1', '::1'))
  FROM pg_hba_file_rules
SQL
)" == "1|0" ]] || fail "pg_hba.conf does not let the workstation role in from the office network alone, or lets the owner in from elsewhere"
}

# A crontab line runs as cron runs it: by /bin/sh, with `\%` for `%` and an
# unescaped `%` cutting the command.
run_crontab_block() { # FILE
    local file="$1" line minute hour day month weekday command
    echo "== crontab: $(basename "$file")"
    sed 's/^/   | /' "$file"
    while IFS= read -r line; do
        [[ -z "$line" || "$line" == \#* ]] && continue
        read -r minute hour day month weekday command <<<"$line"
        [[ -n "$command" && "$minute$hour$day$month$weekday" =~ ^[0-9*/,-]+$ ]] || fail "not a crontab line: $line"
        grep -qP '(?<!\\)%' <<<"$command" && fail "an unescaped % in the crontab line would cut its command"
        env -i PATH=/usr/bin:/bin HOME="$work/server" SHELL=/bin/sh "${server_env[@]}" \
            sh -c "${command//\\%/%}" || fail "the crontab line failed"
    done <"$file"
    local dump
    dump="$(newest_dump)"
    [[ -n "$dump" ]] || fail "the crontab line made no dump in $dump_folder"
    [[ "$(mode_of "$dump_folder")" == 700 && "$(mode_of "$dump")" == 600 ]] ||
        fail "the dump folder and dump are $(mode_of "$dump_folder") and $(mode_of "$dump"), not 700 and 600"
    compgen -G "$dump_folder/*.part" >/dev/null && fail "a partial dump was left"
    pg_restore --list "$dump" >"$work/dump.list" || fail "pg_restore cannot read the dump"
    grep -q 'TABLE DATA public tblTervalo ' "$work/dump.list" || fail "the dump holds no records"
}

# The guide restarts the server here; SSL's settings need only a reload,
# which the scratch server's other users do not notice.
restart_for_ssl() {
    as_superuser psql -XAtq -c 'SELECT pg_reload_conf()' >/dev/null
    for _ in $(seq 50); do
        env PGSSLMODE=require PGCONNECT_TIMEOUT=5 PGHOST="$db_host" PGPORT="$db_port" PGUSER="$superuser" \
            psql -XAtq -d postgres -c 'SELECT 1' >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    fail "the server does not speak SSL after its settings were reloaded"
}

server_env=(PGHOST="$db_host" PGPORT="$db_port" PGUSER="$superuser" PGDATABASE=postgres OFFICE_NETWORK=10.77.0.0/16
    SSL_CERT="$data_dir/server.crt" SSL_KEY="$data_dir/server.key")
account_env=(PGPORT="$db_port")
workstation_env=(DB_HOST="$db_host" DB_PORT="$db_port")
checked=0
restore_block=""
rebuilt=0
logged_before_backup=""
while IFS=$'\t' read -r role file block_kind; do
    if ((!checked)) && grep -q pg_dump "$file"; then
        check_sharing
        checked=1
    fi
    grep -q 'pg_restore --exit-on-error' "$file" && restore_block="$file"
    case "$role:$block_kind" in
    server:crontab) run_crontab_block "$file" ;;
    server:sh)
        if grep -q OFFICE_NETWORK "$file"; then
            run_hba_block "$file"
        else
            run_block server "$file" "$work/server" "${server_env[@]}" DUMP="$(newest_dump)"
            grep -q 'ALTER SYSTEM SET ssl ' "$file" && restart_for_ssl
        fi
        ;;
    server-account:sh) run_block server-account "$file" "$work/account" "${account_env[@]}" ;;
    workstation:sh)
        run_block ws1 "$file" "$work/ws1" "${workstation_env[@]}"
        run_block ws2 "$file" "$work/ws2" "${workstation_env[@]}"
        ;;
    new-server:sh)
        [[ -n "$restore_block" ]] || fail "the guide rebuilds a server before it shows a restore"
        [[ -n "$(as_superuser psql -XAt -c "SELECT 1 FROM pg_database WHERE datname LIKE 'tervalo\_before\_restore\_%'")" ]] ||
            fail "the restore kept no copy of the database it replaced"
        echo "== a new server: no database tervalo, no roles"
        drop_databases_and_roles
        run_block new-server "$file" "$work/server" "${server_env[@]}"
        run_block server "$restore_block" "$work/server" "${server_env[@]}" DUMP="$(newest_dump)"
        rebuilt=1
        ;;
    *) fail "unknown role '$role' or kind '$block_kind' in $guide" ;;
    esac
done <"$work/blocks"
((checked)) || fail "the guide has no backup step"
((rebuilt)) || fail "the guide does not rebuild a server from its backups"
for kept in "$dump_folder"/server/*; do
    [[ "$(mode_of "$kept")" == 600 ]] || fail "$(basename "$kept"), kept beside the dumps, is $(mode_of "$kept"), not 600"
done
[[ -f "$dump_folder/server/roles.sql" && -f "$dump_folder/server/pg_hba.conf" ]] ||
    fail "the roles and pg_hba.conf are not kept beside the dumps"
[[ "$(ws ws1 tervalo --version)" == *" $(server_sql <<<'SELECT max("Version") FROM "tblTervaloSchema"')"* ]] ||
    fail "tervalo --version does not name the database's structure version: $(ws ws1 tervalo --version)"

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

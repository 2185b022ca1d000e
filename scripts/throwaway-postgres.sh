#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A throw-away PostgreSQL server for tests and benchmarks.
#
#   scripts/throwaway-postgres.sh start DIR   # DIR: a fresh (empty) folder, e.g. from mktemp -d
#   scripts/throwaway-postgres.sh stop DIR    # stops the server and removes DIR
#   scripts/throwaway-postgres.sh halt DIR    # stops the server as an administrator would, keeps DIR
#   scripts/throwaway-postgres.sh resume DIR  # starts a halted server again, on its port
#
# `start` prints exactly one line on stdout, the URL of an empty database:
#   postgresql://USER@127.0.0.1:PORT/tervalo_test
# Everything else goes to stderr or to DIR/postgres.log.
#
# The server listens on 127.0.0.1 only (first free port from 55432 up), trusts
# local and loopback connections (members of the role tervalo_password_login
# excepted: they must give a password), keeps its socket inside DIR and runs with
# fsync off. It uses the newest /usr/lib/postgresql/*/bin and does not need or
# touch the system cluster that Debian's postgresql package sets up.
# PostgreSQL refuses to run as root: as root the server runs as user postgres
# (superuser "postgres"); otherwise as the current user (superuser = that user).
set -euo pipefail

readonly first_port=55432
readonly last_port=55531
readonly dbname=tervalo_test
readonly marker=.tervalo-throwaway-postgres

usage() {
    echo "usage: $0 start|stop|halt|resume DIR" >&2
    exit 2
}

die() {
    echo "throwaway-postgres: $*" >&2
    exit 1
}

(($# == 2)) || usage
command="$1"
dir="$2"
[[ -n "$dir" ]] || usage

if [[ "$(id -u)" -eq 0 ]]; then
    run_user=postgres
else
    run_user="$(id -un)"
fi

# Runs a command as the server's user, from inside DIR (the user may not be
# allowed into the current directory).
as_owner() {
    if [[ "$(id -u)" -eq 0 ]]; then
        (cd "$dir" && runuser -u postgres -- "$@")
    else
        (cd "$dir" && "$@")
    fi
}

find_bin_dir() {
    local d
    d="$(printf '%s\n' /usr/lib/postgresql/*/bin | grep -E '^/usr/lib/postgresql/[0-9.]+/bin$' | sort -V | tail -n 1 || true)"
    [[ -n "$d" && -x "$d/pg_ctl" && -x "$d/initdb" ]] ||
        die "no PostgreSQL server found under /usr/lib/postgresql (install the postgresql package)"
    echo "$d"
}

port_is_free() {
    # Connecting succeeds only when something listens there.
    ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# A halted server keeps its port: no other server may take it meanwhile.
# The reservation names the server's folder and lapses with it.
reservation_of() {
    echo "${TMPDIR:-/tmp}/.tervalo-throwaway-postgres-port-$1"
}

port_is_reserved() {
    local reservation
    reservation="$(reservation_of "$1")"
    [[ -f "$reservation" && -d "$(cat "$reservation" 2>/dev/null)" ]]
}

url=""

# Sets url. Its output goes to stderr (see start), so that no server process
# keeps the caller's stdout open.
start_server() {
    local bin_dir
    bin_dir="$(find_bin_dir)"

    mkdir -p "$dir"
    dir="$(cd "$dir" && pwd)"
    [[ -z "$(ls -A "$dir")" ]] || die "$dir is not empty; give a fresh folder (mktemp -d)"
    touch "$dir/$marker"
    mkdir "$dir/socket"

    if [[ "$(id -u)" -eq 0 ]]; then
        getent passwd postgres >/dev/null || die "user postgres does not exist (install the postgresql package)"
        chown -R postgres: "$dir"
        chmod 700 "$dir"
        runuser -u postgres -- test -w "$dir" ||
            die "user postgres cannot write to $dir; choose a folder under /tmp"
    fi

    local locale=C
    if locale -a 2>/dev/null | grep -qixE 'C\.utf-?8'; then
        locale=C.UTF-8
    fi

    local log="$dir/postgres.log"
    as_owner "$bin_dir/initdb" -D "$dir/data" -U "$run_user" -E UTF8 --locale="$locale" \
        --auth=trust --no-sync >"$dir/initdb.log" 2>&1 ||
        {
            tail -n 20 "$dir/initdb.log" >&2
            die "initdb failed (log: $dir/initdb.log)"
        }

    cat >"$dir/data/pg_hba.conf" <<'EOF'
# Throw-away test server: trust local and loopback connections only, except
# for members of tervalo_password_login, who must give their password (the
# tests of a wrong password make such roles).
host    all             +tervalo_password_login 127.0.0.1/32    scram-sha-256
host    all             +tervalo_password_login ::1/128         scram-sha-256
local   all             all                                     trust
host    all             all             127.0.0.1/32            trust
host    all             all             ::1/128                 trust
EOF
    cat >>"$dir/data/postgresql.conf" <<EOF

# Throw-away test server
listen_addresses = '127.0.0.1'
unix_socket_directories = '$dir/socket'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 100
EOF
    [[ "$(id -u)" -ne 0 ]] || chown postgres: "$dir/data/pg_hba.conf" "$dir/data/postgresql.conf"

    local port started=0
    for ((port = first_port; port <= last_port; port++)); do
        port_is_free "$port" && ! port_is_reserved "$port" || continue
        rm -f "$log"
        if as_owner "$bin_dir/pg_ctl" -D "$dir/data" -l "$log" -w -t 60 -o "-p $port" start >/dev/null 2>&1; then
            started=1
            break
        fi
        # Port taken in the meantime? Then try the next one; any other failure is final.
        if ! grep -qiE 'could not bind|address already in use|could not create any TCP/IP sockets' "$log" 2>/dev/null; then
            break
        fi
    done
    if ((!started)); then
        [[ -f "$log" ]] && tail -n 20 "$log" >&2
        die "could not start the PostgreSQL server (log: $log)"
    fi
    echo "$port" >"$dir/port"
    echo "$dir" >"$(reservation_of "$port")"

    local psql="$bin_dir/psql"
    [[ -x "$psql" ]] || psql="psql"
    as_owner env -u PGDATABASE -u PGSERVICE -u PGPASSWORD \
        "$psql" -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U "$run_user" -d postgres \
        -c "CREATE DATABASE $dbname" >/dev/null ||
        die "could not create database $dbname"

    echo "throwaway-postgres: server running in $dir on 127.0.0.1:$port" >&2
    url="postgresql://$run_user@127.0.0.1:$port/$dbname"
}

start() {
    start_server >&2 </dev/null
    echo "$url"
}

stop() {
    [[ -d "$dir" ]] || return 0
    dir="$(cd "$dir" && pwd)"
    [[ "$dir" != / ]] || die "refusing to remove /"
    if [[ ! -e "$dir/$marker" ]]; then
        # Not made by `start`: remove it only when it is empty.
        rmdir "$dir" 2>/dev/null || die "$dir was not made by '$0 start'; not removing it"
        return 0
    fi
    if [[ -f "$dir/data/postmaster.pid" ]]; then
        local bin_dir
        bin_dir="$(find_bin_dir)"
        as_owner "$bin_dir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 ||
            echo "throwaway-postgres: pg_ctl stop failed (log: $dir/postgres.log)" >&2
    fi
    [[ ! -f "$dir/port" ]] || rm -f -- "$(reservation_of "$(cat "$dir/port")")"
    rm -rf -- "$dir"
}

# For tests of a program that outlives its server: sessions end with
# "terminating connection due to administrator command".
halt() {
    dir="$(cd "$dir" && pwd)"
    [[ -e "$dir/$marker" ]] || die "$dir was not made by '$0 start'"
    as_owner "$(find_bin_dir)/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 ||
        die "pg_ctl stop failed (log: $dir/postgres.log)"
}

resume() {
    dir="$(cd "$dir" && pwd)"
    [[ -e "$dir/$marker" ]] || die "$dir was not made by '$0 start'"
    as_owner "$(find_bin_dir)/pg_ctl" -D "$dir/data" -l "$dir/postgres.log" -w -t 60 \
        -o "-p $(cat "$dir/port")" start >/dev/null 2>&1 </dev/null ||
        die "pg_ctl start failed (log: $dir/postgres.log)"
}

case "$command" in
start) start ;;
stop) stop ;;
halt) halt ;;
resume) resume ;;
*) usage ;;
esac

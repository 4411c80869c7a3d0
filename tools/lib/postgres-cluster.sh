#!/usr/bin/env bash
# Starts or stops a throw-away PostgreSQL cluster, for the store tests and the
# local cluster of replicas: a folder of its own under the temporary folder,
# listening on a free loopback port and its own socket folder, trust
# authentication for one user. Its users read its connection URI from
# STATE/uri and each makes a database of its own in it. PostgreSQL refuses to run as root, so as root the cluster runs as
# the user postgres.
# halt and resume stop and start the same server, its data kept, on its port.
# Usage: postgres-cluster.sh start|stop|halt|resume STATE
set -euo pipefail
action=$1
state=$2
# shellcheck source=waiting.sh
source "$(dirname "$0")/waiting.sh"
bin=$(pg_config --bindir 2>/dev/null || true)
[ -x "$bin/initdb" ] || bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}
stop() {
    if [ -f "$state/data-dir" ]; then
        local data
        data=$(cat "$state/data-dir")
        as_owner "$bin/pg_ctl" -D "$data/cluster" -m immediate stop >/dev/null 2>&1 || true
        rm -rf "$data"
        rm -f "$state/data-dir" "$state/uri" "$state/port"
    fi
}

run_server() {  # uses $data and $port
    # Durability is not what the tests are about: no fsync.
    as_owner "$bin/pg_ctl" -D "$data/cluster" -l "$data/server.log" -w -t 60 \
        -o "-p $port -k $data -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
        start >/dev/null || { cat "$data/server.log" >&2; exit 1; }
}

case $action in
start)
    stop
    mkdir -p "$state"
    data=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-postgres-XXXXXX")
    echo "$data" >"$state/data-dir"
    if [ "$(id -u)" -eq 0 ]; then
        chown postgres: "$data"
    fi
    as_owner "$bin/initdb" -D "$data/cluster" -U quorvane_test --auth=trust -E UTF8 \
        --no-instructions >"$data/initdb.log" 2>&1 || { cat "$data/initdb.log" >&2; exit 1; }
    port=$(free_port)
    echo "$port" >"$state/port"
    run_server
    echo "postgresql://quorvane_test@127.0.0.1:$port/postgres" >"$state/uri"
    ;;
halt)
    as_owner "$bin/pg_ctl" -D "$(cat "$state/data-dir")/cluster" -m fast -w stop >/dev/null
    ;;
resume)
    data=$(cat "$state/data-dir")
    port=$(cat "$state/port")
    run_server
    ;;
stop)
    stop
    ;;
*)
    echo "usage: postgres-cluster.sh start|stop|halt|resume STATE" >&2
    exit 2
    ;;
esac

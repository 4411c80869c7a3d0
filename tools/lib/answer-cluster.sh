# shellcheck shell=bash
# Answer-service replicas on loopback behind HAProxy, over one PostgreSQL bank
# in a throw-away cluster: what tools/run-cluster.sh runs and the cluster test
# drives. Sourced; the caller sets $source (the source tree) and $service (the
# answer-service program), and calls cluster_stop on exit. Works with and
# without set -e.
#
#   cluster_start DIR REPLICAS FRONT_PORT [TSV]   the whole cluster, the bank
#                                           imported from TSV (else the demo
#                                           bank); FRONT_PORT 0: any free port
#   cluster_replica_start I / cluster_replica_stop I   one replica (1-based)
#   cluster_replica_healthy I               its /health says 200
#   cluster_counted_requests                requests counted in the bank
#   cluster_stop                            everything, in reverse
#
# After cluster_start: $cluster_front (HAProxy's port), $cluster_bank (the
# bank's URI), replica_port[I], replica_http[I] and replica_pid[I]; replica I
# logs to DIR/replica-I.log and answers on its port and on the socket
# DIR/replica-I.sock, through which the front reaches it. Options in the array
# cluster_serve_options go to every replica's serve.

cluster_serve_options=()

# shellcheck source=waiting.sh
source "$source/tools/lib/waiting.sh"

# The requests the replicas have counted in the bank, today's and
# yesterday's (UTC) together, so a run across midnight adds up too.
cluster_counted_requests() {
    "$service" stats --bank "$cluster_bank" --days 2 | awk 'NR > 1 { sum += $2 } END { print sum + 0 }'
}

cluster_replica_healthy() { http_status_is 200 "http://127.0.0.1:${replica_http[$1]}/health"; }

cluster_replica_start() {
    local i=$1
    "$service" serve --bank "$cluster_bank" --listen 127.0.0.1 --port "${replica_port[$i]}" \
        --socket "$cluster_dir/replica-$i.sock" --http "127.0.0.1:${replica_http[$i]}" \
        "${cluster_serve_options[@]}" \
        2>>"$cluster_dir/replica-$i.log" &
    replica_pid[$i]=$!
}

cluster_replica_stop() {  # SIGTERM, then its exit status in $replica_status
    kill -TERM "${replica_pid[$1]}" 2>/dev/null
    replica_status=0
    wait "${replica_pid[$1]}" || replica_status=$?
    replica_pid[$1]=""
}

cluster_start() {
    cluster_dir=$1
    local replicas=$2 i
    cluster_front=$3
    local any_front=0 attempt
    [ "$cluster_front" != 0 ] || { any_front=1; cluster_front=$(free_port); }
    mkdir -p "$cluster_dir"
    bash "$source/tools/lib/postgres-cluster.sh" start "$cluster_dir/postgres" || return 1
    local uri
    uri=$(cat "$cluster_dir/postgres/uri")
    psql -q "$uri" -c "CREATE DATABASE bank" || return 1
    cluster_bank=${uri%/*}/bank
    "$service" import --bank "$cluster_bank" --tsv "${4:-$source/demo/bank.tsv}" 2>/dev/null ||
        return 1

    replica_port=() replica_http=() replica_pid=()
    for i in $(seq "$replicas"); do
        replica_port[$i]=$(free_port)
        replica_http[$i]=$(free_port)
        cluster_replica_start "$i"
    done
    for i in $(seq "$replicas"); do
        wait_until 30 cluster_replica_healthy "$i" || {
            cat "$cluster_dir/replica-$i.log" >&2
            return 1
        }
    done
    # A port chosen free may be taken by another program before HAProxy binds
    # it, and something answering there is then not the front: it counts as
    # up only once HAProxy itself listens there, else another port is tried.
    for attempt in 1 2 3; do
        cluster_front_start && return 0
        kill "$cluster_haproxy_pid" 2>/dev/null || true
        wait "$cluster_haproxy_pid" 2>/dev/null || true
        cat "$cluster_dir/haproxy.log" >&2
        [ "$any_front" = 1 ] || return 1
        echo "answer-cluster: port $cluster_front was taken (attempt $attempt); trying another" >&2
        cluster_front=$(free_port)
    done
    return 1
}

# HAProxy in front of the replicas: the packaged example, on loopback, with no
# syslog and connections within the shell's limit on open files, and one
# thread: on a machine it shares with the replicas and the clients, a second
# thread only adds a runnable thread to the cores' queue (paired runs on two
# cores: p99 11.8-14.0 ms with one, 12.9-16.3 ms with two, the same rate).
# It reaches the replicas through their Unix-domain sockets, health-checking
# them on their HTTP ports: on one machine a request then costs the kernel
# less than over loopback TCP (docs/scaling.md).
cluster_front_start() {
    {
        sed -e "s/^    bind :20010$/    bind 127.0.0.1:$cluster_front/" \
            -e "s/^    maxconn .*/    maxconn 2000\n    nbthread 1/" \
            -e '/^    log \/dev\/log/d' -e '/^    log global$/d' -e '/^    option tcplog$/d' \
            -e '/^    server replica/d' "$source/packaging/services/haproxy-answer-service.cfg"
        for i in "${!replica_port[@]}"; do
            echo "    server replica$i unix@$cluster_dir/replica-$i.sock" \
                "check addr 127.0.0.1 port ${replica_http[$i]}"
        done
    } >"$cluster_dir/haproxy.cfg"
    haproxy -f "$cluster_dir/haproxy.cfg" -db >"$cluster_dir/haproxy.log" 2>&1 &
    cluster_haproxy_pid=$!
    wait_until 10 cluster_front_is_haproxy
}

cluster_front_is_haproxy() {
    kill -0 "$cluster_haproxy_pid" 2>/dev/null &&
        ss -ltnpH "sport = :$cluster_front" | grep -q "pid=$cluster_haproxy_pid,"
}

cluster_stop() {  # safe under set -e, and for a cluster half started
    local pid
    if [ -n "${cluster_haproxy_pid:-}" ]; then
        kill "$cluster_haproxy_pid" 2>/dev/null || true
    fi
    for pid in "${replica_pid[@]}"; do
        if [ -n "$pid" ]; then
            kill -TERM "$pid" 2>/dev/null || true
        fi
    done
    wait 2>/dev/null || true
    if [ -n "${cluster_dir:-}" ]; then
        bash "$source/tools/lib/postgres-cluster.sh" stop "$cluster_dir/postgres" || true
    fi
}

#!/usr/bin/env bash
# The answer service past one machine, measured on this one: three replicas on
# a PostgreSQL bank behind HAProxy (tools/lib/answer-cluster.sh) against one
# replica on a SQLite bank asked directly, under the same load, in alternating
# rounds; then the same cluster under faults, 60 s each: (a) one replica
# SIGKILLed every 10 s and started again, (b) a rolling SIGTERM restart of all
# three, (c) PostgreSQL stopped for 15 s and started again. The load: 100
# clients in a closed loop, 100 questions a request, a tenth reworded or new
# (bench/ClusterLoad.cpp); under faults a request whose connection fails is
# sent once more on a new connection, and counted lost only when that fails
# too. For each fault run: requests answered right and wrong, lost, p99, and
# the requests the replicas counted in the bank against those answered. Also
# the index's memory per 100 000 questions.
# Usage: bench/cluster_bench.sh [speed|faults|all] [SECONDS]   (all, 60)
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
seconds=${2:-60}

tools/install-deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench --target answer-service quorvane_cluster_load >/dev/null

source=$PWD
build=$source/build/bench
service=$build/services/answer-service
load=$build/bench/quorvane_cluster_load
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-cluster-bench-XXXXXX")
# shellcheck source=../tools/lib/answer-cluster.sh
source tools/lib/answer-cluster.sh
cluster_serve_options=(--threads 1)  # three replicas share two cores with the rest
single_pid=""
cleanup() {
    [ -z "$single_pid" ] || kill "$single_pid" 2>/dev/null || true
    cluster_stop
    rm -rf "$work"
}
trap cleanup EXIT

"$load" --write-bank "$work/bank.tsv"
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
result() { sed -n 's/^result //p' "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }

echo "== the index's memory"
"$service" import --bank "$work/single.sqlite" --tsv "$work/bank.tsv" 2>/dev/null
printf '题目\t答案\n' >"$work/tiny.tsv"
"$service" import --bank "$work/tiny.sqlite" --tsv "$work/tiny.tsv" 2>/dev/null
memory_of() {  # memory_of BANK: VmRSS in kB of a service serving it, at rest
    local port pid rss
    port=$(free_port)
    "$service" serve --bank "$1" --port "$port" --threads 1 2>"$work/memory.log" &
    pid=$!
    wait_until 60 grep -q 'listening on' "$work/memory.log"
    sleep 1
    rss=$(rss_kb "$pid")
    kill "$pid"
    wait "$pid" || true
    echo "$rss"
}
full=$(memory_of "$work/single.sqlite")
tiny=$(memory_of "$work/tiny.sqlite")
echo "a service with 100 000 questions: $full kB; with one: $tiny kB; the index: $(((full - tiny) / 1024)) MB per 100 000 questions"

cluster_start "$work/cluster" 3 0 "$work/bank.tsv"
echo "cluster: HAProxy on $cluster_front before 3 replicas on $cluster_bank"

if [ "$what" = speed ] || [ "$what" = all ]; then
    echo "== speed: one replica on SQLite, asked directly, against three on PostgreSQL behind HAProxy"
    port=$(free_port)
    single_start() {
        "$service" serve --bank "$work/single.sqlite" --port "$port" --threads 2 2>"$work/single.log" &
        single_pid=$!
        wait_until 60 grep -q 'listening on' "$work/single.log"
    }
    single_stop() {
        kill "$single_pid"
        wait "$single_pid" || true
        single_pid=""
    }
    # The closed loop in four rounds, each asking the single replica and then
    # the cluster for 8 s: this machine's speed drifts by a fifth from minute
    # to minute, and side by side in every round, both see the same drift.
    # The one not asked idles meanwhile (nothing to count, nothing to write).
    # The figures pool the rounds: requests answered over all of them, and
    # the p99 of all their latencies.
    single_start
    rounds=4
    for round in $(seq "$rounds"); do
        "$load" --target "127.0.0.1:$port" --seconds 8 --latencies "$work/single-$round.ms" |
            tee "$work/single-$round.out"
        "$load" --target "127.0.0.1:$cluster_front" --seconds 8 \
            --latencies "$work/cluster-$round.ms" | tee "$work/cluster-$round.out"
    done
    rates_of() { for round in $(seq "$rounds"); do result "$work/$1-$round.out" per_second; done; }
    p99_of() { cat "$work/$1"-*.ms | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR - 1) * 0.99) + 1] }'; }
    mean_rate_of() { rates_of "$1" | awk '{ sum += $1 } END { print int(sum / NR) }'; }
    single_rate=$(mean_rate_of single)
    cluster_rate=$(mean_rate_of cluster)
    echo "closed loop, round by round: single $(rates_of single | paste -sd' ') requests/s," \
        "cluster $(rates_of cluster | paste -sd' ')"
    # Then the same offered rate for both, seven tenths of the lower closed
    # loop rate: latency at a load both carry, not at saturation.
    rate=$(python3 -c "print(min($single_rate, $cluster_rate) * 7 // 10)")
    "$load" --target "127.0.0.1:$port" --seconds 20 --rate "$rate" | tee "$work/single-paced.out"
    single_stop
    "$load" --target "127.0.0.1:$cluster_front" --seconds 20 --rate "$rate" | tee "$work/cluster-paced.out"
    echo "closed loop: cluster $cluster_rate requests/s against $single_rate:" \
        "ratio $(python3 -c "print(round($cluster_rate / $single_rate, 2))");" \
        "p99 $(p99_of cluster) ms against $(p99_of single) ms"
    echo "offered $rate requests/s: p99 cluster $(result "$work/cluster-paced.out" p99_ms) ms" \
        "against $(result "$work/single-paced.out" p99_ms) ms (p50 $(result "$work/cluster-paced.out" p50_ms)" \
        "against $(result "$work/single-paced.out" p50_ms))"
fi

restart_all() {  # the replicas stopped with SIGTERM and started again, the front seeing them up
    local i
    for i in 1 2 3; do
        cluster_replica_stop "$i"
        cluster_replica_start "$i"
    done
    for i in 1 2 3; do wait_until 60 cluster_replica_healthy "$i"; done
    sleep 2.5
}
fault_run() {  # fault_run NAME INJECT: the load through the front while INJECT runs
    local name=$1 inject=$2 before after i stopped=0 out=$work/fault-$2.out
    restart_all
    before=$(cluster_counted_requests)
    "$load" --target "127.0.0.1:$cluster_front" --seconds "$seconds" --retry >"$out" &
    local loader=$!
    "$inject"
    wait "$loader" || true
    for i in 1 2 3; do
        cluster_replica_stop "$i"
        [ "$replica_status" -ne 0 ] || stopped=$((stopped + 1))
        cluster_replica_start "$i"
    done
    after=$(cluster_counted_requests)
    cat "$out"
    echo "$name: answered $(result "$out" answered), right $(result "$out" right)," \
        "wrong $(result "$out" wrong), lost $(result "$out" lost)" \
        "(answered only on a second connection: $(result "$out" retried))," \
        "p99 $(result "$out" p99_ms) ms; counted in the bank $((after - before))" \
        "against $(result "$out" answered) answered; $stopped of 3 stopped with status 0 at the end"
}
kill_every_10s() {
    local round i
    for round in $(seq $((seconds / 10 - 1))); do
        sleep 10
        i=$(((round - 1) % 3 + 1))
        kill -KILL "${replica_pid[$i]}"
        wait "${replica_pid[$i]}" 2>/dev/null || true
        cluster_replica_start "$i"
    done
}
rolling_restart() {
    local i
    for i in 1 2 3; do
        sleep $((seconds / 4))
        cluster_replica_stop "$i"
        cluster_replica_start "$i"
        wait_until 60 cluster_replica_healthy "$i"
    done
}
database_down() {
    sleep $((seconds / 3))
    bash tools/lib/postgres-cluster.sh halt "$cluster_dir/postgres"
    sleep 15
    bash tools/lib/postgres-cluster.sh resume "$cluster_dir/postgres"
}
if [ "$what" = faults ] || [ "$what" = all ]; then
    echo "== faults, ${seconds} s each"
    fault_run "(a) SIGKILL every 10 s" kill_every_10s
    fault_run "(b) rolling SIGTERM restart" rolling_restart
    fault_run "(c) PostgreSQL down 15 s" database_down
fi

#!/usr/bin/env bash
# The answer service beside what an operator might pick instead: Redis 7
# from Debian holding the same bank as keys, one after the other on this
# machine under the same concurrency. Redis answers MGET of 100 random keys
# (redis-benchmark, 100 connections); ours answers requests of 100 questions
# (quorvane_service_load, 100 clients in a closed loop, 2 service threads,
# a tenth of the questions reworded and answered near), deciphering and
# enciphering each. Each key holds what our reply carries for its question:
# the question and its answer, GBK. Prints both, and ours against Redis's.
# Usage: bench/redis_compare.sh [SECONDS]   (10)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}

tools/install-deps.sh
if ! command -v redis-server >/dev/null || ! command -v redis-benchmark >/dev/null; then
    apt-get install -y -qq --no-install-recommends redis-server redis-tools >/dev/null
fi
cmake --preset bench >/dev/null
cmake --build --preset bench --target answer-service quorvane_service_load quorvane_cluster_load >/dev/null
build=build/bench
# shellcheck source=../tools/lib/waiting.sh
source tools/lib/waiting.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-redis-XXXXXX")
redis_pid=""
cleanup() {
    [ -z "$redis_pid" ] || kill "$redis_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The load runs' bank, as keys q:000000000000 to q:000000099999, the names
# redis-benchmark's __rand_int__ gives.
"$build/bench/quorvane_cluster_load" --write-bank "$work/bank.tsv"
port=$(free_port)
redis-server --port "$port" --bind 127.0.0.1 --save "" --appendonly no \
    --dir "$work" >"$work/redis.log" 2>&1 &
redis_pid=$!
wait_for_port "$port" || { cat "$work/redis.log"; exit 1; }
python3 - "$work/bank.tsv" >"$work/keys.resp" <<'PY'
import sys
out = sys.stdout.buffer
with open(sys.argv[1], encoding="utf-8") as bank:
    for number, line in enumerate(bank):
        question, answer = line.rstrip("\n").split("\t")[:2]
        key = b"q:%012d" % number
        value = (question + "\r\n" + answer + "\r\n").encode("gbk")
        out.write(b"*3\r\n$3\r\nSET\r\n$%d\r\n%s\r\n$%d\r\n%s\r\n" % (len(key), key, len(value), value))
PY
redis-cli -p "$port" --pipe <"$work/keys.resp" | tail -1
echo "redis keys: $(redis-cli -p "$port" dbsize), memory $(redis-cli -p "$port" info memory | sed -n 's/^used_memory_human:\(.*\)\r$/\1/p')"

# As many MGETs as take about the seconds asked for, at a first guess of
# 15 000 a second, then from what a short run shows.
mget=(MGET)
for _ in $(seq 100); do mget+=("q:__rand_int__"); done
probe=$(redis-benchmark -p "$port" -c 100 -n 20000 -r 100000 --csv "${mget[@]}" | tail -1)
rate=$(echo "$probe" | awk -F'"' '{ print int($4) }')
redis-benchmark -p "$port" -c 100 -n $((rate * seconds)) -r 100000 --csv "${mget[@]}" \
    | tail -1 >"$work/redis.csv"
kill "$redis_pid"
wait "$redis_pid" 2>/dev/null || true
redis_pid=""
# "MGET ...","rps","avg","min","p50","p95","p99","max"
redis_rps=$(awk -F'"' '{ print $4 }' "$work/redis.csv")
redis_p50=$(awk -F'"' '{ print $10 }' "$work/redis.csv")
redis_p99=$(awk -F'"' '{ print $14 }' "$work/redis.csv")
echo "redis: $redis_rps requests/s, p50 $redis_p50 ms, p99 $redis_p99 ms"

"$build/bench/quorvane_service_load" --service "$build/services/answer-service" \
    --clients 100 --seconds "$seconds" --service-threads 2 | tee "$work/ours.out"
ours_rps=$(sed -n 's/^requests: [0-9]* (\([0-9]*\) per second).*/\1/p' "$work/ours.out")
ours_p50=$(sed -n 's/^latency ms .*: p50 \([0-9.]*\), p99.*/\1/p' "$work/ours.out")
ours_p99=$(sed -n 's/^latency ms .*, p99 \([0-9.]*\),.*/\1/p' "$work/ours.out")
echo "ours: $ours_rps requests/s, p50 $ours_p50 ms, p99 $ours_p99 ms"
python3 -c "print(f'ours against redis: {$ours_rps / $redis_rps:.2f}x the requests/s; p99 {$ours_p99} ms against {$redis_p99} ms')"

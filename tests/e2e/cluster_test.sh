#!/usr/bin/env bash
# Three answer-service replicas on one PostgreSQL bank behind HAProxy, started
# as tools/run-cluster.sh starts them: the client's answers through the front
# equal a single service's; an import through one tool is answered by every
# replica within 1 s; a rolling SIGTERM restart of every replica under load
# loses no request; and once all have stopped, the counts they wrote add up to
# exactly the requests answered.
# Usage: cluster_test.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
service=$build/services/answer-service
cli=$build/cli/quorvane-cli
work=$(mktemp -d)
# shellcheck source=../../tools/lib/checks.sh
source "$source/tools/lib/checks.sh"
# shellcheck source=../../tools/lib/answer-cluster.sh
source "$source/tools/lib/answer-cluster.sh"
trap 'cluster_stop; rm -rf "$work"' EXIT

if ! command -v haproxy >/dev/null; then
    skip "the cluster (no haproxy here: tools/install-deps.sh installs it)"
    checks_finish
    exit
fi
cluster_start "$work/cluster" 3 0 || { echo "FAILED:  the cluster did not start" >&2; exit 1; }

asked=0  # requests sent that the service may have counted
ask() {  # ask PAGE PORT: the client's answers
    asked=$((asked + 1))
    "$cli" ask --page "$1" --port "$2" --timeout 20 2>/dev/null
}
milliseconds() { echo $(($(date +%s%N) / 1000000)); }
before=()

echo "== through the front, as one service"
for page in 1 2; do
    python3 "$source/demo/visible_text.py" "$source/demo/site/exam/$page.htm" >"$work/exam-$page.txt"
    ask "$work/exam-$page.txt" "$cluster_front" >"$work/front-$page.txt"
    check "exam page $page is answered as one service answers it" \
        diff -q "$work/front-$page.txt" "$source/tests/e2e/expected/exam-$page.txt"
done

echo "== an import reaches every replica"
printf '集群导入的新题目是什么？\t集群导入的答案\n' >"$work/new.tsv"
# A page as the client takes it (nine questions at least), the new one first.
python3 -c 'for k in range(1, 10):
    which = "新" if k == 1 else f"第{k}道"
    print(f"{k}、集群导入的{which}题目是什么？\nA、甲\nB、乙")' >"$work/new-page.txt"
reloads() {  # reloads I: the bank reloads replica I has made
    curl -s -m 2 "http://127.0.0.1:${replica_http[$1]}/metrics" |
        sed -n 's/^answer_bank_reloads_total //p'
}
for i in 1 2 3; do before[$i]=$(reloads "$i"); done
"$service" import --bank "$cluster_bank" --tsv "$work/new.tsv" 2>/dev/null
imported=$(milliseconds)
# Each replica's metrics, asked in turn every 20 ms, tell when it has the
# import; the client, slower to start, then confirms each one answers it.
latest=0
waiting=(1 2 3)
while [ ${#waiting[@]} -gt 0 ] && [ $(($(milliseconds) - imported)) -lt 5000 ]; do
    still=()
    for i in "${waiting[@]}"; do
        if [ "$(reloads "$i")" -gt "${before[$i]}" ]; then
            latest=$(($(milliseconds) - imported))
        else
            still+=("$i")
        fi
    done
    waiting=("${still[@]}")
    sleep 0.02
done
all_within_a_second() { [ ${#waiting[@]} -eq 0 ] && [ "$latest" -le 1000 ]; }
check "every replica has the import within 1 s (the last after $latest ms)" all_within_a_second
for i in 1 2 3; do
    ask "$work/new-page.txt" "${replica_port[$i]}" >"$work/new-answers-$i.txt"
    check "replica $i answers the imported question" grep -qx '集群导入的答案' "$work/new-answers-$i.txt"
done

echo "== a rolling restart under load"
expected=$(cat "$source/tests/e2e/expected/exam-1.txt")
ask_front() { "$cli" ask --page "$work/exam-1.txt" --port "$cluster_front" --timeout 20 2>/dev/null; }
load() {  # load OUT: asks exam page 1 through the front until $work/stop-load exists
    local answer outcome
    while [ ! -e "$work/stop-load" ]; do
        outcome=ok
        answer=$(ask_front)
        if [ -z "$answer" ]; then  # not answered: once more, on a new connection
            answer=$(ask_front)
            outcome=retried
        fi
        if [ -z "$answer" ]; then
            echo lost
        elif [ "$answer" != "$expected" ]; then
            echo wrong
        else
            echo "$outcome"
        fi
    done >"$1"
}
load "$work/load-1" &
loader1=$!
load "$work/load-2" &
loader2=$!
restarted=0
for i in 1 2 3; do
    sleep 1
    cluster_replica_stop "$i"
    [ "$replica_status" -eq 0 ] && restarted=$((restarted + 1))
    cluster_replica_start "$i"
    wait_until 30 cluster_replica_healthy "$i"
    sleep 2.5  # the front sees it up again: two good checks a second apart
done
touch "$work/stop-load"
wait "$loader1" "$loader2"
tally() { cat "$work"/load-* | grep -cx "$1"; }
ok=$(tally ok) retried=$(tally retried) lost=$(tally lost) wrong=$(tally wrong)
echo "load: $ok answered at once, $retried after one retry, $lost lost, $wrong wrong"
check "each replica drained and stopped with status 0" [ "$restarted" -eq 3 ]
check "requests were answered throughout ($ok)" [ "$ok" -ge 20 ]
check "none wrong" [ "$wrong" -eq 0 ]
check "none lost, even after one retry" [ "$lost" -eq 0 ]
answered=$((asked + ok + retried))

echo "== the counts add up"
stopped=0
for i in 1 2 3; do
    cluster_replica_stop "$i"
    [ "$replica_status" -eq 0 ] && stopped=$((stopped + 1))
done
check "all three stop with status 0" [ "$stopped" -eq 3 ]
counted=$(cluster_counted_requests)
echo "requests answered: $answered (of them retried: $retried); counted in the bank: $counted"
check "the bank counts every request answered, once" [ "$counted" -eq "$answered" ]
checks_finish

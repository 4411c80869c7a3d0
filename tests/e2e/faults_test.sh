#!/usr/bin/env bash
# Faults that users and operators meet, injected into the real programs, each
# with the outcome checked: the exam page's renderer killed, the bank's disk
# full and freed, a bank moved over the served one, a reload while the bank
# loads, the descriptor limit reached, options out of range, an import into
# another program's database or a damaged bank, banks that cannot be written,
# the shared PostgreSQL bank stopped and started again.
# Loopback only; every wait is bounded. The full disk (a small tmpfs) and the
# read-only banks (served as the user nobody) need root, as CI runs; without
# it they are reported skipped.
# Usage: faults_test.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
service=$build/services/answer-service
updates=$build/services/update-service
admin=$build/services/admin-service
cli=$build/cli/quorvane-cli
work=$(mktemp -d)
chmod 755 "$work"  # the read-only banks are read by another user
pids=()
# shellcheck source=../../tools/lib/checks.sh
source "$source/tools/lib/checks.sh"
# shellcheck source=../../tools/lib/waiting.sh
source "$source/tools/lib/waiting.sh"
cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
    wait 2>/dev/null
    mountpoint -q "$work/disk" 2>/dev/null && umount "$work/disk"
    bash "$source/tools/lib/postgres-cluster.sh" stop "$work/postgres" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

listening_port() { sed -n 's/.*listening on .*:\([0-9]*\)$/\1/p' "$1"; }
serve() {  # serve LOG ARGS...: starts the answer service; its port in $port, its pid in $pid
    local log=$1
    shift
    "$service" serve --port 0 "$@" 2>"$log" &
    pid=$!
    pids+=("$pid")
    wait_until 20 grep -q 'listening on' "$log" || { cat "$log" >&2; return 1; }
    port=$(listening_port "$log")
}
stop() {  # stop PID: SIGTERM, and its exit status in $status
    kill -TERM "$1" 2>/dev/null
    wait "$1"
    status=$?
}
count() { grep -c -- "$2" "$1"; }
ask() {  # ask PAGE: the client's answers from the service on $port
    "$cli" ask --page "$1" --port "$port" --timeout 20
}
# A page of N numbered questions the demo bank lacks, all different.
unknown_page() {
    python3 -c 'import sys
for k in range(1, int(sys.argv[1]) + 1):
    print(f"{k}、故障{sys.argv[2]}第{k}号题目是什么？\nA、甲\nB、乙")' "$1" "$2"
}
refused() {  # refused STATUS TEXT COMMAND...: the command ends with STATUS, saying TEXT
    local status=$1 text=$2
    shift 2
    timeout 20 "$@" >/dev/null 2>"$work/refusal"
    local got=$?
    [ "$got" -eq "$status" ] && grep -q -- "$text" "$work/refusal" && return 0
    echo "exit $got, expected $status with \"$text\": $(cat "$work/refusal")" >&2
    return 1
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

python3 "$source/demo/visible_text.py" "$source/demo/site/exam/1.htm" >"$work/exam-1.txt"
"$service" import --bank "$work/demo.sqlite" --tsv "$source/demo/bank.tsv" 2>/dev/null

echo "== the exam page's renderer is killed"
if [ -x "$build/tests/quorvane_desktop_faults" ]; then
    check "the program says the page stopped, keeps the answers and opens it again" \
        timeout 120 bash "$source/tools/desktop/with-demo.sh" "$build" "$source" \
        "$build/tests/quorvane_desktop_faults" --screenshots "$build/screenshots/faults"
else
    skip "the renderer (no desktop build)"
fi

echo "== the bank's disk is full, then has room again"
if [ "$(id -u)" -eq 0 ] && mkdir -p "$work/disk" && mount -t tmpfs -o size=2m tmpfs "$work/disk"; then
    cp "$work/demo.sqlite" "$work/disk/bank.sqlite"
    serve "$work/full.log" --bank "$work/disk/bank.sqlite"
    dd if=/dev/zero of="$work/disk/filler" bs=4k 2>/dev/null
    unknown_page 400 满 >"$work/full-page.txt"
    check "the service answers with its disk full" bash -c "$(declare -f ask); cli='$cli' port=$port ask '$work/full-page.txt' >/dev/null"
    sleep 3  # several failed writes
    check "the failed write is reported once" [ "$(count "$work/full.log" 'cannot record usage')" -eq 1 ]
    rm -f "$work/disk/filler"
    check "once there is room the held counts are written: all 400 questions" \
        wait_until 15 bash -c "[ \$('$service' misses --bank '$work/disk/bank.sqlite' | grep -c '故障满') -eq 400 ]"
    check "the recovery is reported once" [ "$(count "$work/full.log" 'usage records written again')" -eq 1 ]
    dd if=/dev/zero of="$work/disk/filler" bs=4k 2>/dev/null
    unknown_page 9 再满 >"$work/full-again.txt"
    ask "$work/full-again.txt" >/dev/null 2>&1
    stop "$pid"
    check "a last write that fails ends the service with status 1" [ "$status" -eq 1 ]
    check "and says what was not written" grep -q 'the last usage records could not be written' "$work/full.log"
    rm -f "$work/disk/filler"
    umount "$work/disk"
else
    skip "the full disk (needs root to mount a small tmpfs)"
fi

echo "== another bank is moved over the served one"
cp "$work/demo.sqlite" "$work/moved.sqlite"
serve "$work/moved.log" --bank "$work/moved.sqlite"
"$service" export --bank "$work/demo.sqlite" | python3 -c 'import sys
for line in sys.stdin:
    question, answer = line.rstrip("\n").split("\t")[:2]
    print(question + "\t" + ("改过的答案" if question.startswith("发布商品时，商品标题") else answer))' >"$work/changed.tsv"
check "one answer differs" [ "$(diff "$work/changed.tsv" <("$service" export --bank "$work/demo.sqlite") | grep -c '^<')" -eq 1 ]
"$service" import --bank "$work/changed.sqlite" --tsv "$work/changed.tsv" 2>/dev/null
check "the new bank has as many entries as the old" [ "$("$service" export --bank "$work/changed.sqlite" | wc -l)" -eq "$("$service" export --bank "$work/demo.sqlite" | wc -l)" ]
mv "$work/changed.sqlite" "$work/moved.sqlite"
check "the changed answer is served wait_until 5 s" wait_until 5 bash -c "$(declare -f ask); cli='$cli' port=$port ask '$work/exam-1.txt' 2>/dev/null | grep -qx '改过的答案'"
unknown_page 9 挪 >"$work/moved-page.txt"
ask "$work/moved-page.txt" >/dev/null 2>&1
check "unanswered questions are recorded in the bank moved in" wait_until 10 bash -c "'$service' misses --bank '$work/moved.sqlite' | grep -q '故障挪'"
check "no usage write failed" [ "$(count "$work/moved.log" 'cannot record usage')" -eq 0 ]
stop "$pid"
check "the service stops with status 0" [ "$status" -eq 0 ]

echo "== the shared database stops, and comes back"
cluster=$source/tools/lib/postgres-cluster.sh
if bash "$cluster" start "$work/postgres" 2>"$work/postgres.err"; then
    shared=$(sed 's|/[^/]*$||' "$work/postgres/uri")/faults
    psql -q "$(cat "$work/postgres/uri")" -c "CREATE DATABASE faults"
    "$service" import --bank "$shared" --tsv "$source/demo/bank.tsv" 2>/dev/null
    serve "$work/down.log" --bank "$shared"
    bash "$cluster" halt "$work/postgres"
    check "with the database down the service answers from memory" bash -c "$(declare -f ask); cli='$cli' port=$port ask '$work/exam-1.txt' 2>/dev/null | diff -q - '$source/tests/e2e/expected/exam-1.txt' >/dev/null"
    unknown_page 9 断 >"$work/down-page.txt"
    ask "$work/down-page.txt" >/dev/null 2>&1
    sleep 3  # several failed writes and checks
    check "the lost database is reported once for usage" [ "$(count "$work/down.log" 'cannot record usage')" -eq 1 ]
    check "and once for the bank" [ "$(count "$work/down.log" 'cannot read the bank')" -eq 1 ]
    bash "$cluster" resume "$work/postgres"
    check "once it is back the held counts are written" \
        wait_until 30 bash -c "[ \$('$service' misses --bank '$shared' | grep -c '故障断') -eq 9 ]"
    printf '故障断第1号题目是什么？\t补上的答案\n' >"$work/filled-down.tsv"
    "$service" import --bank "$shared" --tsv "$work/filled-down.tsv" 2>/dev/null
    check "and a change to the bank is served again wait_until 5 s" wait_until 5 bash -c "$(declare -f ask); cli='$cli' port=$port ask '$work/down-page.txt' 2>/dev/null | grep -qx '补上的答案'"
    stop "$pid"
    check "the service stops with status 0" [ "$status" -eq 0 ]

    bash "$cluster" halt "$work/postgres"
    "$service" serve --port 0 --http 127.0.0.1:0 --bank "$shared" 2>"$work/late.log" &
    late=$!
    pids+=("$late")
    wait_until 10 grep -q 'health and metrics on' "$work/late.log"
    health="$(sed -n 's|.*health and metrics on \(http://.*\)/$|\1|p' "$work/late.log")/health"
    check "a service started while the database is down answers 503" \
        wait_until 10 http_status_is 503 "$health"
    sleep 4  # several tries to reach it
    check "and says why once" [ "$(count "$work/late.log" 'waiting for the database')" -eq 1 ]
    bash "$cluster" resume "$work/postgres"
    check "once the database answers it serves: 200" \
        wait_until 30 http_status_is 200 "$health"
    port=$(listening_port "$work/late.log")
    check "and answers" bash -c "$(declare -f ask); cli='$cli' port=$port ask '$work/exam-1.txt' 2>/dev/null | diff -q - '$source/tests/e2e/expected/exam-1.txt' >/dev/null"
    stop "$late"
    check "it stops with status 0" [ "$status" -eq 0 ]
    bash "$cluster" stop "$work/postgres"
else
    skip "the shared database (no PostgreSQL cluster could start: $(head -n 1 "$work/postgres.err"))"
fi

echo "== a reload asked for while the bank is still loading"
python3 -c 'for i in range(200000): print(f"重载测试题目第{i}号的内容是什么？\t答案{i}")' >"$work/large.tsv"
"$service" import --bank "$work/large.sqlite" --tsv "$work/large.tsv" 2>/dev/null
"$service" serve --port 0 --bank "$work/large.sqlite" 2>"$work/large.log" &
pid=$!
pids+=("$pid")
sleep 0.2
kill -HUP "$pid"
check "the service lives through the reload" wait_until 30 grep -q 'listening on' "$work/large.log"
port=$(listening_port "$work/large.log")
check "and answers" bash -c "$(declare -f ask); cli='$cli' port=$port ask '$work/exam-1.txt' >/dev/null 2>&1; [ \$? -eq 0 ]"
check "and reloads as asked" wait_until 30 grep -q 'reloaded the bank' "$work/large.log"
stop "$pid"
check "the service stops with status 0" [ "$status" -eq 0 ]

echo "== the descriptor limit is reached"
hold_connections() {  # hold_connections PORT COUNT SECONDS: idle connections, held
    python3 -c 'import socket, sys, time
held = [socket.create_connection(("127.0.0.1", int(sys.argv[1]))) for _ in range(int(sys.argv[2]))]
time.sleep(float(sys.argv[3]))' "$@" &
    pids+=($!)
}
(ulimit -n 256 && exec "$service" serve --port 0 --bank "$work/demo.sqlite" --idle-seconds 4) 2>"$work/limit.log" &
pid=$!
pids+=("$pid")
wait_until 20 grep -q 'listening on' "$work/limit.log"
port=$(listening_port "$work/limit.log")
check "the start says --max-connections cannot be reached" grep -q 'max-connections 10000 cannot be reached' "$work/limit.log"
hold_connections "$port" 400 6
sleep 1
before=$(cpu_ticks "$pid")
sleep 2
after=$(cpu_ticks "$pid")
check "at the limit the service does not spin (used $((after - before)) of $((2 * $(getconf CLK_TCK))) ticks in 2 s)" [ $((after - before)) -lt $(($(getconf CLK_TCK) / 2)) ]
check "the failure to accept is reported once" [ "$(count "$work/limit.log" 'cannot accept connections')" -eq 1 ]
check "a new client is answered once idle connections close" bash -c "$(declare -f ask); cli='$cli' port=$port ask '$work/exam-1.txt' >/dev/null 2>&1"
check "the recovery is reported" grep -q 'accepting connections again' "$work/limit.log"
stop "$pid"
(ulimit -n 64 && exec "$updates" --newest 22 --note 新 --port 0) 2>"$work/update-limit.log" &
pid=$!
pids+=("$pid")
wait_until 20 grep -q 'listening on' "$work/update-limit.log"
hold_connections "$(listening_port "$work/update-limit.log")" 100 4
sleep 1
before=$(cpu_ticks "$pid")
sleep 2
after=$(cpu_ticks "$pid")
check "nor does the version service ($((after - before)) ticks in 2 s)" [ $((after - before)) -lt $(($(getconf CLK_TCK) / 2)) ]
stop "$pid"

echo "== options out of range"
while IFS='|' read -r name arguments; do
    # shellcheck disable=SC2086
    "$service" $arguments --bank "$work/demo.sqlite" >/dev/null 2>"$work/option.err"
    status=$?
    check "$arguments: status 2, one line naming --$name" bash -c "[ $status -eq 2 ] && [ \$(wc -l <'$work/option.err') -eq 1 ] && grep -q -- '--$name takes' '$work/option.err'"
done <<'CASES'
port|serve --port -1
port|serve --port 65536
idle-seconds|serve --idle-seconds -1
idle-seconds|serve --idle-seconds 0
max-connections|serve --max-connections 0
max-frame-bytes|serve --max-frame-bytes 0
days|stats --days -5
min-count|misses --min-count 0
http|serve --http localhost:9100
http|serve --http 127.0.0.1:70000
CASES
check "--config given a folder: status 2, naming it" refused 2 'it is a folder' "$service" serve --config "$work"
check "the version service's --port -1: status 2" bash -c "'$updates' --newest 1 --note x --port -1 2>/dev/null; [ \$? -eq 2 ]"
serve "$work/tiny.log" --bank "$work/demo.sqlite" --similar 1e-20
sed 's/发布商品时，商品标题/发布商品时商品的标题/' "$work/exam-1.txt" >"$work/reworded.txt"
check "--similar 1e-20 still answers from the nearest question" bash -c "$(declare -f ask); cli='$cli' port=$port ask '$work/reworded.txt' 2>/dev/null | grep -qx '【相似题】B、违规行为'"
stop "$pid"

echo "== import into something that is not our bank"
python3 -c 'import sqlite3, sys
db = sqlite3.connect(sys.argv[1]); db.execute("CREATE TABLE people (name TEXT)"); db.commit()' "$work/foreign.sqlite"
tables() { python3 -c 'import sqlite3, sys; print(sorted(r[0] for r in sqlite3.connect(sys.argv[1]).execute("SELECT name FROM sqlite_master")))' "$1"; }
before=$(tables "$work/foreign.sqlite")
check "another program's database: status 1, saying so" refused 1 'not a question bank: it holds another program' "$service" import --bank "$work/foreign.sqlite" --tsv "$source/demo/bank.tsv"
check "and nothing is added to it" [ "$(tables "$work/foreign.sqlite")" = "$before" ]
python3 -c 'for i in range(3000): print(f"损坏测试第{i}号题目？\t答案{i}")' >"$work/damaged.tsv"
"$service" import --bank "$work/damaged.sqlite" --tsv "$work/damaged.tsv" 2>/dev/null
python3 -c 'import sys
data = bytearray(open(sys.argv[1], "rb").read())
for page in range(4096, len(data) - 200, 4096):
    data[page:page + 200] = b"\x5a" * 200
open(sys.argv[1], "wb").write(data)' "$work/damaged.sqlite"
check "a damaged bank: status 1, naming the file" refused 1 'damaged.sqlite is damaged' "$service" import --bank "$work/damaged.sqlite" --tsv "$source/demo/bank.tsv"
check "serve refuses it, naming the file" refused 1 'damaged.sqlite' "$service" serve --port 0 --bank "$work/damaged.sqlite"

echo "== the console's bad input"
check "an operator's name it cannot take: status 2" refused 2 "an operator's name is" "$admin" add-user 'ann smith' --bank "$work/demo.sqlite"
check "a password too short: status 1, nothing changed" refused 1 'the password must be' bash -c "echo short | '$admin' add-user ann --bank '$work/demo.sqlite'"
check "no operator was added" bash -c "! sqlite3 '$work/demo.sqlite' 'SELECT name FROM operators' 2>/dev/null | grep -q ann"
check "no command: status 2" refused 2 'no command given' "$admin" --bank "$work/demo.sqlite"
check "plain HTTP off loopback: status 2, saying why" refused 2 'not a loopback address' "$admin" serve --bank "$work/demo.sqlite" --listen 0.0.0.0
check "another program's database: status 1" refused 1 'not a question bank' "$admin" serve --bank "$work/foreign.sqlite" --port 0
check "a certificate without its key: status 2" refused 2 'go together' "$admin" serve --bank "$work/demo.sqlite" --tls-cert "$work/none.crt"
check "a certificate it cannot read: status 1, naming it" refused 1 'cannot read .*none.crt: No such file' "$admin" serve --bank "$work/demo.sqlite" --tls-cert "$work/none.crt" --tls-key "$work/none.key"

echo "== banks that cannot be written"
if [ "$(id -u)" -eq 0 ]; then
    as_nobody() { exec setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
    mkdir -m 755 "$work/readonly"
    cp "$work/demo.sqlite" "$work/readonly/bank.sqlite"
    python3 -c 'import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("CREATE TABLE answers (id INTEGER PRIMARY KEY, question BLOB NOT NULL, answer BLOB NOT NULL)")
db.execute("INSERT INTO answers(question, answer) VALUES (?, ?)", ("老题".encode("gbk"), "老答案".encode("gbk")))
db.commit()' "$work/readonly/old.sqlite"
    chmod 644 "$work/readonly"/*.sqlite
    (as_nobody "$service" serve --port 0 --bank "$work/readonly/bank.sqlite") 2>"$work/readonly.log" &
    pid=$!
    pids+=("$pid")
    wait_until 20 grep -q 'listening on' "$work/readonly.log"
    port=$(listening_port "$work/readonly.log")
    check "serve says once at start that use will not be recorded" [ "$(count "$work/readonly.log" 'will not be recorded')" -eq 1 ]
    check "and answers" bash -c "$(declare -f ask); cli='$cli' port=$port ask '$work/exam-1.txt' | diff -q - '$source/tests/e2e/expected/exam-1.txt' >/dev/null"
    sleep 2
    check "with no error after" [ "$(wc -l <"$work/readonly.log")" -eq 2 ]
    stop "$pid"
    check "it stops with status 0" [ "$status" -eq 0 ]
    for command in export misses stats; do
        check "$command reads a read-only bank from before the usage records" bash -c "$(declare -f as_nobody); as_nobody '$service' $command --bank '$work/readonly/old.sqlite' >/dev/null"
        check "and leaves it as it was" [ "$(tables "$work/readonly/old.sqlite")" = "['answers']" ]
    done
else
    skip "the read-only banks (needs root to serve as another user)"
fi

checks_finish

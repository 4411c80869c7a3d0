#!/usr/bin/env bash
# End to end: the command-line client against the real answer service over
# the demo exam pages, the bank tools, the version service and the failure
# exits. Usage: companions_test.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
source=$2
cli=$build/cli/quorvane-cli
service=$build/services/answer-service
updates=$build/services/update-service
work=$(mktemp -d)
pids=()
# shellcheck source=../../tools/lib/checks.sh
source "$source/tools/lib/checks.sh"
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# shellcheck source=../../tools/lib/waiting.sh
source "$source/tools/lib/waiting.sh"
exit_status() {  # exit_status EXPECTED COMMAND...
    local expected=$1
    shift
    "$@" >"$work/out" 2>"$work/err"
    local status=$?
    [ "$status" -eq "$expected" ] || { echo "exit $status, expected $expected: $*" >&2; cat "$work/err" >&2; return 1; }
}

# Command-line conventions: usage on standard output, the release with --version.
version=$(sed -n 's/^project([A-Za-z]* VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
for program in "$cli" "$service" "$updates" "python3 $source/demo/serve.py"; do
    name=$(basename "${program##* }")
    check "$name --help: usage on standard output, exit 0" bash -c "$program --help >'$work/help' 2>/dev/null && grep -qi usage '$work/help'"
    check "$name --version names the release" bash -c "$program --version 2>/dev/null | grep -q ' $version\$'"
done

for page in 1 2; do
    python3 "$source/demo/visible_text.py" "$source/demo/site/exam/$page.htm" >"$work/exam-$page.txt"
done

# The bank tools: import, export, and a failed import that changes nothing.
check "import the sample bank" exit_status 0 "$service" import --bank "$work/bank.sqlite" --tsv "$source/demo/bank.tsv"
check "export gives the sample back" bash -c "'$service' export --bank '$work/bank.sqlite' | cmp -s - '$source/demo/bank.tsv'"
printf '好问题？\t好答案\n坏 问题\t答案\n没有制表符\n' >"$work/bad.tsv"
check "a bad TSV is refused" exit_status 1 "$service" import --bank "$work/bank.sqlite" --tsv "$work/bad.tsv"
check "the refusal names lines 2 and 3" bash -c "grep -q 'bad.tsv:2:' '$work/err' && grep -q 'bad.tsv:3:' '$work/err'"
check "the bank is unchanged" bash -c "'$service' export --bank '$work/bank.sqlite' | cmp -s - '$source/demo/bank.tsv'"
check "a missing bank is an error" exit_status 1 "$service" export --bank "$work/none.sqlite"
check "no command is a usage error" exit_status 2 "$service"

# A configuration file, as the systemd units use one: the bank comes from
# the file, the port from the command line, which wins over the file's.
printf '# as packaged\nbank = %s\nport = 1\nidle-seconds = 30\n' "$work/bank.sqlite" >"$work/answer.conf"
printf 'bank = %s\ncolour = blue\n' "$work/bank.sqlite" >"$work/unknown.conf"
check "an unknown option in the file is a usage error naming the file" bash -c "'$service' serve --config '$work/unknown.conf' 2>&1 >/dev/null | grep -q 'unknown.conf: unrecognised option .colour.'"
check "an unreadable configuration file is a usage error" exit_status 2 "$service" serve --config "$work/none.conf"

# The exam road over both demo pages.
port=$(free_port)
"$service" serve --config "$work/answer.conf" --port "$port" 2>/dev/null &
service_pid=$!
pids+=($!)
check "the service listens" wait_for_port "$port"
for page in 1 2; do
    check "exam page $page is answered" bash -c "'$cli' ask --page '$work/exam-$page.txt' --markup '$source/demo/site/exam/$page.htm' --port $port | diff - '$source/tests/e2e/expected/exam-$page.txt'"
done

# The bank maintenance loop while the service runs: the client sums up, the
# miss is recorded, the misses list filled in and imported is picked up
# without a restart, and a question worded a little differently is answered
# from its near match.
check "the client sums up on standard error" bash -c "'$cli' ask --page '$work/exam-1.txt' --markup '$source/demo/site/exam/1.htm' --port $port 2>&1 >/dev/null | grep -qx 'quorvane-cli: 14 questions: 13 answered exactly, 0 answered near, 1 not answered'"
wait_for_misses() {  # the records are written about once a second
    for _ in $(seq 100); do
        "$service" misses --bank "$work/bank.sqlite" >"$work/misses.tsv" 2>/dev/null
        grep -qx '这是一道题库里没有的新题目，请自行作答。		2' "$work/misses.tsv" && return 0
        sleep 0.05
    done
    return 1
}
check "the unanswered question is recorded, asked twice" bash -c "$(declare -f wait_for_misses); service='$service' work='$work' wait_for_misses"
sed 's/\t\t/\t自行作答即可\t/' "$work/misses.tsv" >"$work/filled.tsv"
printf '另一道未填的题目\t\t1\n' >>"$work/filled.tsv"
check "the filled-in list imports, the unfilled row skipped" bash -c "'$service' import --bank '$work/bank.sqlite' --tsv '$work/filled.tsv' 2>&1 | grep -q 'imported 1 answers; skipped 1 line(s) without an answer'"
answered_all() { for _ in $(seq 100); do "$cli" ask --page "$work/exam-1.txt" --markup "$source/demo/site/exam/1.htm" --port "$port" 2>"$work/summary" >/dev/null; grep -q ' 14 answered exactly' "$work/summary" && return 0; sleep 0.1; done; return 1; }
check "the running service answers it after the import" bash -c "$(declare -f answered_all); cli='$cli' work='$work' source='$source' port=$port answered_all"
check "no miss is left to fill in" bash -c "[ -z \"\$('$service' misses --bank '$work/bank.sqlite')\" ]"
sed 's/发布商品时，商品标题/发布商品时商品的标题/' "$work/exam-1.txt" >"$work/reworded.txt"
check "a reworded question is answered from its near match" bash -c "'$cli' ask --page '$work/reworded.txt' --port $port 2>'$work/summary' | grep -qx '【相似题】B、违规行为' && grep -q '13 answered exactly, 1 answered near, 0 not answered' '$work/summary'"

# A normal stop writes what the service had not yet written: the near
# answer given just before it is in the day's statistics.
kill -TERM "$service_pid"
wait "$service_pid" 2>/dev/null
check "the statistics survive the stop" bash -c "'$service' stats --bank '$work/bank.sqlite' | awk -F'\t' 'NR == 2 && \$2 >= 5 && \$5 == 1 { found = 1 } END { exit !found }'"
"$service" serve --config "$work/answer.conf" --port "$port" 2>/dev/null &
pids+=($!)
wait_for_port "$port"

# The same tools and road on a PostgreSQL bank, in a database of its own in
# the cluster the test run started (QUORVANE_TEST_POSTGRES names its URI's file).
if [ -s "${QUORVANE_TEST_POSTGRES:-}" ]; then
    cluster=$(sed 's|/[^/]*$||' "$QUORVANE_TEST_POSTGRES")
    database=companions_$$_$RANDOM
    psql -q "$cluster/postgres" -c "CREATE DATABASE $database" >/dev/null
    shared=$cluster/$database
    check "import into PostgreSQL" exit_status 0 "$service" import --bank "$shared" --tsv "$source/demo/bank.tsv"
    check "export from PostgreSQL gives the sample back" bash -c "'$service' export --bank '$shared' | cmp -s - '$source/demo/bank.tsv'"
    shared_port=$(free_port)
    "$service" serve --bank "$shared" --port "$shared_port" 2>/dev/null &
    shared_pid=$!
    pids+=($!)
    check "the service on PostgreSQL listens" wait_for_port "$shared_port"
    check "exam page 1 is answered from PostgreSQL" bash -c "'$cli' ask --page '$work/exam-1.txt' --markup '$source/demo/site/exam/1.htm' --port $shared_port 2>/dev/null | diff - '$source/tests/e2e/expected/exam-1.txt'"
    kill -TERM "$shared_pid"
    wait "$shared_pid" 2>/dev/null
    check "its miss is recorded in PostgreSQL" bash -c "'$service' misses --bank '$shared' | grep -qx '这是一道题库里没有的新题目，请自行作答。		1'"
    check "and its use" bash -c "'$service' stats --bank '$shared' | awk -F'\t' 'NR == 2 && \$2 == 1 && \$4 == 13 { found = 1 } END { exit !found }'"
    psql -q "$cluster/postgres" -c "DROP DATABASE $database WITH (FORCE)" >/dev/null
else
    skip "the road on PostgreSQL (no cluster: ctest starts one)"
fi

# Failure exits of the client.
head -n 9 "$work/exam-1.txt" >"$work/short.txt"
check "fewer than 9 questions: exit 5" exit_status 5 "$cli" ask --page "$work/short.txt" --port "$port"
check "an unreadable page: exit 2" exit_status 2 "$cli" ask --page "$work/missing.txt" --port "$port"
check "a bad option: exit 2" exit_status 2 "$cli" ask --page "$work/exam-1.txt" --port nine
check "nobody listening: exit 3" exit_status 3 "$cli" ask --page "$work/exam-1.txt" --port "$(free_port)"
dying_port_file=$work/dying-port
python3 "$source/tests/e2e/fake_dying_service.py" >"$dying_port_file" &
pids+=($!)
for _ in $(seq 100); do [ -s "$dying_port_file" ] && break; sleep 0.05; done
check "a service that dies mid-reply: exit 4" exit_status 4 "$cli" ask --page "$work/exam-1.txt" --port "$(cat "$dying_port_file")" --timeout 5

# The cipher commands.
check "stream round trip" bash -c "printf 'plain text' | '$cli' encrypt | '$cli' decrypt | grep -qx 'plain text'"
check "block round trip" bash -c "printf 'plain text' | '$cli' encrypt --mode block --key k | '$cli' decrypt --mode block --key k | grep -qx 'plain text'"
check "a block frame under the wrong key is refused" bash -c "printf 'plain text' | '$cli' encrypt --mode block --key k | '$cli' decrypt --mode block --key other >/dev/null 2>&1; [ \$? -eq 1 ]"

# The version service.
update_port=$(free_port)
printf 'newest = 22\nnote = 新版本说明\nport = 1\n' >"$work/update.conf"
update_http=$(free_port)
"$updates" --config "$work/update.conf" --port "$update_port" --http "127.0.0.1:$update_http" 2>/dev/null &
pids+=($!)
check "the version service listens" wait_for_port "$update_port"
check "the version service answers in GBK and closes" python3 - "$update_port" <<'PY'
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=5)
s.sendall(b"21")
reply = b""
while chunk := s.recv(4096):
    reply += chunk
sys.exit(0 if reply == "22\r\n新版本说明".encode("gbk") else 1)
PY
check "its /health says it serves" http_status_is 200 "http://127.0.0.1:$update_http/health"
check "its /metrics counts the check answered" bash -c "curl -s http://127.0.0.1:$update_http/metrics | grep -qx 'update_checks_answered_total 1'"

checks_finish

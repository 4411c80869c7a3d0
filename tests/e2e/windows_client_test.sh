#!/usr/bin/env bash
# The two platforms speak the protocol to each other: the Windows client,
# under Wine, asks the Linux answer service for the demo exam pages and must
# print what the Linux client prints.
#   windows_client_test.sh ANSWER_SERVICE CLIENT_EXE i686|x86_64 SOURCE_DIR
set -u
service=$1
client=$2
arch=$3
source=$4
work=$(mktemp -d)
service_pid=
cleanup() { [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# shellcheck source=../../tools/lib/waiting.sh
source "$source/tools/lib/waiting.sh"
port=$(free_port)
"$service" import --bank "$work/bank.sqlite" --tsv "$source/demo/bank.tsv" >/dev/null 2>&1 || exit 1
"$service" serve --bank "$work/bank.sqlite" --port "$port" 2>"$work/service.log" &
service_pid=$!
for _ in $(seq 100); do
    python3 -c 'import socket,sys; s=socket.socket(); sys.exit(s.connect_ex(("127.0.0.1",int(sys.argv[1]))))' "$port" && break
    sleep 0.05
done

failed=0
for page in 1 2; do
    python3 "$source/demo/visible_text.py" "$source/demo/site/exam/$page.htm" >"$work/exam-$page.txt"
    # Wine shows the Linux root as drive Z:. A Windows console program ends
    # its lines with CR LF; the answers themselves are compared.
    if "$source/tools/windows/wine-run.sh" "$arch" "$client" ask --page "Z:$work/exam-$page.txt" \
            --markup "Z:$source/demo/site/exam/$page.htm" --port "$port" 2>"$work/summary-$page" \
            | tr -d '\r' | diff - "$source/tests/e2e/expected/exam-$page.txt" >"$work/diff-$page"; then
        echo "exam page $page: answered as on Linux ($(tr -d '\r' <"$work/summary-$page"))"
    else
        failed=1
        echo "FAILED: exam page $page differs from the Linux client's answers:" >&2
        cat "$work/diff-$page" "$work/summary-$page" >&2
    fi
done
exit $failed

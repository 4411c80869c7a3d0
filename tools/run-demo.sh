#!/usr/bin/env bash
# The exam road on this machine, end to end: builds what is needed, starts the
# answer service with the sample bank, the version service and the demo exam
# site (HTTPS on loopback), then reads each demo exam page from the site and
# asks the answer service about its questions with the command-line client.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target answer-service update-service quorvane-cli

bin=build/dev
state=build/demo-run
mkdir -p "$state"

port_busy() { python3 -c 'import socket,sys; s=socket.socket(); sys.exit(0 if s.connect_ex(("127.0.0.1", int(sys.argv[1]))) == 0 else 1)' "$1"; }
wait_for_port() {
    for _ in $(seq 100); do
        if port_busy "$1"; then return 0; fi
        sleep 0.1
    done
    echo "run-demo: nothing is listening on port $1" >&2
    return 1
}
for port in 20010 20100 8443; do
    if port_busy "$port"; then
        echo "run-demo: port $port is already in use; stop whatever listens there first" >&2
        exit 1
    fi
done

rm -f "$state/bank.sqlite"
"$bin/services/answer-service" import --bank "$state/bank.sqlite" --tsv demo/bank.tsv

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT
"$bin/services/answer-service" serve --bank "$state/bank.sqlite" & pids+=($!)
"$bin/services/update-service" --newest 21 --note "演示版本，无需更新。" & pids+=($!)
python3 demo/serve.py --state-dir "$state" & pids+=($!)
for port in 20010 20100 8443; do wait_for_port "$port"; done

for page in 1 2; do
    address="https://127.0.0.1:8443/exam/$page.htm"
    echo
    echo "=== $address"
    python3 demo/visible_text.py "$address" --cafile "$state/demo-site.crt" \
        --markup "$state/exam-$page.htm" > "$state/exam-$page.txt"
    "$bin/cli/quorvane-cli" ask --page "$state/exam-$page.txt" --markup "$state/exam-$page.htm"
done

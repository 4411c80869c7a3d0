#!/usr/bin/env bash
# The exam assistant on this machine, end to end: builds what is needed,
# starts the answer service with the sample bank, the version service and the
# demo exam site (HTTPS on loopback), and opens the program's window. Without
# a display the program runs under Xvfb and walks the demo exam by itself,
# printing what the answer box shows and saving screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target answer-service update-service quorvane quorvane_desktop_road

bin=build/dev
state=build/demo-run
mkdir -p "$state"

# shellcheck source=lib/waiting.sh
source tools/lib/waiting.sh
# shellcheck source=lib/demo-site.sh
source tools/lib/demo-site.sh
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
for port in 20010 20100 8443; do
    wait_for_port "$port" || { echo "run-demo: nothing is listening on port $port" >&2; exit 1; }
done

# The demo certificate is trusted from outside the program, for this run only.
demo_site_trust "$state"
if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1  # the engine's sandbox cannot run as root
fi
exam=https://127.0.0.1:8443/exam/1.htm
if [ -n "${DISPLAY:-}" ]; then
    echo
    echo "Opening the program. Type $exam into the exam address box (the second part is /exam/2.htm)."
    "$bin/src/Quorvane2017正式版"
else
    echo
    echo "No display: running the program under Xvfb; it opens $exam, presses Initialize and Next"
    echo "through every question, searches one, opens the result page and then the tutorial."
    echo "Screenshots: $state/screenshots"
    xvfb-run -a -s "-screen 0 1280x900x24" "$bin/tests/quorvane_desktop_road" --print \
        --exam "$exam" --result https://127.0.0.1:8443/exam/p/result.htm --answer-port 20010 \
        --expected tests/e2e/expected/exam-1.txt --screenshots "$state/screenshots" 2>/dev/null
fi

#!/usr/bin/env bash
# Runs the desktop road (DesktopRoad.cpp) in a real window under Xvfb with the
# real answer service and the demo site over HTTPS. Screenshots go to
# SCREENSHOT_DIR; with SLIDE_DIR the tutorial's slide shots go there too.
# Usage: desktop_road_test.sh BUILD_DIR SOURCE_DIR SCREENSHOT_DIR [SLIDE_DIR]
set -u
build=$1
source=$2
screenshots=$3
slide_options=()
if [ -n "${4:-}" ]; then
    slide_options=(--slides "$4")
fi
work=$(mktemp -d)
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
port_free() { python3 -c 'import socket,sys; s=socket.socket(); sys.exit(0 if s.connect_ex(("127.0.0.1",int(sys.argv[1]))) else 1)' "$1"; }
wait_for_port() { for _ in $(seq 200); do port_free "$1" || return 0; sleep 0.05; done; return 1; }

if ! port_free 8443; then
    echo "desktop road: port 8443 (the demo site) is in use" >&2
    exit 1
fi
"$build/services/answer-service" import --bank "$work/bank.sqlite" --tsv "$source/demo/bank.tsv" 2>/dev/null
answer_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$build/services/answer-service" serve --bank "$work/bank.sqlite" --port "$answer_port" 2>/dev/null &
pids+=($!)
python3 "$source/demo/serve.py" --state-dir "$work" 2>/dev/null &
pids+=($!)
wait_for_port "$answer_port" && wait_for_port 8443 || { echo "desktop road: services did not start" >&2; exit 1; }

# Trust in the demo's certificate comes from outside the program.
export QTWEBENGINE_CHROMIUM_FLAGS="--ignore-certificate-errors-spki-list=$(python3 "$source/demo/serve.py" --state-dir "$work" --print-spki)"
python3 "$source/demo/visible_text.py" "$source/demo/site/exam/1.htm" >/dev/null  # the demo pages parse
exec 3>&1
xvfb-run -a -s "-screen 0 1280x900x24" "$build/tests/quorvane_desktop_road" \
    --exam https://127.0.0.1:8443/exam/1.htm --result https://127.0.0.1:8443/exam/p/result.htm \
    --answer-port "$answer_port" --expected "$source/tests/e2e/expected/exam-1.txt" --screenshots "$screenshots" "${slide_options[@]}"

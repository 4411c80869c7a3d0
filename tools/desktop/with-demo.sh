#!/usr/bin/env bash
# Runs a program that drives the desktop (DesktopDriver) in a real window
# under Xvfb, with the real answer service on the demo bank and the demo site
# over HTTPS, each on a port of the system's choosing, in a home of its own.
# The program gets --exam URL --result URL --answer-port N before ARGS.
# Usage: with-demo.sh BUILD_DIR SOURCE_DIR PROGRAM [ARGS...]
set -u
build=$1
source=$2
program=$3
shift 3
work=$(mktemp -d)
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
# shellcheck source=../lib/waiting.sh
source "$source/tools/lib/waiting.sh"
# shellcheck source=../lib/demo-site.sh
source "$source/tools/lib/demo-site.sh"
# shellcheck source=../lib/own-home.sh
source "$source/tools/lib/own-home.sh"

# A fresh start every time: a new home that no other run shares.
own_home "$work"

"$build/services/answer-service" import --bank "$work/bank.sqlite" --tsv "$source/demo/bank.tsv" 2>/dev/null
"$build/services/answer-service" serve --bank "$work/bank.sqlite" --port 0 2>"$work/service.log" &
pids+=($!)
demo_site_start "$work" || { echo "with-demo: the demo site did not start" >&2; exit 1; }
pids+=("$demo_site_pid")
site_port=$demo_site_port
# The service listens on a port of the system's choosing and says which.
answer_port_said() {
    answer_port=$(sed -n 's/.*listening on .*:\([0-9]*\)$/\1/p' "$work/service.log")
    [ -n "$answer_port" ]
}
wait_until 10 answer_port_said && wait_for_port "$answer_port" || { echo "with-demo: the answer service did not start" >&2; exit 1; }

# Trust in the demo's certificate comes from outside the program.
demo_site_trust "$work"
python3 "$source/demo/visible_text.py" "$source/demo/site/exam/1.htm" >/dev/null  # the demo pages parse
xvfb-run -a -s "-screen 0 1280x900x24" "$program" \
    --exam "https://127.0.0.1:$site_port/exam/1.htm" --result "https://127.0.0.1:$site_port/exam/p/result.htm" \
    --answer-port "$answer_port" "$@"

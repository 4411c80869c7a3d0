#!/usr/bin/env bash
# The built program, as the user starts it, loads its web engine's library
# from its own folder after its first frame and starts the engine; the same
# program without the library beside it keeps running and says why there is
# no page. Runs on the offscreen platform, in a home of its own.
# Usage: program_browser_test.sh BUILD_DIR
set -euo pipefail
build=$1
# shellcheck source=../../tools/lib/checks.sh
source "$(dirname "$0")/../../tools/lib/checks.sh"
# shellcheck source=../../tools/lib/waiting.sh
source "$(dirname "$0")/../../tools/lib/waiting.sh"
# shellcheck source=../../tools/lib/own-home.sh
source "$(dirname "$0")/../../tools/lib/own-home.sh"
work=$(mktemp -d)
program_pid=
cleanup() {
    [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
own_home "$work"
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
program_file=$(basename "$build"/src/Quorvane*)

# start FOLDER LOG: the program in FOLDER, nothing listening where it asks.
start() {
    QT_QPA_PLATFORM=offscreen "$1/$program_file" --version-service 127.0.0.1:9 \
        --answer-service 127.0.0.1:9 >"$2" 2>&1 &
    program_pid=$!
}
stop() { kill "$program_pid" 2>/dev/null || true; wait "$program_pid" 2>/dev/null || true; program_pid=; }
running() { kill -0 "$program_pid" 2>/dev/null; }
engine_started() {  # an engine process among the program's children
    local child
    for child in $(cat /proc/"$program_pid"/task/*/children 2>/dev/null); do
        tr '\0' ' ' <"/proc/$child/cmdline" 2>/dev/null | grep -q QtWebEngineProcess && return 0
    done
    return 1
}
engine_started_or_program_ended() { engine_started || ! running; }
no_engine() { ! engine_started; }
said_why() { grep -q "the browser cannot start: .*quorvane-browser" "$work/alone.log"; }

start "$build/src" "$work/with-library.log"
wait_until 30 engine_started_or_program_ended || true
check "the program loads its engine library and the engine starts" engine_started
sleep 2
check "and the program runs on with it" running
stop

mkdir "$work/alone"
cp "$build/src/$program_file" "$work/alone/"
start "$work/alone" "$work/alone.log"
check "without the library beside it, the program says why it has no browser" wait_until 10 said_why
sleep 1
check "and runs on without it" running
check "with no engine started" no_engine
stop

if [ "$failed" -ne 0 ]; then
    echo "--- the program's output with its library:"
    cat "$work/with-library.log"
    echo "--- without:"
    cat "$work/alone.log"
fi
checks_finish

#!/usr/bin/env bash
# The built program, as the user starts it, loads its web engine's library
# from its own folder after its first frame and starts the engine; the same
# program without the library beside it keeps running and says why there is
# no page. Runs on the offscreen platform, in a home of its own.
# Usage: program_browser_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
program_pid=
cleanup() {
    [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home/run" && chmod 700 "$work/home/run"
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
program_file=$(basename "$build"/src/Quorvane*)
failures=0

engine_processes() {  # the engine processes among the program's children
    local count=0
    for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
        if tr '\0' ' ' <"/proc/$child/cmdline" 2>/dev/null | grep -q QtWebEngineProcess; then
            count=$((count + 1))
        fi
    done
    echo "$count"
}

# start FOLDER LOG: the program in FOLDER, nothing listening where it asks.
start() {
    env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/home/run" \
        XDG_CACHE_HOME="$work/home/.cache" QT_QPA_PLATFORM=offscreen \
        "$1/$program_file" --version-service 127.0.0.1:9 --answer-service 127.0.0.1:9 >"$2" 2>&1 &
    program_pid=$!
}
stop() { kill "$program_pid" 2>/dev/null || true; wait "$program_pid" 2>/dev/null || true; program_pid=; }
check() {  # check CONDITION_STATUS DESCRIPTION
    if [ "$1" = 0 ]; then echo "ok:     $2"; else echo "FAILED: $2"; failures=$((failures + 1)); fi
}

start "$build/src" "$work/with-library.log"
started=1
for _ in $(seq 300); do
    kill -0 "$program_pid" 2>/dev/null || break
    if [ "$(engine_processes "$program_pid")" -gt 0 ]; then started=0; break; fi
    sleep 0.1
done
check $started "the program loads its engine library and the engine starts"
sleep 2
running=0
kill -0 "$program_pid" 2>/dev/null || running=1
check $running "and the program runs on with it"
stop

mkdir "$work/alone"
cp "$build/src/$program_file" "$work/alone/"
start "$work/alone" "$work/alone.log"
said=1
for _ in $(seq 100); do
    if grep -q "the browser cannot start: .*quorvane-browser" "$work/alone.log"; then said=0; break; fi
    sleep 0.1
done
check $said "without the library beside it, the program says why it has no browser"
sleep 1
running=0
kill -0 "$program_pid" 2>/dev/null || running=1
check $running "and runs on without it"
none=0
[ "$(engine_processes "$program_pid")" = 0 ] || none=1
check $none "with no engine started"
stop

if [ "$failures" -ne 0 ]; then
    echo "--- the program's output with its library:"
    cat "$work/with-library.log"
    echo "--- without:"
    cat "$work/alone.log"
    exit 1
fi

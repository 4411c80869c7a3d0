#!/usr/bin/env bash
# Figures of the desktop program (run by hand; not a test), beside a bare
# browser window (bench/BareBrowser.cpp) measured the same way: from the start
# to the first window mapped, to its first frame and to the web engine's first
# process, timed from outside on the X server (bench/WindowClock.cpp), with the
# memory of the process tree 8 s after the start; the memory with a
# 100-question exam loaded. The program alone: Initialize press to the reply
# in the answer box on loopback, two tutorial steps, and the CPU of the whole
# process tree while idle and while the loading animation is on screen. Runs
# under Xvfb, each program in a fresh home every run.
# Each run is a fresh process of each program; after the runs each figure's
# median and 90th percentile are printed side by side, and the program's
# medians over the bare window's.
# Usage: bench/desktop_bench.sh [BUILD_DIR] [RUNS]
#   BUILD_DIR: build/bench (Release), built first when it is the bench preset's
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
runs=${2:-5}
if [ "$build" = build/bench ]; then
    cmake --preset bench >/dev/null
    cmake --build --preset bench --target quorvane_desktop_bench quorvane_bare_browser quorvane_window_clock quorvane \
        answer-service update-service >/dev/null
fi
work=$(mktemp -d)
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# A 100-question exam and a bank that answers every question.
mkdir -p "$work/site/exam/p"
cp demo/site/exam/p/result.htm "$work/site/exam/p/"
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
lines, bank = [], []
for n in range(1, 101):
    question = f"第{n}号演示题目：卖家发布商品时需要遵守哪一条平台规则？"
    lines.append(f'<p>{n}、{question}</p><p>A、选项一</p><p>B、选项二</p>')
    bank.append(f"{question}\tA、选项一")
open(f"{work}/site/exam/100.htm", "w", encoding="utf-8").write(
    '<!DOCTYPE html><html><head><meta charset="utf-8"><title>100</title></head><body>' + "".join(lines)
    + '<p><A href="/exam/100.htm" target=_top>again</A>！</p></body></html>')
open(f"{work}/bank.tsv", "w", encoding="utf-8").write("\n".join(bank) + "\n")
PY
"$build/services/answer-service" import --bank "$work/bank.sqlite" --tsv "$work/bank.tsv" 2>/dev/null
# shellcheck source=../tools/lib/waiting.sh
source tools/lib/waiting.sh
# shellcheck source=../tools/lib/demo-site.sh
source tools/lib/demo-site.sh
port=$(free_port)
"$build/services/answer-service" serve --bank "$work/bank.sqlite" --port "$port" 2>/dev/null & pids+=($!)
demo_site_start "$work" --site "$work/site" || { echo "desktop_bench: the demo site did not start" >&2; exit 1; }
pids+=("$demo_site_pid")
wait_for_port "$port" || { echo "desktop_bench: the answer service did not start" >&2; exit 1; }
demo_site_trust "$work"
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
Xvfb :77 -screen 0 1280x900x24 >/dev/null 2>&1 & pids+=($!)
sleep 1
updates_port=$(free_port)
"$build/services/update-service" --port "$updates_port" --newest 21 --note current 2>/dev/null & pids+=($!)
unreachable_port=$(free_port)

# CPU of the program and its engine processes, in % of one core, over 20 s
# after 6 s of start-up: what the user's machine spends on the window sitting
# there. The version service given decides what is on screen: a reachable one
# leaves nothing moving; an unreachable one leaves the maintenance box up with
# the loading animation behind it.
tree_ticks() {  # the utime + stime of a process and all its descendants
    local pids=$1 total=0 next
    while [ -n "$pids" ]; do
        next=""
        for pid in $pids; do
            read -r -a fields <"/proc/$pid/stat" 2>/dev/null || continue
            # Fields after the name: the name may hold spaces, so count from its ")".
            local rest=${fields[*]}
            rest=${rest##*) }
            read -r -a after <<<"$rest"
            total=$((total + after[11] + after[12]))
            next="$next $(cat /proc/"$pid"/task/*/children 2>/dev/null)"
        done
        pids=$(echo $next)
    done
    echo "$total"
}
# Each start is a user's first: fresh_home empties the home that "${in_home[@]}"
# runs a command in (through env, so that $! of a started one is the program).
home="$work/home"
in_home=(env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" DISPLAY=:77)
fresh_home() { rm -rf "$home" && mkdir -p "$home/run" && chmod 700 "$home/run"; }
program=("$build/src/Quorvane2017正式版" --version-service "127.0.0.1:$updates_port"
    --answer-service "127.0.0.1:$port")
cpu_percent() {  # cpu_percent VERSION_SERVICE_PORT
    fresh_home
    "${in_home[@]}" "${program[0]}" --version-service "127.0.0.1:$1" \
        --answer-service "127.0.0.1:$port" >/dev/null 2>&1 &
    local pid=$!
    sleep 6
    local before after hz
    hz=$(getconf CLK_TCK)
    before=$(tree_ticks "$pid")
    sleep 20
    after=$(tree_ticks "$pid")
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
    python3 -c "print(f'{100 * ($after - $before) / $hz / 20:.2f}')"
}
clock_figures() {  # clock_figures WHO COMMAND...: the outside figures of one start
    local who=$1
    shift
    fresh_home
    "${in_home[@]}" "$build/bench/quorvane_window_clock" -- "$@" 2>/dev/null >"$work/clock.log" || true
    grep -h "^FAILED" "$work/clock.log" >&2 || true
    sed -n -e "s/^window mapped \([0-9]*\) ms/start to window mapped, $who (ms)\t\1/p" \
        -e "s/^first frame \([0-9]*\) ms/start to first frame, $who (ms)\t\1/p" \
        -e "s/^engine started \([0-9]*\) ms/start to engine started, $who (ms)\t\1/p" \
        -e "s/^memory at rest: \([0-9]*\) MB proportional.*/PSS 8 s after start, $who (MB)\t\1/p" \
        "$work/clock.log"
}
exam="https://127.0.0.1:$demo_site_port/exam/100.htm"
# The memory with the exam loaded, both taken by the clock 12 s after the
# start: the program opens the exam through the accessibility bus, as a
# screen reader would (bench/open_exam.py); the bare window from its command
# line. Both run with Qt's accessibility bridge on, so neither carries it alone.
loaded_figure() {  # loaded_figure WHO COMMAND...
    local who=$1
    shift
    fresh_home
    # shellcheck disable=SC2016  # expanded by the inner shell
    "${in_home[@]}" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 dbus-run-session -- bash -c '
        /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
        "$0" --rest-ms 12000 -- "${@:3}" >"$1" 2>/dev/null &
        clock=$!
        opened=0
        [ "$2" = - ] || /usr/bin/python3 "$2" "$exam" || opened=$?
        wait $clock
        [ $opened = 0 ] || echo "FAILED: the exam was not opened" >>"$1"' \
        "$build/bench/quorvane_window_clock" "$work/loaded.log" "$@" 2>"$work/session.log"
    grep -h "^FAILED" "$work/loaded.log" >&2 || true
    sed -n "s/^memory at rest: \([0-9]*\) MB proportional.*/PSS exam loaded, $who (MB)\t\1/p" "$work/loaded.log"
}
export exam
# One start of each, not counted: the first start after a build or a while
# reads the libraries and fonts from the disk, which no later one does.
clock_figures warm-up "${program[@]}" >/dev/null
clock_figures warm-up "$build/bench/quorvane_bare_browser" >/dev/null
for run in $(seq "$runs"); do
    clock_figures ours "${program[@]}" >>"$work/figures.tsv"
    clock_figures bare "$build/bench/quorvane_bare_browser" >>"$work/figures.tsv"
    loaded_figure ours bench/open_exam.py "${program[@]}" >>"$work/figures.tsv"
    loaded_figure bare - "$build/bench/quorvane_bare_browser" --exam "$exam" >>"$work/figures.tsv"
    fresh_home
    "${in_home[@]}" "$build/bench/quorvane_desktop_bench" --exam "$exam" \
        --result "https://127.0.0.1:$demo_site_port/exam/p/result.htm" --answer-port "$port" \
        2>/dev/null >"$work/run.log" || true
    grep -h "^FAILED" "$work/run.log" || true
    idle=$(cpu_percent "$updates_port")
    animated=$(cpu_percent "$unreachable_port")
    echo "run $run: $(grep -h 'Initialize to reply' "$work/run.log"); $(grep -h 'tutorial steps' "$work/run.log"); CPU idle $idle %, with the animation on screen $animated %; $(tail -n 1 "$work/run.log")"
    {
        echo "CPU idle, 20 s (% of a core)	$idle"
        echo "CPU animation on screen (%)	$animated"
        sed -n 's/^Initialize to reply text: \([0-9]*\) us/Initialize to reply text (us)\t\1/p' "$work/run.log"
        sed -n 's/^two tutorial steps.*: \([0-9]*\) us/two tutorial steps (us)\t\1/p' "$work/run.log"
    } >>"$work/figures.tsv"
done
# Nearest-rank percentiles of each figure over the runs that gave it, and the
# ratio of the program's median to the bare window's for the figures of both.
python3 - "$work/figures.tsv" <<'PY'
import math, sys
figures = {}
for line in open(sys.argv[1], encoding="utf-8"):
    name, value = line.rstrip("\n").split("\t")
    figures.setdefault(name, []).append(float(value))
for name, values in figures.items():
    values.sort()
    rank = lambda p: values[max(0, math.ceil(p * len(values)) - 1)]
    print(f"{name:38} p50 {rank(0.5):>8g}   p90 {rank(0.9):>8g}   ({len(values)} runs)")
median = lambda values: sorted(values)[max(0, math.ceil(0.5 * len(values)) - 1)]
for name, values in figures.items():
    bare = name.replace(", ours", ", bare")
    if ", ours" in name and bare in figures and median(figures[bare]) > 0:
        print(f"ratio {name.replace(', ours', ''):32} {median(values) / median(figures[bare]):.2f}x")
PY

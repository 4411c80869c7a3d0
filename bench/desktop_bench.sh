#!/usr/bin/env bash
# Figures of the desktop program (run by hand; not a test): launch to the
# first shown window, Initialize press to the reply in the answer box with a
# 100-question exam on loopback, and the memory of the program with its
# browser processes once the exam is loaded, and two tutorial steps. Runs
# under Xvfb.
# Each run is a fresh process of bench/DesktopBench.cpp; after the runs each
# figure's median and 90th percentile are printed side by side.
# Usage: bench/desktop_bench.sh [BUILD_DIR] [RUNS]
#   BUILD_DIR: build/bench (Release), built first when it is the bench preset's
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
runs=${2:-5}
if [ "$build" = build/bench ]; then
    cmake --preset bench >/dev/null
    cmake --build --preset bench --target quorvane_desktop_bench answer-service >/dev/null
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
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$build/services/answer-service" serve --bank "$work/bank.sqlite" --port "$port" 2>/dev/null & pids+=($!)
python3 demo/serve.py --state-dir "$work" --site "$work/site" 2>/dev/null & pids+=($!)
for wanted in "$port" 8443; do
    for _ in $(seq 100); do
        python3 -c 'import socket,sys; s=socket.socket(); sys.exit(s.connect_ex(("127.0.0.1",int(sys.argv[1]))))' "$wanted" && break
        sleep 0.1
    done
done
export QTWEBENGINE_CHROMIUM_FLAGS="--ignore-certificate-errors-spki-list=$(python3 demo/serve.py --state-dir "$work" --print-spki)"
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
Xvfb :77 -screen 0 1280x900x24 >/dev/null 2>&1 & pids+=($!)
sleep 1
for run in $(seq "$runs"); do
    started=$(($(date +%s%N) / 1000000))
    DISPLAY=:77 "$build/bench/quorvane_desktop_bench" --exam https://127.0.0.1:8443/exam/100.htm \
        --result https://127.0.0.1:8443/exam/p/result.htm --answer-port "$port" \
        2>/dev/null >"$work/run.log" || true
    shown=$(sed -n 's/^first window shown at \([0-9]*\) ms/\1/p' "$work/run.log")
    grep -h "^FAILED" "$work/run.log" || true
    echo "run $run: launch to first window $((shown - started)) ms; $(grep -h 'Initialize to reply' "$work/run.log"); $(grep -h 'memory with' "$work/run.log"); $(grep -h 'tutorial steps' "$work/run.log"); $(tail -n 1 "$work/run.log")"
    {
        echo "launch to first window (ms)	$((shown - started))"
        sed -n 's/^Initialize to reply text: \([0-9]*\) us/Initialize to reply text (us)\t\1/p' "$work/run.log"
        sed -n 's/^memory with the exam loaded: \([0-9]*\) MB/memory with the exam loaded (MB)\t\1/p' "$work/run.log"
        sed -n 's/^two tutorial steps.*: \([0-9]*\) us/two tutorial steps (us)\t\1/p' "$work/run.log"
    } >>"$work/figures.tsv"
done
# Nearest-rank percentiles of each figure over the runs that gave it.
python3 - "$work/figures.tsv" <<'PY'
import math, sys
figures = {}
for line in open(sys.argv[1], encoding="utf-8"):
    name, value = line.rstrip("\n").split("\t")
    figures.setdefault(name, []).append(int(value))
for name, values in figures.items():
    values.sort()
    rank = lambda p: values[max(0, math.ceil(p * len(values)) - 1)]
    print(f"{name:34} p50 {rank(0.5):>6}   p90 {rank(0.9):>6}   ({len(values)} runs)")
PY

#!/usr/bin/env bash
# Runs the desktop road N times (default 3), each from a truly fresh start: a
# new home (browser profile, caches, settings), a new demo certificate and
# freshly started services, as a new user's first run would be. A failed run
# prints what the window saw (progress reports, address, load result, title).
# Usage: tools/fresh-start-check.sh [N]   (uses build/dev, building it if needed)
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}

if [ ! -x build/dev/tests/quorvane_desktop_road ]; then
    tools/install-deps.sh
    cmake --preset dev
fi
cmake --build --preset dev >/dev/null || { echo "fresh-start check: the build failed" >&2; exit 1; }

log=$(mktemp)
trap 'rm -f "$log"' EXIT
passed=0
for run in $(seq "$runs"); do
    shots=$(mktemp -d)
    if bash tests/e2e/desktop_road_test.sh build/dev . "$shots" >"$log" 2>&1; then
        passed=$((passed + 1))
        echo "fresh start $run/$runs: passed"
    else
        echo "fresh start $run/$runs: FAILED"
        grep -v '^ *\*\|^$' "$log" | grep -A40 -m1 'FAILED' | sed 's/^/    /'
    fi
    rm -rf "$shots"
done
echo "fresh starts: $passed of $runs passed"
[ "$passed" -eq "$runs" ]

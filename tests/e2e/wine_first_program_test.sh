#!/usr/bin/env bash
# Wine's background programs start with the first program a fresh server
# serves. Run through wine-run.sh, that first program must leave nothing
# holding its output once it has ended: a test harness waits for the end of a
# test's output, and a test whose output Wine's services kept open was
# reported as running until its time limit. Stops the prefix's server first.
#   wine_first_program_test.sh PROGRAM_EXE i686|x86_64 SOURCE_DIR
set -u
program=$1
arch=$2
source=$3
wine_run=$source/tools/windows/wine-run.sh
output=$(mktemp)
stop_server() { "$wine_run" "$arch" server -k >/dev/null 2>&1; }
trap 'stop_server; rm -f "$output"' EXIT

stop_server
"$wine_run" "$arch" "$program" --gtest_list_tests >"$output" 2>&1 || {
    echo "FAIL: $program did not run under Wine ($arch)"
    exit 1
}
holders=$(find /proc/[0-9]*/fd -lname "$output" 2>/dev/null | cut -d/ -f3 | sort -u)
if [ -n "$holders" ]; then
    echo "FAIL: the first program's output is still held open by:"
    for pid in $holders; do echo "    $pid $(tr '\0' ' ' <"/proc/$pid/cmdline")"; done
    exit 1
fi
echo "ok: the first program a fresh Wine server serves ($arch) leaves its output to no one"

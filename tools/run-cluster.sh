#!/usr/bin/env bash
# The answer service as an operator with many exam takers would run it, on
# this machine: a throw-away PostgreSQL cluster in a folder of its own with
# the demo bank, three answer-service replicas on it, and HAProxy in front on
# 127.0.0.1:20010, where the program asks by default. Ctrl-C stops everything.
# Usage: tools/run-cluster.sh [REPLICAS]
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target answer-service quorvane-cli

source=$PWD
service=$source/build/dev/services/answer-service
replicas=${1:-3}
# shellcheck source=lib/answer-cluster.sh
source tools/lib/answer-cluster.sh
if (exec 3<>/dev/tcp/127.0.0.1/20010) 2>/dev/null; then
    echo "run-cluster: port 20010 is already in use; stop whatever listens there first" >&2
    exit 1
fi
state=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-cluster-XXXXXX")
trap 'cluster_stop; rm -rf "$state"' EXIT
trap 'exit 0' INT TERM
cluster_start "$state" "$replicas" 20010

echo
echo "The answer service is on 127.0.0.1:20010: HAProxy before $replicas replicas on one"
echo "PostgreSQL bank ($cluster_bank)."
echo "  The program:        --answer-service 127.0.0.1:20010 (its default)"
echo "  The client:         build/dev/cli/quorvane-cli ask --page FILE --port 20010"
echo "  Import into it:     $service import --bank $cluster_bank --tsv FILE"
for i in $(seq "$replicas"); do
    echo "  Replica $i:          answers on ${replica_port[$i]} and (for HAProxy) $state/replica-$i.sock, http://127.0.0.1:${replica_http[$i]}/health and /metrics, log $state/replica-$i.log"
done
echo "Ctrl-C stops everything."
while :; do sleep 1; done

#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each for SECONDS
# (default 30) on a corpus seeded from the tests' fixtures. A finding stops
# the run with the crashing input saved under build/fuzz/findings/.
# Usage: tools/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true

tools/install-deps.sh --fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(fuzz_chunk_reassembler fuzz_answer_reply fuzz_question_extraction fuzz_payload_cipher
             fuzz_version_reply fuzz_gbk_and_url fuzz_bank_tsv fuzz_answer_connection)
fi

corpus=build/fuzz/corpus
findings=build/fuzz/findings
mkdir -p "$findings"
seed() {  # seed TARGET FILE...: copies fixtures into the target's corpus
    local target=$1
    shift
    mkdir -p "$corpus/$target"
    cp "$@" "$corpus/$target/" 2>/dev/null || true
}
python3 tools/fuzz-seeds.py "$corpus"
seed fuzz_question_extraction demo/site/exam/*.htm tests/e2e/expected/*.txt
seed fuzz_bank_tsv demo/bank.tsv
seed fuzz_gbk_and_url demo/bank.tsv tests/e2e/expected/*.txt

status=0
for target in "${targets[@]}"; do
    mkdir -p "$corpus/$target"
    echo "== $target, ${seconds} s"
    if ! "build/fuzz/fuzz/$target" "$corpus/$target" -max_total_time="$seconds" -max_len=65536 \
            -rss_limit_mb=2048 -artifact_prefix="$findings/$target-" -print_final_stats=1 \
            2>"build/fuzz/$target.log"; then
        echo "FINDING in $target (log: build/fuzz/$target.log)"
        tail -40 "build/fuzz/$target.log"
        status=1
    fi
    grep -E '^stat::number_of_executed_units|^#[0-9]+ *DONE' "build/fuzz/$target.log" | tail -2
done
exit $status

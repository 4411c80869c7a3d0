#!/usr/bin/env bash
# Fails when a file of the core (src/core) includes Qt or names a Qt type:
# the core builds and is tested without Qt, for the command-line client, the
# services and other platforms.
set -euo pipefail
cd "$(dirname "$0")/.."
if found=$(grep -rnE '#\s*include\s*[<"](Q[A-Za-z]+|qt[a-z]*/)|\bQ_OBJECT\b|\bQ(String|ByteArray|Object|Widget|Url|Timer)\b' src/core); then
    echo "the core must not use Qt:" >&2
    echo "$found" >&2
    exit 1
fi
echo "core without Qt: $(find src/core -name '*.h' -o -name '*.cpp' | wc -l) files checked"

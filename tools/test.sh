#!/usr/bin/env bash
# Installs what is missing, builds from scratch into build/dev and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake --preset dev --fresh
cmake --build --preset dev
ctest --preset dev -j"$(nproc)"

#!/usr/bin/env bash
# Installs what is missing, builds everything into build/ and runs every test.
# The exit status is the result.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure

#!/usr/bin/env bash
# Installs what is missing, builds Release into build/ and starts the instrument.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target talvane -j"$(nproc)"

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    echo "talvane: no display available (set DISPLAY to a running X server); the instrument needs a screen" >&2
    exit 1
fi
exec build/bin/talvane

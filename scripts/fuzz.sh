#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/, then runs each one for SECONDS
# (default 60) on its seed corpus fuzz/corpus/<target>/ and its regression
# inputs fuzz/regressions/<target>/. Fails at the first crash, leak, time-out,
# sanitizer report or broken property, naming the input that did it (kept in
# build-fuzz/fuzz-run/<target>/artifacts/). New inputs found on the way stay
# in build-fuzz/fuzz-run/<target>/corpus/; the committed corpus is not changed.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
    echo "fuzz: SECONDS must be a whole number of seconds, not '$seconds'" >&2
    exit 2
fi
build=build-fuzz

bash scripts/install-deps.sh
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVANE_FUZZ=ON \
    -DTALVANE_BUILD_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null

# target:longest input. A bank file is 52288 bytes and the factory bank's JSON
# form some 46 KB; MIDI files are kept small so the fuzzer stays quick; a
# plugin state is 57544 bytes, its LV2 text 76731 characters and a NUL.
targets=(bank-loader:60000 bank-json:65536 midi-file:16384 plugin-state:80000)
programs=()
for target in "${targets[@]}"; do programs+=("talvane-fuzz-${target%%:*}"); done
if ! cmake --build "$build" -j"$(nproc)" --target "${programs[@]}" >"$build/fuzz-build.log" 2>&1; then
    tail -n 60 "$build/fuzz-build.log" >&2
    echo "fuzz: the fuzz targets do not build (whole log in $build/fuzz-build.log)" >&2
    exit 1
fi

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for target in "${targets[@]}"; do
    name=${target%%:*}
    longest=${target##*:}
    work="$build/fuzz-run/$name"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/artifacts"
    inputs=("fuzz/corpus/$name")
    if [ -d "fuzz/regressions/$name" ]; then inputs+=("fuzz/regressions/$name"); fi
    if ! "$build/bin/talvane-fuzz-$name" -max_total_time="$seconds" -max_len="$longest" -timeout=10 \
        -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$PWD/$work/artifacts/" \
        "$work/corpus" "${inputs[@]}" >"$work/log.txt" 2>&1; then
        tail -n 60 "$work/log.txt" >&2
        echo "fuzz: $name failed; the input is in $work/artifacts/ (copy it to fuzz/regressions/$name/)" >&2
        exit 1
    fi
    executions=$(awk '/stat::number_of_executed_units:/ {print $2}' "$work/log.txt")
    echo "fuzz: $name: ${executions:-?} executions in $seconds s, no crash"
done

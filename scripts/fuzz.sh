#!/usr/bin/env bash
# Builds the fuzz targets with clang (in build-fuzz) and runs each one for a
# fixed number of inputs, starting from the seeds in fuzz/corpus:
#   ./scripts/fuzz.sh [RUNS]        (default 20000 inputs per target)
# A finding stops the run with the failing input saved as crash-* in the
# current directory.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-20000}"
./scripts/deps.sh test
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DKAVOR_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(fuzz_unit_list fuzz_settings fuzz_replies fuzz_telnet)
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"
for t in "${targets[@]}"; do
    corpus="$(mktemp -d)"
    cp fuzz/corpus/"$t"/* "$corpus"/
    log="$(mktemp)"
    echo "== $t: $runs inputs"
    if ! QT_QPA_PLATFORM=offscreen build-fuzz/fuzz/"$t" -runs="$runs" -seed=1 -max_len=512 "$corpus" >"$log" 2>&1; then
        cat "$log"
        echo "$t: FAILED (the input is in crash-* above)"
        exit 1
    fi
    tail -n 1 "$log"
    rm -rf "$corpus" "$log"
done

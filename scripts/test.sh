#!/usr/bin/env bash
# Installs what is missing, checks that the sources are formatted
# (scripts/format.sh), builds everything and runs the whole test suite: once
# as built, then the Windows-only parts under Wine, then the fuzz
# targets for a fixed number of inputs each, then the suite once more built
# with AddressSanitizer and UndefinedBehaviorSanitizer, where any finding
# fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh test
./scripts/format.sh --check
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300)

# The Windows-only parts, built with MinGW-w64 and run under Wine.
./scripts/wine-test.sh

./scripts/fuzz.sh 20000

cmake -S . -B build-asan -DKAVOR_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build build-asan -j"$(nproc)"
cd build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600

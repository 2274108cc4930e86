#!/usr/bin/env bash
# Installs what is missing, builds and starts the demo: the real window on a
# simulated bus.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target kavor-config-demo
# The demo keeps its settings and unit list in build/demo/Files.
mkdir -p build/demo && cd build/demo
exec ../kavor-config-demo

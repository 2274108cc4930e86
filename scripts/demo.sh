#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts the demo: the real
# window on a simulated bus.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only what the build and the demo need: the tests' tools (Wine, MinGW-w64,
# ser2net, ...) come with scripts/test.sh.
./scripts/deps.sh build
# A build folder made here leaves the tests out (they need GoogleTest);
# scripts/test.sh turns them on.
if [ -f build/CMakeCache.txt ]; then
    cmake -S . -B build >/dev/null
else
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
fi
# Every program, manual page and icon, and no test, so that cmake --install
# and cpack work from this build as well.
cmake --build build -j"$(nproc)" --target kavor-programs
# The demo keeps its settings and unit list in build/demo/Files.
mkdir -p build/demo && cd build/demo
exec ../kavor-config-demo
